// The application logic's questions and warnings as message boxes.
#pragma once

#include "UserPrompts.h"

class QWidget;

class TMessagePrompts : public TUserPrompts {
  public:
    explicit TMessagePrompts(QWidget* owner) : FOwner(owner) {}
    void Warning(const std::string& text) override;
    bool Question(const std::string& caption, const std::string& text) override;

  private:
    QWidget* FOwner;
};
