// The microscope wrapper on the simulated stand and on the controller model: connecting, the
// start-up reads, writes only on change, the batch moves, the four-well dish and failures.
#include "AcquisitionTestSupport.h"

#include "DeviceMessages.h"
#include "MicroscopeControl.h"

#include "win/Clock.h"

#include <functional>
#include <thread>

using namespace acqtest;

namespace {

std::string BoundAddress(IOrlan2s* stand)
{
    CComPtr<IOrlan2sDevice> device;
    if (FAILED(stand->get_Device(&device)) || !device)
        return "<none>";
    CComBSTR address;
    device->get_Address(&address);
    return com::BstrToUtf8(address);
}

constexpr const char* kSimulatedAddress = "Olva Nis QX Simulation";

class MicroscopeControlTest : public tevok::test::DeviceSimulationTest {
protected:
    // Destroying the fixture's members would come only after TearDown, so the wrapper is released
    // here, before the base fixture tears down what the wrapper is using.
    void TearDown() override
    {
        m_mic.reset();
        DeviceSimulationTest::TearDown();
    }
    // Created and connected on first use.
    MicroscopeControl& Mic()
    {
        // Connecting is put off until the first call so that a test can first choose the
        // simulation, change settings or write the station file. Failures are reported with EXPECT
        // because ASSERT needs a function that returns void.
        if (!m_mic) {
            m_mic = std::make_unique<MicroscopeControl>(&owner);
            EXPECT_EQ(m_mic->Create(), S_OK);
            EXPECT_EQ(m_mic->Connect(), S_OK);
        }
        return *m_mic;
    }
    // The main window's start-up calls of the microscope, in order.
    void StartUp()
    {
        MicroscopeControl& mic = Mic();
        EXPECT_EQ(mic.SendTemperatureControl(), S_OK);
        EXPECT_EQ(mic.SendTimelapseMode(0), S_OK);
        EXPECT_EQ(mic.GetMicroscopeInfo(), S_OK);
        EXPECT_EQ(mic.SendRepositionCount(10), S_OK);
        EXPECT_EQ(mic.ControlHeater(0), S_OK);
        // GetDiaAF returns the value itself, not an HRESULT.
        EXPECT_EQ(mic.GetDiaAF(), 150);
        EXPECT_EQ(mic.InitializeSetting(owner.presets, TRUE), S_OK);
        EXPECT_EQ(mic.InitializeControl(), S_OK);
        EXPECT_EQ(mic.GetMicroscopeData(TRUE), S_OK);
    }

    AppLogReader log;
    // Declared before m_mic, which keeps a pointer to it, so that the owner is destroyed after the
    // wrapper.
    RecordingOwner owner;
    std::unique_ptr<MicroscopeControl> m_mic;
};

// The controller model is plugged in before the wrapper connects, so the wrapper binds to it.
class MicroscopeOnModelTest : public MicroscopeControlTest {
protected:
    // Replaces the parent's TearDown instead of calling it, because the model has to be unplugged
    // between releasing the wrapper and the base clean-up.
    void TearDown() override
    {
        m_mic.reset();
        m_plugged.reset();
        DeviceSimulationTest::TearDown();
    }
    hw::MicroscopeModel& Model() { return *m_plugged->model; }
    // Returns the lines sent since the previous call. Tests therefore call it once and drop the
    // result before the step they want to look at.
    std::vector<std::string> SetLines() { return m_plugged->SetLines(); }
    // Makes the controller answer RAA with "0,0", which the wrapper takes as a four-well dish. It
    // has to run before GetMicroscopeInfo, after which the tests check the dish type.
    void UseFourWellDish()
    {
        Model().AddCommand("RAA", [](hw::ControllerState&, const hw::ControllerCommand&) {
            return hw::ControllerAnswer::Data("0,0");
        });
    }

    // Created with the fixture, so the model is in place before any test body can call Mic().
    std::unique_ptr<PluggedModel> m_plugged = std::make_unique<PluggedModel>();
};

} // namespace

