// The Enter edit, the colour label and button, the ratio scale, and the zoom view's source rule.
#include "AppMessages.h"
#include "AppTestResources.h"
#include "RatioScale.h"
#include "Settings.h"
#include "SmallControls.h"
#include "ZoomView.h"
#include "imaging/CxImage.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Drives the small custom controls in real windows and checks both what they paint and what they
// tell their parent. EnterDialog and ZoomHost are parents that record the notifications in
// WindowProc, and the tests compare those records after sending input or grabbing the control's
// picture. The scale labels and the zoom source rule are also tested as plain calculations, apart
// from any window. Settings changed for the ratio scale are shared by the process and are put back
// within the test.
class EnterDialog : public CDialog {
public:
    EnterDialog() : CDialog(apptest::IDD_FORM) { }
    CEnterEdit edit;
    std::vector<WPARAM> enters;
    int oks = 0;
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        edit.SubclassDlgItem(apptest::IDC_FORM_EDIT, this);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Recorded and still handed to the base class, so the dialog behaves as it would without
        // the recorder.
        if (message == WM_TEVOK_EDIT_ENTER)
            enters.push_back(wParam);
        return CDialog::WindowProc(message, wParam, lParam);
    }
    // Does not call the base class, so a default button press would be counted and the dialog
    // would stay open for the checks.
    void OnOK() override { ++oks; }
};

TEST(EnterEdit, EnterIsReportedAndNeverPressesTheDefaultButtonEscAndSpaceAreSwallowed)
{
    ui::test::StartToolkit();
    apptest::ScopedAppTestResources resources;
    EnterDialog dlg;
    ASSERT_TRUE(dlg.Create(apptest::IDD_FORM));
    dlg.ShowWindow(SW_SHOW);
    dlg.edit.SetFocus();
    ui::test::Flush();
    ui::test::KeyPress(dlg.edit.m_hWnd, VK_RETURN);
    ui::test::Type(dlg.edit.m_hWnd, "a b");
    ui::test::KeyPress(dlg.edit.m_hWnd, VK_ESCAPE);
    ui::test::Flush();
    // Comparing the whole vector proves that Enter was reported exactly once and that wParam
    // carries the id of the edit.
    EXPECT_EQ(dlg.enters, std::vector<WPARAM>{static_cast<WPARAM>(apptest::IDC_FORM_EDIT)});
    EXPECT_EQ(dlg.oks, 0);
    EXPECT_TRUE(dlg.IsWindowVisible()) << "Esc does not reach the dialog";
    CString text;
    dlg.edit.GetWindowText(text);
    EXPECT_EQ(text, "ab") << "a space cannot be typed";
}

class LabelHost : public CWnd { };

TEST(ColorControls, LabelColoursAndTheirSystemDefaults)
{
    ui::test::StartToolkit();
    LabelHost host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 60, nullptr, 0));
    CColorStatic label;
    ASSERT_TRUE(label.Create("", WS_VISIBLE | SS_LEFT, CRect(0, 0, 120, 30), &host, 5));
    // Grabs the label anew on each call, so every check sees the colours set just before it. The
    // point lies well inside the 120 x 30 label.
    auto shown = [&] { return ui::test::Grab(label.m_hWnd).Pixel(100, 20); };
    label.SetBkColor(RGB(255, 255, 191));
    EXPECT_EQ(shown(), RGB(255, 255, 191));
    label.SetTextColor(RGB(200, 0, 0));
    EXPECT_EQ(label.GetTextColor(), RGB(200, 0, 0));
    // CLR_NONE stands for the system colour, and the getter returns the resolved colour and not
    // CLR_NONE itself.
    label.SetBkColor(CLR_NONE);
    EXPECT_EQ(label.GetBkColor(), ::GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(shown(), ::GetSysColor(COLOR_BTNFACE));
    label.SetTextColor(CLR_NONE);
    EXPECT_EQ(label.GetTextColor(), ::GetSysColor(COLOR_BTNTEXT));

    CColorButton button;
    ASSERT_TRUE(button.Create("Stop", WS_VISIBLE | BS_PUSHBUTTON, CRect(130, 0, 190, 30), &host, 6));
    // The button was created as BS_PUSHBUTTON, so the control itself must have switched the type
    // bits to owner draw; without that its own colours would not be painted.
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    button.SetColors(RGB(255, 255, 255), RGB(200, 40, 40));
    // Near the lower left corner of the 60 x 30 button, away from the caption.
    EXPECT_EQ(ui::test::Grab(button.m_hWnd).Pixel(5, 25), RGB(200, 40, 40)) << "the face colour fills the button";
    button.EnableWindow(FALSE);
    EXPECT_EQ(ui::test::Grab(button.m_hWnd).Pixel(5, 25), ::GetSysColor(COLOR_BTNFACE)) << "disabled face";
}

