/*
 * Checks how the settings dialog saves a preset, either to an XML file or into the document's
 * presets for a sample type. A start message posted during initialisation runs a callback inside
 * the modal loop, which clicks the controls, while scripted answers stand in for the file dialog
 * and the confirmation. Afterwards the tests read the file back or look into the document, and
 * compare the remembered folder. The service's mode selects which of two presets is shown.
 */
#include "SaveSettingsDlg.h"

#include "OutsideTools.h"
#include "PathUtil.h"
#include "RecordingServices.h"
#include "Settings.h"
#include "TestSandbox.h"

#include "model/ExperimentDoc.h"
#include "model/XmlFileReader.h"
#include "res/ResourceTables.h"
#include "res/SaveResourceIds.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

constexpr UINT WM_TEST_START = WM_APP + 73;

class SettingsRun : public CSaveSettingsDlg {
public:
    std::function<void(SettingsRun&)> onStart;

    BOOL OnInitDialog() override
    {
        CSaveSettingsDlg::OnInitDialog();
        PostMessage(WM_TEST_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        onStart(*this);
        return 0;
    }
    // Clicks the middle of the control rather than sending its command, so a disabled button isn't
    // bypassed by the helper, and then flushes the toolkit.
    void Press(int id)
    {
        HWND item = ::GetDlgItem(m_hWnd, id);
        CRect r;
        ::GetClientRect(item, &r);
        ui::test::Click(item, r.CenterPoint());
        ui::test::Flush();
    }
    std::string Text(int id)
    {
        CString text;
        GetDlgItemText(id, text);
        return std::string(text);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SettingsRun, CSaveSettingsDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

class SaveSettingsDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        // The setting and live presets of objective 2, FL1 differ in their exposure.
        doc.presets[1][1][0].expTime = 11;
        // The indices count from zero, whereas Run passes objective 2 and channel 2 counted from
        // one. The last index picks the setting preset (0) or the live preset (1).
        doc.presets[1][1][1].expTime = 22;
        // A folder named after the running test keeps the files of different tests apart.
        dir = tevok::test::SandboxDir() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::create_directories(dir);
        // A recognisable starting value, so a test can tell whether the remembered folder was
        // changed.
        g_settings.Change([](AppSettings& s) { s.SETTINGS = "/before/"; });
        services.answers["GetMode"] = kModeSetting;
    }
    void TearDown() override { ui::RemoveResources(&ProgramResources()); }

    // Opens the dialog on the shared document and returns how it was closed. The callback has to
    // close it, or make it close, for this call to return.
    INT_PTR Run(const std::function<void(SettingsRun&)>& act)
    {
        SettingsRun dlg;
        dlg.m_pDocument = &doc;
        dlg.m_pServices = &services;
        dlg.m_nObjective = 2;
        dlg.m_nChannel = 2;
        dlg.onStart = act;
        return dlg.DoModal();
    }

    CExperimentDoc doc;
    RecordingServices services;
    ui::ScopedTestAnswerer answerer;
    std::string dir;
};

} // namespace

