/*
 * Checks the display filter's pixel work as plain functions, with no filter graph around it.
 * Settings become three lookup tables, one per colour channel; a crop calculation gives the first
 * input row to use; the frame transform then turns 8-bit levels into padded blue-green-red rows,
 * through the tables or as plain grey; and a box can be painted onto such an output frame. The
 * tests share no state. Several buffers are longer than the size passed on, or start with a marker
 * value, so that misplaced writes show up.
 */
#include "MonoTransform.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

Rgb Entry(const MonoTables& t, int level) { return {t.red[level], t.green[level], t.blue[level]}; }

struct TableCase {
    const char* name;
    MonoSettings settings;
    std::vector<std::pair<int, Rgb>> expected; // level -> colour
};

// Starts from the default settings, so a case names just what differs; what it leaves out, such as
// HistogramLow, keeps its default and still takes part in the result.
MonoSettings With(void (*change)(MonoSettings&))
{
    MonoSettings s;
    change(s);
    return s;
}

} // namespace

TEST(MonoTables, MapLevelsForEachSetting)
{
    const TableCase cases[] = {
        {"saturation in red",
         With([](MonoSettings& s) {
             s.Saturation = 1;
             s.SaturationThreshold = 200;
             s.SaturationColor = 0x0000FF;
         }),
         {{255, {255, 0, 0}}, {200, {200, 0, 0}}, {199, {199, 199, 199}}, {0, {0, 0, 0}}}},
        {"saturation in half red",
         With([](MonoSettings& s) {
             // Half red scales the level by 128 / 255: 200 gives 100.39, cut to 100.
             s.Saturation = 1;
             s.SaturationThreshold = 200;
             s.SaturationColor = 0x000080;
         }),
         {{200, {100, 0, 0}}, {199, {199, 199, 199}}}},
        {"histogram window 50..100 onto 0..255",
         With([](MonoSettings& s) {
             s.Histogram = 1;
             s.HistogramLow = 50;
             s.HistogramHigh = 100;
         }),
         {{10, {0, 0, 0}}, {50, {0, 0, 0}}, {75, {127, 127, 127}}, {100, {255, 255, 255}}, {200, {255, 255, 255}}}},
        {"histogram onto a narrow output range",
         With([](MonoSettings& s) {
             // With the default window 0..255, level 51 gives 100 + 51 * 50 / 255 = 110.
             s.Histogram = 1;
             s.HistogramMin = 100;
             s.HistogramMax = 150;
         }),
         {{0, {100, 100, 100}}, {255, {150, 150, 150}}, {51, {110, 110, 110}}}},
        {"empty histogram window is a step without dividing",
         With([](MonoSettings& s) {
             // Low and high are equal, so a slope would divide by zero. Levels up to 100 get the
             // minimum and those above it the maximum.
             s.Histogram = 1;
             s.HistogramLow = 100;
             s.HistogramHigh = 100;
             s.HistogramMin = 10;
             s.HistogramMax = 200;
         }),
         {{0, {10, 10, 10}}, {100, {10, 10, 10}}, {101, {200, 200, 200}}, {255, {200, 200, 200}}}},
        {"screening band chosen on the input level, tinted with the mapped level",
         With([](MonoSettings& s) {
             // Both ends of the band are included: 10 and 20 are blue, 9 and 21 are not. The level
             // is stretched by 255 / 100 first, so 10 gives 25.5, cut to 25.
             s.Screening = 1;
             s.ScreeningLow = 10;
             s.ScreeningHigh = 20;
             s.ScreeningColor = 0xFF0000;
             s.Histogram = 1;
             s.HistogramHigh = 100;
         }),
         {{9, {22, 22, 22}}, {10, {0, 0, 25}}, {15, {0, 0, 38}}, {20, {0, 0, 51}}, {21, {53, 53, 53}}}},
        {"saturation wins over screening",
         With([](MonoSettings& s) {
             // 120 meets both conditions and comes out red; 60 is below the threshold but in the
             // band, and comes out blue. Both colours are the defaults.
             s.Saturation = 1;
             s.SaturationThreshold = 100;
             s.Screening = 1;
             s.ScreeningLow = 50;
             s.ScreeningHigh = 150;
         }),
         {{120, {120, 0, 0}}, {60, {0, 0, 60}}}},
        {"pseudo colour ignores the marks",
         With([](MonoSettings& s) {
             // 150 is above the saturation threshold, yet comes out green, not red.
             s.Pseudo = 1;
             s.PseudoColor = 0x00FF00;
             s.Saturation = 1;
             s.SaturationThreshold = 100;
             s.Screening = 1;
         }),
         {{150, {0, 150, 0}}, {255, {0, 255, 0}}, {5, {0, 5, 0}}}},
        {"pseudo colour of the stretched level",
         With([](MonoSettings& s) {
             s.Pseudo = 1;
             s.PseudoColor = 0xFF00FF;
             s.Histogram = 1;
             s.HistogramLow = 50;
             s.HistogramHigh = 100;
         }),
         {{75, {127, 0, 127}}, {40, {0, 0, 0}}}},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MonoTables t = BuildMonoTables(c.settings);
        for (const auto& [level, colour] : c.expected) {
            SCOPED_TRACE(level);
            EXPECT_EQ(Entry(t, level), colour);
        }
    }
}

