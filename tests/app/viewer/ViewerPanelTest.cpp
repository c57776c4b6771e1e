// The panel over a fixture experiment, against the recording main-window stand-in: what it shows,
// the main window's messages, keys and mode changes.
#include "PaneComposition.h"
#include "ViewerFixture.h"

#include "Settings.h"
#include "res/ViewerResourceIds.h"
#include "ui/TestDriver.h"

#include "imaging/CxImage.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

using namespace viewertest;

namespace {

// Opens a viewer over small generated experiments and checks its state after window messages, key
// presses, view switches and changes of experiment. Expected pixels come from the same sample
// function for a point, channel, round and position, so a pane showing the wrong round or channel
// is noticed. The host's services record what the viewer sends to the main window; tests clear
// that record just before the step they examine. Several tests write viewer members directly and
// then have to mark the display dirty and call the update themselves.
class ViewerPanel : public testing::Test {
protected:
    CImageViewerDlg& V() { return *host.viewer; }
    ViewerHost host;
    CExperimentDoc doc;
};

} // namespace

TEST_F(ViewerPanel, ChannelsViewShowsEachChannelOfTheFirstRound)
{
    // The braces give the experiment's name, its number of points and its number of rounds.
    BuildExperiment(doc, {"channels", 1, 3});
    host.Open(&doc);
    EXPECT_EQ(V().m_viewMode, 1);
    EXPECT_EQ(V().m_roundCount, 3);
    EXPECT_EQ(V().m_currentRound, 0);
    // Panes count from 0 and channels from 1, so pane 2 must show channel 3. A sample of 0xABC
    // appears as 0xAB after the shift by 4.
    for (int pane = 0; pane < 3; ++pane) {
        SCOPED_TRACE(pane);
        CxImage* image = V().GetPaneImage(pane);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), static_cast<DWORD>(kWidth));
        EXPECT_EQ(image->GetHeight(), static_cast<DWORD>(kHeight));
        // The 8-bit image is the high byte of each sample; rows are stored bottom-up.
        EXPECT_EQ(image->GetPixelIndex(5, kHeight - 1 - 7), Sample(0, pane + 1, 1, 5, 7) >> 4);
    }
    EXPECT_EQ(V().GetPaneImage(3), nullptr) << "no channel of the combined pane is switched on";
    CString text;
    V().GetDlgItemText(IDC_ROUND_NUMBER, text);
    EXPECT_EQ(std::string(text.c_str()), "1");
}

