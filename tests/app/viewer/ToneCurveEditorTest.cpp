// The tone-curve editor and its dialog: bar heights, knee labels and limits, the disabled and empty
// looks, and the dialog's copies (OK returns the edits, Cancel nothing, Enter never closes).
#include "HistogramGraph.h"
#include "RoiImageWnd.h"
#include "ToneCurveCtrl.h"
#include "ToneCurveDlg.h"

#include "PanelHost.h"
#include "res/ResourceTables.h"
#include "imaging/CxImage.h"
#include "model/TransformParam.h"
#include "res/EditorResourceIds.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace {

// COLORREF keeps blue in the high byte and red in the low one, so 0x7996F6 is red 0xF6, green 0x96
// and blue 0x79.
constexpr COLORREF kCurve = 0x7996F6;
constexpr COLORREF kCurveDisabled = 0xE6E6E6;

// Arguments come in the order of the values from tonecurve::Labels: low, high, min, max. Low and
// high are input levels on the horizontal axis, min and max the output levels at those two knees,
// so Curve(50, 200, 20, 230) rises from (50, 20) to (200, 230). Pass on = 0 to start with the
// curve switched off.
TransformParam Curve(int low, int high, int min, int max, int on = 1)
{
    TransformParam p;
    p.Histogram = on;
    p.HistogramLow = low;
    p.HistogramHigh = high;
    p.HistogramMin = min;
    p.HistogramMax = max;
    return p;
}

// A horizontal ramp, bottom row first: column x holds level x % 256.
std::vector<BYTE> Ramp(int width, int height)
{
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height);
    // The rows are all equal, so their order does not affect a result. At 256 by 4 each level
    // occurs exactly four times, which is the count the histogram test expects.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<BYTE>(x % 256);
    return pixels;
}

class Host : public CWnd { };

// The editor alone, over a record and a histogram of the test's.
class FakeOwner : public ToneCurveOwner {
public:
    // The int argument is ignored here and in the two getters below: one record and one histogram
    // answer any request.
    TransformParam& ToneRecord(int) override { return param; }
    const DWORD* ToneHistogram(int) override { return bins; }
    DWORD ToneHistogramMax(int) override { return maximum; }
    // Counts the request but leaves param.Histogram alone, so a test sees that the editor asked
    // without the record changing under it.
    void EnableToneCurve(int) override { ++enableAsked; }
    // Keeps the force flag of each call in order, which lets a test check both how often the tone
    // was reapplied and with which flag.
    void ApplyTone(int, BOOL force) override { applied.push_back(force); }

    TransformParam param;
    DWORD bins[256] = {};
    // Zero with empty bins stands for an editor without an image. A test that fills bins must set
    // this too, because bar heights are scaled by it.
    DWORD maximum = 0;
    int enableAsked = 0;
    std::vector<BOOL> applied;
};

// The editor fills the client area of a borderless host, so points in the tests are the control's
// own client coordinates. Input level v lies at x = 26 + v and output level w at y = 277 - w;
// level 128 on the diagonal is therefore pixel (154, 149).
class ToneCurveControl : public testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ASSERT_TRUE(
            host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 308, 300, nullptr, 0));
        ctrl = std::make_unique<CToneCurveCtrl>(owner);
        ASSERT_TRUE(ctrl->Create(CRect(0, 0, 308, 300), &host, IDC_TONE_HISTOGRAM));
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT in SetUp, when there may be no window.
        // Destroying the host destroys the editor's child window with it, while both C++ objects
        // still exist.
        if (host.GetSafeHwnd())
            host.DestroyWindow();
    }
    ui::test::Picture Painted()
    {
        // Tests write straight into the owner, which tells the control nothing, so a repaint has
        // to be forced before the picture is taken.
        ctrl->Invalidate(FALSE);
        ctrl->UpdateWindow();
        ui::test::Flush();
        return ui::test::Grab(ctrl->m_hWnd);
    }

    Host host;
    // Declared before ctrl and so destroyed after it: the control is constructed on this owner.
    FakeOwner owner;
    std::unique_ptr<CToneCurveCtrl> ctrl;
};

} // namespace

TEST(HistogramBars, HeightsOnBothScales)
{
    // A full bar is 254 pixels. Linear height is 254 * count / maximum, so 50 of 100 gives 127;
    // the log scale uses log(count) / log(maximum), so 10 of 100 also gives 127 and a count of 1
    // gives 0. Two inputs would divide by zero: a maximum of 0, which yields 0, and a log maximum
    // of 1, whose logarithm is 0.
    const struct {
        DWORD count, maximum;
        bool log;
        int want;
    } cases
        [] =
            {
                {0, 100, false, 0}, {100, 100, false, 254}, {50, 100, false, 127}, {7, 0, false, 0},
                {0, 100, true, 0},  {100, 100, true, 254},  {10, 100, true, 127},  {1, 100, true, 0},
                {1, 1, true, 254}, // every present level is as frequent as the largest: a full bar
                {1, 1, false, 254},
            };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << "/" << c.maximum << (c.log ? " log" : " linear"));
        EXPECT_EQ(histgraph::BarHeight(c.count, c.maximum, c.log), c.want);
    }
}

