// The temperature panel on the microscope server's simulated temperature controller: spin clicks
// reach the controller as one write a second after the last click (in test time), typed set
// points are range-checked, and the warning, stable picture and heater option decide what shows.
#include "TemperatureDlg.h"

#include "PanelHost.h"

#include "DeviceSimulationFixture.h"
#include "MicroscopeControl.h"
#include "PathUtil.h"
#include "Settings.h"

#include "ui/DialogService.h"
#include "ui/TestDriver.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <memory>

using panelstest::PanelHost;

namespace {

// Runs the real panel against the simulated controller. Tests change either the controller,
// through the microscope wrapper, or the wrapper's cached state directly, and call OnShowPanel to
// make the panel take it up.
class TemperaturePanelTest : public tevok::test::DeviceSimulationTest {
protected:
    void SetUp() override
    {
        DeviceSimulationTest::SetUp();
        // With the heater off the panel shows dashes and takes no input.
        g_settings.Change([](AppSettings& s) { s.HEATER_ON = 1; });
        m_host = std::make_unique<PanelHost>();
        m_mic = std::make_unique<MicroscopeControl>();
        ASSERT_EQ(m_mic->Create(), S_OK);
        ASSERT_EQ(m_mic->Connect(), S_OK);
        ASSERT_EQ(m_mic->GetMicroscopeData(TRUE), S_OK);
        ASSERT_EQ(m_mic->GetTemperatureInfo(), S_OK);
        // The set points can only be edited with a controller mounted, so the tests that follow
        // would mean nothing without one.
        ASSERT_EQ(m_mic->m_state.temperatureMounted, 1);
        // 25.0 degrees is inside the band from 18.0 to 28.0, so no warning shows until a test asks
        // for one.
        m_mic->m_state.outsideTemperature = 250;
        m_host->services.microscope = m_mic.get();
        m_panel = std::make_unique<TemperatureDlg>();
        m_panel->m_pMainDlg = &m_host->services;
        ASSERT_TRUE(m_panel->Create(IDD_TEMPERATURE_PANEL, &m_host->main));
        m_panel->MoveWindow(0, 0, 382, 60);
        m_panel->ShowWindow(SW_SHOW);
        m_panel->OnShowPanel();
        ui::test::Flush();
    }
    void TearDown() override
    {
        // The panel goes before the host and microscope it uses, and the microscope before the
        // simulation is shut down by the base class.
        if (m_panel && m_panel->GetSafeHwnd())
            m_panel->DestroyWindow();
        m_panel.reset();
        m_host.reset();
        m_mic.reset();
        DeviceSimulationTest::TearDown();
    }
    // The set point the simulated controller holds, read through the wrapper's stand.
    LONG ControllerSetPoint(bool chamber)
    {
        // Asks the controller itself and not the wrapper's cached state, so a test can tell a
        // value that was sent from one that is only shown.
        CComPtr<ITemperatureController> temperature;
        EXPECT_EQ(m_mic->m_pMicroscope->get_TemperatureController(&temperature), S_OK);
        LONG value = 0;
        EXPECT_EQ(chamber ? temperature->get__AirConditioningTemperature(&value)
                          : temperature->get__HumidifierWaterTemperature(&value),
                  S_OK);
        return value;
    }
    std::string TextOf(CWnd& wnd)
    {
        CString text;
        wnd.GetWindowText(text);
        return text.c_str();
    }
    // A click on the upper or lower half of a spin, in the panel's client coordinates.
    void ClickSpin(CWnd& spin, int direction)
    {
        CRect r;
        spin.GetWindowRect(&r);
        m_panel->ScreenToClient(&r);
        // Three pixels inside the upper edge for up, or inside the lower edge for down. The
        // rectangle was converted first because Click takes coordinates relative to the panel.
        const POINT at{r.left + r.Width() / 2, direction > 0 ? r.top + 3 : r.bottom - 3};
        ui::test::Click(m_panel->GetSafeHwnd(), at);
    }
    void ClickCentre(CWnd& wnd)
    {
        CRect r;
        wnd.GetWindowRect(&r);
        m_panel->ScreenToClient(&r);
        ui::test::Click(m_panel->GetSafeHwnd(), POINT{r.left + r.Width() / 2, r.top + r.Height() / 2});
    }
    void Advance(win::ManualClock& clock, std::uint64_t ms)
    {
        // Time moves first, then the messages are pumped, so that timers which have come due are
        // handled before the caller checks.
        clock.Advance(ms);
        ui::PumpWaitingMessages();
    }

