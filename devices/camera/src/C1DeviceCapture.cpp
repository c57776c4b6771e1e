// The controller's capture members: stills, frame transfer, the live stream and the display
// transform, through its capture manager.
#include "C1Device.h"

#include "FrameGeometry.h"
#include "StreamFormats.h"

#include "monofilter/CvTevok8.h"
#include "win/Clock.h"
#include "win/Sync.h"

#include <algorithm>
#include <cstring>

using namespace capture;

namespace {

// The whole status block in one query (several fields of one reply).
HRESULT QueryStatusBlock(IDevice* device, std::string& block)
{
    // GetStringData hands back a string that this function then owns, so reply starts as null and
    // is freed on success and on failure alike. A reply shorter than kMinStatusBlockLength counts
    // as a failure even though the call succeeded, because callers pick numbered fields out of the
    // block without checking its length again. In that case block already holds the short text, so
    // use it only when the result is a success.
    BSTR command = com::AllocBstr(std::string("r_INFS"));
    BSTR reply = nullptr;
    HRESULT hr = device->GetStringData(nullptr, command, &reply);
    SysFreeString(command);
    if (SUCCEEDED(hr)) {
        block = ToAnsi(reply);
        if (block.size() < kMinStatusBlockLength)
            hr = CamError(TEVOKCAM_ERROR_BADRESPONSE);
    }
    SysFreeString(reply);
    return hr;
}

// Unlike QueryStatusBlock this sets no minimum length, so the caller has to cope with a reply of
// any form. On failure the caller's string keeps its old content.
HRESULT QueryText(IDevice* device, const std::string& text, std::string& reply)
{
    BSTR command = com::AllocBstr(text);
    BSTR out = nullptr;
    const HRESULT hr = device->GetStringData(nullptr, command, &out);
    SysFreeString(command);
    if (SUCCEEDED(hr))
        reply = ToAnsi(out);
    SysFreeString(out);
    return hr;
}

// The commands in these members carry their value inside the command text, as in "s_CMSP 1", and
// leave the separate argument empty. Both strings are freed here whatever the device answers.
HRESULT SendCommand(IDevice* device, const std::string& command, const std::string& argument = std::string())
{
    BSTR c = com::AllocBstr(command);
    BSTR a = com::AllocBstr(argument);
    const HRESULT hr = device->SendStringData(nullptr, c, a);
    SysFreeString(c);
    SysFreeString(a);
    return hr;
}

// The size code of the block's width and height (fields 49 and 50).
int SizeCodeOf(std::string_view block) { return SizeCode(GetStatusField(block, 49), GetStatusField(block, 50)); }

// Takes the first output pin of the capture filter, index 0. A filter without one gives E_FAIL,
// while a pin that has no stream configuration returns the error of QueryInterface.
HRESULT StreamConfigOf(IBaseFilter* filter, CComPtr<IAMStreamConfig>& config)
{
    CComPtr<IPin> pin = CDSManager::FindPin(filter, PINDIR_OUTPUT, 0);
    if (!pin)
        return E_FAIL;
    return pin.QueryInterface(&config);
}

// Puts the driver's format number index on the capture pin. The range test also catches the -1
// that SetStreamFormat passes when it has no table for the head, so such a miss ends as
// E_INVALIDARG before the pin is changed.
HRESULT SelectStreamFormat(IBaseFilter* filter, int index, LONGLONG frameTime)
{
    CComPtr<IAMStreamConfig> config;
    HRESULT hr = filter ? StreamConfigOf(filter, config) : E_POINTER;
    if (FAILED(hr))
        return hr;
    int count = 0;
    int size = 0;
    if (FAILED(hr = config->GetNumberOfCapabilities(&count, &size)))
        return hr;
    if (index < 0 || index >= count)
        return E_INVALIDARG;
    AM_MEDIA_TYPE* type = nullptr;
    // GetStreamCaps writes a capability structure whose size the driver states. The buffer has at
    // least 128 bytes even when the driver reports a smaller size.
    std::vector<BYTE> caps(static_cast<size_t>(std::max(size, 128)));
    if (FAILED(hr = config->GetStreamCaps(index, &type, caps.data())) || !type)
        return FAILED(hr) ? hr : E_FAIL;
    // AvgTimePerFrame counts in units of 100 ns, so 333333 means about 30 frames per second. A
    // frameTime of 0 means no rate is known and leaves the driver's own value in place. The length
    // test keeps the write inside the format block, which may be missing or shorter than a
    // VIDEOINFOHEADER.
    if (frameTime != 0 && type->pbFormat && type->cbFormat >= sizeof(VIDEOINFOHEADER))
        reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->AvgTimePerFrame = frameTime;
    hr = config->SetFormat(type);
    // GetStreamCaps allocated this media type for the caller, so it is freed once SetFormat has
    // been tried, whether or not that worked.
    DeleteMediaType(type);
    return hr;
}

DWORD WaitStopEventsThread(LPVOID self);

} // namespace

// ---- Frame transfer ----------------------------------------------------------------------------

