/*
 * Small image sets with known pixel values are written to disk, and CalcRatioSeries has to turn
 * them into the right FL1 and FL2 means and ratio for each round. BuildSeries fills the document's
 * lists and the files, SetRoi optionally narrows the area, and RecordingStatus notes the progress
 * reports. Its onStep hook runs inside the calculation, which lets a test cancel, append rounds or
 * hold the thread at a chosen round. A cancelled series keeps its finished rounds in the document,
 * and a later call with the same request goes on from there.
 */
#include "ExperimentDoc.h"
#include "IcsImageFile.h"
#include "RatioSeriesWorker.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

using tevok::test::SandboxDir;

namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 4;
constexpr int kRounds = 4;

// Rounds of one point on objective 1 with the given channels (2 FL1, 3 FL2), 8 x 4 pixels, one
// plane, written to sets in the test's own folder. FL1 is flat at 100 x round; FL2 at (x, y) is
// 200 + 10 x, so its whole-image mean is 235 in every round.
void BuildSeries(CExperimentDoc& doc, const std::string& name, std::vector<int> channels)
{
    // The folder name doubles as the set name, so each series in this program needs a name of its
    // own.
    const std::string folder = SandboxDir() + "/" + name + "/";
    std::filesystem::create_directories(folder + name);
    doc.info.filePath = folder + name + ".cex";
    {
        // The block lets go of the lists before the image writer starts to work with the same
        // document.
        auto lists = doc.Lists();
        lists->points.Add(CPointInfo());
        for (int r = 0; r < kRounds; ++r) {
            CRoundInfo round;
            CRoundPoint rp;
            for (int ch : channels) {
                CRoundImage image;
                image.condition.objective = 1;
                image.condition.filter = ch;
                image.condition.width = kWidth;
                image.condition.height = kHeight;
                image.condition.zStack.Add(CZStackEntry(0));
                // The channels of a round share one filename, since they are stored together in
                // one set.
                image.filename = name + "\\" + name + "_1_20";
                rp.images.Add(image);
            }
            round.points.Add(rp);
            lists->rounds.Add(round);
        }
    }
    CIcsImageFile ics(&doc);
    for (int r = 1; r <= kRounds; ++r) {
        for (int ch : channels) {
            CIcsImageFile::Frame f(kWidth * kHeight);
            // Pixels are stored shifted up by four bits, while the expected means are the
            // unshifted values. The index runs row by row, so i % kWidth is x; x averages 3.5 over
            // a row, which gives FL2 its 235.
            for (int i = 0; i < kWidth * kHeight; ++i)
                f[i] = static_cast<std::uint16_t>((ch == 2 ? 100 * r : 200 + 10 * (i % kWidth)) << 4);
            ics.GetBufferSlot(1, ch) = f;
        }
        // Called once per round, after the slots of all its channels are filled. Rounds count from
        // 1 here, but from 0 in the lists.
        ASSERT_EQ(ics.WriteRound(r, 1, 1, 0), 1);
    }
}

// Replaces the ROIs in the first slot by this one and selects it. The document needs its point
// already, so BuildSeries comes first.
void SetRoi(CExperimentDoc& doc, CObROI roi)
{
    auto lists = doc.Lists();
    lists->points[0].rois[0].RemoveAll();
    lists->points[0].rois[0].Add(roi);
    lists->points[0].currentRoi[0] = 0;
}

// Right and bottom are exclusive: from 2 to 4 covers x = 2 and 3, where FL2 is 220 and 230 and the
// mean 225.
CObROI Rect(int left, int top, int right, int bottom)
{
    CObROI r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    return r;
}

// The calls arrive on whichever thread computes, so the recorded values may be read only once that
// thread has finished or been waited for.
struct RecordingStatus : ICalculationStatus {
    void ShowStatusWindow(int code) override { shown = code; }
    void SetStatusMessage(int code, int done, int total) override
    {
        EXPECT_EQ(code, 4);
        EXPECT_EQ(total, kRounds);
        // Recorded before the hook runs, so a step at which the hook cancels is still in the list.
        steps.push_back(done);
        if (onStep)
            onStep(done);
    }
    void HideStatusWindow() override { hidden = true; }
    int shown = 0;
    bool hidden = false;
    std::vector<int> steps;
    std::function<void(int)> onStep;
};

} // namespace

