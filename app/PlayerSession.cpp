#include "PlayerSession.h"

#include "FirstPictureReader.h"
#include "MediaBinding.h"
#include "VideoPanel.h"

TPlayerSession::TPlayerSession(TMediaBinding& binding, const std::wstring& libraryFolder, QWidget* view)
    : QObject(view), FLibraryFolder(libraryFolder) {
    // the binding runs the player's hand-overs (positions, log lines) on the GUI thread
    (void)binding;
    FPanel = new TVideoPanel(view);
    connect(FPanel, &TVideoPanel::Resized, this,
            [this](int width, int height) { FPlayer.SetScreenSize(width, height); });

    // on the GUI thread, inside Open: the picture fills the panel
    FPlayer.OnFileOpen = [this](TCustomPlayer*, int64_t duration, int frameWidth, int frameHeight,
                                int& screenWidth, int& screenHeight) {
        screenWidth = FPanel->width();
        screenHeight = FPanel->height();
        emit Opened(duration, frameWidth, frameHeight);
    };
    // handed to the GUI thread by the player's hand-over
    FPlayer.OnPosition = [this](TCustomPlayer*, int64_t pts) { emit Position(pts); };
    FPlayer.OnLog = [this](TCustomPlayer*, TLogType, const std::string& message) {
        emit Log(QString::fromStdString(message));
    };
    // on the player's thread: the end goes to the GUI thread with the number of its opening, one
    // report in flight
    FPlayer.OnState = [this](TCustomPlayer*, TPlayState state) {
        if (state != psEnd || FEndPosted.exchange(true)) return;
        const int opening = FOpening;
        TMediaBinding::Post(this, [this, opening] { EndReported(opening); });
    };
}

TPlayerSession::~TPlayerSession() {
    // The view goes first (the session is its child): nothing it would receive is emitted any more.
    // Stopping still delivers the positions taken on the GUI thread; the end reports posted are
    // dropped with this object.
    blockSignals(true);
    // the reader's last picture is posted before this returns, and dropped with this object
    FFirstPictures.reset();
    FPlayer.Stop(true);
}

bool TPlayerSession::LoadLibraries() {
    if (FPlayer.AVLibLoaded() || FPlayer.LoadAVLib(FLibraryFolder)) return true;
    emit Error(QString::fromStdString(FPlayer.LastErrMsg()));
    return false;
}

bool TPlayerSession::Open(const std::wstring& fileName) {
    // the last file's threads end first, so whatever they still report belongs to it
    FPlayer.Stop(true);
    ++FOpening;
    ++FPictureRequest;
    FEndPosted = false;
    FAtRest = false;
    FPanel->Clear();
    if (FPlayer.Open(fileName, FPanel)) return true;
    emit Error(QString::fromStdString(FPlayer.LastErrMsg()));
    return false;
}

void TPlayerSession::Stop(bool wait) {
    FPlayer.Stop(wait);
    ++FOpening;
    FAtRest = false;
}

void TPlayerSession::Pause() {
    FPlayer.Pause();
}

void TPlayerSession::Resume() {
    FAtRest = false;
    FPlayer.Resume();
}

void TPlayerSession::Seek(int64_t position) {
    FPlayer.Seek(position);
}

void TPlayerSession::EndReported(int opening) {
    FEndPosted = false;
    // a file stopped or replaced since, or one that rests already
    if (opening != FOpening || FAtRest) return;
    // the file stays open, paused at its start
    FPlayer.Seek(0);
    FPlayer.Pause();
    FAtRest = true;
    emit Ended();
}

void TPlayerSession::ShowFirstPicture(const std::wstring& fileName) {
    // a file resting after its end gives way to the one asked for
    if (FAtRest) Stop(true);
    const int request = ++FPictureRequest;
    if (!FPlayer.AVLibLoaded() && !FPlayer.LoadAVLib(FLibraryFolder)) {
        FPanel->Clear();
        return;
    }
    if (!FFirstPictures)
        FFirstPictures =
            std::make_unique<TFirstPictureReader>([this](int done, const TFirstPicture& picture) {
                TMediaBinding::Post(this, [this, done, picture] { FirstPictureRead(done, picture); });
            });
    FFirstPictures->Read(request, fileName);
}

void TPlayerSession::ClearPicture() {
    if (FAtRest) Stop(true);
    ++FPictureRequest;
    FPanel->Clear();
}

void TPlayerSession::FirstPictureRead(int request, const TFirstPicture& picture) {
    if (request != FPictureRequest) return;
    if (picture.Image.isNull())
        FPanel->Clear();
    else
        FPanel->ShowStill(picture.Image, picture.Aspect);
}
