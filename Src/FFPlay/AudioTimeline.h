// The sound's timeline: where each decoded block of audio goes as the device asks for sound, and
// the clock of what the listener hears. Plain arithmetic for the device callback and the display.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// A block this close to where the timeline stands is played as it comes: time stamps round, and a
// few milliseconds either way are not heard.
inline constexpr double TimelineTolerance = 0.02;
// A block this far from the timeline belongs to a jump in the time stamps, not to a gap or an
// overlap: the timeline moves to it.
inline constexpr double TimelineJump = 10.0;

// What becomes of a decoded block that starts at blockPts when the timeline stands at position:
// silence first when it starts later, its first bytes skipped when it starts earlier, dropped
// whole when it ends before the position. Sizes in whole sample frames.
struct TBlockPlacement {
    int SilenceBytes = 0;
    int SkipBytes = 0;
    bool Drop = false;
    bool Jump = false; // the timeline moves to blockPts and the block plays whole
};
TBlockPlacement PlaceAudioBlock(double position, double blockPts, int blockBytes, int frameBytes,
                                int sampleRate);

// The clock of the sound heard, as the device callback last left it.
struct THeardClock {
    bool Running = false; // the timeline of this generation has started
    int Generation = 0;   // which seek the timeline belongs to (0: the open)
    double Base = 0;      // the position heard when the device last took sound
    int64_t BaseTimeUs = 0;
    double Limit = 0; // the end of the sound handed to the device: the clock stops there
};

// The position heard at nowUs: the base run on by the wall clock, never past the limit.
double HeardPosition(const THeardClock& clock, int64_t nowUs);
// The device took the timeline's sound from `from` to `to` at nowUs, with `latency` seconds of
// earlier sound still ahead of it. Taking nothing of the timeline (a pause, a queue run dry)
// leaves the clock to run on to its limit.
void DeviceTookSound(THeardClock& clock, double from, double to, double latency, int64_t nowUs);

inline TBlockPlacement PlaceAudioBlock(double position, double blockPts, int blockBytes, int frameBytes,
                                       int sampleRate) {
    TBlockPlacement placement;
    const double ahead = blockPts - position;
    if (frameBytes <= 0 || sampleRate <= 0 || std::fabs(ahead) <= TimelineTolerance) return placement;
    if (std::fabs(ahead) >= TimelineJump) {
        placement.Jump = true;
        return placement;
    }
    const double bytes = std::round(std::fabs(ahead) * sampleRate) * frameBytes;
    if (ahead > 0)
        placement.SilenceBytes = static_cast<int>(std::min(bytes, double(std::numeric_limits<int>::max())));
    else if (bytes >= blockBytes)
        placement.Drop = true;
    else
        placement.SkipBytes = static_cast<int>(bytes);
    return placement;
}

inline double HeardPosition(const THeardClock& clock, int64_t nowUs) {
    return std::min(clock.Base + static_cast<double>(nowUs - clock.BaseTimeUs) / 1000000.0, clock.Limit);
}

inline void DeviceTookSound(THeardClock& clock, double from, double to, double latency, int64_t nowUs) {
    if (to <= from) return;
    clock.Base = from - latency;
    clock.BaseTimeUs = nowUs;
    clock.Limit = to;
}
