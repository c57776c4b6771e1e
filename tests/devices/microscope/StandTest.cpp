// The stand Orlan2s: created by class id, bound to the simulated controller or to a controller
// model, its accessories answering from the simulated stand, the batch and initial moves, the
// clock, and the routing of status lines.
#include "StandTestSupport.h"

#include "win/Clock.h"

using namespace mictest;

namespace {

// The main program's walk: from the last port down, the first that is available.
HRESULT WalkPorts(IOrlan2s* stand, LONG* bound)
{
    IOrlan2sDevices* rawList = nullptr;
    HRESULT hr = stand->get_Devices(&rawList);
    if (FAILED(hr))
        return hr;
    CComPtr<IOrlan2sDevices> list;
    list.Attach(rawList);
    LONG count = 0;
    list->get_Count(&count);
    // Counting down lets the controller at index 1 win over the simulated port at index 0; an
    // upward walk would stop at the simulation first.
    for (LONG i = count - 1; i >= 0; --i) {
        CComPtr<IOrlan2sDevice> port;
        // A port that cannot be fetched is passed over, so one bad entry does not end the walk.
        if (FAILED(list->get_Item(i, &port)))
            continue;
        // Starts at 0, so if the query fails without writing a value, the port counts as
        // unavailable.
        LONG available = 0;
        port->get_IsAvailable(&available);
        if (!available)
            continue;
        *bound = i;
        // The index is stored before the binding is tried, so the caller must check the result as
        // well as the index. When no port is available the walk returns E_FAIL and leaves the
        // index untouched.
        return stand->put_Device(port);
    }
    return E_FAIL;
}

std::string AddressOf(IOrlan2s* stand)
{
    IOrlan2sDevice* raw = nullptr;
    if (FAILED(stand->get_Device(&raw)) || !raw)
        return "<none>";
    BSTR address = nullptr;
    raw->get_Address(&address);
    raw->Release();
    return Text(address);
}

} // namespace

TEST_F(StandTest, WithNoControllerTheWalkBindsTheSimulatedPort)
{
    LONG bound = -1;
    ASSERT_EQ(WalkPorts(Stand(), &bound), S_OK);
    // Index 0 is the simulated port, the last one the downward walk tries.
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(AddressOf(Stand()), "Olva Nis QX Simulation");
}

