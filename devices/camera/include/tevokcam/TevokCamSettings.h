// The camera server TevokCam as its clients include it, settings part: the camera object
// `C1Camera`'s interfaces and the four setting objects it hands out (exposure, levels, effects,
// image stream). Each setting X is published twice (the parameter object X and the hidden typed
// _X, see framework/DevicePropertyTable.h); enumerated settings travel as LONG holding the
// enumeration's value.
#pragma once

#include "tevokcam/TevokCamDevice.h"

#include "framework/DevicePropertyTable.h"

// ---- Class ids ------------------------------------------------------------------------------------
COM_DEFINE_GUID(CLSID_Exposure, "911E4283-8F66-4F11-A915-1BAC5F834739")
COM_DEFINE_GUID(CLSID_ImageStream, "94F81B64-1576-4985-BEF9-C52E79F5FA20")
COM_DEFINE_GUID(CLSID_Levels, "C0FB1C70-E31F-4D0A-8D83-16968426F3BF")
COM_DEFINE_GUID(CLSID_Effects, "DE9EBDB8-37CE-4732-8B91-A902D3E49828")

// ---- Levels ---------------------------------------------------------------------------------------
#define ILEVELS_PROPERTIES(P)          \
    P(Gain, LONG, 0xDF, READWRITE)     \
    P(Contrast, LONG, 0xF1, READWRITE) \
    P(Tone, LONG, 0xF3, READWRITE)

COM_INTERFACE_ID(ILevels, "9C359D3A-AC76-4B24-9A1D-4A8347C82152")
struct ILevels : _IDeviceLink {
    // The list expands in place, so its order (Gain, Contrast, Tone) is also the order of the
    // virtual slots. Swapping two rows or adding one in the middle moves the later slots, and a
    // client built against the old layout would then call the wrong method.
    ILEVELS_PROPERTIES(DEVICE_PROPERTY_SLOTS)

protected:
    // Protected and not virtual: a client cannot delete through the interface pointer and has to
    // use Release, and no destructor slot is added to the virtual table.
    ~ILevels() = default;
};

// ---- Effects --------------------------------------------------------------------------------------
#define IEFFECTS_PROPERTIES_1(P) P(NoiseReductionEnabled, LONG, 0xF9, READWRITE)
// Kept apart from the first list because MemorizeShadingData lies between the two properties in
// the virtual table. A new property belongs in whichever list puts its slots at the right place.
#define IEFFECTS_PROPERTIES_2(P) P(ShadingCorrection, LONG, 0xFD, READWRITE)
// The joined list serves the dispatch map, where entries are found by id or name, so the method's
// place between the two halves does not matter there.
#define IEFFECTS_PROPERTIES(P) IEFFECTS_PROPERTIES_1(P) IEFFECTS_PROPERTIES_2(P)

// The camera's setting table pairs this id with CLSID_Effects and queries the created object for
// it before handing it out as IEffects.
COM_INTERFACE_ID(IEffects, "EE1588D1-1996-400E-9E10-FABD612B90E0")
struct IEffects : _IDeviceLink {
    IEFFECTS_PROPERTIES_1(DEVICE_PROPERTY_SLOTS)
    virtual HRESULT MemorizeShadingData() = 0;
    // ShadingCorrection takes the slots after MemorizeShadingData. Expanding the joined list in
    // the struct would move that method behind both properties and change the binary layout.
    IEFFECTS_PROPERTIES_2(DEVICE_PROPERTY_SLOTS)

protected:
    ~IEffects() = default;
};

// ---- Exposure -------------------------------------------------------------------------------------
#define IEXPOSURE_PROPERTIES_1(P)          \
    P(Mode, LONG, 0xDD, READWRITE)         \
    P(MeteringMode, LONG, 0xDF, READWRITE) \
    P(Bias, LONG, 0xE1, READWRITE)         \
    P(Time, LONG, 0xE3, READWRITE)         \
    P(Gain, LONG, 0xE5, READWRITE)         \
    P(IsLocked, LONG, 0xE7, READWRITE)     \
    P(Preset, LONG, 0xE9, READWRITE)       \
    P(MeteringArea, LONG, 0xEB, READWRITE) \
    P(IsSuspended, LONG, 0xED, READWRITE)  \
    P(LapseOfTime, LONG, 0xEF, READONLY)   \
    P(Status, LONG, 0xF1, READONLY)        \
    P(DetailedGain, double, 0xF5, READWRITE)
