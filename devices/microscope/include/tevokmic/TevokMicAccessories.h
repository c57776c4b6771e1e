// The microscope server TevokMic as its clients include it, part two: the ten accessories of the
// stand, their enumerations and their settings. Each setting X is published twice (the parameter
// object X and the hidden typed _X, see framework/DevicePropertyTable.h); enumerated settings
// travel as LONG holding the enumeration's value.
#pragma once

#include "tevokmic/TevokMicPort.h"

#include "framework/DevicePropertyTable.h"

// ---- Enumerations ---------------------------------------------------------------------------------
enum EnumDirection { DirectionUnknown = -1, DirectionUp = 0, DirectionDown = 1 };
// Counting starts at 1, so XYSpeed7 has the value 7 and the number can go into a stage command as
// it is. Zero is not a speed.
enum EnumXYSpeed {
    XYSpeedUnknown = -1,
    XYSpeed1 = 1,
    XYSpeed2,
    XYSpeed3,
    XYSpeed4,
    XYSpeed5,
    XYSpeed6,
    XYSpeed7,
    XYSpeed8,
    XYSpeed9,
};
// Same numbering as EnumXYSpeed, but a setting of its own: each drive holds its speed separately
// and has its own fallback for an unknown one.
enum EnumZSpeed {
    ZSpeedUnknown = -1,
    ZSpeed1 = 1,
    ZSpeed2,
    ZSpeed3,
    ZSpeed4,
    ZSpeed5,
    ZSpeed6,
    ZSpeed7,
    ZSpeed8,
    ZSpeed9,
};
// The names run one ahead of the values: ZTolerance1 is 0 and ZTolerance10 is 9. The value, not
// the number in the name, is what the focus commands carry.
enum EnumZTolerance {
    ZToleranceUnknown = -1,
    ZTolerance1 = 0,
    ZTolerance2,
    ZTolerance3,
    ZTolerance4,
    ZTolerance5,
    ZTolerance6,
    ZTolerance7,
    ZTolerance8,
    ZTolerance9,
    ZTolerance10,
};
// Zero is a real type, so test for -1 rather than for zero to find out whether the type is known.
enum EnumNosepieceType { NosepieceTypeUnknown = -1, NosepieceTypeNormal = 0, NosepieceTypeLow = 1 };
enum EnumDishType { DishTypeUnknown = -1, DishTypeSingle = 0, DishTypeFourReam = 1 };
// The modes start at 1, so a LONG left at zero matches none of them, not even the unknown one.
enum EnumObservationMode { ObservationModeUnknown = -1, ObservationPh = 1, ObservationFL1 = 2, ObservationFL2 = 3 };
// Off is 0 and on is 1, but unknown is -1, which also counts as true in a plain C++ test; compare
// with the named values.
enum EnumPresetLamp { PresetLampUnknown = -1, PresetLampOff = 0, PresetLampOn = 1 };
enum EnumPresetShutter { PresetShutterUnknown = -1, PresetShutterClose = 0, PresetShutterOpen = 1 };
// Starts at 1, unlike the on/off enumerations above; zero is neither speed.
enum EnumFanSpeed { FanSpeedUnknown = -1, FanSpeedLow = 1, FanSpeedNormal = 2 };
// The values are written out because they cross the interface as the LONG Type argument of
// ReadLog. Renumbering them would make clients already built ask for a different log.
enum EnumTemperatureType {
    TemperatureTypeUnknown = -1,
    TemperatureTypeChamber = 0,
    TemperatureTypeMechaBlock = 1,
    TemperatureTypeOutside = 2,
    TemperatureTypeWater = 3,
    TemperatureTypeMechaDirect = 4,
    TemperatureTypePort = 5,
};