// Every documented read of the stand and its accessories, answered from the simulated stand.
TEST_F(StandTest, OnTheSimulatedPortEveryAccessoryAnswersItsReads)
{
    struct Row {
        const char* object;
        const char* property;
        LONG expected;
    };
    // The rows for positions, observation mode, lamp state and internal shutter rely on the reset
    // block below. The others expect what the simulated stand holds without a reset, so a test
    // that changes one of those on the shared stand has to put it back or extend the reset.
    const Row rows[] = {
        {"Stand", "IsGlassHeater", 1},
        {"Stand", "IsChamberCoverOpened", 0},
        {"Stand", "IsFilterCoverOpened", 0},
        {"Stand", "ErrorInfo", 0},
        {"Stand", "IsTimelapseMode", 0},
        {"Stand", "RepositionCount", 10},
        {"XYDrive", "IsMounted", 1},
        {"XYDrive", "XPosition", 3145},
        {"XYDrive", "YPosition", 3145},
        {"XYDrive", "Speed", 7},
        {"XYDrive", "NmPerPulse", 954},
        {"ZDrive", "IsMounted", 1},
        {"ZDrive", "ZPosition", 0},
        {"ZDrive", "Speed", 8},
        {"ZDrive", "Tolerance", 0},
        {"ZDrive", "NmPerPulse", 50},
        {"Lamp", "IsMounted", 1},
        {"Lamp", "IsOn", 1},
        {"Lamp", "Position", 255},
        {"Lamp", "PositionAF", 150},
        {"Nosepiece", "IsMounted", 1},
        {"Nosepiece", "Position", 1},
        {"Nosepiece", "NosepieceType", NosepieceTypeNormal},
        {"FilterBlockCassette", "IsMounted", 1},
        {"FilterBlockCassette", "Position", 1},
        {"Dish", "IsMounted", StatusFalse},
        {"Dish", "Position", 1},
        {"Dish", "DishType", DishTypeSingle},
        {"Presets", "ObservationMode", ObservationPh},
        {"FiberIlluminations", "IsMounted", 1},
        {"FiberIlluminations", "Position", 6},
        {"FiberIlluminations", "IsOpened", 1},
        {"FiberIlluminations", "IsOn", 1},
        {"FiberIlluminations", "IsShutterMode", 0},
        {"FiberIlluminations", "IsInternalOpened", 0},
        {"TemperatureController", "IsMounted", 1},
        {"TemperatureController", "IsOn", StatusUnknown},
        {"TemperatureController", "AirConditioningTemperature", 370},
        {"TemperatureController", "HumidifierWaterTemperature", 380},
        {"TemperatureController", "IsFanControl", FanSpeedNormal},
        {"TemperatureController", "ChamberTemperatureA", 370},
        {"TemperatureController", "ChamberTemperatureB", 360},
        {"TemperatureController", "WaterTemperature", 380},
        {"TemperatureController", "OutsideTemperature", 260},
        {"TemperatureController", "MegaDirectTemperature", 360},
        {"TemperatureController", "IsTemperatureStabled", 1},
        {"TemperatureController", "IsTimelapseMode", 0},
        {"TemperatureController", "AirConditioningInitial", 370},
        {"TemperatureController", "HumidifierWaterInitial", 380},
        {"ErgoController", "IsMounted", 0},
        {"ErgoController", "IsEnabled", 1},
        {"ErgoController", "IsCapturingTrigger", 0},
        {"ErgoController", "IsMemorizeTrigger", 0},
    };
    // The simulated stand is one per process: other tests may have moved it.
    {
        // The results of these moves are not checked; a move that fails shows up as a wrong value
        // in the rows. SimulatedBatchMovesReportTheirTargets, for one, leaves the stage at 100,
        // 200 and the focus at -300.
        CComPtr<IDispatch> nosepiece = AccessoryObject(Stand(), "Nosepiece");
        CComQIPtr<INosepiece>(nosepiece)->put__Position(1);
        CComQIPtr<IXYDrive>(AccessoryObject(Stand(), "XYDrive"))->MoveAbsolute(3145, 3145);
        CComQIPtr<IZDrive>(AccessoryObject(Stand(), "ZDrive"))->MoveAbsolute(0);
        // Ph also brings the lamp back on, which the Lamp.IsOn row needs if an earlier test ended
        // in a fluorescence mode.
        CComQIPtr<IPresets>(AccessoryObject(Stand(), "Presets"))->ApplyPresets(ObservationPh);
        // Comes after the mode change because applying a preset also moves the internal shutter.
        CComQIPtr<IFiberIlluminations>(AccessoryObject(Stand(), "FiberIlluminations"))->put__IsInternalOpened(0);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.object) + "." + row.property);
        CComPtr<IDispatch> object = AccessoryObject(Stand(), row.object);
        // A null object has to end the test here, because ReadParameter calls through the pointer
        // without checking it.
        ASSERT_TRUE(object);
        // -99 matches no row, so a read that reports success without writing a value still fails
        // the comparison.
        LONG value = -99;
        EXPECT_EQ(ReadParameter(object, row.property, &value), S_OK);
        EXPECT_EQ(value, row.expected);
    }

    IOrlan2s* stand = Stand();
    BSTR text = nullptr;
    EXPECT_EQ(stand->ReadVersion(TevokMicController, &text), S_OK);
    // Text copies the string and frees it, so the same variable can take the next result without a
    // leak, but it holds nothing usable until that call fills it.
    EXPECT_EQ(Text(text), "vDEMO");
    EXPECT_EQ(stand->ReadCheckSum(ErgoController, &text), S_OK);
    EXPECT_EQ(Text(text), "FFFF");
    EXPECT_EQ(stand->ReadFirmwareLog(1, 5, &text), S_OK);
    EXPECT_EQ(Text(text), "aELB1:[64-4d2],oXYA,0,5,07,1000,500,500");
    LONG state = -9;
    EXPECT_EQ(stand->IsBuzzerEnabled(TevokMicController, &state), S_OK);
    EXPECT_EQ(state, StatusTrue);
    EXPECT_EQ(stand->IsControllerEnabled(CO2Mixture, &state), S_OK);
    EXPECT_EQ(state, StatusTrue);
    // One array takes the nine outputs, so a single comparison checks both their values and their
    // order.
    LONG v[9] = {};
    EXPECT_EQ(stand->ReadInitialValue(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]), S_OK);
    EXPECT_EQ(std::vector<LONG>(v, v + 9), (std::vector<LONG>{80, 100, 120, 1, 2, 3, 1, 2, 3}));

    ITemperatureController* rawTemperature = nullptr;
    ASSERT_EQ(stand->get_TemperatureController(&rawTemperature), S_OK);
    CComPtr<ITemperatureController> temperature;
    temperature.Attach(rawTemperature);
    LONG count = -1;
    EXPECT_EQ(temperature->ReadLogCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    // Entry 3 is answered, as 0003 in the text, although the count just read is 0: on the
    // simulated port the count does not limit which entry can be read.
    EXPECT_EQ(temperature->ReadLog(TemperatureTypeChamber, 3, &text), S_OK);
    EXPECT_EQ(Text(text), "aTCa0003,050101000000,37.0");
}