TEST(RatioScale, LabelsOnALogScaleAndTheirTickRows)
{
    // Five labels make four equal steps on the log scale. From 4.0 to 0.25 is a factor of 16, so
    // each step divides by the fourth root of 16, which is 2.
    const auto labels = RatioScaleLabels(4.0, 0.25);
    EXPECT_EQ(labels, (std::array<std::string, 5>{"4.00", "2.00", "1.00", "0.50", "0.25"}));

    ui::test::StartToolkit();
    // Kept for restoring below, since other tests read the same g_settings.
    const double oldMax = g_settings->RATIO_MAX;
    const double oldMin = g_settings->RATIO_MIN;
    g_settings.Change([&](AppSettings& s) { s.RATIO_MAX = 8.0; });
    g_settings.Change([&](AppSettings& s) { s.RATIO_MIN = 0.5; });
    CRatioScaleWnd scale;
    scale.UpdateLabels(FALSE);
    EXPECT_EQ(scale.Labels()[0], "8.00");
    // The middle label is the geometric mean: the square root of 8.0 times 0.5 is 2.00, where a
    // linear scale would give 4.25.
    EXPECT_EQ(scale.Labels()[2], "2.00");
    g_settings.Change([&](AppSettings& s) { s.RATIO_MAX = oldMax; });
    g_settings.Change([&](AppSettings& s) { s.RATIO_MIN = oldMin; });

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    // With 201 rows the last row is 200, so the four steps are exactly 50 rows each and the ticks
    // need no rounding.
    bitmap.CreateBitmap(60, 201, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    scale.SetSize(60, 201);
    scale.DrawLabels(dc);
    for (const int row : {0, 50, 100, 150, 200}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(dc.GetPixel(0, row), 0xB4B4B4u) << "tick from the left edge";
        EXPECT_EQ(dc.GetPixel(59, row), 0xB4B4B4u) << "tick to the right edge";
    }
    // Halfway between two ticks the edge stays unpainted.
    EXPECT_EQ(dc.GetPixel(0, 25), 0u);
    dc.SelectObject(old);
}

TEST(ZoomView, SourceRectangleByZoomAndPan)
{
    // At zoom 100 a 100 x 100 view takes 100 x 100 image pixels, centred at (800 - 100) / 2 = 350
    // and (600 - 100) / 2 = 250. Pan 50 adds the whole remaining margin, giving 700 and 500. At
    // zoom 10 the view would span 1000 x 1000 pixels, more than the image has, so the source is
    // the full 800 x 600 and larger is false.
    const struct {
        const char* name;
        int zoom, panX, panY;
        ZoomSource expected;
    } cases[] = {
        {"centre at zoom 100", 100, 0, 0, {350, 250, 100, 100, true}},
        {"pan 50 reaches the right and upper edge", 100, 50, 50, {700, 500, 100, 100, true}},
        {"zoomed out past the image shows it whole", 10, 0, 0, {0, 0, 800, 600, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoomSource s = ComputeZoomSource(800, 600, 100, 100, c.zoom, c.panX, c.panY);
        EXPECT_EQ(s.x, c.expected.x);
        EXPECT_EQ(s.y, c.expected.y);
        EXPECT_EQ(s.width, c.expected.width);
        EXPECT_EQ(s.height, c.expected.height);
        EXPECT_EQ(s.larger, c.expected.larger);
    }
}

class ZoomHost : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> notes;
    int zoomInReply = 0; // when set, the first 4025 changes the zoom to this
    // Not owned; the test points it at its own control before the first paint with a reply.
    CZoomImageStatic* view = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TEVOK_ZOOM_IMAGE_PAINTED || message == WM_TEVOK_ZOOM_IMAGE_EMPTY) {
            notes.emplace_back(message, wParam);
            if (message == WM_TEVOK_ZOOM_IMAGE_PAINTED && zoomInReply) {
                view->m_nZoom = zoomInReply;
                // Cleared at once, so the repaint that follows the changed zoom does not change it
                // again.
                zoomInReply = 0;
            }
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// 800 x 600, 24 bits: the left half blue, the right half red, a green band over the upper 50 rows.
CxImage QuadrantImage()
{
    CxImage image;
    image.Create(800, 600, 24);
    // Rows count from the bottom, so y >= 550 is the upper band. RGBQUAD lists blue, green, red,
    // which makes {255, 0, 0, 0} blue.
    for (long y = 0; y < 600; ++y)
        for (long x = 0; x < 800; ++x)
            image.SetPixelColor(x, y,
                                y >= 550      ? RGBQUAD{0, 255, 0, 0}
                                    : x < 400 ? RGBQUAD{255, 0, 0, 0}
                                              : RGBQUAD{0, 0, 255, 0});
    return image;
}

TEST(ZoomImageStatic, PaintsTheZoomedPartAndTellsTheParent)
{
    ui::test::StartToolkit();
    ZoomHost host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0));
    CZoomImageStatic zoom;
    host.view = &zoom;
    ASSERT_TRUE(zoom.Create("", WS_VISIBLE | SS_LEFT, CRect(0, 0, 100, 100), &host, 7));
    // Clears the notes before grabbing, so each comparison sees only what this one picture caused.
    auto shot = [&] {
        host.notes.clear();
        return ui::test::Grab(zoom.m_hWnd);
    };
    // As 0xRRGGBB.
    auto colour = [](const ui::test::Picture& image, int x, int y) {
        const COLORREF c = image.Pixel(x, y);
        // COLORREF keeps red in the lowest byte, so the channels are turned round: pure blue is
        // 0xFF0000 as a COLORREF and 0x0000FF here.
        return static_cast<unsigned>(GetRValue(c)) << 16 | static_cast<unsigned>(GetGValue(c)) << 8 | GetBValue(c);
    };

    ui::test::Picture image = shot();
    EXPECT_EQ(colour(image, 50, 50), 0x000000u) << "no image: black";
    EXPECT_EQ(host.notes, (std::vector<std::pair<UINT, WPARAM>>{{WM_TEVOK_ZOOM_IMAGE_EMPTY, 0}}));

    CxImage picture = QuadrantImage();
    zoom.m_pImage = &picture;
    image = shot();
    EXPECT_EQ(host.notes, (std::vector<std::pair<UINT, WPARAM>>{{WM_TEVOK_ZOOM_IMAGE_PAINTED, 1}}));
    EXPECT_EQ(colour(image, 10, 50), 0x0000FFu) << "centre 100 x 100 from column 350: blue left";
    EXPECT_EQ(colour(image, 90, 50), 0xFF0000u) << "red right of column 400";

    zoom.m_nPanX = 50;
    zoom.m_nPanY = 50;
    image = shot();
    // The source now starts at column 700 and row 500 from the bottom. View row 10 shows image row
    // 589, inside the green band, and view row 90 shows row 509, below it.
    EXPECT_EQ(colour(image, 10, 10), 0x00FF00u) << "pan 50 reaches the upper right corner";
    EXPECT_EQ(colour(image, 10, 90), 0xFF0000u);

    zoom.m_nPanX = zoom.m_nPanY = 0;
    zoom.m_nZoom = 10;
    image = shot();
    // The wParam follows the larger flag: 1 when only a part of the image is shown, 0 when all of
    // it fits.
    EXPECT_EQ(host.notes, (std::vector<std::pair<UINT, WPARAM>>{{WM_TEVOK_ZOOM_IMAGE_PAINTED, 0}}));
    // Each view row stands for 6 image rows here, so the 50 green rows cover about 8 rows of the
    // view, and row 3 is among them.
    EXPECT_EQ(colour(image, 10, 3), 0x00FF00u) << "the whole image stretched over the view";
    EXPECT_EQ(colour(image, 10, 90), 0x0000FFu);
    EXPECT_EQ(colour(image, 90, 90), 0xFF0000u);

    // The zoom is still 10 when the paint begins; the host answers the first note with 100. At
    // zoom 100 the point (10, 3) falls on column 360 and row 346, which is blue, while a picture
    // left at zoom 10 would be green there.
    host.zoomInReply = 100;
    image = shot();
    EXPECT_EQ(colour(image, 10, 3), 0x0000FFu) << "the parent's reply is painted at once";
}

} // namespace