// ---- Class ids ------------------------------------------------------------------------------------
COM_DEFINE_GUID(CLSID_XYDrive, "4CBE5363-2214-40FA-814F-B564C687F28F")
COM_DEFINE_GUID(CLSID_ZDrive, "A2EBE77B-2BA8-4E3E-AD6D-6A587311AF34")
COM_DEFINE_GUID(CLSID_Lamp, "7182E4F3-4C67-4EA6-8AE9-734EF8553611")
COM_DEFINE_GUID(CLSID_Nosepiece, "D4215D13-2C9E-4CA7-93D5-876936D085E3")
COM_DEFINE_GUID(CLSID_FilterBlockCassette, "9900A199-C2EE-4A45-8CFB-26070B881B5A")
COM_DEFINE_GUID(CLSID_Dish, "F037A03E-4F67-487B-90B4-013ED948439E")
COM_DEFINE_GUID(CLSID_Presets, "89CD3529-FAF4-4BD0-AEE8-84304FB23A0D")
COM_DEFINE_GUID(CLSID_FiberIlluminations, "A129E806-1DF1-4FD2-8E0F-0AF3570974D0")
COM_DEFINE_GUID(CLSID_TemperatureController, "DDC62FC0-AFF7-420E-BAE3-4913205F2303")
COM_DEFINE_GUID(CLSID_ErgoController, "1723174F-1F0F-4331-BDB9-72F9E08A3392")

// ---- Base interfaces ------------------------------------------------------------------------------
// Every accessory but the presets has a mount state.
#define ISCOPEACCESSORY_PROPERTIES(P) P(IsMounted, LONG, 0xC9, READONLY)

COM_INTERFACE_ID(IScopeAccessory, "C37B57B5-6C6D-4685-8E2B-F6FB251B873C")
struct IScopeAccessory : _ITevokLink {
    // The slots come right after those of _ITevokLink and before anything a deriving interface
    // adds. In COM the order of virtual functions is part of the contract, so a row added here
    // would shift the slots of every interface derived from this one.
    ISCOPEACCESSORY_PROPERTIES(DEVICE_PROPERTY_SLOTS)

protected:
    // Protected and not virtual: clients can't delete through the interface and must use Release,
    // and no destructor slot enters the function table.
    ~IScopeAccessory() = default;
};

// A position selected by stepping; the position itself is the deriving interface's setting.
#define ICASSETTEACCESSORY_PROPERTIES(P) P(Position, LONG, 0xC5, READWRITE)

// The id stands for this exact layout. A changed method list or order needs a new id, or clients
// built against the old one call the wrong slot.
COM_INTERFACE_ID(ICassetteAccessory, "63CEB5C2-7D23-4886-A5A7-D8BDDB6CF98A")
struct ICassetteAccessory : IScopeAccessory {
    virtual HRESULT Forward() = 0; // "Rotates the cassette clockwise."
    virtual HRESULT Reverse() = 0; // "Rotates the cassette counter-clockwise."
    // Placed after Forward and Reverse, so the Position slots follow theirs; the order matters to
    // compiled clients.
    ICASSETTEACCESSORY_PROPERTIES(DEVICE_PROPERTY_SLOTS)

protected:
    ~ICassetteAccessory() = default;
};

// Dispatch entries are repeated for each interface through the parameter I, so that the member
// pointers are formed for the interface whose table is being built. This level adds the mount
// state to the link entries.
#define TEVOK_SCOPE_ACCESSORY_DISPATCH(I) \
    TEVOK_LINK_DISPATCH(I)                \
    ISCOPEACCESSORY_PROPERTIES(DISP_DEVICE_PROPERTY)
// Builds on the macro above and adds stepping and Position. A table for a cassette interface uses
// this one alone; using both would list the link and mount entries twice.
#define TEVOK_CASSETTE_ACCESSORY_DISPATCH(I)  \
    TEVOK_SCOPE_ACCESSORY_DISPATCH(I)         \
    DISP_METHOD(0xC1, "Forward", &I::Forward) \
    DISP_METHOD(0xC2, "Reverse", &I::Reverse) \
    ICASSETTEACCESSORY_PROPERTIES(DISP_DEVICE_PROPERTY)

// ---- XY stage -------------------------------------------------------------------------------------
#define IXYDRIVE_PROPERTIES(P)          \
    P(XPosition, LONG, 0xCF, READWRITE) \
    P(YPosition, LONG, 0xD1, READWRITE) \
    P(Speed, LONG, 0xD3, READWRITE)     \
    P(NmPerPulse, LONG, 0xD5, READONLY)

