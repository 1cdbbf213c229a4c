// What the application logic asks of the user. The windows answer with message boxes; tests answer
// with a recorder, so the logic that asks runs headless.
#pragma once

#include <string>

class TUserPrompts {
  public:
    virtual ~TUserPrompts() = default;

    // A message box with the caption "Warning", the warning icon and an OK button.
    virtual void Warning(const std::string& text) = 0;

    // A box with the question icon and Yes and No buttons; true when the answer is Yes.
    virtual bool Question(const std::string& caption, const std::string& text) = 0;
};
