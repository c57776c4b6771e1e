// The kernel host: driver loading, the stream-class port (registration, request blocks and their
// completion, stream timers, master clocks), devices bound to controllers of the simulated bus,
// and the client side of published devices.
#include "KernelInternal.h"

#include "kernel/KernelHost.h"
#include "win/Debug.h"
#include "win/Utf8.h"

#include <algorithm>
#include <condition_variable>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace kernel {

namespace detail {
// Called below without the timer table's lock, because the timer callback takes that same lock.
void QuiesceTimer(PKTIMER timer, PKDPC dpc);
}

KsRequest::~KsRequest() = default;
KsRead::~KsRead() = default;
KsDevice::~KsDevice() = default;
KsPin::~KsPin() = default;

namespace {

constexpr DWORD kForever = INFINITE;

// Held by unique_ptr in the host's list, so its address stays fixed: the driver object points back
// to it, each bound device keeps a reference to it, and the driver is handed pointers to its
// strings.
struct LoadedDriver {
    DriverBinding binding;
    void* module = nullptr;
    DRIVER_OBJECT object{};
    std::u16string name;
    std::u16string registryPath;
    // Refers to the characters of registryPath instead of owning a copy, so that string must not
    // be changed or moved once this is set.
    UNICODE_STRING registryPathString{};
    HW_INITIALIZATION_DATA init{};
    bool registered = false;
};

// Set just around the call of DriverEntry. StreamClassRegisterAdapter compares against it, so
// registration works only for the driver being loaded, and only on the loading thread.
thread_local LoadedDriver* t_loading = nullptr;

class HostDevice;

// One request block in flight, with everything it points to.
struct SrbRecord {
    // The request block points into the other members of this record, so a record is made on the
    // heap and must not be copied or moved.
    HW_STREAM_REQUEST_BLOCK srb{};
    IRP irp{};
    std::vector<BYTE> extension;
    KSPROPERTY property{};
    STREAM_PROPERTY_DESCRIPTOR descriptor{};
    std::vector<BYTE> data;
    STREAM_DATA_INTERSECT_INFO intersect{};
    // Private copy of a format or data range from the caller, so the pointer handed to the driver
    // stays valid as long as the record does.
    std::vector<BYTE> input;
    PORT_CONFIGURATION_INFORMATION config{};
    // A KSSTREAM_HEADER followed directly by the extended header; used by reads only.
    std::vector<BYTE> header;
    std::shared_ptr<void> keep; // the stream object a stream request points to

    win::Mutex mutex;
    std::condition_variable_any done;
    bool completed TEVOK_GUARDED_BY(mutex) = false;
    // Snapshot of the request block's status, taken at completion. Waiters read this copy under
    // the lock and not the block itself, which the driver writes without the lock.
    NTSTATUS status TEVOK_GUARDED_BY(mutex) = STATUS_PENDING;
    ULONG bytes TEVOK_GUARDED_BY(mutex) = 0;
    std::shared_ptr<SrbRecord> self TEVOK_GUARDED_BY(mutex); // alive while the driver holds the request
    // Told once the driver has completed the request (the device counts its requests in flight).
    std::function<void()> finished TEVOK_GUARDED_BY(mutex);

    // Ends a dispatched request: the results are copied from the request block under the lock,
    // then waiters are woken and the device is told. The driver must have set Status and
    // ActualBytesTransferred before this runs.
    void Complete()
    {
        std::shared_ptr<SrbRecord> last;
        std::function<void()> told;
        {
            win::LockGuard lock(mutex);
            if (completed) {
                OutputDebugString("kernel: a request was completed twice; the second completion is ignored\n");
                return;
            }
            completed = true;
            status = srb.Status;
            bytes = srb.ActualBytesTransferred;
            // Moved out instead of reset here: if this were the last reference, the record and its
            // mutex would be destroyed while the mutex is still locked.
            last = std::move(self);
            told = std::move(finished);
        }
        done.notify_all();
        // Called with the record's lock released, since the callback takes the device's lock.
        if (told)
            told();
        // `last` may be the final reference: nothing of this record is touched after it goes.
    }

    // Ends a request that was not handed to a driver. It wakes no waiter and runs no callback, so
    // it must be used before anyone else can wait on the record, and the caller needs a reference
    // of its own.
    void CompleteNow(NTSTATUS s)
    {
        srb.Status = s;
        srb.ActualBytesTransferred = 0;
        win::LockGuard lock(mutex);
        self.reset();
        completed = true;
        status = s;
        bytes = 0;
    }

    // Returns true once the request is completed and false if the time ran out first. A timeout
    // does not cancel anything: the driver still holds the request and may complete it later.
    bool Wait(DWORD ms)
    {
        detail::CvLock lock(mutex);
        if (ms == INFINITE) {
            while (!completed)
                done.wait(lock);
            return true;
        }
        // The deadline is fixed once, so a spurious wakeup does not start the full timeout again.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!completed)
            if (done.wait_until(lock, deadline) == std::cv_status::timeout)
                return completed;
        return true;
    }

