// The parameter members of the stand and its accessories as a client sees them: name, the
// published property's dispatch id (the hidden one's minus 1), read-only flag, range or item list.
#include "StandTestSupport.h"

using namespace mictest;

namespace {

// What a client reads off one parameter object.
std::string Describe(IZelParameter* p)
{
    // Collects one line such as "RepositionCount #1776 rw 1..10/1". No result code is checked: a
    // getter that fails leaves the default set before the call, which then shows as a difference
    // from the expected row.
    std::string text;
    CComBSTR name;
    p->get_Name(&name);
    LONG dispid = 0;
    p->get_PropertyDispID(&dispid);
    VARIANT_BOOL readOnly = VARIANT_FALSE;
    p->get_ReadOnly(&readOnly);
    text = com::BstrToUtf8(name) + " #" + std::to_string(dispid) + (readOnly ? " ro" : " rw");
    LONG kind = 0;
    p->get_Constraint(&kind);
    // Kind 1 is a range, written as minimum..maximum/step, and kind 2 an item list, written as
    // value=label. For any other kind the line ends after the access flag.
    if (kind == 1) {
        // The limits are read as 32-bit integers below, so this form suits only parameters whose
        // values are longs.
        CComVariant lo, hi, step;
        p->get_Minimum(&lo);
        p->get_Maximum(&hi);
        p->get_Step(&step);
        text += " " + std::to_string(lo.lVal) + ".." + std::to_string(hi.lVal) + "/" + std::to_string(step.lVal);
    } else if (kind == 2) {
        CComPtr<IZelItemList> items;
        p->get_Items(&items);
        LONG count = 0;
        // When no list came back the count stays 0 and the line simply has no items.
        if (items)
            items->get_Count(&count);
        // Items are numbered from 1 up to and including the count.
        for (LONG i = 1; i <= count; ++i) {
            BSTR label = nullptr;
            CComVariant value;
            items->GetItem(i, &label, &value);
            // The first item is set off by a space and the later ones by a bar, giving "
            // 0=Off|1=On" with no bar at either end.
            text += (i == 1 ? " " : "|") + std::to_string(value.lVal) + "=" + Text(label);
        }
    }
    return text;
}

// The first two fields find the parameter: the accessory by name on the stand, then the property
// on that accessory. The third is the complete line Describe has to give.
struct Row {
    const char* accessory;
    const char* property;
    const char* expected;
};

// Ids are unique only within one accessory, so #202 appears under several. Every item list starts
// with -1 for the unknown state, but the next value need not be 0: the speeds and IsFanControl go
// on with 1. Labels are compared letter by letter, so their spelling must stay exactly as the
// parameter shows it. Long rows are split into adjacent literals, which the compiler joins without
// a break.
const Row kRows[] = {
    {"Stand", "IsGlassHeater", "IsGlassHeater #202 rw -1=Status Unknown|0=Off|1=On"},
    {"Stand", "IsChamberCoverOpened", "IsChamberCoverOpened #208 ro -1=Status Unknown|0=Cover Closed|1=Cover Opened"},
    {"Stand", "ErrorInfo",
     "ErrorInfo #212 ro -1=Status Unknown|0=None|1=Communication Error|2=TemperatureUnit Error|3=Initialize "
     "Error|4=OutsideTemp Warning"},
    {"Stand", "IsTimelapseMode", "IsTimelapseMode #438 rw -1=Status Unknown|0=Normal|1=Timelapse"},
    {"Stand", "RepositionCount", "RepositionCount #1776 rw 1..10/1"},
    {"XYDrive", "IsMounted", "IsMounted #200 ro -1=Status Unknown|0=Device not available|1=Device mounted"},
    {"XYDrive", "XPosition", "XPosition #206 rw 0..6290/1"},
    {"XYDrive", "Speed",
     "Speed #210 rw -1=Status Unknown|1=XYSpeed1|2=XYSpeed2|3=XYSpeed3|4=XYSpeed4|5=XYSpeed5|6=XYSpeed6|7=XYSpeed7|8="
     "XYSpeed8|9=XYSpeed9"},
    {"XYDrive", "NmPerPulse", "NmPerPulse #212 ro 1..9999/1"},
    {"ZDrive", "ZPosition", "ZPosition #206 rw -10000..1000/1"},
    {"ZDrive", "Speed",
     "Speed #208 rw -1=Status Unknown|1=2.5 mm/sec|2=2.25 mm/sec|3=2.00 mm/sec|4=1.75 mm/sec|5=1.50 mm/sec|6=1.25 "
     "mm/sec|7=1.00 mm/sec|8=0.75 mm/sec|9=0.50 mm/sec"},
    {"ZDrive", "Tolerance",
     "Tolerance #210 rw -1=Status Unknown|0=0.00 um|1=0.05 um|2=0.10 um|3=0.15 um|4=0.20 um|5=0.25 um|6=0.30 "
     "um|7=0.35 um|8=0.40 um|9=No Tolerance Control"},
    {"Lamp", "IsOn", "IsOn #202 rw -1=Status Unknown|0=Off|1=On"},
    {"Lamp", "Position", "Position #204 rw 0..255/1"},
    {"Lamp", "PositionAF", "PositionAF #412 rw 0..255/1"},
    {"Nosepiece", "Position", "Position #196 rw 1..3/1"},
    {"Nosepiece", "NosepieceType",
     "NosepieceType #202 ro -1=Status Unknown|0=Normal Nosepiece|1=Low Magnification Nosepiece"},
    {"FilterBlockCassette", "Position", "Position #196 rw 1..3/1"},
    {"Dish", "Position", "Position #196 rw 1..5/1"},
    {"Dish", "DishType", "DishType #202 ro -1=Status Unknown|0=Single Dish|1=Four Ream Dish"},
    {"Presets", "ObservationMode", "ObservationMode #202 rw -1=Unknown|1=Ph|2=FL1|3=Fl2"},
    {"FiberIlluminations", "Position", "Position #196 rw 1..6/1"},
    {"FiberIlluminations", "IsOpened", "IsOpened #202 rw -1=Status Unknown|0=Closed|1=Opened"},
    {"FiberIlluminations", "IsShutterMode", "IsShutterMode #206 rw -1=Status Unknown|0=Normal|1=Interlock"},
    {"FiberIlluminations", "IsInternalOpened", "IsInternalOpened #208 rw -1=Status Unknown|0=Closed|1=Opened"},
    {"TemperatureController", "IsOn", "IsOn #204 rw -1=Status Unknown|0=Off|1=On"},
    {"TemperatureController", "AirConditioningTemperature", "AirConditioningTemperature #206 rw 50..400/1"},
    {"TemperatureController", "HumidifierWaterTemperature", "HumidifierWaterTemperature #208 rw 50..500/1"},
    {"TemperatureController", "IsFanControl", "IsFanControl #210 rw -1=Status Unknown|1=Low|2=Normal"},
    {"TemperatureController", "OutsideTemperature", "OutsideTemperature #218 ro 0..999/1"},
    {"TemperatureController", "IsTemperatureStabled",
     "IsTemperatureStabled #222 ro -1=Status Unknown|0=Temperature Unstabled|1=Temperature Stabled"},
    {"TemperatureController", "IsTimelapseMode",
     "IsTimelapseMode #224 rw -1=Status Unknown|0=Normal Mode|1=Timelapse Mode"},
    {"TemperatureController", "HumidifierWaterInitial", "HumidifierWaterInitial #462 rw 50..500/1"},
    {"ErgoController", "IsEnabled", "IsEnabled #204 rw -1=Status Unknown|0=Disabled|1=Enabled"},
    {"ErgoController", "IsCapturingTrigger",
     "IsCapturingTrigger #206 ro -1=Status Unknown|0=Trigger Not Fire|1=Trigger Fire"},
};

class AccessoryTables : public StandTest {
protected:
    // Looks the accessory up on the fixture's stand. The result can be empty, so callers check it
    // before use.
    CComPtr<IDispatch> Object(const std::string& name) { return AccessoryObject(Stand(), name); }
};

} // namespace