namespace {

// Runs beside StopFrameTransfer and ends when the bulk transfer has come to rest. Three things end
// it: the driver's stop event, a status of 0, or giving up after 20 busy answers. With the event
// open each pass waits up to 100 ms, so a transfer that stays busy is given up after about two
// seconds.
DWORD WaitStopEventsThread(LPVOID self)
{
    auto* device = static_cast<CC1Device*>(self);
    // The thread holds its own reference to the filter for as long as it polls.
    const CComPtr<IBaseFilter> filter = device->Filter();
    HANDLE stopEvent = OpenDriverEvent(filter, camxfer::kStopEvent, device->UsbNumberValue());
    // Raised only after the event is open, because StopFrameTransfer holds back the stop request
    // until it sees this flag. It is also the last use of the device object here: the loop below
    // works on the local filter and handle.
    device->m_stopThreadReady = true;
    int busy = 0;
    for (;;) {
        if (stopEvent && WaitForSingleObject(stopEvent, 100) == WAIT_OBJECT_0)
            break;
        // The preset 255 is neither 0 nor 1. If the query fails and writes nothing, the loop
        // therefore logs an unknown status and ends instead of polling on.
        BYTE status = 255;
        DWORD returned = 0;
        GetFilterProperty(filter, camxfer::PROPSETID_CAMERA_TRANSFER, camxfer::GET_BULK_TRANS_STATUS, &status, 1,
                          &returned);
        if (status == 0)
            break;
        if (status == 1) {
            if (++busy >= 20)
                break;
            continue;
        }
        CamLog().WriteLine("WaitStopEvents", "GET_BULK_TRANS_STATUS=Unknown!!", 2);
        break;
    }
    if (stopEvent)
        CloseHandle(stopEvent);
    return 0;
}

} // namespace

// Returns the result of the stop request itself, not whether the transfer came to rest in time.
// Snapshot and TimelapseSnapshot call it both before the exposure wait and after the frame is
// read, and ignore the result.
HRESULT CC1Device::StopFrameTransfer()
{
    // Must be cleared before the thread exists. A true left over from the previous call would let
    // the wait below pass at once, and the stop could be sent before the new thread has opened its
    // event.
    m_stopThreadReady = false;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitStopEventsThread, this, 0, &id);
    Sleep(1);
    if (thread) {
        while (!m_stopThreadReady.load())
            Sleep(1);
    }
    const DWORD stop = 3;
    const HRESULT hr = SetFilterProperty(Filter(), camxfer::PROPSETID_CAMERA_TRANSFER, camxfer::SET_FRAME_TRANSFER_STOP,
                                         &stop, sizeof stop);
    // If the thread could not be created, the stop request has still been sent and the call simply
    // returns without waiting for the transfer to end.
    if (thread) {
        // Without the write the thread ends by itself (event, status or 20 busy answers). Its
        // 100 ms looks run on the clock: this wait sleeps on the clock too, so a test clock that
        // only moves with sleeps still moves while the polling worker waits for this thread.
        if (SUCCEEDED(hr)) {
            while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT)
                Sleep(1);
        }
        CloseHandle(thread);
    }
    return hr;
}

namespace {

HRESULT StartFrameTransfer(IBaseFilter* filter)
{
    // An array of single characters rather than a string literal, so that sizeof gives exactly 4
    // bytes. A literal would add its closing zero and send 5.
    static const char kOn[4] = {'r', '_', 'D', 'U'};
    return SetFilterProperty(filter, camxfer::PROPSETID_CAMERA_TRANSFER, camxfer::SET_FRAME_TRANSFER_START, kOn,
                             sizeof kOn);
}

} // namespace

// ---- Stills ------------------------------------------------------------------------------------

