// What the loaded media libraries offer, asked by name (their encoders, their muxers' file
// extensions, media type names), and their own log level; the application and the CLI ask here
// rather than calling the libraries.
#pragma once

#include <string>

// Whether the loaded libraries have an encoder of this name, or of the name this library build
// has for a name stored profiles use (libfaac -> aac ...).
bool EncoderAvailable(const std::string& name);
// The name of the encoder a conversion runs for a stored name, as the engine chooses it (the
// alias first, then the name itself): "aac" for "libfaac"; empty when there is none.
std::string EncoderThatRuns(const std::string& name);
// The first file extension of the muxer of this name; empty when there is no such muxer or it
// names no extension.
std::string MuxerExtension(const std::string& muxerName);
// The libraries' name of a media type (AVMediaType): "video", "audio" ...; "unknown" for one
// without a name.
std::string MediaTypeName(int type);
// Sets the level (AV_LOG_*) up to which the libraries print their own messages.
void SetMediaLogLevel(int level);

// Holds back the libraries' log lines of this thread while it lives (the callback the conversion
// component installs drops them): trials whose failures are expected, such as an option value
// tried on every encoder that knows its name, are no errors of the user's.
class TLibraryLogHold {
  public:
    TLibraryLogHold();
    ~TLibraryLogHold();
    TLibraryLogHold(const TLibraryLogHold&) = delete;
    TLibraryLogHold& operator=(const TLibraryLogHold&) = delete;
};
bool LibraryLogHeld();

// The media libraries' log level (AV_LOG_*) that stands for a value of the engine's log scale
// (-1 fatal, 0 error, 1 information, 2 debug, 3 all), and back.
int LibraryLogLevel(int scale);
int LogScaleOf(int libraryLevel);
