// Pictures of the save dialogs for a look by eye, written to the build's screenshot folder.
#include "IcsSaveDlg.h"
#include "SaveImageDlg.h"
#include "SaveSettingsDlg.h"

#include "RecordingServices.h"
#include "Settings.h"

#include "model/ExperimentDoc.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Grabs the active window once the modal loop runs, then cancels it.
bool GrabModal(CDialog& dialog, const std::string& name)
{
    bool written = false;
    // The timer waits for the modal loop started below. Holding written by reference works because
    // DoModal does not return before the posted Cancel has closed the dialog.
    QTimer::singleShot(0, [&written, name] {
        HWND active = ::GetActiveWindow();
        if (!active)
            return;
        std::filesystem::create_directories(EXPORT_SCREENSHOT_DIR);
        written = ui::test::Grab(active).SavePng(std::string(EXPORT_SCREENSHOT_DIR) + "/" + name + ".png");
        ::PostMessage(active, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    dialog.DoModal();
    // The closed dialog's widgets are deleted later by the toolkit: delete them now, not at exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Stays false if no window was active or the picture could not be saved, which fails the
    // calling test.
    return written;
}

// Gives the dialogs a small experiment to show: three points and nine rounds.
class SaveDialogPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        auto lists = doc.Lists();
        for (int p = 0; p < 3; ++p)
            lists->points.Add(CPointInfo{});
        for (int r = 0; r < 9; ++r) {
            CRoundInfo round;
            // The rounds start 60 apart, from 0 to 480, and every third one, beginning with the
            // first, is marked as a stream block.
            round.roundStartTime = 60 * r;
            round.streamBlock = r % 3 == 0;
            lists->rounds.Add(round);
        }
    }
    void TearDown() override
    {
        // The chooser test leaves the last edition it used in the global settings, so it is set
        // back to 0 for later tests.
        g_settings.Change([](AppSettings& s) { s.edition = 0; });
        ui::RemoveResources(&ProgramResources());
    }
    CExperimentDoc doc;
    RecordingServices services;
    ui::ScopedTestAnswerer answerer;
};

} // namespace

TEST_F(SaveDialogPictures, Chooser)
{
    for (int edition : {0, 1}) {
        g_settings.Change([edition](AppSettings& s) { s.edition = edition; });
        CSaveImageDlg dlg;
        dlg.m_pDocument = &doc;
        dlg.m_pServices = &services;
        // The file name counts editions from 1: setting 0 gives "edition1".
        EXPECT_TRUE(GrabModal(dlg, "save-image-chooser-edition" + std::to_string(edition + 1)));
    }
}

TEST_F(SaveDialogPictures, IcsSaveWithAndWithoutTheBlockRow)
{
    // The pass without a stream has to come first, because the stream pass cuts the shared
    // document down to one point.
    for (bool stream : {false, true}) {
        {
            auto lists = doc.Lists();
            // Removes the setting of the previous pass, so the list always holds exactly one.
            lists->timeLapseSettings.RemoveAll();
            CTimeLapseSetting setting;
            // A stream time above zero together with a single point is the combination used for
            // the picture with the block row.
            setting.streamTime = stream ? 10 : 0;
            lists->timeLapseSettings.Add(setting);
            if (stream)
                lists->points.SetSize(1);
        }
        CIcsSaveDlg dlg;
        dlg.m_pDocument = &doc;
        dlg.m_pServices = &services;
        EXPECT_TRUE(GrabModal(dlg, stream ? "ics-save-block-row" : "ics-save"));
    }
}

TEST_F(SaveDialogPictures, SaveSettings)
{
    CSaveSettingsDlg dlg;
    dlg.m_pDocument = &doc;
    dlg.m_pServices = &services;
    dlg.m_nObjective = 1;
    dlg.m_nChannel = 2;
    EXPECT_TRUE(GrabModal(dlg, "save-settings"));
}
