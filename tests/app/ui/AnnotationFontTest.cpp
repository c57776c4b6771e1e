// The annotation font: defaults from the main window's dialog font, the FONT section, colours.
#include "AnnotationFontUi.h"
#include "TestSandbox.h"
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"

#include "win/Profile.h"
#include "imaging/CxImage.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Gives each test an empty settings file and defaults rebuilt from a fixed dialog font. The font
// functions keep their state outside the fixture, so without this setup one test's font would
// carry over into the next.
class AnnotationFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = tevok::test::SandboxDir() + "/annotation.ini";
        tevok::test::WriteFileText(path, "");
        LOGFONT dialog{};
        // A negative height is the character height in pixels, without the internal leading.
        dialog.lfHeight = -11;
        dialog.lfWeight = FW_NORMAL;
        std::strcpy(dialog.lfFaceName, "MS Shell Dlg");
        InitAnnotationFontFrom(dialog, 96);
    }
    // The fallback is an empty string, so a missing key and an empty value read alike.
    std::string Read(const char* key) const
    {
        char value[64] = {};
        GetPrivateProfileString("FONT", key, "", value, sizeof(value), path.c_str());
        return value;
    }
    std::string path;
};

TEST_F(AnnotationFont, DefaultsComeFromTheDialogFont)
{
    // Sizes are in tenths of a point: 11 * 72 / 96 = 8.25 points, or 82.5 tenths, rounded to 83.
    EXPECT_EQ(GetAnnotationFontSize(), 83) << "11 pixels at 96 dpi are 8.25 points";
    EXPECT_EQ(GetAnnotationColor(), 0xFFFFFFu);
    EXPECT_EQ(GetDefaultAnnotationFontHeight(), 11);
    EXPECT_TRUE(IsDefaultAnnotationFont());
}

TEST_F(AnnotationFont, FontSectionNeedsANameToChangeAnything)
{
    WritePrivateProfileString("FONT", "SIZE", "120", path.c_str());
    LoadAnnotationFontAt(path, 96);
    EXPECT_EQ(GetAnnotationFontSize(), 83) << "SIZE without NAME is ignored";
    EXPECT_TRUE(IsDefaultAnnotationFont());

    WritePrivateProfileString("FONT", "NAME", "Arial", path.c_str());
    WritePrivateProfileString("FONT", "SIZE", "90", path.c_str());
    WritePrivateProfileString("FONT", "COLOR", "255", path.c_str());
    LoadAnnotationFontAt(path, 96);
    EXPECT_STREQ(GetAnnotationFont().lfFaceName, "Arial");
    // 90 tenths are 9 points, and 9 * 96 / 72 = 12 pixels, negative again for character height.
    EXPECT_EQ(GetAnnotationFont().lfHeight, -12) << "9 points at 96 dpi";
    EXPECT_EQ(GetAnnotationFont().lfWeight, FW_NORMAL) << "other fields from the default";
    EXPECT_EQ(GetAnnotationFontHeight(), 12);
    // COLOR is a decimal COLORREF with red in the low byte, so 255 is pure red. The BGR form swaps
    // the outer bytes.
    EXPECT_EQ(GetAnnotationColor(), 0x0000FFu);
    EXPECT_EQ(GetAnnotationColorBGR(), 0xFF0000u);
    EXPECT_FALSE(IsAnnotationColorGrey());
    EXPECT_FALSE(IsDefaultAnnotationFont());

    // The file still holds Arial, 90 and 255 here, so the reads below show that saving replaces
    // all three keys. 16777215 is 0xFFFFFF.
    ResetAnnotationFont();
    EXPECT_TRUE(IsDefaultAnnotationFont());
    SaveAnnotationFont(path);
    EXPECT_EQ(Read("NAME"), "MS Shell Dlg");
    EXPECT_EQ(Read("SIZE"), "83");
    EXPECT_EQ(Read("COLOR"), "16777215");
}

TEST_F(AnnotationFont, LongFaceNamesAreCutAndGreyIsSeen)
{
    // LOGFONT has room for 32 characters including the terminator, so 31 of the 40 remain.
    WritePrivateProfileString("FONT", "NAME", std::string(40, 'F').c_str(), path.c_str());
    // 8421504 is 0x808080, with equal red, green and blue.
    WritePrivateProfileString("FONT", "COLOR", "8421504", path.c_str());
    LoadAnnotationFontAt(path, 96);
    EXPECT_EQ(std::strlen(GetAnnotationFont().lfFaceName), 31u);
    EXPECT_TRUE(IsAnnotationColorGrey());
    // A named font without SIZE takes 90, not the 83 of the dialog default.
    EXPECT_EQ(GetAnnotationFontSize(), 90) << "SIZE absent: 90";
}

