// The player session every window that plays is a view of: what it reports on the GUI thread for
// a file that opens and plays, one that does not open, the end of a file (left open, paused at its
// start), reports of a file stopped or replaced since, and first pictures asked for while nothing
// plays, with the real player on generated fixtures.
#include "Application.h"
#include "GuiTestSupport.h"
#include "MediaBinding.h"
#include "PlayerSession.h"
#include "VideoPanel.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Playing a 2 s fixture, even on a busy machine with the dummy sound driver.
constexpr int PlayTimeout = 20000;

std::wstring File(const char* name) {
    return Fixture(name).toStdWString();
}

bool IsBlack(QRgb pixel) {
    return qRed(pixel) < 24 && qGreen(pixel) < 24 && qBlue(pixel) < 24;
}

// A session in a window of the preview panel's size, as a view makes it.
struct TSessionHost {
    TMediaBinding Binding;
    QWidget View;
    TPlayerSession* Session;
    TSessionHost() {
        Session = new TPlayerSession(Binding, L"", &View);
        Session->Panel()->setGeometry(0, 0, 220, 186);
        View.resize(220, 186);
        View.show();
    }
};

// The end report as the player raises it, on a thread of its own.
void ReportEndFromAnotherThread(TPlayerSession& session) {
    ZIRAvezed& player = session.Player();
    std::thread([&player] { player.OnState(&player, psEnd); }).join();
}

} // namespace

class PlayerSessionTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void aFileOpensAndReportsItsPositionOnTheGuiThread();
    void theEndRewindsAndPauses();
    void aFileThatDoesNotOpenReportsAnError();
    void anEndReportedBeforeAStopOrANewOpenIsDropped();
    void aFirstPictureShowsOnlyWhileNothingPlays();
};

void PlayerSessionTest::initTestCase() {
    TSessionHost host;
    QVERIFY2(host.Session->LoadLibraries(),
             qPrintable(QString::fromStdString(host.Session->Player().LastErrMsg())));
}

void PlayerSessionTest::aFileOpensAndReportsItsPositionOnTheGuiThread() {
    TSessionHost host;
    TPlayerSession& session = *host.Session;
    QSignalSpy opened(&session, &TPlayerSession::Opened);
    std::vector<qint64> positions;
    bool allOnGui = true;
    connect(&session, &TPlayerSession::Position, this, [&](qint64 pts) {
        positions.push_back(pts);
        allOnGui = allOnGui && QThread::currentThread() == qApp->thread();
    });
    QVERIFY(session.Open(File("video_only.mkv")));
    // reported from inside Open, with the picture's size; the player draws at the panel's size
    QCOMPARE(opened.size(), 1);
    QVERIFY(qAbs(opened[0][0].toLongLong() - 2000000) < 100000);
    QCOMPARE(opened[0][1].toInt(), 320);
    QCOMPARE(opened[0][2].toInt(), 240);
    QCOMPARE(session.Player().ScreenWidth(), 220);
    QCOMPARE(session.Player().ScreenHeight(), 186);
    QTRY_VERIFY_WITH_TIMEOUT(!positions.empty() && positions.back() > 500000, PlayTimeout);
    QVERIFY(allOnGui);
    QVERIFY(host.Session->Panel()->PicturesPainted() > 0);

    // paused, the position stands still; resumed, it goes on
    session.Pause();
    QTest::qWait(100);
    const int64_t pausedAt = session.Player().CurrentPosition();
    QTest::qWait(300);
    QCOMPARE(session.Player().CurrentPosition(), pausedAt);
    session.Resume();
    QTRY_VERIFY_WITH_TIMEOUT(session.Player().CurrentPosition() > pausedAt, PlayTimeout);
    session.Stop(true);
    QCOMPARE(session.Player().CurrentPosition(), int64_t(-1));
}

void PlayerSessionTest::theEndRewindsAndPauses() {
    TSessionHost host;
    TPlayerSession& session = *host.Session;
    QSignalSpy ended(&session, &TPlayerSession::Ended);
    QVERIFY(session.Open(File("video_only.mkv")));
    QVERIFY(!session.AtRest());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, PlayTimeout);
    QVERIFY(session.AtRest());
    // the file stays open at its start, paused: the position goes back and stays there
    QVERIFY(session.Player().CurrentFrame().Width() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(session.Player().CurrentPosition() < 500000, PlayTimeout);
    const int64_t rested = session.Player().CurrentPosition();
    QTest::qWait(400);
    QCOMPARE(session.Player().CurrentPosition(), rested);
    QCOMPARE(ended.size(), 1);

    // resumed, it plays from the start to its end once more
    session.Resume();
    QVERIFY(!session.AtRest());
    QTRY_VERIFY_WITH_TIMEOUT(session.Player().CurrentPosition() > 500000, PlayTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, PlayTimeout);
    QVERIFY(session.AtRest());
}

