// The viewer's "MR" button and the mark menu's commands on the panel, with the panels' real mark
// comment dialog run through the viewer's dialog seam; what they leave in the document.
#include "ViewerFixture.h"

#include "PanelHost.h"
#include "Settings.h"
#include "ViewerDialogRunner.h"

#include "OutsideTools.h"
#include "TestSandbox.h"

#include "model/XmlFileReader.h"
#include "res/ListResourceIds.h"
#include "res/ViewerResourceIds.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace viewertest;

namespace {

class ViewerMarks : public testing::Test {
protected:
    void SetUp() override
    {
        BuildExperiment(doc, {testing::UnitTest::GetInstance()->current_test_info()->name(), 1, 10, {{1, 2, 3}}, 0, 2});
        host.Open(&doc);
        V().m_pDialogs = &dialogs;
    }
    CImageViewerDlg& V() { return *host.viewer; }
    void Command(int id) { V().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    void GoTo(int round)
    {
        V().SendMessage(WM_TEVOK_GOTO_TIME, static_cast<WPARAM>(round), 0);
        ui::test::Flush();
    }
    // The document's user marks as (1-based round, comment).
    std::vector<std::pair<int, std::string>> DocMarks()
    {
        std::vector<std::pair<int, std::string>> out;
        auto lists = doc.Lists();
        for (int i = 0; i < lists->marks.GetSize(); ++i)
            out.emplace_back(lists->marks[i].round, lists->marks[i].comment);
        return out;
    }
    int DocStimulations()
    {
        auto lists = doc.Lists();
        return lists->stimulations.GetSize();
    }

    ViewerDialogRunner dialogs;
    CExperimentDoc doc;
    ViewerHost host;
};

TEST_F(ViewerMarks, MarkRegisterTwiceAtOneRoundAddsAndRemoves)
{
    GoTo(4);
    ASSERT_EQ(V().m_currentRound, 4);
    Command(IDC_MARK_REGISTER);
    EXPECT_EQ(DocMarks(), (std::vector<std::pair<int, std::string>>{{5, ""}}));
    ASSERT_EQ(V().m_markTables.marks.size(), 1u);
    EXPECT_TRUE(V().m_markTables.marks[0].upper && V().m_markTables.marks[0].lower);
    Command(IDC_MARK_REGISTER);
    EXPECT_TRUE(DocMarks().empty());
    EXPECT_TRUE(V().m_markTables.marks.empty());
}

TEST_F(ViewerMarks, AMarkOnAStimulationRoundGetsItsUpperIconBackWhenTheStimulationGoes)
{
    GoTo(3);
    Command(IDC_STIMULATE_MARK);
    ASSERT_EQ(DocStimulations(), 1);
    Command(IDC_MARK_REGISTER);
    ASSERT_EQ(V().m_markTables.marks.size(), 1u);
    EXPECT_FALSE(V().m_markTables.marks[0].upper) << "the stimulation holds the upper strip";
    EXPECT_TRUE(V().m_markTables.marks[0].lower);

    V().m_menuStimulation = 0;
    V().m_menuMark = -1;
    Command(32781);
    EXPECT_EQ(DocStimulations(), 0);
    ASSERT_EQ(V().m_markTables.marks.size(), 1u);
    EXPECT_TRUE(V().m_markTables.marks[0].upper);
    EXPECT_EQ(DocMarks().size(), 1u);

    V().m_menuMark = 0;
    Command(32781);
    EXPECT_TRUE(DocMarks().empty());
}

TEST_F(ViewerMarks, EditRunsTheCommentDialogAndStoresTheComment)
{
    GoTo(6);
    Command(IDC_MARK_REGISTER);
    ASSERT_EQ(V().m_markTables.marks.size(), 1u);
    V().m_menuMark = 0;
    V().m_menuStimulation = -1;
    std::string caption;
    panelstest::ActInModalLoop([&] {
        ui::test::Flush();
        CWnd* dlg = CWnd::GetActiveWindow();
        ASSERT_NE(dlg, nullptr);
        CString title;
        dlg->GetWindowText(title);
        caption = title;
        dlg->SetDlgItemText(IDC_COMMENT, "division");
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Command(32780);
    EXPECT_EQ(caption, "Mark Comment Input");
    EXPECT_EQ(DocMarks(), (std::vector<std::pair<int, std::string>>{{7, "division"}}));
    EXPECT_EQ(V().m_markTables.marks[0].comment, "division");
}

TEST_F(ViewerMarks, TheStimulationKeyCommandsChooseTheKey)
{
    const int saved = g_settings->KEY_STIMULATE;
    for (int k = 4; k >= 0; --k) {
        SCOPED_TRACE(k);
        Command(32774 + k);
        EXPECT_EQ(g_settings->KEY_STIMULATE, k);
    }
    g_settings.Change([saved](AppSettings& s) { s.KEY_STIMULATE = saved; });
}

// A file holding more marks and stimulations than the viewer may add: what the user keeps after
// "MR", a toggle and a comment edit is what the next save writes and the file gives back. The strip
// has 413 places, so of stimulations sharing a place only the first stays (the rest leave the
// document at the first showing); the file puts two on each round of its first half, which leaves
// the second half's places free for a new one.
TEST(ViewerMarksFile, EveryKeptMarkAndStimulationSurvivesSaveAndReload)
{
    constexpr int kRounds = viewer_strip::kMaxMarks + 1;
    constexpr std::int64_t kOrigin = 1700000000;
    const std::string name = "MarksRoundTrip";
    std::string path;
    {
        CExperimentDoc built;
        BuildExperiment(built, {name, 1, kRounds, {{1, 2, 3}}, 0, 1});
        built.timeTimelapseStart = kOrigin;
        {
            auto lists = built.Lists();
            for (int i = 0; i < kRounds; ++i) {
                CMarkInfo m;
                m.round = i + 1;
                m.comment = "mark " + std::to_string(i + 1);
                lists->marks.Add(m);
                // Round i / 2, one second before its start and ten seconds after it.
                CStimulationInfo s;
                s.time = kOrigin + (i / 2) * 60 - 1 + (i % 2) * 11;
                s.comment = "stim " + std::to_string(i);
                lists->stimulations.Add(s);
            }
        }
        path = built.info.filePath;
        ASSERT_EQ(built.SaveExperiment(path, 1), 1);
    }
    CExperimentDoc doc;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(path, doc, 1), 1);
    {
        auto lists = doc.Lists();
        ASSERT_EQ(lists->marks.GetSize(), kRounds);
        ASSERT_EQ(lists->stimulations.GetSize(), kRounds);
    }

    ViewerHost host;
    host.Open(&doc);
    ViewerDialogRunner dialogs;
    CImageViewerDlg& v = *host.viewer;
    v.m_pDialogs = &dialogs;
    ASSERT_EQ(v.m_roundCount, kRounds);
    ASSERT_EQ(v.m_markTables.marks.size(), static_cast<std::size_t>(kRounds));

    // What the first showing keeps: the first stimulation of each place.
    std::vector<std::pair<std::int64_t, std::string>> stimulations;
    std::set<int> places;
    for (int i = 0; i < kRounds; ++i)
        if (places.insert(viewer_strip::RoundX(i / 2, kRounds)).second)
            stimulations.emplace_back(kOrigin + (i / 2) * 60 - 1 + (i % 2) * 11, "stim " + std::to_string(i));
    ASSERT_EQ(v.m_markTables.stimulations.size(), stimulations.size());

    auto command = [&](int id) { v.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    auto goTo = [&](int round) {
        v.SendMessage(WM_TEVOK_GOTO_TIME, static_cast<WPARAM>(round), 0);
        ASSERT_EQ(v.m_currentRound, round);
    };
    // "MR" on round 11's mark removes it; a second "MR" there would add one, which 3000 marks refuse.
    goTo(10);
    command(IDC_MARK_REGISTER);
    command(IDC_MARK_REGISTER);
    // A stimulation toggled off (the first, round 0) and one toggled on past the file's stimulations.
    goTo(0);
    command(IDC_STIMULATE_MARK);
    stimulations.erase(stimulations.begin());
    goTo(2500);
    command(IDC_STIMULATE_MARK);
    stimulations.emplace_back(kOrigin + 2500 * 60 - 1, "");
    // The comment of round 21's mark, edited through the real dialog.
    v.m_menuMark = -1;
    for (std::size_t k = 0; k < v.m_markTables.marks.size(); ++k)
        if (v.m_markTables.marks[k].round == 20)
            v.m_menuMark = static_cast<int>(k);
    ASSERT_GE(v.m_menuMark, 0);
    v.m_menuStimulation = -1;
    panelstest::ActInModalLoop([&] {
        ui::test::Flush();
        CWnd* dlg = CWnd::GetActiveWindow();
        ASSERT_NE(dlg, nullptr);
        dlg->SetDlgItemText(IDC_COMMENT, "division");
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    command(32780);

    const std::string saved = tevok::test::SandboxDir() + "/" + name + "/saved.cex";
    ASSERT_EQ(doc.SaveExperiment(saved, 1), 1);
    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    EXPECT_EQ(std::system(("xmllint --noout --nonet '" + saved + "'").c_str()), 0);
    CExperimentDoc back;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(saved, back, 1), 1);
    auto lists = back.Lists();
    std::vector<std::pair<int, std::string>> expectedMarks;
    for (int round = 1; round <= kRounds; ++round)
        if (round != 11)
            expectedMarks.emplace_back(round, round == 21 ? "division" : "mark " + std::to_string(round));
    std::vector<std::pair<int, std::string>> marks;
    for (int i = 0; i < lists->marks.GetSize(); ++i)
        marks.emplace_back(lists->marks[i].round, lists->marks[i].comment);
    EXPECT_EQ(marks, expectedMarks);
    std::vector<std::pair<std::int64_t, std::string>> readStimulations;
    for (int i = 0; i < lists->stimulations.GetSize(); ++i)
        readStimulations.emplace_back(lists->stimulations[i].time, lists->stimulations[i].comment);
    EXPECT_EQ(readStimulations, stimulations);
}

} // namespace