// A list of its own, because DetailedTime takes the slots after OnePushAutoExposure. It is a LONG,
// while DetailedGain in the first list is a double, so the two cannot share a typed variable.
#define IEXPOSURE_PROPERTIES_2(P) P(DetailedTime, LONG, 0x1E7, READWRITE)
// Used by the dispatch map only; the struct expands the two parts separately to keep its slot
// order.
#define IEXPOSURE_PROPERTIES(P) IEXPOSURE_PROPERTIES_1(P) IEXPOSURE_PROPERTIES_2(P)

// Gain appears here and in ILevels as two separate settings. The ids are scoped to their interface
// too: 0xDF is MeteringMode here and Gain in ILevels.
COM_INTERFACE_ID(IExposure, "2833DED0-420D-418E-8736-CAEAF12D0F1D")
struct IExposure : _IDeviceLink {
    // The display text of the exposure time built by the last `_Time` read; null before one.
    virtual HRESULT _TimeAsString(BSTR* pVal) = 0;
    // These slots follow _TimeAsString, which comes first after the inherited ones. LapseOfTime
    // and Status are declared READONLY in the list, so a client can read but not set them.
    IEXPOSURE_PROPERTIES_1(DEVICE_PROPERTY_SLOTS)
    virtual HRESULT OnePushAutoExposure() = 0;
    // The last slots of the interface. A later addition goes below this line, so that the existing
    // slots keep their positions.
    IEXPOSURE_PROPERTIES_2(DEVICE_PROPERTY_SLOTS)

protected:
    ~IExposure() = default;
};

// ---- Image stream ---------------------------------------------------------------------------------
#define IIMAGESTREAM_PROPERTIES_1(P)     \
    P(Resolution, LONG, 0xE1, READWRITE) \
    P(Format, LONG, 0xE3, READWRITE)     \
    P(PixelSize, double, 0xEB, READONLY) \
    P(IsInAutoFocus, LONG, 0xED, READONLY)
// Saturation, screening and histogram settings, each with its limits and colours as separate LONG
// properties. This list is part of the display-transform group, so a row added here also reaches
// each expansion of IIMAGESTREAM_DISPLAY_PROPERTIES.
#define IIMAGESTREAM_PROPERTIES_2(P)               \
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
// The box is stored as four separate edges plus a switch, so moving it takes several puts and its
// edges change one at a time.
#define IIMAGESTREAM_PROPERTIES_3(P)    \
    P(DrawBox, LONG, 0x111, READWRITE)  \
    P(BoxLeft, LONG, 0x113, READWRITE)  \
    P(BoxTop, LONG, 0x115, READWRITE)   \
    P(BoxRight, LONG, 0x117, READWRITE) \
    P(BoxBottom, LONG, 0x119, READWRITE)
// Split from the other histogram settings only by slot position: these two come after
// UpdateBoxParam. HistogramMin and HistogramMax are distinct from HistogramLow and HistogramHigh
// in the second list.
#define IIMAGESTREAM_PROPERTIES_4(P)        \
    P(HistogramMin, LONG, 0x11F, READWRITE) \
    P(HistogramMax, LONG, 0x121, READWRITE)
// TriggerMode is left out of IIMAGESTREAM_DISPLAY_PROPERTIES, as is the first list with Resolution
// and Format. Code that expands the display group therefore has to treat these settings
// separately.
#define IIMAGESTREAM_PROPERTIES_5(P) P(TriggerMode, LONG, 0x247, READWRITE)
// These slots come last in the interface, yet the two settings belong to the display group, which
// is why that group names lists 2, 3, 4 and 6 and skips 5.
#define IIMAGESTREAM_PROPERTIES_6(P)  \
    P(Pseudo, LONG, 0x493, READWRITE) \
    P(PseudoColor, LONG, 0x495, READWRITE)
// The display-transform settings, whose values live in the controller object.
#define IIMAGESTREAM_DISPLAY_PROPERTIES(P) \
    IIMAGESTREAM_PROPERTIES_2(P) IIMAGESTREAM_PROPERTIES_3(P) IIMAGESTREAM_PROPERTIES_4(P) IIMAGESTREAM_PROPERTIES_6(P)

