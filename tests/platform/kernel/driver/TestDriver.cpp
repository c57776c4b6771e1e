// A small stream-class driver for the kernel host's tests, written on the class kit: one adapter
// per device numbered from a driver-wide counter, a device property set, one capture stream whose
// reads a stream timer completes, a named event pulsed by a system thread, and a bulk IN pipe.
// It records what it is asked in a log the tests read through KernelTestDriverLog.
#include "kernel/KStreamKit.h"
#include "win/ThreadSafety.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

// {3E1C8D2A-6F4B-4C1D-9A7E-2B5D8F0C1A11}
TEVOK_DEFINE_GUID(KERNEL_TEST_PROPSET, 0x3E1C8D2A, 0x6F4B, 0x4C1D, 0x9A, 0x7E, 0x2B, 0x5D, 0x8F, 0x0C, 0x1A, 0x11);

namespace {

constexpr ULONG kTag = MakePoolTag('T', 'd', 'r', 'v');
constexpr ULONG kNumberId = 1; // get: the device number (4 bytes, size query answered)
constexpr ULONG kPulseId = 2; // set: pulses the device's named event
constexpr ULONG kReadUsbId = 3; // get: one transfer of the bulk IN pipe (limit 1000 ms)

win::Mutex g_logMutex;
std::string g_log TEVOK_GUARDED_BY(g_logMutex);

// Callers run on different threads, among them the timer routine, so the text and its separator
// are added under one lock. Entries are split by ';'.
void Log(const std::string& line)
{
    win::LockGuard lock(g_logMutex);
    g_log += line;
    g_log += ';';
}

// While set, the stream timer's routine logs "timer in", waits for g_timerRelease and logs
// "timer out": a routine in flight that a test can hold.
std::atomic<bool> g_holdTimer{false};
KEVENT g_timerRelease;

// The minimum data size is 0 for the two gets, so that a size query without a buffer still reaches
// the adapter. The pulse asks for at least 4 bytes.
const KSPROPERTY_ITEM kItems[] = {
    {kNumberId, TRUE, sizeof(KSPROPERTY), 0, FALSE, nullptr, 0, nullptr, nullptr, 0},
    {kPulseId, FALSE, sizeof(KSPROPERTY), 4, TRUE, nullptr, 0, nullptr, nullptr, 0},
    {kReadUsbId, TRUE, sizeof(KSPROPERTY), 0, FALSE, nullptr, 0, nullptr, nullptr, 0},
};
// The count of 3 must match the number of entries in kItems.
KSPROPERTY_SET kSets[] = {{&KERNEL_TEST_PROPSET, 3, kItems, 0, nullptr}};
const GUID kCategories[] = {KSCATEGORY_VIDEO, KSCATEGORY_CAPTURE};
KSTOPOLOGY kTopology = {2, kCategories, 0, nullptr, 0, nullptr, nullptr, 0};

KS_DATARANGE_VIDEO MakeRange()
{
    KS_DATARANGE_VIDEO r{};
    r.DataRange.FormatSize = sizeof(KS_DATARANGE_VIDEO);
    // 8 x 2 pixels of 3 bytes make 48, the same as biSizeImage below. A row takes 24 bytes,
    // already a multiple of four, so it needs no padding.
    r.DataRange.SampleSize = 8 * 2 * 3;
    r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_VIDEO;
    r.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_RGB24;
    r.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_VIDEOINFO;
    r.VideoInfoHeader.bmiHeader.biSize = 40;
    r.VideoInfoHeader.bmiHeader.biWidth = 8;
    r.VideoInfoHeader.bmiHeader.biHeight = 2;
    r.VideoInfoHeader.bmiHeader.biBitCount = 24;
    r.VideoInfoHeader.bmiHeader.biSizeImage = 48;
    return r;
}
// Has to stay alive as long as the driver: g_formats points into it, and DataIntersection builds
// its answer from it.
KS_DATARANGE_VIDEO g_range = MakeRange();
PKSDATAFORMAT g_formats[] = {&g_range.DataRange};

class CTestAdapter;

// Reads wait in m_reads until the stream timer completes the oldest, a cancel picks one out or a
// stop flushes them. Whoever removes a request under m_lock is the one to complete it, which keeps
// a request from being completed twice. The public events and handles are shared with the relay
// thread.
class CTestStream : public KStream {
public:
    void Initialize(CTestAdapter* adapter, PDEVICE_OBJECT pdo);
    void Shutdown();

