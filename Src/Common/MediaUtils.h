// Small routines shared by the engine, the probe and the player: time and size texts, the text
// for a failed open, the generic option store, picture-to-bitmap conversion, codec names,
// metadata, time-stamp conversions and rational arithmetic.
#pragma once

#include "Pictures/Bitmap.h"
#include "Libraries/MediaHeaders.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// The engine's store of generic codec, format and scaler options set by name.
struct TOptionContexts {
    std::vector<std::string> Names; // options set successfully, by the libraries' own names
    int Count = 0;
    AVCodecContext* CodecOptions[5] = {}; // video, audio, data, subtitle, attachment
    AVFormatContext* FormatOptions = nullptr;
    SwsContext* ScalerOptions = nullptr;
    std::function<void(int)> OnVerbose; // raises the owner's log level
    // Options that only a specific codec or muxer knows (x264's "preset", mpegts' "muxrate" ...),
    // in the order they were set; handed over in the dictionary when that codec or muxer opens.
    std::vector<std::pair<std::string, std::string>> PrivateOptions;
};

void InitOptionContexts(TOptionContexts& c);
bool AllocOptionContexts(TOptionContexts& c, int swsFlags);
void FreeOptionContexts(TOptionContexts& c);
bool SetOptionByName(TOptionContexts& c, const std::string& name, const std::string& value);
// Copies every stored generic option whose flags contain all bits of Flags from OptionsContext
// to Context (both objects with an AVClass).
void ApplyOptions(const TOptionContexts& c, void* context, void* optionsContext, int flags);
// The media libraries' log level (AV_LOG_*) that stands for a value of the engine's log scale
// (-1 fatal, 0 error, 1 information, 2 debug, 3 all), and back.
int LibraryLogLevel(int scale);
int LogScaleOf(int libraryLevel);

// Adds to *dictionary the stored private options that the given class (a codec's or muxer's
// priv_class) knows.
void AddPrivateOptions(const TOptionContexts& c, const AVClass* privClass, AVDictionary** dictionary);

// A picture as plane pointers and line sizes (an AVFrame's data/linesize, or a buffer's).
struct TPicture {
    uint8_t* Data[4] = {};
    int Linesize[4] = {};
};

// Frames and packets owned for a while: released on every path, also when an exception leaves.
struct TFrameRelease {
    void operator()(AVFrame* frame) const;
};
using TOwnedFrame = std::unique_ptr<AVFrame, TFrameRelease>;
TOwnedFrame AllocateFrame();
struct TPacketRelease {
    void operator()(AVPacket* packet) const;
};
using TOwnedPacket = std::unique_ptr<AVPacket, TPacketRelease>;
TOwnedPacket AllocatePacket();

// Turns decoded pictures into 24-bit BGR bitmaps; one per use site.
struct TRGBConverter {
    int TargetPixFmt = AV_PIX_FMT_BGR24;
    int BitmapPixelFormat = 24;
    std::unique_ptr<TBitmap> Bitmap;
    uint8_t* Buffer = nullptr;
    int BufferSize = 0;
    TPicture Picture;
    TPicture Current;
    SwsContext* ToRGB = nullptr;
    SwsContext* FromRGB = nullptr;

    TRGBConverter() = default;
    TRGBConverter(const TRGBConverter&) = delete;
    TRGBConverter& operator=(const TRGBConverter&) = delete;
    ~TRGBConverter();
};

void ResetRGBConverter(TRGBConverter& r);
// Makes buffer (grown when too small; bufferSize is its size) hold a width x height picture for the
// scaler to write or read, and describes its planes in picture. The scaler works on blocks of
// pixels that reach past a row's end, and past the last row: rows are aligned the way the
// libraries align their own pictures, with spare rows below. False for an invalid size or format,
// or without memory.
bool PrepareScalerBuffer(uint8_t*& buffer, int& bufferSize, TPicture& picture, AVPixelFormat format,
                         int width, int height);
// Null for any pixel format but 24 bits: no other bitmap kind exists here.
std::unique_ptr<TBitmap> CreateFrameBitmap(int width, int height, int pixelFormat);
// Makes r.Current the picture as packed 24-bit BGR: the picture itself when it already is that
// (unless ownCopy: a source that must not be written to), else scaled into r's buffer.
bool PictureToRGB(TRGBConverter& r, const TPicture& picture, int srcPixFmt, int width, int height,
                  bool ownCopy = false);
// Copies rows between a bitmap and a packed 24-bit picture, only as far as both reach: a hook
// handler may have resized the bitmap.
void CopyBitmapRows(TBitmap& bitmap, const TPicture& rgb, int width, int height, bool toBitmap);
// PictureToRGB, then the rows into r.Bitmap (made at the picture's size when there is none).
bool PictureToBitmap(TRGBConverter& r, const TPicture& picture, int srcPixFmt, int height, int width);
// Makes r.FromRGB, the scaler from a width x height packed 24-bit picture to format.
bool PrepareFromRGB(TRGBConverter& r, int width, int height, AVPixelFormat format);

// The value of the entry whose whole key equals Key in any letter case.
std::string MetadataValue(const AVDictionary* metadata, const std::string& key,
                          const std::string& defaultValue);
std::string CodecNameText(const AVCodecContext* ctx, bool encoder);

int64_t GetFileSize(const std::wstring& fileName); // -1 when missing or a folder
std::string FormatFileSize(int64_t size);

// Date-times are days since 1899-12-30 with the time of day as the fraction.
double TimeZoneOffset();
double UnixToLocalDateTime(int64_t seconds);
int64_t DateTimeToUnix(double value);
// Patterns of "yyyy", "mm", "dd", "hh", "nn", "ss" (each zero-padded); other characters as they are.
std::string FormatDateTimeText(const std::string& format, double value);

int CompareRational(AVRational a, AVRational b);
double RationalToDouble(AVRational r);
AVRational DoubleToRational(double value, int max);

int Clip(int value, int min, int max);
