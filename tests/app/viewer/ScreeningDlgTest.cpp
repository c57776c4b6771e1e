// The intensity screening dialog: the remembered ROI and whose it is, the histogram of an ROI
// clamped to the image, markers that never make the band empty, and the preview's blue band.
#include "RoiImageWnd.h"
#include "ScreeningDlg.h"

#include "PanelHost.h"
#include "Settings.h"
#include "imaging/CxImage.h"
#include "res/EditorResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <numeric>
#include <vector>

namespace {

// Rows bottom first; the top half of the picture holds level 200, the bottom half level 40.
std::vector<BYTE> Halves(int width, int height)
{
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height);
    // Row 0 is the bottom of the picture, so for a height of 300 the rows from 150 up hold 200 and
    // form the upper half on screen.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<BYTE>(y >= height / 2 ? 200 : 40);
    return pixels;
}

// Each counted pixel falls into exactly one of the 256 bins, so the sum is the number of pixels
// the histogram covers.
DWORD Total(const DWORD* bins) { return std::accumulate(bins, bins + 256, DWORD{0}); }

class Screening : public testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        // The remembered ROI is static and outlives each dialog. It is cleared before and after
        // every test so that none starts with a rectangle left by another.
        CIntensityScreeningDlg::ForgetRoi();
    }
    void TearDown() override { CIntensityScreeningDlg::ForgetRoi(); }
    INT_PTR Run(CIntensityScreeningDlg& dlg, std::function<void()> act)
    {
        // DoModal blocks until the dialog ends, so the action is queued first and runs inside its
        // message loop, after the pending messages have been handled. The action must close the
        // dialog itself, or DoModal would never return.
        panelstest::ActInModalLoop([act] {
            ui::test::Flush();
            act();
        });
        return dlg.DoModal();
    }
    // Opens the dialog over the 400 x 300 halves image for a context; `act` runs inside.
    void Open(int context, std::function<void(CIntensityScreeningDlg&)> act)
    {
        CIntensityScreeningDlg dlg;
        // The context and the image are set before the dialog runs, because the decision to
        // restore the remembered ROI is made as it opens.
        dlg.m_nContext = context;
        dlg.SetImageY8(400, 300, image.data());
        Run(dlg, [&] {
            act(dlg);
            dlg.EndDialog(IDCANCEL);
        });
    }
    // Draws an ROI on the preview as the window would after a drag, and tells the dialog.
    static void DrawRoi(CIntensityScreeningDlg& dlg, CRect roi)
    {
        // The rectangle is in window coordinates, which match image pixels only for a 400 x 300
        // image. Setting the members alone changes no count: the message makes the dialog recount,
        // and as SendMessage returns after the handler has run, the histogram can be read straight
        // away.
        dlg.Preview()->m_roi = roi;
        dlg.Preview()->m_bRoiExists = TRUE;
        dlg.SendMessage(editors::kRoiChangedMessage, 0, 0);
    }
    std::vector<BYTE> image = Halves(400, 300);
};

} // namespace

