/*
 * Draws through the device context classes into small memory bitmaps and reads single pixels back,
 * so that covered pixels, raster operations, stretching, clipping and text placing are checked by
 * colour. MemoryCanvas ties a context to its bitmap, and the Gdi fixture starts the application
 * before a test makes one. Printing is checked by the file it leaves, and fonts by a callback that
 * gathers what one enumeration reports. The font checks need Liberation Sans to be installed and
 * count on a screen of 96 pixels per inch.
 */
#include "UiTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A memory DC with its own bitmap, filled with one colour.
class MemoryCanvas {
public:
    // The order matters: the bitmap is made to suit the context, and must be selected before the
    // fill has pixels to reach. With mono set the bitmap has one bit per pixel.
    MemoryCanvas(int w, int h, COLORREF fill, bool mono = false)
    {
        dc.CreateCompatibleDC(nullptr);
        if (mono)
            bitmap.CreateBitmap(w, h, 1, 1, nullptr);
        else
            bitmap.CreateCompatibleBitmap(&dc, w, h);
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, fill);
    }
    // Members are destroyed in reverse order, the bitmap before the context. Selecting the old
    // bitmap first frees this one, since GDI does not delete a bitmap that is still selected.
    ~MemoryCanvas() { dc.SelectObject(old); }
    COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
};

class Gdi : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
};

