// Opening and fully decoding a media file in the tests, with the same open path as the program
// (wide-name URLs included), so a test can check what a file really holds.
#pragma once

#include "Libraries/MediaHeaders.h"

#include <functional>
#include <string>
#include <vector>

// An input opened with OpenMediaInput and read with avformat_find_stream_info.
class TMediaInput {
  public:
    explicit TMediaInput(const std::string& url);
    ~TMediaInput();
    TMediaInput(const TMediaInput&) = delete;
    TMediaInput& operator=(const TMediaInput&) = delete;

    int OpenResult() const { return FOpenResult; }
    int InfoResult() const { return FInfoResult; }
    bool Ok() const { return FOpenResult >= 0 && FInfoResult >= 0; }
    AVFormatContext* Context() const { return FContext; }

  private:
    AVFormatContext* FContext = nullptr;
    int FOpenResult;
    int FInfoResult = AVERROR(EINVAL);
};

struct TDecodedStream {
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    int64_t Frames = 0;  // pictures, audio frames or subtitles
    int64_t Samples = 0; // audio samples per channel
    int Errors = 0;      // failed decoder opens, sends and receives
};

struct TDecodedCue {
    double Start; // seconds
    std::string Text;
};

struct TDecodeReport {
    bool Opened = false;
    int ReadResult = 0; // the last av_read_frame result: AVERROR_EOF after a complete read
    std::vector<TDecodedStream> Streams;
    std::vector<TDecodedCue> Cues;
    int LoggedErrors = 0; // messages the libraries logged at error level or worse
};

// Called with every decoded picture or audio frame and the index of its stream.
using TFrameVisitor = std::function<void(int stream, const AVFrame& frame)>;

// Decodes every stream of url to the end, flushing each decoder.
TDecodeReport DecodeMedia(const std::string& url, const TFrameVisitor& visit = {});

// Sample i of channel 0 of an audio frame, scaled to [-1, 1].
double SampleAt(const AVFrame& frame, int i);
