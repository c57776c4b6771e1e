// The main window in the test process, offscreen, on the servers' simulations: started modeless so
// that a test reads its state after start-up, with every message box recorded and answered.
#pragma once

#include "ConfirmationDlg.h"
#include "DeviceSimulationFixture.h"
#include "PanelHost.h"
#include "TevokDlg.h"

#include "PathUtil.h"
#include "Settings.h"

#include "res/ResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"
#include "win/Profile.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mainwndtest {

struct Station {
    int testSimulation = 1;
    int dishType = 1; // 0 the four-well dish
    int nosepieceType = 0; // 1 the low-magnification nosepiece
    int afMode = 0;
    int markWindow = 0;
};

class MainWindowTest : public tevok::test::DeviceSimulationTest {
protected:
    void SetUp() override
    {
        DeviceSimulationTest::SetUp();
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
    }
    void TearDown() override
    {
        Stop();
        ui::RemoveResources(&ProgramResources());
        DeviceSimulationTest::TearDown();
    }

    // Writes the station, runs `prepare` on the settings file, and starts the main window modeless.
    TevokDlg& Start(const Station& station = {}, const std::function<void(const std::string&)>& prepare = {})
    {
        Configure(station, prepare);
        m_window = std::make_unique<TevokDlg>();
        m_window->Create(IDD_TEVOK_DIALOG, nullptr);
        // As the modal run shows it after its initialisation.
        m_window->ShowWindow(SW_SHOW);
        return *m_window;
    }

    void Configure(const Station& station, const std::function<void(const std::string&)>& prepare = {})
    {
        Simulate({station.testSimulation, 21, station.dishType});
        const std::string ini = GetIniFilePath();
        WritePrivateProfileString("SIMULATION", "NosepieceType", std::to_string(station.nosepieceType).c_str(),
                                  ini.c_str());
        g_settings.Change([&](AppSettings& s) {
            s.AF_MODE = station.afMode;
            s.MARK_WINDOW = station.markWindow;
        });
        if (prepare)
            prepare(ini);
    }

    void Stop()
    {
        if (m_window && m_window->GetSafeHwnd())
            m_window->DestroyWindow();
        m_window.reset();
    }

    // Execute Timelapse as the user runs it: OK in the confirmation window, `path` in the save dialog,
    // then `buttons` for the boxes that follow.
    void ExecuteTimeLapse(TevokDlg& window, const std::string& path, const std::vector<int>& buttons = {})
    {
        panelstest::ActInModalLoop([&window] {
            if (ConfirmationDlg* confirmation = window.GetRunConfirmation())
                confirmation->EndDialog(IDOK);
        });
        ui::TestAnswerer::Answer file;
        file.accept = true;
        file.path = path;
        m_answers->Script(file);
        for (int button : buttons)
            m_answers->ScriptButton(button);
        window.StartTimeLapse();
    }

    static bool Enabled(CWnd& window) { return window.IsWindowEnabled() != FALSE; }
    static std::string Title(CWnd& window)
    {
        CString title;
        window.GetWindowText(title);
        return title.c_str();
    }

    ui::ScopedTestAnswerer m_answers;
    std::unique_ptr<TevokDlg> m_window;
};

} // namespace mainwndtest
