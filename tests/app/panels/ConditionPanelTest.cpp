// The observation-condition panel on the simulated camera and the microscope's controller model:
// its two layouts, user changes read back from the devices and the condition, auto exposure on a
// worker, channel settings files, the fluorescence filter menu, fix Z, and the focus buttons that
// stop Z when they lose the mouse.
#include "ConditionPanelDlg.h"

#include "ControlsTestSupport.h"

#include "CameraControl.h"
#include "ConditionRules.h"
#include "FilterSettingsDlg.h"
#include "MainWindowServices.h"
#include "NameTables.h"
#include "PanelHost.h"
#include "Settings.h"

#include "model/ExperimentDoc.h"
#include "ui/CMenu.h"
#include "ui/DialogService.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

using namespace controlstest;

namespace {

// The panel with a hook inside its modal editors.
class TestConditionPanel : public ConditionPanelDlg {
public:
    using ConditionPanelDlg::ConditionPanelDlg;
    // Runs inside the modal loop of an editor the panel opens. A test that opens one must end it
    // from here, for example by sending IDOK, or the call that opened the editor does not return.
    std::function<void(CDialog&)> act;

protected:
    // The hook is handed over before the base class enters the modal loop, because the base call
    // does not come back until the dialog ends. Nothing after it could act on the open dialog.
    INT_PTR RunDialog(CDialog& dialog) override
    {
        panelstest::ActInModalLoop([this, &dialog] {
            // Tested when the hook runs rather than when it is queued; an empty std::function
            // would throw if called.
            if (act)
                act(dialog);
        });
        return ConditionPanelDlg::RunDialog(dialog);
    }
};

// Notes, from inside the worker, which thread it ran on and whether the main window was usable.
class AeServices : public PanelServicesDouble {
public:
    // Keeps the caller's procedure and parameter and starts Observed in their place with this
    // object as its parameter. The base double thus still does the threading, while the
    // observation happens on the thread it creates. The two members hold one pending run at a
    // time.
    DWORD RunThreadAndWait(CWnd* window, LPTHREAD_START_ROUTINE proc, LPVOID param) override
    {
        m_proc = proc;
        m_param = param;
        return PanelServicesDouble::RunThreadAndWait(window, &Observed, this);
    }
    // The flags are atomic because Observed writes them on the worker and the test reads them on
    // the interface thread.
    std::atomic<bool> ranOnWorker{false};
    std::atomic<bool> windowDisabled{false};
    // Set when the object is constructed, so the object must be created on the interface thread
    // for the later comparison to mean anything.
    std::thread::id interfaceThread = std::this_thread::get_id();

private:
    // Static because a thread procedure receives no object; self carries it. The observations are
    // taken before the real procedure runs, and that procedure's result is returned unchanged as
    // the thread's result.
    static DWORD Observed(LPVOID self)
    {
        auto* services = static_cast<AeServices*>(self);
        services->ranOnWorker = std::this_thread::get_id() != services->interfaceThread;
        // Without a main window the flag stays false, so a test that expects true must set mainWnd
        // first.
        services->windowDisabled = services->mainWnd && !services->mainWnd->IsWindowEnabled();
        return services->m_proc(services->m_param);
    }
    LPTHREAD_START_ROUTINE m_proc = nullptr;
    LPVOID m_param = nullptr;
};

// Returns a std::string so that the EXPECT macros compare the characters and print both texts on a
// mismatch.
std::string TextOf(CWnd& wnd)
{
    CString text;
    wnd.GetWindowText(text);
    return std::string(text);
}

// The text expected in the panel's Z fields for a pulse count, with two decimals. It uses
// PulsesToMicronsZ, so the tests hold no pulse size of their own.
std::string Um(int zPulses)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2lf um", PulsesToMicronsZ(zPulses));
    return text;
}

