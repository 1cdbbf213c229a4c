// Whether the installed FFmpeg libraries can write a format of the catalogue: a format whose
// default encoders the libraries lack is shown but cannot convert.
#pragma once

#include "IniFile.h"

#include <string>

// True when the libraries have the default video and audio encoders of the format (under their
// catalogue names or the names this library build uses for them). Otherwise false with, when
// reason is given, a sentence naming the missing encoders. The converter libraries must be loaded
// (FFLoader.LoadLibs(ConverterLibraries)); without them this throws std::runtime_error.
bool FormatInstalled(const TIniFile& catalogue, int code, std::string* reason = nullptr);