TEST(MonoCrop, KeepsTheMiddleRows)
{
    struct Case {
        // An odd remainder goes to the bottom: 7 - 4 = 3 gives 1 row above and 2 below. A crop
        // that is zero, negative or not smaller than the height removes nothing.
        LONG height, crop, top, bottom;
    } cases[] = {
        {1200, 480, 360, 360}, {1200, 0, 0, 0}, {1200, 1200, 0, 0}, {1200, 1500, 0, 0}, {1200, -5, 0, 0}, {7, 4, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " rows cropped to " << c.crop);
        const MonoCrop crop = ComputeMonoCrop(c.height, c.crop);
        EXPECT_EQ(crop.top, c.top);
        EXPECT_EQ(crop.bottom, c.bottom);
    }
}

namespace {

// A frame of width 5 (output rows 15 bytes, padded to 16) and `rows` rows whose level is 10 x row + column.
std::vector<BYTE> RampFrame(LONG width, LONG rows)
{
    // Rows are packed without padding. Levels must stay below 256, and a width of 10 or less keeps
    // them distinct: row 2, column 3 holds 23.
    std::vector<BYTE> in(static_cast<std::size_t>(width * rows));
    for (LONG y = 0; y < rows; ++y)
        for (LONG x = 0; x < width; ++x)
            in[static_cast<std::size_t>(y * width + x)] = static_cast<BYTE>(10 * y + x);
    return in;
}

} // namespace

