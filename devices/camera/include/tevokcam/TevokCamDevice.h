// The camera server TevokCam as its clients include it, part one: the type library, the camera
// controller (`IPort`, `IDevice`, `IKsDevice`, `IC1Device`), the controller list (`IC1Devices`),
// their event interfaces, the link and client bases of the camera objects and the enumerations
// they share.
#pragma once

#include "tevokcam/CameraEnums.h"

#include "framework/DevicePropertyTable.h"

#include "com/AtlDispatch.h"
#include "com/AtlWrappers.h"
#include "com/ComPtr.h"

COM_DEFINE_GUID(LIBID_TEVOKCAMLib, "4D0DC824-1118-4111-8D71-2BB0E18FE1FB")
COM_DEFINE_GUID(CLSID_C1Camera, "02AE8D41-F8F4-4B7B-B069-D990B5B101FF")
COM_DEFINE_GUID(CLSID_C1Device, "F41C2964-76A5-43C8-A35C-453222658CF0")
COM_DEFINE_GUID(CLSID_C1Devices, "8B5E29EC-EBCB-4ACF-B3CE-85C50DD3364B")

// ---- Enumerations ---------------------------------------------------------------------------------
enum EnumRender {
    RenderUnknown = 0,
    RenderFile = 1,
    RenderBuffer = 2,
    RenderFileAndBuffer = 3,
    RenderWindow = 4,
    RenderFileAndWindow = 5,
    RenderBufferAndWindow = 6,
    RenderAll = 7,
};

enum EnumMeteringMode {
    MeteringModeUnknown = -1,
    MeteringModeAverage = 0,
    MeteringModePeak = 1,
};

enum EnumMeteringArea {
    MeteringAreaUnknown = -1,
    MeteringAreaSmallArea = 0,
    MeteringAreaMediumArea = 1,
    MeteringAreaLargeArea = 2,
    MeteringArea1 = 3,
};

enum EnumExposureStatus {
    ExposureStatusUnknown = -1,
    ExposureStatusCorrect = 0,
    ExposureStatusOver = 1,
    ExposureStatusUnder = 2,
};

// 516 is not used.
enum EnumSize {
    SizeUnknown = -1,
    Size320x240 = 54,
    Size640x480 = 52,
    Size1280x960 = 65,
    Size2560x1920 = 70,
    Size1600x1200 = 512,
    Size800x600 = 513,
    Size800x560 = 514,
    Size400x300 = 515,
    Size400x280 = 517,
    Size1280x1024 = 518,
    Size640x512 = 519,
    Size320x256 = 520,
    Size1280x720 = 521,
};

enum EnumFormat {
    FormatUnknown = -1,
    FormatRAW = 0,
    FormatRGB = 1,
    FormatYUV422 = 2,
    FormatYUV411 = 4,
    FormatY8 = 8,
    FormatY16 = 16,
    FormatMJPEG = 32,
};

enum EnumTriggerMode {
    TriggerModeOff = 0,
    TriggerModePulse = 1,
    TriggerModeLevel = 2,
};

enum EnumScan {
    ScanUnknown = -1,
    ScanInterlacedFine = 0,
    ScanProgressiveMedium = 1,
    ScanInterlacedMedium = 2,
    ScanCenter = 3,
    ScanProgressiveFine = 4,
    ScanProgressiveNormal = 5,
    ScanInterlacedNormal = 6,
    ScanROIMedium = 7,
    ScanROINormal = 8,
    ScanProgressiveBinning2 = 9,
    ScanProgressiveBinning4 = 10,
};

enum EnumRm4TargetTemperature {
    Rm4_TargetTemperature_Unknown = -1,
    Rm4_TargetTemperature_5 = 0,
    Rm4_TargetTemperature_10 = 1,
};

