// The side panels, the temperature windows and the saturation alert in the main window: where they
// stand, which document they show, and what the main window's calls and messages do to them.
#include "MainWindowSupport.h"

#include "AcquiredPanelDlg.h"
#include "AcquiredPointListDlg.h"
#include "AppMessages.h"
#include "ConditionPanelDlg.h"
#include "ImageViewerDlg.h"
#include "InProcessPanelDlg.h"
#include "InProcessPointListDlg.h"
#include "PanelHost.h"
#include "SaturationAlertDlg.h"
#include "ProcessPointList.h"
#include "SettingPointListDlg.h"
#include "TemperatureDlg.h"
#include "TemperatureLogDlg.h"
#include "TimeLapseSettingDlg.h"

#include "model/TemperatureSample.h"
#include "res/DialogResourceIds.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Presses a button of the active window once a modal loop runs, when that window has the caption;
// `seen` tells it was there.
void CloseModalFromItsLoop(const std::string& caption, int button, bool& seen)
{
    // The timer is set before the caller opens its dialog, so the shot fires inside that dialog's
    // own message loop, while the caller is blocked in it. `caption` and `button` are copied, but
    // `seen` is a reference: the caller's variable has to live until the dialog has closed.
    QTimer::singleShot(0, [caption, button, &seen] {
        HWND active = ::GetActiveWindow();
        char title[128] = {};
        // A window with no title or another caption gets no click. `seen` then stays false, and
        // the caller's expectation on it fails.
        if (!active || ::GetWindowText(active, title, sizeof title) <= 0 || caption != title)
            return;
        // The click is posted rather than sent, so the callback returns first and the dialog's
        // loop handles the button as its next work.
        seen = true;
        ::PostMessage(active, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
}

} // namespace

namespace mainwndtest {
namespace {

// Gives the child's corner in the client coordinates of the main window. The position is read on
// the screen and converted back, so the result does not depend on where the main window stands.
CPoint ClientTopLeft(TevokDlg& window, CWnd& child)
{
    // ScreenToClient changes the rectangle in place, so `rect` holds screen coordinates before
    // that call and client coordinates after it.
    CRect rect;
    child.GetWindowRect(&rect);
    window.ScreenToClient(&rect);
    return rect.TopLeft();
}

// Reads the line of the condition panel that names its target: "For point 2" while the second
// point is selected, "New point" while none is.
std::string TargetText(ConditionPanelDlg& panel)
{
    CString text;
    panel.m_targetText.GetWindowText(text);
    return text.c_str();
}

// Appends points in a row, 100 apart in x, each with one condition. AddPoints(doc, 3, 0, 0) adds x
// = 0, 100 and 200. The document is changed directly and no window is told, so a test has to
// refresh the panes or send a message before they list the new points.
void AddPoints(CExperimentDoc& doc, int count, int x, int y)
{
    auto lists = doc.Lists();
    for (int i = 0; i < count; ++i) {
        CPointInfo point;
        point.pointX = x + 100 * i;
        point.pointY = y;
        CObCondition condition;
        condition.objective = 1;
        condition.filter = 1;
        point.conditions.Add(condition);
        lists->points.Add(point);
    }
}

// Walks a table of the window's panels and compares what the typed getter, the slot lookup and the
// place table say about each one. The first five rows belong to the run document, the last two to
// the acquired one.
TEST_F(MainWindowTest, PanelsStandAtTheirPlacesWithTheirDocuments)
{
    TevokDlg& window = Start({1});
    // One row: a slot, the panel its getter returns and the document that panel has to show.
    struct Case {
        PanelSlot slot;
        CBaseDialog* panel;
        CExperimentDoc* document;
    };
    const Case cases[] = {
        {PanelSlot::Temperature, window.GetTemperaturePanel(), &window.m_docRun},
        {PanelSlot::TemperatureLog, window.GetTemperatureLog(), &window.m_docRun},
        {PanelSlot::SaturationAlert, window.GetSaturationAlert(), &window.m_docRun},
        {PanelSlot::Condition, window.GetConditionPanel(), &window.m_docRun},
        {PanelSlot::InProcess, window.GetInProcessPanel(), &window.m_docRun},
        {PanelSlot::Acquired, window.GetAcquiredPanel(), &window.m_docAcquired},
        {PanelSlot::Viewer, window.GetImageViewer(), &window.m_docAcquired},
    };
    for (const Case& c : cases) {
        // The expected position comes from the same place table for each slot, so the test holds
        // no coordinates of its own apart from the frame offset below.
        const PanelPlace& place = PlaceOf(c.slot);
        SCOPED_TRACE(place.name);
        // Fatal for the whole test, since the checks below dereference the panel.
        ASSERT_NE(c.panel, nullptr);
        EXPECT_FALSE(window.IsPlaceholder(c.slot));
        // The slot lookup and the typed getter have to lead to the same object; two windows for
        // one slot would split messages from what is seen.
        EXPECT_EQ(window.PanelWindow(c.slot), c.panel);
        EXPECT_EQ(c.panel->m_pDocument, c.document);
        // The cast converts the window's address to that of its services base, which is the
        // pointer type the panels hold.
        EXPECT_EQ(c.panel->m_pMainDlg, static_cast<CMainWindowServices*>(&window));
        if (!(c.panel->GetStyle() & WS_CHILD))
            continue; // a pop-up stands on the screen, where the window manager lets it
        // Places marked inFrame are measured from the frame, whose origin is expected at (7, 81)
        // of the client area: a place of (10, 20) has to appear at (17, 101). Other places are
        // compared as they stand.
        const CPoint offset = place.inFrame ? CPoint(7, 81) : CPoint(0, 0);
        EXPECT_EQ(ClientTopLeft(window, *c.panel), CPoint(place.x, place.y) + offset);
    }
    EXPECT_TRUE(window.GetTemperaturePanel()->IsWindowVisible());
    EXPECT_FALSE(window.GetTemperatureLog()->IsWindowVisible());
    EXPECT_FALSE(window.GetSaturationAlert()->IsWindowVisible());
    EXPECT_TRUE(window.GetConditionPanel()->IsWindowVisible()) << "mode 0 shows it";
}

// Drives the panel through the main window's calls only: selecting a point, clearing the fixed Z,
// moving the stage, and selecting no point. The steps share one selection, so their order matters.
TEST_F(MainWindowTest, ConditionPanelFollowsSelectionStageMovesAndFixedZ)
{
    TevokDlg& window = Start({1});
    window.ChangeMode(kModeSetting, 1);
    ConditionPanelDlg* condition = window.GetConditionPanel();
    ASSERT_NE(condition, nullptr);
    // Read first, because the points are laid out from the position in m_state: the first on the
    // stage's place, the second 100 further in x.
    window.m_microscope.GetMicroscopeData(TRUE);
    AddPoints(window.m_docRun, 2, window.m_microscope.m_state.x, window.m_microscope.m_state.y);
    {
        // Index 1 is point 2. It takes the objective and channel the panel shows now, so the
        // panel's current setting matches the condition whose fixedZ is set. The block drops the
        // list access before the panel is called.
        auto lists = window.m_docRun.Lists();
        CObCondition& c = lists->points[1].conditions[0];
        c.objective = condition->CurrentObjective();
        c.filter = condition->CurrentChannel();
        c.fixedZ = 1;
        c.pointZ = 80;
    }
    // The points went straight into the document, so the list needs this refresh before it has
    // rows that could be selected.
    window.GetSettingPanel()->RefreshPanes();
    SettingPointListDlg* list = window.GetSettingPanel()->PointListPane();
    ASSERT_NE(list, nullptr);

    // SelectPoint counts from 0 and the text from 1, so index 1 reads "For point 2", while the
    // list marks row 1.
    window.SelectPoint(1, TRUE);
    EXPECT_EQ(TargetText(*condition), "For point 2");
    EXPECT_EQ(condition->m_fixZButton.GetCheck(), BST_CHECKED);
    EXPECT_EQ(list->GetList().GetNextItem(-1, LVNI_SELECTED), 1);

    window.ClearPresetFixedZ();
    EXPECT_EQ(condition->m_fixZButton.GetCheck(), BST_UNCHECKED);

    // A move of the stage drops the selection: the text goes back to "New point", and GetNextItem
    // returns -1 because no row is selected.
    window.MoveStageXY(window.m_microscope.m_state.x + 10, window.m_microscope.m_state.y, 0);
    EXPECT_EQ(TargetText(*condition), "New point");
    EXPECT_EQ(list->GetList().GetNextItem(-1, LVNI_SELECTED), -1);

    window.SelectPoint(0, FALSE);
    EXPECT_EQ(TargetText(*condition), "For point 1");
    // -1 stands for no point and gives the same text as a stage move does.
    window.SelectPoint(-1, FALSE);
    EXPECT_EQ(TargetText(*condition), "New point");
}

// Two sources change the panel's objective here without the panel being touched: a turn of the
// nosepiece and the switch to the wide field.
TEST_F(MainWindowTest, ConditionPanelFollowsTheNosepieceAndTheWideField)
{
    TevokDlg& window = Start({1});
    ConditionPanelDlg* condition = window.GetConditionPanel();
    ASSERT_NE(condition, nullptr);
    window.m_microscope.GetMicroscopeData(TRUE);
    // Takes a position that differs from the present one, 3 when it is 2 and 2 otherwise; without
    // a real change the wait below would pass at once.
    const int other = window.m_microscope.m_state.objective == 2 ? 3 : 2;
    // Turned on the server: only the watchers' notice can reach the panel.
    ASSERT_EQ(window.m_microscope.SendNosepiecePosition(other, TRUE), S_OK);
    // The notice arrives some time after the call has returned, so the test waits for the panel
    // instead of reading it once.
    EXPECT_TRUE(ui::test::WaitUntil([&] { return condition->CurrentObjective() == other; }));

    window.ChangeMode(kModeSetting, 1);
    // Again a value other than the one just set: with `other` = 2 it is 3, with 3 it is 2. The
    // panel can then reach it only through ShowWideField.
    window.m_nWideFieldObjective = other == 2 ? 3 : 2;
    window.ShowWideField(1);
    EXPECT_EQ(condition->CurrentObjective(), window.m_nWideFieldObjective);
    window.ShowWideField(0);
}

// The same key is sent in two modes. Outside the setting mode it asks nothing; in it, it asks
// about the points and then about the times, and each answer acts on its own list.
TEST_F(MainWindowTest, CtrlNInTheSettingModeAsksToClearPointsThenTimes)
{
    TevokDlg& window = Start({1});
    AddPoints(window.m_docRun, 2, 0, 0);
    {
        auto lists = window.m_docRun.Lists();
        // One time setting gives the second question something to clear, and something to keep
        // when that question is cancelled.
        lists->timeLapseSettings.SetSize(1);
    }
    window.SendMessage(WM_KEY_NEW, 0, 0);
    EXPECT_TRUE(m_answers->MessageTexts().empty()) << "live mode has no lists to clear";

    window.ChangeMode(kModeSetting, 1);
    m_answers->Clear();
    // The answers are used in the order they are scripted: OK goes to the points, Cancel to the
    // times. The different answers show that refusing the second question does not bring the
    // points back.
    m_answers->ScriptButton(IDOK);
    m_answers->ScriptButton(IDCANCEL);
    window.SendMessage(WM_KEY_NEW, 0, 0);
    const std::vector<std::string> asked = {"Delete all points?", "Delete all time?"};
    EXPECT_EQ(m_answers->MessageTexts(), asked);
    auto lists = window.m_docRun.Lists();
    EXPECT_EQ(lists->points.GetSize(), 0);
    EXPECT_EQ(lists->timeLapseSettings.GetSize(), 1);
}

// Each mode reads the row selected in its own point list, and -1 is passed through when no row is
// selected.
TEST_F(MainWindowTest, SelectedPointIndexComesFromTheModesPointList)
{
    TevokDlg& window = Start({1});
    AddPoints(window.m_docRun, 3, 0, 0);
    AddPoints(window.m_docAcquired, 3, 0, 0);
    struct Case {
        int mode;
        int select;
        int expected;
    };
    // In both modes a real row comes before -1, so the -1 has to come from a cleared selection and
    // not from a list nobody has touched.
    const Case cases[] = {
        {kModeInProcess, 2, 2}, {kModeInProcess, -1, -1}, {kModeAcquired, 1, 1}, {kModeAcquired, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " row " << c.select);
        window.ChangeMode(c.mode, 0);
        // The cast brings both branches of the conditional to one pointer type.
        ProcessPointListPane* pane = c.mode == kModeAcquired
            ? static_cast<ProcessPointListPane*>(window.GetAcquiredPanel()->PointPane())
            : window.GetInProcessPanel()->PointPane();
        ASSERT_NE(pane, nullptr);
        // The points were added behind the pane's back, so it is shown again before one of its
        // rows is selected.
        pane->OnShowPanel();
        pane->SelectRow(c.select);
        EXPECT_EQ(window.GetSelectedPointIndex(), c.expected);
    }
    // The other panel's selection does not count.
    window.GetInProcessPanel()->PointPane()->SelectRow(0);
    // The window is still in the acquired mode, with nothing selected there since the last case,
    // so row 0 of the in-process list must not come through.
    EXPECT_EQ(window.GetSelectedPointIndex(), -1);
}

// Sends the two point messages to the main window in each run mode and looks for their effect in
// that mode's list.
TEST_F(MainWindowTest, PointBroadcastsReachTheModesPointList)
{
    TevokDlg& window = Start({1});
    for (int mode : {kModeInProcess, kModeAcquired}) {
        SCOPED_TRACE(mode);
        CExperimentDoc& doc = mode == kModeAcquired ? window.m_docAcquired : window.m_docRun;
        window.ChangeMode(mode, 0);
        ProcessPointListPane* pane = mode == kModeAcquired
            ? static_cast<ProcessPointListPane*>(window.GetAcquiredPanel()->PointPane())
            : window.GetInProcessPanel()->PointPane();
        ASSERT_NE(pane, nullptr);
        // The expectations are relative to this count, so rows already listed do not matter.
        const int before = pane->GetList().GetItemCount();
        AddPoints(doc, 3, 0, 0);
        {
            auto lists = doc.Lists();
            // Only the third of the new points is flagged. The message below asks for number 1
            // among the flagged points, which is row `before` + 2, and not row 1 of the list.
            lists->points[2].selected = 1;
        }
        window.SendMessage(WM_POINTS_CHANGED, 0, 0);
        EXPECT_EQ(pane->GetList().GetItemCount(), before + 3);
        // The first (1-based) of the selected points.
        window.SendMessage(WM_SELECT_POINT, 0, 1);
        EXPECT_EQ(pane->GetSelectedPoint(), before + 2);
        pane->SelectRow(-1);
    }
}

// Pressing the save key has to open the image chooser for both modes, each with its own document.
TEST_F(MainWindowTest, SaveKeyInTheRunModesSavesThatModesImages)
{
    TevokDlg& window = Start({1});
    for (CExperimentDoc* doc : {&window.m_docRun, &window.m_docAcquired}) {
        auto lists = doc->Lists();
        // One round without content gives each document something the chooser can be opened for.
        lists->rounds.SetSize(1);
    }
    for (int mode : {kModeInProcess, kModeAcquired}) {
        SCOPED_TRACE(mode);
        window.ChangeMode(mode, 0);
        m_answers->Clear();
        bool seen = false;
        // Has to be set up first: SendMessage does not return until the chooser has closed.
        CloseModalFromItsLoop("Save image", IDCANCEL, seen);
        window.SendMessage(WM_KEY_SAVE, 0, 0);
        EXPECT_TRUE(seen) << "the save image chooser opened";
        EXPECT_TRUE(m_answers->MessageTexts().empty());
    }
}

// Checks that the dialog opens and can be left. Cancel ends it at once, so no settings are written
// by this test.
TEST_F(MainWindowTest, SaveSettingsOpensItsDialog)
{
    TevokDlg& window = Start({1});
    m_answers->Clear();
    bool seen = false;
    CloseModalFromItsLoop("Save settings", IDCANCEL, seen);
    window.RunSaveSettingsDialog(nullptr, &window.m_docRun, 1, 2);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

// Showing the alert needs both a nonzero argument and the saturation flag of the document it
// points to. The run modes choose that document; live mode leaves it as it was.
TEST_F(MainWindowTest, SaturationAlertShowsTheModesDocumentWhenFlagged)
{
    TevokDlg& window = Start({1});
    SaturationAlertDlg* alert = window.GetSaturationAlert();
    ASSERT_NE(alert, nullptr);
    struct Case {
        const char* name;
        int mode;
        int runFlag, acquiredFlag;
        int show;
        bool visible;
        CExperimentDoc* document;
    };
    // The rows run in order on one window and build on each other. Row four enters live mode after
    // an acquired row, so the alert still points to the acquired document, whose flag is 0, and
    // stays hidden although the run document is flagged.
    const Case cases[] = {
        {"in process, flagged", kModeInProcess, 1, 0, 5, true, &window.m_docRun},
        {"acquired, not flagged", kModeAcquired, 1, 0, 5, false, &window.m_docAcquired},
        {"acquired, flagged", kModeAcquired, 0, 1, 5, true, &window.m_docAcquired},
        {"live keeps the last document", kModeLive, 1, 0, 5, false, &window.m_docAcquired},
        {"live, last document flagged", kModeLive, 0, 1, 5, true, &window.m_docAcquired},
        {"hide", kModeAcquired, 1, 1, 0, false, &window.m_docAcquired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.ChangeMode(c.mode, 0);
        // Flags are set after the change of mode, right before the call whose result is compared.
        window.m_docRun.statusSaturation = c.runFlag;
        window.m_docAcquired.statusSaturation = c.acquiredFlag;
        window.ShowSaturationAlert(c.show);
        // BOOL is an int, and a nonzero value other than 1 would not equal `true`; the comparison
        // with FALSE turns it into a real bool.
        EXPECT_EQ(alert->IsWindowVisible() != FALSE, c.visible);
        EXPECT_EQ(alert->m_pDocument, c.document);
    }
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

// The argument chooses the document: 2 the run, 3 the acquired experiment. The log opens only if
// that document holds samples, and it keeps its document while it is shown.
TEST_F(MainWindowTest, TemperatureLogShowsOnlyADocumentWithSamples)
{
    TevokDlg& window = Start({1});
    TemperatureLogDlg* log = window.GetTemperatureLog();
    ASSERT_NE(log, nullptr);
    window.ShowTemperatureLog(3);
    EXPECT_FALSE(log->IsWindowVisible());
    {
        auto lists = window.m_docRun.Lists();
        // Four samples with default values are enough, as only their presence counts. The acquired
        // document gets none.
        lists->temperatureSamples.SetSize(4);
    }
    window.ShowTemperatureLog(3);
    EXPECT_FALSE(log->IsWindowVisible()) << "the acquired experiment has no samples";
    window.ShowTemperatureLog(2);
    EXPECT_TRUE(log->IsWindowVisible());
    EXPECT_EQ(log->m_pDocument, &window.m_docRun);
    // Already shown: a second call does not point it elsewhere.
    window.ShowTemperatureLog(3);
    EXPECT_EQ(log->m_pDocument, &window.m_docRun);
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

// WM_ACTIVATE with 0 tells of losing the activation, with 1 of gaining it; only the second makes
// the panes read the document again.
TEST_F(MainWindowTest, ActivationRefreshesTheModesPanes)
{
    TevokDlg& window = Start({1});
    window.ChangeMode(kModeSetting, 1);
    SettingPointListDlg* list = window.GetSettingPanel()->PointListPane();
    ASSERT_NE(list, nullptr);
    const int before = list->GetList().GetItemCount();
    AddPoints(window.m_docRun, 2, 0, 0);
    window.SendMessage(WM_ACTIVATE, 0, 0);
    EXPECT_EQ(list->GetList().GetItemCount(), before) << "deactivation refreshes nothing";
    window.SendMessage(WM_ACTIVATE, 1, 0);
    EXPECT_EQ(list->GetList().GetItemCount(), before + 2);
}

// Opens the preferences twice: OK has to store the three choices, Cancel has to drop a change
// already made in the dialog.
TEST_F(MainWindowTest, PreferencesStoreTheChosenValues)
{
    TevokDlg& window = Start({1});
    // Each setting starts at the opposite of what is chosen below, so a value that was not stored
    // shows up as a failure.
    g_settings.Change([](AppSettings& s) {
        s.UNIT_EXPOSURE = 0;
        s.HEATER_ON = 1;
        s.SHOW_CAPTURE_FOLDER = 0;
    });
    // Registered before the dialog opens, since the message that opens it blocks until it is
    // closed. An ASSERT inside leaves only the lambda, not the test.
    panelstest::ActInModalLoop([&] {
        CWnd* dialog = CWnd::GetActiveWindow();
        ASSERT_NE(dialog, nullptr);
        // CheckRadioButton takes the first and last id of the group and then the button to check;
        // the others in that range are cleared.
        dialog->CheckRadioButton(IDC_PREF_UNIT_MSEC, IDC_PREF_UNIT_FRACTIONAL, IDC_PREF_UNIT_FRACTIONAL);
        dialog->CheckRadioButton(IDC_PREF_HEATER_ON, IDC_PREF_HEATER_OFF, IDC_PREF_HEATER_OFF);
        dialog->CheckDlgButton(IDC_PREF_EXPLORER_CAPTURE, BST_CHECKED);
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
    });
    window.SendMessage(WM_SYSCOMMAND, kSysPreferences, 0);
    EXPECT_EQ(g_settings->UNIT_EXPOSURE, 1);
    EXPECT_EQ(g_settings->HEATER_ON, 0);
    EXPECT_EQ(g_settings->SHOW_CAPTURE_FOLDER, 1);

    // Cancel keeps everything.
    panelstest::ActInModalLoop([&] {
        CWnd* dialog = CWnd::GetActiveWindow();
        ASSERT_NE(dialog, nullptr);
        // Picks the other unit before cancelling: had Cancel stored it, UNIT_EXPOSURE would be 0
        // and not the 1 kept from the first pass.
        dialog->CheckRadioButton(IDC_PREF_UNIT_MSEC, IDC_PREF_UNIT_FRACTIONAL, IDC_PREF_UNIT_MSEC);
        dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    window.SendMessage(WM_SYSCOMMAND, kSysPreferences, 0);
    EXPECT_EQ(g_settings->UNIT_EXPOSURE, 1);
}

} // namespace
} // namespace mainwndtest
