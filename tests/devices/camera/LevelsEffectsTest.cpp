// The camera's levels and effects: what each typed put sends, how the status reads back, the
// status relay and the property-bag form.
#include "CameraSettingSupport.h"

using namespace camtest;

namespace {

using Levels = SettingObjectTest<ILevels>;
using Effects = SettingObjectTest<IEffects>;

TEST_F(Levels, TypedPutsSendTheirCommands)
{
    Bind();
    struct Case {
        const char* setting;
        LONG value;
        std::vector<std::string> sent;
    };
    // Tone 8 stands for the loaded curve and goes out as the letter R with a trailing space, which
    // is part of the expected text; 9 is treated the same way. Below that the number itself is
    // sent.
    const Case cases[] = {
        {"Tone", 8, {"s_TONE R "}},
        {"Tone", 9, {"s_TONE R "}},
        {"Tone", 7, {"s_TONE 7"}},
        // The typed put is not limited to the parameter's range 20..260.
        {"Gain", 300, {"s_GAIN 300"}},
        {"Contrast", -50, {"s_SFT -50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + std::to_string(c.value));
        m_device.Clear();
        const std::string name = c.setting;
        // Any name other than Tone and Gain ends up at put__Contrast, so a row for a further
        // setting needs its own branch here.
        HRESULT hr = name == "Tone" ? m_object->put__Tone(c.value)
            : name == "Gain"        ? m_object->put__Gain(c.value)
                                    : m_object->put__Contrast(c.value);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(m_device.Commands(), c.sent);
    }
}

TEST_F(Levels, VariantPutGoesThroughTheParameterRange)
{
    Bind();
    CComPtr<IZelParameter> gain = Parameter("Gain");
    ASSERT_TRUE(gain);
    // The parameter object limits 300 to 260 and says so with a distinct success code. Callers
    // that only look for failure will not notice the change.
    EXPECT_EQ(gain->put_Value(CComVariant(LONG(300))), ZELPARAM_S_CLAMPED);
    EXPECT_EQ(m_device.Commands(), (std::vector<std::string>{"s_GAIN 260"}));
}

TEST_F(Levels, LoadedToneCurveReadsAsEightAndKeepsFiringWhileLoaded)
{
    m_device.Status().Set(20, 82);
    Bind();
    LONG tone = 0;
    // This read puts the 8 into the object, and the relayed blocks are then compared with it.
    EXPECT_EQ(m_object->get__Tone(&tone), S_OK);
    EXPECT_EQ(tone, 8);
    // The status reports 82 while the member holds 8: every block announces a change.
    ParameterEvents events(Parameter("Tone"));
    EXPECT_EQ(Relay(m_device.Status().Text()), S_OK);
    EXPECT_EQ(Relay(m_device.Status().Text()), S_OK);
    EXPECT_EQ(events.values, 2);
}

TEST_F(Levels, StatusRelayFiresOnlyForChangedFieldsAndIgnoresShortBlocks)
{
    // These are the values the first relayed block is measured against: gain 100 and tone 1 repeat
    // and stay quiet, contrast goes from 0 to 5 and fires once.
    m_device.Status().Set(10, 100).Set(19, 0).Set(20, 1);
    Bind();
    ParameterEvents gain(Parameter("Gain"));
    ParameterEvents contrast(Parameter("Contrast"));
    ParameterEvents tone(Parameter("Tone"));
    StatusText block;
    block.Set(10, 100).Set(19, 5).Set(20, 1);
    EXPECT_EQ(Relay(block.Text()), S_OK);
    EXPECT_EQ(gain.values, 0);
    EXPECT_EQ(contrast.values, 1);
    EXPECT_EQ(tone.values, 0);
    // A block cut before its last field is not read.
    block.Set(10, 50);
    // The cut block carries a gain of 50, well before the cut. With the gain count still at 0 the
    // block was rejected as a whole, not read as far as it went. Short blocks and foreign text
    // both return S_OK.
    EXPECT_EQ(Relay(block.Text().substr(0, 326)), S_OK);
    EXPECT_EQ(Relay("Something else"), S_OK);
    EXPECT_EQ(gain.values, 0);
}

TEST_F(Levels, UnboundObjectAnswersNoDeviceButHandsOutItsParameters)
{
    LONG value = 0;
    EXPECT_EQ(m_object->get__Gain(&value), CamResult(TEVOKCAM_ERROR_NODEVICE));
    EXPECT_EQ(m_object->put__Tone(3), CamResult(TEVOKCAM_ERROR_NODEVICE));
    // Taken right after the failing put, since a later call could replace the error information.
    // It must name ILevels as its source.
    const tevok::test::TakenError error = tevok::test::TakeError();
    EXPECT_TRUE(error.raised);
    EXPECT_EQ(error.iid, IID_ILevels);
    VARIANT parameter;
    VariantInit(&parameter);
    // get_Tone hands out the parameter object, while get__Tone reads the value. The first works
    // without a device, so a client can connect to parameters before binding.
    EXPECT_EQ(m_object->get_Tone(&parameter), S_OK);
    EXPECT_EQ(parameter.vt, VT_DISPATCH);
    // Releases the reference to the parameter object held by the variant.
    VariantClear(&parameter);
}

TEST_F(Levels, FailedCommandFiresNothingAndKeepsTheCachedValue)
{
    // Only this exact command text fails, so the put of 120 further down goes through on the same
    // device.
    m_device.Fail("s_GAIN 150", CamInternal(TEVOKCAM_ERROR_BADRESPONSE));
    Bind();
    ParameterEvents gain(Parameter("Gain"));
    EXPECT_EQ(m_object->put__Gain(150), CamResult(TEVOKCAM_ERROR_BADRESPONSE));
    EXPECT_EQ(gain.values, 0);
    EXPECT_EQ(m_object->put__Gain(120), S_OK);
    // The count is 1 for two puts: the refused one announced nothing, and the failure does not
    // block the next change.
    EXPECT_EQ(gain.values, 1);
}

TEST_F(Levels, SaveAndLoadUseTheirKeys)
{
    Bind();
    ASSERT_EQ(m_object->put__Gain(150), S_OK);
    ASSERT_EQ(m_object->put__Contrast(-3), S_OK);
    ASSERT_EQ(m_object->put__Tone(8), S_OK);
    CComQIPtr<IPersistPropertyBag> persist(m_object);
    ASSERT_TRUE(persist);
    CComPtr<IPropertyBag> bag = NewBag();
    ASSERT_EQ(persist->Save(bag, TRUE, TRUE), S_OK);
    // Gain is stored under "GainLv", unlike its parameter name "Gain". Renaming the key would make
    // bags that are already stored unreadable.
    EXPECT_EQ(BagGet(bag, "GainLv").lVal, 150);
    EXPECT_EQ(BagGet(bag, "Contrast").lVal, -3);
    EXPECT_EQ(BagGet(bag, "Tone").lVal, 8);

    m_device.Clear();
    EXPECT_EQ(persist->Load(bag, nullptr), S_OK);
    // Loading goes through the same commands as the puts, in the order gain, contrast, tone. The
    // stored tone 8 becomes the letter R again.
    EXPECT_EQ(m_device.Commands(), (std::vector<std::string>{"s_GAIN 150", "s_SFT -3", "s_TONE R "}));
}

TEST_F(Levels, LoadWithoutTheFirstKeyFailsAndChangesNothing)
{
    Bind();
    CComPtr<IPropertyBag> bag = NewBag();
    // "Gain" is the parameter name and not the stored key, so the load finds no "GainLv" and
    // fails.
    BagPut(bag, "Gain", CComVariant(LONG(150)));
    BagPut(bag, "Contrast", CComVariant(LONG(1)));
    CComQIPtr<IPersistPropertyBag> persist(m_object);
    EXPECT_TRUE(FAILED(persist->Load(bag, nullptr)));
    // Contrast is present and valid in the bag, so an empty log shows that the load stopped at the
    // first key.
    EXPECT_TRUE(m_device.Commands().empty());
}

// A stored value is converted to the setting's type; one that does not convert is skipped rather
// than sent as the raw bits of the stored variant.
TEST_F(Levels, LoadConvertsStoredValuesAndSkipsOnesThatDoNotConvert)
{
    Bind();
    CComPtr<IPropertyBag> bag = NewBag();
    // Three kinds of stored value: the floating-point 120.0 converts to 120, the text "5" to 5,
    // and the text for contrast to nothing.
    BagPut(bag, "GainLv", CComVariant(120.0));
    BagPut(bag, "Contrast", CComVariant("not a number"));
    BagPut(bag, "Tone", CComVariant("5"));
    ParameterEvents contrast(Parameter("Contrast"));
    CComQIPtr<IPersistPropertyBag> persist(m_object);
    // A skipped value does not fail the load, and the settings after it are still applied.
    EXPECT_EQ(persist->Load(bag, nullptr), S_OK);
    EXPECT_EQ(m_device.Commands(), (std::vector<std::string>{"s_GAIN 120", "s_TONE 5"}));
    EXPECT_EQ(contrast.values, 0);
}

TEST_F(Effects, TypedPutsSendTheirCommands)
{
    Bind();
    struct Case {
        bool shading;
        LONG value;
        HRESULT result;
        std::vector<std::string> sent;
    };
    // Shading 6 stands for the loaded data and is sent as R, other values as the number. Noise
    // reduction has separate on and off commands, and -1 is refused before anything is sent.
    const Case cases[] = {
        {true, 6, S_OK, {"s_SD R"}},
        {true, 0, S_OK, {"s_SD 0"}},
        {false, 1, S_OK, {"s_NRON"}},
        {false, 0, S_OK, {"s_NROF"}},
        {false, -1, CamResult(TEVOKCAM_ERROR_INVALIDARG), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.shading ? "ShadingCorrection " : "NoiseReductionEnabled ") + std::to_string(c.value));
        m_device.Clear();
        const HRESULT hr =
            c.shading ? m_object->put__ShadingCorrection(c.value) : m_object->put__NoiseReductionEnabled(c.value);
        EXPECT_EQ(hr, c.result);
        EXPECT_EQ(m_device.Commands(), c.sent);
    }
    m_device.Clear();
    EXPECT_EQ(m_object->MemorizeShadingData(), S_OK);
    EXPECT_EQ(m_device.Commands(), (std::vector<std::string>{"s_SDCAL"}));
}

TEST_F(Effects, LoadedShadingReadsAsSix)
{
    // The same status code 82 that reads as 8 for the tone curve reads as 6 for shading in field
    // 25, so the two translations cannot be shared. Field 23 holds noise reduction.
    m_device.Status().Set(25, 82).Set(23, 1);
    Bind();
    LONG value = 0;
    EXPECT_EQ(m_object->get__ShadingCorrection(&value), S_OK);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(m_object->get__NoiseReductionEnabled(&value), S_OK);
    EXPECT_EQ(value, 1);
}

} // namespace
