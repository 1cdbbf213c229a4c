// The texts of the progress lines the converting commands print.
#pragma once

#include <cstdint>
#include <string>

struct TProgressValues {
    int Frame = -1; // -1 without video
    int Fps = -1;
    int64_t DoneMs = 0;
    int64_t TotalMs = -1; // -1 when not known
    int64_t Size = 0;     // bytes
    double BitRate = 0;   // kbit/s
    double ElapsedSeconds = 0;
};

// "12.5 %", or "" when the total is not known.
std::string PercentText(const TProgressValues& v);
// Seconds left at the speed so far, or -1 when it cannot be told yet.
double RemainingSeconds(const TProgressValues& v);
// "frame=  250 fps= 48 time=00:00:10.00 size=   1.2 MB bitrate= 812.4kbits/s 50.0 % ETA 00:00:10"
std::string ProgressLine(const TProgressValues& v);
// hh:mm:ss
std::string ClockText(double seconds);
