// The mode switch bar: its two picture radios ask the main window for the other view and never end
// up both unchecked, the wide-field choice is offered only while allowed, and each show runs the
// main window's well check once, at once in the wide-field view and in Live once live runs or after
// ten ticks.
#include "ModeSwitchDlg.h"

#include "LiveDlg.h"

#include "ControlsTestSupport.h"

#include "Settings.h"
#include "model/ExperimentDoc.h"

#include "win/Clock.h"

#include <filesystem>

using namespace controlstest;

namespace {

TEST(WellReturnTicks, TheCheckRunsAtOnceInWideFieldOrWithLiveElseOnTheTenthTick)
{
    const struct {
        const char* what;
        int view;
        bool liveRunning;
        int ticksUntilCheck;
    } rows[] = {
        {"wide field", 1, false, 1},
        {"live running", 0, true, 1},
        {"live not started", 0, false, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WellReturnTicks ticks;
        ticks.Restart();
        // Starts at 1 because the loop condition makes the first call. A result of 10 thus means
        // nine refusals and then the check; the cap of 100 ends the loop if the check does not
        // come.
        int tick = 1;
        while (!ticks.Tick(row.view, row.liveRunning) && tick < 100)
            ++tick;
        EXPECT_EQ(tick, row.ticksUntilCheck);
        EXPECT_EQ(ticks.Ticks(), 0) << "the count starts again for the next show";
    }
}

// Runs the bar on a host window against a recording double of the main window's services. The
// double also answers the request for a view, so a click can be followed from the request to the
// new check marks.
class ModeSwitchTest : public testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        ui::InstallResources(&HostTables());
        // The settings are shared by the whole process and tests change them, so a copy is kept
        // here and put back in TearDown.
        m_saved = *g_settings.Snapshot();
        m_host = std::make_unique<HostWnd>();
        ASSERT_TRUE(m_host->Create(IDD_HOST, nullptr));
        m_host->ShowWindow(SW_SHOW);
        m_services.mainWnd = m_host.get();
        m_services.settingDocument = &m_document;
        m_switch = std::make_unique<ModeSwitchDlg>(m_host.get());
        // Both pointers are set before Create, so they are in place for the messages it brings.
        m_switch->m_pMainDlg = &m_services;
        m_switch->m_pDocument = &m_document;
        ASSERT_TRUE(m_switch->Create(IDD_MODE_SWITCH, m_host.get()));
        m_switch->ShowWindow(SW_SHOW);
        // The main window answers ShowWideField by showing the view on the bar.
        m_services.reactions["ShowWideField"] = [this] {
            // Takes the view from the latest recorded call, 0 for live and 1 for wide field. This
            // relies on the double recording a call before it runs the reaction.
            m_switch->SetMode(static_cast<int>(m_services.CallsOf("ShowWideField").back().args.at(0)));
        };
        ui::test::Flush();
    }
    void TearDown() override
    {
        // The bar goes before its host, and the resources go last, in the reverse order of their
        // installation, once no window needs them.
        if (m_switch && m_switch->GetSafeHwnd())
            m_switch->DestroyWindow();
        m_switch.reset();
        if (m_host && m_host->GetSafeHwnd())
            m_host->DestroyWindow();
        m_host.reset();
        g_settings.Replace(m_saved);
        ui::RemoveResources(&HostTables());
        ui::RemoveResources(&ProgramResources());
    }
    void Click(CWnd& button)
    {
        CRect r;
        button.GetWindowRect(r);
        m_host->ScreenToClient(r);
        ui::test::Click(m_host->GetSafeHwnd(), POINT{r.left + r.Width() / 2, r.top + r.Height() / 2});
        ui::test::Flush();
    }
    // Live first, then wide field; (1, 0) and (0, 1) are the two states the bar may be in.
    std::pair<int, int> Checks() { return {m_switch->m_liveButton.GetCheck(), m_switch->m_wideFieldButton.GetCheck()}; }

    AppSettings m_saved;
    CExperimentDoc m_document;
    PanelServicesDouble m_services;
    std::unique_ptr<HostWnd> m_host;
    std::unique_ptr<ModeSwitchDlg> m_switch;
};

TEST_F(ModeSwitchTest, WideFieldIsOfferedOnlyWhileEnabledAndNoTimeLapseRuns)
{
    const struct {
        int enabled;
        int running;
        // The last row has the setting on while a time lapse runs: the run wins and the button is
        // hidden.
        bool shown;
    } rows[] = {{0, 0, false}, {1, 0, true}, {1, 1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.enabled) + " " + std::to_string(row.running));
        g_settings.Change([&](AppSettings& s) { s.ENABLE_WIDE_FIELD = row.enabled; });
        m_document.statusRunning = row.running;
        // Showing the bar applies the setting and the run status, so both are changed before it.
        m_switch->OnShowPanel();
        EXPECT_EQ(m_switch->m_wideFieldButton.IsWindowVisible() != FALSE, row.shown);
        EXPECT_TRUE(m_switch->m_liveButton.IsWindowVisible());
        m_switch->OnHidePanel();
    }
}