// The low words of the server's results; a failed call answers 0xE0040000 | low word, so clients
// compare low words (TevokCamResult). The window and file codes are published as 0x05DC and
// 0x05DD; the controller raises them as 0x04DC and 0x04DD.
enum EnumTevokCamError {
    TEVOKCAM_DEVICE_ERROR_BASE = 0x04B0,
    TEVOKCAM_ERROR_DRIVER = 0x04B1,
    TEVOKCAM_ERROR_TRANSFER = 0x04B2,
    TEVOKCAM_ERROR_BUSY = 0x04B3,
    TEVOKCAM_ERROR_OVERFLOW = 0x04B4,
    TEVOKCAM_ERROR_BADRESPONSE = 0x04B5,
    TEVOKCAM_ERROR_DEVICE = 0x04B6,
    TEVOKCAM_ERROR_PORTTIMEOUT = 0x04B7,
    TEVOKCAM_ERROR_NOTCONNECTED = 0x04B8,
    TEVOKCAM_ERROR_NODEVICE = 0x04B9,
    TEVOKCAM_ERROR_INVALIDCMD = 0x04BA,
    TEVOKCAM_ERROR_INVALIDARG = 0x04BB,
    TEVOKCAM_ERROR_NOACCESSORY = 0x04BC,
    TEVOKCAM_ERROR_SENDOVERFLOW = 0x04BD,
    TEVOKCAM_ERROR_UNSAFE = 0x04BE,
    TEVOKCAM_ERROR_TRANSMITFAIL = 0x04BF,
    TEVOKCAM_ERROR_NODEVICES = 0x04C0,
    TEVOKCAM_DATABASE_ERROR_BASE = 0x0514,
    TEVOKCAM_ERROR_NOTCUSTOM = 0x0515,
    TEVOKCAM_ERROR_DATABASEFULL = 0x0516,
    TEVOKCAM_ERROR_CONSTANT = 0x0517,
    TEVOKCAM_ERROR_BADPOSITION = 0x0518,
    TEVOKCAM_ERROR_BADCODE = 0x0519,
    TEVOKCAM_ERROR_NOTMOUNTED = 0x051A,
    TEVOKCAM_ERROR_DIRECTSHOW = 0x0578,
    TEVOKCAM_ERROR_INVALID_FORMAT = 0x0579,
    TEVOKCAM_ERROR_GET_IMAGESIZE = 0x057A,
    TEVOKCAM_ERROR_GET_IMAGE = 0x057B,
    TEVOKCAM_ERROR_GRAPH_RUNNING = 0x057C,
    TEVOKCAM_ERROR_INVALID_HANDLE = 0x05DC,
    TEVOKCAM_ERROR_CREATE_FILE = 0x05DD,
};

// The HRESULT a client sees for a low word.
constexpr HRESULT TevokCamResult(long lowWord)
{
    return static_cast<HRESULT>(0xE0040000u | (static_cast<unsigned long>(lowWord) & 0xFFFFu));
}

// ---- Events ---------------------------------------------------------------------------------------
// Outgoing interface of a controller.
COM_DEFINE_GUID(DIID__IDeviceEvents, "35C65D19-822D-4EA4-81E1-C53058DC4AEE")
// Outgoing interface of the controller list (never fired).
COM_DEFINE_GUID(DIID__IDevicesEvents, "F9153B97-4F64-447B-B476-AAFE09E313CC")
inline constexpr DISPID DISPID_TEVOKCAM_ONSTATUSCHANGED = 1; // (BSTR status block)
inline constexpr DISPID DISPID_TEVOKCAM_ONNEWIMAGE = 2; // (long frame number)
inline constexpr DISPID DISPID_TEVOKCAM_ONSTREAMSTOP = 3; // (long reason)

// ---- Controller -----------------------------------------------------------------------------------
COM_INTERFACE_ID(IPort, "C8AE1390-04F4-4CB7-802C-B41C95F52711")
struct IPort : IDispatch {
    virtual HRESULT get_Address(BSTR* pVal) = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT get_Connected(LONG* pVal) = 0;
    virtual HRESULT put_Connected(LONG newVal) = 0;
    virtual HRESULT get_LastResponse(BSTR* pVal) = 0;

protected:
    ~IPort() = default;
};

// Text commands and their replies. The lock cookie is accepted and not used.
COM_INTERFACE_ID(IDevice, "AB9B1D4D-028C-467C-9A84-9E98FDBA0105")
struct IDevice : IPort {
    // A query: *pVal is the in-text (an argument) and receives the reply value.
    virtual HRESULT GetStringData(BSTR LockCookie, BSTR strCommand, BSTR* pVal) = 0;
    virtual HRESULT GetStatusData(BSTR LockCookie, BSTR strCommand, EnumStatus* pVal) = 0;
    virtual HRESULT GetLongData(BSTR LockCookie, BSTR strCommand, LONG* pVal) = 0;
    // A command with its argument (none when empty), acknowledged by its echo and "200".
    virtual HRESULT SendStringData(BSTR LockCookie, BSTR strCommand, BSTR strArgument) = 0;
    virtual HRESULT SendStatusData(BSTR LockCookie, BSTR strCommand, EnumStatus newVal) = 0;
    virtual HRESULT SendLongData(BSTR LockCookie, BSTR strCommand, LONG newVal) = 0;
    // The OR of the format bits the capture pin offers.
    virtual HRESULT _GetSupportedFormat(LONG* plSupport) = 0;

protected:
    ~IDevice() = default;
};

