/*
 * Drives the wizard for stitched images from its first page to the files on disk, with no user
 * present. Each dialog is subclassed to post itself a message at the end of its initialisation, so
 * a callback runs inside the modal loop and presses the buttons. The fixture's Run chains the two
 * pages: the first page's callback presses Next, the wizard then opens the driven save page, and
 * that page's callback starts the save and waits for the worker. Message texts, the busy state,
 * the wizard's results and the folder contents are checked after the modal call returns. The
 * document, services, scripted answers and global settings are shared through the fixture.
 */
#include "SaveLargeDlg.h"

#include "ComRegistration.h"
#include "NameTables.h"
#include "OutsideTools.h"
#include "RecordingServices.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "TestSandbox.h"
#include "ViewerFixture.h"

#include "model/ExperimentDoc.h"
#include "res/ExportWizardResourceIds.h"
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Posted rather than sent, so the handler runs only once the modal loop is dispatching messages
// and initialisation has returned.
constexpr UINT WM_TEST_START = WM_APP + 79;

// Runs a shell command and returns what it printed. Error output is merged in, so a tool's
// complaint shows up in the failing assertion. If the pipe can't be opened, the loop is skipped
// and the result is empty.
std::string RunTool(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    return out;
}

// The error code turns a folder that doesn't exist into an empty list instead of an exception,
// which the refusal checks depend on because they delete the folder first. Sorting is needed
// because directory iteration has no defined order and the result is compared with a sorted list.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Creates the screenshot folder on demand, so a caller can save to the returned path at once.
std::string Picture(const std::string& name)
{
    fs::create_directories(EXPORT_SCREENSHOT_DIR);
    return std::string(EXPORT_SCREENSHOT_DIR) + "/" + name + ".png";
}

CComboBox* Combo(CWnd* page, int id) { return static_cast<CComboBox*>(page->GetDlgItem(id)); }

// Selects by item data rather than by position, so a reordered list doesn't matter. If no item
// carries the value, the selection silently stays as it was.
void Choose(CWnd* page, int id, int data)
{
    CComboBox* list = Combo(page, id);
    for (int i = 0; i < list->GetCount(); ++i)
        if (static_cast<int>(list->GetItemData(i)) == data)
            ui::test::ChooseComboItem(list->GetSafeHwnd(), i);
}

// A save page that runs onStart as soon as its modal loop is up. onStart must be set before
// DoModal, because OnStart calls it without a check; beforeFile may stay empty.
class DrivenLargeSave : public CSaveLargeDlg {
public:
    using CSaveLargeDlg::CSaveLargeDlg;
    std::function<void(DrivenLargeSave&)> onStart;
    // Called by the worker before each file's overwrite check.
    std::function<void(const std::string&)> beforeFile;

