// "Calculate": the enable rule, a real ratio series on a worker with the real status window, its
// stop by a refresh or a ratio-direction change, and a run that grows while the series is computed.
#include "ViewerFixture.h"

#include "StatusMessageWnd.h"
#include "res/ResourceIds.h"
#include "res/ViewerResourceIds.h"

#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace viewertest;

namespace {

// Each test calls Open to build a document and show it in a viewer, then presses the button
// through its command message and follows the worker by the viewer's running flag and the request
// stored in the document.
class Calculate : public testing::Test {
protected:
    // `prepare` changes the records after the frames are written.
    void Open(int points = 1, int rounds = 6, const std::function<void(CExperimentLists&)>& prepare = nullptr)
    {
        // Naming the experiment after the running test keeps the tests' data apart.
        spec.name = testing::UnitTest::GetInstance()->current_test_info()->name();
        spec.points = points;
        spec.rounds = rounds;
        BuildExperiment(doc, spec);
        if (prepare) {
            auto lists = doc.Lists();
            prepare(*lists);
        }
        // Set before the viewer opens, so point 0 already has a selected ROI when the button is
        // first evaluated.
        SetRoi(0, 0);
        host.Open(&doc);
        ASSERT_TRUE(status.Create(IDD_STATUS_MESSAGE, &host.main));
        host.services.status = &status;
    }
    void TearDown() override
    {
        // The worker uses both the viewer and the status window, so it is stopped first and the
        // queue emptied before either is destroyed.
        if (host.viewer)
            host.viewer->AbortCalculation();
        ui::test::Flush();
        host.viewer.reset();
        status.DestroyWindow();
    }
    // Replaces the first channel's ROIs with one of 30 by 20 pixels, 600 in all. A current index
    // of -1 leaves the ROI stored but none selected.
    void SetRoi(int point, int current)
    {
        auto lists = doc.Lists();
        CPointInfo& info = lists->points[point];
        info.rois[0].RemoveAll();
        CObROI roi;
        roi.left = 10;
        roi.top = 10;
        roi.right = 40;
        roi.bottom = 30;
        info.rois[0].Add(roi);
        info.currentRoi[0] = current;
    }
    bool Enabled() { return host.viewer->GetDlgItem(IDC_CALCULATE)->IsWindowEnabled() != FALSE; }
    void Press()
    {
        CWnd* button = host.viewer->GetDlgItem(IDC_CALCULATE);
        // SendMessage returns after the handler has run, so tests can check the state right after
        // a press without pumping messages.
        host.viewer->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CALCULATE, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(button->m_hWnd));
    }
    bool WaitDone()
    {
        return ui::test::WaitUntil([&] { return !host.viewer->m_calculationRunning; });
    }
    int RoundsDone() const { return doc.lastRatioRequest.roundsDone; }

    ExperimentSpec spec;
    CExperimentDoc doc;
    ViewerHost host;
    CStatusMessageDlg status{nullptr};
};