// Puts a connected CameraControl, a document and the services double around a panel that is a
// child of m_host. SetUp creates no panel: a test first sets the device state, document and
// settings that the panel reads while it is built, then calls MakePanel.
class ConditionPanelTest : public StageControlsTest {
protected:
    // The base comes first because the objective table is read from m_mic, which it provides. A
    // failed ASSERT here leaves the function early and skips the test body, but TearDown still
    // runs, so TearDown has to cope with a half-finished setup.
    void SetUp() override
    {
        StageControlsTest::SetUp();
        InitObjectiveTable(m_mic->m_state.nosepieceType);
        m_camera = std::make_unique<CameraControl>();
        ASSERT_EQ(m_camera->Create(), S_OK);
        ASSERT_EQ(m_camera->Connect(), S_OK);
        ASSERT_EQ(m_camera->GetCameraData(TRUE), S_OK);
        m_services.camera = m_camera.get();
        m_services.settingDocument = &m_document;
        m_services.answers["GetMode"] = kModeSetting;
        m_services.answers["IsLiveObservation"] = FALSE;
    }
    // Takes things down in reverse order: the panel uses the camera, the document and the host
    // window, so it goes before them, and the base class goes last. The camera may be null if
    // SetUp stopped early.
    void TearDown() override
    {
        DestroyPanel();
        if (m_camera) {
            m_camera->Disconnect();
            m_camera->Release();
        }
        m_camera.reset();
        StageControlsTest::TearDown();
    }
    // Replaces the current panel, if there is one, so a test can call it once per case. It ends
    // with no recorded traffic or calls left, and counts in a test start at zero after it.
    void MakePanel()
    {
        DestroyPanel();
        m_panel = std::make_unique<TestConditionPanel>(m_host.get());
        // The pointers are set before Create, so code that runs while the window is being created
        // already finds the services and the document.
        m_panel->m_pMainDlg = &m_services;
        m_panel->m_pDocument = &m_document;
        m_services.conditionPanel = m_panel.get();
        ASSERT_TRUE(m_panel->Create(IDD_CONDITION_PANEL, m_host.get()));
        m_panel->MoveWindow(0, 0, 362, 600);
        m_panel->ShowWindow(SW_SHOW);
        m_panel->OnShowPanel();
        ui::test::Flush();
        // Lines hands out what was sent since its last call and drops it. This call discards the
        // traffic of creation, and Clear does the same for the recorded service calls.
        Lines({});
        m_services.Clear();
    }
    // Also runs when there is no panel. The window is destroyed while the C++ object still exists,
    // so messages sent during destruction reach a complete TestConditionPanel.
    void DestroyPanel()
    {
        if (m_panel && m_panel->GetSafeHwnd())
            m_panel->DestroyWindow();
        m_panel.reset();
        // The services hold a raw pointer, which would dangle after the reset above.
        m_services.conditionPanel = nullptr;
    }
    // Sends the notification straight to the panel with no control handle. It arrives even if the
    // control is disabled, and it does not toggle a check box or move a selection, so tests set
    // the control's state first. Code 0 is both BN_CLICKED and STN_CLICKED.
    void Command(int id, int code = 0) { m_panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, code)); }
    // The camera's values as the server now reports them.
    CameraState CameraReadBack()
    {
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The state
        // is returned as a copy, so a later read does not change it.
        EXPECT_EQ(m_camera->GetCameraData(TRUE), S_OK);
        return m_camera->m_state;
    }
    // Input goes to the host window at the button's centre and takes the normal mouse route,
    // unlike Command. The button stays down on return; pair it with Release, or the simulated
    // press carries over into the next step.
    void PressAndHold(CWnd& button)
    {
        const POINT at = CentreOf(button);
        ui::test::MoveMouse(m_host->GetSafeHwnd(), at);
        ui::test::Flush();
        ui::test::MouseDown(m_host->GetSafeHwnd(), at);
        ui::test::Flush();
    }
    void Release(CWnd& button)
    {
        ui::test::MouseUp(m_host->GetSafeHwnd(), CentreOf(button));
        ui::test::Flush();
    }

    std::unique_ptr<CameraControl> m_camera;
    CExperimentDoc m_document;
    // Declared last, so it is destroyed before the document and the camera even if TearDown did
    // not reset it.
    std::unique_ptr<TestConditionPanel> m_panel;
};

