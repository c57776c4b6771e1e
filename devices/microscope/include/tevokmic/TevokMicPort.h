// The microscope server TevokMic as its clients include it, part one: the type library, the
// controller port (`ITevokPort`, `ITevokDevice`, `IOrlan2sDevice`), the port list
// (`IOrlan2sDevices`), their event interfaces, the link and client bases of the stand and its
// accessories, and the enumerations they share.
#pragma once

#include "com/AtlDispatch.h"
#include "com/AtlWrappers.h"
#include "com/ComPtr.h"

COM_DEFINE_GUID(LIBID_TevokMicLib, "AD3D6D17-E05F-489A-8FF9-91D6D2141781")
COM_DEFINE_GUID(CLSID_Orlan2s, "904864E7-9FFE-4EA0-8834-C012D586AF4B")
COM_DEFINE_GUID(CLSID_Orlan2sDevices, "695CE44C-09F6-4608-888B-8C702F5CF395")
COM_DEFINE_GUID(CLSID_Orlan2sDevice, "D1F2DDBC-2513-4002-BD41-4CFBDDBEBA65")

// The camera server's interface header carries the same enumeration; whichever comes first
// defines it.
#ifndef TEVOK_ENUM_STATUS_DEFINED
#define TEVOK_ENUM_STATUS_DEFINED
// 32 bits as on the interface, so that any value a client passes is one of the type's values.
enum EnumStatus : int {
    StatusUnknown = -1,
    StatusFalse = 0,
    StatusTrue = 1,
};
#endif

// The `ErrorInfo` values of the status lines "DEVICE VALUE: ORLAN2S ERRORINFO %d".
enum EnumErrorInfo {
    ErrorInfoUnknown = -1,
    ErrorInfoNone = 0,
    ErrorInfoComErr = 1,
    ErrorInfoTempErr = 2,
    ErrorInfoInitErr = 3,
    ErrorInfoTempWarn = 4,
    ErrorInfoShutterErr = 5,
};

// The low words of the server's results; a failed call answers 0xE00A0000 | low word.
enum EnumTevokMicError {
    TEVOKMIC_DEVICE_ERROR_BASE = 0x04B0,
    TEVOKMIC_ERROR_DRIVER = 0x04B1,
    TEVOKMIC_ERROR_TRANSFER = 0x04B2,
    TEVOKMIC_ERROR_BUSY = 0x04B3,
    TEVOKMIC_ERROR_OVERFLOW = 0x04B4,
    TEVOKMIC_ERROR_BADRESPONSE = 0x04B5,
    TEVOKMIC_ERROR_DEVICE = 0x04B6,
    TEVOKMIC_ERROR_PORTTIMEOUT = 0x04B7,
    TEVOKMIC_ERROR_NOTCONNECTED = 0x04B8,
    TEVOKMIC_ERROR_NODEVICE = 0x04B9,
    TEVOKMIC_ERROR_INVALIDCMD = 0x04BA,
    TEVOKMIC_ERROR_INVALIDARG = 0x04BB,
    TEVOKMIC_ERROR_NOACCESSORY = 0x04BC,
    TEVOKMIC_ERROR_SENDOVERFLOW = 0x04BD,
    TEVOKMIC_ERROR_UNSAFE = 0x04BE,
    TEVOKMIC_ERROR_TRANSMITFAIL = 0x04BF,
    TEVOKMIC_ERROR_NODEVICES = 0x04C0,
};

// The HRESULT a client sees for a low word of EnumTevokMicError.
constexpr HRESULT TevokMicResult(long lowWord)
{
    return static_cast<HRESULT>(0xE00A0000u | (static_cast<unsigned long>(lowWord) & 0xFFFFu));
}

// Outgoing interface of a port: one status line per event.
COM_DEFINE_GUID(DIID__ITevokDeviceEvents, "60329AE0-AF31-40E3-AFCB-348CE593169A")
// Outgoing interface of the port list (never fired).
COM_DEFINE_GUID(DIID__ITevokDevicesEvents, "10E6557A-2977-4B46-88B3-850420599A61")
inline constexpr DISPID DISPID_TEVOK_ONSTATUSCHANGED = 1;

