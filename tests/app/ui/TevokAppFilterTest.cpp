// The application's message filter: shortcut keys posted to the main window, wheel forwarding to
// the wide-field view, splash dismissal; and the second-instance report through the dialog service.
#include "AppMessageFilter.h"
#include "AppMessages.h"
#include "PathUtil.h"
#include "Settings.h"
#include "SplashWnd.h"
#include "TevokApp.h"
#include "res/ResourceTables.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sends real key, wheel and click input to windows under the application's message filter and
// records what the filter posts in return. Recorder keeps the messages of interest, and
// MainStandIn plays the main window, answering the filter's questions about the wide-field view,
// itself a second Recorder. AppFilter connects them to a TevokApp through m_pMainWnd; its input
// tests flush the queue before reading a recording, since posted messages arrive later. The
// TevokAppStart tests run InitInstance itself and check the execution marker in the ini file and
// the messages shown.
struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Records the messages a window receives in the range the filter posts.
class Recorder : public CWnd {
public:
    std::vector<Received> got;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The range test relies on the shortcut messages being numbered from WM_KEY_SAVE to
        // WM_KEY_NEW. Everything else, such as painting or focus, is left out so that the tests
        // can demand an exact count.
        if ((message >= WM_KEY_SAVE && message <= WM_KEY_NEW) || message == WM_HSCROLL || message == WM_VSCROLL)
            got.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class MainStandIn : public Recorder, public MainWindowServices {
public:
    // The zoom state the filter is told; a test sets it to false to play the fitted view.
    bool zoomed = true;
    Recorder view;
    bool IsWideFieldZoomed() const override { return zoomed; }
    // The interface asks for a writable window from a const method, hence the cast.
    CWnd* WideFieldView() const override { return const_cast<Recorder*>(&view); }
};

class AppFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ASSERT_TRUE(
            main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0));
        ASSERT_TRUE(main.view.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 10, 100, 200, 150,
                                       main.m_hWnd, 0));
        ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 10, 150, 30), &main, 10));
        ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(160, 10, 300, 100), &main, 11));
        app.m_pMainWnd = &main;
        ui::test::Activate(main.m_hWnd);
        // Activation may take effect later, and the wheel is forwarded only while the main window
        // is active, so the tests must not start earlier.
        ASSERT_TRUE(ui::test::WaitUntil([&] { return ::GetActiveWindow() == main.m_hWnd; }));
    }
    // The app is the first member and is destroyed last; without this it would still point to a
    // main window already gone.
    void TearDown() override { app.m_pMainWnd = nullptr; }

    void Wheel(HWND target, int delta, UINT keys)
    {
        ui::test::Wheel(target, {5, 5}, delta, keys);
        ui::test::Flush();
    }
    void FocusEditAtStart()
    {
        edit.SetFocus();
        // The caret position decides the expected texts: a typed b gives "bxy", and Ctrl+Delete
        // removes everything from the caret to the end of the line.
        edit.SetSel(0, 0);
    }

    TevokApp app;
    MainStandIn main;
    CEdit edit;
    CComboBox combo;
};

