// The camera's image stream: image size, data format and trigger mode of the camera, the pixel
// size that follows from the size, autofocus flag and focus contrast, and the display-transform
// settings. Frames are the controller object's business: stream calls and frame queries are
// passed to it, after handing it the stored file path and window where the render mode needs them.
#include "CameraTables.h"
#include "SettingObject.h"

#include "win/Messages.h"

#include <cctype>
#include <cstdio>
#include <optional>

namespace tevokcam {

namespace {
// Compared with status field 33 in _OnDeviceChanged; a head reporting 21 is the one case where the
// trigger mode becomes writable.
constexpr LONG kRm4Head = 21;
// This code and the next are matched against status field 56 when the trigger mode is read; a code
// equal to neither reads as off.
constexpr LONG kTriggerCodePulse = 257;
constexpr LONG kTriggerCodeLevel = 513;
} // namespace

// The display-transform settings live in the controller object: the typed pair passes through to
// it and mirrors the value in the member, without an event of its own.
#define IMAGESTREAM_FORWARDED_METHODS(X, T, id, access)                             \
    HRESULT get_##X(VARIANT* parameter) override                                    \
    {                                                                               \
        return Fence([&] {                                                          \
            if (!parameter)                                                         \
                return Hook(E_POINTER);                                             \
            return ::framework::detail::HandOutParameter(m_##X, parameter);         \
        });                                                                         \
    }                                                                               \
    HRESULT put_##X(VARIANT value) override                                         \
    {                                                                               \
        return Fence([&] { return m_##X.put_Value(value); });                       \
    }                                                                               \
    HRESULT get__##X(T* value) override                                             \
    {                                                                               \
        return Fence([&] {                                                          \
            if (!value)                                                             \
                return Hook(E_POINTER);                                             \
            CComPtr<IC1Device> controller;                                          \
            if (HRESULT hr = Controller(controller); FAILED(hr))                    \
                return Hook(hr);                                                    \
            const HRESULT hr = ForwardGet(controller, &IC1Device::get__##X, value); \
            if (SUCCEEDED(hr))                                                      \
                m_##X.Hold(*value);                                                 \
            return Hook(hr);                                                        \
        });                                                                         \
    }                                                                               \
    HRESULT put__##X(T value) override                                              \
    {                                                                               \
        return Fence([&] {                                                          \
            CComPtr<IC1Device> controller;                                          \
            if (HRESULT hr = Controller(controller); FAILED(hr))                    \
                return Hook(hr);                                                    \
            const HRESULT hr = ForwardPut(controller, &IC1Device::put__##X, value); \
            if (SUCCEEDED(hr))                                                      \
                m_##X.Hold(value);                                                  \
            return Hook(hr);                                                        \
        });                                                                         \
    }

// Properties reach the camera by three routes. Resolution, format, pixel size and the autofocus
// flag use the Fetch and Store handlers near the end of the class, the display settings are
// forwarded to the controller object, and the trigger mode has hand-written accessors because its
// behaviour depends on the connected head. Stream calls that take a render mode go through Run,
// the remaining ones through Forward, and both look the controller up again on each call instead
// of keeping a pointer to it.
class CImageStream : public CSettingObject<CImageStream, IImageStream, &CLSID_ImageStream> {
public:
    // The "Both" threading model lets the object live in a multithreaded apartment, where calls
    // can arrive on several threads at once; hence the lock around the path and the atomic window
    // handle.
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokCam.ImageStream.1", "Corvo.TevokCam.ImageStream", "ImageStream Class",
                                  "Both", LIBID_TEVOKCAMLib)
    BEGIN_COM_MAP(CImageStream)
    COM_INTERFACE_ENTRY(IImageStream)
    COM_INTERFACE_ENTRY(_IDeviceLink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IPersistPropertyBag)
    COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()

    CImageStream()
        : m_Resolution(Owner(), tables::kStreamResolution, tables::kResolutionItems),
          m_Format(Owner(), tables::kStreamFormat, tables::kFormatItems),
          m_PixelSize(Owner(), tables::kStreamPixelSize, tables::kPixelSizeRange),
          m_IsInAutoFocus(Owner(), tables::kStreamIsInAutoFocus, tables::kIsInAutoFocusRange),
          m_Saturation(Owner(), tables::kStreamSaturation, tables::kDisplaySwitchItems),
          m_Screening(Owner(), tables::kStreamScreening, tables::kDisplaySwitchItems),
          m_Histogram(Owner(), tables::kStreamHistogram, tables::kDisplaySwitchItems),
          m_SaturationColor(Owner(), tables::kStreamSaturationColor, tables::kSaturationColorRange),
          m_ScreeningColor(Owner(), tables::kStreamScreeningColor, tables::kScreeningColorRange),
          m_SaturationThreshold(Owner(), tables::kStreamSaturationThreshold, tables::kLevelHighRange),
          m_ScreeningLow(Owner(), tables::kStreamScreeningLow, tables::kLevelRange),
          m_ScreeningHigh(Owner(), tables::kStreamScreeningHigh, tables::kLevelHighRange),
          m_HistogramLow(Owner(), tables::kStreamHistogramLow, tables::kLevelRange),
          m_HistogramHigh(Owner(), tables::kStreamHistogramHigh, tables::kLevelHighRange),
          m_DrawBox(Owner(), tables::kStreamDrawBox, tables::kDisplaySwitchItems),
          m_BoxLeft(Owner(), tables::kStreamBoxLeft, tables::kBoxRange),
          m_BoxTop(Owner(), tables::kStreamBoxTop, tables::kBoxRange),
          m_BoxRight(Owner(), tables::kStreamBoxRight, tables::kBoxRange),
          m_BoxBottom(Owner(), tables::kStreamBoxBottom, tables::kBoxRange),
          m_HistogramMin(Owner(), tables::kStreamHistogramMin, tables::kLevelRange),
          m_HistogramMax(Owner(), tables::kStreamHistogramMax, tables::kLevelHighRange),
          m_TriggerMode(Owner(), tables::kStreamTriggerMode, tables::kTriggerModeItems),
          m_Pseudo(Owner(), tables::kStreamPseudo, tables::kDisplaySwitchItems),
          m_PseudoColor(Owner(), tables::kStreamPseudoColor, tables::kScreeningColorRange)
    { }

    // The trigger mode is in neither list, since its accessors are written out below and a
    // generated pair would define them twice.
    IIMAGESTREAM_PROPERTIES_1(DEVICE_PROPERTY_METHODS)
    IIMAGESTREAM_DISPLAY_PROPERTIES(IMAGESTREAM_FORWARDED_METHODS)

    // ---- Stream calls ---------------------------------------------------------------------------
    HRESULT Start(LONG mode) override
    {
        return Fence([&] {
            // The `true` marks a live start, which makes Run refuse the raw format when the mode
            // also draws into the window.
            return Run(mode, true,
                       [&](IC1Device* controller) { return controller->Start(static_cast<EnumRender>(mode)); });
        });
    }
    HRESULT Snapshot(LONG mode) override
    {
        return Fence([&] {
            // A single picture is not a live start, so Run lets the raw format through even for a
            // mode that draws into the window.
            return Run(mode, false,
                       [&](IC1Device* controller) { return controller->Snapshot(static_cast<EnumRender>(mode)); });
        });
    }
    HRESULT TimelapseSnapshot(LONG mode) override
    {
        return Fence([&] {
            return Run(mode, false, [&](IC1Device* controller) {
                return controller->TimelapseSnapshot(static_cast<EnumRender>(mode));
            });
        });
    }
    HRESULT Stop() override
    {
        return Forward([](IC1Device* controller) { return controller->Stop(); });
    }
    HRESULT ReadBuffer(LONG* size, BSTR* data) override
    {
        return Forward([&](IC1Device* controller) { return controller->ReadBuffer(size, data); });
    }
    HRESULT ReadBuffer2(LONG* size, BSTR* data) override
    {
        return Forward([&](IC1Device* controller) { return controller->ReadBuffer2(size, data); });
    }
    HRESULT RedrawImage() override
    {
        // put_Window on this object only stores the handle, so it is handed over here before
        // drawing; a window changed since the last start is then the one painted. If the
        // controller refuses the handle, nothing is redrawn and its error is returned.
        return Forward([&](IC1Device* controller) {
            HRESULT hr = controller->put_Window(m_window);
            if (SUCCEEDED(hr))
                hr = controller->_RedrawImage();
            return hr;
        });
    }
    HRESULT UpdateTransformParam() override
    {
        return Forward([](IC1Device* controller) { return controller->UpdateTransformParam(); });
    }
    HRESULT UpdateBoxParam() override
    {
        return Forward([](IC1Device* controller) { return controller->UpdateBoxParam(); });
    }
    HRESULT _OutputGrabberLog() override
    {
        return Forward([](IC1Device* controller) { return controller->_OutputGrabberLog(); });
    }
// A null pointer is answered before the controller is looked up, so the caller gets E_POINTER even
// with no device linked. With a valid pointer and no device, Forward returns kNoDevice and the
// value is not written.
#define IMAGESTREAM_FRAME_QUERY(Name)                                                         \
    HRESULT get_##Name(LONG* value) override                                                  \
    {                                                                                         \
        if (!value)                                                                           \
            return Fence([&] { return Hook(E_POINTER); });                                    \
        return Forward([&](IC1Device* controller) { return controller->get_##Name(value); }); \
    }
    IMAGESTREAM_FRAME_QUERY(IsSaturation)
    IMAGESTREAM_FRAME_QUERY(IsNewFrame)
    IMAGESTREAM_FRAME_QUERY(FrameNumber)
    IMAGESTREAM_FRAME_QUERY(UsbNumber)
    IMAGESTREAM_FRAME_QUERY(IsEnabledFrame)
    IMAGESTREAM_FRAME_QUERY(IsInvalidFrame)
#undef IMAGESTREAM_FRAME_QUERY

    // ---- Path and window ------------------------------------------------------------------------
    HRESULT get_Path(BSTR* path) override
    {
        return Fence([&] {
            if (!path)
                return Hook(E_POINTER);
            // The string is copied while the lock is held, because put_Path may replace it on
            // another thread. An unset path comes back as a null BSTR, which by COM convention
            // means an empty string; otherwise the caller owns the new string and frees it.
            win::LockGuard lock(m_pathLock);
            *path = m_path ? com::AllocBstr(*m_path) : nullptr;
            return S_OK;
        });
    }
    // One limit for every still path, so that a path is refused here rather than cut later.
    HRESULT put_Path(BSTR path) override
    {
        // The length test comes before the lock and the assignment, so a refused path leaves the
        // earlier one in place. SysStringLen gives 0 for a null BSTR, so null passes this test.
        return Fence([&] {
            const std::string text = ToAnsi(path);
            if (SysStringLen(path) > kMaxStillPath)
                return Hook(kInvalidArg);
            win::LockGuard lock(m_pathLock);
            // Empty text removes the path instead of storing an empty string, so there is one form
            // of "no path": get_Path then returns null, and Run hands null to the controller.
            if (text.empty())
                m_path.reset();
            else
                m_path = text;
            return S_OK;
        });
    }
    HRESULT get_Window(LONG* window) override
    {
        // Reads 0 until put_Window has accepted a first handle.
        return Fence([&] {
            if (!window)
                return Hook(E_POINTER);
            *window = m_window;
            return S_OK;
        });
    }
    HRESULT put_Window(LONG window) override
    {
        return Fence([&] {
            // The interface carries the handle as a 32-bit LONG, which is enough because Windows
            // keeps only 32 significant bits in window handles. Widening through LONG_PTR
            // sign-extends it, as a 64-bit build requires. Zero is refused, so a stored window can
            // be replaced but not cleared.
            if (window == 0 || !IsWindow(reinterpret_cast<HWND>(static_cast<LONG_PTR>(window))))
                return Hook(kInvalidWindow);
            m_window = window;
            return S_OK;
        });
    }

    // ---- Focus contrast and trigger mode --------------------------------------------------------
    HRESULT get_Contrast(LONG* value) override
    {
        return Fence([&] {
            if (!value)
                return Hook(E_POINTER);
            std::string reply;
            // The camera answers this query with hexadecimal text, so a reply of "1F4" gives 500.
            const HRESULT hr = Query("r_FCV2", reply);
            // A failed query and an empty reply both set the contrast to 0, but the query's own
            // result is returned, so an empty reply to a successful query still counts as success.
            if (FAILED(hr) || reply.empty()) {
                *value = 0;
                return hr;
            }
            // The cast to unsigned char is needed because isxdigit is undefined for negative
            // values, which a plain char above 127 can be.
            if (std::isxdigit(static_cast<unsigned char>(reply[0]))) {
                unsigned parsed = 0;
                std::sscanf(reply.c_str(), "%x", &parsed);
                *value = static_cast<LONG>(parsed);
            }
            return hr;
        });
    }

    HRESULT get_TriggerMode(VARIANT* parameter) override
    {
        return Fence([&] {
            if (!parameter)
                return Hook(E_POINTER);
            return ::framework::detail::HandOutParameter(m_TriggerMode, parameter);
        });
    }
    HRESULT put_TriggerMode(VARIANT value) override
    {
        return Fence([&] { return m_TriggerMode.put_Value(value); });
    }
    HRESULT get__TriggerMode(LONG* value) override
    {
        return Fence([&] {
            if (!value)
                return Hook(E_POINTER);
            // _OnDeviceChanged makes the member read-only for heads other than kRm4Head; for those
            // the answer is off, without asking the camera for field 56.
            if (m_TriggerMode.IsReadOnly()) {
                *value = TriggerModeOff;
                return S_OK;
            }
            LONG code = 0;
            // The codes are translated to the interface's values: 257 gives pulse, 513 gives
            // level, and anything else gives off instead of an error.
            if (HRESULT hr = ReadField(56, code); FAILED(hr))
                return Hook(hr);
            *value = code == kTriggerCodePulse ? TriggerModePulse
                : code == kTriggerCodeLevel    ? TriggerModeLevel
                                               : TriggerModeOff;
            m_TriggerMode.Hold(*value);
            return S_OK;
        });
    }
    HRESULT put__TriggerMode(LONG value) override
    {
        return Fence([&] {
            if (!Linked())
                return Hook(kNoDevice);
            // Two commands may follow. The first depends only on whether the camera is to be
            // triggered at all, so pulse and level share it, and it is sent for every head; the
            // second picks the exact mode.
            const bool triggered = value == TriggerModePulse || value == TriggerModeLevel;
            if (HRESULT hr = Send(triggered ? "s_UIMHON" : "s_UIMHOF"); FAILED(hr))
                return hr;
            // A head without a selectable trigger mode is finished after the first command. The
            // call succeeds and the held mode stays as _OnDeviceChanged set it.
            if (m_TriggerMode.IsReadOnly())
                return S_OK;
            // Indexed directly by the mode's value, so the entries must stay in the numeric order
            // of the modes; a new mode needs an entry here and a wider range test below.
            static const char* const kCommands[3] = {"s_TRGOF", "s_TRGPS", "s_TRGLV"};
            if (value < 0 || value > 2)
                return S_OK;
            const HRESULT hr = Send(kCommands[value]);
            // Held only once the camera has accepted the command, so a failed change leaves the
            // previous mode in the member.
            if (SUCCEEDED(hr))
                m_TriggerMode.Hold(value);
            return Hook(hr);
        });
    }

    // ---- Binding and status ---------------------------------------------------------------------
    HRESULT _OnDeviceChanged() override
    {
        return Fence([&] {
            LONG head = 0;
            // The head code comes first because both item lists and the trigger mode's access are
            // chosen by it. If it cannot be read, the lists of the previous device stay installed.
            if (HRESULT hr = ReadField(33, head); FAILED(hr))
                return Hook(hr);
            LONG supported = 0;
            QuerySupportedFormat(Device(), &supported);
            // An error here returns before the format list and the trigger mode are touched, and
            // an error in the format list returns before the trigger mode is.
            if (HRESULT hr = InstallItemRange(m_Resolution, tables::ResolutionItemsForHead(head)); FAILED(hr))
                return Hook(hr);
            if (HRESULT hr = InstallItemRange(m_Format, tables::FormatItemsForHead(head)); FAILED(hr))
                return Hook(hr);
            if (head == kRm4Head) {
                m_TriggerMode.SetReadOnly(false);
            } else {
                // Reset to off along with the lock, so the member does not keep a pulse or level
                // mode from a head that was connected earlier.
                m_TriggerMode.Hold(TriggerModeOff);
                m_TriggerMode.SetReadOnly(true);
            }
            return S_OK;
        });
    }

    HRESULT _OnStatusChanged(BSTR status) override
    {
        return Fence([&] {
            const std::string text = ToAnsi(status);
            // Two kinds of text matter here: a full status block and the short autofocus notice.
            // Any other text is ignored and still returns success.
            if (IsStatusBlock(text)) {
                // Builds the size from the same two fields as FetchResolution, so both must keep
                // using 49 for the width and 50 for the height.
                const LONG size = tables::SizeFromStatus(GetStatusField(text, 49), GetStatusField(text, 50));
                if (size != m_Resolution.Held()) {
                    // The pixel size is looked up from the resolution, so a change of one is
                    // announced for both.
                    m_Resolution.FireValueChanged();
                    m_PixelSize.FireValueChanged();
                }
                // The raw format code against the cached format value, as the status reports it.
                if (GetStatusField(text, 27) != m_Format.Held())
                    m_Format.FireValueChanged();
            } else if (text.rfind("AutoFocusMode:", 0) == 0) {
                // The rfind call with position 0 tests for a prefix. What follows the prefix is
                // not parsed; a listener gets the new flag by reading the property, which asks the
                // device through FetchIsInAutoFocus.
                m_IsInAutoFocus.FireValueChanged();
            }
            return S_OK;
        });
    }

    // ---- Persistence ----------------------------------------------------------------------------
    HRESULT Save(IPropertyBag* bag, BOOL, BOOL) override
    {
        return Fence([&] {
            if (!bag)
                return Hook(E_POINTER);
            double pixelSize = 0.0;
            // Reading the pixel size goes through get__Resolution as well, and it happens before
            // anything is written. The bag then receives the members' held values, not this local.
            get__PixelSize(&pixelSize);
            BagWriteLong(bag, "Resolution", m_Resolution.Held(), VT_UI4);
            VARIANT caption;
            VariantInit(&caption);
            caption.vt = VT_BSTR;
            m_Resolution.get_Text(&caption.bstrVal);
            BagWrite(bag, "ResolutionCaption", caption);
            // The variant owns the caption string, so it is cleared after the write to free it.
            // The pixel size variant below holds a plain double and needs no such step.
            VariantClear(&caption);
            BagWriteLong(bag, "Format", m_Format.Held(), VT_UI4);
            VARIANT size;
            VariantInit(&size);
            size.vt = VT_R8;
            size.dblVal = m_PixelSize.HeldDouble();
            BagWrite(bag, "PixelSize", size);
            return S_OK;
        });
    }

    std::vector<PersistKey> PersistKeys(bool)
    {
        // Save also writes the caption and the pixel size, but both follow from the resolution and
        // so have no key here. Each key carries the typed setter, which sends the camera command,
        // not just the member.
        return {{"Resolution", &m_Resolution, &CImageStream::put__Resolution},
                {"Format", &m_Format, &CImageStream::put__Format}};
    }

private:
    // The bound controller's stream interface.
    HRESULT Controller(CComPtr<IC1Device>& controller)
    {
        // Returns bare codes and leaves Hook to the callers, each of which applies it. Callers
        // must pass an empty CComPtr, because taking the address of one that already holds a
        // pointer asserts in debug builds and would leak the old reference.
        if (!Linked())
            return kNoDevice;
        return Device()->QueryInterface(IID_IC1Device, reinterpret_cast<void**>(&controller));
    }
    template <class F> HRESULT Forward(F&& call)
    {
        // The local CComPtr keeps a reference for the whole call, so the controller object cannot
        // be destroyed while `call` is still running in it.
        return Fence([&] {
            CComPtr<IC1Device> controller;
            if (HRESULT hr = Controller(controller); FAILED(hr))
                return Hook(hr);
            return Hook(call(static_cast<IC1Device*>(controller)));
        });
    }
    // The method pointer's type is deduced separately from the value's, so this one helper serves
    // getters of every value type, calling convention included.
    template <class Get, class T> static HRESULT ForwardGet(IC1Device* controller, Get get, T* value)
    {
        return (controller->*get)(value);
    }
    // With the setter and the value deduced separately, the value converts to the setter's own
    // parameter type at the call.
    template <class Put, class T> static HRESULT ForwardPut(IC1Device* controller, Put put, T value)
    {
        return (controller->*put)(value);
    }

    // Hands path and window to the controller as the render mode needs them, then runs the call.
    template <class F> HRESULT Run(LONG mode, bool starting, F&& call)
    {
        // Everything the controller needs is handed over before `call` runs, and the first failure
        // ends the sequence, so no stream or snapshot starts with only part of its settings
        // delivered.
        CComPtr<IC1Device> controller;
        if (HRESULT hr = Controller(controller); FAILED(hr))
            return Hook(hr);
        // The two lists overlap: RenderFileAndWindow and RenderAll are in both and need path and
        // window, while a mode in neither goes straight to the call. A new render mode must be
        // added to each list that applies to it.
        const bool file =
            mode == RenderFile || mode == RenderFileAndBuffer || mode == RenderFileAndWindow || mode == RenderAll;
        const bool window =
            mode == RenderWindow || mode == RenderBufferAndWindow || mode == RenderFileAndWindow || mode == RenderAll;
        // A raw picture cannot be shown live.
        if (window && starting && m_Format.Held() == FormatRAW)
            return Hook(kInvalidFormat);
        // The window is handed over on every run, so a handle stored since the last call takes
        // effect now. If none was ever stored, the controller receives 0.
        if (window) {
            if (HRESULT hr = controller->put_Window(m_window); FAILED(hr))
                return Hook(hr);
        }
        if (file) {
            std::optional<std::string> path;
            {
                // The path is copied and the lock released before put_Path is called, so another
                // thread using the path never waits for the controller, and a call back into this
                // object cannot deadlock on the lock.
                win::LockGuard lock(m_pathLock);
                path = m_path;
            }
            BSTR text = path ? com::AllocBstr(*path) : nullptr;
            const HRESULT hr = controller->put_Path(text);
            // An input BSTR stays the caller's property, so it is freed here whether or not the
            // controller accepted it, ahead of the error return. SysFreeString ignores null, which
            // covers the unset path.
            SysFreeString(text);
            if (FAILED(hr))
                return Hook(hr);
        }
        return Hook(call(static_cast<IC1Device*>(controller)));
    }

    // ---- Typed handlers -------------------------------------------------------------------------
    HRESULT FetchResolution(LONG* value)
    {
        LONG width = 0;
        LONG height = 0;
        *value = SizeUnknown;
        // If either field cannot be read, the size stays SizeUnknown and the call still succeeds.
        // FetchFormat differs here: it passes the read error on.
        if (SUCCEEDED(ReadField(49, width)) && SUCCEEDED(ReadField(50, height)))
            *value = tables::SizeFromStatus(width, height);
        return S_OK;
    }
    HRESULT StoreResolution(LONG value)
    {
        if (!Linked())
            return kNoDevice;
        // The link is checked before the value, so an unlinked object reports kNoDevice even for a
        // size that is not in the table.
        const tables::ImageSize* size = tables::FindImageSize(value);
        if (!size)
            return kInvalidArg;
        // The simulated camera's state takes the size before the command is sent and keeps it
        // whatever Send returns.
        SimulatedCameraState.width = size->width;
        SimulatedCameraState.height = size->height;
        return Send(size->command);
    }
    HRESULT FetchFormat(LONG* value)
    {
        LONG code = 0;
        // On failure the error is returned and the caller's value is left as it was.
        if (HRESULT hr = ReadField(27, code); FAILED(hr))
            return hr;
        *value = tables::FormatFromStatus(code);
        return S_OK;
    }
    HRESULT StoreFormat(LONG value)
    {
        if (!Linked())
            return kNoDevice;
        const tables::ImageFormat* format = tables::FindImageFormat(value);
        if (!format)
            return kInvalidArg;
        // The table's status code is stored, not the interface's format value; the two are
        // separate numberings, which FetchFormat translates between.
        SimulatedCameraState.format = format->code;
        return Send(format->command);
    }
    HRESULT FetchPixelSize(double* value)
    {
        // Starts as SizeUnknown so that a failed read, whose result is not checked, still leaves a
        // defined value to look up. A size missing from the table gives a pixel size of 0.0 and
        // success.
        LONG size = SizeUnknown;
        get__Resolution(&size);
        const tables::ImageSize* found = tables::FindImageSize(size);
        *value = found ? found->pixelSize : 0.0;
        return S_OK;
    }
    HRESULT FetchIsInAutoFocus(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // The request uses the same text that opens the autofocus notice in _OnStatusChanged. The
        // string is allocated here and freed right after the call, before the result is examined.
        BSTR command = com::AllocBstr(std::string_view("AutoFocusMode:"));
        LONG read = -1;
        const HRESULT hr = Device()->GetLongData(nullptr, command, &read);
        SysFreeString(command);
        if (SUCCEEDED(hr))
            *value = read;
        return hr;
    }

    // C++ initialises members in the order they are declared, so the constructor's list follows
    // this order and both should be changed together.
    CEnumMember m_Resolution;
    CEnumMember m_Format;
    CDoubleMember m_PixelSize;
    CLongMember m_IsInAutoFocus;
    // From here on, apart from m_TriggerMode, the members mirror settings kept by the controller;
    // the typed accessors update them only after the controller has reported success.
    CEnumMember m_Saturation;
    CEnumMember m_Screening;
    CEnumMember m_Histogram;
    CLongMember m_SaturationColor;
    CLongMember m_ScreeningColor;
    CLongMember m_SaturationThreshold;
    CLongMember m_ScreeningLow;
    CLongMember m_ScreeningHigh;
    CLongMember m_HistogramLow;
    CLongMember m_HistogramHigh;
    CEnumMember m_DrawBox;
    CLongMember m_BoxLeft;
    CLongMember m_BoxTop;
    CLongMember m_BoxRight;
    CLongMember m_BoxBottom;
    CLongMember m_HistogramMin;
    CLongMember m_HistogramMax;
    // The held value is off whenever the head is not kRm4Head, and the read-only flag doubles as
    // the test for whether the camera has this setting.
    CEnumMember m_TriggerMode;
    CEnumMember m_Pseudo;
    CLongMember m_PseudoColor;

    // Guards the path alone, and is held just long enough to copy or replace it, not during calls
    // to the controller.
    win::Mutex m_pathLock;
    std::optional<std::string> m_path TEVOK_GUARDED_BY(m_pathLock);
    // Zero means that no window has been set. A single atomic value needs no lock, and each use
    // takes whatever handle is current at that moment.
    std::atomic<LONG> m_window{0};
};

} // namespace tevokcam

using tevokcam::CImageStream;
// Adds the class to ATL's object map, from which the module finds the class factory for this
// CLSID; without the entry COM could not create the object.
OBJECT_ENTRY_AUTO(CLSID_ImageStream, CImageStream)