TEST_F(Calculate, EnableRule)
{
    Open(2);
    CImageViewerDlg& v = *host.viewer;
    v.UpdateCalculateButton();
    EXPECT_TRUE(Enabled()) << "Channels view: the first displayed point has a selected ROI";

    SetRoi(0, -1);
    v.UpdateCalculateButton();
    EXPECT_FALSE(Enabled()) << "ROI index -1";
    SetRoi(0, 0);

    // This message blocks the button until the experiment-updated message arrives; evaluating the
    // rule again in between must not lift it.
    v.SendMessage(WM_TEVOK_STOP_PLAYBACK, 0, 0);
    EXPECT_FALSE(Enabled()) << "a round capture is starting";
    v.UpdateCalculateButton();
    EXPECT_FALSE(Enabled());
    v.SendMessage(WM_TEVOK_EXPERIMENT_UPDATED, 0, 0);
    EXPECT_TRUE(Enabled());

    // Points view: the point selected in the main list decides, when it is displayed.
    v.SwitchToPointsView();
    // A point's own "selected" field says whether it is displayed, while the main list's selection
    // comes from the host's answers. The cases vary both for the second point.
    struct Case {
        const char* name;
        int selected;
        bool displayed1;
        bool enabled;
    };
    const Case cases[] = {
        {"selection on the point with the ROI", 0, true, true},
        {"selection on a point without ROI", 1, true, false},
        {"no selection", -1, true, false},
        {"selection on a point not displayed", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto lists = doc.Lists();
            lists->points[1].selected = c.displayed1 ? 1 : 0;
        }
        host.services.answers["GetSelectedPointIndex"] = c.selected;
        v.UpdateCalculateButton();
        EXPECT_EQ(Enabled(), c.enabled);
    }
    {
        // Makes the second point displayed, and the next steps give it an ROI and select it, so
        // that the running flag is the one thing left that can disable the button.
        auto lists = doc.Lists();
        lists->points[1].selected = 1;
    }
    SetRoi(1, 0);
    host.services.answers["GetSelectedPointIndex"] = 1;
    // Set by hand, with no worker behind it, to test this condition alone.
    v.m_calculationRunning = true;
    v.UpdateCalculateButton();
    EXPECT_FALSE(Enabled()) << "while a calculation runs";
    v.m_calculationRunning = false;
    v.UpdateCalculateButton();
    EXPECT_TRUE(Enabled());
}

TEST_F(Calculate, APressComputesTheWholeSeriesAndLeavesPlaybackPaused)
{
    Open(1, 6);
    // Playback is started first, so the pause seen at the end must come from the press.
    host.viewer->m_playback->Play();
    Press();
    EXPECT_FALSE(Enabled()) << "disabled at the press";
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(host.viewer->IsCalculationThreadAlive());
    EXPECT_EQ(RoundsDone(), 6);
    // The request counts points and ROIs from 1, so index 0 of each appears as 1.
    EXPECT_EQ(doc.lastRatioRequest.point, 1);
    EXPECT_EQ(doc.lastRatioRequest.roi, 1);
    {
        auto lists = doc.Lists();
        ASSERT_EQ(lists->ratioValues.GetSize(), 6);
        for (int j = 0; j < 6; ++j)
            EXPECT_GT(lists->ratioValues[j].fl1Mean, 0) << j;
    }
    EXPECT_TRUE(host.viewer->m_playback->m_paused) << "the press pauses playback for good";
    EXPECT_EQ(host.viewer->m_playback->m_timer, IDT_VIEWER_PLAY);
    EXPECT_FALSE(status.IsWindowVisible()) << "the series hides the status window at its end";
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(doc.abortCalculation.load(), 0);
}

TEST_F(Calculate, RoiMeansOfChannelsStoredAtAnotherSizeThanTheirRecords)
{
    // FL1 and FL2 recorded at half the size of Ph, which comes first: the sets hold all three at
    // Ph's size, so the ROI (10, 10)-(40, 30) lies partly outside the FL records' 32 x 24.
    Open(1, 3, [](CExperimentLists& lists) {
        // Ph has filter 1; FL1 and FL2 have 2 and 3. Their records change while the frames stay as
        // they were written.
        for (CRoundInfo& round : lists.rounds)
            for (CRoundImage& image : round.points[0].images)
                if (image.condition.filter != 1) {
                    image.condition.width = kWidth / 2;
                    image.condition.height = kHeight / 2;
                }
    });
    Press();
    ASSERT_TRUE(WaitDone());
    auto lists = doc.Lists();
    ASSERT_EQ(lists->ratioValues.GetSize(), 3);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        // The expected means are summed from the sample function over the 600 ROI pixels. Dividing
        // as integers drops the fraction, and the result must match exactly.
        long long sums[2] = {0, 0};
        for (int y = 10; y < 30; ++y)
            for (int x = 10; x < 40; ++x)
                for (int ch : {2, 3})
                    sums[ch - 2] += Sample(0, ch, j + 1, x, y);
        EXPECT_EQ(lists->ratioValues[j].fl1Mean, sums[0] / 600);
        EXPECT_EQ(lists->ratioValues[j].fl2Mean, sums[1] / 600);
    }
}

