// The setting panel over its panes: tabs, the register state shown on the Z-stack line, and the
// disk check, which reads the target folder and never changes it.
#include "CellNamePaneDlg.h"
#include "MainWindowServices.h"
#include "OutsideTools.h"
#include "PathUtil.h"
#include "PanelHost.h"
#include "SettingPointListDlg.h"
#include "SettingTimeListDlg.h"
#include "TimeLapseSettingDlg.h"
#include "ZStackPaneDlg.h"

#include "Settings.h"

#include "model/ExperimentDoc.h"
#include "res/SetPanelResourceIds.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// The panel is declared last because it keeps pointers to the host's services and to the document;
// it is therefore destroyed first.
class SettingPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_settings is shared by the whole test program, so its values are kept here and put back
        // in TearDown; otherwise the next test would start with this one's folder.
        saved = *g_settings.Snapshot();
        // The process id keeps test programs running at the same time out of each other's folder.
        root = std::filesystem::temp_directory_path() / ("setting-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        g_settings.Change([&](AppSettings& s) {
            s.USE = 1;
            s.ADD = 0;
            s.RATE_Z = 0.05;
            s.STEP = 10;
            // This folder is deliberately not created, so the disk check has to look at its
            // parent, which exists.
            s.TIMELAPSE = (root / "not-yet-made").string();
        });
        {
            // One point with five planes, and one block of ten rounds 600 s apart. The expected
            // byte count and the list sizes in the tests depend on this plan. The braces end the
            // Lists() handle before the panel is built on the document.
            CPointInfo point;
            CObCondition condition;
            condition.resolution = 2;
            for (int z : {980, 990, 1000, 1010, 1020})
                condition.zStack.Add(CZStackEntry(z));
            point.AddCondition(condition, TransformParam(), TransformParam());
            CTimeLapseSetting block;
            block.rounds = 10;
            block.interval = 600;
            auto lists = doc.Lists();
            lists->points.Add(point);
            lists->timeLapseSettings.Add(block);
        }
        // Panel and services are tied together in both directions before Create, so that calls
        // made while the panes are being built find their partner.
        panel.m_pMainDlg = &host.services;
        panel.m_pDocument = &doc;
        host.services.settingPanel = &panel;
        ASSERT_TRUE(panel.Create(IDD_TIMELAPSE_SETTING, &host.main));
        panel.SetWindowPos(nullptr, 0, 0, 380, 300, SWP_NOZORDER);
        panel.ShowWindow(SW_SHOW);
        // The disk check has run by the end of SetUp: the first test reads LastCheck without
        // starting one.
        panel.OnShowPanel();
        ui::test::Flush();
    }
    void TearDown() override
    {
        // The window goes first, while its settings and folder still exist; only then are the
        // settings restored and the folder removed with the files saved in it.
        panel.DestroyWindow();
        g_settings.Replace(saved);
        std::filesystem::remove_all(root);
    }

    AppSettings saved;
    std::filesystem::path root;
    panelstest::PanelHost host;
    CExperimentDoc doc;
    TimeLapseSettingDlg panel;
};

// Sends only the notification of a click. It does not toggle a check box, so a test must set the
// check state beforehand, and it does not ask whether the button is enabled. The control must
// exist in the given dialog, since its pointer is used unchecked.
void ClickIn(CWnd& dialog, int id)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->m_hWnd));
}

