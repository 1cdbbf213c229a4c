// Running whole conversions in the engine tests: arguments in the engine's command-line
// vocabulary ("-name value", "-i INPUT", OUTPUT), the log lines and progress events of the run,
// and what the output file holds once decoded.
#pragma once

#include "FFmpeg/Engine.h"
#include "MediaDecoding.h"
#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct TRunLogLine {
    int Level;
    std::string Text;
};

struct TProgressEvent {
    int Frame;
    int Fps;
    int CurrentMs;
    float Quality;
    float BitRate;
    int64_t Size;
    int TotalMs;
};

class TranscodeTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Applies the arguments in order; "IN:name" is a fixture, "OUT:name" a file in the test
    // folder. False with the reason in Failure.
    bool Prepare(const std::vector<std::string>& args);
    // Prepare, then run the pass on this thread; true when it finished without error.
    bool Convert(const std::vector<std::string>& args);

    std::string Out(const std::string& name) const { return Folder.File(name); }
    bool Logged(const std::string& text) const;
    int CountLogged(const std::string& text) const;

    TTempFolder Folder;
    TCustomFFmpeg Engine;
    std::vector<TRunLogLine> Lines;
    std::string Failure;
};

// Frames, samples and decode errors of an output, with the number of its streams of each type.
struct TOutputSummary {
    TDecodeReport Report;
    int Width = 0;
    int Height = 0;
    std::vector<std::string> Codecs; // per stream, in order
    double Duration = 0;             // seconds, from the container
};
TOutputSummary SummariseOutput(const std::string& file);

// Decoded pictures of the first video stream as 8-bit Y, U, V planes (4:2:0 formats only).
struct TPlanes {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Y, U, V;
    uint8_t YAt(int x, int y) const { return Y[static_cast<size_t>(y) * Width + x]; }
    uint8_t UAt(int x, int y) const { return U[static_cast<size_t>(y / 2) * (Width / 2) + x / 2]; }
    uint8_t VAt(int x, int y) const { return V[static_cast<size_t>(y / 2) * (Width / 2) + x / 2]; }
};
std::vector<TPlanes> DecodePictures(const std::string& file);
// Interleaved 16-bit samples of the first audio stream (s16 or s16p decoders only).
std::vector<int16_t> DecodeSamples(const std::string& file, int* channels = nullptr);
