/*
 * Checks how the save dialog behaves around a save, without writing an experiment. GatedIcsSave
 * replaces the writing with a wait at a gate, so a test decides how long the worker stays busy and
 * which result it returns. Each test puts its steps into onStart, which runs inside DoModal, and
 * compares the enabled controls, the busy state kept by the services, the messages shown and the
 * modal result. A started worker stays at the gate until Release is called, so a test that lets
 * the writing begin must also open it.
 */
#include "IcsSaveDlg.h"

#include "RecordingServices.h"

#include "model/ExperimentDoc.h"
#include "model/PointInfo.h"
#include "res/ResourceTables.h"
#include "res/SaveResourceIds.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

namespace {

constexpr UINT WM_TEST_START = WM_APP + 71;

// Four points, ten rounds a minute apart, every point imaged with objective 1 in every round.
void FillDocument(CExperimentDoc& doc, int rounds = 10)
{
    auto lists = doc.Lists();
    for (int p = 0; p < 4; ++p) {
        CPointInfo point;
        // Ticked from the start, so a save can begin without touching the point list.
        point.selected = 1;
        CObCondition condition;
        condition.objective = 1;
        point.conditions.Add(condition);
        lists->points.Add(point);
    }
    for (int r = 0; r < rounds; ++r) {
        CRoundInfo round;
        round.roundStartTime = 60 * r;
        for (int p = 0; p < 4; ++p) {
            CRoundPoint entry;
            CRoundImage image;
            image.condition.objective = 1;
            entry.images.Add(image);
            round.points.Add(entry);
        }
        lists->rounds.Add(round);
    }
}

// The dialog with its writing held at a gate the test opens; the held writing ends canceled when
// a cancel was asked for, else with `result`.
class GatedIcsSave : public CIcsSaveDlg {
public:
    // Must be set before DoModal, since OnStart calls it unchecked.
    std::function<void(GatedIcsSave&)> onStart;
    // Read on the worker without a lock, so it has to be set before the save starts.
    int result = kSaveSucceeded;
    // Set by the worker and polled from the dialog's thread, hence atomic. It separates a worker
    // that has reached the writing from a dialog that is merely busy.
    std::atomic<bool> entered{false};

    // The flag changes under the mutex the waiting worker tests it with; without that, the
    // notification could fall between its test and its sleep and be lost. The gate never closes
    // again, so it may be opened before the save starts.
    void Release()
    {
        std::lock_guard lock(m_gateMutex);
        m_open = true;
        m_gate.notify_all();
    }
    BOOL OnInitDialog() override
    {
        CIcsSaveDlg::OnInitDialog();
        PostMessage(WM_TEST_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        onStart(*this);
        return 0;
    }
    void Press(int id)
    {
        HWND item = ::GetDlgItem(m_hWnd, id);
        CRect r;
        ::GetClientRect(item, &r);
        ui::test::Click(item, r.CenterPoint());
        ui::test::Flush();
    }
    bool Enabled(int id) { return GetDlgItem(id)->IsWindowEnabled() != FALSE; }

protected:
    int WriteCopy(const IcsSaveValues&) override
    {
        // Raised before the wait, so a test can know that the worker is held.
        entered = true;
        std::unique_lock lock(m_gateMutex);
        // The predicate lets a gate that is already open pass at once and ignores wakeups without
        // cause.
        m_gate.wait(lock, [this] { return m_open; });
        // Read only after the gate has opened, so a cancel that arrived during the wait still
        // counts. State 2 means that a cancel was asked for.
        return GetBusyState() == 2 ? kSaveCanceled : result;
    }
    DECLARE_MESSAGE_MAP()

private:
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_open = false;
};

BEGIN_MESSAGE_MAP(GatedIcsSave, CIcsSaveDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

class IcsSaveDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        FillDocument(doc);
    }
    void TearDown() override { ui::RemoveResources(&ProgramResources()); }

    // The dialog gets pointers to members of the fixture, which outlives it; call this before
    // DoModal.
    void Attach(GatedIcsSave& dlg)
    {
        dlg.m_pDocument = &doc;
        dlg.m_pServices = &services;
    }

    CExperimentDoc doc;
    RecordingServices services;
    ui::ScopedTestAnswerer answerer;
};

} // namespace

