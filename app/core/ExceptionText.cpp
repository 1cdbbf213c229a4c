/*
 * Appends a period when the last byte, compared unsigned, is above '.': "failed" becomes
 * "failed.".
 */
#include "ExceptionText.h"

std::string ExceptionMessageText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}
