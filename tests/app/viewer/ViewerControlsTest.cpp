// The viewer's view, zoom, ratio-direction, spread and Z-stack controls on the panel, with the
// panels' real ratio setting dialog run through the viewer's dialog seam.
#include "ViewerFixture.h"

#include "PanelHost.h"
#include "Settings.h"
#include "ViewerDialogRunner.h"
#include "ViewerZoom.h"

#include "res/DialogResourceIds.h"
#include "res/ViewerResourceIds.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

using namespace viewertest;

namespace {

// The real dialogs, with the runs counted.
class CountingDialogs : public ViewerDialogRunner {
public:
    // Zero after a press means the dialog was never started, which the outcome of a cancelled run
    // could not tell.
    int ratioRuns = 0;
    bool RunRatioSetting(CWnd* parent, RatioSettingViewer& viewer, int& direction) override
    {
        // Counted before the base call, which blocks until the dialog closes, so a run counts
        // whatever it returns.
        ++ratioRuns;
        return ViewerDialogRunner::RunRatioSetting(parent, viewer, direction);
    }
};

class ViewerControls : public testing::Test {
protected:
    // The name in the spec is overwritten with the running test's name, so callers may leave it
    // empty. The counting dialogs are attached after the viewer opens and serve the presses that
    // follow. Whatever a test needs in the document at opening has to be set before this call.
    void Open(ExperimentSpec spec)
    {
        spec.name = testing::UnitTest::GetInstance()->current_test_info()->name();
        BuildExperiment(doc, spec);
        host.Open(&doc);
        V().m_pDialogs = &dialogs;
    }
    CImageViewerDlg& V() { return *host.viewer; }
    // Sends the click to the panel itself, so the handler has finished when this returns, and a
    // disabled button would be pressed just the same. A missing button ends only this helper; the
    // test goes on.
    void Press(int id)
    {
        CWnd* button = V().GetDlgItem(id);
        ASSERT_NE(button, nullptr) << id;
        V().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
    }
    std::string Text(int id)
    {
        CString text;
        V().GetDlgItemText(id, text);
        return text;
    }

    CountingDialogs dialogs;
    ViewerHost host;
    CExperimentDoc doc;
};

TEST(ViewerZoomShortList, EveryShortValueMapsToItsEntryInTheFullList)
{
    for (int code = 0; code <= 5; ++code)
        for (bool enlarged : {false, true}) {
            SCOPED_TRACE(testing::Message() << "code " << code << (enlarged ? " enlarged" : " four panes"));
            const std::vector<int> values = viewer_zoom::ShortList(code, enlarged);
            // Position 0 of the short list is fit, which has no entry in the full list. The values
            // therefore start at position 1, hence k + 1 below.
            EXPECT_EQ(viewer_zoom::ShortListIndex(code, enlarged, 0), -1);
            for (std::size_t k = 0; k < values.size(); ++k) {
                const int index = viewer_zoom::ShortListIndex(code, enlarged, static_cast<int>(k + 1));
                // Fatal, so that a failed mapping of -1 is not passed on to ListPercent.
                ASSERT_GE(index, 0) << values[k];
                EXPECT_EQ(viewer_zoom::ListPercent(code, enlarged, index), values[k]);
            }
        }
    // The enlarged list of code 2 starts at 45: 50 is its second entry.
    EXPECT_EQ(viewer_zoom::ShortListIndex(2, true, 1), 1);
}

TEST_F(ViewerControls, MinusAndPlusStepThroughTheListAndFit)
{
    Open({});
    const int last = viewer_zoom::ListLength(V().m_shownResolution, false) - 1;
    struct Step {
        const char* name;
        int from;
        int button;
        int expected;
        // False where the press leaves the zoom unapplied. The index is set by hand before each
        // press, so the combo and the relative zoom then still belong to the step before and are
        // not compared.
        bool applied = true;
    } steps[] = {
        {"- at fit does nothing", -1, IDC_ZOOM_MINUS, -1},
        {"+ at fit goes to the first entry", -1, IDC_ZOOM_PLUS, 0},
        {"- at the first entry goes to fit", 0, IDC_ZOOM_MINUS, -1},
        {"+ steps up", 3, IDC_ZOOM_PLUS, 4},
        {"- steps down", 3, IDC_ZOOM_MINUS, 2},
        {"+ at the last entry does nothing", last, IDC_ZOOM_PLUS, last, false},
    };
    auto* combo = static_cast<CComboBox*>(V().GetDlgItem(IDC_ZOOM_COMBO));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Set behind the combo's back: the buttons have to step from m_zoomIndex, not from the
        // combo's selection.
        V().m_zoomIndex = s.from;
        Press(s.button);
        EXPECT_EQ(V().m_zoomIndex, s.expected);
        if (!s.applied)
            continue;
        // Index -1 stands for fit and has no entry in the list, so its percentage comes from the
        // viewer.
        const int percent =
            s.expected < 0 ? V().FitPercent() : viewer_zoom::ListPercent(V().m_shownResolution, false, s.expected);
        EXPECT_EQ(V().m_relativeZoom, viewer_zoom::RelativeZoom(percent, V().FitPercent()));
        // Fit takes the combo's first place, which shifts the list by one: index -1 is selection
        // 0, index 4 is selection 5.
        EXPECT_EQ(combo->GetCurSel(), s.expected + 1);
    }
}