TEST_F(StandTest, ControllerNumbersOutsideAMethodsSetAreInvalidArguments)
{
    IOrlan2s* stand = Stand();
    BSTR text = nullptr;
    LONG state = 0;
    // The accepted numbers differ between methods. ErgoController, sent as 4, is valid for
    // EnableBuzzer, yet ResetFirmwareLog refuses 4; ResetFirmwareLog takes 2, which
    // IsBuzzerEnabled refuses. A shared range check would therefore break some of these calls.
    EXPECT_EQ(stand->EnableBuzzer(1), E_INVALIDARG);
    EXPECT_EQ(stand->ReadVersion(3, &text), E_INVALIDARG);
    EXPECT_EQ(stand->IsBuzzerEnabled(2, &state), E_INVALIDARG);
    EXPECT_EQ(stand->ResetFirmwareLog(4), E_INVALIDARG);
    EXPECT_EQ(stand->ReadFirmwareLog(3, 0, &text), E_INVALIDARG);
    // An unknown number gives a different error here, the stand's own "no accessory" code instead
    // of E_INVALIDARG, and the output keeps its 0.
    EXPECT_EQ(stand->IsControllerEnabled(7, &state), MicResult(TEVOKMIC_ERROR_NOACCESSORY));
    EXPECT_EQ(state, 0);
}

