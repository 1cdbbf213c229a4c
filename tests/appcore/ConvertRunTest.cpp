// What a conversion run shows and decides: progress texts, the fitted preview, the rows after the
// run, the end-of-run actions, and the batch's percent.
#include "BatchProgress.h"
#include "ConvertRun.h"
#include "PreviewTime.h"

#include <gtest/gtest.h>

TEST(ConvertRun, ProgressTexts) {
    const TProgressTexts texts = ProgressTexts(1, 5, 12999, 60500, 1234567, "clip_(new).mkv");
    EXPECT_EQ(texts.Percent, 21);
    EXPECT_EQ(texts.Time, "12 Second");
    EXPECT_EQ(texts.Length, "60 Second");
    EXPECT_EQ(texts.Size, "1234 kb");
    EXPECT_EQ(texts.Counter, "[2/5]");
    EXPECT_EQ(texts.Output, "clip_(new).mkv");
    EXPECT_EQ(ProgressTexts(0, 1, 500, 0, 0, "a").Percent, 0); // no length known yet
    // long runs: the percent's arithmetic does not overflow
    EXPECT_EQ(ProgressTexts(0, 1, 2000000000, 2100000000, 0, "a").Percent, 95);
}

TEST(ConvertRun, OutputNamesPast50CharactersAreShortened) {
    const std::string fifty(46, 'a');
    EXPECT_EQ(ShortOutputName(fifty + ".mkv"), fifty + ".mkv"); // exactly 50: whole
    const std::string long51 = std::string(47, 'b') + ".mkv";
    EXPECT_EQ(ShortOutputName(long51), std::string(44, 'b') + "...mkv");
    EXPECT_EQ(ShortOutputName(std::string(60, 'c')), std::string(44, 'c') + "..");
}

TEST(ConvertRun, FramesAreFittedCentred) {
    const struct {
        int Fw, Fh, Iw, Ih;
        TFitRect Rect;
    } cases[] = {
        {1920, 1080, 372, 210, {0, 0, 372, 210}}, // the 0.375 margin rounds away
        {640, 480, 372, 210, {46, 0, 326, 210}},  {320, 240, 372, 210, {46, 0, 326, 210}},
        {1000, 100, 372, 210, {0, 86, 372, 124}}, {372, 210, 372, 210, {0, 0, 372, 210}},
        {0, 480, 372, 210, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const TFitRect r = FitFrame(c.Fw, c.Fh, c.Iw, c.Ih);
        EXPECT_EQ(std::make_tuple(r.Left, r.Top, r.Right, r.Bottom),
                  std::make_tuple(c.Rect.Left, c.Rect.Top, c.Rect.Right, c.Rect.Bottom))
            << c.Fw << "x" << c.Fh;
    }
    EXPECT_EQ(FitFrame(640, 480, 372, 210).Width(), 280);
}

TEST(ConvertRun, RowsSayHowEachTaskEnded) {
    const struct {
        bool Finished, Exception, Started;
        const char* Text;
    } cases[] = {
        {true, false, true, "100%"},     {false, true, true, "failed"}, {true, true, true, "failed"},
        {false, false, true, "stopped"}, {false, false, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowProgressText(TaskEndOf(c.Finished, c.Exception, c.Started)), c.Text);
}

TEST(ConvertRun, EndOfRunActions) {
    const struct {
        bool Open, ShutDown, Cancelled;
        int Converted;
        bool OpensFolder, ShutsDown;
    } cases[] = {
        {true, false, false, 2, true, false}, {true, true, false, 1, true, true},
        {true, true, true, 1, false, false},  {true, false, false, 0, false, false},
        {false, true, false, 0, false, true},
    };
    for (const auto& c : cases) {
        const TEndActions actions = EndOfRunActions(c.Open, c.ShutDown, c.Cancelled, c.Converted);
        EXPECT_EQ(actions.OpenFolder, c.OpensFolder);
        EXPECT_EQ(actions.ShutDown, c.ShutsDown);
    }
}

// the batch line's clock is the preview's time text
TEST(ConvertRun, ClockTexts) {
    EXPECT_EQ(PreviewTimeText(65), "0:01:05");
    EXPECT_EQ(PreviewTimeText(43200), "12:00:00");
    EXPECT_EQ(PreviewTimeText(3725), "1:02:05");
    EXPECT_EQ(PreviewTimeText(-3), "0:00:00");
}

TEST(BatchProgress, PercentOfTheWholeBatch) {
    TBatchProgress batch({10000, 30000, -1}, 0);
    EXPECT_EQ(batch.Percent(), 0);
    batch.Update(0, 10000, 10000);
    batch.End(0, true);
    EXPECT_EQ(batch.Percent(), 25);
    batch.Update(1, 15000, 30000);
    EXPECT_EQ(batch.Percent(), 62); // 25 of 40 known seconds; the third task's length is not known
    batch.End(1, false);            // stopped: what it did not convert leaves the batch
    EXPECT_EQ(batch.Percent(), 100);
    batch.Update(2, 5000, 20000);   // a length reported late counts from then on
    EXPECT_EQ(batch.Percent(), 66); // 30 of 45 seconds
}
