// The main window's wide-field wiring on the simulation: the view in its slot, 0x659 routed to it,
// close refused while it browses, and leaving the wide field stopping a run without a deadlock.
#include "MainWindowSupport.h"

#include "MainWindowServices.h"
#include "TestSandbox.h"
#include "WideFieldDlg.h"

#include <filesystem>

using namespace mainwndtest;

TEST_F(MainWindowTest, WideFieldBrowseIsRoutedRefusesCloseAndStopsWhenTheViewIsLeft)
{
    const std::string temp = tevok::test::SandboxDir() + "/wiring_temp";
    std::filesystem::create_directories(temp);
    g_settings.Change([&](AppSettings& s) { s.TEMP = temp + "/"; });
    TevokDlg& window = Start({1});
    window.ChangeMode(kModeSetting, 0);
    window.ShowWideField(1);
    WideFieldDlg* view = window.GetWideFieldView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(window.IsWideFieldShown());

    window.SendMessage(WM_WIDEFIELD_COMMAND, kWideFieldBrowseAll, 0);
    ASSERT_TRUE(view->IsCaptureRunning());
    m_answers->Clear();
    EXPECT_FALSE(window.RequestClose());
    ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
    EXPECT_EQ(m_answers->MessageTexts()[0], "Browse is running.");

    // Back to live observation: the hide stops the run before it returns.
    window.ShowWideField(0);
    EXPECT_FALSE(view->IsCaptureRunning());
    EXPECT_FALSE(window.IsWideFieldShown());

    // Clear takes every cell again.
    view->Store().SetCellState(2, 3, 2);
    window.SendMessage(WM_WIDEFIELD_COMMAND, kWideFieldClear, 0);
    EXPECT_EQ(view->Store().GetCellState(2, 3), 1);
}
