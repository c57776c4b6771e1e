// The marker seek in the main window on the simulation: the view in its slot replacing the live
// panel, close refused while it captures, the capture's end reaching the window, the double click
// back to live observation at the chosen height, the bar's reset and the way out to mode 0.
#include "MainWindowSupport.h"

#include "LiveDlg.h"
#include "Settings.h"
#include "WideFieldAFDlg.h"

using namespace mainwndtest;

TEST_F(MainWindowTest, MarkerSeekReplacesTheLivePanelAndReturnsAtTheChosenHeight)
{
    g_settings.Change([](AppSettings& s) {
        s.ADJUST_STEPS = 1;
        s.ADJUST_STEP = 2000;
    });
    TevokDlg& window = Start({1});
    window.ChangeMode(kModeMarkRegistration, 0);
    window.ResetMarkerSeek();
    WideFieldAFDlg* view = window.GetMarkerSeekView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(window.PanelWindow(PanelSlot::WideFieldAF), static_cast<CWnd*>(view));

    window.ShowMarkerSeekView(1);
    EXPECT_TRUE(view->IsWindowVisible());
    EXPECT_FALSE(window.GetLivePanel()->IsWindowVisible());
    ASSERT_EQ(window.GetMarkerSeekState(), WideFieldAFDlg::kCapturing);
    m_answers->Clear();
    EXPECT_FALSE(window.RequestClose());
    ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
    EXPECT_EQ(m_answers->MessageTexts()[0], "Marker seek is running.");

    ASSERT_TRUE(ui::test::WaitUntil([&] { return !view->IsCaptureThreadRunning(); }, std::chrono::seconds(60)));
    EXPECT_EQ(window.GetMarkerSeekState(), WideFieldAFDlg::kCaptured);
    // The capture's end (0x466) ends the device-busy state the view began with.
    EXPECT_TRUE(ui::test::WaitUntil([&] { return window.m_bDeviceBusy.load() == 0; }));

    // The top of the trackbar is the highest height; a double click goes back to live there.
    CWnd* bar = view->GetDlgItem(IDC_WIDEFIELD_AF_HEIGHT);
    ASSERT_NE(bar, nullptr);
    view->SendMessage(WM_VSCROLL, MAKEWPARAM(TB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(bar->m_hWnd));
    const RECT centre = markerseek::CellRect(1, 1);
    view->GetNavWnd()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON,
                                   MAKELPARAM((centre.left + centre.right) / 2, (centre.top + centre.bottom) / 2));
    EXPECT_FALSE(view->IsWindowVisible());
    EXPECT_TRUE(window.GetLivePanel()->IsWindowVisible());
    ASSERT_EQ(window.m_microscope.GetMicroscopeData(TRUE), S_OK);
    EXPECT_EQ(window.m_microscope.m_state.z.load(), 2000);

    // Seen again while captured: nothing is taken again.
    window.ShowMarkerSeekView(1);
    EXPECT_FALSE(view->IsCaptureThreadRunning());
    EXPECT_EQ(window.GetMarkerSeekState(), WideFieldAFDlg::kCaptured);
    window.ShowMarkerSeekView(0);

    // The bar's reset: images gone, the next seek captures again.
    window.ResetMarkerSeek();
    EXPECT_EQ(window.GetMarkerSeekState(), WideFieldAFDlg::kNotCaptured);
    EXPECT_EQ(view->GetCellState(1, 1, 1), 1);
    EXPECT_FALSE(view->GetGridImage(1, 1));

    window.EndMarkerSeek();
    EXPECT_EQ(window.GetMode(), kModeLive);
    EXPECT_FALSE(view->IsWindowVisible());
    EXPECT_TRUE(window.ModeButton(kModeLive).IsWindowEnabled());
}
