// The rules of a time-lapse plan: stream mode, total rounds, the bytes the remaining rounds need,
// the free space of the target folder and the warning built from them.
#include "PlanChecks.h"

#include "Settings.h"

#include "model/ExperimentDoc.h"
#include "win/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

CObCondition Condition(int resolution, int planes, int z = 1000, int step = 10)
{
    CObCondition c;
    c.resolution = resolution;
    c.pointZ = z;
    for (int i = 0; i < planes; ++i)
        c.zStack.Add(CZStackEntry(z - step * (planes / 2) + step * i));
    return c;
}

// A short form of a plan that Build turns into a document. The captured rounds and the camera
// model have defaults, so a case names them only when they matter.
struct PlanSpec {
    // Per point, its conditions as (resolution, planes).
    std::vector<std::vector<std::pair<int, int>>> points;
    // Per block, (rounds, stream seconds).
    std::vector<std::pair<int, int>> blocks;
    int captured = 0;
    int model = ModelKS3HNcC2;
};

void Build(CExperimentDoc& doc, const PlanSpec& spec)
{
    doc.ccdModel = spec.model;
    auto lists = doc.Lists();
    for (const auto& conditions : spec.points) {
        CPointInfo point;
        // The tones do not affect the byte count, so each condition gets default ones.
        for (const auto& [resolution, planes] : conditions)
            point.AddCondition(Condition(resolution, planes), TransformParam(), TransformParam());
        lists->points.Add(point);
    }
    for (const auto& [rounds, stream] : spec.blocks) {
        CTimeLapseSetting block;
        block.rounds = rounds;
        block.interval = 600;
        block.streamTime = stream;
        lists->timeLapseSettings.Add(block);
    }
    // Captured rounds are empty entries, since only their number counts against the schedule.
    for (int i = 0; i < spec.captured; ++i)
        lists->rounds.Add(CRoundInfo());
}

