// Whether pictures reach the screen in time, judged by the clock the player follows. With sound, a
// picture is late when it is shown more than one frame period after the sound heard passed its
// time, and its distance from the sound is the a/v offset. Without sound the player shows every
// decoded picture on its own beat, so picture n after the first one judged is due at that first
// one's arrival plus n frame periods, and is late when it arrives more than one frame period after.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

// The first pictures after the start or a seek settle in this long before their offset counts.
inline constexpr double OffsetSettleSeconds = 0.1;

class TPictureLateness {
  public:
    using TClock = std::chrono::steady_clock;

    explicit TPictureLateness(double framePeriod) : FPeriod(framePeriod) {}

    // A picture arrived now, with how far it was ahead of the sound heard (seconds) when there is
    // sound; the first one after a Reset anchors the count.
    void Arrived(TClock::time_point now, std::optional<double> soundOffset = std::nullopt) {
        if (!FAnchored) {
            FAnchored = true;
            FAnchor = now;
            FJudged = 0;
        }
        const double arrival = std::chrono::duration<double>(now - FAnchor).count();
        if (soundOffset) {
            const double size = std::fabs(*soundOffset);
            FMaxOffset = std::max(FMaxOffset.value_or(0.0), size);
            if (arrival >= OffsetSettleSeconds)
                FSettledMaxOffset = std::max(FSettledMaxOffset.value_or(0.0), size);
        }
        if (FPeriod <= 0) return;
        const double due = FPeriod * FJudged++;
        const bool late = soundOffset ? *soundOffset < -FPeriod : arrival - due > FPeriod;
        if (late) ++FLate;
    }
    void Reset() {
        FAnchored = false;
        FJudged = FLate = 0;
        FMaxOffset.reset();
        FSettledMaxOffset.reset();
    }
    bool Anchored() const { return FAnchored; }
    int Judged() const { return FJudged; }
    int Late() const { return FLate; }
    // The largest |a/v offset| in seconds: from the first picture, and from OffsetSettleSeconds
    // after it. None without sound.
    std::optional<double> MaxOffset() const { return FMaxOffset; }
    std::optional<double> SettledMaxOffset() const { return FSettledMaxOffset; }

  private:
    const double FPeriod;
    bool FAnchored = false;
    TClock::time_point FAnchor;
    int FJudged = 0;
    int FLate = 0;
    std::optional<double> FMaxOffset;
    std::optional<double> FSettledMaxOffset;
};
