/*
 * Turns a conversion component's events into Qt signals and runs posted calls on the GUI thread.
 * Attach first clears any earlier component's handlers through Detach, then installs lambdas that
 * copy each event's data into a signal emission. The destructor calls Detach, so the component's
 * handlers stop referring to this object once it is gone. Post queues a function for the
 * receiver's thread without waiting.
 */
#include "MediaBinding.h"

#include "QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

TMediaBinding::TMediaBinding(QObject* parent) : QObject(parent) {
    // TProgressInfo is registered so that queued connections can copy it into their events.
    qRegisterMetaType<TProgressInfo>();
    HandMainThreadCallsToQt();
}

TMediaBinding::~TMediaBinding() {
    Detach();
}

void TMediaBinding::Attach(TCustomDUvuviZOD& component, TConvertFrame* frame) {
    // Detaching first means a second Attach leaves the earlier component with no handlers pointing
    // here.
    Detach();
    FComponent = &component;
    // Without a frame the hook is not set here.
    if (frame)
        component.OnCustomHook = [frame](int, TBitmap* bitmap, int, int64_t, bool&, bool&) {
            if (bitmap) frame->Store(*bitmap);
        };
    // Emitting from a worker queues the call to receivers on the GUI thread; the arguments are
    // copied into the queued event, so nothing the worker owns is touched later.
    component.OnProgress = [this](int index, int frameNumber, int fps, int currentDuration, float quality,
                                  float bitRate, int64_t currentSize, int totalOutputDuration) {
        emit Progress(TProgressInfo{index, frameNumber, fps, currentDuration, quality, bitRate, currentSize,
                                    totalOutputDuration});
    };
    component.OnTerminate = [this](int index, bool finished, bool exception, const std::string& message) {
        emit Terminated(index, finished, exception, QString::fromStdString(message));
    };
    component.OnLog = [this](int index, TLogLevel level, const std::string& message) {
        emit Log(index, static_cast<int>(level), QString::fromStdString(message));
    };
}

void TMediaBinding::Detach() {
    if (!FComponent) return;
    FComponent->OnProgress = nullptr;
    FComponent->OnTerminate = nullptr;
    FComponent->OnLog = nullptr;
    FComponent->OnCustomHook = nullptr;
    FComponent = nullptr;
}

void TMediaBinding::Post(QObject* receiver, std::function<void()> call) {
    // A functor with QueuedConnection is put on the receiver's thread's event queue, and the call
    // returns at once.
    QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
}