HRESULT CC1Device::Snapshot(EnumRender RenderMode)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        Log("C1Device::Snapshot", "in", 0);
        // A still restarts the frame transfer and uses the same capture manager as the live
        // stream, so it is refused while streaming, before anything is changed.
        if (m_streaming.load())
            return ReportError(CamError(TEVOKCAM_ERROR_GRAPH_RUNNING), std::string());
        IDevice* self = static_cast<IDevice*>(this);
        if (IsSimulated()) {
            m_dsManager.SetOwner(this);
            // Without a graph there is no picture: say so rather than succeed.
            if (FAILED(m_dsManager.InitInterfaces()))
                return ReportError(CamError(TEVOKCAM_ERROR_DIRECTSHOW), std::string());
            LONG format = 0;
            HRESULT hr = ReadStatusField(self, 27, &format);
            if (FAILED(hr))
                return ReportError(hr, std::string());
            const FormatSwitch f = FormatFromStatus(format);
            // A status code that maps to no format falls back to Rgb, in the simulated branch
            // only.
            m_dsManager.SetFormat(f == FormatSwitch::None ? FormatSwitch::Rgb : f);
            m_dsManager.SetRenderMode(RenderMode);
            const long width = SimulatedCameraState.width.load();
            // The picture is taken as 4:3, and both remaining geometry values get the same height.
            // The division comes first and drops the remainder: a width of 1600 gives 400 * 3 =
            // 1200, and so does 1602.
            m_dsManager.SetGeometry({width, width / 4 * 3, width / 4 * 3});
            return ReportError(m_dsManager.SimulatedSnapshot(), std::string());
        }

        std::string block;
        // One reply supplies all the fields used for the geometry and the first exposure figures,
        // so they describe the same moment. Separate reads could straddle a change of the camera's
        // settings.
        HRESULT hr = QueryStatusBlock(self, block);
        if (FAILED(hr))
            return ReportError(hr, std::string());
        const FormatSwitch format = FormatFromStatus(GetStatusField(block, 27));
        const int head = GetStatusField(block, 33);
        const int scan = GetStatusField(block, 1);
        const LONG frozen = GetStatusField(block, 35);
        const LONG exposureMode = GetStatusField(block, 2);
        const LONG timeCode = GetStatusField(block, 31);
        m_dsManager.SetFormat(format);
        FrameGeometry geometry;
        // ResolveGeometry returns 0 when it has filled in the geometry. Any other value is the
        // error code itself, wrapped by CamError. This comes before the transfer is touched, so a
        // refused combination leaves the camera's output as it was.
        if (const long refused = ResolveGeometry(head, format, scan, SizeCodeOf(block), GeometryUse::Still, geometry))
            return ReportError(CamError(refused), std::string());
        m_dsManager.SetGeometry(geometry);
        // Extra milliseconds for the still wait. Raw on head 21 needs 159 with scan 1 and 99 with
        // other scans; everything else uses 50. A third of it also serves as the pause between the
        // two s_CMSP commands below: 53, 33 or 16 ms.
        long extra = 50;
        if (format == FormatSwitch::Raw && head == 21)
            extra = scan == 1 ? 159 : 99;

        StopFrameTransfer();
        // Only a picture that is not frozen needs the wait; with any other value in field 35 the
        // transfer is started again straight away. A short exposure wait is doubled, so 40 becomes
        // 80, while 80 and above stay as they are unless the branch below replaces them.
        if (frozen == 0) {
            long wait = ExposureWaitMs(timeCode);
            if (wait < 80) {
                wait *= 2;
            } else if (exposureMode == 2 && head == 21) {
                LONG low = 0;
                LONG high = 0;
                ReadStatusField(self, 54, &low);
                ReadStatusField(self, 55, &high);
                // The value comes in two 16-bit halves, field 55 high and field 54 low. The mask
                // stops a negative low half from spreading its sign into the upper bits, and as
                // the halves then share no bits, the exclusive or simply joins them: high 1 and
                // low 2 give 65536 + 2 = 65538.
                const LONG detailed =
                    static_cast<LONG>((static_cast<DWORD>(high) << 16) ^ (static_cast<DWORD>(low) & 0xFFFFu));
                // The setting goes to 1, pauses, and is then put back to the value just read. The
                // wait that follows is based on that value instead of the coarser time code.
                SendCommand(self, "s_CMSP 1");
                Sleep(static_cast<DWORD>(extra / 3));
                SendCommand(self, Format("s_CMSP %d", static_cast<int>(detailed)));
                // Above 30000 a thirtieth is added as margin: 60000 waits for 62000, while 30000
                // stays 30000.
                wait = detailed > 30000 ? detailed + detailed / 30 : detailed;
            }
            Sleep(StillWaitMs(wait, extra));
        }
        hr = StartFrameTransfer(Filter());
        // The driver's own error appears only in the log; the caller sees the general TRANSMITFAIL
        // code.
        if (FAILED(hr)) {
            Log("C1Device::Snapshot", Format("Error : SET_FRAME_TRANSFER_START[0x%08x]", static_cast<unsigned>(hr)), 2);
            return ReportError(CamError(TEVOKCAM_ERROR_TRANSMITFAIL), std::string());
        }
        // From here every way out switches the frame output off again.
        if (FAILED(m_dsManager.InitInterfaces())) {
            StopFrameTransfer();
            return ReportError(CamError(TEVOKCAM_ERROR_DIRECTSHOW), std::string());
        }
        m_dsManager.SetRenderMode(RenderMode);
        hr = m_dsManager.ReadFrame();
        // Comes before hr is examined so that success and failure both switch the output off. hr
        // keeps the result of ReadFrame, which is what the caller gets. The manager's interfaces
        // are released only when the read failed.
        StopFrameTransfer();
        if (FAILED(hr))
            m_dsManager.ReleaseInterfaces();
        else
            Log("Snapshot", "Success", 0);
        return ReportError(hr, std::string());
    });
}