// The setting ids go up in twos (0xCF, 0xD1, 0xD3, 0xD5). As each setting is published twice,
// don't take a number in between as free. Ids count per interface: 0xCF is XPosition here but
// ZPosition in the Z drive.
COM_INTERFACE_ID(IXYDrive, "3E663F5C-A580-44C6-A982-F0B3A0C1DCBB")
struct IXYDrive : IScopeAccessory {
    // Takes a target position, at the speed set through Speed beforehand; no speed is passed in
    // the call.
    virtual HRESULT MoveAbsolute(LONG X, LONG Y) = 0;
    // Takes signed offsets from the current position, not a target.
    virtual HRESULT MoveRelative(LONG X, LONG Y) = 0;
    // EnumDirection per axis; -1 leaves the axis alone.
    virtual HRESULT MoveContinuous(LONG X, LONG Y) = 0;
    // Stops X alone; AbortY and AbortXY cover the other axis and both together.
    virtual HRESULT AbortX() = 0;
    virtual HRESULT AbortY() = 0;
    virtual HRESULT AbortXY() = 0;
    // These slots follow the six methods. A new method placed above this line would move them all.
    IXYDRIVE_PROPERTIES(DEVICE_PROPERTY_SLOTS)

protected:
    ~IXYDrive() = default;
};

// ---- Z drive --------------------------------------------------------------------------------------
#define IZDRIVE_PROPERTIES(P)           \
    P(ZPosition, LONG, 0xCF, READWRITE) \
    P(Speed, LONG, 0xD1, READWRITE)     \
    P(Tolerance, LONG, 0xD3, READWRITE) \
    P(NmPerPulse, LONG, 0xD5, READONLY)

// The dispatch ids don't follow the order of declaration: MoveUp is declared fourth but has 0xD6,
// after AbortZ with 0xCC. Late-bound clients depend on the ids, compiled ones on the order, so
// both have to stay.
COM_INTERFACE_ID(IZDrive, "2E40D3AF-28BD-49D4-AB64-2B439FFEC27E")
struct IZDrive : IScopeAccessory {
    // Does the same as writing ZPosition: CZDrive sends one and the same command for both.
    virtual HRESULT MoveAbsolute(LONG Z) = 0;
    virtual HRESULT MoveContinuous(LONG Z) = 0; // EnumDirection
    virtual HRESULT AbortZ() = 0;
    // The direction lies in the method, and the distance is sent on as given. MoveDown is its
    // counterpart.
    virtual HRESULT MoveUp(LONG ZDistance) = 0;
    virtual HRESULT MoveDown(LONG ZDistance) = 0;
    // ResetOrigin comes after the settings, so their slots lie between MoveDown and it.
    IZDRIVE_PROPERTIES(DEVICE_PROPERTY_SLOTS)
    virtual HRESULT ResetOrigin() = 0;

protected:
    ~IZDrive() = default;
};

// ---- Lamp -----------------------------------------------------------------------------------------
#define ILAMP_PROPERTIES(P)            \
    P(IsOn, LONG, 0xCB, READWRITE)     \
    P(Position, LONG, 0xCD, READWRITE) \
    P(PositionAF, LONG, 0x19D, READWRITE)

// The lamp can be switched through On and Off or by writing IsOn, and IsOn is also the way to read
// the state. PositionAF has the id 0x19D, far from the run of the other settings.
COM_INTERFACE_ID(ILamp, "6DDF95AC-CB11-4E7F-958D-76D80063EE4A")
struct ILamp : IScopeAccessory {
    virtual HRESULT On() = 0;
    virtual HRESULT Off() = 0;
    ILAMP_PROPERTIES(DEVICE_PROPERTY_SLOTS)

protected:
    ~ILamp() = default;
};

// ---- Nosepiece, filter block cassette, dish -------------------------------------------------------
#define INOSEPIECE_PROPERTIES(P) P(NosepieceType, LONG, 0xCB, READONLY)

// Position, Forward and Reverse come from the cassette interface. The type is the one addition,
// and clients can't write it.
COM_INTERFACE_ID(INosepiece, "29BE1DE1-F46F-4086-953A-9A0D9F6CF208")
struct INosepiece : ICassetteAccessory {
    INOSEPIECE_PROPERTIES(DEVICE_PROPERTY_SLOTS)

protected:
    ~INosepiece() = default;
};