// A cover's status bit reads 1 while it is closed; a repeated line changes nothing.
TEST_F(StandTest, TheStandsOwnStatusLinesSetItsParametersOnceEach)
{
    IOrlan2s* stand = Stand();
    CComPtr<IZelParameter> cover = ParameterOf(stand, "IsChamberCoverOpened");
    CComPtr<IZelParameter> error = ParameterOf(stand, "ErrorInfo");
    ASSERT_TRUE(cover && error);
    EventCounter coverEvents(cover);
    EventCounter errorEvents(error);
    // Wraps the text in a temporary CComBSTR and expects S_OK, so a repeated line also has to be
    // reported as success.
    auto line = [&](const char* text) { EXPECT_EQ(stand->_OnStatusChanged(CComBSTR(text)), S_OK); };

    line("DEVICE VALUE: ORLAN2S ISCHAMBERCOVEROPENED 1");
    line("DEVICE VALUE: ORLAN2S ISCHAMBERCOVEROPENED 1");
    // The first line changes the parameter and raises one event; the second brings the value it
    // already has and must stay silent.
    EXPECT_EQ(coverEvents.values, 1);
    LONG value = -9;
    EXPECT_EQ(stand->get__IsChamberCoverOpened(&value), S_OK);
    line("DEVICE VALUE: ORLAN2S ERRORINFO 5");
    EXPECT_EQ(errorEvents.values, 1);
    EXPECT_EQ(stand->get__ErrorInfo(&value), S_OK);
    EXPECT_EQ(value, 5);
}

// Lines naming an accessory reach it, created on first use.
TEST_F(StandTest, StatusLinesReachTheAccessoryTheyName)
{
    IOrlan2s* stand = Stand();
    // Sent before the test asks for the accessory. If the stand dropped lines for accessories not
    // yet created, the read below would not find the 1.
    ASSERT_EQ(stand->_OnStatusChanged(CComBSTR("DEVICE VALUE: ERGOCONTROLLER CAPTURE TRIGGER 1")), S_OK);
    CComPtr<IDispatch> ergo = AccessoryObject(stand, "ErgoController");
    LONG value = -9;
    EXPECT_EQ(ReadParameter(ergo, "IsCapturingTrigger", &value), S_OK);
    EXPECT_EQ(value, 1);

    CComPtr<IZelParameter> trigger = ParameterOf(ergo, "IsCapturingTrigger");
    EventCounter events(trigger);
    stand->_OnStatusChanged(CComBSTR("DEVICE VALUE: ERGOCONTROLLER CAPTURE TRIGGER 1"));
    // The counter was attached when the trigger was already 1, so repeating 1 raises nothing; the
    // following 0 is the first change it sees.
    EXPECT_EQ(events.values, 0);
    stand->_OnStatusChanged(CComBSTR("DEVICE VALUE: ERGOCONTROLLER CAPTURE TRIGGER 0"));
    EXPECT_EQ(events.values, 1);
}

TEST_F(StandOnModelTest, TheStandBindsTheAvailableControllerAndTheWalkAgrees)
{
    // Read before the walk, so this address comes from the binding made at creation and not from a
    // put_Device call.
    EXPECT_EQ(AddressOf(Stand()), "Olva Nis QX");
    LONG bound = -1;
    ASSERT_EQ(WalkPorts(Stand(), &bound), S_OK);
    EXPECT_EQ(bound, 1);
}

TEST_F(StandOnModelTest, AControllerThatIsNotAvailableLeavesTheStandOnTheSimulatedPort)
{
    // Has to precede the first Stand() call: the stand is created there and picks its port at that
    // moment. The model stays plugged in, but with this id it no longer counts as available.
    m_model->SetVendorId(0x1234);
    EXPECT_EQ(AddressOf(Stand()), "Olva Nis QX Simulation");
}