HRESULT CC1Device::TimelapseSnapshot(EnumRender RenderMode)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (m_streaming.load())
            return ReportError(CamError(TEVOKCAM_ERROR_GRAPH_RUNNING), std::string());
        // The simulated camera gets an ordinary still, and none of the time-lapse commands below
        // is sent.
        if (IsSimulated())
            return Snapshot(RenderMode);
        IDevice* self = static_cast<IDevice*>(this);
        LONG formatField = 0;
        LONG head = 0;
        LONG scan = 0;
        HRESULT hr = S_OK;
        // Read one at a time, and the first failure ends the chain, so nothing has been sent to
        // change the camera when this returns. The status block that follows is needed only for
        // the size code.
        if (FAILED(hr = ReadStatusField(self, 27, &formatField)) || FAILED(hr = ReadStatusField(self, 33, &head)) ||
            FAILED(hr = ReadStatusField(self, 1, &scan)))
            return ReportError(hr, std::string());
        std::string block;
        if (FAILED(hr = QueryStatusBlock(self, block)))
            return ReportError(hr, std::string());
        const FormatSwitch format = FormatFromStatus(formatField);
        m_dsManager.SetFormat(format);
        FrameGeometry geometry;
        if (const long refused = ResolveGeometry(head, format, scan, SizeCodeOf(block), GeometryUse::Still, geometry))
            return ReportError(CamError(refused), std::string());
        m_dsManager.SetGeometry(geometry);

        StopFrameTransfer();
        // Starts as 1 so that a failed read counts as frozen and skips the wait.
        LONG frozen = 1;
        if (SUCCEEDED(ReadStatusField(self, 35, &frozen)) && frozen == 0) {
            // One second stands in for the exposure wait when the time code cannot be read. Unlike
            // Snapshot, this path neither doubles short waits nor uses the detailed exposure
            // value; its extra time is a flat 50 ms.
            long wait = 1000;
            LONG timeCode = 0;
            if (SUCCEEDED(ReadStatusField(self, 31, &timeCode)))
                wait = ExposureWaitMs(timeCode);
            Sleep(StillWaitMs(wait, 50));
        }
        // The mode is switched on first, and the second command is sent only if that worked. Scan
        // 1 and 3 take t_SRFUL, all others t_SRHLF.
        if (FAILED(hr = SendCommand(self, "s_TLPSON")) ||
            FAILED(hr = SendCommand(self, scan == 1 || scan == 3 ? "t_SRFUL" : "t_SRHLF")))
            return ReportError(hr, std::string());
        // The reply timeout is set before s_FZON is sent, so that command and the frame read after
        // it already run under the limit derived from field 32. If the field cannot be read, the
        // previous timeout stays in force.
        LONG timeIndex = 0;
        if (SUCCEEDED(ReadStatusField(self, 32, &timeIndex)))
            SetPendingReplyTimeout(static_cast<int>(PendingTimeoutSeconds(timeIndex)));
        Log("C1Device::TimelapseSnapshot",
            Format("POS_INF_TIME2=%d, TimeOut=%d[sec]", static_cast<int>(timeIndex), PendingReplyTimeout()), 2);
        if (FAILED(hr = SendCommand(self, "s_FZON")))
            return ReportError(hr, std::string());
        hr = StartFrameTransfer(Filter());
        if (FAILED(hr)) {
            Log("C1Device::TimelapseSnapshot",
                Format("Error : SET_FRAME_TRANSFER_START[0x%08x]", static_cast<unsigned>(hr)), 2);
            return ReportError(CamError(TEVOKCAM_ERROR_TRANSMITFAIL), std::string());
        }
        // From here every way out switches the frame output off again.
        if (FAILED(m_dsManager.InitInterfaces())) {
            StopFrameTransfer();
            return ReportError(CamError(TEVOKCAM_ERROR_DIRECTSHOW), std::string());
        }
        m_dsManager.SetRenderMode(RenderMode);
        hr = m_dsManager.ReadFrame();
        StopFrameTransfer();
        if (FAILED(hr)) {
            m_dsManager.ReleaseInterfaces();
            return ReportError(hr, std::string());
        }
        // Sent only after the frame has been read, and in this order: s_TLPSOFF goes out only when
        // s_FZOFF succeeded. A failure here becomes the result of the whole call although
        // ReadFrame worked.
        if (FAILED(hr = SendCommand(self, "s_FZOFF")) || FAILED(hr = SendCommand(self, "s_TLPSOFF")))
            return ReportError(hr, std::string());
        Log("TimelapseSnapshot", "Success", 0);
        return ReportError(S_OK, std::string());
    });
}

HRESULT CC1Device::SetTimelapseMode(LONG bEnabled)
{
    // Any nonzero value switches the mode on. No copy is kept in the controller; the call only
    // sends the command.
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        return ReportError(SendCommand(static_cast<IDevice*>(this), bEnabled ? "s_TLPSON" : "s_TLPSOFF"),
                           std::string());
    });
}

// ---- Frame buffer ------------------------------------------------------------------------------

HRESULT CC1Device::ReadBuffer(LONG* pSize, BSTR* pVal)
{
    // pVal is a pure output here: whatever it held is overwritten without being read or freed.
    // ReadBuffer2 is the variant that takes over and reuses the caller's string.
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (!pSize || !pVal)
            return ReportError(E_POINTER, std::string());
        const std::vector<BYTE> frame = m_dsManager.Frames().TakeFrame();
        *pSize = static_cast<LONG>(frame.size());
        *pVal = nullptr;
        // No frame waiting is not an error. The caller gets S_OK with size 0 and a null string,
        // and has to look at the size.
        if (frame.empty())
            return ReportError(S_OK, std::string());
        *pVal = SysAllocStringByteLen(reinterpret_cast<const char*>(frame.data()), static_cast<UINT>(frame.size()));
        // The string is a container for raw bytes, not text. It is built with a byte length
        // because picture data may hold zeros, so its length must be taken from the size or
        // SysStringByteLen, not by searching for an end.
        return ReportError(*pVal ? S_OK : E_OUTOFMEMORY, std::string());
    });
}

