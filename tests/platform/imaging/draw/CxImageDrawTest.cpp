/*
 * Exercises image drawing by painting into small memory bitmaps and images and reading pixels
 * back. Expected results are fixed colours for stretched rectangles and copied bitmaps, while text
 * is first rendered by the device itself and the measured box and ink then serve as the yardstick.
 * Image rows count from the bottom and device rows from the top, so most checks convert between
 * the two. The offscreen application has to exist before any device context is used, which the
 * helper classes and the bitmap test see to by calling App() first.
 */
#include "ImagingTestSupport.h"

#include "ui/CDC.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace {

// One offscreen application per test process, made on first use; text and device drawing need it.
QApplication& App()
{
    // The lambda runs once, when the static is first initialised. The platform variable has to be
    // set before the constructor, because QApplication picks its platform plugin there.
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // are static rather than locals of the lambda.
        static int argc = 1;
        static char name[] = "imaging_draw_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv); // kept for the process
    }();
    return *app;
}

// A memory device context on a 4 x 4 bitmap that starts white.
class DrawTarget {
public:
    DrawTarget()
    {
        App();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, 4, 4);
        previous = dc.SelectObject(&bitmap);
        const RECT all{0, 0, 4, 4};
        dc.FillSolidRect(&all, RGB(255, 255, 255));
    }
    // Members are destroyed in reverse order, bitmap before dc, so the bitmap has to leave the
    // device context here first.
    ~DrawTarget() { dc.SelectObject(previous); }
    DrawTarget(const DrawTarget&) = delete;
    DrawTarget& operator=(const DrawTarget&) = delete;

    // Compares all 16 pixels with the starting colour, so a single painted pixel is enough to make
    // it false.
    bool AllWhite() const
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (dc.GetPixel(x, y) != RGB(255, 255, 255))
                    return false;
        return true;
    }

    CDC dc;
    CBitmap bitmap;
    CBitmap* previous = nullptr;
};

// 4 x 4, 24 bits: quadrants red (bottom left), green (bottom right), blue (top left), grey (top right).
CxImage Quadrants()
{
    CxImage image;
    EXPECT_TRUE(image.Create(4, 4, 24));
    // y counts from the bottom: (3, 0) is green in the bottom right corner and (0, 3) is blue in
    // the top left.
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 4; ++x)
            image.SetPixelColor(x, y,
                                y < 2 ? (x < 2 ? RGB(255, 0, 0) : RGB(0, 255, 0))
                                      : (x < 2 ? RGB(0, 0, 255) : RGB(128, 128, 128)));
    return image;
}

TEST(CxImageDraw2, StretchesTheSourceRectangleCountedFromTheBottom)
{
    const CxImage image = Quadrants();
    // Each source origin picks one 2 x 2 quadrant, which must then fill the whole target. Were
    // ySrc taken from the top, the first case would give blue instead of red.
    const struct {
        long xSrc, ySrc;
        COLORREF expected;
    } cases[] = {{0, 0, RGB(255, 0, 0)}, {2, 0, RGB(0, 255, 0)}, {0, 2, RGB(0, 0, 255)}, {2, 2, RGB(128, 128, 128)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.xSrc << "," << c.ySrc);
        // A fresh white target for each case keeps the colour left by one case from satisfying the
        // next.
        DrawTarget target;
        EXPECT_EQ(image.Draw2(target.dc.GetSafeHdc(), 0, 0, 4, 4, c.xSrc, c.ySrc, 2, 2), 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(target.dc.GetPixel(x, y), c.expected) << x << "," << y;
    }
}

TEST(CxImageDraw2, DrawsPaletteImagesThroughThePalette)
{
    CxImage image;
    ASSERT_TRUE(image.Create(2, 2, 8));
    // In a 2 x 2 image y = 1 is the top row, so this pixel lands on the destination's first pixel,
    // (1, 1). Device pixel (2, 2) shows image pixel (1, 0), which is expected to have index 0 and
    // so to be black.
    image.SetPixelIndex(0, 1, 77); // top left
    DrawTarget target;
    EXPECT_EQ(image.Draw2(target.dc.GetSafeHdc(), 1, 1, 2, 2, 0, 0, 2, 2), 1);
    EXPECT_EQ(target.dc.GetPixel(1, 1), RGB(77, 77, 77));
    EXPECT_EQ(target.dc.GetPixel(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(target.dc.GetPixel(0, 0), RGB(255, 255, 255)) << "outside the destination";
}

TEST(CxImageFromBitmap, CopiesANonSquareBitmapUprightAndFailsWithoutOne)
{
    App();
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    // Width and height differ so that swapping them anywhere in the copy would show.
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 3, 2));
    CBitmap* previous = dc.SelectObject(&bitmap);
    const RECT all{0, 0, 3, 2};
    dc.FillSolidRect(&all, RGB(255, 255, 255));
    dc.SetPixel(0, 0, RGB(200, 10, 20)); // top left
    dc.SetPixel(2, 1, RGB(5, 150, 60)); // bottom right
    // The bitmap is deselected before its handle is passed on, which also leaves both objects free
    // to be destroyed at the end of the test.
    dc.SelectObject(previous);

    CxImage image;
    ASSERT_TRUE(image.CreateFromHBITMAP(bitmap.GetSafeHandle()));
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetHeight(), 2u);
    EXPECT_EQ(image.GetBpp(), 24u);
    const auto at = [&](long x, long y) {
        const RGBQUAD c = image.GetPixelColor(x, y);
        return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
    };
    // Device row r becomes y = height - 1 - r: the pixel set at (2, 1) is read back at y = 2 - 1 -
    // 1 = 0, and the one set at (0, 0) at y = 1.
    EXPECT_EQ(at(0, 1), RGB(200, 10, 20));
    EXPECT_EQ(at(2, 0), RGB(5, 150, 60));
    EXPECT_EQ(at(1, 0), RGB(255, 255, 255));

    // The image still holds the picture from above, so this also shows that a failed creation does
    // not keep the old contents.
    EXPECT_FALSE(image.CreateFromHBITMAP(nullptr));
    EXPECT_FALSE(image.IsValid());
}