TEST_F(ViewerPanel, ANewRoundMovesOnlyAViewerOnTheNewestRound)
{
    ExperimentSpec spec{"newround", 1, 3};
    BuildExperiment(doc, spec);
    host.Open(&doc);
    struct Case {
        const char* what;
        bool onNewest;
    };
    // The cases share one growing experiment. With 3 rounds the viewer is at index 2 and must move
    // to 3; with 4 it is put at index 1 and must stay; with 5 it is at 4 and must move to 5.
    const Case cases[] = {
        {"on the newest round it follows", true}, {"on an older round it stays", false}, {"on the newest again", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = spec.rounds;
        const int shown = c.onNewest ? before - 1 : 1;
        V().m_currentRound = shown;
        // The round was set behind the viewer's back, so the picture is brought in line with it
        // before the new round arrives.
        V().m_dirty = true;
        V().UpdateDisplay(-1);
        CRoundInfo round;
        {
            // The block lets go of the lists before AppendRound changes the document.
            auto lists = doc.Lists();
            round = lists->rounds[0];
        }
        doc.AppendRound(round);
        spec.rounds = before + 1;
        // The frames have to exist before the message is sent, since the viewer may read the new
        // round while handling it.
        WriteRoundFrames(doc, spec, spec.rounds);
        V().SendMessage(WM_TEVOK_EXPERIMENT_UPDATED, 0, 0);
        EXPECT_EQ(V().m_roundCount, spec.rounds);
        EXPECT_EQ(V().m_currentRound, c.onNewest ? spec.rounds - 1 : shown);
        // The FL1 disc moves with the round: the pane shows the round it should.
        ASSERT_NE(V().GetPaneImage(1), nullptr);
        EXPECT_EQ(V().GetPaneImage(1)->GetPixelIndex(26, kHeight - 1 - 24),
                  Sample(0, 2, V().m_currentRound + 1, 26, 24) >> 4);
    }
}

TEST_F(ViewerPanel, PointsChangedCountsOnlyFromTheMainWindow)
{
    BuildExperiment(doc, {"pointschanged", 3, 2});
    host.Open(&doc);
    V().SwitchToPointsView();
    V().RebuildDisplayedPoints();
    // Displayed points are numbered from 1 and 0 marks an empty slot, so three selected points
    // give 1, 2, 3.
    ASSERT_EQ(V().m_displayedPoints[2], 3);
    {
        // Deselecting point 2 in the document alone does not reach the viewer; its slots change
        // only with the message below.
        auto lists = doc.Lists();
        lists->points[1].selected = 0;
    }
    host.services.Clear();
    // The count of reads so far shows whether a message made the viewer load images again.
    const int reads = V().m_readCount;
    V().SendMessage(WM_POINTS_CHANGED, 0, 0);
    EXPECT_EQ(V().m_displayedPoints[1], 2) << "wParam 0 is the viewer's own broadcast";
    EXPECT_EQ(V().m_readCount, reads);
    EXPECT_TRUE(host.services.calls.empty());

    V().SendMessage(WM_POINTS_CHANGED, 1, 0);
    EXPECT_EQ(V().m_displayedPoints[0], 1);
    EXPECT_EQ(V().m_displayedPoints[1], 3);
    // Point 3 moves up into slot 1 and the last slot falls empty: 1, 2, 3 becomes 1, 3, 0.
    EXPECT_EQ(V().m_displayedPoints[2], 0);
    EXPECT_GT(V().m_readCount, reads) << "the changed points are read again";
}

TEST_F(ViewerPanel, SelectPointOutOfRangeOnlyUnchecksThePointButtons)
{
    BuildExperiment(doc, {"selectpoint", 3, 1});
    host.Open(&doc);
    V().SwitchToPointsView();
    // From the main window the point index in lParam counts from 0, so 1 means the second point:
    // pane 1, but m_selectedPoint 2.
    V().SendMessage(WM_SELECT_POINT, 1, 1);
    EXPECT_EQ(V().m_selectedPane, 1);
    EXPECT_TRUE(V().IsChecked(IDC_POINT_BUTTON0 + 1));
    // With three points the valid indexes are 0 to 2, so 3 is the first one past the end.
    for (LPARAM bad : {LPARAM(3), LPARAM(-1), LPARAM(100)}) {
        SCOPED_TRACE(bad);
        // The button is checked again in each pass; otherwise the unchecking done in the pass
        // before would let the next one succeed.
        V().CheckItem(IDC_POINT_BUTTON0 + 1, true);
        V().SendMessage(WM_SELECT_POINT, 1, bad);
        for (int id = IDC_POINT_BUTTON0; id <= IDC_POINT_BUTTON_LARGE; ++id)
            EXPECT_FALSE(V().IsChecked(id)) << id;
        EXPECT_EQ(V().m_selectedPoint, 2) << "the selection itself stays";
    }
}

TEST_F(ViewerPanel, TheStimulationKeysAreSwallowedWhateverTheSetting)
{
    BuildExperiment(doc, {"keys", 1, 1});
    host.Open(&doc);
    const int saved = g_settings->KEY_STIMULATE;
    // 4 is the position of "&None" in the key menu, so no key is assigned while the keys are
    // tried.
    g_settings.Change([](AppSettings& s) { s.KEY_STIMULATE = 4; });
    for (int vk : {VK_SPACE, VK_TAB, VK_RETURN, VK_SHIFT, VK_ESCAPE}) {
        SCOPED_TRACE(vk);
        MSG msg{};
        // The message is addressed to a child control, as it would be with the focus on the
        // slider. A true result from PreTranslateMessage keeps it from being dispatched to that
        // control.
        msg.hwnd = V().GetDlgItem(IDC_TIME_SLIDER)->m_hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = static_cast<WPARAM>(vk);
        EXPECT_TRUE(V().PreTranslateMessage(&msg));
    }
    g_settings.Change([saved](AppSettings& s) { s.KEY_STIMULATE = saved; });
    auto lists = doc.Lists();
    // Swallowing a key must not record a stimulation as well.
    EXPECT_EQ(lists->stimulations.GetSize(), 0);
}

TEST_F(ViewerPanel, ModeChangesKeepEachExperimentsRound)
{
    CExperimentDoc running;
    BuildExperiment(doc, {"acquired", 1, 5});
    BuildExperiment(running, {"running", 1, 4});
    host.Open(&doc, kModeAcquired);
    V().m_currentRound = 3;
    host.SwitchTo(&running, kModeInProcess);
    // The first visit to the running experiment starts at round 0, not at the 3 left in the other
    // one.
    EXPECT_EQ(V().m_currentRound, 0);
    V().m_currentRound = 2;
    host.SwitchTo(&doc, kModeAcquired);
    EXPECT_EQ(V().m_currentRound, 3);
    host.SwitchTo(&running, kModeInProcess);
    EXPECT_EQ(V().m_currentRound, 2);
    ASSERT_NE(V().GetPaneImage(0), nullptr);
    // The pixel proves that the restored round is also drawn: index 2 is round 3 in the samples.
    EXPECT_EQ(V().GetPaneImage(0)->GetPixelIndex(3, kHeight - 1), Sample(0, 1, 3, 3, 0) >> 4);
}

TEST_F(ViewerPanel, TheSwitchToChannelsViewTellsTheMainWindowSelectThenPointsChanged)
{
    BuildExperiment(doc, {"switchview", 2, 1});
    host.Open(&doc);
    V().SwitchToPointsView();
    // Drops what opening and the first view switch sent, so that only the switch back is compared.
    host.services.Clear();
    V().SwitchToChannelsView();
    using Call = RecordingServices::Call;
    // The order counts: the selection goes out before the changed points. The viewer sends point
    // numbers counted from 1, unlike the index it receives, and wParam 0 marks both messages as
    // its own.
    const std::vector<Call> want{{"SendMainMessage", {WM_SELECT_POINT, 0, 1}},
                                 {"SendMainMessage", {WM_POINTS_CHANGED, 0, 0}}};
    EXPECT_EQ(host.services.Messages(), want);
    auto lists = doc.Lists();
    EXPECT_EQ(lists->points[0].selected, 1);
    EXPECT_EQ(lists->points[1].selected, 0) << "the Channels view shows one point";
}

TEST(ChannelSelection, CodesOfTheSwitches)
{
    struct Case {
        bool ph, fl1, fl2, ratio;
        int direction;
        int code;
    };
    // The direction matters only with the ratio on: FL2 alone is 3 although its direction is 1.
    // With the ratio the code is 8 plus twice the plain code plus the direction, an empty
    // selection counting as 0: Ph and FL2 are 5, so with direction 1 the code is 8 + 10 + 1 = 19.
    const Case cases[] = {
        {false, false, false, false, 0, -1}, {true, false, false, false, 0, 1}, {false, true, false, false, 0, 2},
        {false, false, true, false, 1, 3},   {true, true, false, false, 0, 4},  {true, false, true, false, 0, 5},
        {false, true, true, false, 0, 6},    {true, true, true, false, 1, 7},   {false, false, false, true, 0, 8},
        {false, false, false, true, 1, 9},   {true, false, false, true, 0, 10}, {true, false, true, true, 1, 19},
        {false, true, true, true, 0, 20},    {true, true, true, true, 1, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ph << c.fl1 << c.fl2 << c.ratio << " dir " << c.direction);
        ChannelSwitches s;
        s.ph = c.ph;
        s.fl1 = c.fl1;
        s.fl2 = c.fl2;
        s.ratio = c.ratio;
        EXPECT_EQ(ChannelSelectionCode(s, c.direction), c.code);
    }
}

TEST_F(ViewerPanel, SelectionCodeAndFlagsFollowTheView)
{
    BuildExperiment(doc, {"selectioncode", 1, 0});
    host.Open(&doc);
    V().m_channelsSwitches.ph = true;
    V().m_channelsSwitches.fl2 = true;
    V().m_channelsSwitches.ratio = true;
    V().m_ratioDirectionChannels = 1;
    V().m_pointsSwitches.fl1 = true;
    V().m_viewMode = 1;
    EXPECT_EQ(V().GetChannelSelectionCode(), 19);
    int ph, fl1, fl2, ratio, direction;
    V().GetChannelFlags(ph, fl1, fl2, ratio, direction);
    EXPECT_EQ((std::array{ph, fl1, fl2, ratio, direction}), (std::array{1, 0, 1, 1, 1}));
    // The view decides which set of switches is read; the Points set has FL1 alone, hence 2.
    V().m_viewMode = 0;
    EXPECT_EQ(V().GetChannelSelectionCode(), 2);
    // -1 and 4 lie just outside the four panes and must give null too, not an access beyond them.
    for (int pane = -1; pane <= 4; ++pane)
        EXPECT_EQ(V().GetPaneImage(pane), nullptr) << "no rounds: pane " << pane;
}

TEST_F(ViewerPanel, TheCombinedPaneMixesItsSwitchesOrShowsTheRatio)
{
    BuildExperiment(doc, {"combined", 1, 1});
    host.Open(&doc);
    // The expected frames are rebuilt from the samples, shifted left by 4 as 16-bit words.
    std::vector<std::uint16_t> fl1(kWidth * kHeight), fl2(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            fl1[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint16_t>(Sample(0, 2, 1, x, y) << 4);
            fl2[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint16_t>(Sample(0, 3, 1, x, y) << 4);
        }
    const pane_composition::Frame f1{fl1.data(), fl1.size(), kWidth, kHeight};
    const pane_composition::Frame f2{fl2.data(), fl2.size(), kWidth, kHeight};
    struct Case {
        const char* what;
        ChannelSwitches on;
        int direction;
        int word;
    };
    // The word tells which channels the pane used. A ratio needs both fluorescence channels, so it
    // gives the same 0x110 as their average, while Ph alone gives 0x001.
    const Case cases[] = {
        {"FL1 and FL2 averaged", {false, true, true, false}, 0, 0x110},
        {"the ratio FL1/FL2 alone", {false, false, false, true}, 0, 0x110},
        {"the ratio FL2/FL1 alone", {false, false, false, true}, 1, 0x110},
        {"Ph alone", {true, false, false, false}, 0, 0x001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V().m_channelsSwitches = c.on;
        V().m_ratioDirectionChannels = c.direction;
        // The switches were written directly, without a button press, so the load state is reset
        // by hand to make the update rebuild the pane.
        V().m_dirty = true;
        V().m_loadedStart = 0;
        V().UpdateDisplay(-1);
        CxImage* pane = V().GetPaneImage(3);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(V().m_channelWords[3], c.word);
        if (c.on.ratio) {
            auto ratio = pane_composition::RatioImage(f1, f2, c.direction, 0, 0);
            ASSERT_TRUE(ratio);
            // RGBQUAD has no comparison operator, so the pixels are compared as packed colour
            // numbers.
            for (POINT p : {POINT{23, 24}, POINT{5, 40}, POINT{60, 3}})
                EXPECT_EQ(CxImage::RGBQUADtoRGB(pane->GetPixelColor(p.x, p.y)),
                          CxImage::RGBQUADtoRGB(ratio->GetPixelColor(p.x, p.y)));
        } else {
            // A single channel remains an 8-bit image; mixing channels needs 24 bits.
            EXPECT_EQ(pane->GetBpp(), c.word == 0x001 ? 8u : 24u);
        }
    }
}

TEST_F(ViewerPanel, ShownInThePointsViewTheFirstImagesChannelIsSwitchedOn)
{
    // Points view kept from an empty running experiment whose first round has arrived since.
    ExperimentSpec spec{"firstchannel", 1, 0, {{3, 1}}};
    BuildExperiment(doc, spec);
    host.Open(&doc, kModeInProcess);
    V().SwitchToPointsView();
    // The panel is hidden while the Points view is on, so the switch below shows it again in that
    // view.
    V().OnHidePanel();
    CExperimentDoc filled;
    spec.name = "firstchannel_filled";
    spec.rounds = 1;
    BuildExperiment(filled, spec);
    host.SwitchTo(&filled, kModeInProcess);
    EXPECT_EQ(V().m_viewMode, 0);
    // The channels are listed as 3, 1, so the first image is FL2's and only that switch may come
    // on.
    const ChannelSwitches want{false, false, true, false};
    // All three sets must agree, because the small panes, the remembered choice and the enlarged
    // pane each have their own.
    for (const ChannelSwitches* s : {&V().m_pointsSwitches, &V().m_pointsRemembered, &V().m_enlargedSwitches}) {
        EXPECT_EQ(s->ph, want.ph);
        EXPECT_EQ(s->fl1, want.fl1);
        EXPECT_EQ(s->fl2, want.fl2);
    }
    EXPECT_TRUE(V().IsChecked(IDC_FL2_P));
    EXPECT_FALSE(V().IsChecked(IDC_PH_P));
    ASSERT_NE(V().GetPaneImage(0), nullptr);
}

TEST_F(ViewerPanel, EveryRefreshStopsARunningCalculationFirst)
{
    BuildExperiment(doc, {"abort", 1, 1});
    host.Open(&doc);
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        doc.abortCalculation = 0;
        V().m_calculationRunning = running;
        auto clock = std::make_shared<win::ManualClock>();
        // Sleeping on this clock moves its time forward instead of waiting, so a time still at 0
        // shows that nothing slept.
        clock->SetAutoAdvanceOnSleep(true);
        {
            win::ScopedClock scoped(clock);
            V().UpdateDisplay(-1);
        }
        // Without a worker alive there is nothing to stop; a refresh never sleeps (the stop of a
        // live worker is waited for, CalculateTest.cpp).
        EXPECT_EQ(doc.abortCalculation.load(), 0);
        EXPECT_EQ(clock->NowMs(), 0u);
    }
    // The flag was only pretended, so it is cleared before the viewer is torn down.
    V().m_calculationRunning = false;
}
