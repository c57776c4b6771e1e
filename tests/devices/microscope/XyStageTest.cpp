// The XY stage and the Z drive: move lines with their speed and tolerance codes, position and
// limit replies, the simulated moves and the position status lines.
#include "StandTestSupport.h"

#include "MessagePump.h"

#include <thread>

using namespace mictest;

namespace {

// Tests the XY stage and the Z drive from both ends: the command lines their moves produce, and
// the positions and limits they take from replies, simulated moves and status lines. Accessories
// are fetched from the stand by name and cast to their interface; the port is fetched separately,
// to unlink and relink the stage. Tests on the model empty the list of sent lines before a move,
// so that the following comparison sees that move alone. One test runs a client thread against the
// thread that pumps status messages, and the last creates accessories with no stand at all.
template <class I> CComPtr<I> AccessoryAs(IOrlan2s* stand, const char* name)
{
    CComPtr<IDispatch> object = AccessoryObject(stand, name);
    CComPtr<I> typed;
    if (object)
        object->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&typed));
    // The result is null if the stand has no such accessory or the accessory lacks the interface,
    // so callers check it before use.
    return typed;
}

CComPtr<ITevokDevice> PortOf(IOrlan2s* stand)
{
    IOrlan2sDevice* raw = nullptr;
    stand->get_Device(&raw);
    CComPtr<ITevokDevice> port;
    // The port's interface converts to its base here, and the reference from the getter passes to
    // the smart pointer without another AddRef.
    port.Attach(raw);
    return port;
}

} // namespace

TEST_F(StandOnModelTest, StageMovesCarryTheSpeedCode)
{
    CComPtr<IXYDrive> xy = AccessoryAs<IXYDrive>(Stand(), "XYDrive");
    ASSERT_TRUE(xy);
    struct Case {
        LONG speed;
        const char* line;
    };
    // Speeds outside the valid codes are accepted by the put and replaced in the line: -1, 0 and
    // 10 all go out as 7, while 3 goes out as 3.
    for (const Case& c : {Case{-1, "cXYA0000100,0000200,7"}, Case{0, "cXYA0000100,0000200,7"},
                          Case{10, "cXYA0000100,0000200,7"}, Case{3, "cXYA0000100,0000200,3"}}) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(xy->put__Speed(c.speed), S_OK);
        Lines();
        EXPECT_EQ(xy->MoveAbsolute(100, 200), S_OK);
        EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
    }
    xy->put__Speed(XYSpeed7);
    EXPECT_EQ(xy->MoveRelative(-100, 50), S_OK);
    // In a continuous move -1 leaves an axis out, and its field stays empty. Up on X runs towards
    // 6290 and down on Y towards 0, so the line names an end of travel and not a distance.
    EXPECT_EQ(xy->MoveContinuous(DirectionUp, -1), S_OK);
    EXPECT_EQ(xy->MoveContinuous(-1, DirectionDown), S_OK);
    // With no axis to move, or with an unknown direction, the call fails and sends nothing, which
    // is why the expected list has no line for these two calls.
    EXPECT_EQ(xy->MoveContinuous(-1, -1), E_INVALIDARG);
    EXPECT_EQ(xy->MoveContinuous(2, 0), E_INVALIDARG);
    EXPECT_EQ(xy->put__XPosition(1234), S_OK);
    EXPECT_EQ(xy->AbortXY(), S_OK);
    const std::vector<std::string> lines = Lines();
    // Coordinates take seven characters including the sign, so -100 becomes -000100. Setting the X
    // position is an absolute move with the Y field left empty.
    const std::vector<std::string> expected{"cXYB-000100,0000050,7", "fXYA0006290,,7", "fXYA,0000000,7",
                                            "cXYA0001234,,7", "cXYQ"};
    EXPECT_EQ(lines, expected);
}

