// The nosepiece, the filter block cassette, the dish, the lamp and the fibre illumination.
#include "StandTestSupport.h"

using namespace mictest;

namespace {

// Finds an accessory by name and asks it for the wanted interface. The result is empty when the
// name is not found or the interface is not supported, so each caller asserts it before use. The
// reference to the plain object is dropped on return; the typed pointer holds its own.
template <class I> CComPtr<I> AccessoryAs(IOrlan2s* stand, const char* name)
{
    CComPtr<IDispatch> object = AccessoryObject(stand, name);
    CComPtr<I> typed;
    if (object)
        object->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&typed));
    return typed;
}

LONG PositionOf(ICassetteAccessory* cassette)
{
    // No position in these tests is negative, so -9 in a failure message means that the getter
    // wrote nothing.
    LONG position = -9;
    EXPECT_EQ(cassette->get__Position(&position), S_OK);
    return position;
}

} // namespace

// Shows how the ends behave without a controller: the nosepiece and the fibre stop at their last
// position, while the dish turns round.
TEST_F(StandTest, SimulatedCassettesStepWithinTheirPositions)
{
    CComPtr<INosepiece> nosepiece = AccessoryAs<INosepiece>(Stand(), "Nosepiece");
    CComPtr<IDish> dish = AccessoryAs<IDish>(Stand(), "Dish");
    CComPtr<IFiberIlluminations> fiber = AccessoryAs<IFiberIlluminations>(Stand(), "FiberIlluminations");
    ASSERT_TRUE(nosepiece && dish && fiber);

    // 7 is cut to the last position, 3. Forward stays there and still succeeds, and Reverse then
    // goes to 2.
    EXPECT_EQ(nosepiece->put__Position(7), S_OK);
    EXPECT_EQ(PositionOf(nosepiece), 3);
    EXPECT_EQ(nosepiece->Forward(), S_OK);
    EXPECT_EQ(PositionOf(nosepiece), 3);
    EXPECT_EQ(nosepiece->Reverse(), S_OK);
    EXPECT_EQ(PositionOf(nosepiece), 2);

    // Stepping wraps within four places: Forward from 4 gives 1, and Reverse from 1 gives 4 again.
    EXPECT_EQ(dish->put__Position(4), S_OK);
    EXPECT_EQ(dish->Forward(), S_OK);
    EXPECT_EQ(PositionOf(dish), 1);
    EXPECT_EQ(dish->Reverse(), S_OK);
    EXPECT_EQ(PositionOf(dish), 4);

    // The fibre has six positions and does not wrap, so Forward at 6 changes nothing.
    EXPECT_EQ(fiber->put__Position(6), S_OK);
    EXPECT_EQ(fiber->Forward(), S_OK);
    EXPECT_EQ(PositionOf(fiber), 6);
    EXPECT_EQ(fiber->Reverse(), S_OK);
    EXPECT_EQ(PositionOf(fiber), 5);
}

TEST_F(StandOnModelTest, CassetteAndIlluminationLines)
{
    CComPtr<INosepiece> nosepiece = AccessoryAs<INosepiece>(Stand(), "Nosepiece");
    CComPtr<IFilterBlockCassette> filter = AccessoryAs<IFilterBlockCassette>(Stand(), "FilterBlockCassette");
    CComPtr<IDish> dish = AccessoryAs<IDish>(Stand(), "Dish");
    CComPtr<ILamp> lamp = AccessoryAs<ILamp>(Stand(), "Lamp");
    CComPtr<IFiberIlluminations> fiber = AccessoryAs<IFiberIlluminations>(Stand(), "FiberIlluminations");
    ASSERT_TRUE(nosepiece && filter && dish && lamp && fiber);
    // Reading the lines also empties the record. This call drops what the set-up sent, so the list
    // below holds only the calls of this test.
    Lines();
    // Unlike in the simulation above, 7 is not cut to 3 here but goes out as it is, in "cRDM7".
    EXPECT_EQ(nosepiece->put__Position(7), S_OK);
    EXPECT_EQ(nosepiece->Forward(), S_OK);
    EXPECT_EQ(filter->put__Position(2), S_OK);
    EXPECT_EQ(filter->Reverse(), S_OK);
    EXPECT_EQ(dish->put__Position(3), S_OK);
    EXPECT_EQ(dish->Forward(), S_OK);
    EXPECT_EQ(lamp->put__Position(5), S_OK);
    EXPECT_EQ(lamp->Off(), S_OK);
    EXPECT_EQ(fiber->put__Position(2), S_OK);
    EXPECT_EQ(fiber->Forward(), S_OK);
    EXPECT_EQ(fiber->Close(), S_OK);
    EXPECT_EQ(fiber->On(), S_OK);
    EXPECT_EQ(fiber->put__IsInternalOpened(1), S_OK);
    // One line per call, in call order. The lamp voltage is padded to three digits, so 5 becomes
    // "005". The fibre's position is turned round, so 2 travels as 7 - 2 = 5, and its Forward goes
    // out as "cNCC" where the nosepiece's is "cRCW".
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"cRDM7", "cRCW", "cHDM2", "cHCC", "cDSS3", "cDSU", "cLMM005", "cLMS0", "cNDM5",
                                        "cNCC", "cSXC2", "cLMT1", "cFM31"}));
}

