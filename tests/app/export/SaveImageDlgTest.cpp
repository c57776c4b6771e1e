/*
 * Opens the real save chooser modally and checks its button texts, layout, enabled state and what
 * happens after a dialog it starts is closed. A derived class replaces the functions that launch
 * those dialogs with counters returning a preset result, so no second dialog ever opens. As the
 * test's action runs inside the modal loop, it must end the chooser itself unless the preset
 * result does so. The edition setting is global and goes back to 0 after each test.
 */
#include "SaveImageDlg.h"

#include "RecordingServices.h"
#include "Settings.h"

#include "model/ExperimentDoc.h"
#include "res/ResourceTables.h"
#include "res/SaveResourceIds.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr UINT WM_TEST_START = WM_APP + 74;

class ChooserRun : public CSaveImageDlg {
public:
    std::function<void(ChooserRun&)> onStart;
    // The result every replaced dialog reports. IDCANCEL plays "Back", which keeps the chooser
    // open; IDOK closes it.
    INT_PTR icsResult = IDCANCEL;
    // Shared by all three replacements, so it tells that a dialog was launched but not which one.
    int icsRuns = 0;

    BOOL OnInitDialog() override
    {
        CSaveImageDlg::OnInitDialog();
        // Posted so that the action begins only after initialisation, when the modal loop is
        // running.
        PostMessage(WM_TEST_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        onStart(*this);
        return 0;
    }
    // Sends the command straight to the dialog, so it works whether or not the button is visible.
    void Press(int id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Window rectangles are in screen coordinates; converting them to the dialog's own makes the
    // row distances independent of where the dialog stands.
    int Top(int id)
    {
        CRect r;
        GetDlgItem(id)->GetWindowRect(r);
        ScreenToClient(r);
        return r.top;
    }
    std::string Text(int id)
    {
        CString text;
        GetDlgItemText(id, text);
        return std::string(text);
    }

protected:
    INT_PTR RunIcsSave() override
    {
        ++icsRuns;
        return icsResult;
    }
    // Recorded as the ICS/IDS save is.
    INT_PTR RunExportWizard(UINT) override
    {
        ++icsRuns;
        return icsResult;
    }
    INT_PTR RunManualStack() override
    {
        ++icsRuns;
        return icsResult;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ChooserRun, CSaveImageDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

class SaveImageDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
    }
    void TearDown() override
    {
        g_settings.Change([](AppSettings& s) { s.edition = 0; });
        ui::RemoveResources(&ProgramResources());
    }
    // Returns the chooser's own result. The number of launched dialogs goes to icsRuns only if a
    // pointer is given, since the chooser object is gone afterwards.
    INT_PTR Run(const std::function<void(ChooserRun&)>& act, INT_PTR icsResult = IDCANCEL, int* icsRuns = nullptr)
    {
        ChooserRun dlg;
        dlg.m_pDocument = &doc;
        dlg.m_pServices = &services;
        dlg.icsResult = icsResult;
        dlg.onStart = act;
        const INT_PTR result = dlg.DoModal();
        if (icsRuns)
            *icsRuns = dlg.icsRuns;
        return result;
    }

    CExperimentDoc doc;
    RecordingServices services;
    ui::ScopedTestAnswerer answerer;
};

} // namespace

TEST_F(SaveImageDlgTest, EachEditionShowsItsButtons)
{
    struct Case {
        int edition;
        bool manualStack;
        const char* single;
        const char* large;
    };
    const Case cases[] = {
        {0, false, "Export images and data (Single point)", "Export large images (Multi points)"},
        {1, true, "Export to other image format (Single point)", "Export to other image format (Large image)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edition);
        g_settings.Change([&c](AppSettings& s) { s.edition = c.edition; });
        Run([&](ChooserRun& d) {
            EXPECT_EQ(d.Text(IDC_CHOOSER_ICS), "Save as... (" + GetEditionTitle() + " format)");
            EXPECT_EQ(d.GetDlgItem(IDC_CHOOSER_MAN)->IsWindowVisible() != FALSE, c.manualStack);
            EXPECT_EQ(d.Text(IDC_CHOOSER_SINGLE), c.single);
            EXPECT_EQ(d.Text(IDC_CHOOSER_LARGE), c.large);
            // Rows one step apart from the top; the first edition leaves a free slot above Cancel.
            std::vector<int> rows{IDC_CHOOSER_ICS, IDC_CHOOSER_SINGLE, IDC_CHOOSER_MULTI, IDC_CHOOSER_LARGE};
            // The manual stack button takes the second row, pushing the other three down by one.
            if (c.manualStack)
                rows.insert(rows.begin() + 1, IDC_CHOOSER_MAN);
            // The distance of the first two rows is the measure for all the others.
            const int step = d.Top(rows[1]) - d.Top(rows[0]);
            ASSERT_GT(step, 0);
            for (std::size_t i = 1; i < rows.size(); ++i)
                EXPECT_EQ(d.Top(rows[i]) - d.Top(rows[i - 1]), step) << rows[i];
            // With five rows Cancel follows directly. With four it stays two steps below the last
            // row, so in both editions it lies five steps below the first.
            EXPECT_EQ(d.Top(IDCANCEL) - d.Top(rows.back()), c.manualStack ? step : 2 * step);
            d.Press(IDCANCEL);
        });
    }
}

TEST_F(SaveImageDlgTest, SaveAsIsOffForARunningExperimentOutsideTheAcquiredView)
{
    struct Case {
        const char* name;
        bool running;
        bool acquired;
        bool enabled;
    };
    const Case cases[] = {
        {"idle", false, false, true},
        {"running", true, false, false},
        {"running, shown in the acquired view", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.statusRunning = c.running;
        // The button is off only when the experiment is running and the services do not name this
        // document as the acquired one.
        services.acquired = c.acquired ? &doc : nullptr;
        Run([&](ChooserRun& d) {
            EXPECT_EQ(d.GetDlgItem(IDC_CHOOSER_ICS)->IsWindowEnabled() != FALSE, c.enabled);
            EXPECT_TRUE(d.GetDlgItem(IDC_CHOOSER_SINGLE)->IsWindowEnabled());
            d.Press(IDCANCEL);
        });
    }
}

TEST_F(SaveImageDlgTest, ButtonsOpenTheirDialogs)
{
    struct Case {
        const char* name;
        int button;
        INT_PTR icsResult;
        INT_PTR chooserResult; // -1: stays open
        int icsRuns;
        std::vector<std::string> texts;
    };
    // One launch is expected per press. Where the replaced dialog reports IDOK the chooser ends
    // with IDOK as well; where it reports IDCANCEL the chooser must still be open.
    const Case cases[] = {
        {"save as, then Back", IDC_CHOOSER_ICS, IDCANCEL, -1, 1, {}},
        {"save as, then Cancel or a save", IDC_CHOOSER_ICS, IDOK, IDOK, 1, {}},
        {"manual stack, then Back", IDC_CHOOSER_MAN, IDCANCEL, -1, 1, {}},
        {"manual stack, then Cancel or an export", IDC_CHOOSER_MAN, IDOK, IDOK, 1, {}},
        {"single point, then Back", IDC_CHOOSER_SINGLE, IDCANCEL, -1, 1, {}},
        {"single point, then closed", IDC_CHOOSER_SINGLE, IDOK, IDOK, 1, {}},
        {"multi points, then Back", IDC_CHOOSER_MULTI, IDCANCEL, -1, 1, {}},
        {"large image, then Back", IDC_CHOOSER_LARGE, IDCANCEL, -1, 1, {}},
        {"large image, then closed", IDC_CHOOSER_LARGE, IDOK, IDOK, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer->Clear();
        int runs = 0;
        const INT_PTR result = Run(
            [&](ChooserRun& d) {
                d.Press(c.button);
                if (c.chooserResult == -1) {
                    // Still -1 after the press means the chooser survived "Back". The test then
                    // cancels it, which is why the final result for these cases is IDCANCEL.
                    EXPECT_EQ(d.m_nModalResult, -1);
                    d.Press(IDCANCEL);
                }
            },
            c.icsResult, &runs);
        EXPECT_EQ(result, c.chooserResult == -1 ? IDCANCEL : c.chooserResult);
        EXPECT_EQ(runs, c.icsRuns);
        // No case expects a message box, so every list of texts is empty.
        EXPECT_EQ(answerer->MessageTexts(), c.texts);
    }
}
