/*
 * Tests popup menus without a user: a chooser callback stands in for the person at the menu and
 * returns a command id, or 0 for none. The owner window records the commands and menu messages
 * that reach it, and the tests compare those records with the TrackPopupMenu flags in use. Test
 * tables have to be installed before LoadMenu can find the menu, and the queue is flushed before
 * the records are read. The earlier chooser is put back at the end, because the chooser is shared
 * state.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Owner : public CWnd {
public:
    // Command ids in order of arrival with duplicates kept, so the size shows whether a second
    // TrackPopupMenu sent anything.
    std::vector<UINT> commands;
    // What reached the owner, in order: "close" for the menu's closing, else the command.
    std::vector<std::string> seen;
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        // WM_COMMAND carries the id in the low word of wParam; the high word is the notification
        // code.
        commands.push_back(LOWORD(w));
        seen.push_back(std::to_string(LOWORD(w)));
        return CWnd::OnCommand(w, l);
    }
    void OnMenuSelect(UINT item, UINT flags, HMENU menu)
    {
        // Windows announces a closed menu with flags 0xFFFF and a null menu. Any other selection
        // message is logged as "select", which would break the exact comparison in the second
        // test.
        seen.push_back(item == 0 && flags == 0xFFFF && menu == nullptr ? "close" : "select");
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Owner, CWnd)
ON_WM_MENUSELECT()
END_MESSAGE_MAP()

TEST(Menus, PopupFromTheTableOffersItsStatesAndSendsTheChoice)
{
    uitest::App();
    uitest::ScopedTestResources resources;
    Owner owner;
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(uitest::IDR_TEST_MENU));
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    // The separator counts here: 3101, 3102, the separator and 3103 make four, while the chooser
    // is offered only three.
    EXPECT_EQ(popup->GetMenuItemCount(), 4);
    // The table starts 3102 grayed and 3103 checked. Both are flipped so that the chooser must see
    // the menu's current state, not the table's.
    popup->EnableMenuItem(3102, MF_ENABLED);
    popup->CheckMenuItem(3103, MF_UNCHECKED);

    std::vector<ui::MenuChoiceItem> offered;
    auto previous = ui::SetPopupMenuChooser([&](const std::vector<ui::MenuChoiceItem>& items) {
        offered = items;
        return 3102u;
    });
    EXPECT_TRUE(popup->TrackPopupMenu(TPM_LEFTALIGN, 5, 5, &owner));
    uitest::Flush();
    EXPECT_EQ(owner.commands, std::vector<UINT>{3102});
    ASSERT_EQ(offered.size(), 3u) << "separators are not offered";
    EXPECT_TRUE(offered[1].enabled);
    EXPECT_FALSE(offered[2].checked);
    // With TPM_RETURNCMD the result is the chosen id itself instead of a success flag.
    EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 5, 5, &owner), 3102);
    uitest::Flush();
    EXPECT_EQ(owner.commands.size(), 1u) << "a returned command is not sent";
    ui::SetPopupMenuChooser(previous);
}

TEST(Menus, TheOwnerLearnsThatThePopupClosedBeforeTheChosenCommand)
{
    uitest::App();
    uitest::ScopedTestResources resources;
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(uitest::IDR_TEST_MENU));
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    // The seen column lists only what must follow "open", the mark that the chooser adds itself.
    const struct {
        const char* name;
        UINT flags;
        UINT chosen;
        std::vector<std::string> seen;
    } cases[] = {
        {"a command chosen", TPM_LEFTALIGN, 3101, {"close", "3101"}},
        {"nothing chosen", TPM_LEFTALIGN, 0, {"close"}},
        {"a returned command", TPM_RETURNCMD, 3101, {"close"}},
        {"no notifications", TPM_RETURNCMD | TPM_NONOTIFY, 3101, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
        // Logging "open" from inside the chooser fixes the moment the menu is up, so a "close"
        // sent too early would show in the order.
        auto previous = ui::SetPopupMenuChooser([&](const std::vector<ui::MenuChoiceItem>&) {
            owner.seen.push_back("open");
            return c.chosen;
        });
        popup->TrackPopupMenu(c.flags, 5, 5, &owner);
        // Delivers what is still queued, so an unwanted late command would also be caught.
        uitest::Flush();
        ui::SetPopupMenuChooser(previous);
        // For the first case this gives open, close, 3101; for the last one just open.
        std::vector<std::string> expected{"open"};
        expected.insert(expected.end(), c.seen.begin(), c.seen.end());
        EXPECT_EQ(owner.seen, expected);
        owner.DestroyWindow();
    }
}

} // namespace
