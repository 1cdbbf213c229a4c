// Frame hook modules, which modify decoded pictures on the video path, and the preview window
// that shows the picture being converted.
#pragma once

#include "Pictures/Bitmap.h"
#include "Hooks/FrameHookModule.h"
#include "Common/FrameData.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// One added hook; entries are allocated zero-filled by the media library's allocator.
struct TFrameHook {
    TFrameHook* Next;
    TFrameHookConfigure Configure;
    TFrameHookProcess Process;
    TFrameHookRelease Release; // may be absent
    void* Context;             // the module's own, set by Configure
};

// Loads Argv[0] (once per process) and appends a hook configured with the arguments. 0 on
// success; -1 the module does not load, -2 no arguments or a missing entry point, -12 no memory,
// -22 Configure refused the arguments. Failures are logged through the media library log.
int AddFrameHook(TFrameHook*& list, int argc, char* argv[]);
void ProcessFrameHooks(TFrameHook* list, TPicture& picture, int pixFmt, int width, int height, int64_t pts);
void ReleaseFrameHooks(TFrameHook*& list);

// The window a previewer draws into; made on the main thread and used only there.
class TPreviewWindow {
  public:
    virtual ~TPreviewWindow() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void Draw(const TBitmap& bitmap) = 0;
};

// Makes a shown, always-on-top window whose client area is Width x Height; the window calls
// OnClosed (on the main thread) when the user closes it.
using TPreviewWindowFactory =
    std::function<std::unique_ptr<TPreviewWindow>(int width, int height, std::function<void()> onClosed)>;

// Installed by the application; without one, previewers run without a window.
void SetPreviewWindowFactory(TPreviewWindowFactory factory);

// Shows the picture being converted with its time in the caption. ShowFrame may be called from
// any thread; the window work runs on the main thread while the caller waits.
class TPreviewer {
  public:
    TPreviewer() = default;
    TPreviewer(const TPreviewer&) = delete;
    TPreviewer& operator=(const TPreviewer&) = delete;
    ~TPreviewer();

    // False, without showing anything, once the user has closed the window.
    bool ShowFrame(const TBitmap* bitmap, int frameNumber, int64_t pts);
    bool Closed() const { return FClosed; }
    int FrameNumber() const { return FFrameNumber; }
    int64_t PTS() const { return FPTS; }
    const std::string& Caption() const { return FCaption; }

    // "N/A" for the library's no-time marker, else the time text.
    static std::string CaptionFor(int64_t pts);

  private:
    void Display();

    std::unique_ptr<TPreviewWindow> FWindow;
    std::atomic<bool> FClosed = false;
    const TBitmap* FBitmap = nullptr;
    int FFrameNumber = 0;
    int64_t FPTS = 0;
    std::string FCaption;
};
