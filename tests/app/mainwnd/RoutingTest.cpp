// What reaches the panels of the main window: the system menu, point broadcasts, device changes,
// keyboard commands per mode, and the answers of the features this version does not have.
#include "MainWindowSupport.h"

#include "AppMessages.h"
#include "GuideDlg.h"
#include "PanelHost.h"

#include "ui/CMenu.h"
#include "ui/SystemMenu.h"

#include <gtest/gtest.h>

#include <vector>

namespace mainwndtest {
namespace {

// Chooses `choice` from the next pop-up menu and keeps what it offered.
class MenuChooser {
public:
    // The pop-up hook calls back into this object through `this`, so the chooser must stay in
    // place and alive while it is installed. The same `choice` is returned for whatever menu comes
    // up, whether or not that menu offers it.
    explicit MenuChooser(UINT choice)
    {
        // Installing hands back the hook that was active before. Keeping it lets the destructor
        // put it back, so choosers in successive scopes do not affect each other.
        m_previous = ui::SetPopupMenuChooser([this, choice](const std::vector<ui::MenuChoiceItem>& items) {
            offered = items;
            ++shown;
            return choice;
        });
    }
    ~MenuChooser() { ui::SetPopupMenuChooser(m_previous); }
    // Looks only in the latest menu and returns null when the id was not offered. The pointer goes
    // into `offered`, so it holds only until the next menu replaces that vector.
    const ui::MenuChoiceItem* Item(UINT id) const
    {
        for (const auto& item : offered)
            if (item.id == id)
                return &item;
        return nullptr;
    }