    NTSTATUS Status()
    {
        win::LockGuard lock(mutex);
        return status;
    }
    ULONG Bytes()
    {
        win::LockGuard lock(mutex);
        return bytes;
    }
    bool Completed()
    {
        win::LockGuard lock(mutex);
        return completed;
    }
    // Makes the record own itself, so it outlives a caller that drops its handle early. Must come
    // before the driver sees the request; Complete breaks the cycle by moving the reference out.
    void Hold(std::shared_ptr<SrbRecord> me, std::function<void()> whenFinished)
    {
        win::LockGuard lock(mutex);
        self = std::move(me);
        finished = std::move(whenFinished);
    }
};

// Finds the way back from a driver's request block to its record through the IRP, where NewRecord
// stored the address. Null when the block or its IRP pointer is null.
SrbRecord* RecordOf(PHW_STREAM_REQUEST_BLOCK srb)
{
    return srb && srb->Irp ? static_cast<SrbRecord*>(srb->Irp->HostRequest) : nullptr;
}

// The stream object of an open pin and its extension, kept while any request points to them.
struct StreamStorage {
    // Its HwStreamExtension points at the bytes of the vector below, so that vector must not be
    // resized after the stream is opened.
    HW_STREAM_OBJECT object{};
    std::vector<BYTE> extension;
};

// A master clock the host gives a pin: stream time from the pin's last RUN.
struct ClockToken {
    PHW_STREAM_OBJECT stream = nullptr;
    // Atomic because the pin writes these two without the clock table's lock while a driver thread
    // may be reading them.
    std::atomic<ULONGLONG> runStartMs{0};
    std::atomic<bool> running{false};
};

// The tokens of all existing pins. A driver hands clock handles back as plain pointers, so each is
// looked up here by address before it is dereferenced.
struct ClockTable {
    win::Mutex mutex;
    std::set<ClockToken*> clocks TEVOK_GUARDED_BY(mutex);
};
ClockTable& Clocks()
{
    static ClockTable table;
    return table;
}

// StreamClassScheduleTimer: one timer per stream object.
struct StreamTimer {
    KTIMER timer{};
    KDPC dpc{};
    PHW_TIMER_ROUTINE routine = nullptr;
    PVOID context = nullptr;
    // Set when the stream is being closed: the timer is neither armed nor run again, so no
    // callback can reach the stream's data while the driver frees it.
    bool closing = false;
};
// One timer per stream object, created on its first schedule. The unique_ptr lets an entry leave
// the map without moving the KTIMER and KDPC, whose addresses the timer code holds.
struct TimerTable {
    win::Mutex mutex;
    std::map<PHW_STREAM_OBJECT, std::unique_ptr<StreamTimer>> timers TEVOK_GUARDED_BY(mutex);
};
TimerTable& Timers()
{
    static TimerTable table;
    return table;
}

// Runs when a stream's timer expires. It copies the routine and context under the lock and calls
// the routine after releasing it, because the routine may call StreamClassScheduleTimer, which
// takes the same lock.
void StreamTimerDpc(PKDPC, PVOID context, PVOID, PVOID)
{
    auto* t = static_cast<StreamTimer*>(context);
    PHW_TIMER_ROUTINE routine;
    PVOID routineContext;
    {
        win::LockGuard lock(Timers().mutex);
        if (t->closing)
            return;
        routine = t->routine;
        routineContext = t->context;
    }
    if (routine)
        routine(routineContext);
}

// Before the stream's close request: no timer callback runs on, or starts for, the stream once
// this returns. A callback in flight may re-arm the timer once before it sees the mark; the
// second quiesce takes that away.
void CloseStreamTimer(PHW_STREAM_OBJECT stream)
{
    StreamTimer* t;
    {
        win::LockGuard lock(Timers().mutex);
        auto it = Timers().timers.find(stream);
        if (it == Timers().timers.end())
            return;
        t = it->second.get();
        // The entry stays in the map with this mark while the driver handles the close request, so
        // an attempt to arm the timer in that time finds the mark and is refused. DropStreamTimer
        // removes the entry afterwards.
        t->closing = true;
    }
    // Outside the lock: a callback in flight needs the table's lock to get on, so waiting for it
    // with the lock held would deadlock.
    detail::QuiesceTimer(&t->timer, &t->dpc);
    detail::QuiesceTimer(&t->timer, &t->dpc);
}

// Run after the driver has answered the close request. Taking the entry out also means that a
// later stream object at the same address starts with a fresh timer, without the closing mark.
void DropStreamTimer(PHW_STREAM_OBJECT stream)
{
    std::unique_ptr<StreamTimer> t;
    {
        win::LockGuard lock(Timers().mutex);
        auto it = Timers().timers.find(stream);
        if (it == Timers().timers.end())
            return;
        t = std::move(it->second);
        Timers().timers.erase(it);
    }
    // The timer must be idle before t goes out of scope, since that frees the KTIMER and KDPC.
    detail::QuiesceTimer(&t->timer, &t->dpc);
}

// Four lower-case hex digits with leading zeros: 0x34 gives "0034".
std::string Hex4(USHORT v)
{
    char b[8];
    std::snprintf(b, sizeof(b), "%04x", v);
    return b;
}

std::string GuidText(const GUID& g)
{
    // The text is 38 characters, braces and dashes included, so 39 bytes with the terminator fit.
    char b[40];
    std::snprintf(b, sizeof(b), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return b;
}

// Where a property request goes, after the port's checks against the driver's item table.
struct PropertyTarget {
    // setIndex has a meaning only with STATUS_SUCCESS; the failing returns leave it 0, which is
    // also a valid index.
    NTSTATUS status = STATUS_SUCCESS;
    ULONG setIndex = 0;
};

// Searches the driver's table for the set and then the item. The first set with a matching GUID
// decides: if it lacks the id, a later set with the same GUID is not tried. A null table gives
// STATUS_NOT_FOUND.
PropertyTarget FindProperty(const KSPROPERTY_SET* sets, ULONG count, const GUID& set, ULONG id, bool isSet, ULONG size)
{
    for (ULONG i = 0; sets && i < count; ++i) {
        if (!sets[i].Set || !(*sets[i].Set == set))
            continue;
        for (ULONG k = 0; k < sets[i].PropertiesCount; ++k) {
            const KSPROPERTY_ITEM& item = sets[i].PropertyItem[k];
            if (item.PropertyId != id)
                continue;
            if (!(isSet ? item.SetSupported : item.GetSupported))
                return {STATUS_NOT_FOUND, 0};
            // The host passes a bare KSPROPERTY as the property input, so an item that needs a
            // longer one cannot be served. The caller's data must reach MinData: 4 bytes for an
            // item that wants 8 are refused before the driver is called.
            if (item.MinProperty > sizeof(KSPROPERTY) || size < item.MinData)
                return {STATUS_BUFFER_TOO_SMALL, 0};
            // The index of the set in the table goes back, because the driver is told the set by
            // its index in PropertySetID.
            return {STATUS_SUCCESS, i};
        }
        return {STATUS_NOT_FOUND, 0};
    }
    return {STATUS_NOT_FOUND, 0};
}

// The caller's handle on a property request. It shares the record, so results can be read after
// the driver is done, and dropping the handle early leaves the request running.
class RequestImpl final : public KsRequest {
public:
    explicit RequestImpl(std::shared_ptr<SrbRecord> r) : m_record(std::move(r)) { }
    bool Wait(DWORD timeoutMs) override { return m_record->Wait(timeoutMs); }
    bool IsDone() const override
    {
        win::LockGuard lock(m_record->mutex);
        return m_record->completed;
    }
    NTSTATUS Status() const override
    {
        win::LockGuard lock(m_record->mutex);
        return m_record->status;
    }
    ULONG BytesReturned() const override
    {
        win::LockGuard lock(m_record->mutex);
        return m_record->bytes;
    }
    // Gives the whole buffer at the size asked for, even if the driver filled less; BytesReturned
    // tells how much it reported.
    std::vector<BYTE> Data() const override
    {
        win::LockGuard lock(m_record->mutex);
        return m_record->data;
    }

private:
    std::shared_ptr<SrbRecord> m_record;
};

// The caller's handle on a queued read. The header and data getters are meant for after
// completion: the lock covers the record's results, while the driver fills the header and data
// buffers without it.
class ReadImpl final : public KsRead {
public:
    ReadImpl(std::shared_ptr<SrbRecord> r, ULONG extendedSize) : m_record(std::move(r)), m_extended(extendedSize) { }
    bool Wait(DWORD timeoutMs) override { return m_record->Wait(timeoutMs); }
    bool IsDone() const override
    {
        win::LockGuard lock(m_record->mutex);
        return m_record->completed;
    }
    NTSTATUS Status() const override
    {
        win::LockGuard lock(m_record->mutex);
        return m_record->status;
    }
    KSSTREAM_HEADER Header() const override
    {
        win::LockGuard lock(m_record->mutex);
        KSSTREAM_HEADER h;
        // Copied out and not cast, as the header lives in a plain byte buffer.
        std::memcpy(&h, m_record->header.data(), sizeof(h));
        return h;
    }
    std::vector<BYTE> ExtendedHeader() const override
    {
        win::LockGuard lock(m_record->mutex);
        return {m_record->header.begin() + sizeof(KSSTREAM_HEADER), m_record->header.end()};
    }
    KS_FRAME_INFO FrameInfo() const override
    {
        win::LockGuard lock(m_record->mutex);
        // Starts zeroed, so with an extended header shorter than KS_FRAME_INFO the remaining
        // fields read as 0.
        KS_FRAME_INFO info{};
        std::memcpy(&info, m_record->header.data() + sizeof(KSSTREAM_HEADER),
                    std::min<std::size_t>(sizeof(info), m_extended));
        return info;
    }
    std::vector<BYTE> Data() const override
    {
        win::LockGuard lock(m_record->mutex);
        KSSTREAM_HEADER h;
        std::memcpy(&h, m_record->header.data(), sizeof(h));
        // DataUsed is written by the driver, so it is capped at the buffer: a value of 1200 in a
        // 1000-byte read gives 1000 bytes.
        const std::size_t used = std::min<std::size_t>(h.DataUsed, m_record->data.size());
        return {m_record->data.begin(), m_record->data.begin() + std::ptrdiff_t(used)};
    }
    SrbRecord& Record() { return *m_record; }

private:
    std::shared_ptr<SrbRecord> m_record;
    ULONG m_extended;
};

class PinImpl;

// A device bound to a controller: the port's device extension, the driver's description and the
// clients that have it open.
class HostDevice final : public detail::DeviceContext, public std::enable_shared_from_this<HostDevice> {
public:
    HostDevice(LoadedDriver& driver, UsbPort& port) : m_driver(driver), m_port(port)
    {
        serviceName = driver.binding.serviceName;
        m_fdo.Type = 4;
        m_fdo.Size = sizeof(DEVICE_OBJECT);
        m_fdo.DriverObject = &driver.object;
        m_fdo.StackSize = 2;
        m_fdo.HostDevice = this;
        const std::size_t size = std::max<ULONG>(driver.init.DeviceExtensionSize, 1);
        // Allocated in units of max_align_t so that the driver's structure is aligned for any
        // ordinary type, with the size rounded up: with 16-byte units, 100 bytes take (100 + 15) /
        // 16 = 7 units, or 112 bytes.
        m_extension =
            std::make_unique<std::max_align_t[]>((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
        std::memset(m_extension.get(), 0, size);
    }

    // Null when the driver asked for no extension, although one byte is allocated even then.
    PVOID Extension() const
    {
        return m_driver.init.DeviceExtensionSize ? static_cast<PVOID>(m_extension.get()) : nullptr;
    }
    UsbPort& Port() { return m_port; }
    LoadedDriver& Driver() { return m_driver; }
    // These three are filled while the device is being bound, before it is listed or announced,
    // and are not changed afterwards. That is why later readers take no lock. Pointers inside them
    // lead to the driver's own tables.
    PublishedDevice m_info;
    HW_STREAM_HEADER m_header{};
    std::vector<HW_STREAM_INFORMATION> m_streams;

    // Builds a request with the fields common to every command; the caller adds the command's data
    // and then passes it to Dispatch or Send. Nothing is counted or held until Dispatch.
    std::shared_ptr<SrbRecord> NewRecord(SRB_COMMAND command, PHW_STREAM_OBJECT stream = nullptr)
    {
        auto r = std::make_shared<SrbRecord>();
        r->extension.assign(std::max<ULONG>(m_driver.init.PerRequestExtensionSize, 1), 0);
        r->srb.SizeOfThisPacket = sizeof(HW_STREAM_REQUEST_BLOCK);
        r->srb.Command = command;
        r->srb.Status = STATUS_PENDING;
        r->srb.HwDeviceExtension = Extension();
        r->srb.SRBExtension = r->extension.data();
        r->srb.StreamObject = stream;
        r->srb.Irp = &r->irp;
        r->srb.TimeoutOriginal = 15;
        r->srb.TimeoutCounter = 15;
        r->irp.Type = 6;
        r->irp.Size = sizeof(IRP);
        r->irp.RequestorMode = UserMode;
        // The link RecordOf follows when the driver reports the request as completed.
        r->irp.HostRequest = r.get();
        // Opening and closing a stream are device requests that carry a stream object, so those
        // callers clear the flags again.
        if (stream)
            r->srb.Flags |= SRB_HW_FLAGS_STREAM_REQUEST;
        return r;
    }

    // Selects the driver's entry point: the adapter's packet routine, or one of the two routines
    // the driver put in the stream object when it opened the stream.
    enum class Route { Device, StreamControl, StreamData };

    // Hands a request to the driver on this thread; it completes now or later.
    void Dispatch(const std::shared_ptr<SrbRecord>& r, Route route)
    {
        {
            // Counted before the driver is called, since it may complete the request inside the
            // call; counting afterwards would let the number fall below zero and wake Teardown
            // wrongly.
            win::LockGuard lock(m_mutex);
            ++m_inFlight;
        }
        // The callback owns a reference to the device, so the device outlives each request the
        // driver still holds.
        r->Hold(r, [device = shared_from_this()] { device->RequestFinished(); });
        detail::ScopedDevice scope(this);
        PHW_STREAM_REQUEST_BLOCK srb = &r->srb;
        switch (route) {
        case Route::Device: m_driver.init.HwReceivePacket(srb); break;
        case Route::StreamControl:
            // A driver may leave this routine unset. The request is then completed here through
            // the normal path, so the waiter wakes and the in-flight count drops.
            if (srb->StreamObject->ReceiveControlPacket)
                srb->StreamObject->ReceiveControlPacket(srb);
            else
                Fail(r);
            break;
        case Route::StreamData:
            if (srb->StreamObject->ReceiveDataPacket)
                srb->StreamObject->ReceiveDataPacket(srb);
            else
                Fail(r);
            break;
        }
    }

    // Dispatches and waits without a time limit, so the caller hangs until the driver completes
    // the request. Call it without m_mutex held: both Dispatch and the completion take that lock.
    NTSTATUS Send(const std::shared_ptr<SrbRecord>& r, Route route = Route::Device)
    {
        Dispatch(r, route);
        r->Wait(kForever);
        return r->Status();
    }

    // Asks the driver to give the request up and does not wait. The request ends when the driver
    // completes it, with whatever status the driver sets; without a cancel routine it simply runs
    // on.
    void Cancel(SrbRecord& r)
    {
        {
            // Released before the driver is called, because the driver may complete the request
            // inside its cancel routine and Complete takes this lock.
            win::LockGuard lock(r.mutex);
            if (r.completed)
                return;
        }
        detail::ScopedDevice scope(this);
        if (m_driver.init.HwCancelPacket)
            m_driver.init.HwCancelPacket(&r.srb);
    }

    // Gate for new client requests. The host's own requests, such as the surprise removal and the
    // uninitialise request, skip it, since they are sent after the device has stopped being
    // usable.
    bool Usable()
    {
        win::LockGuard lock(m_mutex);
        return m_present && !m_tornDown;
    }
    bool Present()
    {
        win::LockGuard lock(m_mutex);
        return m_present;
    }

    // Clients: device handles and open pins keep a removed device until they close.
    void AddClient()
    {
        win::LockGuard lock(m_mutex);
        ++m_clients;
    }
    void RemoveClient()
    {
        bool last;
        {
            win::LockGuard lock(m_mutex);
            // A device still on the bus stays initialised with no clients. Only when it was
            // removed earlier does the last client leaving trigger the teardown, which must run
            // without this lock.
            last = --m_clients == 0 && !m_present;
        }
        if (last)
            Teardown();
    }

    void MarkRemoved()
    {
        win::LockGuard lock(m_mutex);
        m_present = false;
    }

    bool HasClients()
    {
        win::LockGuard lock(m_mutex);
        return m_clients != 0;
    }

    // The adapter goes only when the driver holds no request of it any more, as the port waits
    // for outstanding requests before a removal.
    void Teardown()
    {
        {
            detail::CvLock lock(m_mutex);
            // Runs once. A second caller returns immediately and does not wait for the first one
            // to finish.
            if (m_tornDown)
                return;
            m_tornDown = true;
            // In a loop because a wakeup alone proves nothing; each completed request notifies,
            // also when others remain.
            while (m_inFlight != 0)
                m_idle.wait(lock);
        }
        // Sent after the lock is released, because Dispatch takes it to count this request too.
        // The wait above must come first, so that the driver frees its resources with nothing
        // outstanding.
        const NTSTATUS status = Send(NewRecord(SRB_UNINITIALIZE_DEVICE));
        if (!NT_SUCCESS(status)) {
            char text[128];
            std::snprintf(text, sizeof(text), "kernel: the driver refused to uninitialise a removed device (0x%08X)\n",
                          unsigned(status));
            OutputDebugString(text);
        }
    }

    // Completion callback of each dispatched request. The record's callback still holds the device
    // here, so notifying after the unlock touches a living object.
    void RequestFinished()
    {
        {
            win::LockGuard lock(m_mutex);
            --m_inFlight;
        }
        m_idle.notify_all();
    }

    bool TornDown()
    {
        win::LockGuard lock(m_mutex);
        return m_tornDown;
    }

    // Pins open on this device, so that a host going away can close them.
    win::Mutex m_pinsMutex;
    // Raw pointers: a pin adds itself in its constructor and removes itself in its destructor.
    std::set<PinImpl*> m_pins TEVOK_GUARDED_BY(m_pinsMutex);
    // Number of open pins per stream, indexed like m_streams and compared with the limit the
    // driver declared.
    std::vector<ULONG> m_instances TEVOK_GUARDED_BY(m_pinsMutex);

private:
    // Goes through Complete and not CompleteNow, because the request was already counted as in
    // flight.
    static void Fail(const std::shared_ptr<SrbRecord>& r)
    {
        r->srb.Status = STATUS_INVALID_DEVICE_REQUEST;
        r->Complete();
    }

    LoadedDriver& m_driver;
    UsbPort& m_port;
    DEVICE_OBJECT m_fdo{};
    std::unique_ptr<std::max_align_t[]> m_extension;
    win::Mutex m_mutex;
    bool m_present TEVOK_GUARDED_BY(m_mutex) = true;
    bool m_tornDown TEVOK_GUARDED_BY(m_mutex) = false;
    // Open device handles plus open pins.
    int m_clients TEVOK_GUARDED_BY(m_mutex) = 0;
    // Requests handed to the driver and not yet completed; Teardown waits for 0.
    int m_inFlight TEVOK_GUARDED_BY(m_mutex) = 0;
    std::condition_variable_any m_idle;
};

// A request that has already ended, so a caller refused early still gets a handle on which Wait
// returns at once.
std::shared_ptr<KsRequest> Finished(NTSTATUS status)
{
    auto r = std::make_shared<SrbRecord>();
    r->CompleteNow(status);
    return std::make_shared<RequestImpl>(std::move(r));
}

// `detached`: the driver is called on a thread of its own, so that the caller can go on while a
// driver that blocks (a synchronous USB transfer) serves the request.
std::shared_ptr<KsRequest> BeginProperty(const std::shared_ptr<HostDevice>& devicePtr, const KSPROPERTY_SET* sets,
                                         ULONG count, const GUID& set, ULONG id, bool isSet, const void* in, ULONG size,
                                         PHW_STREAM_OBJECT stream, const std::shared_ptr<void>& keep, bool detached)
{
    // The checks run on the caller's thread even for a detached request, so a refusal is known as
    // soon as this returns.
    HostDevice& device = *devicePtr;
    if (!device.Usable())
        return Finished(STATUS_DEVICE_REMOVED);
    const PropertyTarget target = FindProperty(sets, count, set, id, isSet, size);
    if (!NT_SUCCESS(target.status))
        return Finished(target.status);
    // A stream object selects the stream variant of the command, none the device variant. The
    // route below must follow the same choice.
    const SRB_COMMAND command = stream ? (isSet ? SRB_SET_STREAM_PROPERTY : SRB_GET_STREAM_PROPERTY)
                                       : (isSet ? SRB_SET_DEVICE_PROPERTY : SRB_GET_DEVICE_PROPERTY);
    auto r = device.NewRecord(command, stream);
    r->keep = keep;
    r->property = KSPROPERTY{set, id, isSet ? KSPROPERTY_TYPE_SET : KSPROPERTY_TYPE_GET};
    // One buffer serves both directions: zeroed for a get, a copy of the caller's data for a set.
    // The caller's memory is therefore not needed after this returns, which a detached request
    // relies on.
    r->data.assign(size, 0);
    if (isSet && in && size)
        std::memcpy(r->data.data(), in, size);
    r->descriptor.Property = &r->property;
    r->descriptor.PropertySetID = target.setIndex;
    // An empty vector's pointer means nothing, so a request without data shows the driver null.
    r->descriptor.PropertyInfo = size ? r->data.data() : nullptr;
    r->descriptor.PropertyInputSize = sizeof(KSPROPERTY);
    r->descriptor.PropertyOutputSize = size;
    r->srb.CommandData.PropertyInfo = &r->descriptor;
    r->srb.NumberOfBytesToTransfer = size;
    const auto route = stream ? HostDevice::Route::StreamControl : HostDevice::Route::Device;
    // The thread keeps its own references to the device and the record, so the caller may drop its
    // handle meanwhile.
    if (detached)
        std::thread([devicePtr, r, route] { devicePtr->Dispatch(r, route); }).detach();
    else
        device.Dispatch(r, route);
    return std::make_shared<RequestImpl>(r);
}

// Waits for the driver and hands out the answer. The copy is capped by the caller's size, but
// *returned gets the driver's own count: with room for 4 bytes and 12 reported, 4 are copied and
// 12 returned. Both happen whatever the status.
NTSTATUS FinishProperty(const std::shared_ptr<KsRequest>& request, void* data, ULONG size, ULONG* returned)
{
    request->Wait(kForever);
    const ULONG bytes = request->BytesReturned();
    if (returned)
        *returned = bytes;
    if (data && size) {
        const std::vector<BYTE> answer = request->Data();
        const std::size_t n = std::min<std::size_t>({size, bytes, answer.size()});
        if (n)
            std::memcpy(data, answer.data(), n);
    }
    return request->Status();
}

class PinImpl final : public KsPin {
public:
    // Takes over two things CreatePin has already claimed: one client count on the device and one
    // instance of the stream. The destructor and Close give them back.
    PinImpl(std::shared_ptr<HostDevice> device, ULONG index, std::shared_ptr<StreamStorage> storage)
        : m_device(std::move(device)), m_index(index), m_storage(std::move(storage))
    {
        m_clock.stream = &m_storage->object;
        {
            win::LockGuard lock(Clocks().mutex);
            // From here on the address of m_clock is accepted as a clock handle.
            Clocks().clocks.insert(&m_clock);
        }
        win::LockGuard lock(m_device->m_pinsMutex);
        m_device->m_pins.insert(this);
    }

    ~PinImpl() override
    {
        // The stream closes first, while the clock is still registered, so a driver that asks for
        // the time during the stop or close gets an answer from a live token.
        Close();
        {
            win::LockGuard lock(Clocks().mutex);
            Clocks().clocks.erase(&m_clock);
        }
        {
            win::LockGuard lock(m_device->m_pinsMutex);
            m_device->m_pins.erase(this);
        }
        // Comes last because it may tear the device down, and by then the stream must be closed
        // and the pin off the list.
        m_device->RemoveClient();
    }

    // Stops the pin, cancels its reads and closes the stream (once).
    void Close()
    {
        {
            win::LockGuard lock(m_mutex);
            if (m_closed)
                return;
            // Set before any closing work, so Open refuses new client requests from here on.
            // SendState does not ask Open, which lets the stop below still reach the driver.
            m_closed = true;
        }
        // After a teardown the driver has released the device, so no further request may be sent
        // for it.
        if (!m_device->TornDown()) {
            if (m_state != KSSTATE_STOP)
                SendState(KSSTATE_STOP);
            // The list holds weak references: a read that finished and was dropped by its caller
            // is gone and is skipped.
            for (auto& weak : TakeReads())
                if (auto r = weak.lock())
                    m_device->Cancel(*r);
            CloseStreamTimer(&m_storage->object);
            auto r = m_device->NewRecord(SRB_CLOSE_STREAM, &m_storage->object);
            // Closing goes through the adapter's packet routine, so the stream-request flag set by
            // NewRecord is removed.
            r->srb.Flags = 0;
            r->keep = m_storage;
            m_device->Send(r);
            // Only after the close request is answered: until then the entry's closing mark has to
            // stop the driver from arming the timer again.
            DropStreamTimer(&m_storage->object);
            win::LockGuard lock(m_device->m_pinsMutex);
            // Frees the instance, so CreatePin can open this stream again.
            if (m_index < m_device->m_instances.size() && m_device->m_instances[m_index])
                --m_device->m_instances[m_index];
        }
    }

    NTSTATUS SetState(KSSTATE state) override
    {
        if (!Open())
            return STATUS_DEVICE_REMOVED;
        return SendState(state);
    }

    NTSTATUS GetState(KSSTATE* state) override
    {
        if (!Open())
            return STATUS_DEVICE_REMOVED;
        auto r = m_device->NewRecord(SRB_GET_STREAM_STATE, &m_storage->object);
        r->keep = m_storage;
        const NTSTATUS status = m_device->Send(r, HostDevice::Route::StreamControl);
        // Read from the request block once Send has returned; the local reference keeps the record
        // alive for it.
        if (state)
            *state = r->srb.CommandData.StreamState;
        return status;
    }

    NTSTATUS GetProperty(const GUID& set, ULONG id, void* data, ULONG size, ULONG* returned) override
    {
        return FinishProperty(Property(set, id, false, nullptr, size), data, size, returned);
    }

    NTSTATUS SetProperty(const GUID& set, ULONG id, const void* data, ULONG size, ULONG* returned) override
    {
        // A set has no answer to copy, so just the byte count and the status go back.
        return FinishProperty(Property(set, id, true, data, size), nullptr, 0, returned);
    }

    NTSTATUS ProposeFormat(const KSDATAFORMAT* format, ULONG formatSize) override
    {
        if (!Open())
            return STATUS_DEVICE_REMOVED;
        // The buffer's size is checked before FormatSize is read from it. The format must then lie
        // within the buffer: 88 bytes whose header claims 100 are refused.
        if (!format || formatSize < sizeof(KSDATAFORMAT) || format->FormatSize > formatSize ||
            format->FormatSize < sizeof(KSDATAFORMAT))
            return STATUS_INVALID_PARAMETER;
        auto r = m_device->NewRecord(SRB_PROPOSE_DATA_FORMAT, &m_storage->object);
        r->keep = m_storage;
        r->input.assign(reinterpret_cast<const BYTE*>(format), reinterpret_cast<const BYTE*>(format) + formatSize);
        r->srb.CommandData.OpenFormat = reinterpret_cast<PKSDATAFORMAT>(r->input.data());
        return m_device->Send(r, HostDevice::Route::StreamControl);
    }

    NTSTATUS SetMasterClock(bool ownClock) override
    {
        if (!Open())
            return STATUS_DEVICE_REMOVED;
        auto r = m_device->NewRecord(SRB_INDICATE_MASTER_CLOCK, &m_storage->object);
        r->keep = m_storage;
        // The handle is the address of this pin's token, which the driver passes back to the
        // StreamClass clock functions. Null takes the clock away from the stream.
        r->srb.CommandData.MasterClockHandle = ownClock ? static_cast<HANDLE>(&m_clock) : nullptr;
        return m_device->Send(r, HostDevice::Route::StreamControl);
    }

    // Builds the read completely before asking whether the pin is open, so even a refused read has
    // a valid header for the getters of ReadImpl.
    std::shared_ptr<KsRead> QueueRead(ULONG bufferSize, ULONG extendedHeaderSize) override
    {
        auto r = m_device->NewRecord(SRB_READ_DATA, &m_storage->object);
        r->keep = m_storage;
        r->srb.Flags |= SRB_HW_FLAGS_DATA_TRANSFER;
        r->data.assign(bufferSize, 0);
        // Header and extended header are one block, and Size below covers both: the driver finds
        // the extended part right behind the KSSTREAM_HEADER.
        r->header.assign(sizeof(KSSTREAM_HEADER) + extendedHeaderSize, 0);
        KSSTREAM_HEADER h{};
        h.Size = ULONG(sizeof(KSSTREAM_HEADER) + extendedHeaderSize);
        h.FrameExtent = bufferSize;
        // The driver writes through this pointer, so r->data must not be resized from here on.
        h.Data = r->data.data();
        std::memcpy(r->header.data(), &h, sizeof(h));
        // An extended header starts with its own size, as KS_FRAME_INFO does. One shorter than a
        // ULONG has no room for it and stays zeroed.
        if (extendedHeaderSize >= sizeof(ULONG))
            std::memcpy(r->header.data() + sizeof(h), &extendedHeaderSize, sizeof(ULONG));
        r->srb.CommandData.DataBufferArray = reinterpret_cast<PKSSTREAM_HEADER>(r->header.data());
        r->srb.NumberOfBuffers = 1;
        r->srb.NumberOfBytesToTransfer = bufferSize;
        auto read = std::make_shared<ReadImpl>(r, extendedHeaderSize);
        if (!Open()) {
            r->CompleteNow(STATUS_DEVICE_REMOVED);
            return read;
        }
        {
            win::LockGuard lock(m_mutex);
            // Forgets reads that no longer exist, so the list does not grow for as long as the pin
            // streams.
            m_reads.erase(std::remove_if(m_reads.begin(), m_reads.end(), [](auto& w) { return w.expired(); }),
                          m_reads.end());
            // Listed before it is dispatched, so that Close can find and cancel it even if the
            // driver keeps it for good.
            m_reads.push_back(r);
        }
        m_device->Dispatch(r, HostDevice::Route::StreamData);
        return read;
    }

    // False means the read had already ended. True means that cancelling was requested; the read's
    // own Wait and Status tell how it ended. The read must come from QueueRead, as the cast is
    // unchecked.
    bool CancelRead(KsRead& read) override
    {
        SrbRecord& r = static_cast<ReadImpl&>(read).Record();
        {
            win::LockGuard lock(r.mutex);
            if (r.completed)
                return false;
        }
        m_device->Cancel(r);
        return true;
    }

private:
    // Takes the pin's lock and, inside it, the device's lock; code that needs both must keep this
    // order.
    bool Open()
    {
        win::LockGuard lock(m_mutex);
        return !m_closed && m_device->Usable();
    }

    // Sends the state without checking that the pin is open, since Close uses it after marking the
    // pin closed. Callers make that check.
    NTSTATUS SendState(KSSTATE state)
    {
        auto r = m_device->NewRecord(SRB_SET_STREAM_STATE, &m_storage->object);
        r->keep = m_storage;
        r->srb.CommandData.StreamState = state;
        const NTSTATUS status = m_device->Send(r, HostDevice::Route::StreamControl);
        // A refused change leaves the recorded state and the clock as they were, so Close still
        // stops a pin whose last accepted state was not STOP.
        if (NT_SUCCESS(status)) {
            m_state = state;
            if (state == KSSTATE_RUN) {
                // The start is stored before the running flag, so a query that finds a freshly
                // started clock running does not compute with the start of an earlier run. Each
                // accepted RUN restarts stream time at 0.
                m_clock.runStartMs = detail::NowMs();
                m_clock.running = true;
            } else {
                m_clock.running = false;
            }
        }
        return status;
    }

    std::shared_ptr<KsRequest> Property(const GUID& set, ULONG id, bool isSet, const void* data, ULONG size)
    {
        if (!Open())
            return Finished(STATUS_DEVICE_REMOVED);
        const HW_STREAM_INFORMATION& info = m_device->m_streams[m_index];
        // The storage goes along as the object to keep alive, because the request points at the
        // stream object inside it.
        return BeginProperty(m_device, info.StreamPropertiesArray, info.NumStreamPropArrayEntries, set, id, isSet, data,
                             size, &m_storage->object, m_storage, false);
    }

    // Empties the list under the lock, so Close can call the driver's cancel routine without
    // holding it.
    std::vector<std::weak_ptr<SrbRecord>> TakeReads()
    {
        win::LockGuard lock(m_mutex);
        return std::move(m_reads);
    }

    std::shared_ptr<HostDevice> m_device;
    ULONG m_index;
    std::shared_ptr<StreamStorage> m_storage;
    ClockToken m_clock;
    win::Mutex m_mutex;
    bool m_closed TEVOK_GUARDED_BY(m_mutex) = false;
    // The last state the driver accepted; atomic because it is used without m_mutex.
    std::atomic<KSSTATE> m_state{KSSTATE_STOP};
    std::vector<std::weak_ptr<SrbRecord>> m_reads TEVOK_GUARDED_BY(m_mutex);
};

// A client's open handle on a device. It counts as a client for its whole life, which delays the
// teardown of a removed device until the handle closes.
class DeviceImpl final : public KsDevice {
public:
    explicit DeviceImpl(std::shared_ptr<HostDevice> device) : m_device(std::move(device))
    {
        m_device->AddClient();
        m_info = m_device->m_info;
    }
    ~DeviceImpl() override { m_device->RemoveClient(); }

    const PublishedDevice& Info() const override { return m_info; }

    NTSTATUS GetProperty(const GUID& set, ULONG id, void* data, ULONG size, ULONG* returned) override
    {
        return FinishProperty(Property(set, id, false, nullptr, size, false), data, size, returned);
    }

    NTSTATUS SetProperty(const GUID& set, ULONG id, const void* data, ULONG size, ULONG* returned) override
    {
        return FinishProperty(Property(set, id, true, data, size, false), nullptr, 0, returned);
    }

    std::shared_ptr<KsRequest> BeginGetProperty(const GUID& set, ULONG id, ULONG size) override
    {
        // Detached, unlike GetProperty: this returns while the driver may still be working, and
        // the caller waits on the request.
        return Property(set, id, false, nullptr, size, true);
    }

    std::shared_ptr<KsRequest> BeginSetProperty(const GUID& set, ULONG id, const void* data, ULONG size) override
    {
        return Property(set, id, true, data, size, true);
    }

    ULONG PinCount() const override { return ULONG(m_device->m_streams.size()); }

    std::vector<std::vector<BYTE>> PinDataRanges(ULONG pin) const override
    {
        std::vector<std::vector<BYTE>> out;
        // The format tables are the driver's memory, so they are not read once the device has been
        // removed.
        if (pin >= m_device->m_streams.size() || !m_device->Usable())
            return out;
        const HW_STREAM_INFORMATION& info = m_device->m_streams[pin];
        for (ULONG i = 0; info.StreamFormatsArray && i < info.NumberOfFormatArrayEntries; ++i) {
            const KSDATAFORMAT* f = info.StreamFormatsArray[i];
            if (!f)
                continue;
            const auto* b = reinterpret_cast<const BYTE*>(f);
            // At least a whole KSDATAFORMAT is copied, even if an entry's FormatSize says less.
            out.emplace_back(b, b + std::max<ULONG>(f->FormatSize, sizeof(KSDATAFORMAT)));
        }
        return out;
    }

    GUID PinCategory(ULONG pin) const override
    {
        if (pin >= m_device->m_streams.size() || !m_device->m_streams[pin].Category)
            return GUID_NULL;
        return *m_device->m_streams[pin].Category;
    }

    KSPIN_DATAFLOW PinDataFlow(ULONG pin) const override
    {
        return pin < m_device->m_streams.size() ? m_device->m_streams[pin].DataFlow : KSPIN_DATAFLOW_OUT;
    }

    NTSTATUS DataIntersection(ULONG pin, const KSDATARANGE* range, void* formatBuffer, ULONG bufferSize,
                              ULONG* returned) override
    {
        // Cleared first, so each early return below reports 0 bytes.
        if (returned)
            *returned = 0;
        if (!m_device->Usable())
            return STATUS_DEVICE_REMOVED;
        if (!range || range->FormatSize < sizeof(KSDATARANGE))
            return STATUS_INVALID_PARAMETER;
        auto r = m_device->NewRecord(SRB_GET_DATA_INTERSECTION);
        const auto* b = reinterpret_cast<const BYTE*>(range);
        // FormatSize bytes are read from the caller's range, so that many must be readable behind
        // the pointer.
        r->input.assign(b, b + range->FormatSize);
        r->data.assign(bufferSize, 0);
        r->intersect.StreamNumber = pin;
        r->intersect.DataRange = reinterpret_cast<PKSDATARANGE>(r->input.data());
        // With a buffer size of 0 the driver sees a null buffer, and the size it reports still
        // reaches the caller through *returned.
        r->intersect.DataFormatBuffer = bufferSize ? r->data.data() : nullptr;
        r->intersect.SizeOfDataFormatBuffer = bufferSize;
        r->srb.CommandData.IntersectInfo = &r->intersect;
        const NTSTATUS status = m_device->Send(r);
        // The copy is capped at the caller's buffer while *returned keeps the driver's figure: 88
        // reported for a 64-byte buffer copies 64 and returns 88.
        const ULONG bytes = std::min(r->Bytes(), bufferSize);
        if (returned)
            *returned = r->Bytes();
        if (formatBuffer && bytes)
            std::memcpy(formatBuffer, r->data.data(), bytes);
        return status;
    }

    std::unique_ptr<KsPin> CreatePin(ULONG pin, const KSDATAFORMAT* format, ULONG formatSize, NTSTATUS* status) override
    {
        auto fail = [&](NTSTATUS s) {
            if (status)
                *status = s;
            return std::unique_ptr<KsPin>();
        };
        if (!m_device->Usable())
            return fail(STATUS_DEVICE_REMOVED);
        if (pin >= m_device->m_streams.size())
            return fail(STATUS_INVALID_PARAMETER);
        // The port passes the format only when it lies whole inside what the client gave.
        if (!format || formatSize < sizeof(KSDATAFORMAT) || format->FormatSize < sizeof(KSDATAFORMAT) ||
            format->FormatSize > formatSize)
            return fail(STATUS_INVALID_PARAMETER);
        {
            win::LockGuard lock(m_device->m_pinsMutex);
            // Checked and raised under one lock, so two callers cannot both take the last
            // instance. The slot is reserved before the driver is asked and given back below if
            // the open fails.
            if (m_device->m_instances[pin] >= m_device->m_streams[pin].NumberOfPossibleInstances)
                return fail(STATUS_INVALID_DEVICE_REQUEST);
            ++m_device->m_instances[pin];
        }
        auto storage = std::make_shared<StreamStorage>();
        // Holds at least one pointer, even when the driver asks for less.
        storage->extension.assign(std::max<ULONG>(m_device->Driver().init.PerStreamExtensionSize, sizeof(void*)), 0);
        storage->object.SizeOfThisPacket = sizeof(HW_STREAM_OBJECT);
        storage->object.StreamNumber = pin;
        storage->object.HwStreamExtension = storage->extension.data();
        storage->object.HwDeviceExtension = m_device->Extension();
        auto r = m_device->NewRecord(SRB_OPEN_STREAM, &storage->object);
        r->srb.Flags = 0; // a device request about a stream
        r->keep = storage;
        const auto* b = reinterpret_cast<const BYTE*>(format);
        r->input.assign(b, b + formatSize);
        r->srb.CommandData.OpenFormat = reinterpret_cast<PKSDATAFORMAT>(r->input.data());
        // During this request the driver fills in the stream object's control and data routines,
        // which later stream requests are routed to.
        const NTSTATUS s = m_device->Send(r);
        if (status)
            *status = s;
        if (!NT_SUCCESS(s)) {
            win::LockGuard lock(m_device->m_pinsMutex);
            --m_device->m_instances[pin];
            return {};
        }
        // The new pin's own client count, given back by its destructor. The pin can therefore
        // outlive this device handle.
        m_device->AddClient();
        return std::make_unique<PinImpl>(m_device, pin, std::move(storage));
    }

    HANDLE OpenEvent(const char* name) override
    {
        if (!name)
            return nullptr;
        return detail::OpenDeviceEvent(name, m_device.get());
    }

    bool IsPresent() const override { return m_device->Present(); }

private:
    // Uses the device's own property table and passes no stream, so BeginProperty picks the device
    // commands and the adapter's packet routine.
    std::shared_ptr<KsRequest> Property(const GUID& set, ULONG id, bool isSet, const void* data, ULONG size,
                                        bool detached)
    {
        return BeginProperty(m_device, m_device->m_header.DevicePropertiesArray,
                             m_device->m_header.NumDevPropArrayEntries, set, id, isSet, data, size, nullptr, {},
                             detached);
    }

    std::shared_ptr<HostDevice> m_device;
    PublishedDevice m_info;
};

// The hosts that currently exist. A host adds itself at the end of its constructor and leaves at
// the start of its destructor.
struct HostTable {
    win::Mutex mutex;
    std::vector<KernelHost*> hosts TEVOK_GUARDED_BY(mutex);
};
HostTable& HostRegistry()
{
    static HostTable table;
    return table;
}

} // namespace

struct KernelHost::Impl final : public UsbBusListener {
    explicit Impl(UsbBus& b) : bus(b) { }

    UsbBus& bus;
    // Recursive, so a listener called during an arrival can load another driver on the same thread
    // without blocking itself. Where both locks are needed, this one is taken before mutex.
    win::RecursiveMutex pnp; // one arrival, removal or driver load at a time
    // Guards the lists and counters. It is released before a driver or a listener is called, since
    // either may come back into the host.
    win::Mutex mutex;
    std::vector<std::unique_ptr<LoadedDriver>> drivers TEVOK_GUARDED_BY(pnp);
    std::vector<std::shared_ptr<HostDevice>> devices TEVOK_GUARDED_BY(mutex);
    // Gone from the bus, not yet torn down.
    std::vector<std::shared_ptr<HostDevice>> removed TEVOK_GUARDED_BY(mutex);
    std::map<int, DeviceListener> listeners TEVOK_GUARDED_BY(mutex);
    int nextCookie TEVOK_GUARDED_BY(mutex) = 1;
    ULONG nextInstance TEVOK_GUARDED_BY(mutex) = 0;

    void Notify(const PublishedDevice& info, bool arrived)
    {
        // The listeners are called from a copy and without the lock, so they may add or remove
        // listeners or list devices. One removed meanwhile can still receive this one call.
        std::vector<DeviceListener> copy;
        {
            win::LockGuard lock(mutex);
            for (auto& [cookie, l] : listeners)
                copy.push_back(l);
        }
        for (auto& l : copy)
            l(info, arrived);
    }

    // Compares vendor and product id with the bindings in load order, so the first loaded driver
    // that matches wins. Null means no driver wants the device.
    LoadedDriver* DriverFor(UsbPort& port) TEVOK_REQUIRES(pnp)
    {
        const USB_DEVICE_DESCRIPTOR d = port.Model().DeviceDescriptor();
        for (auto& driver : drivers)
            for (const auto& id : driver->binding.hardwareIds)
                if (id.vendorId == d.idVendor && id.productId == d.idProduct)
                    return driver.get();
        return nullptr;
    }

    void OnDeviceArrived(UsbPort& port) override
    {
        win::LockGuard guard(pnp);
        if (LoadedDriver* driver = DriverFor(port))
            Bind(*driver, port);
    }

    void OnDeviceRemoved(UsbPort& port) override
    {
        win::LockGuard guard(pnp);
        std::shared_ptr<HostDevice> device;
        {
            win::LockGuard lock(mutex);
            for (auto it = devices.begin(); it != devices.end(); ++it) {
                // A port is recognised by its address. The device leaves the list before Remove
                // runs, so it can no longer be opened by its link.
                if (&(*it)->Port() == &port) {
                    device = *it;
                    devices.erase(it);
                    break;
                }
            }
        }
        if (device)
            Remove(device, true);
    }

    // Tells the listeners, marks the device, lets the driver abort its work, then tears the device
    // down or leaves that to its clients.
    void Remove(const std::shared_ptr<HostDevice>& device, bool surprise)
    {
        Notify(device->m_info, false);
        device->MarkRemoved();
        if (surprise)
            device->Send(device->NewRecord(SRB_SURPRISE_REMOVAL));
        // The mark must be set before this question is asked: a client leaving after it sees the
        // device as removed and does the teardown itself in RemoveClient. If both sides get there,
        // Teardown still runs once.
        if (!device->HasClients())
            device->Teardown();
        else {
            win::LockGuard lock(mutex);
            removed.push_back(device);
        }
    }

    // Takes a device through initialise, stream information and initialisation complete, in that
    // order, and publishes it at the end. If one of the first two fails, the device is dropped and
    // not announced.
    void Bind(LoadedDriver& driver, UsbPort& port)
    {
        auto device = std::make_shared<HostDevice>(driver, port);
        // This record has to live to the end of the function: config is a part of it and is read
        // again after the driver has filled it in.
        auto init = device->NewRecord(SRB_INITIALIZE_DEVICE);
        PORT_CONFIGURATION_INFORMATION& config = init->config;
        config.SizeOfThisPacket = sizeof(config);
        config.HwDeviceExtension = device->Extension();
        config.PhysicalDeviceObject = port.PhysicalDeviceObject();
        config.RealPhysicalDeviceObject = port.PhysicalDeviceObject();
        init->srb.CommandData.ConfigInfo = &config;
        if (!NT_SUCCESS(device->Send(init))) {
            OutputDebugString("kernel: the driver failed to initialise a device; it is not published\n");
            return;
        }
        ULONG size = config.StreamDescriptorSize;
        // A driver that gave no usable size gets room for the header and 8 streams.
        if (size < sizeof(HW_STREAM_HEADER))
            size = ULONG(sizeof(HW_STREAM_HEADER) + 8 * sizeof(HW_STREAM_INFORMATION));
        auto info = device->NewRecord(SRB_GET_STREAM_INFO);
        info->data.assign(size, 0);
        info->srb.CommandData.StreamBuffer = reinterpret_cast<PHW_STREAM_DESCRIPTOR>(info->data.data());
        info->srb.NumberOfBytesToTransfer = size;
        if (!NT_SUCCESS(device->Send(info))) {
            OutputDebugString("kernel: the driver gave no stream information; the device is not published\n");
            // Needed here but not after a failed initialise: by now the driver has set the device
            // up and must be told to undo it.
            device->Teardown();
            return;
        }
        std::memcpy(&device->m_header, info->data.data(), sizeof(HW_STREAM_HEADER));
        const ULONG room = ULONG((size - sizeof(HW_STREAM_HEADER)) / sizeof(HW_STREAM_INFORMATION));
        // The driver's stream count is limited to what fits in the buffer: 10 claimed with room
        // for 8 gives 8.
        const ULONG streams = std::min(device->m_header.NumberOfStreams, room);
        device->m_streams.resize(streams);
        if (streams)
            std::memcpy(device->m_streams.data(), info->data.data() + offsetof(HW_STREAM_DESCRIPTOR, StreamInfo),
                        streams * sizeof(HW_STREAM_INFORMATION));
        {
            win::LockGuard lock(device->m_pinsMutex);
            // Must match m_streams in length, since CreatePin indexes both with the same checked
            // number.
            device->m_instances.assign(streams, 0);
        }
        device->Send(device->NewRecord(SRB_INITIALIZATION_COMPLETE));

        const USB_DEVICE_DESCRIPTOR d = port.Model().DeviceDescriptor();
        PublishedDevice& pub = device->m_info;
        {
            win::LockGuard lock(mutex);
            pub.instance = nextInstance++;
        }
        pub.serviceName = driver.binding.serviceName;
        pub.properties = driver.binding.properties;
        // Topology and Categories may each be null, and at most 64 categories are taken over.
        if (const KSTOPOLOGY* t = device->m_header.Topology)
            for (ULONG i = 0; t->Categories && i < std::min<ULONG>(t->CategoriesCount, 64); ++i)
                pub.categories.push_back(t->Categories[i]);
        pub.symbolicLink = "\\\\?\\usb#vid_" + Hex4(d.idVendor) + "&pid_" + Hex4(d.idProduct) + "#" +
            std::to_string(pub.instance) + "#" + GuidText(KSCATEGORY_CAPTURE) + "\\global";
        {
            win::LockGuard lock(mutex);
            // Listed before the listeners are told, so a listener can open the device from inside
            // its callback.
            devices.push_back(device);
        }
        Notify(pub, true);
    }

    // Finds devices still on the bus, by exact and case-sensitive match of the link. The returned
    // reference keeps the device alive after the lock is released.
    std::shared_ptr<HostDevice> Find(const std::string& link)
    {
        win::LockGuard lock(mutex);
        for (auto& d : devices)
            if (d->m_info.symbolicLink == link)
                return d;
        return nullptr;
    }
};

KernelHost::KernelHost(UsbBus& bus) : m_impl(std::make_unique<Impl>(bus))
{
    bus.AddListener(m_impl.get());
    win::LockGuard lock(HostRegistry().mutex);
    HostRegistry().hosts.push_back(this);
}

KernelHost::~KernelHost()
{
    {
        win::LockGuard lock(HostRegistry().mutex);
        auto& list = HostRegistry().hosts;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // Done before pnp is taken, because the bus callbacks take pnp themselves.
    m_impl->bus.RemoveListener(m_impl.get());
    win::LockGuard guard(m_impl->pnp);
    std::vector<std::shared_ptr<HostDevice>> all;
    {
        win::LockGuard lock(m_impl->mutex);
        // Moved out so that the loop below runs without the lock, which Remove takes itself.
        all = std::move(m_impl->devices);
        m_impl->devices.clear();
    }
    // The host goes while the devices' hardware stays: each driver hears it as a surprise removal,
    // so it aborts its transfers and ends its threads while its buffers still exist.
    for (auto& d : all)
        m_impl->Remove(d, true);
    std::vector<std::shared_ptr<HostDevice>> left;
    {
        win::LockGuard lock(m_impl->mutex);
        left = std::move(m_impl->removed);
    }
    // Clients still holding devices: their pins are closed and the devices torn down now; their
    // later calls answer STATUS_DEVICE_REMOVED.
    for (auto& d : left) {
        std::vector<PinImpl*> pins;
        {
            win::LockGuard lock(d->m_pinsMutex);
            // Copied because Close takes m_pinsMutex to give its instance back.
            pins.assign(d->m_pins.begin(), d->m_pins.end());
        }
        for (PinImpl* p : pins)
            p->Close();
        // Has no effect on a device whose last client has already left and torn it down.
        d->Teardown();
    }
    // Drivers are unloaded after every device is torn down, since the teardown still calls into
    // them.
    for (auto& driver : m_impl->drivers) {
        if (driver->object.DriverUnload)
            driver->object.DriverUnload(&driver->object);
        KernelRegistry::RemoveKey(win::Utf16ToUtf8(driver->registryPath));
        if (driver->module && left.empty())
            dlclose(driver->module);
    }
}

// Loads the module, runs its DriverEntry and binds the matching devices already on the bus.
// Holding pnp throughout keeps arrivals and removals out until the driver is in the list.
NTSTATUS KernelHost::LoadDriver(const DriverBinding& binding)
{
    win::LockGuard guard(m_impl->pnp);
    // A driver module stays mapped until the process ends: a bus worker or a system thread may still
    // be returning through driver code after the driver's last object is gone.
    void* module = dlopen(binding.modulePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        const char* why = dlerror();
        OutputDebugString(
            ("kernel: cannot load driver " + binding.modulePath + ": " + (why ? why : "") + "\n").c_str());
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    auto entry = reinterpret_cast<PDRIVER_ENTRY>(dlsym(module, "DriverEntry"));
    if (!entry) {
        dlclose(module);
        return STATUS_INVALID_PARAMETER;
    }
    auto driver = std::make_unique<LoadedDriver>();
    driver->binding = binding;
    driver->module = module;
    driver->name = u"\\Driver\\" + detail::Widen(binding.serviceName);
    driver->registryPath =
        u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" + detail::Widen(binding.serviceName);
    driver->object.Type = 4;
    driver->object.Size = sizeof(DRIVER_OBJECT);
    driver->object.HostDriver = driver.get();
    RtlInitUnicodeString(&driver->object.DriverName, driver->name.c_str());
    RtlInitUnicodeString(&driver->registryPathString, driver->registryPath.c_str());
    // The key exists before DriverEntry runs, because the driver receives its path and may open it
    // there.
    KernelRegistry::AddKey(win::Utf16ToUtf8(driver->registryPath));
    t_loading = driver.get();
    const NTSTATUS status = entry(&driver->object, &driver->registryPathString);
    t_loading = nullptr;
    // Success alone is not enough: a driver that did not register has no packet routine to call.
    // Its unload routine runs only if its entry succeeded, as a failed entry cleans up after
    // itself.
    if (!NT_SUCCESS(status) || !driver->registered) {
        if (NT_SUCCESS(status) && driver->object.DriverUnload)
            driver->object.DriverUnload(&driver->object);
        KernelRegistry::RemoveKey(win::Utf16ToUtf8(driver->registryPath));
        dlclose(module);
        return NT_SUCCESS(status) ? STATUS_INVALID_DEVICE_REQUEST : status;
    }
    // Taken before the unique_ptr is moved into the list; the object itself stays where it is.
    LoadedDriver& loaded = *driver;
    m_impl->drivers.push_back(std::move(driver));
    for (UsbPort* port : m_impl->bus.Ports()) {
        bool bound = false;
        {
            win::LockGuard lock(m_impl->mutex);
            for (auto& d : m_impl->devices)
                bound = bound || &d->Port() == port;
        }
        // Skips ports that already have a device and ports that an earlier driver with the same id
        // would serve.
        if (!bound && m_impl->DriverFor(*port) == &loaded)
            m_impl->Bind(loaded, *port);
    }
    return STATUS_SUCCESS;
}

std::vector<PublishedDevice> KernelHost::Devices() const
{
    win::LockGuard lock(m_impl->mutex);
    std::vector<PublishedDevice> out;
    for (auto& d : m_impl->devices)
        out.push_back(d->m_info);
    return out;
}

// The returned cookie is needed to remove the listener. Devices already present are not announced
// to it; Devices lists those.
int KernelHost::AddDeviceListener(DeviceListener listener)
{
    win::LockGuard lock(m_impl->mutex);
    const int cookie = m_impl->nextCookie++;
    m_impl->listeners[cookie] = std::move(listener);
    return cookie;
}

void KernelHost::RemoveDeviceListener(int cookie)
{
    win::LockGuard lock(m_impl->mutex);
    m_impl->listeners.erase(cookie);
}

// Succeeds just for devices still on the bus. The handle returned counts as a client and may
// outlive the device's removal, after which its requests answer STATUS_DEVICE_REMOVED.
std::unique_ptr<KsDevice> KernelHost::OpenDevice(const std::string& symbolicLink, NTSTATUS* status)
{
    auto device = m_impl->Find(symbolicLink);
    if (status)
        *status = device ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
    if (!device)
        return nullptr;
    return std::make_unique<DeviceImpl>(device);
}

// Passes the new power state to the driver and blocks until the driver has answered; the result is
// the driver's status.
NTSTATUS KernelHost::SetDevicePower(const std::string& symbolicLink, DEVICE_POWER_STATE state)
{
    auto device = m_impl->Find(symbolicLink);
    if (!device || !device->Usable())
        return STATUS_OBJECT_NAME_NOT_FOUND;
    auto r = device->NewRecord(SRB_CHANGE_POWER_STATE);
    r->srb.CommandData.DeviceState = state;
    return device->Send(r);
}

// A copy of the list, but of plain pointers: the caller must make sure that a host is not
// destroyed while using it.
std::vector<KernelHost*> KernelHost::Hosts()
{
    win::LockGuard lock(HostRegistry().mutex);
    return HostRegistry().hosts;
}

} // namespace kernel

using namespace kernel;

extern "C" {

// Called by a driver from its DriverEntry, with its driver object as the first argument. A call at
// any other time or from another thread is refused.
NTSTATUS StreamClassRegisterAdapter(PVOID argument1, PVOID, PHW_INITIALIZATION_DATA data)
{
    auto* object = static_cast<PDRIVER_OBJECT>(argument1);
    LoadedDriver* driver = object ? static_cast<LoadedDriver*>(object->HostDriver) : nullptr;
    if (!driver || driver != t_loading)
        return STATUS_INVALID_DEVICE_REQUEST;
    // The size must match exactly, as the whole structure is copied. HwReceivePacket is required
    // because device requests go through it unchecked.
    if (!data || data->HwInitializationDataSize != sizeof(HW_INITIALIZATION_DATA) || !data->HwReceivePacket)
        return STATUS_INVALID_PARAMETER;
    // Copied by value, so the driver may build the structure on its stack.
    driver->init = *data;
    driver->registered = true;
    return STATUS_SUCCESS;
}

void StreamClassDeviceNotification(STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE type, PVOID hwDeviceExtension, ...)
{
    // The one device notification acted on. The argument after the extension is then the request
    // block; other types return before any argument is read.
    if (type != DeviceRequestComplete)
        return;
    va_list args;
    va_start(args, hwDeviceExtension);
    auto srb = va_arg(args, PHW_STREAM_REQUEST_BLOCK);
    va_end(args);
    // After this call the record may be gone, so neither srb nor r may be used again.
    if (SrbRecord* r = RecordOf(srb))
        r->Complete();
}

void StreamClassStreamNotification(STREAM_MINIDRIVER_STREAM_NOTIFICATION_TYPE type, PHW_STREAM_OBJECT streamObject, ...)
{
    // Same scheme as for device requests. Both paths end in the same record, found from the
    // request block and not from the stream object.
    if (type != StreamRequestComplete)
        return;
    va_list args;
    va_start(args, streamObject);
    auto srb = va_arg(args, PHW_STREAM_REQUEST_BLOCK);
    va_end(args);
    if (SrbRecord* r = RecordOf(srb))
        r->Complete();
}

// Arms, re-arms or cancels the single timer of a stream. A new call replaces the routine and
// context of the previous one, and an interval of 0 or a null routine cancels.
void StreamClassScheduleTimer(PHW_STREAM_OBJECT streamObject, PVOID, ULONG numberOfMicroseconds,
                              PHW_TIMER_ROUTINE timerRoutine, PVOID context)
{
    if (!streamObject)
        return;
    StreamTimer* t;
    {
        win::LockGuard lock(Timers().mutex);
        auto& slot = Timers().timers[streamObject];
        if (!slot) {
            slot = std::make_unique<StreamTimer>();
            KeInitializeTimer(&slot->timer);
            // The timer's own entry is the callback's context, which lets StreamTimerDpc find the
            // routine and the closing mark.
            KeInitializeDpc(&slot->dpc, &StreamTimerDpc, slot.get());
        }
        t = slot.get();
        if (t->closing)
            return;
        t->routine = timerRoutine;
        t->context = context;
    }
    if (numberOfMicroseconds == 0 || !timerRoutine) {
        KeCancelTimer(&t->timer);
        return;
    }
    LARGE_INTEGER due;
    // A negative due time is relative, in units of 100 ns: 5000 microseconds become -50000. The
    // cast comes before the multiplication, so large intervals do not overflow 32 bits.
    due.QuadPart = -LONGLONG(numberOfMicroseconds) * 10;
    KeSetTimer(&t->timer, due, &t->dpc);
}

// Gives stream time and system time in 100 ns units. An unknown handle or a stopped clock gives a
// stream time of 0, with the system time still filled in.
void StreamClassQueryMasterClockSync(HANDLE masterClockHandle, PHW_TIME_CONTEXT timeContext)
{
    if (!timeContext)
        return;
    timeContext->Time = 0;
    timeContext->SystemTime = KeQueryInterruptTime();
    win::LockGuard lock(Clocks().mutex);
    auto* token = static_cast<ClockToken*>(masterClockHandle);
    // The handle is looked up as a bare address before it is dereferenced. The lock is held to the
    // end, so the pin cannot remove its token while it is read.
    if (!Clocks().clocks.count(token) || !token->running)
        return;
    const ULONGLONG now = kernel::detail::NowMs();
    const ULONGLONG start = token->runStartMs;
    // Milliseconds to 100 ns units: 250 ms after the start gives 2500000. The comparison keeps the
    // unsigned difference from wrapping if the start is later than now.
    timeContext->Time = now > start ? (now - start) * 10000ull : 0;
}

// Leads from a clock handle back to the stream object of its pin, or to null when no existing pin
// owns the handle.
PHW_STREAM_OBJECT StreamClassGetMasterClockStream(HANDLE masterClockHandle)
{
    win::LockGuard lock(Clocks().mutex);
    auto* token = static_cast<ClockToken*>(masterClockHandle);
    return Clocks().clocks.count(token) ? token->stream : nullptr;
}

} // extern "C"
