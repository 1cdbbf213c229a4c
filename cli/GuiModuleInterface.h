// What the command line's Qt module (libvelmora-cli-gui.so) hands the program that loads it: the
// picture writer and the preview display. Program and module are built together; the version
// turns away a module left behind by another build.
#pragma once

#include "PreviewDisplay.h"
#include "SnapshotType.h"

#include <cstdint>
#include <string>

struct TGuiModuleTable {
    const char* ProgramVersion;
    bool (*WritePicture)(const std::string& fileName, TSnapshotType type, int width, int height,
                         const uint8_t* pixels, int stride, int quality, std::string* error);
    // Starts Qt's widgets on the display the environment names and installs the conversion
    // preview windows; the caller owns the result.
    TPreviewDisplay* (*OpenPreviewDisplay)();
};

// The module's one exported function.
inline constexpr const char* GuiModuleEntryName = "velmora_cli_gui_module";
extern "C" const TGuiModuleTable* velmora_cli_gui_module();
