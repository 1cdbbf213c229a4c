/*
 * Reads the first picture of a media file, either directly through ReadFirstPicture or on a worker
 * thread owned by TFirstPictureReader. Read puts the newest request into a single slot under the
 * lock and wakes the thread. Run empties that slot and passes the decoded picture to the callback.
 * The destructor raises the quit flag, which Run checks before any waiting request, and then joins
 * the thread.
 */
#include "FirstPictureReader.h"

#include "Probe/AVProbe.h"

#include <exception>
#include <utility>

TFirstPicture ReadFirstPicture(const std::wstring& fileName) {
    TFirstPicture picture;
    try {
        TAVProbe probe;
        // Every early return gives back the default picture: a null image with Aspect 0.
        if (!probe.LoadFile(fileName) || probe.VideoStreamCount() <= 0) return picture;
        const TBitmap& frame = probe.GetFrameBitmap(-1, 0);
        if (frame.Width() <= 0 || frame.Height() <= 0) return picture;
        // the probe reuses its bitmap: the rows are copied
        picture.Image =
            QImage(frame.Bits(), frame.Width(), frame.Height(), frame.Stride(), QImage::Format_BGR888).copy();
        picture.Aspect = static_cast<double>(frame.Width()) / frame.Height();
        // the display aspect when the stream gives one, turned with the picture
        TVideoStreamInfo info;
        // Example: a stream with Rotation 90 and AspectRatio 1.778 gets 1/1.778 ≈ 0.5625.
        if (probe.GetVideoStreamInfo(probe.FirstVideoStream(), info) && info.AspectRatio > 0)
            picture.Aspect = info.Rotation % 180 == 0 ? info.AspectRatio : 1.0 / info.AspectRatio;
    } catch (const std::exception&) {
        // a file the probe cannot read has no picture to show
        picture = {};
    }
    return picture;
}

TFirstPictureReader::TFirstPictureReader(TDone done) : FDone(std::move(done)) {
    // The thread starts in the body, after FDone and the other members are constructed.
    FThread = std::thread(&TFirstPictureReader::Run, this);
}

TFirstPictureReader::~TFirstPictureReader() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FQuit = true;
    }
    FWake.notify_one();
    FThread.join();
}

void TFirstPictureReader::Read(int request, const std::wstring& fileName) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FNext = TRequest{request, fileName};
    }
    FWake.notify_one();
}

void TFirstPictureReader::Run() {
    for (;;) {
        TRequest request;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FWake.wait(lock, [this] { return FQuit || FNext; });
            if (FQuit) return;
            request = std::move(*FNext);
            FNext.reset();
        }
        // The callback runs without the lock held, so Read can queue the next file while this one
        // is decoding.
        FDone(request.Number, ReadFirstPicture(request.FileName));
    }
}
