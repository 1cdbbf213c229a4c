/*
 * Allocates library frames and packets into unique pointers whose deleters free them through the
 * library's free calls.
 */
#include "Common/FrameData.h"

#include "Libraries/FFmpegFunctions.h"

void TFrameRelease::operator()(AVFrame* frame) const {
    ff::av_frame_free(&frame);
}

TOwnedFrame AllocateFrame() {
    return TOwnedFrame(ff::av_frame_alloc());
}

void TPacketRelease::operator()(AVPacket* packet) const {
    ff::av_packet_free(&packet);
}

TOwnedPacket AllocatePacket() {
    return TOwnedPacket(ff::av_packet_alloc());
}
