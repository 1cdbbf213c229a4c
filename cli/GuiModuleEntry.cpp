// The Qt module's entry: everything else in the module stays hidden from the program.
#include "GuiModuleInterface.h"

#include "PictureFile.h"
#include "QtPreviewDisplay.h"

namespace {

TPreviewDisplay* OpenPreviewDisplay() {
    return new TQtPreviewDisplay;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const TGuiModuleTable* velmora_cli_gui_module() {
    static const TGuiModuleTable table{VELMORA_VERSION, WritePictureFile, OpenPreviewDisplay};
    return &table;
}
