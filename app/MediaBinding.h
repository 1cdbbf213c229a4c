// The one GUI-side object between the media side's threads and the Qt event loop.
//
// The media side hands calls to the main thread (MainThread::Synchronize) and raises the
// conversion component's events on its worker threads. The binding makes the Qt event loop run the
// handed-over calls, and turns each component event into a queued signal carrying a copy of the
// event's data, so that windows handle it on the GUI thread and a worker never waits for a widget.
#pragma once

#include "ConvertFrame.h"
#include "Component/DUvuviZOD.h"

#include <QObject>
#include <QString>

#include <functional>

struct TProgressInfo {
    int Index = -1;
    int FrameNumber = 0;
    int Fps = 0;
    int CurrentDuration = 0; // milliseconds converted
    float Quality = 0;
    float BitRate = 0;
    qint64 CurrentSize = 0;
    int TotalOutputDuration = 0; // milliseconds the output will hold
};
Q_DECLARE_METATYPE(TProgressInfo)

class TMediaBinding : public QObject {
    Q_OBJECT
  public:
    // Makes the calling thread the media side's main thread and routes its hand-overs through the
    // event loop of this application.
    explicit TMediaBinding(QObject* parent = nullptr);
    ~TMediaBinding() override;

    // Connects the component's log, progress and terminate events to the signals below, and its
    // picture hook to `frame` (when given), which keeps the latest converted picture.
    void Attach(TCustomDUvuviZOD& component, TConvertFrame* frame = nullptr);
    // Clears the handlers again (the component may outlive the window that listened).
    void Detach();

    // Runs `call` on the GUI thread when its event loop gets there: from any thread (a player's,
    // a reader's), never waiting. The call is dropped when `receiver` is destroyed first; the
    // caller makes sure `receiver` is not being destroyed while it posts. It needs no binding
    // object: a thread may still post while the window that made the binding is going away.
    static void Post(QObject* receiver, std::function<void()> call);

  signals:
    void Progress(const TProgressInfo& info);
    // index -1: the run has ended
    void Terminated(int index, bool finished, bool exception, const QString& message);
    void Log(int index, int level, const QString& message);

  private:
    TCustomDUvuviZOD* FComponent = nullptr;
};
