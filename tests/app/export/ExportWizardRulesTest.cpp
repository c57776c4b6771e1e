/*
 * Checks the rules behind the choices in an export wizard: file formats, movie timing, Z planes,
 * output names and the tiling of stage positions. The tests call free functions with plain values
 * and compare the results with expectations written out by hand. Two groups belong together: the
 * multi-point names follow the replacement rules shown for SanitizePathPart, and the type that
 * DetectTiling proposes has the same meaning as the one BuildTileList takes. The Z offset test
 * changes a scale in g_settings and puts it back.
 */
#include "ExportWizardRules.h"

#include "ExportRounds.h"
#include "PathUtil.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <functional>

// The movie row, 5, needs more than one frame and a range other than one shot: one shot with 10
// frames lacks it, neighbours with 2 have it. A large page drops row 0, the 16-bit format.
TEST(ExportWizardRules, FormatListByRangeFramesAndPage)
{
    struct Case {
        int range, frames;
        bool large;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {kExportAll, 10, false, {0, 1, 2, 3, 4, 5}},    {kExportOneShot, 10, false, {0, 1, 2, 3, 4}},
        {kExportInputRange, 1, false, {0, 1, 2, 3, 4}}, {kExportNeighbors, 2, false, {0, 1, 2, 3, 4, 5}},
        {kExportAll, 10, true, {1, 2, 3, 4, 5}},        {kExportOneShot, 1, true, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "range " << c.range << ", frames " << c.frames << ", large " << c.large);
        EXPECT_EQ(ExportFormatIds(IsMovieAllowed(c.range, c.frames), c.large), c.ids);
    }
    // A remembered movie row that is not listed falls back to the first row.
    EXPECT_EQ(PreselectedFormat({0, 1, 2, 3, 4}, 5), 0);
    // The fallback is the first listed row, here 1, and not a fixed id: row 0 is missing from this
    // list.
    EXPECT_EQ(PreselectedFormat({1, 2, 3, 4, 5}, 0), 1);
    EXPECT_EQ(PreselectedFormat({0, 1, 2, 3, 4, 5}, 3), 3);
    EXPECT_EQ(std::string(FindExportFormat(4)->extension), "jpg");
    EXPECT_EQ(FindExportFormat(0)->greyBits, 16);
    EXPECT_EQ(FindExportFormat(6), nullptr);
}

TEST(ExportWizardRules, FrequencyOnlyForAllAndInputRange)
{
    // Indexed by the range code itself, so renumbering the codes means reordering this table.
    const bool offered[] = {true, false, false, false, true};
    for (int range = 0; range < 5; ++range) {
        SCOPED_TRACE(range);
        EXPECT_EQ(IsFrequencyOffered(range), offered[range]);
    }
}

TEST(ExportWizardRules, MovieTiming)
{
    // Frame rate given.
    struct RateCase {
        int frames, rate, total;
        const char* text;
    };
    // The total is the whole part of frames / rate, but at least 1 s: 100 / 3 gives 33, while 2 /
    // 60 and 0 / 5 give 0 and are raised to 1.
    const RateCase rates[] = {
        {100, 3, 33, "3"}, {100, 60, 1, "60"}, {2, 60, 1, "60"}, {100, 1, 100, "1"}, {0, 5, 1, "5"},
    };
    for (const RateCase& c : rates) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames at " << c.rate << " fps");
        const MovieTiming t = TimingFromRate(c.frames, c.rate);
        EXPECT_EQ(t.frameRate, c.rate);
        EXPECT_EQ(t.totalTime, c.total);
        EXPECT_EQ(t.rateText, c.text);
    }
    // Total time given: the stored rate is the integer quotient within 1..60, the text the exact one.
    struct TotalCase {
        int frames, total, rate;
        const char* text;
    };
    // For 100 frames in 1 s the stored rate stops at 60 while the text still says 100. For 100
    // frames in 200 s the quotient 0 is raised to 1 beside the text 0.5. Whole rates are written
    // without decimals.
    const TotalCase totals[] = {
        {100, 30, 3, "3.33"}, {100, 1, 60, "100"}, {100, 200, 1, "0.5"}, {10, 10, 1, "1"}, {120, 2, 60, "60"},
    };
    for (const TotalCase& c : totals) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames in " << c.total << " s");
        const MovieTiming t = TimingFromTotal(c.frames, c.total);
        EXPECT_EQ(t.totalTime, c.total);
        EXPECT_EQ(t.frameRate, c.rate);
        EXPECT_EQ(t.rateText, c.text);
    }
}

