// The viewer's "MR" button and the mark menu's commands on the panel, with the panels' real mark
// comment dialog run through the viewer's dialog seam; what they leave in the document.
#include "ViewerFixture.h"

#include "PanelHost.h"
#include "Settings.h"
#include "ViewerDialogRunner.h"

#include "res/ListResourceIds.h"
#include "res/ViewerResourceIds.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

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

} // namespace