TEST_F(AppFilter, ShortcutKeysArePostedToTheMainWindowAndNeverReachTheFocusedEdit)
{
    // Where a message is posted the text must stay "xy", which shows that the edit never received
    // the key. Delete is a shortcut only without Ctrl, the letters only with it.
    const struct {
        const char* name;
        int key;
        UINT keys;
        UINT posted; // 0: nothing posted, the key goes through
        const char* textAfter;
    } cases[] = {
        {"Ctrl+S", 'S', MK_CONTROL, WM_KEY_SAVE, "xy"},
        {"Ctrl+A inside the edit", 'A', MK_CONTROL, WM_KEY_SELECT_ALL, "xy"},
        {"Ctrl+R", 'R', MK_CONTROL, WM_KEY_CTRL_R, "xy"},
        {"Delete inside the edit", VK_DELETE, 0, WM_KEY_DELETE, "xy"},
        {"Ctrl+O", 'O', MK_CONTROL, WM_KEY_OPEN, "xy"},
        {"Ctrl+N", 'N', MK_CONTROL, WM_KEY_NEW, "xy"},
        {"Ctrl+Delete goes through", VK_DELETE, MK_CONTROL, 0, ""},
        {"a plain letter goes through", 'B', 0, 0, "bxy"},
        {"Ctrl+B is no shortcut", 'B', MK_CONTROL, 0, "xy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit.SetWindowText("xy");
        FocusEditAtStart();
        ui::test::Flush();
        // Cleared after the flush, so messages left over from setting the text and focus are not
        // counted for this key.
        main.got.clear();
        ui::test::KeyPress(edit.m_hWnd, c.key, c.keys);
        ui::test::Flush();
        if (c.posted) {
            // Fatal, because the lines below read the first entry.
            ASSERT_EQ(main.got.size(), 1u);
            EXPECT_EQ(main.got[0].message, c.posted);
            EXPECT_EQ(main.got[0].wParam, 0u);
            EXPECT_EQ(main.got[0].lParam, 0);
        } else {
            EXPECT_TRUE(main.got.empty());
        }
        CString text;
        edit.GetWindowText(text);
        EXPECT_EQ(text, c.textAfter);
    }
}

TEST_F(AppFilter, WheelIsForwardedAsOnePageOnlyWhenTheWideFieldIsZoomed)
{
    const HWND view = main.view.m_hWnd;
    // Only the sign of the delta counts: 240, two notches, still gives one SB_PAGEUP. Shift or
    // Ctrl changes the message to WM_HSCROLL but keeps the codes, since SB_PAGEUP and SB_PAGELEFT
    // have the same value.
    const struct {
        const char* name;
        HWND target;
        bool zoomed;
        int delta;
        UINT keys;
        UINT message; // 0: not forwarded
        WPARAM code;
    } cases[] = {
        {"down, vertical", view, true, -120, 0, WM_VSCROLL, SB_PAGEDOWN},
        {"up by two notches is still one page", view, true, 240, 0, WM_VSCROLL, SB_PAGEUP},
        {"Shift scrolls sideways", view, true, 120, MK_SHIFT, WM_HSCROLL, SB_PAGEUP},
        {"Ctrl scrolls sideways", view, true, -120, MK_CONTROL, WM_HSCROLL, SB_PAGEDOWN},
        {"fitted zoom: not forwarded", view, false, -120, 0, 0, 0},
        {"over an edit: never", edit.m_hWnd, true, -120, 0, 0, 0},
        {"over a combo box: never", combo.m_hWnd, true, -120, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main.zoomed = c.zoomed;
        main.view.got.clear();
        Wheel(c.target, c.delta, c.keys);
        if (c.message) {
            ASSERT_EQ(main.view.got.size(), 1u);
            EXPECT_EQ(main.view.got[0].message, c.message);
            EXPECT_EQ(main.view.got[0].wParam, c.code);
            EXPECT_EQ(main.view.got[0].lParam, 0);
        } else {
            EXPECT_TRUE(main.view.got.empty());
        }
    }
}

TEST_F(AppFilter, WheelIsNotForwardedWhileAnotherWindowIsActive)
{
    CWnd other;
    ASSERT_TRUE(
        other.CreateEx(0, AfxRegisterWndClass(0), "other", WS_POPUP | WS_VISIBLE, 500, 0, 100, 100, nullptr, 0));
    ui::test::Activate(other.m_hWnd);
    ASSERT_TRUE(ui::test::WaitUntil([&] { return ::GetActiveWindow() == other.m_hWnd; }));
    // The same input as the first forwarded case of the test above, so the active window is what
    // makes the difference.
    Wheel(main.view.m_hWnd, -120, 0);
    EXPECT_TRUE(main.view.got.empty());
}

TEST_F(AppFilter, FirstKeyOrClickWhileTheSplashIsUpOnlyHidesIt)
{
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click ? "click" : "key");
        // A new splash for each pass, because the first input destroys its window.
        auto splash = std::make_unique<SplashWnd>();
        ASSERT_TRUE(splash->Create(&main, 120, 80));
        edit.SetWindowText("xy");
        edit.SetFocus();
        ui::test::Flush();
        main.got.clear();
        if (click)
            ui::test::Click(main.view.m_hWnd, {100, 75});
        else
            ui::test::KeyPress(edit.m_hWnd, VK_DELETE);
        ui::test::Flush();
        EXPECT_EQ(SplashWnd::Current(), nullptr);
        EXPECT_FALSE(::IsWindow(splash->m_hWnd));
        // Delete would otherwise arrive as WM_KEY_DELETE, so an empty record shows that the filter
        // used the key up for the splash.
        EXPECT_TRUE(main.got.empty()) << "the key is not acted on";
        CString text;
        edit.GetWindowText(text);
        EXPECT_EQ(text, "xy");
        // Afterwards the filter works as usual.
        ui::test::KeyPress(edit.m_hWnd, 'S', MK_CONTROL);
        ui::test::Flush();
        // The record was empty before, so the single entry comes from this Ctrl+S.
        EXPECT_EQ(main.got.size(), 1u);
    }
}

