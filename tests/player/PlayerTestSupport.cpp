/*
 * Test helpers for the player: a video host that records what it is asked to show, an event log
 * hooked onto a player's callbacks, loops that serve the main-thread queue while waiting, and a
 * writer for an AVI the player cannot decode. TRecordingHost and TPlayerEvents are filled from the
 * player's threads and read from the test thread, so their counters and lists sit behind each
 * object's mutex and come out through getters that return copies. PlayerTest::SetUp makes the test
 * thread the main thread, so a test must call PumpUntil or PumpFor while it waits for anything the
 * player hands to that thread.
 */
#include "PlayerTestSupport.h"

#include "../media/MediaTestSupport.h"
#include "Libraries/FFmpegFunctions.h"
#include "Common/MainThread.h"
#include "FileNames/WideText.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

// Averages only the first plane, reading Width bytes from each row and skipping the padding up to
// the pitch. A 2x2 picture holding 10, 20, 30 and 40 gives 100 / 4 = 25. An empty picture gives 0
// instead of dividing by zero.
double MeanLuma(const TVideoPicture& picture) {
    double sum = 0;
    for (int y = 0; y < picture.Height; ++y) {
        const uint8_t* row = picture.Planes[0] + static_cast<ptrdiff_t>(y) * picture.Pitches[0];
        for (int x = 0; x < picture.Width; ++x)
            sum += row[x];
    }
    const double count = static_cast<double>(picture.Width) * picture.Height;
    return count > 0 ? sum / count : 0;
}

} // namespace

void TRecordingHost::ShowPicture(const TVideoPicture& picture, const TDisplayRect& rect,
                                 const TDisplayRect& area) {
    // The mean is computed before the lock is taken, so the scan over every pixel does not hold up
    // the getters.
    const double luma = MeanLuma(picture);
    std::lock_guard<std::mutex> lock(FLock);
    // The first picture sets both bounds to its own mean, so MinLuma is not held at the initial 0.
    FMinLuma = FPictures == 0 ? luma : std::min(FMinLuma, luma);
    FMaxLuma = FPictures == 0 ? luma : std::max(FMaxLuma, luma);
    ++FPictures;
    // Serial 0 marks an unnumbered picture, which is counted apart and takes no part in the offer
    // match or the ordering check.
    if (picture.Serial == 0) {
        ++FShownUnnumbered;
    } else {
        const auto offer = FOffered.find(picture.Serial);
        // The picture counts as offered only when its mean luma equals, exactly as a double, the
        // mean recorded for the same serial in PreparePicture.
        if (offer != FOffered.end() && offer->second == luma) ++FShownAsOffered;
        // The check is strict, so a repeated serial also clears the flag. FLastSerial starts at 0,
        // so the first numbered picture always passes; the serials 3, 5, 5 leave it false.
        FSerialsRose = FSerialsRose && picture.Serial > FLastSerial;
        FLastSerial = picture.Serial;
    }
    // Only pictures with a position of 0 or more enter the Shown list; the counters above still
    // include the others.
    if (picture.Position >= 0)
        FShown.push_back({std::chrono::steady_clock::now(), picture.Position, picture.HasSoundOffset,
                          picture.SoundOffset});
    FRect = rect;
    FArea = area;
    FWidth = picture.Width;
    FHeight = picture.Height;
}

std::vector<TShownPicture> TRecordingHost::Shown() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FShown;
}

void TRecordingHost::PreparePicture(const TVideoPicture& picture) {
    const double luma = MeanLuma(picture);
    std::lock_guard<std::mutex> lock(FLock);
    // A later offer with the same serial replaces the earlier mean.
    FOffered[picture.Serial] = luma;
}

void TRecordingHost::ShowWaveform(const TBitmap& image, const TDisplayRect& area) {
    bool trace = false;
    // Each row is read as Width() * 3 bytes, and the scan stops at the first row holding a byte of
    // 255.
    for (int y = 0; y < image.Height() && !trace; ++y) {
        const uint8_t* row = image.ScanLine(y);
        trace = std::any_of(row, row + image.Width() * 3, [](uint8_t b) { return b == 255; });
    }
    std::lock_guard<std::mutex> lock(FLock);
    ++FWaveforms;
    FArea = area;
    // The flag stays true once any waveform has shown a trace.
    FTrace = FTrace || trace;
}

