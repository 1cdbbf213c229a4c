// The media probe: opens a file (or takes over a format context another part opened) and answers
// what it holds: file information, stream counts and kinds, per-stream audio and video parameters,
// and a multi-line information text.
#pragma once

#include "MediaHeaders.h"

#include <string>
#include <vector>

struct TFileStreamInfo {
    int64_t StartTime = -1; // microseconds
    int64_t Duration = -1;  // microseconds
    int BitRate = -1;       // bits per second
    int64_t TimeStamp = -1; // seconds since 1970-01-01 UTC
    int Year = -1;
    int Track = -1;
    std::string Title, Author, Copyright, Comment, Album, Genre;
};

struct TAudioStreamInfo {
    std::string Language;
    std::string CodecName;
    int64_t StartTime = -1; // stream time-base units, AV_NOPTS_VALUE when the file has none
    int64_t StartTimeUS = -1;
    int64_t Duration = -1; // stream time-base units, AV_NOPTS_VALUE when the file has none
    int64_t DurationUS = -1;
    int BitRate = -1;
    int Channels = -1;
    int SampleRate = -1;
    int SampleFormat = -1;
};

struct TVideoStreamInfo {
    std::string Language;
    std::string CodecName;
    int64_t StartTime = -1;
    int64_t StartTimeUS = -1;
    int64_t Duration = -1;
    int64_t DurationUS = -1;
    int BitRate = -1;
    int Height = -1;
    int Width = -1;
    float AspectRatio = -1.0f; // display aspect ratio; 0 when the sample aspect ratio is unknown
    int PixFmt = -1;
    int FrameRateNum = -1;
    int FrameRateDen = -1;
};

class TCustomAVProbe {
  public:
    TCustomAVProbe() = default;
    TCustomAVProbe(const TCustomAVProbe&) = delete;
    TCustomAVProbe& operator=(const TCustomAVProbe&) = delete;
    virtual ~TCustomAVProbe();

    // Opens the file; an empty FormatName detects the format. Throws when the media libraries
    // are not loaded.
    bool LoadFile(const std::wstring& fileName, const std::string& formatName = "");
    // Takes over an opened context without owning it; it stays valid while its owner keeps it open.
    void AttachContext(AVFormatContext* context);
    virtual void Close();

    std::wstring FileName();
    std::string FormatName();
    bool GetFileStreamInfo(TFileStreamInfo& info);
    bool GetAudioStreamInfo(int index, TAudioStreamInfo& info);
    bool GetVideoStreamInfo(int index, TVideoStreamInfo& info);
    bool IsAudioStream(int index);
    bool IsVideoStream(int index);
    std::string InfoText();

    AVFormatContext* FormatContext() const { return FFormatContext; }
    bool OwnsContext() const { return FOwnsContext; }
    const std::string& LastErrMsg() const { return FLastErrMsg; }
    const std::string& InputFormat() const { return FInputFormat; }
    int StreamCount() const { return FStreamCount; }
    int ProgramCount() const { return FProgramCount; }
    int AudioStreamCount() const { return FAudioStreamCount; }
    int VideoStreamCount() const { return FVideoStreamCount; }
    int SubtitleStreamCount() const { return FSubtitleStreamCount; }
    int FirstAudioStream() const { return FFirstAudioStream; }
    int FirstVideoStream() const { return FFirstVideoStream; }
    int FirstSubtitleStream() const { return FFirstSubtitleStream; }

  protected:
    // Sets LastErrMsg and writes the text to the library log; level on the engine's scale.
    void Error(int level, const std::string& text);
    // Codec parameters of a stream in a codec context, for the codec descriptions.
    const AVCodecContext* StreamCodec(int index) const { return FCodecs[index]; }

  private:
    static void CheckLibraries();
    void CountStreams();
    void FreeStreamCodecs();
    bool CheckStreamIndex(int& index, AVMediaType kind, int first, const char* noStream, const char* notKind);
    bool IsStreamOfKind(int index, AVMediaType kind);
    std::string StreamLine(int index);

    AVFormatContext* FFormatContext = nullptr;
    bool FOwnsContext = false;
    std::string FLastErrMsg;
    std::string FInputFormat;
    int FStreamCount = -1;
    int FProgramCount = -1;
    int FAudioStreamCount = -1;
    int FVideoStreamCount = -1;
    int FSubtitleStreamCount = -1;
    int FFirstAudioStream = -1;
    int FFirstVideoStream = -1;
    int FFirstSubtitleStream = -1;
    std::vector<AVCodecContext*> FCodecs;
};

// The published probe; frame access is added here.
class TAVProbe : public TCustomAVProbe {};
