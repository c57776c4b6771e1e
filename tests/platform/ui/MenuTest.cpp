#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Owner : public CWnd {
public:
    std::vector<UINT> commands;
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        commands.push_back(LOWORD(w));
        return CWnd::OnCommand(w, l);
    }
};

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
    EXPECT_EQ(popup->GetMenuItemCount(), 4);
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
    EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 5, 5, &owner), 3102);
    uitest::Flush();
    EXPECT_EQ(owner.commands.size(), 1u) << "a returned command is not sent";
    ui::SetPopupMenuChooser(previous);
}

} // namespace