// Builds the panel anew for each combination of dish and channel, because the dish type must be in
// place before creation for the layout to follow it.
TEST_F(ConditionPanelTest, BothLayoutsInPhaseContrastAndFluorescence)
{
    const struct {
        const char* name;
        bool fourWells;
        int channel;
    } cases[] = {
        {"condition_panel_single_dish_ph", false, 1},
        {"condition_panel_single_dish_fl", false, 2},
        {"condition_panel_four_wells_ph", true, 1},
        {"condition_panel_four_wells_fl", true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_mic->m_state.dishType = c.fourWells ? DishTypeFourReam : 0;
        m_mic->m_state.fiberMounted = StatusTrue;
        ASSERT_EQ(m_mic->SendObservationMode(c.channel, TRUE), S_OK);
        // Set for each case, so that the visibility of the AF mode text checked below depends on
        // the layout alone.
        g_settings.Change([](AppSettings& s) { s.AF_MODE = 0; });
        MakePanel();
        m_panel->UpdateControls();
        ui::test::Flush();

        EXPECT_EQ(m_panel->HasWellLayout(), c.fourWells ? TRUE : FALSE);
        // IsWindowVisible returns a BOOL, and comparing it with FALSE gives a real bool for
        // EXPECT_EQ. It is also false when a parent is hidden, which is why MakePanel shows the
        // panel.
        EXPECT_EQ(m_panel->m_wellButtons[0].IsWindowVisible() != FALSE, c.fourWells);
        EXPECT_EQ(m_panel->m_afModeText.IsWindowVisible() != FALSE, c.fourWells);
        // The pad's north arrow sits at the origin plus the pad offset plus its row's offset.
        CRect north;
        m_panel->m_jogPad.Button(0).GetWindowRect(north);
        m_panel->ScreenToClient(north);
        // With a single dish the arrow's left edge is 35 + 95 = 130 plus the row's offsetX, with
        // four wells 75 + 95 = 170 plus it. The top is 362 + 95 = 457 plus offsetY in both
        // layouts.
        const int padX = c.fourWells ? 75 : 35;
        EXPECT_EQ(north.TopLeft(), CPoint(padX + 95 + JogPadLayout()[0].offsetX, 362 + 95 + JogPadLayout()[0].offsetY));
        const bool phase = c.channel == 1;
        EXPECT_EQ(m_panel->m_diaSlider.IsWindowVisible() != FALSE, phase);
        EXPECT_EQ(m_panel->m_epiSlider.IsWindowVisible() != FALSE, !phase);
        EXPECT_EQ(m_panel->m_epiOpenButton.IsWindowVisible() != FALSE, !phase);
        // Channels count from 1 and the button array from 0: channel 2 is m_channelButtons[1].
        EXPECT_EQ(m_panel->m_channelButtons[c.channel - 1].GetCheck(), BST_CHECKED);
        EXPECT_EQ(TextOf(m_panel->m_targetText), "New point");
        EXPECT_TRUE(panelstest::SaveScreenshot(m_panel->GetSafeHwnd(), c.name));
    }
}

// With fiberMounted false the two fluorescence buttons disappear, and so does the use box checked
// here, while the phase button stays.
TEST_F(ConditionPanelTest, WithoutEpiIlluminationTheFluorescenceChannelsAreHidden)
{
    m_mic->m_state.fiberMounted = StatusFalse;
    MakePanel();
    m_panel->UpdateControls();
    EXPECT_TRUE(m_panel->m_channelButtons[0].IsWindowVisible());
    EXPECT_FALSE(m_panel->m_channelButtons[1].IsWindowVisible());
    EXPECT_FALSE(m_panel->m_channelButtons[2].IsWindowVisible());
    EXPECT_FALSE(m_panel->m_channelUse[1].IsWindowVisible());
}

// Each change is checked in two places: what the device reports afterwards, and the condition in
// the document that the panel is editing.
TEST_F(ConditionPanelTest, UserChangesReachTheDevicesAndTheCurrentCondition)
{
    m_mic->m_state.fiberMounted = StatusTrue;
    m_document.mode = 1; // manual mode in the setting table
    MakePanel();
    m_panel->UpdateControls();
    // A reference into the document, so it shows each change as the panel writes it. It belongs to
    // the channel current at this moment; after SetChannel the condition has to be fetched again.
    CObCondition& condition = *m_panel->CurrentCondition();
    const int startGain = m_camera->m_state.gain;
    const int model = m_camera->m_state.cameraModel;
    // The step up below needs a higher gain index to go to, so the test stops here if the camera
    // starts too high.
    ASSERT_LT(startGain, 22);

    // Gain one step up: the camera takes the index, the condition keeps it, the shown detailed gain
    // is the table's value of that step.
    Command(1029);
    EXPECT_EQ(CameraReadBack().gain, startGain + 1);
    EXPECT_EQ(condition.gain, startGain + 1);
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.2lf", DetailedGainOfStep(model, startGain + 1));
    EXPECT_EQ(TextOf(m_panel->m_gainText), shown);

    // Milliseconds typed into the box, committed by Enter as by leaving it.
    const struct {
        const char* typed;
        int ms;
    } typed[] = {{"0", 1}, {"1", 1}, {"250", 250}, {"45000", 30000}};
    // Typed values end up between 1 and 30000: 0 becomes 1 and 45000 becomes 30000, while 1 and
    // 250 pass unchanged.
    for (const auto& t : typed) {
        SCOPED_TRACE(t.typed);
        m_panel->m_exposureMsBox.SetWindowText(t.typed);
        Command(1117, CBN_KILLFOCUS);
        EXPECT_EQ(CameraReadBack().detailedTime, t.ms);
        EXPECT_EQ(condition.detailedTime, t.ms);
    }

    // A choice of the exposure list.
    const int item = 39 - 20;
    // The list starts at exposure 39 and runs down, so index 39 - 20 = 19 is exposure 20.
    // SetCurSel sends no CBN_SELCHANGE, so the notification follows by hand.
    m_panel->m_exposureList.SetCurSel(item);
    Command(1116, CBN_SELCHANGE);
    EXPECT_EQ(CameraReadBack().exposureTime, 20);
    EXPECT_EQ(condition.expTime, 20);

    // The lamp voltage of the phase channel, and its level in the condition.
    m_panel->SetChannel(1, FALSE);
    m_panel->m_diaSlider.SetPos(77);
    // A scroll message carries the position in the high word and the slider's handle in lParam.
    // The handle tells the panel which slider moved.
    m_panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 77),
                         reinterpret_cast<LPARAM>(m_panel->m_diaSlider.GetSafeHwnd()));
    EXPECT_EQ(m_plugged->model->State().lampVoltage, 77);
    // Fetched again because SetChannel may have made another condition current than the reference
    // taken at the start.
    EXPECT_EQ(m_panel->CurrentCondition()->light, 77);
    // Dragging the thumb changes only the text.
    m_panel->m_diaSlider.SetPos(90);
    m_panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 90),
                         reinterpret_cast<LPARAM>(m_panel->m_diaSlider.GetSafeHwnd()));
    EXPECT_EQ(TextOf(m_panel->m_diaText), "90");
    // Still the 77 of the finished move, although the text already reads 90.
    EXPECT_EQ(m_plugged->model->State().lampVoltage, 77);
}

// Uses its own services double, which records the thread and the window state at the moment the
// worker starts.
TEST_F(ConditionPanelTest, AutoExposureRunsOnAWorkerWhileTheMainWindowIsDisabled)
{
    AeServices services;
    services.mainWnd = m_host.get();
    services.camera = m_camera.get();
    services.microscope = m_mic.get();
    services.settingDocument = &m_document;
    services.answers["GetMode"] = kModeSetting;
    m_document.mode = 1;
    MakePanel();
    // After MakePanel, because that sets the pointer to the fixture's m_services.
    m_panel->m_pMainDlg = &services;
    // AE(Focus) on: the one-push run switches it back to manual exposure first.
    ASSERT_EQ(m_camera->SendFocus(ExposureFocusAuto), S_OK);
    m_panel->UpdateControls();
    EXPECT_FALSE(m_panel->m_aeButton.IsWindowEnabled()) << "AE(Focus) on disables AE";
    // UpdateControls has just disabled the button; enabling it by hand sets up a run that starts
    // with AE(Focus) still on.
    m_panel->m_aeButton.EnableWindow(TRUE);

    Command(1002);
    // The services call returns once the worker has ended, so the flags are final here and the
    // host window must be enabled again.
    EXPECT_TRUE(services.ranOnWorker);
    EXPECT_TRUE(services.windowDisabled);
    EXPECT_TRUE(m_host->IsWindowEnabled());
    EXPECT_EQ(services.CallsOf("RunThreadAndWait.end").size(), 1u);
    EXPECT_EQ(m_camera->m_state.exposureMode, ExposureManual);
    EXPECT_EQ(m_panel->CurrentCondition()->exposureMode, ExposureManual);
    // The local services object is gone before TearDown destroys the panel, so the panel must not
    // keep pointing at it.
    m_panel->m_pMainDlg = &m_services;
}

