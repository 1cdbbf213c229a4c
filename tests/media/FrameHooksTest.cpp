// Frame hook modules (the sample modules built beside the tests) and the preview window logic.
#include "Hooks/FrameHooks.h"

#include "EngineOptionsFixture.h"
#include "Libraries/FFmpegFunctions.h"
#include "Common/MainThread.h"
#include "Common/FrameData.h"

#include <array>
#include <filesystem>
#include <thread>

namespace {

// Width and height of the test picture; the chroma planes are half as wide and half as high, so
// each holds Side*Side/4 bytes.
constexpr int Side = 8;

// An 8x8 grey YUV 4:2:0 picture.
struct TGreyPicture {
    // The planes live inside the struct and Picture points into them, so a TGreyPicture must not
    // be copied or moved once built, because the copy's Picture would still point at the
    // original's arrays.
    std::array<uint8_t, Side * Side> Luma;
    std::array<uint8_t, Side * Side / 4> U, V;
    TPicture Picture;
    TGreyPicture() {
        Luma.fill(128);
        U.fill(128);
        V.fill(128);
        Picture.Data[0] = Luma.data();
        Picture.Data[1] = U.data();
        Picture.Data[2] = V.data();
        Picture.Linesize[0] = Side;
        Picture.Linesize[1] = Picture.Linesize[2] = Side / 2;
    }
    // Reads luma only; every sample starts at 128, which untouched pixels keep.
    uint8_t At(int x, int y) const { return Luma[static_cast<size_t>(y * Side + x)]; }
};

class FrameHooks : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_MEDIA_LIBRARIES(); }
    // Releases whatever hooks the test left in List; if a test already released them, List is null
    // here.
    void TearDown() override { ReleaseFrameHooks(List); }

    // argv points into the strings of args, which is taken by value so the pointers stay valid for
    // the whole AddFrameHook call; no terminating null entry is added.
    int Add(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        return AddFrameHook(List, static_cast<int>(args.size()), argv.data());
    }
    int Count() const {
        int n = 0;
        for (TFrameHook* hook = List; hook; hook = hook->Next)
            ++n;
        return n;
    }

    TFrameHook* List = nullptr;
};

TEST_F(FrameHooks, SameModuleTwiceGivesTwoEntriesWithTheirOwnContext) {
    const std::string cwd = std::filesystem::current_path();
    // As the pixels checked below show, the first box covers (1,1) and paints 50, the second
    // covers (5,5) and paints 200, and (3,3) lies in neither and keeps 128.
    ASSERT_EQ(Add({VELMORA_BOX_HOOK, "0", "0", "2", "2", "50"}), 0);
    ASSERT_EQ(Add({VELMORA_BOX_HOOK, "4", "4", "2", "2", "200"}), 0);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(List->Process, List->Next->Process) << "one loaded module serves both entries";
    EXPECT_NE(List->Context, List->Next->Context);
    EXPECT_EQ(std::filesystem::current_path(), cwd) << "the module's folder is current only while it loads";

    TGreyPicture grey;
    ProcessFrameHooks(List, grey.Picture, AV_PIX_FMT_YUV420P, Side, Side, 0);
    EXPECT_EQ(grey.At(1, 1), 50);
    EXPECT_EQ(grey.At(5, 5), 200);
    EXPECT_EQ(grey.At(3, 3), 128);
    // Releasing sets List to null, so the release in TearDown finds an empty list.
    ReleaseFrameHooks(List);
    EXPECT_EQ(List, nullptr);
}

TEST_F(FrameHooks, HooksRunInTheOrderTheyWereAdded) {
    ASSERT_EQ(Add({VELMORA_BOX_HOOK, "0", "0", "8", "8", "10"}), 0);
    ASSERT_EQ(Add({VELMORA_INVERT_HOOK}), 0);
    TGreyPicture grey;
    ProcessFrameHooks(List, grey.Picture, AV_PIX_FMT_YUV420P, Side, Side, 0);
    // The box paints all 64 pixels with 10, then inversion gives 255 - 10 = 245; with the hooks in
    // the other order the result would be 10.
    EXPECT_EQ(grey.At(7, 7), 245) << "painted 10, then inverted";
}

