/*
 * Builds experiment documents in memory, has the CSV writers turn them into files in the test
 * sandbox, and compares the result with tables written out by hand. The files are read back
 * through Python's csv module, so quoting is judged by an independent parser and not by the code
 * that wrote it. Documents are filled through the object returned by Lists(), which goes out of
 * scope before a writer runs. The cases also fix what happens without data, with times outside the
 * recorded span, and with a folder that doesn't exist.
 */
#include "CsvTables.h"

#include "OutsideTools.h"
#include "TestSandbox.h"
#include "TimeGraphDlg.h"

#include "model/ExperimentDoc.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Table = std::vector<std::vector<std::string>>;

// A fixed start in seconds since the epoch. Expected times are formatted from it with Local, so
// the tests hold in any time zone.
constexpr std::int64_t kStart = 1'700'000'000;

// The files as python3's csv module reads them, in one run of it: a row per line with its fields
// apart by \x1f, a line of \x1e between files.
std::vector<Table> ReadCsvFiles(const std::vector<std::string>& paths)
{
    EXPECT_TRUE(tevok::test::NeedTool("python3"));
    // The script turns line breaks inside a field into the two characters \n, because the loop
    // below treats each output line as one row. The doubled backslashes leave the escapes for
    // Python to interpret.
    std::string command = "python3 -c 'import csv,sys\n"
                          "for name in sys.argv[1:]:\n"
                          "    for row in csv.reader(open(name, newline=\"\")):\n"
                          "        print(\"\\x1f\".join(row).replace(\"\\n\", \"\\\\n\"))\n"
                          "    print(\"\\x1e\")'";
    // Paths are put in single quotes for the shell, so they must not contain one.
    for (const std::string& path : paths)
        command += " '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<Table> tables;
    if (!pipe)
        return tables;
    std::string out;
    char buffer[4096];
    // A line longer than the buffer arrives in pieces; appending them to `out` joins it again
    // before it is split.
    while (std::fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    std::istringstream lines(out);
    std::string line;
    Table table;
    while (std::getline(lines, line)) {
        if (line == "\x1e") {
            tables.push_back(std::move(table));
            table.clear();
            continue;
        }
        std::vector<std::string> row;
        std::size_t from = 0;
        // Splits by hand so that empty fields survive: "a", two separators and "b" give three
        // fields, and a blank line gives one empty field.
        for (;;) {
            const std::size_t at = line.find('\x1f', from);
            row.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos)
                break;
            from = at + 1;
        }
        table.push_back(row);
    }
    EXPECT_EQ(tables.size(), paths.size()) << out;
    // Keeps indexing by path valid after a failed run: missing tables become empty ones and the
    // comparison fails instead of the access.
    tables.resize(paths.size());
    return tables;
}

Table ReadCsv(const std::string& path) { return ReadCsvFiles({path}).front(); }

// The local time as fourteen digits, year first, which is how the writers are expected to print
// it.
std::string Local(std::int64_t time)
{
    char text[32] = "";
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
    return text;
}

void AddRounds(CExperimentDoc& doc, int count, std::int32_t firstElapsed = 0)
{
    auto lists = doc.Lists();
    for (int i = 0; i < count; ++i) {
        CRoundInfo round;
        // Seconds after the time-lapse start, one round a minute: a count of 10 from 30 gives 30,
        // 90 and so on up to 570.
        round.roundStartTime = firstElapsed + 60 * i;
        lists->rounds.Add(round);
    }
}

std::string Path(const std::string& name) { return tevok::test::SandboxDir() + "/" + name; }

} // namespace

TEST(CsvTables, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    EXPECT_EQ(CsvField("plain text; ok"), "plain text; ok");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    // Quotes inside a quoted field are doubled. A semicolon or a space, as in the first line, is
    // no reason to quote.
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(CsvField("cr\r"), "\"cr\r\"");
}