// Mode 0 is the simple mode and 1 the manual one. The index checks rely on the stand starting at
// objective 1 and channel 1, which are index 0 in the document's tables.
TEST_F(ConditionPanelTest, SimpleModeHidesAeAndALevelCopiesItsPresetToTheDevices)
{
    m_document.mode = 0;
    // The last index is the level: 2 here is the value expected in presetLevel once the level is
    // selected.
    CObCondition& dark = m_document.levelPresets[0][0][2];
    dark.expTime = 25;
    dark.detailedTime = 0;
    dark.detailedgain = 2.37;
    MakePanel();
    m_panel->UpdateControls();
    EXPECT_FALSE(m_panel->m_aeButton.IsWindowVisible());
    EXPECT_FALSE(m_panel->m_loadButton.IsWindowVisible());
    EXPECT_TRUE(m_panel->m_levelRadios[2].IsWindowVisible());

    Command(1411); // the "Dark" label selects the level as its radio does
    EXPECT_EQ(m_document.presetLevel[0][0][0], 2);
    EXPECT_EQ(m_panel->m_levelRadios[2].GetCheck(), BST_CHECKED);
    EXPECT_EQ(m_document.presets[0][0][0].expTime, 25);
    const CameraState camera = CameraReadBack();
    EXPECT_EQ(camera.exposureTime, 25);
    // The tolerance is a little more than one hundredth, so a gain that lands one step beside 2.37
    // still passes.
    EXPECT_NEAR(camera.detailedGain, 2.37, 0.011) << "the camera keeps hundredths";
    EXPECT_EQ(m_services.CallsOf("SyncPresetResolutions").size(), 1u);

    // A refresh after the stand changed channel shows that channel's level.
    m_document.presetLevel[m_panel->CurrentObjective() - 1][1][0] = 1;
    // Written to the document first and then switched on the stand, so the panel can learn of both
    // only through the next UpdateControls.
    ASSERT_EQ(m_mic->SendObservationMode(2, TRUE), S_OK);
    m_panel->UpdateControls();
    EXPECT_EQ(m_panel->m_levelRadios[1].GetCheck(), BST_CHECKED);
    EXPECT_EQ(m_panel->m_levelRadios[2].GetCheck(), BST_UNCHECKED);

    // Leaves the simple mode: the AE button returns and the level radios go.
    Command(1290);
    EXPECT_EQ(m_document.mode, 1);
    EXPECT_TRUE(m_panel->m_aeButton.IsWindowVisible());
    EXPECT_FALSE(m_panel->m_levelRadios[2].IsWindowVisible());
}