// The worker first shows the status window, a call the interface thread serves: until the test
// lets the queue run, the worker stands before its first round.
TEST_F(Calculate, ARefreshWaitsForTheStoppedWorkerAndTheNextRunIsWhole)
{
    Open(1, 6);
    Press();
    // Holds because no messages have been served since the press, so the worker is still at its
    // first call.
    ASSERT_TRUE(host.viewer->IsCalculationThreadAlive());
    host.viewer->UpdateDisplay(-1);
    EXPECT_FALSE(host.viewer->IsCalculationThreadAlive()) << "the refresh returns after the worker ended";
    EXPECT_EQ(doc.abortCalculation.load(), 0) << "the stop served that run only";
    EXPECT_EQ(RoundsDone(), 0);
    // The thread has ended, but the viewer's running flag is a separate state; the next press must
    // wait until it is cleared.
    ASSERT_TRUE(WaitDone());

    Press();
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(RoundsDone(), 6);
}

TEST_F(Calculate, ADirectionChangeMidRunIsTheOneThatStays)
{
    Open(1, 6);
    Press();
    ASSERT_TRUE(host.viewer->IsCalculationThreadAlive());
    // Sets the choice directly in the member that ApplyRatioDirection reads. Applying it has to
    // stop the worker first, and the document must keep the new value.
    host.viewer->m_ratioDirectionChannels = 1;
    host.viewer->ApplyRatioDirection();
    EXPECT_FALSE(host.viewer->IsCalculationThreadAlive());
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(doc.ratioDirection, 1);
}

TEST_F(Calculate, ARunGrowingWhileTheSeriesIsComputed)
{
    Open(1, 4);
    const int kAdded = 6;
    // Holds the growing thread back until the press is done, so the series starts with four
    // rounds.
    std::atomic<bool> go{false};
    std::atomic<int> added{0};
    // The round worker of a run: the record, its frames, then the main window's message.
    std::thread run([&] {
        while (!go)
            std::this_thread::yield();
        // With four rounds at the start this adds rounds 5 to 10. Round 5 gets the start time 4 *
        // 60 = 240.
        for (int r = spec.rounds + 1; r <= spec.rounds + kAdded; ++r) {
            {
                auto lists = doc.Lists();
                CRoundInfo round = lists->rounds[0];
                round.roundStartTime = (r - 1) * 60;
                lists->rounds.Add(round);
            }
            WriteRoundFrames(doc, spec, r);
            // Blocks until the interface thread has handled the update. The counter rises after
            // that, so a count of six means that all six updates reached the viewer.
            host.viewer->SendMessage(WM_TEVOK_EXPERIMENT_UPDATED, 0, 0);
            ++added;
        }
    });
    Press();
    go = true;
    const bool finished = ui::test::WaitUntil([&] { return added == kAdded && !host.viewer->m_calculationRunning; });
    // Joined before the assertion, because a failed ASSERT returns from the test and destroying a
    // joinable std::thread ends the whole program.
    run.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(host.viewer->m_roundCount, spec.rounds + kAdded);
    // How many rounds the first series reaches depends on timing, so just the upper limit of 10 is
    // checked; the press below must give exactly 10.
    EXPECT_LE(RoundsDone(), spec.rounds + kAdded);

    // Once the run rests, a press computes every round.
    host.viewer->UpdateCalculateButton();
    ASSERT_TRUE(Enabled());
    Press();
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(RoundsDone(), spec.rounds + kAdded);
    auto lists = doc.Lists();
    EXPECT_EQ(lists->ratioValues.GetSize(), spec.rounds + kAdded);
}

} // namespace