// Adds no members. Its own id is what lets a client ask for this cassette in particular, since
// Position and the stepping methods look the same on the nosepiece and the dish.
COM_INTERFACE_ID(IFilterBlockCassette, "DD9D872F-6452-4A57-9ADF-CBCB1C604AE3")
struct IFilterBlockCassette : ICassetteAccessory {
protected:
    ~IFilterBlockCassette() = default;
};

#define IDISH_PROPERTIES(P) P(DishType, LONG, 0xCB, READONLY)

// The settings come before the two marker methods here, while in most drives and cassettes above
// they follow the methods; keep that order when adding to it.
COM_INTERFACE_ID(IDish, "447F831C-5164-46AB-AA91-10B1A2308D17")
struct IDish : ICassetteAccessory {
    IDISH_PROPERTIES(DEVICE_PROPERTY_SLOTS)
    // The two marker coordinates of a well (1..4; any other number writes every well).
    virtual HRESULT MemoryMarkerPosition(LONG nDish, LONG nX, LONG nY) = 0;
    // Returns one pair through the two pointers, so it answers for a single well, whereas the
    // write can cover them all.
    virtual HRESULT ReadMarkerPosition(LONG nDish, LONG* pX, LONG* pY) = 0;

protected:
    ~IDish() = default;
};

// ---- Presets --------------------------------------------------------------------------------------
#define IPRESETS_PROPERTIES(P) P(ObservationMode, LONG, 0xCB, READWRITE)

// Derives from _ITevokLink directly and so has no IsMounted. Its dispatch table accordingly starts
// from the link entries and not from the scope accessory macro.
COM_INTERFACE_ID(IPresets, "142DD367-CEAD-4185-BC86-DFF937F92604")
struct IPresets : _ITevokLink {
    // Takes the observation mode by value, one of EnumObservationMode, which starts at 1.
    virtual HRESULT ApplyPresets(LONG ObservationMode) = 0;
    // Stores three values for one observation mode. ReadPresetModes returns the same three in the
    // same order, so what was read can be passed straight back.
    virtual HRESULT SetPresetModes(LONG ObservationMode, LONG FilterBlockPosition, LONG LampOn, LONG ShutterStatus) = 0;
    virtual HRESULT ReadPresetModes(LONG ObservationMode, LONG* pFilterBlockPosition, LONG* pLampOn,
                                    LONG* pShutterStatus) = 0;
    IPRESETS_PROPERTIES(DEVICE_PROPERTY_SLOTS)

protected:
    ~IPresets() = default;
};

// ---- Fibre illumination ---------------------------------------------------------------------------
#define IFIBERILLUMINATIONS_PROPERTIES(P)   \
    P(IsOpened, LONG, 0xCB, READWRITE)      \
    P(IsOn, LONG, 0xCD, READWRITE)          \
    P(IsShutterMode, LONG, 0xCF, READWRITE) \
    P(IsInternalOpened, LONG, 0xD1, READWRITE)

// A cassette with two independent pairs on top: Open and Close next to IsOpened, On and Off next
// to IsOn. The inherited Position and stepping methods take the cassette ids, which is why the new
// methods begin at 0xD2, past the settings.
COM_INTERFACE_ID(IFiberIlluminations, "88289365-D7C6-444A-8269-E6E77EF64ED0")
struct IFiberIlluminations : ICassetteAccessory {
    virtual HRESULT Open() = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT On() = 0;
    virtual HRESULT Off() = 0;
    IFIBERILLUMINATIONS_PROPERTIES(DEVICE_PROPERTY_SLOTS)

protected:
    ~IFiberIlluminations() = default;
};

