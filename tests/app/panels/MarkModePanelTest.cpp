// The mark-registration panel on the controller model: the focus buttons drive Z with their speed
// codes and stop on release or when they lose the mouse, the busy state locks the stage controls,
// the scroll bar moves the stage once at the end of a scroll and Undo goes back and forth.
#include "MarkModePanelDlg.h"

#include "ControlsTestSupport.h"

#include "MainWindowServices.h"
#include "NameTables.h"

#include <cstdio>
#include <filesystem>
#include <functional>

using namespace controlstest;

namespace {

// Puts the panel on the host window of the stage controls fixture, whose services and controller
// model it uses. Tests press buttons through the host and then check the command lines that
// reached the controller.
class MarkModePanelTest : public StageControlsTest {
protected:
    void SetUp() override
    {
        StageControlsTest::SetUp();
        m_panel = std::make_unique<MarkModePanelDlg>(m_host.get());
        // Set before Create, so the services are in place for the messages that creating and
        // showing the window bring.
        m_panel->m_pMainDlg = &m_services;
        ASSERT_TRUE(m_panel->Create(IDD_CONDITION_PANEL, m_host.get()));
        m_panel->MoveWindow(0, 0, 362, 600);
        m_panel->ShowWindow(SW_SHOW);
        m_panel->OnShowPanel();
        ui::test::Flush();
        // Drops the lines that setting up and showing the panel sent, so each test counts only its
        // own.
        Lines({});
    }
    void TearDown() override
    {
        // The panel is a child of the host, so its window and object go before the base class
        // takes the host down.
        if (m_panel && m_panel->GetSafeHwnd())
            m_panel->DestroyWindow();
        m_panel.reset();
        StageControlsTest::TearDown();
    }
    ZMoveButton& ZButton(int id)
    {
        for (ZMoveButton& b : m_panel->m_zButtons)
            if (b.GetDlgCtrlID() == id)
                return b;
        // ADD_FAILURE marks the test as failed but does not stop it, and a reference must still be
        // returned, so the first button serves as a fallback.
        ADD_FAILURE() << id;
        return m_panel->m_zButtons[0];
    }
    // The pointer comes to the point first, as a user's does.
    void ClickAt(POINT at)
    {
        ui::test::MoveMouse(m_host->GetSafeHwnd(), at);
        ui::test::Flush();
        ui::test::Click(m_host->GetSafeHwnd(), at);
    }
    // The Z commands of the test: the drive, its stop and the move to a position. Reading takes
    // the lines out: after a press the next call gives the drive, and after the release only the
    // stop. A call whose result is ignored therefore just empties the log.
    std::vector<std::string> ZLines() { return Lines({"cSUD", "cSCQ", "cSMV"}); }