// The stream is the one setting object with an extra step after linking: the camera calls
// _OnDeviceChanged on it once a controller has been set, both on creation and on a later change of
// controller.
COM_INTERFACE_ID(IImageStream, "13B28469-5A28-4546-9519-FBAEA765C251")
struct IImageStream : _IDeviceLink {
    // Mode: EnumRender.
    virtual HRESULT Start(LONG Mode) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Snapshot(LONG Mode) = 0;
    // Under the COM rules for strings the caller owns the returned BSTR and frees it, while the
    // string passed to put_Path stays the caller's.
    virtual HRESULT get_Path(BSTR* pVal) = 0;
    virtual HRESULT put_Path(BSTR newVal) = 0;
    // The frame as a byte string of *pSize bytes; the caller frees it.
    virtual HRESULT ReadBuffer(LONG* pSize, BSTR* pData) = 0;
    virtual HRESULT get_Window(LONG* pVal) = 0;
    virtual HRESULT put_Window(LONG newVal) = 0;
    virtual HRESULT RedrawImage() = 0;
    virtual HRESULT ReadBuffer2(LONG* pSize, BSTR* pData) = 0;
    // PixelSize is the one double in this list and is READONLY; Resolution and Format can be
    // written and travel as LONG.
    IIMAGESTREAM_PROPERTIES_1(DEVICE_PROPERTY_SLOTS)
    // Rebuilds the size and format lists and the trigger availability for the bound head.
    virtual HRESULT _OnDeviceChanged() = 0;
    // Begins right after _OnDeviceChanged. The six lists exist because plain methods are
    // interleaved with the properties, and each expansion has to stay between the same neighbours.
    IIMAGESTREAM_PROPERTIES_2(DEVICE_PROPERTY_SLOTS)
    virtual HRESULT TimelapseSnapshot(LONG Mode) = 0;
    // Declared by hand and not through a property list, so it is a plain LONG read: there is no
    // parameter object for it and no hidden typed twin.
    virtual HRESULT get_IsSaturation(LONG* pVal) = 0;
    virtual HRESULT UpdateTransformParam() = 0;
    IIMAGESTREAM_PROPERTIES_3(DEVICE_PROPERTY_SLOTS)
    virtual HRESULT UpdateBoxParam() = 0;
    // The get_Contrast that follows these slots is a plain read-only value of the stream, unlike
    // Contrast in ILevels, which is a writable setting with a parameter object.
    IIMAGESTREAM_PROPERTIES_4(DEVICE_PROPERTY_SLOTS)
    virtual HRESULT get_Contrast(LONG* pVal) = 0;
    IIMAGESTREAM_PROPERTIES_5(DEVICE_PROPERTY_SLOTS)
    virtual HRESULT get_IsNewFrame(LONG* pVal) = 0;
    // This and the next three are plain reads like IsNewFrame, each a separate call, so a client
    // that combines them may get answers belonging to different frames.
    virtual HRESULT get_FrameNumber(LONG* pVal) = 0;
    virtual HRESULT get_UsbNumber(LONG* pVal) = 0;
    virtual HRESULT get_IsEnabledFrame(LONG* pVal) = 0;
    virtual HRESULT get_IsInvalidFrame(LONG* pVal) = 0;
    virtual HRESULT _OutputGrabberLog() = 0;
    IIMAGESTREAM_PROPERTIES_6(DEVICE_PROPERTY_SLOTS)

protected:
    ~IImageStream() = default;
};

// ---- Camera ---------------------------------------------------------------------------------------
#define ITEVOKCAM_PROPERTIES(P) P(Model, LONG, 0xC9, READONLY)
// The camera class generates the ScanMode methods from this list. CoolingMode is in a list of its
// own both for its slot position after GetData2 and because its methods are written by hand.
#define IC1CAMERA_PROPERTIES_1(P) P(ScanMode, LONG, 0xCB, READWRITE)
#define IC1CAMERA_PROPERTIES_2(P) P(CoolingMode, LONG, 0x19B, READWRITE)
#define IC1CAMERA_PROPERTIES(P) IC1CAMERA_PROPERTIES_1(P) IC1CAMERA_PROPERTIES_2(P)