TEST(CsvTables, TemperatureRows)
{
    // Both times are seconds after logging began. `samples` lists the indices of the samples
    // expected in the file.
    struct Case {
        const char* name;
        std::int64_t startAfterLogging;
        std::int64_t finishAfterLogging;
        std::vector<int> samples;
    };
    // Samples are a minute apart and the division is cut off: 179 s gives sample 2 and 299 s gives
    // sample 4. A finish of 10 s would give 0, before the start, so just the starting sample is
    // written. Indices past the end stop at 9, the last of the ten.
    const std::vector<Case> cases = {
        {"started 2 min 59 s after logging", 179, 299, {2, 3, 4}},
        {"finish before start: one row", 179, 10, {2}},
        {"finish past the samples is cut", 0, 99999, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"start past the samples: the last one", 99999, 99999, {9}},
    };
    const std::int64_t logging = kStart - 3600;
    std::vector<std::string> paths;
    std::vector<Table> expectedTables;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExperimentDoc doc;
        doc.timeLoggingStart = logging;
        doc.timeTimelapseStart = logging + c.startAfterLogging;
        doc.timeTimelapseFinish = logging + c.finishAfterLogging;
        {
            auto lists = doc.Lists();
            for (int k = 0; k < 10; ++k) {
                CTemperatureSample s;
                // Temperatures are in tenths of a degree: 372 is written as 37.2. Water at 0 and
                // outside at -5 must come out as blank fields.
                s.chamberA = 370 + k;
                s.water = k % 2 ? 0 : 365;
                s.outside = -5;
                s.chamberB = 371;
                s.stable = k % 2;
                s.timelapse = 1;
                lists->temperatureSamples.Add(s);
            }
        }
        const std::string path = Path("temperature" + std::to_string(paths.size()) + ".csv");
        ASSERT_TRUE(WriteTemperatureCsv(&doc, path));
        Table expected = {{"Time", "Chamber", "Water", "Outside", "Stable", "Timelapse"}};
        // Row k carries the time of its own sample, counted from the start of logging and not of
        // the time lapse. The seventh field, chamberB, has no heading, so data rows are one longer
        // than the header.
        for (int k : c.samples)
            expected.push_back({Local(logging + 60 * k), "37." + std::to_string(k), k % 2 ? "" : "36.5", "",
                                std::to_string(k % 2), "1", "37.1"});
        paths.push_back(path);
        expectedTables.push_back(expected);
        // Lines end in "\n" alone.
        EXPECT_EQ(tevok::test::ReadFileText(path).find('\r'), std::string::npos);
    }
    // All files are read in one go after the loop, which starts Python once instead of once per
    // case.
    const std::vector<Table> read = ReadCsvFiles(paths);
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(read[i], expectedTables[i]);
    }

    CExperimentDoc empty;
    const std::string none = Path("none.csv");
    // Nothing to write counts as success and leaves no file behind.
    EXPECT_TRUE(WriteTemperatureCsv(&empty, none));
    EXPECT_FALSE(std::filesystem::exists(none));
    CExperimentDoc one;
    {
        auto lists = one.Lists();
        // One sample is needed here; without it the writer would return true before it ever tried
        // the bad path.
        lists->temperatureSamples.Add(CTemperatureSample());
    }
    EXPECT_FALSE(WriteTemperatureCsv(&one, Path("missing/folder/t.csv")));
}

