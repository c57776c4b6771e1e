// The wide-field side panel on the simulated microscope with the main-window double: zoom and
// channel radios follow what the view holds, the use boxes keep one channel, the wells move the dish,
// the jog pad drives and stops the stage, and the document's objectives come back on hide.
#include "WideFieldPanelDlg.h"

#include "ConditionPanelDlg.h"
#include "ControlsTestSupport.h"
#include "FilterSettingsDlg.h"

#include "MainWindowServices.h"
#include "NameTables.h"
#include "PanelHost.h"
#include "Settings.h"

#include "model/ExperimentDoc.h"
#include "res/WideFieldPanelResourceIds.h"
#include "tevokmic/TevokMicPort.h"

#include "ui/CMenu.h"

#include <array>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

using namespace controlstest;

namespace {

using Call = PanelServicesDouble::Call;

// The panel with a hook inside its modal editors.
class TestWideFieldPanel : public WideFieldPanelDlg {
public:
    using WideFieldPanelDlg::WideFieldPanelDlg;
    // Runs inside the modal loop with the open dialog. It may be left empty, but when set it has
    // to close the dialog itself, since nothing else in this class does.
    std::function<void(CDialog&)> act;

protected:
    INT_PTR RunDialog(CDialog& dialog) override
    {
        // Arranged before the base call, because that call does not return until the dialog has
        // ended. The dialog can be captured by reference as it outlives this call.
        panelstest::ActInModalLoop([this, &dialog] {
            if (act)
                act(dialog);
        });
        return WideFieldPanelDlg::RunDialog(dialog);
    }
};

// Builds the side panel over the simulated microscope, the services double and a document of its
// own. A test first writes the microscope, document or services state, then calls MakePanel, which
// creates and shows the panel from that state. It then clicks through ClickOn and checks what
// reached the double, the document, the settings or the command lines.
class WideFieldPanelTest : public StageControlsTest {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below already use the microscope it provides. The
        // objective table is then filled for that microscope's nosepiece type.
        StageControlsTest::SetUp();
        InitObjectiveTable(m_mic->m_state.nosepieceType);
        m_services.settingDocument = &m_document;
        m_services.answers["GetWideFieldObjective"] = 1;
        // All three channels start as used and the fibre as mounted, so the fluorescence controls
        // are there to be clicked. Tests that need less take it away themselves.
        m_document.info.usePh = 1;
        m_document.info.useFL1 = 1;
        m_document.info.useFL2 = 1;
        m_mic->m_state.fiberMounted = StatusTrue;
    }
    void TearDown() override
    {
        // The panel goes before the base is torn down, since its parent window belongs to the base
        // and it points at the services.
        DestroyPanel();
        StageControlsTest::TearDown();
    }
    void MakePanel()
    {
        // A test may call this several times. The earlier panel is dropped, so the new one starts
        // from the state as it is now, such as another nosepiece or dish.
        DestroyPanel();
        m_panel = std::make_unique<TestWideFieldPanel>(m_host.get());
        m_panel->m_pMainDlg = &m_services;
        m_panel->m_pDocument = &m_document;
        ASSERT_TRUE(m_panel->Create(IDD_WIDE_FIELD_PANEL, m_host.get()));
        m_panel->MoveWindow(0, 0, 385, 570);
        m_panel->ShowWindow(SW_SHOW);
        // Called after the window exists and both pointers are set. This is the step that saves
        // the objective flags, which OnHidePanel gives back.
        m_panel->OnShowPanel();
        ui::test::Flush();
        // Reading the lines uses them up. Together with the cleared call log, this removes what
        // building the panel sent, so a test sees the effects of its own actions.
        Lines({});
        m_services.Clear();
    }
    void DestroyPanel()
    {
        if (m_panel && m_panel->GetSafeHwnd())
            m_panel->DestroyWindow();
        m_panel.reset();
    }
    void ClickOn(CWnd& control)
    {
        const POINT at = CentreOf(control);
        // The pointer arrives and its messages are handled before the button goes down, as with a
        // real mouse.
        ui::test::MoveMouse(m_host->GetSafeHwnd(), at);
        ui::test::Flush();
        ui::test::Click(m_host->GetSafeHwnd(), at);
        ui::test::Flush();
    }
    // Gives the indices of the checked buttons in rising order, or an empty list. Taking the array
    // by reference keeps its length, which std::size needs. Returning all of them lets a test of a
    // radio group also catch two radios checked at once.
    std::vector<int> Checked(auto& buttons)
    {
        std::vector<int> checked;
        for (std::size_t i = 0; i < std::size(buttons); ++i)
            if (buttons[i].GetCheck() == BST_CHECKED)
                checked.push_back(static_cast<int>(i));
        return checked;
    }

