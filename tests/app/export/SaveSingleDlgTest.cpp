/*
 * Runs the export wizard's pages as live dialogs and checks the files, message texts, settings and
 * busy state that a save leaves behind. Each page posts itself a start message while it is being
 * set up; the first page's handler presses Next, and the save page opened by that press runs the
 * test's callback inside its own modal loop. Checks on the save page are therefore nested inside
 * Wizard::DoModal, while checks on results and files follow once it has returned. A gate in the
 * save page can hold the worker in the middle of a save, so that the tests can press buttons while
 * it runs.
 */
#include "SaveSingleDlg.h"

#include "AppMessages.h"
#include "ComRegistration.h"
#include "Ffprobe.h"
#include "OutsideTools.h"
#include "PathUtil.h"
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

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Posted, not sent, from OnInitDialog: the handler runs once the modal loop takes messages, so a
// callback can press buttons and close the page like a user.
constexpr UINT WM_TEST_START = WM_APP + 76;

// Sorted because directory iteration has no fixed order and the results are compared with whole
// lists. A folder that does not exist gives an empty list, since the error_code overload does not
// throw on opening.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The save page with its file writing optionally held at a gate the test opens.
class DrivenSave : public CSaveSingleDlg {
public:
    using CSaveSingleDlg::CSaveSingleDlg;
    // Must be set before DoModal: OnStart calls it without a check, and an empty std::function
    // throws.
    std::function<void(DrivenSave&)> onStart;
    // Set before the page opens, because WriteOutputs reads it on the worker.
    bool gated = false;
    // Atomic because the worker sets it while the test polls it from the page's thread.
    std::atomic<bool> entered{false};

    void Release()
    {
        // The flag changes under the mutex, so the worker cannot test it, miss the notification
        // and then sleep for good. The gate stays open afterwards.
        std::lock_guard lock(m_gateMutex);
        m_open = true;
        m_gate.notify_all();
    }
    BOOL OnInitDialog() override
    {
        CSaveSingleDlg::OnInitDialog();
        PostMessage(WM_TEST_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        onStart(*this);
        return 0;
    }
    // SendMessage returns after the command's handler has run, so the next line already sees its
    // effect. The command goes straight to the dialog and ignores whether the button is disabled;
    // the held-save test relies on this to press disabled buttons.
    void Press(int id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Enabled(int id) { return GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    void Check(int id, bool on) { static_cast<CButton*>(GetDlgItem(id))->SetCheck(on ? BST_CHECKED : BST_UNCHECKED); }
    std::string Text(int id)
    {
        CString text;
        GetDlgItemText(id, text);
        return std::string(text);
    }
    // Looks the format up by the id stored as item data, not by its place in the list. An id that
    // is not listed leaves the selection as it was.
    void ChooseFormat(int formatId)
    {
        auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_EXPORT_FORMAT));
        for (int i = 0; i < list->GetCount(); ++i)
            if (static_cast<int>(list->GetItemData(i)) == formatId)
                ui::test::ChooseComboItem(list->GetSafeHwnd(), i);
    }
    std::vector<int> FormatIds()
    {
        auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_EXPORT_FORMAT));
        std::vector<int> ids;
        for (int i = 0; i < list->GetCount(); ++i)
            ids.push_back(static_cast<int>(list->GetItemData(i)));
        return ids;
    }
    // Flushes the interface on every poll before looking at the worker. The callers assert on the
    // result, since their next checks need a save that has ended.
    bool WaitIdle()
    {
        return ui::test::WaitUntil([this] {
            ui::test::Flush();
            return !IsWorkerRunning();
        });
    }

protected:
    // Without the gate the real writer runs. With it no file is written: the call reports that it
    // was entered, blocks until Release, and then chooses its result from the busy state.
    int WriteOutputs(const ExportSaveValues& values, const SingleExportNames& names, int intensityFormat,
                     const std::string& folder, const std::vector<int>& planes,
                     const std::vector<unsigned>& flags) override
    {
        if (!gated)
            return CSaveSingleDlg::WriteOutputs(values, names, intensityFormat, folder, planes, flags);
        entered = true;
        std::unique_lock lock(m_gateMutex);
        // The predicate covers both a spurious wakeup and a Release that came before the wait
        // began.
        m_gate.wait(lock, [this] { return m_open; });
        // The state is read after the gate opens, so a stop asked for during the hold counts: busy
        // state 2 gives a canceled save, another state a successful one.
        return GetBusyState() == 2 ? kSaveCanceled : kSaveSucceeded;
    }
    DECLARE_MESSAGE_MAP()

