// The time strip: icon placement, the cursor text, the stimulation toggle, clicks on icons and the
// marks a document holds past the adding limit.
#include "ViewerFixture.h"

#include "TestSandbox.h"
#include "OutsideTools.h"
#include "res/ViewerResourceIds.h"

#include "model/XmlFileReader.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace viewertest;
using namespace viewer_strip;

namespace {

// The tests cover the strip's arithmetic first, then the mark tables between loading and storing,
// then a whole viewer over a built experiment. In the fixture, `Open` builds the document and
// opens the viewer on it, and `GoTo` sets the current round. The stimulation toggle works on that
// round and changes both the viewer's tables and the document's list, so tests look at both. Marks
// count rounds from 1 and the viewer counts from 0: `Mark(21)` lies on round 20.
TEST(TimeStrip, PlacesRoundsAndFormatsTheElapsedTime)
{
    struct Case {
        int round, count, x;
    };
    // Places start at x = 2 and run over 412 pixels: round 50 of 101 gives 2 + 50 * 412 / 100 =
    // 208, and the last round 414. With one round or none there is no distance to divide by, and
    // the place is 2.
    for (const Case& c :
         {Case{0, 1, 2}, Case{0, 0, 2}, Case{0, 101, 2}, Case{50, 101, 208}, Case{100, 101, 414}, Case{1, 2, 414}}) {
        SCOPED_TRACE(testing::Message() << c.round << " of " << c.count);
        EXPECT_EQ(RoundX(c.round, c.count), c.x);
    }
    EXPECT_EQ(FormatElapsed(3725), "1h 02m 05s");
    EXPECT_EQ(FormatElapsed(0), "0h 00m 00s");
    // RunX uses the same 412 pixels but places by time between the first and last start, not by
    // round number.
    EXPECT_EQ(RunX(50, 0, 100), 208);
    EXPECT_EQ(RunX(7, 7, 7), 2) << "equal first and last starts";
    const std::vector<std::int32_t> starts{0, 60, 120};
    // The result is the last round that has started: 119 s still belongs to round 1, a time past
    // the last start to the last round, and a time before the first start gives -1.
    EXPECT_EQ(RoundOfTime(starts, -1), -1);
    EXPECT_EQ(RoundOfTime(starts, 0), 0);
    EXPECT_EQ(RoundOfTime(starts, 119), 1);
    EXPECT_EQ(RoundOfTime(starts, 5000), 2);
}

TEST(TimeStrip, LoadAndStoreKeepEveryEntryWithAnIcon)
{
    CExperimentDoc doc;
    auto lists = doc.Lists();
    for (int i = 0; i < kMaxMarks + 1; ++i) {
        CMarkInfo m;
        m.round = i + 1;
        lists->marks.Add(m);
        CStimulationInfo s;
        s.time = i;
        lists->stimulations.Add(s);
    }
    CMarkTables tables;
    tables.Load(*lists);
    ASSERT_EQ(tables.marks.size(), static_cast<std::size_t>(kMaxMarks + 1));
    ASSERT_EQ(tables.stimulations.size(), static_cast<std::size_t>(kMaxMarks + 1));
    // No viewer places icons here, so the flags that Store goes by are set by hand.
    for (ViewerMark& m : tables.marks)
        m.lower = true;
    for (ViewerStimulation& s : tables.stimulations)
        s.icon = true;
    tables.marks[7].lower = false; // the one the user removed
    tables.stimulations[kMaxMarks].icon = false;
    tables.Store(*lists);
    ASSERT_EQ(lists->marks.GetSize(), kMaxMarks);
    // Entry 7 held round 8. Once it is dropped the later ones move up, so index 7 holds round 9
    // and the last round stands one index lower.
    EXPECT_EQ(lists->marks[7].round, 9);
    EXPECT_EQ(lists->marks[kMaxMarks - 1].round, kMaxMarks + 1);
    EXPECT_EQ(lists->stimulations.GetSize(), kMaxMarks);
}

class TimeStripHost : public testing::Test {
protected:
    void Open(int rounds, const std::vector<CMarkInfo>& marks = {}, int mode = kModeAcquired)
    {
        // Naming the experiment after the running test keeps the tests' experiments apart. The
        // save test also builds its file path from this name.
        spec.name = testing::UnitTest::GetInstance()->current_test_info()->name();
        spec.rounds = rounds;
        spec.framesFor = 1;
        BuildExperiment(doc, spec);
        // Stimulations are stored as absolute seconds, so a fixed start of the run makes the
        // stored times predictable.
        doc.timeTimelapseStart = 1000000;
        {
            auto lists = doc.Lists();
            for (const CMarkInfo& m : marks)
                lists->marks.Add(m);
        }
        host.Open(&doc, mode);
    }
    // SendMessage returns once the viewer has handled the request, so a test can check the new
    // round without a Flush.
    void GoTo(int round) { host.viewer->SendMessage(WM_TEVOK_GOTO_TIME, static_cast<WPARAM>(round), 0); }
    CMarkTables& Tables() { return host.viewer->m_markTables; }
    // Reads the document's list and not the viewer's tables, to show what has really been stored.
    std::vector<std::int64_t> StoredStimulationTimes()
    {
        std::vector<std::int64_t> times;
        auto lists = doc.Lists();
        for (int i = 0; i < lists->stimulations.GetSize(); ++i)
            times.push_back(lists->stimulations[i].time);
        return times;
    }