    // Declared before the panel that points at it, so that it is destroyed later.
    CExperimentDoc m_document;
    std::unique_ptr<TestWideFieldPanel> m_panel;
};

TEST_F(WideFieldPanelTest, ZoomRadiosSetTheViewsZoomAndFollowIt)
{
    // The first three zooms are the same on both nosepieces; the last three on the low one are 0.6
    // of the normal ones, as 2000 becomes 1200.
    const struct {
        bool low;
        std::array<int, 6> zooms;
    } rows[] = {
        {false, {100, 200, 400, 2000, 4000, 8000}},
        {true, {100, 200, 400, 1200, 2400, 4800}},
    };
    for (const auto& row : rows) {
        // The type is written before the panel is rebuilt, so each row clicks a panel made for its
        // own nosepiece.
        m_mic->m_state.nosepieceType = row.low ? NosepieceTypeLow : NosepieceTypeNormal;
        MakePanel();
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << (row.low ? "low" : "normal") << " nosepiece, radio " << i);
            m_services.Clear();
            ClickOn(m_panel->m_zoomButtons[i]);
            EXPECT_EQ(m_services.CallsOf("SetWideFieldZoom"),
                      (std::vector<Call>{{"SetWideFieldZoom", {row.zooms[i]}}}));
            EXPECT_EQ(Checked(m_panel->m_zoomButtons), std::vector<int>{i});
        }
    }
}

TEST_F(WideFieldPanelTest, ZoomRadiosShowTheZoomTheViewKept)
{
    MakePanel();
    // A view that refuses the change keeps its zoom, and the radios say so.
    m_services.wideFieldZoom = 400;
    // Radio 1 asks for 200, but the reaction puts the double back to 400. Radio 2, which stands
    // for 400, must therefore end up checked although radio 1 was clicked.
    m_services.reactions["SetWideFieldZoom"] = [this] { m_services.wideFieldZoom = 400; };
    ClickOn(m_panel->m_zoomButtons[1]);
    EXPECT_EQ(Checked(m_panel->m_zoomButtons), std::vector<int>{2});
}