TEST(RatioSeries, MeansOverTheWholeImageOrTheRoi)
{
    const struct {
        const char* name;
        bool roi;
        CObROI rect;
        // The ROI from 6 to 20 is cut to x = 6 and 7, giving (260 + 270) / 2 = 265. With left
        // equal to right no pixel remains, and both means are 0.
        int fl2;
    } cases[] = {
        {"whole image", false, {}, 235},
        {"ROI", true, Rect(2, 1, 4, 3), 225},
        {"ROI reaching past the frame is cut to it", true, Rect(6, 2, 20, 10), 265},
        {"ROI without a pixel", true, Rect(3, 1, 3, 3), 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CExperimentDoc doc;
        BuildSeries(doc, "ratio" + std::to_string(n++), {2, 3});
        if (c.roi)
            SetRoi(doc, c.rect);
        RecordingStatus status;
        EXPECT_EQ(doc.CalcRatioSeries(1, 1, 1, 1, &status), kRounds);
        EXPECT_EQ(status.shown, 4);
        EXPECT_TRUE(status.hidden);
        // Each report comes before its round and gives the rounds already done, so the last one is
        // 3, not 4.
        EXPECT_EQ(status.steps, (std::vector<int>{0, 1, 2, 3}));
        // A bit set: FL1 alone gives 2, as the FL1-only test shows, and FL2 adds 4.
        EXPECT_EQ(doc.ratioRequest.channels, 6);
        EXPECT_EQ(doc.ratioRequest.roi, c.roi ? 1 : 0);
        auto lists = doc.Lists();
        ASSERT_EQ(lists->ratioValues.GetSize(), kRounds);
        for (int j = 0; j < kRounds; ++j) {
            SCOPED_TRACE(j);
            const CRatioValue& v = lists->ratioValues[j];
            const int fl1 = c.rect.left == c.rect.right && c.roi ? 0 : 100 * (j + 1);
            EXPECT_EQ(v.fl1Mean, fl1);
            EXPECT_EQ(v.fl2Mean, c.fl2);
            // With 1 as the fourth argument the ratio is FL2 over FL1, so 2.35 in round 1 of the
            // whole image. A zero divisor gives 0 instead of a division.
            EXPECT_DOUBLE_EQ(v.ratio, fl1 ? double(c.fl2) / fl1 : 0.0);
        }
    }
}

TEST(RatioSeries, RoiMeansOfFramesStoredAtAnotherSizeThanTheirRecords)
{
    // Ph recorded at 16 x 8 and first in the set, FL1 and FL2 recorded at 8 x 4: the set stores all
    // three at 16 x 8. FL1 at (x, y) is 100 x round + x, FL2 is 200 + 10 y.
    constexpr int wide = 16, high = 8;
    const std::string name = "ratiosizes";
    const std::string folder = SandboxDir() + "/" + name + "/";
    std::filesystem::create_directories(folder + name);
    CExperimentDoc doc;
    doc.info.filePath = folder + name + ".cex";
    {
        auto lists = doc.Lists();
        lists->points.Add(CPointInfo());
        for (int r = 0; r < kRounds; ++r) {
            CRoundPoint rp;
            for (int ch : {1, 2, 3}) {
                CRoundImage image;
                image.condition.objective = 1;
                image.condition.filter = ch;
                // Only Ph is recorded at the full size. A reader that trusted the FL1 and FL2
                // records would use the wrong row length and extent for their frames.
                image.condition.width = ch == 1 ? wide : wide / 2;
                image.condition.height = ch == 1 ? high : high / 2;
                image.condition.zStack.Add(CZStackEntry(0));
                image.filename = name + "\\" + name + "_1_20";
                rp.images.Add(image);
            }
            CRoundInfo round;
            round.points.Add(rp);
            lists->rounds.Add(round);
        }
    }
    {
        CIcsImageFile ics(&doc);
        for (int r = 1; r <= kRounds; ++r) {
            for (int ch : {1, 2, 3}) {
                CIcsImageFile::Frame f(wide * high);
                for (int i = 0; i < wide * high; ++i) {
                    const int x = i % wide, y = i / wide;
                    // FL1 varies along x and FL2 along y, so an error in either direction changes
                    // one of the means.
                    f[i] = static_cast<std::uint16_t>((ch == 1 ? 50 : ch == 2 ? 100 * r + x : 200 + 10 * y) << 4);
                }
                ics.GetBufferSlot(1, ch) = f;
            }
            ASSERT_EQ(ics.WriteRound(r, 1, 1, 0), 1);
        }
    }

    // Means are cut to whole numbers, not rounded. The first ROI covers x = 2 to 5, averaging 3.5,
    // so the offset is 3; its rows 1 and 2 give FL2 200 + 15 = 215. The second lies wholly outside
    // 8 x 4 and still has to find pixels: x = 10 to 13 gives 11, and rows 5 and 6 give 255.
    const struct {
        const char* name;
        CObROI rect;
        int fl1Offset; // the FL1 mean less 100 x round
        int fl2;
    } cases[] = {
        {"inside the records' size", Rect(2, 1, 6, 3), 3, 215},
        {"beyond the records' size", Rect(10, 5, 14, 7), 11, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The document and arguments stay the same between the cases, and a complete request is
        // not computed twice. The changed ROI is what makes the second call a new request.
        SetRoi(doc, c.rect);
        EXPECT_EQ(doc.CalcRatioSeries(1, 1, 1, 1, nullptr), kRounds);
        auto lists = doc.Lists();
        ASSERT_EQ(lists->ratioValues.GetSize(), kRounds);
        for (int j = 0; j < kRounds; ++j) {
            SCOPED_TRACE(j);
            const CRatioValue& v = lists->ratioValues[j];
            const int fl1 = 100 * (j + 1) + c.fl1Offset;
            EXPECT_EQ(v.fl1Mean, fl1);
            EXPECT_EQ(v.fl2Mean, c.fl2);
            EXPECT_DOUBLE_EQ(v.ratio, double(c.fl2) / fl1);
        }
    }
}

// A missing channel is no error: its mean stays 0, and the ratio is 0 even though FL1 has a value.
TEST(RatioSeries, Fl1OnlyLeavesFl2AndTheRatioZero)
{
    CExperimentDoc doc;
    BuildSeries(doc, "ratiofl1", {2});
    EXPECT_EQ(doc.CalcRatioSeries(1, 1, 1, 1, nullptr), kRounds);
    EXPECT_EQ(doc.ratioRequest.channels, 2);
    auto lists = doc.Lists();
    ASSERT_EQ(lists->ratioValues.GetSize(), kRounds);
    for (int j = 0; j < kRounds; ++j) {
        EXPECT_EQ(lists->ratioValues[j].fl1Mean, 100 * (j + 1));
        EXPECT_EQ(lists->ratioValues[j].fl2Mean, 0);
        EXPECT_EQ(lists->ratioValues[j].ratio, 0.0);
    }
}

// Returns 0 for a document without rounds, for a point number past the list and for a series
// holding only Ph.
TEST(RatioSeries, NothingToComputeGivesZero)
{
    CExperimentDoc doc;
    EXPECT_EQ(doc.CalcRatioSeries(1, 1, 1, 1, nullptr), 0) << "no rounds";
    BuildSeries(doc, "ratioempty", {1});
    EXPECT_EQ(doc.CalcRatioSeries(2, 1, 1, 1, nullptr), 0) << "no such point";
    EXPECT_EQ(doc.CalcRatioSeries(1, 1, 1, 1, nullptr), 0) << "neither FL1 nor FL2";
}

TEST(RatioSeries, ACancelledRoiSeriesResumesAtTheFirstRoundNotComputed)
{
    CExperimentDoc doc;
    BuildSeries(doc, "ratioresume", {2, 3});
    SetRoi(doc, Rect(2, 1, 4, 3));
    RecordingStatus first;
    // The flag is set in the report before the second round. That round is still finished, and the
    // calculation stops ahead of the third, so two rounds are done.
    first.onStep = [&](int done) {
        if (done == 1)
            doc.abortCalculation = 1;
    };
    // The return value is the number of rounds in the series even after a cancel; how far it came
    // is in lastRatioRequest.roundsDone.
    EXPECT_EQ(doc.CalcRatioSeries(1, 1, 1, 0, &first), kRounds);
    EXPECT_EQ(first.steps, (std::vector<int>{0, 1}));
    // The calculation clears the flag itself; left set, it would stop the resumed run too.
    EXPECT_EQ(doc.abortCalculation, 0);
    EXPECT_EQ(doc.lastRatioRequest.roundsDone, 2);
    {
        auto lists = doc.Lists();
        EXPECT_EQ(lists->ratioValues.GetSize(), 2);
    }

    RecordingStatus second;
    EXPECT_EQ(doc.CalcRatioSeries(1, 1, 1, 0, &second), kRounds);
    // The same arguments and ROI continue the earlier request, so rounds 1 and 2 are not computed
    // again and the reports begin at 2.
    EXPECT_EQ(second.steps, (std::vector<int>{2, 3}));
    auto lists = doc.Lists();
    ASSERT_EQ(lists->ratioValues.GetSize(), kRounds);
    for (int j = 0; j < kRounds; ++j) {
        EXPECT_EQ(lists->ratioValues[j].fl1Mean, 100 * (j + 1)) << j;
        EXPECT_EQ(lists->ratioValues[j].fl2Mean, 225) << j;
        // With 0 as the fourth argument the ratio is turned round, FL1 over FL2: 100 / 225 in
        // round 1.
        EXPECT_DOUBLE_EQ(lists->ratioValues[j].ratio, 100.0 * (j + 1) / 225) << j;
    }
    EXPECT_EQ(doc.CalcRatioSeries(1, 1, 1, 0, nullptr), 0) << "a complete request is not repeated";
}

// The round worker appends rounds while a series is computed on another thread: between rounds the
// calculation holds no lock, so an append completes.
TEST(RatioSeries, RoundsCanBeAppendedWhileASeriesIsComputed)
{
    CExperimentDoc doc;
    BuildSeries(doc, "ratioappend", {2, 3});
    RecordingStatus status;
    bool appended = true;
    // Kept until the worker is joined, so that a lock held by mistake fails the test, not hangs it.
    std::vector<std::future<void>> appends;
    status.onStep = [&](int) {
        // The append needs its own thread: the hook runs on the calculating one, which would
        // otherwise be asking for a lock it might hold itself.
        appends.push_back(std::async(std::launch::async, [&] { doc.AppendRound(CRoundInfo()); }));
        // After one failure the && skips further waits, so a held lock costs ten seconds once
        // rather than at each of the four steps.
        appended = appended && appends.back().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    int result = 0;
    std::thread worker([&] { result = doc.CalcRatioSeries(1, 1, 1, 1, &status); });
    worker.join();
    EXPECT_TRUE(appended);
    EXPECT_EQ(result, kRounds);
    auto lists = doc.Lists();
    // Each of the four reports added an empty round to the four existing ones. The series still
    // covers only the rounds present when it began, as the result and the reported total show.
    EXPECT_EQ(lists->rounds.GetSize(), 2 * kRounds);
    EXPECT_EQ(lists->ratioValues[3].fl1Mean, 400);
}

TEST(RatioSeries, TheWorkerComputesOnItsThreadAndACancelStopsIt)
{
    CExperimentDoc doc;
    BuildSeries(doc, "ratioworker", {2, 3});
    SetRoi(doc, Rect(0, 0, kWidth, kHeight));
    CRatioSeriesWorker worker;
    RecordingStatus status;
    // Two signals fix the order of the threads: reached tells the test that the calculation is in
    // its second report, and cancel lets it go on.
    std::promise<void> reached;
    std::promise<void> cancel;
    std::shared_future<void> cancelled = cancel.get_future().share();
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id calculating;
    status.onStep = [&](int done) {
        calculating = std::this_thread::get_id();
        // True only once in the run, which matters because a second set_value on the same promise
        // throws.
        if (done == 1) {
            reached.set_value();
            // Held here until the interface thread has cancelled.
            cancelled.wait_for(std::chrono::seconds(10));
        }
    };
    ASSERT_TRUE(worker.Start(doc, 1, 1, 1, 1, &status));
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Cancel has to come before the release. The other way round, the calculation could pass its
    // next check first and compute a third round.
    worker.Cancel();
    cancel.set_value();
    // Like the direct call, a cancelled run returns the full number of rounds. The wait also has
    // to come before calculating and status are read, since the other thread writes them.
    EXPECT_EQ(worker.Wait(), kRounds);
    EXPECT_TRUE(worker.IsDone());
    EXPECT_NE(calculating, self);
    EXPECT_EQ(doc.lastRatioRequest.roundsDone, 2);
    EXPECT_EQ(status.steps, (std::vector<int>{0, 1}));
}