TEST_F(StandOnModelTest, StagePositionAndLimitReplies)
{
    CComPtr<IXYDrive> xy = AccessoryAs<IXYDrive>(Stand(), "XYDrive");
    ASSERT_TRUE(xy);
    hw::ControllerState state = m_model->State();
    state.x = 1000;
    state.y = 2000;
    m_model->SetState(state);
    LONG x = 0, y = 0;
    EXPECT_EQ(xy->get__XPosition(&x), S_OK);
    EXPECT_EQ(xy->get__YPosition(&y), S_OK);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 2000);
    // The second field has six digits where seven are expected. The reply is rejected as a whole,
    // so even reading X fails although its own field is well formed.
    m_model->AddCommand("XYR", [](hw::ControllerState&, const hw::ControllerCommand&) {
        return hw::ControllerAnswer::Data("0001000,000200");
    });
    EXPECT_EQ(xy->get__XPosition(&x), MicResult(TEVOKMIC_ERROR_BADRESPONSE));

    // The X limits are read at each link to a new port.
    struct Case {
        const char* reply;
        LONG minimum, maximum, step;
    };
    // The rows build on each other, so their order matters. The second has no step and the 2 from
    // the first remains. The third has no minimum, and then its 5000 and 1 are ignored too: 20,
    // 6000 and 2 stay.
    const Case cases[] = {{"10,6000,2", 10, 6000, 2}, {"20,6000", 20, 6000, 2}, {",5000,1", 20, 6000, 2}};
    CComPtr<ITevokDevice> port = PortOf(Stand());
    CComPtr<IZelParameter> position = ParameterOf(xy, "XPosition");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        hw::ControllerState s = m_model->State();
        s.values["IFB5"] = c.reply;
        m_model->SetState(s);
        // Unlinking first makes the next put count as a new link; putting the same port again
        // would not read the limits.
        EXPECT_EQ(xy->put__Device(nullptr), S_OK);
        EXPECT_EQ(xy->put__Device(port), S_OK);
        CComVariant lo, hi, step;
        position->get_Minimum(&lo);
        position->get_Maximum(&hi);
        position->get_Step(&step);
        EXPECT_EQ(lo.lVal, c.minimum);
        EXPECT_EQ(hi.lVal, c.maximum);
        EXPECT_EQ(step.lVal, c.step);
    }
    // The same port again reads nothing.
    Lines();
    EXPECT_EQ(xy->put__Device(port), S_OK);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(StandTest, SimulatedStageMovesUpdateThePositionAndStatusLinesFireOnlyOnChange)
{
    CComPtr<IXYDrive> xy = AccessoryAs<IXYDrive>(Stand(), "XYDrive");
    ASSERT_TRUE(xy);
    ASSERT_EQ(xy->MoveAbsolute(3145, 3145), S_OK);
    CComPtr<IZelParameter> xParameter = ParameterOf(xy, "XPosition");
    // The counter starts after the first move, so it sees just the relative one: X goes from 3145
    // to 3045, Y from 3145 to 3195.
    EventCounter events(xParameter);
    EXPECT_EQ(xy->MoveRelative(-100, 50), S_OK);
    EXPECT_EQ(events.values, 1);
    LONG x = 0, y = 0;
    EXPECT_EQ(xy->get__XPosition(&x), S_OK);
    EXPECT_EQ(xy->get__YPosition(&y), S_OK);
    EXPECT_EQ(x, 3045);
    EXPECT_EQ(y, 3195);

    events.values = 0;
    // This repeats the position the move already recorded, so no event may follow; 3046 differs
    // and fires once.
    Stand()->_OnStatusChanged(CComBSTR("DEVICE VALUE: XYDRIVE XPOSITION 0003045"));
    EXPECT_EQ(events.values, 0);
    Stand()->_OnStatusChanged(CComBSTR("DEVICE VALUE: XYDRIVE XPOSITION 0003046"));
    EXPECT_EQ(events.values, 1);
}

// The port's status lines record the stage position on the thread that pumps them, while a client
// (a run on its own thread) reads the position and moves the stage.
TEST_F(StandOnModelTest, StatusLinesAndAClientOnAnotherThreadShareTheStagePosition)
{
    CComPtr<IXYDrive> xy = AccessoryAs<IXYDrive>(Stand(), "XYDrive");
    ASSERT_TRUE(xy);
    CComPtr<IZelParameter> xParameter = ParameterOf(xy, "XPosition");
    EventCounter events(xParameter);
    // The flag is atomic because both threads use it. The failure list needs no lock: the client
    // alone writes it, and it is read after the join.
    std::atomic<bool> stop{false};
    std::vector<std::string> failures;
    std::thread client([&] {
        // COM is initialised per thread, so the client has to do it for itself and undo it before
        // it ends.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (LONG i = 0; !stop; ++i) {
            LONG x = 0;
            // The steps alternate between -1 and 1, so the stage stays near its start however many
            // rounds the client makes.
            if (FAILED(xy->get__XPosition(&x)) || FAILED(xy->MoveRelative(i % 2 ? 1 : -1, 0)))
                failures.push_back("call " + std::to_string(i));
        }
        CoUninitialize();
    });
    for (LONG x = 1; x <= 60; ++x) {
        SCOPED_TRACE(x);
        hw::ControllerState state = m_model->State();
        state.x = 100 * x + 7; // never the position the model answers reads with
        // The count is taken before the block is pushed, so an event that arrives quickly is not
        // missed.
        const int before = events.values;
        m_model->PushStatusBlock(hw::ComposeStatusBlock(state));
        // An ASSERT would return from the test while the client still runs, and destroying a
        // joinable std::thread ends the process.
        EXPECT_TRUE(tevok::test::PumpUntil([&] { return events.values > before; }, std::chrono::seconds(240)));
    }
    stop = true;
    client.join();
    // The message is evaluated only if the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST_F(StandOnModelTest, FocusMovesCarryTheSpeedAndToleranceCodes)
{
    CComPtr<IZDrive> z = AccessoryAs<IZDrive>(Stand(), "ZDrive");
    ASSERT_TRUE(z);
    struct Case {
        LONG speed, tolerance;
        const char* line;
    };
    // Speed and tolerance fall back separately from the move itself: 0 and 10 give speed 8, -1 and
    // 12 give tolerance 0, and 9 is valid for both. The distance takes eight characters including
    // the sign.
    for (const Case& c :
         {Case{0, -1, "cSMV-0001200,8,0"}, Case{10, 12, "cSMV-0001200,8,0"}, Case{9, 9, "cSMV-0001200,9,9"}}) {
        SCOPED_TRACE(c.line);
        z->put__Speed(c.speed);
        z->put__Tolerance(c.tolerance);
        Lines();
        EXPECT_EQ(z->MoveAbsolute(-1200), S_OK);
        EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
    }
    z->put__Speed(ZSpeed8);
    z->put__Tolerance(ZTolerance1);
    EXPECT_EQ(z->MoveContinuous(-1), E_INVALIDARG);
    EXPECT_EQ(z->MoveContinuous(DirectionDown), S_OK);
    EXPECT_EQ(z->MoveUp(100), S_OK);
    EXPECT_EQ(z->MoveDown(25), S_OK);
    EXPECT_EQ(z->AbortZ(), S_OK);
    EXPECT_EQ(z->ResetOrigin(), S_OK);
    EXPECT_EQ(z->put__ZPosition(300), S_OK);
    // Six accepted calls give six lines. The speed and tolerance puts send nothing by themselves;
    // their codes travel with the moves. Up and down are separate commands, so their distances
    // carry no sign.
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"cSUD1,8", "cSUC00000100,8,0", "cSDC00000025,8,0", "cSCQ", "cIS80",
                                        "cSMV00000300,8,0"}));
}