    void Open(PHW_STREAM_REQUEST_BLOCK srb) override
    {
        // The major type alone decides; a video format of another size or subtype is accepted.
        const bool video = srb->CommandData.OpenFormat->MajorFormat == KSDATAFORMAT_TYPE_VIDEO;
        Log(video ? "open" : "open refused");
        KStreamAdapter::CompleteRequest(srb, video ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER);
    }
    void Close(PHW_STREAM_REQUEST_BLOCK srb) override
    {
        Log("close");
        KStreamAdapter::CompleteRequest(srb, STATUS_SUCCESS);
    }
    void GetState(PHW_STREAM_REQUEST_BLOCK srb) override
    {
        srb->CommandData.StreamState = m_state;
        srb->ActualBytesTransferred = sizeof(KSSTATE);
        // The state is still returned when paused. The special status is how a live capture pin
        // says that it has no data ready before it runs.
        CompleteRequest(srb, m_state == KSSTATE_PAUSE ? STATUS_NO_DATA_DETECTED : STATUS_SUCCESS);
    }
    void SetState(PHW_STREAM_REQUEST_BLOCK srb) override
    {
        // Stored before the timer is armed, because OnTimer returns without doing anything unless
        // the state is RUN.
        m_state = srb->CommandData.StreamState;
        Log("state " + std::to_string(int(m_state)));
        // The interval is in microseconds, so 100'000 is a tenth of a second. The timer fires
        // once, and OnTimer arms it again. In the other branch an interval of 0 with no routine
        // cancels it.
        if (m_state == KSSTATE_RUN)
            StreamClassScheduleTimer(StreamObject(), Adapter()->DeviceExtension(), 100'000, &OnTimer, this);
        else
            StreamClassScheduleTimer(StreamObject(), Adapter()->DeviceExtension(), 0, nullptr, nullptr);
        // A pause keeps the waiting reads queued for the next run; a stop gives them back as
        // cancelled.
        if (m_state == KSSTATE_STOP)
            Flush();
        CompleteRequest(srb, STATUS_SUCCESS);
    }
    void ReceiveRead(PHW_STREAM_REQUEST_BLOCK srb) override
    {
        KIRQL irql;
        KeAcquireSpinLock(&m_lock, &irql);
        if (m_count < 16) {
            m_reads[m_count++] = srb;
            // Null now means that the queue owns the request. A 17th read finds the 16 slots full,
            // keeps its pointer and is refused below, after the lock is released.
            srb = nullptr;
        }
        KeReleaseSpinLock(&m_lock, irql);
        if (srb)
            CompleteRequest(srb, STATUS_INSUFFICIENT_RESOURCES);
    }
    void CancelRead(PHW_STREAM_REQUEST_BLOCK srb) override
    {
        // When the request is no longer in the queue, the timer or a flush has already taken it
        // and completes it, so nothing may be done with it here.
        if (Remove(srb))
            CompleteRequest(srb, STATUS_CANCELLED);
    }

    KUsbLowerDevice m_usb;
    KUsbInterface m_interface;
    KUsbPipe m_in;
    KEVENT m_pulse;
    KEVENT m_stop;
    PKEVENT m_named = nullptr;
    HANDLE m_namedHandle = nullptr;
    KSystemThread m_relay;
    ULONG m_number = 0;

private:
    static void OnTimer(PVOID context)
    {
        auto* self = static_cast<CTestStream*>(context);
        // A timer that fires after the state has left RUN ends here and is not armed again.
        if (self->m_state != KSSTATE_RUN)
            return;
        // Checked before a read is taken, so while the routine is held the reads stay in the queue
        // and can still be cancelled or flushed.
        if (g_holdTimer) {
            Log("timer in");
            KeWaitForSingleObject(&g_timerRelease, Executive, KernelMode, FALSE, nullptr);
            Log("timer out");
        }
        PHW_STREAM_REQUEST_BLOCK srb = self->Take();
        // Counts even when no read is waiting, so a skipped picture leaves a gap in the numbers.
        // The first is 1, and the count goes on across a stop.
        ++self->m_picture;
        if (srb) {
            PKSSTREAM_HEADER h = srb->CommandData.DataBufferArray;
            // Writes at most 4 bytes, fewer if the buffer is smaller. They hold the low byte of
            // the picture number, so picture 257 writes 1.
            const ULONG used = std::min<ULONG>(h->FrameExtent, 4);
            std::memset(h->Data, int(self->m_picture), used);
            h->DataUsed = used;
            // The frame info lies directly behind the header, and Size tells whether the caller
            // left room for it.
            if (h->Size >= sizeof(KSSTREAM_HEADER) + sizeof(KS_FRAME_INFO)) {
                auto* info = reinterpret_cast<PKS_FRAME_INFO>(h + 1);
                info->PictureNumber = self->m_picture;
            }
            // The clock the host gave, when it is this pin's: its time goes into the header.
            if (self->MasterClock() && StreamClassGetMasterClockStream(self->MasterClock()) == self->StreamObject()) {
                HW_TIME_CONTEXT t{};
                t.Function = TIME_GET_STREAM_TIME;
                StreamClassQueryMasterClockSync(self->MasterClock(), &t);
                h->PresentationTime.Time = LONGLONG(t.Time);
                h->OptionsFlags |= KSSTREAM_HEADER_OPTIONSF_TIMEVALID;
            }
            CompleteRequest(srb, STATUS_SUCCESS);
        }
        // Armed again after the work is done, so the period is a tenth of a second plus the time
        // this routine took.
        StreamClassScheduleTimer(self->StreamObject(), self->Adapter()->DeviceExtension(), 100'000, &OnTimer, self);
    }

    // Takes the oldest read, or returns null when none waits. The caller then owns it and
    // completes it outside the lock.
    PHW_STREAM_REQUEST_BLOCK Take()
    {
        KIRQL irql;
        KeAcquireSpinLock(&m_lock, &irql);
        PHW_STREAM_REQUEST_BLOCK srb = nullptr;
        if (m_count) {
            srb = m_reads[0];
            // The count drops inside the size expression: with 3 queued, it becomes 2 and the two
            // later entries move up.
            std::memmove(m_reads, m_reads + 1, sizeof(m_reads[0]) * --m_count);
        }
        KeReleaseSpinLock(&m_lock, irql);
        return srb;
    }
    bool Remove(PHW_STREAM_REQUEST_BLOCK srb)
    {
        KIRQL irql;
        KeAcquireSpinLock(&m_lock, &irql);
        bool found = false;
        for (ULONG i = 0; i < m_count && !found; ++i) {
            if (m_reads[i] == srb) {
                // Closes the gap and keeps the order. Removing index 1 of 4 moves the two entries
                // behind it.
                std::memmove(m_reads + i, m_reads + i + 1, sizeof(m_reads[0]) * (m_count - i - 1));
                --m_count;
                found = true;
            }
        }
        KeReleaseSpinLock(&m_lock, irql);
        return found;
    }
    // Takes one request at a time, so none is completed while the spin lock is held.
    void Flush()
    {
        while (PHW_STREAM_REQUEST_BLOCK srb = Take())
            CompleteRequest(srb, STATUS_CANCELLED);
    }

    KSSTATE m_state = KSSTATE_STOP;
    KSPIN_LOCK m_lock = 0;
    PHW_STREAM_REQUEST_BLOCK m_reads[16] = {};
    ULONG m_count = 0;
    LONGLONG m_picture = 0;
};

class CTestAdapter : public KStreamAdapter {
public:
    CTestAdapter(PVOID extension, ULONG number, PDEVICE_OBJECT pdo) : KStreamAdapter(extension, Header())
    {
        // Set before Initialize, which logs the number and starts the thread that builds the event
        // name from it.
        m_stream.m_number = number;
        m_stream.Initialize(this, pdo);
    }
    ~CTestAdapter() override
    {
        // The relay thread uses m_stream, so it is stopped here, before the member itself is
        // destroyed.
        m_stream.Shutdown();
        Log("uninit " + std::to_string(m_stream.m_number));
    }

    // Static because its result is an argument of the base class constructor, which runs before
    // the adapter's members exist.
    static HW_STREAM_HEADER Header()
    {
        HW_STREAM_HEADER h{};
        h.NumberOfStreams = 1;
        h.SizeOfHwStreamInformation = sizeof(HW_STREAM_INFORMATION);
        h.NumDevPropArrayEntries = 1;
        h.DevicePropertiesArray = kSets;
        h.Topology = &kTopology;
        return h;
    }

    KStream* GetStream(ULONG index) override { return index == 0 ? &m_stream : nullptr; }

    void GetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb) override
    {
        PSTREAM_PROPERTY_DESCRIPTOR d = srb->CommandData.PropertyInfo;
        if (d->Property->Id == kNumberId) {
            // No buffer and no size is a question for the size: the answer is 4 bytes with an
            // overflow status. A buffer of 1 to 3 bytes is an error instead.
            if (d->PropertyOutputSize == 0 && !d->PropertyInfo) {
                srb->ActualBytesTransferred = 4;
                return CompleteRequest(srb, STATUS_BUFFER_OVERFLOW);
            }
            if (d->PropertyOutputSize < 4)
                return CompleteRequest(srb, STATUS_BUFFER_TOO_SMALL);
            std::memcpy(d->PropertyInfo, &m_stream.m_number, 4);
            srb->ActualBytesTransferred = 4;
            return CompleteRequest(srb, STATUS_SUCCESS);
        }
        if (d->Property->Id == kReadUsbId) {
            PURB urb = m_stream.m_in.BuildBulkTransfer(d->PropertyOutputSize, d->PropertyInfo, TRUE);
            if (!urb)
                return CompleteRequest(srb, STATUS_INSUFFICIENT_RESOURCES);
            // Blocks the request for at most 1000 ms. The caller's own buffer is the transfer
            // buffer, so nothing is copied afterwards.
            const NTSTATUS status = m_stream.m_in.SubmitUrb(urb, 1000);
            srb->ActualBytesTransferred = NT_SUCCESS(status) ? urb->UrbBulkOrInterruptTransfer.TransferBufferLength : 0;
            // Lifts the halt so that a later get can work; the current request still reports its
            // failure. The URB is read here and freed just after.
            if (urb->UrbHeader.Status == USBD_STATUS_STALL_PID)
                m_stream.m_in.Reset();
            ExFreePool(urb);
            return CompleteRequest(srb, status);
        }
        CompleteRequest(srb, STATUS_NOT_IMPLEMENTED);
    }

    void SetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb) override
    {
        PSTREAM_PROPERTY_DESCRIPTOR d = srb->CommandData.PropertyInfo;
        if (d->Property->Id != kPulseId)
            return CompleteRequest(srb, STATUS_NOT_IMPLEMENTED);
        // Wakes the relay thread, which does the actual pulse, so the request completes without
        // waiting for it.
        KeSetEvent(&m_stream.m_pulse, 0, FALSE);
        CompleteRequest(srb, STATUS_SUCCESS);
    }