TEST_F(ModeSwitchTest, AClickAsksForTheOtherViewAndTheCheckedButtonStaysChecked)
{
    g_settings.Change([](AppSettings& s) { s.ENABLE_WIDE_FIELD = 1; });
    m_switch->OnShowPanel();
    // Showing was needed only to offer the wide-field button. Hiding ends the timer, and Clear
    // drops the view request the show made, so only clicks are counted below.
    m_switch->OnHidePanel();
    m_services.Clear();
    EXPECT_EQ(Checks(), std::pair(1, 0));

    // A click on the view already shown must neither uncheck its button nor ask the main window
    // for anything.
    Click(m_switch->m_liveButton);
    EXPECT_EQ(Checks(), std::pair(1, 0));
    EXPECT_TRUE(m_services.CallsOf("ShowWideField").empty());

    Click(m_switch->m_wideFieldButton);
    EXPECT_EQ(m_services.CallsOf("ShowWideField"), (std::vector<PanelServicesDouble::Call>{{"ShowWideField", {1}}}));
    // The check mark moves because the reaction calls SetMode(1) in answer to the request.
    EXPECT_EQ(Checks(), std::pair(0, 1));

    Click(m_switch->m_wideFieldButton);
    EXPECT_EQ(Checks(), std::pair(0, 1));
    // Still the one call from the first click, so the repeated click asked for nothing.
    EXPECT_EQ(m_services.CallsOf("ShowWideField").size(), 1u);

    Click(m_switch->m_liveButton);
    EXPECT_EQ(m_services.CallsOf("ShowWideField").back().args, std::vector<long long>{0});
    EXPECT_EQ(Checks(), std::pair(1, 0));
}

TEST_F(ModeSwitchTest, EachShowRunsTheWellCheckOnceOnItsTimer)
{
    // Time stands still until the test advances it. The clock must be installed before the show,
    // so that the bar's timer runs on it.
    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(clock);
    // The live panel only as the bar reads it: its live flag.
    LiveDlg live;
    m_services.livePanel = &live;
    const struct {
        const char* what;
        int view;
        int liveFlag;
        int ticksUntilCheck;
    } rows[] = {{"wide field", 1, 0, 1}, {"live running", 0, 1, 1}, {"live not started", 0, 0, 10}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        live.m_bLive = row.liveFlag;
        // The view is set before the log is cleared, so the request found after the show comes
        // from the show itself.
        m_switch->SetMode(row.view);
        m_services.Clear();
        m_switch->OnShowPanel();
        EXPECT_EQ(m_services.CallsOf("ShowWideField").back().args, std::vector<long long>{row.view})
            << "the show applies the view again";
        // Runs one tick short of the check: no pass for a row of 1, nine passes or 900 ms for a
        // row of 10. Each advance is followed by a pump, which lets the timer message be handled.
        for (int tick = 1; tick < row.ticksUntilCheck; ++tick) {
            clock->Advance(100);
            ui::PumpWaitingMessages();
        }
        EXPECT_TRUE(m_services.CallsOf("OnWellTimer").empty());
        clock->Advance(100);
        ui::PumpWaitingMessages();
        EXPECT_EQ(m_services.CallsOf("OnWellTimer").size(), 1u);
        // Another ten ticks would be long enough for a second countdown even without live, so a
        // count still at 1 shows that the check does not repeat.
        clock->Advance(1000);
        ui::PumpWaitingMessages();
        EXPECT_EQ(m_services.CallsOf("OnWellTimer").size(), 1u) << "once per show";
    }
    live.m_bLive = 0;
    // The panel is a local object while the services outlive the test body, so the pointer is
    // cleared before the object goes.
    m_services.livePanel = nullptr;
}

TEST_F(ModeSwitchTest, HidingTheBarEndsItsTimer)
{
    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(clock);
    // In the wide-field view the check would come on the first tick, so 2000 ms without a call can
    // only mean that the timer has ended.
    m_switch->SetMode(1);
    m_switch->OnShowPanel();
    m_switch->OnHidePanel();
    clock->Advance(2000);
    ui::PumpWaitingMessages();
    EXPECT_TRUE(m_services.CallsOf("OnWellTimer").empty());
}

TEST_F(ModeSwitchTest, ScreenshotOfTheBar)
{
    g_settings.Change([](AppSettings& s) { s.ENABLE_WIDE_FIELD = 1; });
    m_switch->OnShowPanel();
    // Hidden again to end the timer before the picture is taken; the button stays offered.
    m_switch->OnHidePanel();
    m_switch->MoveWindow(0, 0, 270, 42);
    ui::test::Flush();
    const ui::test::Picture picture = ui::test::Grab(m_switch->GetSafeHwnd());
    ASSERT_FALSE(picture.IsNull());
    std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
    EXPECT_TRUE(picture.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/mode_switch.png"));
}

} // namespace
