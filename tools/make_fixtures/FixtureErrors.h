// Failures of the fixture generator: every one stops the run with a message that names what failed.
#pragma once

#include <stdexcept>
#include <string>

class TFixtureError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The media libraries' text for an error code.
std::string ErrorText(int code);

[[noreturn]] void Fail(const std::string& what);

// Passes a non-negative result through; a negative one fails with what and the library's text.
int Check(int result, const std::string& what);
