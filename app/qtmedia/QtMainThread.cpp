#include "QtMainThread.h"

#include "Common/MainThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <thread>

void HandMainThreadCallsToQt() {
    MainThread::SetMainThreadId(std::this_thread::get_id());
    // The hook runs on the thread that queued a call; it only posts, never waits. It names the
    // application object, which outlives every window.
    MainThread::SetWakeHook([] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { MainThread::CheckSynchronize(); }, Qt::QueuedConnection);
    });
}

void RunEventsUntil(const std::function<bool()>& done, const std::function<void()>& tick,
                    std::chrono::milliseconds interval) {
    if (tick) tick();
    if (done()) return;
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (tick) tick();
        if (done()) loop.quit();
    });
    timer.start(interval);
    loop.exec();
    // A hand-over queued just before the end still runs: its caller is waiting for it.
    MainThread::CheckSynchronize();
}