TEST(MonoTransform, GreyWhenNoSwitchIsOnWhateverTheTablesHold)
{
    MonoTables junk;
    // 7, 8 and 9 don't occur in the input, whose levels are 0..4, 10..14 and 20..24, so any use of
    // the tables would show.
    junk.red.fill(7);
    junk.green.fill(8);
    junk.blue.fill(9);
    const std::vector<BYTE> in = RampFrame(5, 3);
    // Filled with 0xAA so that a padding byte left unwritten is noticed. Five pixels take 15
    // bytes, rounded up to 16.
    std::vector<BYTE> out(16 * 3, 0xAA);
    TransformMonoFrame(in.data(), in.size(), out.data(), out.size(), 5, 3, 0, false, junk);
    for (LONG y = 0; y < 3; ++y) {
        for (LONG x = 0; x < 5; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(out[y * 16 + x * 3 + k], 10 * y + x) << "row " << y << " column " << x;
        EXPECT_EQ(out[y * 16 + 15], 0) << "row padding is cleared";
    }
}

TEST(MonoTransform, WritesBlueGreenRedFromTheCroppedRows)
{
    MonoSettings s;
    s.Pseudo = 1;
    s.PseudoColor = 0x0080FF; // red full, green half, blue none
    ASSERT_TRUE(s.UsesTables());
    const MonoTables tables = BuildMonoTables(s);
    const std::vector<BYTE> in = RampFrame(5, 6);
    const MonoCrop crop = ComputeMonoCrop(6, 2);
    ASSERT_EQ(crop.top, 2);
    std::vector<BYTE> out(16 * 2);
    TransformMonoFrame(in.data(), in.size(), out.data(), out.size(), 5, 2, crop.top, true, tables);
    for (LONG y = 0; y < 2; ++y) {
        for (LONG x = 0; x < 5; ++x) {
            const int level = 10 * (y + crop.top) + x;
            const BYTE* px = &out[y * 16 + x * 3];
            EXPECT_EQ(px[0], tables.blue[level]);
            EXPECT_EQ(px[1], tables.green[level]);
            EXPECT_EQ(px[2], tables.red[level]);
            // Checks against numbers worked out here, so the test doesn't rest on BuildMonoTables
            // alone. Row 1, column 3 reads level 33: red 33, green 33 * 128 / 255 = 16.56, cut to
            // 16.
            EXPECT_EQ(px[2], level);
            EXPECT_EQ(px[1], static_cast<int>(level * (128 / 255.0)));
        }
    }
}

TEST(MonoTransform, StopsAtTheEndOfAShortBuffer)
{
    const std::vector<BYTE> in = RampFrame(5, 2); // two of the four rows asked for
    // The 8 extra bytes are not part of the size passed on, which is 64, and must keep 0xAA.
    std::vector<BYTE> out(16 * 4 + 8, 0xAA);
    TransformMonoFrame(in.data(), in.size(), out.data(), 16 * 4, 5, 4, 0, false, MonoTables{});
    EXPECT_EQ(out[16 + 3], 11);
    EXPECT_EQ(out[2 * 16], 0) << "rows the input does not hold stay black";
    for (std::size_t i = 16 * 4; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xAA) << "byte " << i << " past the output";
}

namespace {

// The painted pixels of a frame, as (column, row).
std::set<std::pair<LONG, LONG>> BluePixels(const std::vector<BYTE>& out, LONG width, LONG rows)
{
    std::set<std::pair<LONG, LONG>> blue;
    const std::size_t stride = MonoOutputStride(width);
    for (LONG y = 0; y < rows; ++y)
        for (LONG x = 0; x < width; ++x) {
            // Blue comes first in memory. This finds box pixels because the frames drawn on start
            // out black.
            const BYTE* px = &out[y * stride + x * 3];
            if (px[0] == 255 && px[1] == 0 && px[2] == 0)
                blue.insert({x, y});
        }
    return blue;
}

} // namespace

TEST(MonoBox, PaintsATwoPixelOutline)
{
    const LONG width = 9, rows = 8;
    std::vector<BYTE> out(MonoOutputStride(width) * rows);
    // Variables, not literals, because DrawMonoBox writes the clamped edges back into them.
    LONG left = 1, top = 1, right = 7, bottom = 6;
    DrawMonoBox(out.data(), out.size(), width, rows, left, top, right, bottom);
    std::set<std::pair<LONG, LONG>> expected;
    // The edges are part of the box and the thickness grows inwards: rows 1, 2 and 5, 6 are full,
    // and rows 3 and 4 have columns 1, 2 and 6, 7, leaving columns 3 to 5 untouched.
    for (LONG x = 1; x <= 7; ++x)
        for (LONG y : {1, 2, 5, 6})
            expected.insert({x, y});
    for (LONG y = 3; y <= 4; ++y)
        for (LONG x : {1, 2, 6, 7})
            expected.insert({x, y});
    EXPECT_EQ(BluePixels(out, width, rows), expected);
}

TEST(MonoBox, EdgesAreClampedIntoTheFrameAndKept)
{
    // In a frame of 10 x 8 the largest edges are 9 and 7. Clamping can make both corners coincide,
    // as with (9, 7), and then nothing is painted. Edges in the wrong order are kept as they are,
    // not swapped.
    struct Case {
        const char* name;
        LONG left, top, right, bottom;
        LONG wantLeft, wantTop, wantRight, wantBottom;
        bool painted;
    } cases[] = {
        {"right and bottom beyond the frame", 2, 2, 800, 600, 2, 2, 9, 7, true},
        {"negative left and top", -50, -3, 5, 5, 0, 0, 5, 5, true},
        {"left and top beyond the frame", 400, 300, 800, 600, 9, 7, 9, 7, false},
        {"negative right and bottom", 0, 0, -4, -4, 0, 0, 0, 0, false},
        {"left past right", 6, 1, 3, 5, 6, 1, 3, 5, false},
    };
    const LONG width = 10, rows = 8;
    const std::size_t size = MonoOutputStride(width) * rows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> out(size + 64, 0);
        LONG left = c.left, top = c.top, right = c.right, bottom = c.bottom;
        DrawMonoBox(out.data(), size, width, rows, left, top, right, bottom);
        EXPECT_EQ(left, c.wantLeft);
        EXPECT_EQ(top, c.wantTop);
        EXPECT_EQ(right, c.wantRight);
        EXPECT_EQ(bottom, c.wantBottom);
        EXPECT_EQ(!BluePixels(out, width, rows).empty(), c.painted);
        for (std::size_t i = size; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0) << "byte " << i << " past the output";
        if (c.painted) {
            EXPECT_TRUE(BluePixels(out, width, rows).count({c.wantLeft, c.wantTop}));
            EXPECT_TRUE(BluePixels(out, width, rows).count({c.wantRight, c.wantBottom}));
        }
    }
}