// Works on the caller's own string, so that repeated reads of equally large frames need no new
// allocation. On entry *pVal must be null or a valid BSTR, since it may be overwritten or freed
// here.
HRESULT CC1Device::ReadBuffer2(LONG* pSize, BSTR* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (!pSize || !pVal)
            return ReportError(E_POINTER, std::string());
        const std::vector<BYTE> frame = m_dsManager.Frames().TakeFrame();
        if (frame.empty()) {
            SysFreeString(*pVal);
            *pVal = nullptr;
            *pSize = 0;
            return ReportError(S_OK, std::string());
        }
        const LONG size = static_cast<LONG>(frame.size());
        // Both the caller's size and the string's real byte length must match before copying, so a
        // wrong size alone cannot cause a write past the end. A second frame of 921600 bytes goes
        // into the same string; any other size takes the path below.
        if (*pVal && *pSize == size && SysStringByteLen(*pVal) == frame.size()) {
            std::memcpy(reinterpret_cast<BYTE*>(*pVal), frame.data(), frame.size());
            return ReportError(S_OK, std::string());
        }
        // The old string is released before the new one is made. If that allocation fails the
        // caller is left with null and size 0, never with a pointer to the freed string.
        SysFreeString(*pVal);
        *pVal = SysAllocStringByteLen(reinterpret_cast<const char*>(frame.data()), static_cast<UINT>(frame.size()));
        *pSize = *pVal ? size : 0;
        return ReportError(*pVal ? S_OK : E_OUTOFMEMORY, std::string());
    });
}

HRESULT CC1Device::get_Path(BSTR* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (!pVal)
            return ReportError(E_POINTER, std::string());
        return ReportError(CopyToBstr(m_dsManager.Path(), pVal), std::string());
    });
}

HRESULT CC1Device::put_Path(BSTR newVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        const std::string path = ToAnsi(newVal);
        return ReportError(m_dsManager.SetPath(path.c_str()), std::string());
    });
}

// A window handle travels as a 32-bit LONG. Windows keeps only 32 significant bits in its handles
// even in 64-bit processes, so the cut loses nothing, and put_Window restores the handle by sign
// extension through LONG_PTR.
HRESULT CC1Device::get_Window(LONG* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (!pVal)
            return ReportError(E_POINTER, std::string());
        *pVal = static_cast<LONG>(reinterpret_cast<LONG_PTR>(m_dsManager.Window()));
        return ReportError(S_OK, std::string());
    });
}

HRESULT CC1Device::put_Window(LONG newVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        return ReportError(m_dsManager.SetWindow(reinterpret_cast<HWND>(static_cast<LONG_PTR>(newVal))), std::string());
    });
}

// PaintFrame only says yes or no, so a false becomes the GET_IMAGE error.
HRESULT CC1Device::_RedrawImage()
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        return ReportError(m_dsManager.PaintFrame() ? S_OK : CamError(TEVOKCAM_ERROR_GET_IMAGE), std::string());
    });
}

namespace {

// Shared body of the frame getters below: it checks the pointer, lets read fetch one value from
// the frame store and reports the result. None of the getters calls TakeFrame, so asking for a
// property leaves the frame for ReadBuffer.
template <class Read> HRESULT FrameProperty(CC1Device& device, LONG* pVal, Read read)
{
    if (!pVal)
        return device.ReportError(E_POINTER, std::string());
    *pVal = static_cast<LONG>(read(device.m_dsManager.Frames()));
    return device.ReportError(S_OK, std::string());
}

} // namespace

HRESULT CC1Device::get_IsSaturation(LONG* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        return FrameProperty(*this, pVal, [](const FrameStore& f) { return f.IsSaturation() ? 1 : 0; });
    });
}

HRESULT CC1Device::get_IsNewFrame(LONG* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        return FrameProperty(*this, pVal, [](const FrameStore& f) { return f.IsNewFrame() ? 1 : 0; });
    });
}

HRESULT CC1Device::get_FrameNumber(LONG* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device,
                       [&] { return FrameProperty(*this, pVal, [](const FrameStore& f) { return f.FrameNumber(); }); });
}

HRESULT CC1Device::get_UsbNumber(LONG* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device,
                       [&] { return FrameProperty(*this, pVal, [](const FrameStore& f) { return f.UsbNumber(); }); });
}

HRESULT CC1Device::get_IsEnabledFrame(LONG* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        return FrameProperty(*this, pVal, [](const FrameStore& f) { return f.IsEnabledFrame() ? 1 : 0; });
    });
}

HRESULT CC1Device::get_IsInvalidFrame(LONG* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        return FrameProperty(*this, pVal, [](const FrameStore& f) { return f.IsInvalidFrame() ? 1 : 0; });
    });
}

// ---- Live stream -------------------------------------------------------------------------------