COM_INTERFACE_ID(ITevokPort, "E1B5FE91-9470-43D9-9CC3-5DD22CF4F11C")
struct ITevokPort : IDispatch {
    virtual HRESULT get_Address(BSTR* pVal) = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT get_Connected(LONG* pVal) = 0;
    virtual HRESULT put_Connected(LONG newVal) = 0;
    virtual HRESULT get_LastResponse(BSTR* pVal) = 0;

protected:
    ~ITevokPort() = default;
};

// One command line and its reply. The lock cookie is accepted and not used.
COM_INTERFACE_ID(ITevokDevice, "489B6461-390D-424A-A841-C6EB99061C36")
struct ITevokDevice : ITevokPort {
    // Read command ("r" put in front unless the command starts with "r", "c" or "f"); *pVal is
    // the default answer in and the reply data out.
    virtual HRESULT GetStringData(BSTR LockCookie, BSTR strCommand, BSTR* pVal) = 0;
    virtual HRESULT GetStatusData(BSTR LockCookie, BSTR strCommand, EnumStatus* pVal) = 0;
    virtual HRESULT GetLongData(BSTR LockCookie, BSTR strCommand, LONG* pVal) = 0;
    // Set command: the command text followed by the argument, sent behind "c" (or "f" while
    // `Overlapped` is set) unless it starts with "c", "f", "r" or "s".
    virtual HRESULT SendStringData(BSTR LockCookie, BSTR strCommand, BSTR strArgument) = 0;
    virtual HRESULT SendStatusData(BSTR LockCookie, BSTR strCommand, EnumStatus newVal) = 0;
    virtual HRESULT SendLongData(BSTR LockCookie, BSTR strCommand, LONG newVal) = 0;

protected:
    ~ITevokDevice() = default;
};

COM_INTERFACE_ID(IOrlan2sDevice, "ED08DE2F-0910-41E6-840F-39333B9E9414")
struct IOrlan2sDevice : ITevokDevice {
    virtual HRESULT get_Overlapped(LONG* pVal) = 0;
    virtual HRESULT put_Overlapped(LONG newVal) = 0;
    // Collects completion replies of no-wait commands, at most lMaxTimeouts reads; *pVal the
    // commands still outstanding.
    virtual HRESULT WaitForDevice(LONG lMaxTimeouts, LONG* pVal) = 0;
    virtual HRESULT _ResetWait() = 0;
    virtual HRESULT get_IsAvailable(LONG* pVal) = 0;
    // One byte (offset 0..63) of a freshly read status block.
    virtual HRESULT _ReadStatusValue(LONG offset, LONG* pVal) = 0;
    // The last decoded status block as a 64-byte byte string.
    virtual HRESULT GetEventData(LONG* pSize, BSTR* pData) = 0;
    virtual HRESULT get_InitErrorStatus(LONG* pVal) = 0;
    virtual HRESULT get_RunErrorStatus(LONG* pVal) = 0;
    virtual HRESULT get_ErrorStatus(LONG* pVal) = 0;
    virtual HRESULT UpdateFirmware(BSTR strFileName) = 0;

protected:
    ~IOrlan2sDevice() = default;
};

COM_INTERFACE_ID(IOrlan2sDevices, "BD0E0938-8801-44E0-86CF-C4FFB2776062")
struct IOrlan2sDevices : IDispatch {
    virtual HRESULT get_Count(LONG* pVal) = 0;
    virtual HRESULT get_Item(LONG index, IOrlan2sDevice** pVal) = 0;
    virtual HRESULT get__NewEnum(IUnknown** pVal) = 0;
    // Appends controllers plugged in since the list was built; never removes one.
    virtual HRESULT Refresh() = 0;

protected:
    ~IOrlan2sDevices() = default;
};

// The hidden link every accessory implements: status lines in, the port it talks through.
COM_INTERFACE_ID(_ITevokLink, "FDFBBCBA-2882-497B-BD1B-E8A3971BFB00")
struct _ITevokLink : IDispatch {
    virtual HRESULT _OnStatusChanged(BSTR strStatus) = 0;
    virtual HRESULT get__Device(ITevokDevice** pVal) = 0;
    virtual HRESULT put__Device(ITevokDevice* newVal) = 0;

protected:
    ~_ITevokLink() = default;
};