TEST(ExportWizardRules, OpeningTiming)
{
    struct Case {
        int frames, rate, time, inputTime, frequency;
        int wantInput, wantRate, wantTotal;
        bool wantFreqOn;
        int wantFreq;
    };
    // Total-time mode needs inputTime set and at least as many frames as seconds, so 100 frames in
    // 100 s still keep it. A remembered time of 0 counts as 1 s, and 100 frames then hit the top
    // rate of 60. A frequency below 2 opens switched off, with 2 proposed.
    const Case cases[] = {
        // Fewer frames than the remembered total: frame-rate mode.
        {40, 10, 60, 1, 1, 0, 10, 4, false, 2},   {100, 3, 30, 1, 4, 1, 3, 30, true, 4},
        {100, 3, 30, 0, 0, 0, 3, 33, false, 2},   {100, 5, 0, 1, 2, 1, 60, 1, true, 2},
        {100, 5, 100, 1, 1, 1, 1, 100, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, AVI_TIME " << c.time << ", input " << c.inputTime);
        const OpeningTiming o = OpenMovieTiming(c.frames, c.rate, c.time, c.inputTime, c.frequency);
        EXPECT_EQ(o.inputTime, c.wantInput);
        EXPECT_EQ(o.timing.frameRate, c.wantRate);
        EXPECT_EQ(o.timing.totalTime, c.wantTotal);
        EXPECT_EQ(o.frequencyOn, c.wantFreqOn);
        EXPECT_EQ(o.frequency, c.wantFreq);
    }
}

TEST(ExportWizardRules, ZPlanes)
{
    // Five entries 2 um apart, the focus the middle one.
    const ZStackOffsets stack{{-200, -100, 0, 100, 200}, 2};
    struct Case {
        bool save;
        int mode, from, to;
        std::vector<int> planes;
    };
    // Plane numbers count from 1, so the focus at index 2 is plane 3, the only one exported when
    // the stack is not saved. Mode 0 gives the single value 0 in place of plane numbers. In mode 1
    // both limits are included: -100..100 takes planes 2, 3 and 4.
    const Case cases[] = {
        {false, 1, -200, 200, {3}},      {true, 0, -200, 200, {0}}, {true, 1, -200, 200, {1, 2, 3, 4, 5}},
        {true, 1, -100, 100, {2, 3, 4}}, {true, 1, 0, 0, {3}},      {true, 1, 100, 200, {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "save " << c.save << ", mode " << c.mode << ", " << c.from << ".." << c.to);
        EXPECT_EQ(ExportPlanes(stack, c.save, c.mode, c.from, c.to), c.planes);
    }
}

TEST(ExportWizardRules, ZOffsetTexts)
{
    // The scale is shared by the whole test program, so the old value is kept for the last line.
    // EXPECT goes on after a failure and still reaches that line; a failing ASSERT would skip it.
    const double rate = g_settings->RATE_Z;
    g_settings.Change([](AppSettings& s) { s.RATE_Z = 0.01; });
    // Zero gets one decimal and no sign; other values get two decimals and a sign, so 150 steps of
    // 0.01 read +1.50.
    EXPECT_EQ(ZOffsetText(0), "0.0");
    EXPECT_EQ(ZOffsetText(150), "+1.50");
    EXPECT_EQ(ZOffsetText(-25), "-0.25");
    g_settings.Change([rate](AppSettings& s) { s.RATE_Z = rate; });
}

// Separators and control characters become one underscore each. A name that is just "." or ".."
// becomes a single underscore, since these stand for directories; dots in a longer name stay, as
// in "..a".
TEST(ExportWizardRules, NamesFromFilesStayOnePathPart)
{
    const std::pair<const char*, const char*> cases[] = {
        {"GFP", "GFP"},  {"a/b", "a_b"}, {"a\\b", "a_b"}, {"..", "_"},          {".", "_"},
        {"x\ny", "x_y"}, {"..a", "..a"}, {"\t", "_"},     {"../etc", ".._etc"}, {"Fluo 1", "Fluo 1"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(SanitizePathPart(in), out);
    }
}

// The number in a name is the channel's place among the chosen ones, not its position: the third
// channel alone is ch1. Names of channels and tables that are not chosen stay empty.
TEST(ExportWizardRules, SingleExportNamesNumberTheChosenChannels)
{
    struct Case {
        bool channels[4];
        const char* names[4];
    };
    const Case cases[] = {
        {{true, true, true, true}, {"exp1_ch1", "exp1_ch2", "exp1_ch3", "exp1_ch4"}},
        {{false, false, true, false}, {"", "", "exp1_ch1", ""}},
        {{true, false, true, true}, {"exp1_ch1", "", "exp1_ch2", "exp1_ch3"}},
    };
    for (const Case& c : cases) {
        const SingleExportNames names = DefaultSingleExportNames("exp1", c.channels, true, false, true);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(names.channel[i], c.names[i]);
        }
        EXPECT_EQ(names.timeLapseLog, "exp1_timelapse");
        EXPECT_EQ(names.intensity, "");
        EXPECT_EQ(names.marks, "exp1_mark");
    }
    // The Part's example: two planes, TIFF.
    EXPECT_EQ(BuildNumberedFileName("exp1_ch1", 1, 1, false) + ".tif", "exp1_ch1_Z1_00001.tif");
    // A movie holds its frames in one file, so its name carries the plane but no round number.
    EXPECT_EQ(BuildNumberedFileName("exp1_ch2", 1, 0, true) + ".avi", "exp1_ch2_Z1.avi");
}

// An empty message means the names are accepted. Channel and table names are compared with each
// other, not just within their own group.
TEST(ExportWizardRules, SingleExportNameRefusals)
{
    // Channels 3 and 4 are not chosen, so the "a" given to channel 3 in one case does not clash
    // with channel 1.
    const bool all[4] = {true, true, false, false};
    SingleExportNames base;
    base.channel[0] = "a";
    base.channel[1] = "b";
    base.timeLapseLog = "log";
    base.marks = "mark";
    base.intensity = "int";
    struct Case {
        const char* what;
        std::function<void(SingleExportNames&)> edit;
        // Saved as a picture, the intensity graph may share the log's name; saved as csv it may
        // not.
        bool intensityAsImage;
        const char* message;
    };
    const Case cases[] = {
        {"distinct", [](SingleExportNames&) {}, false, ""},
        {"empty channel", [](SingleExportNames& n) { n.channel[1].clear(); }, false, "Filename is null."},
        {"empty table", [](SingleExportNames& n) { n.marks.clear(); }, false, "Filename is null."},
        {"unchosen channel ignored", [](SingleExportNames& n) { n.channel[2] = "a"; }, false, ""},
        {"two channels", [](SingleExportNames& n) { n.channel[1] = "a"; }, false, "Filename is same."},
        {"log and marks", [](SingleExportNames& n) { n.marks = "log"; }, false, "Filename is same."},
        {"csv intensity and log", [](SingleExportNames& n) { n.intensity = "log"; }, false, "Filename is same."},
        {"graph picture and log", [](SingleExportNames& n) { n.intensity = "log"; }, true, ""},
        {"null before same", [](SingleExportNames& n) { n.channel[1] = "a", n.intensity.clear(); }, false,
         "Filename is null."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case edits a fresh copy, so no edit reaches the next one. The "null before same"
        // case breaks both rules at once and fixes which message wins.
        SingleExportNames names = base;
        c.edit(names);
        EXPECT_EQ(CheckSingleExportNames(names, all, true, true, true, c.intensityAsImage), c.message);
    }
}

TEST(ExportWizardRules, ChannelsOfASelectionCode)
{
    struct Case {
        int code;
        bool ph, fl1, fl2;
    };
    // The codes are not bit masks: 3 is binary 11 but shows the third channel alone, and 4 shows
    // the first two. Different codes can show the same channels, as 6 and 8 do.
    const Case cases[] = {{1, true, false, false}, {2, false, true, false}, {3, false, false, true},
                          {4, true, true, false},  {6, false, true, true},  {7, true, true, true},
                          {8, false, true, true},  {10, true, true, true},  {12, false, true, true},
                          {16, true, true, true},  {20, false, true, true}, {23, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SelectionCodeShows(c.code, 1), c.ph);
        EXPECT_EQ(SelectionCodeShows(c.code, 2), c.fl1);
        EXPECT_EQ(SelectionCodeShows(c.code, 3), c.fl2);
    }
}

TEST(ExportWizardRules, MultiPointNamesStayInTheFolder)
{
    // The folder comes back with its closing slash, the form MultiExportFile takes. In the file
    // names, a plane of 0 leaves out the Z part, a number of 0 leaves out the digits, and an empty
    // channel name becomes Mch.
    EXPECT_EQ(MultiExportPointFolder("/out/", "exp1", 2, "20x"), "/out/exp1_P2_20x/");
    EXPECT_EQ(MultiExportFile("/out/exp1_P2_20x/", MultiExportStem("exp1", 2, 0, "20x"), "Ph", 7, "tif"),
              "/out/exp1_P2_20x/exp1_P2_20x_Ph_00007.tif");
    EXPECT_EQ(MultiExportFile("/out/", MultiExportStem("exp1", 1, 3, "40x"), "", 0, "avi"),
              "/out/exp1_P1_Z3_40x_Mch.avi");
    // Names from the experiment file and the settings cannot lead out of the folder.
    const std::string file =
        MultiExportFile("/out/", MultiExportStem("../x", 1, 0, "../.."), "GFP/../../etc", 1, "png");
    // Each slash inside a name turns into an underscore, so the separators left are those of the
    // folder passed in, and the dots never form a path part of their own.
    EXPECT_EQ(file, "/out/.._x_P1_.._.._GFP_.._.._etc_00001.png");
    // The objective ".." shrinks to one underscore, which follows the underscore that joins the
    // parts; hence two in a row.
    EXPECT_EQ(MultiExportPointFolder("/out/", "e", 1, ".."), "/out/e_P1__/");
}

namespace {

// Points on a grid of fields 100 x 80 pulses: `rowStep` -1 goes to smaller Y, +1 to larger.
std::vector<StagePoint> Grid(int columns, int rows, int rowStep, bool serpentine, int before = 0)
{
    // These extra points lie far from the grid, and a target index equal to `before` is the grid's
    // first point.
    std::vector<StagePoint> points(static_cast<std::size_t>(before), StagePoint{-5000, 7000});
    for (int a = 0; a < rows; ++a)
        for (int x = 0; x < columns; ++x) {
            // On odd rows a serpentine runs backwards: with 3 columns, x = 0, 1, 2 gives columns
            // 2, 1, 0.
            const int b = serpentine && a % 2 ? columns - 1 - x : x;
            points.push_back({1000 + 100 * b, 2000 + rowStep * 80 * a});
        }
    return points;
}

} // namespace

// Types 1 and 2 step to smaller Y, 3 and 4 to larger Y; 2 and 4 are serpentine. A single row shows
// no direction between rows and is expected as type 2, the same type as in the last argument of
// DetectTiling.
TEST(ExportWizardRules, TilingProposedFromStagePositions)
{
    struct Case {
        const char* name;
        std::vector<StagePoint> points;
        int target;
        int columns, rows, type;
    };
    std::vector<StagePoint> offRow = Grid(3, 1, -1, false);
    // The shifted point ends the row, which leaves 2 columns.
    offRow[2].x += 30; // more than a tenth of a field off on average
    std::vector<StagePoint> slightly = Grid(3, 3, -1, false);
    // Index 3 is the first point of the second row. Fields are 80 high, so a tenth is 8 and a
    // shift of 7 is accepted.
    slightly[3].y += 7; // within a tenth
    const Case cases[] = {
        {"rows to smaller Y", Grid(3, 3, -1, false), 0, 3, 3, 1},
        {"serpentine", Grid(3, 3, -1, true), 0, 3, 3, 2},
        {"rows to larger Y", Grid(3, 3, +1, false), 0, 3, 3, 3},
        {"serpentine to larger Y", Grid(3, 3, +1, true), 0, 3, 3, 4},
        {"one point", Grid(1, 1, -1, false), 0, 1, 1, 2},
        {"next point off the row", offRow, 0, 2, 1, 2},
        {"within a tenth", slightly, 0, 3, 3, 1},
        {"target after other points", Grid(2, 3, -1, false, 2), 2, 2, 3, 1},
        {"a row of 20 is cut to 15 columns", Grid(20, 1, -1, false), 0, 15, 1, 2},
        {"25 rows are cut to 20", Grid(1, 25, -1, false), 0, 1, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The field size 100 x 80 must match the steps in Grid. No case expects 4 x 4, so handing
        // back the last argument unchanged would fail.
        const TilingProposal p = DetectTiling(c.points, c.target, 100, 80, {4, 4, 2});
        EXPECT_EQ(p.columns, c.columns);
        EXPECT_EQ(p.rows, c.rows);
        EXPECT_EQ(p.type, c.type);
        EXPECT_LE(p.columns, kMaxTileColumns);
        EXPECT_LE(p.rows, kMaxTileRows);
    }
}

TEST(ExportWizardRules, TileListsInImageOrder)
{
    struct Case {
        int target, columns, rows, type;
        std::vector<int> tiles;
    };
    // Tiles are listed left to right from the top row of the image, each as a point index counted
    // from the target. In the first case the stage visits 4, 5, 6 and returns over the next row as
    // 7, 8, 9, so that row reads 9, 8, 7. With types 3 and 4 the row visited last comes first,
    // because it has the largest Y.
    const Case cases[] = {
        {4, 3, 2, 2, {4, 5, 6, 9, 8, 7}}, {0, 3, 2, 1, {0, 1, 2, 3, 4, 5}}, {0, 3, 2, 3, {3, 4, 5, 0, 1, 2}},
        {0, 3, 2, 4, {5, 4, 3, 0, 1, 2}}, {0, 2, 3, 2, {0, 1, 3, 2, 4, 5}}, {7, 1, 1, 1, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << ", " << c.columns << " x " << c.rows);
        EXPECT_EQ(BuildTileList(c.target, c.columns, c.rows, c.type), c.tiles);
    }
}
