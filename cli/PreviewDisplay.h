// The window system for `engine --preview`: the command line starts Qt's widgets only when a
// conversion is asked to show its pictures and a display is there to show them on.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QApplication;

class TPreviewDisplay {
  public:
    ~TPreviewDisplay();

    // Starts the window system and installs the preview windows; null with the reason in whyNot
    // when no display is named in the environment.
    static std::unique_ptr<TPreviewDisplay> Open(std::string& whyNot);

    // Shows the windows' events until `done`, calling `tick` in between.
    void RunUntil(const std::function<bool()>& done, const std::function<void()>& tick);

  private:
    TPreviewDisplay() = default;
    std::unique_ptr<QApplication> FApplication;
};