    void DataIntersection(PHW_STREAM_REQUEST_BLOCK srb) override
    {
        PSTREAM_DATA_INTERSECT_INFO info = srb->CommandData.IntersectInfo;
        if (info->StreamNumber != 0)
            return CompleteRequest(srb, STATUS_NOT_IMPLEMENTED);
        const ULONG size = sizeof(KS_DATAFORMAT_VIDEOINFOHEADER);
        // A buffer of exactly 4 bytes is a size query and receives the format's size. Any other
        // buffer must hold the whole format.
        if (info->SizeOfDataFormatBuffer == 4) {
            std::memcpy(info->DataFormatBuffer, &size, 4);
            srb->ActualBytesTransferred = 4;
            return CompleteRequest(srb, STATUS_SUCCESS);
        }
        if (info->SizeOfDataFormatBuffer < size)
            return CompleteRequest(srb, STATUS_BUFFER_TOO_SMALL);
        KS_DATAFORMAT_VIDEOINFOHEADER f{};
        f.DataFormat = g_range.DataRange;
        // The copied size is that of the data range, a different structure, so it is replaced by
        // the size of the format returned.
        f.DataFormat.FormatSize = size;
        f.VideoInfoHeader = g_range.VideoInfoHeader;
        std::memcpy(info->DataFormatBuffer, &f, size);
        srb->ActualBytesTransferred = size;
        CompleteRequest(srb, STATUS_SUCCESS);
    }

