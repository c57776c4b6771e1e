/*
 * Drives the wizard that exports several points, from the tick boxes on its first page to the
 * folder tree it leaves behind. Both dialogs post themselves a start message, so callbacks run
 * inside their modal loops; Run links them by pressing Next, after which the wizard opens the
 * driven save page. The tests then compare message texts and a sorted listing of the output with
 * names computed from the points, objectives, channels and rounds. A separate test follows the
 * three-state box for all points without saving anything.
 */
#include "SaveMultiDlg.h"

#include "AppMessages.h"
#include "NameTables.h"
#include "OutsideTools.h"
#include "RecordingServices.h"
#include "Settings.h"
#include "TestSandbox.h"
#include "ViewerFixture.h"

#include "model/ExperimentDoc.h"
#include "res/ExportWizardResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr UINT WM_TEST_START = WM_APP + 78;

// Every file under the folder, relative to it, sorted.
std::vector<std::string> Tree(const std::string& folder)
{
    std::vector<std::string> names;
    // With the error code, a folder that was never created lists as empty rather than throwing.
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), folder).string());
    // Iteration order isn't defined, and the list is compared element by element with a sorted
    // one.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs onStart once its modal loop is dispatching. The callback must be set before DoModal, since
// OnStart calls it unchecked.
class DrivenMultiSave : public CSaveMultiDlg {
public:
    using CSaveMultiDlg::CSaveMultiDlg;
    std::function<void(DrivenMultiSave&)> onStart;

