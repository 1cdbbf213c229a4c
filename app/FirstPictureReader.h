// Reads the first picture of a file on a thread of its own: opening a file and decoding a picture
// can take long (a large or remote file), and the window must not wait for it. One file at a time;
// a request made while another is read replaces any request still waiting.
#pragma once

#include <QImage>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct TFirstPicture {
    QImage Image;      // upright, as the player shows it; null for a file without a picture
    double Aspect = 0; // the width/height ratio it is shown at
};

// The picture of the first video stream at its start, read with the media probe; a null image when
// the file does not open or has no picture. The media libraries must be loaded.
TFirstPicture ReadFirstPicture(const std::wstring& fileName);

class TFirstPictureReader {
  public:
    // Called on the reader's thread with the request's number and its picture.
    using TDone = std::function<void(int request, const TFirstPicture& picture)>;
    explicit TFirstPictureReader(TDone done);
    // Waits for the picture being read; a request still waiting is dropped.
    ~TFirstPictureReader();
    TFirstPictureReader(const TFirstPictureReader&) = delete;
    TFirstPictureReader& operator=(const TFirstPictureReader&) = delete;

    void Read(int request, const std::wstring& fileName);

  private:
    struct TRequest {
        int Number = 0;
        std::wstring FileName;
    };
    void Run();

    TDone FDone;
    std::mutex FLock;
    std::condition_variable FWake;
    std::optional<TRequest> FNext;
    bool FQuit = false;
    std::thread FThread;
};