TEST(ScreeningRoi, CountsOnlyPixelsInsideTheImage)
{
    // One level throughout puts every counted pixel in bin 7, so the returned maximum must equal
    // the total.
    std::vector<BYTE> pixels(20 * 10, 7);
    CxImage image;
    ASSERT_TRUE(image.CreateFromY8BottomToTop(20, 10, pixels.data()));
    const struct {
        const char* name;
        CRect roi;
        DWORD want;
    } cases[] = {
        {"inside", CRect(2, 3, 6, 8), 20},
        {"past the right and bottom", CRect(15, 5, 30, 40), 25},
        {"before the left and top", CRect(-5, -5, 3, 2), 6},
        {"beyond the image", CRect(25, 12, 40, 20), 0},
        {"inverted", CRect(6, 8, 2, 3), 0},
        {"whole and more", CRect(-100, -100, 100, 100), 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD bins[256];
        const DWORD maximum = CountLevels(&image, &c.roi, bins);
        EXPECT_EQ(Total(bins), c.want);
        EXPECT_EQ(maximum, c.want);
    }
    // Deliberately left unset: the zero total shows that CountLevels clears the bins even when
    // there is no image to count.
    DWORD bins[256];
    EXPECT_EQ(CountLevels(nullptr, nullptr, bins), 0u);
    EXPECT_EQ(Total(bins), 0u);
}

TEST(ScreeningRoi, WindowRectangleToFramePixels)
{
    // The rectangle the dialog counts in is the preview's GetRoi.
    ui::test::StartToolkit();
    CWnd parent;
    parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP, 0, 0, 400, 300, nullptr, 0);
    CRoiImageWnd preview(&parent);
    ASSERT_TRUE(preview.Create("HistogramImage", CRect(0, 0, 400, 300), &parent, 1));
    preview.m_frameSize = CSize(800, 600);
    preview.m_bRoiExists = TRUE;
    CRect out;
    // A 400 x 300 window over an 800 x 600 frame: twice the window coordinates.
    preview.m_displayRect = CRect(0, 0, 400, 300);
    preview.m_roi = CRect(10, 20, 110, 70);
    ASSERT_TRUE(preview.GetRoi(out));
    EXPECT_EQ(out, CRect(20, 40, 220, 140));
    // A smaller image centred in the window: measured from its corner.
    preview.m_displayRect = CRect(40, 30, 360, 270);
    preview.m_roi = CRect(50, 40, 90, 60);
    ASSERT_TRUE(preview.GetRoi(out));
    EXPECT_EQ(out, CRect(20, 20, 100, 60));
    preview.DestroyWindow();
    parent.DestroyWindow();
}

