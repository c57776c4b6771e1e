/*
 * Captures video from a kernel streaming device and hands the frames to a callback on a thread of
 * its own. Open finds the device by symbolic link and keeps the video ranges of its capture pin;
 * SetFormat may then choose one of them, and Start creates the pin, raises it to running and
 * launches the reader. An existing m_pin marks the device as started and blocks a second Start or
 * a format change. The reader uses the pin and the sink without a lock, which works because Start
 * sets both before the thread exists and Stop joins it before clearing them.
 */
#include "KsCaptureDevice.h"

#include <chrono>
#include <cstring>
#include <deque>

namespace dshow {

namespace {

constexpr HRESULT kInvalidMediaType = static_cast<HRESULT>(0x80040200); // VFW_E_INVALIDMEDIATYPE
constexpr HRESULT kWrongState = static_cast<HRESULT>(0x80040227); // VFW_E_WRONG_STATE
// Reads kept queued on the running pin, so a frame finds a buffer while the last one is handed on.
constexpr std::size_t kQueuedReads = 3;
// Bounds how long the reader can go without looking at the stop flag, and so how long Stop waits
// for an idle device.
constexpr DWORD kReadSliceMs = 50;

KS_DATAFORMAT_VIDEOINFOHEADER FormatOfRange(const KS_DATARANGE_VIDEO& range)
{
    KS_DATAFORMAT_VIDEOINFOHEADER format{};
    format.DataFormat = range.DataRange;
    // The copied size describes the range structure, which is not the one passed when a pin is
    // created, so it is replaced by the size of this one.
    format.DataFormat.FormatSize = sizeof(KS_DATAFORMAT_VIDEOINFOHEADER);
    format.VideoInfoHeader = range.VideoInfoHeader;
    format.VideoInfoHeader.bmiHeader.biSize = sizeof(KS_BITMAPINFOHEADER);
    return format;
}

} // namespace

// Success and informational codes become S_OK. Warnings do not: STATUS_BUFFER_OVERFLOW, for one,
// is in the table and turns into a failure. STATUS_ACCESS_DENIED maps to error 5 and so to
// 0x80070005.
HRESULT HResultFromNtStatus(NTSTATUS status)
{
    if (NT_SUCCESS(status))
        return S_OK;
    struct Entry {
        NTSTATUS status;
        DWORD error;
    };
    static constexpr Entry kErrors[] = {
        {STATUS_BUFFER_OVERFLOW, 234}, // ERROR_MORE_DATA
        {STATUS_NO_DATA_DETECTED, 1104}, // ERROR_NO_DATA_DETECTED
        {STATUS_UNSUCCESSFUL, 31}, // ERROR_GEN_FAILURE
        {STATUS_NOT_IMPLEMENTED, 1}, // ERROR_INVALID_FUNCTION
        {STATUS_INVALID_DEVICE_REQUEST, 1}, // ERROR_INVALID_FUNCTION
        {STATUS_INVALID_HANDLE, 6}, // ERROR_INVALID_HANDLE
        {STATUS_INVALID_PARAMETER, 87}, // ERROR_INVALID_PARAMETER
        {STATUS_NO_MEMORY, 8}, // ERROR_NOT_ENOUGH_MEMORY
        {STATUS_ACCESS_DENIED, 5}, // ERROR_ACCESS_DENIED
        {STATUS_BUFFER_TOO_SMALL, 122}, // ERROR_INSUFFICIENT_BUFFER
        {STATUS_INSUFFICIENT_RESOURCES, 1450}, // ERROR_NO_SYSTEM_RESOURCES
        {STATUS_DEVICE_DATA_ERROR, 23}, // ERROR_CRC
        {STATUS_DEVICE_NOT_CONNECTED, 1167}, // ERROR_DEVICE_NOT_CONNECTED
        {STATUS_PIPE_BUSY, 231}, // ERROR_PIPE_BUSY
        {STATUS_CANCELLED, 995}, // ERROR_OPERATION_ABORTED
        {STATUS_IO_DEVICE_ERROR, 1117}, // ERROR_IO_DEVICE
        {STATUS_NOT_FOUND, 1168}, // ERROR_NOT_FOUND
        {STATUS_NO_MATCH, 1169}, // ERROR_NO_MATCH
        {STATUS_DEVICE_REMOVED, 1617}, // ERROR_DEVICE_REMOVED
    };
    for (const Entry& e : kErrors)
        if (e.status == status)
            return HRESULT_FROM_WIN32(e.error);
    // An unlisted status becomes the general failure, so a failed request cannot look like a
    // success.
    return HRESULT_FROM_WIN32(31);
}

std::unique_ptr<KsCaptureDevice> KsCaptureDevice::Open(const std::string& symbolicLink, HRESULT* hr)
{
    HRESULT unused = S_OK;
    HRESULT& result = hr ? *hr : unused;
    // Stands as the result if no host publishes the link. The caller may pass a null hr when the
    // reason does not matter.
    result = HRESULT_FROM_WIN32(2); // ERROR_FILE_NOT_FOUND
    for (kernel::KernelHost* host : kernel::KernelHost::Hosts()) {
        bool known = false;
        for (const kernel::PublishedDevice& device : host->Devices())
            known = known || device.symbolicLink == symbolicLink;
        if (!known)
            continue;
        NTSTATUS status = STATUS_SUCCESS;
        std::unique_ptr<kernel::KsDevice> device = host->OpenDevice(symbolicLink, &status);
        // The first host that knows the link decides: if it cannot open the device, no other host
        // is tried.
        if (!device) {
            result = HResultFromNtStatus(status);
            return nullptr;
        }
        for (ULONG pin = 0; pin < device->PinCount(); ++pin) {
            if (device->PinDataFlow(pin) != KSPIN_DATAFLOW_OUT || device->PinCategory(pin) != PINNAME_VIDEO_CAPTURE)
                continue;
            std::vector<KS_DATARANGE_VIDEO> ranges;
            for (const std::vector<BYTE>& bytes : device->PinDataRanges(pin)) {
                KS_DATARANGE_VIDEO range{};
                // Ranges come as raw bytes of varying kinds and lengths. Ones too short for the
                // video structure are skipped before the copy, and the type and specifier are
                // checked after it.
                if (bytes.size() < sizeof(range))
                    continue;
                std::memcpy(&range, bytes.data(), sizeof(range));
                if (range.DataRange.MajorFormat == KSDATAFORMAT_TYPE_VIDEO &&
                    range.DataRange.Specifier == KSDATAFORMAT_SPECIFIER_VIDEOINFO)
                    ranges.push_back(range);
            }
            // A device object is not made without at least one range, which is what lets Format
            // take the front of m_ranges unchecked. The break leads to E_FAIL.
            if (ranges.empty())
                break;
            result = S_OK;
            return std::unique_ptr<KsCaptureDevice>(new KsCaptureDevice(std::move(device), pin, std::move(ranges)));
        }
        result = E_FAIL;
        return nullptr;
    }
    return nullptr;
}

KsCaptureDevice::KsCaptureDevice(std::unique_ptr<kernel::KsDevice> device, ULONG pin,
                                 std::vector<KS_DATARANGE_VIDEO> ranges)
    : m_device(std::move(device)), m_pinIndex(pin), m_ranges(std::move(ranges))
{ }

// A running reader must be joined before the members it uses are destroyed.
KsCaptureDevice::~KsCaptureDevice() { Stop(); }

const kernel::PublishedDevice& KsCaptureDevice::Info() const { return m_device->Info(); }

HRESULT KsCaptureDevice::GetProperty(const GUID& set, ULONG id, void* data, ULONG size, ULONG* returned)
{
    ULONG bytes = 0;
    const NTSTATUS status = m_device->GetProperty(set, id, data, size, &bytes);
    // Passed on even when the request fails, so a caller can still see the count the device
    // reported.
    if (returned)
        *returned = bytes;
    return HResultFromNtStatus(status);
}

HRESULT KsCaptureDevice::SetProperty(const GUID& set, ULONG id, const void* data, ULONG size)
{
    ULONG bytes = 0;
    return HResultFromNtStatus(m_device->SetProperty(set, id, data, size, &bytes));
}

KS_DATAFORMAT_VIDEOINFOHEADER KsCaptureDevice::Format() const
{
    // Until SetFormat has succeeded, the first range with its own frame time is the format.
    return m_format ? *m_format : FormatOfRange(m_ranges.front());
}

HRESULT KsCaptureDevice::SetFormat(const GUID& subtype, const KS_VIDEOINFOHEADER& header)
{
    // The reader calls Format again after Start, so the format must not change while a pin exists.
    if (m_pin)
        return kWrongState;
    for (const KS_DATARANGE_VIDEO& range : m_ranges) {
        const KS_BITMAPINFOHEADER& bmi = range.VideoInfoHeader.bmiHeader;
        // The caller's height is compared without its sign, so a top-down request of 640 by -480
        // matches a range of 640 by 480. The first match wins, and the bit count is not compared.
        // With no match, the format set earlier stays.
        if (range.DataRange.SubFormat != subtype || bmi.biWidth != header.bmiHeader.biWidth ||
            bmi.biHeight != std::abs(header.bmiHeader.biHeight))
            continue;
        // The pin opens with the range's own header, so sizes and bit counts are the driver's;
        // only the frame time is the caller's choice.
        KS_DATAFORMAT_VIDEOINFOHEADER format = FormatOfRange(range);
        // A zero or negative time keeps the range's own; 333333, in units of 100 ns, asks for
        // about 30 frames a second.
        if (header.AvgTimePerFrame > 0)
            format.VideoInfoHeader.AvgTimePerFrame = header.AvgTimePerFrame;
        m_format = format;
        return S_OK;
    }
    return kInvalidMediaType;
}

HRESULT KsCaptureDevice::Start(FrameSink sink)
{
    if (m_pin)
        return kWrongState;
    KS_DATAFORMAT_VIDEOINFOHEADER format = Format();
    NTSTATUS status = STATUS_SUCCESS;
    // The size covers the whole structure, because the video header follows the general format
    // that the pointer names.
    m_pin = m_device->CreatePin(m_pinIndex, &format.DataFormat, sizeof(format), &status);
    if (!m_pin)
        return HResultFromNtStatus(status);
    // The pin's own clock gives each frame its stream time (and spares the driver's duplicates).
    m_pin->SetMasterClock(true);
    // The states are climbed one at a time, as kernel streaming expects. If one is refused, the
    // pin is dropped, which leaves the device stopped and free for another Start.
    for (KSSTATE state : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) {
        status = m_pin->SetState(state);
        if (!NT_SUCCESS(status)) {
            m_pin.reset();
            return HResultFromNtStatus(status);
        }
    }
    // Set before the thread starts, because ReadLoop reads both at once. A Start that failed above
    // has not taken the sink.
    m_sink = std::move(sink);
    m_stopping = false;
    m_reader = std::thread([this] { ReadLoop(); });
    return S_OK;
}

void KsCaptureDevice::Stop()
{
    // The reader has to be gone before the pin changes state or is destroyed, since it waits on
    // the pin's reads and cancels the leftovers. Stop must not be called from the sink: the reader
    // would then be joining itself. Calling it when nothing runs is harmless.
    m_stopping = true;
    if (m_reader.joinable())
        m_reader.join();
    if (m_pin) {
        // Walks the states back down in reverse; a refusal is ignored because the pin is released
        // anyway.
        for (KSSTATE state : {KSSTATE_PAUSE, KSSTATE_ACQUIRE, KSSTATE_STOP})
            m_pin->SetState(state);
        m_pin.reset();
    }
    m_sink = nullptr;
}

void KsCaptureDevice::ReadLoop()
{
    const KS_DATAFORMAT_VIDEOINFOHEADER format = Format();
    // Takes the larger of the two sizes, as either may be left at zero: a sample size of 0 with an
    // image size of 614400 gives buffers of 614400 bytes.
    const ULONG bufferSize = std::max(format.DataFormat.SampleSize, format.VideoInfoHeader.bmiHeader.biSizeImage);
    std::deque<std::shared_ptr<kernel::KsRead>> reads;
    while (!m_stopping) {
        // Tops the queue up on each pass. Reads are waited for from the front, in the order they
        // were queued, so frames reach the sink in that order.
        while (reads.size() < kQueuedReads)
            reads.push_back(m_pin->QueueRead(bufferSize));
        // A timeout is no error; it just leads back to the stop flag with the same read still at
        // the front.
        if (!reads.front()->Wait(kReadSliceMs))
            continue;
        const std::shared_ptr<kernel::KsRead> read = reads.front();
        reads.pop_front();
        const KSSTREAM_HEADER header = read->Header();
        // Failed and empty reads are dropped without telling the sink, and the next pass queues a
        // replacement.
        if (!NT_SUCCESS(read->Status()) || header.DataUsed == 0) {
            // A pin that fails every read at once (removed device) must not spin this thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        const std::vector<BYTE> data = read->Data();
        const KS_FRAME_INFO info = read->FrameInfo();
        KsFrame frame;
        // Points into the local vector, so the sink must copy whatever it wants to keep after it
        // returns.
        frame.data = data.data();
        frame.size = static_cast<ULONG>(data.size());
        frame.timeValid = (header.OptionsFlags & KSSTREAM_HEADER_OPTIONSF_TIMEVALID) != 0;
        // Copied whether or not the header marks it valid, so the sink has to look at timeValid
        // before using it.
        frame.time = header.PresentationTime.Time;
        frame.duration = header.Duration;
        frame.discontinuity = (header.OptionsFlags & KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY) != 0;
        frame.pictureNumber = info.PictureNumber;
        frame.dropCount = info.DropCount;
        // Runs on this thread: a slow sink delays the next read and also the moment at which Stop
        // can return.
        m_sink(frame);
    }
    // Cancels what is still queued while the pin exists, before Stop lowers its state and releases
    // it.
    for (const std::shared_ptr<kernel::KsRead>& read : reads)
        m_pin->CancelRead(*read);
}

} // namespace dshow