TEST(CxImageDraw2, DrawsNothingWithoutSomethingToDraw)
{
    const CxImage image = Quadrants();
    CxImage disabled = Quadrants();
    // The picture stays in place; being disabled is the one difference from the image used in the
    // other cases.
    disabled.Enable(false);
    const CxImage empty;
    DrawTarget target;
    const HDC hdc = target.dc.GetSafeHdc();
    // Each case spoils one thing in an otherwise drawable call. The lambdas capture by reference
    // and must run while the images and the target are alive.
    const struct {
        const char* name;
        std::function<long()> draw;
    } cases[] = {
        {"zero source width", [&] { return image.Draw2(hdc, 0, 0, 4, 4, 0, 0, 0, 2); }},
        {"zero source height", [&] { return image.Draw2(hdc, 0, 0, 4, 4, 0, 0, 2, 0); }},
        {"zero width", [&] { return image.Draw2(hdc, 0, 0, 0, 4, 0, 0, 2, 2); }},
        {"zero height", [&] { return image.Draw2(hdc, 0, 0, 4, 0, 0, 0, 2, 2); }},
        {"no device context", [&] { return image.Draw2(nullptr, 0, 0, 4, 4, 0, 0, 2, 2); }},
        {"disabled image", [&] { return disabled.Draw2(hdc, 0, 0, 4, 4, 0, 0, 2, 2); }},
        {"empty image", [&] { return empty.Draw2(hdc, 0, 0, 4, 4, 0, 0, 2, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.draw(), 0);
        // One target serves all the cases, since none may paint on it; the check after each call
        // ties a stray pixel to the case that drew it.
        EXPECT_TRUE(target.AllWhite());
    }
}

// Where the text's pixels landed, rows counted from the top, and whether all have the colour.
struct Ink {
    // The limits start inverted, with 1 << 20 = 1048576 beyond any image used here, so the first
    // ink pixel sets all four. With no ink they keep these values and pure stays true, so Any()
    // has to be checked before the rest means anything.
    long left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    bool pure = true;
    bool Any() const { return right >= 0; }
};

// An all-zero pixel counts as background, so this works for images that start out black and for
// text in another colour. In an image 40 high, row 30 is read at y = 40 - 1 - 30 = 9.
Ink InkOf(const CxImage& image, RGBQUAD colour)
{
    Ink ink;
    const long height = static_cast<long>(image.GetHeight());
    for (long row = 0; row < height; ++row)
        for (long x = 0; x < static_cast<long>(image.GetWidth()); ++x) {
            const RGBQUAD p = image.GetPixelColor(x, height - 1 - row);
            if (p == RGBQUAD{})
                continue;
            ink.pure = ink.pure && p == colour;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, row);
            ink.bottom = std::max(ink.bottom, row);
        }
    return ink;
}

// The text as the device draws it on its own: the size of its box and where its ink lies in the box.
struct Rendered {
    long width = 0, height = 0;
    Ink ink;
};

// Holds the device context, font and colour shared by the text tests. The negative lfHeight asks
// for a character height of 16 rather than a cell height.
class CxImageText : public testing::Test {
protected:
    CxImageText()
    {
        App();
        screen.CreateCompatibleDC(nullptr);
        std::strcpy(font.lfFaceName, "Arial");
        font.lfHeight = -16;
        font.lfWeight = FW_BOLD;
    }
    HDC Hdc() const { return screen.GetSafeHdc(); }

    // Measures the text, then draws it white on black into a bitmap of just that size and scans
    // for ink. Any non-zero blue value counts, so a faint edge pixel widens the ink as a full one
    // does.
    Rendered Render(const char* text)
    {
        CDC dc;
        dc.CreateCompatibleDC(&screen);
        CFont face;
        face.CreateFontIndirect(&font);
        CFont* previousFont = dc.SelectObject(&face);
        RECT box{0, 0, 0, 0};
        // DT_CALCRECT draws nothing and only sizes the box. Starting from zero, its right and
        // bottom are then the width and height.
        dc.DrawText(text, -1, &box, DT_CALCRECT);
        Rendered r;
        r.width = box.right;
        r.height = box.bottom;
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, box.right, box.bottom);
        CBitmap* previousBitmap = dc.SelectObject(&bitmap);
        dc.SetTextColor(RGB(255, 255, 255));
        dc.SetBkColor(RGB(0, 0, 0));
        dc.DrawText(text, -1, &box, 0);
        for (long row = 0; row < r.height; ++row)
            for (long x = 0; x < r.width; ++x)
                if (GetBValue(dc.GetPixel(x, row))) {
                    r.ink.left = std::min(r.ink.left, x);
                    r.ink.right = std::max(r.ink.right, x);
                    r.ink.top = std::min(r.ink.top, row);
                    r.ink.bottom = std::max(r.ink.bottom, row);
                }
        // GetPixel above needs the bitmap selected. It and the font go back out here because both
        // are destroyed before dc.
        dc.SelectObject(previousBitmap);
        dc.SelectObject(previousFont);
        return r;
    }

    CDC screen;
    LOGFONT font{};
    // RGBQUAD lists blue, green, red, so this is red 0xFF, green 0xC0, blue 0x20. Three different
    // values make a swapped channel visible.
    const RGBQUAD colour{0x20, 0xC0, 0xFF, 0};
};