TEST_F(SettingPanel, DiskCheckReadsTheParentOfATargetNotYetMadeAndKeepsTheFolder)
{
    const std::string target = g_settings->TIMELAPSE;
    // The plan has 5 planes x 10 rounds = 50 images. A change of planes or rounds in SetUp needs a
    // new figure here and in the comparison below.
    EXPECT_EQ(panel.LastCheck().bytesNeeded, 193331200u);
    EXPECT_TRUE(panel.LastCheck().free.known);
    // The target itself does not exist, so the space was read from the folder above it.
    EXPECT_EQ(panel.LastCheck().free.readFrom, root.string());
    // How much is free depends on the machine, so the warning is compared with the check's own
    // reading. It is due only when less is free than needed; exactly enough does not warn.
    EXPECT_EQ(panel.HasCheckWarning(), panel.LastCheck().free.bytes < 193331200u);
    EXPECT_EQ(g_settings->TIMELAPSE, target);

    // A folder whose space cannot be read is told, and stays the target.
    g_settings.Change([](AppSettings& s) { s.TIMELAPSE = "unreadable-relative-target"; });
    // Changing the setting does not start a check by itself, so the test calls it.
    panel.CheckDiskAndInterval();
    EXPECT_TRUE(panel.HasCheckWarning());
    EXPECT_TRUE(panel.GetDlgItem(IDC_WARNING_ICON)->IsWindowVisible());
    EXPECT_EQ(g_settings->TIMELAPSE, "unreadable-relative-target");
    ui::ScopedTestAnswerer answerer;
    // The answerer must be in place by now, because the icon's handler opens a message box.
    panel.OnWarningIcon();
    // An ASSERT, because the lines below index the first message. The reason and the folder must
    // both stand in this one message.
    ASSERT_EQ(answerer->MessageTexts().size(), 1u);
    EXPECT_NE(answerer->MessageTexts()[0].find("Free space of the target folder cannot be read."), std::string::npos);
    EXPECT_NE(answerer->MessageTexts()[0].find("unreadable-relative-target"), std::string::npos);
}

TEST_F(SettingPanel, TabsShowOnePaneAndTheRefusalReachesTheZStackLine)
{
    panel.SelectTab(3);
    EXPECT_TRUE(panel.ZStackPane()->IsWindowVisible());
    EXPECT_FALSE(panel.CellNamePane()->IsWindowVisible());
    panel.SelectTab(2);
    EXPECT_FALSE(panel.ZStackPane()->IsWindowVisible());
    EXPECT_TRUE(panel.CellNamePane()->IsWindowVisible());

    // The cell name pane is in front at this moment, so this also shows that the message reaches
    // the Z-stack pane while it is hidden.
    panel.EnableEditing(FALSE);
    EXPECT_EQ(panel.RegisterState(), 1);
    EXPECT_FALSE(panel.GetDlgItem(IDC_REGISTER)->IsWindowEnabled());
    CString line;
    panel.ZStackPane()->GetDlgItemText(IDC_ZSTACK_MESSAGE, line);
    EXPECT_EQ(line, "Impossible registration. Taking a picture just now.");
    panel.EnableEditing(TRUE);
    // State 0 is the one that allows registering; the other values the tests meet, 1 here and 4
    // for the planes, disable the button.
    EXPECT_EQ(panel.RegisterState(), 0);
    EXPECT_TRUE(panel.GetDlgItem(IDC_REGISTER)->IsWindowEnabled());
    panel.SelectTab(3);
    ui::test::Flush();
    EXPECT_TRUE(panelstest::SaveScreenshot(panel.m_hWnd, "setting-panel-zstack"));
    panel.SelectTab(2);
    ui::test::Flush();
    EXPECT_TRUE(panelstest::SaveScreenshot(panel.m_hWnd, "setting-panel-cell-name"));
}

TEST_F(SettingPanel, EachTabShowsExactlyItsPane)
{
    // The pane pointers are valid because SetUp has created the panel. Two rows have no screenshot
    // name: the test above already saves pictures of those panes.
    const struct {
        int tab;
        CWnd* pane;
        const char* screenshot;
    } tabs[] = {
        {0, panel.PointListPane(), "setting-panel-points"},
        {1, panel.TimeListPane(), "setting-panel-time"},
        {2, panel.CellNamePane(), nullptr},
        {3, panel.ZStackPane(), nullptr},
    };
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.tab);
        panel.SelectTab(t.tab);
        for (const auto& other : tabs) {
            // Every tab is checked against all four panes, so a pane left visible from the tab
            // before is caught. Comparing with FALSE turns the BOOL into a bool that can be
            // compared with the tab test.
            EXPECT_EQ(other.pane->IsWindowVisible() != FALSE, other.tab == t.tab) << other.tab;
        }
        ui::test::Flush();
        if (t.screenshot) {
            EXPECT_TRUE(panelstest::SaveScreenshot(panel.m_hWnd, t.screenshot));
        }
    }
    // The panes show the document's plan.
    EXPECT_EQ(panel.PointListPane()->GetList().GetItemCount(), 1);
    EXPECT_EQ(panel.TimeListPane()->GetList().GetItemCount(), 1);
}