TEST_F(StandOnModelTest, FocusLimitsComeFromTheController)
{
    hw::ControllerState state = m_model->State();
    // The reply is in place before the drive is fetched, so a read of the limits on linking
    // already finds it.
    state.values["IFB4"] = "-8000,500,1";
    m_model->SetState(state);
    CComPtr<IZDrive> z = AccessoryAs<IZDrive>(Stand(), "ZDrive");
    ASSERT_TRUE(z);
    CComPtr<IZelParameter> position = ParameterOf(z, "ZPosition");
    CComVariant lo, hi;
    position->get_Minimum(&lo);
    position->get_Maximum(&hi);
    EXPECT_EQ(lo.lVal, -8000);
    EXPECT_EQ(hi.lVal, 500);
}

// The simulated ends of travel: a stepwise move lands there whatever the distance.
TEST_F(StandTest, SimulatedFocusMovesAndStatusLines)
{
    CComPtr<IZDrive> z = AccessoryAs<IZDrive>(Stand(), "ZDrive");
    ASSERT_TRUE(z);
    LONG position = 0;
    // A step of 100 down gives -15900 and a step of 1 up gives 9000, so neither result is a sum of
    // position and distance.
    EXPECT_EQ(z->MoveDown(100), S_OK);
    EXPECT_EQ(z->get__ZPosition(&position), S_OK);
    EXPECT_EQ(position, -15900);
    EXPECT_EQ(z->MoveUp(1), S_OK);
    EXPECT_EQ(z->get__ZPosition(&position), S_OK);
    EXPECT_EQ(position, 9000);
    Stand()->_OnStatusChanged(CComBSTR("DEVICE VALUE: ZDRIVE ZPOSITION -0001234"));
    EXPECT_EQ(z->get__ZPosition(&position), S_OK);
    EXPECT_EQ(position, -1234);
}

// Before a port is linked every member that needs one reports no device, in the class's facility.
TEST_F(StandTest, UnlinkedAccessoriesReportNoDevice)
{
    struct Case {
        const CLSID* clsid;
        const IID* iid; // an interface derived from IScopeAccessory
        const char* name;
        HRESULT result;
    };
    // Four classes share one facility for this error; the fiber illuminations return the same
    // condition under their own code.
    const Case cases[] = {
        {&CLSID_XYDrive, &IID_IXYDrive, "XYDrive", MicResult(TEVOKMIC_ERROR_NODEVICE)},
        {&CLSID_ZDrive, &IID_IZDrive, "ZDrive", MicResult(TEVOKMIC_ERROR_NODEVICE)},
        {&CLSID_Dish, &IID_IDish, "Dish", MicResult(TEVOKMIC_ERROR_NODEVICE)},
        {&CLSID_FiberIlluminations, &IID_IFiberIlluminations, "FiberIlluminations", static_cast<HRESULT>(0xE00504B9u)},
        {&CLSID_TemperatureController, &IID_ITemperatureController, "TemperatureController",
         MicResult(TEVOKMIC_ERROR_NODEVICE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IScopeAccessory* accessory = nullptr;
        // The pointer is requested as the derived interface but kept as the base. That works
        // because a COM interface begins with the methods of the one it derives from.
        ASSERT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_ALL, *c.iid, reinterpret_cast<void**>(&accessory)), S_OK);
        LONG mounted = -9;
        EXPECT_EQ(accessory->get__IsMounted(&mounted), c.result);
        accessory->Release();
    }
}