COM_INTERFACE_ID(IKsDevice, "D3B6A4EB-8327-4884-A6B5-AFCF7D2F917F")
struct IKsDevice : IDevice {
    virtual HRESULT Start(EnumRender RenderMode) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Snapshot(EnumRender RenderMode) = 0;
    virtual HRESULT get_Path(BSTR* pVal) = 0;
    virtual HRESULT put_Path(BSTR newVal) = 0;
    // The frame as a byte string of *pSize bytes (the caller frees it); 0 and null without one.
    virtual HRESULT ReadBuffer(LONG* pSize, BSTR* pVal) = 0;
    virtual HRESULT get_Window(LONG* pVal) = 0;
    virtual HRESULT put_Window(LONG newVal) = 0;

protected:
    ~IKsDevice() = default;
};

// The display-transform settings of the controller, as parameter pairs (framework/DeviceProperty.h:
// name, typed value, the typed property's dispatch id, access), in the groups the interface
// interleaves with its methods. The on/off switches carry EnumStatus values.
#define IC1DEVICE_DISPLAY_PROPERTIES_A(P)          \
    P(Saturation, LONG, 0xF7, READWRITE)           \
    P(Screening, LONG, 0xF9, READWRITE)            \
    P(Histogram, LONG, 0xFB, READWRITE)            \
    P(SaturationColor, LONG, 0xFD, READWRITE)      \
    P(ScreeningColor, LONG, 0xFF, READWRITE)       \
    P(SaturationThreshold, LONG, 0x101, READWRITE) \
    P(ScreeningLow, LONG, 0x103, READWRITE)        \
    P(ScreeningHigh, LONG, 0x105, READWRITE)       \
    P(HistogramLow, LONG, 0x107, READWRITE)        \
    P(HistogramHigh, LONG, 0x109, READWRITE)
#define IC1DEVICE_DISPLAY_PROPERTIES_B(P) \
    P(DrawBox, LONG, 0x111, READWRITE)    \
    P(BoxLeft, LONG, 0x113, READWRITE)    \
    P(BoxTop, LONG, 0x115, READWRITE)     \
    P(BoxRight, LONG, 0x117, READWRITE)   \
    P(BoxBottom, LONG, 0x119, READWRITE)
#define IC1DEVICE_DISPLAY_PROPERTIES_C(P)   \
    P(HistogramMin, LONG, 0x11F, READWRITE) \
    P(HistogramMax, LONG, 0x121, READWRITE)
#define IC1DEVICE_DISPLAY_PROPERTIES_D(P) \
    P(Pseudo, LONG, 0x493, READWRITE)     \
    P(PseudoColor, LONG, 0x495, READWRITE)
// All nineteen, for the class.
#define IC1DEVICE_PROPERTIES(P)       \
    IC1DEVICE_DISPLAY_PROPERTIES_A(P) \
    IC1DEVICE_DISPLAY_PROPERTIES_B(P) \
    IC1DEVICE_DISPLAY_PROPERTIES_C(P) \
    IC1DEVICE_DISPLAY_PROPERTIES_D(P)

COM_INTERFACE_ID(IC1Device, "F02648A1-FCD5-4FA7-8883-0AAB5EF3709F")
struct IC1Device : IKsDevice {
    // As ReadBuffer; the caller's string is reused when *pSize (in) is the frame's size.
    virtual HRESULT ReadBuffer2(LONG* pSize, BSTR* pVal) = 0;
    // Called by the worker threads on the controller's owner thread.
    virtual HRESULT _OnFireStreamStop(LONG lReason) = 0;
    virtual HRESULT _OnFireNewImage(LONG FrameNumber) = 0;
    virtual HRESULT _RedrawImage() = 0;
    virtual HRESULT _OnCameraEvent(LONG ObjectNo) = 0;
    virtual HRESULT _OnPollingTimer() = 0;
    // Fires OnStatusChanged when the status block changed since it was last fired.
    virtual HRESULT UpdateDeviceData() = 0;
    virtual HRESULT get_IsAvailable(LONG* pVal) = 0;
    IC1DEVICE_DISPLAY_PROPERTIES_A(DEVICE_PROPERTY_SLOTS)
    virtual HRESULT TimelapseSnapshot(EnumRender RenderMode) = 0;
    virtual HRESULT get_IsSaturation(LONG* pVal) = 0;
    virtual HRESULT UpdateTransformParam() = 0;
    IC1DEVICE_DISPLAY_PROPERTIES_B(DEVICE_PROPERTY_SLOTS)
    virtual HRESULT UpdateBoxParam() = 0;
    virtual HRESULT EnabledPolling(LONG bEnabled) = 0;
    IC1DEVICE_DISPLAY_PROPERTIES_C(DEVICE_PROPERTY_SLOTS)
    virtual HRESULT SetTimelapseMode(LONG bEnabled) = 0;
    virtual HRESULT get_IsNewFrame(LONG* pVal) = 0;
    virtual HRESULT get_FrameNumber(LONG* pVal) = 0;
    virtual HRESULT get_UsbNumber(LONG* pVal) = 0;
    virtual HRESULT get_IsEnabledFrame(LONG* pVal) = 0;
    virtual HRESULT get_IsInvalidFrame(LONG* pVal) = 0;
    virtual HRESULT _OutputGrabberLog() = 0;
    IC1DEVICE_DISPLAY_PROPERTIES_D(DEVICE_PROPERTY_SLOTS)

protected:
    ~IC1Device() = default;
};

