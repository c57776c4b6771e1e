// The presets and the ergonomic controller.
#include "StandTestSupport.h"

using namespace mictest;

namespace {

// The getter hands out a counted reference, and Attach takes it over without a second AddRef, so
// the returned pointer does the single Release. If the getter fails and leaves raw null, the
// result is empty, which is why callers assert it before use.
CComPtr<IPresets> PresetsOf(IOrlan2s* stand)
{
    IPresets* raw = nullptr;
    EXPECT_EQ(stand->get_Presets(&raw), S_OK);
    CComPtr<IPresets> presets;
    presets.Attach(raw);
    return presets;
}

CComPtr<IErgoController> ErgoOf(IOrlan2s* stand)
{
    IErgoController* raw = nullptr;
    EXPECT_EQ(stand->get_ErgoController(&raw), S_OK);
    CComPtr<IErgoController> ergo;
    ergo.Attach(raw);
    return ergo;
}

} // namespace

TEST_F(StandOnModelTest, PresetCommandsSendTheirLinesAndRefuseBadArguments)
{
    CComPtr<IPresets> presets = PresetsOf(Stand());
    ASSERT_TRUE(presets);
    // Drops the lines received while the stand was created and bound, so the comparison below sees
    // just the two preset commands.
    Lines();
    EXPECT_EQ(presets->ApplyPresets(ObservationFL1), S_OK);
    EXPECT_EQ(presets->SetPresetModes(ObservationFL2, 2, PresetLampOff, PresetShutterOpen), S_OK);
    // The mode leads the arguments: FL1 goes out as 2 and FL2 as 3. In "3,2,0,1" it is followed by
    // filter 2, lamp off as 0 and shutter open as 1.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"cMCC2", "cMCS3,2,0,1"}));

    EXPECT_EQ(presets->ApplyPresets(0), E_INVALIDARG);
    EXPECT_EQ(presets->SetPresetModes(1, 2, PresetLampOn, PresetShutterUnknown), E_INVALIDARG);
    EXPECT_EQ(presets->SetPresetModes(4, 2, PresetLampOn, PresetShutterOpen), E_INVALIDARG);
    // The refused calls must fail before they reach the port, so nothing may have been received
    // since the last Lines().
    EXPECT_TRUE(Lines().empty());
}