enum class Aligned { Left, Right, Centre };

TEST_F(CxImageText, EveryFormPlacesTheLineOnRowYAroundX)
{
    constexpr long kWidth = 200;
    constexpr long kY = 30;
    // Expectations are derived from this rendering instead of fixed numbers, so they follow
    // whatever font the machine supplies.
    const Rendered text = Render("HOH");
    ASSERT_GT(text.width, 0);
    const struct {
        const char* name;
        Aligned aligned;
        long x;
        std::function<long(CxImage&, long)> draw;
    } cases[] = {
        {"F left", Aligned::Left, 20,
         [&](CxImage& i, long x) { return i.DrawStringF(Hdc(), x, kY, "HOH", colour, &font); }},
        {"F2 right at the last column", Aligned::Right, kWidth,
         [&](CxImage& i, long x) { return i.DrawStringF2(Hdc(), x, kY, "HOH", colour, &font); }},
        {"F2 right inside", Aligned::Right, 150,
         [&](CxImage& i, long x) { return i.DrawStringF2(Hdc(), x, kY, "HOH", colour, &font); }},
        {"F3 centred", Aligned::Centre, 100,
         [&](CxImage& i, long x) { return i.DrawStringF3(Hdc(), x, kY, "HOH", colour, &font); }},
        {"String2 right", Aligned::Right, 150,
         [&](CxImage& i, long x) {
             return i.DrawString2(Hdc(), x, kY, "HOH", colour, "Arial", -16, FW_BOLD, 0, 0, false);
         }},
        {"String3 centred", Aligned::Centre, 100,
         [&](CxImage& i, long x) {
             return i.DrawString3(Hdc(), x, kY, "HOH", colour, "Arial", -16, FW_BOLD, 0, 0, false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CxImage image;
        ASSERT_TRUE(image.Create(kWidth, 40, 24));
        EXPECT_EQ(c.draw(image, c.x), 1);
        const Ink ink = InkOf(image, colour);
        ASSERT_TRUE(ink.Any());
        EXPECT_TRUE(ink.pure) << "every pixel in the one colour, no blending";
        // The box's lowest row is row y, so the ink keeps its distance from the box bottom.
        EXPECT_EQ(ink.bottom, kY - (text.height - 1 - text.ink.bottom));
        EXPECT_EQ(ink.bottom - ink.top, text.ink.bottom - text.ink.top);
        // For a box 41 wide, left at 20 starts at 20, right at 150 starts at 109 and ends on
        // column 149, and centred at 100 starts at 80 because 41 / 2 rounds down.
        const long boxLeft = c.aligned == Aligned::Left ? c.x
            : c.aligned == Aligned::Right               ? c.x - text.width
                                                        : c.x - text.width / 2;
        EXPECT_EQ(ink.left, boxLeft + text.ink.left);
        EXPECT_EQ(ink.right, boxLeft + text.ink.right);
        switch (c.aligned) {
        case Aligned::Left: EXPECT_LE(ink.left, c.x + 3); break;
        case Aligned::Right:
            EXPECT_LE(ink.right, c.x - 1) << "ends left of x: on the last column for x = width";
            EXPECT_GE(ink.right, c.x - 4);
            break;
        // The sum of both ink edges is twice their midpoint, so a limit of 4 allows the centre to
        // be 2 columns off.
        case Aligned::Centre:
            EXPECT_LE(std::abs(ink.left + ink.right - 2 * c.x), 4) << ink.left << ".." << ink.right;
            break;
        }
    }
}

TEST_F(CxImageText, TextReachingPastTheEdgesIsClippedPixelByPixel)
{
    CxImage reference;
    ASSERT_TRUE(reference.Create(200, 40, 24));
    reference.DrawStringF(Hdc(), 50, 30, "clipped", colour, &font);
    const Ink whole = InkOf(reference, colour);
    ASSERT_TRUE(whole.Any());

    CxImage small;
    ASSERT_TRUE(small.Create(30, 10, 24));
    // The same text moved so that its box starts left of and above the image.
    const long dx = 10 - whole.left;
    // The ink moves by dx - 20 columns, which puts its left edge at column -10, and its bottom
    // lands on row 5. With whole.left = 51, dx is -41 and the text is drawn at x = -11.
    small.DrawStringF(Hdc(), 50 + dx - 20, 30 - whole.bottom + 5, "clipped", colour, &font);
    const Ink cut = InkOf(small, colour);
    ASSERT_TRUE(cut.Any());
    EXPECT_TRUE(cut.pure);
    EXPECT_EQ(cut.bottom, 5);
    for (long row = 0; row < 10; ++row)
        for (long x = 0; x < 30; ++x) {
            // Undoes the shift: with whole.left = 51 and whole.bottom = 27, small pixel (0, 5)
            // matches reference column 61, row 27. Background is compared too, so stray pixels
            // fail as well as missing ones.
            const long refX = x - (dx - 20), refRow = row - 5 + whole.bottom;
            ASSERT_EQ(small.GetPixelColor(x, 9 - row), reference.GetPixelColor(refX, 39 - refRow)) << x << "," << row;
        }

    CxImage untouched;
    ASSERT_TRUE(untouched.Create(30, 10, 24));
    // One position beyond each edge: left, right, above and below. The call still returns 1, so
    // the result does not tell whether ink landed.
    for (const auto& [x, y] : {std::pair{-500L, 5L}, {500L, 5L}, {5L, -30L}, {5L, 500L}}) {
        EXPECT_EQ(untouched.DrawStringF3(Hdc(), x, y, "far away", colour, &font), 1);
        EXPECT_FALSE(InkOf(untouched, colour).Any());
    }
}

TEST_F(CxImageText, EdgeCasesDrawSafely)
{
    CxImage empty;
    EXPECT_EQ(empty.DrawStringF(Hdc(), 0, 0, "text", colour, &font), 1) << "no image: nothing happens";

    CxImage image;
    ASSERT_TRUE(image.Create(100, 30, 24));
    EXPECT_EQ(image.DrawStringF2(Hdc(), 50, 20, nullptr, colour, &font), 1);
    EXPECT_EQ(image.DrawStringF2(Hdc(), 50, 20, "", colour, &font), 1);
    EXPECT_FALSE(InkOf(image, colour).Any());

    // This has to follow the no-ink check above, as it leaves ink in the same image.
    EXPECT_EQ(image.DrawStringF(nullptr, 5, 20, "stock", colour, nullptr), 1);
    EXPECT_TRUE(InkOf(image, colour).Any()) << "without a font and a device context the stock font draws";

    CxImage grey;
    ASSERT_TRUE(grey.Create(100, 30, 8));
    // The colour has equal components of 200, and the raw index is expected to be 200 as well, so
    // index and grey level coincide in this image's palette.
    grey.DrawStringF3(Hdc(), 50, 20, "grey", RGBQUAD{200, 200, 200, 0}, &font);
    long lit = 0;
    for (long y = 0; y < 30; ++y)
        for (long x = 0; x < 100; ++x)
            if (const BYTE v = grey.GetPixelIndex(x, y)) {
                EXPECT_EQ(v, 200);
                ++lit;
            }
    EXPECT_GT(lit, 0) << "8-bit images get the palette index of the colour";
}

} // namespace