TEST_F(ViewerControls, TheDropDownOffersTheShortListAndAChoiceMapsToTheFullList)
{
    Open({});
    auto* combo = static_cast<CComboBox*>(V().GetDlgItem(IDC_ZOOM_COMBO));
    // Taken before the drop-down opens, because opening it swaps the items for the short list.
    const int fullCount = combo->GetCount();
    ui::test::DropDown(combo->m_hWnd, true);
    ui::test::Flush();
    ASSERT_EQ(combo->GetCount(), 6) << "fit and 75, 100, 150, 200, 400";
    CString text;
    // Fit is item 0 and 75 is item 1, so 100 is item 2.
    combo->GetLBText(2, text);
    EXPECT_NE(text.find("100"), std::string::npos) << text;
    ui::test::ChooseComboItem(combo->m_hWnd, 2);
    ui::test::Flush();
    // Compared as a percentage, since the place of 100 in the full list depends on the shown
    // resolution. Position 2 of the short list must have been translated, not stored as it is.
    EXPECT_EQ(viewer_zoom::ListPercent(V().m_shownResolution, false, V().m_zoomIndex), 100);
    EXPECT_FALSE(V().m_zoomShortList);
    EXPECT_EQ(combo->GetCount(), fullCount) << "back to the full list";
    EXPECT_EQ(combo->GetCurSel(), V().m_zoomIndex + 1);
}