TEST_F(StandOnModelTest, BatchAndInitialMovesSendTheirLines)
{
    struct Case {
        const char* name;
        LONG mask, x, y, z, nosepiece, filter, lamp, nd, fan, dish;
        const char* line;
    };
    // Each line has twelve comma-separated fields, and a value left out keeps its comma so that
    // later ones stay in place. Nosepiece 2 is field 7, filter 3 field 8, ND field 10, fan 2 field
    // 11 and the dish flag field 12. Speed 7 follows the XY targets and speed 8 the Z target. The
    // mask decides what is sent: dish 1 fills field 12 under mask 7 but is dropped in the filter
    // and fan row. An ND or lamp value that is left out does not fail the call.
    const Case batch[] = {
        {"XYZ with the dish flag", 7, 100, 200, 300, 0, 0, 0, 0, -1, 1, "cMGO100,200,7,300,8,,,,,,,1"},
        {"XYZ without it", 7, 100, 200, 300, 0, 0, 0, 0, -1, 0, "cMGO100,200,7,300,8,,,,,,,"},
        {"ND 2 is sent as 5", BatchControlND, 0, 0, 0, 0, 0, 0, 2, 0, 0, "cMGO,,,,,,,,,5,,"},
        {"ND 7 is left out", BatchControlND, 0, 0, 0, 0, 0, 0, 7, 0, 0, "cMGO,,,,,,,,,,,"},
        {"lamp 256 is left out", BatchControlLamp | BatchControlNosepiece, 0, 0, 0, 2, 0, 256, 0, 0, 0,
         "cMGO,,,,,,2,,,,,"},
        {"filter and fan", BatchControlFilter | BatchControlTemperatureFan, 0, 0, 0, 0, 3, 0, 0, 2, 1,
         "cMGO,,,,,,,3,,,2,"},
        {"Y alone carries the XY speed", BatchControlY | BatchControlDish, 0, 50, 0, 0, 0, 0, 0, 0, 1,
         "cMGO,50,7,,,,,,,,,1"},
    };
    IOrlan2s* stand = Stand();
    Lines();
    for (const Case& c : batch) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stand->BatchControl(c.mask, c.x, c.y, c.z, c.nosepiece, c.filter, c.lamp, c.nd, c.fan, c.dish), S_OK);
        // Lines() also empties the record, so each row is compared with its own line alone.
        EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
    }
    EXPECT_EQ(stand->InitialControl(31, 3145, 3145, 4000, 2, 1, 0), S_OK);
    EXPECT_EQ(Lines(), std::vector<std::string>{"cIGO3145,3145,7,4000,8,,2,1"});
    // With the Z bit alone, X, Y and the XY speed stay blank, but the last two fields are still
    // filled: they go out as 1,1 although the arguments after Z are 0, 9 and 1.
    EXPECT_EQ(stand->InitialControl(BatchControlZ, 0, 0, -200, 0, 9, 1), S_OK);
    EXPECT_EQ(Lines(), std::vector<std::string>{"cIGO,,,-200,8,,1,1"});
}

TEST_F(StandOnModelTest, StandCommandsSendTheirLines)
{
    IOrlan2s* stand = Stand();
    Lines();
    EXPECT_EQ(stand->EnableBuzzer(ErgoController), S_OK);
    EXPECT_EQ(stand->DisableBuzzer(TevokMicController), S_OK);
    EXPECT_EQ(stand->MemorizeInitialValue(80, 100, 120, 1, 2, 3, 4, 5, 6), S_OK);
    EXPECT_EQ(stand->GlassHeaterOff(), S_OK);
    EXPECT_EQ(stand->Repositioning(), S_OK);
    EXPECT_EQ(stand->ResetFirmwareLog(2), S_OK);
    EXPECT_EQ(stand->StartCapture(), S_OK);
    // "cIS180" is the subcommand 1 followed directly by the first value, 80; Repositioning uses
    // the same command with 5. The last six memorized values travel in reverse, so 1 to 6 are sent
    // as 6,5,4,3,2,1. In the buzzer lines the controller number precedes the colon and the on or
    // off state follows it.
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"cWBS4:1", "cWBS0:0", "cIS180,100,120,6,5,4,3,2,1", "cGHS0", "cIS5", "cELA2",
                                        "cFM11"}));
    LONG v[9] = {};
    // Reads back what the memorize command stored. The values return in the order of the call, 1
    // to 6, so reading has to undo the reversal made when sending.
    EXPECT_EQ(stand->ReadInitialValue(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]), S_OK);
    EXPECT_EQ(std::vector<LONG>(v, v + 9), (std::vector<LONG>{80, 100, 120, 1, 2, 3, 4, 5, 6}));
}