private:
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_open = false;
};

// Without this entry the posted start message would never reach OnStart and the page would stay
// open with nobody to close it.
BEGIN_MESSAGE_MAP(DrivenSave, CSaveSingleDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

// The first page: Next opens the driven save page; `onFirst` runs on the first page.
class Wizard : public CExportSingleDlg {
public:
    // Called without a check from OnStart, so it has to be set before DoModal; Run does this for
    // the tests that use it.
    std::function<void(Wizard&)> onFirst;
    std::function<void(DrivenSave&)> onSave;
    bool gated = false;
    // The start value equals neither IDOK nor IDCANCEL, so a comparison with either fails when the
    // save page was never opened.
    INT_PTR saveResult = -2;
    int viewerObjective = 1;

    BOOL OnInitDialog() override
    {
        CExportSingleDlg::OnInitDialog();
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
    std::string Text(int id)
    {
        CString text;
        GetDlgItemText(id, text);
        return std::string(text);
    }

protected:
    // Fixed answers stand in for the viewer, so the pages open with the same objective and channel
    // in each test.
    int ViewerObjective() override { return viewerObjective; }
    int ViewerChannelCode() override { return 1; }
    // The gate and the callback are handed over before DoModal, because the page starts its
    // callback as soon as its loop runs. Completed() is read here since the page is a local object
    // that ends with this call.
    INT_PTR RunSavePage(bool& completed) override
    {
        DrivenSave page(*this);
        page.gated = gated;
        page.onStart = onSave;
        saveResult = page.DoModal();
        completed = page.Completed();
        return saveResult;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Wizard, CExportSingleDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

class SaveSingleDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        viewertest::ExperimentSpec spec;
        spec.name = "exp1";
        // Three rounds explain the numbers below: three TIFFs for a channel, three frames in a
        // movie, and 3 frames / 3 per second = 1 second of playing time.
        spec.rounds = 3;
        viewertest::BuildExperiment(doc, spec);
        services.answers["GetMode"] = kModeAcquired;
        services.acquired = &doc;
        folder = tevok::test::SandboxDir() + "/wizard-out/";
        // Deleted but not made again here, so files found after a save come from the running test.
        fs::remove_all(folder);
        // A full copy is taken before the change, because g_settings is shared by the whole
        // process and TearDown has to put the old values back.
        saved = *g_settings.Snapshot();
        g_settings.Change([this](AppSettings& s) {
            s.EXPORT = folder;
            s.FILE_DEFAULT_EXPORT = 0;
            s.AVI_RATE = 3;
            s.AVI_TIME = 1;
            s.AVI_INPUT_TIME = 0;
            s.AVI_FREQUENCY = 1;
            s.WRITE_SETTING_OVERLAY = 0;
        });
    }
    void TearDown() override
    {
        g_settings.Change([this](AppSettings& s) { s = saved; });
        ui::RemoveResources(&ProgramResources());
    }
    // Opens the wizard, presses Next with Ph, Fl1 and Fl2 chosen and runs `onSave` on the save page.
    INT_PTR Run(Wizard& wizard, const std::function<void(DrivenSave&)>& onSave,
                const std::function<void(Wizard&)>& afterSave = nullptr)
    {
        // The document and services are set before DoModal so that they are in place when the page
        // initializes.
        wizard.m_pDocument = &doc;
        wizard.m_pServices = &services;
        wizard.onSave = onSave;
        // Capturing by reference is sound because DoModal returns before Run does. The press on
        // Next comes back after the save page has closed, so afterSave sees the first page as the
        // save left it.
        wizard.onFirst = [&](Wizard& w) {
            w.Press(IDC_WIZARD_NEXT);
            if (afterSave)
                afterSave(w);
            // -1 means that the wizard is still open, as after Back on the save page. It is then
            // canceled, or DoModal would not return; a wizard that has already ended keeps its own
            // result.
            if (w.m_nModalResult == -1)
                w.Press(IDCANCEL);
        };
        return wizard.DoModal();
    }

    CExperimentDoc doc;
    RecordingServices services;
    // Message boxes get their answers from here instead of waiting for a user, and their texts are
    // kept for the checks.
    ui::ScopedTestAnswerer answerer;
    std::string folder;
    AppSettings saved;
};

} // namespace

// The plain success path: a finished save closes the page by itself with IDOK, turns the first
// page's IDOK button into "Finish" and marks the wizard finished.
TEST_F(SaveSingleDlgTest, TiffsOfTheChosenChannelsAndACompletedSaveClosesThePage)
{
    ASSERT_TRUE(tevok::test::NeedTool("tiffinfo"));
    Wizard wizard;
    std::string finish;
    Run(
        wizard,
        [](DrivenSave& s) {
            EXPECT_EQ(s.Text(IDC_NAME_PH), "exp1_ch1");
            EXPECT_EQ(s.Text(IDC_NAME_FL2), "exp1_ch3");
            EXPECT_FALSE(s.Enabled(IDC_Z_SAVE)) << "one Z entry";
            EXPECT_FALSE(s.Enabled(IDC_EXPORT_ADVANCED)) << "16-bit TIFF";
            std::filesystem::create_directories(EXPORT_SCREENSHOT_DIR);
            EXPECT_TRUE(
                ui::test::Grab(s.m_hWnd).SavePng(std::string(EXPORT_SCREENSHOT_DIR) + "/export-single-save-page.png"));
            s.Press(IDC_EXPORT_SAVE);
            // The page must not be left before the worker has ended; the checks after Run expect
            // complete files.
            ASSERT_TRUE(s.WaitIdle());
        },
        [&](Wizard& w) { finish = w.Text(IDOK); });
    EXPECT_EQ(wizard.saveResult, IDOK);
    EXPECT_EQ(finish, "Finish");
    EXPECT_TRUE(wizard.IsFinished());
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Save succeeded."});
    EXPECT_EQ(services.SaveBusyState, 0);
    // Three channels times three rounds give nine names, listed in the sorted order that FilesIn
    // returns. Ph, Fl1 and Fl2 become ch1, ch2 and ch3.
    const std::vector<std::string> expected = {"exp1_ch1_00001.tif", "exp1_ch1_00002.tif", "exp1_ch1_00003.tif",
                                               "exp1_ch2_00001.tif", "exp1_ch2_00002.tif", "exp1_ch2_00003.tif",
                                               "exp1_ch3_00001.tif", "exp1_ch3_00002.tif", "exp1_ch3_00003.tif"};
    EXPECT_EQ(FilesIn(folder), expected);
    // An outside reader looks at one file from the middle of the set, so the check does not rest
    // on the program's own TIFF code.
    const std::string info = tevok::test::RunTool("tiffinfo " + folder + "exp1_ch2_00003.tif").output;
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
    EXPECT_EQ(g_settings->EXPORT, folder);
    EXPECT_EQ(g_settings->FILE_DEFAULT_EXPORT, 0);
}

TEST_F(SaveSingleDlgTest, MoviesOneAChannelInOrder)
{
    ASSERT_TRUE(tevok::test::NeedTool("ffprobe"));
    // The registration is an object of this scope, so it lasts through the save and the checks
    // that follow.
    tevok::test::ScopedModuleRegistration module{TEVOK_AVI_MODULE};
    ASSERT_EQ(module.Result(), S_OK);
    Wizard wizard;
    Run(wizard, [](DrivenSave& s) {
        s.ChooseFormat(kExportMovieFormatId);
        EXPECT_TRUE(s.Enabled(IDC_AVI_RATE));
        EXPECT_TRUE(s.Enabled(IDC_AVI_FREQUENCY_ON)) << "range All";
        EXPECT_TRUE(s.Enabled(IDC_EXPORT_ADVANCED));
        s.Press(IDC_EXPORT_SAVE);
        ASSERT_TRUE(s.WaitIdle());
    });
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Save succeeded."});
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"exp1_ch1.avi", "exp1_ch2.avi", "exp1_ch3.avi"}));
    const auto probe = FfprobeVideo(folder + "exp1_ch2.avi");
    EXPECT_EQ(probe.at("exit"), "0");
    // count() comes first because at() throws on a missing key; a probe without a frame count then
    // fails as an empty text. Three rounds are expected to give three frames.
    EXPECT_EQ(probe.count("nb_read_frames") ? probe.at("nb_read_frames") : "", "3");
    EXPECT_EQ(g_settings->AVI_RATE, 3);
    EXPECT_EQ(g_settings->FILE_DEFAULT_EXPORT, kExportMovieFormatId);
}