TEST_F(IcsSaveDlgTest, AHeldSaveIsOnlyAskedToStopAndTheDialogOutlivesIt)
{
    GatedIcsSave dlg;
    Attach(dlg);
    dlg.onStart = [this](GatedIcsSave& d) {
        d.SetDlgItemText(IDC_SAVE_FILENAME, "copy");
        d.Press(IDC_SAVE_START);
        // Busy from the click on, before the worker has started.
        EXPECT_EQ(services.SaveBusyState, 1);
        EXPECT_FALSE(d.Enabled(IDC_SAVE_START));
        EXPECT_FALSE(d.Enabled(IDCANCEL)) << "Back";
        EXPECT_FALSE(d.Enabled(IDC_SAVE_FILENAME));
        // Closing a busy dialog only moves the state from 1, saving, to 2, asked to stop; the
        // window stays.
        d.SendMessage(WM_CLOSE);
        EXPECT_EQ(services.SaveBusyState, 2);
        // The cancel came first, yet the worker still goes into WriteCopy and stops at the gate,
        // so the steps below all meet a running worker.
        ASSERT_TRUE(ui::test::WaitUntil([&] { return d.entered.load(); }));
        std::filesystem::create_directories(EXPORT_SCREENSHOT_DIR);
        EXPECT_TRUE(ui::test::Grab(d.m_hWnd).SavePng(std::string(EXPORT_SCREENSHOT_DIR) + "/ics-save-running.png"));

        struct Step {
            const char* name;
            std::function<void()> act;
        };
        // Four ways to press on while the save is stopping; none may close the dialog, start a
        // second save or change the state. IDOK is the Cancel button and IDCANCEL is Back. The
        // last step sends its command directly, because a click on the disabled button would not
        // get through.
        const Step steps[] = {
            {"Cancel", [&] { d.Press(IDOK); }},
            {"Back", [&] { d.Press(IDCANCEL); }},
            {"close", [&] { d.SendMessage(WM_CLOSE); }},
            {"Save again", [&] { d.SendMessage(WM_COMMAND, IDC_SAVE_START); }},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            s.act();
            // A modal result of -1 means that the dialog has not been ended.
            EXPECT_EQ(d.m_nModalResult, -1);
            EXPECT_TRUE(d.IsWindowVisible());
            EXPECT_TRUE(d.IsWorkerRunning());
            EXPECT_EQ(services.SaveBusyState, 2);
            EXPECT_FALSE(d.Enabled(IDC_SAVE_START));
            EXPECT_TRUE(d.Enabled(IDC_SAVE_FILENAME)) << "a cancel request gives the inputs back";
        }
        // The writing now finds state 2 and reports a cancel, although result still says success.
        d.Release();
        ASSERT_TRUE(ui::test::WaitUntil([&] { return !d.IsWorkerRunning(); }));
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Save canceled."});
        EXPECT_EQ(services.SaveBusyState, 0);
        EXPECT_TRUE(d.Enabled(IDC_SAVE_START));
        EXPECT_EQ(d.m_nModalResult, -1) << "still open after a canceled save";
        // The same button that had no effect during the save closes the dialog now that the worker
        // has ended.
        d.Press(IDCANCEL);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(services.SaveBusyState, 0);
}

TEST_F(IcsSaveDlgTest, EndingsOfTheWriting)
{
    struct Case {
        const char* name;
        int result;
        std::vector<std::string> texts;
        INT_PTR modal; // -1: the dialog stays open and Back ends it
    };
    // Only success closes the dialog by itself. A refusal adds no message, since the writing has
    // already shown its own.
    const Case cases[] = {
        {"succeeded", kSaveSucceeded, {"Save succeeded."}, IDOK},
        {"failed", kSaveFailedResult, {"Save failed."}, IDCANCEL},
        {"refused with its own message", kSaveRefused, {}, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer->Clear();
        GatedIcsSave dlg;
        Attach(dlg);
        dlg.result = c.result;
        dlg.onStart = [](GatedIcsSave& d) {
            d.SetDlgItemText(IDC_SAVE_FILENAME, "copy");
            // Opened before the start, so the writing returns without being held.
            d.Release();
            d.Press(IDC_SAVE_START);
            ASSERT_TRUE(ui::test::WaitUntil([&] { return !d.IsWorkerRunning(); }));
            if (d.m_nModalResult == -1)
                d.Press(IDCANCEL);
        };
        EXPECT_EQ(dlg.DoModal(), c.modal);
        EXPECT_EQ(answerer->MessageTexts(), c.texts);
        EXPECT_EQ(services.SaveBusyState, 0);
    }
}

// Each case spoils one condition for a save. The worker must never enter WriteCopy, and the dialog
// must stay open until Back is pressed.
TEST_F(IcsSaveDlgTest, RefusalsBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        std::function<void(CExperimentDoc&, GatedIcsSave&)> setUp;
        const char* text;
    };
    const Case cases[] = {
        {"no point ticked",
         [](CExperimentDoc&, GatedIcsSave& d) {
             // Setting the check in code sends no notification, so the command follows by hand to
             // let the dialog untick its points.
             auto* all = static_cast<CButton*>(d.GetDlgItem(IDC_SAVE_ALL_POINTS));
             all->SetCheck(BST_UNCHECKED);
             d.SendMessage(WM_COMMAND, IDC_SAVE_ALL_POINTS);
         },
         "A point has not been selected."},
        {"no round",
         [](CExperimentDoc& doc, GatedIcsSave&) {
             // The rounds vanish after the dialog has opened on them, so the refusal must rest on
             // the document as it is when Save is pressed.
             auto lists = doc.Lists();
             lists->rounds.RemoveAll();
         },
         "There is no data to be saved."},
        {"no file name", [](CExperimentDoc&, GatedIcsSave& d) { d.SetDlgItemText(IDC_SAVE_FILENAME, ""); },
         "Filename is null."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer->Clear();
        // A document for each case, because one of them empties its rounds.
        CExperimentDoc local;
        FillDocument(local);
        GatedIcsSave dlg;
        dlg.m_pDocument = &local;
        dlg.m_pServices = &services;
        dlg.onStart = [&](GatedIcsSave& d) {
            // A valid name goes in first, so that only the case's own change can be the cause of
            // the refusal.
            d.SetDlgItemText(IDC_SAVE_FILENAME, "copy");
            c.setUp(local, d);
            d.Press(IDC_SAVE_START);
            ASSERT_TRUE(ui::test::WaitUntil([&] { return !d.IsWorkerRunning(); }));
            EXPECT_FALSE(d.entered.load());
            d.Press(IDCANCEL);
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{c.text});
    }
}

TEST_F(IcsSaveDlgTest, AStreamExperimentShowsTheBlockRowOneRowHigher)
{
    struct Case {
        const char* name;
        bool stream;
    };
    for (const Case c : {Case{"plain", false}, Case{"stream", true}}) {
        SCOPED_TRACE(c.name);
        CExperimentDoc local;
        {
            auto lists = local.Lists();
            CTimeLapseSetting setting;
            setting.streamTime = c.stream ? 10 : 0;
            lists->timeLapseSettings.Add(setting);
            for (int r = 0; r < 9; ++r) {
                CRoundInfo round;
                round.roundStartTime = 10 * r;
                // Rounds 0, 3 and 6 open a block, so nine rounds form three blocks, and the block
                // range ends at 3.
                round.streamBlock = r % 3 == 0;
                lists->rounds.Add(round);
            }
        }
        GatedIcsSave dlg;
        dlg.m_pDocument = &local;
        dlg.m_pServices = &services;
        int roundTop = 0, blockTop = 0;
        CString blockTo;
        dlg.onStart = [&](GatedIcsSave& d) {
            CRect r;
            // Both rectangles are in screen coordinates and can be compared directly.
            d.GetDlgItem(IDC_ROUND_FROM)->GetWindowRect(r);
            roundTop = r.top;
            d.GetDlgItem(IDC_BLOCK_FROM)->GetWindowRect(r);
            blockTop = r.top;
            EXPECT_EQ(d.GetDlgItem(IDC_BLOCK_FROM)->IsWindowVisible() != FALSE, c.stream);
            d.GetDlgItemText(IDC_BLOCK_TO, blockTo);
            d.Press(IDCANCEL);
        };
        dlg.DoModal();
        // Positions and text were taken while the window existed; the dialog object itself can
        // still be asked afterwards.
        EXPECT_EQ(dlg.ShowsBlockRow(), c.stream);
        // Screen rows grow downwards, so the larger top belongs to the lower row: the block row
        // stands above the round row in the stream case only.
        EXPECT_EQ(roundTop > blockTop, c.stream);
        if (c.stream) {
            EXPECT_EQ(std::string(blockTo), "3");
        }
    }
}