TEST(ScreeningMarkers, TheBandIsNeverEmpty)
{
    // The plot starts at x = 26 with one pixel per level, so x = 226 asks for level 200. The
    // dragged marker gives way and the other one stays: low stops at 150 - 1 = 149, and high at 50
    // + 1 = 51. Beyond the plot the level is held to 0..255, so x = 400 gives 255 and not 374.
    const struct {
        const char* name;
        screening::Marker marker;
        int x, low, high;
    } cases[] = {
        {"low past high", screening::kLowMarker, 26 + 200, 149, 150},
        {"low onto high", screening::kLowMarker, 26 + 150, 149, 150},
        {"low left of the plot", screening::kLowMarker, -30, 0, 150},
        {"high below low", screening::kHighMarker, 26 + 10, 50, 51},
        {"high right of the plot", screening::kHighMarker, 400, 50, 255},
        {"low inside", screening::kLowMarker, 26 + 100, 100, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // DragMarker changes both variables in place, so each row starts again from 50..150.
        int low = 50, high = 150;
        screening::DragMarker(low, high, c.marker, c.x);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
        EXPECT_LT(low, high);
    }
    // Marker strips: the low one below the plot, the high one above it.
    EXPECT_EQ(screening::HitMarker(50, 150, CPoint(76, 285), 300), screening::kLowMarker);
    EXPECT_EQ(screening::HitMarker(50, 150, CPoint(176, 15), 300), screening::kHighMarker);
    EXPECT_EQ(screening::HitMarker(50, 150, CPoint(76, 150), 300), screening::kNoMarker);
    EXPECT_EQ(screening::HitMarker(50, 150, CPoint(176, 285), 300), screening::kNoMarker);
}

TEST_F(Screening, TheRoiIsKeptForTheSamePointAndGoneForAnother)
{
    // The results are copied out because the dialog and its histogram are gone once Open returns.
    DWORD whole = 0, inRoi = 0, at200 = 0;
    Open(0, [&](CIntensityScreeningDlg& dlg) {
        whole = Total(dlg.Histogram());
        // The top quarter of the window: frame rows 0..74, all of level 200.
        DrawRoi(dlg, CRect(0, 0, 400, 75));
        inRoi = Total(dlg.Histogram());
        at200 = dlg.Histogram()[200];
    });
    EXPECT_EQ(whole, 400u * 300u);
    EXPECT_EQ(inRoi, 400u * 75u);
    EXPECT_EQ(at200, inRoi);

    // Each row draws the ROI on point 0, then reopens for the contexts in turn.
    const struct {
        const char* name;
        std::vector<int> contexts;
        bool kept;
    } cases[] = {
        {"the same point", {0}, true},
        {"the same point twice", {0, 0}, true},
        {"no point (live image, wide field)", {-1}, true},
        {"another point", {1}, false},
        {"another point, then back", {1, 0}, false},
        // The opening without a point became the last context.
        {"no point, then the point", {-1, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CIntensityScreeningDlg::ForgetRoi();
        // Open ends with IDCANCEL, so the kept rows also show that an ROI is remembered without
        // OK.
        Open(0, [&](CIntensityScreeningDlg& dlg) { DrawRoi(dlg, CRect(0, 0, 400, 75)); });
        BOOL exists = FALSE;
        DWORD total = 0;
        // Each opening overwrites the two results, so only the last context is judged. In the row
        // {1, 0} the opening for point 1 discards the ROI for good, which is why going back to
        // point 0 finds none.
        for (int context : c.contexts)
            Open(context, [&](CIntensityScreeningDlg& dlg) {
                exists = dlg.Preview()->m_bRoiExists;
                total = Total(dlg.Histogram());
            });
        EXPECT_EQ(exists != FALSE, c.kept);
        EXPECT_EQ(total, c.kept ? 400u * 75u : 400u * 300u);
    }
}

TEST_F(Screening, DeletingTheRoiCountsTheWholeImageAgain)
{
    Open(3, [&](CIntensityScreeningDlg& dlg) {
        DrawRoi(dlg, CRect(0, 0, 100, 100));
        EXPECT_EQ(Total(dlg.Histogram()), 100u * 100u);
        // Only the flag is cleared and the rectangle keeps its old values, so the recount must go
        // by the flag.
        dlg.Preview()->m_bRoiExists = FALSE;
        dlg.SendMessage(editors::kRoiChangedMessage, 0, 0);
        EXPECT_EQ(Total(dlg.Histogram()), 400u * 300u);
    });
}

TEST_F(Screening, ARoiPastTheImageIsClampedBeforeCounting)
{
    // Remembered from a larger image of the same point: it reaches past this one's edges.
    Open(2, [&](CIntensityScreeningDlg& dlg) { DrawRoi(dlg, CRect(300, 200, 400, 300)); });
    std::vector<BYTE> small(40 * 30, 9);
    CIntensityScreeningDlg dlg;
    dlg.m_nContext = 2;
    dlg.SetImageY8(40, 30, small.data());
    DWORD total = 0, at9 = 0;
    Run(dlg, [&] {
        EXPECT_TRUE(dlg.Preview()->m_bRoiExists);
        total = Total(dlg.Histogram());
        at9 = dlg.Histogram()[9];
        // A window rectangle rounded a pixel past the frame.
        DrawRoi(dlg, CRect(-3, -3, 402, 302));
        EXPECT_EQ(Total(dlg.Histogram()), 40u * 30u);
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(total, 10u * 10u);
    EXPECT_EQ(at9, total);
}

TEST_F(Screening, MarkersTickTheBoxAndThePreviewBandIsBlue)
{
    TransformParam caller;
    caller.Screening = 0;
    caller.ScreeningLow = 100;
    caller.ScreeningHigh = 150;
    caller.ScreeningColor = 0x00FF00; // the caller's own colour is not the dialog's
    caller.Saturation = 1; // nor is its saturation
    // Both levels probed later, 29 and 40, lie above this threshold, so a saturation setting taken
    // over from the caller could show up in their colours.
    caller.SaturationThreshold = 10;
    CIntensityScreeningDlg dlg;
    dlg.SetScreeningRange(caller);
    dlg.SetImageY8(400, 300, image.data());
    RGBQUAD inBand{}, below{};
    bool ticked = false;
    const INT_PTR result = Run(dlg, [&] {
        const HWND graph = dlg.Graph()->m_hWnd;
        // Drag the low marker from under the plot far past the high one.
        ui::test::MouseDown(graph, CPoint(26 + 100, 285));
        ui::test::Flush();
        ticked = dlg.IsDlgButtonChecked(IDC_EDITOR_ENABLE) == BST_CHECKED;
        ui::test::MoveMouse(graph, CPoint(26 + 250, 285));
        ui::test::Flush();
        // The release position counts as a last step of the drag. The move to level 250 was held
        // at 149, and letting go at x = 56 sets the final 30.
        ui::test::MouseUp(graph, CPoint(26 + 30, 285));
        ui::test::Flush();
        // The palette has to be read while the dialog is open, before the click on OK. Inside
        // 30..150 a level keeps its brightness in blue alone, so 40 gives (0, 0, 40), while 29,
        // just below the band, stays grey.
        inBand = dlg.Image()->GetPaletteColor(40);
        below = dlg.Image()->GetPaletteColor(29);
        ui::test::Click(dlg.GetDlgItem(IDOK)->m_hWnd, CPoint(5, 5));
        ui::test::Flush();
    });
    EXPECT_TRUE(ticked);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_param.Screening, 1);
    EXPECT_EQ(dlg.m_param.ScreeningLow, 30);
    EXPECT_EQ(dlg.m_param.ScreeningHigh, 150);
    EXPECT_EQ(inBand.rgbBlue, 40);
    EXPECT_EQ(inBand.rgbRed, 0);
    EXPECT_EQ(inBand.rgbGreen, 0);
    EXPECT_EQ(below.rgbRed, 29);
    EXPECT_EQ(below.rgbBlue, 29);
}

TEST_F(Screening, EnterNeverClosesAndCancelReturnsNothing)
{
    CIntensityScreeningDlg dlg;
    dlg.SetImageY8(400, 300, image.data());
    bool open = false;
    const INT_PTR result = Run(dlg, [&] {
        // Enter is sent to the check box and Escape to the dialog itself. The visibility is taken
        // between the two, since the window no longer exists once DoModal has returned.
        ui::test::KeyPress(dlg.GetDlgItem(IDC_EDITOR_ENABLE)->m_hWnd, VK_RETURN);
        ui::test::Flush();
        open = dlg.IsWindowVisible() != FALSE;
        ui::test::KeyPress(dlg.m_hWnd, VK_ESCAPE);
        ui::test::Flush();
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(Screening, Screenshots)
{
    std::vector<BYTE> pixels(400 * 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            // Squared distances from two disc centres, which avoids a square root. The large disc
            // falls from 190 to 84 at its rim, the small one from 120 to 71, and the background
            // stays in 25..54. A band of 90..140 therefore cuts through both discs and leaves the
            // background out.
            const int d2 = (x - 150) * (x - 150) + (y - 160) * (y - 160);
            const int e2 = (x - 290) * (x - 290) + (y - 110) * (y - 110);
            int level = 25 + (x * 3 + y * 5) % 30;
            if (d2 < 80 * 80)
                level = 190 - d2 / 60;
            else if (e2 < 50 * 50)
                level = 120 - e2 / 50;
            pixels[static_cast<std::size_t>(y) * 400 + x] = static_cast<BYTE>(level);
        }
    // A full copy of the global settings, put back at the end so that the histogram scale chosen
    // here does not reach other tests.
    const AppSettings saved = *g_settings.Snapshot();
    for (const bool log : {false, true}) {
        SCOPED_TRACE(log ? "log" : "linear");
        g_settings.Change([log](AppSettings& s) { s.USE_LOG_HISTOGRAM = log ? 1 : 0; });
        TransformParam range;
        range.Screening = 1;
        range.ScreeningLow = 90;
        range.ScreeningHigh = 140;
        CIntensityScreeningDlg dlg;
        dlg.m_nContext = 5;
        dlg.SetScreeningRange(range);
        dlg.SetImageY8(400, 300, pixels.data());
        // Hides the settings copy of the same name inside the loop. The Replace after the loop
        // sees the outer one again.
        bool saved = false;
        Run(dlg, [&] {
            DrawRoi(dlg, CRect(200, 40, 380, 200));
            std::filesystem::create_directories(VIEWER_SCREENSHOT_DIR);
            // Painting is forced and the queue emptied before the grab, so the picture shows the
            // histogram of the ROI just drawn.
            dlg.UpdateWindow();
            ui::test::Flush();
            saved = ui::test::Grab(dlg.m_hWnd)
                        .SavePng(std::string(VIEWER_SCREENSHOT_DIR) + "/screening_dialog_" + (log ? "log" : "linear") +
                                 ".png");
            dlg.EndDialog(IDCANCEL);
        });
        EXPECT_TRUE(saved);
    }
    g_settings.Replace(saved);
}