    // The viewer works on `doc`, so `host` is declared after it and is destroyed first.
    ExperimentSpec spec;
    CExperimentDoc doc;
    ViewerHost host;
};

CMarkInfo Mark(int round, const char* comment = "")
{
    CMarkInfo m;
    m.round = round;
    m.comment = comment;
    return m;
}

TEST_F(TimeStripHost, ToggleTwiceAddsAndRemovesTheStimulationAndTheMarksUpperIcon)
{
    Open(30, {Mark(21, "drug")});
    ASSERT_EQ(Tables().marks.size(), 1u);
    EXPECT_TRUE(Tables().marks[0].upper);
    GoTo(20);
    host.viewer->ToggleStimulationMark();
    ASSERT_EQ(Tables().stimulations.size(), 1u);
    EXPECT_FALSE(Tables().marks[0].upper) << "the stimulation takes the mark's place on the upper strip";
    EXPECT_TRUE(Tables().marks[0].lower);
    // Rounds are 60 s apart and the time is stored one second before round 20 starts: 1000000 +
    // 1200 - 1 = 1001199.
    EXPECT_EQ(StoredStimulationTimes(), (std::vector<std::int64_t>{1000000 + 20 * 60 - 1}));
    {
        auto lists = doc.Lists();
        EXPECT_EQ(lists->marks.GetSize(), 1) << "the mark stays stored";
    }
    // The current round has not changed, so this second call finds the stimulation just added and
    // takes it away.
    host.viewer->ToggleStimulationMark();
    EXPECT_TRUE(Tables().stimulations.empty());
    EXPECT_TRUE(StoredStimulationTimes().empty());
    EXPECT_TRUE(Tables().marks[0].upper);

    // A rebuild places the stored stimulation on its round again.
    host.viewer->ToggleStimulationMark();
    host.viewer->RebuildMarkIcons();
    ASSERT_EQ(Tables().stimulations.size(), 1u);
    // The stored time lies a second before the start of round 20, so by time alone it would fall
    // in round 19. The rebuild still has to give 20.
    EXPECT_EQ(Tables().stimulations[0].round, 20);
    EXPECT_EQ(Tables().stimulations[0].x, RoundX(20, 30));
    EXPECT_FALSE(Tables().marks[0].upper);
}

TEST_F(TimeStripHost, ClicksOnIconsGoToTheirRoundAndRightClickTargetsTheStimulationFirst)
{
    Open(30, {Mark(8, "washed"), Mark(21)});
    GoTo(20);
    host.viewer->ToggleStimulationMark();
    // Leaves round 20, so that the clicks below have to bring about each change of round.
    GoTo(0);
    CMarkStripWnd* upper = host.viewer->m_markStrips[0].get();
    CMarkStripWnd* lower = host.viewer->m_markStrips[1].get();
    ASSERT_TRUE(upper && lower);

    // With 30 rounds the icons stand at x = 101 and x = 286, and one pixel further right is still
    // on them. The click at 200 later on is clear of both.
    ui::test::Click(lower->m_hWnd, {RoundX(7, 30) + 1, 10});
    ui::test::Flush();
    EXPECT_EQ(host.viewer->m_currentRound, 7);
    ui::test::Click(upper->m_hWnd, {RoundX(20, 30) + 1, 10});
    ui::test::Flush();
    EXPECT_EQ(host.viewer->m_currentRound, 20);
    ui::test::Click(upper->m_hWnd, {200, 10});
    ui::test::Flush();
    EXPECT_EQ(host.viewer->m_currentRound, 20) << "a click beside every icon does nothing";
    ASSERT_TRUE(host.viewer->m_timeCursor);
    EXPECT_EQ(host.viewer->m_timeCursor->m_sliderPos, 20);

    std::vector<std::string> offered;
    // The chooser takes the place of the menu: it notes the items offered and returns 0 for no
    // choice, so nothing is edited or deleted. It captures `offered` by reference and has to be
    // removed before that goes out of scope.
    ui::SetPopupMenuChooser([&](const std::vector<ui::MenuChoiceItem>& items) -> UINT {
        for (const auto& item : items)
            offered.push_back(item.text);
        return 0;
    });
    ui::test::Click(upper->m_hWnd, {RoundX(20, 30), 10}, ui::test::Button::Right);
    ui::test::Flush();
    // These are indexes into the mark tables, with -1 for none. On the upper strip the stimulation
    // covers the second mark; on the lower strip that mark, index 1, is hit instead.
    EXPECT_EQ(host.viewer->m_menuStimulation, 0);
    EXPECT_EQ(host.viewer->m_menuMark, -1);
    EXPECT_EQ(offered, (std::vector<std::string>{"&Edit", "&Delete"}));
    ui::test::Click(lower->m_hWnd, {RoundX(20, 30), 10}, ui::test::Button::Right);
    ui::test::Flush();
    EXPECT_EQ(host.viewer->m_menuStimulation, -1);
    EXPECT_EQ(host.viewer->m_menuMark, 1);
    ui::SetPopupMenuChooser(nullptr);

    // Only the commented icon has a tooltip.
    ASSERT_NE(lower->ToolTip(), nullptr);
    EXPECT_EQ(lower->ToolTip()->GetToolCount(), 1);
    ASSERT_NE(upper->ToolTip(), nullptr);
    // The commented mark shows on both strips. The stimulation has no comment and adds no second
    // tooltip.
    EXPECT_EQ(upper->ToolTip()->GetToolCount(), 1);
}

TEST_F(TimeStripHost, CursorShowsTheElapsedTimeOnTheSideWithRoom)
{
    Open(101);
    GoTo(10);
    CTimeCursorWnd* cursor = host.viewer->m_timeCursor.get();
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->m_elapsedSeconds, 600);
    // The 100 steps between 101 rounds share 411 pixels.
    EXPECT_DOUBLE_EQ(cursor->m_pixelsPerRound, 4.11);
    CClientDC dc(cursor);
    // Near the start there is room to the right, so the text begins 15 pixels past the cursor.
    EXPECT_EQ(cursor->TextLeft(dc), cursor->CursorX() + 15);

