// The modes of the main window: the arrangement of the panels, the refusals that keep the radio of
// the current mode, the archive of a finished run, and point selection on the simulated stage.
#include "MainWindowSupport.h"

#include "WideFieldAFDlg.h"
#include "WideFieldDlg.h"

#include "model/CaptureImage.h"
#include "model/TemperatureSample.h"

#include <gtest/gtest.h>

namespace mainwndtest {
namespace {

// Drives a started main window through ChangeMode, radio clicks and SelectPoint, and reads the
// outcome from the window, from the run and acquired documents and from the simulated stage. Each
// test starts its own window. Expected layouts come from ArrangementOf and PlaceOf, with a few
// fixed pixel positions beside them. A question the window asks is answered from m_answers, so the
// button has to be scripted before the call that asks. Positions are compared through this helper,
// which turns a child's screen rectangle into client coordinates of the main window.
CPoint ClientTopLeft(TevokDlg& window, CWnd& child)
{
    CRect rect;
    child.GetWindowRect(&rect);
    window.ScreenToClient(&rect);
    return rect.TopLeft();
}

TEST_F(MainWindowTest, EachModeShowsThePanelsOfItsArrangement)
{
    TevokDlg& window = Start({1});
    const std::vector<int>& columns = ArrangedColumns();
    // Live stands at both ends, so its arrangement is checked from the start and again after the
    // return from the acquired mode.
    for (int mode : {kModeLive, kModeSetting, kModeInProcess, kModeAcquired, kModeLive}) {
        SCOPED_TRACE(mode);
        window.ChangeMode(mode, 1);
        ASSERT_EQ(window.GetMode(), mode);
        const ModeArrangement& arrangement = ArrangementOf(mode);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // A negative column names no panel slot, and for '-' this test makes no claim about
            // visibility.
            if (columns[i] < 0 || arrangement.columns[i] == '-')
                continue;
            CWnd* panel = window.PanelWindow(static_cast<PanelSlot>(columns[i]));
            if (!panel)
                continue;
            SCOPED_TRACE(PlaceOf(static_cast<PanelSlot>(columns[i])).name);
            // 'S' means shown; any other letter that gets here must mean hidden. The comparison
            // with FALSE turns the BOOL into a bool, so that it compares with the right-hand side.
            EXPECT_EQ(panel->IsWindowVisible() != FALSE, arrangement.columns[i] == 'S');
        }
        // The loop relies on the radio modes being consecutive numbers from live to acquired. The
        // radio of the current mode has to be checked and the others clear.
        for (int radio = kModeLive; radio <= kModeAcquired; ++radio)
            EXPECT_EQ(window.ModeButton(radio).GetCheck(), radio == mode ? BST_CHECKED : BST_UNCHECKED) << radio;
    }
    // Places that move with the mode, in the main window's client area (the frame sits at (7, 81)).
    window.ChangeMode(kModeSetting, 1);
    // Less the frame's (7, 81), live sits at (8, 200) and the guide at (610, 8) in setting mode;
    // back in live mode they are at (8, 8) and (865, 8).
    EXPECT_EQ(ClientTopLeft(window, *window.PanelWindow(PanelSlot::Live)), CPoint(15, 281));
    EXPECT_EQ(ClientTopLeft(window, *window.PanelWindow(PanelSlot::Guide)), CPoint(617, 89));
    window.ChangeMode(kModeLive, 1);
    EXPECT_EQ(ClientTopLeft(window, *window.PanelWindow(PanelSlot::Live)), CPoint(15, 89));
    EXPECT_EQ(ClientTopLeft(window, *window.PanelWindow(PanelSlot::Guide)), CPoint(872, 89));
    // The setting document is clean here, so none of the switches may bring up a question or a
    // refusal.
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

// Checks whatever placeholders exist by title and position, then names the slots that must hold
// real windows. The loop passes with no placeholder at all, so the explicit checks after it carry
// the weight for those slots.
TEST_F(MainWindowTest, MissingWindowsArePlaceholdersAtTheirPlaces)
{
    TevokDlg& window = Start({1});
    for (int i = 0; i < kPanelSlotCount; ++i) {
        const auto slot = static_cast<PanelSlot>(i);
        const PanelPlace& place = PlaceOf(slot);
        SCOPED_TRACE(place.name);
        if (!window.IsPlaceholder(slot))
            continue;
        CWnd* placeholder = window.PanelWindow(slot);
        EXPECT_EQ(Title(*placeholder), std::string(place.name) + " is not available in this version.");
        // Places inside the frame are stored relative to it: a place at (8, 8) in the frame is
        // expected at (15, 89) in the client area.
        const CPoint offset = place.inFrame ? CPoint(7, 81) : CPoint(0, 0);
        EXPECT_EQ(ClientTopLeft(window, *placeholder), CPoint(place.x, place.y) + offset);
    }
    // The capture strip is the real panel, in its place.
    EXPECT_FALSE(window.IsPlaceholder(PanelSlot::CaptureStrip));
    // Asserted, not just expected, because the strip is dereferenced for its position below.
    ASSERT_NE(window.GetCaptureStripWnd(), nullptr);
    {
        const PanelPlace& strip = PlaceOf(PanelSlot::CaptureStrip);
        const CPoint offset = strip.inFrame ? CPoint(7, 81) : CPoint(0, 0);
        EXPECT_EQ(ClientTopLeft(window, *window.GetCaptureStripWnd()), CPoint(strip.x, strip.y) + offset);
    }
    EXPECT_FALSE(window.IsPlaceholder(PanelSlot::Viewer));
    EXPECT_FALSE(window.IsPlaceholder(PanelSlot::WideField));
    for (PanelSlot made : {PanelSlot::MarkBar, PanelSlot::FocusGraph}) {
        ASSERT_NE(window.PanelWindow(made), nullptr);
        EXPECT_FALSE(window.IsPlaceholder(made));
        EXPECT_FALSE(window.PanelWindow(made)->IsWindowVisible());
    }
    // The marker-seek view is the real window, hidden until mark registration shows it.
    EXPECT_FALSE(window.IsPlaceholder(PanelSlot::WideFieldAF));
    // The slot table and the typed getter have to hand out the same window. The cast brings both
    // sides to CWnd pointers for the comparison.
    EXPECT_EQ(window.PanelWindow(PanelSlot::WideFieldAF), static_cast<CWnd*>(window.GetMarkerSeekView()));
    ASSERT_NE(window.GetMarkerSeekView(), nullptr);
    EXPECT_FALSE(window.GetMarkerSeekView()->IsWindowVisible());
    // The wide-field panels were the last placeholders: any placeholder still made is checked above.
    EXPECT_FALSE(window.IsPlaceholder(PanelSlot::WideFieldBrowse));
    EXPECT_FALSE(window.IsPlaceholder(PanelSlot::WideFieldPanel));
    ASSERT_NE(window.PanelWindow(PanelSlot::BlurProgress), nullptr);
    EXPECT_FALSE(window.IsPlaceholder(PanelSlot::BlurProgress));
    EXPECT_FALSE(window.PanelWindow(PanelSlot::BlurProgress)->IsWindowVisible());
    EXPECT_NE(window.GetLivePanel(), nullptr);
    EXPECT_NE(window.GetGuidePanel(), nullptr);
    EXPECT_NE(window.GetSettingPanel(), nullptr);
    EXPECT_NE(window.GetConditionPanel(), nullptr);
    ASSERT_NE(window.GetWideFieldView(), nullptr);
    EXPECT_EQ(window.PanelWindow(PanelSlot::WideField), static_cast<CWnd*>(window.GetWideFieldView()));
}

TEST_F(MainWindowTest, MarkRegistrationLeavesNoRadioCheckedOrEnabled)
{
    TevokDlg& window = Start({1});
    window.ChangeMode(kModeMarkRegistration, 0);
    // Mark registration is none of the radio modes, so no button may show as current. Disabled
    // buttons also take no click, so the mode cannot be left through them.
    for (int radio = kModeLive; radio <= kModeAcquired; ++radio) {
        EXPECT_EQ(window.ModeButton(radio).GetCheck(), BST_UNCHECKED) << radio;
        EXPECT_FALSE(window.ModeButton(radio).IsWindowEnabled()) << radio;
    }
}

TEST_F(MainWindowTest, BusyRunRefusesTheSwitchAndKeepsTheRadio)
{
    TevokDlg& window = Start({1});
    // Only the status flag is set; no run is started, as the refusal depends on the flag.
    window.m_docRun.statusBusy = 1;
    // The click goes through the button and not through ChangeMode, so the check marks are tested
    // after a real click: the refused switch must leave the mark on live.
    window.ModeButton(kModeSetting).SendMessage(BM_CLICK, 0, 0);
    ui::test::Flush();
    EXPECT_EQ(window.GetMode(), kModeLive);
    EXPECT_EQ(window.ModeButton(kModeLive).GetCheck(), BST_CHECKED);
    EXPECT_EQ(window.ModeButton(kModeSetting).GetCheck(), BST_UNCHECKED);
    ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
    EXPECT_EQ(m_answers->MessageTexts()[0], "Now Time-Lapse is busy.");
}

TEST_F(MainWindowTest, ArchivingAFinishedRunKeepsSamplesAndUnsavedStills)
{
    TevokDlg& window = Start({1});
    // Fills the run document as a run would leave it, with one saved and one unsaved still. The
    // list access ends with the lambda, before ChangeMode works on the same document.
    auto finishRun = [&](int points) {
        auto lists = window.m_docRun.Lists();
        lists->points.SetSize(points);
        lists->rounds.SetSize(1);
        lists->temperatureSamples.SetSize(3);
        CCaptureImage saved;
        saved.saved = 1;
        CCaptureImage unsaved;
        lists->captureImages.Add(saved);
        lists->captureImages.Add(unsaved);
    };
    finishRun(2);
    // The finish status and the round number are set by hand because no run took place; both must
    // be back at 0 after the archive.
    window.m_docRun.statusFinish = 1;
    window.m_docRun.currentRound = 1;
    // An unclean setting document makes the switch ask first, which is why a button is scripted
    // before ChangeMode.
    window.SetSettingDocClean(FALSE);

    m_answers->ScriptButton(IDYES);
    window.ChangeMode(kModeSetting, 1);
    EXPECT_EQ(window.GetMode(), kModeSetting);
    EXPECT_TRUE(window.IsSettingDocClean());
    EXPECT_EQ(window.m_bArchived, 1);
    {
        auto acquired = window.m_docAcquired.Lists();
        EXPECT_EQ(acquired->points.GetSize(), 2);
        EXPECT_EQ(acquired->rounds.GetSize(), 1);
        EXPECT_EQ(acquired->captureImages.GetSize(), 0) << "stills are not archived";
    }
    {
        // Points and rounds are emptied from the run while the three temperature samples stay. Of
        // the two stills only the one with saved at 0 is kept.
        auto run = window.m_docRun.Lists();
        EXPECT_EQ(run->points.GetSize(), 0);
        EXPECT_EQ(run->rounds.GetSize(), 0);
        EXPECT_EQ(run->temperatureSamples.GetSize(), 3);
        ASSERT_EQ(run->captureImages.GetSize(), 1) << "the unsaved still stays for the close question";
        EXPECT_EQ(run->captureImages[0].saved, 0);
    }
    EXPECT_EQ(window.m_docRun.statusFinish.load(), 0);
    EXPECT_EQ(window.m_docRun.currentRound.load(), 0);
    // The still list shrank from two entries to one, and this flag reports the change.
    EXPECT_EQ(window.m_docRun.captureImagesChanged.load(), 1);

    // A second finished run is emptied but not archived: the acquired view keeps the first.
    window.ChangeMode(kModeLive, 1);
    // Five points against the first run's two, so the count in the acquired document tells which
    // run it holds.
    finishRun(5);
    window.SetSettingDocClean(FALSE);
    m_answers->ScriptButton(IDYES);
    window.ChangeMode(kModeSetting, 1);
    auto acquired = window.m_docAcquired.Lists();
    EXPECT_EQ(acquired->points.GetSize(), 2);
}

TEST_F(MainWindowTest, DecliningTheArchiveQuestionKeepsTheMode)
{
    TevokDlg& window = Start({1});
    // Without this the switch would ask nothing, and the scripted No would not be used.
    window.SetSettingDocClean(FALSE);
    m_answers->ScriptButton(IDNO);
    window.ChangeMode(kModeSetting, 1);
    EXPECT_EQ(window.GetMode(), kModeLive);
    EXPECT_EQ(window.ModeButton(kModeLive).GetCheck(), BST_CHECKED);
    // A declined switch must not mark the document clean, or the next switch would pass without
    // asking.
    EXPECT_FALSE(window.IsSettingDocClean());
}

// Compares the stage and the presets before, during and after a selection. The microscope state is
// a copy that GetMicroscopeData refreshes, so it is read anew before each comparison.
TEST_F(MainWindowTest, SelectingAPointMovesTheStageAndDeselectingRestoresIt)
{
    TevokDlg& window = Start({1});
    window.ChangeMode(kModeSetting, 1);
    window.m_microscope.GetMicroscopeData(TRUE);
    const int startX = window.m_microscope.m_state.x;
    const int startY = window.m_microscope.m_state.y;
    {
        CPointInfo point;
        // The target is an offset from the start position, so reaching it proves a move wherever
        // the stage happens to begin.
        point.pointX = startX + 400;
        point.pointY = startY + 300;
        point.pointZ = 0;
        CObCondition condition;
        condition.objective = 1;
        condition.filter = 1;
        // A fixed height of 120 gives the condition values that can be recognised in the preset
        // once the point is selected.
        condition.fixedZ = 1;
        condition.pointZ = 120;
        point.conditions.Add(condition);
        auto lists = window.m_docRun.Lists();
        lists->points.Add(point);
    }
    window.SelectPoint(0, TRUE);
    window.m_microscope.GetMicroscopeData(TRUE);
    EXPECT_EQ(window.m_microscope.m_state.x.load(), startX + 400);
    EXPECT_EQ(window.m_microscope.m_state.y.load(), startY + 300);
    EXPECT_EQ(window.GetSelectedRow(), 0);
    // Selecting copies the point's height settings into the preset of its condition; deselecting
    // below has to clear fixedZ again.
    EXPECT_EQ(window.m_docRun.presets[0][0][0].fixedZ, 1);
    EXPECT_EQ(window.m_docRun.presets[0][0][0].pointZ, 120);

    // Row -1 means no selection. The stage goes back to where it stood before the point was
    // selected, not to a fixed origin.
    window.SelectPoint(-1, FALSE);
    window.m_microscope.GetMicroscopeData(TRUE);
    EXPECT_EQ(window.m_microscope.m_state.x.load(), startX);
    EXPECT_EQ(window.m_microscope.m_state.y.load(), startY);
    EXPECT_EQ(window.GetSelectedRow(), -1);
    EXPECT_EQ(window.m_docRun.presets[0][0][0].fixedZ, 0);
}

} // namespace
} // namespace mainwndtest
