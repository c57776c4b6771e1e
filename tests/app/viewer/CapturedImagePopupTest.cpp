// The captured image popup: its view size, which scroll bars pan, and its caption.
#include "CapturedImagePopup.h"

#include "imaging/CxImage.h"
#include "res/CaptureStripResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

namespace {

// Both tests create the dialog from the id IDD_IMAGE_POPUP, so the toolkit is started and the
// resource tables are installed before each body runs.
class CapturedImagePopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
    }
};

TEST_F(CapturedImagePopup, ViewSizeAndBarsFollowTheImage)
{
    // Each axis is limited on its own: the view's width stays within 640 to 800 and its height
    // within 480 to 600. A bar is enabled only where the image is larger than the view, so 1600 x
    // 480 gives an 800 x 480 view with just the horizontal bar live.
    const struct {
        int width, height;
        int viewWidth, viewHeight;
        bool horizontal, vertical;
    } cases[] = {
        {800, 600, 800, 600, false, false}, {640, 480, 640, 480, false, false}, {1600, 1200, 800, 600, true, true},
        {1280, 960, 800, 600, true, true},  {320, 240, 640, 480, false, false}, {1600, 480, 800, 480, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        CxImage image;
        ASSERT_TRUE(image.Create(static_cast<DWORD>(c.width), static_cast<DWORD>(c.height), 8));
        CImagePopupDlg popup;
        popup.SetImage(image);
        popup.SetPositionText(0, 0, 0, 0);
        ASSERT_TRUE(popup.Create(IDD_IMAGE_POPUP, nullptr));
        CRect view;
        popup.View().GetWindowRect(&view);
        EXPECT_EQ(view.Width(), c.viewWidth);
        EXPECT_EQ(view.Height(), c.viewHeight);
        CRect client;
        popup.GetClientRect(&client);
        // The margin of 18 is expected in both directions even when a bar is disabled, so the
        // client size depends on the view alone.
        EXPECT_EQ(client.Width(), c.viewWidth + 18);
        EXPECT_EQ(client.Height(), c.viewHeight + 18);
        EXPECT_EQ(popup.HorizontalBar().IsWindowEnabled() != FALSE, c.horizontal);
        EXPECT_EQ(popup.VerticalBar().IsWindowEnabled() != FALSE, c.vertical);
        CString caption;
        popup.GetWindowText(caption);
        // rfind with start 0 is a prefix test. With a first argument of 0 the caption has no
        // "Well=" part.
        EXPECT_EQ(std::string(caption.c_str()).rfind("X=", 0), 0u);
        popup.DestroyWindow();
    }
}

TEST_F(CapturedImagePopup, BarsPanToTheEdgesTheVerticalOneFromTheTop)
{
    // Larger than 800 x 600 on both axes, so both bars can pan.
    CxImage image;
    ASSERT_TRUE(image.Create(1600, 1200, 8));
    CImagePopupDlg popup;
    popup.SetImage(image);
    popup.SetPositionText(1, 100, 200, 300);
    ASSERT_TRUE(popup.Create(IDD_IMAGE_POPUP, nullptr));
    EXPECT_EQ(popup.View().m_nPanX, 0);
    EXPECT_EQ(popup.View().m_nPanY, 0);
    const HWND h = popup.HorizontalBar().m_hWnd;
    const HWND v = popup.VerticalBar().m_hWnd;
    const struct {
        const char* what;
        UINT message;
        HWND bar;
        int code, pos;
        int panX, panY;
    } steps[] = {
        {"page right", WM_HSCROLL, h, SB_PAGERIGHT, 0, 10, 0},
        {"line right", WM_HSCROLL, h, SB_LINERIGHT, 0, 11, 0},
        {"thumb to the right end", WM_HSCROLL, h, SB_THUMBPOSITION, 50, 50, 0},
        {"past the end stays", WM_HSCROLL, h, SB_PAGERIGHT, 0, 50, 0},
        {"thumb to the left end", WM_HSCROLL, h, SB_THUMBTRACK, -50, -50, 0},
        {"bar down shows the lower part", WM_VSCROLL, v, SB_PAGERIGHT, 0, -50, -10},
        {"thumb to the top", WM_VSCROLL, v, SB_THUMBPOSITION, -50, -50, 50},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // A scroll message carries its position in the 16-bit high word. Going through short keeps
        // -50 as 0xFFCE, which the dialog has to read back as a signed value.
        popup.SendMessage(s.message, MAKEWPARAM(s.code, static_cast<WORD>(static_cast<short>(s.pos))),
                          reinterpret_cast<LPARAM>(s.bar));
        EXPECT_EQ(popup.View().m_nPanX, s.panX);
        EXPECT_EQ(popup.View().m_nPanY, s.panY);
    }
    CString caption;
    popup.GetWindowText(caption);
    EXPECT_EQ(std::string(caption.c_str()).rfind("Well=1, X=", 0), 0u);
    popup.DestroyWindow();
}

} // namespace