namespace {

// The stream format of the camera's current state, selected on the capture pin.
HRESULT SetStreamFormat(CC1Device& device)
{
    IDevice* self = static_cast<IDevice*>(&device);
    const bool withLine = device.InformationLine() != 0;
    std::string rateReply;
    LONGLONG frameTime = 0;
    // The rate is optional. If the query fails, frameTime stays 0 and SelectStreamFormat leaves
    // the driver's rate alone.
    if (SUCCEEDED(QueryText(self, "r_UFRATE", rateReply)))
        frameTime = FrameTimeFromRateReply(rateReply);

    LONG formatField = 0;
    if (FAILED(ReadStatusField(self, 27, &formatField)))
        return CamError(TEVOKCAM_ERROR_TRANSMITFAIL);
    int bit = -1;
    // Translates the status code into the format bit under which _GetSupportedFormat records the
    // driver's formats, so both must use the same values. Status 4, for example, becomes bit 8,
    // which selects Y8 further down.
    switch (formatField) {
    case 0: bit = 1; break;
    case 3: bit = 0; break;
    case 4: bit = 8; break;
    case 6: bit = 16; break;
    default: break;
    }
    // Raw, bit 0, skips the list of supported sizes and relies on the size code and
    // ResolveGeometry alone.
    if (bit != 0) {
        std::string block;
        HRESULT hr = QueryStatusBlock(self, block);
        if (FAILED(hr))
            return hr;
        const int scanClass = ScanClass(GetStatusField(block, 33), GetStatusField(block, 1));
        if (!IsSupportedSize(scanClass, GetStatusField(block, 28), SizeCodeOf(block)))
            return CamError(TEVOKCAM_ERROR_GET_IMAGESIZE);
    }
    std::string block;
    // Asked anew, because the block above lives only inside its branch and Raw never fetched it.
    if (FAILED(QueryStatusBlock(self, block)))
        return CamError(TEVOKCAM_ERROR_TRANSMITFAIL);
    const int sizeCode = SizeCodeOf(block);
    if (sizeCode == -1)
        return CamError(TEVOKCAM_ERROR_TRANSMITFAIL);
    const int scan = GetStatusField(block, 1);
    const int head = GetStatusField(block, 33);
    const FormatSwitch format = bit == 1 ? FormatSwitch::Rgb
        : bit == 8                       ? FormatSwitch::Y8
        : bit == 0                       ? FormatSwitch::Raw
                                         : FormatSwitch::Y16;
    FrameGeometry geometry;
    if (const long refused = ResolveGeometry(head, format, scan, sizeCode, GeometryUse::Stream, geometry))
        return CamError(refused);
    // The manager learns geometry and format before the pin is set, so a failure in
    // SelectStreamFormat leaves these two already changed.
    device.m_dsManager.SetGeometry(geometry);
    device.m_dsManager.SetFormat(format);
    StreamFormatTable* table = StreamFormatTable::ForHead(head);
    // The table turns bit, size and information line into the driver's format index. A head
    // without a table gives -1, which SelectStreamFormat refuses, and the caller then sees the
    // DIRECTSHOW error.
    const int index = table ? table->IndexOf(bit, sizeCode, withLine) : -1;
    const CComPtr<IBaseFilter> filter = device.Filter();
    if (!filter || FAILED(SelectStreamFormat(filter, index, frameTime)))
        return CamError(TEVOKCAM_ERROR_DIRECTSHOW);
    return S_OK;
}

} // namespace

HRESULT CC1Device::Start(EnumRender RenderMode)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        Log("C1Device::Start", "in", 0);
        // Both are asked because the simulated branch below returns without setting m_streaming;
        // for a simulated stream only the manager can tell that it is running.
        if (m_streaming.load() || m_dsManager.IsRunning())
            return ReportError(CamError(TEVOKCAM_ERROR_GRAPH_RUNNING), std::string());
        if (IsSimulated()) {
            m_dsManager.SetOwner(this);
            if (FAILED(m_dsManager.InitInterfaces()))
                return ReportError(CamError(TEVOKCAM_ERROR_DIRECTSHOW), std::string());
            LONG format = 0;
            const HRESULT hr = ReadStatusField(static_cast<IDevice*>(this), 27, &format);
            if (FAILED(hr))
                return ReportError(hr, std::string());
            // The simulated source makes 24-bit frames; 16-bit formats stream as Y16 pictures.
            m_dsManager.SetFormat(format == 3 || format == 6 ? FormatSwitch::Y16 : FormatSwitch::Rgb);
            m_dsManager.SetRenderMode(RenderMode);
            const long width = SimulatedCameraState.width.load();
            m_dsManager.SetGeometry({width, width / 4 * 3, width / 4 * 3});
            return ReportError(m_dsManager.StartSimulation(), std::string());
        }

        // The order is fixed: first the format on the capture pin, then the driver's transfer,
        // then the graph that reads from it. A failure in this step needs no cleanup, as no
        // transfer has been started yet.
        HRESULT hr = SetStreamFormat(*this);
        if (FAILED(hr))
            return ReportError(hr, std::string());
        if (FAILED(StartFrameTransfer(Filter()))) {
            Log("Start", "Error : SET_FRAME_TRANSFER_START", 2);
            return ReportError(CamError(TEVOKCAM_ERROR_TRANSMITFAIL), std::string());
        }
        // From here every way out switches the frame output off again.
        m_dsManager.SetOwner(this);
        if (FAILED(m_dsManager.InitInterfaces())) {
            Log("Start", "Error : InitInterfaces", 2);
            StopFrameTransfer();
            return ReportError(CamError(TEVOKCAM_ERROR_DIRECTSHOW), std::string());
        }
        m_dsManager.SetRenderMode(RenderMode);
        // Has to follow InitInterfaces. Both calls return success without doing anything when no
        // display is built, so placed earlier they would silently leave the new filters without
        // the controller's settings.
        if (FAILED(UpdateTransformParam()) || FAILED(UpdateBoxParam())) {
            StopFrameTransfer();
            return ReportError(CamError(TEVOKCAM_ERROR_DIRECTSHOW), std::string());
        }
        hr = m_dsManager.Start(true);
        if (FAILED(hr)) {
            Log("Start", "Error : m_DsManager.Start", 2);
            m_dsManager.ReleaseInterfaces();
            StopFrameTransfer();
            return ReportError(hr, std::string());
        }
        // The event thread gets the event interface of a graph that is already running.
        // m_streaming is set last, so a failed start never leaves it true and blocks later stills.
        StartDriverEventThread(m_dsManager.MediaEvent());
        m_streaming = true;
        return ReportError(S_OK, std::string());
    });
}

