// Registration of points by the setting panel on the simulated microscope and camera: the point
// is where the stage is, the stage ends at the current channel's preset Z, a second point at the
// same place is asked about, and a started run keeps its number of Z planes.
#include "DeviceSimulationFixture.h"
#include "PanelHost.h"

#include "CameraControl.h"
#include "MicroscopeControl.h"
#include "SettingPointListDlg.h"
#include "TimeLapseSettingDlg.h"

#include "model/ExperimentDoc.h"
#include "res/ResourceTables.h"
#include "res/SetPanelResourceIds.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Three stage coordinates handled as one value, so a single comparison covers x, y and z. The
// defaulted operator compares member by member, and a test can write an expected place as a plain
// {x, y, z}.
struct StagePosition {
    int x, y, z;
    bool operator==(const StagePosition&) const = default;
};

class SettingRegister : public tevok::test::DeviceSimulationTest {
protected:
    // Builds up from the devices to the panel: settings, connected camera and microscope, host
    // window with its services, document, then the panel. A failed ASSERT leaves only this method;
    // GoogleTest still calls TearDown, so that method has to cope with members that were never
    // made.
    void SetUp() override
    {
        DeviceSimulationTest::SetUp();
        // With ADD at 0 a point gets one Z plane. The step counts only matter once a test sets ADD
        // to 1: one down, the middle and one up make three planes.
        g_settings.Change([](AppSettings& s) {
            s.USE = 1;
            s.ADD = 0;
            s.STEP = 10;
            s.DOWN_STEPS = 1;
            s.UP_STEPS = 1;
            s.REGIST_WIDE_FIELD = 0;
        });
        m_camera = std::make_unique<CameraControl>();
        ASSERT_EQ(m_camera->Create(), S_OK);
        ASSERT_EQ(m_camera->Connect(), S_OK);
        m_microscope = std::make_unique<MicroscopeControl>();
        ASSERT_EQ(m_microscope->Create(), S_OK);
        ASSERT_EQ(m_microscope->Connect(), S_OK);
        // The state has to be read before the objective and channel are taken from it below.
        ASSERT_EQ(m_microscope->GetMicroscopeData(TRUE), S_OK);
        m_host = std::make_unique<panelstest::PanelHost>();
        auto& services = m_host->services;
        services.camera = m_camera.get();
        services.microscope = m_microscope.get();
        services.settingPanel = &m_panel;
        services.mainWnd = &m_host->main;

        // Ph and the current channel on the current objective.
        m_objective = m_microscope->m_state.objective;
        // The document must use the objective and channel the simulation happens to be on.
        // Objectives 1, 2 and 3 map to the L, M and H flags. Ph is always in use, and channel 2
        // adds FL1, channel 3 adds FL2, so a point has one condition on channel 1 and two
        // otherwise.
        m_channel = m_microscope->m_state.observationMode;
        CExperimentInfo& info = m_doc.info;
        info.useNosepieceL = m_objective == 1;
        info.useNosepieceM = m_objective == 2;
        info.useNosepieceH = m_objective == 3;
        info.usePh = 1;
        info.useFL1 = m_channel == 2;
        info.useFL2 = m_channel == 3;

        // Services and document are set before Create, so whatever runs while the window is being
        // made already finds them.
        m_panel.m_pMainDlg = &services;
        m_panel.m_pDocument = &m_doc;
        ASSERT_TRUE(m_panel.Create(IDD_TIMELAPSE_SETTING, &m_host->main));
        m_panel.ShowWindow(SW_SHOW);
        m_panel.OnShowPanel();
        ui::test::Flush();
    }
    // Goes the opposite way to SetUp: the panel window first, because its parent is the host's
    // main window and it points at the host's services, then the host, and last the devices to
    // which those services hold plain pointers.
    void TearDown() override
    {
        if (m_panel.GetSafeHwnd())
            m_panel.DestroyWindow();
        m_host.reset();
        if (m_camera) {
            m_camera->Disconnect();
            m_camera->Release();
        }
        if (m_microscope) {
            m_microscope->Disconnect();
            m_microscope->Release();
        }
        DeviceSimulationTest::TearDown();
    }