TEST_F(StandOnModelTest, DishMarkersGoToTheirAddresses)
{
    CComPtr<IDish> dish = AccessoryAs<IDish>(Stand(), "Dish");
    ASSERT_TRUE(dish);
    Lines();
    // Marker 0 stands for all four markers. Each has two addresses, x at 208 + 2n and y right
    // after it, so markers 1 to 4 fill 210 to 217. Values are padded to six digits.
    EXPECT_EQ(dish->MemoryMarkerPosition(0, 120, 340), S_OK);
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"cAD210,000120", "cAD211,000340", "cAD212,000120", "cAD213,000340",
                                        "cAD214,000120", "cAD215,000340", "cAD216,000120", "cAD217,000340"}));
    // Marker 2 alone writes 212 and 213, the same pair it had in the list above.
    EXPECT_EQ(dish->MemoryMarkerPosition(2, 5, 6), S_OK);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"cAD212,000005", "cAD213,000006"}));
    LONG x = 0, y = 0;
    EXPECT_EQ(dish->ReadMarkerPosition(2, &x, &y), S_OK);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    // Drops the lines of the successful read, so that the check below can show that marker 5 is
    // refused before anything is sent.
    Lines();
    EXPECT_EQ(dish->ReadMarkerPosition(5, &x, &y), E_INVALIDARG);
    EXPECT_TRUE(Lines().empty());
}

// The fibre's ND position travels as 7 minus it; the shutter as 1 open, 2 closed.
TEST_F(StandOnModelTest, FibreRepliesAreTranslated)
{
    CComPtr<IFiberIlluminations> fiber = AccessoryAs<IFiberIlluminations>(Stand(), "FiberIlluminations");
    ASSERT_TRUE(fiber);
    // The state is taken as a copy, changed and put back as a whole, so the other values of the
    // model stay as they were.
    hw::ControllerState state = m_model->State();
    state.fiberPosition = 1;
    state.values["SXR"] = "3";
    m_model->SetState(state);
    // The controller reports 1, which reads as 7 - 1 = 6.
    EXPECT_EQ(PositionOf(fiber), 6);
    LONG opened = -9;
    // A shutter reply of 3 is neither open nor closed and gives an error instead of a value. The
    // hidden getter and the published parameter must return the same code.
    EXPECT_EQ(fiber->get__IsOpened(&opened), static_cast<HRESULT>(0xE00504B5u));
    LONG held = -9;
    EXPECT_EQ(ReadParameter(fiber, "IsOpened", &held), static_cast<HRESULT>(0xE00504B5u));
    EXPECT_EQ(fiber->put__IsOpened(5), static_cast<HRESULT>(E_INVALIDARG));
}

TEST_F(StandOnModelTest, TheAutofocusVoltageFollowsTheFirmwareVersion)
{
    struct Case {
        const char* version;
        bool supported;
    };
    // Among these versions only the 2.x ones support the voltage. The newer 3.00 does not, so a
    // check for a minimum version would be wrong.
    for (const Case& c : {Case{"v3.00", false}, Case{"v2.10", true}, Case{"v2.50", true}, Case{"v1.90", false}}) {
        SCOPED_TRACE(c.version);
        const std::string version = c.version;
        // Replaces the model's answer to the version query. The version is captured by copy
        // because the model keeps the function beyond this statement.
        m_model->AddCommand("VEN", [version](hw::ControllerState&, const hw::ControllerCommand& command) {
            return hw::ControllerAnswer::Data(command.args + ":" + version);
        });
        // A new lamp for each version, bound by hand, so that it learns the version from the
        // answer just installed.
        CComPtr<ILamp> lamp;
        ASSERT_EQ(lamp.CoCreateInstance(CLSID_Lamp), S_OK);
        IOrlan2sDevice* port = nullptr;
        ASSERT_EQ(Stand()->get_Device(&port), S_OK);
        EXPECT_EQ(lamp->put__Device(port), S_OK);
        // The getter's reference is given back once the lamp has been bound to the port.
        port->Release();
        // Clears what binding the lamp sent, so only the voltage write can show below.
        Lines();
        // Succeeds in either case; without support the call just sends nothing.
        EXPECT_EQ(lamp->put__PositionAF(100), S_OK);
        EXPECT_EQ(Lines(), c.supported ? std::vector<std::string>{"cDAW6,100"} : std::vector<std::string>{});
    }
}

TEST_F(StandTest, IlluminationStatusLines)
{
    CComPtr<ILamp> lamp = AccessoryAs<ILamp>(Stand(), "Lamp");
    CComPtr<IFiberIlluminations> fiber = AccessoryAs<IFiberIlluminations>(Stand(), "FiberIlluminations");
    CComPtr<IFilterBlockCassette> filter = AccessoryAs<IFilterBlockCassette>(Stand(), "FilterBlockCassette");
    ASSERT_TRUE(lamp && fiber && filter);
    CComPtr<IZelParameter> voltage = ParameterOf(lamp, "Position");
    EventCounter events(voltage);
    // Feeds the stand a status line directly, through the method that receives them from the
    // device.
    auto line = [&](const char* text) { EXPECT_EQ(Stand()->_OnStatusChanged(CComBSTR(text)), S_OK); };
    line("DEVICE VALUE: LAMP VOLTAGE 121");
    // The same voltage a second time must not fire again, which is why one event is expected after
    // two lines.
    line("DEVICE VALUE: LAMP VOLTAGE 121");
    EXPECT_EQ(events.values, 1);
    // Status lines carry the controller's numbering as well: 6 reads as 7 - 6 = 1.
    line("DEVICE VALUE: FIBERILLUMINATIONS POSITION 6");
    LONG value = -9;
    EXPECT_EQ(fiber->get__Position(&value), S_OK);
    EXPECT_EQ(value, 1);
    // The filter block cassette takes position 0; the nosepiece ignores it.
    line("DEVICE VALUE: FILTERBLOCKCASSETTE POSITION 0");
    EXPECT_EQ(ReadParameter(filter, "Position", &value), S_OK);
    EXPECT_EQ(value, 0);
}