int TRecordingHost::Pictures() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FPictures;
}

int TRecordingHost::Waveforms() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FWaveforms;
}

TDisplayRect TRecordingHost::LastRect() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FRect;
}

TDisplayRect TRecordingHost::LastArea() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FArea;
}

int TRecordingHost::LastWidth() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FWidth;
}

int TRecordingHost::LastHeight() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FHeight;
}

bool TRecordingHost::WaveformHadTrace() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FTrace;
}

double TRecordingHost::MinLuma() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FMinLuma;
}

double TRecordingHost::MaxLuma() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FMaxLuma;
}

int TRecordingHost::ShownAsOffered() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FShownAsOffered;
}

int TRecordingHost::ShownUnnumbered() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FShownUnnumbered;
}

bool TRecordingHost::SerialsRose() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FSerialsRose;
}

void PlayerTest::SetUp() {
    // This runs before the library check, so the test thread is the main thread whatever that
    // check does.
    MainThread::SetMainThreadId(std::this_thread::get_id());
    ASSERT_MEDIA_LIBRARIES();
}

bool PlayerTest::OpenFixture(TCustomPlayer& player, const std::string& name) {
    return player.Open(WideText::FromUtf8(FixturePath(name)), &Host);
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TPlayerEvents::TPlayerEvents(TCustomPlayer& player) : FMain(std::this_thread::get_id()) {
    // Each callback is set on the player, so this object must outlive any use of the player that
    // can fire them.
    player.OnState = [this](TCustomPlayer*, TPlayState state) {
        std::lock_guard<std::mutex> lock(FLock);
        FStates.push_back(state);
    };
    player.OnPosition = [this](TCustomPlayer*, int64_t pts) {
        std::lock_guard<std::mutex> lock(FLock);
        FPositions.push_back(pts);
        // FMain is the thread that built this object; one position reported from another thread
        // clears the flag for good.
        FPositionsOnMain = FPositionsOnMain && std::this_thread::get_id() == FMain;
    };
    player.OnLog = [this](TCustomPlayer*, TLogType type, const std::string& msg) {
        std::lock_guard<std::mutex> lock(FLock);
        FLogs.push_back((type == ltError ? "E:" : "I:") + msg);
    };
    player.OnFileOpen = [this](TCustomPlayer*, int64_t duration, int width, int height, int& screenWidth,
                               int& screenHeight) {
        FileOpenDuration = duration;
        FileOpenWidth = width;
        FileOpenHeight = height;
        // The screen size is handed back only when SetScreenWidth is positive; SetScreenHeight is
        // then passed on as it is.
        if (SetScreenWidth > 0) {
            screenWidth = SetScreenWidth;
            screenHeight = SetScreenHeight;
        }
    };
}

std::vector<TPlayState> TPlayerEvents::States() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FStates;
}

std::vector<int64_t> TPlayerEvents::Positions() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FPositions;
}

std::vector<std::string> TPlayerEvents::Logs() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FLogs;
}

bool TPlayerEvents::HasState(TPlayState state) const {
    return CountState(state) > 0;
}

int TPlayerEvents::CountState(TPlayState state) const {
    std::lock_guard<std::mutex> lock(FLock);
    return static_cast<int>(std::count(FStates.begin(), FStates.end(), state));
}

bool TPlayerEvents::PositionsOnMainThread() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FPositionsOnMain;
}