    void SurpriseRemoval(PHW_STREAM_REQUEST_BLOCK srb) override
    {
        Log("surprise " + std::to_string(m_stream.m_number));
        CompleteRequest(srb, STATUS_SUCCESS);
    }

    void ChangePowerState(PHW_STREAM_REQUEST_BLOCK srb) override
    {
        Log("power " + std::to_string(int(srb->CommandData.DeviceState)));
        CompleteRequest(srb, STATUS_SUCCESS);
    }

private:
    CTestStream m_stream;
};

// Creates the device's named event and then turns each wake of m_pulse into a set and clear of it
// until m_stop is set. It runs on the relay thread that Initialize starts and Shutdown ends.
void RelayMain(PVOID context)
{
    auto* s = static_cast<CTestStream*>(context);
    WCHAR buffer[64];
    // The path has 35 characters and a ULONG at most 10 digits, so the 64 and 12 characters of the
    // two buffers are enough. Device 3 gets a name that ends in KERNEL_TEST_EVENT3.
    UNICODE_STRING name{0, sizeof(buffer), buffer};
    RtlAppendUnicodeToString(&name, u"\\BaseNamedObjects\\KERNEL_TEST_EVENT");
    WCHAR digits[12];
    UNICODE_STRING number{0, sizeof(digits), digits};
    RtlIntegerToUnicodeString(s->m_number, 10, &number);
    RtlAppendUnicodeStringToString(&name, &number);
    // Null when the name cannot be created. The loop still runs then, so that m_pulse is cleared
    // and m_stop is obeyed.
    s->m_named = IoCreateNotificationEvent(&name, &s->m_namedHandle);
    if (s->m_named)
        KeClearEvent(s->m_named);
    // The order gives the wait status its meaning: index 0 is a pulse and index 1 ends the loop.
    PVOID objects[] = {&s->m_pulse, &s->m_stop};
    for (;;) {
        const NTSTATUS w =
            KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
        if (w == STATUS_WAIT_0 + 1)
            break;
        // A notification event is not reset by the wait. Clearing it before the pulse means that a
        // request arriving meanwhile causes another round; several that arrive before this line
        // merge into one.
        KeClearEvent(&s->m_pulse);
        if (s->m_named) {
            KeSetEvent(s->m_named, 0, FALSE);
            KeClearEvent(s->m_named);
        }
    }
    if (s->m_namedHandle)
        ZwClose(s->m_namedHandle);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

void CTestStream::Initialize(CTestAdapter* adapter, PDEVICE_OBJECT pdo)
{
    HW_STREAM_INFORMATION info{};
    info.NumberOfPossibleInstances = 1;
    info.DataFlow = KSPIN_DATAFLOW_OUT;
    info.DataAccessible = TRUE;
    info.NumberOfFormatArrayEntries = 1;
    info.StreamFormatsArray = g_formats;
    info.Category = &PINNAME_VIDEO_CAPTURE;
    info.Name = &PINNAME_VIDEO_CAPTURE;
    InitializeStream(adapter, 0, info);
    // The lock and both events must be ready before the relay thread starts below, since it waits
    // on them at once.
    KeInitializeSpinLock(&m_lock);
    KeInitializeEvent(&m_pulse, NotificationEvent, FALSE);
    KeInitializeEvent(&m_stop, NotificationEvent, FALSE);
    m_usb.Initialize(pdo);
    m_interface.Initialize(m_usb, 0, 1, 0);
    m_in.Initialize(m_interface, 0x81, 64);
    // A failure is just logged. The stream still works without USB, and m_in is bound before this
    // call so that activation can open it.
    const NTSTATUS status = m_usb.ActivateConfiguration(1);
    Log("init " + std::to_string(m_number) + " usb " + (NT_SUCCESS(status) && m_in.IsOpen() ? "ok" : "failed"));
    m_relay.Start(&RelayMain, this);
    m_relay.SetPriority(16);
}

// Stops the relay thread first and waits for it, then lets go of its object and of the USB
// resources. Initialize must have run before.
void CTestStream::Shutdown()
{
    KeSetEvent(&m_stop, 0, FALSE);
    LARGE_INTEGER limit;
    // 50,000,000 units of 100 ns limit the wait to 5 seconds.
    limit.QuadPart = -50'000'000;
    m_relay.Wait(&limit);
    m_relay.Release();
    m_usb.ReleaseResources();
}

class CTestDriver : public KStreamMiniDriver {
public:
    NTSTATUS DriverEntry(PUNICODE_STRING) override
    {
        HW_INITIALIZATION_DATA data{};
        data.HwInitializationDataSize = sizeof(data);
        // The adapter is built inside the device extension, so the extension must be as large as
        // the adapter.
        data.DeviceExtensionSize = sizeof(CTestAdapter);
        data.PerRequestExtensionSize = 16;
        data.PerStreamExtensionSize = 8;
        data.BufferAlignment = 3;
        // The class driver then does not serialise its calls into this driver, which is why the
        // read queue has a lock of its own.
        data.TurnOffSynchronization = TRUE;
        const NTSTATUS status = Register(data);
        m_counter = 0;
        return status;
    }

    void CreateAdapter(PHW_STREAM_REQUEST_BLOCK srb) override
    {
        if (!srb->HwDeviceExtension)
            return KStreamAdapter::CompleteRequest(srb, STATUS_IO_DEVICE_ERROR);
        // Constructs the adapter in memory that the class driver provides. The first adapter after
        // DriverEntry gets number 0, the next one 1.
        new (srb->HwDeviceExtension)
            CTestAdapter(srb->HwDeviceExtension, m_counter++, srb->CommandData.ConfigInfo->PhysicalDeviceObject);
        KStreamAdapter::CompleteRequest(srb, STATUS_SUCCESS);
    }

private:
    ULONG m_counter = 0;
};

} // namespace

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING path)
{
    {
        win::LockGuard lock(g_logMutex);
        // Starts each load with an empty log, so entries of an earlier load do not show up in it.
        g_log.clear();
    }
    return KStreamMiniDriver::Start(driver, path, new (NonPagedPool, kTag) CTestDriver);
}