TEST_F(StandOnModelTest, ReadPresetModesTakesLampAndShutterOnlyWhenTheyReadZeroOrOne)
{
    CComPtr<IPresets> presets = PresetsOf(Stand());
    ASSERT_TRUE(presets);
    struct Case {
        const char* reply;
        LONG filter, lamp, shutter;
    };
    // In the second row "x" and "y" are neither 0 nor 1, so lamp and shutter keep the 7 and 8 they
    // are given before the call, while the filter is still taken as 3.
    const Case cases[] = {{"2,1,0", 2, PresetLampOn, PresetShutterClose}, {"3,x,y", 3, 7, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        hw::ControllerState state = m_model->State();
        state.values["MCR1"] = c.reply;
        m_model->SetState(state);
        LONG filter = 9, lamp = 7, shutter = 8;
        EXPECT_EQ(presets->ReadPresetModes(ObservationPh, &filter, &lamp, &shutter), S_OK);
        EXPECT_EQ(filter, c.filter);
        EXPECT_EQ(lamp, c.lamp);
        EXPECT_EQ(shutter, c.shutter);
    }
    // The record was not emptied before the loop and also holds earlier traffic, so just the last
    // line is compared. The 1 in it is the mode, ObservationPh.
    EXPECT_TRUE(Lines().back() == "rMCR1");
}

// A refused read is the port's error, not success with the caller's values.
TEST_F(StandOnModelTest, ReadPresetModesReportsAFailedRead)
{
    CComPtr<IPresets> presets = PresetsOf(Stand());
    ASSERT_TRUE(presets);
    // Added after the stand is bound, so the failure hits the preset read and not the creation of
    // the stand.
    m_model->AddCommand(
        "MCR", [](hw::ControllerState&, const hw::ControllerCommand&) { return hw::ControllerAnswer::Error("2"); });
    LONG filter = 9, lamp = 7, shutter = 8;
    EXPECT_EQ(presets->ReadPresetModes(ObservationFL1, &filter, &lamp, &shutter), MicResult(TEVOKMIC_ERROR_INVALIDARG));
    EXPECT_EQ(filter, 9);
    EXPECT_EQ(lamp, 7);
    EXPECT_EQ(shutter, 8);
}

// "rIFI" answers the attached controllers as bits: 0 fibre, 1 temperature, 2 ergonomic.
TEST_F(StandOnModelTest, AttachedControllersAreReadFromTheirBits)
{
    hw::ControllerState state = m_model->State();
    // 5 is binary 101: bits 0 and 2 are set and bit 1 is clear, so fibre and ergonomic read 1 and
    // temperature reads 0. The state is set before the first Stand() call, which creates the
    // stand.
    state.values["IFI"] = "5,255";
    m_model->SetState(state);
    struct Case {
        const char* accessory;
        LONG mounted;
    };
    for (const Case& c : {Case{"ErgoController", 1}, Case{"FiberIlluminations", 1}, Case{"TemperatureController", 0}}) {
        SCOPED_TRACE(c.accessory);
        LONG value = -9;
        EXPECT_EQ(ReadParameter(AccessoryObject(Stand(), c.accessory), "IsMounted", &value), S_OK);
        EXPECT_EQ(value, c.mounted);
    }
}

TEST_F(StandTest, TheSimulatedErgonomicControllerKeepsItsEnabledState)
{
    CComPtr<IErgoController> ergo = ErgoOf(Stand());
    ASSERT_TRUE(ergo);
    LONG enabled = -9;
    EXPECT_EQ(ergo->Disabled(), S_OK);
    EXPECT_EQ(ergo->get__IsEnabled(&enabled), S_OK);
    EXPECT_EQ(enabled, StatusFalse);
    // Enabled comes last for a reason: the simulated stand is shared by the process, and the table
    // of simulated reads expects IsEnabled to be 1 without resetting it.
    EXPECT_EQ(ergo->Enabled(), S_OK);
    EXPECT_EQ(ergo->get__IsEnabled(&enabled), S_OK);
    EXPECT_EQ(enabled, StatusTrue);
}

// The simulated controller answers a mode change with the lamp and fibre lines a real one
// reports; the stand routes them to the illuminations.
TEST_F(StandTest, ASimulatedModeChangeReachesTheIlluminations)
{
    CComPtr<IPresets> presets = PresetsOf(Stand());
    ASSERT_TRUE(presets);
    CComPtr<IDispatch> lamp = AccessoryObject(Stand(), "Lamp");
    CComPtr<IDispatch> fiber = AccessoryObject(Stand(), "FiberIlluminations");
    // Gives the test a known start whatever mode an earlier test left behind, so that the later
    // step to FL1 is a real change.
    ASSERT_EQ(presets->ApplyPresets(ObservationPh), S_OK);
    CComPtr<IZelParameter> lampOn = ParameterOf(lamp, "IsOn");
    // Subscribed after the first mode change, so events from that setup step are not counted.
    EventCounter lampEvents(lampOn);

    ASSERT_EQ(presets->ApplyPresets(ObservationFL1), S_OK);
    EXPECT_GE(lampEvents.values, 1);
    LONG value = -9;
    EXPECT_EQ(ReadParameter(lamp, "IsOn", &value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ReadParameter(fiber, "IsInternalOpened", &value), S_OK);
    EXPECT_EQ(value, 1);

    // The way back proves that both values follow the mode: the lamp returns to 1 and the internal
    // shutter to 0.
    ASSERT_EQ(presets->ApplyPresets(ObservationPh), S_OK);
    EXPECT_EQ(ReadParameter(lamp, "IsOn", &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(ReadParameter(fiber, "IsInternalOpened", &value), S_OK);
    EXPECT_EQ(value, 0);
}