// Without a microscope the Z drive's range is empty, so any plane around the focus leaves it.
TEST_F(SettingPanel, ZStackPaneChangesReachTheRegisterStateAndTheDiskCheck)
{
    ZStackPaneDlg& zstack = *panel.ZStackPane();
    ASSERT_EQ(panel.RegisterState(), 0);
    // The box is checked by hand first, since ClickIn sends only the notification and the handler
    // finds the state set here.
    zstack.CheckDlgButton(IDC_ZSTACK_ADD, BST_CHECKED);
    ClickIn(zstack, IDC_ZSTACK_ADD);
    // The added planes leave the empty Z range, which gives state 4 and blocks registering.
    // Unchecking below must bring back 0.
    EXPECT_EQ(panel.RegisterState(), 4);
    EXPECT_FALSE(panel.GetDlgItem(IDC_REGISTER)->IsWindowEnabled());
    zstack.CheckDlgButton(IDC_ZSTACK_ADD, BST_UNCHECKED);
    ClickIn(zstack, IDC_ZSTACK_ADD);
    EXPECT_EQ(panel.RegisterState(), 0);

    // The order of planes and channels changes the round time: the sequence buttons check again.
    g_settings.Change([](AppSettings& s) { s.TIMELAPSE = "unreadable-relative-target"; });
    // The icon must still be hidden here; otherwise its appearance below would not prove that the
    // sequence button started the check.
    ASSERT_FALSE(panel.GetDlgItem(IDC_WARNING_ICON)->IsWindowVisible())
        << "the plan needs 193 MB free in the temp folder";
    ui::ScopedTestAnswerer answerer;
    ClickIn(zstack, IDC_ZSTACK_SEQUENCE_CHFIRST);
    EXPECT_TRUE(panel.GetDlgItem(IDC_WARNING_ICON)->IsWindowVisible());
}

TEST_F(SettingPanel, ClearListAsksAndClearsOnlyTheListNamed)
{
    // The rows run in order on one document, each starting from what the one before left. That is
    // why the third row finds no points and asks nothing, and why the points stay at 0 from the
    // second row on.
    const struct {
        const char* name;
        WPARAM list;
        int answer;
        const char* question;
        int points, blocks;
    } rows[] = {
        {"points refused", 0, IDCANCEL, "Delete all points?", 1, 1}, {"points", 0, IDOK, "Delete all points?", 0, 1},
        {"points, none left: not asked", 0, IDOK, nullptr, 0, 1},    {"unknown list", 7, IDOK, nullptr, 0, 1},
        {"time refused", 1, IDCANCEL, "Delete all time?", 0, 1},     {"time", 1, IDOK, "Delete all time?", 0, 0},
    };
    ui::ScopedTestAnswerer answerer;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Messages of the row before must go. So must an answer it did not use: the two unasked
        // rows leave an IDOK that "time refused" must not receive.
        answerer->Clear();
        host.services.Clear();
        answerer->ScriptButton(row.answer);
        // The first parameter names the list: 0 the points, 1 the time blocks. Another value, here
        // 7, is ignored without a question.
        EXPECT_EQ(panel.SendMessage(WM_TEVOK_CLEAR_SETTING, row.list, 0), 0);
        EXPECT_EQ(answerer->MessageTexts(),
                  row.question ? std::vector<std::string>{row.question} : std::vector<std::string>{});
        {
            auto lists = doc.Lists();
            EXPECT_EQ(lists->points.GetSize(), row.points);
            EXPECT_EQ(lists->timeLapseSettings.GetSize(), row.blocks);
        }
        // An IDOK alone is not enough, because it is also scripted for rows where no question
        // comes.
        const bool cleared = row.question && row.answer == IDOK;
        const auto selections = host.services.CallsOf("SelectPoint");
        if (cleared) {
            ASSERT_FALSE(selections.empty());
            // Clearing either list takes the point selection away. Only the last call is compared,
            // since more than one may be made.
            EXPECT_EQ(selections.back().args, (std::vector<long long>{-1, FALSE}));
        } else {
            EXPECT_TRUE(selections.empty());
        }
        EXPECT_EQ(panel.PointListPane()->GetList().GetItemCount(), row.points);
        EXPECT_EQ(panel.TimeListPane()->GetList().GetItemCount(), row.blocks);
    }
    answerer->Clear();
}