TEST_F(ViewerControls, TheRatioDirectionRunsTheRatioDialogButNotDuringPlayback)
{
    Open({"", 1, 6});
    doc.filterSettings.name[1] = "GFP";
    doc.filterSettings.name[2] = "RFP";
    // The names were changed after the panel opened, so the button captions have to be rebuilt to
    // show them.
    V().UpdateChannelButtons();
    ASSERT_EQ(V().m_viewMode, 1);
    ASSERT_EQ(Text(IDC_RATIO_DIR_C), "GFP/RFP");

    Press(IDC_PLAY);
    ASSERT_TRUE(V().m_playback->IsPlaying());
    Press(IDC_RATIO_DIR_C);
    EXPECT_EQ(dialogs.ratioRuns, 0) << "no dialog while a playback runs unpaused";
    Press(IDC_PLAY_PAUSE);
    ASSERT_FALSE(V().m_playback->IsPlaying());

    std::string caption;
    // Queued before the press, because the press does not return until the dialog has closed; the
    // steps run inside the dialog's own message loop.
    panelstest::ActInModalLoop([&] {
        ui::test::Flush();
        CWnd* dlg = CWnd::GetActiveWindow();
        ASSERT_NE(dlg, nullptr);
        CString title;
        dlg->GetWindowText(title);
        caption = title;
        ui::test::ChooseComboItem(dlg->GetDlgItem(IDC_RATIO_DIRECTION)->m_hWnd, 1);
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Press(IDC_RATIO_DIR_C);
    // Exactly one: the press during playback added none.
    EXPECT_EQ(dialogs.ratioRuns, 1);
    EXPECT_EQ(caption, "Ratio Setting");
    // One choice in the dialog sets the direction for both layouts, the four panes and the
    // enlarged one.
    EXPECT_EQ(V().m_ratioDirectionChannels, 1);
    EXPECT_EQ(V().m_ratioDirectionEnlarged, 1);
    EXPECT_EQ(Text(IDC_RATIO_DIR_C), "RFP/GFP");
}

TEST_F(ViewerControls, SpreadOfPaneTwoSelectsItsPointAndReduceHandsBackTheDisplayScale)
{
    Open({"", 4, 2, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}});
    Press(IDC_VIEW_POINTS);
    ASSERT_EQ(V().m_viewMode, 0);
    EXPECT_TRUE(V().m_pointsRemembered.ph && V().m_pointsRemembered.fl1 && V().m_pointsRemembered.fl2);
    ASSERT_TRUE(V().IsPaneImageValid(2));
    // Drops what opening and switching the view sent, so the last message below comes from the
    // spread.
    host.services.Clear();
    Press(IDC_SPREAD0 + 2);
    EXPECT_EQ(V().m_enlargedPane, 2);
    EXPECT_EQ(V().m_enlargedChannel, 3);
    const auto messages = host.services.Messages();
    ASSERT_FALSE(messages.empty());
    // Panes count from 0 and points from 1: pane 2 selects point 3.
    EXPECT_EQ(messages.back().args, (std::vector<long long>{WM_SELECT_POINT, 0, 3}));

    Press(IDC_SPREAD0 + 1);
    EXPECT_EQ(V().m_enlargedPane, 2) << "spread only from four panes";

    // Checked while enlarged; after the reduce it is the button at offset 2 that must be checked,
    // not this one.
    V().CheckItem(IDC_TOOL_SCALE + 4, true);
    Press(IDC_REDUCE);
    EXPECT_EQ(V().m_enlargedPane, -1);
    EXPECT_EQ(V().m_enlargedChannel, 5);
    EXPECT_TRUE(V().IsChecked(IDC_TOOL_SCALE + 2));
}

// Rounds 5..9 of a 5-slice stack with focus slices 2, 2, 3, 2, 2; slice 4 marked from round 5.
TEST_F(ViewerControls, ZFocusMarkFollowsEqualFocusSlicesAndStopsAtAMissingOrShortStack)
{
    // Rounds 4..9 start with focus 1, 2, 2, 3, 2, 2. Marking slice 4 at round 5 changes rounds 5
    // and 6 and stops at round 7, whose focus is 3. Rounds 8 and 9 keep their 2 although it equals
    // the old focus, and round 4 lies before the start. With round 6 broken, only round 5 changes.
    struct Case {
        const char* name;
        int brokenRound; // -1 none
        bool removeImage; // else the round's stack holds 3 slices
        std::vector<int> expected; // rounds 4..9
    } cases[] = {
        {"equal slices", -1, false, {1, 4, 4, 3, 2, 2}},
        {"a round without the image", 6, true, {1, 4, 2, 3, 2, 2}},
        {"a round with a shorter stack", 6, false, {1, 4, 2, 3, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExperimentDoc zdoc;
        // Each case has its own document, name and viewer, so a mark made in one case cannot reach
        // the next.
        BuildExperiment(zdoc,
                        {std::string("zmark") + std::to_string(c.brokenRound) + (c.removeImage ? "r" : "s"), 1, 10});
        const int focus[] = {1, 1, 1, 1, 1, 2, 2, 3, 2, 2};
        auto fiveSlices = [](CObCondition& cond, int slices) {
            cond.zStack.RemoveAll();
            for (int z = 0; z < slices; ++z)
                cond.zStack.Add(CZStackEntry(100 + 10 * z));
        };
        {
            // The block gives the lists back before the viewer opens and reads them itself.
            auto lists = zdoc.Lists();
            for (int i = 0; i < lists->points[0].conditions.GetSize(); ++i)
                fiveSlices(lists->points[0].conditions[i], 5);
            for (int r = 0; r < 10; ++r)
                for (int i = 0; i < lists->rounds[r].points[0].images.GetSize(); ++i) {
                    CObCondition& cond = lists->rounds[r].points[0].images[i].condition;
                    // With 3 slices the last index is 2, so slice 4 does not exist in the broken
                    // round and cannot become its focus.
                    fiveSlices(cond, r == c.brokenRound && !c.removeImage ? 3 : 5);
                    cond.zstack_focus = focus[r];
                }
            if (c.brokenRound >= 0 && c.removeImage)
                lists->rounds[c.brokenRound].points[0].images.RemoveAll();
        }
        ViewerHost zhost;
        zhost.Open(&zdoc);
        CImageViewerDlg& viewer = *zhost.viewer;
        ASSERT_TRUE(viewer.GetDlgItem(IDC_Z_COMBO)->IsWindowVisible());
        viewer.m_currentRound = 5;
        viewer.m_zIndex = 4;
        viewer.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_Z_FOCUS_MARK, BN_CLICKED), 0);
        std::vector<int> got;
        {
            auto lists = zdoc.Lists();
            for (int r = 4; r < 10; ++r) {
                const CRoundImage* image = lists->rounds[r].points[0].FindImage(viewer.m_objective, 1);
                // A removed image has no focus to read; 2 is put in its place to match the
                // expected row.
                got.push_back(image ? image->condition.zstack_focus : 2);
            }
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(viewer.m_zIndex, -1) << "the combo is back on Focus";
    }
}

} // namespace

namespace {

TEST_F(ViewerControls, AnObjectiveWithoutMagnificationShowsAFieldOfViewOfZero)
{
    // The settings are shared by the whole test program, so the old value is put back at the end.
    const auto saved = g_settings->objectiveMagnification[1];
    g_settings.Change([](AppSettings& s) { s.objectiveMagnification[1] = 0; });
    doc.nosepieceType = 2;
    Open({});
    EXPECT_EQ(Text(IDC_FOV2), "0x0um");
    g_settings.Change([saved](AppSettings& s) { s.objectiveMagnification[1] = saved; });
}

} // namespace

namespace {

TEST_F(ViewerControls, TheZTrackbarAtItsTopSelectsTheHighestSliceAndFocusShowsEachRoundsOwn)
{
    ExperimentSpec spec;
    // Named by hand because the test bypasses Open: the stack has to be in the document between
    // building and opening.
    spec.name = "ztrack";
    spec.rounds = 2;
    BuildExperiment(doc, spec);
    {
        auto lists = doc.Lists();
        CObCondition& ph = lists->points[0].conditions[0];
        ph.zStack.RemoveAll();
        for (int z : {100, 110, 120, 130, 140})
            ph.zStack.Add(CZStackEntry(z));
        ph.zstack_focus = 2;
    }
    host.Open(&doc);
    auto* list = static_cast<CComboBox*>(V().GetDlgItem(IDC_Z_COMBO));
    auto* slider = static_cast<CSliderCtrl*>(V().GetDlgItem(IDC_Z_SLIDER));
    ASSERT_TRUE(list && slider && slider->IsWindowVisible());
    slider->SetPos(0);
    // SetPos moves the thumb without notifying the parent, so the scroll message is sent by hand.
    V().SendMessage(WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(slider->m_hWnd));
    // The trackbar runs against the slice order: position 0, its top, is the last of the five
    // slices, index 4. In the combo that slice comes right after Focus, at selection 1.
    EXPECT_EQ(V().m_zIndex, 4);
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_TRUE(V().GetDlgItem(IDC_Z_FOCUS_MARK)->IsWindowEnabled());

    ui::test::ChooseComboItem(list->m_hWnd, 0);
    ui::test::Flush();
    EXPECT_EQ(V().m_zIndex, -1);
    // On Focus no single slice is chosen, so there is nothing to mark.
    EXPECT_FALSE(V().GetDlgItem(IDC_Z_FOCUS_MARK)->IsWindowEnabled());
}

} // namespace