TEST_F(MicroscopeOnModelTest, ARealControllerFoundWithTheSimulationSwitchOnTurnsTheSwitchOff)
{
    // This first Mic() call does the connecting; the two checks below look at what it left behind.
    EXPECT_EQ(BoundAddress(Mic().m_pMicroscope) == kSimulatedAddress, false);
    EXPECT_EQ(Mic().m_bConnected, 1);
    EXPECT_EQ(g_settings->TEST_SIMULATION, 0);
}

TEST_F(MicroscopeControlTest, StartUpLeavesTheSimulatedValuesAndPostsTheTemperatureLogOnce)
{
    StartUp();
    MicroscopeControl& mic = Mic();
    // The stage starts in the middle of its range: 3145 is half of the 6290 expected for xMax.
    EXPECT_EQ(mic.m_state.x, 3145);
    EXPECT_EQ(mic.m_state.y, 3145);
    EXPECT_EQ(mic.m_state.repositionCount, 10);
    EXPECT_EQ(mic.m_state.temperatureMounted, 1);
    EXPECT_EQ(mic.m_state.chamberSetPoint, 370);
    EXPECT_EQ(mic.m_state.waterSetPoint, 380);
    EXPECT_EQ(mic.m_state.xMax, 6290);
    EXPECT_EQ(mic.m_state.zMin, -16000);
    EXPECT_EQ(mic.m_state.zMax, 9000);
    EXPECT_DOUBLE_EQ(g_settings->RATE_XY, 0.954);
    EXPECT_DOUBLE_EQ(g_settings->RATE_Z, 0.05);
    // Posted messages are counted only after Pump has delivered them to the owner.
    owner.Pump();
    EXPECT_EQ(owner.Received(WM_START_TEMPERATURE_LOG).size(), 1u);

    // Start-up has already posted the log message. Neither a read of one dirty group nor a second
    // full read may post it again, so the count stays at 1.
    mic.m_bChamberTemperatureADirty = 1;
    EXPECT_EQ(mic.GetMicroscopeData(FALSE), S_OK);
    EXPECT_EQ(mic.m_bChamberTemperatureADirty, 0);
    EXPECT_EQ(mic.GetMicroscopeData(TRUE), S_OK);
    owner.Pump();
    EXPECT_EQ(owner.Received(WM_START_TEMPERATURE_LOG).size(), 1u);
}

TEST_F(MicroscopeControlTest, WithNoServerObjectEveryOperationFailsWithoutALine)
{
    // Create is deliberately not called, so the wrapper holds no server object.
    MicroscopeControl mic(&owner);
    CObCondition condition;
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        {"Connect", [&] { return mic.Connect(); }},
        {"GetMicroscopeInfo", [&] { return mic.GetMicroscopeInfo(); }},
        {"GetMicroscopeData", [&] { return mic.GetMicroscopeData(TRUE); }},
        {"SendND", [&] { return mic.SendND(3); }},
        {"SendShutterMode", [&] { return mic.SendShutterMode(1); }},
        {"PutSetting", [&] { return mic.PutSetting(condition, 1, 2, 3, 1); }},
        {"MoveAbsoluteXY", [&] { return mic.MoveAbsoluteXY(1, 2, 0, -1); }},
        {"MoveAbsoluteXYZ", [&] { return mic.MoveAbsoluteXYZ(1, 2, 3, 1); }},
        {"SendDish", [&] { return mic.SendDish(2, 0, 0, 0); }},
        {"StopXY", [&] { return mic.StopXY(); }},
        {"ApplyChannelSetting", [&] { return mic.ApplyChannelSetting(condition, 1); }},
        {"ControlHeater", [&] { return mic.ControlHeater(1); }},
        {"InitializeDish", [&] { return mic.InitializeDish(); }},
        {"UpdateZDriveOrigin", [&] { return mic.UpdateZDriveOrigin(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), E_FAIL);
    }
    // The getters have no HRESULT to fail with and return fixed values instead; 150 is also what
    // the connected stand gives during start-up.
    EXPECT_EQ(mic.GetDiaAF(), 150);
    EXPECT_EQ(mic.GetErrorInfoText(), "None");
    EXPECT_EQ(mic.GetErrorStatus(), 0);
    // A missing server object is not treated as a communication error, so not one of the calls
    // above may write to the log.
    EXPECT_EQ(log.Since(), "");
}