    BOOL OnInitDialog() override
    {
        CSaveMultiDlg::OnInitDialog();
        PostMessage(WM_TEST_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        onStart(*this);
        return 0;
    }
    // The handler has returned when this does, but a save it started goes on in the worker;
    // WaitIdle covers that part.
    void Press(int id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    void ChooseFormat(int formatId)
    {
        auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_EXPORT_FORMAT));
        for (int i = 0; i < list->GetCount(); ++i)
            if (static_cast<int>(list->GetItemData(i)) == formatId)
                ui::test::ChooseComboItem(list->GetSafeHwnd(), i);
    }
    // Flushes the toolkit between looks at the worker, so the dialog is still served during the
    // wait.
    bool WaitIdle()
    {
        return ui::test::WaitUntil([this] {
            ui::test::Flush();
            return !IsWorkerRunning();
        });
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DrivenMultiSave, CSaveMultiDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

class MultiWizard : public CExportMultiDlg {
public:
    std::function<void(MultiWizard&)> onFirst;
    std::function<void(DrivenMultiSave&)> onSave;
    // Remains -2 if the save page is never opened.
    INT_PTR saveResult = -2;

    BOOL OnInitDialog() override
    {
        CExportMultiDlg::OnInitDialog();
        PostMessage(WM_TEST_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        onFirst(*this);
        return 0;
    }
    void Press(int id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    int AllState() { return static_cast<CButton*>(GetDlgItem(IDC_MULTI_ALL_POINTS))->GetCheck(); }
    // A click on the box: its next state, then the click.
    void ClickAll()
    {
        auto* box = static_cast<CButton*>(GetDlgItem(IDC_MULTI_ALL_POINTS));
        // Press only sends the command and doesn't alter the box, so the state a real click would
        // set is worked out first. The order is unchecked, checked, indeterminate, then unchecked
        // again.
        const int next = box->GetCheck() == BST_UNCHECKED ? BST_CHECKED
            : box->GetCheck() == BST_CHECKED              ? BST_INDETERMINATE
                                                          : BST_UNCHECKED;
        box->SetCheck(next);
        Press(IDC_MULTI_ALL_POINTS);
    }
    // Imitates opening a list row. Items count from zero, so item 0 is point 1. The address of a
    // local is fine here because SendMessage doesn't return until the handler is done.
    void Toggle(int item)
    {
        CellHit hit;
        hit.item = item;
        SendMessage(WM_TEVOK_LIST_OPEN_ITEM, 0, reinterpret_cast<LPARAM>(&hit));
    }

protected:
    int ViewerChannelCode() override { return 1; }
    // Opens the driven page in place of the plain one and copies its completed flag out before the
    // page is destroyed.
    INT_PTR RunSavePage(bool& completed) override
    {
        DrivenMultiSave page(*this);
        page.onStart = onSave;
        saveResult = page.DoModal();
        completed = page.Completed();
        return saveResult;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MultiWizard, CExportMultiDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

class SaveMultiDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        viewertest::ExperimentSpec spec;
        spec.name = "exp1";
        spec.points = 2;
        spec.rounds = 2;
        // Two objectives are imaged for each point, which gives two output folders per point.
        spec.objectives = {1, 2};
        viewertest::BuildExperiment(doc, spec);
        services.answers["GetMode"] = kModeAcquired;
        services.acquired = &doc;
        // Ends in a slash because relative names are appended to it as they are.
        folder = tevok::test::SandboxDir() + "/multi-out/";
        fs::remove_all(folder);
        // Copied before the change so that TearDown can restore the process-wide settings.
        saved = *g_settings.Snapshot();
        g_settings.Change([this](AppSettings& s) {
            s.EXPORT = folder;
            s.FILE_DEFAULT_EXPORT = 3;
            s.WRITE_SETTING_OVERLAY = 0;
        });
    }
    void TearDown() override
    {
        g_settings.Change([this](AppSettings& s) { s = saved; });
        ui::RemoveResources(&ProgramResources());
    }
    INT_PTR Run(MultiWizard& wizard, const std::function<void(DrivenMultiSave&)>& onSave,
                const std::function<void(MultiWizard&)>& before = nullptr)
    {
        wizard.m_pDocument = &doc;
        wizard.m_pServices = &services;
        wizard.onSave = onSave;
        wizard.onFirst = [&](MultiWizard& w) {
            if (before)
                before(w);
            w.Press(IDC_WIZARD_NEXT);
            // Still open after Next means that the save didn't finish, so the wizard is cancelled
            // to let DoModal return.
            if (w.m_nModalResult == -1)
                w.Press(IDCANCEL);
        };
        return wizard.DoModal();
    }
    // Each point and objective gets a folder whose name is repeated at the start of its files,
    // such as exp1_P2_ plus the objective's name. Points {1, 2} with two rounds give 2 x 2 x 3 x 2
    // = 24 files.
    std::vector<std::string> Expected(const std::vector<int>& points, int rounds)
    {
        std::vector<std::string> files;
        for (int p : points)
            for (int o : {1, 2}) {
                const std::string stem = "exp1_P" + std::to_string(p) + "_" + GetObjectiveName(o, doc.nosepieceType);
                for (int c = 1; c <= 3; ++c)
                    for (int r = 1; r <= rounds; ++r) {
                        char name[256];
                        std::snprintf(name, sizeof name, "%s/%s_%s_%05d.png", stem.c_str(), stem.c_str(),
                                      doc.filterSettings.GetName(c).c_str(), r);
                        files.push_back(name);
                    }
            }
        std::sort(files.begin(), files.end());
        return files;
    }

    CExperimentDoc doc;
    RecordingServices services;
    ui::ScopedTestAnswerer answerer;
    std::string folder;
    AppSettings saved;
};

} // namespace

TEST_F(SaveMultiDlgTest, OneFolderPerPointAndObjective)
{
    ASSERT_TRUE(tevok::test::NeedTool("pngcheck"));
    MultiWizard wizard;
    Run(wizard, [](DrivenMultiSave& s) {
        std::filesystem::create_directories(EXPORT_SCREENSHOT_DIR);
        EXPECT_TRUE(
            ui::test::Grab(s.m_hWnd).SavePng(std::string(EXPORT_SCREENSHOT_DIR) + "/export-multi-save-page.png"));
        s.Press(IDC_EXPORT_SAVE);
        // Nothing closes the page here; it has to end itself with IDOK after a complete save.
        ASSERT_TRUE(s.WaitIdle());
    });
    EXPECT_EQ(wizard.saveResult, IDOK);
    EXPECT_TRUE(wizard.IsFinished());
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Save succeeded."});
    EXPECT_EQ(services.SaveBusyState, 0);
    const std::vector<std::string> files = Tree(folder);
    EXPECT_EQ(files, Expected({1, 2}, 2));
    // Needed before files.back(), which is undefined on an empty vector.
    ASSERT_FALSE(files.empty());
    const std::string check = tevok::test::RunTool("pngcheck " + folder + files.back()).output;
    EXPECT_EQ(check.rfind("OK", 0), 0u) << check;
}

TEST_F(SaveMultiDlgTest, SelectAllPointsStates)
{
    MultiWizard wizard;
    wizard.m_pDocument = &doc;
    wizard.m_pServices = &services;
    wizard.onFirst = [](MultiWizard& w) {
        EXPECT_EQ(w.AllState(), BST_CHECKED);
        std::filesystem::create_directories(EXPORT_SCREENSHOT_DIR);
        EXPECT_TRUE(
            ui::test::Grab(w.m_hWnd).SavePng(std::string(EXPORT_SCREENSHOT_DIR) + "/export-multi-first-page.png"));
        struct Step {
            const char* name;
            std::function<void()> act;
            int state;
            bool p1, p2;
        };
        // Each step starts from the state the previous one left, so the order can't be changed. In
        // the first step the simulated click moves the box from checked to indeterminate, and the
        // page must turn that into unchecked: a click never leaves the mixed state behind. Only
        // unticking a single point does.
        const Step steps[] = {
            {"click while checked", [&] { w.ClickAll(); }, BST_UNCHECKED, false, false},
            {"click while empty", [&] { w.ClickAll(); }, BST_CHECKED, true, true},
            {"one point off", [&] { w.Toggle(0); }, BST_INDETERMINATE, false, true},
            {"click while indeterminate", [&] { w.ClickAll(); }, BST_UNCHECKED, false, false},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            s.act();
            EXPECT_EQ(w.AllState(), s.state);
            EXPECT_EQ(w.IsPointSelected(0), s.p1);
            EXPECT_EQ(w.IsPointSelected(1), s.p2);
        }
        // Index 2 lies just past the two points and must read as not selected.
        EXPECT_FALSE(w.IsPointSelected(2));
        // No point: Ph and the others are unavailable, so Next finds nothing to export.
        w.Press(IDC_WIZARD_NEXT);
        // The refusal leaves the first page open, so it is closed by hand.
        w.Press(IDOK);
    };
    wizard.DoModal();
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"There is no object."});
}

TEST_F(SaveMultiDlgTest, OnlyTheTickedPointsAreWritten)
{
    MultiWizard wizard;
    Run(
        wizard,
        [](DrivenMultiSave& s) {
            s.Press(IDC_EXPORT_SAVE);
            ASSERT_TRUE(s.WaitIdle());
        },
        [](MultiWizard& w) { w.Toggle(0); });
    // All points start ticked, so toggling item 0 removes point 1 and leaves the 12 files of point
    // 2.
    EXPECT_EQ(Tree(folder), Expected({2}, 2));
}

TEST_F(SaveMultiDlgTest, RefusalsAndTheOneOverwriteQuestion)
{
    struct Case {
        const char* name;
        std::function<void(DrivenMultiSave&)> setUp;
        std::vector<int> answers;
        std::vector<std::string> texts;
        bool written;
    };
    const std::string p1 = "exp1_P1_" + GetObjectiveName(1, doc.nosepieceType);
    const std::string existing = folder + p1 + "/" + p1 + "_" + doc.filterSettings.GetName(1) + "_00001.png";
    // The second old file belongs to another channel and round of the same folder. With two
    // conflicts in place, a question asked per file would show up as a second message.
    const std::string existing2 = folder + p1 + "/" + p1 + "_" + doc.filterSettings.GetName(2) + "_00002.png";
    const Case cases[] = {
        {"empty base name",
         [](DrivenMultiSave& s) { s.SetDlgItemText(IDC_MULTI_BASE_NAME, ""); },
         {},
         {"Filename is null."},
         false},
        {"existing files, Cancel",
         [](DrivenMultiSave&) {},
         {IDCANCEL},
         {"The file exists. Overwrite?", "Save canceled."},
         false},
        {"existing files, OK once",
         [](DrivenMultiSave&) {},
         {IDOK},
         {"The file exists. Overwrite?", "Save succeeded."},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer->Clear();
        fs::remove_all(folder);
        // A scripted answer implies files to ask about, so the answers also decide whether old
        // files are planted.
        const bool seeded = !c.answers.empty();
        if (seeded) {
            tevok::test::WriteFileText(existing, "old");
            tevok::test::WriteFileText(existing2, "old");
        }
        for (int answer : c.answers)
            answerer->ScriptButton(answer);
        MultiWizard wizard;
        Run(wizard, [&](DrivenMultiSave& s) {
            c.setUp(s);
            s.Press(IDC_EXPORT_SAVE);
            ASSERT_TRUE(s.WaitIdle());
            // The refused and cancelled cases leave the page open, while the confirmed one has
            // already closed it.
            if (s.m_nModalResult == -1)
                s.Press(IDCANCEL);
        });
        EXPECT_EQ(answerer->MessageTexts(), c.texts);
        EXPECT_EQ(services.SaveBusyState, 0);
        if (c.written) {
            EXPECT_EQ(Tree(folder), Expected({1, 2}, 2));
            // The later of the two old files is checked, which shows that the single OK also
            // covered conflicts after the first.
            EXPECT_NE(tevok::test::ReadFileText(existing2), "old");
        } else if (seeded) {
            EXPECT_EQ(tevok::test::ReadFileText(existing), "old");
            // Just the two planted files remain, so a cancelled question wrote nothing new.
            EXPECT_EQ(Tree(folder).size(), 2u);
        } else {
            EXPECT_TRUE(Tree(folder).empty());
        }
    }
}
