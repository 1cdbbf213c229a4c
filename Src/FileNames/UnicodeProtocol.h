// File names that the locale's 8-bit encoding cannot carry reach the media libraries as
// "unicode:utf8:<UTF-8 name>" URLs; this unit converts names to and from that form and opens such
// URLs through the operating system. Every open of a media file goes through OpenMediaInput or
// OpenMediaOutput so that both kinds of name work everywhere.
#pragma once

#include "Libraries/MediaHeaders.h"

#include <string>

bool NeedsWideURL(const std::wstring& fileName);
std::string FileNameToURL(const std::wstring& fileName);
bool IsWideURL(const std::string& url);
std::wstring URLToFileName(const std::string& url);

// Marks the "unicode" protocol as available; done once per process, however often the format
// library is loaded.
void RegisterWideNameProtocol();
int WideNameProtocolRegistrations();

// The protocol's file operations, with the return codes the format library expects of a
// protocol: open 0 or -2, read/write the byte count or -1 (read 0 at the end), seek the new
// position (or the size for AVSEEK_SIZE) or -1, close the system's result.
struct TWideFile {
    int Handle = -1;
};
int WideFileOpen(TWideFile& file, const std::string& url, int avioFlags);
int WideFileRead(TWideFile& file, uint8_t* buffer, int size);
int WideFileWrite(TWideFile& file, const uint8_t* buffer, int size);
int64_t WideFileSeek(TWideFile& file, int64_t offset, int whence);
int WideFileClose(TWideFile& file);

// Opens an input like avformat_open_input (same ownership rules: on failure *context is freed
// and set to null); a wide-name URL is read through the OS.
int OpenMediaInput(AVFormatContext** context, const std::string& url, const AVInputFormat* format,
                   AVDictionary** options);
void CloseMediaInput(AVFormatContext** context);

// Lets a muxer or demuxer whose context names a wide-name URL open its further files (image
// sequences) through the OS; call it on every output context once its url is set.
void InstallWideNameIO(AVFormatContext* context);

// Opens the byte stream of an output context (oc->pb) for a URL like avio_open2; muxers that
// write further files (image sequences) open them through the same layer.
int OpenMediaOutput(AVFormatContext* context, const std::string& url, int avioFlags, AVDictionary** options);
// Closes the byte stream; the result of the last writes and the close, 0 or a negative error.
int CloseMediaOutput(AVFormatContext* context);

// What the context's io_open / io_close2 hooks do, for hooks of other layers that pass a file on:
// a wide-name URL through the OS, every other one through the format library.
int OpenMediaStream(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                    AVDictionary** options);
int CloseMediaStream(AVFormatContext* context, AVIOContext* pb);