TEST_F(StandOnModelTest, AdjustClockSendsTheDateTheDayMaskAndTheTime)
{
    // The stand is created and its first traffic dropped before the clock is stopped, so binding
    // does not run on a clock that stands still.
    IOrlan2s* stand = Stand();
    Lines();
    // Wednesday 7 January 2026, 12:34:56 UTC; the clock stands still for the one exchange.
    win::ScopedClock scoped(std::make_shared<win::ManualClock>(1767789296000LL));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The date and day mask expected below are fixed text, so the local date must still be that
    // Wednesday. The hour is taken from the local time and may differ with the time zone.
    ASSERT_EQ(now.wDayOfWeek, 3);
    EXPECT_EQ(stand->AdjustClock(), S_OK);
    char expected[64];
    // 26, 01 and 07 are year, month and day. The 08 after them is the day mask, 1 shifted left by
    // the weekday: Wednesday is 3, which gives 8.
    std::snprintf(expected, sizeof expected, "cRTS2:26010708,%02d%02d%02d", now.wHour, now.wMinute, now.wSecond);
    EXPECT_EQ(Lines(), std::vector<std::string>{expected});
}

// Each class under "Corvo.TevokMic.<class>.1" and its version-independent form.
TEST_F(StandTest, EveryClassIsRegisteredUnderItsProgramIdentifiers)
{
    struct Row {
        const char* name;
        const CLSID* clsid;
    };
    const Row rows[] = {
        {"Orlan2s", &CLSID_Orlan2s},
        {"XYDrive", &CLSID_XYDrive},
        {"ZDrive", &CLSID_ZDrive},
        {"Lamp", &CLSID_Lamp},
        {"Nosepiece", &CLSID_Nosepiece},
        {"FilterBlockCassette", &CLSID_FilterBlockCassette},
        {"Dish", &CLSID_Dish},
        {"Presets", &CLSID_Presets},
        {"FiberIlluminations", &CLSID_FiberIlluminations},
        {"TemperatureController", &CLSID_TemperatureController},
        {"ErgoController", &CLSID_ErgoController},
    };
    for (const Row& row : rows) {
        for (const std::string& id :
             {"Corvo.TevokMic." + std::string(row.name) + ".1", "Corvo.TevokMic." + std::string(row.name)}) {
            SCOPED_TRACE(id);
            // Zeroed afresh for each identifier, so a failed lookup cannot pass the comparison
            // with the class id found for the one before.
            CLSID clsid{};
            EXPECT_EQ(CLSIDFromProgID(com::Utf8ToUtf16(id).c_str(), &clsid), S_OK);
            EXPECT_TRUE(clsid == *row.clsid);
        }
    }
}

// On the simulated controller the stage and focus report a batch move's targets at once.
TEST_F(StandTest, SimulatedBatchMovesReportTheirTargets)
{
    CComPtr<IDispatch> xy = AccessoryObject(Stand(), "XYDrive");
    CComPtr<IZelParameter> x = ParameterOf(xy, "XPosition");
    ASSERT_TRUE(x);
    EventCounter events(x);
    ASSERT_EQ(Stand()->BatchControl(BatchControlXYZ, 100, 200, -300, 0, 0, 0, 0, 0, 1), S_OK);
    // Needs X to start somewhere other than 100, since an unchanged value raises no event. The
    // value reads that follow do not wait, so the targets must be in place when BatchControl
    // returns.
    EXPECT_EQ(events.values, 1);
    LONG value = 0;
    EXPECT_EQ(ReadParameter(xy, "XPosition", &value), S_OK);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(ReadParameter(xy, "YPosition", &value), S_OK);
    EXPECT_EQ(value, 200);
    EXPECT_EQ(ReadParameter(AccessoryObject(Stand(), "ZDrive"), "ZPosition", &value), S_OK);
    EXPECT_EQ(value, -300);
}
