/*
 * Loads frame hook modules with dlopen, keeps every handle in a process-wide cache guarded by a
 * mutex, and builds each engine's hook list: AddFrameHook resolves the entry points, lets
 * Configure fill the module's context and appends the entry at the tail, ProcessFrameHooks runs
 * the entries in that order on one picture, and ReleaseFrameHooks calls Release and frees them.
 * The preview part keeps the application's window factory behind a second mutex;
 * TPreviewer::ShowFrame stores the frame and runs Display on the main thread while the caller
 * waits, and the window's close callback sets FClosed so later frames are refused.
 */
#include "Hooks/FrameHooks.h"

#include "Libraries/FFmpegFunctions.h"
#include "Common/MainThread.h"
#include "Common/FrameData.h"
#include "Common/MediaTexts.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <strings.h>
#include <unistd.h>
#include <utility>
#include <vector>

// ProcessFrameHooks reinterpret_casts the engine's picture to a hook picture, so both must have
// the same size and the line sizes at the same offset.
static_assert(sizeof(THookPicture) == sizeof(TPicture) &&
                  offsetof(THookPicture, linesize) == offsetof(TPicture, Linesize),
              "a hook picture is handed to modules as the engine's picture");

namespace {

struct TLoadedModule {
    std::string FileName;
    void* Handle;
};

// Modules stay loaded for the rest of the process: hook entries of any engine may still point
// into them, and unloading code that registered exit handlers would crash at exit.
std::mutex ModuleCacheMutex;
std::vector<TLoadedModule>& ModuleCache() {
    static std::vector<TLoadedModule> cache;
    return cache;
}

// Case-insensitive match of the name as passed to AddFrameHook; the caller must hold
// ModuleCacheMutex while the vector is read.
void* CachedModule(const std::string& fileName) {
    for (const TLoadedModule& module : ModuleCache())
        if (strcasecmp(module.FileName.c_str(), fileName.c_str()) == 0) return module.Handle;
    return nullptr;
}

// ASCII upper-casing through toupper, used to test the library path case-insensitively.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Makes the module's folder current while it is added, so that files its Configure opens by
// relative names resolve there; the previous folder comes back however the add ends.
class TFolderScope {
  public:
    // A bare file name gives an empty folder, and then neither the working folder nor the
    // environment is touched.
    explicit TFolderScope(const std::string& folder) {
        if (folder.empty()) return;
        // The buffer getcwd allocates is freed at once; if it fails, FSaved stays empty and the
        // destructor does not move back.
        char* current = getcwd(nullptr, 0);
        if (current) {
            FSaved = current;
            std::free(current);
        }
        // Recorded so the destructor moves back only when this constructor actually moved.
        FChanged = chdir(folder.c_str()) == 0;
        // Child processes and later loads find the module's dependents in its folder.
        const char* old = std::getenv("LD_LIBRARY_PATH");
        const std::string path = old ? old : "";
        // Prepends the folder unless it already occurs anywhere in the path: folder /opt/hooks
        // with path /usr/lib gives /opt/hooks:/usr/lib. The destructor does not undo this change.
        if (Upper(path).find(Upper(folder)) == std::string::npos)
            setenv("LD_LIBRARY_PATH", (path.empty() ? folder : folder + ":" + path).c_str(), 1);
    }
    ~TFolderScope() {
        if (FChanged && !FSaved.empty() && chdir(FSaved.c_str()) != 0)
            ff::av_log(nullptr, AV_LOG_ERROR, "Cannot return to the folder %s\n", FSaved.c_str());
    }
    // Not copyable, so the saved folder is restored once.
    TFolderScope(const TFolderScope&) = delete;
    TFolderScope& operator=(const TFolderScope&) = delete;

