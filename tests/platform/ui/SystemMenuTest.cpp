// The layer's system menu of a top-level window: Alt+Space in a child shows it, the window hears
// WM_INITMENUPOPUP first and WM_SYSCOMMAND with the choice; Close closes; one window at a time
// may have its painting locked.
#include "UiTestSupport.h"

#include "ui/SystemMenu.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the three messages under test in order of arrival and passes the others on unrecorded.
class TopLevel : public CWnd {
public:
    std::vector<UINT> heard;
    // The high word of WM_INITMENUPOPUP's lParam, which is nonzero for a window's system menu.
    UINT initMenuKind = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_INITMENUPOPUP) {
            heard.push_back(message);
            initMenuKind = HIWORD(lParam);
            // Changes the menu at the last moment before it shows. The chooser must see the item
            // grayed, which proves that this message comes before the items are collected.
            CMenu::FromHandle(reinterpret_cast<HMENU>(wParam))->EnableMenuItem(0x40, MF_BYCOMMAND | MF_GRAYED);
        } else if (message == WM_SYSCOMMAND || message == WM_CLOSE) {
            // WM_SYSCOMMAND goes on to the base class, whose default handling turns SC_CLOSE into
            // WM_CLOSE. That is why a single choice leads to two entries.
            heard.push_back(message);
            // Kept open: the test goes on with the window.
            if (message == WM_CLOSE)
                return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(SystemMenu, AltSpaceInAChildOffersTheTopLevelMenuAndSendsTheChoice)
{
    uitest::App();
    TopLevel top;
    ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    CWnd child;
    // The key goes to this child, which has no system menu of its own, so the top-level window's
    // menu must be found from it.
    ASSERT_TRUE(child.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &top, 1));
    CMenu* menu = CMenu::FromHandle(::GetSystemMenu(top.m_hWnd, FALSE));
    ASSERT_NE(menu, nullptr);
    // A different handle on the second call would mean that the item appended below could miss the
    // menu that is shown.
    EXPECT_EQ(::GetSystemMenu(top.m_hWnd, FALSE), menu->GetSafeHmenu()) << "one menu per window";
    // Joins Minimize, the separator and Close. Without the separator three items are offered, and
    // this one is at index 2.
    menu->AppendMenu(MF_STRING, 0x40, "&Program item");

    std::vector<ui::MenuChoiceItem> offered;
    auto previous = ui::SetPopupMenuChooser([&](const std::vector<ui::MenuChoiceItem>& items) {
        offered = items;
        return static_cast<UINT>(SC_CLOSE);
    });
    // The records are checked without a flush, so the whole exchange must be over when SendMessage
    // returns.
    child.SendMessage(WM_SYSKEYDOWN, VK_SPACE, 0);
    // Put back before the first assertion that could leave the test, because the chooser refers to
    // the local offered.
    ui::SetPopupMenuChooser(previous);

    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[2].text, "&Program item");
    EXPECT_FALSE(offered[2].enabled) << "grayed by the window before the menu showed";
    EXPECT_EQ(top.initMenuKind, 1u) << "marked as the system menu";
    EXPECT_EQ(top.heard, (std::vector<UINT>{WM_INITMENUPOPUP, WM_SYSCOMMAND, WM_CLOSE}));

    // TRUE throws the changed menu away and returns null. The earlier menu pointer is not used
    // after this; the new menu is fetched again below.
    EXPECT_EQ(::GetSystemMenu(top.m_hWnd, TRUE), nullptr);
    CMenu* fresh = CMenu::FromHandle(::GetSystemMenu(top.m_hWnd, FALSE));
    EXPECT_EQ(fresh->GetMenuItemCount(), 3) << "reverted: Minimize, separator, Close";
    // WM_CLOSE was swallowed, so the window is expected to exist still; the check covers the case
    // that it was closed after all.
    if (top.GetSafeHwnd())
        top.DestroyWindow();
}

TEST(SystemMenu, OneWindowAtATimeIsLocked)
{
    uitest::App();
    CWnd first;
    CWnd second;
    ASSERT_TRUE(first.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    ASSERT_TRUE(second.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    EXPECT_TRUE(::LockWindowUpdate(first.m_hWnd));
    // Refused because the first window holds the lock; the failed call must not take the lock
    // over.
    EXPECT_FALSE(::LockWindowUpdate(second.m_hWnd));
    // A null window releases the lock, after which the second window can have it.
    EXPECT_TRUE(::LockWindowUpdate(nullptr));
    EXPECT_TRUE(::LockWindowUpdate(second.m_hWnd));
    // The lock is not tied to this test, so it is released before the windows go.
    EXPECT_TRUE(::LockWindowUpdate(nullptr));
    EXPECT_FALSE(::IsIconic(first.m_hWnd));
    first.DestroyWindow();
    second.DestroyWindow();
}

} // namespace
