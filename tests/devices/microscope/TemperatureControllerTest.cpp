// The temperature controller: set points and initial set points in tenths of a degree, the
// time-lapse register bit, measured temperatures, stability and its status lines.
#include "StandTestSupport.h"

using namespace mictest;

namespace {

// Exercises one temperature controller accessory through its COM interface, on a simulated stand
// and on a stand wired to the controller model. With the model, a test edits a copy of the state,
// stores it back, makes a call, then compares the lines sent or the value returned. Lines() hands
// over what was sent since the previous call, so the calls to it split a test into steps. Status
// lines go in through the stand's _OnStatusChanged and show up in the accessory's parameters and
// their events.
CComPtr<ITemperatureController> TemperatureOf(IOrlan2s* stand)
{
    ITemperatureController* raw = nullptr;
    EXPECT_EQ(stand->get_TemperatureController(&raw), S_OK);
    CComPtr<ITemperatureController> temperature;
    // The getter hands out a reference that the caller owns. Attach takes it over without an
    // AddRef; an assignment would add a second reference and leak the first.
    temperature.Attach(raw);
    return temperature;
}

} // namespace

// The reply "air,water" is split at its comma: a set point below 10 degrees is one character
// shorter and still reads back.
TEST_F(StandTest, SimulatedInitialSetPointsBelowTenDegreesReadBack)
{
    CComPtr<ITemperatureController> temperature = TemperatureOf(Stand());
    ASSERT_TRUE(temperature);
    // Both halves are written before either is read, so the air write must keep the 9.5 that the
    // water write put beside it.
    EXPECT_EQ(temperature->put__HumidifierWaterInitial(95), S_OK);
    EXPECT_EQ(temperature->put__AirConditioningInitial(85), S_OK);
    LONG water = 0;
    LONG air = 0;
    EXPECT_EQ(temperature->get__HumidifierWaterInitial(&water), S_OK);
    EXPECT_EQ(temperature->get__AirConditioningInitial(&air), S_OK);
    EXPECT_EQ(water, 95);
    EXPECT_EQ(air, 85);
}

