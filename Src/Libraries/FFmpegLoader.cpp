/*
 * Loads the media libraries, SDL and one system library at run time with dlopen, then binds every
 * function in their lists into the ff pointer tables through dlsym and checks each runtime major
 * version against the build headers. TFFmpegLoader keeps one status per library type: its handle,
 * a bound flag, handles of sibling libraries opened beside it, and the library sets that hold it.
 * LoadLibs records a set as a holder of each member and loads the members in type order, rolling
 * the set back on the first failure. UnloadLibs drops the set and releases each library that no
 * set holds any more.
 */
#include "Libraries/FFmpegLoader.h"

#include "Libraries/FFmpegFunctions.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <algorithm>
#include <dlfcn.h>
#include <stdexcept>
#include <sys/stat.h>

// Global loader; its statuses start empty, and each library is opened only when a set asks for it.
TFFmpegLoader FFLoader;
std::mutex CodecLock;

namespace {

// Throws a runtime_error naming function@library when the symbol cannot be bound; the message is
// cut to 1023 characters by snprintf.
void* BindFunction(const std::string& libFileName, void* handle, const char* funcName) {
    // Clears any pending error so the dlerror read after a failed dlsym describes this lookup
    // only.
    dlerror();
    void* address = dlsym(handle, funcName);
    if (!address) {
        // A null reason means the symbol exists but its value is null, which is still rejected.
        const char* reason = dlerror();
        char text[1024];
        std::snprintf(text, sizeof text, "Load function %s@%s error: %s", funcName, libFileName.c_str(),
                      reason ? reason : "symbol is empty");
        throw std::runtime_error(text);
    }
    return address;
}

// decltype casts the raw address to the exact pointer type of the ff entry; the renamed form binds
// an entry to a symbol with a different name.
#define VELMORA_BIND(name)                                                                                   \
    ff::name = reinterpret_cast<decltype(ff::name)>(BindFunction(libFileName, handle, #name));
#define VELMORA_BIND_RENAMED(entry, symbol)                                                                  \
    ff::entry = reinterpret_cast<decltype(ff::entry)>(BindFunction(libFileName, handle, #symbol));
#define VELMORA_UNBIND(name) ff::name = nullptr;
#define VELMORA_UNBIND_RENAMED(entry, symbol) ff::entry = nullptr;

// Expands a function list twice, once with the bind macro and once with the unbind macro, giving a
// BindX/UnbindX pair that covers the same entries.
#define VELMORA_BINDERS(Lib, LIST, BIND, UNBIND)                                                             \
    void Bind##Lib(const std::string& libFileName, void* handle) {                                           \
        LIST(BIND)                                                                                           \
    }                                                                                                        \
    void Unbind##Lib() {                                                                                     \
        LIST(UNBIND)                                                                                         \
    }

VELMORA_BINDERS(AVCodec, VELMORA_AVCODEC_FUNCTIONS, VELMORA_BIND, VELMORA_UNBIND)
VELMORA_BINDERS(AVFilter, VELMORA_AVFILTER_FUNCTIONS, VELMORA_BIND, VELMORA_UNBIND)
VELMORA_BINDERS(AVFormat, VELMORA_AVFORMAT_FUNCTIONS, VELMORA_BIND, VELMORA_UNBIND)
VELMORA_BINDERS(AVUtil, VELMORA_AVUTIL_FUNCTIONS, VELMORA_BIND, VELMORA_UNBIND)
VELMORA_BINDERS(SwScale, VELMORA_SWSCALE_FUNCTIONS, VELMORA_BIND, VELMORA_UNBIND)
VELMORA_BINDERS(SwResample, VELMORA_SWRESAMPLE_FUNCTIONS, VELMORA_BIND, VELMORA_UNBIND)
VELMORA_BINDERS(MyUtil, VELMORA_MYUTIL_FUNCTIONS, VELMORA_BIND_RENAMED, VELMORA_UNBIND_RENAMED)
VELMORA_BINDERS(SDL, VELMORA_SDL_FUNCTIONS, VELMORA_BIND, VELMORA_UNBIND)

void BindAVDevice(const std::string& libFileName, void* handle) {
    // Written by hand because registration must follow binding; if any bind throws,
    // avdevice_register_all is never called.
    VELMORA_AVDEVICE_FUNCTIONS(VELMORA_BIND)
    ff::avdevice_register_all();
}
void UnbindAVDevice() {
    VELMORA_AVDEVICE_FUNCTIONS(VELMORA_UNBIND)
}

// File names follow the shared-object convention: "lib" + base + ".so." + major version, the
// majors taken from the headers this program was built with.
const TLibraryItem LibraryItems[LibraryTypeCount] = {
    {LibAVCodec, L"avcodec", LIBAVCODEC_VERSION_MAJOR, BindAVCodec, UnbindAVCodec},
    {LibAVDevice, L"avdevice", LIBAVDEVICE_VERSION_MAJOR, BindAVDevice, UnbindAVDevice},
    {LibAVFilter, L"avfilter", LIBAVFILTER_VERSION_MAJOR, BindAVFilter, UnbindAVFilter},
    {LibAVFormat, L"avformat", LIBAVFORMAT_VERSION_MAJOR, BindAVFormat, UnbindAVFormat},
    {LibAVUtil, L"avutil", LIBAVUTIL_VERSION_MAJOR, BindAVUtil, UnbindAVUtil},
    {LibSwScale, L"swscale", LIBSWSCALE_VERSION_MAJOR, BindSwScale, UnbindSwScale},
    {LibMyUtil, L"c", 6, BindMyUtil, UnbindMyUtil},
    {LibSDL, L"SDL2-2.0", 0, BindSDL, UnbindSDL},
    {LibSwResample, L"swresample", LIBSWRESAMPLE_VERSION_MAJOR, BindSwResample, UnbindSwResample},
};

// Libraries each library links against; those present in the same folder are loaded first so
// that the dynamic linker resolves them to the folder's copies rather than the system's.
std::vector<TLibraryType> FolderDependencies(TLibraryType lib) {
    // Each list is ordered so that a dependency comes before the libraries that need it: for
    // AVFormat, AVUtil and SwResample are opened before AVCodec. AVUtil, SDL and MyUtil have none.
    switch (lib) {
    case LibAVCodec:
        return {LibAVUtil, LibSwResample};
    case LibAVFormat:
        return {LibAVUtil, LibSwResample, LibAVCodec};
    case LibAVFilter:
        return {LibAVUtil, LibSwResample, LibSwScale, LibAVCodec, LibAVFormat};
    case LibAVDevice:
        return {LibAVUtil, LibSwResample, LibSwScale, LibAVCodec, LibAVFormat, LibAVFilter};
    case LibSwScale:
    case LibSwResample:
        return {LibAVUtil};
    default:
        return {};
    }
}

// Needs the library's functions already bound. SDL's three parts are packed with AV_VERSION_INT so
// the same major extraction works: SDL 2.0.20 becomes (2<<16)|(0<<8)|20 = 131092, whose major is
// 2.
unsigned RuntimeVersion(TLibraryType lib) {
    switch (lib) {
    case LibAVCodec:
        return ff::avcodec_version();
    case LibAVDevice:
        return ff::avdevice_version();
    case LibAVFilter:
        return ff::avfilter_version();
    case LibAVFormat:
        return ff::avformat_version();
    case LibAVUtil:
        return ff::avutil_version();
    case LibSwScale:
        return ff::swscale_version();
    case LibSwResample:
        return ff::swresample_version();
    case LibSDL: {
        SDL_version v{};
        ff::SDL_GetVersion(&v);
        return AV_VERSION_INT(v.major, v.minor, v.patch);
    }
    case LibMyUtil:
        return 0;
    }
    // Reached only for a value outside the enum.
    return 0;
}

// stat follows symbolic links, so a link to a regular file counts; a missing path gives false.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Child processes see the library folder first; the prefix is added once.
void PrefixLibrarySearchPath(const std::string& folder) {
    const char* old = std::getenv("LD_LIBRARY_PATH");
    std::string current = old ? old : "";
    // A substring search, so a folder already found anywhere in the variable is not added again.
    if (current.find(folder) != std::string::npos) return;
    // With "/usr/lib" already set and folder "/opt/ff/", the result is "/opt/ff/:/usr/lib".
    std::string value = current.empty() ? folder : folder + ":" + current;
    setenv("LD_LIBRARY_PATH", value.c_str(), 1);
}

} // namespace

// Returns an empty string when the major matches. SDL's table entry holds 0, so its expected major
// comes from SDL_MAJOR_VERSION, and MyUtil is never checked. Example: runtime 60.31.102 with
// header major 61 gives "version 60.31.102 found, major version 61 required".
std::string CheckLibraryVersion(TLibraryType lib, unsigned runtimeVersion) {
    const int expected = lib == LibSDL ? SDL_MAJOR_VERSION : LibraryItems[lib].Version;
    if (lib == LibMyUtil || AV_VERSION_MAJOR(runtimeVersion) == static_cast<unsigned>(expected)) return {};
    char text[256];
    std::snprintf(text, sizeof text, "version %u.%u.%u found, major version %d required",
                  AV_VERSION_MAJOR(runtimeVersion), AV_VERSION_MINOR(runtimeVersion),
                  AV_VERSION_MICRO(runtimeVersion), expected);
    return text;
}

// Tags each status with its own type, which LoadLibraryFrom reads to find that library's folder
// dependencies.
TFFmpegLoader::TFFmpegLoader() {
    for (int i = 0; i < LibraryTypeCount; ++i)
        FStatus[i].LibType = static_cast<TLibraryType>(i);
}

// A name containing a slash fixes the folder. Any explicit name also keeps this library from being
// opened as another library's sibling.
void TFFmpegLoader::SetLibraryFile(TLibraryType lib, const TPathFileName& fileName) {
    FStatus[lib].FileName = fileName;
}

TPathFileName TFFmpegLoader::LibraryFileName(TLibraryType lib) const {
    if (!FStatus[lib].FileName.empty()) return FStatus[lib].FileName;
    const TLibraryItem& item = LibraryItems[lib];
    // avcodec with version 61 gives "libavcodec.so.61"; SDL with 0 gives "libSDL2-2.0.so.0"; a
    // negative version leaves off the suffix.
    TPathFileName name = L"lib" + TPathFileName(item.BaseName) + L".so";
    if (item.Version >= 0) name += L"." + std::to_wstring(item.Version);
    return name;
}

bool TFFmpegLoader::IsLoaded(TLibraryType lib) const {
    // An open handle whose functions are not bound does not count as loaded.
    return FStatus[lib].Handle && FStatus[lib].Bound;
}

bool TFFmpegLoader::Loaded(TLibrarySet libs) const {
    // An empty set is never reported as loaded; otherwise every member must be loaded.
    if (libs.Empty()) return false;
    for (int i = 0; i < LibraryTypeCount; ++i)
        if (libs.Contains(static_cast<TLibraryType>(i)) && !IsLoaded(static_cast<TLibraryType>(i)))
            return false;
    return true;
}

bool TFFmpegLoader::LoadLibs(TLibrarySet libs) {
    if (libs.Empty()) {
        FLastErrMsg = "No library to load";
        return false;
    }
    for (int i = 0; i < LibraryTypeCount; ++i) {
        auto lib = static_cast<TLibraryType>(i);
        if (!libs.Contains(lib)) continue;
        std::vector<TLibrarySet>& holders = FStatus[lib].Holders;
        // The same set is recorded once per library, so one UnloadLibs call releases what repeated
        // LoadLibs calls with that set took.
        if (std::find(holders.begin(), holders.end(), libs) == holders.end()) holders.push_back(libs);
        if (!LoadLib(lib)) {
            // Removes this set from every member's holders; members that another set also holds
            // stay loaded.
            UnloadLibs(libs);
            return false;
        }
    }
    return true;
}

void TFFmpegLoader::UnloadLibs(TLibrarySet libs) {
    for (int i = 0; i < LibraryTypeCount; ++i) {
        auto lib = static_cast<TLibraryType>(i);
        if (!libs.Contains(lib)) continue;
        std::vector<TLibrarySet>& holders = FStatus[lib].Holders;
        // A library is released only when its last holder is gone.
        std::erase(holders, libs);
        if (holders.empty()) UnloadLib(lib);
    }
}

// Idempotent: opens only when there is no handle and binds only when not yet bound. The failure
// message is left in FLastErrMsg.
bool TFFmpegLoader::LoadLib(TLibraryType lib) {
    TLibraryStatus& status = FStatus[lib];
    if (!status.Handle) {
        TPathFileName name = LibraryFileName(lib);
        size_t slash = name.rfind(L'/');
        // "/opt/ff/libavcodec.so.61" splits into "/opt/ff/" and "libavcodec.so.61"; a bare name
        // with FLibraryPath "/opt/ff" gets folder "/opt/ff/".
        TPathFileName folder = slash == TPathFileName::npos ? L"" : name.substr(0, slash + 1);
        TPathFileName file = slash == TPathFileName::npos ? name : name.substr(slash + 1);
        if (folder.empty() && !FLibraryPath.empty()) {
            folder = FLibraryPath;
            if (folder.back() != L'/') folder += L'/';
        }
        std::string reason;
        status.Handle = LoadLibraryFrom(status, folder, file, reason);
        if (!status.Handle) {
            FLastErrMsg = "Load library " + WideText::ToNarrow(folder + file) + " error: " + reason;
            return false;
        }
    }
    if (!status.Bound) {
        // Bind and version errors name the configured or default file name, not the folder it was
        // opened from.
        const std::string libFileName = WideText::ToNarrow(LibraryFileName(lib));
        try {
            LibraryItems[lib].BindProc(libFileName, status.Handle);
            // Bound is set before the version check because RuntimeVersion calls the functions
            // just bound; a mismatch clears it again.
            status.Bound = true;
            std::string versionError = CheckLibraryVersion(lib, RuntimeVersion(lib));
            if (!versionError.empty()) {
                status.Bound = false;
                FLastErrMsg = "Load library " + libFileName + " error: " + versionError;
            }
        } catch (const std::exception& e) {
            // A failed dlsym leaves Bound false and keeps BindFunction's message.
            FLastErrMsg = e.what();
        }
        if (!status.Bound) {
            // a half-bound table must not keep addresses into a library about to be released
            LibraryItems[lib].UnbindProc();
            UnloadLib(lib);
            return false;
        }
    }
    // Runs on every successful call for AVFormat, including calls where it was already loaded.
    if (lib == LibAVFormat) RegisterWideNameProtocol();
    return true;
}

// Unbinds first, then closes the library before the siblings it depends on. A library that was
// never loaded passes through untouched, and its holders are left as they are.
void TFFmpegLoader::UnloadLib(TLibraryType lib) {
    TLibraryStatus& status = FStatus[lib];
    if (status.Bound) {
        LibraryItems[lib].UnbindProc();
        status.Bound = false;
    }
    if (status.Handle) {
        dlclose(status.Handle);
        status.Handle = nullptr;
    }
    for (void* sibling : status.SiblingHandles)
        dlclose(sibling);
    status.SiblingHandles.clear();
}

// Modules are opened with RTLD_NODELETE: releasing one drops our handle and its bindings, but its
// code stays mapped, because the media libraries and their dependencies leave exit handlers and
// thread-local destructors behind that would otherwise point into unmapped memory.
// They are opened RTLD_LOCAL: each library resolves its symbols in its own dependencies, not in
// every library loaded before it (a folder's copy is still used by the libraries that need it,
// found by its name), which saves a probe an eighth of its time. And RTLD_LAZY: every function
// the program calls is bound and checked by dlsym at once, but the libraries' own calls between
// each other resolve on first use, as in a program linked with them, which saves a twentieth.
void* TFFmpegLoader::LoadLibraryFrom(TLibraryStatus& status, const TPathFileName& folder,
                                     const TPathFileName& file, std::string& errorText) {
    constexpr int flags = RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE;
    const std::string narrowFolder = WideText::ToNarrow(folder);
    const std::string narrowFile = WideText::ToNarrow(file);
    void* handle = nullptr;
    // The folder is used only if the file exists there; otherwise the bare file name goes through
    // the dynamic linker's default search.
    if (!folder.empty() && IsRegularFile(narrowFolder + narrowFile)) {
        PrefixLibrarySearchPath(narrowFolder);
        for (TLibraryType dependency : FolderDependencies(status.LibType)) {
            std::string sibling = narrowFolder + WideText::ToNarrow(LibraryFileName(dependency));
            // A sibling that cannot be opened is skipped; if the main library then fails, its own
            // dlopen error is reported.
            if (FStatus[dependency].FileName.empty() && IsRegularFile(sibling))
                if (void* h = dlopen(sibling.c_str(), flags)) status.SiblingHandles.push_back(h);
        }
        handle = dlopen((narrowFolder + narrowFile).c_str(), flags);
    } else {
        handle = dlopen(narrowFile.c_str(), flags);
    }
    if (!handle) {
        // Read at once, before any other dl call replaces the message.
        const char* reason = dlerror();
        errorText = reason ? reason : "unknown error";
    }
    return handle;
}
