// The preview display inside the Qt module: a QApplication on the environment's display, the media
// side's main-thread hand-overs run from its event loop and the conversion preview windows
// installed for the engine's previewers.
#pragma once

#include "PreviewDisplay.h"

#include <memory>

class QApplication;

class TQtPreviewDisplay : public TPreviewDisplay {
  public:
    TQtPreviewDisplay();
    ~TQtPreviewDisplay() override;

    void RunUntil(const std::function<bool()>& done, const std::function<void()>& tick) override;

  private:
    std::unique_ptr<QApplication> FApplication;
};