COM_INTERFACE_ID(ITevokClient, "8383CC04-01CB-443F-84FB-70AAC59AA398")
struct ITevokClient : _ITevokLink {
protected:
    ~ITevokClient() = default;
};

COM_SMARTPTR_TYPEDEF(ITevokPort);
COM_SMARTPTR_TYPEDEF(ITevokDevice);
COM_SMARTPTR_TYPEDEF(IOrlan2sDevice);
COM_SMARTPTR_TYPEDEF(IOrlan2sDevices);
COM_SMARTPTR_TYPEDEF(_ITevokLink);
COM_SMARTPTR_TYPEDEF(ITevokClient);

#define TEVOK_PORT_DISPATCH(I)                      \
    DISP_PROPGET(1, "Address", &I::get_Address)     \
    DISP_METHOD(2, "Connect", &I::Connect)          \
    DISP_METHOD(3, "Disconnect", &I::Disconnect)    \
    DISP_PROPGET(4, "Connected", &I::get_Connected) \
    DISP_PROPPUT(4, "Connected", &I::put_Connected) \
    DISP_PROPGET(5, "LastResponse", &I::get_LastResponse)
// GetStatusData (7) and SendStatusData (10) take an enumeration, which the dispatch tables do not
// carry: automation callers use GetLongData and SendLongData.
#define TEVOK_DEVICE_DISPATCH(I)                         \
    TEVOK_PORT_DISPATCH(I)                               \
    DISP_METHOD(6, "GetStringData", &I::GetStringData)   \
    DISP_METHOD(8, "GetLongData", &I::GetLongData)       \
    DISP_METHOD(9, "SendStringData", &I::SendStringData) \
    DISP_METHOD(11, "SendLongData", &I::SendLongData)

BEGIN_DISPATCH_MAP(ITevokPort)
TEVOK_PORT_DISPATCH(ITevokPort)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(ITevokDevice)
TEVOK_DEVICE_DISPATCH(ITevokDevice)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IOrlan2sDevice)
TEVOK_DEVICE_DISPATCH(IOrlan2sDevice)
DISP_PROPGET(12, "Overlapped", &IOrlan2sDevice::get_Overlapped)
DISP_PROPPUT(12, "Overlapped", &IOrlan2sDevice::put_Overlapped)
DISP_METHOD(13, "WaitForDevice", &IOrlan2sDevice::WaitForDevice)
DISP_METHOD(14, "_ResetWait", &IOrlan2sDevice::_ResetWait)
DISP_PROPGET(15, "IsAvailable", &IOrlan2sDevice::get_IsAvailable)
DISP_METHOD(16, "_ReadStatusValue", &IOrlan2sDevice::_ReadStatusValue)
DISP_METHOD(17, "GetEventData", &IOrlan2sDevice::GetEventData)
DISP_PROPGET(18, "InitErrorStatus", &IOrlan2sDevice::get_InitErrorStatus)
DISP_PROPGET(19, "RunErrorStatus", &IOrlan2sDevice::get_RunErrorStatus)
DISP_PROPGET(20, "ErrorStatus", &IOrlan2sDevice::get_ErrorStatus)
DISP_METHOD(21, "UpdateFirmware", &IOrlan2sDevice::UpdateFirmware)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IOrlan2sDevices)
DISP_PROPGET(1, "Count", &IOrlan2sDevices::get_Count)
DISP_PROPGET(DISPID_VALUE, "Item", &IOrlan2sDevices::get_Item)
DISP_PROPGET(DISPID_NEWENUM, "_NewEnum", &IOrlan2sDevices::get__NewEnum)
DISP_METHOD(2, "Refresh", &IOrlan2sDevices::Refresh)
END_DISPATCH_MAP()

// The link members keep the dispatch ids 3 and 4 in every interface derived from _ITevokLink.
#define TEVOK_LINK_DISPATCH(I)                               \
    DISP_METHOD(3, "_OnStatusChanged", &I::_OnStatusChanged) \
    DISP_PROPGET(4, "_Device", &I::get__Device)              \
    DISP_PROPPUTREF(4, "_Device", &I::put__Device)

BEGIN_DISPATCH_MAP(_ITevokLink)
TEVOK_LINK_DISPATCH(_ITevokLink)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(ITevokClient)
TEVOK_LINK_DISPATCH(ITevokClient)
END_DISPATCH_MAP()
