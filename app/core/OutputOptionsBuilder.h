// From a job of the job list and the chosen format's profile to the option records of one
// conversion task: the container or target preset, codecs, rates, the frame size with its
// letterbox pads, crop, trim.
#pragma once

#include "Component/DUvuviZOD.h"
#include "GlobalObject.h"
#include "IniFile.h"
#include "OutputNaming.h"
#include "UserPrompts.h"

#include <cstdint>
#include <string>

// One row of the job list.
struct TlvFilesRecord {
    int SelectionIndex = 0;
    std::wstring SourceFile;
    std::wstring OutputFile;
    int DurationSec = 0;
    int TrimStart = 0;  // milliseconds; 0 = from the beginning
    int TrimLength = 0; // milliseconds; 0 = not trimmed
    std::string ZoomMode = "lbox";
    int CropTop = 0;
    int CropLeft = 0;
    int CropBottom = 0;
    int CropRight = 0;
};

// What the builder needs of the source's video stream (0 when it has none).
struct TSourceVideo {
    int Width = 0;
    int Height = 0;
    int64_t BitRate = 0;
};

// Whole text an integer (leading blanks allowed) / a number with "." as the decimal point.
bool IsInteger(const std::string& text);
bool IsFloat(const std::string& text);

// The letterbox steps: frame size, aspect and pads that fit a picture of w0 x h0 (the source
// without its crop bands) into w x h keeping its shape. The crop sums cw and ch are added to the
// frame size, which the engine takes them off again. Fills FrameSize, Aspect and the pads it sets.
void ApplyLetterbox(int w0, int h0, int w, int h, int cw, int ch, TOutputOptions& out);

// Fills the output record (and the input record's extras) from the settings and catalogue
// sections of the format; may ask the 320x240 question through the prompts.
void BuildOutputOptions(const TIniFile& settings, const TIniFile& catalogue, int code,
                        const TlvFilesRecord& job, TOutputOptions& out, const TSourceVideo& source,
                        TInputOptions& in, TUserPrompts& prompts);

struct TJobOptions {
    TInputOptions Input;
    TOutputOptions Output;
    std::wstring OutputFile;
};

// The per-job steps of Start: the input record with the trim start, the output name in the
// output folder (the settings' one, or outputFolder when given), the zoom of the profile unless
// the job names one, the crop of the job, the built options; a trimmed length limits the output.
// With `names`, the run's name rule gives the output name and takes it.
TJobOptions BuildJob(const TGlobalObject& global, int code, TlvFilesRecord& job, const TSourceVideo& source,
                     TUserPrompts& prompts, const std::wstring& outputFolder = L"",
                     const std::string& zoomMode = "", TRunNames* names = nullptr);
