// The microscope server TevokMic as its clients include it, part three: the stand `Orlan2s`, the
// one object the main program creates, which hands out the accessories and sends the stand-level
// commands.
#pragma once

#include "tevokmic/TevokMicAccessories.h"

// Controllers of the stand's commands.
enum EnumController {
    TevokMicController = 0,
    TevokMicController1 = 1,
    TevokMicController2 = 2,
    CO2Mixture = 3,
    ErgoController = 4,
};

// Mask bits of BatchControl and InitialControl.
enum EnumBatchControl {
    // Each of the eleven bits from 1 to 1024 selects one part of the stand, and the named sums
    // below are plain additions of them. A new bit has to be a power of two that is still free, or
    // it would overlap with these sums.
    BatchControlX = 1,
    BatchControlY = 2,
    BatchControlZ = 4,
    BatchControlNosepiece = 8,
    BatchControlFilter = 16,
    BatchControlLamp = 32,
    BatchControlShutter = 64,
    BatchControlND = 128,
    BatchControlTemperatureFan = 256,
    BatchControlDish = 512,
    BatchControlRepositioning = 1024,
    // The three drive bits together, 1 + 2 + 4.
    BatchControlXYZ = 7,
    // 4 + 8 + 16, which is Z, nosepiece and filter without X and Y.
    BatchControlInitialFourReam = 28,
    // 7 + 8 + 16, so X, Y, Z, nosepiece and filter. The dish is not in it, although InitialControl
    // has a Dish argument; its bit 512 has to be added separately.
    BatchControlInitial = 31,
    // 1024 + 32 + 16 + 8 + 2 + 1: repositioning, lamp, filter, nosepiece, Y and X, with Z left
    // out. The next value adds the Z bit, 1083 + 4 = 1087.
    BatchControlNavPh = 1083,
    BatchControlTlsPh = 1087,
    // The value 1083 from above plus the ND bit, 1083 + 128 = 1211; with Z added it becomes 1215
    // in the next line.
    BatchControlNavFl = 1211,
    BatchControlTlsFl = 1215,
    // The eleven bits add up to 2047, and this is 2047 - 64: everything except the shutter, for
    // which BatchControl has no argument either.
    BatchControlAll = 1983,
};

// One row per property with its name, type, number and access. The list is expanded twice, for the
// interface's methods and for the dispatch map, so a row added here reaches both. Reordering the
// rows moves the methods in the interface's table and breaks clients already built against it.
#define IORLAN2S_PROPERTIES(P)                    \
    P(IsGlassHeater, LONG, 0xCB, READWRITE)       \
    P(IsChamberCoverOpened, LONG, 0xD1, READONLY) \
    P(IsFilterCoverOpened, LONG, 0xD3, READONLY)  \
    P(ErrorInfo, LONG, 0xD5, READONLY)            \
    P(IsTimelapseMode, LONG, 0x1B7, READWRITE)    \
    P(RepositionCount, LONG, 0x6F1, READWRITE)

