// What the loaded media libraries offer, asked by name, for callers outside the media side: their
// encoders, their muxers' file extensions, media type names, and their own log level.
#pragma once

#include <string>

// Whether the loaded libraries have an encoder of this name, or of the name this library build
// has for a name stored profiles use (libfaac -> aac ...).
bool EncoderAvailable(const std::string& name);
// The first file extension of the muxer of this name; empty when there is no such muxer or it
// names no extension.
std::string MuxerExtension(const std::string& muxerName);
// The libraries' name of a media type (AVMediaType): "video", "audio" ...; "unknown" for one
// without a name.
std::string MediaTypeName(int type);
// Sets the level (AV_LOG_*) up to which the libraries print their own messages.
void SetMediaLogLevel(int level);
