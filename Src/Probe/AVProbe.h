// The media probe: opens a file (or takes over a format context another part opened) and answers
// what it holds: file information, stream counts and kinds, per-stream audio and video parameters,
// and a multi-line information text.
#pragma once

#include "Pictures/Bitmap.h"
#include "Libraries/MediaHeaders.h"
#include "Pictures/RGBConverter.h"
#include "Pictures/PictureRotation.h"

#include <memory>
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
    // Degrees clockwise (0, 90, 180, 270) that show the pictures upright, from the stream's
    // display matrix; Width and Height are the coded picture's.
    int Rotation = 0;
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
    // The container's descriptive name ("QuickTime / MOV"); empty when the library has none.
    std::string FormatLongName();
    bool GetFileStreamInfo(TFileStreamInfo& info);
    bool GetAudioStreamInfo(int index, TAudioStreamInfo& info);
    bool GetVideoStreamInfo(int index, TVideoStreamInfo& info);
    bool IsAudioStream(int index);
    bool IsVideoStream(int index);
    // The libraries' name of a stream's media type ("video", "audio", "subtitle" ...); "unknown"
    // for a type without a name, an invalid index or no open file.
    std::string StreamKind(int index) const;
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
    // Writes the text as it is (line end included) to the library log without touching LastErrMsg.
    static void LogText(int level, const std::string& text);
    void SetLastErrMsg(const std::string& text) { FLastErrMsg = text; }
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

// Library calls that frame access has made since the file was opened: shows that an answer came
// from the cache or the end state, or that a later position was reached without seeking.
struct TFrameAccessCounts {
    int64_t PacketReads = 0; // av_read_frame calls
    int64_t Seeks = 0;       // seek attempts, including failed ones
};

// The published probe: the information part plus decoding single video frames of a file it opened
// itself into 24-bit bitmaps, with a one-frame cache and an end-of-stream state. The frames stand
// upright: a stream whose display matrix asks for a turn gives them turned.
class TAVProbe : public TCustomAVProbe {
  public:
    TAVProbe() = default;
    ~TAVProbe() override;
    void Close() override;

    // Position in microseconds from the stream's start; a negative StreamIndex means the first
    // video, else audio, else subtitle stream. Throws on an attached context.
    bool Seek(int streamIndex, int64_t position);
    // The frame at Position (microseconds from the stream's start), or the next frame for -1; a
    // negative StreamIndex means the first video stream. A position at or after the stream's last
    // picture gives that picture; the next frame after it is the end (black). Always the probe's
    // FrameBitmap: on failure unchanged or black, with LastErrMsg saying why. Throws on an
    // attached context.
    TBitmap& GetFrameBitmap(int streamIndex, int64_t position);
    TBitmap& NextFrame(int streamIndex) { return GetFrameBitmap(streamIndex, -1); }

    const TBitmap& LastFrame() const { return FLastFrame; }
    int64_t FramePTS() const { return FFramePTS; } // microseconds from the stream's start, or -1
    bool SeekedBackward() const { return FSeekedBackward; }
    bool IsImage2() const { return FIsImage2; }
    bool CacheValid() const { return FCacheValid; }
    int64_t LastPosition() const { return FLastPosition; }
    int LastStream() const { return FLastStream; }
    bool AtEnd() const { return FAtEnd; }
    const TFrameAccessCounts& FrameAccessCounts() const { return FCounts; }

  private:
    void CloseFrameAccess();
    // Forward: to the first key frame at or after the position. ForwardOrBackward: where no key
    // frame follows, to the one before it. Backward: to the key frame before it at once (for
    // position 0 too), the frames up to the position then to be decoded.
    enum class TSeekWay { Forward, ForwardOrBackward, Backward };
    bool InternalSeek(int streamIndex, TSeekWay way, int64_t position);
    int SeekFile(int stream, int64_t target, int flags);
    bool IsImage2Format() const;
    bool CheckVideoStream(int& stream);
    bool OpenDecoder(int stream);
    void CloseDecoder();
    // Decodes up to the frame for the position (for the next one with target AV_NOPTS_VALUE) and
    // shows it; false when the stream ends without one.
    bool DecodeFrame(int stream, int64_t position, int64_t target);
    static int64_t FrameTime(const AVFrame& frame); // stream time base, or AV_NOPTS_VALUE
    // The decoded picture becomes the frame bitmap and the cached frame of the position.
    void ShowFrame(const AVFrame& frame, int stream, int64_t position);
    bool ConvertFrame(const AVFrame& frame);
    void EndOfStream(int stream, int64_t position);

    AVCodecContext* FDecoder = nullptr;
    int FDecoderStream = -1;
    bool FDecoderDrained = false;              // told that the file ended; gives nothing more until a seek
    TRGBConverter FConverter;                  // the decoded pictures as 24-bit rows for FFrameBitmap
    std::unique_ptr<TPictureRotator> FRotator; // made at the first picture to turn
    TBitmap FFrameBitmap;
    TBitmap FLastFrame;
    bool FSeekedBackward = false;
    bool FIsImage2 = false;
    bool FCacheValid = false;
    int64_t FFramePTS = -1;
    int64_t FLastPosition = -1;
    int FLastStream = -1;
    bool FAtEnd = false;
    TFrameAccessCounts FCounts;
};
