// The transcoding pass of one engine: the run-time records of its input and output streams, the
// set-up that decides which input feeds which output and opens the codecs, the main loop that
// reads, decodes and hands the results to the audio and video output paths, and the progress
// report. It lives only while TCustomFFmpeg::Transcode runs; its destructor undoes the set-up.
#pragma once

#include "Engine.h"
#include "FFmpeg/FrameFilter.h"
#include "Pictures/PictureRotation.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Transcoding {

inline constexpr int64_t NoPts = AV_NOPTS_VALUE;

struct TInputFileState {
    bool EndOfFile = false;
    int FirstStream = 0; // global number of the file's first input stream
    int StreamCount = 0;
};

struct TInputStream {
    int FileIndex = 0;
    int StreamIndex = 0;
    AVStream* St = nullptr;
    AVCodecContext* Dec = nullptr; // the stream's decoder context (opened when decoding is needed)
    const AVCodec* Decoder = nullptr;
    bool Available = true;
    bool DecodingNeeded = false;
    int64_t Start = 0;       // wall clock at the start, microseconds (rate emulation)
    int64_t NextPts = NoPts; // microseconds
    int64_t Pts = 0;         // microseconds
    bool IsStart = true;
    int64_t StartPoint = NoPts; // microseconds: the input's start-time seek target (earlier pictures and
                                // samples are not written)
    float Quality = 0;          // of the last decoded picture
    std::unique_ptr<TFrameFilter> Filters;      // the user's chain (with UsingFilters)
    std::unique_ptr<TFrameFilter> Deinterlacer; // with Deinterlace
    // Degrees clockwise the decoded pictures are turned to stand upright, before the hooks, crop,
    // scale, pads and filters see them.
    int Rotation = 0;
    std::unique_ptr<TPictureRotator> Rotator; // with a rotation
};

// What the encoder said about the last packet it produced.
struct TCodedFrame {
    bool Valid = false;
    int Quality = 0; // lambda units
    int PictType = AV_PICTURE_TYPE_NONE;
    std::array<uint64_t, 4> Error = {};
    int64_t Pts = NoPts; // encoder time base
    bool KeyFrame = false;
};

struct TOutputStream {
    int FileIndex = 0;
    int StreamIndex = 0;
    int SourceIndex = 0; // global input stream number
    int SyncIndex = 0;
    AVStream* St = nullptr;
    AVCodecContext* Enc = nullptr; // owned by the engine's stream table
    const AVCodec* Encoder = nullptr;
    float Quality = 0; // fixed quality asked for, lambda units
    bool EncodingNeeded = false;
    // At the recording time: the stream takes nothing more and no longer holds the loop up.
    bool Finished = false;
    int FrameNumber = 0;
    int64_t SyncPts = 0; // frames (video) or samples (audio) expected so far, encoder time base
    double Position = 0; // seconds: end of the last packet written
    TCodedFrame Coded;
    // video
    bool Resize = false;
    bool Crop = false;
    int TopBand = 0;
    int LeftBand = 0;
    bool Pad = false;
    int PadTop = 0, PadBottom = 0, PadLeft = 0, PadRight = 0;
    AVFrame* TempPicture = nullptr; // encoder size and format (scaling and padding)
    SwsContext* Scaler = nullptr;
    // The last picture's size and pixel format (width 0 before the first): pictures that change
    // midway are told once per change.
    struct {
        int Width = 0;
        int Height = 0;
        int Format = AV_PIX_FMT_NONE;
    } LastPicture;
    // audio
    bool AudioResample = false;
    SwrContext* Resampler = nullptr;
    AVAudioFifo* Fifo = nullptr;
    struct {
        int Format = -1;
        int Rate = 0;
        int Channels = 0;
    } ResamplerInput;             // what the resampler was made for
    int64_t NextAudioPts = NoPts; // the earliest pts the next audio frame may carry
    // two-pass statistics of the first pass
    FILE* LogFile = nullptr;
    std::vector<AVBSFContext*> BitstreamFilters;
    std::string BitstreamFilterNames;
};

// Scales every sample of a decoded audio frame by volume / 256, clipped to the format's range.
void ScaleVolume(AVFrame* frame, int volume);

class TTranscoder {
  public:
    explicit TTranscoder(TCustomFFmpeg& engine);
    ~TTranscoder();
    TTranscoder(const TTranscoder&) = delete;
    TTranscoder& operator=(const TTranscoder&) = delete;

    // Builds the run-time records, opens codecs and writes the headers; raises on failure.
    void Setup();
    // Runs the main loop and the end steps: drain, trailers, final report, closing the codecs.
    void Loop();

