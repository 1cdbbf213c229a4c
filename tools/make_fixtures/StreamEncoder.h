// One output stream of a fixture: its encoder, its synthetic source and the packets it hands to
// the muxer.
#pragma once

#include "MediaDescription.h"

#include <memory>

class TStreamEncoder {
  public:
    // Creates the stream in output and opens its encoder; call before the muxer writes its header.
    TStreamEncoder(AVFormatContext* output, const TStreamDescription& description, double seconds,
                   double startSeconds);
    TStreamEncoder(const TStreamEncoder&) = delete;
    TStreamEncoder& operator=(const TStreamEncoder&) = delete;

    bool Finished() const { return FDone >= FTotal; }
    // Timestamp of the next input, in TimeBase(): the writer feeds the stream that is furthest
    // behind so the muxer receives the streams interleaved.
    int64_t NextTime() const;
    AVRational TimeBase() const { return FCodec->time_base; }

    // Encodes the next picture, block of samples or cue and writes the packets that come out.
    void EncodeNext();
    // Drains the encoder at the end of the stream.
    void Flush();

  private:
    void OpenVideo();
    void OpenAudio();
    void OpenSubtitle();
    void OpenCodec();
    void EncodeFrame();
    void EncodeCue();
    void Send(const AVFrame* frame);
    void WritePacket();
    std::string Describe() const;

    AVFormatContext* FOutput;
    TStreamDescription FDescription;
    unsigned FIndex; // the stream's number in the output
    const AVCodec* FEncoder = nullptr;
    struct TCodecFree {
        void operator()(AVCodecContext* codec) const;
    };
    struct TFrameFree {
        void operator()(AVFrame* frame) const;
    };
    struct TPacketFree {
        void operator()(AVPacket* packet) const;
    };
    std::unique_ptr<AVCodecContext, TCodecFree> FCodec;
    std::unique_ptr<AVFrame, TFrameFree> FFrame;
    std::unique_ptr<AVPacket, TPacketFree> FPacket;
    AVStream* FStream = nullptr;
    double FSeconds;
    double FStartSeconds;
    int64_t FStart = 0; // first timestamp, in the encoder's time base
    int64_t FDone = 0;  // pictures, samples or cues already encoded
    int64_t FTotal = 0;
    int FBlockSize = 0; // samples per audio frame
};