// The general camera interface. IC1Camera derives from it, so these slots form the front part of
// the IC1Camera table and a change here moves everything declared there.
COM_INTERFACE_ID(ITevokCam, "1D142A27-0D87-4BEE-A925-B8A567220A01")
struct ITevokCam : IDeviceClient {
    virtual HRESULT get_ControllerName(BSTR* pVal) = 0;
    virtual HRESULT put_ControllerName(BSTR newVal) = 0;
    virtual HRESULT get_Version(BSTR* pVal) = 0;
    // The object is created and linked on first request, then kept, so repeated calls give the
    // same object until put_Exposure replaces it. The other three setting getters work the same
    // way.
    virtual HRESULT get_Exposure(IExposure** pVal) = 0;
    virtual HRESULT put_Exposure(IExposure* newVal) = 0;
    virtual HRESULT get_Levels(ILevels** pVal) = 0;
    virtual HRESULT put_Levels(ILevels* newVal) = 0;
    virtual HRESULT get_Effects(IEffects** pVal) = 0;
    virtual HRESULT put_Effects(IEffects* newVal) = 0;
    virtual HRESULT get_ImageStream(IImageStream** pVal) = 0;
    virtual HRESULT put_ImageStream(IImageStream* newVal) = 0;
    // The command text sent as it is.
    virtual HRESULT SendData(BSTR strCommand) = 0;
    // The reply is handed out only on success; on a failed query *pVal keeps what the caller had
    // in it.
    virtual HRESULT GetData(BSTR strCommand, BSTR* pVal) = 0;
    // For a head code without a known name the call fails, yet still delivers a placeholder text.
    virtual HRESULT get_CameraName(BSTR* pVal) = 0;
    ITEVOKCAM_PROPERTIES(DEVICE_PROPERTY_SLOTS)

protected:
    ~ITevokCam() = default;
};

COM_INTERFACE_ID(IC1Camera, "CE1E8827-80E5-43DE-9E06-B3A083FD633A")
struct IC1Camera : ITevokCam {
    virtual HRESULT get_Device(IC1Device** pVal) = 0;
    // Also moves the setting objects that already exist to the new controller and rebuilds the
    // scan mode list for its head.
    virtual HRESULT put_Device(IC1Device* newVal) = 0;
    virtual HRESULT get_Devices(IC1Devices** pVal) = 0;
    IC1CAMERA_PROPERTIES_1(DEVICE_PROPERTY_SLOTS)
    virtual HRESULT GetData2(BSTR strCommand, BSTR* pVal) = 0;
    // Takes the slots after GetData2, for the same layout reason as in the other interfaces.
    IC1CAMERA_PROPERTIES_2(DEVICE_PROPERTY_SLOTS)

protected:
    ~IC1Camera() = default;
};

COM_SMARTPTR_TYPEDEF(ILevels);
COM_SMARTPTR_TYPEDEF(IEffects);
COM_SMARTPTR_TYPEDEF(IExposure);
COM_SMARTPTR_TYPEDEF(IImageStream);
COM_SMARTPTR_TYPEDEF(ITevokCam);
COM_SMARTPTR_TYPEDEF(IC1Camera);

// ---- Dispatch maps --------------------------------------------------------------------------------
BEGIN_DISPATCH_MAP(ILevels)
TEVOKCAM_LINK_DISPATCH(ILevels)
ILEVELS_PROPERTIES(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IEffects)
TEVOKCAM_LINK_DISPATCH(IEffects)
IEFFECTS_PROPERTIES(DISP_DEVICE_PROPERTY)
DISP_METHOD(0xFA, "MemorizeShadingData", &IEffects::MemorizeShadingData)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IExposure)
TEVOKCAM_LINK_DISPATCH(IExposure)
DISP_METHOD(0xF3, "_TimeAsString", &IExposure::_TimeAsString)
IEXPOSURE_PROPERTIES(DISP_DEVICE_PROPERTY)
DISP_METHOD(0xF6, "OnePushAutoExposure", &IExposure::OnePushAutoExposure)
END_DISPATCH_MAP()

