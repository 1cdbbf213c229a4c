/*
 * Turns media library error codes into text and raises TFixtureError for any failure of the
 * fixture generator.
 */
#include "FixtureErrors.h"

#include "Libraries/FFmpegFunctions.h"

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // When the library has no text for the code, the number itself is shown.
    if (ff::av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    return text;
}

void Fail(const std::string& what) {
    throw TFixtureError(what);
}

int Check(int result, const std::string& what) {
    if (result < 0) Fail(what + ": " + ErrorText(result));
    return result;
}
