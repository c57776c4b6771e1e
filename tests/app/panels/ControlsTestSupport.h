// Shared by the tests of the stage and observation controls: the program's resources, a host window
// for the panels, the main-window double and the microscope wrapper bound to the controller model,
// so that every command line a control causes can be read.
#pragma once

#include "AcquisitionTestSupport.h"
#include "MicroscopeControl.h"
#include "PanelServicesDouble.h"

#include "res/ResourceTables.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace controlstest {

constexpr UINT IDD_HOST = 9711;
constexpr UINT IDD_SELF_CLOSING = 9712;
constexpr UINT WM_OPEN_MODAL_BOX = WM_APP + 12;

inline const ui::ResourceTables& HostTables()
{
    static constexpr ui::DialogTemplate dialogs[] = {
        {IDD_HOST, WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 260, 420, "Host", "MS Shell Dlg", 8, nullptr, 0},
        {IDD_SELF_CLOSING, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 80, 30, "Box", "MS Shell Dlg",
         8, nullptr, 0},
    };
    static constexpr ui::ResourceTables tables = {
        dialogs, std::size(dialogs), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};
    return tables;
}

// A modal box that closes itself once its loop runs.
class SelfClosingBox : public CDialog {
public:
    explicit SelfClosingBox(CWnd* parent) : CDialog(IDD_SELF_CLOSING, parent) { }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        PostMessage(WM_COMMAND, IDOK);
        return TRUE;
    }
};

// The main window's frame: parent of the panels; opens a modal box when told.
class HostWnd : public CDialog {
public:
    HostWnd() : CDialog(IDD_HOST) { }

protected:
    afx_msg LRESULT OnOpenModalBox(WPARAM, LPARAM)
    {
        SelfClosingBox box(this);
        box.DoModal();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

class StageControlsTest : public tevok::test::DeviceSimulationTest {
protected:
    void SetUp() override
    {
        DeviceSimulationTest::SetUp();
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        ui::InstallResources(&HostTables());
        m_mic = std::make_unique<MicroscopeControl>(&m_deviceOwner);
        ASSERT_EQ(m_mic->Create(), S_OK);
        ASSERT_EQ(m_mic->Connect(), S_OK);
        ASSERT_EQ(m_mic->GetMicroscopeData(TRUE), S_OK);
        m_services.microscope = m_mic.get();
        m_host = std::make_unique<HostWnd>();
        ASSERT_TRUE(m_host->Create(IDD_HOST, nullptr));
        m_host->SetWindowPos(nullptr, 0, 0, 380, 620, SWP_NOMOVE | SWP_NOZORDER);
        m_host->ShowWindow(SW_SHOW);
        m_services.mainWnd = m_host.get();
        ui::test::Flush();
        m_plugged->model->ClearReceived();
    }
    void TearDown() override
    {
        if (m_host && m_host->GetSafeHwnd())
            m_host->DestroyWindow();
        m_host.reset();
        m_mic.reset();
        m_plugged.reset();
        ui::RemoveResources(&HostTables());
        ui::RemoveResources(&ProgramResources());
        DeviceSimulationTest::TearDown();
    }
    // The command lines the controller received since the last call whose first letters are `prefix`.
    std::vector<std::string> Lines(const std::vector<std::string>& prefixes)
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_plugged->model->ReceivedLines())
            for (const std::string& prefix : prefixes)
                if (line.rfind(prefix, 0) == 0) {
                    lines.push_back(line);
                    break;
                }
        m_plugged->model->ClearReceived();
        return lines;
    }
    // A window's centre in the host's client coordinates.
    POINT CentreOf(CWnd& wnd)
    {
        CRect r;
        wnd.GetWindowRect(r);
        m_host->ScreenToClient(r);
        return POINT{r.left + r.Width() / 2, r.top + r.Height() / 2};
    }

    std::unique_ptr<acqtest::PluggedModel> m_plugged = std::make_unique<acqtest::PluggedModel>();
    acqtest::RecordingOwner m_deviceOwner;
    std::unique_ptr<MicroscopeControl> m_mic;
    PanelServicesDouble m_services;
    std::unique_ptr<HostWnd> m_host;
};

} // namespace controlstest