    GoTo(90);
    // The pointer is fetched again, so the test does not depend on the same cursor window
    // surviving the move.
    cursor = host.viewer->m_timeCursor.get();
    CClientDC right(cursor);
    const std::string text = FormatElapsed(cursor->m_elapsedSeconds);
    EXPECT_EQ(text, "1h 30m 00s");
    // Late in the run the text has to end left of the cursor. Its width depends on the font, so it
    // is measured in the cursor window's own device context.
    EXPECT_LT(cursor->TextLeft(right) + right.GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx,
              cursor->CursorX());

    // One round: the cursor stays at 0.
    CExperimentDoc single;
    ExperimentSpec one;
    one.name = "CursorOneRound";
    one.rounds = 1;
    BuildExperiment(single, one);
    ViewerHost other;
    other.Open(&single);
    ASSERT_TRUE(other.viewer->m_timeCursor);
    EXPECT_EQ(other.viewer->m_timeCursor->CursorX(), 0);
    EXPECT_EQ(other.viewer->m_timeCursor->m_elapsedSeconds, 0);
}

// Every stored mark is kept, however many; a stimulation on the place of an earlier one goes.
TEST_F(TimeStripHost, MarksPastTheAddingLimitSurviveTheNextSave)
{
    std::vector<CMarkInfo> marks;
    // The run has only 30 rounds, so marks from round 31 on have no round to stand on. They have
    // to be kept as well.
    for (int i = 0; i < kMaxMarks + 1; ++i)
        marks.push_back(Mark(1 + i, i == kMaxMarks ? "last" : ""));
    {
        // These go in before `Open` builds the experiment on the same document, and the build has
        // to leave them in place.
        auto lists = doc.Lists();
        // 3000 stimulations at one place, then one of its own at round 5 (the 3001st).
        for (int i = 0; i < kMaxMarks; ++i) {
            CStimulationInfo s;
            s.time = 1000000 + 60 - 1;
            s.comment = "first place";
            lists->stimulations.Add(s);
        }
        CStimulationInfo s;
        s.time = 1000000 + 5 * 60 - 1;
        s.comment = "own place";
        lists->stimulations.Add(s);
    }
    Open(30, marks);
    EXPECT_EQ(Tables().marks.size(), static_cast<std::size_t>(kMaxMarks + 1));
    // The 3000 at 1000059 share the place of round 1 and shrink to the first of them. The one at
    // 1000299 stands alone on round 5, so two are left.
    ASSERT_EQ(Tables().stimulations.size(), 2u);
    EXPECT_EQ(Tables().stimulations[1].comment, "own place");
    EXPECT_EQ(Tables().stimulations[1].round, 5);

    GoTo(12);
    host.viewer->ToggleStimulationMark();
    // The limit does not stop this one, as it applies to the two stimulations left in the table
    // and not to the 3001 the document held at first.
    EXPECT_EQ(Tables().stimulations.size(), 3u);

    const std::string path = tevok::test::SandboxDir() + "/" + spec.name + "/saved.cex";
    ASSERT_EQ(doc.SaveExperiment(path, 1), 1);
    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    // xmllint returns 0 when it can parse the file as well-formed XML, which checks the output
    // apart from the program's own reader.
    EXPECT_EQ(std::system(("xmllint --noout --nonet '" + path + "'").c_str()), 0);
    // Loading into a fresh document makes sure that the checks below see only what the file holds.
    CExperimentDoc back;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(path, back, 1), 1);
    auto lists = back.Lists();
    ASSERT_EQ(lists->marks.GetSize(), kMaxMarks + 1);
    EXPECT_EQ(lists->marks[kMaxMarks].comment, "last");
    ASSERT_EQ(lists->stimulations.GetSize(), 3);
    EXPECT_EQ(lists->stimulations[0].comment, "first place");
    EXPECT_EQ(lists->stimulations[1].comment, "own place");
    EXPECT_EQ(lists->stimulations[2].time, 1000000 + 12 * 60 - 1);
}

