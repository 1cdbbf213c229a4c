// One player bound to the GUI thread and drawing into its own video panel: the windows that play
// (the preview pane, the trim editor) are views of a session. The session opens, pauses, resumes,
// seeks and stops the player, brings the player's reports to the GUI thread through the media
// binding and turns them into signals, and at the end of a file leaves it open, paused at its start.
// Reports of a file that has since been stopped or replaced are dropped.
#pragma once

#include "FFPlay/Player.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TFirstPictureReader;
class TMediaBinding;
struct TFirstPicture;
class TVideoPanel;

class TPlayerSession : public QObject {
    Q_OBJECT
  public:
    // The panel is made as a child of `view`, which places it; the session is one too, made first,
    // so that it stops the player before the panel goes.
    TPlayerSession(TMediaBinding& binding, const std::wstring& libraryFolder, QWidget* view);
    ~TPlayerSession() override;

    ZIRAvezed& Player() { return FPlayer; }
    TVideoPanel* Panel() const { return FPanel; }

    // Loads the player's libraries when they are not loaded yet; Error says why they do not load.
    bool LoadLibraries();
    // Stops the last file (waiting for its threads) and opens this one into the panel, black until
    // its first picture. Opened is emitted before this returns; Error when it does not open.
    bool Open(const std::wstring& fileName);
    // Stops the file; reports of it still on their way are dropped. Without waiting the player's
    // threads end on their own (a window that closes).
    void Stop(bool wait);
    void Pause();
    void Resume();
    void Seek(int64_t position);
    // The end was reached: the file is open, paused at its start, until it is resumed or stopped.
    bool AtRest() const { return FAtRest; }

    // While nothing plays: the file's first picture in the panel, read off the GUI thread; black
    // for a file without one. A file resting after its end is closed first. Opening a file, or a
    // later call, drops a picture still being read.
    void ShowFirstPicture(const std::wstring& fileName);
    // While nothing plays: the panel black (a file resting after its end is closed).
    void ClearPicture();

  signals:
    // On the GUI thread, from inside Open: the duration in microseconds (0: none to seek in) and
    // the picture's size (-1 without video).
    void Opened(qint64 duration, int frameWidth, int frameHeight);
    // The position of the picture (or sound) being played, in microseconds.
    void Position(qint64 pts);
    // The file ended and now rests, paused at its start.
    void Ended();
    // The libraries or the file did not open; the player's message.
    void Error(const QString& message);
    // The player's log lines (including errors that do not stop it, such as a missing sound device).
    void Log(const QString& text);

  private:
    // On the GUI thread: the end report of opening `opening`.
    void EndReported(int opening);
    // On the GUI thread: the first picture read for request `request`.
    void FirstPictureRead(int request, const TFirstPicture& picture);
    std::wstring FLibraryFolder;
    ZIRAvezed FPlayer;
    TVideoPanel* FPanel;
    std::unique_ptr<TFirstPictureReader> FFirstPictures;
    // One per opening and stop, so that an end reported for an earlier file is not taken for this
    // one's; read on the player's thread.
    std::atomic<int> FOpening{0};
    // one end report in flight at a time
    std::atomic<bool> FEndPosted{false};
    bool FAtRest = false;
    // the first picture asked for last; a picture read for another is dropped
    int FPictureRequest = 0;
};