void PlayerSessionTest::aFileThatDoesNotOpenReportsAnError() {
    TSessionHost host;
    TPlayerSession& session = *host.Session;
    QSignalSpy opened(&session, &TPlayerSession::Opened);
    QSignalSpy errors(&session, &TPlayerSession::Error);
    QVERIFY(!session.Open(File("garbage.mkv")));
    QCOMPARE(opened.size(), 0);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0][0].toString().contains(QStringLiteral("garbage.mkv")),
             qPrintable(errors[0][0].toString()));
    // the next file opens as if nothing had happened
    QVERIFY(session.Open(File("video_only.mkv")));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(errors.size(), 1);
}

void PlayerSessionTest::anEndReportedBeforeAStopOrANewOpenIsDropped() {
    // The player reports the end on its own thread; the report reaches the GUI thread later. A file
    // stopped or replaced by then must not be rewound and paused for it.
    const std::vector<std::pair<const char*, std::function<void(TPlayerSession&)>>> cases = {
        {"a new file opened", [](TPlayerSession& s) { s.Open(File("mpeg4_mp3.avi")); }},
        {"the file stopped and opened again",
         [](TPlayerSession& s) {
             s.Stop(true);
             s.Open(File("video_only.mkv"));
         }},
    };
    for (const auto& [name, afterReport] : cases) {
        TSessionHost host;
        TPlayerSession& session = *host.Session;
        QSignalSpy ended(&session, &TPlayerSession::Ended);
        QVERIFY(session.Open(File("video_only.mkv")));
        ReportEndFromAnotherThread(session);
        // posted, not delivered yet: nothing here runs the event loop
        afterReport(session);
        QTest::qWait(100);
        QVERIFY2(ended.isEmpty(), name);
        QVERIFY2(!session.AtRest(), name);
        // the new file plays on
        const int64_t before = session.Player().CurrentPosition();
        QTRY_VERIFY2_WITH_TIMEOUT(session.Player().CurrentPosition() > std::max<int64_t>(before, 300000),
                                  name, PlayTimeout);
        // and its own end still counts
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, PlayTimeout);
    }
}

void PlayerSessionTest::aFirstPictureShowsOnlyWhileNothingPlays() {
    TSessionHost host;
    TPlayerSession& session = *host.Session;
    TVideoPanel* panel = session.Panel();
    const auto centre = [panel] {
        const QImage shown = panel->grab().toImage();
        return shown.pixel(shown.width() / 2, shown.height() / 2);
    };
    // a picture of 720 x 400 keeps its shape: 220 x 122 between black bars
    session.ShowFirstPicture(File("wide720x400.mkv"));
    QTRY_VERIFY(panel->ShowsStill());
    QVERIFY(!IsBlack(centre()));
    const QImage wide = panel->grab().toImage();
    QVERIFY(IsBlack(wide.pixel(110, 28)) && IsBlack(wide.pixel(110, 157)));
    QVERIFY(!IsBlack(wide.pixel(110, 34)) || !IsBlack(wide.pixel(110, 151)));
    QCOMPARE(panel->PicturesPainted(), 0);
    // it follows the panel's size: as high as a wider panel, bars left and right
    panel->resize(400, 186);
    const QImage wider = panel->grab().toImage();
    QVERIFY(IsBlack(wider.pixel(10, 93)) && IsBlack(wider.pixel(390, 93)));
    QVERIFY(!IsBlack(wider.pixel(200, 93)));
    panel->resize(220, 186);

    // a file without a picture: black
    session.ShowFirstPicture(File("audio.wav"));
    QTRY_VERIFY(!panel->ShowsStill());
    QVERIFY(IsBlack(centre()));

    // a picture still being read when a file opens is dropped: the player's pictures are shown
    for (int i = 0; i < 5; ++i) {
        session.ShowFirstPicture(File("wide720x400.mkv"));
        session.Open(File("video_only.mkv"));
        session.Stop(true);
        panel->Clear();
        QTest::qWait(150);
        QVERIFY(!panel->ShowsStill());
    }

    // a file resting after its end gives way to the picture asked for
    QSignalSpy ended(&session, &TPlayerSession::Ended);
    QVERIFY(session.Open(File("video_only.mkv")));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, PlayTimeout);
    session.ShowFirstPicture(File("wide720x400.mkv"));
    QCOMPARE(session.Player().CurrentFrame().Width(), 0);
    QTRY_VERIFY(panel->ShowsStill());
    session.ClearPicture();
    QVERIFY(!panel->ShowsStill());
    QVERIFY(IsBlack(centre()));
}

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    PlayerSessionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PlayerSessionTest.moc"
