// The camera's exposure object against the scripted controller: command texts of the typed puts,
// status decoding, the read-only patterns of the modes, presets and the one-push automatic
// exposure against a controller whose brightness follows exposure time and gain.
#include "CameraSettingSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace camtest;

namespace {

using Exposure = SettingObjectTest<IExposure>;

using Commands = std::vector<std::string>;

TEST_F(Exposure, TypedPutsSendTheirCommands)
{
    m_device.Status().Set(1, 1); // scan code of a full-frame read-out
    Bind();
    struct Case {
        const char* what;
        std::function<HRESULT(IExposure*)> put;
        HRESULT result;
        Commands sent;
    };
    // Time indices 7 to 43 are sent as the index less 7, so 21 becomes "s_CSPD 14"; the seven
    // longest times go out in seconds, so index 0 becomes "s_CLSP 600". Indices outside the table,
    // 44 and -1, succeed without sending anything, while a metering mode, area or exposure mode
    // out of range is refused. Gain is sent in hundredths, cut off and not rounded (12.345 gives
    // 1234), and 0.5 is raised to the lowest code, 100. For a freeze the read-out command goes out
    // before the value is looked at, so the value 5 still sends "t_SRFUL".
    const Case cases[] = {
        {"time 21", [](IExposure* e) { return e->put__Time(21); }, S_OK, {"s_CSPD 14"}},
        {"time 0", [](IExposure* e) { return e->put__Time(0); }, S_OK, {"s_CLSP 600"}},
        {"time 44", [](IExposure* e) { return e->put__Time(44); }, S_OK, {}},
        {"time -1", [](IExposure* e) { return e->put__Time(-1); }, S_OK, {}},
        {"detailed gain 0.5", [](IExposure* e) { return e->put__DetailedGain(0.5); }, S_OK, {"s_CAGS 100"}},
        {"detailed gain 46", [](IExposure* e) { return e->put__DetailedGain(46.0); }, S_OK, {"s_CAGS 4600"}},
        {"detailed gain 12.345", [](IExposure* e) { return e->put__DetailedGain(12.345); }, S_OK, {"s_CAGS 1234"}},
        {"gain 3", [](IExposure* e) { return e->put__Gain(3); }, S_OK, {"s_CANG 3"}},
        {"bias 5", [](IExposure* e) { return e->put__Bias(5); }, S_OK, {"s_CCMP 5"}},
        {"preset 11", [](IExposure* e) { return e->put__Preset(11); }, S_OK, {"s_CSTM 11"}},
        {"metering peak", [](IExposure* e) { return e->put__MeteringMode(1); }, S_OK, {"s_AMSPK"}},
        {"metering 5", [](IExposure* e) { return e->put__MeteringMode(5); }, CamResult(TEVOKCAM_ERROR_INVALIDARG), {}},
        {"area user", [](IExposure* e) { return e->put__MeteringArea(3); }, S_OK, {"s_AAR R"}},
        {"area -1", [](IExposure* e) { return e->put__MeteringArea(-1); }, CamResult(TEVOKCAM_ERROR_INVALIDARG), {}},
        {"locked", [](IExposure* e) { return e->put__IsLocked(1); }, S_OK, {"s_AELON"}},
        {"mode 7", [](IExposure* e) { return e->put__Mode(7); }, CamResult(TEVOKCAM_ERROR_INVALIDARG), {}},
        {"frozen", [](IExposure* e) { return e->put__IsSuspended(1); }, S_OK, {"t_SRFUL", "s_FZON"}},
        {"freeze 5", [](IExposure* e) { return e->put__IsSuspended(5); }, S_OK, {"t_SRFUL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what binding and the earlier cases sent, so that each case sees only its own
        // commands.
        m_device.Clear();
        EXPECT_EQ(c.put(m_object), c.result);
        EXPECT_EQ(m_device.Commands(), c.sent);
    }
}

TEST_F(Exposure, FreezeReadsOutHalfFramesOnOtherScans)
{
    // With scan code 0 instead of 1 the half-frame read-out is chosen. It is sent ahead of the
    // freeze command, and also when the freeze is being switched off.
    m_device.Status().Set(1, 0);
    Bind();
    EXPECT_EQ(m_object->put__IsSuspended(0), S_OK);
    EXPECT_EQ(m_device.Commands(), (Commands{"t_SRHLF", "s_FZOFF"}));
}

TEST_F(Exposure, LeavingManualModeWithATimeInSecondsFirstSetsAShortTime)
{
    // The top bit of field 31 marks a time in seconds and the rest counts tenths, so 0x8005 is 0.5
    // s. Field 2 is the mode, 2 being manual.
    m_device.Status().Set(2, 2).Set(31, 0x8005);
    Bind();
    LONG mode = -1;
    // The read makes sure that the object knows it is in manual mode, since the extra time command
    // depends on the mode being left.
    ASSERT_EQ(m_object->get__Mode(&mode), S_OK);
    ASSERT_EQ(mode, 2);
    m_device.Clear();
    EXPECT_EQ(m_object->put__Mode(1), S_OK);
    // "s_CSPD 14" is time index 21, half a second. It must come before the mode command, while the
    // controller is still in manual mode.
    EXPECT_EQ(m_device.Commands(), (Commands{"s_CSPD 14", "s_AEMD SA"}));
}

TEST_F(Exposure, ModesSetWhichSettingsAreReadOnly)
{
    m_device.Status().Set(2, 4); // the controller's own manual variant
    Bind();
    CComPtr<IZelParameter> time = Parameter("Time");
    CComPtr<IZelParameter> bias = Parameter("Bias");
    CComPtr<IZelParameter> gain = Parameter("Gain");
    CComPtr<IZelParameter> detailedGain = Parameter("DetailedGain");
    ParameterEvents biasEvents(bias);
    LONG mode = -1;
    EXPECT_EQ(m_object->get__Mode(&mode), S_OK);
    EXPECT_EQ(mode, 2);
    // Bias was already read-only after binding, so reading the same mode again must not announce a
    // change of attributes.
    EXPECT_EQ(biasEvents.attributes, 0);
    EXPECT_FALSE(IsReadOnly(time));
    EXPECT_TRUE(IsReadOnly(bias));
    EXPECT_FALSE(IsReadOnly(gain));

    struct Case {
        LONG mode;
        bool time, bias, gain;
    };
    // Manual mode (2) is the mirror image of mode 0: bias is locked, while time and gain are open.
    // It comes last so that the pattern is also seen to change back after the automatic modes.
    for (const Case& c : {Case{0, true, false, true}, Case{1, false, false, true}, Case{3, true, false, true},
                          Case{2, false, true, false}}) {
        SCOPED_TRACE(c.mode);
        m_device.Status().Set(2, c.mode);
        // No mode is put here. Reading a mode that the controller has changed by itself is enough
        // to bring the read-only flags up to date.
        EXPECT_EQ(m_object->get__Mode(&mode), S_OK);
        EXPECT_EQ(IsReadOnly(time), c.time);
        EXPECT_EQ(IsReadOnly(bias), c.bias);
        EXPECT_EQ(IsReadOnly(gain), c.gain);
        // The detailed gain has no column of its own because it is locked and opened together with
        // the plain gain.
        EXPECT_EQ(IsReadOnly(detailedGain), c.gain);
    }
}

TEST_F(Exposure, TimeReadBuildsTheTimeText)
{
    Bind();
    BSTR text = nullptr;
    // Before the first read of the time the call succeeds with a null string, so callers must
    // allow for null.
    EXPECT_EQ(m_object->_TimeAsString(&text), S_OK);
    EXPECT_EQ(text, nullptr);
    struct Case {
        int code;
        const char* text;
    };
    // The code counts tenths. Without the top bit it is the divisor of a fraction: 600 gives
    // "1/60" and 5 gives "1/0.5". With the top bit it is a time in seconds: 3000 gives "300s".
    for (const Case& c : {Case{5, "1/0.5"}, Case{600, "1/60"}, Case{0x8000 + 3000, "300s"}}) {
        SCOPED_TRACE(c.text);
        // The index stays at 26 while the text changes, which shows that the text is built from
        // field 31 and not looked up by index.
        m_device.Status().Set(32, 26).Set(31, c.code);
        LONG index = -1;
        EXPECT_EQ(m_object->get__Time(&index), S_OK);
        EXPECT_EQ(index, 26);
        EXPECT_EQ(m_object->_TimeAsString(&text), S_OK);
        EXPECT_EQ(TakeText(text), c.text);
    }
}

TEST_F(Exposure, StatusComparesBrightnessWithTarget)
{
    Bind();
    struct Case {
        int brightness, target;
        LONG status;
    };
    // A target of 0 leaves the status unknown instead of dividing by it.
    for (const Case& c : {Case{94, 100, ExposureStatusUnder}, Case{95, 100, ExposureStatusCorrect},
                          Case{104, 100, ExposureStatusCorrect}, Case{105, 100, ExposureStatusOver},
                          Case{50, 0, ExposureStatusUnknown}}) {
        SCOPED_TRACE(std::to_string(c.brightness) + "/" + std::to_string(c.target));
        m_device.Status().Set(41, c.brightness).Set(42, c.target);
        LONG status = 99;
        EXPECT_EQ(m_object->get__Status(&status), S_OK);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(Exposure, ReadOnlySettingsTakeTypedPutsUncheckedAndRefuseVariantPuts)
{
    Bind();
    CComPtr<IZelParameter> lapse = Parameter("LapseOfTime");
    ParameterEvents events(lapse);
    // The typed put is how a value reaches a read-only setting: it is stored and announced by one
    // event, but nothing is sent to the controller. The variant put, open to any user of the
    // parameter, is refused as locked.
    EXPECT_EQ(m_object->put__LapseOfTime(5000), S_OK);
    EXPECT_EQ(events.values, 1);
    EXPECT_EQ(lapse->put_Value(CComVariant(LONG(10))), ZELPARAM_E_LOCKED);
    EXPECT_TRUE(m_device.Commands().empty());
}

TEST_F(Exposure, PresetListFollowsTheReplyOrder)
{
    struct Case {
        const char* reply;
        const char* items;
    };
    // The two counts say how many entries belong to each group, in the order in which the counts
    // appear. The list always puts the E group first: in "B2,E1" entries 5 and 6 are B and 7 is E,
    // so 7 leads. An entry without a slash is dropped but still uses up a place in its group, as
    // "nolabel" does in the last case.
    const Case cases[] = {
        {"B2,E1,5/Sun,6/Moon,7/Lamp", "7=Lamp|5=Sun|6=Moon"},
        {"E3,B3,11/Wafer,12/Metal,13/Board,21/Fluo,22/Bright,23/DIC",
         "11=Wafer|12=Metal|13=Board|21=Fluo|22=Bright|23=DIC"},
        // Fewer entries than announced: the list ends with the reply.
        {"E3,B2,1/a,2/b", "1=a|2=b"},
        {"E2,B1,1/a,nolabel,3/c", "1=a|3=c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ScriptedDevice device;
        // The reply has to be in place before the device is put, because the preset list is filled
        // from it at that moment.
        device.Reply("r_mcs", c.reply);
        CComPtr<IExposure> exposure;
        ASSERT_EQ(CoCreateInstance(CLSID_Exposure, nullptr, CLSCTX_INPROC_SERVER, IID_IExposure,
                                   reinterpret_cast<void**>(&exposure)),
                  S_OK);
        ASSERT_EQ(exposure->put__Device(&device), S_OK);
        EXPECT_EQ(ItemsOf(ParameterOf(exposure, "Preset")), c.items);
        // The device is a local of this round, so the object has to let go of it before the round
        // ends.
        exposure->put__Device(nullptr);
    }
}

TEST_F(Exposure, DetailedTimeExistsOnlyOnTheCooledHead)
{
    m_device.Status().Set(33, 5).Set(54, 700);
    Bind();
    LONG value = 42;
    // On another head the call answers S_FALSE, which still passes a SUCCEEDED check, and leaves
    // the output untouched. Callers must compare with S_OK before they use the value.
    EXPECT_EQ(m_object->get__DetailedTime(&value), S_FALSE);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(m_object->put__DetailedTime(700), S_FALSE);
    EXPECT_TRUE(m_device.Commands().empty());
    EXPECT_TRUE(IsReadOnly(Parameter("DetailedTime")));

    ScriptedDevice cooled;
    // The time is split over two 16-bit fields, with the high part in 55: 1 × 65536 + 0x86A0
    // (34464) = 100000.
    cooled.Status().Set(33, 21).Set(55, 1).Set(54, 0x86A0);
    // Putting another device on the same object must work out the read-only flag again, which is
    // why the setting opens here.
    ASSERT_EQ(m_object->put__Device(&cooled), S_OK);
    EXPECT_FALSE(IsReadOnly(Parameter("DetailedTime")));
    EXPECT_EQ(m_object->get__DetailedTime(&value), S_OK);
    EXPECT_EQ(value, 100000);
    cooled.Clear();
    EXPECT_EQ(m_object->put__DetailedTime(700), S_OK);
    EXPECT_EQ(cooled.Commands(), (Commands{"s_CMSP 700"}));
    // Detaches the object from the local device before that goes out of scope.
    m_object->put__Device(nullptr);
}

TEST_F(Exposure, StatusRelayFiresForChangedFields)
{
    Bind();
    ParameterEvents time(Parameter("Time"));
    ParameterEvents status(Parameter("Status"));
    ParameterEvents gain(Parameter("DetailedGain"));
    ParameterEvents mode(Parameter("Mode"));
    LONG value = 0;
    // Brightness and target are both 100, so the status starts as correct. Mode, status and gain
    // are then read once so that the object knows them, but the time is left unread on purpose.
    m_device.Status().Set(2, 2).Set(32, 19).Set(41, 100).Set(42, 100).Set(45, 100);
    ASSERT_EQ(m_object->get__Mode(&value), S_OK);
    ASSERT_EQ(m_object->get__Status(&value), S_OK);
    double detailed = 0;
    ASSERT_EQ(m_object->get__DetailedGain(&detailed), S_OK);
    // Reading the mode may itself raise events, and only those of the relay are to be counted.
    mode.Reset();
    EXPECT_EQ(Relay(m_device.Status().Text()), S_OK);
    // The relay compares each field with what the object last knew. Only the time is new to it, so
    // the same text raises no other event.
    EXPECT_EQ(time.values, 1); // the first time field seen
    EXPECT_EQ(status.values, 0);
    EXPECT_EQ(gain.values, 0);
    EXPECT_EQ(mode.values, 0);
    // 120 of 100 moves the status from correct to over, and the gain code goes from 100 to 150.
    // The time field is still 19, so its count does not move.
    EXPECT_EQ(Relay(m_device.Status().Set(41, 120).Set(45, 150).Text()), S_OK);
    EXPECT_EQ(time.values, 1);
    EXPECT_EQ(status.values, 1);
    EXPECT_EQ(gain.values, 1);
    // Too short to hold its last field: nothing is read from it.
    EXPECT_EQ(Relay(m_device.Status().Set(32, 20).Text().substr(0, 300)), S_OK);
    EXPECT_EQ(time.values, 1);
}

// ---- One-push automatic exposure ------------------------------------------------------------------

// Exposure seconds of each time index, as the time table labels them.
double SecondsOf(int index)
{
    // The first seven entries are the times set by "s_CLSP"; from index 7 on, "s_CSPD" counts from
    // 0. The index is not checked, so callers must keep it within 0 to 43.
    static const double kSeconds[44] = {
        600,      480,      360,      240,       180,       120,       90,        60,       45,
        30,       20,       15,       12,        8,         6,         4,         3,        2,
        1.5,      1,        1 / 1.5,  1 / 2.0,   1 / 3.0,   1 / 4.0,   1 / 6.0,   1 / 7.0,  1 / 10.,
        1 / 15.,  1 / 20.,  1 / 30.,  1 / 40.,   1 / 60.,   1 / 90.,   1 / 125.,  1 / 180., 1 / 250.,
        1 / 350., 1 / 500., 1 / 700., 1 / 1000., 1 / 1500., 1 / 2000., 1 / 3000., 1 / 4000.};
    return kSeconds[index];
}

// A controller whose picture brightness is `scene` × exposure seconds × gain factor (at most
// 4095), with a target of 1000: time commands move field 32, gain codes field 45.
struct BrightnessModel {
    double scene;
    // Index 26 is 1/10 s, and gain code 100 is a factor of 1, so by default the brightness starts
    // at a tenth of the scene value.
    int index = 26;
    int gainCode = 100;
    // This falsifies only the report. The brightness still follows the real index, as if the
    // controller reported its time wrongly.
    int reportedIndex = -1; // what field 32 reports instead of the index, when set

    void Install(ScriptedDevice& device)
    {
        // The status must be filled before any command arrives, since the object reads it when it
        // is bound.
        Report(device.Status());
        device.Status().Set(42, 1000);
        // The handler keeps a pointer to this model, so the model must not be moved or destroyed
        // while the device can still receive commands.
        device.OnCommand([this](const std::string& command, StatusText& status) {
            static const int kLongSeconds[7] = {600, 480, 360, 240, 180, 120, 90};
            int value = 0;
            // This reverses the mapping of the time put: "s_CSPD 19" gives index 26, and "s_CLSP
            // 480" gives its place in the long list, 1. Commands that match no pattern, such as
            // "s_CANG 0", change neither time nor gain.
            if (std::sscanf(command.c_str(), "s_CSPD %d", &value) == 1)
                index = value + 7;
            else if (std::sscanf(command.c_str(), "s_CLSP %d", &value) == 1)
                index = static_cast<int>(std::find(kLongSeconds, kLongSeconds + 7, value) - kLongSeconds);
            else if (std::sscanf(command.c_str(), "s_CAGS %d", &value) == 1)
                gainCode = value;
            Report(status);
        });
    }
    void Report(StatusText& status) const
    {
        status.Set(32, reportedIndex >= 0 ? reportedIndex : index).Set(45, gainCode);
        Update(status);
    }
    void Update(StatusText& status) const
    {
        // For a scene of 400 at index 26 and gain code 100 this is 400 × 0.1 × 1 = 40. Times
        // longer or shorter by table steps rarely hit the target exactly, so the gain has to make
        // up the rest.
        const double brightness = scene * SecondsOf(index) * gainCode / 100.0;
        // The cap makes a very bright picture saturate, so the search cannot tell from it how far
        // above the target it really is.
        status.Set(41, static_cast<int>(std::min(4095.0, brightness)));
    }
    // Calculated from the model's own state instead of the status fields, so it keeps the fraction
    // that the reported brightness loses; 1000 is the target set on installation.
    double Ratio() const { return std::min(4095.0, scene * SecondsOf(index) * gainCode / 100.0) / 1000.0; }
};

// The codes keep the order in which they were sent, so the first one is the gain of the first
// round. The plain gain command "s_CANG" is not included.
std::vector<int> GainCodesSent(const Commands& commands)
{
    std::vector<int> codes;
    for (const std::string& c : commands) {
        int code = 0;
        if (std::sscanf(c.c_str(), "s_CAGS %d", &code) == 1)
            codes.push_back(code);
    }
    return codes;
}

TEST_F(Exposure, OnePushOnTargetSendsOnlyTheOpeningCommands)
{
    // No model is installed, so the status stays as set whatever is sent. Brightness equals target
    // from the start, and the search has nothing to correct.
    m_device.Status().Set(32, 19).Set(41, 1000).Set(42, 1000).Set(45, 100);
    Bind();
    EXPECT_EQ(m_object->OnePushAutoExposure(), S_OK);
    // The opening always goes to manual mode, plain gain 0 and time index 26 (19 + 7), even though
    // the status reports index 19.
    EXPECT_EQ(m_device.Commands(), (Commands{"s_AEMD MN", "s_CANG 0", "s_CSPD 19"}));
}

TEST_F(Exposure, OnePushConvergesOnABrightnessThatFollowsTimeAndGain)
{
    struct Case {
        const char* what;
        double scene;
    };
    // At the opening time of 1/10 s these scenes give 4000, 40 and 4 against a target of 1000, so
    // the search must go both ways. The dim scene needs 2.5 s, which is not in the table, but 2 s
    // with a gain of 1.25 reaches it.
    for (const Case& c : {Case{"bright scene", 40000.0}, Case{"dim scene", 400.0}, Case{"dark scene", 40.0}}) {
        SCOPED_TRACE(c.what);
        ScriptedDevice device;
        BrightnessModel model{c.scene};
        model.Install(device);
        ASSERT_EQ(m_object->put__Device(&device), S_OK);
        ParameterEvents time(Parameter("Time"));
        EXPECT_EQ(m_object->OnePushAutoExposure(), S_OK);
        EXPECT_GE(model.Ratio(), 0.95);
        EXPECT_LE(model.Ratio(), 1.05);
        // Listeners get a single event for the whole search, not one for each time tried.
        EXPECT_EQ(time.values, 1);
        for (int code : GainCodesSent(device.Commands())) {
            // Codes 100 and 4600 are the limits of the detailed gain, 1.00 and 46.00, and no round
            // may ask for more or less.
            EXPECT_GE(code, 100);
            EXPECT_LE(code, 4600);
        }
        m_object->put__Device(nullptr);
    }
}

// The gain a round keeps is the camera's current gain, not 0.
TEST_F(Exposure, OnePushStartsFromTheCurrentGain)
{
    // The model starts at index 26 with gain code 110, so the brightness is 20000 × 0.1 × 1.1 =
    // 2200 and the search has work to do.
    BrightnessModel model{20000.0, 26, 110};
    model.Install(m_device);
    Bind();
    EXPECT_EQ(m_object->OnePushAutoExposure(), S_OK);
    const std::vector<int> codes = GainCodesSent(m_device.Commands());
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 110);
}

TEST_F(Exposure, OnePushOnABlackPictureStepsToLongerTimesAndEnds)
{
    // The brightness stays 0 whatever is sent, so there is no ratio from which a better time could
    // be calculated.
    m_device.Status().Set(32, 26).Set(41, 0).Set(42, 1000).Set(45, 100);
    Bind();
    EXPECT_EQ(m_object->OnePushAutoExposure(), S_OK);
    std::vector<std::string> times;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    for (const std::string& c : m_device.Commands())
        if (c.rfind("s_CSPD", 0) == 0 || c.rfind("s_CLSP", 0) == 0)
            times.push_back(c);
    // The opening time, then one step longer per round.
    EXPECT_EQ(times,
              (Commands{"s_CSPD 19", "s_CSPD 18", "s_CSPD 17", "s_CSPD 16", "s_CSPD 15", "s_CSPD 14", "s_CSPD 13",
                        "s_CSPD 12", "s_CSPD 11", "s_CSPD 10", "s_CSPD 9"}));
    // A black picture must not drive the gain below its lowest code either.
    for (int code : GainCodesSent(m_device.Commands()))
        EXPECT_GE(code, 100);
}

TEST_F(Exposure, OnePushWithoutATargetStopsAndATimeIndexOutOfRangeIsNotUsed)
{
    m_device.Status().Set(32, 26).Set(41, 500).Set(42, 0).Set(45, 100);
    Bind();
    EXPECT_EQ(m_object->OnePushAutoExposure(), S_OK);
    // With a target of 0 there is nothing to divide by, so the search ends after the opening
    // commands and still reports success.
    EXPECT_EQ(m_device.Commands(), (Commands{"s_AEMD MN", "s_CANG 0", "s_CSPD 19"}));

    BrightnessModel model{4000.0};
    // Using 200 as an index would read far past the 44 entries. The search must do without the
    // reported index and still reach the target, from a first brightness of 4000 × 0.1 = 400.
    model.reportedIndex = 200; // not an index of the time table
    ScriptedDevice device;
    model.Install(device);
    ASSERT_EQ(m_object->put__Device(&device), S_OK);
    EXPECT_EQ(m_object->OnePushAutoExposure(), S_OK);
    EXPECT_GE(model.Ratio(), 0.95);
    EXPECT_LE(model.Ratio(), 1.05);
    m_object->put__Device(nullptr);
}

TEST_F(Exposure, SaveWritesCachedValuesAndCaptionsLoadAppliesPresetFirst)
{
    m_device.Status().Set(2, 2);
    Bind();
    ASSERT_EQ(m_object->put__Time(26), S_OK);
    ASSERT_EQ(m_object->put__Gain(4), S_OK);
    LONG mode = 0;
    // Saving writes what the object last knew. Time and gain are known from the puts, whereas the
    // mode was set only in the controller's status and has to be read first.
    ASSERT_EQ(m_object->get__Mode(&mode), S_OK);
    CComQIPtr<IPersistPropertyBag> persist(m_object);
    CComPtr<IPropertyBag> bag = NewBag();
    ASSERT_EQ(persist->Save(bag, TRUE, TRUE), S_OK);
    EXPECT_EQ(BagGet(bag, "Time").lVal, 26);
    // The caption entry holds the same number as the value, not a text.
    EXPECT_EQ(BagGet(bag, "TimeCaption").lVal, 26);
    EXPECT_EQ(BagGet(bag, "Gain").lVal, 4);
    EXPECT_EQ(BagGet(bag, "Mode").lVal, 2);
    EXPECT_EQ(BagGet(bag, "ModeCaption").lVal, 2);

    // Without this the commands of the puts above would be taken for those of the load.
    m_device.Clear();
    ASSERT_EQ(persist->Load(bag, nullptr), S_OK);
    const Commands sent = m_device.Commands();
    ASSERT_FALSE(sent.empty());
    // The preset is sent first although none was chosen, which is what the -1 says. The single
    // settings follow it, so they have the last word.
    EXPECT_EQ(sent.front(), "s_CSTM -1");
    EXPECT_NE(std::find(sent.begin(), sent.end(), "s_AEMD MN"), sent.end());
    // The saved index 26 goes through the same mapping as a typed put, 26 - 7 = 19. Only the place
    // of the preset is fixed here; the order of the other commands is left open.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "s_CSPD 19"), sent.end());
}

} // namespace