  private:
    std::string FSaved;
    bool FChanged = false;
};

// /opt/h/x.so gives /opt/h, /x.so gives / (the root must not become empty), and x.so gives an
// empty string.
std::string FolderOf(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

// The folder scope lives to the end of the function, so both dlopen and Configure run with the
// module's folder current.
int AddFrameHook(TFrameHook*& list, int argc, char* argv[]) {
    if (argc < 1) return -2;
    const std::string fileName = argv[0];
    TFolderScope folder(FolderOf(fileName));
    void* handle = nullptr;
    {
        // The lock covers lookup and load together, so two threads adding the same name load it
        // only once.
        std::lock_guard<std::mutex> lock(ModuleCacheMutex);
        handle = CachedModule(fileName);
        if (!handle) {
            // A name with a folder loads from that file; its dependents resolve against the
            // libraries already loaded and the module's own run path.
            handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* reason = dlerror();
                ff::av_log(nullptr, AV_LOG_ERROR, "%s\n", reason ? reason : "cannot load the module");
                return -1;
            }
            // Cached under argv[0] as given, so a different spelling of the path to the same file
            // loads through a new entry.
            ModuleCache().push_back({fileName, handle});
        }
    }
    // Zero-filled, so Next starts null and Context stays null for a module without Configure.
    auto* hook = static_cast<TFrameHook*>(ff::av_mallocz(sizeof(TFrameHook)));
    if (!hook) return -12;
    hook->Configure = reinterpret_cast<TFrameHookConfigure>(dlsym(handle, "Configure"));
    hook->Process = reinterpret_cast<TFrameHookProcess>(dlsym(handle, "Process"));
    hook->Release = reinterpret_cast<TFrameHookRelease>(dlsym(handle, "Release"));
    // The entry is not linked anywhere on the failure paths below; it is freed there too.
    if (!hook->Process) {
        ff::av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", argv[0]);
        ff::av_free(hook);
        return -2;
    }
    // Without Configure a module takes no arguments; it can only be added with argc == 1.
    if (!hook->Configure && argc > 1) {
        ff::av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", argv[0]);
        ff::av_free(hook);
        return -2;
    }
    // Configure receives the whole argument vector, module name included, and stores its context
    // in the entry.
    if (hook->Configure && hook->Configure(&hook->Context, argc, argv) != 0) {
        ff::av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", argv[0]);
        ff::av_free(hook);
        return -22;
    }
    // Walks to the null Next of the last entry (or to list itself when empty), so hooks run in the
    // order they were added.
    TFrameHook** last = &list;
    while (*last)
        last = &(*last)->Next;
    *last = hook;
    return 0;
}

void ProcessFrameHooks(TFrameHook* list, TPicture& picture, int pixFmt, int width, int height, int64_t pts) {
    // Each hook modifies the same picture in turn, so a later hook sees what earlier ones changed;
    // Process is non-null in every entry AddFrameHook appended.
    for (TFrameHook* hook = list; hook; hook = hook->Next)
        hook->Process(hook->Context, reinterpret_cast<THookPicture*>(&picture), pixFmt, width, height, pts);
}

// The head advances before the entry is freed, and the list ends null, so a second call does
// nothing.
void ReleaseFrameHooks(TFrameHook*& list) {
    while (list) {
        TFrameHook* hook = list;
        list = hook->Next;
        if (hook->Release) hook->Release(hook->Context);
        ff::av_free(hook);
    }
}

// ---- preview window ----

namespace {

std::mutex FactoryMutex;
TPreviewWindowFactory& Factory() {
    static TPreviewWindowFactory factory;
    return factory;
}

} // namespace

// Replaces the factory for windows made from now on; an empty function makes later previewers run
// without a window.
void SetPreviewWindowFactory(TPreviewWindowFactory factory) {
    std::lock_guard<std::mutex> lock(FactoryMutex);
    Factory() = std::move(factory);
}

std::string TPreviewer::CaptionFor(int64_t pts) {
    return pts == AV_NOPTS_VALUE ? "N/A" : TimeToText(pts);
}

// The fields are read by Display on the main thread while this thread waits, so the bitmap must
// stay valid until ShowFrame returns; FClosed is read again afterwards because the user may close
// the window during Display.
bool TPreviewer::ShowFrame(const TBitmap* bitmap, int frameNumber, int64_t pts) {
    if (FClosed) return false;
    FBitmap = bitmap;
    FFrameNumber = frameNumber;
    FPTS = pts;
    MainThread::Synchronize([this] { Display(); });
    return !FClosed;
}

void TPreviewer::Display() {
    if (FClosed) return;
    // The window is made on the first call that has a bitmap and is sized to that bitmap; the
    // factory is copied under the lock and called outside it, so the lock is not held while the
    // window is made.
    if (!FWindow && FBitmap) {
        TPreviewWindowFactory factory;
        {
            std::lock_guard<std::mutex> lock(FactoryMutex);
            factory = Factory();
        }
        // The close callback captures this, so the window must not outlive the previewer; the
        // destructor destroys it first.
        if (factory) FWindow = factory(FBitmap->Width(), FBitmap->Height(), [this] { FClosed = true; });
    }
    // The caption is kept even without a window, so Caption() reflects the last frame shown.
    FCaption = CaptionFor(FPTS);
    if (!FWindow) return;
    FWindow->SetCaption(FCaption);
    if (FBitmap) FWindow->Draw(*FBitmap);
}

TPreviewer::~TPreviewer() {
    // The window is destroyed on the main thread, where it was made and used, and this call waits
    // for that.
    if (FWindow) MainThread::Synchronize([this] { FWindow.reset(); });
}
