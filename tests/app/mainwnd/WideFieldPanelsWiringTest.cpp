// The wide-field browse and side panels in the main window on the simulation: 0x659 reaches the
// window each command belongs to, the side panel drives the view, the dish and the stage and gives
// the objectives back on hide, and a one-channel browse keeps the camera stream between tiles.
#include "MainWindowSupport.h"

#include "FilterDialogDriver.h"
#include "JogPad.h"
#include "MainWindowServices.h"
#include "MessagePump.h"
#include "NameTables.h"
#include "TestSandbox.h"
#include "TileGridWnd.h"
#include "TileStore.h"
#include "WideFieldBrowseDlg.h"
#include "WideFieldDlg.h"
#include "WideFieldPanelDlg.h"

#include "tevokmic/TevokMicAccessories.h"
#include "win/Clock.h"

#include <array>
#include <filesystem>
#include <mutex>
#include <vector>

using namespace mainwndtest;

namespace {

// Puts the wide-field screen up in a main window on the simulation and checks the traffic between
// its parts: the browse panel, the view with its tile store, the side panel, the document and the
// stage. Clicks and commands go in at the main window or a panel, and the result is read from the
// part that should have received it. Captures and stage moves go on after the call that began
// them, so the tests wait for the end or pump messages until the expected state appears. Temporary
// files and test frames live in sandbox folders that are emptied before each test, and an
// accelerated clock shortens the waits.
class WideFieldPanelsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_temp = tevok::test::SandboxDir() + "/panels_temp";
        m_frames = tevok::test::SandboxDir() + "/panels_frames";
        // Both folders are emptied first, so tiles or frames left by an earlier test cannot be
        // taken for this one's.
        std::filesystem::remove_all(m_temp);
        std::filesystem::remove_all(m_frames);
        std::filesystem::create_directories(m_temp);
        std::filesystem::create_directories(m_frames);
        // Changed before any window is started. TEMP is given with its closing slash and WIDEFIELD
        // without one, so code that writes frames adds the slash itself.
        g_settings.Change([&](AppSettings& s) {
            s.TEMP = m_temp + "/";
            s.WIDEFIELD = m_frames;
        });
    }

    void TearDown() override
    {
        // A run a failed assertion left going is stopped the way leaving the wide field stops it.
        if (m_window && m_window->GetWideFieldView() && m_window->GetWideFieldView()->IsCaptureRunning())
            m_window->ShowWideField(0);
        MainWindowTest::TearDown();
    }

    // Mode 1 with the wide-field screen.
    TevokDlg& StartWideField(const Station& station = {})
    {
        TevokDlg& window = Start(station);
        window.ChangeMode(kModeSetting, 0);
        window.ShowWideField(1);
        // Lets the queued messages of the screen change be handled before a test clicks or looks
        // at pixels.
        ui::test::Flush();
        return window;
    }

    // Aims at the middle of the control but goes through the main window, so the control has to be
    // visible and uncovered at that place. The pointer is moved there first and the queue emptied,
    // as with a real mouse, so that any reaction to hovering is over before the click.
    void ClickOn(TevokDlg& window, CWnd& control)
    {
        CRect r;
        control.GetWindowRect(r);
        window.ScreenToClient(r);
        const POINT at{r.left + r.Width() / 2, r.top + r.Height() / 2};
        ui::test::MoveMouse(window.GetSafeHwnd(), at);
        ui::test::Flush();
        ui::test::Click(window.GetSafeHwnd(), at);
        ui::test::Flush();
    }

    // The bound is for a hang, not for the pace of a browse under the sanitizers.
    static bool WaitIdle(WideFieldDlg& view)
    {
        return ui::test::WaitUntil([&] { return !view.IsCaptureRunning(); }, std::chrono::seconds(90));
    }

    // A 640 x 480 test frame whose grey bands code column, row and channel.
    void WriteBandedFrame(int channel, int column, int row)
    {
        // The samples are 16 bits each and the file is nothing but samples: 640 * 480 * 2 = 614400
        // bytes.
        std::vector<std::uint16_t> samples(640 * 480);
        for (int y = 0; y < 480; ++y) {
            // Three bands of 160 lines each. Column 2, row 3, channel 1 gives 80, 90 and 80, moved
            // into the high byte. A grey above 255 would lose its top bits in the conversion, so
            // columns up to 6, rows up to 8 and channels up to 3 stay distinct.
            const int value = y < 160 ? column * 40 : y < 320 ? row * 30 : channel * 80;
            std::fill_n(samples.begin() + y * 640, 640, std::uint16_t(value << 8));
        }
        // The name is built by the store's own function, so the frame is found under the name the
        // program looks for. Channels count from 1 here and from 0 in the name.
        tevok::test::WriteFileText(m_frames + "/" + widefield::TileStore::CacheFileName(1, channel - 1, column, row),
                                   std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
    }

    // Empties the queue before grabbing, so that the picture shows the finished state. A null
    // picture ends the helper before anything is written.
    void SaveShot(HWND hwnd, const std::string& name)
    {
        ui::test::Flush();
        const ui::test::Picture shot = ui::test::Grab(hwnd);
        ASSERT_FALSE(shot.IsNull());
        std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
        EXPECT_TRUE(shot.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    // Exposures, trigger waits and the end's half second pass twenty times faster.
    win::ScopedClock m_clock{std::make_shared<win::AcceleratedClock>(20.0)};
    std::string m_temp;
    std::string m_frames;
};

// Drags the browse area from one cell to another, as the mouse does on the mosaic.
void DragArea(WideFieldDlg& view, int fromColumn, int fromRow, int toColumn, int toRow)
{
    // Takes the middle of a cell, so rounding at a cell's border cannot pick the neighbour.
    auto centre = [&view](int column, int row) {
        const RECT r = view.View().TileToView(column, row);
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    const CPoint a = centre(fromColumn, fromRow);
    const CPoint b = centre(toColumn, toRow);
    view.OnViewLButtonDown(a);
    // A short move near the start comes before the long one, so the view sees a drag under way and
    // not a single jump.
    view.OnViewMouseMove(CPoint(a.x + 10, a.y));
    view.OnViewMouseMove(b);
    view.OnViewLButtonUp(b);
}

// Gives the positions of all checked buttons, so comparing with a list of one also proves that the
// others are off. The array is taken by reference because std::size needs its length, which a
// pointer would lose.
std::vector<int> Checked(auto& buttons)
{
    std::vector<int> checked;
    for (std::size_t i = 0; i < std::size(buttons); ++i)
        if (buttons[i].GetCheck() == BST_CHECKED)
            checked.push_back(static_cast<int>(i));
    return checked;
}

// A placeholder would also be a visible window, so the slot is asked about that separately, and
// two panels are compared with the objects the window hands out.
TEST_F(WideFieldPanelsTest, ThePanelsTakeTheirSlotsAndNoPlaceholderIsLeft)
{
    TevokDlg& window = StartWideField();
    for (PanelSlot slot : {PanelSlot::WideFieldBrowse, PanelSlot::WideField, PanelSlot::WideFieldPanel}) {
        SCOPED_TRACE(static_cast<int>(slot));
        EXPECT_FALSE(window.IsPlaceholder(slot));
        ASSERT_NE(window.PanelWindow(slot), nullptr);
        EXPECT_TRUE(window.PanelWindow(slot)->IsWindowVisible());
    }
    EXPECT_EQ(window.PanelWindow(PanelSlot::WideFieldPanel), static_cast<CWnd*>(window.GetWideFieldPanel()));
    EXPECT_EQ(window.PanelWindow(PanelSlot::WideFieldBrowse), static_cast<CWnd*>(window.GetWideFieldBrowsePanel()));

    // Leaving the wide field hides the panels but keeps their windows, so the pointers checked
    // above can be used again here.
    window.ShowWideField(0);
    for (PanelSlot slot : {PanelSlot::WideFieldBrowse, PanelSlot::WideField, PanelSlot::WideFieldPanel})
        EXPECT_FALSE(window.PanelWindow(slot)->IsWindowVisible()) << static_cast<int>(slot);
}

// A hidden control can still spoil what lies under it if the parent leaves its area unpainted. The
// test compares the button as seen in the main window with the button grabbed by itself.
TEST_F(WideFieldPanelsTest, TheHiddenMagnifierCoversNothing)
{
    TevokDlg& window = StartWideField();
    for (int mode : {kModeLive, kModeSetting}) {
        SCOPED_TRACE(mode);
        CWnd& button = window.ModeButton(mode);
        CRect r;
        button.GetWindowRect(r);
        // The button's place in the main window is needed to find the same pixel in both pictures.
        window.ScreenToClient(r);
        const ui::test::Picture whole = ui::test::Grab(window.GetSafeHwnd());
        const ui::test::Picture alone = ui::test::Grab(button.GetSafeHwnd());
        ASSERT_FALSE(whole.IsNull());
        ASSERT_FALSE(alone.IsNull());
        // The main window shows the button as the button paints itself.
        for (const CPoint at : {CPoint(r.Width() / 2, r.Height() / 2), CPoint(8, r.Height() / 2)})
            EXPECT_EQ(whole.Pixel(r.left + at.x, r.top + at.y), alone.Pixel(at.x, at.y)) << at.x << "," << at.y;
    }
}

// Three groups of command values are sent to the main window: those meant for the browse panel's
// buttons, those that must leave these buttons alone, and those that start, stop or clear the
// view's work.
TEST_F(WideFieldPanelsTest, WideFieldCommandsReachTheWindowTheyBelongTo)
{
    TevokDlg& window = StartWideField();
    WideFieldBrowseDlg* browse = window.GetWideFieldBrowsePanel();
    WideFieldDlg* view = window.GetWideFieldView();
    ASSERT_NE(browse, nullptr);
    ASSERT_NE(view, nullptr);

    // The view's button states go to the browse panel.
    const struct {
        WPARAM command;
        CButton& button;
        bool check; // the command checks the button rather than enabling it
    } states[] = {
        {3, browse->m_clearButton, false}, {4, browse->m_browseButton, false},   {5, browse->m_browseAllButton, false},
        {6, browse->m_browseButton, true}, {7, browse->m_browseAllButton, true}, {10, browse->m_registButton, false},
        {11, browse->m_saveButton, false},
    };
    for (const auto& row : states) {
        SCOPED_TRACE(row.command);
        // Both values are sent, off and then on, so a button that already happened to be in the
        // expected state cannot pass without having reacted.
        for (LPARAM on : {0, 1}) {
            window.SendMessage(WM_WIDEFIELD_COMMAND, row.command, on);
            if (row.check)
                EXPECT_EQ(row.button.GetCheck(), on ? BST_CHECKED : BST_UNCHECKED);
            else
                EXPECT_EQ(row.button.IsWindowEnabled() != FALSE, on != 0);
        }
    }

    // The view's own commands, the setting panel's refresh and unknown values leave the panel's
    // buttons as they are.
    auto look = [&] {
        // The result is five enabled flags followed by the two check marks, so one comparison
        // covers everything the commands above can change.
        std::vector<int> states;
        for (CButton* b :
             {static_cast<CButton*>(&browse->m_clearButton), static_cast<CButton*>(&browse->m_browseButton),
              static_cast<CButton*>(&browse->m_browseAllButton), static_cast<CButton*>(&browse->m_registButton),
              static_cast<CButton*>(&browse->m_saveButton)})
            states.push_back(b->IsWindowEnabled() ? 1 : 0);
        states.push_back(browse->m_browseButton.GetCheck());
        states.push_back(browse->m_browseAllButton.GetCheck());
        return states;
    };
    // The buttons are disabled first because the commands below carry 1: one wrongly taken for an
    // enabling command would then show as a change.
    for (WPARAM command : {3, 4, 5, 10, 11})
        window.SendMessage(WM_WIDEFIELD_COMMAND, command, 0);
    const std::vector<int> before = look();
    // Drops earlier messages, so the texts searched below come from these commands alone.
    m_answers->Clear();
    for (WPARAM command : {8, 9, 12, 13, 255}) {
        SCOPED_TRACE(command);
        window.SendMessage(WM_WIDEFIELD_COMMAND, command, 1);
        EXPECT_EQ(look(), before);
    }
    for (const std::string& text : m_answers->MessageTexts())
        EXPECT_EQ(text.find("not available"), std::string::npos) << text;

    // Clear, Browse and Browse all reach the view.
    view->Store().SetCellState(2, 3, 2);
    window.SendMessage(WM_WIDEFIELD_COMMAND, kWideFieldClear, 0);
    // The cell was put in the captured state 2 just before, so 1 shows that Clear got as far as
    // the store.
    EXPECT_EQ(view->Store().GetCellState(2, 3), 1);
    // The capture kind equals the command that started it. Sending the same command again sets the
    // kind to 0 at once, while the capture may still be winding down, so each turn waits for it to
    // end before the next one starts.
    for (WPARAM command : {kWideFieldBrowse, kWideFieldBrowseAll}) {
        SCOPED_TRACE(command);
        window.SendMessage(WM_WIDEFIELD_COMMAND, command, 0);
        EXPECT_EQ(view->GetCaptureKind(), static_cast<int>(command));
        window.SendMessage(WM_WIDEFIELD_COMMAND, command, 0); // the same button stops it
        EXPECT_EQ(view->GetCaptureKind(), 0);
        ASSERT_TRUE(WaitIdle(*view));
    }
}

// With one channel in use the stream can stay on from the first tile to the second. With two, the
// light has to change between frames, and no stream is expected at any of them.
TEST_F(WideFieldPanelsTest, AOneChannelBrowseKeepsTheCameraStreamBetweenTiles)
{
    const struct {
        const char* what;
        std::array<int, 3> use;
        std::vector<int> states; // at each frame, then as the end is handled
    } rows[] = {
        {"FL1 only", {0, 1, 0}, {1, 2, 2}},
        {"Ph and FL1", {1, 1, 0}, {0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TevokDlg& window = StartWideField();
        WideFieldDlg* view = window.GetWideFieldView();
        ASSERT_NE(view, nullptr);
        window.m_docRun.info.usePh = row.use[0];
        window.m_docRun.info.useFL1 = row.use[1];
        window.m_docRun.info.useFL2 = row.use[2];
        // The hook can be called from the capture's thread while this one reads the list, so every
        // access takes the lock.
        std::mutex lock;
        std::vector<int> states;
        window.m_wideFieldCaptureHookForTest = [&](int state) {
            std::lock_guard guard(lock);
            states.push_back(state);
        };
        DragArea(*view, 4, 2, 4, 3); // two tiles
        // Both tiles lie in column 4, in rows 2 and 3. The selection is checked because the
        // expected number of states depends on it.
        ASSERT_EQ(view->GetSelection().Rows(), 2);
        ASSERT_EQ(view->GetSelection().Columns(), 1);
        window.SendMessage(WM_WIDEFIELD_COMMAND, kWideFieldBrowse, 0);
        ASSERT_TRUE(WaitIdle(*view));
        // The last entry is added as the end is handled, which can come after the capture has
        // stopped running, so messages are pumped until it is there. Waiting for at least the
        // expected number lets the exact comparison below catch any surplus.
        ASSERT_TRUE(tevok::test::PumpUntil([&] {
            std::lock_guard guard(lock);
            return states.size() >= row.states.size();
        }));
        {
            std::lock_guard guard(lock);
            EXPECT_EQ(states, row.states);
        }
        EXPECT_EQ(view->Store().GetCellState(4, 2), 2);
        EXPECT_EQ(view->Store().GetCellState(4, 3), 2);
        EXPECT_EQ(window.m_nTriggeredStream.load(), 0) << "the end stops the stream";
        // The hook refers to the lock and list of this turn, so it is taken away before they go.
        window.m_wideFieldCaptureHookForTest = nullptr;
        // The next row starts a window of its own, with no stream or tiles left from this one.
        Stop();
    }
}

// Covers the zoom of both nosepiece types first, each in its own window, and then the channel
// buttons and the rule that one channel stays in use.
TEST_F(WideFieldPanelsTest, ZoomRadiosAndChannelButtonsDriveTheView)
{
    for (int nosepiece : {0, 1}) {
        SCOPED_TRACE(nosepiece ? "low nosepiece" : "normal nosepiece");
        Station station;
        station.nosepieceType = nosepiece;
        TevokDlg& window = StartWideField(station);
        WideFieldPanelDlg* panel = window.GetWideFieldPanel();
        WideFieldDlg* view = window.GetWideFieldView();
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(view, nullptr);
        // The two types share the first three zooms and differ from the fourth on: button 3 means
        // 1200 on the low nosepiece and 2000 on the normal one.
        const std::array<int, 6> zooms = nosepiece ? std::array<int, 6>{100, 200, 400, 1200, 2400, 4800}
                                                   : std::array<int, 6>{100, 200, 400, 2000, 4000, 8000};
        // Button 3 is the one here that tells the nosepieces apart. Button 0 comes last, so the
        // view has to return from a zoomed state to 100, which does not count as zoomed.
        for (int radio : {3, 1, 0}) {
            SCOPED_TRACE(radio);
            ClickOn(window, panel->m_zoomButtons[radio]);
            EXPECT_EQ(view->GetZoom(), zooms[radio]);
            EXPECT_EQ(window.IsWideFieldZoomed(), zooms[radio] != 100);
            // Comparing the whole list shows that the button chosen before has been released.
            EXPECT_EQ(Checked(panel->m_zoomButtons), std::vector<int>{radio});
        }
        Stop();
    }

    TevokDlg& window = StartWideField();
    WideFieldPanelDlg* panel = window.GetWideFieldPanel();
    WideFieldDlg* view = window.GetWideFieldView();
    window.m_docRun.info.usePh = 1;
    window.m_docRun.info.useFL1 = 1;
    window.m_docRun.info.useFL2 = 1;
    // The flags were written straight into the document, so the panel has to be brought in line
    // before its buttons can be clicked.
    panel->UpdateControls();
    ASSERT_EQ(view->GetChannelMask(), 0x001);
    // Each channel has its own hex digit in the mask: 0x001, 0x010 and 0x100. From 0x001, button 1
    // adds its digit to give 0x011, button 0 then removes its own to give 0x010, and button 2 adds
    // one more to give 0x110.
    const struct {
        int button;
        int mask;
    } clicks[] = {{1, 0x011}, {0, 0x010}, {2, 0x110}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.button);
        ClickOn(window, panel->m_channelButtons[click.button]);
        EXPECT_EQ(view->GetChannelMask(), click.mask);
    }

    // The last channel in use stays in use.
    window.m_docRun.info.useFL1 = 0;
    window.m_docRun.info.useFL2 = 0;
    // Leaving the wide field and coming back makes the panel take over the flags just changed in
    // the document.
    window.ShowWideField(0);
    window.ShowWideField(1);
    ClickOn(window, panel->m_channelUse[0]);
    EXPECT_EQ(window.m_docRun.info.usePh, 1);
    // The box has to stay checked as well as the flag, or the panel would show a channel as unused
    // while the document still uses it.
    EXPECT_EQ(panel->m_channelUse[0].GetCheck(), BST_CHECKED);
}

// A choice made in the dialog has to arrive in three places: the name table, the stored settings
// and the filter names of the running document.
TEST_F(WideFieldPanelsTest, TheFilterMenuOffersTheMainWindowsBlocks)
{
    TevokDlg& window = StartWideField();
    WideFieldPanelDlg* panel = window.GetWideFieldPanel();
    ASSERT_NE(panel, nullptr);
    window.m_docRun.info.useFL1 = 1;
    window.m_docRun.info.useFL2 = 1;
    panel->UpdateControls();
    const std::vector<CFilterBlock> table = window.GetFilterBlocks();
    ASSERT_FALSE(table.empty());
    // FL2 is filter 3 in the name table, which counts from 1, and name[2] in the document, which
    // counts from 0.
    const std::optional<CFilterBlock> block = ChangingBlock(table, GetFilterName(3));
    ASSERT_TRUE(block);

    FilterDialogSeen seen;
    // Arranged before the menu is used, because the choice is made while the dialog is open. What
    // the dialog showed is left in seen and checked afterwards.
    ChooseBlockInNextDialog(seen, block->name);
    ASSERT_TRUE(panel->m_channelButtons[2].IsWindowEnabled());
    FilterSettingsFromMenu(*panel, panel->m_channelButtons[2]);

    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.channel, "Fl2");
    EXPECT_EQ(seen.listed, static_cast<int>(table.size()));
    EXPECT_EQ(GetFilterName(3), block->name);
    // One snapshot is taken so that all four values come from the same state of the settings.
    const auto s = g_settings.Snapshot();
    EXPECT_EQ(s->FL2_DM, block->dm);
    EXPECT_EQ(s->FL2_EX, block->ex);
    EXPECT_EQ(s->FL2_BA, block->ba);
    EXPECT_EQ(s->FL2_COL, block->colorIndex);
    EXPECT_EQ(window.m_docRun.filterSettings.name[2], block->name) << "the document follows";
}

// Buttons count from 0 and wells from 1, so button 2 must bring the dish to well 3.
TEST_F(WideFieldPanelsTest, AWellButtonMovesTheDishAndTheReadOutsFollow)
{
    Station station;
    station.dishType = 0; // the four-well dish
    TevokDlg& window = StartWideField(station);
    WideFieldPanelDlg* panel = window.GetWideFieldPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->m_wellButtons[2].IsWindowVisible());
    ClickOn(window, panel->m_wellButtons[2]);
    // The move goes on after the click, so messages are pumped until the microscope's state
    // reports the well; the button is checked after that.
    EXPECT_TRUE(tevok::test::PumpUntil([&] { return window.m_microscope.m_state.well.load() == 3; }));
    EXPECT_EQ(Checked(panel->m_wellButtons), std::vector<int>{2});
}

// A press on the pad starts a move at a certain speed, and its release ends it. The test reads
// position and speed on the microscope's side and the position text on the panel's side.
TEST_F(WideFieldPanelsTest, ThePadMovesAndStopsTheStageAndEditingLocksIt)
{
    TevokDlg& window = StartWideField();
    WideFieldPanelDlg* panel = window.GetWideFieldPanel();
    ASSERT_NE(panel, nullptr);
    CComPtr<IXYDrive> xy;
    // The drive is asked directly, so the speed checked below is the one that reached the
    // microscope and not one remembered by the panel. The smart pointer releases the interface.
    ASSERT_EQ(window.m_microscope.m_pMicroscope->get_XYDrive(&xy), S_OK);
    const int objective = window.m_microscope.m_state.objective;
    // A negative target marks an axis that must not move. Row 9001 therefore expects x to stay at
    // 3000 while y runs to 6290, and row 9012 expects both axes at 0.
    const struct {
        int id;
        int code; // 8 the objective's pace, 7 the fast one
        int x, y;
    } rows[] = {
        {9001, 8, -1, 6290},
        {9012, 7, 0, 0},
        {9007, 8, 6290, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Every row starts from 3000, 3000, so the distance and direction do not depend on the row
        // before. Arrival is awaited, or the press could meet a stage that is still moving.
        window.m_microscope.MoveAbsoluteXY(3000, 3000, 0, -1);
        ASSERT_TRUE(tevok::test::PumpUntil([&] {
            return window.m_microscope.m_state.x.load() == 3000 && window.m_microscope.m_state.y.load() == 3000;
        }));
        panel->SendMessage(WM_TEVOK_PAD_PRESSED, 0, row.id);
        LONG speed = 0;
        ASSERT_EQ(xy->get__Speed(&speed), S_OK);
        // The fast pace is speed 1 whatever the objective. The other depends on it: 4 for
        // objective 3, 5 for objective 2 and 6 otherwise.
        EXPECT_EQ(speed, row.code == 7 ? 1 : objective == 3 ? 4 : objective == 2 ? 5 : 6);
        const int x = row.x < 0 ? 3000 : row.x;
        const int y = row.y < 0 ? 3000 : row.y;
        EXPECT_TRUE(tevok::test::PumpUntil(
            [&] { return window.m_microscope.m_state.x.load() == x && window.m_microscope.m_state.y.load() == y; }));
        // The button is released after the stage has arrived, so this also checks that stopping a
        // stage already at its target gives no error.
        EXPECT_EQ(panel->SendMessage(WM_TEVOK_PAD_RELEASED, 0, row.id), 0);
        EXPECT_EQ(window.m_bMicroscopeError.load(), 0);
        // The stage watchers bring the read-out along.
        char text[32];
        std::snprintf(text, sizeof text, "Y=%.2lf", PulsesToMicronsXY(y));
        EXPECT_TRUE(tevok::test::PumpUntil([&] { return Title(panel->m_yText) == text; })) << Title(panel->m_yText);
    }

    // One button of the pad and one channel button are looked at when editing is locked, and the
    // pad's button again when it is allowed.
    window.EnableSettingEditing(FALSE);
    EXPECT_FALSE(Enabled(panel->m_jogPad.Button(0)));
    EXPECT_FALSE(Enabled(panel->m_channelButtons[0]));
    window.EnableSettingEditing(TRUE);
    EXPECT_TRUE(Enabled(panel->m_jogPad.Button(0)));
}

// While the wide field is shown, the document's objective flags are replaced by the wide field's
// single objective. Leaving must bring back what was there, whichever way the user leaves.
TEST_F(WideFieldPanelsTest, TheObjectiveFlagsComeBackWhenTheWideFieldIsLeft)
{
    // Started without the wide field, because the flags to be restored must be in the document
    // before the screen is shown.
    TevokDlg& window = Start();
    window.ChangeMode(kModeSetting, 0);
    window.m_nWideFieldObjective = 1;
    window.m_docRun.info.useNosepieceL = 0;
    window.m_docRun.info.useNosepieceM = 1;
    window.m_docRun.info.useNosepieceH = 1;
    // Reads the document anew at each call, so the same expression serves before and after
    // leaving.
    auto flags = [&] {
        return std::array<int, 3>{window.m_docRun.info.useNosepieceL, window.m_docRun.info.useNosepieceM,
                                  window.m_docRun.info.useNosepieceH};
    };
    const struct {
        const char* how;
        std::function<void()> leave;
    } ways[] = {
        {"back to live observation", [&] { window.ShowWideField(0); }},
        {"another mode", [&] { window.ChangeMode(kModeLive, 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // Makes each way begin in the setting mode, wherever the one before it left the window.
        window.ChangeMode(kModeSetting, 0);
        window.ShowWideField(1);
        // Objective 1 is the wide field's, so the flags 0, 1, 1 turn into 1, 0, 0 for as long as
        // it is shown.
        EXPECT_EQ(flags(), (std::array<int, 3>{1, 0, 0}));
        way.leave();
        EXPECT_EQ(flags(), (std::array<int, 3>{0, 1, 1}));
    }
}

// Saves pictures for looking at and checks only that the browse finished and that the pictures
// could be taken and written.
TEST_F(WideFieldPanelsTest, Screenshots)
{
    Station station;
    station.nosepieceType = 1; // the 6 x 8 grid
    TevokDlg& window = StartWideField(station);
    WideFieldDlg* view = window.GetWideFieldView();
    ASSERT_NE(view, nullptr);
    window.m_docRun.info.usePh = 1;
    window.m_docRun.info.useFL1 = 0;
    window.m_docRun.info.useFL2 = 0;
    const int columns = view->Layout().columns;
    const int rows = view->Layout().rows;
    // Ph is the one channel in use, so frames for channel 1 are enough. The grey bands differ from
    // cell to cell, which makes a tile drawn in the wrong place visible in the picture. They must
    // be on disk before the browse starts.
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            WriteBandedFrame(1, c, r);
    window.SendMessage(WM_WIDEFIELD_COMMAND, kWideFieldBrowseAll, 0);
    ASSERT_TRUE(WaitIdle(*view));
    // The two opposite corners stand for the grid: a browse that stopped early or left out an edge
    // would miss one of them.
    EXPECT_EQ(view->Store().GetCellState(columns - 1, rows - 1), 2);
    EXPECT_EQ(view->Store().GetCellState(0, 0), 2);

    // Zoom 100 shows the whole mosaic and 400 a part of it, both from the tiles of the one browse
    // above.
    window.SetWideFieldZoom(100);
    SaveShot(window.GetSafeHwnd(), "mainwnd_widefield_fit_browse_all");
    window.SetWideFieldZoom(400);
    SaveShot(window.GetSafeHwnd(), "mainwnd_widefield_zoom_400");
    SaveShot(window.GetWideFieldBrowsePanel()->GetSafeHwnd(), "mainwnd_widefield_browse_panel");
    SaveShot(window.GetWideFieldPanel()->GetSafeHwnd(), "mainwnd_widefield_side_panel");

    // The grid is made here as a child of the main window, so its picture does not depend on a
    // dialog that contains one.
    TileGridWnd grid;
    ASSERT_TRUE(grid.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 240, 180), &window, 1558));
    grid.SetOrder(kTileOrderTopSerpentine, 4, 3);
    SaveShot(grid.GetSafeHwnd(), "mainwnd_tile_grid");
    // Destroyed while its parent still exists and before the local object goes out of scope.
    grid.DestroyWindow();
}

} // namespace