// For each refusal the page has to stay open and usable, show the expected text and add no file.
// The planted file belongs to round 2, so the overwrite check has to look past a channel's first
// output.
TEST_F(SaveSingleDlgTest, RefusalsWriteNothingAndKeepThePageOpen)
{
    struct Case {
        const char* name;
        std::function<void(DrivenSave&)> setUp;
        std::vector<std::string> texts;
        int overwriteAnswer; // scripted answer to the overwrite question, 0 none asked
    };
    const Case cases[] = {
        {"empty name", [](DrivenSave& s) { s.SetDlgItemText(IDC_NAME_FL1, ""); }, {"Filename is null."}, 0},
        {"two channels one name",
         [](DrivenSave& s) { s.SetDlgItemText(IDC_NAME_FL2, "exp1_ch1"); },
         {"Filename is same."},
         0},
        {"existing file, Cancel",
         [this](DrivenSave&) { tevok::test::WriteFileText(folder + "exp1_ch1_00002.tif", "old"); },
         {"The file exists. Overwrite?"},
         IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answerer and the folder are shared by the cases, so both are emptied first;
        // otherwise texts or files of one case would show up in the next.
        answerer->Clear();
        fs::remove_all(folder);
        // An answer is scripted just for the case that expects the question.
        if (c.overwriteAnswer)
            answerer->ScriptButton(c.overwriteAnswer);
        Wizard wizard;
        int stillOpen = 0;
        Run(wizard, [&](DrivenSave& s) {
            c.setUp(s);
            s.Press(IDC_EXPORT_SAVE);
            ASSERT_TRUE(s.WaitIdle());
            // Read before the Cancel press below, which ends the page and changes the modal
            // result.
            stillOpen = s.m_nModalResult == -1;
            EXPECT_TRUE(s.Enabled(IDC_EXPORT_SAVE));
            s.Press(IDCANCEL);
        });
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(wizard.saveResult, IDCANCEL);
        EXPECT_EQ(answerer->MessageTexts(), c.texts);
        EXPECT_EQ(services.SaveBusyState, 0);
        const std::vector<std::string> left = FilesIn(folder);
        // Either nothing was written, or the folder holds just the file that the overwrite case
        // planted itself.
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"exp1_ch1_00002.tif"});
    }
}

