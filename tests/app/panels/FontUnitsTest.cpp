// The font choosers' shared units and lists: conversions to pixels and texts, and the face, size
// and script lists an enumeration of this machine's fonts gives.
#include "FontUnits.h"

#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace {

TEST(FontUnits, PointsToPixelsRoundsTiesToEven)
{
    const struct {
        double points;
        int ppi;
        int pixels;
    } cases[] = {
        {8, 96, 11},   {8, 120, 13}, {10, 96, 13},   {9, 96, 12},   {0, 96, 0},
        {72, 96, 96},  {1.5, 72, 2}, {2.5, 72, 2},   {3.5, 72, 4},  {4.5, 72, 4},
        {7.5, 96, 10}, {0.5, 72, 0}, {-2.5, 72, -2}, {12, 144, 24}, {10.5, 96, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + " pt at " + std::to_string(c.ppi));
        EXPECT_EQ(FontUnits::PointsToPixels(c.points, c.ppi), c.pixels);
    }
}

// Both texts drop a zero decimal: 100 tenths give 10, and 11.04 gives 11. The values 10.25 and
// 10.75 are held exactly in binary, so they are true ties and go to the even digit, 10.2 and 10.8.
TEST(FontUnits, TextsOfTenthsAndPointSizes)
{
    const std::pair<int, const char*> tenths[] = {{105, "10.5"}, {100, "10"}, {0, "0"}, {7, "0.7"}, {725, "72.5"}};
    for (const auto& [value, text] : tenths) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FontUnits::FormatTenths(value), text);
    }
    const std::pair<double, const char*> points[] = {{10.25, "10.2"}, {10.36, "10.4"}, {2.25, "2.2"},
                                                     {10.75, "10.8"}, {9.0, "9"},      {11.04, "11"}};
    for (const auto& [value, text] : points) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FontUnits::FormatPointSize(value), text);
    }
}

// Runs the callbacks as the enumeration would, with made-up fonts.
ENUMLOGFONTEX Font(const char* face, const char* script, BYTE charSet)
{
    ENUMLOGFONTEX font{};
    std::snprintf(font.elfLogFont.lfFaceName, sizeof(font.elfLogFont.lfFaceName), "%s", face);
    std::snprintf(font.elfScript, sizeof(font.elfScript), "%s", script);
    font.elfLogFont.lfCharSet = charSet;
    return font;
}

TEST(FontEnumCallbacks, KeepEachSizeAndEachScriptOnce)
{
    FontEnumInfo info;
    info.pixelsPerInch = 96;
    const ENUMLOGFONTEX face = Font("Face", "Western", ANSI_CHARSET);
    NEWTEXTMETRICEX metric{};
    // 16 pixels of em at 96 ppi are 12 points; 14 are 10.5 points (105 tenths, integer division).
    for (int em : {16, 14, 16, 16}) {
        // The callback works from the height less the internal leading: 19 - 3 = 16 pixels, and 16
        // * 720 / 96 = 120 tenths.
        metric.ntmTm.tmHeight = em + 3;
        metric.ntmTm.tmInternalLeading = 3;
        // A result of 1 asks the enumeration to go on; 0 would end it after the first size.
        EXPECT_EQ(EnumFontSizeProc(&face, &metric, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(&info)), 1);
    }
    // Sizes stay in the order they were first seen, unsorted, and the two later 16s add nothing.
    EXPECT_EQ(info.pointSizes, (std::vector<int>{120, 105}));
    EXPECT_EQ(info.trueType, 1);
    EnumFontSizeProc(&face, &metric, RASTER_FONTTYPE, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.trueType, 0) << "the flag follows the last face reported";

    for (const ENUMLOGFONTEX& f : {Font("Face", "Western", ANSI_CHARSET), Font("Face", "Western", EASTEUROPE_CHARSET),
                                   Font("Face", "Western", ANSI_CHARSET), Font("Face", "Greek", GREEK_CHARSET)})
        EXPECT_EQ(EnumFontScriptProc(&f, &metric, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(&info)), 1);
    // A script counts as known only if both its name and its character set match. Of the four
    // fonts the third repeats the first, while Western with the East European set is an entry of
    // its own.
    ASSERT_EQ(info.scripts.size(), 3u);
    EXPECT_EQ(info.scripts[0].name, "Western");
    EXPECT_EQ(info.scripts[0].charSet, ANSI_CHARSET);
    EXPECT_EQ(info.scripts[1].name, "Western");
    EXPECT_EQ(info.scripts[1].charSet, EASTEUROPE_CHARSET);
    EXPECT_EQ(info.scripts[2].name, "Greek");
}

class InstalledFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        dc = ::GetDC(nullptr);
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override { ::ReleaseDC(nullptr, dc); }
    // No face name is set and DEFAULT_CHARSET leaves the character set open, so the enumeration
    // covers all faces. A face is reported once for each character set it has, and the callback
    // has to drop the repeats.
    FontEnumInfo Faces()
    {
        FontEnumInfo info;
        LOGFONT lf{};
        lf.lfCharSet = DEFAULT_CHARSET;
        ::EnumFontFamiliesEx(dc, &lf, EnumFontFaceProc, reinterpret_cast<LPARAM>(&info), 0);
        return info;
    }
    HDC dc = nullptr;
};

TEST_F(InstalledFonts, FaceListNamesEveryInstalledFaceOnce)
{
    const FontEnumInfo info = Faces();
    ASSERT_FALSE(info.faceNames.empty());
    // A set drops duplicates, so equal sizes mean that no name was listed twice.
    EXPECT_EQ(std::set<std::string>(info.faceNames.begin(), info.faceNames.end()).size(), info.faceNames.size());
    // The faces the program's classic fonts are drawn with are installed with it.
    for (const char* face : {"Liberation Sans", "Liberation Serif", "DejaVu Sans"}) {
        SCOPED_TRACE(face);
        EXPECT_NE(std::find(info.faceNames.begin(), info.faceNames.end(), face), info.faceNames.end());
    }
}

TEST_F(InstalledFonts, SizesAndScriptsOfAFaceComeOnceEach)
{
    FontEnumInfo info;
    // The sizes are worked out with the same resolution that the way back to pixels uses below.
    info.pixelsPerInch = FontUnits::GetLogPixelsY(dc);
    ASSERT_GT(info.pixelsPerInch, 0);
    LOGFONT lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%s", "DejaVu Sans");
    ::EnumFontFamiliesEx(dc, &lf, EnumFontSizeProc, reinterpret_cast<LPARAM>(&info), 0);
    ::EnumFontFamiliesEx(dc, &lf, EnumFontScriptProc, reinterpret_cast<LPARAM>(&info), 0);

    // The face covers several scripts, so every size came more than once.
    ASSERT_GT(info.scripts.size(), 1u);
    EXPECT_EQ(info.trueType, 1);
    ASSERT_FALSE(info.pointSizes.empty());
    EXPECT_EQ(std::set<int>(info.pointSizes.begin(), info.pointSizes.end()).size(), info.pointSizes.size());
    // A size in the list turns back into the pixels it was enumerated at.
    for (int tenths : info.pointSizes) {
        SCOPED_TRACE(tenths);
        const int pixels = FontUnits::PointsToPixels(tenths * 0.1, info.pixelsPerInch);
        // The tenths were cut by integer division, yet rounding restores the pixels. At 96 ppi, 11
        // pixels give 82 tenths; 8.2 points are 10.93 pixels, which round to 11 and give 82 again.
        EXPECT_EQ(pixels * 720 / info.pixelsPerInch, tenths);
    }
    std::set<std::pair<std::string, int>> pairs;
    for (const FontScript& s : info.scripts)
        pairs.insert({s.name, s.charSet});
    EXPECT_EQ(pairs.size(), info.scripts.size());
    EXPECT_TRUE(pairs.count({"Western", ANSI_CHARSET}));
    EXPECT_TRUE(pairs.count({"Cyrillic", RUSSIAN_CHARSET}));
    EXPECT_TRUE(pairs.count({"Greek", GREEK_CHARSET}));
}

TEST_F(InstalledFonts, AFaceThatIsNotInstalledGivesNothing)
{
    FontEnumInfo info;
    LOGFONT lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    // With no font of this name the callbacks are not called, so the lists stay empty and
    // pixelsPerInch can be left unset.
    std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%s", "No Such Face 1234");
    ::EnumFontFamiliesEx(dc, &lf, EnumFontSizeProc, reinterpret_cast<LPARAM>(&info), 0);
    ::EnumFontFamiliesEx(dc, &lf, EnumFontScriptProc, reinterpret_cast<LPARAM>(&info), 0);
    EXPECT_TRUE(info.pointSizes.empty());
    EXPECT_TRUE(info.scripts.empty());
}

} // namespace
