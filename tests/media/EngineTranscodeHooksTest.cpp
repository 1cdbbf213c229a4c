// What a conversion offers the application while it runs: frame hooks within time ranges, the
// custom hook with its bitmap, preview bitmaps, and a stop in the middle.
#include "TranscodeTestSupport.h"

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// A lossless output, so that what a hook drew can be read back exactly.
const std::vector<std::string> RawOutput = {"-an", "-vcodec", "rawvideo", "-pix_fmt", "yuv420p"};

// The first list is taken by value, so each call returns a new list and leaves the caller's list
// unchanged; nesting builds input, raw output options, then the output name.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The vhook string names the box hook and its parameters; the time ranges are in microseconds,
// with both ends inclusive.
TEST_F(TranscodeTest, FrameHooksRunOnlyWithinTheirTimeRangesAndStopAfterTheLast) {
    Engine.ParseOption("vhook", std::string(VELMORA_BOX_HOOK) + "|0|0|8|8|200");
    Engine.SetHookTimeRanges({{0, 400000}, {1000000, 1400000}});
    ASSERT_TRUE(Convert(With({"-i", "IN:mpeg4_mp3.avi"}, With(RawOutput, {"OUT:hooked.avi"})))) << Failure;
    const std::vector<TPlanes> pictures = DecodePictures(Out("hooked.avi"));
    // The two-second clip at 25 fps gives 50 pictures.
    ASSERT_EQ(pictures.size(), 50u);
    for (size_t k = 0; k < pictures.size(); ++k) {
        // Picture k is at k × 40000 µs (25 fps). For example, picture 10 is at 400000, the last
        // one inside the first range; picture 11, at 440000, is outside.
        const int64_t pts = static_cast<int64_t>(k) * 40000;
        const bool inRange = pts <= 400000 || (pts >= 1000000 && pts <= 1400000);
        // The lossless output lets the hook's value 200 be read back exactly at (3,3); outside the
        // ranges that pixel must hold something else.
        EXPECT_EQ(pictures[k].YAt(3, 3) == 200, inRange) << "picture " << k;
    }
    // After the last range has passed, the engine turns hook use off.
    EXPECT_FALSE(Engine.UsingVHook) << "the hooks stay off after the last range";
}

TEST_F(TranscodeTest, TheCustomHookDrawsOnTheBitmapThatIsEncoded) {
    int calls = 0;
    // The bitmap holds three bytes per pixel, so filling Width × 3 bytes of each scan line paints
    // every pixel white; setting update makes the engine encode the painted bitmap.
    Engine.OnCustomHook = [&](TCustomFFmpeg*, TBitmap* bitmap, int, int64_t, bool& update, bool&) {
        ++calls;
        for (int y = 0; y < bitmap->Height(); ++y)
            std::fill_n(bitmap->ScanLine(y), bitmap->Width() * 3, uint8_t{255});
        update = true;
    };
    ASSERT_TRUE(Convert(With({"-i", "IN:mpeg4_mp3.avi"}, With(RawOutput, {"OUT:white.avi"})))) << Failure;
    // The hook is called once per picture.
    EXPECT_EQ(calls, 50);
    const std::vector<TPlanes> pictures = DecodePictures(Out("white.avi"));
    ASSERT_EQ(pictures.size(), 50u);
    for (const TPlanes& p : {pictures.front(), pictures.back()}) {
        // White RGB becomes luma near 235 and neutral chroma 128 in limited-range YUV; the bounds
        // allow for rounding in the conversion.
        EXPECT_GE(p.YAt(0, 0), 234);
        EXPECT_GE(p.YAt(p.Width - 1, p.Height - 1), 234);
        EXPECT_NEAR(p.UAt(10, 10), 128, 2);
    }
}

TEST_F(TranscodeTest, ACustomHookThatAsksToStopIsNotCalledAgain) {
    int calls = 0;
    // Asking to stop on the first call ends only the hook calls: the conversion itself still
    // writes all 50 pictures.
    Engine.OnCustomHook = [&](TCustomFFmpeg*, TBitmap*, int, int64_t, bool& update, bool& stop) {
        ++calls;
        // With update false the painted bitmap is not used, so the decoded picture is encoded
        // unchanged.
        update = false;
        stop = true;
    };
    ASSERT_TRUE(Convert({"-i", "IN:mpeg4_mp3.avi", "-vcodec", "mpeg4", "OUT:once.avi"})) << Failure;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(DecodeMedia(Out("once.avi")).Streams.at(0).Frames, 50);
}

