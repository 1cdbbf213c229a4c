/*
 * Reaches the Qt module's picture writer and preview display through the table that the module
 * hands out. LoadGuiModule opens the library at GuiModulePath and calls its entry function. It
 * keeps the table in a static only once the module's version matches this program's, so the
 * library is opened only when a picture or a window is first needed. Both public functions go
 * through it and pass its reason on, and OpenPreviewDisplay first checks the environment for a
 * display.
 */
#include "GuiModule.h"

#include "GuiModuleInterface.h"
#include "GlobalObject.h"
#include "Common/MediaTexts.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

namespace {

// True only for a variable that is set and not empty, so an empty DISPLAY= counts as unset.
bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// The module's table, or null with the reason; a failed load is tried again on the next call.
const TGuiModuleTable* LoadGuiModule(std::string& whyNot) {
    static const TGuiModuleTable* table = nullptr;
    if (table) return table;
    const std::string path = GuiModulePath();
    // Bound at once: a module that lacks something fails here with the reason, not in the middle
    // of a picture (lazy binding saved nothing measurable: 322 of 33,806 relocations of a frame).
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = dlerror();
        // dlerror can return null, and the module's path then stands in as the reason.
        whyNot = "the Qt module cannot be loaded: " + std::string(reason ? reason : path);
        return nullptr;
    }
    using TEntry = const TGuiModuleTable* (*)();
    const auto entry = reinterpret_cast<TEntry>(dlsym(handle, GuiModuleEntryName));
    const TGuiModuleTable* loaded = entry ? entry() : nullptr;
    if (!loaded) {
        whyNot = "the Qt module " + path + " has no entry " + GuiModuleEntryName;
        return nullptr;
    }
    // The versions are compared as text, so they must match exactly.
    if (std::string(loaded->ProgramVersion) != ProgramVersion()) {
        whyNot = "the Qt module " + path + " belongs to version " + loaded->ProgramVersion +
                 ", this program is version " + ProgramVersion();
        return nullptr;
    }
    table = loaded;
    return table;
}

} // namespace

std::string GuiModulePath() {
    // lexically_normal folds any ".." steps of the joined path without touching the disk.
    return (std::filesystem::path(ProgramFolder()) / VELMORA_GUI_MODULE).lexically_normal().string();
}

bool WritePicture(const std::string& fileName, const TBitmap& bitmap, int jpegQuality, std::string* error) {
    std::string whyNot;
    const TGuiModuleTable* module = LoadGuiModule(whyNot);
    if (!module) {
        if (error) *error = fileName + ": no picture written, " + whyNot;
        return false;
    }
    return module->WritePicture(fileName, SnapshotTypeOf(fileName).value_or(TSnapshotType::Bmp),
                                bitmap.Width(), bitmap.Height(), bitmap.Bits(), bitmap.Stride(), jpegQuality,
                                error);
}

std::unique_ptr<TPreviewDisplay> OpenPreviewDisplay(std::string& whyNot) {
    if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY") && !Named("QT_QPA_PLATFORM")) {
        whyNot = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
    const TGuiModuleTable* module = LoadGuiModule(whyNot);
    if (!module) return nullptr;
    // The module's function returns a raw pointer that the caller owns; it goes into the
    // unique_ptr at once.
    return std::unique_ptr<TPreviewDisplay>(module->OpenPreviewDisplay());
}
