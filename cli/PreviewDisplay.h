// The window system for `engine --preview` as the conversion sees it. The Qt module makes it
// (GuiModule.h); the conversion runs the windows' events through it while it waits.
#pragma once

#include <functional>

class TPreviewDisplay {
  public:
    virtual ~TPreviewDisplay() = default;

    // Shows the windows' events until `done`, calling `tick` in between.
    virtual void RunUntil(const std::function<bool()>& done, const std::function<void()>& tick) = 0;
};