    BOOL OnInitDialog() override
    {
        CSaveLargeDlg::OnInitDialog();
        PostMessage(WM_TEST_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        onStart(*this);
        return 0;
    }
    // SendMessage returns only after the command handler has finished. A save started this way may
    // still be running on the worker, so WaitIdle has to follow before results are read.
    void Press(int id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Enabled(int id) { return GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // Flushes the toolkit before each look at the worker, so that the interface keeps up while
    // this thread waits. Callers assert the result instead of assuming that the worker ended.
    bool WaitIdle()
    {
        return ui::test::WaitUntil([this] {
            ui::test::Flush();
            return !IsWorkerRunning();
        });
    }

protected:
    // Runs the hook first and then the real check, so a hook can change shared state at a fixed
    // point of the run, while the overwrite question itself stays the production one.
    bool ConfirmOverwrite(const std::string& path) override
    {
        if (beforeFile)
            beforeFile(path);
        return CSaveLargeDlg::ConfirmOverwrite(path);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DrivenLargeSave, CSaveLargeDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

class LargeWizard : public CExportLargeDlg {
public:
    std::function<void(LargeWizard&)> onFirst;
    std::function<void(DrivenLargeSave&)> onSave;
    std::function<void(const std::string&)> beforeFile;
    int objective = 1;
    // Stays at -2 until RunSavePage has run, which tells a save page that never opened from one
    // that returned a result.
    INT_PTR saveResult = -2;

    BOOL OnInitDialog() override
    {
        CExportLargeDlg::OnInitDialog();
        PostMessage(WM_TEST_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        onFirst(*this);
        return 0;
    }
    void Press(int id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    void Check(int id, bool on) { static_cast<CButton*>(GetDlgItem(id))->SetCheck(on ? BST_CHECKED : BST_UNCHECKED); }

protected:
    // Stands in for the viewer's current objective, so a case can choose one without opening a
    // viewer.
    int ViewerObjective() override { return objective; }
    int ViewerChannelCode() override { return 1; }
    // Replaces the save page with the driven one, handing on the callbacks just before DoModal.
    // The completed flag must be read while the page object still exists, so it is copied out
    // before the return.
    INT_PTR RunSavePage(bool& completed) override
    {
        DrivenLargeSave page(*this);
        page.onStart = onSave;
        page.beforeFile = beforeFile;
        saveResult = page.DoModal();
        completed = page.Completed();
        return saveResult;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(LargeWizard, CExportLargeDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

// Nine points registered one field apart in three rows of three from the target.
class SaveLargeDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        viewertest::ExperimentSpec spec;
        spec.name = "exp1";
        spec.points = 9;
        spec.rounds = 2;
        // The experiment has to be built before the grid is placed, because PlaceGrid writes into
        // its nine point entries.
        viewertest::BuildExperiment(doc, spec);
        PlaceGrid(1);
        services.answers["GetMode"] = kModeAcquired;
        services.acquired = &doc;
        // The trailing slash matters: file names are appended to this string directly.
        folder = tevok::test::SandboxDir() + "/large-out/";
        fs::remove_all(folder);
        // The settings are global to the process, so a copy is taken before the first change and
        // put back in TearDown. Changes made later by a single test are undone by the same copy.
        saved = *g_settings.Snapshot();
        g_settings.Change([this](AppSettings& s) {
            s.EXPORT = folder;
            s.FILE_DEFAULT_EXPORT = 1;
            s.WRITE_SETTING_OVERLAY = 0;
        });
    }
    void TearDown() override
    {
        g_settings.Change([this](AppSettings& s) { s = saved; });
        ui::RemoveResources(&ProgramResources());
    }
    // The stage positions of a 3 x 3 grid registered in order `type`.
    void PlaceGrid(int type)
    {
        int w = 0, h = 0;
        // Steps of exactly one field of view make neighbouring tiles meet edge to edge.
        GetFieldOfView(doc.ccdModel, GetObjectiveMagnification(1, doc.nosepieceType), w, h);
        auto lists = doc.Lists();
        for (int i = 0; i < 9; ++i) {
            const int a = i / 3, b = i % 3;
            const bool back = (type == 2 || type == 4) && a % 2 == 1;
            lists->points[i].pointX = (back ? 2 - b : b) * w;
            lists->points[i].pointY = (type <= 2 ? -a : a) * h;
        }
    }
    // Runs the whole wizard and returns its modal result. The lambda may hold references to the
    // arguments because DoModal returns before Run does. An empty `before` is allowed.
    INT_PTR Run(LargeWizard& wizard, const std::function<void(DrivenLargeSave&)>& onSave,
                const std::function<void(LargeWizard&)>& before = nullptr)
    {
        wizard.m_pDocument = &doc;
        wizard.m_pServices = &services;
        wizard.onSave = onSave;
        wizard.onFirst = [&](LargeWizard& w) {
            if (before)
                before(w);
            w.Press(IDC_WIZARD_NEXT);
            // A modal result of -1 means the dialog is still open, as after a refusal or a
            // cancelled save. It must be closed here or DoModal would never return.
            if (w.m_nModalResult == -1)
                w.Press(IDOK);
        };
        return wizard.DoModal();
    }
    // Builds the expected file name. Name("Ph", 2, "tif") gives exp1_, the objective's name, then
    // _Ph_00002.tif; a round of zero leaves the number out.
    std::string Name(const char* channel, int round, const char* extension)
    {
        char name[256];
        const std::string stem = "exp1_" + GetObjectiveName(1, doc.nosepieceType);
        if (round > 0)
            std::snprintf(name, sizeof name, "%s_%s_%05d.%s", stem.c_str(), channel, round, extension);
        else
            std::snprintf(name, sizeof name, "%s_%s.%s", stem.c_str(), channel, extension);
        return name;
    }
    // One name per channel and round, so three channels and two rounds give six. The list is
    // sorted in the same way as FilesIn, which allows a direct comparison.
    std::vector<std::string> Expected(int rounds, const char* extension)
    {
        std::vector<std::string> files;
        for (int c = 1; c <= 3; ++c)
            for (int r = 1; r <= rounds; ++r)
                files.push_back(Name(doc.filterSettings.GetName(c).c_str(), r, extension));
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

TEST_F(SaveLargeDlgTest, TheProposalAndPreviewFollowTheRegistrationOrder)
{
    for (int type = 1; type <= 4; ++type) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        PlaceGrid(type);
        LargeWizard wizard;
        wizard.m_pDocument = &doc;
        wizard.m_pServices = &services;
        // Set directly instead of through Run, because only the first page is examined and Next
        // must not be pressed.
        wizard.onFirst = [type](LargeWizard& w) {
            EXPECT_EQ(w.Tiling().columns, 3);
            EXPECT_EQ(w.Tiling().rows, 3);
            EXPECT_EQ(w.Tiling().type, type);
            EXPECT_EQ(w.Preview().m_nOrderType, type);
            EXPECT_EQ(w.Preview().m_nColumns, 3);
            EXPECT_EQ(w.Preview().m_nRows, 3);
            EXPECT_TRUE(
                ui::test::Grab(w.m_hWnd).SavePng(Picture("export-large-first-page-type" + std::to_string(type))));
            // A list change reaches the preview only.
            Choose(&w, IDC_LARGE_COLUMNS, 2);
            EXPECT_EQ(w.Preview().m_nColumns, 2);
            w.Press(IDOK);
        };
        wizard.DoModal();
    }
    ASSERT_TRUE(tevok::test::NeedTool("pngcheck"));
    const std::string check = RunTool("pngcheck " + Picture("export-large-first-page-type4"));
    // Finding "OK" from position 0 only matches at the very start, so the tool's output must begin
    // with it.
    EXPECT_EQ(check.rfind("OK", 0), 0u) << check;
}

TEST_F(SaveLargeDlgTest, StitchedImagesOfEveryRound)
{
    struct Case {
        const char* name;
        int formatId;
        const char* extension;
        const char* tool;
        const char* expected;
    };
    // The format number is the item data in the format list, and the last column is the size text
    // as that tool prints it. All three formats must give the same 63 by 48 picture.
    const Case cases[] = {
        {"8-bit TIFF", 1, "tif", "tiffinfo", "Image Width: 63 Image Length: 48"},
        {"PNG", 3, "png", "pngcheck", "63x48"},
        {"BMP", 2, "bmp", "file", "63 x 48"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tevok::test::NeedTool(c.tool));
        answerer->Clear();
        fs::remove_all(folder);
        LargeWizard wizard;
        Run(wizard, [&](DrivenLargeSave& s) {
            std::string caption(256, '\0');
            // The buffer is cut to the returned length; otherwise its trailing null characters
            // would make the comparison with the literal fail.
            caption.resize(static_cast<std::size_t>(::GetWindowText(s.m_hWnd, caption.data(), 256)));
            EXPECT_EQ(caption, "Save large images (Multi points)");
            CComboBox* formats = Combo(&s, IDC_EXPORT_FORMAT);
            for (int i = 0; i < formats->GetCount(); ++i)
                EXPECT_NE(formats->GetItemData(i), 0u) << "16-bit TIFF offered";
            EXPECT_FALSE(s.Enabled(IDC_Z_BY_RANGE));
            // One picture of the page is enough, so it is taken in the first case only.
            if (c.formatId == 1) {
                EXPECT_TRUE(ui::test::Grab(s.m_hWnd).SavePng(Picture("export-large-save-page")));
            }
            Choose(&s, IDC_EXPORT_FORMAT, c.formatId);
            s.Press(IDC_EXPORT_SAVE);
            ASSERT_TRUE(s.WaitIdle());
        });
        // The callback never closes the page, so IDOK here shows that a successful save ends the
        // page by itself and lets the wizard finish.
        EXPECT_EQ(wizard.saveResult, IDOK);
        EXPECT_TRUE(wizard.IsFinished());
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Save succeeded."});
        EXPECT_EQ(services.SaveBusyState, 0);
        EXPECT_EQ(FilesIn(folder), Expected(2, c.extension));
        // Round 2 is opened to show that the later round is a readable image too. The quotes keep
        // the path one shell argument.
        const std::string out = RunTool(std::string(c.tool) + " '" + folder + Name("Ph", 2, c.extension) + "'");
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
        // A save stores the chosen format as the next default.
        EXPECT_EQ(g_settings->FILE_DEFAULT_EXPORT, c.formatId);
    }
}

TEST_F(SaveLargeDlgTest, RefusalsWriteNothing)
{
    // An empty `save` marks a refusal that has to happen on the first page; a non-empty one means
    // the save page is reached. The check on saveOpened relies on this.
    struct Case {
        const char* name;
        std::function<void(LargeWizard&)> first;
        std::function<void(DrivenLargeSave&)> save;
        std::vector<std::string> texts;
        // The viewer's objective, which preselects the target.
        int objective = 1;
    };
    const Case cases[] = {
        // No point was imaged with objective 2, so nothing is preselected.
        {"no target item", nullptr, nullptr, {"A point has not been selected."}, 2},
        {"no channel",
         [](LargeWizard& w) {
             for (int id : {IDC_CHANNEL_PH, IDC_CHANNEL_FL1, IDC_CHANNEL_FL2, IDC_CHANNEL_MULTI})
                 w.Check(id, false);
         },
         nullptr,
         {"There is no object."}},
        {"100 tiles",
         [](LargeWizard& w) {
             Choose(&w, IDC_LARGE_COLUMNS, 10);
             Choose(&w, IDC_LARGE_ROWS, 10);
         },
         nullptr,
         {"Up to 99 tiles can be exported."}},
        {"tiles beyond the last point",
         [](LargeWizard& w) { Choose(&w, IDC_LARGE_COLUMNS, 5); },
         nullptr,
         {"There is no data to be saved."}},
        {"empty base name",
         nullptr,
         [](DrivenLargeSave& s) { s.SetDlgItemText(IDC_MULTI_BASE_NAME, ""); },
         {"Filename is null."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer->Clear();
        fs::remove_all(folder);
        LargeWizard wizard;
        wizard.objective = c.objective;
        bool saveOpened = false;
        Run(
            wizard,
            [&](DrivenLargeSave& s) {
                saveOpened = true;
                if (c.save)
                    c.save(s);
                s.Press(IDC_EXPORT_SAVE);
                ASSERT_TRUE(s.WaitIdle());
                // The page must survive the refusal so that the user can correct the input, and
                // therefore has to be cancelled explicitly.
                EXPECT_EQ(s.m_nModalResult, -1);
                s.Press(IDCANCEL);
            },
            c.first);
        EXPECT_EQ(saveOpened, c.save != nullptr);
        EXPECT_EQ(answerer->MessageTexts(), c.texts);
        EXPECT_EQ(services.SaveBusyState, 0);
        EXPECT_TRUE(FilesIn(folder).empty());
    }
}

TEST_F(SaveLargeDlgTest, ACancelStopsAStitchedImageAsAFailureAndAMovieAsACancel)
{
    // Keeps the AVI module registered until the end of the test; registration is asserted before
    // any case runs.
    tevok::test::ScopedModuleRegistration module{TEVOK_AVI_MODULE};
    ASSERT_EQ(module.Result(), S_OK);
    struct Case {
        const char* name;
        int formatId;
        std::string text;
    };
    const Case cases[] = {
        {"stitched image", 1, "Save failed."},
        {"stitched movie", kExportMovieFormatId, "Save canceled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer->Clear();
        fs::remove_all(folder);
        LargeWizard wizard;
        // The cancel request arrives as the first file is about to be written.
        wizard.beforeFile = [this](const std::string&) { services.SaveBusyState = 2; };
        Run(wizard, [&](DrivenLargeSave& s) {
            Choose(&s, IDC_EXPORT_FORMAT, c.formatId);
            s.Press(IDC_EXPORT_SAVE);
            ASSERT_TRUE(s.WaitIdle());
            EXPECT_EQ(s.m_nModalResult, -1);
            s.Press(IDCANCEL);
        });
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{c.text});
        // The busy state must drop back to 0 even after a cancel, and the wizard must not count as
        // finished.
        EXPECT_EQ(services.SaveBusyState, 0);
        EXPECT_FALSE(wizard.IsFinished());
    }
}

TEST_F(SaveLargeDlgTest, AnExistingFileIsKeptWhenTheOverwriteIsCanceled)
{
    // Format 1 is the default set in SetUp, so the first channel and round become this .tif name
    // without any choice in the list.
    const std::string existing = folder + Name(doc.filterSettings.GetName(1).c_str(), 1, "tif");
    tevok::test::WriteFileText(existing, "old");
    // The answer has to be queued before the run, since the question comes up while the save is in
    // progress.
    answerer->ScriptButton(IDCANCEL);
    LargeWizard wizard;
    Run(wizard, [](DrivenLargeSave& s) {
        s.Press(IDC_EXPORT_SAVE);
        ASSERT_TRUE(s.WaitIdle());
        s.Press(IDCANCEL);
    });
    EXPECT_EQ(answerer->MessageTexts(), (std::vector<std::string>{"The file exists. Overwrite?", "Save canceled."}));
    EXPECT_EQ(tevok::test::ReadFileText(existing), "old");
    // Exactly one file proves that cancelling the question ended the run and that no other channel
    // or round was written.
    EXPECT_EQ(FilesIn(folder).size(), 1u);
}

TEST_F(SaveLargeDlgTest, TheStatusWindowJoinsTheRunAndACompletedSaveOpensTheFolder)
{
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, 0));
    // The status window starts out as a child of the main window, so both the move to the save
    // page and the return can be seen through its parent.
    CStatusMessageDlg status{nullptr};
    ASSERT_TRUE(status.Create(IDD_STATUS_MESSAGE, &main));
    services.status = &status;
    struct Case {
        const char* name;
        int showFolder;
        bool cancel;
        bool opened;
    };
    const Case cases[] = {
        {"completed, folder shown", 1, false, true},
        {"completed, setting off", 0, false, false},
        {"canceled", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer->Clear();
        fs::remove_all(folder);
        g_settings.Change([&c](AppSettings& s) { s.SHOW_EXPORT_FOLDER = c.showFolder; });
        HWND page = nullptr;
        // Written in the worker's hook and read by the test after the run, hence atomic.
        std::atomic<HWND> parentDuring{nullptr};
        std::atomic<bool> shownDuring{false};
        LargeWizard wizard;
        // The parent and visibility are sampled in the middle of the run, because both are back to
        // normal by the time Run returns.
        wizard.beforeFile = [&](const std::string&) {
            parentDuring = ::GetParent(status.GetSafeHwnd());
            shownDuring = status.IsWindowVisible() != FALSE;
            if (c.cancel)
                services.SaveBusyState = 2;
        };
        Run(wizard, [&](DrivenLargeSave& s) {
            page = s.m_hWnd;
            s.Press(IDC_EXPORT_SAVE);
            ASSERT_TRUE(s.WaitIdle());
            if (s.m_nModalResult == -1)
                s.Press(IDCANCEL);
        });
        EXPECT_EQ(parentDuring.load(), page);
        EXPECT_TRUE(shownDuring.load());
        EXPECT_EQ(::GetParent(status.GetSafeHwnd()), main.GetSafeHwnd());
        EXPECT_FALSE(status.IsWindowVisible());
        // Only folder requests are kept, because the answerer also records the message boxes. A
        // cancelled run must not open the folder even with the setting on.
        std::vector<std::string> shown;
        for (const ui::DialogRequest& r : answerer->Requests())
            if (r.kind == ui::DialogKind::ShowFolder)
                shown.push_back(r.text);
        EXPECT_EQ(shown, c.opened ? std::vector<std::string>{folder} : std::vector<std::string>{});
    }
    // The services object belongs to the fixture and outlives the local status window, so the
    // pointer is cleared before the window goes away.
    services.status = nullptr;
    status.DestroyWindow();
}