TEST(ToneCurveKnees, LabelsInCameraUnits)
{
    // An 8-bit level covers 16 camera units. The lower knee is labelled with the first of them and
    // the upper knee with the last: 10 becomes 10 * 16 = 160, while 200 becomes 200 * 16 + 15 =
    // 3215. That is how 0 and 255 span the full 0 to 4095.
    const struct {
        TransformParam param;
        std::array<int, 4> want;
    } cases[] = {
        {Curve(0, 255, 0, 255), {0, 4095, 0, 4095}},
        {Curve(10, 200, 5, 250), {160, 3215, 80, 4015}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want[0]);
        EXPECT_EQ(tonecurve::Labels(c.param), c.want);
    }
}

TEST(ToneCurveKnees, DragsStayInsideTheirLimits)
{
    // Knees of Curve(50, 200, 20, 230): lower at (76, 257), upper at (226, 47).
    const struct {
        const char* name;
        CPoint grab, to;
        int low, high, min, max;
    } cases[] = {
        {"lower past the upper", {76, 257}, {260, 10}, 199, 200, 229, 230},
        {"upper below the lower", {226, 47}, {30, 270}, 50, 51, 20, 21},
        {"lower beyond the plot", {76, 257}, {-40, 400}, 0, 200, 0, 230},
        {"upper beyond the plot", {226, 47}, {400, -40}, 50, 255, 20, 255},
        {"square's edge", {71, 252}, {80, 250}, 54, 200, 27, 230},
        {"between the knees", {150, 150}, {10, 10}, 50, 200, 20, 230},
        {"just outside the square", {81, 257}, {10, 10}, 50, 200, 20, 230},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh record, since DragKnee edits it in place.
        TransformParam p = Curve(50, 200, 20, 230);
        // The knee goes to the pointer itself, without keeping the grab offset: grabbed at (71,
        // 252) and moved to (80, 250), it lands on 80 - 26 = 54 and 277 - 250 = 27. Levels are
        // held to 0..255 and the knees stay at least 1 apart on both axes, hence 199 and 229
        // against an upper knee of 200 and 230. The square reaches 5 pixels left of and above the
        // knee but not 5 to the right, so x = 81 misses, and a miss leaves the record unchanged.
        tonecurve::DragKnee(p, tonecurve::HitKnee(p, c.grab), c.to);
        EXPECT_EQ(p.HistogramLow, c.low);
        EXPECT_EQ(p.HistogramHigh, c.high);
        EXPECT_EQ(p.HistogramMin, c.min);
        EXPECT_EQ(p.HistogramMax, c.max);
    }
}

TEST_F(ToneCurveControl, TheDiagonalCurveAndItsLook)
{
    owner.param = Curve(0, 255, 0, 255);
    const ui::test::Picture enabled = Painted();
    EXPECT_EQ(enabled.Pixel(26 + 128, 277 - 128), kCurve);
    EXPECT_EQ(enabled.Pixel(26, 277), kCurve);

    ctrl->EnableWindow(FALSE);
    const ui::test::Picture disabled = Painted();
    EXPECT_EQ(disabled.Pixel(26 + 128, 277 - 128), kCurveDisabled);
    // A disabled editor takes no mouse input.
    ui::test::MouseDown(ctrl->m_hWnd, CPoint(26, 277));
    ui::test::Flush();
    ui::test::MoveMouse(ctrl->m_hWnd, CPoint(100, 100));
    ui::test::Flush();
    ui::test::MouseUp(ctrl->m_hWnd, CPoint(100, 100));
    ui::test::Flush();
    // The press was exactly on the lower knee. Had it been taken, the move to (100, 100) would
    // have set low to 74 and min to 177.
    EXPECT_EQ(owner.param.HistogramLow, 0);
    EXPECT_EQ(owner.enableAsked, 0);
    EXPECT_TRUE(owner.applied.empty());
}