    std::unique_ptr<MarkModePanelDlg> m_panel;
};

TEST_F(MarkModePanelTest, EachFocusButtonDrivesZWithItsSpeedCodeUntilReleased)
{
    // Code 8 is the server's speed 1, code 7 its speed 6: the "x2" buttons drive slower on that
    // scale, kept as the panel's table gives the codes.
    const struct {
        int id;
        const char* move;
    } rows[] = {
        {IDC_Z_UP_FAST, "cSUD0,6"},
        {IDC_Z_UP, "cSUD0,1"},
        {IDC_Z_DOWN, "cSUD1,1"},
        {IDC_Z_DOWN_FAST, "cSUD1,6"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The pointer input goes to the host window and not to the button, so capture and hit
        // testing take part as they do for a user.
        const POINT at = CentreOf(ZButton(row.id));
        ui::test::MoveMouse(m_host->GetSafeHwnd(), at);
        ui::test::Flush();
        ui::test::MouseDown(m_host->GetSafeHwnd(), at);
        ui::test::Flush();
        // Read while the button is still down: the drive must start on the press, with no stop
        // behind it yet.
        EXPECT_EQ(ZLines(), std::vector<std::string>{row.move});
        // The press alone makes Undo available, before the button is released.
        EXPECT_TRUE(m_panel->m_undoButton.IsWindowEnabled());
        ui::test::MouseUp(m_host->GetSafeHwnd(), at);
        ui::test::Flush();
        EXPECT_EQ(ZLines(), std::vector<std::string>{"cSCQ"});
    }
}

// A held focus button that loses the mouse gets no button-up; without a stop Z would drive on to
// its limit.
TEST_F(MarkModePanelTest, AFocusButtonThatLosesTheMouseStopsZ)
{
    const struct {
        const char* what;
        std::function<void()> interrupt;
    } rows[] = {
        {"modal box", [&] { m_host->SendMessage(WM_OPEN_MODAL_BOX); }},
        {"busy state", [&] { m_panel->SendMessage(WM_BUSY_STATE, 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // In this panel 1 frees the controls and 0 locks them. The busy row leaves the panel
        // locked, so each row starts by freeing it; otherwise its press would do nothing.
        m_panel->SendMessage(WM_BUSY_STATE, 1);
        const POINT at = CentreOf(ZButton(IDC_Z_DOWN));
        ui::test::MoveMouse(m_host->GetSafeHwnd(), at);
        ui::test::Flush();
        ui::test::MouseDown(m_host->GetSafeHwnd(), at);
        ui::test::Flush();
        ASSERT_EQ(ZLines(), std::vector<std::string>{"cSUD1,1"});
        row.interrupt();
        ui::test::Flush();
        EXPECT_EQ(ZLines(), std::vector<std::string>{"cSCQ"});
        // The button must also forget that it is held, besides sending the stop.
        EXPECT_FALSE(ZButton(IDC_Z_DOWN).IsHeld());
        ui::test::MouseUp(m_host->GetSafeHwnd(), at);
        ui::test::Flush();
        // Empties the log after the late button-up, so nothing from it can reach the next row's
        // comparison.
        ZLines();
    }
}

TEST_F(MarkModePanelTest, TheBusyStateLocksTheStageControlsAndUndoNeedsAZMove)
{
    // Gathers the enabled flags in a fixed order: the four focus buttons, the scroll bar, then the
    // jog buttons. Comparing whole lists shows a single control that was missed.
    auto stageEnabled = [&] {
        std::vector<bool> enabled;
        for (ZMoveButton& b : m_panel->m_zButtons)
            enabled.push_back(b.IsWindowEnabled() != FALSE);
        enabled.push_back(m_panel->m_zScroll.IsWindowEnabled() != FALSE);
        for (int i = 0; i < kJogButtonCount; ++i)
            enabled.push_back(m_panel->m_jogPad.Button(i).IsWindowEnabled() != FALSE);
        return enabled;
    };
    const std::vector<bool> all(4 + 1 + kJogButtonCount, true);
    const std::vector<bool> none(all.size(), false);

    m_panel->SendMessage(WM_BUSY_STATE, 0);
    EXPECT_EQ(stageEnabled(), none);
    EXPECT_FALSE(m_panel->m_undoButton.IsWindowEnabled());
    m_panel->SendMessage(WM_BUSY_STATE, 1);
    EXPECT_EQ(stageEnabled(), all);
    EXPECT_FALSE(m_panel->m_undoButton.IsWindowEnabled()) << "no Z move since the panel was shown";

    // A click on a locked arrow moves nothing.
    m_panel->SendMessage(WM_BUSY_STATE, 0);
    ClickAt(CentreOf(m_panel->m_jogPad.Button(0)));
    ClickAt(CentreOf(ZButton(IDC_Z_UP)));
    ui::test::Flush();
    // Neither a stage move nor a Z drive may appear, nor the stop that a release would send.
    EXPECT_EQ(Lines({"fXYA", "cXYQ", "cSUD", "cSCQ"}), std::vector<std::string>{});

    m_panel->SendMessage(WM_BUSY_STATE, 1);
    // This click is the first real Z move. Locking must then disable Undo and freeing must bring
    // it back, so the panel has to remember the move through the busy state.
    ClickAt(CentreOf(ZButton(IDC_Z_UP)));
    ui::test::Flush();
    m_panel->SendMessage(WM_BUSY_STATE, 0);
    EXPECT_FALSE(m_panel->m_undoButton.IsWindowEnabled());
    m_panel->SendMessage(WM_BUSY_STATE, 1);
    EXPECT_TRUE(m_panel->m_undoButton.IsWindowEnabled());
}

TEST_F(MarkModePanelTest, TheJogPadDrivesTheStageFromThePanel)
{
    const JogButtonLayout& north = JogPadLayout()[0];
    JogButton& button = m_panel->m_jogPad.Button(0);
    CRect r;
    button.GetWindowRect(r);
    // GetWindowRect gives screen coordinates. They are turned into the panel's client coordinates,
    // in which the expected corner is written.
    m_panel->ScreenToClient(r);
    EXPECT_EQ(r.TopLeft(), CPoint(35 + 95 + north.offsetX, 362 + 95 + north.offsetY));
    ClickAt(CentreOf(button));
    ui::test::Flush();
    const std::vector<std::string> lines = Lines({"fXYA", "cXYQ"});
    ASSERT_EQ(lines.size(), 2u);
    // With a start position of 0, rfind tests only how the line begins. The first number is fixed,
    // while the rest of the line is left open and printed on failure.
    EXPECT_EQ(lines[0].rfind("fXYA,0006290,", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "cXYQ");
}

TEST_F(MarkModePanelTest, DraggingTheScrollThumbMovesZOnceAtTheEndAndUndoReturns)
{
    const int startZ = m_mic->m_state.z;
    const int scrollPos = m_panel->m_zScroll.GetScrollPos();
    // The bar runs opposite to Z: its position is the negated pulse count, so dragging the thumb
    // up raises Z.
    EXPECT_EQ(scrollPos, -startZ);
    const HWND bar = m_panel->m_zScroll.GetSafeHwnd();
    const int target = startZ + 100;
    // The position travels in the 16-bit high word, so a negative one wraps: for a target of 1100
    // it is -1100, sent as 64436. The panel must read it back with its sign to arrive at 1100.
    m_panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(-target)),
                         reinterpret_cast<LPARAM>(bar));
    ui::test::Flush();
    // Tracking changes only the text. The stage would otherwise get a move for each step of the
    // drag.
    EXPECT_EQ(ZLines(), std::vector<std::string>{});
    CString text;
    m_panel->m_zText.GetWindowText(text);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.2lf um", PulsesToMicronsZ(target));
    EXPECT_EQ(std::string(text), expected);
    // The end of the scroll carries position 0, so the panel has to move to the position it kept
    // from the tracking.
    m_panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(bar));
    ui::test::Flush();
    const std::vector<std::string> moved = ZLines();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].rfind("cSMV", 0), 0u) << moved[0];
    EXPECT_EQ(m_mic->m_state.z, target);

    // Undo goes back and remembers where it left, so a second Undo returns.
    m_panel->SendMessage(WM_COMMAND, IDC_UNDO_Z);
    EXPECT_EQ(m_mic->m_state.z, startZ);
    m_panel->SendMessage(WM_COMMAND, IDC_UNDO_Z);
    EXPECT_EQ(m_mic->m_state.z, target);
    // Each Undo sent exactly one Z line, since the log was emptied after the drag.
    EXPECT_EQ(ZLines().size(), 2u);
}

TEST_F(MarkModePanelTest, TheWheelMovesZOnePulseOnlyAfterAScrollGaveThePanelTheFocus)
{
    const int startZ = m_mic->m_state.z;
    const HWND bar = m_panel->m_zScroll.GetSafeHwnd();
    // The high word holds the wheel delta, and 120 is one notch. Z must not follow a wheel turn
    // over the panel before a scroll has been used.
    m_panel->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(ZLines(), std::vector<std::string>{}) << "no scroll has ended yet";

    // An end of scroll with no tracking before it is enough to give the panel the focus. Whatever
    // it sends is dropped by the next line.
    m_panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(bar));
    ZLines();
    m_panel->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    // One notch is one pulse, and the notch back below returns to the start, so the two directions
    // are the same size.
    EXPECT_EQ(m_mic->m_state.z, startZ + 1);
    m_panel->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(m_mic->m_state.z, startZ);
    EXPECT_EQ(ZLines().size(), 2u);
}