// The stream calls keep the dispatch ids of the controller's calls they are passed to.
BEGIN_DISPATCH_MAP(IImageStream)
TEVOKCAM_LINK_DISPATCH(IImageStream)
DISP_METHOD(0x23, "Start", &IImageStream::Start)
DISP_METHOD(0x24, "Stop", &IImageStream::Stop)
DISP_METHOD(0x25, "Snapshot", &IImageStream::Snapshot)
DISP_PROPGET(0x26, "Path", &IImageStream::get_Path)
DISP_PROPPUT(0x26, "Path", &IImageStream::put_Path)
DISP_METHOD(0x27, "ReadBuffer", &IImageStream::ReadBuffer)
DISP_PROPGET(0x28, "Window", &IImageStream::get_Window)
DISP_PROPPUT(0x28, "Window", &IImageStream::put_Window)
DISP_METHOD(0x29, "RedrawImage", &IImageStream::RedrawImage)
DISP_METHOD(0x31, "ReadBuffer2", &IImageStream::ReadBuffer2)
IIMAGESTREAM_PROPERTIES_1(DISP_DEVICE_PROPERTY)
DISP_METHOD(0xEE, "_OnDeviceChanged", &IImageStream::_OnDeviceChanged)
IIMAGESTREAM_PROPERTIES_2(DISP_DEVICE_PROPERTY)
DISP_METHOD(0x85, "TimelapseSnapshot", &IImageStream::TimelapseSnapshot)
DISP_PROPGET(0x86, "IsSaturation", &IImageStream::get_IsSaturation)
DISP_METHOD(0x87, "UpdateTransformParam", &IImageStream::UpdateTransformParam)
IIMAGESTREAM_PROPERTIES_3(DISP_DEVICE_PROPERTY)
DISP_METHOD(0x8D, "UpdateBoxParam", &IImageStream::UpdateBoxParam)
IIMAGESTREAM_PROPERTIES_4(DISP_DEVICE_PROPERTY)
DISP_PROPGET(0x123, "Contrast", &IImageStream::get_Contrast)
IIMAGESTREAM_PROPERTIES_5(DISP_DEVICE_PROPERTY)
DISP_PROPGET(0x124, "IsNewFrame", &IImageStream::get_IsNewFrame)
DISP_PROPGET(0x125, "FrameNumber", &IImageStream::get_FrameNumber)
DISP_PROPGET(0x126, "UsbNumber", &IImageStream::get_UsbNumber)
DISP_PROPGET(0x127, "IsEnabledFrame", &IImageStream::get_IsEnabledFrame)
DISP_PROPGET(0x128, "IsInvalidFrame", &IImageStream::get_IsInvalidFrame)
DISP_METHOD(0x248, "_OutputGrabberLog", &IImageStream::_OutputGrabberLog)
IIMAGESTREAM_PROPERTIES_6(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()

#define TEVOKCAM_CAMERA_DISPATCH(I)                              \
    TEVOKCAM_LINK_DISPATCH(I)                                    \
    DISP_PROPGET(0x1E, "ControllerName", &I::get_ControllerName) \
    DISP_PROPPUT(0x1E, "ControllerName", &I::put_ControllerName) \
    DISP_PROPGET(0x1F, "Version", &I::get_Version)               \
    DISP_PROPGET(0x20, "Exposure", &I::get_Exposure)             \
    DISP_PROPPUTREF(0x20, "Exposure", &I::put_Exposure)          \
    DISP_PROPGET(0x21, "Levels", &I::get_Levels)                 \
    DISP_PROPPUTREF(0x21, "Levels", &I::put_Levels)              \
    DISP_PROPGET(0x22, "Effects", &I::get_Effects)               \
    DISP_PROPPUTREF(0x22, "Effects", &I::put_Effects)            \
    DISP_PROPGET(0x23, "ImageStream", &I::get_ImageStream)       \
    DISP_PROPPUTREF(0x23, "ImageStream", &I::put_ImageStream)    \
    DISP_METHOD(0x24, "SendData", &I::SendData)                  \
    DISP_METHOD(0x25, "GetData", &I::GetData)                    \
    DISP_PROPGET(0x26, "CameraName", &I::get_CameraName)

BEGIN_DISPATCH_MAP(ITevokCam)
TEVOKCAM_CAMERA_DISPATCH(ITevokCam)
ITEVOKCAM_PROPERTIES(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(IC1Camera)
TEVOKCAM_CAMERA_DISPATCH(IC1Camera)
ITEVOKCAM_PROPERTIES(DISP_DEVICE_PROPERTY)
DISP_PROPGET(0x2A, "Device", &IC1Camera::get_Device)
DISP_PROPPUTREF(0x2A, "Device", &IC1Camera::put_Device)
DISP_PROPGET(0x2D, "Devices", &IC1Camera::get_Devices)
IC1CAMERA_PROPERTIES_1(DISP_DEVICE_PROPERTY)
DISP_METHOD(0xCC, "GetData2", &IC1Camera::GetData2)
IC1CAMERA_PROPERTIES_2(DISP_DEVICE_PROPERTY)
END_DISPATCH_MAP()