// Clients call through the method table, so the order and signatures of the methods below belong
// to this interface id. A method inserted in the middle shifts the ones after it for a client
// built earlier.
COM_INTERFACE_ID(IOrlan2s, "DF98D7F3-3226-49F8-A5E4-DE51782E4B4C")
struct IOrlan2s : ITevokClient {
    // Hands out the port as the wider IOrlan2sDevice, while the inherited get__Device speaks of
    // the same kind of object as ITevokDevice. The two have separate dispatch ids, 0x64 and 4.
    virtual HRESULT get_Device(IOrlan2sDevice** pVal) = 0;
    virtual HRESULT put_Device(IOrlan2sDevice* newVal) = 0;
    // The port list can be read but not replaced, so it has no put method, unlike the accessories
    // that follow.
    virtual HRESULT get_Devices(IOrlan2sDevices** pVal) = 0;
    virtual HRESULT get_Nosepiece(INosepiece** pVal) = 0;
    virtual HRESULT put_Nosepiece(INosepiece* newVal) = 0;
    virtual HRESULT get_Dish(IDish** pVal) = 0;
    virtual HRESULT put_Dish(IDish* newVal) = 0;
    virtual HRESULT get_FilterBlockCassette(IFilterBlockCassette** pVal) = 0;
    virtual HRESULT put_FilterBlockCassette(IFilterBlockCassette* newVal) = 0;
    virtual HRESULT get_ZDrive(IZDrive** pVal) = 0;
    virtual HRESULT put_ZDrive(IZDrive* newVal) = 0;
    virtual HRESULT get_XYDrive(IXYDrive** pVal) = 0;
    virtual HRESULT put_XYDrive(IXYDrive* newVal) = 0;
    virtual HRESULT get_Lamp(ILamp** pVal) = 0;
    virtual HRESULT put_Lamp(ILamp* newVal) = 0;
    // Controller: EnumController.
    virtual HRESULT EnableBuzzer(LONG Controller) = 0;
    // Controller is passed as LONG and not as EnumController in all these methods, because the
    // dispatch tables do not carry enumerations and automation callers must reach them too.
    virtual HRESULT DisableBuzzer(LONG Controller) = 0;
    virtual HRESULT ReadVersion(LONG Controller, BSTR* pVal) = 0;
    virtual HRESULT IsBuzzerEnabled(LONG Controller, LONG* pVal) = 0;
    virtual HRESULT ResetFirmwareLog(LONG Controller) = 0;
    virtual HRESULT ReadFirmwareLog(LONG Controller, LONG LogNumber, BSTR* pVal) = 0;
    virtual HRESULT IsControllerEnabled(LONG Controller, LONG* pVal) = 0;
    virtual HRESULT get_Presets(IPresets** pVal) = 0;
    virtual HRESULT put_Presets(IPresets* newVal) = 0;
    virtual HRESULT SendData(BSTR strCommand) = 0;
    virtual HRESULT GetData(BSTR strCommand, BSTR* pVal) = 0;
    virtual HRESULT get_FiberIlluminations(IFiberIlluminations** pVal) = 0;
    virtual HRESULT put_FiberIlluminations(IFiberIlluminations* newVal) = 0;
    virtual HRESULT get_TemperatureController(ITemperatureController** pVal) = 0;
    virtual HRESULT put_TemperatureController(ITemperatureController* newVal) = 0;
    virtual HRESULT get_ErgoController(IErgoController** pVal) = 0;
    virtual HRESULT put_ErgoController(IErgoController* newVal) = 0;
    virtual HRESULT GlassHeaterOn() = 0;
    virtual HRESULT GlassHeaterOff() = 0;
    // Mask: EnumBatchControl bits; Fan: EnumFanSpeed.
    virtual HRESULT BatchControl(LONG Mask, LONG X, LONG Y, LONG Z, LONG Nosepiece, LONG Filter, LONG Lamp, LONG ND,
                                 LONG Fan, LONG Dish) = 0;
    // Takes the same mask bits as BatchControl but has no arguments for lamp, ND and fan, so those
    // bits have no value to go with them here.
    virtual HRESULT InitialControl(LONG Mask, LONG X, LONG Y, LONG Z, LONG Nosepiece, LONG Filter, LONG Dish) = 0;
    virtual HRESULT AdjustClock() = 0;
    // Nine results in three groups, Ph, Fl1 and Fl2, each in the order low, middle, high.
    // MemorizeInitialValue takes its nine values in the same order, so what was read can be passed
    // back position by position.
    virtual HRESULT ReadInitialValue(LONG* PhLow, LONG* PhMiddle, LONG* PhHigh, LONG* Fl1Low, LONG* Fl1Middle,
                                     LONG* Fl1High, LONG* Fl2Low, LONG* Fl2Middle, LONG* Fl2High) = 0;
    virtual HRESULT MemorizeInitialValue(LONG PhLow, LONG PhMiddle, LONG PhHigh, LONG Fl1Low, LONG Fl1Middle,
                                         LONG Fl1High, LONG Fl2Low, LONG Fl2Middle, LONG Fl2High) = 0;
    virtual HRESULT Repositioning() = 0;
    virtual HRESULT MemoryEEPRom() = 0;
    virtual HRESULT ReadCheckSum(LONG Controller, BSTR* pVal) = 0;
    virtual HRESULT StartCapture() = 0;
    // The property methods come last in the method table, behind StartCapture.
    IORLAN2S_PROPERTIES(DEVICE_PROPERTY_SLOTS)

protected:
    // Protected and not virtual: a client cannot delete the object through the interface and has
    // to use Release, and no destructor slot gets into the method table.
    ~IOrlan2s() = default;
};

COM_SMARTPTR_TYPEDEF(IOrlan2s);