struct THookFailure {
    std::vector<std::string> Args;
    int Result;
    // An empty Logged skips the log check; a non-empty one must contain "%s", which the test
    // replaces with Args[0].
    std::string Logged; // "%s" stands for the module's file name
};

void PrintTo(const THookFailure& c, std::ostream* os) {
    *os << c.Result << " with " << c.Args.size() << " arguments";
}

class FrameHookFailures : public FrameHooks, public ::testing::WithParamInterface<THookFailure> {};

TEST_P(FrameHookFailures, FailureReturnsItsCodeLogsAndAddsNothing) {
    const THookFailure& c = GetParam();
    TLibraryLogCapture log;
    EXPECT_EQ(Add(c.Args), c.Result);
    EXPECT_EQ(List, nullptr);
    if (c.Logged.empty()) return;
    std::string expected = c.Logged;
    // If Logged lacked "%s", find would return npos and replace would throw std::out_of_range.
    expected.replace(expected.find("%s"), 2, c.Args[0]);
    EXPECT_TRUE(log.Contains(AV_LOG_ERROR, expected)) << expected;
}

// An empty argument list fails without logging; the other cases fail at finding Configure, at
// Configure itself when the box hook gets only two numbers, or at finding Process.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameHookFailures,
    ::testing::Values(
        THookFailure{{}, -2, ""},
        THookFailure{{VELMORA_INVERT_HOOK, "1"}, -2, "Failed to find Configure entrypoint in %s\n"},
        THookFailure{{VELMORA_BOX_HOOK, "1", "2"}, -22, "Failed to Configure %s\n"},
        THookFailure{{VELMORA_FAKE_SWSCALE_OLD}, -2, "Failed to find Process entrypoint in %s\n"}));

TEST_F(FrameHooks, MissingModuleLogsTheLoaderText) {
    TLibraryLogCapture log;
    // A module that cannot be loaded gives -1, and some error line must name the file; the
    // loader's exact wording is not compared.
    EXPECT_EQ(Add({"/nonexistent/NoSuchHook.so"}), -1);
    const bool logged = std::any_of(log.Lines().begin(), log.Lines().end(), [](const auto& line) {
        return line.Level == AV_LOG_ERROR && line.Text.find("NoSuchHook.so") != std::string::npos;
    });
    EXPECT_TRUE(logged);
}

TEST_F(EngineOptions, VHookOptionAddsAHookOrNamesTheWholeValue) {
    // The vhook value splits at '|' or at runs of spaces, and each accepted value adds one more
    // hook to Engine.FrameHooks; a value the hook rejects is reported with its whole text.
    const std::string good = std::string(VELMORA_BOX_HOOK) + "|0|0|2|2";
    Engine.ParseOption("vhook", good);
    EXPECT_TRUE(Engine.UsingVHook);
    ASSERT_NE(Engine.FrameHooks, nullptr);
    const std::string spaced = std::string(VELMORA_BOX_HOOK) + "   4 4  2 2";
    Engine.ParseOption("vhook", spaced);
    ASSERT_NE(Engine.FrameHooks->Next, nullptr);
    const std::string bad = std::string(VELMORA_BOX_HOOK) + " 1";
    EXPECT_EQ(Rejection("vhook", bad), "Failed to add video hook function: " + bad);
    Engine.FreeAll();
    EXPECT_EQ(Engine.FrameHooks, nullptr);
}

// ---- preview window ----

struct TFakeWindow : TPreviewWindow {
    // Writes into the fixture's members through these pointers, so the fixture must outlive every
    // window the factory makes.
    std::vector<std::string>* Captions;
    int* Draws;
    TFakeWindow(std::vector<std::string>* captions, int* draws) : Captions(captions), Draws(draws) {}
    void SetCaption(const std::string& caption) override { Captions->push_back(caption); }
    void Draw(const TBitmap&) override { ++*Draws; }
};