TEST_F(ToneCurveControl, BarsOnlyWhereTheHistogramCounts)
{
    owner.param = Curve(0, 255, 255 - 1, 255); // the curve sits at the top, out of the bars' way
    // Searches one column from row 23 to row 277, the rows that bars can reach.
    auto blackInPlot = [](const ui::test::Picture& picture, int x) {
        for (int y = 23; y < 278; ++y)
            if (picture.Pixel(x, y) == RGB(0, 0, 0))
                return true;
        return false;
    };
    // No image: nothing counted, nothing divided, no bar.
    const ui::test::Picture empty = Painted();
    // ASSERT ends the test at the first bad column instead of reporting up to 255 of them.
    for (int x = 27; x < 282; ++x)
        ASSERT_FALSE(blackInPlot(empty, x)) << x;

    owner.bins[100] = 40;
    owner.bins[30] = 10;
    owner.maximum = 40;
    const ui::test::Picture counted = Painted();
    // Bars stand on row 277, so a full one of 254 pixels has its top at row 278 - 254 = 24.
    EXPECT_EQ(counted.Pixel(26 + 100, 278 - 254), RGB(0, 0, 0));
    EXPECT_EQ(counted.Pixel(26 + 30, 270), RGB(0, 0, 0));
    // This row tells the scales apart. On the linear scale 10 of 40 is about 63 pixels high and
    // ends far below row 178; on the log scale it would be about 158 high and cover it.
    EXPECT_NE(counted.Pixel(26 + 30, 278 - 100), RGB(0, 0, 0));
    EXPECT_FALSE(blackInPlot(counted, 26 + 31));
}

TEST_F(ToneCurveControl, AGrabbedKneeAsksForTheCurveAndEachStepReapplies)
{
    owner.param = Curve(50, 200, 20, 230, 0);
    ui::test::Click(ctrl->m_hWnd, CPoint(26 + 150, 150));
    ui::test::Flush();
    EXPECT_EQ(owner.enableAsked, 0) << "a press beside the knees changes nothing";

    ui::test::MouseDown(ctrl->m_hWnd, CPoint(76, 257));
    ui::test::Flush();
    // The request comes with the press on a knee, before any movement.
    EXPECT_EQ(owner.enableAsked, 1);
    ui::test::MoveMouse(ctrl->m_hWnd, CPoint(86, 247));
    ui::test::Flush();
    ui::test::MouseUp(ctrl->m_hWnd, CPoint(96, 237));
    ui::test::Flush();
    EXPECT_EQ(owner.param.HistogramLow, 70);
    EXPECT_EQ(owner.param.HistogramMin, 40);
    // Two calls for the whole gesture: the press moves nothing and applies nothing, the move and
    // the release at a new point each apply once, unforced.
    EXPECT_EQ(owner.applied, (std::vector<BOOL>{FALSE, FALSE}));
    ui::test::MoveMouse(ctrl->m_hWnd, CPoint(150, 150));
    ui::test::Flush();
    EXPECT_EQ(owner.param.HistogramLow, 70) << "the drag ended with the button";
}

namespace {

class ToneCurveDialog : public testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
    }
    // DoModal returns once the dialog is closed, so the actions have to be handed over beforehand
    // and run inside its loop. Each act must therefore end by closing the dialog, or the test
    // hangs. Results that need a live window are stored in the caller's variables from within act.
    INT_PTR Run(CToneCurveDlg& dlg, std::function<void()> act)
    {
        panelstest::ActInModalLoop([act] {
            ui::test::Flush();
            act();
        });
        return dlg.DoModal();
    }
    // A fixture member, so the pixels outlive the dialogs that are given a pointer to them.
    std::vector<BYTE> ramp = Ramp(256, 4);
};

} // namespace

TEST_F(ToneCurveDialog, OkReturnsTheEditsCancelNothingAndEnterNeverCloses)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "Change" : "Close");
        CToneCurveDlg dlg;
        dlg.SetToneRange(Curve(50, 200, 20, 230, 0));
        dlg.SetImageY8(256, 4, ramp.data());
        bool openAfterEnter = false;
        bool ticked = false;
        const INT_PTR result = Run(dlg, [&] {
            // Enter is sent both to a focusable control and to the dialog itself, the two places
            // where it could be turned into a default-button press.
            ui::test::KeyPress(dlg.GetDlgItem(IDC_EDITOR_ENABLE)->m_hWnd, VK_RETURN);
            ui::test::KeyPress(dlg.m_hWnd, VK_RETURN);
            ui::test::Flush();
            openAfterEnter = dlg.IsWindowVisible() != FALSE;
            const HWND editor = dlg.Editor()->m_hWnd;
            ui::test::MouseDown(editor, CPoint(76, 257));
            ui::test::Flush();
            ui::test::MouseUp(editor, CPoint(96, 237));
            ui::test::Flush();
            // The range was set with Histogram = 0, so a ticked box here comes from grabbing the
            // lower knee at (76, 257).
            ticked = dlg.IsDlgButtonChecked(IDC_EDITOR_ENABLE) == BST_CHECKED;
            if (ok)
                ui::test::Click(dlg.GetDlgItem(IDOK)->m_hWnd, CPoint(5, 5));
            else
                ui::test::KeyPress(dlg.m_hWnd, VK_ESCAPE);
        });
        EXPECT_TRUE(openAfterEnter);
        EXPECT_TRUE(ticked);
        EXPECT_EQ(result, ok ? IDOK : IDCANCEL);
    }
}