TEST_F(MicroscopeOnModelTest, WritingTheHeldValueSendsNothingAndAnotherValueSendsOnce)
{
    MicroscopeControl& mic = Mic();
    // Fills the cache from the controller first, since the wrapper decides whether to send by
    // comparing with the cached value.
    ASSERT_EQ(mic.GetMicroscopeData(TRUE), S_OK);
    // The ND position is taken from the stand, while the other held values are the model's
    // starting state. The value 4 used below has to differ from it, or nothing would be sent.
    const int heldND = mic.m_state.ndPosition;
    struct Row {
        const char* name;
        std::function<HRESULT(int)> send;
        int held;
        int other;
        const char* line;
    } rows[] = {
        {"SendNosepiecePosition", [&](int v) { return mic.SendNosepiecePosition(v, 0); }, 1, 2, "cRDM"},
        {"SendDia", [&](int v) { return mic.SendDia(v, 0); }, 120, 90, "cLMM"},
        {"SendDiaIsOn", [&](int v) { return mic.SendDiaIsOn(v); }, 1, 0, "cLMS"},
        {"SendND", [&](int v) { return mic.SendND(v); }, heldND, 4, "cNDM"},
        {"SendEpi", [&](int v) { return mic.SendEpi(v); }, 0, 1, "cFM3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the lines of the previous row, so that the next check sees just this row's writes.
        SetLines();
        EXPECT_EQ(row.send(row.held), S_OK);
        EXPECT_EQ(SetLines(), std::vector<std::string>{});
        EXPECT_EQ(row.send(row.other), S_OK);
        const std::vector<std::string> lines = SetLines();
        // Must stop the test on failure, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u);
        // rfind with position 0 tests for a prefix; the value that follows the command is not
        // compared here.
        EXPECT_EQ(lines[0].rfind(row.line, 0), 0u) << lines[0];
    }
    EXPECT_EQ(mic.m_state.objective, 2);
    EXPECT_EQ(mic.m_state.diaVoltage, 90);
    EXPECT_EQ(mic.m_state.ndPosition, 4);
    EXPECT_EQ(mic.m_state.epiShutter, 1);

    // With force the held value is written all the same.
    EXPECT_EQ(mic.SendDia(90, 1), S_OK);
    // 90 is the voltage the SendDia row left in the cache, so without force this call would send
    // nothing.
    EXPECT_EQ(SetLines().size(), 1u);
}

TEST_F(MicroscopeOnModelTest, PutSettingSendsOneBatchPerChannelKind)
{
    // The rows depend on their order. The second switches the shutter mode off with cFM10, and the
    // third, with the same Ph condition, sends no such line because the mode is already off.
    MicroscopeControl& mic = Mic();
    CObCondition fl1;
    fl1.objective = 2;
    fl1.filter = ObservationFL1;
    fl1.light = 4;
    CObCondition ph;
    ph.objective = 3;
    ph.filter = ObservationPh;
    ph.light = 150;
    // In the FL1 row the light 4 goes out as 3 and the lamp as 0. In the Ph rows the light 150
    // goes out unchanged as the lamp and the places after it stay empty. A Z of 0 means no Z move:
    // "7,300,8" becomes "7,,".
    struct Row {
        const char* name;
        std::function<HRESULT()> call;
        std::vector<std::string> lines;
    } rows[] = {
        {"FL1 level 4: ND 4, lamp 0, shutter mode on first",
         [&] { return mic.PutSetting(fl1, 100, 200, 300, 1); },
         {"cFM11", "cMGO100,200,7,300,8,,2,2,0,3,,1"}},
        {"Ph: lamp at the level, no ND, shutter mode off",
         [&] { return mic.PutSetting(ph, 100, 200, 300, 0); },
         {"cFM10", "cMGO100,200,7,300,8,,3,1,150,,,"}},
        {"without Z", [&] { return mic.PutSetting(ph, 400, 500, 0); }, {"cMGO400,500,7,,,,3,1,150,,,"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLines();
        EXPECT_EQ(row.call(), S_OK);
        EXPECT_EQ(SetLines(), row.lines);
    }
    // The cache takes over the target of the last batch.
    EXPECT_EQ(mic.m_state.x, 400);
    EXPECT_EQ(mic.m_state.y, 500);
}

TEST_F(MicroscopeOnModelTest, AFailedShutterModeWriteIsTriedThreeTimesAndItsFailureReturned)
{
    auto clock = std::make_shared<win::ManualClock>();
    // Each sleep moves the clock forward at once, so the waits between attempts take no real time
    // but can still be added up.
    clock->SetAutoAdvanceOnSleep(true);
    win::ScopedClock scopedClock(clock);
    MicroscopeControl& mic = Mic();
    // The replies are replaced after connecting, so connecting itself runs against the normal
    // model.
    Model().AddCommand(
        "FM2", [](hw::ControllerState&, const hw::ControllerCommand&) { return hw::ControllerAnswer::Data("0"); });
    Model().AddCommand(
        "FM1", [](hw::ControllerState&, const hw::ControllerCommand&) { return hw::ControllerAnswer::Error("1"); });
    CObCondition fl1;
    fl1.filter = ObservationFL1;
    SetLines();
    const HRESULT hr = mic.PutSetting(fl1, 100, 200, 300, 1);
    EXPECT_TRUE(FAILED(hr));
    // The batch line cMGO is missing: when the shutter mode cannot be set, PutSetting gives up
    // before it moves anything.
    EXPECT_EQ(SetLines(), (std::vector<std::string>{"cFM11", "cFM11", "cFM11"}));
    // The log prints the code as eight hexadecimal digits, so the expected text is built from the
    // HRESULT actually returned.
    char code[32];
    std::snprintf(code, sizeof code, "hr=0x%08x", static_cast<unsigned>(hr));
    const std::string text = log.Since();
    const std::vector<std::string> attempts =
        LinesWith(text, std::string("Microscope Communication error[SendShutterMode].,") + code);
    EXPECT_EQ(attempts.size(), 3u) << text;
    // Each attempt logs its own line under SendShutterMode, and PutSetting adds one line with the
    // same code, four in all.
    EXPECT_EQ(LinesWith(text, std::string("Microscope Communication error[PutSetting].,") + code).size(), 1u);
    // Three attempts add up to 3000 ms of waiting. The clock was installed before connecting, so a
    // sleep during connecting would count too.
    EXPECT_EQ(clock->NowMs(), 3000u);
}

TEST_F(MicroscopeOnModelTest, MoveAbsoluteXYZComposesOneBatchByKind)
{
    MicroscopeControl& mic = Mic();
    // All kinds send the same positions. Kind 1 puts a 1 in the last place of the batch itself,
    // while kind 2 leaves that place empty and sends cIS5 as a second command after the move.
    const struct {
        int kind;
        std::vector<std::string> lines;
    } rows[] = {
        {0, {"cMGO10,20,7,30,8,,,,,,,"}},
        {1, {"cMGO10,20,7,30,8,,,,,,,1"}},
        {2, {"cMGO10,20,7,30,8,,,,,,,", "cIS5"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        SetLines();
        EXPECT_EQ(mic.MoveAbsoluteXYZ(10, 20, 30, row.kind), S_OK);
        EXPECT_EQ(SetLines(), row.lines);
    }
}

TEST_F(MicroscopeOnModelTest, AFailedBatchIsLoggedAtLevelTwoAndReturned)
{
    MicroscopeControl& mic = Mic();
    Model().RefuseWrites(3); // past the port's own retries
    const HRESULT hr = mic.MoveAbsoluteXYZ(10, 20, 30, 1);
    EXPECT_TRUE(FAILED(hr));
    char part[96];
    std::snprintf(part, sizeof part, ",Microscope Communication error[MoveAbsoluteXYZ].,hr=0x%08x",
                  static_cast<unsigned>(hr));
    const std::vector<std::string> lines = LinesWith(log.Since(), part);
    // One line for the whole operation, even though the port repeats the refused write.
    ASSERT_EQ(lines.size(), 1u) << log.Since();
    EXPECT_EQ(lines[0].substr(0, 2), "2,");
}

TEST_F(MicroscopeOnModelTest, FourWellDishMovesStepwiseOrAbsoluteAndPostsTheStageIds)
{
    UseFourWellDish();
    MicroscopeControl& mic = Mic();
    ASSERT_EQ(mic.GetMicroscopeInfo(), S_OK);
    ASSERT_TRUE(mic.IsDishTypeFourReam());
    // Moves the dish in the model without going through the wrapper. The state is copied, changed
    // and set back so that its other fields keep their values.
    auto dishAt = [&](int position) {
        hw::ControllerState state = Model().State();
        state.dish = position;
        Model().SetState(state);
    };
    // Stepwise moves send one command per well: 3 to 1 is two cDSD and 1 to 4 is three cDSU. An
    // absolute move names the well and also posts the X and Y ids. After the third row the cached
    // well is 3, yet the next row, with the dish put at 2, expects no move to 2, so SendDish must
    // go by the dish's real position.
    struct Row {
        const char* name;
        int from;
        int well;
        int kind;
        BOOL force;
        std::vector<std::string> lines;
        std::vector<WPARAM> posted;
    } rows[] = {
        {"3 to 1 stepwise", 3, 1, 0, 0, {"cDSD", "cDSD"}, {}},
        {"1 to 4 stepwise", 1, 4, 3, 0, {"cDSU", "cDSU", "cDSU"}, {}},
        {"absolute", 1, 3, 1, 0, {"cDSS3"}, {WATCH_X_POSITION, WATCH_Y_POSITION}},
        {"the same well", 2, 2, 1, 0, {}, {}},
        {"the same well forced", 2, 2, 1, 1, {"cDSS2"}, {WATCH_X_POSITION, WATCH_Y_POSITION}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dishAt(row.from);
        owner.Pump();
        // Discards messages left from connecting or the previous row, so that the ids compared
        // below come from this move.
        owner.messages.clear();
        SetLines();
        EXPECT_EQ(mic.SendDish(row.well, 0, row.kind, row.force), S_OK);
        EXPECT_EQ(SetLines(), row.lines);
        owner.Pump();
        EXPECT_EQ(owner.ReceivedIds(WM_DEVICE_CHANGED), row.posted);
        if (!row.lines.empty()) {
            EXPECT_EQ(mic.m_state.well, row.well);
        }
    }
}

TEST_F(MicroscopeOnModelTest, AWellOutsideOneToFourIsRefusedAndNothingMoves)
{
    UseFourWellDish();
    MicroscopeControl& mic = Mic();
    ASSERT_EQ(mic.GetMicroscopeInfo(), S_OK);
    // 0 and 5 lie just outside the range. 5 is a real dish position, used by the heater, but
    // SendDish does not accept it as a well.
    for (int well : {0, 5, -3, 1000}) {
        SCOPED_TRACE(well);
        AppLogReader rowLog;
        Model().ClearReceived();
        // Force is set, so the silence cannot come from the dish already standing at the requested
        // well.
        EXPECT_EQ(mic.SendDish(well, 0, 0, 1), E_INVALIDARG);
        // Every received line counts here, not just writes: the well is rejected before the
        // controller is even asked for its position.
        EXPECT_EQ(Model().ReceivedLines(), std::vector<std::string>{});
        EXPECT_EQ(LinesAtLevel(rowLog.Since(), 2).size(), 1u);
        EXPECT_TRUE(Contains(rowLog.Since(), "Microscope Communication error[SendDish].,hr=0x80070057"));
    }
}

TEST_F(MicroscopeOnModelTest, TheHeaterParksTheDishAtFiveAndStepsBackFromThereOnly)
{
    UseFourWellDish();
    MicroscopeControl& mic = Mic();
    ASSERT_EQ(mic.GetMicroscopeInfo(), S_OK);
    // Switching on sends cDSS5 unless the dish is already there. Switching off sends a single step
    // from 5 and leaves a dish at any other position alone, so a well chosen in the meantime is
    // kept.
    const struct {
        int on;
        int position;
        std::vector<std::string> lines;
    } rows[] = {
        {1, 2, {"cDSS5"}},
        {1, 5, {}},
        {0, 5, {"cDSU"}},
        {0, 3, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.on) + " at " + std::to_string(row.position));
        hw::ControllerState state = Model().State();
        state.dish = row.position;
        Model().SetState(state);
        SetLines();
        EXPECT_EQ(mic.ControlHeater(row.on), S_OK);
        EXPECT_EQ(SetLines(), row.lines);
    }
}

TEST_F(MicroscopeControlTest, OnASingleDishTheFourWellOperationsDoNothing)
{
    Simulate({.dishType = 1});
    MicroscopeControl& mic = Mic();
    ASSERT_EQ(mic.GetMicroscopeInfo(), S_OK);
    EXPECT_FALSE(mic.IsDishTypeFourReam());
    EXPECT_EQ(mic.SendDish(2, 0, 1, 1), E_FAIL);
    EXPECT_EQ(mic.MoveToWellPosition(), E_FAIL);
    // Unlike the two calls above, this one and InitializeDish succeed without doing anything, so
    // the start-up sequence can call ControlHeater without knowing the dish type.
    EXPECT_EQ(mic.ControlHeater(1), S_OK);
    EXPECT_EQ(mic.InitializeDish(), S_OK);
    owner.Pump();
    EXPECT_EQ(owner.Received(WM_DEVICE_CHANGED).size(), 0u);
}

// Live observation with autofocus dish moves: the position of the well left is kept and the
// move is stepwise; in the setting mode the move is absolute with autofocus and a status display.
TEST_F(MicroscopeControlTest, DishMovesByModeWithAutofocusStoreThePositionOfTheWellLeft)
{
    // Both the dish type and the autofocus setting are set before the first Mic() call connects
    // the wrapper.
    Simulate({.dishType = 0});
    g_settings.Change([](AppSettings& s) { s.AF_MODE = 1; });
    MicroscopeControl& mic = Mic();
    ASSERT_EQ(mic.GetMicroscopeInfo(), S_OK);
    ASSERT_TRUE(mic.IsDishTypeFourReam());
    // Puts the dish at well 1 with a forced absolute move and then gives the stage the position
    // that the next dish move is expected to store.
    ASSERT_EQ(mic.SendDish(1, 0, 1, 1), S_OK);
    ASSERT_EQ(mic.MoveAbsoluteXY(1000, 2000, 0, -1), S_OK);
    ASSERT_EQ(mic.MoveAbsoluteZ(-50, 0, -1), S_OK);

    // The mode changes only after these preparations, and the recorded calls are cleared, so the
    // list below belongs to the move to well 2 alone.
    owner.mode = 1;
    owner.calls.clear();
    EXPECT_EQ(mic.SendDish(2, 0, 0, 0), S_OK);
    // The index is the well minus one, so the position of well 1, the one being left, is stored at
    // index 0.
    EXPECT_EQ(mic.m_state.storedX[0], 1000);
    EXPECT_EQ(mic.m_state.storedY[0], 2000);
    EXPECT_EQ(mic.m_state.storedZ[0], -50);
    // The order matters: the observation is remembered before the autofocus and restored after it,
    // and the status message stays up until the restoring is done.
    EXPECT_EQ(owner.calls,
              (std::vector<std::string>{"RememberObservation", "ShowStatusMessage 10 2", "DishAutoFocus 1",
                                        "RestoreObservation", "HideStatusMessage"}));
    EXPECT_EQ(mic.m_bFocusedAfterDish, 1);
    EXPECT_EQ(mic.m_state.well, 2);
}

TEST_F(MicroscopeControlTest, DataReadsRefreshOnlyTheDirtyGroupsAndClearTheirFlags)
{
    StartUp();
    MicroscopeControl& mic = Mic();
    CComPtr<INosepiece> nosepiece;
    // The test moves the stand through the server objects, behind the wrapper's back, so the cache
    // is out of date until a read refreshes it.
    ASSERT_EQ(mic.m_pMicroscope->get_Nosepiece(&nosepiece), S_OK);
    CComPtr<IXYDrive> xy;
    ASSERT_EQ(mic.m_pMicroscope->get_XYDrive(&xy), S_OK);
    // The new position is chosen to differ from the current one, otherwise no change could be
    // detected.
    const int objective = mic.m_state.objective;
    ASSERT_EQ(nosepiece->put__Position(objective == 1 ? 2 : 1), S_OK);
    ASSERT_EQ(xy->MoveAbsolute(1234, 2345), S_OK);
    // Cleared so that the 1 expected later can only come from the read that follows.
    mic.m_bObjectiveChanged = 0;

    mic.m_bObjectiveDirty = 1;
    EXPECT_EQ(mic.GetMicroscopeData(FALSE), S_OK);
    EXPECT_EQ(mic.m_state.objective, objective == 1 ? 2 : 1);
    EXPECT_EQ(mic.m_bObjectiveChanged, 1);
    EXPECT_EQ(mic.m_bObjectiveDirty, 0);
    // The stage is already at 1234, but the X group was not marked dirty, so the old value stays.
    EXPECT_EQ(mic.m_state.x, 3145);

    mic.m_bXDirty = 1;
    EXPECT_EQ(mic.GetMicroscopeData(FALSE), S_OK);
    EXPECT_EQ(mic.m_state.x, 1234);
    // X and Y have separate flags: the stage is at 2345, but only X was due.
    EXPECT_EQ(mic.m_state.y, 3145);
    EXPECT_EQ(mic.m_bXDirty, 0);
}

TEST_F(MicroscopeControlTest, WithoutFibreIlluminationsTheShutterAndNDStayDue)
{
    // Written before the first Mic() call, so the file is in place when the simulated stand is
    // connected.
    tevok::test::WriteFileText(win::StationSettingsFile(), "[SIMULATION]\nFiberIlluminations=0\n");
    MicroscopeControl& mic = Mic();
    mic.m_bFiberMountedDirty = 1;
    mic.m_bEpiShutterDirty = 1;
    mic.m_bNDPositionDirty = 1;
    EXPECT_EQ(mic.GetMicroscopeData(FALSE), S_OK);
    // The fibre read itself succeeds and clears its flag. The shutter and ND reads depend on a
    // mounted fibre, so their flags stay set and a later read will still find them due.
    EXPECT_EQ(mic.m_state.fiberMounted, 0);
    EXPECT_EQ(mic.m_bFiberMountedDirty, 0);
    EXPECT_EQ(mic.m_bEpiShutterDirty, 1);
    EXPECT_EQ(mic.m_bNDPositionDirty, 1);
}

TEST_F(MicroscopeControlTest, ContinuousMovesMapTheSpeedCodeToADriveSpeed)
{
    // A speed of -1 stands for these settings, so -1 behaves like 7 for XY and like 8 for Z.
    g_settings.Change([](AppSettings& s) {
        s.SPEED_XY = 7;
        s.SPEED_Z = 8;
    });
    MicroscopeControl& mic = Mic();
    CComPtr<IXYDrive> xy;
    ASSERT_EQ(mic.m_pMicroscope->get_XYDrive(&xy), S_OK);
    CComPtr<IZDrive> z;
    ASSERT_EQ(mic.m_pMicroscope->get_ZDrive(&z), S_OK);
    // A higher code gives a slower drive, and a higher objective slows XY further: code 3 gives 6,
    // 5 and 4 for objectives 1, 2 and 3. Code 7 gives 1 with objective 3, as -1 does with
    // objective 2.
    const struct {
        int speed;
        int objective;
        LONG drive;
    } xyRows[] = {{7, 3, 1}, {-1, 2, 1}, {3, 1, 6}, {3, 2, 5}, {3, 3, 4}};
    for (const auto& row : xyRows) {
        SCOPED_TRACE("XY " + std::to_string(row.speed) + " objective " + std::to_string(row.objective));
        // The speed depends on the cached objective, so setting the cache is enough and the
        // nosepiece need not turn.
        mic.m_state.objective = row.objective;
        EXPECT_EQ(mic.MoveContinuousXY(DirectionUp, DirectionUnknown, row.speed), S_OK);
        LONG speed = 0;
        EXPECT_EQ(xy->get__Speed(&speed), S_OK);
        EXPECT_EQ(speed, row.drive);
        // Stops the drive so that the next row starts a new move.
        EXPECT_EQ(mic.StopXY(), S_OK);
    }
    const struct {
        int speed;
        LONG drive;
    } zRows[] = {{8, 1}, {-1, 1}, {5, 6}};
    for (const auto& row : zRows) {
        SCOPED_TRACE("Z " + std::to_string(row.speed));
        EXPECT_EQ(mic.MoveContinuousZ(DirectionDown, row.speed), S_OK);
        LONG speed = 0;
        EXPECT_EQ(z->get__Speed(&speed), S_OK);
        EXPECT_EQ(speed, row.drive);
        EXPECT_EQ(mic.StopZ(), S_OK);
    }
}

TEST_F(MicroscopeOnModelTest, ARefusedSetPointCachesTheControllersValueWithoutALine)
{
    MicroscopeControl& mic = Mic();
    Model().AddCommand(
        "TC1", [](hw::ControllerState&, const hw::ControllerCommand&) { return hw::ControllerAnswer::Error("3"); });
    SetLines();
    // The refusal is not passed on: the call returns S_OK, and the cache shows the controller's
    // 370 instead of the requested 300. A caller has to look at the cached value to notice it.
    EXPECT_EQ(mic.SendChamber(300), S_OK);
    EXPECT_EQ(mic.m_state.chamberSetPoint, 370);
    EXPECT_EQ(LinesAtLevel(log.Since(), 2), std::vector<std::string>{});
    // Only TC1 was replaced, so the water set point is still accepted.
    EXPECT_EQ(mic.SendWater(395), S_OK);
    EXPECT_EQ(mic.m_state.waterSetPoint, 395);
}

// Stage moves on a worker write the cache while the interface thread copies it.
TEST_F(MicroscopeControlTest, ACacheCopyTakenWhileAWorkerMovesTheStageHoldsWrittenValues)
{
    MicroscopeControl& mic = Mic();
    // Gives the cache a known start. From here on the worker writes 1001 to 1040, so a copy
    // outside 1000 to 1040 would hold a value nobody wrote.
    ASSERT_EQ(mic.MoveAbsoluteXY(1000, 1000, 0, -1), S_OK);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 1; i <= 40; ++i)
            mic.MoveAbsoluteXY(1000 + i, 1000 + i, 0, -1);
        done = true;
    });
    while (!done) {
        // Takes the whole state in one copy while the worker may be writing it.
        const MicroscopeState copy = mic.m_state;
        EXPECT_GE(copy.x, 1000);
        EXPECT_LE(copy.x, 1040);
        // Marks X dirty from this thread as well, so the flags are used from both sides during the
        // moves.
        mic.m_bXDirty = 1;
    }
    // The worker has to be finished before the last position can be checked, and the thread object
    // must be joined before it is destroyed.
    worker.join();
    EXPECT_EQ(mic.m_state.x, 1040);
    EXPECT_EQ(mic.m_state.y, 1040);
}

// Ph, FL1, FL2, each for objectives 1, 2, 3, from the table asked for; the stand sends the
// fluorescence levels as ND positions (7 - n).
TEST_F(MicroscopeOnModelTest, TheInitialLightLevelsGoOutByChannelThenObjective)
{
    MicroscopeControl& mic = Mic();
    // Indexed by objective, channel and table, where 1 is the live table and 0 the other.
    CObCondition presets[3][3][2];
    for (int o = 0; o < 3; ++o) {
        presets[o][0][1].light = 101 + o;
        presets[o][1][1].light = 1 + o;
        presets[o][2][1].light = 4 + o;
        presets[o][0][0].light = 11 + o;
        presets[o][1][0].light = 3 - o;
        presets[o][2][0].light = 6 - o;
    }
    // In the live table FL1 holds 1, 2, 3 and goes out as 6, 5, 4, while FL2 holds 4, 5, 6 and
    // goes out as 3, 2, 1. Ph levels are not inverted: 101, 102, 103 follow the command cIS1
    // unchanged. No level occurs twice within a table, so a swapped channel or objective changes
    // the line.
    const struct {
        BOOL live;
        const char* line;
    } rows[] = {{TRUE, "cIS1101,102,103,6,5,4,3,2,1"}, {FALSE, "cIS111,12,13,4,5,6,1,2,3"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.live);
        SetLines();
        EXPECT_EQ(mic.InitializeSetting(presets, row.live), S_OK);
        EXPECT_EQ(SetLines(), std::vector<std::string>{row.line});
    }
}
