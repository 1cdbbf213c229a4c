// Descriptions of the fixture files: what each stream carries and how it is encoded.
#pragma once

#include "Libraries/MediaHeaders.h"

#include <map>
#include <string>
#include <vector>

enum class TStreamKind { Video, Audio, Subtitle };

// What the pictures show: colour bars with a square moving along the middle, the same between
// black bars of an eighth of the height above and below (a wide film on a 4:3 frame), or a still
// mark in the top-left corner on grey that shows where a turn takes the corner; or the moving
// square's pictures under a grain that changes every frame, detail that costs an encoder bits in
// proportion to the quality it keeps.
enum class TPicturePattern { MovingSquare, Letterboxed, CornerMark, Grain };

struct TCue {
    int StartMs;
    int EndMs;
    std::string Text;
};

struct TStreamDescription {
    TStreamKind Kind = TStreamKind::Video;
    std::string Encoder;
    // video: the test pattern
    int Width = 320;
    int Height = 240;
    AVPixelFormat PixelFormat = AV_PIX_FMT_YUV420P;
    AVRational FrameRate{25, 1};
    int FrameCount = 0; // 0: as many frames as the file's duration holds
    TPicturePattern Pattern = TPicturePattern::MovingSquare;
    AVRational SampleAspect{0, 1}; // pixel shape; 0/1 stores none
    // degrees clockwise a player turns the pictures to show them upright (the stream's display
    // matrix); 0 writes no matrix
    int Rotation = 0;
    // audio: a sine tone
    int SampleRate = 44100;
    int Channels = 2;
    double ToneHz = 440.0;
    // subtitle: text cues, in milliseconds from the file's start time
    std::vector<TCue> Cues;

    int64_t BitRate = 0; // 0: the encoder's default
    std::map<std::string, std::string> PrivateOptions;
    std::string Language;
};

struct TMediaDescription {
    std::wstring FileName; // relative to the fixture folder
    std::string Muxer{};   // empty: chosen from the file name
    double Seconds = 2.0;
    double StartSeconds = 0.0; // timestamp of the first frame and sample
    std::string Title{};
    std::vector<TStreamDescription> Streams;
    // further container tags, such as the service names of an MPEG transport stream
    std::map<std::string, std::string> Metadata{};
};

// A file made of other files' bytes one after the other, the way a damaged or carelessly joined
// recording holds pieces of different streams: each part is written on its own, then appended.
struct TSplicedDescription {
    std::wstring FileName; // relative to the fixture folder
    std::vector<TMediaDescription> Parts;
};