TEST_F(WideFieldPanelTest, ChannelButtonsToggleTheirBitOfTheViewsMask)
{
    MakePanel();
    ASSERT_EQ(Checked(m_panel->m_channelButtons), std::vector<int>{0});
    // Each channel has its own hex digit: Ph 0x001, FL1 0x010, FL2 0x100. The rows run on from one
    // another: 0x001 gains FL1 as 0x011, loses Ph as 0x010, gains FL2 as 0x110 and loses FL1 as
    // 0x100.
    const struct {
        int button;
        int mask;
        std::vector<int> checked;
    } rows[] = {
        {1, 0x011, {0, 1}},
        {0, 0x010, {1}},
        {2, 0x110, {1, 2}},
        {1, 0x100, {2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        m_services.Clear();
        ClickOn(m_panel->m_channelButtons[row.button]);
        EXPECT_EQ(m_services.CallsOf("SetWideFieldChannelMask"),
                  (std::vector<Call>{{"SetWideFieldChannelMask", {row.mask}}}));
        EXPECT_EQ(Checked(m_panel->m_channelButtons), row.checked);
    }
}

TEST_F(WideFieldPanelTest, UseBoxesKeepOneChannelAndHideWhatIsNoLongerUsed)
{
    // Being used and being shown are separate: the use flags live in the document and the mask in
    // the view. Dropping FL1 while 0x011 is shown leaves 0x001, but dropping it while hidden
    // leaves the mask alone, and adding FL2 does not show it.
    const struct {
        const char* what;
        std::array<int, 3> use;
        int mask;
        int box;
        std::array<int, 3> useAfter;
        int maskAfter;
    } rows[] = {
        {"the only used channel stays", {1, 0, 0}, 0x001, 0, {1, 0, 0}, 0x001},
        {"an unused shown channel goes from the view", {1, 1, 0}, 0x011, 1, {1, 0, 0}, 0x001},
        {"an unused hidden channel changes no mask", {1, 1, 0}, 0x001, 1, {1, 0, 0}, 0x001},
        {"checking adds the channel only", {1, 0, 0}, 0x001, 2, {1, 0, 1}, 0x001},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Flags and mask are set before MakePanel, so the boxes start in the row's state and one
        // click is the whole change.
        m_document.info.usePh = row.use[0];
        m_document.info.useFL1 = row.use[1];
        m_document.info.useFL2 = row.use[2];
        m_services.wideFieldChannelMask = row.mask;
        MakePanel();
        ClickOn(m_panel->m_channelUse[row.box]);
        const std::array<int, 3> use = {m_document.info.usePh, m_document.info.useFL1, m_document.info.useFL2};
        EXPECT_EQ(use, row.useAfter);
        EXPECT_EQ(m_services.wideFieldChannelMask, row.maskAfter);
        // The boxes are checked as well as the flags, because a click on the last used channel is
        // refused: the document keeps the channel and the box must show that it is still used.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m_panel->m_channelUse[i].GetCheck() == BST_CHECKED, row.useAfter[i] != 0) << i;
        EXPECT_EQ(m_panel->m_channelButtons[row.box].IsWindowEnabled() != FALSE, row.useAfter[row.box] != 0);
    }
}

TEST_F(WideFieldPanelTest, ChannelControlsFollowTheFibreAndEditing)
{
    // The fibre decides whether the fluorescence controls are shown, and editing decides whether
    // the controls are enabled. Without the fibre Ph and the jog pad still work; with editing
    // locked, the fluorescence controls stay visible but greyed.
    const struct {
        const char* what;
        int fibre;
        BOOL editing;
        bool flShown, phEnabled, flEnabled, padEnabled;
    } rows[] = {
        {"fibre, editing", StatusTrue, TRUE, true, true, true, true},
        {"no fibre, editing", StatusFalse, TRUE, false, true, false, true},
        {"fibre, locked", StatusTrue, FALSE, true, false, false, false},
    };
    MakePanel();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_mic->m_state.fiberMounted = row.fibre;
        // The same panel serves all rows. The fibre state is written first, so that the controls
        // already follow it when editing is set.
        m_panel->EnableEditing(row.editing);
        ui::test::Flush();
        // Starts at 1 because index 0 is Ph, which does not depend on the fibre and is checked on
        // its own below.
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(m_panel->m_channelButtons[i].IsWindowVisible() != FALSE, row.flShown) << i;
            EXPECT_EQ(m_panel->m_channelUse[i].IsWindowVisible() != FALSE, row.flShown) << i;
            EXPECT_EQ(m_panel->m_channelButtons[i].IsWindowEnabled() != FALSE, row.flEnabled) << i;
        }
        EXPECT_EQ(m_panel->m_channelButtons[0].IsWindowEnabled() != FALSE, row.phEnabled);
        EXPECT_EQ(m_panel->m_channelUse[0].IsWindowEnabled() != FALSE, row.phEnabled);
        EXPECT_EQ(m_panel->m_jogPad.Button(0).IsWindowEnabled() != FALSE, row.padEnabled);
    }
}

TEST_F(WideFieldPanelTest, AWellButtonSelectsNoPointAndMovesTheDish)
{
    m_mic->m_state.dishType = 0;
    MakePanel();
    EXPECT_FALSE(m_panel->m_wellButtons[0].IsWindowVisible());
    EXPECT_FALSE(m_panel->m_wellLabel.IsWindowVisible());

    m_mic->m_state.dishType = DishTypeFourReam;
    MakePanel();
    ASSERT_TRUE(m_panel->m_wellButtons[2].IsWindowVisible());
    ClickOn(m_panel->m_wellButtons[2]);
    // Button indices count from 0 and wells from 1, so button 2 sends the dish to well 3.
    // Comparing the whole log also fixes the order: the point is deselected before the dish is
    // told to move.
    EXPECT_EQ(m_services.Calls(), (std::vector<Call>{{"SelectPoint", {-1, 1}}, {"SendDish", {3, 0, 0, 0}}}));
    EXPECT_EQ(Checked(m_panel->m_wellButtons), std::vector<int>{2});
    // Takes the well number, so 1 checks button 0. It changes the radio alone: the log still holds
    // the two calls of the click, so showing a well does not move the dish.
    m_panel->SelectWellRadio(1);
    EXPECT_EQ(Checked(m_panel->m_wellButtons), std::vector<int>{0});
    EXPECT_EQ(m_services.Calls().size(), 2u);
}

