/*
 * Checks how SelectExportRounds turns an experiment document and an ExportRoundRequest into one
 * flag per round and a count of the flagged rounds. The tests fill a CExperimentDoc in memory
 * through the handle from Lists(), then pass the document, a flag vector and a request to the
 * function. The larger tests run a table of cases, with SCOPED_TRACE naming the one that failed.
 * Flagged turns the flags back into indexes, so the expectations read as lists of zero-based
 * rounds.
 */
#include "ExportRounds.h"

#include "model/ExperimentDoc.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Round times are stored as seconds elapsed since this start, stimulation times as this start plus
// seconds. A large start makes a mix-up of the two visible.
constexpr std::int64_t kStart = 1'700'000'000;

// Rounds every 60 s from `firstElapsed`; every round has `points` executed points with an image
// of objective 1.
void AddRounds(CExperimentDoc& doc, int count, int points = 2, std::int32_t firstElapsed = 0)
{
    doc.timeTimelapseStart = kStart;
    auto lists = doc.Lists();
    for (int i = 0; i < count; ++i) {
        CRoundInfo round;
        round.roundStartTime = firstElapsed + 60 * i;
        for (int p = 0; p < points; ++p) {
            CRoundPoint point;
            CRoundImage image;
            image.condition.objective = 1;
            point.images.Add(image);
            round.points.Add(point);
        }
        lists->rounds.Add(round);
    }
}

// Any nonzero flag counts. The indexes come out ascending, so expected lists must be ascending
// too.
std::vector<int> Flagged(const std::vector<unsigned>& flags)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            out.push_back(static_cast<int>(i));
    return out;
}

// Both ends are included: Range(0, 5) holds six values. `to` must not be below `from - 1`, or the
// negative size turns into a huge unsigned one; an empty expectation is written as {} instead.
std::vector<int> Range(int from, int to)
{
    std::vector<int> out(static_cast<std::size_t>(to - from + 1));
    std::iota(out.begin(), out.end(), from);
    return out;
}

} // namespace

TEST(ExportRounds, EmptyDocumentLeavesFlagsUntouched)
{
    CExperimentDoc doc;
    // Two nonzero entries make a clear, a resize or a reset to 0 visible.
    std::vector<unsigned> flags{7, 7};
    EXPECT_EQ(SelectExportRounds(doc, flags, ExportRoundRequest{}), 0);
    EXPECT_EQ(flags, (std::vector<unsigned>{7, 7}));
}