bool PumpUntil(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // done() is tested before the deadline, so a condition that already holds returns true without
    // pumping. After that, each pass runs the queued main-thread calls and sleeps 5 ms.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MainThread::CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void PumpFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        MainThread::CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The media libraries are not built for the race detector: it cannot see their own
// synchronisation (atomic reference counts of shared buffers, the decoders' frame threads), so a
// report with one of their frames in it lacks half the story.
extern "C" const char* __tsan_default_suppressions() {
    // Each line is a suppression that matches frames in the named shared library.
    return "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libavformat.so\n"
           "race:libswscale.so\n"
           "race:libswresample.so\n";
}

namespace {

struct TOutputCloser {
    void operator()(AVFormatContext* output) const {
        // The I/O context is closed before the format context is freed, because freeing the format
        // context leaves pb open.
        ff::avio_closep(&output->pb);
        ff::avformat_free_context(output);
    }
};

struct TPacketFreer {
    void operator()(AVPacket* packet) const { ff::av_packet_free(&packet); }
};

// pts and duration in timeBase; the muxer may have chosen another for the stream.
bool WritePacket(AVFormatContext* output, AVPacket* packet, int stream, AVRational timeBase, int64_t pts,
                 int64_t duration, int size) {
    if (ff::av_new_packet(packet, size) < 0) return false;
    // The video payload is filled with a fixed byte; the audio is zeroed, which is silence in
    // signed 16-bit PCM.
    std::memset(packet->data, stream == 0 ? 0x55 : 0, static_cast<size_t>(size));
    packet->stream_index = stream;
    packet->pts = packet->dts = pts;
    packet->duration = duration;
    packet->flags = AV_PKT_FLAG_KEY;
    // pts and duration are given in the caller's time base and rescaled to the one the muxer gave
    // the stream.
    ff::av_packet_rescale_ts(packet, timeBase, output->streams[stream]->time_base);
    return ff::av_interleaved_write_frame(output, packet) >= 0;
}

} // namespace

bool WriteUndecodableVideo(const std::string& path, double audioSeconds) {
    constexpr int Fps = 25;
    constexpr int SampleRate = 44100;
    // 44100 / 25 = 1764 samples, so each audio packet spans one video frame. At 4 bytes per stereo
    // sample that packet is 7056 bytes.
    constexpr int SamplesPerPacket = SampleRate / Fps;
    AVFormatContext* raw = nullptr;
    if (ff::avformat_alloc_output_context2(&raw, nullptr, "avi", path.c_str()) < 0) return false;
    std::unique_ptr<AVFormatContext, TOutputCloser> output(raw);

    AVStream* video = ff::avformat_new_stream(raw, nullptr);
    if (!video) return false;
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_NONE;
    video->codecpar->codec_tag = MKTAG('Z', 'Z', 'Z', 'Z');
    video->codecpar->width = 320;
    video->codecpar->height = 240;
    video->time_base = {1, Fps};
    if (audioSeconds > 0) {
        AVStream* audio = ff::avformat_new_stream(raw, nullptr);
        if (!audio) return false;
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        audio->codecpar->sample_rate = SampleRate;
        ff::av_channel_layout_default(&audio->codecpar->ch_layout, 2);
        audio->codecpar->bits_per_coded_sample = 16;
        audio->codecpar->block_align = 4;
        audio->codecpar->bit_rate = SampleRate * 32;
        audio->time_base = {1, SampleRate};
    }
    // Both streams must exist before the file is opened and the header is written; packets can
    // follow only after that.
    if (ff::avio_open2(&raw->pb, path.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr) < 0) return false;
    if (ff::avformat_write_header(raw, nullptr) < 0) return false;

    std::unique_ptr<AVPacket, TPacketFreer> packet(ff::av_packet_alloc());
    if (!packet) return false;
    // The frame count is truncated: 1.5 seconds gives 37 frames, and each has one 1764-sample
    // audio packet. With no audio, 10 video packets are written.
    const int count = audioSeconds > 0 ? static_cast<int>(audioSeconds * Fps) : 10;
    for (int i = 0; i < count; ++i) {
        if (!WritePacket(raw, packet.get(), 0, {1, Fps}, i, 1, 100)) return false;
        if (audioSeconds > 0 &&
            !WritePacket(raw, packet.get(), 1, {1, SampleRate}, int64_t{i} * SamplesPerPacket,
                         SamplesPerPacket, SamplesPerPacket * 4))
            return false;
    }
    // The trailer completes the file; the deleter then closes it and frees the context on every
    // return path.
    return ff::av_write_trailer(raw) >= 0;
}