    // Moves the stage there and reads the position back from the microscope.
    StagePosition MoveStage(int x, int y, int z)
    {
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A failed move therefore does not stop the test here; the returned
        // position shows it.
        EXPECT_EQ(m_microscope->MoveAbsoluteXY(x, y, FALSE, -1), S_OK);
        EXPECT_EQ(m_microscope->MoveAbsoluteZ(z, FALSE, -1), S_OK);
        return Stage();
    }
    StagePosition Stage()
    {
        // The cached position is overwritten first, so the values returned must come from the read
        // that follows and not from an earlier one.
        m_microscope->m_state.x = -1;
        m_microscope->m_state.y = -1;
        m_microscope->m_state.z = -1;
        EXPECT_EQ(m_microscope->GetMicroscopeData(TRUE), S_OK);
        return {m_microscope->m_state.x, m_microscope->m_state.y, m_microscope->m_state.z};
    }
    void Register()
    {
        // Sends the click command straight to the panel, so the handler runs even when the button
        // is disabled. The refusal test relies on this.
        m_panel.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_REGISTER, BN_CLICKED),
                            reinterpret_cast<LPARAM>(m_panel.GetDlgItem(IDC_REGISTER)->m_hWnd));
        ui::test::Flush();
    }
    std::vector<CPointInfo> Points()
    {
        // Collects the document's points in a new vector on each call; a test has to call again
        // after a registration to see its effect.
        std::vector<CPointInfo> points;
        auto lists = m_doc.Lists();
        for (int i = 0; i < lists->points.GetSize(); ++i)
            points.push_back(lists->points[i]);
        return points;
    }
    // Objective and channel count from 1 and the array from 0: objective 2 with channel 3 is
    // presets[1][2][0]. The reference lets a test change the document's preset in place.
    CObCondition& Preset(int channel) { return m_doc.presets[m_objective - 1][channel - 1][0]; }

    std::unique_ptr<CameraControl> m_camera;
    std::unique_ptr<MicroscopeControl> m_microscope;
    std::unique_ptr<panelstest::PanelHost> m_host;
    CExperimentDoc m_doc;
    TimeLapseSettingDlg m_panel;
    int m_objective = 1;
    int m_channel = 1;
};

// Only the current channel gets a fixed Z. The point itself and the other channel keep the stage's
// -400, while the current channel's condition and the stage afterwards are at -250.
TEST_F(SettingRegister, ThePointIsTheStagePositionAndTheStageEndsAtTheChannelsFixedZ)
{
    const StagePosition at = MoveStage(1200, 2300, -400);
    ASSERT_EQ(at, (StagePosition{1200, 2300, -400}));
    Preset(m_channel).fixedZ = 1;
    Preset(m_channel).pointZ = -250;
    ASSERT_EQ(m_panel.RegisterState(), 0);

    Register();

    const auto points = Points();
    ASSERT_EQ(points.size(), 1u);
    const CPointInfo& point = points[0];
    EXPECT_EQ((StagePosition{point.pointX, point.pointY, point.pointZ}), at);
    EXPECT_EQ(point.pointExec, 1);
    EXPECT_EQ(point.pointDish, 0);
    // Follows from the flags set in SetUp: Ph alone on channel 1, Ph and one fluorescence channel
    // on 2 or 3.
    const int channels = m_channel == 1 ? 1 : 2;
    ASSERT_EQ(point.conditions.GetSize(), channels);
    for (int i = 0; i < channels; ++i) {
        const CObCondition& c = point.conditions[i];
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(c.objective, m_objective);
        // On channel 2, for example, the Ph condition stays at -400 and the FL1 condition takes
        // -250.
        EXPECT_EQ(c.pointZ, c.filter == m_channel ? -250 : -400);
        ASSERT_EQ(c.zStack.GetSize(), 1);
        EXPECT_EQ(c.zStack[0].zstack, c.pointZ);
    }
    EXPECT_EQ(point.tones.GetSize(), channels);
    EXPECT_EQ(point.mixTones.GetSize(), channels);

    // Read back from the microscope, so this shows a real move after the point was taken at -400.
    EXPECT_EQ(Stage(), (StagePosition{1200, 2300, -250}));
    const auto& services = m_host->services;
    // Busy goes on once and off once, in that order; an unpaired call would fail here.
    EXPECT_EQ(services.CallsOf("SetDeviceBusy"),
              (std::vector<PanelServicesDouble::Call>{{"SetDeviceBusy", {1}}, {"SetDeviceBusy", {0}}}));
    EXPECT_EQ(services.CallsOf("RunThreadAndWait.end").size(), 1u);
    EXPECT_EQ(services.CallsOf("ClearPresetFixedZ").size(), 1u);
    EXPECT_EQ(m_panel.PointListPane()->GetList().GetItemCount(), 1);
    EXPECT_TRUE(m_panel.GetDlgItem(IDC_REGISTER)->IsWindowEnabled());
}