    std::unique_ptr<PanelHost> m_host;
    std::unique_ptr<MicroscopeControl> m_mic;
    std::unique_ptr<TemperatureDlg> m_panel;
};

// Each click restarts the one-second wait. The clicks come 600 ms apart, so more than a second
// passes after the first one with nothing sent. After the last click 600 + 399 = 999 ms are still
// too few, and one more sends the final value in a single write.
TEST_F(TemperaturePanelTest, SpinClicksReachTheControllerOnceASecondAfterTheLastClick)
{
    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(clock);
    const struct {
        const char* what;
        bool chamber;
        int start;
        int direction;
        // The edit's text after each click. A click is a tenth of a degree and stops at the limit:
        // water from 398 goes to 399, 400 and 400 again.
        const char* texts[3];
        int sent;
    } rows[] = {
        {"chamber up from 37.0", true, 370, 1, {"37.1", "37.2", "37.3"}, 373},
        {"water up to the top of its range", false, 398, 1, {"39.9", "40.0", "40.0"}, 400},
        {"chamber down to the bottom of its range", true, 321, -1, {"32.0", "32.0", "32.0"}, 320},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The start value is sent past the panel, then OnShowPanel brings it into the edit, from
        // where the clicks count.
        ASSERT_EQ(row.chamber ? m_mic->SendChamber(row.start) : m_mic->SendWater(row.start), S_OK);
        m_panel->OnShowPanel();
        // The two spins are reached through their common base, so both branches of the choice have
        // one type.
        CWnd& spin = row.chamber ? static_cast<CWnd&>(m_panel->m_chamberSpin) : m_panel->m_waterSpin;
        CWnd& edit = row.chamber ? static_cast<CWnd&>(m_panel->m_chamberEdit) : m_panel->m_waterEdit;
        for (const char* text : row.texts) {
            ClickSpin(spin, row.direction);
            ui::test::Flush();
            EXPECT_EQ(TextOf(edit), text);
            Advance(*clock, 600);
            EXPECT_EQ(ControllerSetPoint(row.chamber), row.start) << "nothing is sent while the clicks go on";
        }
        Advance(*clock, 399);
        EXPECT_EQ(ControllerSetPoint(row.chamber), row.start);
        Advance(*clock, 1);
        EXPECT_EQ(ControllerSetPoint(row.chamber), row.sent);
        EXPECT_EQ(row.chamber ? m_mic->m_state.chamberSetPoint.load() : m_mic->m_state.waterSetPoint.load(), row.sent);
        EXPECT_EQ(TextOf(edit), FormatPositiveTenths(row.sent));
        // 0 means that no timer is waiting any more.
        EXPECT_EQ(row.chamber ? m_panel->m_nChamberTimer : m_panel->m_nWaterTimer, 0u);
    }
}

TEST_F(TemperaturePanelTest, APendingSetPointDiesWithThePanel)
{
    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(clock);
    ClickSpin(m_panel->m_chamberSpin, 1);
    ui::test::Flush();
    ASSERT_NE(m_panel->m_nChamberTimer, 0u);
    m_panel->DestroyWindow();
    // Twice the wait, so a timer that outlived the window would have had its chance to send. The
    // controller still holds the 37.0 it had before the click.
    Advance(*clock, 2000);
    EXPECT_EQ(ControllerSetPoint(true), 370);
}

TEST_F(TemperaturePanelTest, TypedSetPointsAreSentOnlyWithinTheirRange)
{
    ui::ScopedTestAnswerer answerer;
    // Rows share one controller, so a value accepted in one is what a later refusal falls back to:
    // water goes to 39.0 in the third row and is still there after 40.1 is refused in the last.
    const struct {
        const char* what;
        bool chamber;
        const char* typed;
        bool byEnter;
        int held;
        const char* message;
    } rows[] = {
        {"chamber above its range", true, "39", false, 370, "The setting range is from 32.0 to 38.0."},
        {"chamber below its range", true, "31.9", true, 370, "The setting range is from 32.0 to 38.0."},
        {"water within its range", false, "39", false, 390, nullptr},
        {"a half tenth rounds to even", true, "36.25", true, 362, nullptr},
        {"water above its range", false, "40.1", true, 390, "The setting range is from 32.0 to 40.0."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        answerer->Clear();
        CEdit& edit = row.chamber ? m_panel->m_chamberEdit : m_panel->m_waterEdit;
        CEdit& other = row.chamber ? m_panel->m_waterEdit : m_panel->m_chamberEdit;
        // The edit needs the focus first, since a typed value is taken either by Enter or when the
        // focus leaves for the other edit.
        edit.SetFocus();
        edit.SetWindowText(row.typed);
        if (row.byEnter)
            ui::test::KeyPress(edit.GetSafeHwnd(), VK_RETURN);
        else
            other.SetFocus();
        ui::test::Flush();
        EXPECT_EQ(ControllerSetPoint(row.chamber), row.held);
        // After a refusal the edit goes back to the value held, so the rejected text does not stay
        // on show.
        EXPECT_EQ(TextOf(edit), FormatPositiveTenths(row.held));
        EXPECT_EQ(answerer->MessageTexts(),
                  row.message ? std::vector<std::string>{row.message} : std::vector<std::string>{});
    }
}

TEST_F(TemperaturePanelTest, TheWarningShowsForAnUnsafeBandAndNamesIt)
{
    ui::ScopedTestAnswerer answerer;
    // The limits themselves are still fine: 28.0 outside gives no warning while 28.1 does, and a
    // set point of 34.0 passes where 33.0 does not. With the heater off even 28.1 is not warned
    // about.
    const struct {
        int outside;
        int setPoint;
        int heaterOn;
        const char* message; // null: the button is hidden
    } rows[] = {
        {281, 370, 1, "Outside temperature is over 28.0."},
        {280, 370, 1, nullptr},
        {179, 370, 1, "Outside temperature is under 18.0."},
        {250, 330, 1, "Please set the chamber temperature to 34.0 or more."},
        {250, 340, 1, nullptr},
        {281, 370, 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.outside) + " " + std::to_string(row.setPoint) + " heater " +
                     std::to_string(row.heaterOn));
        answerer->Clear();
        g_settings.Change([&](AppSettings& s) { s.HEATER_ON = row.heaterOn; });
        // Written to the wrapper's state only; the controller is not involved, as just the display
        // is tested.
        m_mic->m_state.outsideTemperature = row.outside;
        m_mic->m_state.chamberSetPoint = row.setPoint;
        m_panel->OnShowPanel();
        ui::test::Flush();
        EXPECT_EQ(m_panel->m_warningButton.IsWindowVisible() != FALSE, row.message != nullptr);
        // A hidden button cannot be clicked, so there is no message to check.
        if (!row.message)
            continue;
        ClickCentre(m_panel->m_warningButton);
        ui::test::Flush();
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{row.message});
    }
}