TEST_F(SaveSingleDlgTest, AnEmptyFolderIsTheDocumentsFolderBeforeTheOverwriteQuestion)
{
    std::string documents;
    // Given an empty path, EnsureFolder puts a default folder into the string; the save page
    // should reach the same one from its emptied field.
    EnsureFolder(documents);
    ASSERT_FALSE(documents.empty());
    fs::remove(documents + "exp1_ch1_00001.tif");
    tevok::test::WriteFileText(documents + "exp1_ch1_00001.tif", "old");
    answerer->ScriptButton(IDCANCEL);
    Wizard wizard;
    Run(wizard, [](DrivenSave& s) {
        s.SetDlgItemText(IDC_EXPORT_FOLDER, "");
        s.Press(IDC_EXPORT_SAVE);
        ASSERT_TRUE(s.WaitIdle());
        s.Press(IDCANCEL);
    });
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"The file exists. Overwrite?"});
    // The old content shows that Cancel at the question left the file alone.
    EXPECT_EQ(tevok::test::ReadFileText(documents + "exp1_ch1_00001.tif"), "old");
    // This file lies in the documents folder, which SetUp does not clear, so the test removes it
    // itself.
    fs::remove(documents + "exp1_ch1_00001.tif");
}

// While the worker is held, no button may close the page or start a second save; each press may at
// most ask the running one to stop. The page can be left only after the worker has ended.
TEST_F(SaveSingleDlgTest, AHeldSaveIsOnlyAskedToStop)
{
    Wizard wizard;
    wizard.gated = true;
    Run(wizard, [this](DrivenSave& s) {
        s.Press(IDC_EXPORT_SAVE);
        // Press is synchronous, so the busy state and the disabled controls can be checked at
        // once, without waiting for the worker.
        EXPECT_EQ(services.SaveBusyState, 1);
        EXPECT_FALSE(s.Enabled(IDC_EXPORT_SAVE));
        EXPECT_FALSE(s.Enabled(IDCANCEL)) << "Back";
        EXPECT_FALSE(s.Enabled(IDC_EXPORT_FORMAT));
        EXPECT_TRUE(s.Enabled(IDOK));
        // Waits until the worker stands at the gate, so the presses below land in the middle of a
        // save and not before it.
        ASSERT_TRUE(ui::test::WaitUntil([&] { return s.entered.load(); }));
        std::filesystem::create_directories(EXPORT_SCREENSHOT_DIR);
        EXPECT_TRUE(
            ui::test::Grab(s.m_hWnd).SavePng(std::string(EXPORT_SCREENSHOT_DIR) + "/export-single-save-running.png"));
        struct Step {
            const char* name;
            std::function<void()> act;
        };
        // The first step moves the busy state from 1 to 2; the other three find it at 2 and must
        // leave it there. Back and Save are pressed although they are disabled.
        const Step steps[] = {
            {"Cancel", [&] { s.Press(IDOK); }},
            {"Back", [&] { s.Press(IDCANCEL); }},
            {"close", [&] { s.SendMessage(WM_CLOSE); }},
            {"Save again", [&] { s.Press(IDC_EXPORT_SAVE); }},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act();
            EXPECT_EQ(s.m_nModalResult, -1);
            EXPECT_TRUE(s.IsWorkerRunning());
            EXPECT_EQ(services.SaveBusyState, 2);
            EXPECT_FALSE(s.Enabled(IDC_EXPORT_SAVE));
        }
        // Released only after the last step. Until then the worker cannot end, which keeps the
        // IsWorkerRunning checks above free of races.
        s.Release();
        ASSERT_TRUE(s.WaitIdle());
        // A single message is expected, so the repeated stop requests do not each report
        // something.
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Save canceled."});
        EXPECT_EQ(services.SaveBusyState, 0);
        EXPECT_TRUE(s.Enabled(IDC_EXPORT_SAVE));
        EXPECT_EQ(s.m_nModalResult, -1);
        // Idle, Back goes back one step.
        s.Press(IDCANCEL);
    });
    EXPECT_EQ(wizard.saveResult, IDCANCEL);
    EXPECT_FALSE(wizard.IsFinished());
    EXPECT_EQ(services.SaveBusyState, 0);
}