TEST_F(MarkModePanelTest, ScreenshotOfThePanel)
{
    // The controls are refreshed and the pending paints flushed first, so the picture shows the
    // current state.
    m_panel->UpdateControls();
    ui::test::Flush();
    const ui::test::Picture picture = ui::test::Grab(m_panel->GetSafeHwnd());
    ASSERT_FALSE(picture.IsNull());
    std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
    EXPECT_TRUE(picture.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/mark_mode_panel.png"));
}

TEST(ZScrollPosition, EventsMoveByPulsesMicrometresOrToTheEnds)
{
    // All rows start from position 100 in the range -1000 to 1000 with 0.05 um per pulse. A line
    // is one pulse and a page is 1 um, 1 / 0.05 = 20 pulses, so page up gives 80. Only tracking
    // uses the track value: the end of a scroll ignores its 7 and stays at 100.
    const struct {
        UINT code;
        int track;
        int expected;
    } rows[] = {
        {SB_LINEUP, 0, 99},      {SB_LINEDOWN, 0, 101}, {SB_PAGEUP, 0, 80},   {SB_PAGEDOWN, 0, 120},
        {SB_THUMBTRACK, 42, 42}, {SB_TOP, 0, -1000},    {SB_BOTTOM, 0, 1000}, {SB_ENDSCROLL, 7, 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(ZScrollPosition(row.code, row.track, 100, -1000, 1000, 0.05), row.expected);
    }
    // 995 + 20 would be 1015, so the page step is cut at the upper end.
    EXPECT_EQ(ZScrollPosition(SB_PAGEDOWN, 0, 995, -1000, 1000, 0.05), 1000) << "kept inside the range";
}

} // namespace