TEST_F(TemperaturePanelTest, TheHeaterOptionAndTheControllerDecideWhatCanBeChanged)
{
    // Editing needs both the heater option and a controller. With the heater off the panel shows
    // the unstable picture although the controller reports stable, and dashes for the set point;
    // without a controller the last set point stays readable but locked.
    const struct {
        const char* what;
        int heaterOn;
        int stable;
        int mounted;
        bool stableShown;
        bool editable;
        const char* chamberText;
    } rows[] = {
        {"stable, heater on", 1, 1, 1, true, true, "37.0"},
        {"not stable", 1, 0, 1, false, true, "37.0"},
        {"heater off", 0, 1, 1, false, false, "----"},
        {"no controller", 1, 1, 0, true, false, "37.0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        g_settings.Change([&](AppSettings& s) { s.HEATER_ON = row.heaterOn; });
        m_mic->m_state.temperatureStable = row.stable;
        m_mic->m_state.temperatureMounted = row.mounted;
        m_panel->OnShowPanel();
        EXPECT_EQ(m_panel->GetDlgItem(IDC_TEMPERATURE_STABLE)->IsWindowVisible() != FALSE, row.stableShown);
        EXPECT_EQ(m_panel->GetDlgItem(IDC_TEMPERATURE_UNSTABLE)->IsWindowVisible() != FALSE, !row.stableShown);
        for (CWnd* control : {static_cast<CWnd*>(&m_panel->m_chamberEdit), static_cast<CWnd*>(&m_panel->m_waterEdit),
                              static_cast<CWnd*>(&m_panel->m_chamberSpin), static_cast<CWnd*>(&m_panel->m_waterSpin)})
            EXPECT_EQ(control->IsWindowEnabled() != FALSE, row.editable);
        // The log button depends on the controller alone, so it still works with the heater off.
        EXPECT_EQ(m_panel->m_logButton.IsWindowEnabled() != FALSE, row.mounted == 1);
        EXPECT_EQ(TextOf(m_panel->m_chamberEdit), row.chamberText);
    }
}

TEST_F(TemperaturePanelTest, TheLogButtonOpensTheRunningExperimentsLog)
{
    ClickCentre(m_panel->m_logButton);
    ui::test::Flush();
    const auto calls = m_host->services.CallsOf("ShowTemperatureLog");
    ASSERT_EQ(calls.size(), 1u);
    // The panel does not name an experiment itself; it passes -1 as the only argument.
    EXPECT_EQ(calls[0].args, std::vector<long long>{-1});
}

TEST_F(TemperaturePanelTest, ScreenshotOfThePanel)
{
    // The outside value of 28.5 is above the 28.0 limit, so the picture includes the warning
    // button; the check below makes sure of it before the screenshot is saved.
    m_mic->m_state.chamberTemperatureA = 369;
    m_mic->m_state.waterTemperature = 381;
    m_mic->m_state.outsideTemperature = 285;
    m_mic->m_state.temperatureStable = 1;
    m_panel->OnShowPanel();
    ui::test::Flush();
    EXPECT_TRUE(m_panel->m_warningButton.IsWindowVisible());
    EXPECT_TRUE(panelstest::SaveScreenshot(m_panel->GetSafeHwnd(), "temperature_panel"));
}

} // namespace
