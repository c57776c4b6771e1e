// Saving reuses the text of rounds saved before and formats without the document lock: the file
// must still be exactly what a save from scratch writes, whatever changed in between.
#include "ModelTestSupport.h"

#include "NameTables.h"
#include "Settings.h"
#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

using tevok::test::ReadFileText;
using tevok::test::SandboxDir;

namespace {

// Each name maps to one fixed file, so a second save under the same name replaces the first, and
// "run", "scratch" and "large" never touch each other. Creating the folder again on later calls
// does nothing.
std::string SavePath(const std::string& name)
{
    const std::string folder = SandboxDir() + "/save/";
    std::filesystem::create_directories(folder);
    return folder + name + ".cex";
}

// Returns the text read back from disk, not what the document holds in memory. A failed save is
// reported by EXPECT, which does not stop the test, so a text comparison may follow it.
std::string Save(CExperimentDoc& doc, const std::string& name, int withRounds = 1)
{
    const std::string path = SavePath(name);
    EXPECT_EQ(doc.SaveExperiment(path, withRounds), 1);
    return ReadFileText(path);
}

// The file a document that never saved before writes for the same records.
std::string FromScratch(const CExperimentDoc& doc, int withRounds = 1)
{
    // The comparison works on a copy, so it cannot change what the next save of doc starts from,
    // and its own file name leaves the file under test alone.
    CExperimentDoc fresh;
    fresh.CopyFrom(doc);
    return Save(fresh, "scratch", withRounds);
}

// The rich document with a few more rounds, every one saved once before the change.
void FillRun(CExperimentDoc& doc)
{
    // The appended rounds are copies of round 0 that differ in start time alone: 7200, 7800 and
    // 8400. The changes below index rounds up to 4, so the rich document must bring at least two
    // rounds of its own.
    FillRichDocument(doc);
    auto lists = doc.Lists();
    for (int r = 0; r < 3; ++r) {
        CRoundInfo round = lists->rounds[0];
        round.roundStartTime = 7200 + r * 600;
        lists->rounds.Add(round);
    }
}

// Indices count from 0 and are not checked here. The result refers into the lists, so the caller
// must keep its handle from Lists() while using it.
CRoundImage& Image(CExperimentLists& lists, int round, int point, int image)
{
    return lists.rounds[round].points[point].images[image];
}

// The objective table belongs to no document, and one case below leaves table 1 in place. The
// destructor puts table 0 back however the test ends.
struct ObjectiveTableGuard {
    ~ObjectiveTableGuard() { InitObjectiveTable(0); }
};

} // namespace