TEST_F(AccessoryTables, EachParameterShowsItsNameRouteAccessAndConstraint)
{
    // All rows run against the stand of a single test. A wrong line is recorded and the loop goes
    // on, so one run shows every difference.
    for (const Row& row : kRows) {
        // Puts a name such as "Lamp.IsOn" in front of a failure, since all rows fail at the same
        // source line.
        SCOPED_TRACE(std::string(row.accessory) + "." + row.property);
        CComPtr<IDispatch> object = Object(row.accessory);
        // Fatal, unlike the comparison below: the following calls would go through a null pointer.
        // A missing accessory or parameter thus ends the test, and the rows after it are not
        // looked at.
        ASSERT_TRUE(object);
        CComPtr<IZelParameter> parameter = ParameterOf(object, row.property);
        ASSERT_TRUE(parameter);
        EXPECT_EQ(Describe(parameter), row.expected);
    }
}

// Writing a read-only parameter is refused by the member; its hidden put only stores and fires.
TEST_F(AccessoryTables, ReadOnlyParametersRefuseWritesButTheirHiddenPutStoresAndFires)
{
    // The getter returns a pointer that already carries a reference. Attach takes that reference
    // over without adding one, so the smart pointer's single Release balances it.
    IXYDrive* raw = nullptr;
    ASSERT_EQ(Stand()->get_XYDrive(&raw), S_OK);
    CComPtr<IXYDrive> xy;
    xy.Attach(raw);
    CComPtr<IZelParameter> nm = ParameterOf(xy, "NmPerPulse");
    ASSERT_TRUE(nm);
    // Set up before the first write, so that it can show both that the refused write fires nothing
    // and that the hidden put fires once.
    EventCounter events(nm);
    // 1000 lies within the parameter's range of 1..9999, so the refusal comes from the read-only
    // flag and not from the limits.
    EXPECT_TRUE(FAILED(nm->put_Value(CComVariant(static_cast<LONG>(1000)))));
    EXPECT_EQ(events.values, 0);
    // The same value as in the refused write, now through the accessory's hidden put: it is
    // accepted, and listeners on the parameter hear of it.
    EXPECT_EQ(xy->put__NmPerPulse(1000), S_OK);
    EXPECT_EQ(events.values, 1);
}