  private:
    // set-up (TranscodeSetup.cpp)
    void BuildInputStreams();
    void CheckStreamMaps();
    void ChooseSources();
    void PrepareStream(TOutputStream& ost);
    void PrepareStreamCopy(TOutputStream& ost, TInputStream& ist);
    void PrepareVideoEncoding(TOutputStream& ost, TInputStream& ist);
    // Size, format and pixel shape of the stream's pictures as the output path receives them.
    TPictureShape DecodedShape(const TInputStream& ist) const;
    bool ConfigureFilters(TOutputStream& ost, TInputStream& ist);
    void OpenPassLog(TOutputStream& ost, int index);
    void LogStreamMapping();
    void OpenEncoders();
    void OpenBitstreamFilters(TOutputStream& ost);
    void ApplyAutomaticCodecThreads();
    void OpenDecoders();
    void CopyMetaData();
    void WriteHeaders();
    [[noreturn]] void DumpAndFail(int file, const std::string& msg);

    // loop and packets (TranscodeLoop.cpp)
    int ChooseInput(bool& timeLimitReached);
    // The next packet of an input file: first what its start-time seek read ahead.
    int ReadPacket(int file, AVPacket* pkt);
    // Whether an output time lies at or after the recording time, where every output stream ends.
    bool AtRecordingEnd(int64_t ts, AVRational timeBase) const;
    // Whether every output fed by the stream has ended at the recording time.
    bool OutputsFinished(const TInputStream& ist) const;
    void AdjustTimestamps(AVPacket* pkt, int file, TInputStream& ist);
    // 0, or -1 when decoding failed; null drains the decoder and the encoders it feeds.
    int ProcessPacket(TInputStream& ist, AVPacket* pkt);
    int DecodeAudio(TInputStream& ist, AVPacket* pkt);
    int DecodeVideo(TInputStream& ist, AVPacket* pkt);
    int DecodeSubtitle(TInputStream& ist, AVPacket* pkt);
    void DeinterlaceAndOutput(TInputStream& ist, AVFrame* frame);
    void OutputPicture(TInputStream& ist, AVFrame* frame);
    void AdvanceCopiedPts(TInputStream& ist, const AVPacket* pkt);
    void CopyPacket(TInputStream& ist, const AVPacket* pkt);
    void EmulateRate(const TInputStream& ist) const;
    void FlushEncoders(TInputStream& ist);
    // Sends one frame (null drains) and writes every packet the encoder gives back; the bytes
    // written, or a negative error code.
    int64_t Encode(TOutputStream& ost, const AVFrame* frame);
    void ReadCodedFrame(TOutputStream& ost, const AVPacket* pkt);
    void WritePacket(TOutputStream& ost, AVPacket* pkt);
    void SubtitleOut(TOutputStream& ost, TInputStream& ist, AVSubtitle& sub, int64_t pts);
    void CloseCodecs();

    // audio (AudioOut.cpp)
    void AudioOut(TOutputStream& ost, TInputStream& ist, const AVFrame* frame);
    void EnsureResampler(TOutputStream& ost, const AVFrame* frame);
    void ConvertIntoFifo(TOutputStream& ost, const uint8_t* const* input, int count);
    void DrainResampler(TOutputStream& ost);
    // At the end of the sound: silence that completes the last block and, for an encoder that
    // holds samples back, pushes them out.
    void PadWithSilence(TOutputStream& ost);
    void QueueSilence(TOutputStream& ost, int samples);
    int64_t NextBlockPts(const TOutputStream& ost) const;
    void EncodeQueuedAudio(TOutputStream& ost, bool last);

    // video (VideoOut.cpp)
    // Counts the picture and runs the hooks; gives the picture that goes on (the frame itself, or
    // the working copy the hooks drew on).
    AVFrame* PreProcessVideo(TInputStream& ist, AVFrame* frame);
    void RunCustomHook(AVFrame* picture, int64_t pts);
    void StopCustomHook();
    // Encodes and writes the picture as often as the clock asks; the size of the last packet.
    int64_t VideoOut(TOutputStream& ost, TInputStream& ist, const AVFrame* picture);
    void ShowPreview(const AVFrame* picture, const AVCodecContext* enc);

    // report (ProgressReport.cpp)
    void PrintReport(bool last);
    void VideoStats(TOutputStream& ost, int64_t frameSize);

    TCustomFFmpeg& E;
    std::vector<TInputFileState> Files;
    std::vector<TInputStream> Ist;
    std::vector<TOutputStream> Ost;
    AVFrame* DecodedFrame = nullptr;
    AVFrame* WorkPicture = nullptr; // the hooks' working copy
    AVFrame* AudioBlock = nullptr;  // converted samples on their way to a fifo
    AVPacket* EncodedPacket = nullptr;
    std::vector<uint8_t> SubtitleBuffer;
    bool CustomHookOn = false; // the custom hook stays off for the rest of the pass once stopped
    bool DeinterlaceFailed = false;
    int64_t LastPreviewTime = 0;
};

} // namespace Transcoding