TEST_F(Gdi, RectangleAndLineCoverThePixelsThePlatformCovers)
{
    MemoryCanvas c(20, 20, RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    CBrush brush(RGB(0, 0, 255));
    c.dc.SelectObject(&pen);
    c.dc.SelectObject(&brush);
    // The right and bottom edges are left out: the border lies on 2 and 7, so (7, 7) is red and
    // (8, 8) stays white.
    c.dc.Rectangle(2, 2, 8, 8);
    c.dc.MoveTo(10, 12);
    // LineTo leaves out its end point, so the line covers columns 10 to 14.
    c.dc.LineTo(15, 12);
    const struct {
        int x, y;
        COLORREF expected;
    } cases[] = {
        {2, 2, RGB(255, 0, 0)},   {7, 7, RGB(255, 0, 0)},   {8, 8, RGB(255, 255, 255)},   {4, 4, RGB(0, 0, 255)},
        {10, 12, RGB(255, 0, 0)}, {14, 12, RGB(255, 0, 0)}, {15, 12, RGB(255, 255, 255)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
        EXPECT_EQ(c.At(k.x, k.y), k.expected);
    }
}

TEST_F(Gdi, BitBltAppliesTheRasterOperation)
{
    const COLORREF src = RGB(0xF0, 0x0F, 0x33);
    const COLORREF dst = RGB(0x3C, 0xFF, 0x0F);
    // Each expected colour is worked out per channel. For red, F0 and 3C give 30 by and, FC by or
    // and CC by exclusive or, while the inverted source gives 0F.
    const struct {
        const char* name;
        DWORD rop;
        COLORREF expected;
    } cases[] = {
        {"copy", SRCCOPY, src},
        {"and", SRCAND, RGB(0x30, 0x0F, 0x03)},
        {"or", SRCPAINT, RGB(0xFC, 0xFF, 0x3F)},
        {"xor", SRCINVERT, RGB(0xCC, 0xF0, 0x3C)},
        {"not source", NOTSRCCOPY, RGB(0x0F, 0xF0, 0xCC)},
        {"blackness", BLACKNESS, RGB(0, 0, 0)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        MemoryCanvas from(4, 4, src);
        MemoryCanvas to(4, 4, dst);
        // The 2 x 2 target sits inside the 4 x 4 bitmap and leaves a rim of one pixel, which must
        // keep the old colour.
        ASSERT_TRUE(to.dc.BitBlt(1, 1, 2, 2, &from.dc, 0, 0, k.rop));
        EXPECT_EQ(to.At(1, 1), k.expected);
        EXPECT_EQ(to.At(0, 0), dst) << "outside the target rectangle";
    }
}

TEST_F(Gdi, MaskAndPaintLeavesTheKeyColourTransparent)
{
    const COLORREF key = RGB(0xF1, 0xD6, 0xD2);
    // Pixels 0 and 3 keep the key colour, 1 and 2 get colours of their own.
    MemoryCanvas picture(4, 1, key);
    picture.dc.SetPixel(1, 0, RGB(10, 20, 30));
    picture.dc.SetPixel(2, 0, RGB(200, 100, 50));
    MemoryCanvas target(4, 1, RGB(0, 128, 0));

    // Colour to monochrome: the background colour becomes 1 (white), the rest 0.
    MemoryCanvas mask(4, 1, RGB(0, 0, 0), true);
    // The conversion to monochrome reads the background colour of the source context, so the key
    // is set on the picture and not on the mask.
    picture.dc.SetBkColor(key);
    mask.dc.BitBlt(0, 0, 4, 1, &picture.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(mask.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(mask.At(1, 0), RGB(0, 0, 0));

    // Monochrome to colour: 1 takes the destination's background colour, 0 its text colour.
    picture.dc.SetBkColor(RGB(0, 0, 0));
    picture.dc.SetTextColor(RGB(255, 255, 255));
    // Where the mask is 1 the picture is combined with black and loses its key colour. Where it is
    // 0 it is combined with white and stays.
    picture.dc.BitBlt(0, 0, 4, 1, &mask.dc, 0, 0, SRCAND);
    target.dc.SetBkColor(RGB(255, 255, 255));
    target.dc.SetTextColor(RGB(0, 0, 0));
    // The colours are the other way round here: the target keeps its green under the key pixels
    // and turns black where the picture will go.
    target.dc.BitBlt(0, 0, 4, 1, &mask.dc, 0, 0, SRCAND);
    // One side is black at each pixel, so the or simply merges them: pixel 0 stays (0, 128, 0) and
    // pixel 1 becomes (10, 20, 30).
    target.dc.BitBlt(0, 0, 4, 1, &picture.dc, 0, 0, SRCPAINT);

    EXPECT_EQ(target.At(0, 0), RGB(0, 128, 0));
    EXPECT_EQ(target.At(1, 0), RGB(10, 20, 30));
    EXPECT_EQ(target.At(2, 0), RGB(200, 100, 50));
    EXPECT_EQ(target.At(3, 0), RGB(0, 128, 0));

    MemoryCanvas direct(4, 1, RGB(0, 128, 0));
    // The steps above turned the picture's key pixels black, so it is painted again before
    // TransparentBlt is asked for the same result in one call.
    picture.dc.FillSolidRect(0, 0, 4, 1, key);
    picture.dc.SetPixel(1, 0, RGB(10, 20, 30));
    direct.dc.TransparentBlt(0, 0, 4, 1, &picture.dc, 0, 0, 4, 1, key);
    EXPECT_EQ(direct.At(0, 0), RGB(0, 128, 0));
    EXPECT_EQ(direct.At(1, 0), RGB(10, 20, 30));
}

// A reduction takes the pixel under the middle of each target pixel, from the source rectangle
// counted from the bottom of a bottom-up bitmap; target flips mirror it; outside the bitmap is black.
TEST_F(Gdi, StretchDIBitsReducesByTakingThePixelUnderEachTargetPixel)
{
    // 24-bit, 4 x 4, bottom-up: the pixel at column x of top-down row y has red 10 x + 1, green 10 y + 1.
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // A row of four 3-byte pixels is 12 bytes, already a multiple of four, so the rows need no
    // padding.
    unsigned char bits[4 * 12] = {};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Top-down row 0 is last in memory, at offset 36. The bytes of a pixel are blue,
            // green, red, and blue stays 0.
            unsigned char* px = bits + (3 - y) * 12 + x * 3;
            px[2] = static_cast<unsigned char>(10 * x + 1);
            px[1] = static_cast<unsigned char>(10 * y + 1);
        }
    const auto at = [](int x, int y) { return RGB(10 * x + 1, 10 * y + 1, 0); };
    struct Case {
        const char* name;
        int width, height, xSrc, ySrc, srcWidth, srcHeight;
        COLORREF topLeft, topRight, bottomLeft;
    };
    // Halved, target column 0 covers source columns 0 and 1 and takes 1, and column 1 takes 3. A
    // ySrc of 0 starts at the bottom, so a height of 2 means top-down rows 2 and 3. In the last
    // case column 0 reads 2 + 1 = 3, and column 1 reads 2 + 3 = 5, which is outside and black.
    const Case cases[] = {
        {"whole bitmap halved", 2, 2, 0, 0, 4, 4, at(1, 1), at(3, 1), at(1, 3)},
        {"lower-right quarter kept", 2, 2, 2, 0, 2, 2, at(2, 2), at(3, 2), at(2, 3)},
        {"upper-left quarter kept", 2, 2, 0, 2, 2, 2, at(0, 0), at(1, 0), at(0, 1)},
        {"mirrored both ways", -2, -2, 0, 0, 4, 4, at(3, 3), at(1, 3), at(3, 1)},
        {"partly outside the bitmap", 2, 2, 2, 0, 4, 4, at(3, 1), RGB(0, 0, 0), at(3, 3)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MemoryCanvas c(4, 4, RGB(255, 255, 255));
        // A negative size extends to the left and upwards from the start point, so starting at 2
        // the mirrored picture still covers pixels 0 and 1.
        const int x = k.width < 0 ? 2 : 0;
        const int y = k.height < 0 ? 2 : 0;
        // The result is the number of target rows, also for a height of -2, and not the number of
        // source rows read.
        ASSERT_EQ(StretchDIBits(c.dc, x, y, k.width, k.height, k.xSrc, k.ySrc, k.srcWidth, k.srcHeight, bits, &info,
                                DIB_RGB_COLORS, SRCCOPY),
                  2);
        EXPECT_EQ(c.At(0, 0), k.topLeft);
        EXPECT_EQ(c.At(1, 0), k.topRight);
        EXPECT_EQ(c.At(0, 1), k.bottomLeft);
        EXPECT_EQ(c.At(2, 2), RGB(255, 255, 255)) << "outside the target";
    }
}

TEST_F(Gdi, StretchDIBitsReadsPalettedBottomUpRows)
{
    // BITMAPINFO declares room for one colour, so the header and a palette of two are laid out
    // together here and cast at the call.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
    info.colours[0] = RGBQUAD{0, 0, 0, 0};
    info.colours[1] = RGBQUAD{255, 0, 0, 0}; // blue
    // Rows of 4 bytes; the first row in memory is the bottom one.
    const unsigned char bits[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    MemoryCanvas c(4, 4, RGB(255, 255, 255));
    // Each source pixel becomes a 2 x 2 block. Byte 0 belongs to the bottom row and colours the
    // bottom left, and byte 5, the second pixel of the upper row, colours the top right.
    ASSERT_EQ(StretchDIBits(c.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, reinterpret_cast<const BITMAPINFO*>(&info),
                            DIB_RGB_COLORS, SRCCOPY),
              4);
    EXPECT_EQ(c.At(0, 3), RGB(0, 0, 255)) << "bottom-left";
    EXPECT_EQ(c.At(3, 0), RGB(0, 0, 255)) << "top-right";
    EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));

    BITMAPINFO out{};
    out.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    unsigned char read[4 * 4 * 4] = {};
    // GetDIBits needs a bitmap that is not selected into a context, so it is taken out for the
    // call and put back below for the destructor to find.
    c.dc.SelectObject(c.old);
    ASSERT_EQ(GetDIBits(nullptr, static_cast<HBITMAP>(c.bitmap.m_hObject), 0, 4, read, &out, DIB_RGB_COLORS), 4);
    EXPECT_EQ(read[0], 255) << "first row read is the bottom one, blue first";
    c.old = c.dc.SelectObject(&c.bitmap);
}

TEST_F(Gdi, TextIsPlacedByDrawTextFlagsAndMeasured)
{
    MemoryCanvas c(120, 40, RGB(255, 255, 255));
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, "Arial"));
    c.dc.SelectObject(&font);
    LOGFONT lf{};
    font.GetLogFont(&lf);
    // CreatePointFont counts in tenths of a point: 10 x 96 / 72 is 13.3, rounded to 13. The minus
    // sign means the height of the characters without internal leading.
    EXPECT_EQ(lf.lfHeight, -13) << "10 points at 96 dpi";
    const CSize extent = c.dc.GetTextExtent("WWW");
    EXPECT_GT(extent.cx, 20);
    CRect calc(0, 0, 0, 0);
    // DT_CALCRECT only measures: nothing is drawn, and the rectangle is set to the size of the
    // text.
    c.dc.DrawText("WWW", &calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(calc.Width(), extent.cx);

    c.dc.SetTextColor(RGB(0, 0, 0));
    c.dc.SetBkMode(TRANSPARENT);
    CRect box(0, 0, 120, 40);
    c.dc.DrawText("WWW", &box, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
    // Scans whole columns from x0 up to but not including x1, so the test does not depend on the
    // exact shape or height of the letters.
    auto inked = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 40; ++y)
                if (c.At(x, y) != RGB(255, 255, 255))
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(120 - extent.cx, 120));
    // Two columns of slack allow for ink that reaches slightly left of the measured extent.
    EXPECT_FALSE(inked(0, 120 - extent.cx - 2));
}

TEST_F(Gdi, ClipRegionLimitsDrawing)
{
    MemoryCanvas c(10, 10, RGB(255, 255, 255));
    CRgn a, b;
    a.CreateRectRgn(0, 0, 6, 6);
    b.CreateRectRgn(3, 3, 10, 10);
    CRgn both;
    // CombineRgn writes into a region that must already exist, so an empty one is made first.
    both.CreateRectRgn(0, 0, 0, 0);
    // The rectangles overlap from 3 to 5 in both directions, a single rectangle. Of the points
    // checked below, (1, 1) lies only in a and (8, 8) only in b, and (6, 6) is on the edge that is
    // left out.
    EXPECT_EQ(both.CombineRgn(&a, &b, RGN_AND), SIMPLEREGION);
    c.dc.SelectClipRgn(&both);
    c.dc.FillSolidRect(0, 0, 10, 10, RGB(0, 0, 0));
    EXPECT_EQ(c.At(4, 4), RGB(0, 0, 0));
    EXPECT_EQ(c.At(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(c.At(8, 8), RGB(255, 255, 255));
    EXPECT_TRUE(both.PtInRegion(5, 5));
    EXPECT_FALSE(both.PtInRegion(6, 6));
}

TEST_F(Gdi, PrintingGoesToAPdfFile)
{
    const std::string file = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/page.pdf";
    CDC dc;
    ASSERT_TRUE(dc.CreatePrinterDC(nullptr, file.c_str()));
    ASSERT_GT(dc.StartDoc("Test page"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    EXPECT_GT(dc.GetDeviceCaps(HORZRES), 0);
    dc.TextOut(100, 100, "Point 1");
    dc.Rectangle(50, 50, 400, 300);
    dc.EndPage();
    // The document has to be ended before the file is opened, as its content is complete only
    // then.
    ASSERT_GT(dc.EndDoc(), 0);
    QFile pdf(QString::fromStdString(file));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
}

// What one enumeration reported, and an answer that may stop it.
struct FontsSeen {
    std::vector<std::string> faces;
    std::vector<int> charSets;
    std::vector<DWORD> types;
    std::vector<LONG> ems;
    // No count of faces equals -1, so unless a test sets this the enumeration runs to its end.
    int stopAfter = -1;
};

// The lParam carries the FontsSeen to fill. One call adds one entry to each of the four lists, so
// equal indexes belong to the same font. Returning 0 ends the enumeration.
int CollectFont(const ENUMLOGFONTEX* font, const NEWTEXTMETRICEX* metric, DWORD type, LPARAM lParam)
{
    auto* seen = reinterpret_cast<FontsSeen*>(lParam);
    seen->faces.push_back(font->elfLogFont.lfFaceName);
    seen->charSets.push_back(font->elfLogFont.lfCharSet);
    seen->types.push_back(type);
    // The cell height less the internal leading is the em, the measure that matches a point size.
    seen->ems.push_back(metric->ntmTm.tmHeight - metric->ntmTm.tmInternalLeading);
    return static_cast<int>(seen->faces.size()) == seen->stopAfter ? 0 : 1;
}

TEST_F(Gdi, FontEnumerationReportsFacesScriptsAndSizes)
{
    HDC screen = ::GetDC(nullptr);
    LOGFONT all{};
    all.lfCharSet = DEFAULT_CHARSET;
    FontsSeen faces;
    // The call returns what the callback returned last, so 1 means that it was not stopped.
    EXPECT_EQ(EnumFontFamiliesEx(screen, &all, CollectFont, reinterpret_cast<LPARAM>(&faces), 0), 1);
    EXPECT_NE(std::find(faces.faces.begin(), faces.faces.end(), "Liberation Sans"), faces.faces.end());

    // With a face named, the enumeration lists that face's own variants and sizes instead of one
    // entry per family.
    LOGFONT one{};
    one.lfCharSet = DEFAULT_CHARSET;
    std::snprintf(one.lfFaceName, sizeof(one.lfFaceName), "%s", "Liberation Sans");
    FontsSeen sizes;
    EnumFontFamiliesEx(screen, &one, CollectFont, reinterpret_cast<LPARAM>(&sizes), 0);
    ASSERT_FALSE(sizes.faces.empty());
    EXPECT_EQ(std::count(sizes.faces.begin(), sizes.faces.end(), "Liberation Sans"),
              static_cast<long>(sizes.faces.size()));
    EXPECT_NE(std::find(sizes.charSets.begin(), sizes.charSets.end(), ANSI_CHARSET), sizes.charSets.end());
    EXPECT_EQ(sizes.types.front(), TRUETYPE_FONTTYPE);
    // 12 points at the screen's 96 pixels per inch are an em of 16 pixels.
    EXPECT_NE(std::find(sizes.ems.begin(), sizes.ems.end(), 16), sizes.ems.end());

    // The face name stays set, so this asks for the Greek script of the same face, and each entry
    // must report that script.
    one.lfCharSet = GREEK_CHARSET;
    FontsSeen greek;
    EnumFontFamiliesEx(screen, &one, CollectFont, reinterpret_cast<LPARAM>(&greek), 0);
    ASSERT_FALSE(greek.charSets.empty());
    EXPECT_EQ(std::count(greek.charSets.begin(), greek.charSets.end(), GREEK_CHARSET),
              static_cast<long>(greek.charSets.size()));

    FontsSeen stopped;
    // The second call returns 0. The enumeration then passes that 0 on and makes no third call.
    stopped.stopAfter = 2;
    EXPECT_EQ(EnumFontFamiliesEx(screen, &all, CollectFont, reinterpret_cast<LPARAM>(&stopped), 0), 0);
    EXPECT_EQ(stopped.faces.size(), 2u);
    ::ReleaseDC(nullptr, screen);
}

} // namespace