// The resources must be installed before the dialog is created from its template, and the dialog
// is destroyed before they are removed.
TEST(AnnotationFontWindow, DefaultFromTheMainWindowTemplate)
{
    ui::test::StartToolkit();
    ui::InstallResources(&ProgramResources());
    CDialog main(IDD_TEVOK_DIALOG);
    ASSERT_TRUE(main.Create(IDD_TEVOK_DIALOG));
    InitAnnotationFont(main);
    LOGFONT dialogFont{};
    main.GetFont()->GetLogFont(&dialogFont);
    EXPECT_STREQ(GetDefaultAnnotationFont().lfFaceName, dialogFont.lfFaceName);
    EXPECT_GT(GetAnnotationFontSize(), 0);
    EXPECT_TRUE(IsDefaultAnnotationFont());
    main.DestroyWindow();
    ui::RemoveResources(&ProgramResources());
}

// Columns and rows (from the top) the overlay coloured, and whether every coloured pixel has the colour.
struct Ink {
    // The bounds start inside out, so the first coloured pixel sets all four. A right edge still
    // at -1 means nothing was drawn.
    long left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    bool pure = true;
};

// Black counts as background, so this works only for a non-black colour on a black image.
Ink InkOf(const CxImage& image, RGBQUAD colour)
{
    Ink ink;
    for (long row = 0; row < static_cast<long>(image.GetHeight()); ++row)
        for (long x = 0; x < static_cast<long>(image.GetWidth()); ++x) {
            // CxImage counts rows from the bottom, so in an image 40 high, row 0 from the top is y
            // = 39.
            const RGBQUAD p = image.GetPixelColor(x, static_cast<long>(image.GetHeight()) - 1 - row);
            if (!p.rgbBlue && !p.rgbGreen && !p.rgbRed)
                continue;
            ink.pure =
                ink.pure && p.rgbBlue == colour.rgbBlue && p.rgbGreen == colour.rgbGreen && p.rgbRed == colour.rgbRed;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, row);
            ink.bottom = std::max(ink.bottom, row);
        }
    return ink;
}

TEST(AnnotationText, AlignmentPlacesTheLineAroundX)
{
    ui::test::StartToolkit();
    LOGFONT font{};
    font.lfHeight = -16;
    font.lfWeight = FW_BOLD;
    std::strcpy(font.lfFaceName, "Arial");
    // RGBQUAD lists blue first: this is blue 0x20, green 0xC0, red 0xFF. Three different values
    // would expose swapped channels.
    const RGBQUAD colour{0x20, 0xC0, 0xFF, 0};
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    const struct {
        const char* name;
        int alignment;
        long x;
    } cases[] = {{"left edge at x", 0, 20},
                 {"centred on x", 1, 100},
                 {"right edge at x", 2, 150},
                 {"right edge at the last column", 2, 199}};
    // Each case draws on a fresh image, so the measured bounds belong to one line of text. The
    // edges get 4 pixels of slack because glyphs have side bearings.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CxImage image;
        ASSERT_TRUE(image.Create(200, 40, 24));
        DrawAnnotationText(image, c.alignment, screen.GetSafeHdc(), c.x, 30, "Mark 12", colour, font);
        const Ink ink = InkOf(image, colour);
        ASSERT_GE(ink.right, 0) << "something was drawn";
        EXPECT_TRUE(ink.pure) << "every pixel in the one colour";
        EXPECT_LE(ink.bottom, 30) << "the line stands on row y";
        // With the check above, the lowest ink must fall in rows 24 to 30.
        EXPECT_GE(ink.bottom, 24);
        switch (c.alignment) {
        case 0:
            EXPECT_GE(ink.left, c.x);
            EXPECT_LE(ink.left, c.x + 4);
            break;
        case 1: EXPECT_LE(std::abs((ink.left + ink.right) / 2 - c.x), 4); break;
        default:
            EXPECT_LE(ink.right, c.x);
            EXPECT_GE(ink.right, c.x - 4);
            break;
        }
    }

    // Centred on x = 0, half of the line lies left of the image, and the rest is far wider than 30
    // pixels.
    CxImage small;
    ASSERT_TRUE(small.Create(30, 10, 24));
    DrawAnnotationText(small, 1, screen.GetSafeHdc(), 0, 5, "clipped at every edge", colour, font);
    EXPECT_TRUE(InkOf(small, colour).pure) << "a line larger than the image is cut, pixel by pixel";
}

} // namespace
