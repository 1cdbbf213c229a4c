// What the output-option builder needs to know of a source file, read with the media probe.
#pragma once

#include "Probe/AVProbe.h"
#include "OutputOptionsBuilder.h"

#include <string>

// Size (upright, as a conversion turns the pictures) and bit rate of the probe's first video
// stream (an unknown bit rate reads 0); all zero when the file has no video. The probe must hold
// an open file: one it opened, or the converter's AVProbe() or TaskProbe(i).
TSourceVideo SourceVideoOf(TCustomAVProbe& probe);

// Opens the file in the probe and reads its source video. False with the probe's error (which
// names the file) when it does not open. Throws when the media libraries are not loaded.
bool ProbeSourceVideo(TCustomAVProbe& probe, const std::wstring& file, TSourceVideo& source,
                      std::string& error);