// The reverse of Start: the flag goes down first, then the graph stops, and only then the transfer
// that feeds it. A simulated camera has no transfer to stop. The result is S_OK whatever the
// single steps return.
HRESULT CC1Device::Stop()
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        m_streaming = false;
        m_dsManager.Stop();
        if (!IsSimulated())
            StopFrameTransfer();
        Log("C1Device::Stop", "out", 0);
        return ReportError(S_OK, std::string());
    });
}

// Walks through the driver's formats and does two jobs: it collects the format bits for the
// caller, and it records each recognised size with its driver index in the head's table, where
// SetStreamFormat looks it up.
HRESULT CC1Device::_GetSupportedFormat(LONG* plSupport)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (IsSimulated())
            return ReportError(S_OK, std::string());
        if (!plSupport)
            return ReportError(E_POINTER, std::string());
        LONG head = 0;
        if (FAILED(ReadStatusField(static_cast<IDevice*>(this), 33, &head)))
            return ReportError(CamError(TEVOKCAM_ERROR_TRANSMITFAIL), std::string());
        StreamFormatTable* table = StreamFormatTable::ForHead(head);
        if (!table)
            return ReportError(CamError(TEVOKCAM_ERROR_TRANSMITFAIL), std::string());
        const CComPtr<IBaseFilter> filter = Filter();
        CComPtr<IAMStreamConfig> config;
        int count = 0;
        int size = 0;
        if (!filter || FAILED(StreamConfigOf(filter, config)) || FAILED(config->GetNumberOfCapabilities(&count, &size)))
            return ReportError(CamError(TEVOKCAM_ERROR_DIRECTSHOW), std::string());
        LONG support = 0;
        std::vector<BYTE> caps(static_cast<size_t>(std::max(size, 128)));
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* type = nullptr;
            if (FAILED(config->GetStreamCaps(i, &type, caps.data())) || !type)
                return ReportError(CamError(TEVOKCAM_ERROR_DIRECTSHOW), std::string());
            // Bit and size are copied out now, because the media type and its format block are
            // gone after DeleteMediaType. The height is negative for top-down pictures, hence the
            // absolute value.
            const int bit = FormatBitOf(type->subtype);
            long width = 0;
            long height = 0;
            if (type->pbFormat && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
                const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
                width = vih->bmiHeader.biWidth;
                height = std::labs(vih->bmiHeader.biHeight);
            }
            DeleteMediaType(type);
            // A format with bit 0 adds nothing to this mask but is still recorded in the table
            // below.
            support |= bit;
            // One more line than a listed size: the same size with the information line.
            const int exact = ExactSizeCode(width, height);
            if (exact != -1)
                table->Record(bit, exact, false, i);
            else if (const int withLine = ExactSizeCode(width, height - 1); withLine != -1)
                table->Record(bit, withLine, true, i);
        }
        if (support == 0)
            return ReportError(CamError(TEVOKCAM_ERROR_DIRECTSHOW), std::string());
        *plSupport = support;
        return ReportError(S_OK, std::string());
    });
}

// ---- Display transform -------------------------------------------------------------------------

namespace {

const char kMonoFilterError[] = "Error using a mono filter.";

} // namespace

HRESULT CC1Device::UpdateTransformParam()
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        // One look at the graph: none yet, or its filters whole (it may be built on another thread).
        const auto display = m_dsManager.BuiltDisplay();
        // Not an error: the values wait in m_capture, and Start sends them once it has built the
        // graph.
        if (!display)
            return ReportError(S_OK, std::string());
        const C1CaptureState& s = m_capture;
        // Capture and preview each have their own filter and must get the same settings, or stored
        // and shown pictures would differ. If the second filter is missing or lacks the interface,
        // the first has already been updated when the error is returned.
        for (IBaseFilter* filter :
             {static_cast<IBaseFilter*>(display->capture), static_cast<IBaseFilter*>(display->preview)}) {
            CComPtr<IMonoFilter> mono;
            if (!filter || FAILED(filter->QueryInterface(uuidof<IMonoFilter>(), reinterpret_cast<void**>(&mono))))
                return ReportError(CamError(TEVOKCAM_ERROR_BADRESPONSE), kMonoFilterError);
            mono->put_Saturation(s.Saturation);
            mono->put_Screening(s.Screening);
            mono->put_Histogram(s.Histogram);
            mono->put_Pseudo(s.Pseudo);
            mono->put_SaturationColor(s.SaturationColor);
            mono->put_ScreeningColor(s.ScreeningColor);
            mono->put_PseudoColor(s.PseudoColor);
            mono->put_SaturationThreshold(s.SaturationThreshold);
            mono->put_ScreeningLow(s.ScreeningLow);
            mono->put_ScreeningHigh(s.ScreeningHigh);
            mono->put_HistogramLow(s.HistogramLow);
            mono->put_HistogramHigh(s.HistogramHigh);
            mono->put_HistogramMin(s.HistogramMin);
            mono->put_HistogramMax(s.HistogramMax);
            // Called once after the whole group of values has been set. The crop height follows
            // separately and comes from the built display, not from the settings held in
            // m_capture.
            mono->UpdateTransformParam();
            mono->put_CropHeight(display->usedHeight);
        }
        return ReportError(S_OK, std::string());
    });
}