TEST_F(WideFieldPanelTest, TheJogPadDrivesAndStopsTheStage)
{
    MakePanel();
    const int objective = m_mic->m_state.objective;
    // The last digit of a fast move depends on the objective: 4 for objective 3, 5 for objective
    // 2, otherwise 6. Ids 9002 and 9012 send 1 whatever the objective is.
    const std::string fast = std::to_string(objective == 3 ? 4 : objective == 2 ? 5 : 6);
    const struct {
        int id;
        std::string move;
    } rows[] = {
        {9001, "fXYA,0006290," + fast},        {9002, "fXYA,0006290,1"},
        {9007, "fXYA0006290,0000000," + fast}, {9012, "fXYA0000000,0000000,1"},
        {9015, "fXYA0000000,0006290," + fast},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(m_panel->SendMessage(WM_TEVOK_PAD_PRESSED, 0, row.id), 0);
        // Both commands are asked for each time, so a stop sent on the press or a second move sent
        // on the release would fail. The first read uses up the move line, which leaves cXYQ alone
        // for the second.
        EXPECT_EQ(Lines({"fXYA", "cXYQ"}), std::vector<std::string>{row.move});
        EXPECT_EQ(m_panel->SendMessage(WM_TEVOK_PAD_RELEASED, 0, row.id), 0);
        EXPECT_EQ(Lines({"fXYA", "cXYQ"}), std::vector<std::string>{"cXYQ"});
    }
    // The pad sits where the side panel places it.
    CRect north;
    // The button's rectangle is in screen coordinates and is turned into the panel's own before it
    // is compared with the pad's place plus the first layout entry's offset.
    m_panel->m_jogPad.Button(0).GetWindowRect(north);
    m_panel->ScreenToClient(north);
    EXPECT_EQ(north.TopLeft(), CPoint(94 + 95 + JogPadLayout()[0].offsetX, 212 + 95 + JogPadLayout()[0].offsetY));
}

TEST_F(WideFieldPanelTest, OnlyTheWideFieldObjectiveIsUsedWhileShownAndTheFlagsComeBackOnHide)
{
    // The objective number counts from 1, so 2 means the middle flag and index 1 in the arrays
    // below. It is set before MakePanel because showing the panel reads it.
    m_services.answers["GetWideFieldObjective"] = 2;
    // 1, 0, 1 is the exact opposite of the 0, 1, 0 expected while shown, so every flag has to
    // change on show and again on hide.
    m_document.info.useNosepieceL = 1;
    m_document.info.useNosepieceM = 0;
    m_document.info.useNosepieceH = 1;
    MakePanel();
    auto flags = [this] {
        return std::array<int, 3>{m_document.info.useNosepieceL, m_document.info.useNosepieceM,
                                  m_document.info.useNosepieceH};
    };
    EXPECT_EQ(flags(), (std::array<int, 3>{0, 1, 0}));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_panel->m_objectiveButtons[i].IsWindowVisible() != FALSE, i == 1);
        EXPECT_EQ(m_panel->m_objectiveUse[i].IsWindowVisible() != FALSE, i == 1);
        EXPECT_EQ(m_panel->m_fieldTexts[i].IsWindowVisible() != FALSE, i == 1);
    }
    EXPECT_EQ(m_panel->m_objectiveUse[1].GetCheck(), BST_CHECKED);
    // A second show keeps what the first saved.
    m_panel->OnShowPanel();
    m_panel->OnHidePanel();
    // Had the second show saved again, it would have stored 0, 1, 0 and the hide would have given
    // that back.
    EXPECT_EQ(flags(), (std::array<int, 3>{1, 0, 1}));
    // A hide without a show gives nothing back.
    m_document.info.useNosepieceL = 0;
    m_panel->OnHidePanel();
    // The low flag keeps the 0 written after the first hide; restoring the saved flags a second
    // time would have made it 1.
    EXPECT_EQ(flags(), (std::array<int, 3>{0, 0, 1}));
}

TEST_F(WideFieldPanelTest, TheRegisterBoxSetsTheSettingAndAsksTheViewAgain)
{
    // The settings are global, so the value found here is put back at the end for the tests that
    // follow.
    const int before = g_settings->REGIST_WIDE_FIELD;
    // Written before the panel is made, because the box takes its first state from the setting.
    g_settings.Change([](AppSettings& s) { s.REGIST_WIDE_FIELD = 0; });
    MakePanel();
    EXPECT_EQ(m_panel->m_registCheck.GetCheck(), BST_UNCHECKED);
    ClickOn(m_panel->m_registCheck);
    EXPECT_EQ(g_settings->REGIST_WIDE_FIELD, 1);
    EXPECT_EQ(m_services.CallsOf("UpdateWideFieldRegisterState"),
              (std::vector<Call>{{"UpdateWideFieldRegisterState", {0}}}));
    ClickOn(m_panel->m_registCheck);
    EXPECT_EQ(g_settings->REGIST_WIDE_FIELD, 0);
    g_settings.Change([before](AppSettings& s) { s.REGIST_WIDE_FIELD = before; });
}