// Every case gets a new document that has been saved once, then changed, then saved again. The
// reused texts must give the same bytes as a copy that builds all of them.
TEST(ExperimentSave, FileEqualsAFreshSaveAfterEveryChangeToEarlierRecords)
{
    ObjectiveTableGuard objectives;
    using Change = std::function<void(CExperimentDoc&)>;
    // A change that needs the lists takes the handle itself and lets go of it when the lambda
    // returns, before the loop saves again.
    const struct {
        const char* name;
        Change change;
    } kChanges[] = {
        {"nothing", [](CExperimentDoc&) {}},
        {"blur-corrected image name",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             CRoundImage& image = Image(*l, 1, 0, 0);
             image.filename = d.GetBlurImageBaseName(1, image.condition);
         }},
        {"image saturated",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             Image(*l, 2, 1, 0).saturation = 1;
         }},
        {"image time",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             Image(*l, 0, 0, 1).time += 1;
         }},
        {"detailed gain below the written precision",
         [](CExperimentDoc& d) {
             // The value differs in memory but not in the digits written, so the file must match
             // whether the old text is kept or made again.
             auto l = d.Lists();
             Image(*l, 3, 0, 0).condition.detailedgain += 0.001;
         }},
        {"detailed gain",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             Image(*l, 3, 0, 0).condition.detailedgain = 2.5;
         }},
        {"detailed time dropped",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             Image(*l, 0, 1, 0).condition.detailedTime = 0;
         }},
        {"exposure, light, gain, resolution",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             CObCondition& c = Image(*l, 2, 0, 1).condition;
             c.expTime = 12;
             c.light = 2;
             c.gain = 3;
             c.resolution = 5;
         }},
        {"objective and channel",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             Image(*l, 4, 0, 0).condition.objective = 3;
             Image(*l, 4, 0, 0).condition.filter = 2;
         }},
        {"image Z",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             Image(*l, 2, 1, 0).condition.pointZ -= 5;
         }},
        {"Z-stack entry saturated",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             CObCondition& c = Image(*l, 0, 0, 0).condition;
             // The entry is added first and then addressed as the last one, so the case works for
             // an image with or without a stack.
             c.zStack.Add(CZStackEntry(c.pointZ + 10));
             c.zStack[c.zStack.GetSize() - 1].saturation = 1;
         }},
        {"Z-stack cut to one entry",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             Image(*l, 2, 0, 0).condition.zStack.SetSize(1);
         }},
        {"Z-stack values",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             CObCondition& c = Image(*l, 2, 0, 0).condition;
             c.zStack.Add(CZStackEntry(1));
             c.zStack.Add(CZStackEntry(2));
             c.zstack_registration = 4;
             c.zstack_focus = 5;
         }},
        {"round times and flags",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             l->rounds[1].roundStartTime += 30;
             l->rounds[1].roundScheduleTime += 30;
             l->rounds[2].roundSkip = !l->rounds[2].roundSkip;
             l->rounds[3].streamBlock = !l->rounds[3].streamBlock;
         }},
        {"round point position, dish and execute flag",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             CRoundPoint& rp = l->rounds[0].points[1];
             rp.pointX += 1;
             rp.pointDish = 3;
             rp.pointExec = 0;
         }},
        {"image added and removed",
         [](CExperimentDoc& d) {
             // One round grows and another loses its first image, so in the second the remaining
             // images move down by one index.
             auto l = d.Lists();
             l->rounds[1].points[0].images.Add(Image(*l, 0, 0, 0));
             l->rounds[3].points[0].images.RemoveAt(0);
         }},
        {"point removed from a round",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             l->rounds[2].points.RemoveAt(0);
         }},
        {"round removed in the middle",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             // Old round 2 becomes round 1 and so on. Text kept by index alone would now belong to
             // the wrong round.
             l->rounds.RemoveAt(1);
         }},
        {"round appended",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             // The argument is an element of the list that grows, and the lists handle is held
             // during the call.
             d.AppendRound(l->rounds[1]);
         }},
        {"rounds swapped",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             std::swap(l->rounds[0], l->rounds[4]);
         }},
        {"new run", [](CExperimentDoc& d) { d.StartNewTimeLapse(); }},
        {"document replaced by another of as many rounds",
         [](CExperimentDoc& d) {
             // The replacement has the same number of rounds and differs only in the first image
             // name of each, so comparing counts would not reveal the change.
             CExperimentDoc other;
             other.CopyFrom(d);
             {
                 // The inner scope gives up the handle on the other document before its content is
                 // taken.
                 auto otherLists = other.Lists();
                 for (CRoundInfo& round : otherLists->rounds)
                     round.points[0].images[0].filename += "x";
             }
             d.TakeFrom(other);
         }},
        {"marks and stimulations",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             CMarkInfo mark;
             mark.round = 2;
             mark.comment = "division";
             l->marks.Add(mark);
             l->marks[0].comment += " & more";
             l->stimulations.Add(CStimulationInfo());
         }},
        {"mix tones from an earlier round",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             l->points[0].mixTones[0].Histogram = 1;
             l->points[0].mixTones[0].HistogramLow = 17;
             l->points[0].mixRound[0] = 2;
         }},
        {"ratio means (not written)",
         [](CExperimentDoc& d) {
             auto l = d.Lists();
             Image(*l, 1, 0, 0).meanIntensity = 1234;
         }},
        {"status",
         [](CExperimentDoc& d) {
             d.currentRound = 5;
             d.statusBlurCorrection = 1;
         }},
        {"nosepiece kind", [](CExperimentDoc& d) { d.nosepieceType = 1; }},
        {"objectives of the connected nosepiece",
         [](CExperimentDoc& d) {
             // Saved with one table, then the microscope reports another.
             d.nosepieceType = 2;
             // The loop's first save ran before nosepieceType became 2, so this one makes the
             // texts for that type with table 0. The switch to table 1 then alters no field of the
             // document, yet the file must follow it.
             InitObjectiveTable(0);
             Save(d, "run");
             InitObjectiveTable(1);
         }},
    };
    for (const auto& c : kChanges) {
        SCOPED_TRACE(c.name);
        CExperimentDoc doc;
        FillRun(doc);
        Save(doc, "run");
        c.change(doc);
        EXPECT_EQ(Save(doc, "run"), FromScratch(doc));
        // The next save starts from the texts this one left.
        EXPECT_EQ(Save(doc, "run"), FromScratch(doc));
        // The same document is also saved with the other value of withRounds, right after two
        // saves with 1, so neither kind may leak into the other.
        EXPECT_EQ(Save(doc, "run", 0), FromScratch(doc, 0));
    }
}

