// The ROI image window: where an image lands in the client area, the palette it is shown with, what
// it paints with and without an image, and the ROI editing by mouse, keys and menu with the owner's
// notices.
#include "RoiImageWnd.h"

#include "imaging/CxImage.h"
#include "model/TransformParam.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Counts the ROI notices it is sent.
class Host : public CWnd {
public:
    int notices = 0;
    // The notice is counted and answered here. Everything else has to reach CWnd, or the window
    // could not be created, painted or destroyed in the usual way.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TEVOK_ROI_DELETED) {
            ++notices;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// An 8-bit grey image whose every pixel is `level`.
std::unique_ptr<CxImage> Uniform(int width, int height, BYTE level)
{
    // The width is widened before the multiplication, so that the product is not computed in int.
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height, level);
    auto image = std::make_unique<CxImage>();
    // An ASSERT cannot be used in a function that returns a value, so a failed creation is
    // recorded and the image is still returned.
    EXPECT_TRUE(image->CreateFromY8BottomToTop(width, height, pixels.data()));
    return image;
}

class RoiImageWndTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to run before the first window is created.
        ui::test::StartToolkit();
        ASSERT_TRUE(
            host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 420, 320, nullptr, 0));
        m_wnd = std::make_unique<CRoiImageWnd>(&host);
        // The child runs from (10, 10) to (410, 310) inside the host, which gives the 400 x 300
        // client area that the coordinates in these tests rely on.
        ASSERT_TRUE(wnd().Create("LiveImage", CRect(10, 10, 410, 310), &host, 1227));
    }
    // Destroying the host window destroys its child too. This has to happen here, while both C++
    // objects still exist: the members go afterwards, the child object before the host.
    void TearDown() override
    {
        if (host.GetSafeHwnd())
            host.DestroyWindow();
    }
    CRoiImageWnd& wnd() { return *m_wnd; }
    Host host;
    std::unique_ptr<CRoiImageWnd> m_wnd;
};

} // namespace

TEST(RoiImageDisplayRect, TheFrameSpansTheClientAndASmallerImageIsCentredAtItsScale)
{
    // The scale comes from the frame and not from the image. A 640 x 480 image in an 800 x 600
    // frame shows at half size, 320 x 240, which leaves margins of 40 and 30. At 800 x 300 the
    // height is 150 and the margin above and below is 75.
    const struct {
        SIZE frame;
        SIZE image;
        CRect want;
    } cases[] = {
        // Aspects differ: still the whole client area.
        {{800, 600}, {800, 600}, CRect(0, 0, 400, 300)},  {{1600, 1200}, {1600, 1200}, CRect(0, 0, 400, 300)},
        {{640, 480}, {640, 480}, CRect(0, 0, 400, 300)},  {{800, 600}, {640, 480}, CRect(40, 30, 360, 270)},
        {{800, 600}, {800, 300}, CRect(0, 75, 400, 225)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.cx << "x" << c.image.cy << " in " << c.frame.cx);
        EXPECT_EQ(CRoiImageWnd::DisplayRect(CRect(0, 0, 400, 300), c.frame, c.image), c.want);
    }
}

TEST_F(RoiImageWndTest, SetImageIgnoresAMissingImageAndNeitherRepaintsNorTouchesThePalette)
{
    TransformParam param;
    wnd().SetImage(CSize(800, 600), nullptr, &param);
    EXPECT_EQ(wnd().m_pImage, nullptr);
    // An image object that holds no picture counts as missing, just like a null pointer.
    CxImage invalid;
    wnd().SetImage(CSize(800, 600), &invalid, &param);
    EXPECT_EQ(wnd().m_pImage, nullptr);

    auto image = Uniform(640, 480, 100);
    RGBQUAD before[256];
    // A copy is needed because the palette belongs to the image, and a change made by SetImage
    // would be in that same memory.
    std::memcpy(before, image->GetPalette(), sizeof before);
    wnd().SetImage(CSize(800, 600), image.get(), &param);
    // The window keeps the caller's pointer and not a copy of the picture, so the image has to
    // live as long as it is shown.
    EXPECT_EQ(wnd().m_pImage, image.get());
    EXPECT_EQ(wnd().m_displayRect, CRect(40, 30, 360, 270));
    EXPECT_EQ(std::memcmp(before, image->GetPalette(), sizeof before), 0);
}

