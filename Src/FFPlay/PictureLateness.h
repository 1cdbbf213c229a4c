// Whether pictures reach the screen in time. The player shows every decoded picture (it drops
// none), so picture n after the first one judged is due at that first one's arrival plus n frame
// periods; a picture is late when it arrives more than one frame period after it is due.
#pragma once

#include <chrono>

class TPictureLateness {
  public:
    using TClock = std::chrono::steady_clock;

    explicit TPictureLateness(double framePeriod) : FPeriod(framePeriod) {}

    // A picture arrived now; the first one after a Reset anchors the count.
    void Arrived(TClock::time_point now) {
        if (FPeriod <= 0) return;
        if (!FAnchored) {
            FAnchored = true;
            FAnchor = now;
            FJudged = 0;
        }
        const double due = FPeriod * FJudged++;
        const double arrival = std::chrono::duration<double>(now - FAnchor).count();
        if (arrival - due > FPeriod) ++FLate;
    }
    void Reset() {
        FAnchored = false;
        FJudged = FLate = 0;
    }
    bool Anchored() const { return FAnchored; }
    int Judged() const { return FJudged; }
    int Late() const { return FLate; }

  private:
    const double FPeriod;
    bool FAnchored = false;
    TClock::time_point FAnchor;
    int FJudged = 0;
    int FLate = 0;
};