// The hook runs inside the save at its stages, which lets the test act at a known moment instead
// of relying on timing.
TEST(ExperimentSave, TheLockIsFreeWhileTheTextIsMade)
{
    CExperimentDoc doc;
    FillRichDocument(doc);
    {
        auto lists = doc.Lists();
        // Adds 200 rounds, each with 30 more copies of the first point, so that the save has a lot
        // of text to deal with.
        for (int r = 0; r < 200; ++r) {
            CRoundInfo round = lists->rounds[0];
            for (int p = 0; p < 30; ++p)
                round.points.Add(round.points[0]);
            lists->rounds.Add(round);
        }
    }
    Save(doc, "large");
    {
        // Made after the first save, so the next one has a changed record whose old text it may
        // not reuse.
        auto lists = doc.Lists();
        Image(*lists, 5, 0, 0).filename = "changed before";
    }
    // Taken before the save under test starts, so it holds "changed before" but nothing that the
    // hook does.
    const std::string before = FromScratch(doc);

    // While the save makes its text, other threads read, change an earlier round and append one.
    bool readerGotLock = false;
    bool stillLockedInside = true;
    doc.SetSaveHookForTest([&](CExperimentDoc::SaveStage stage) {
        // The attempt needs a thread of its own, because the question is whether threads other
        // than the saving one can get the lock. TryLists gives up instead of waiting, so the join
        // below cannot hang at the Locked stage.
        std::thread other([&] {
            auto lists = doc.TryLists();
            if (stage == CExperimentDoc::SaveStage::Locked) {
                stillLockedInside = !lists;
                return;
            }
            readerGotLock = static_cast<bool>(lists);
            if (!readerGotLock)
                return;
            Image(*lists, 3, 2, 0).filename = "changed during";
            doc.AppendRound(lists->rounds[1]);
        });
        // Joining inside the hook completes the change and the append before the save goes on.
        other.join();
    });
    const std::string during = Save(doc, "large");
    // The hook refers to locals and would repeat its changes, so it is removed before the last
    // save.
    doc.SetSaveHookForTest(nullptr);

    EXPECT_TRUE(stillLockedInside);
    ASSERT_TRUE(readerGotLock);
    // The running save must write the state it found under the lock, without the new name or the
    // appended round.
    EXPECT_EQ(during, before);
    // The next save must pick both up, so texts made from the older state may not count as current
    // for the round changed meanwhile.
    EXPECT_EQ(Save(doc, "large"), FromScratch(doc));
}

TEST(ExperimentSave, ASaveOnAnotherThreadDuringASaveWritesTheSameFile)
{
    CExperimentDoc doc;
    FillRun(doc);
    Save(doc, "first");
    {
        auto lists = doc.Lists();
        Image(*lists, 2, 0, 0).filename = "changed";
    }
    const std::string expected = FromScratch(doc);

    std::string second;
    bool started = false;
    doc.SetSaveHookForTest([&](CExperimentDoc::SaveStage stage) {
        // Only the Unlocked stage will do: at Locked the first save holds the lock, the thread
        // would wait for it in Lists(), and the join would wait for the thread. The flag keeps a
        // hook call from the second save from starting a third.
        if (stage != CExperimentDoc::SaveStage::Unlocked || started)
            return;
        started = true;
        // The caller of the second save holds the document lock, as a panel may.
        std::thread other([&] {
            // The handle stays held through the whole second save, so saving must work on a thread
            // that already has the lock.
            auto lists = doc.Lists();
            second = Save(doc, "second");
        });
        other.join();
    });
    const std::string first = Save(doc, "first");
    doc.SetSaveHookForTest(nullptr);

    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    // A third save shows that the two overlapping ones left no wrong text behind for later use.
    EXPECT_EQ(Save(doc, "first"), expected);
}
