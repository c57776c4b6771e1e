/*
 * Moves windows between parents with SetParent and checks the result from both sides: through the
 * handle functions (GetParent, GetWindow, GetDlgItem) and through the QWidget behind the handle.
 * The last test instead runs the folder opener against a script named xdg-open that comes first on
 * PATH. Each test calls App() first, so the toolkit application exists before any window. The
 * opener test changes PATH and the dialog service for the whole process and puts both back at its
 * end.
 */
#include "UiTestSupport.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace uitest;

HWND MakeWindow(DWORD style, HWND parent, int x = 0, int y = 0)
{
    return ::CreateWindowEx(0, AfxRegisterWndClass(0), "", style, x, y, 120, 80, parent, nullptr, nullptr, nullptr);
}

// The tests expect popups made with a parent in this list too, not just WS_CHILD windows.
bool Lists(HWND parent, HWND child)
{
    for (HWND h = ::GetWindow(parent, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        if (h == child)
            return true;
    return false;
}

TEST(WindowParents, AModelessWindowJoinsARunningDialogAndGoesBack)
{
    App();
    const HWND main = MakeWindow(WS_POPUP | WS_CAPTION | WS_VISIBLE, nullptr);
    const HWND dialog = MakeWindow(WS_POPUP | WS_CAPTION | WS_VISIBLE, main);
    const HWND status = MakeWindow(WS_POPUP | WS_VISIBLE, main, 40, 50);
    ASSERT_TRUE(main && dialog && status);

    // As a save worker does it, from its own thread.
    HWND previous = nullptr;
    // WaitUntil must run the loop before the join: a SetParent that needs this thread's loop could
    // never finish if this thread were already blocked in join().
    std::thread worker([&] { previous = ::SetParent(status, dialog); });
    ASSERT_TRUE(WaitUntil([&] { return ::GetParent(status) == dialog; }));
    worker.join();
    EXPECT_EQ(previous, main);
    EXPECT_TRUE(Lists(dialog, status));
    EXPECT_FALSE(Lists(main, status));
    QWidget* w = WidgetOf(status);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindow()) << "it stays a window of its own";
    EXPECT_EQ(w->parentWidget(), WidgetOf(dialog)) << "shown over the dialog";
    EXPECT_TRUE(w->isVisible());
    RECT r{};
    ::GetWindowRect(status, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);

    EXPECT_EQ(::SetParent(status, main), dialog);
    EXPECT_EQ(::GetParent(status), main);
    EXPECT_TRUE(Lists(main, status));
    EXPECT_FALSE(Lists(dialog, status));
    ::DestroyWindow(dialog);
    EXPECT_TRUE(::IsWindow(status)) << "the dialog no longer takes it with it";

    // main already owns status, so this move would close a ring of parents; it returns null and
    // main stays without a parent.
    EXPECT_EQ(::SetParent(main, status), nullptr) << "never under one of its own";
    EXPECT_EQ(::GetParent(main), nullptr);
    ::DestroyWindow(main);
    EXPECT_FALSE(::IsWindow(status));
}

TEST(WindowParents, AChildKeepsItsPlaceInItsNewParent)
{
    App();
    const HWND a = MakeWindow(WS_POPUP | WS_VISIBLE, nullptr);
    const HWND b = MakeWindow(WS_POPUP | WS_VISIBLE, nullptr, 300, 0);
    const HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, a, 7, 9);
    ::SetWindowLongPtr(child, GWLP_ID, 77);
    EXPECT_EQ(::SetParent(child, b), a);
    EXPECT_EQ(::GetDlgItem(b, 77), child);
    EXPECT_EQ(::GetDlgItem(a, 77), nullptr);
    // The place is kept in client coordinates. Keeping the place on the screen would give x = 7 -
    // 300 = -293, since b starts at 300.
    POINT origin{0, 0};
    ::MapWindowPoints(child, b, &origin, 1);
    EXPECT_EQ(origin.x, 7);
    EXPECT_EQ(origin.y, 9);
    ::DestroyWindow(b);
    EXPECT_FALSE(::IsWindow(child));
    ::DestroyWindow(a);
}

// The desktop's opener gets the folder as one file URL, whatever the folder's name holds.
TEST(FolderOpener, TheOpenerGetsTheFolderAsOneArgument)
{
    App();
    const std::string bin = tevok::test::SandboxDir() + "/opener-bin";
    const std::string log = tevok::test::SandboxDir() + "/opener.log";
    // The script writes the argument count and the arguments to a .part file and then renames it,
    // so the log exists only once it is complete.
    tevok::test::WriteFileText(bin + "/xdg-open",
                               "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" + log +
                                   ".part\"\nmv \"" + log + ".part\" \"" + log + "\"\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + path).c_str(), 1);
    const auto previous = ui::InstallDialogService(nullptr);
    ui::InstallInteractiveDialogs();

    // An unquoted shell command line would break this name at the blanks and the semicolon; a
    // count of 1 shows that it arrived whole.
    const std::string folder = "/data/run 1; rm -rf x/$(id)/";
    EXPECT_TRUE(ui::Dialogs()->ShowFolder(nullptr, folder));
    EXPECT_TRUE(WaitUntil([&] { return tevok::test::FileExists(log); }));
    EXPECT_EQ(tevok::test::ReadFileText(log), "1\n" + ui::FolderUrl(folder) + "\n");

    ui::InstallDialogService(previous);
    ::setenv("PATH", path.c_str(), 1);
}

} // namespace
