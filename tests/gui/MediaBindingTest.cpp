// The binding between the media side's threads and the Qt event loop: calls handed to the main
// thread run from the event loop, and the component's events reach the GUI thread as copies
// without the raising worker waiting for it.
#include "Application.h"
#include "Common/MainThread.h"
#include "MediaBinding.h"

#include <QTest>

#include <atomic>
#include <thread>

class MediaBindingTest : public QObject {
    Q_OBJECT
  private slots:
    void handedOverCallsRunFromTheEventLoop();
    void componentEventsArriveOnTheGuiThreadAsCopies();
    void detachedComponentRaisesIntoNothing();
};

void MediaBindingTest::handedOverCallsRunFromTheEventLoop() {
    TMediaBinding binding;
    std::atomic<bool> ranOnGui = false;
    std::atomic<bool> returned = false;
    std::thread worker([&] {
        MainThread::Synchronize([&] { ranOnGui = QThread::currentThread() == qApp->thread(); });
        returned = true;
    });
    // nothing but the event loop runs the call: the worker waits until it has
    QTRY_VERIFY(returned.load());
    worker.join();
    QVERIFY(ranOnGui.load());
}

void MediaBindingTest::componentEventsArriveOnTheGuiThreadAsCopies() {
    TMediaBinding binding;
    TDUvuviZOD component;
    binding.Attach(component);
    TProgressInfo progress;
    QThread* progressThread = nullptr;
    QList<QStringList> ends;
    connect(&binding, &TMediaBinding::Progress, this, [&](const TProgressInfo& info) {
        progress = info;
        progressThread = QThread::currentThread();
    });
    connect(&binding, &TMediaBinding::Terminated, this,
            [&](int index, bool finished, bool exception, const QString& message) {
                ends << QStringList{QString::number(index), QString::number(finished),
                                    QString::number(exception), message};
            });
    std::thread worker([&] {
        std::string message = "Conversion failed";
        component.OnProgress(2, 250, 25, 10000, 3.5f, 800.f, 1234567, 20000);
        component.OnTerminate(2, false, true, message);
        message = "overwritten after the event"; // the window must have its own copy
        component.OnTerminate(-1, true, false, "");
    });
    worker.join(); // the worker never waited for the GUI thread
    QVERIFY(ends.isEmpty());
    QTRY_COMPARE(ends.size(), 2);
    QCOMPARE(progressThread, qApp->thread());
    QCOMPARE(progress.Index, 2);
    QCOMPARE(progress.FrameNumber, 250);
    QCOMPARE(progress.CurrentDuration, 10000);
    QCOMPARE(progress.CurrentSize, 1234567);
    QCOMPARE(progress.TotalOutputDuration, 20000);
    QCOMPARE(ends[0], (QStringList{"2", "0", "1", "Conversion failed"}));
    QCOMPARE(ends[1], (QStringList{"-1", "1", "0", ""}));
}

void MediaBindingTest::detachedComponentRaisesIntoNothing() {
    TDUvuviZOD component;
    {
        TMediaBinding binding;
        binding.Attach(component);
        QVERIFY(bool(component.OnProgress));
        binding.Detach();
        QVERIFY(!component.OnProgress && !component.OnTerminate && !component.OnLog);
        binding.Attach(component);
    }
    // the binding's destructor let go of the component as well
    QVERIFY(!component.OnProgress && !component.OnTerminate && !component.OnLog);
}

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    MediaBindingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MediaBindingTest.moc"