TEST_F(AppFilter, TheFolderBrowserIsOwnedByTheMainWindow)
{
    InstallFolderBrowser();
    ui::ScopedTestAnswerer answers;
    ui::TestAnswerer::Answer chosen;
    chosen.accept = true;
    chosen.path = "/data/chosen";
    // Scripted before the call, so the folder request is answered without a person at the dialog.
    answers->Script(chosen);
    std::string path = "/data";
    EXPECT_TRUE(BrowseForFolder(path));
    // The path is passed in as the start folder and overwritten with the choice.
    EXPECT_EQ(path, "/data/chosen");
    const auto requests = answers->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ui::DialogKind::Folder);
    EXPECT_EQ(requests[0].owner, main.m_hWnd);
    // The handler is shared by the process and is taken out again for the tests that follow.
    SetBrowseForFolderHandler(nullptr);
}

TEST(TevokAppStart, SecondInstanceReportsThroughTheDialogServiceAndLeavesTheMarker)
{
    ui::test::StartToolkit();
    ui::ScopedTestAnswerer answers;
    // Plays the marker of the instance already running; the refused start must leave it at 1.
    SetExecFlag(GetIniFilePath(), 1);
    // Another holder of the instance lock: a thread of this process keeps it while the start runs.
    struct Holder {
        // Both events are manual-reset and start unsignalled: the first says that the mutex is
        // held, the second lets the thread give it up.
        HANDLE taken = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    } holder;
    // A thread that owns a mutex can take it again without waiting, so the lock has to be held by
    // a thread other than the one calling InitInstance.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* h = static_cast<Holder*>(p);
            HANDLE m = CreateMutex(nullptr, FALSE, kTevokInstanceMutexName);
            WaitForSingleObject(m, INFINITE);
            SetEvent(h->taken);
            WaitForSingleObject(h->release, INFINITE);
            ReleaseMutex(m);
            CloseHandle(m);
            return 0;
        },
        &holder, 0, nullptr);
    // Without this wait InitInstance could reach the mutex before the holder does and start as the
    // first instance.
    ASSERT_EQ(WaitForSingleObject(holder.taken, 10000), WAIT_OBJECT_0);

    TevokApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(answers->MessageTexts(), std::vector<std::string>{"The Olvanis QX application has already started."});
    EXPECT_EQ(GetExecFlag(GetIniFilePath()), 1);

    SetEvent(holder.release);
    // The thread uses holder on this stack and its events, so it is waited for before the handles
    // are closed.
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(holder.taken);
    CloseHandle(holder.release);
}

// The second argument tells whether Ctrl is down, and 0 means that the key is no shortcut.
TEST(AppMessageFilterRules, KeysAndWheelFlags)
{
    EXPECT_EQ(KeyFilterMessage(VK_DELETE, false), WM_KEY_DELETE);
    EXPECT_EQ(KeyFilterMessage(VK_DELETE, true), 0u);
    EXPECT_EQ(KeyFilterMessage('S', false), 0u) << "letters need Ctrl";
    // Only a delta above zero pages up; zero falls to the other side.
    const WheelScroll zero = WheelScrollFor(MAKEWPARAM(0, 0));
    EXPECT_EQ(zero.message, WM_VSCROLL);
    EXPECT_EQ(zero.code, static_cast<WPARAM>(SB_PAGEDOWN)) << "a zero delta pages down";
}

} // namespace

namespace {

TEST(TevokAppStart, CleanRunRemembersTheUncleanEndBeforeAndClearsTheMarker)
{
    ui::test::StartToolkit();
    ui::ScopedTestAnswerer answers;
    ui::InstallResources(&ProgramResources());
    SetExecFlag(GetIniFilePath(), 1);
    setenv("TEVOK_TEST_HOOKS", "close", 1);
    // Reset first, so that the 1 expected below must have been read from the ini file during this
    // start.
    g_previousExecFlag = 0;
    {
        TevokApp app;
        // FALSE is also what a refused second instance returns; the empty list of messages at the
        // end tells the two apart.
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        EXPECT_STREQ(app.m_pszAppName, "Olvanis QX");
    }
    // The environment belongs to the whole process, so the hook must not stay on for later tests.
    unsetenv("TEVOK_TEST_HOOKS");
    ui::RemoveResources(&ProgramResources());
    // The order inside the start matters: the old marker has to be read before the run writes its
    // own and clears it at the end, or the unclean end before would be forgotten.
    EXPECT_EQ(g_previousExecFlag, 1);
    EXPECT_EQ(GetExecFlag(GetIniFilePath()), 0);
    EXPECT_TRUE(answers->MessageTexts().empty());
}

} // namespace