TEST_F(WideFieldPanelTest, TheFilterMenuChangesTheChannelAndTheViewReappliesItsPalettes)
{
    // The two channels start with different colours so that a swap can be seen: FL2 is given 1,
    // which FL1 holds, and FL1 must end with FL2's old 2.
    g_settings.Change([](AppSettings& s) {
        s.FL1_COL = 1;
        s.FL2_COL = 2;
        s.FL1_CUSTOM_USE = 0;
        s.FL2_CUSTOM_USE = 0;
    });
    MakePanel();
    std::vector<ui::MenuChoiceItem> shown;
    // Stands in for the popup menu: it keeps the offered items and picks the filter settings
    // entry. Since shown is empty until a menu opens, it also tells whether one opened at all.
    ui::SetPopupMenuChooser([&](const std::vector<ui::MenuChoiceItem>& items) {
        shown = items;
        return static_cast<UINT>(ID_FILTER_SETTINGS);
    });
    // Edits the dialog as a user would and closes it with IDOK. The cast relies on the filter
    // settings dialog being the one this test opens.
    m_panel->act = [](CDialog& dialog) {
        dialog.GetDlgItem(1154)->SetWindowText("561"); // excitation
        static_cast<FilterSettingsDlg&>(dialog).SetColour(1, TRUE); // FL1's colour
        dialog.SendMessage(WM_COMMAND, IDOK);
    };

    // Nothing opens on Ph; FL2 opens the menu for FL2.
    ui::test::Click(m_host->GetSafeHwnd(), CentreOf(m_panel->m_channelButtons[0]), ui::test::Button::Right);
    ui::test::Flush();
    EXPECT_TRUE(shown.empty());
    ui::test::Click(m_host->GetSafeHwnd(), CentreOf(m_panel->m_channelButtons[2]), ui::test::Button::Right);
    ui::test::Flush();
    // The chooser holds a reference to the local list, so it is removed before that goes out of
    // scope, and before the ASSERT below, which could leave the test early.
    ui::SetPopupMenuChooser(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    // The menu channel counts from 1, so FL2, button 2, is channel 3.
    EXPECT_EQ(m_panel->m_nMenuChannel, 3);

    const auto s = g_settings.Snapshot();
    EXPECT_EQ(s->FL2_EX, 561);
    EXPECT_EQ(s->FL2_COL, 1);
    EXPECT_EQ(s->FL1_COL, 2) << "FL1 takes the colour FL2 had";
    EXPECT_EQ(m_document.filterSettings.color[2], 1);
    // Two channels changed colour, yet the view is asked to reapply its palettes once.
    EXPECT_EQ(m_services.CallsOf("ReapplyWideFieldPalettes").size(), 1u);
}

TEST_F(WideFieldPanelTest, ReadsTheStagePositionAndShowsIt)
{
    m_mic->m_state.dishType = DishTypeFourReam;
    MakePanel();
    // Written after the panel is up, so the texts and the well radio can be right only if the new
    // state is read again.
    m_mic->m_state.x = 1234;
    m_mic->m_state.y = 4321;
    m_mic->m_state.well = 4;
    m_panel->UpdateControls();
    char x[32];
    char y[32];
    // The expected text uses the same pulse conversion as the application, so this checks the
    // prefix, the two decimals and which axis goes where, not the conversion factor.
    std::snprintf(x, sizeof x, "X=%.2lf", PulsesToMicronsXY(1234));
    std::snprintf(y, sizeof y, "Y=%.2lf", PulsesToMicronsXY(4321));
    CString text;
    m_panel->m_xText.GetWindowText(text);
    EXPECT_EQ(std::string(text.c_str()), x);
    m_panel->m_yText.GetWindowText(text);
    EXPECT_EQ(std::string(text.c_str()), y);
    EXPECT_EQ(Checked(m_panel->m_wellButtons), std::vector<int>{3});
    ui::test::Flush();
    EXPECT_TRUE(panelstest::SaveScreenshot(m_panel->GetSafeHwnd(), "widefield_side_panel"));
}

} // namespace