// ---- Temperature controller -----------------------------------------------------------------------
#define ITEMPERATURECONTROLLER_PROPERTIES(P)             \
    P(IsOn, LONG, 0xCD, READWRITE)                       \
    P(AirConditioningTemperature, LONG, 0xCF, READWRITE) \
    P(HumidifierWaterTemperature, LONG, 0xD1, READWRITE) \
    P(IsFanControl, LONG, 0xD3, READWRITE)               \
    P(ChamberTemperatureA, LONG, 0xD5, READONLY)         \
    P(ChamberTemperatureB, LONG, 0xD7, READONLY)         \
    P(WaterTemperature, LONG, 0xD9, READONLY)            \
    P(OutsideTemperature, LONG, 0xDB, READONLY)          \
    P(MegaDirectTemperature, LONG, 0xDD, READONLY)       \
    P(IsTemperatureStabled, LONG, 0xDF, READONLY)        \
    P(IsTimelapseMode, LONG, 0xE1, READWRITE)            \
    P(AirConditioningInitial, LONG, 0x1CD, READWRITE)    \
    P(HumidifierWaterInitial, LONG, 0x1CF, READWRITE)

// Settings marked READWRITE are targets or modes a client may set; the measured temperatures and
// IsTemperatureStabled can only be read. ReadLog hands back a BSTR, which by COM convention the
// caller frees with SysFreeString.
COM_INTERFACE_ID(ITemperatureController, "BE4EE0A6-9B12-4E81-814C-9D406C9B6E1F")
struct ITemperatureController : IScopeAccessory {
    virtual HRESULT On() = 0;
    virtual HRESULT Off() = 0;
    // FanLow and FanNormal take no argument and have no matching fan speed setting; IsFanControl
    // is a separate one.
    virtual HRESULT FanLow() = 0;
    virtual HRESULT FanNormal() = 0;
    // The two log methods come after this block, so a new row would shift them as well as the
    // slots of later rows.
    ITEMPERATURECONTROLLER_PROPERTIES(DEVICE_PROPERTY_SLOTS)
    virtual HRESULT ReadLogCount(LONG* pCount) = 0;
    // Type is an EnumTemperatureType.
    virtual HRESULT ReadLog(LONG Type, LONG LogNumber, BSTR* pLog) = 0;

protected:
    ~ITemperatureController() = default;
};

// ---- Ergonomic controller -------------------------------------------------------------------------
#define IERGOCONTROLLER_PROPERTIES(P)           \
    P(IsEnabled, LONG, 0xCD, READWRITE)         \
    P(IsCapturingTrigger, LONG, 0xCF, READONLY) \
    P(IsMemorizeTrigger, LONG, 0xD1, READONLY)

// Enabled and Disabled are methods that act, despite their names; the state is read from
// IsEnabled, which can also be written. The two triggers are read-only.
COM_INTERFACE_ID(IErgoController, "2BDAC79A-9051-4D92-B462-D1586F8907D8")
struct IErgoController : IScopeAccessory {
    virtual HRESULT Enabled() = 0;
    virtual HRESULT Disabled() = 0;
    IERGOCONTROLLER_PROPERTIES(DEVICE_PROPERTY_SLOTS)

protected:
    ~IErgoController() = default;
};

// Smart pointer types for the two base interfaces and the ten accessories. They keep the reference
// count themselves, which suits interfaces whose protected destructors rule out delete. A new
// interface needs a line here and a dispatch table below.
COM_SMARTPTR_TYPEDEF(IScopeAccessory);
COM_SMARTPTR_TYPEDEF(ICassetteAccessory);
COM_SMARTPTR_TYPEDEF(IXYDrive);
COM_SMARTPTR_TYPEDEF(IZDrive);
COM_SMARTPTR_TYPEDEF(ILamp);
COM_SMARTPTR_TYPEDEF(INosepiece);
COM_SMARTPTR_TYPEDEF(IFilterBlockCassette);
COM_SMARTPTR_TYPEDEF(IDish);
COM_SMARTPTR_TYPEDEF(IPresets);
COM_SMARTPTR_TYPEDEF(IFiberIlluminations);
COM_SMARTPTR_TYPEDEF(ITemperatureController);
COM_SMARTPTR_TYPEDEF(IErgoController);

