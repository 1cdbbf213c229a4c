// Texts of the media side: printf-style formatting, times and file sizes, the texts for a failed
// open or write, codec names and metadata values.
#pragma once

#include "Libraries/MediaHeaders.h"

#include <string>

// printf-style formatting into a string of any length.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "hh:mm:ss.mmm"; hours are not limited.
std::string TimeToText(int64_t microseconds);

// The open of a path that names a FIFO, a socket or a device: reading one would block or never end.
inline constexpr int AVERROR_NOT_REGULAR_FILE = FFERRTAG('!', 'R', 'E', 'G');

// User text for a failed open; Code is the negative error number of the open call.
std::string OpenErrorText(const std::wstring& fileName, int code);
// The text for a packet the output refused, a full disk say: "Could not write 'NAME': reason".
std::string WriteErrorText(const std::string& fileName, int code);
// The libraries' words for an error code ("No space left on device").
std::string ErrorReason(int code);
// The folder of the running program's file (the system's bytes); empty when it cannot be read.
std::string ProgramFolder();

// The value of the entry whose whole key equals Key in any letter case.
std::string MetadataValue(const AVDictionary* metadata, const std::string& key,
                          const std::string& defaultValue);
std::string CodecNameText(const AVCodecContext* ctx, bool encoder);

int64_t GetFileSize(const std::wstring& fileName); // -1 when missing or a folder
std::string FormatFileSize(int64_t size);