// The document has rounds 0 to 19. currentRound is a zero-based index, while firstRound and
// lastRound count from 1; the cases fix that difference as well as the clipping at both ends.
TEST(ExportRounds, TimeRanges)
{
    struct Case {
        const char* name;
        ExportRoundRequest request;
        std::vector<int> expected;
    };
    auto req = [](int range) {
        ExportRoundRequest r;
        r.range = range;
        return r;
    };
    std::vector<Case> cases;
    {
        Case c{"all", req(kExportAll), Range(0, 19)};
        cases.push_back(c);
        // Each assignment replaces the whole case, so request fields set for the previous one do
        // not carry over.
        c = {"all thinned by 3", req(kExportAll), {0, 3, 6, 9, 12, 15, 18}};
        c.request.everyN = 3;
        cases.push_back(c);
        c = {"all with step 0 counts as 1", req(kExportAll), Range(0, 19)};
        c.request.everyN = 0;
        cases.push_back(c);
        c = {"one shot", req(kExportOneShot), {7}};
        c.request.currentRound = 7;
        cases.push_back(c);
        c = {"one shot, nothing shown", req(kExportOneShot), {}};
        c.request.currentRound = -1;
        cases.push_back(c);
        // Index 20 is one past the last round. It selects nothing; it is not pulled back to round
        // 19.
        c = {"one shot past the end", req(kExportOneShot), {}};
        c.request.currentRound = 20;
        cases.push_back(c);
        // neighbors keeps its default here, so the expected 0..5 also pins that default to five
        // rounds on each side.
        c = {"neighbours at the start", req(kExportNeighbors), Range(0, 5)};
        c.request.currentRound = 0;
        cases.push_back(c);
        c = {"neighbours at the end", req(kExportNeighbors), Range(17, 19)};
        c.request.currentRound = 19;
        c.request.neighbors = 2;
        cases.push_back(c);
        c = {"neighbours, nothing shown", req(kExportNeighbors), {}};
        c.request.currentRound = -1;
        cases.push_back(c);
        // Rounds 3..10 counted from 1 are indexes 2..9, and steps of 3 from index 2 give 2, 5, 8.
        // Thinning counted from round 0 would give 3, 6, 9.
        c = {"input range 3..10 by 3", req(kExportInputRange), {2, 5, 8}};
        c.request.firstRound = 3;
        c.request.lastRound = 10;
        c.request.everyN = 3;
        cases.push_back(c);
        c = {"input range 3..9 by 2 starts at its first round", req(kExportInputRange), {2, 4, 6, 8}};
        c.request.firstRound = 3;
        c.request.lastRound = 9;
        c.request.everyN = 2;
        cases.push_back(c);
        // The upper end is cut to the rounds present, leaving indexes 17..19, of which every
        // second one is 17 and 19.
        c = {"input range past the end", req(kExportInputRange), {17, 19}};
        c.request.firstRound = 18;
        c.request.lastRound = 40;
        c.request.everyN = 2;
        cases.push_back(c);
        c = {"input range reversed", req(kExportInputRange), {}};
        c.request.firstRound = 10;
        c.request.lastRound = 3;
        cases.push_back(c);
        c = {"unknown code", req(9), {}};
        cases.push_back(c);
    }

    CExperimentDoc doc;
    AddRounds(doc, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty for each case, so giving it one entry per round is left to the function.
        std::vector<unsigned> flags;
        const int n = SelectExportRounds(doc, flags, c.request);
        EXPECT_EQ(Flagged(flags), c.expected);
        EXPECT_EQ(n, static_cast<int>(c.expected.size()));
    }
}

