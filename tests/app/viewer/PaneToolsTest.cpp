// The pane display tools on the viewer: which channel a tool acts on, what each tool changes in the
// display records, the real editors they open, the mixed-image curves and the Z focus graph button.
#include "ImageViewerTools.h"
#include "MixedToneCurveDlg.h"
#include "PanelHost.h"
#include "RoiImageWnd.h"
#include "ScreeningDlg.h"
#include "ToneCurveDlg.h"
#include "ViewerFixture.h"
#include "ViewerFrameSource.h"

#include "res/ViewerResourceIds.h"

#include "imaging/CxImage.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <vector>

using namespace viewertest;
using namespace viewer_tools;

namespace {

// The tone and display values a tool may change.
void ExpectSameDisplay(const TransformParam& a, const TransformParam& b)
{
    // Only the curve and the tint are compared. Saturation and screening are left out, so a test
    // that cares about them has to check them itself.
    EXPECT_EQ(a.Histogram, b.Histogram);
    EXPECT_EQ(a.HistogramLow, b.HistogramLow);
    EXPECT_EQ(a.HistogramHigh, b.HistogramHigh);
    EXPECT_EQ(a.HistogramMin, b.HistogramMin);
    EXPECT_EQ(a.HistogramMax, b.HistogramMax);
    EXPECT_EQ(a.Pseudo, b.Pseudo);
}

// Tests the choice of channel as plain functions, without a viewer. A result of 0 means that the
// pane has no single channel for the tool to act on.
TEST(PaneToolChannel, FollowsTheViewThePaneAndWhatItShows)
{
    struct Case {
        const char* name;
        bool channelsView;
        int pane;
        ChannelSwitches switches;
        PaneContents shown;
        int tone;
        int fluorescence;
    };
    // The order is Ph, FL1, FL2, ratio, as in the switches. This value holds all three channels
    // and no ratio image.
    const PaneContents all{true, true, true, false};
    const Case cases[] = {
        {"channels Ph pane", true, 0, {true, true, true, false}, all, 1, 0},
        {"channels FL1 pane", true, 1, {false, false, false, false}, all, 2, 2},
        {"channels FL2 pane", true, 2, {true, true, true, true}, all, 3, 3},
        {"combined, FL1 alone", true, 3, {false, true, false, false}, all, 2, 2},
        {"combined, Ph alone", true, 3, {true, false, false, false}, all, 1, 0},
        {"combined, Ph and FL1", true, 3, {true, true, false, false}, all, 0, 0},
        {"combined, FL2 with ratio", true, 3, {false, false, true, true}, all, 0, 0},
        {"points, FL2 alone", false, 2, {false, false, true, false}, all, 3, 3},
        {"points, Ph alone", false, 0, {true, false, false, false}, all, 1, 0},
        {"points, Ph switched but not held", false, 1, {true, true, false, false}, {false, true, true, false}, 2, 2},
        {"points, two shown", false, 1, {true, true, false, false}, all, 0, 0},
        {"points, ratio shown", false, 0, {false, true, false, true}, {true, true, true, true}, 0, 0},
        {"points, ratio switched without image", false, 0, {false, true, false, true}, all, 2, 2},
        {"points, nothing held", false, 3, {false, true, false, false}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the channels view panes 0 to 2 keep their own channel whatever the switches say, and
        // pane 3 follows the switches. In the points view a switch counts only if the pane holds
        // that image: FL1 with a ratio switched on but not held still gives 2.
        const int tone = ToneToolChannel(c.channelsView, c.pane, c.switches, c.shown);
        EXPECT_EQ(tone, c.tone);
        // The fluorescence tools use the tone channel when it is 2 or 3. Ph, which is 1, becomes
        // 0, so those tools have nothing to act on there.
        EXPECT_EQ(FluorescenceToolChannel(tone), c.fluorescence);
    }
}

// Frames made in memory, each channel at its own size and sample count.
class SizedFrameSource : public ViewerFrameSource {
public:
    // The sample count is kept apart from the width and height, so a test can make a frame that
    // delivers fewer samples than its size claims. The defaults describe a complete, uniform
    // frame.
    struct Channel {
        int width = kWidth;
        int height = kHeight;
        std::size_t count = std::size_t(kWidth) * kHeight;
        std::uint16_t value = 1000;
    };
    Channel channels[3];
    // Ignores which block is asked for and refills all three channels from the current settings. A
    // change to the settings therefore reaches the samples only at the next read.
    void ReadBlock(CExperimentDoc*, int, int, int, int) override
    {
        for (int c = 0; c < 3; ++c)
            m_frames[c].assign(channels[c].count, channels[c].value);
    }
    // Channels count from 1; a channel out of range or without samples gives an empty frame. The
    // result points into m_frames and is good only until the next ReadBlock or Free. Its size is
    // taken from the settings as they are now, not as they were at the last read.
    pane_composition::Frame FrameOf(int, int channel) override
    {
        if (channel < 1 || channel > 3 || m_frames[channel - 1].empty())
            return {};
        const Channel& c = channels[channel - 1];
        return {m_frames[channel - 1].data(), m_frames[channel - 1].size(), c.width, c.height};
    }
    void Free() override
    {
        for (auto& f : m_frames)
            f.clear();
    }

private:
    std::vector<std::uint16_t> m_frames[3];
};

class PaneTools : public testing::Test {
protected:
    // Replaces the name in the spec with the running test's name, which is why callers can leave
    // it empty. The view mode is checked because the tests address panes by adding 0, 1, 2 or 3 to
    // a tool, and that stands for Ph, FL1, FL2 and the combined pane.
    void Open(ExperimentSpec spec = {})
    {
        spec.name = testing::UnitTest::GetInstance()->current_test_info()->name();
        BuildExperiment(doc, spec);
        host.Open(&doc);
        ASSERT_EQ(V().m_viewMode, 1);
    }
    CImageViewerDlg& V() { return *host.viewer; }
    // Sends the command that a click would cause, with the button's handle. The message by itself
    // does not change the button's check mark, so any mark seen later was set by the viewer.
    void Press(int id)
    {
        CWnd* button = V().GetDlgItem(id);
        ASSERT_NE(button, nullptr) << id;
        V().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
    }
    // Channels view with FL1 and FL2 on and Ph off: the mix FL1+FL2.
    void MixFl1AndFl2()
    {
        // A reference to the live switches, not a copy. The buttons toggle, so each is pressed
        // only when its switch is not yet as wanted.
        const ChannelSwitches& s = V().m_channelsSwitches;
        if (s.ph)
            Press(IDC_PH_C);
        if (!s.fl1)
            Press(IDC_FL1_C);
        if (!s.fl2)
            Press(IDC_FL2_C);
        ASSERT_EQ(V().GetMixChannelCode(), 6);
    }
    // The point's display record of a channel on objective 1.
    TransformParam Record(int channel, bool mixed = false)
    {
        // Finds the record by objective and filter, so it does not depend on the order of the
        // conditions, and returns a copy. With mixed set it reads the curve used in the mixed
        // image, which is stored apart from the single channel's.
        auto lists = doc.Lists();
        const CPointInfo& info = lists->points[0];
        for (int i = 0; i < info.conditions.GetSize(); ++i)
            if (info.conditions[i].objective == 1 && info.conditions[i].filter == channel)
                return mixed ? info.mixTones[i] : info.tones[i];
        // The fatal assertions cannot be used in a function that returns a value, so the failure
        // is recorded and a default record returned.
        ADD_FAILURE() << "no record of channel " << channel;
        return {};
    }
    void UseFrames(std::unique_ptr<SizedFrameSource> source)
    {
        // The plain pointer is taken before the move, which leaves the unique_ptr empty. The
        // viewer owns the source from then on, and m_source is only for changing its settings.
        m_source = source.get();
        V().m_frameSource = std::move(source);
        // The viewer has already loaded a range from the former source. Forgetting it makes the
        // update below read from the new one.
        V().ClearLoadedRange();
        V().UpdateDisplay(-1);
    }

    ViewerHost host;
    CExperimentDoc doc;
    SizedFrameSource* m_source = nullptr;
};

TEST_F(PaneTools, AutoAdjustmentOnAFlatImageShowsTheCurveOnUnchanged)
{
    Open();
    // Every sample is 1000, so the darkest and brightest levels are the same and there is no range
    // to stretch. The tool must still switch the curve on, with the full limits 0 to 255.
    UseFrames(std::make_unique<SizedFrameSource>());
    ASSERT_TRUE(V().IsPaneImageValid(1));
    // Catches any message box, so the test can show at its end that none appeared.
    ui::ScopedTestAnswerer answers;
    Press(IDC_TOOL_AUTO + 1);
    const TransformParam fl1 = Record(2);
    EXPECT_EQ(fl1.Histogram, 1);
    EXPECT_EQ(fl1.HistogramLow, 0);
    EXPECT_EQ(fl1.HistogramHigh, 255);
    EXPECT_EQ(fl1.HistogramMin, 0);
    EXPECT_EQ(fl1.HistogramMax, 255);
    EXPECT_TRUE(V().IsChecked(IDC_TOOL_MANUAL + 1));
    // The tool was pressed for pane 1, so the record of FL2 must stay as it was.
    EXPECT_EQ(Record(3).Histogram, 0);

    Press(IDC_TOOL_NONE + 1);
    EXPECT_EQ(Record(2).Histogram, 0);
    EXPECT_FALSE(V().IsChecked(IDC_TOOL_MANUAL + 1));
    EXPECT_TRUE(answers->MessageTexts().empty());
}

TEST_F(PaneTools, TwoStateToolsPressedTwiceRestoreTheRecord)
{
    Open();
    struct Case {
        int id;
        // A pointer to the member lets one loop check both tools, each on its own field.
        std::int32_t TransformParam::*field;
    };
    const Case cases[] = {
        {IDC_TOOL_SATURATION + 2, &TransformParam::Saturation},
        {IDC_TOOL_PSEUDO + 2, &TransformParam::Pseudo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::int32_t before = Record(3).*c.field;
        Press(c.id);
        // The expected value is the opposite of what the record held at the start, so the test
        // does not depend on the defaults of the experiment.
        EXPECT_EQ(Record(3).*c.field, before == 1 ? 0 : 1);
        EXPECT_EQ(V().IsChecked(c.id), before != 1);
        Press(c.id);
        EXPECT_EQ(Record(3).*c.field, before);
        EXPECT_EQ(V().IsChecked(c.id), before == 1);
    }
}

TEST_F(PaneTools, FluorescenceToolsLeavePhAlone)
{
    Open();
    const TransformParam ph = Record(1);
    // The ids without an offset belong to the Ph pane, where these tools have no channel to act
    // on.
    for (int id : {IDC_TOOL_SATURATION, IDC_TOOL_PSEUDO}) {
        SCOPED_TRACE(id);
        Press(id);
        EXPECT_EQ(Record(1).Saturation, ph.Saturation);
        EXPECT_EQ(Record(1).Pseudo, ph.Pseudo);
    }
}

TEST_F(PaneTools, ManualAdjustmentOpensTheToneCurveDialogAtTheCodesFrameSize)
{
    struct Case {
        int code;
        int threshold;
        CSize frame;
    };
    // Code 2 goes with a 1600 x 1200 frame and level 247, code 5 with 1280 x 960 and level 255.
    // The dialog must use the frame of the code, not the size of the small test image.
    for (const Case& c : {Case{2, 247, {1600, 1200}}, Case{5, 255, {1280, 960}}}) {
        SCOPED_TRACE(c.code);
        // Each code gets its own viewer and document, so nothing loaded for the first case can
        // affect the second.
        ViewerHost local;
        CExperimentDoc localDoc;
        ExperimentSpec spec;
        spec.name = "manual" + std::to_string(c.code);
        spec.resolution = c.code;
        BuildExperiment(localDoc, spec);
        local.Open(&localDoc);
        CImageViewerDlg& v = *local.viewer;
        ASSERT_TRUE(v.IsPaneImageValid(1));

        std::string caption;
        CSize frame;
        // Set up before the button is pressed, because the command does not return until the
        // dialog has closed. The cast to the dialog's class also proves that the right dialog
        // opened.
        panelstest::ActInModalLoop([&] {
            auto* dlg = dynamic_cast<CToneCurveDlg*>(CWnd::GetActiveWindow());
            ASSERT_NE(dlg, nullptr);
            CString text;
            dlg->GetWindowText(text);
            caption = text;
            // Copied while the dialog is open; the preview is not available to the checks that
            // follow.
            frame = dlg->Preview()->m_frameSize;
            dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        CWnd* button = v.GetDlgItem(IDC_TOOL_MANUAL + 1);
        // A real click would change the check mark before the command arrives, but a sent message
        // does not. Setting it here lets the test see that the viewer takes it back after a
        // cancel.
        v.CheckDlgButton(IDC_TOOL_MANUAL + 1, BST_CHECKED);
        v.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TOOL_MANUAL + 1, BN_CLICKED),
                      reinterpret_cast<LPARAM>(button->m_hWnd));
        EXPECT_EQ(caption, "Tone curve correction");
        EXPECT_EQ(frame, c.frame);
        auto lists = localDoc.Lists();
        const TransformParam& fl1 = lists->points[0].tones[1];
        EXPECT_EQ(fl1.SaturationThreshold, c.threshold);
        // Cancel: the record and its button as they were.
        EXPECT_EQ(fl1.Histogram, 0);
        EXPECT_FALSE(v.IsChecked(IDC_TOOL_MANUAL + 1));
    }
}

TEST_F(PaneTools, ManualAdjustmentTakesTheCurveOnChange)
{
    Open();
    panelstest::ActInModalLoop([&] {
        auto* dlg = dynamic_cast<CToneCurveDlg*>(CWnd::GetActiveWindow());
        ASSERT_NE(dlg, nullptr);
        // The five values are written straight into the dialog's record and differ from those of
        // an unchanged curve, so each check below shows that the value was carried over by OK.
        dlg->m_param.Histogram = 1;
        dlg->m_param.HistogramLow = 40;
        dlg->m_param.HistogramHigh = 180;
        dlg->m_param.HistogramMin = 10;
        dlg->m_param.HistogramMax = 240;
        dlg->SendMessage(WM_COMMAND, IDOK, 0);
    });
    Press(IDC_TOOL_MANUAL + 2);
    const TransformParam fl2 = Record(3);
    EXPECT_EQ(fl2.Histogram, 1);
    EXPECT_EQ(fl2.HistogramLow, 40);
    EXPECT_EQ(fl2.HistogramHigh, 180);
    EXPECT_EQ(fl2.HistogramMin, 10);
    EXPECT_EQ(fl2.HistogramMax, 240);
    EXPECT_TRUE(V().IsChecked(IDC_TOOL_MANUAL + 2));
}

TEST_F(PaneTools, ScreeningOpensTheDialogForThePointAndTakesTheBandOnChange)
{
    Open();
    // Starts at a value that differs from the expected 0, so the check fails if the dialog did not
    // open.
    int context = -2;
    panelstest::ActInModalLoop([&] {
        auto* dlg = dynamic_cast<CIntensityScreeningDlg*>(CWnd::GetActiveWindow());
        ASSERT_NE(dlg, nullptr);
        context = dlg->m_nContext;
        dlg->m_param.Screening = 1;
        dlg->m_param.ScreeningLow = 30;
        dlg->m_param.ScreeningHigh = 90;
        dlg->SendMessage(WM_COMMAND, IDOK, 0);
    });
    Press(IDC_TOOL_SCREENING + 1);
    EXPECT_EQ(context, 0);
    const TransformParam fl1 = Record(2);
    EXPECT_EQ(fl1.Screening, 1);
    EXPECT_EQ(fl1.ScreeningLow, 30);
    EXPECT_EQ(fl1.ScreeningHigh, 90);
}

TEST_F(PaneTools, MixedManualAdjustmentOfFl1AndFl2ChangesThoseAndRecordsTheRound)
{
    Open({"", 1, 3});
    MixFl1AndFl2();
    // Selects the second round, so that the recorded round can be told from a default.
    V().m_currentRound = 1;
    const TransformParam ph = Record(1, true);
    // Starts as true, the opposite of what is expected, so the check also fails if the action
    // never ran.
    bool phShown = true;
    panelstest::ActInModalLoop([&] {
        auto* dlg = dynamic_cast<CChannelToneCurveDlg*>(CWnd::GetActiveWindow());
        ASSERT_NE(dlg, nullptr);
        phShown = dlg->ChannelImage(1) != nullptr;
        // Only one limit is changed in each channel and the curve is not switched on here. The
        // value 1 expected for Histogram comes from the dialog, which opens a channel with its
        // curve applied.
        dlg->ChannelParam(2).HistogramLow = 21;
        dlg->ChannelParam(3).HistogramHigh = 201;
        dlg->SendMessage(WM_COMMAND, IDOK, 0);
    });
    Press(IDC_TOOL_MIX_MANUAL[3]);
    EXPECT_FALSE(phShown);
    EXPECT_EQ(Record(2, true).Histogram, 1);
    EXPECT_EQ(Record(2, true).HistogramLow, 21);
    EXPECT_EQ(Record(3, true).Histogram, 1);
    EXPECT_EQ(Record(3, true).HistogramHigh, 201);
    // Ph is not part of this mix, so OK must leave its mixed record alone.
    ExpectSameDisplay(Record(1, true), ph);
    auto lists = doc.Lists();
    // The viewer counts rounds from 0, the record from 1, so round index 1 is stored as 2.
    EXPECT_EQ(lists->points[0].mixRound[0], 2);
}

TEST_F(PaneTools, MixedManualAdjustmentHandsEachFrameAtItsDeliveredSize)
{
    Open();
    UseFrames(std::make_unique<SizedFrameSource>());
    MixFl1AndFl2();
    // Read again for the dialog: FL1 smaller than the record says; FL2 claims the full size but
    // delivers half the samples.
    m_source->channels[1] = {kWidth / 2, kHeight / 2, std::size_t(kWidth / 2) * (kHeight / 2), 900};
    // The claim is 64 x 48 = 3072 samples, but only 1536 are delivered.
    m_source->channels[2] = {kWidth, kHeight, std::size_t(kWidth) * kHeight / 2, 700};
    const TransformParam fl2 = Record(3, true);
    CSize fl1Size;
    bool fl2Shown = true;
    panelstest::ActInModalLoop([&] {
        auto* dlg = dynamic_cast<CChannelToneCurveDlg*>(CWnd::GetActiveWindow());
        ASSERT_NE(dlg, nullptr);
        if (const CxImage* image = dlg->ChannelImage(2))
            fl1Size = CSize(static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight()));
        fl2Shown = dlg->ChannelImage(3) != nullptr;
        dlg->SendMessage(WM_COMMAND, IDOK, 0);
    });
    Press(IDC_TOOL_MIX_MANUAL[3]);
    EXPECT_EQ(fl1Size, CSize(kWidth / 2, kHeight / 2));
    EXPECT_FALSE(fl2Shown);
    // The refused frame's channel was not edited: its record stays.
    ExpectSameDisplay(Record(3, true), fl2);
    // FL1 was accepted at its smaller size, so OK switches its curve on although FL2 was refused
    // in the same dialog.
    EXPECT_EQ(Record(2, true).Histogram, 1);
}

TEST_F(PaneTools, ZFocusGraphAsksTheMainWindowForTheDisplayedPoint)
{
    Open({"", 2, 2});
    // Drops the calls made while opening, so the count of one below belongs to the button alone.
    host.services.Clear();
    ui::ScopedTestAnswerer answers;
    Press(IDC_Z_FOCUS_GRAPH);
    const auto calls = host.services.CallsOf("ShowFocusGraph");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<long long>{kFocusGraphShow, 1, 1}));
    EXPECT_TRUE(answers->MessageTexts().empty());
}

} // namespace