TEST_F(SettingRegister, ASecondPointAtTheSamePlaceIsAskedAbout)
{
    MoveStage(3000, 3000, -100);
    Register();
    ASSERT_EQ(Points().size(), 1u);

    ui::ScopedTestAnswerer answerer;
    const struct {
        int answer;
        // The number of points after the row. The rows build on each other: Cancel leaves the
        // first point alone, then OK adds a second one at the same place.
        size_t points;
    } rows[] = {{IDCANCEL, 1}, {IDOK, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        answerer->Clear();
        answerer->ScriptButton(row.answer);
        Register();
        EXPECT_EQ(answerer->MessageTexts(),
                  std::vector<std::string>{"This point has already been registered. Do you register?"});
        EXPECT_EQ(Points().size(), row.points);
    }
    // Another place is not asked about.
    answerer->Clear();
    // Only x differs, by 100, and that is enough to count as another place. The two points from
    // the rows and this one make three.
    MoveStage(3100, 3000, -100);
    Register();
    EXPECT_TRUE(answerer->MessageTexts().empty());
    EXPECT_EQ(Points().size(), 3u);
}

TEST_F(SettingRegister, AStartedRunKeepsTheNumberOfZPlanesOfAChangedPoint)
{
    MoveStage(2000, 2000, -300);
    Register();
    ASSERT_EQ(Points().size(), 1u);
    ASSERT_EQ(Points()[0].conditions[0].zStack.GetSize(), 1);
    // Kept as it was before any change, to compare with after the refused registration.
    const CPointInfo before = Points()[0];

    // The point is selected and registered again with three planes.
    g_settings.Change([](AppSettings& s) { s.ADD = 1; });
    // With row 0 selected, registering changes that point instead of adding one, so the count
    // stays 1 throughout.
    m_host->services.selectedRow = 0;
    MoveStage(2100, 2000, -300);
    // The order matters: the refused row needs the point to have its single plane still, and the
    // second row turns it into three.
    const struct {
        const char* name;
        int running;
        std::vector<std::string> messages;
        int planes;
    } rows[] = {
        {"started", 1, {"The number of Z-Stack must not change."}, 1},
        {"not started", 0, {}, 3},
    };
    ui::ScopedTestAnswerer answerer;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        answerer->Clear();
        m_doc.statusRunning = row.running;
        // The running flag is written directly into the document, so the panel is told to work out
        // its state again. The state is 0 in both rows: a started run does not close registration,
        // and the refusal comes with a message during the registration itself.
        m_panel.UpdateRegisterState();
        ASSERT_EQ(m_panel.RegisterState(), 0);
        Register();
        EXPECT_EQ(answerer->MessageTexts(), row.messages);
        const auto points = Points();
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].conditions[0].zStack.GetSize(), row.planes);
        // A refusal leaves the whole point alone, not just its planes: x is still 2000 although
        // the stage is at 2100. The accepted change takes the new x.
        EXPECT_EQ(points[0].pointX, row.planes == 1 ? before.pointX : 2100);
    }
}

// A refused registration (the button disabled; the memorize trigger posts the command anyway) does
// nothing; with registration from the wide-field view shown, the view registers its cells.
TEST_F(SettingRegister, RefusedOrWideFieldRegistrationAddsNoPointHere)
{
    auto& services = m_host->services;
    const struct {
        const char* name;
        std::function<void()> set;
        std::vector<PanelServicesDouble::Call> sent;
    } rows[] = {
        {"editing not allowed", [&] { m_panel.EnableEditing(FALSE); }, {}},
        {"wide-field view",
         [&] {
             // Undoes the first row's lock, so the wide-field view is the only reason why no point
             // is added here.
             m_panel.EnableEditing(TRUE);
             g_settings.Change([](AppSettings& s) { s.REGIST_WIDE_FIELD = 1; });
             services.answers["IsWideFieldShown"] = 1;
             services.answers["UpdateWideFieldRegisterState"] = 1;
             m_panel.UpdateRegisterState();
             // A failed ASSERT in a lambda leaves only the lambda; the loop would go on with the
             // row.
             ASSERT_EQ(m_panel.RegisterState(), 0);
         },
         {{"SendMainMessage", {0x659, 8, 0}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.set();
        // Cleared after the row is set up, so only calls made by the registration are compared.
        services.Clear();
        Register();
        EXPECT_TRUE(Points().empty());
        EXPECT_TRUE(services.CallsOf("RunThreadAndWait").empty());
        EXPECT_EQ(services.CallsOf("SendMainMessage"), row.sent);
    }
}

} // namespace