// A mark or stimulation selects its round and the five on either side, clipped to the 30 rounds.
TEST(ExportRounds, MarksAndStimulations)
{
    struct Case {
        const char* name;
        // Round numbers counted from 1: marks 1 and 2 are indexes 0 and 1, whose spans 0..5 and
        // 0..6 join into 0..6.
        std::vector<int> marks;
        // Seconds after the experiment start.
        std::vector<std::int64_t> stimulations;
        std::int32_t firstElapsed;
        std::vector<int> expected;
    };
    // Rounds are 60 s apart, so 610 s is 10 s from round 10 and 50 s from round 11. At 630 s both
    // are 30 s away and the later one wins, giving 6..16. In the last case, raw round times would
    // favour round 9 at 585 s over round 10 at 645 s.
    const std::vector<Case> cases = {
        {"no marks, no stimulations", {}, {}, 0, {}},
        {"marks at rounds 1 and 2 join", {1, 2}, {}, 0, Range(0, 6)},
        {"mark at the last round is cut", {30}, {}, 0, Range(24, 29)},
        {"stimulation exactly on round 10", {}, {600}, 0, Range(5, 15)},
        {"stimulation nearer round 10", {}, {610}, 0, Range(5, 15)},
        {"stimulation midway goes to the later round", {}, {630}, 0, Range(6, 16)},
        {"stimulation after the last round takes it", {}, {99999}, 0, Range(24, 29)},
        // Counted from the first round's elapsed time: 600 s after the start is round 10 whatever
        // the first round's offset.
        {"first round not at 0", {}, {600}, 45, Range(5, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExperimentDoc doc;
        AddRounds(doc, 30, 1, c.firstElapsed);
        {
            // The handle goes out of scope before the document is read below.
            auto lists = doc.Lists();
            for (int m : c.marks) {
                CMarkInfo mark;
                mark.round = m;
                lists->marks.Add(mark);
            }
            for (std::int64_t s : c.stimulations) {
                CStimulationInfo stimulation;
                stimulation.time = kStart + s;
                lists->stimulations.Add(stimulation);
            }
        }
        ExportRoundRequest request;
        request.range = kExportMarks;
        std::vector<unsigned> flags;
        EXPECT_EQ(SelectExportRounds(doc, flags, request), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Flagged(flags), c.expected);
    }
}

TEST(ExportRounds, SkippedRoundIsNeverFlagged)
{
    CExperimentDoc doc;
    AddRounds(doc, 10);
    {
        auto lists = doc.Lists();
        lists->rounds[4].roundSkip = 1;
    }
    // Round 4 lies inside each of these ranges (0..9, 4 alone, 3..5), so only roundSkip can keep
    // its flag at 0.
    for (int range : {kExportAll, kExportOneShot, kExportNeighbors}) {
        SCOPED_TRACE(range);
        ExportRoundRequest request;
        request.range = range;
        request.currentRound = 4;
        request.neighbors = 1;
        std::vector<unsigned> flags;
        SelectExportRounds(doc, flags, request);
        // ASSERT ends the test on a wrong size, before flags[4] could read past the end.
        ASSERT_EQ(flags.size(), 10u);
        EXPECT_EQ(flags[4], 0u);
    }
}

TEST(ExportRounds, PointFilter)
{
    // Rounds 0..5; round 1: second point not executed; round 2: second point without objective 2
    // (objective 1 instead); round 3: only one point; round 4: first point not executed.
    CExperimentDoc doc;
    {
        auto lists = doc.Lists();
        for (int r = 0; r < 6; ++r) {
            CRoundInfo round;
            round.roundStartTime = 60 * r;
            const int points = r == 3 ? 1 : 2;
            for (int p = 0; p < points; ++p) {
                CRoundPoint point;
                CRoundImage image;
                image.condition.objective = (r == 2 && p == 1) ? 1 : 2;
                point.images.Add(image);
                if ((r == 1 && p == 1) || (r == 4 && p == 0))
                    point.pointExec = 0;
                round.points.Add(point);
            }
            lists->rounds.Add(round);
        }
    }
    const int both[] = {0, 1};
    const int second[] = {1};
    struct Case {
        const char* name;
        // 0 turns the filter off. With a list this is the number of entries, which are zero-based
        // indexes; without one it is a point number counted from 1, so 2 means index 1.
        int pointArg;
        const int* list;
        int objective;
        std::vector<int> expected;
    };
    // With both points and objective 2, rounds 1 to 4 each fail on one point. With objective 0
    // they pass, because one executed point among those listed is enough, even in round 3 with its
    // single point.
    const std::vector<Case> cases = {
        {"no filter", 0, nullptr, 2, Range(0, 5)},
        {"both points, objective 2", 2, both, 2, {0, 5}},
        {"both points, any objective: the first executed one decides", 2, both, 0, Range(0, 5)},
        {"point number 2 alone, objective 2", 2, nullptr, 2, {0, 4, 5}},
        {"second point in a list, objective 1", 1, second, 1, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRoundRequest request;
        request.pointArg = c.pointArg;
        request.pointList = c.list;
        request.objective = c.objective;
        std::vector<unsigned> flags;
        EXPECT_EQ(SelectExportRounds(doc, flags, request), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Flagged(flags), c.expected);
    }
}

TEST(ExportRounds, PointListIsCutTo99)
{
    // Every round has 99 points; a list of 120 whose entries past 99 name a missing point keeps
    // every round, because only the first 99 are tested.
    CExperimentDoc doc;
    AddRounds(doc, 3, 99);
    std::vector<int> list(120);
    std::iota(list.begin(), list.begin() + 99, 0);
    std::fill(list.begin() + 99, list.end(), 500);
    ExportRoundRequest request;
    request.pointArg = 120;
    // The request points into the vector, so the change to list[5] below reaches the second call
    // without setting this again. Resizing the vector in between could leave the pointer dangling.
    request.pointList = list.data();
    request.objective = 1;
    std::vector<unsigned> flags;
    EXPECT_EQ(SelectExportRounds(doc, flags, request), 3);

    list[5] = -1;
    EXPECT_EQ(SelectExportRounds(doc, flags, request), 0) << "a negative index qualifies no round";
}