TEST_F(TranscodeTest, AThrowingCustomHookIsLoggedAndThePictureStaysAsDecoded) {
    // The hook paints row 0 and then throws; the engine catches the exception, logs it once per
    // call, and does not take the half-painted bitmap.
    Engine.OnCustomHook = [&](TCustomFFmpeg*, TBitmap* bitmap, int, int64_t, bool&, bool&) {
        std::fill_n(bitmap->ScanLine(0), bitmap->Width() * 3, uint8_t{255});
        throw std::runtime_error("no paint");
    };
    ASSERT_TRUE(Convert(With({"-i", "IN:mpeg4_mp3.avi"}, With(RawOutput, {"-vframes", "3", "OUT:kept.avi"}))))
        << Failure;
    // With -vframes 3 the hook runs three times, so three error lines are logged.
    EXPECT_EQ(CountLogged("Error occurs OnCustomHook: no paint"), 3);
    const std::vector<TPlanes> pictures = DecodePictures(Out("kept.avi"));
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_LT(pictures[0].YAt(0, 0), 200) << "the painted row was not taken back";
}

TEST_F(TranscodeTest, PreviewBitmapsComeAtMostOncePerInterval) {
    std::vector<std::chrono::steady_clock::time_point> calls;
    int lastFrame = 0;
    bool framesRise = true;
    Engine.SetPreviewFlags(PreviewFlagBitmap);
    // The sink records the time of each call so the spacing between calls can be checked
    // afterwards.
    Engine.OnPreviewBitmap = [&](TCustomFFmpeg*, TBitmap* bitmap, int frame, int64_t) {
        calls.push_back(std::chrono::steady_clock::now());
        // Once false, framesRise stays false: every call must bring a strictly higher frame number
        // and a 320-pixel-wide bitmap.
        framesRise = framesRise && frame > lastFrame && bitmap->Width() == 320;
        lastFrame = frame;
    };
    // Rate emulation spreads the two-second clip over two seconds.
    ASSERT_TRUE(Convert({"-re", "-i", "IN:mpeg4_mp3.avi", "-an", "-vcodec", "mpeg4", "OUT:preview.avi"}))
        << Failure;
    // Two seconds at one call per 100 ms gives about 20 calls; 21 allows one extra, and at least 8
    // must arrive even on a slow run.
    ASSERT_GE(calls.size(), 8u);
    EXPECT_LE(calls.size(), 21u);
    EXPECT_TRUE(framesRise);
    // Pictures come every 40 ms; the sink, limited to one call per 100 ms, never sees two that
    // close (the margin allows for a call that was itself delayed on a busy machine).
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(calls[i] - calls[i - 1]).count(), 60);
}

TEST_F(TranscodeTest, AStopInTheMiddleLeavesAFinalisedPlayableFile) {
    std::mutex lock;
    std::condition_variable ended;
    bool terminated = false;
    // A zero interval keeps progress reports from being held back by time, so the stop is asked
    // soon after frame 10.
    Engine.ProgressIntervalUs = 0;
    Engine.OnProgress = [&](TCustomFFmpeg* sender, int frame, int, int, float, float, int64_t, int) {
        // Stop is called on the sender from inside its own progress callback, and again on any
        // report that follows before the run ends.
        if (frame >= 10) sender->Stop();
    };
    // The flag is set under the mutex, so the waiting thread's predicate sees it even if the
    // notify comes before the wait begins.
    Engine.OnTerminate = [&](TCustomFFmpeg*) {
        std::lock_guard<std::mutex> guard(lock);
        terminated = true;
        ended.notify_all();
    };
    ASSERT_TRUE(Prepare({"-i", "IN:mpeg4_mp3.avi", "-vcodec", "mpeg4", "-acodec", "mp2", "OUT:stopped.mkv"}))
        << Failure;
    // Start(true) must return a value; the run goes on only after Resume, and the test then waits
    // for OnTerminate.
    ASSERT_TRUE(Engine.Start(true).has_value());
    Engine.Resume();
    {
        std::unique_lock<std::mutex> guard(lock);
        // Waits at most 60 s; the predicate guards against spurious wake-ups, and a timeout fails
        // the test.
        ASSERT_TRUE(ended.wait_for(guard, std::chrono::seconds(60), [&] { return terminated; }));
    }
    // A stopped run is neither finished nor in error.
    EXPECT_FALSE(Engine.Finished());
    EXPECT_FALSE(Engine.ErrorOccurred()) << Engine.ErrorMessage();
    const TOutputSummary summary = SummariseOutput(Out("stopped.mkv"));
    EXPECT_EQ(summary.Report.LoggedErrors, 0);
    // ReadResult AVERROR_EOF means the stopped file can be read to its end.
    EXPECT_EQ(summary.Report.ReadResult, AVERROR_EOF);
    // At least the 10 frames before the stop are written, and fewer than the clip's 50.
    EXPECT_GE(summary.Report.Streams.at(0).Frames, 10);
    EXPECT_LT(summary.Report.Streams.at(0).Frames, 50);
    // 10 frames at 25 fps already last 0.4 s, so a duration above 0.3 s shows the length was
    // recorded.
    EXPECT_GT(summary.Duration, 0.3) << "the trailer was written: the container knows its length";
}

} // namespace
