// The seek of an input's start time: reading must begin at or before the start point on every
// container, so that the pictures and samples before it can be decoded and dropped.
#pragma once

#include "Common/FrameData.h"

#include <cstdint>
#include <deque>

// Seeks ic backwards to target (microseconds on the file's own time line, its start time
// included) and checks where reading begins: every picture stream must reach a key frame and
// every sound stream a packet at or before the target. Demuxers that search their file by
// timestamps alone (MPEG program streams) land on any packet before the target, often after the
// key frame before it; then the seek is repeated further back, down to the file's beginning.
// Gives the packets read for the check, in order: they come before the demuxer's next ones.
// An input that cannot seek is sought once and not checked, since what is read is not undone.
std::deque<TOwnedPacket> SeekToStartPoint(AVFormatContext* ic, int64_t target);