// The two conditions share objective 2 and use filters 1 and 3, so one objective flag and two of
// the three channel flags are expected.
TEST_F(ConditionPanelTest, TheTargetPointSetsTheUseFlagsAndARunningPointIsEditedInManualModeOnly)
{
    CPointInfo point;
    CObCondition ph;
    ph.objective = 2;
    ph.filter = 1;
    CObCondition fl2;
    fl2.objective = 2;
    fl2.filter = 3;
    point.conditions.Add(ph);
    point.conditions.Add(fl2);
    m_document.AddPoint(point);
    m_document.mode = 0;
    MakePanel();

    m_panel->SetTargetPoint(0);
    EXPECT_EQ(TextOf(m_panel->m_targetText), "For point 1");
    // A reference, so the checks after each command read the current flags.
    const CExperimentInfo& info = m_document.info;
    // Filter 1 sets usePh and filter 3 sets useFL2; no condition has filter 2, so useFL1 is 0.
    // Objective 2 sets the middle nosepiece flag.
    EXPECT_EQ((std::vector<int>{info.usePh, info.useFL1, info.useFL2}), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ((std::vector<int>{info.useNosepieceL, info.useNosepieceM, info.useNosepieceH}),
              (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(m_panel->m_simpleButton.IsWindowEnabled());

    // At least one channel stays used.
    m_panel->m_channelUse[2].SetCheck(BST_UNCHECKED);
    Command(1074);
    EXPECT_EQ(info.useFL2, 0);
    // From {1, 0, 1} the previous command left {1, 0, 0}. Clearing phase as well would leave no
    // channel, so the panel keeps the flag and checks the box again.
    m_panel->m_channelUse[0].SetCheck(BST_UNCHECKED);
    Command(1089);
    EXPECT_EQ(info.usePh, 1);
    EXPECT_EQ(m_panel->m_channelUse[0].GetCheck(), BST_CHECKED);

    m_document.statusRunning = 1;
    // Same point as before, but the call makes the panel look at the running status again.
    m_panel->SetTargetPoint(0);
    EXPECT_EQ(m_document.mode, 1) << "switched to manual mode";
    EXPECT_FALSE(m_panel->m_simpleButton.IsWindowEnabled());
    EXPECT_FALSE(m_panel->m_resolutionList.IsWindowEnabled());
    EXPECT_FALSE(m_panel->m_channelUse[0].IsWindowEnabled());
    // -1 means the new point. The simple button is enabled again although the experiment is still
    // running: the limits belong to editing an existing point.
    m_panel->SetTargetPoint(-1);
    EXPECT_EQ(TextOf(m_panel->m_targetText), "New point");
    EXPECT_TRUE(m_panel->m_simpleButton.IsWindowEnabled());
}

// Goes through three loads of one path: a matching file, a file without the current objective, and
// a file whose resolution differs while the experiment runs. Only the first may change the
// condition.
TEST_F(ConditionPanelTest, ChannelSettingsSavedToAFileLoadBackIntoTheConditionAndTheCamera)
{
    ui::ScopedTestAnswerer answers;
    m_document.mode = 1;
    MakePanel();
    m_panel->UpdateControls();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "condition_panel_settings.xml";
    // Clears what an interrupted run may have left; remove does not fail when there is no such
    // file.
    std::filesystem::remove(file);

    CObCondition& condition = *m_panel->CurrentCondition();
    condition.expTime = 27;
    condition.detailedTime = 0;
    condition.detailedgain = 3.36;
    const int objective = m_panel->CurrentObjective();
    const int channel = m_panel->CurrentChannel();
    ASSERT_EQ(m_document.SaveChannelSettings(file.string(), objective, channel, 0), 1);
    // Values unlike the saved 27 and 3.36, so finding those again proves that they came from the
    // file.
    condition.expTime = 12;
    condition.detailedgain = 1.0;

    // Save settings is the main window's dialog, given this panel's condition.
    Command(1046);
    ASSERT_EQ(m_services.CallsOf("RunSaveSettingsDialog").size(), 1u);
    EXPECT_EQ(m_services.CallsOf("RunSaveSettingsDialog")[0].args[2], objective);
    EXPECT_EQ(m_services.CallsOf("RunSaveSettingsDialog")[0].args[3], channel);

    ui::TestAnswerer::Answer pick;
    pick.accept = true;
    pick.path = file.string();
    // One scripted answer is queued before each load command, and it picks the file in place of a
    // user.
    answers->Script(pick);
    Command(1035);
    EXPECT_TRUE(answers->MessageTexts().empty());
    EXPECT_EQ(condition.expTime, 27);
    EXPECT_DOUBLE_EQ(condition.detailedgain, 3.36);
    const CameraState camera = CameraReadBack();
    EXPECT_EQ(camera.exposureTime, 27);
    EXPECT_NEAR(camera.detailedGain, 3.36, 0.011) << "the camera keeps hundredths";

    // The file holds no condition of another objective.
    m_panel->SetObjective(objective == 1 ? 2 : 1, FALSE);
    // A copy on purpose: a reference would compare the condition with itself after the load.
    const CObCondition before = *m_panel->CurrentCondition();
    answers->Script(pick);
    Command(1035);
    ASSERT_EQ(answers->MessageTexts().size(), 1u);
    EXPECT_EQ(answers->MessageTexts()[0].rfind("The setting of objective=", 0), 0u) << answers->MessageTexts()[0];
    EXPECT_TRUE(*m_panel->CurrentCondition() == before);

    // A point of a running experiment keeps its resolution: a file with another one changes nothing.
    m_panel->SetObjective(objective, FALSE);
    CObCondition& current = *m_panel->CurrentCondition();
    const CObCondition kept = current;
    // The file needs a resolution other than the camera's, so 0 and 2 are swapped: a camera at 2
    // gives 0, otherwise 2. The condition is altered just for the save and then restored from
    // kept.
    current.resolution = m_camera->m_state.resolution == 2 ? 0 : 2;
    ASSERT_EQ(m_document.SaveChannelSettings(file.string(), objective, channel, 0), 1);
    current = kept;
    CPointInfo point;
    point.conditions.Add(kept);
    m_document.AddPoint(point);
    m_document.statusRunning = 1;
    m_panel->SetTargetPoint(0);
    answers->Script(pick);
    Command(1035);
    // The texts add up over the test, so the second refusal is entry 1.
    ASSERT_EQ(answers->MessageTexts().size(), 2u);
    EXPECT_EQ(answers->MessageTexts()[1].rfind("A Resolution of the setting of objective=", 0), 0u)
        << answers->MessageTexts()[1];
    EXPECT_TRUE(*m_panel->CurrentCondition() == kept);
    std::filesystem::remove(file);
}

TEST_F(ConditionPanelTest, TheFilterMenuStoresClampedWavelengthsAndKeepsTheTwoColoursApart)
{
    m_mic->m_state.fiberMounted = StatusTrue;
    // The two colours start out different, which makes their exchange visible at the end.
    g_settings.Change([](AppSettings& s) {
        s.FL1_COL = 1;
        s.FL2_COL = 2;
        s.FL1_CUSTOM_USE = 0;
        s.FL2_CUSTOM_USE = 0;
    });
    MakePanel();
    m_panel->UpdateControls();
    std::vector<ui::MenuChoiceItem> shown;
    // Stands in for the popup menu: it records the items offered and answers as if Filter settings
    // had been chosen. It captures a local by reference, so it is removed again before the test
    // ends.
    ui::SetPopupMenuChooser([&](const std::vector<ui::MenuChoiceItem>& items) {
        shown = items;
        return static_cast<UINT>(ID_FILTER_SETTINGS);
    });
    m_panel->act = [](CDialog& dialog) {
        // The cast holds because the one editor this test opens is the filter settings dialog.
        auto& filter = static_cast<FilterSettingsDlg&>(dialog);
        dialog.GetDlgItem(1149)->SetWindowText("250"); // dichroic
        dialog.GetDlgItem(1154)->SetWindowText("488"); // excitation
        dialog.GetDlgItem(1144)->SetWindowText("950"); // barrier
        filter.SetColour(2, TRUE); // FL2's colour
        // Ends the modal loop with OK, so the values are stored and the right click can return.
        dialog.SendMessage(WM_COMMAND, IDOK);
    };

    // A right click beside the buttons opens nothing; one on FL1 opens the menu for FL1.
    ui::test::Click(m_host->GetSafeHwnd(), POINT{5, 590}, ui::test::Button::Right);
    ui::test::Flush();
    EXPECT_TRUE(shown.empty());
    ui::test::Click(m_host->GetSafeHwnd(), CentreOf(m_panel->m_channelButtons[1]), ui::test::Button::Right);
    ui::test::Flush();
    ui::SetPopupMenuChooser(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "&Filter settings");
    // Channel numbers include phase as 1, so FL1 is channel 2, although its button has index 1.
    EXPECT_EQ(m_panel->m_nMenuChannel, 2);

    const auto s = g_settings.Snapshot();
    // 250 is stored as 0 and 950 as 900, while 488 is kept as typed.
    EXPECT_EQ(s->FL1_DM, 0);
    EXPECT_EQ(s->FL1_EX, 488);
    EXPECT_EQ(s->FL1_BA, 900);
    EXPECT_EQ(s->FL1_COL, 2);
    EXPECT_EQ(s->FL2_COL, 1) << "FL2 takes the colour FL1 had";
    // The document's colours are indexed by channel number minus one: entry 1 is FL1 and entry 2
    // is FL2.
    EXPECT_EQ(m_document.filterSettings.color[1], 2);
    EXPECT_EQ(m_document.filterSettings.color[2], 1);
}

TEST_F(ConditionPanelTest, FixZHoldsTheChannelsZOnEveryObjectiveAndGoReturnsThere)
{
    MakePanel();
    m_panel->UpdateControls();
    const int channel = m_panel->CurrentChannel();
    const int fixedZ = m_mic->m_state.z;

    // The command message does not toggle the box, so the new state is set first.
    m_panel->m_fixZButton.SetCheck(BST_CHECKED);
    Command(1278);
    // One click must reach all six presets of the channel, three objectives with two entries each;
    // other channels are not checked.
    for (int o = 0; o < 3; ++o)
        for (int t = 0; t < 2; ++t) {
            SCOPED_TRACE(o * 2 + t);
            EXPECT_EQ(m_document.presets[o][channel - 1][t].fixedZ, 1);
            EXPECT_EQ(m_document.presets[o][channel - 1][t].pointZ, fixedZ);
        }
    EXPECT_TRUE(m_panel->m_goButton.IsWindowEnabled());
    EXPECT_FALSE(m_panel->m_undoButton.IsWindowEnabled());
    EXPECT_EQ(TextOf(m_panel->m_zValueText), Um(fixedZ));

    // Moves the stage away from the held height, so that Go has a distance to cover.
    m_panel->SetZ(fixedZ + 150, TRUE);
    EXPECT_EQ(m_mic->m_state.z, fixedZ + 150);
    EXPECT_EQ(TextOf(m_panel->m_zValueText), Um(fixedZ)) << "the fixed Z stays shown";
    Command(1031);
    EXPECT_EQ(m_mic->m_state.z, fixedZ);
    EXPECT_FALSE(m_panel->m_undoButton.IsWindowEnabled());

    m_panel->m_fixZButton.SetCheck(BST_UNCHECKED);
    Command(1278);
    EXPECT_EQ(m_document.presets[0][channel - 1][1].fixedZ, 0);
    EXPECT_FALSE(m_panel->m_goButton.IsWindowEnabled());
}

// A held focus button gets no button-up when a modal box or the busy lock takes the mouse; the
// panel must still stop Z.
TEST_F(ConditionPanelTest, AFocusButtonThatLosesTheMouseStopsZ)
{
    MakePanel();
    const struct {
        const char* what;
        std::function<void()> interrupt;
    } rows[] = {
        {"modal box", [&] { m_host->SendMessage(WM_OPEN_MODAL_BOX); }},
        {"panel disabled", [&] { m_panel->EnableWindow(FALSE); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The second row leaves the panel disabled, and a disabled panel would not receive the
        // press.
        m_panel->EnableWindow(TRUE);
        ZMoveButton& up = m_panel->m_zButtons[1];
        PressAndHold(up);
        // Reading the lines also removes them, so the check after the interruption sees only what
        // was sent since the press.
        ASSERT_EQ(Lines({"cSUD", "cSCQ"}), std::vector<std::string>{"cSUD0,1"});
        EXPECT_TRUE(m_panel->m_undoButton.IsWindowEnabled());
        row.interrupt();
        ui::test::Flush();
        EXPECT_EQ(Lines({"cSUD", "cSCQ"}), std::vector<std::string>{"cSCQ"});
        EXPECT_FALSE(up.IsHeld());
        // Balances the simulated press; whatever the release sends is dropped so that the next row
        // starts empty.
        Release(up);
        Lines({});
    }
    m_panel->EnableWindow(TRUE);
}

// Holding an arrow sends one line of the two watched kinds, and letting go sends cXYQ. The content
// of the first line is not compared.
TEST_F(ConditionPanelTest, TheJogPadDrivesAndStopsTheStage)
{
    MakePanel();
    JogButton& northEastOuter = m_panel->m_jogPad.Button(2);
    PressAndHold(northEastOuter);
    const std::vector<std::string> moved = Lines({"fXYA", "cXYQ"});
    ASSERT_EQ(moved.size(), 1u);
    Release(northEastOuter);
    EXPECT_EQ(Lines({"fXYA", "cXYQ"}), std::vector<std::string>{"cXYQ"});
}

// Unit 1 shows the exposure list and unit 0 the milliseconds box. One spin control serves both, so
// each case checks which box is visible and which camera value moved.
TEST_F(ConditionPanelTest, TheExposureSpinStepsTheListOrTheMilliseconds)
{
    m_document.mode = 1;
    const struct {
        int unit;
        int delta;
    } cases[] = {{1, 1}, {1, -1}, {0, 5}, {0, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.unit) + " " + std::to_string(c.delta));
        g_settings.Change([&](AppSettings& s) { s.UNIT_EXPOSURE = c.unit; });
        // Both exposures are reset in each case, because the previous case has moved one of them.
        ASSERT_EQ(m_camera->SendExposure(20, TRUE), S_OK);
        ASSERT_EQ(m_camera->SendDetailedExposure(100, TRUE), S_OK);
        MakePanel();
        m_panel->UpdateControls();
        EXPECT_EQ(m_panel->m_exposureList.IsWindowVisible() != FALSE, c.unit == 1);
        EXPECT_EQ(m_panel->m_exposureMsBox.IsWindowVisible() != FALSE, c.unit == 0);
        // The notification an up-down control sends before it moves, built by hand; iDelta is the
        // proposed change.
        NMUPDOWN change{};
        change.hdr.hwndFrom = m_panel->m_exposureSpin.GetSafeHwnd();
        change.hdr.idFrom = 1363;
        change.hdr.code = UDN_DELTAPOS;
        change.iDelta = c.delta;
        m_panel->SendMessage(WM_NOTIFY, 1363, reinterpret_cast<LPARAM>(&change));
        const CameraState camera = CameraReadBack();
        // A delta of 1 goes from list index 19 to 20, and 39 - 20 = 19, so a step up gives the
        // smaller exposure. In milliseconds the delta is added: 100 becomes 105 or 97.
        if (c.unit == 1)
            EXPECT_EQ(camera.exposureTime, c.delta > 0 ? 19 : 21) << "the list runs from the longest exposure down";
        else
            EXPECT_EQ(camera.detailedTime, 100 + c.delta);
    }
}

TEST_F(ConditionPanelTest, AChosenResolutionReachesTheCameraTheConditionAndThePresets)
{
    // The simulated head takes resolutions 0 and 2 of the uncooled family.
    ASSERT_EQ(m_camera->SendResolution(0, FALSE), S_OK);
    // Reads the state back so that IsCooled and the panel work from what the camera now reports.
    ASSERT_EQ(m_camera->GetCameraData(TRUE), S_OK);
    ASSERT_FALSE(m_camera->IsCooled());
    m_document.mode = 1;
    MakePanel();
    m_panel->UpdateControls();
    ASSERT_EQ(m_panel->m_resolutionList.GetCount(), 3);
    const int item = 2;
    // The item data carries the resolution number that goes to the camera; the list index is used
    // only to select the row.
    const int chosen = static_cast<int>(m_panel->m_resolutionList.GetItemData(item));
    ASSERT_EQ(chosen, 2);
    m_panel->m_resolutionList.SetCurSel(item);
    Command(1125, CBN_SELCHANGE);
    EXPECT_EQ(CameraReadBack().resolution, chosen);
    EXPECT_EQ(m_panel->CurrentCondition()->resolution, chosen);
    const auto sync = m_services.CallsOf("SyncPresetResolutions");
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ(sync[0].args, (std::vector<long long>{chosen, m_panel->CurrentObjective()}));
}

TEST_F(ConditionPanelTest, AChannelChangedOnTheStandAppliesThatChannelsCondition)
{
    m_mic->m_state.fiberMounted = StatusTrue;
    MakePanel();
    m_panel->UpdateControls();
    // The first index is the objective minus one and the second the channel minus one, so this is
    // the entry for channel 2.
    CObCondition& fl1 = m_document.presets[m_mic->m_state.objective - 1][1][0];
    fl1.objective = m_mic->m_state.objective;
    fl1.filter = 2;
    fl1.expTime = 30;
    fl1.detailedTime = 0;
    // Same resolution as the camera already has, so the exposure is what changes.
    fl1.resolution = m_camera->m_state.resolution;
    ASSERT_EQ(m_mic->SendObservationMode(2, TRUE), S_OK);
    // Raised by hand for a channel change made on the stand. UpdateControls applies the channel's
    // condition and clears the flag.
    m_services.channelChanged = TRUE;
    m_panel->UpdateControls();
    EXPECT_FALSE(m_services.channelChanged);
    EXPECT_EQ(m_panel->CurrentChannel(), 2);
    EXPECT_EQ(CameraReadBack().exposureTime, 30);
}

TEST_F(ConditionPanelTest, WellsAndThePointSelectorGoThroughTheMainWindow)
{
    m_mic->m_state.dishType = DishTypeFourReam;
    // Two points give the selector three rows: the new point first, then the points in order.
    for (int i = 0; i < 2; ++i) {
        CPointInfo point;
        point.conditions.Add(CObCondition());
        m_document.AddPoint(point);
    }
    MakePanel();

    // In the setting mode the selection is cleared before the dish moves.
    Command(1323);
    // Other services may be called in between, so the names are reduced to the two whose order
    // matters.
    std::vector<std::string> order;
    for (const std::string& name : m_services.CallNames())
        if (name == "SelectPoint" || name == "SendDish")
            order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"SelectPoint", "SendDish"}));
    EXPECT_EQ(m_services.CallsOf("SelectPoint")[0].args, (std::vector<long long>{-1, 1}));
    // The first argument is the well number counted from 1, so well 3 matches m_wellButtons[2].
    EXPECT_EQ(m_services.CallsOf("SendDish")[0].args, (std::vector<long long>{3, 0, 0, 0}));
    EXPECT_EQ(m_panel->m_wellButtons[2].GetCheck(), BST_CHECKED);
    EXPECT_EQ(m_panel->m_wellButtons[0].GetCheck(), BST_UNCHECKED);
    m_services.Clear();

    Command(1512, STN_CLICKED);
    EXPECT_TRUE(m_panel->m_pointList.IsWindowVisible());
    ASSERT_EQ(m_panel->m_pointList.GetCount(), 3);
    CString text;
    m_panel->m_pointList.GetLBText(2, text);
    EXPECT_EQ(std::string(text), "For point " + m_document.GetPointName(1, true));
    EXPECT_EQ(m_panel->m_pointList.GetCurSel(), 0) << "the new point is the target";
    m_panel->m_pointList.SetCurSel(2);
    Command(1132, CBN_SELCHANGE);
    EXPECT_FALSE(m_panel->m_pointList.IsWindowVisible());
    ASSERT_EQ(m_services.CallsOf("SelectPoint").size(), 1u);
    // Row 2 is the point with index 1, because row 0 is the new point.
    EXPECT_EQ(m_services.CallsOf("SelectPoint")[0].args, (std::vector<long long>{1, 1}));

    // Choosing the current target again, or cancelling, selects nothing.
    m_services.Clear();
    // The list opens with the current target selected, so confirming it unchanged is choosing the
    // same target again.
    Command(1512, STN_CLICKED);
    Command(1132, CBN_SELCHANGE);
    Command(1512, STN_CLICKED);
    Command(1132, CBN_SELENDCANCEL);
    EXPECT_FALSE(m_panel->m_pointList.IsWindowVisible());
    EXPECT_TRUE(m_services.CallsOf("SelectPoint").empty());
}

TEST_F(ConditionPanelTest, TheDetailedGainEditorStartsFromTheCameraAndSendsItsValue)
{
    m_document.mode = 1;
    ASSERT_EQ(m_camera->SendDetailedGain(2.5), S_OK);
    MakePanel();
    m_panel->UpdateControls();
    std::string shownAtStart;
    // Reads the box before writing to it, which proves that the editor opened with the camera's
    // gain.
    m_panel->act = [&](CDialog& dialog) {
        CString text;
        dialog.GetDlgItem(1150)->GetWindowText(text);
        shownAtStart = std::string(text);
        dialog.GetDlgItem(1150)->SetWindowText("3.25");
        dialog.SendMessage(WM_COMMAND, IDOK);
    };
    Command(1451, STN_CLICKED);
    EXPECT_EQ(shownAtStart, "2.50");
    EXPECT_NEAR(CameraReadBack().detailedGain, 3.25, 0.011);
    // The condition keeps the typed number exactly, while the camera's value above is compared
    // with a tolerance.
    EXPECT_DOUBLE_EQ(m_panel->CurrentCondition()->detailedgain, 3.25);
    EXPECT_EQ(TextOf(m_panel->m_gainText), "3.25");
}

TEST_F(ConditionPanelTest, AScrollMovesZOnceAtItsEndAndUndoGoesBackAndForth)
{
    MakePanel();
    m_panel->UpdateControls();
    const int startZ = m_mic->m_state.z;
    const int target = startZ + 80;
    const HWND bar = m_panel->m_zScroll.GetSafeHwnd();
    // The bar runs against Z, so the position sent is the negated target. The high word has 16
    // bits and a negative value wraps: a target of 1080 would travel as 64456 and has to be read
    // back as signed.
    m_panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(-target)),
                         reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(Lines({"cSMV"}), std::vector<std::string>{});
    EXPECT_EQ(TextOf(m_panel->m_zText), Um(target));
    EXPECT_EQ(TextOf(m_panel->m_zValueText), Um(target));
    // The end message carries position 0, so the move must go to the last tracked position.
    m_panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(Lines({"cSMV"}).size(), 1u);
    EXPECT_EQ(m_mic->m_state.z, target);

    // Undo swaps the current and the previous Z: the first command returns to the start, the
    // second goes to the target again.
    Command(1052);
    EXPECT_EQ(m_mic->m_state.z, startZ);
    Command(1052);
    EXPECT_EQ(m_mic->m_state.z, target);
}

// A message box takes the mouse as a modal dialog does; a focus button held when one shows must
// still stop Z.
TEST_F(ConditionPanelTest, AFocusButtonHeldWhenAMessageBoxShowsStopsZ)
{
    // Answers the message box below, which would otherwise wait for a user; it has to stay alive
    // until then.
    ui::ScopedTestAnswerer answers;
    MakePanel();
    ZMoveButton& down = m_panel->m_zButtons[2];
    PressAndHold(down);
    // Up sends cSUD with a first number of 0, down with 1; the same cSCQ stops both.
    ASSERT_EQ(Lines({"cSUD", "cSCQ"}), std::vector<std::string>{"cSUD1,1"});
    ::MessageBox(m_host->GetSafeHwnd(), "Microscope Communication error.", nullptr, MB_OK);
    ui::test::Flush();
    EXPECT_EQ(Lines({"cSUD", "cSCQ"}), std::vector<std::string>{"cSCQ"});
    EXPECT_FALSE(down.IsHeld());
    Release(down);
}

} // namespace