    // Overwritten by each menu, while `shown` keeps counting: a count of 1 proves that these items
    // come from the one menu expected.
    std::vector<ui::MenuChoiceItem> offered;
    int shown = 0;

private:
    ui::PopupMenuChooser m_previous;
};

// The outer width, frame included, since the rectangle is that of the whole window and not of its
// client area.
int WindowWidth(CWnd& window)
{
    CRect rect;
    window.GetWindowRect(&rect);
    return rect.Width();
}

TEST_F(MainWindowTest, SystemMenuShowsOnAltSpaceAndRightClickWithTheProgramsItems)
{
    TevokDlg& window = Start({1});
    {
        MenuChooser chooser(0);
        // The chooser answers in place of a menu that would wait for the user, so the send returns
        // with the count already up to date.
        window.SendMessage(WM_SYSKEYDOWN, VK_SPACE, 0);
        ASSERT_EQ(chooser.shown, 1);
        ASSERT_NE(chooser.Item(kSysAbout), nullptr);
        EXPECT_EQ(chooser.Item(kSysAbout)->text, "&About Olvanis QX...");
        ASSERT_NE(chooser.Item(kSysDeviceInfo), nullptr);
        EXPECT_EQ(chooser.Item(kSysDeviceInfo)->text, "&Device information...");
        EXPECT_EQ(chooser.Item(kSysErrorInfo)->text, "&Error information...");
        EXPECT_EQ(chooser.Item(kSysPreferences)->text, "&Preferences...");
        EXPECT_EQ(chooser.Item(kSysHideControlPanel)->text, "&Hide control panel");
        // The simulated microscope reports no error: nothing to inform about.
        EXPECT_TRUE(chooser.Item(kSysDeviceInfo)->enabled);
        EXPECT_FALSE(chooser.Item(kSysErrorInfo)->enabled);
    }
    {
        // Alt+Space in a panel shows the main window's menu too.
        MenuChooser chooser(0);
        window.GetGuidePanel()->SendMessage(WM_SYSKEYDOWN, VK_SPACE, 0);
        EXPECT_EQ(chooser.shown, 1);
    }
    {
        MenuChooser chooser(0);
        // The click's effect is waited for, where the key messages above are checked as soon as
        // their send returns.
        ui::test::Click(window.m_hWnd, POINT{800, 40}, ui::test::Button::Right);
        EXPECT_TRUE(ui::test::WaitUntil([&] { return chooser.shown == 1; }));
    }
    {
        // Busy greys both information items but leaves Preferences enabled. Device information was
        // enabled in the first block, so its change here comes from the busy state.
        window.m_docRun.statusBusy = 1;
        MenuChooser chooser(kSysDeviceInfo);
        window.SendMessage(WM_SYSKEYDOWN, VK_SPACE, 0);
        EXPECT_FALSE(chooser.Item(kSysDeviceInfo)->enabled);
        EXPECT_FALSE(chooser.Item(kSysErrorInfo)->enabled);
        EXPECT_TRUE(chooser.Item(kSysPreferences)->enabled);
        window.m_docRun.statusBusy = 0;
    }
}

TEST_F(MainWindowTest, SystemMenuCommands)
{
    TevokDlg& window = Start({1});
    window.m_docRun.statusBusy = 1;
    // Sent straight to the window, the command goes past the greyed menu item, so the handler
    // itself has to refuse. Each of the two commands adds one message, hence two equal texts.
    window.SendMessage(WM_SYSCOMMAND, kSysDeviceInfo, 0);
    window.SendMessage(WM_SYSCOMMAND, kSysErrorInfo, 0);
    const std::vector<std::string> expected = {"Now Time-Lapse is busy.", "Now Time-Lapse is busy."};
    EXPECT_EQ(m_answers->MessageTexts(), expected);
    window.m_docRun.statusBusy = 0;
    for (const auto& [command, caption] : {std::pair<UINT, const char*>{kSysDeviceInfo, "Device information"},
                                           {kSysErrorInfo, "Error information"},
                                           {kSysPreferences, "Preferences"}}) {
        SCOPED_TRACE(caption);
        std::string shown;
        // The act has to be arranged before the command is sent: the send returns only once the
        // modal dialog has closed.
        panelstest::ActInModalLoop([&] {
            CWnd* dialog = CWnd::GetActiveWindow();
            // A failed assertion in here leaves only the lambda, not the test. `shown` then stays
            // empty and the caption check after the send fails too.
            ASSERT_NE(dialog, nullptr);
            shown = Title(*dialog);
            // Cancel ends the modal loop. Without it the send below would not return.
            dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        window.SendMessage(WM_SYSCOMMAND, command, 0);
        EXPECT_EQ(shown, caption);
    }
    // The answers were not cleared after the busy part, so an unchanged list shows that the three
    // dialogs opened without a further message.
    EXPECT_EQ(m_answers->MessageTexts(), expected);

    // FALSE asks for the window's current menu instead of resetting it to the default, so the
    // check mark set by the command can be read from it.
    CMenu* menu = CMenu::FromHandle(::GetSystemMenu(window.m_hWnd, FALSE));
    ASSERT_NE(menu, nullptr);
    // The command is a toggle: the first send narrows the window from 1280 to 882 and checks the
    // item, the second restores both.
    window.SendMessage(WM_SYSCOMMAND, kSysHideControlPanel, 0);
    EXPECT_EQ(WindowWidth(window), 882);
    EXPECT_TRUE(menu->GetMenuState(kSysHideControlPanel, MF_BYCOMMAND) & MF_CHECKED);
    window.SendMessage(WM_SYSCOMMAND, kSysHideControlPanel, 0);
    EXPECT_EQ(WindowWidth(window), 1280);
    EXPECT_FALSE(menu->GetMenuState(kSysHideControlPanel, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(MainWindowTest, AboutShowsTheEditionAndAClickOnThePictureCloses)
{
    TevokDlg& window = Start({0});
    std::string caption;
    bool closedByClick = false;
    panelstest::ActInModalLoop([&] {
        CWnd* about = CWnd::GetActiveWindow();
        ASSERT_NE(about, nullptr);
        caption = Title(*about);
        CWnd* picture = about->GetDlgItem(1506);
        ASSERT_NE(picture, nullptr);
        ui::test::Click(picture->m_hWnd, POINT{10, 10});
        auto* dialog = static_cast<CDialog*>(about);
        // The click is given up to five seconds to end the dialog. The result is read from the
        // dialog while its modal loop still runs.
        closedByClick =
            ui::test::WaitUntil([&] { return dialog->m_nModalResult == IDCANCEL; }, std::chrono::seconds(5));
        // If the click did not close the dialog, it is cancelled here, so the test fails on
        // `closedByClick` and does not hang in the send below.
        if (!closedByClick)
            about->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    window.SendMessage(WM_SYSCOMMAND, kSysAbout, 0);
    EXPECT_EQ(caption, "About Olvanis QX");
    EXPECT_TRUE(closedByClick);
}

TEST_F(MainWindowTest, PointBroadcastsReachTheGuide)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        // The effect comes through the message queue, so it has to be waited for and is not there
        // when the send returns.
        bool posted;
        bool reachesGuide;
    };
    const Case cases[] = {
        {"points changed by a list", WM_POINTS_CHANGED, 1, false, true},
        {"points changed by the viewer", WM_POINTS_CHANGED, 0, false, true},
        {"points changed later", WM_POINTS_CHANGED_ASYNC, 0, true, true},
        {"panel update", WM_PANEL_UPDATE, 0, false, false},
    };
    TevokDlg& window = Start({0});
    {
        auto lists = window.m_docRun.Lists();
        lists->points.SetSize(2);
    }
    GuideDlg* guide = window.GetGuidePanel();
    ASSERT_NE(guide, nullptr);
    // The guide is tied to the run's document by hand and then shown, which builds one item per
    // point: two points, two items.
    guide->m_pDocument = &window.m_docRun;
    guide->OnShowPanel();
    ASSERT_EQ(guide->m_items.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The item is cleared while its point is selected in the document, so only a refresh of
        // the guide can highlight it again. Each case thus starts from the same mismatch.
        guide->m_items[1].highlighted = 0;
        {
            auto lists = window.m_docRun.Lists();
            lists->points[1].selected = 1;
        }
        window.SendMessage(c.message, c.wParam, 0);
        // The result of the wait is not needed, as the expectation below decides. In the other
        // cases the queue is emptied first, so a late refresh would also show up in the case that
        // must not reach the guide.
        if (c.posted)
            ui::test::WaitUntil([&] { return guide->m_items[1].highlighted != 0; });
        else
            ui::test::Flush();
        EXPECT_EQ(guide->m_items[1].highlighted != 0, c.reachesGuide);
    }
}

TEST_F(MainWindowTest, DeviceChangesMarkAndAreReadOnlyWhenNotBusy)
{
    TevokDlg& window = Start({1});
    struct Case {
        const char* name;
        int id;
        // Points into the window's own device objects, so the table can be built only after the
        // window has started.
        std::atomic<std::int32_t>* dirty;
    };
    const Case cases[] = {
        {"Z position", 5, &window.m_microscope.m_bZDirty},
        {"exposure time", 13, &window.m_camera.m_bExposureTimeDirty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For each device the flag goes from 0 to 1 on the notice while busy, then back to 0
        // inside the call that ends the busy state. A notice when not busy leaves no mark behind.
        window.SetDeviceBusy(TRUE);
        window.SendMessage(WM_DEVICE_CHANGED, static_cast<WPARAM>(c.id), 0);
        EXPECT_EQ(c.dirty->load(), 1) << "marked, not read while busy";
        window.SetDeviceBusy(FALSE);
        EXPECT_EQ(c.dirty->load(), 0) << "read when the busy state ends";
        window.SendMessage(WM_DEVICE_CHANGED, static_cast<WPARAM>(c.id), 0);
        EXPECT_EQ(c.dirty->load(), 0) << "read at once when not busy";
    }
}

TEST_F(MainWindowTest, WatchersBringAStageMoveIntoTheCache)
{
    TevokDlg& window = Start({1});
    // Fills the cache first, so the targets are offsets from the present position and differ from
    // it in both axes.
    window.m_microscope.GetMicroscopeData(TRUE);
    const int x = window.m_microscope.m_state.x + 250;
    const int y = window.m_microscope.m_state.y + 150;
    // Moved on the server itself, as the hand controller would: only the watchers' notices can make
    // the main window read the new position.
    CComPtr<IXYDrive> drive;
    ASSERT_EQ(window.m_microscope.m_pMicroscope->get_XYDrive(&drive), S_OK);
    ASSERT_EQ(drive->MoveAbsolute(x, y), S_OK);
    // The notices arrive while the wait runs, and both axes must match: one axis alone could be
    // updated first.
    EXPECT_TRUE(
        ui::test::WaitUntil([&] { return window.m_microscope.m_state.x == x && window.m_microscope.m_state.y == y; }));
}

TEST_F(MainWindowTest, KeysActOnlyInTheirModes)
{
    struct Case {
        const char* name;
        UINT message;
        int mode;
        const char* box; // null: nothing shown
    };
    const Case cases[] = {
        // An empty capture strip: nothing to save, select or delete, and nothing is said.
        {"Ctrl+S live", WM_KEY_SAVE, kModeLive, nullptr},
        {"Ctrl+S acquired", WM_KEY_SAVE, kModeAcquired, nullptr},
        {"Ctrl+A live", WM_KEY_SELECT_ALL, kModeLive, nullptr},
        {"Ctrl+A setting", WM_KEY_SELECT_ALL, kModeSetting, nullptr},
        {"Ctrl+R live", WM_KEY_CTRL_R, kModeLive, nullptr},
        {"Delete live", WM_KEY_DELETE, kModeLive, nullptr},
        {"Delete in process", WM_KEY_DELETE, kModeInProcess, nullptr},
        // Ctrl+O in the acquired view asks for a file (OpenExperimentTest).
        {"Ctrl+O acquired", WM_KEY_OPEN, kModeAcquired, nullptr},
        {"Ctrl+O live", WM_KEY_OPEN, kModeLive, nullptr},
    };
    TevokDlg& window = Start({1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode is changed before the answers are cleared, so a message from the change itself
        // is not counted against the key.
        window.ChangeMode(c.mode, 0);
        m_answers->Clear();
        window.SendMessage(c.message, 0, 0);
        if (c.box) {
            // Asserted, not expected, because the next line reads element 0.
            ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
            EXPECT_EQ(m_answers->MessageTexts()[0], c.box);
        } else {
            EXPECT_TRUE(m_answers->MessageTexts().empty());
        }
    }
}

TEST_F(MainWindowTest, RequestsWithNothingToDoSayNothing)
{
    TevokDlg& window = Start({1});
    // Without samples there is no log to show: nothing is said.
    m_answers->Clear();
    window.ShowTemperatureLog(3);
    EXPECT_TRUE(m_answers->MessageTexts().empty());
    // Commands above 12 are no commands.
    window.SendMessage(WM_WIDEFIELD_COMMAND, 13, 0);
    // Nothing was cleared since the log request, so this covers both requests.
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

TEST_F(MainWindowTest, BlurCancelOnlyCancelsARunningCorrection)
{
    TevokDlg& window = Start({0});
    constexpr UINT kBlurCancel = 0x591;
    // Pairs of the state before and after the message: only 1 moves, to 2, while 0 and 2 stay as
    // they are.
    const int states[][2] = {{0, 0}, {1, 2}, {2, 2}};
    for (const auto& s : states) {
        SCOPED_TRACE(s[0]);
        // The state is set directly, without starting a correction, so the check sees only what
        // the message handler does to it.
        window.m_nBlurState = s[0];
        window.SendMessage(kBlurCancel, 0, 0);
        EXPECT_EQ(window.m_nBlurState.load(), s[1]);
    }
}

} // namespace
} // namespace mainwndtest