TEST(PlanRules, StreamModeTotalRoundsAndBytesNeeded)
{
    // The bytes are remaining rounds x planes x frame size: 10 x 5 x 4 x 966656 = 193331200, where
    // a frame at resolution 2 counts four times the unit. With 5 of 3 rounds captured the
    // remainder is 0, not negative. A stream plan counts frames as rounds: 3 x 5 s x 32 = 480. It
    // needs exactly one point with one condition and one plane, and stream time in the first
    // block.
    const struct {
        const char* name;
        PlanSpec spec;
        bool stream;
        int totalRounds;
        std::uint64_t bytes;
    } cases[] = {
        {"one point, resolution 2, five planes, 10 rounds", {{{{2, 5}}}, {{10, 0}}}, false, 10, 193331200u},
        {"the same on a camera with smaller frames",
         {{{{2, 5}}}, {{10, 0}}, 0, ModelRm4McC2},
         false,
         10,
         10u * 20u * 614400u},
        {"rounds already captured are not counted", {{{{0, 1}}}, {{10, 0}}, 4}, false, 10, 6u * 966656u},
        {"more captured than scheduled needs nothing", {{{{0, 1}}}, {{3, 0}}, 5}, false, 3, 0},
        {"stream: 3 rounds of 5 s at resolution 4", {{{{4, 1}}}, {{3, 5}}}, true, 480, 480u * 966656u},
        {"stream without points counts no frames", {{}, {{3, 5}}}, true, 0, 0},
        {"a second point ends the stream", {{{{4, 1}}, {{4, 1}}}, {{3, 5}}}, false, 3, 6u * 966656u},
        {"a second condition ends the stream", {{{{4, 1}, {0, 1}}}, {{3, 5}}}, false, 3, 6u * 966656u},
        {"planes end the stream", {{{{4, 3}}}, {{3, 5}}}, false, 3, 9u * 966656u},
        {"no stream time, no stream", {{{{4, 1}}}, {{3, 0}, {2, 5}}}, false, 5, 5u * 966656u},
        {"blocks add up", {{{{1, 1}}}, {{3, 0}, {4, 0}}}, false, 7, 7u * 966656u},
        {"no planes, no bytes", {{}, {{10, 0}}}, false, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CExperimentDoc doc;
        Build(doc, c.spec);
        {
            // The lists are held only for this check and released before the calls below use the
            // document.
            auto lists = doc.Lists();
            EXPECT_EQ(CExperimentDoc::IsStreamPlan(*lists), c.stream);
        }
        EXPECT_EQ(doc.GetTotalRounds(), c.totalRounds);
        EXPECT_EQ(ComputeBytesNeeded(doc), c.bytes);
    }
}

TEST(PlanRules, TotalTimeIsThePlanUntilTheRunHasEnded)
{
    CExperimentDoc doc;
    // Five rounds in all have four intervals between them: 4 x 600 s = 2400 s, which is 40
    // minutes.
    Build(doc, {{{{0, 1}}}, {{3, 0}, {2, 0}}});
    // Blocks of 600 s: the first block's first round starts at once.
    EXPECT_EQ(doc.GetTotalTimeText(), "0h 40m 00s");
    doc.timeTimelapseStart = 1000;
    doc.timeTimelapseFinish = 1000 + 3 * 3600 + 5;
    // The finished flag switches the text from the plan to the measured times: 3 x 3600 + 5 s is
    // 3h 00m 05s.
    doc.statusFinish = 1;
    EXPECT_EQ(doc.GetTotalTimeText(), "3h 00m 05s");
}

TEST(PlanRules, ChannelAndObjectiveCounts)
{
    CExperimentInfo info;
    EXPECT_EQ(info.CountChannels(), 0);
    info.usePh = 1;
    info.useFL2 = 1;
    info.useNosepieceM = 1;
    // Ph and FL2 make two channels. The objective is counted apart and must not raise this number.
    EXPECT_EQ(info.CountChannels(), 2);
    EXPECT_EQ(info.CountObjectives(), 1);
}

// Gives each test a real folder to measure. The process id in its name keeps test programs that
// run at the same time apart, and the folder is removed with its contents afterwards.
class FreeSpaceCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() / ("plan-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

TEST_F(FreeSpaceCheck, ATargetNotYetMadeIsReadFromItsNearestParent)
{
    ULARGE_INTEGER expected{};
    // Only the success of this call matters: it shows that the folder can be read at all. The
    // amount is not compared, since free space can change between two reads.
    ASSERT_TRUE(GetDiskFreeSpaceEx(root.string().c_str(), &expected, nullptr, nullptr));
    // Neither run nor day1 exists, so the search has to climb two levels to reach the root.
    const std::string target = (root / "run" / "day1").string();
    const FreeSpace free = ReadFreeSpace(target);
    EXPECT_TRUE(free.known);
    EXPECT_EQ(free.readFrom, root.string());
    EXPECT_GT(free.bytes, 0u);
    EXPECT_FALSE(std::filesystem::exists(target)) << "the check makes no folder";
}

TEST_F(FreeSpaceCheck, ShortageUnknownSpaceAndTheTargetFolderStays)
{
    CExperimentDoc doc;
    // This plan needs 193,331,200 bytes. The rows that expect no shortage therefore depend on the
    // temporary folder having at least that much free.
    Build(doc, {{{{2, 5}}}, {{10, 0}}});
    // A relative name whose folder does not exist leaves no parent in the path to read, so the
    // space stays unknown.
    const std::string missingRoot = "relative-folder-that-is-not-there";
    struct Case {
        const char* name;
        std::string target;
        bool known;
        bool shortage;
        bool unknown;
    };
    const Case cases[] = {
        {"a readable target", root.string(), true, false, false},
        {"a target below a readable parent", (root / "new").string(), true, false, false},
        {"no folder on the way can be read", missingRoot, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanCheck check = CheckPlan(doc, c.target);
        EXPECT_EQ(check.targetFolder, c.target);
        EXPECT_EQ(check.free.known, c.known);
        // Unknown space is reported by its own flag and must not count as a shortage, though
        // either one raises the warning.
        EXPECT_EQ(check.diskShortage, c.shortage);
        EXPECT_EQ(check.freeUnknown, c.unknown);
        EXPECT_EQ(check.HasWarning(), c.shortage || c.unknown);
    }
}

TEST(PlanRules, WarningText)
{
    // Filled by hand, so the text does not depend on the disk of the machine. The values are
    // chosen to show the formatting: 700 s becomes 0h 11m 40s, and the bytes get their thousands
    // separators.
    PlanCheck check;
    check.targetFolder = "/data/run";
    check.bytesNeeded = 193331200;
    check.free = {true, 1000, "/data"};
    check.diskShortage = true;
    check.shortestInterval = 600;
    check.roundSeconds = 700;
    check.intervalTooShort = true;
    EXPECT_EQ(FormatCheckMessage(check),
              "Empty space of disk shortage.\n"
              "    Necessary space : 193,331,200 bytes\n"
              "    Free space : 1,000 bytes\n"
              "    Target folder : /data/run\n\n"
              "The interval setting is too short.\n"
              "    Round at the short : 0h 10m 00s\n"
              "    Time of round : 0h 11m 40s\n");
    // Zero free bytes read from the disk are a shortage, not a failure to read.
    check.free = {true, 0, "/data"};
    // The interval part is switched off, so the message holds only the disk part.
    check.intervalTooShort = false;
    EXPECT_NE(FormatCheckMessage(check).find("    Free space : 0 bytes\n"), std::string::npos);
    check.diskShortage = false;
    check.freeUnknown = true;
    // With the space unknown the message has a different first line and leaves out the free space
    // line, so it shows no misleading 0 bytes.
    check.free = {};
    EXPECT_EQ(FormatCheckMessage(check),
              "Free space of the target folder cannot be read.\n"
              "    Necessary space : 193,331,200 bytes\n"
              "    Target folder : /data/run\n\n");
}

} // namespace