HRESULT CC1Device::UpdateBoxParam()
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        const auto display = m_dsManager.BuiltDisplay();
        if (!display)
            return ReportError(S_OK, std::string());
        // The box goes to the preview filter alone; unlike the transform settings it is not passed
        // to the capture filter.
        IBaseFilter* filter = display->preview;
        CComPtr<IMonoFilter> mono;
        if (!filter || FAILED(filter->QueryInterface(uuidof<IMonoFilter>(), reinterpret_cast<void**>(&mono))))
            return ReportError(CamError(TEVOKCAM_ERROR_BADRESPONSE), kMonoFilterError);
        const C1CaptureState& s = m_capture;
        mono->put_DrawBox(s.DrawBox);
        mono->put_BoxLeft(s.BoxLeft);
        mono->put_BoxTop(s.BoxTop);
        mono->put_BoxRight(s.BoxRight);
        mono->put_BoxBottom(s.BoxBottom);
        return ReportError(S_OK, std::string());
    });
}

// The controller holds the values; nothing is sent until UpdateTransformParam or UpdateBoxParam.
#define C1DEVICE_DISPLAY_HANDLERS(X, T, id, access) \
    HRESULT CC1Device::Fetch##X(T* value)           \
    {                                               \
        *value = m_capture.X.load();                \
        return S_OK;                                \
    }
// Makes one Fetch method for each property in the list, each reading the held value with an atomic
// load. The pointer is not checked here, so callers must pass a valid one. Most matching Store
// methods come from the second macro; the four with side effects are written out further down.
IC1DEVICE_PROPERTIES(C1DEVICE_DISPLAY_HANDLERS)
#undef C1DEVICE_DISPLAY_HANDLERS

#define C1DEVICE_PLAIN_STORE(X)             \
    HRESULT CC1Device::Store##X(LONG value) \
    {                                       \
        m_capture.X = value;                \
        return S_OK;                        \
    }
C1DEVICE_PLAIN_STORE(Histogram)
C1DEVICE_PLAIN_STORE(SaturationColor)
C1DEVICE_PLAIN_STORE(ScreeningColor)
C1DEVICE_PLAIN_STORE(ScreeningLow)
C1DEVICE_PLAIN_STORE(ScreeningHigh)
C1DEVICE_PLAIN_STORE(HistogramLow)
C1DEVICE_PLAIN_STORE(HistogramHigh)
C1DEVICE_PLAIN_STORE(DrawBox)
C1DEVICE_PLAIN_STORE(BoxLeft)
C1DEVICE_PLAIN_STORE(BoxTop)
C1DEVICE_PLAIN_STORE(BoxRight)
C1DEVICE_PLAIN_STORE(BoxBottom)
C1DEVICE_PLAIN_STORE(HistogramMin)
C1DEVICE_PLAIN_STORE(HistogramMax)
C1DEVICE_PLAIN_STORE(PseudoColor)
#undef C1DEVICE_PLAIN_STORE

// Saturation and screening marks and pseudo colour exclude one another.
HRESULT CC1Device::StoreSaturation(LONG value)
{
    // Only StatusTrue clears pseudo colour; switching the mark off does not bring it back.
    // Saturation and screening do not clear each other, so both marks may be on together.
    m_capture.Saturation = value;
    if (value == StatusTrue)
        m_capture.Pseudo = StatusFalse;
    return S_OK;
}

HRESULT CC1Device::StoreScreening(LONG value)
{
    m_capture.Screening = value;
    if (value == StatusTrue)
        m_capture.Pseudo = StatusFalse;
    return S_OK;
}

// The other direction of the rule: switching pseudo colour on clears both marks at once, while any
// other value leaves them as they are.
HRESULT CC1Device::StorePseudo(LONG value)
{
    m_capture.Pseudo = value;
    if (value == StatusTrue) {
        m_capture.Saturation = StatusFalse;
        m_capture.Screening = StatusFalse;
    }
    return S_OK;
}

HRESULT CC1Device::StoreSaturationThreshold(LONG value)
{
    m_capture.SaturationThreshold = value;
    // The threshold also goes to the manager at once, without waiting for UpdateTransformParam.
    // The manager gets only the low byte, while m_capture keeps the full value: 300 is held as 300
    // but passed on as 44.
    m_dsManager.SetSaturationThreshold(static_cast<BYTE>(value & 0xFF));
    return S_OK;
}