TEST_F(SettingPanel, SelectPointMarksTheRowAndTheAnchorIsThePointPane)
{
    CListCtrl& list = panel.PointListPane()->GetList();
    // -1 is no row: it takes the mark from row 0 again.
    panel.SelectPoint(0);
    EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));
    panel.SelectPoint(-1);
    EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), 0u);

    // In the panel's client coordinates the frame's corner is at (7, 77), so 3 is added to each.
    // GetTopLeft answers in screen coordinates, hence the conversion.
    CPoint expected(10, 80); // the pane frame's corner plus (3, 3)
    panel.ClientToScreen(&expected);
    EXPECT_EQ(panel.GetTopLeft(), expected);
}

// The plan as the file keeps it: the points' places and planes, the blocks' intervals and rounds.
struct PlanSummary {
    std::vector<std::vector<int>> points;
    std::vector<std::vector<int>> blocks;
    bool operator==(const PlanSummary&) const = default;
};

// Reduces the plan to plain numbers, so that two states can be compared after the document's own
// lists have been replaced. What is left out here goes unnoticed by the tests that compare
// summaries.
PlanSummary Summary(CExperimentDoc& doc)
{
    PlanSummary summary;
    auto lists = doc.Lists();
    for (int i = 0; i < lists->points.GetSize(); ++i) {
        const CPointInfo& p = lists->points[i];
        // Five numbers for the point, then the planes of all its conditions one after another. The
        // point of SetUp gives 5 + 5 = 10 numbers.
        std::vector<int> row = {p.pointX, p.pointY, p.pointZ, p.pointDish, p.conditions.GetSize()};
        for (int c = 0; c < p.conditions.GetSize(); ++c)
            for (int k = 0; k < p.conditions[c].zStack.GetSize(); ++k)
                row.push_back(p.conditions[c].zStack[k].zstack);
        summary.points.push_back(row);
    }
    for (int i = 0; i < lists->timeLapseSettings.GetSize(); ++i) {
        const CTimeLapseSetting& b = lists->timeLapseSettings[i];
        summary.blocks.push_back({static_cast<int>(b.interval), static_cast<int>(b.rounds)});
    }
    return summary;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so callers that need content check for it.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds a scripted answerer to the panel fixture. As a member it exists before SetUp, so it is
// already there while the panel is created. Answers are taken in the order they are scripted, so
// Save and Load must script them in the order the panel asks.
class SettingPlanFile : public SettingPanel {
protected:
    // overwrite: the answer to the question asked when the file exists.
    void Save(const std::filesystem::path& path, int overwrite = IDOK)
    {
        ui::TestAnswerer::Answer file;
        file.accept = true;
        file.path = path.string();
        answerer->Script(file);
        // The file is chosen first and the overwrite question follows only if it exists. Scripting
        // that answer without need would leave it lying for a later question.
        if (std::filesystem::exists(path))
            answerer->ScriptButton(overwrite);
        ClickIn(panel, IDC_SAVE);
    }
    // The panel asks about the points and the time blocks before it asks for the file, the reverse
    // of Save's file-first order. IDYES replaces a list, IDNO adds to it.
    void Load(const std::filesystem::path& path, int deletePoints, int deleteTime)
    {
        answerer->ScriptButton(deletePoints);
        answerer->ScriptButton(deleteTime);
        ui::TestAnswerer::Answer file;
        file.accept = true;
        file.path = path.string();
        answerer->Script(file);
        ClickIn(panel, IDC_LOAD);
    }

    ui::ScopedTestAnswerer answerer;
};

TEST_F(SettingPlanFile, ASavedPlanIsWellFormedAndLoadsBack)
{
    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    {
        auto lists = doc.Lists();
        // Two different values, so that a lost or swapped coordinate would show in the summary.
        lists->points[0].pointX = 1234;
        lists->points[0].pointY = 4321;
    }
    const PlanSummary saved = Summary(doc);
    const std::filesystem::path file = root / "plan.cex";
    Save(file);
    // The file is new, so nothing is asked.
    EXPECT_TRUE(answerer->MessageTexts().empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(doc.info.filePath, file.string());
    // A successful save also makes the file's folder the target folder.
    EXPECT_EQ(g_settings->TIMELAPSE, GetFolderOfPath(file.string()));
    // The quotes keep the path one word for the shell. With --noout xmllint only checks the file
    // and prints errors; its exit status is 0 when the file is well-formed.
    const std::string command = "xmllint --noout '" + file.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(file);

    // The second row builds on the first: replacing leaves the saved plan once, and adding to that
    // gives it twice.
    const struct {
        const char* name;
        int answer;
        size_t copies;
    } rows[] = {{"replacing", IDYES, 1}, {"adding", IDNO, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        answerer->Clear();
        Load(file, row.answer, row.answer);
        EXPECT_EQ(answerer->MessageTexts(), (std::vector<std::string>{"Delete all points?", "Delete all time?"}));
        PlanSummary expected;
        for (size_t i = 0; i < row.copies; ++i) {
            expected.points.insert(expected.points.end(), saved.points.begin(), saved.points.end());
            expected.blocks.insert(expected.blocks.end(), saved.blocks.begin(), saved.blocks.end());
        }
        EXPECT_EQ(Summary(doc), expected);
        // The saved plan has one point, so the list has as many rows as there are copies.
        EXPECT_EQ(panel.PointListPane()->GetList().GetItemCount(), static_cast<int>(row.copies));
    }
}

TEST_F(SettingPlanFile, SaveAsksBeforeOverwritingAndTellsAFailure)
{
    const std::filesystem::path file = root / "kept.cex";
    {
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the save looks at the file.
        std::ofstream(file) << "earlier";
    }
    Save(file, IDCANCEL);
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"The file exists. Overwrite?"});
    EXPECT_EQ(ReadFile(file), "earlier");
    // The path is taken over once chosen, even though the overwrite was refused and the file left
    // alone.
    EXPECT_EQ(doc.info.filePath, file.string()) << "the chosen path stays";

    answerer->Clear();
    Save(file, IDOK);
    EXPECT_NE(ReadFile(file).find("tevokTimeLapsLog"), std::string::npos);

    answerer->Clear();
    const std::string target = g_settings->TIMELAPSE;
    // The folder is missing, so the file does not exist either and Save scripts no overwrite
    // answer.
    Save(root / "no-such-folder" / "plan.cex");
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Save failed."});
    // A failed save must not move the target folder as a successful one does.
    EXPECT_EQ(g_settings->TIMELAPSE, target);
}

TEST_F(SettingPlanFile, AnUnreadableFileIsToldAndLeavesThePlanAsItWas)
{
    const std::filesystem::path good = root / "good.cex";
    // Saving gives the bytes from which the damaged files are cut. It also moves the target
    // folder, so the values to compare with are taken only after it.
    Save(good);
    const std::string whole = ReadFile(good);
    ASSERT_FALSE(whole.empty());
    const PlanSummary before = Summary(doc);
    const std::string target = g_settings->TIMELAPSE;

    // The bad files differ in kind. The two with a DOCTYPE are well-formed XML, yet are refused
    // for the entities they declare. The last is cut just before its final closing tag, so its
    // records are complete and only the end is missing: a reader that takes over records as they
    // come would change the plan before noticing.
    const struct {
        const char* name;
        std::string content;
    } rows[] = {
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"empty", ""},
        {"not XML", "points = 99\n"},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE t [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
         "<tevokTimeLapsLog Version=\"2.0\">&b;</tevokTimeLapsLog>"},
        {"outside entity",
         "<?xml version=\"1.0\"?><!DOCTYPE t [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<tevokTimeLapsLog Version=\"2.0\"><timeLapseLog><cell>&x;</cell></timeLapseLog></tevokTimeLapsLog>"},
        {"unclosed root after whole records", whole.substr(0, whole.rfind("</"))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::filesystem::path file = root / "bad.cex";
        {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << row.content;
        }
        answerer->Clear();
        // Both deletions are agreed to, yet the plan must survive: the lists may be emptied only
        // once the file has been read in full.
        Load(file, IDYES, IDYES);
        const auto texts = answerer->MessageTexts();
        ASSERT_FALSE(texts.empty());
        // The deletion questions come before the error, so only the last message is compared.
        EXPECT_EQ(texts.back(), "File read error. [" + file.string() + "]");
        EXPECT_EQ(Summary(doc), before);
        EXPECT_EQ(g_settings->TIMELAPSE, target);
        EXPECT_EQ(panel.PointListPane()->GetList().GetItemCount(), 1);
    }
}

} // namespace