TEST_F(ToneCurveDialog, ThePreviewFollowsTheBoxWithoutLosingTheRange)
{
    CToneCurveDlg dlg;
    dlg.SetToneRange(Curve(100, 101, 0, 255, 1));
    dlg.SetImageY8(256, 4, ramp.data());
    RGBQUAD on100{}, on101{}, off100{};
    Run(dlg, [&] {
        // The preview carries the curve in its palette, so a level's displayed value is read as a
        // palette entry. With low 100 and high 101 the curve is a step: 100 shows as 0 and 101 as
        // 255. Unticking the box brings back the identity, 100 as 100.
        on100 = dlg.Image()->GetPaletteColor(100);
        on101 = dlg.Image()->GetPaletteColor(101);
        ui::test::Click(dlg.GetDlgItem(IDC_EDITOR_ENABLE)->m_hWnd, CPoint(3, 3));
        ui::test::Flush();
        ui::test::Flush();
        off100 = dlg.Image()->GetPaletteColor(100);
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(on100.rgbGreen, 0);
    EXPECT_EQ(on101.rgbGreen, 255);
    EXPECT_EQ(off100.rgbGreen, 100);
    EXPECT_EQ(dlg.m_param.Histogram, 0);
    EXPECT_EQ(dlg.m_param.HistogramLow, 100);
    EXPECT_EQ(dlg.m_param.HistogramHigh, 101);
}

TEST_F(ToneCurveDialog, EqualBoundsFromAFileStepAtLowWithoutDividing)
{
    CToneCurveDlg dlg;
    // Low equals high, so interpolating over high - low would divide by zero. Levels up to and
    // including 100 take min (30), those above it take max (200).
    dlg.SetToneRange(Curve(100, 100, 30, 200, 1));
    dlg.SetImageY8(256, 4, ramp.data());
    std::vector<int> greens;
    Run(dlg, [&] {
        for (int level : {0, 100, 101, 255})
            greens.push_back(dlg.Image()->GetPaletteColor(static_cast<BYTE>(level)).rgbGreen);
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(greens, (std::vector<int>{30, 30, 200, 200}));
}

TEST_F(ToneCurveDialog, HistogramOfTheImageAndNoneWithoutOne)
{
    for (const bool withImage : {true, false}) {
        SCOPED_TRACE(withImage ? "image" : "no image");
        CToneCurveDlg dlg;
        if (withImage)
            dlg.SetImageY8(256, 4, ramp.data());
        // 99 is neither expected result, so a callback that did not run cannot pass for a correct
        // count.
        DWORD maximum = 99;
        DWORD at7 = 99;
        Run(dlg, [&] {
            maximum = dlg.HistogramMax();
            at7 = dlg.Histogram()[7];
            dlg.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(maximum, withImage ? 4u : 0u);
        EXPECT_EQ(at7, withImage ? 4u : 0u);
    }
}

TEST_F(ToneCurveDialog, Screenshot)
{
    std::vector<BYTE> pixels(400 * 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const int dx = x - 200, dy = y - 150;
            const int d2 = dx * dx + dy * dy;
            // A disc of radius 90 falls from 180 at its centre to 100 at its rim, over a
            // background of 30 to 69. The two separate ranges give the histogram two groups of
            // bars.
            pixels[static_cast<std::size_t>(y) * 400 + x] =
                static_cast<BYTE>(d2 < 90 * 90 ? 180 - d2 / 100 : 30 + (x * 7 + y * 3) % 40);
        }
    CToneCurveDlg dlg;
    dlg.SetToneRange(Curve(40, 170, 10, 240, 1));
    dlg.SetImageY8(400, 300, pixels.data());
    bool saved = false;
    Run(dlg, [&] {
        // Does nothing when the directory already exists, so repeated runs are fine.
        std::filesystem::create_directories(VIEWER_SCREENSHOT_DIR);
        dlg.UpdateWindow();
        ui::test::Flush();
        saved = ui::test::Grab(dlg.m_hWnd).SavePng(std::string(VIEWER_SCREENSHOT_DIR) + "/tone_curve_dialog.png");
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(saved);
}