// ---- Controller list ------------------------------------------------------------------------------
COM_INTERFACE_ID(IC1Devices, "35F6FB06-1CD7-4841-9B9E-6D02F448958A")
struct IC1Devices : IDispatch {
    virtual HRESULT get_Count(LONG* pVal) = 0;
    virtual HRESULT get_Item(LONG index, IC1Device** pVal) = 0;
    virtual HRESULT get__NewEnum(IUnknown** pVal) = 0;
    // Appends cameras attached since the last search; never removes one.
    virtual HRESULT _UpdateDevices() = 0;
    virtual HRESULT Refresh() = 0;

protected:
    ~IC1Devices() = default;
};

// ---- Link and client bases of the camera objects --------------------------------------------------
COM_INTERFACE_ID(_IDeviceLink, "6BD3302F-A110-4448-BEE8-875D75FEBC42")
struct _IDeviceLink : IDispatch {
    virtual HRESULT _OnStatusChanged(BSTR strStatus) = 0;
    virtual HRESULT get__Device(IDevice** pVal) = 0;
    virtual HRESULT put__Device(IDevice* newVal) = 0;

protected:
    ~_IDeviceLink() = default;
};

COM_INTERFACE_ID(IDeviceClient, "BC435318-1D1F-4EE8-B17D-FE12966E96BE")
struct IDeviceClient : _IDeviceLink {
protected:
    ~IDeviceClient() = default;
};

COM_SMARTPTR_TYPEDEF(IPort);
COM_SMARTPTR_TYPEDEF(IDevice);
COM_SMARTPTR_TYPEDEF(IKsDevice);
COM_SMARTPTR_TYPEDEF(IC1Device);
COM_SMARTPTR_TYPEDEF(IC1Devices);
COM_SMARTPTR_TYPEDEF(_IDeviceLink);
COM_SMARTPTR_TYPEDEF(IDeviceClient);

// ---- Dispatch tables ------------------------------------------------------------------------------
#define TEVOKCAM_PORT_DISPATCH(I)                     \
    DISP_PROPGET(0x1, "Address", &I::get_Address)     \
    DISP_METHOD(0xA, "Connect", &I::Connect)          \
    DISP_METHOD(0xB, "Disconnect", &I::Disconnect)    \
    DISP_PROPGET(0xC, "Connected", &I::get_Connected) \
    DISP_PROPPUT(0xC, "Connected", &I::put_Connected) \
    DISP_PROPGET(0xF, "LastResponse", &I::get_LastResponse)
// GetStatusData (0x15), SendStatusData (0x18) and the render-mode calls Start (0x23), Snapshot
// (0x25) and TimelapseSnapshot (0x85) take an enumeration, which the dispatch tables do not carry:
// automation callers use the long forms; the rest reach them through the interface.
#define TEVOKCAM_DEVICE_DISPATCH(I)                         \
    TEVOKCAM_PORT_DISPATCH(I)                               \
    DISP_METHOD(0x14, "GetStringData", &I::GetStringData)   \
    DISP_METHOD(0x16, "GetLongData", &I::GetLongData)       \
    DISP_METHOD(0x17, "SendStringData", &I::SendStringData) \
    DISP_METHOD(0x19, "SendLongData", &I::SendLongData)     \
    DISP_METHOD_RET(0x20, "_GetSupportedFormat", &I::_GetSupportedFormat)