// Ids 3 and 4 come from the link, and the stand's own members run from 0x64 to 0x83 before the
// property rows. A get and its put share one id, such as 0x66 for Nosepiece. Scripts may have
// bound to these numbers, so they must not be reassigned.
BEGIN_DISPATCH_MAP(IOrlan2s)
TEVOK_LINK_DISPATCH(IOrlan2s)
DISP_PROPGET(0x64, "Device", &IOrlan2s::get_Device)
DISP_PROPPUTREF(0x64, "Device", &IOrlan2s::put_Device)
DISP_PROPGET(0x65, "Devices", &IOrlan2s::get_Devices)
DISP_PROPGET(0x66, "Nosepiece", &IOrlan2s::get_Nosepiece)
DISP_PROPPUTREF(0x66, "Nosepiece", &IOrlan2s::put_Nosepiece)
DISP_PROPGET(0x67, "Dish", &IOrlan2s::get_Dish)
DISP_PROPPUTREF(0x67, "Dish", &IOrlan2s::put_Dish)
DISP_PROPGET(0x68, "FilterBlockCassette", &IOrlan2s::get_FilterBlockCassette)
DISP_PROPPUTREF(0x68, "FilterBlockCassette", &IOrlan2s::put_FilterBlockCassette)
DISP_PROPGET(0x69, "ZDrive", &IOrlan2s::get_ZDrive)
DISP_PROPPUTREF(0x69, "ZDrive", &IOrlan2s::put_ZDrive)
DISP_PROPGET(0x6A, "XYDrive", &IOrlan2s::get_XYDrive)
DISP_PROPPUTREF(0x6A, "XYDrive", &IOrlan2s::put_XYDrive)
DISP_PROPGET(0x6B, "Lamp", &IOrlan2s::get_Lamp)
DISP_PROPPUTREF(0x6B, "Lamp", &IOrlan2s::put_Lamp)
DISP_METHOD(0x6C, "EnableBuzzer", &IOrlan2s::EnableBuzzer)
DISP_METHOD(0x6D, "DisableBuzzer", &IOrlan2s::DisableBuzzer)
DISP_METHOD(0x6E, "ReadVersion", &IOrlan2s::ReadVersion)
DISP_METHOD(0x6F, "IsBuzzerEnabled", &IOrlan2s::IsBuzzerEnabled)
DISP_METHOD(0x70, "ResetFirmwareLog", &IOrlan2s::ResetFirmwareLog)
DISP_METHOD(0x71, "ReadFirmwareLog", &IOrlan2s::ReadFirmwareLog)
DISP_METHOD(0x72, "IsControllerEnabled", &IOrlan2s::IsControllerEnabled)
DISP_PROPGET(0x73, "Presets", &IOrlan2s::get_Presets)
DISP_PROPPUTREF(0x73, "Presets", &IOrlan2s::put_Presets)
DISP_METHOD(0x74, "SendData", &IOrlan2s::SendData)
DISP_METHOD(0x75, "GetData", &IOrlan2s::GetData)
DISP_PROPGET(0x76, "FiberIlluminations", &IOrlan2s::get_FiberIlluminations)
DISP_PROPPUTREF(0x76, "FiberIlluminations", &IOrlan2s::put_FiberIlluminations)
DISP_PROPGET(0x77, "TemperatureController", &IOrlan2s::get_TemperatureController)
DISP_PROPPUTREF(0x77, "TemperatureController", &IOrlan2s::put_TemperatureController)
DISP_PROPGET(0x78, "ErgoController", &IOrlan2s::get_ErgoController)
DISP_PROPPUTREF(0x78, "ErgoController", &IOrlan2s::put_ErgoController)
DISP_METHOD(0x79, "GlassHeaterOn", &IOrlan2s::GlassHeaterOn)
DISP_METHOD(0x7A, "GlassHeaterOff", &IOrlan2s::GlassHeaterOff)
DISP_METHOD(0x7B, "BatchControl", &IOrlan2s::BatchControl)
DISP_METHOD(0x7C, "InitialControl", &IOrlan2s::InitialControl)
DISP_METHOD(0x7D, "AdjustClock", &IOrlan2s::AdjustClock)
DISP_METHOD(0x7E, "ReadInitialValue", &IOrlan2s::ReadInitialValue)
DISP_METHOD(0x7F, "MemorizeInitialValue", &IOrlan2s::MemorizeInitialValue)
DISP_METHOD(0x80, "Repositioning", &IOrlan2s::Repositioning)
DISP_METHOD(0x81, "MemoryEEPRom", &IOrlan2s::MemoryEEPRom)
DISP_METHOD(0x82, "ReadCheckSum", &IOrlan2s::ReadCheckSum)
DISP_METHOD(0x83, "StartCapture", &IOrlan2s::StartCapture)
IORLAN2S_PROPERTIES(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()