// IDOK is the save page's Cancel button. Its result passes on to the wizard, so IDOK alone does
// not mean success: IsFinished tells a canceled wizard from a completed save.
TEST_F(SaveSingleDlgTest, IdleCancelClosesTheWholeWizard)
{
    Wizard wizard;
    const INT_PTR result = Run(wizard, [](DrivenSave& s) { s.Press(IDOK); });
    EXPECT_EQ(wizard.saveResult, IDOK);
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(wizard.IsFinished());
}

// Checks what the save page shows on opening. With three rounds at rate 3 the total is 1; a stored
// total time of 2 is kept, while 60 exceeds the three frames, so the input mode falls back to 0
// and the total to 1. A range of one round drops format id 5.
TEST_F(SaveSingleDlgTest, FormatListAndTimingOnOpening)
{
    struct Case {
        const char* name;
        std::function<void(Wizard&)> first;
        int aviTime, aviInput;
        std::vector<int> formats;
        int inputAfter;
        const char* total;
    };
    const Case cases[] = {
        {"all rounds", [](Wizard&) {}, 1, 0, {0, 1, 2, 3, 4, 5}, 0, "1"},
        {"one round: no movie",
         [](Wizard& w) {
             w.Check(IDC_RANGE_ALL, false);
             w.Check(IDC_RANGE_INPUT, true);
             w.SetDlgItemText(IDC_ROUND_TO, "1");
         },
         1,
         0,
         {0, 1, 2, 3, 4},
         0,
         "1"},
        {"fewer frames than the total time: frame-rate mode", [](Wizard&) {}, 60, 1, {0, 1, 2, 3, 4, 5}, 0, "1"},
        {"total-time mode kept", [](Wizard&) {}, 2, 1, {0, 1, 2, 3, 4, 5}, 1, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed before the wizard opens, since the page takes these values when it is set up.
        g_settings.Change([&c](AppSettings& s) {
            s.AVI_TIME = c.aviTime;
            s.AVI_INPUT_TIME = c.aviInput;
        });
        Wizard wizard;
        wizard.m_pDocument = &doc;
        wizard.m_pServices = &services;
        std::vector<int> formats;
        std::string total;
        wizard.onSave = [&](DrivenSave& s) {
            formats = s.FormatIds();
            total = s.Text(IDC_AVI_TOTAL);
            s.Press(IDCANCEL);
        };
        // Run is not used here because the case has to edit the first page before Next. The save
        // page is left by Back, so the wizard is still open and needs its own Cancel.
        wizard.onFirst = [&](Wizard& w) {
            c.first(w);
            w.Press(IDC_WIZARD_NEXT);
            w.Press(IDCANCEL);
        };
        wizard.DoModal();
        // The page no longer exists at this point, which is why its list and total were copied
        // into locals.
        EXPECT_EQ(formats, c.formats);
        EXPECT_EQ(g_settings->AVI_INPUT_TIME, c.inputAfter);
        EXPECT_EQ(total, c.total);
    }
}