TEST_F(StandOnModelTest, TemperatureCommandsSendTheirLines)
{
    CComPtr<ITemperatureController> temperature = TemperatureOf(Stand());
    ASSERT_TRUE(temperature);
    hw::ControllerState state = m_model->State();
    state.values["LEB"] = "37"; // 0x25
    state.values["TPR"] = "37.0,38.0";
    m_model->SetState(state);
    // Discards what linking and setup have sent, so that the next comparison starts from an empty
    // list.
    Lines();

    EXPECT_EQ(temperature->put__AirConditioningTemperature(375), S_OK);
    // The whole degrees are padded to two digits: 50 tenths goes out as 05.0, as 375 goes out as
    // 37.5.
    EXPECT_EQ(temperature->put__AirConditioningTemperature(50), S_OK);
    EXPECT_EQ(temperature->put__HumidifierWaterTemperature(402), S_OK);
    EXPECT_EQ(temperature->FanNormal(), S_OK);
    EXPECT_EQ(temperature->On(), S_OK);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"cTC137.5", "cTC105.0", "cTC240.2", "cTC32", "cTCS1"}));

    // Bit 4 of the register: set from 0x25 gives 0x35, cleared from 0x35 gives 0x25.
    EXPECT_EQ(temperature->put__IsTimelapseMode(1), S_OK);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"rLEB", "cLEA53"}));
    EXPECT_EQ(temperature->put__IsTimelapseMode(0), S_OK);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"rLEB", "cLEA37"}));

    // Both initial set points travel in one command, so changing one means reading the pair first.
    // Air is the first half: 37.0 becomes 36.5, and the water's 38.0 is sent back unchanged.
    EXPECT_EQ(temperature->put__AirConditioningInitial(365), S_OK);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"rTPR", "cTPS36.5,38.0"}));

    // A value out of range is refused before anything is sent.
    EXPECT_EQ(temperature->put__IsFanControl(3), MicResult(TEVOKMIC_ERROR_INVALIDARG));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(StandOnModelTest, TemperatureRepliesAreReadInTenths)
{
    CComPtr<ITemperatureController> temperature = TemperatureOf(Stand());
    ASSERT_TRUE(temperature);
    struct Case {
        const char* name;
        const char* key;
        const char* reply;
        HRESULT (ITemperatureController::*read)(LONG*);
        HRESULT result;
        LONG value;
    };
    // 37.3 must give exactly 373; a conversion that landed just below and truncated would give
    // 372. A reply that is too short is an error and leaves the caller's -1 in place. The two
    // stability replies differ in their first field alone, so 0002 against 0008 decides the
    // answer.
    const Case cases[] = {
        {"set point", "TC80", "36.6", &ITemperatureController::get__AirConditioningTemperature, S_OK, 366},
        {"set point 37.3", "TC80", "37.3", &ITemperatureController::get__AirConditioningTemperature, S_OK, 373},
        {"short set point", "TC80", "3", &ITemperatureController::get__AirConditioningTemperature,
         MicResult(TEVOKMIC_ERROR_BADRESPONSE), -1},
        {"water initial", "TPR", "37.0,38.5", &ITemperatureController::get__HumidifierWaterInitial, S_OK, 385},
        {"unstable", "SNR", "0002,0000,0000", &ITemperatureController::get__IsTemperatureStabled, S_OK, 0},
        {"stable", "SNR", "0008,0000,0000", &ITemperatureController::get__IsTemperatureStabled, S_OK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hw::ControllerState state = m_model->State();
        state.values[c.key] = c.reply;
        m_model->SetState(state);
        LONG value = -1;
        EXPECT_EQ((temperature->*c.read)(&value), c.result);
        EXPECT_EQ(value, c.value);
    }
    hw::ControllerState state = m_model->State();
    // The outside temperature has its own field in the model's state and is already in tenths, so
    // 254 comes back as 254.
    state.outsideTemperature = 254;
    m_model->SetState(state);
    LONG outside = 0;
    EXPECT_EQ(temperature->get__OutsideTemperature(&outside), S_OK);
    EXPECT_EQ(outside, 254);
}

// The controller's on bit reads 0 while it runs; the parameter is read from its cache.
TEST_F(StandTest, TemperatureStatusLinesKeepTheParameters)
{
    CComPtr<ITemperatureController> temperature = TemperatureOf(Stand());
    ASSERT_TRUE(temperature);
    auto line = [&](const char* text) { EXPECT_EQ(Stand()->_OnStatusChanged(CComBSTR(text)), S_OK); };
    line("DEVICE VALUE: TEMPERATURECONTROLLER ISON 0");
    // The value is padded with blanks in front, which the parsing has to skip.
    line("DEVICE VALUE: TEMPERATURECONTROLLER WATERTEMPERATURE     371");
    LONG value = -9;
    EXPECT_EQ(ReadParameter(temperature, "IsOn", &value), S_OK);
    EXPECT_EQ(value, StatusTrue);
    EXPECT_EQ(temperature->get__IsOn(&value), S_OK);
    EXPECT_EQ(value, StatusTrue);
    CComPtr<IZelParameter> water = ParameterOf(temperature, "WaterTemperature");
    // The counter is attached after the first 371, so that line is not counted. The repeated 371
    // fires nothing, and 372 fires once.
    EventCounter events(water);
    line("DEVICE VALUE: TEMPERATURECONTROLLER WATERTEMPERATURE     371");
    EXPECT_EQ(events.values, 0);
    line("DEVICE VALUE: TEMPERATURECONTROLLER WATERTEMPERATURE     372");
    EXPECT_EQ(events.values, 1);
}

// The hidden put of a read-only setting stores its last known value, which the simulated
// controller then answers and a later read gives back.
TEST_F(StandTest, AStoredReadOnlyValueIsWhatLaterReadsGive)
{
    CComPtr<ITemperatureController> temperature = TemperatureOf(Stand());
    ASSERT_TRUE(temperature);
    LONG value = 0;
    EXPECT_EQ(temperature->put__ChamberTemperatureA(400), S_OK);
    EXPECT_EQ(temperature->get__ChamberTemperatureA(&value), S_OK);
    EXPECT_EQ(value, 400);

    IErgoController* rawErgo = nullptr;
    ASSERT_EQ(Stand()->get_ErgoController(&rawErgo), S_OK);
    CComPtr<IErgoController> ergo;
    ergo.Attach(rawErgo);
    EXPECT_EQ(ergo->put__IsMemorizeTrigger(1), S_OK);
    EXPECT_EQ(ergo->get__IsMemorizeTrigger(&value), S_OK);
    EXPECT_EQ(value, 1);
}
