/*
 * Supplies the constant data from which the parameter members are built. An accessory's
 * constructor pairs a descriptor with an item table or a range, as CDish and CErgoController do.
 * The flags in the descriptor decide whether a read or write is passed to the accessory or stays
 * with the held value. Nothing here changes at run time; current values live in the members.
 * Including the header also gives these const objects external linkage, which namespace-scope
 * constants would otherwise lack.
 */
#include "AccessoryTables.h"

namespace tevokmic::tables {

namespace {
// Every member: no units, no format, offset 0, scale 1, no help text.
constexpr ZelParamDescriptor Member(const char* name, LONG dispid, DWORD flags)
{
    // The fields are filled by position, so their order must match ZelParamDescriptor. Being
    // constexpr with constant arguments, the call lets the descriptors be initialised before any
    // dynamic initialiser in another source file runs.
    return ZelParamDescriptor{name, nullptr, 0.0, 1.0, nullptr, dispid, flags, ""};
}
// Two bits make up this word: 0x10000 routes reads and 0x8000 routes writes, together 0x18000.
constexpr DWORD kViaOwner = 0x18000; // reads and writes through the hidden property
// 0x10000 routes reads as above, and 0x10 replaces the write bit. The accessory can still change
// the held value itself, as CErgoController does for its triggers.
constexpr DWORD kReadOnly = 0x10010; // reads through the hidden property, refuses writes
// Without the read bit, a value read through the parameter is only as fresh as the last HoldValue
// or ChangeValue on that member.
constexpr DWORD kPutViaOwner = 0x8000; // writes through the hidden property, reads the held value
} // namespace

// ---- Stand ----------------------------------------------------------------------------------------
const ZelParamDescriptor kStandIsGlassHeater = Member("IsGlassHeater", 0xCB, kViaOwner);
// Dispatch ids need to be unique only within one accessory: 0xD1 is this cover here, YPosition on
// the XY stage and Speed on the Z drive.
const ZelParamDescriptor kStandIsChamberCoverOpened = Member("IsChamberCoverOpened", 0xD1, kReadOnly);
const ZelParamDescriptor kStandIsFilterCoverOpened = Member("IsFilterCoverOpened", 0xD3, kReadOnly);
const ZelParamDescriptor kStandErrorInfo = Member("ErrorInfo", 0xD5, kReadOnly);
const ZelParamDescriptor kStandIsTimelapseMode = Member("IsTimelapseMode", 0x1B7, kViaOwner);
const ZelParamDescriptor kStandRepositionCount = Member("RepositionCount", 0x6F1, kViaOwner);
// The header declares these arrays without a size, so the entry with the null label is the only
// end mark and must stay last. Its value repeats a real entry: here 1, so the heater member starts
// as On, not as Status Unknown.
const ZelItemTableEntry kStandGlassHeaterItems[] = {{-1, "Status Unknown"}, {0, "Off"}, {1, "On"}, {1, nullptr}};
const ZelItemTableEntry kStandCoverItems[] = {
    {-1, "Status Unknown"}, {0, "Cover Closed"}, {1, "Cover Opened"}, {-1, nullptr}};
const ZelItemTableEntry kStandErrorInfoItems[] = {{-1, "Status Unknown"},
                                                  {0, "None"},
                                                  {1, "Communication Error"},
                                                  {2, "TemperatureUnit Error"},
                                                  {3, "Initialize Error"},
                                                  {4, "OutsideTemp Warning"},
                                                  {0, nullptr}};
const ZelItemTableEntry kStandTimelapseItems[] = {
    {-1, "Status Unknown"}, {0, "Normal"}, {1, "Timelapse"}, {0, nullptr}};
// The numbers are initial value, minimum, maximum and step: the count starts at its maximum, 10,
// and may go down to 1.
const Range kStandRepositionRange{10, 1, 10, 1};

// ---- XY stage -------------------------------------------------------------------------------------
const ZelParamDescriptor kXYIsMounted = Member("IsMounted", 0xC9, kReadOnly);
const ZelParamDescriptor kXYXPosition = Member("XPosition", 0xCF, kViaOwner);
const ZelParamDescriptor kXYYPosition = Member("YPosition", 0xD1, kViaOwner);
const ZelParamDescriptor kXYSpeed = Member("Speed", 0xD3, kViaOwner);
const ZelParamDescriptor kXYNmPerPulse = Member("NmPerPulse", 0xD5, kReadOnly);
// CDish and CErgoController use this table too. The closing -1 starts them as unknown, the same
// state their AfterLink restores.
const ZelItemTableEntry kMountedItems[] = {
    {-1, "Status Unknown"}, {0, "Device not available"}, {1, "Device mounted"}, {-1, nullptr}};
const ZelItemTableEntry kXYSpeedItems[] = {{-1, "Status Unknown"}, {1, "XYSpeed1"}, {2, "XYSpeed2"}, {3, "XYSpeed3"},
                                           {4, "XYSpeed4"},        {5, "XYSpeed5"}, {6, "XYSpeed6"}, {7, "XYSpeed7"},
                                           {8, "XYSpeed8"},        {9, "XYSpeed9"}, {7, nullptr}};
// The start value is the middle of the span, 6290 / 2 = 3145. ReadAxisLimits can replace a
// position member's limits from a controller reply, so these need not be the limits in force.
const Range kXYPositionRange{3145, 0, 6290, 1};
const Range kXYNmPerPulseRange{954, 1, 9999, 1};

// ---- Z drive --------------------------------------------------------------------------------------
const ZelParamDescriptor kZIsMounted = Member("IsMounted", 0xC9, kReadOnly);
const ZelParamDescriptor kZZPosition = Member("ZPosition", 0xCF, kViaOwner);
// 0x58000 is kViaOwner plus a further bit, 0x40000, which would be lost if the named constant were
// used instead.
const ZelParamDescriptor kZSpeed = Member("Speed", 0xD1, 0x58000);
const ZelParamDescriptor kZTolerance = Member("Tolerance", 0xD3, kViaOwner);
const ZelParamDescriptor kZNmPerPulse = Member("NmPerPulse", 0xD5, kReadOnly);
// A higher code is a slower drive: code n means 2.75 - 0.25 * n mm/sec, so 1 gives 2.5 and 9 gives
// 0.50. The start value 8 is 0.75 mm/sec.
const ZelItemTableEntry kZSpeedItems[] = {{-1, "Status Unknown"}, {1, "2.5 mm/sec"},  {2, "2.25 mm/sec"},
                                          {3, "2.00 mm/sec"},     {4, "1.75 mm/sec"}, {5, "1.50 mm/sec"},
                                          {6, "1.25 mm/sec"},     {7, "1.00 mm/sec"}, {8, "0.75 mm/sec"},
                                          {9, "0.50 mm/sec"},     {8, nullptr}};
// Codes 0 to 8 count steps of 0.05 um, so 6 is 0.30 um. Code 9 breaks the series and turns the
// control off; it must not be computed as 0.45 um.
const ZelItemTableEntry kZToleranceItems[] = {{-1, "Status Unknown"},
                                              {0, "0.00 um"},
                                              {1, "0.05 um"},
                                              {2, "0.10 um"},
                                              {3, "0.15 um"},
                                              {4, "0.20 um"},
                                              {5, "0.25 um"},
                                              {6, "0.30 um"},
                                              {7, "0.35 um"},
                                              {8, "0.40 um"},
                                              {9, "No Tolerance Control"},
                                              {0, nullptr}};
// The span is lopsided: 10000 below the start value 0 but only 1000 above it, so code handling
// positions must keep the sign.
const Range kZPositionRange{0, -10000, 1000, 1};
const Range kZNmPerPulseRange{50, 1, 9999, 1};

// ---- Lamp -----------------------------------------------------------------------------------------
const ZelParamDescriptor kLampIsMounted = Member("IsMounted", 0xC9, kReadOnly);
const ZelParamDescriptor kLampIsOn = Member("IsOn", 0xCB, kViaOwner);
const ZelParamDescriptor kLampPosition = Member("Position", 0xCD, kViaOwner);
const ZelParamDescriptor kLampPositionAF = Member("PositionAF", 0x19D, kViaOwner);
// The labels equal those of kMountedItems, but the closing 1 starts the lamp as mounted. Merging
// the two tables would change that start state.
const ZelItemTableEntry kLampMountedItems[] = {
    {-1, "Status Unknown"}, {0, "Device not available"}, {1, "Device mounted"}, {1, nullptr}};
const ZelItemTableEntry kLampIsOnItems[] = {{-1, "Status Unknown"}, {0, "Off"}, {1, "On"}, {-1, nullptr}};
const Range kLampPositionRange{255, 0, 255, 1};
const Range kLampPositionAFRange{150, 0, 255, 1};

// ---- Nosepiece, filter block cassette, dish -------------------------------------------------------
const ZelParamDescriptor kCassettePosition = Member("Position", 0xC5, kViaOwner);
const ZelParamDescriptor kCassetteIsMounted = Member("IsMounted", 0xC9, kReadOnly);
const ZelParamDescriptor kNosepieceType = Member("NosepieceType", 0xCB, kReadOnly);
const ZelParamDescriptor kDishType = Member("DishType", 0xCB, kReadOnly);
const ZelItemTableEntry kNosepieceTypeItems[] = {
    {-1, "Status Unknown"}, {0, "Normal Nosepiece"}, {1, "Low Magnification Nosepiece"}, {0, nullptr}};
// Until the controller has answered once, CDish::FetchDishType falls back on the start value 0,
// Single Dish. These values must not be compared with the raw reply digit, which runs the other
// way.
const ZelItemTableEntry kDishTypeItems[] = {
    {-1, "Status Unknown"}, {0, "Single Dish"}, {1, "Four Ream Dish"}, {0, nullptr}};
const Range kThreePositionRange{1, 1, 3, 1};
const Range kDishPositionRange{1, 1, 5, 1};

// ---- Presets --------------------------------------------------------------------------------------
const ZelParamDescriptor kPresetsObservationMode = Member("ObservationMode", 0xCB, 0x158000);
// There is no entry for 0; the modes count from 1, and the member starts at 1, Ph.
const ZelItemTableEntry kObservationModeItems[] = {{-1, "Unknown"}, {1, "Ph"}, {2, "FL1"}, {3, "Fl2"}, {1, nullptr}};

// ---- Fibre illumination ---------------------------------------------------------------------------
const ZelParamDescriptor kFiberPosition = Member("Position", 0xC5, kViaOwner);
const ZelParamDescriptor kFiberIsMounted = Member("IsMounted", 0xC9, kReadOnly);
const ZelParamDescriptor kFiberIsOpened = Member("IsOpened", 0xCB, kViaOwner);
const ZelParamDescriptor kFiberIsOn = Member("IsOn", 0xCD, kViaOwner);
const ZelParamDescriptor kFiberIsShutterMode = Member("IsShutterMode", 0xCF, kViaOwner);
const ZelParamDescriptor kFiberIsInternalOpened = Member("IsInternalOpened", 0xD1, kViaOwner);
const ZelItemTableEntry kFiberIsOpenedItems[] = {{-1, "Status Unknown"}, {0, "Closed"}, {1, "Opened"}, {1, nullptr}};
const ZelItemTableEntry kFiberIsOnItems[] = {{-1, "Status Unknown"}, {0, "Off"}, {1, "On"}, {1, nullptr}};
const ZelItemTableEntry kFiberShutterModeItems[] = {
    {-1, "Status Unknown"}, {0, "Normal"}, {1, "Interlock"}, {0, nullptr}};
// Unlike kFiberIsOpenedItems, which has the same labels, this table ends in 0, so its member
// starts as Closed.
const ZelItemTableEntry kFiberInternalItems[] = {{-1, "Status Unknown"}, {0, "Closed"}, {1, "Opened"}, {0, nullptr}};
const Range kFiberPositionRange{6, 1, 6, 1};

// ---- Temperature controller -----------------------------------------------------------------------
const ZelParamDescriptor kTempIsMounted = Member("IsMounted", 0xC9, kReadOnly);
const ZelParamDescriptor kTempIsOn = Member("IsOn", 0xCD, kPutViaOwner);
const ZelParamDescriptor kTempAirConditioningTemperature = Member("AirConditioningTemperature", 0xCF, kViaOwner);
const ZelParamDescriptor kTempHumidifierWaterTemperature = Member("HumidifierWaterTemperature", 0xD1, kViaOwner);
const ZelParamDescriptor kTempIsFanControl = Member("IsFanControl", 0xD3, kViaOwner);
const ZelParamDescriptor kTempChamberTemperatureA = Member("ChamberTemperatureA", 0xD5, kReadOnly);
const ZelParamDescriptor kTempChamberTemperatureB = Member("ChamberTemperatureB", 0xD7, kReadOnly);
const ZelParamDescriptor kTempWaterTemperature = Member("WaterTemperature", 0xD9, kReadOnly);
const ZelParamDescriptor kTempOutsideTemperature = Member("OutsideTemperature", 0xDB, kReadOnly);
const ZelParamDescriptor kTempMegaDirectTemperature = Member("MegaDirectTemperature", 0xDD, kReadOnly);
const ZelParamDescriptor kTempIsTemperatureStabled = Member("IsTemperatureStabled", 0xDF, kReadOnly);
const ZelParamDescriptor kTempIsTimelapseMode = Member("IsTimelapseMode", 0xE1, kViaOwner);
const ZelParamDescriptor kTempAirConditioningInitial = Member("AirConditioningInitial", 0x1CD, kViaOwner);
const ZelParamDescriptor kTempHumidifierWaterInitial = Member("HumidifierWaterInitial", 0x1CF, kViaOwner);
const ZelItemTableEntry kTempIsOnItems[] = {{-1, "Status Unknown"}, {0, "Off"}, {1, "On"}, {-1, nullptr}};
// The fan has no code for off: 0 is absent, and the start value 2 is Normal.
const ZelItemTableEntry kFanItems[] = {{-1, "Status Unknown"}, {1, "Low"}, {2, "Normal"}, {2, nullptr}};
const ZelItemTableEntry kStabledItems[] = {
    {-1, "Status Unknown"}, {0, "Temperature Unstabled"}, {1, "Temperature Stabled"}, {0, nullptr}};
const ZelItemTableEntry kTempTimelapseItems[] = {
    {-1, "Status Unknown"}, {0, "Normal Mode"}, {1, "Timelapse Mode"}, {0, nullptr}};
const Range kAirRange{370, 50, 400, 1};
const Range kWaterRange{380, 50, 500, 1};
// The measured temperatures share the span 0 to 999, wider than the settings above, which begin at
// 50 and end at 400 or 500.
const Range kChamberARange{370, 0, 999, 1};
const Range kChamberBRange{360, 0, 999, 1};
const Range kWaterTemperatureRange{380, 0, 999, 1};
const Range kOutsideRange{260, 0, 999, 1};
const Range kMegaDirectRange{360, 0, 999, 1};

// ---- Ergonomic controller -------------------------------------------------------------------------
const ZelParamDescriptor kErgoIsMounted = Member("IsMounted", 0xC9, kReadOnly);
const ZelParamDescriptor kErgoIsEnabled = Member("IsEnabled", 0xCD, kPutViaOwner);
const ZelParamDescriptor kErgoIsCapturingTrigger = Member("IsCapturingTrigger", 0xCF, kReadOnly);
const ZelParamDescriptor kErgoIsMemorizeTrigger = Member("IsMemorizeTrigger", 0xD1, kReadOnly);
// Here 1 means enabled. CErgoController inverts the value on its way to and from the controller.
const ZelItemTableEntry kErgoEnabledItems[] = {{-1, "Status Unknown"}, {0, "Disabled"}, {1, "Enabled"}, {1, nullptr}};
// Starting at 0 means that the first status line carrying a 1 counts as a change and fires an
// event.
const ZelItemTableEntry kTriggerItems[] = {
    {-1, "Status Unknown"}, {0, "Trigger Not Fire"}, {1, "Trigger Fire"}, {0, nullptr}};

} // namespace tevokmic::tables