// ---- Dispatch tables ------------------------------------------------------------------------------
BEGIN_DISPATCH_MAP(IScopeAccessory)
TEVOK_SCOPE_ACCESSORY_DISPATCH(IScopeAccessory)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(ICassetteAccessory)
TEVOK_CASSETTE_ACCESSORY_DISPATCH(ICassetteAccessory)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IXYDrive)
TEVOK_SCOPE_ACCESSORY_DISPATCH(IXYDrive)
DISP_METHOD(0xCA, "MoveAbsolute", &IXYDrive::MoveAbsolute)
DISP_METHOD(0xCB, "MoveRelative", &IXYDrive::MoveRelative)
DISP_METHOD(0xCC, "MoveContinuous", &IXYDrive::MoveContinuous)
DISP_METHOD(0xD6, "AbortX", &IXYDrive::AbortX)
DISP_METHOD(0xD7, "AbortY", &IXYDrive::AbortY)
DISP_METHOD(0xD8, "AbortXY", &IXYDrive::AbortXY)
IXYDRIVE_PROPERTIES(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IZDrive)
TEVOK_SCOPE_ACCESSORY_DISPATCH(IZDrive)
DISP_METHOD(0xCA, "MoveAbsolute", &IZDrive::MoveAbsolute)
DISP_METHOD(0xCB, "MoveContinuous", &IZDrive::MoveContinuous)
DISP_METHOD(0xCC, "AbortZ", &IZDrive::AbortZ)
DISP_METHOD(0xD6, "MoveUp", &IZDrive::MoveUp)
DISP_METHOD(0xD7, "MoveDown", &IZDrive::MoveDown)
DISP_METHOD(0xD8, "ResetOrigin", &IZDrive::ResetOrigin)
IZDRIVE_PROPERTIES(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(ILamp)
TEVOK_SCOPE_ACCESSORY_DISPATCH(ILamp)
DISP_METHOD(0xC6, "On", &ILamp::On)
DISP_METHOD(0xC7, "Off", &ILamp::Off)
ILAMP_PROPERTIES(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(INosepiece)
TEVOK_CASSETTE_ACCESSORY_DISPATCH(INosepiece)
INOSEPIECE_PROPERTIES(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IFilterBlockCassette)
TEVOK_CASSETTE_ACCESSORY_DISPATCH(IFilterBlockCassette)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IDish)
TEVOK_CASSETTE_ACCESSORY_DISPATCH(IDish)
IDISH_PROPERTIES(DISP_DEVICE_PROPERTY)
DISP_METHOD(0xCC, "MemoryMarkerPosition", &IDish::MemoryMarkerPosition)
DISP_METHOD(0xCD, "ReadMarkerPosition", &IDish::ReadMarkerPosition)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IPresets)
TEVOK_LINK_DISPATCH(IPresets)
DISP_METHOD(0xC6, "ApplyPresets", &IPresets::ApplyPresets)
DISP_METHOD(0xC7, "SetPresetModes", &IPresets::SetPresetModes)
DISP_METHOD(0xC8, "ReadPresetModes", &IPresets::ReadPresetModes)
IPRESETS_PROPERTIES(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IFiberIlluminations)
TEVOK_CASSETTE_ACCESSORY_DISPATCH(IFiberIlluminations)
DISP_METHOD(0xD2, "Open", &IFiberIlluminations::Open)
DISP_METHOD(0xD3, "Close", &IFiberIlluminations::Close)
DISP_METHOD(0xD4, "On", &IFiberIlluminations::On)
DISP_METHOD(0xD5, "Off", &IFiberIlluminations::Off)
IFIBERILLUMINATIONS_PROPERTIES(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(ITemperatureController)
TEVOK_SCOPE_ACCESSORY_DISPATCH(ITemperatureController)
DISP_METHOD(0xC4, "On", &ITemperatureController::On)
DISP_METHOD(0xC5, "Off", &ITemperatureController::Off)
DISP_METHOD(0xC6, "FanLow", &ITemperatureController::FanLow)
DISP_METHOD(0xC7, "FanNormal", &ITemperatureController::FanNormal)
ITEMPERATURECONTROLLER_PROPERTIES(DISP_DEVICE_PROPERTY)
DISP_METHOD(0xE2, "ReadLogCount", &ITemperatureController::ReadLogCount)
DISP_METHOD(0xE3, "ReadLog", &ITemperatureController::ReadLog)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IErgoController)
TEVOK_SCOPE_ACCESSORY_DISPATCH(IErgoController)
DISP_METHOD(0xCA, "Enabled", &IErgoController::Enabled)
DISP_METHOD(0xCB, "Disabled", &IErgoController::Disabled)
IERGOCONTROLLER_PROPERTIES(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()
