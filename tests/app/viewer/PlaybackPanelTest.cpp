// Playback on the panel: its buttons, real window timers on a manual clock, the slider and the
// go-to-time message; and the pane tools, which ask nothing.
#include "ViewerFixture.h"

#include "res/ViewerResourceIds.h"

#include "ui/DialogService.h"
#include "ui/TestDriver.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

using namespace viewertest;

namespace {

// Drives playback through a real viewer window: button presses arrive as WM_COMMAND, time passes
// when a test advances the manual clock, and results are read back from the round, the slider, the
// cursor and the range markers. SetUp builds a thirty-round experiment and opens it in the host,
// so a test starts at round 0. Press only sends the command; Run then moves the clock and flushes
// the queue, and a timer tick takes effect there.
class PlaybackPanel : public testing::Test {
protected:
    void SetUp() override
    {
        spec.name = testing::UnitTest::GetInstance()->current_test_info()->name();
        spec.rounds = 30;
        spec.framesFor = 2;
        BuildExperiment(doc, spec);
        host.Open(&doc);
    }
    void Press(int id)
    {
        CWnd* button = host.viewer->GetDlgItem(id);
        // The assertion leaves Press alone, not the calling test, which goes on with the failure
        // recorded.
        ASSERT_NE(button, nullptr) << id;
        host.viewer->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
    }
    // Lets the clock run one period and the queue deliver what fell due.
    void Run(int ms)
    {
        clock->Advance(static_cast<std::uint64_t>(ms));
        ui::test::Flush();
    }
    int Round() const { return host.viewer->m_currentRound; }
    int SliderPos() const { return static_cast<CSliderCtrl*>(host.viewer->GetDlgItem(IDC_TIME_SLIDER))->GetPos(); }

    std::shared_ptr<win::ManualClock> clock = std::make_shared<win::ManualClock>();
    // Has to stand after the clock and before the host: members are built in this order, so the
    // manual clock is in place before the viewer exists and outlives it.
    win::ScopedClock scoped{clock};
    ExperimentSpec spec;
    CExperimentDoc doc;
    ViewerHost host;
};

TEST_F(PlaybackPanel, ButtonsDriveTheTimersAndEveryTickFollowsWithSliderAndCursor)
{
    Press(IDC_PLAY);
    ASSERT_EQ(host.viewer->m_playback->m_timer, IDT_VIEWER_PLAY);
    Run(199);
    EXPECT_EQ(Round(), 0) << "no tick before its period";
    // Play ticks every 200 ms, so the first round comes exactly with this last millisecond.
    Run(1);
    EXPECT_EQ(Round(), 1);
    Run(200);
    EXPECT_EQ(Round(), 2);
    EXPECT_EQ(SliderPos(), 2);
    ASSERT_TRUE(host.viewer->m_timeCursor);
    EXPECT_EQ(host.viewer->m_timeCursor->m_sliderPos, 2);

    Press(IDC_PLAY_PAUSE);
    Run(1000);
    EXPECT_EQ(Round(), 2);
    Press(IDC_PLAY_PAUSE);
    Run(200);
    EXPECT_EQ(Round(), 3);

    // ">" at its slowest period: nothing for 999 ms.
    Press(IDC_PLAY_SLOW);
    Press(IDC_PLAY_SLOW);
    Press(IDC_PLAY_SLOW);
    EXPECT_EQ(host.viewer->m_playback->m_interval, 1000);
    Run(999);
    EXPECT_EQ(Round(), 3);
    Run(1);
    EXPECT_EQ(Round(), 4);

    // The stop message ends it; go-to-time moves there.
    host.viewer->SendMessage(WM_TEVOK_STOP_PLAYBACK, 0, 0);
    Run(2000);
    EXPECT_EQ(Round(), 4);
    host.viewer->SendMessage(WM_TEVOK_GOTO_TIME, 17, 0);
    EXPECT_EQ(Round(), 17);
    EXPECT_EQ(SliderPos(), 17);
    CString text;
    host.viewer->GetDlgItemText(IDC_ROUND_NUMBER, text);
    // The round index counts from 0 and the text from 1, so index 17 reads 18.
    EXPECT_EQ(std::string(text.c_str()), "18");
}

TEST_F(PlaybackPanel, LoopShowsItsMarkersAndIgnoresGoToTime)
{
    host.viewer->SendMessage(WM_TEVOK_GOTO_TIME, 10, 0);
    Press(IDC_PLAY_AB);
    ASSERT_TRUE(host.viewer->m_rangeMarkers[0] && host.viewer->m_rangeMarkers[1]);
    EXPECT_TRUE(host.viewer->m_rangeMarkers[1]->m_suppressB);
    for (int i = 0; i < 4; ++i)
        Run(200);
    ASSERT_EQ(Round(), 14);
    Press(IDC_PLAY_AB);
    ASSERT_TRUE(host.viewer->m_rangeMarkers[0] && host.viewer->m_rangeMarkers[1]);
    EXPECT_FALSE(host.viewer->m_rangeMarkers[1]->m_suppressB);
    CRect bar;
    host.viewer->m_rangeMarkers[0]->GetWindowRect(bar);
    // In integers 40700 / 29 is 1403, so the right end is 1403 * 14 / 100 + 10 = 206, the left end
    // 1403 * 10 / 100 + 2 = 142, and the bar is 64 wide. The order of the divisions matters, as
    // each one truncates.
    EXPECT_EQ(bar.Width(), 40700 / 29 * 14 / 100 + 10 - (40700 / 29 * 10 / 100 + 2));
    host.viewer->SendMessage(WM_TEVOK_GOTO_TIME, 25, 0);
    EXPECT_GE(Round(), 10);
    EXPECT_LE(Round(), 14);
    Press(IDC_PLAY_AB);
    EXPECT_FALSE(host.viewer->m_rangeMarkers[0]);
    EXPECT_EQ(host.viewer->m_playback->m_timer, 0u);
}

TEST_F(PlaybackPanel, PaneToolsAndTheFocusGraphAskNothing)
{
    ui::ScopedTestAnswerer answers;
    for (int id : {IDC_TOOL_SCALE, IDC_TOOL_AUTO + 2, IDC_TOOL_NONE + 1, IDC_TOOL_SATURATION, IDC_TOOL_PSEUDO,
                   IDC_Z_FOCUS_GRAPH}) {
        SCOPED_TRACE(id);
        answers->Clear();
        Press(id);
        EXPECT_TRUE(answers->MessageTexts().empty());
    }
}

} // namespace