class HookPreviewer : public ::testing::Test {
  protected:
    void SetUp() override {
        MainThread::SetMainThreadId(std::this_thread::get_id());
        // Each window made is counted and its size and close callback are kept, so a test can call
        // Close as if the user had shut the window.
        SetPreviewWindowFactory([this](int width, int height, std::function<void()> onClosed) {
            ++Windows;
            Size = {width, height};
            Close = std::move(onClosed);
            return std::make_unique<TFakeWindow>(&Captions, &Draws);
        });
    }
    // Clearing the factory leaves later tests without windows, which HookPreviewerHeadless relies
    // on.
    void TearDown() override { SetPreviewWindowFactory(nullptr); }

    int Windows = 0;
    std::pair<int, int> Size;
    std::function<void()> Close;
    std::vector<std::string> Captions;
    int Draws = 0;
};

TEST_F(HookPreviewer, WindowIsMadeOnceAtTheBitmapSizeAndShowsTheTime) {
    TBitmap bitmap(64, 48);
    TPreviewer previewer;
    EXPECT_TRUE(previewer.ShowFrame(&bitmap, 1, 3725123456));
    EXPECT_TRUE(previewer.ShowFrame(&bitmap, 2, AV_NOPTS_VALUE));
    EXPECT_EQ(Windows, 1);
    EXPECT_EQ(Size, std::make_pair(64, 48));
    // 3725123456 microseconds are 3725.123456 seconds, that is 1 hour, 2 minutes and 5.123
    // seconds, shown as "01:02:05.123"; an unset timestamp is shown as "N/A".
    EXPECT_EQ(Captions, (std::vector<std::string>{"01:02:05.123", "N/A"}));
    EXPECT_EQ(Draws, 2);
    EXPECT_EQ(previewer.FrameNumber(), 2);
}

TEST_F(HookPreviewer, ClosedWindowMakesTheNextFrameReturnFalseAtOnce) {
    TBitmap bitmap(16, 16);
    TPreviewer previewer;
    ASSERT_TRUE(previewer.ShowFrame(&bitmap, 1, 0));
    // After the close callback the next frame is refused at once: nothing is drawn and the frame
    // number stays at 1.
    Close();
    EXPECT_FALSE(previewer.ShowFrame(&bitmap, 2, 40000));
    EXPECT_EQ(Draws, 1);
    EXPECT_EQ(previewer.FrameNumber(), 1) << "a closed previewer stores nothing";
}

TEST_F(HookPreviewer, FramesFromAWorkerAreShownOnTheMainThread) {
    TBitmap bitmap(16, 16);
    TPreviewer previewer;
    std::thread::id drawnOn;
    SetPreviewWindowFactory([&](int, int, std::function<void()>) {
        drawnOn = std::this_thread::get_id();
        return std::make_unique<TFakeWindow>(&Captions, &Draws);
    });
    std::atomic<bool> shown = false;
    std::thread worker([&] {
        EXPECT_TRUE(previewer.ShowFrame(&bitmap, 1, 1000000));
        shown = true;
    });
    // Keeps running queued calls until the worker's ShowFrame returns, so the window is made on
    // this thread, as checked below.
    while (!shown)
        MainThread::CheckSynchronize();
    worker.join();
    EXPECT_EQ(drawnOn, std::this_thread::get_id());
    EXPECT_EQ(Captions, std::vector<std::string>{"00:00:01.000"});
}

TEST(HookPreviewerHeadless, WithoutAFactoryFramesAreAcceptedAndCaptioned) {
    MainThread::SetMainThreadId(std::this_thread::get_id());
    TBitmap bitmap(16, 16);
    TPreviewer previewer;
    // No factory is installed here, yet the frame is still accepted and captioned, and the
    // previewer does not count as closed.
    EXPECT_TRUE(previewer.ShowFrame(&bitmap, 7, 3725123456));
    EXPECT_EQ(previewer.Caption(), "01:02:05.123");
    EXPECT_FALSE(previewer.Closed());
}

} // namespace
