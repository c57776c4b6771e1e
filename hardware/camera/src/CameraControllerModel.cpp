/*
 * Plays the device end of a camera controller on a USB port: descriptors, a format record, text
 * commands with replies, and a frame stream. Port callbacks and setters meet in FeedFrames, which
 * adds at most one frame per call, and only while the frame pipe's queue is empty, so the host's
 * reads drive the stream. m_mutex guards the protocol, record, frame settings and logs; the focus
 * link and the saturation callback have their own locks. With a period set, a frame asked for too
 * early is left to a pacer thread, which feeds it when due.
 */
#include "camera/CameraControllerModel.h"

#include "win/Clock.h"
#include "win/Sync.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace camera {

namespace {

constexpr UCHAR kVendorInterfaceIn = 0xC1;
constexpr UCHAR kVendorInterfaceOut = 0x41;
constexpr UCHAR kReadFormatRecord = 0;
constexpr UCHAR kSwitchOutput = 1;

} // namespace

CameraControllerModel::CameraControllerModel() : CameraControllerModel(Options{}) { }

CameraControllerModel::CameraControllerModel(Options options)
    : m_options(std::move(options)), m_record(EncodeFormatRecord(m_options.formats)), m_frames(m_options.frames)
{
    win::LockGuard lock(m_mutex);
    // Runs inside CommandProtocol::Receive, which BulkOut calls with m_mutex held. The focus link
    // has its own mutex, and the pointer is copied out before ReadContrast, so SetFocusLink can
    // swap the link without waiting for a read to end.
    m_protocol.SetContrastSource([this]() -> std::optional<std::string> {
        if (++m_contrastReads == m_failContrastAt.load())
            return std::nullopt;
        std::shared_ptr<hw::FocusLink> focus;
        {
            win::LockGuard focusLock(m_focusMutex);
            focus = m_focus;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%X", focus ? focus->ReadContrast() : 0u);
        return std::string(text);
    });
}

void CameraControllerModel::SetFocusLink(std::shared_ptr<hw::FocusLink> link)
{
    win::LockGuard lock(m_focusMutex);
    m_focus = std::move(link);
}

// k counts from the next read: after 5 reads, k = 1 stores 6, and the next read raises the counter
// to 6 and fails. Zero or less cancels a failure still pending.
void CameraControllerModel::FailContrastRead(int k) { m_failContrastAt.store(k > 0 ? m_contrastReads.load() + k : 0); }

CameraControllerModel::~CameraControllerModel()
{
    // The pacer waits on both events, so it must end before they are closed. m_stopPacing is
    // manual-reset and stays set, so whichever wait the thread is in or reaches next sees it.
    if (m_pacer.joinable()) {
        ::SetEvent(m_stopPacing);
        m_pacer.join();
    }
    for (HANDLE event : {m_frameHeld, m_stopPacing})
        if (event)
            ::CloseHandle(event);
}

CommandProtocol CameraControllerModel::Protocol() const
{
    win::LockGuard lock(m_mutex);
    return m_protocol;
}

void CameraControllerModel::SetReplyMode(ReplyMode mode)
{
    win::LockGuard lock(m_mutex);
    m_protocol.SetReplyMode(mode);
}

void CameraControllerModel::SetValue(const std::string& word, const std::string& value)
{
    win::LockGuard lock(m_mutex);
    m_protocol.SetValue(word, value);
}

void CameraControllerModel::QueueRawReply(Bytes reply)
{
    win::LockGuard lock(m_mutex);
    m_protocol.QueueRawReply(std::move(reply));
}

void CameraControllerModel::SetStatusField(int field, int value)
{
    win::LockGuard lock(m_mutex);
    m_protocol.Status().Fields().Set(field, value);
}

int CameraControllerModel::StatusField(int field) const
{
    win::LockGuard lock(m_mutex);
    return m_protocol.Status().Fields().Get(field);
}

// The hook runs while BulkOut holds m_mutex, so it should change the fields it is handed and not
// go through this class's setters.
void CameraControllerModel::SetStatusHook(std::function<void(StatusFields&)> hook)
{
    win::LockGuard lock(m_mutex);
    m_protocol.Status().SetHook(std::move(hook));
}

void CameraControllerModel::SetController(const std::string& name, const std::string& version)
{
    win::LockGuard lock(m_mutex);
    m_protocol.Status().SetController(name, version);
}

void CameraControllerModel::SetFrameRate(int rate)
{
    win::LockGuard lock(m_mutex);
    m_protocol.Status().SetFrameRate(rate);
}

void CameraControllerModel::SetFormatRecord(const FormatRecord& record)
{
    win::LockGuard lock(m_mutex);
    m_record = record;
}

void CameraControllerModel::SetFrameSettings(const FrameSettings& settings)
{
    win::LockGuard lock(m_mutex);
    m_frames = settings;
}

FrameSettings CameraControllerModel::Frames() const
{
    win::LockGuard lock(m_mutex);
    return m_frames;
}

// Replaces what is left of the budget instead of adding to it, then feeds at once, so a stream
// that ran dry resumes without a new read request.
void CameraControllerModel::SetFrameBudget(std::uint32_t frames)
{
    {
        win::LockGuard lock(m_mutex);
        m_budget = frames;
    }
    FeedFrames();
}

std::uint32_t CameraControllerModel::FramesSent() const
{
    win::LockGuard lock(m_mutex);
    return m_sent;
}

void CameraControllerModel::SetFramePeriod(std::uint32_t periodMs)
{
    {
        win::LockGuard lock(m_mutex);
        m_periodMs = periodMs;
    }
    // The first period above 0 creates the events, then the thread that waits on them; later calls
    // change only the number. Back at 0 the thread just stays waiting.
    if (periodMs > 0 && !m_pacer.joinable()) {
        m_frameHeld = ::CreateEvent(nullptr, FALSE, FALSE, nullptr);
        m_stopPacing = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_pacer = std::thread([this] { PaceFrames(); });
    }
    FeedFrames();
}

void CameraControllerModel::PaceFrames()
{
    // The stop event comes first because WaitForMultipleObjects reports the lowest signalled
    // index, so stopping wins over a held frame.
    const HANDLE events[2] = {m_stopPacing, m_frameHeld};
    while (::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        for (;;) {
            std::uint64_t due;
            {
                win::LockGuard lock(m_mutex);
                due = m_nextFrameMs;
            }
            const std::uint64_t now = ::GetTickCount64();
            if (now >= due)
                break;
            // Waiting on the stop event lets the destructor cut a long pause short. The cap keeps
            // a huge remainder from becoming INFINITE, which would wait without a timeout.
            if (::WaitForSingleObject(m_stopPacing,
                                      static_cast<DWORD>(std::min<std::uint64_t>(due - now, INFINITE - 1))) ==
                WAIT_OBJECT_0)
                return;
        }
        FeedFrames();
    }
}

void CameraControllerModel::FailFramesFrom(std::uint32_t k, FrameFault fault)
{
    {
        win::LockGuard lock(m_mutex);
        // Stored as an absolute frame number: with 10 frames sent, k = 1 gives 11, so the next
        // frame is the first bad one. 0 turns the fault off.
        m_failFrom = k > 0 ? m_sent + k : 0;
        m_frameFault = fault;
    }
    FeedFrames();
}

void CameraControllerModel::SetSaturatedWhile(std::function<bool()> when)
{
    win::LockGuard lock(m_saturatedMutex);
    m_saturatedWhile = std::move(when);
}

void CameraControllerModel::SetSilent(bool silent)
{
    m_silent = silent;
    // Reads that came during the silence got no frame, so the stream has to be started again here.
    if (!silent)
        FeedFrames();
}

void CameraControllerModel::StallEndpoint(UCHAR endpoint)
{
    if (kernel::UsbPort* port = m_port.load())
        port->Stall(endpoint);
}

void CameraControllerModel::SendEndMarker(std::uint8_t value)
{
    if (kernel::UsbPort* port = m_port.load())
        port->PushIn(kFrameEndpoint, std::span<const UCHAR>(&value, 1));
}

std::vector<CameraControllerModel::Switch> CameraControllerModel::Switches() const
{
    win::LockGuard lock(m_mutex);
    return m_switches;
}

std::vector<UCHAR> CameraControllerModel::HaltsCleared() const
{
    win::LockGuard lock(m_mutex);
    return m_halts;
}

std::vector<UCHAR> CameraControllerModel::PipesAborted() const
{
    win::LockGuard lock(m_mutex);
    return m_aborts;
}

USB_DEVICE_DESCRIPTOR CameraControllerModel::DeviceDescriptor()
{
    USB_DEVICE_DESCRIPTOR d{};
    d.bLength = sizeof d;
    d.bDescriptorType = USB_DEVICE_DESCRIPTOR_TYPE;
    d.bcdUSB = m_options.highSpeed ? 0x0200 : 0x0110;
    d.bDeviceClass = 0xFF;
    d.bMaxPacketSize0 = 64;
    d.idVendor = kVendorId;
    d.idProduct = m_options.productId;
    d.bcdDevice = 0x0100;
    d.bNumConfigurations = 1;
    return d;
}

std::vector<UCHAR> CameraControllerModel::ConfigurationDescriptor(UCHAR /*index*/)
{
    const UCHAR lo = m_options.highSpeed ? 0x00 : 0x40; // 512 or 64 bytes a packet
    const UCHAR hi = m_options.highSpeed ? 0x02 : 0x00;
    const UCHAR d[] = {
        9,
        USB_CONFIGURATION_DESCRIPTOR_TYPE,
        46,
        0,
        1,
        1,
        0,
        0x80,
        250, //
        9,
        USB_INTERFACE_DESCRIPTOR_TYPE,
        0,
        0,
        4,
        0xFF,
        0,
        0,
        0, //
        7,
        USB_ENDPOINT_DESCRIPTOR_TYPE,
        kCommandEndpoint,
        USB_ENDPOINT_TYPE_BULK,
        lo,
        hi,
        0, //
        7,
        USB_ENDPOINT_DESCRIPTOR_TYPE,
        kReplyEndpoint,
        USB_ENDPOINT_TYPE_BULK,
        lo,
        hi,
        0, //
        7,
        USB_ENDPOINT_DESCRIPTOR_TYPE,
        kFrameEndpoint,
        USB_ENDPOINT_TYPE_BULK,
        lo,
        hi,
        0, //
        7,
        USB_ENDPOINT_DESCRIPTOR_TYPE,
        kSwitchEndpoint,
        USB_ENDPOINT_TYPE_BULK,
        lo,
        hi,
        0, //
    };
    // 9 for the configuration, 9 for the interface and 4 x 7 for the endpoints. A new endpoint
    // must also raise the total length (46, 0) and the interface's endpoint count (4) above.
    static_assert(sizeof d == 46);
    return std::vector<UCHAR>(std::begin(d), std::end(d));
}

kernel::UsbControlResult CameraControllerModel::ControlTransfer(const kernel::UsbSetupPacket& setup,
                                                                std::span<UCHAR> data)
{
    if (m_silent) {
        ++m_held;
        return {kernel::UsbReply::Nak, 0};
    }
    if (setup.bmRequestType == kVendorInterfaceIn && setup.bRequest == kReadFormatRecord &&
        m_options.answerFormatRequest) {
        win::LockGuard lock(m_mutex);
        const std::size_t n = std::min(data.size(), m_record.size());
        std::memcpy(data.data(), m_record.data(), n);
        return {kernel::UsbReply::Ack, static_cast<ULONG>(n)};
    }
    if (setup.bmRequestType == kVendorInterfaceOut && setup.bRequest == kSwitchOutput &&
        (setup.wValue == 0 || setup.wValue == 1)) {
        // The empty byte list marks a switch made by control request; one made through the switch
        // pipe keeps its bytes.
        SetOutput(setup.wValue == 1, {});
        return {kernel::UsbReply::Ack, 0};
    }
    return {kernel::UsbReply::Stall, 0};
}

kernel::UsbReply CameraControllerModel::BulkOut(UCHAR endpoint, std::span<const UCHAR> data)
{
    if (m_silent) {
        ++m_held;
        return kernel::UsbReply::Nak;
    }
    if (endpoint == kCommandEndpoint) {
        std::optional<Bytes> reply;
        {
            win::LockGuard lock(m_mutex);
            reply = m_protocol.Receive(data.data(), data.size());
        }
        if (reply)
            if (kernel::UsbPort* port = m_port.load())
                port->PushIn(kReplyEndpoint, *reply);
        return kernel::UsbReply::Ack;
    }
    if (endpoint == kSwitchEndpoint && m_options.productId == kSwitchPipeProductId) {
        // Bytes that decode to neither state are acknowledged but change nothing and are not
        // logged.
        if (const std::optional<bool> on = DecodeSwitch(data))
            SetOutput(*on, Bytes(data.begin(), data.end()));
        return kernel::UsbReply::Ack;
    }
    return kernel::UsbReply::Stall;
}

// On is one of two four-character words without a terminator; off is the value 3, as one byte or
// as four little-endian bytes (3, 0, 0, 0). The size is tested before memcmp, so a short write is
// not read past its end.
std::optional<bool> CameraControllerModel::DecodeSwitch(std::span<const UCHAR> data)
{
    const auto is = [&](const char* text) { return data.size() == 4 && std::memcmp(data.data(), text, 4) == 0; };
    if (is("x_VW") || is("r_DU"))
        return true;
    if ((data.size() == 1 && data[0] == 3) || (data.size() == 4 && data[0] == 3 && !data[1] && !data[2] && !data[3]))
        return false;
    return std::nullopt;
}

void CameraControllerModel::SetOutput(bool on, Bytes how)
{
    // Set before feeding, because FeedFrames returns at once while the output is off. The switch
    // is logged even when the state does not change.
    m_outputOn.store(on);
    {
        win::LockGuard lock(m_mutex);
        m_switches.push_back({on, std::move(how)});
    }
    if (on) {
        FeedFrames();
    } else {
        // The frame in flight is finished, then the end marker tells the host output has ended
        // (also when it was off: the host's drain after a switch-off waits for it).
        SendEndMarker(kMarkerStopped);
    }
}

void CameraControllerModel::FeedFrames()
{
    kernel::UsbPort* port = m_port.load();
    if (!port || !m_outputOn || m_silent || port->QueuedInBytes(kFrameEndpoint) != 0)
        return;
    std::function<bool()> saturatedWhile;
    {
        win::LockGuard lock(m_saturatedMutex);
        saturatedWhile = m_saturatedWhile;
    }
    // Called on a copy with neither lock held, so the callback may use the model's own methods.
    const bool saturated = saturatedWhile && saturatedWhile();
    Bytes frame;
    {
        win::LockGuard lock(m_mutex);
        if (m_budget == 0)
            return;
        if (m_periodMs > 0) {
            const std::uint64_t now = ::GetTickCount64();
            if (now < m_nextFrameMs) {
                ::SetEvent(m_frameHeld);
                return;
            }
            // Counted from the actual sending, so a late frame causes no burst: with a period of
            // 100, a frame due at 1100 but sent at 1130 makes the next one due at 1230.
            m_nextFrameMs = now + m_periodMs;
        }
        const bool bad = m_failFrom != 0 && m_sent + 1 >= m_failFrom;
        // Leaves the budget and the frame count alone, so the stream stands still until the fault
        // is changed.
        if (bad && m_frameFault == FrameFault::kMissing)
            return;
        --m_budget;
        frame = FrameGenerator::Make(m_frames, m_sent++);
        if (saturated && m_frames.format != FrameFormat::Mjpg) {
            // The information line comes first and keeps its bytes: RGB24 at 640 x 480 then has
            // 481 lines of 1920 bytes, and filling starts at 1920. Without that line the fill also
            // covers the sequence number. MJPG is left out, since filling would destroy its
            // markers.
            const std::size_t line = frame.size() / FrameGenerator::Lines(m_frames);
            std::fill(frame.begin() + static_cast<std::ptrdiff_t>(m_frames.informationLine ? line : 0), frame.end(),
                      std::uint8_t{0xFF});
        }
        if (bad)
            frame.resize(frame.size() / 2);
    }
    port->PushIn(kFrameEndpoint, frame);
}

void CameraControllerModel::OnAttached(kernel::UsbPort& port) { m_port = &port; }

void CameraControllerModel::OnDetached() { m_port = nullptr; }

void CameraControllerModel::OnHaltCleared(UCHAR endpoint)
{
    win::LockGuard lock(m_mutex);
    m_halts.push_back(endpoint);
}

void CameraControllerModel::OnPipeAborted(UCHAR endpoint)
{
    win::LockGuard lock(m_mutex);
    m_aborts.push_back(endpoint);
}

void CameraControllerModel::OnInRequested(UCHAR endpoint, ULONG /*length*/)
{
    if (endpoint == kFrameEndpoint)
        FeedFrames();
}

} // namespace camera