TEST(CsvTables, MarkRows)
{
    CExperimentDoc doc;
    doc.timeTimelapseStart = kStart;
    // Ten rounds, the first 30 s after the time-lapse start. The offset separates times counted
    // from the start from those counted from the first round.
    AddRounds(doc, 10, 30);
    {
        auto lists = doc.Lists();
        CMarkInfo mark;
        // Round numbers in marks count from 1, so round 3 began at 30 + 120 = 150 s.
        mark.round = 3;
        mark.comment = "Added drug, \"X\"";
        lists->marks.Add(mark);
        mark.round = 11; // past the rounds: left out
        mark.comment = "lost";
        lists->marks.Add(mark);
        mark.round = 1;
        mark.comment = "first";
        lists->marks.Add(mark);
        mark.round = 10;
        mark.comment = "last";
        lists->marks.Add(mark);
        CStimulationInfo stimulation;
        // Midway between rounds 6 and 7 (0-based), counted from the first round: the later one.
        stimulation.time = kStart + 390;
        stimulation.comment = "pulse";
        lists->stimulations.Add(stimulation);
        // Counted from the first round, 60 s is exactly where the second round begins, so "(2)" is
        // expected.
        stimulation.time = kStart + 60;
        stimulation.comment = "";
        lists->stimulations.Add(stimulation);
    }
    const std::string path = Path("marks.csv");
    ASSERT_TRUE(WriteMarkCsv(&doc, path));
    // User marks keep the order in which they were added, then the stimulations follow. A
    // stimulation's round is derived from its time and stands in parentheses.
    const Table expected = {
        {"Type", "Time", "Round", "Comment"},
        {"User", Local(kStart + 30 + 120), "3", "Added drug, \"X\""},
        {"User", Local(kStart + 30), "1", "first"},
        {"User", Local(kStart + 30 + 540), "10", "last"},
        {"Stimulation", Local(kStart + 390), "(8)", "pulse"},
        {"Stimulation", Local(kStart + 60), "(2)", ""},
    };

    // With no round to match, a stimulation is still written, with round "(0)".
    CExperimentDoc noRounds;
    noRounds.timeTimelapseStart = kStart;
    {
        auto lists = noRounds.Lists();
        CStimulationInfo stimulation;
        stimulation.time = kStart;
        lists->stimulations.Add(stimulation);
    }
    const std::string noRoundsPath = Path("marks-no-rounds.csv");
    ASSERT_TRUE(WriteMarkCsv(&noRounds, noRoundsPath));
    const std::vector<Table> read = ReadCsvFiles({path, noRoundsPath});
    EXPECT_EQ(read[0], expected);
    // Stops before the indexing below could run past a short table.
    ASSERT_GE(read[1].size(), 2u);
    ASSERT_GE(read[1][1].size(), 3u);
    EXPECT_EQ(read[1][1][2], "(0)");

    CExperimentDoc nothing;
    const std::string none = Path("nomarks.csv");
    EXPECT_TRUE(WriteMarkCsv(&nothing, none));
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(CsvTables, IntensityTableAndGraphPicture)
{
    ui::test::StartToolkit();
    CExperimentDoc doc;
    doc.timeTimelapseStart = kStart;
    // The first round starts at 100 s, yet the expected time column starts at 0: it counts from
    // the first round.
    AddRounds(doc, 4, 100);
    // The comma forces quoting in the column heading and again inside the ratio heading.
    doc.filterSettings.name[1] = "Fura,340";
    doc.filterSettings.name[2] = "YFP";
    // With direction 1 the heading names channel 2 over channel 1.
    doc.ratioDirection = 1;
    {
        auto lists = doc.Lists();
        for (int i = 0; i < 4; ++i) {
            CRatioValue v;
            v.fl1Mean = static_cast<std::uint16_t>(1000 + i);
            v.fl2Mean = static_cast<std::uint16_t>(60000 + i);
            // Deliberately not the quotient of the two means, so the column must show the stored
            // ratio, with six decimals.
            v.ratio = 1.25 + i;
            lists->ratioValues.Add(v);
        }
    }
    CTimeGraphDlg graph;
    graph.m_pDocument = &doc;
    const GraphRenderer render = [&](CxImage* image, int w, int h) { graph.RenderToImage(image, w, h); };

    const std::string csv = Path("intensity.csv");
    // An empty path switches that output off: here the picture, and further down the table.
    ASSERT_TRUE(WriteIntensityCsv(&doc, csv, "", render));
    const Table expected = {
        {"Time", "Fura,340", "YFP", "Ratio(YFP/Fura,340)"},
        {"0", "1000", "60000", "1.250000"},
        {"60", "1001", "60001", "2.250000"},
        {"120", "1002", "60002", "3.250000"},
        {"180", "1003", "60003", "4.250000"},
    };
    EXPECT_EQ(ReadCsv(csv), expected);

    const std::string jpeg = Path("graph.jpg");
    ASSERT_TRUE(WriteIntensityCsv(&doc, "", jpeg, render));
    ASSERT_TRUE(tevok::test::NeedTool("djpeg"));
    // Decoding with a separate program proves that the file is a readable JPEG. The first eleven
    // bytes hold the format mark P6 and the size, 800 by 200.
    const std::string command = "djpeg -pnm '" + jpeg + "' | head -c 15";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char header[32] = {};
    ASSERT_TRUE(pipe);
    const std::size_t n = std::fread(header, 1, sizeof header - 1, pipe.get());
    EXPECT_EQ(std::string(header, n).substr(0, 11), "P6\n800 200\n");

    EXPECT_FALSE(WriteIntensityCsv(&doc, "", Path("missing/graph.jpg"), render)) << "a failed save is reported";
    const std::string unwritten = Path("unwritten.jpg");
    // The table comes first and its failure ends the call, so the picture path must stay unused.
    EXPECT_FALSE(WriteIntensityCsv(&doc, Path("missing/i.csv"), unwritten, render));
    EXPECT_FALSE(std::filesystem::exists(unwritten)) << "no picture after a failed table";
}