TEST_F(RoiImageWndTest, ApplyToneTintsOnlyWithTheFlagAndPseudoColourOn)
{
    auto image = Uniform(80, 60, 200);
    TransformParam param;
    param.PseudoColor = RGB(0, 255, 0);
    // The tone range 0 to 100 is stretched over 0 to 255, so entry 50 becomes 127.5, rounded to
    // 128. The pure green of the pseudo colour then keeps that value in green and turns red and
    // blue to 0.
    param.Histogram = 1;
    param.HistogramLow = 0;
    param.HistogramHigh = 100;
    // The colour members run blue, green, red and reserved. The grey rows come after the green one
    // on the same image, so they also show that a tint is not carried over into the next palette.
    const struct {
        BOOL apply;
        int pseudo;
        RGBQUAD want; // entry 50: stretched to 128 by the tone range
    } cases[] = {
        {TRUE, 1, {0, 128, 0, 0}},
        {FALSE, 1, {128, 128, 128, 0}},
        {TRUE, 0, {128, 128, 128, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "apply " << c.apply << " pseudo " << c.pseudo);
        param.Pseudo = c.pseudo;
        wnd().SetImage(CSize(80, 60), image.get(), &param);
        wnd().ApplyTone(c.apply);
        const RGBQUAD entry = image->GetPalette()[50];
        EXPECT_EQ(entry.rgbRed, c.want.rgbRed);
        EXPECT_EQ(entry.rgbGreen, c.want.rgbGreen);
        EXPECT_EQ(entry.rgbBlue, c.want.rgbBlue);
    }
}

TEST_F(RoiImageWndTest, PaintsTheImageInItsRectangleOnBlackOrNoImage)
{
    // Lets the first paint happen before the picture is taken.
    ui::test::Flush();
    ui::test::Picture empty = ui::test::Grab(wnd().GetSafeHwnd());
    ASSERT_FALSE(empty.IsNull());
    EXPECT_EQ(empty.Pixel(5, 5), RGB(0, 0, 0));
    // The text is looked for in a 100 x 20 area around the centre at (200, 150), since its exact
    // pixels depend on the font. One bright pixel is enough, and both loops end there.
    bool whiteText = false;
    for (int x = 150; x < 250 && !whiteText; ++x)
        for (int y = 140; y < 160 && !whiteText; ++y)
            whiteText = GetRValue(empty.Pixel(x, y)) > 200 && GetBValue(empty.Pixel(x, y)) > 200;
    EXPECT_TRUE(whiteText) << "\"No image\" in white in the middle";

    auto image = Uniform(640, 480, 90);
    TransformParam param;
    wnd().SetImage(CSize(800, 600), image.get(), &param);
    wnd().ApplyTone(FALSE);
    wnd().UpdateWindow();
    ui::test::Flush();
    // The image covers (40, 30) to (360, 270). The points tested are its centre, one in the black
    // margin and one just inside its top-left corner, which would be black if the image were
    // shifted by a few pixels.
    ui::test::Picture shown = ui::test::Grab(wnd().GetSafeHwnd());
    EXPECT_EQ(shown.Pixel(200, 150), RGB(90, 90, 90));
    EXPECT_EQ(shown.Pixel(20, 15), RGB(0, 0, 0)) << "outside the centred image";
    EXPECT_EQ(shown.Pixel(41, 31), RGB(90, 90, 90));
}

namespace {

// The window editing an ROI over an image: 800 x 600 by default, so that the display spans the
// 400 x 300 client area.
class RoiEditing : public RoiImageWndTest {
protected:
    // The frame stays 800 x 600 whatever the image size, so one window pixel is two image pixels
    // in all these tests and a smaller image is centred.
    void Show(int width = 800, int height = 600)
    {
        m_image = Uniform(width, height, 60);
        // Follows the new image at once, because assigning m_image frees the earlier one, to which
        // the window still points.
        wnd().SetImage(CSize(800, 600), m_image.get(), &m_param);
        wnd().m_bEditRoi = TRUE;
    }
    // Writes the window's state directly, in window coordinates and without a notice, so that a
    // case starts from a known ROI without the mouse.
    void SetRoi(const CRect& roi, bool selected)
    {
        wnd().m_roi = roi;
        wnd().m_bRoiExists = TRUE;
        wnd().m_bRoiSelected = selected;
    }
    // Goes through the halfway point, so the window sees at least two moves and has to work from
    // the start of the drag or add up correctly. With equal ends it is a plain click.
    void Drag(CPoint from, CPoint to)
    {
        const HWND h = wnd().GetSafeHwnd();
        ui::test::MouseDown(h, from);
        ui::test::MoveMouse(h, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        ui::test::MoveMouse(h, to);
        ui::test::MouseUp(h, to);
        ui::test::Flush();
    }
    // Hands the key straight to PreTranslateMessage; the result tells whether the window consumed
    // it or would let it go on.
    BOOL Key(int vk)
    {
        MSG msg{};
        msg.hwnd = wnd().GetSafeHwnd();
        msg.message = WM_KEYDOWN;
        msg.wParam = static_cast<WPARAM>(vk);
        return wnd().PreTranslateMessage(&msg);
    }

    std::unique_ptr<CxImage> m_image;
    TransformParam m_param;
};

// A corner is hit within a distance of 5, compared as a square of at most 25, and an edge within 5
// pixels on either side. The order matters: a point near a corner is often near two edges as well.
TEST(RoiImageHitTest, CornersFirstThenEdgesWithinFivePixelsThenInside)
{
    const CRect roi(100, 100, 200, 180);
    const struct {
        CPoint at;
        int part;
    } cases[] = {
        {{100, 100}, CRoiImageWnd::kHitTopLeft},    {{200, 100}, CRoiImageWnd::kHitTopRight},
        {{100, 180}, CRoiImageWnd::kHitBottomLeft}, {{200, 180}, CRoiImageWnd::kHitBottomRight},
        {{103, 104}, CRoiImageWnd::kHitTopLeft}, // squared distance 25
        {{102, 102}, CRoiImageWnd::kHitTopLeft}, // also near the top and left edges: the corner wins
        {{104, 104}, CRoiImageWnd::kHitTop}, // 32 from the corner, 4 below the top
        {{96, 97}, CRoiImageWnd::kHitTopLeft},      {{96, 96}, CRoiImageWnd::kHitNone},
        {{150, 95}, CRoiImageWnd::kHitTop},         {{150, 94}, CRoiImageWnd::kHitNone},
        {{150, 185}, CRoiImageWnd::kHitBottom},     {{150, 179}, CRoiImageWnd::kHitBottom},
        {{95, 140}, CRoiImageWnd::kHitLeft},        {{205, 140}, CRoiImageWnd::kHitRight},
        {{206, 140}, CRoiImageWnd::kHitNone},       {{150, 140}, CRoiImageWnd::kHitInside},
        {{300, 250}, CRoiImageWnd::kHitNone},
    };
    // The point (96, 96) shows the limit of an edge. It is 4 above the top and 4 left of the left
    // edge, but its squared distance to the corner is 32 and it lies beyond the length of both
    // edges, so nothing is hit.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.at.x << ", " << c.at.y << ")");
        EXPECT_EQ(CRoiImageWnd::HitTestRect(roi, c.at), c.part);
    }
}

TEST_F(RoiEditing, GetRoiGivesImagePixelsKeptInsideTheImage)
{
    CRect out;
    Show();
    EXPECT_FALSE(wnd().GetRoi(out)) << "no ROI";
    // The conversion subtracts the corner of the displayed image, doubles, and then clips. In the
    // second case (200 - 40) * 2 = 320 and (150 - 30) * 2 = 240; in the third the left side gives
    // -80, held to 0, and the right side 720, held to 640.
    const struct {
        const char* name;
        SIZE image;
        CRect roi;
        CRect want;
    } cases[] = {
        {"twice the window coordinates", {800, 600}, CRect(10, 20, 110, 70), CRect(20, 40, 220, 140)},
        {"from the corner of a centred image", {640, 480}, CRect(40, 30, 200, 150), CRect(0, 0, 320, 240)},
        {"an ROI from another image, past this one", {640, 480}, CRect(0, 0, 400, 300), CRect(0, 0, 640, 480)},
        {"rounding past the right edge", {800, 600}, CRect(300, 200, 401, 301), CRect(600, 400, 800, 600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shows the case's image first, since its size decides where the image lies and how far
        // the ROI is clipped.
        Show(c.image.cx, c.image.cy);
        SetRoi(c.roi, false);
        ASSERT_TRUE(wnd().GetRoi(out));
        EXPECT_EQ(out, c.want);
    }
}

TEST_F(RoiEditing, MouseDrawsSelectsMovesAndResizesAndNotifiesAtEachRelease)
{
    const CRect roi(100, 100, 200, 180);
    // A side of 4 pixels is too small, so that drawing is dropped, yet the release still sends a
    // notice. A press outside an unselected ROI changes nothing and sends none, so a second ROI
    // cannot be drawn over the first.
    const struct {
        const char* name;
        bool exists, selected; // before, with `roi`
        CPoint from, to;
        bool existsAfter, selectedAfter;
        CRect roiAfter; // checked when the ROI exists after
        int notices;
    } cases[] = {
        {"a 4 x 50 drawing", false, false, {50, 50}, {54, 100}, false, false, {}, 1},
        {"a 60 x 40 drawing", false, false, {50, 50}, {110, 90}, true, false, {50, 50, 110, 90}, 1},
        {"a drawing past the image", false, false, {350, 250}, {500, 400}, true, false, {350, 250, 400, 300}, 1},
        {"a click beside an unselected ROI", true, false, {300, 250}, {300, 250}, true, false, roi, 0},
        {"a click on an unselected ROI selects it", true, false, {150, 140}, {170, 150}, true, true, roi, 1},
        {"a click beside a selected ROI deselects it", true, true, {300, 250}, {300, 250}, true, false, roi, 1},
        {"a move", true, true, {150, 140}, {170, 150}, true, true, {120, 110, 220, 190}, 1},
        {"a move stops at the border unshrunk",
         true,
         true,
         {150, 140},
         {500, 140},
         true,
         true,
         {300, 100, 400, 180},
         1},
        {"the bottom-right corner", true, true, {200, 180}, {230, 200}, true, true, {100, 100, 230, 200}, 1},
        {"the left edge past the right stops 5 short",
         true,
         true,
         {100, 140},
         {300, 140},
         true,
         true,
         {195, 100, 200, 180},
         1},
        {"the top-left corner past the image", true, true, {100, 100}, {-50, -50}, true, true, {0, 0, 200, 180}, 1},
        {"the bottom edge over the top stops 5 short",
         true,
         true,
         {150, 180},
         {150, 20},
         true,
         true,
         {100, 100, 200, 105},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show();
        // One window serves all the cases and Show leaves the ROI alone, so what the last case
        // left has to be cleared here.
        wnd().m_bRoiExists = FALSE;
        wnd().m_bRoiSelected = FALSE;
        if (c.exists)
            SetRoi(roi, c.selected);
        host.notices = 0;
        // A press that only selects does not move the ROI, even when the mouse travels before the
        // release. A move is limited as a whole: 350 to the right is cut to 200, where the right
        // side meets 400 and the width is still 100. A dragged edge stops 5 before the opposite
        // one, at 200 - 5 = 195 or 100 + 5 = 105.
        Drag(c.from, c.to);
        EXPECT_EQ(wnd().m_bRoiExists != FALSE, c.existsAfter);
        EXPECT_EQ(wnd().m_bRoiSelected != FALSE, c.selectedAfter);
        if (c.existsAfter) {
            EXPECT_EQ(wnd().m_roi, c.roiAfter);
        }
        EXPECT_EQ(host.notices, c.notices);
        // The mouse has to be given up at the release in each case, or later clicks would still go
        // to this window.
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
    }
}

TEST_F(RoiEditing, WithoutEditingOrImageTheMouseChangesNothing)
{
    // The pass without an image has to come first, as the window keeps an image once it has been
    // shown.
    for (bool image : {false, true}) {
        SCOPED_TRACE(image ? "editing off" : "no image");
        if (image)
            Show();
        // Comes after Show, which turns editing on.
        wnd().m_bEditRoi = FALSE;
        host.notices = 0;
        Drag(CPoint(50, 50), CPoint(150, 150));
        EXPECT_FALSE(wnd().m_bRoiExists);
        EXPECT_EQ(host.notices, 0);
    }
}

TEST_F(RoiEditing, ArrowsNudgeASelectedRoiAndStopAtTheImageBorder)
{
    Show(640, 480); // the image covers (40, 30)-(360, 270)
    // A nudge is one window pixel. At the border the ROI keeps both its place and its size, and
    // the notice is still sent; without a selection the key is swallowed, but nothing moves and no
    // notice goes out.
    const struct {
        const char* name;
        bool selected;
        int vk;
        CRect before, after;
        int notices;
    } cases[] = {
        {"left at the border", true, VK_LEFT, {40, 100, 140, 180}, {40, 100, 140, 180}, 1},
        {"right", true, VK_RIGHT, {40, 100, 140, 180}, {41, 100, 141, 180}, 1},
        {"up", true, VK_UP, {40, 100, 140, 180}, {40, 99, 140, 179}, 1},
        {"down at the border", true, VK_DOWN, {40, 170, 140, 270}, {40, 170, 140, 270}, 1},
        {"right at the border", true, VK_RIGHT, {260, 100, 360, 180}, {260, 100, 360, 180}, 1},
        {"not selected", false, VK_RIGHT, {40, 100, 140, 180}, {40, 100, 140, 180}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetRoi(c.before, c.selected);
        host.notices = 0;
        EXPECT_TRUE(Key(c.vk)) << "an arrow is consumed";
        EXPECT_EQ(wnd().m_roi, c.after);
        EXPECT_EQ(host.notices, c.notices);
    }
    // Enter and Escape are consumed too, so they do not reach a surrounding dialog as its default
    // and cancel keys, while an ordinary letter passes through.
    EXPECT_TRUE(Key(VK_RETURN));
    EXPECT_TRUE(Key(VK_ESCAPE));
    EXPECT_FALSE(Key('A'));
}

TEST_F(RoiEditing, DeleteAsksOnlyForASelectedRoiAndTheMenuDeletesToo)
{
    ui::ScopedTestAnswerer answers;
    Show();
    const CRect roi(100, 100, 200, 180);
    const struct {
        const char* name;
        bool selected;
        int answer; // 0: not asked
        bool deleted;
    } cases[] = {
        {"selected, OK", true, IDOK, true},
        {"selected, Cancel", true, IDCANCEL, false},
        {"not selected", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the ROI back each time, because the first case deletes it.
        SetRoi(roi, c.selected);
        answers->Clear();
        // An answer is scripted only where a question is expected; the list of messages then
        // proves whether it was asked.
        if (c.answer)
            answers->ScriptButton(c.answer);
        host.notices = 0;
        EXPECT_TRUE(Key(VK_DELETE));
        EXPECT_EQ(answers->MessageTexts(),
                  c.answer ? std::vector<std::string>{"Delete ROI?"} : std::vector<std::string>{});
        EXPECT_EQ(wnd().m_bRoiExists == FALSE, c.deleted);
        // Only a deletion that really happened is reported; a cancelled question leaves the owner
        // without a notice.
        EXPECT_EQ(host.notices, c.deleted ? 1 : 0);
    }

    // Right-click on the unselected ROI: selected, menu 131, its "&Delete" asks and deletes.
    ui::InstallResources(&ProgramResources());
    SetRoi(roi, false);
    std::vector<std::string> offered;
    // Stands in for the popup menu, which would otherwise wait for the user. It notes the items
    // offered and returns the command to carry out.
    const auto previous = ui::SetPopupMenuChooser([&](const std::vector<ui::MenuChoiceItem>& items) -> UINT {
        for (const auto& item : items)
            offered.push_back(item.text);
        return 32779;
    });
    answers->Clear();
    answers->ScriptButton(IDOK);
    // This click opens no menu and asks nothing, so the scripted OK is still there for the second
    // click.
    ui::test::Click(wnd().GetSafeHwnd(), CPoint(300, 250), ui::test::Button::Right);
    ui::test::Flush();
    EXPECT_TRUE(offered.empty()) << "no menu beside the ROI";
    ui::test::Click(wnd().GetSafeHwnd(), CPoint(150, 140), ui::test::Button::Right);
    ui::test::Flush();
    // The chooser refers to the local list, so the previous one has to be back before the test
    // ends.
    ui::SetPopupMenuChooser(previous);
    ui::RemoveResources(&ProgramResources());
    EXPECT_EQ(offered, std::vector<std::string>{"&Delete"});
    EXPECT_EQ(answers->MessageTexts(), std::vector<std::string>{"Delete ROI?"});
    EXPECT_FALSE(wnd().m_bRoiExists);
}

// SetCursor returns the cursor it replaces, so the current one is read by taking it away and
// putting it back at once.
HCURSOR CurrentCursor()
{
    const HCURSOR current = ::SetCursor(nullptr);
    ::SetCursor(current);
    return current;
}

// With no instance given, this loads a system cursor. Those are shared, so loading one twice gives
// the same handle and the handles can be compared.
HCURSOR Cursor(UINT id) { return ::LoadCursor(nullptr, MAKEINTRESOURCE(id)); }

TEST_F(RoiEditing, TheCursorShowsTheHitPartOfASelectedRoiAndStaysThroughADrag)
{
    Show();
    const CRect roi(100, 100, 200, 180);
    const struct {
        CPoint at;
        UINT cursor;
    } cases[] = {
        {{150, 140}, IDC_SIZEALL},  {{150, 100}, IDC_SIZENS},   {{150, 180}, IDC_SIZENS},   {{100, 140}, IDC_SIZEWE},
        {{200, 140}, IDC_SIZEWE},   {{200, 100}, IDC_SIZENESW}, {{100, 180}, IDC_SIZENESW}, {{100, 100}, IDC_SIZENWSE},
        {{200, 180}, IDC_SIZENWSE}, {{300, 250}, IDC_ARROW},
    };
    // The unselected round uses the same points. There the cross set before each move has to
    // remain, which shows that the window leaves the cursor alone; when selected, even a point
    // outside sets the arrow.
    for (bool selected : {true, false}) {
        SetRoi(roi, selected);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (selected ? "selected " : "not selected ") << "(" << c.at.x << ", " << c.at.y << ")");
            ::SetCursor(Cursor(IDC_CROSS));
            ui::test::MoveMouse(wnd().GetSafeHwnd(), c.at);
            ui::test::Flush();
            EXPECT_EQ(CurrentCursor(), selected ? Cursor(c.cursor) : Cursor(IDC_CROSS));
        }
    }
    // A resize keeps its cursor until the release, which restores the arrow.
    SetRoi(roi, true);
    const HWND h = wnd().GetSafeHwnd();
    // Takes hold of the right edge, halfway down, so only the width changes.
    ui::test::MouseDown(h, CPoint(200, 140));
    ui::test::MoveMouse(h, CPoint(300, 140));
    ui::test::Flush();
    EXPECT_EQ(CurrentCursor(), Cursor(IDC_SIZEWE));
    ui::test::MouseUp(h, CPoint(300, 140));
    ui::test::Flush();
    // The pointer still rests on the new right edge at 300, where a move would show the sizing
    // cursor, so the arrow comes from the release itself.
    EXPECT_EQ(CurrentCursor(), Cursor(IDC_ARROW));
    EXPECT_EQ(wnd().m_roi, CRect(100, 100, 300, 180));
}

} // namespace