TEST_F(TimeStripHost, ToggleRefusesAStimulationPastTheLimit)
{
    Open(30);
    // The viewer's table is filled directly and the document's list stays empty, so the last check
    // shows that a refused toggle stores nothing.
    for (int i = 0; i < kMaxMarks; ++i) {
        ViewerStimulation s;
        s.round = 0;
        s.x = 500 + i; // off the strip, so that no place is shared
        s.icon = true;
        Tables().stimulations.push_back(s);
    }
    GoTo(3);
    host.viewer->ToggleStimulationMark();
    EXPECT_EQ(Tables().stimulations.size(), static_cast<std::size_t>(kMaxMarks));
    EXPECT_TRUE(StoredStimulationTimes().empty());
}

TEST_F(TimeStripHost, InProcessPlacesStimulationsByTime)
{
    Open(5, {}, kModeInProcess);
    GoTo(2);
    host.viewer->ToggleStimulationMark();
    ASSERT_EQ(Tables().stimulations.size(), 1u);
    // Starts 0..240 s: round 2 is half-way.
    EXPECT_EQ(Tables().stimulations[0].x, 2 + 206);
    {
        // A round is added: the stimulation keeps its time and moves left.
        CRoundInfo round;
        round.roundStartTime = 480;
        auto lists = doc.Lists();
        lists->rounds.Add(round);
    }
    host.viewer->RebuildMarkIcons();
    ASSERT_EQ(Tables().stimulations.size(), 1u);
    // Round 2 still starts at 120 s but the run now ends at 480 s: 120 * 412 / 480 = 103. Placed
    // by round number it would stand at 2 + 2 * 412 / 5 = 166.
    EXPECT_EQ(Tables().stimulations[0].x, 2 + 103);
    EXPECT_EQ(Tables().stimulations[0].round, 2);
}

} // namespace