TEST_F(SaveSettingsDlgTest, AWrittenFileIsWellFormedAndReadsBackAsTheShownPreset)
{
    struct Case {
        const char* name;
        bool live;
        int expTime;
    };
    for (const Case c : {Case{"setting table", false, 11}, Case{"live table", true, 22}}) {
        SCOPED_TRACE(c.name);
        // Overrides the mode from SetUp. Live mode must write exposure 22 and setting mode 11, so
        // a mix-up of the presets shows in the value.
        services.answers["GetMode"] = c.live ? kModeLive : kModeSetting;
        answerer->Clear();
        const std::string path = dir + (c.live ? "live.xml" : "setting.xml");
        ui::TestAnswerer::Answer file;
        file.accept = true;
        file.path = path;
        // Queued before the dialog opens, because the file dialog is answered while OK is being
        // handled.
        answerer->Script(file);
        std::string lightLabel;
        EXPECT_EQ(Run([&](SettingsRun& d) {
                      // Control texts exist only while the dialog is open, so this one is copied
                      // out for the check after Run.
                      lightLabel = d.Text(IDC_SETTINGS_LIGHT_LABEL);
                      EXPECT_FALSE(d.GetDlgItem(IDC_SETTINGS_MIDDLE)->IsWindowEnabled());
                      d.Press(IDOK);
                  }),
                  IDOK);
        EXPECT_EQ(lightLabel, "EPI");
        ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
        // An exit status of 0 means that the parser accepted the file as well-formed; --noout
        // suppresses the document itself.
        EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
        CObCondition table[9];
        // There is room for nine entries, yet exactly one must load, since a single preset was
        // saved.
        ASSERT_EQ(CXmlFileReader::LoadChannelSettings(path, table, 9, doc), 1);
        EXPECT_EQ(table[0].expTime, c.expTime);
        EXPECT_EQ(g_settings->SETTINGS, GetFolderOfPath(path));
    }
}

TEST_F(SaveSettingsDlgTest, AFileNotWrittenOrNotChosenKeepsTheDialogAndTheFolder)
{
    struct Case {
        const char* name;
        bool accept;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"refused write", true, {"Save failed."}},
        {"file dialog cancelled", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer->Clear();
        ui::TestAnswerer::Answer file;
        file.accept = c.accept;
        // Only the test's own folder exists, not the two levels below it, so the accepted path
        // can't be opened for writing.
        file.path = dir + "missing/folder/settings.xml";
        answerer->Script(file);
        EXPECT_EQ(Run([](SettingsRun& d) {
                      d.Press(IDOK);
                      // -1 means that the dialog hasn't been ended, which leaves the user free to
                      // try another path.
                      EXPECT_EQ(d.m_nModalResult, -1);
                      EXPECT_TRUE(d.IsWindowVisible());
                      d.Press(IDCANCEL);
                  }),
                  IDCANCEL);
        EXPECT_EQ(answerer->MessageTexts(), c.texts);
        EXPECT_EQ(g_settings->SETTINGS, "/before/");
        EXPECT_FALSE(std::filesystem::exists(file.path));
    }
}

TEST_F(SaveSettingsDlgTest, ASimpleSettingTakesTheShownPresetOnlyWhenConfirmed)
{
    struct Case {
        const char* name;
        // The button and the index in `sample` must name the same sample type: 1 is middle, 2 is
        // dark.
        int sampleButton;
        int sample;
        int answer;
        const char* question;
    };
    const Case cases[] = {
        {"middle cancelled", IDC_SETTINGS_MIDDLE, 1, IDCANCEL, "Save as \"Simple Setting\" for \"Middle sample\"."},
        {"dark confirmed", IDC_SETTINGS_DARK, 2, IDOK, "Save as \"Simple Setting\" for \"Dark sample\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer->Clear();
        answerer->ScriptButton(c.answer);
        // Reset to defaults first, so a changed exposure can come only from this run.
        doc.levelPresets[1][1][c.sample] = CObCondition{};
        const INT_PTR result = Run([&](SettingsRun& d) {
            d.Press(IDC_SETTINGS_TO_SIMPLE);
            // The sample buttons are disabled until the simple-setting choice is made, so that
            // click has to come before the sample is picked.
            EXPECT_TRUE(d.GetDlgItem(IDC_SETTINGS_MIDDLE)->IsWindowEnabled());
            d.Press(c.sampleButton);
            d.Press(IDOK);
            // Cancelling the question returns to the dialog instead of closing it.
            if (d.m_nModalResult == -1)
                d.Press(IDCANCEL);
        });
        EXPECT_EQ(result, c.answer == IDOK ? IDOK : IDCANCEL);
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{c.question});
        // The setting preset's 11 is copied only after OK; a cancel must leave the default
        // exposure in place.
        EXPECT_EQ(doc.levelPresets[1][1][c.sample].expTime, c.answer == IDOK ? 11 : CObCondition{}.expTime);
    }
}
