// Pictures as plane pointers, and frames and packets owned for a while.
#pragma once

#include "Libraries/MediaHeaders.h"

#include <memory>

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