#define TEVOKCAM_KSDEVICE_DISPATCH(I)               \
    TEVOKCAM_DEVICE_DISPATCH(I)                     \
    DISP_METHOD(0x24, "Stop", &I::Stop)             \
    DISP_PROPGET(0x26, "Path", &I::get_Path)        \
    DISP_PROPPUT(0x26, "Path", &I::put_Path)        \
    DISP_METHOD(0x27, "ReadBuffer", &I::ReadBuffer) \
    DISP_PROPGET(0x28, "Window", &I::get_Window)    \
    DISP_PROPPUT(0x28, "Window", &I::put_Window)

BEGIN_DISPATCH_MAP(IPort)
TEVOKCAM_PORT_DISPATCH(IPort)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IDevice)
TEVOKCAM_DEVICE_DISPATCH(IDevice)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IKsDevice)
TEVOKCAM_KSDEVICE_DISPATCH(IKsDevice)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IC1Device)
TEVOKCAM_KSDEVICE_DISPATCH(IC1Device)
DISP_METHOD(0x31, "ReadBuffer2", &IC1Device::ReadBuffer2)
DISP_METHOD(0x32, "_OnFireStreamStop", &IC1Device::_OnFireStreamStop)
DISP_METHOD(0x34, "_OnFireNewImage", &IC1Device::_OnFireNewImage)
DISP_METHOD(0x35, "_RedrawImage", &IC1Device::_RedrawImage)
DISP_METHOD(0x36, "_OnCameraEvent", &IC1Device::_OnCameraEvent)
DISP_METHOD(0x37, "_OnPollingTimer", &IC1Device::_OnPollingTimer)
DISP_METHOD(0x38, "UpdateDeviceData", &IC1Device::UpdateDeviceData)
DISP_PROPGET(0x39, "IsAvailable", &IC1Device::get_IsAvailable)
IC1DEVICE_DISPLAY_PROPERTIES_A(DISP_DEVICE_PROPERTY)
DISP_PROPGET(0x86, "IsSaturation", &IC1Device::get_IsSaturation)
DISP_METHOD(0x87, "UpdateTransformParam", &IC1Device::UpdateTransformParam)
IC1DEVICE_DISPLAY_PROPERTIES_B(DISP_DEVICE_PROPERTY)
DISP_METHOD(0x8D, "UpdateBoxParam", &IC1Device::UpdateBoxParam)
DISP_METHOD(0x8E, "EnabledPolling", &IC1Device::EnabledPolling)
IC1DEVICE_DISPLAY_PROPERTIES_C(DISP_DEVICE_PROPERTY)
DISP_METHOD(0x122, "SetTimelapseMode", &IC1Device::SetTimelapseMode)
DISP_PROPGET(0x124, "IsNewFrame", &IC1Device::get_IsNewFrame)
DISP_PROPGET(0x125, "FrameNumber", &IC1Device::get_FrameNumber)
DISP_PROPGET(0x126, "UsbNumber", &IC1Device::get_UsbNumber)
DISP_PROPGET(0x127, "IsEnabledFrame", &IC1Device::get_IsEnabledFrame)
DISP_PROPGET(0x128, "IsInvalidFrame", &IC1Device::get_IsInvalidFrame)
DISP_METHOD(0x248, "_OutputGrabberLog", &IC1Device::_OutputGrabberLog)
IC1DEVICE_DISPLAY_PROPERTIES_D(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IC1Devices)
DISP_PROPGET(0x1, "Count", &IC1Devices::get_Count)
DISP_PROPGET(DISPID_VALUE, "Item", &IC1Devices::get_Item)
DISP_PROPGET(DISPID_NEWENUM, "_NewEnum", &IC1Devices::get__NewEnum)
DISP_METHOD(0x32, "_UpdateDevices", &IC1Devices::_UpdateDevices)
DISP_METHOD(0x33, "Refresh", &IC1Devices::Refresh)
END_DISPATCH_MAP()

// The link members keep the dispatch ids 3 and 4 in every interface derived from _IDeviceLink.
#define TEVOKCAM_LINK_DISPATCH(I)                            \
    DISP_METHOD(3, "_OnStatusChanged", &I::_OnStatusChanged) \
    DISP_PROPGET(4, "_Device", &I::get__Device)              \
    DISP_PROPPUTREF(4, "_Device", &I::put__Device)

BEGIN_DISPATCH_MAP(_IDeviceLink)
TEVOKCAM_LINK_DISPATCH(_IDeviceLink)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IDeviceClient)
TEVOKCAM_LINK_DISPATCH(IDeviceClient)
END_DISPATCH_MAP()
