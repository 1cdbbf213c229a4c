// The text of an error that reached the application's handler, as the message box shows it.
#pragma once

#include <string>

// A message whose last character sorts after "." gets a closing period; one ending in ".", "!" or
// a blank is left as it is, and so is an empty one.
std::string ExceptionMessageText(const std::string& message);