// Holds the next stream timer routines (see g_holdTimer) until KernelTestDriverReleaseTimer.
extern "C" __attribute__((visibility("default"))) void KernelTestDriverHoldTimer()
{
    // Prepared before the flag is set; a timer routine that sees the flag goes straight to waiting
    // on this event.
    KeInitializeEvent(&g_timerRelease, NotificationEvent, FALSE);
    g_holdTimer = true;
}

extern "C" __attribute__((visibility("default"))) void KernelTestDriverReleaseTimer()
{
    // Dropped before the event is set, so routines that start later pass straight through. The
    // event stays set and frees a routine that had already seen the flag.
    g_holdTimer = false;
    KeSetEvent(&g_timerRelease, 0, FALSE);
}

// Copies as much as fits and ends it with a zero: size 5 gives 4 characters. The return value is
// the full length of the log, so a result of size or more tells the caller that the text was cut.
// With size 0 nothing is written.
extern "C" __attribute__((visibility("default"))) std::size_t KernelTestDriverLog(char* out, std::size_t size)
{
    win::LockGuard lock(g_logMutex);
    const std::size_t n = std::min(size ? size - 1 : 0, g_log.size());
    std::memcpy(out, g_log.data(), n);
    if (size)
        out[n] = 0;
    return g_log.size();
}
