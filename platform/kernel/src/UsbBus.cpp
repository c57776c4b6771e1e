// The simulated USB bus: ports with a device model each, the URB processing of a port on its own
// worker thread, IRPs and their completion.
#include "KernelInternal.h"

#include "kernel/UsbBus.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace kernel {

UsbDeviceModel::~UsbDeviceModel() = default;
// The hooks do nothing by default, so a model overrides just the events it cares about.
void UsbDeviceModel::OnAttached(UsbPort&) { }
void UsbDeviceModel::OnDetached() { }
void UsbDeviceModel::OnConfigurationSelected(UCHAR) { }
void UsbDeviceModel::OnHaltCleared(UCHAR) { }
void UsbDeviceModel::OnPipeAborted(UCHAR) { }
void UsbDeviceModel::OnInRequested(UCHAR, ULONG) { }
UsbPort::~UsbPort() = default;
UsbBusListener::~UsbBusListener() = default;

namespace {

class PortImpl;

// Bookkeeping that sits behind each IRP, reached through StateOf.
struct IrpState {
    std::atomic<PortImpl*> port{nullptr}; // in flight on this port
    // The device context current at Submit. Finish passes it to ScopedDevice around the completion
    // routine, which runs on another thread than the submitter's.
    detail::DeviceContext* device = nullptr;
};
// irp has to stay the first member: StateOf and IoFreeIrp cast an IRP pointer straight to its
// block.
struct IrpBlock {
    IRP irp;
    IrpState state;
};
// Valid only for IRPs from IoAllocateIrp; any other IRP has no state behind it.
IrpState& StateOf(PIRP irp) { return reinterpret_cast<IrpBlock*>(irp)->state; }

// Set for the lifetime of a worker thread, so OnPortWorker can tell completion routines and model
// callbacks made by the worker from other code.
thread_local PortImpl* t_worker = nullptr;

// IoCancelIrp may mark an IRP from any thread.
bool Cancelled(PIRP irp) { return __atomic_load_n(&irp->Cancel, __ATOMIC_ACQUIRE) != 0; }

// Maps the URB status to the IRP status. Codes without a case of their own, a stall for example,
// become STATUS_UNSUCCESSFUL.
NTSTATUS NtStatusOf(USBD_STATUS usbd)
{
    if (USBD_SUCCESS(usbd))
        return STATUS_SUCCESS;
    switch (ULONG(usbd)) {
    case ULONG(USBD_STATUS_CANCELED): return STATUS_CANCELLED;
    case ULONG(USBD_STATUS_DEVICE_GONE): return STATUS_DEVICE_NOT_CONNECTED;
    case ULONG(USBD_STATUS_INVALID_PIPE_HANDLE):
    case ULONG(USBD_STATUS_INVALID_PARAMETER):
    case ULONG(USBD_STATUS_INVALID_URB_FUNCTION): return STATUS_INVALID_PARAMETER;
    default: return STATUS_UNSUCCESSFUL;
    }
}

// One PushIn call's worth of IN data, which may be spread over several requests.
struct Unit {
    std::vector<UCHAR> data;
    // Bytes already handed to requests; the rest starts here.
    std::size_t offset = 0;
    // True when the device's transfer ends with this unit. Otherwise the next unit continues in
    // the same request.
    bool end = true;
};

// A transfer parked in m_pending until data, a release, a stall or a cancel ends it.
struct Request {
    PIRP irp;
    PURB urb;
    // Bytes transferred so far; for a bulk or interrupt URB, CompleteLocked reports it as the
    // transfer length.
    ULONG filled = 0;
};

// A pipe handle names an endpoint of the current configuration.
struct PipeToken {
    UCHAR address;
};

// Submit queues an IRP and the worker takes it through Process, which either answers it or parks
// it in m_pending. Answers go to m_completions, from where the worker calls the completion
// routines in Finish. IN data from PushIn waits in m_in until MatchLocked joins it with parked
// requests. m_mutex guards the queues but is released around calls into the model or the driver,
// so both can call the port again. m_changed wakes the worker as well as the waiting methods.
class PortImpl final : public UsbPort {
public:
    PortImpl(std::shared_ptr<UsbDeviceModel> model) : m_model(std::move(model))
    {
        std::memset(&m_pdo, 0, sizeof(m_pdo));
        m_pdo.Type = 3;
        m_pdo.Size = sizeof(DEVICE_OBJECT);
        m_pdo.StackSize = 1;
        // The way back from the device object to the port, used by FromDevice.
        m_pdo.HostDevice = this;
        // Started last, because Run uses the other members at once.
        m_worker = std::thread([this] { Run(); });
    }

    // The worker empties its completions, tasks and pending match before it obeys m_stop. Must not
    // run on the worker itself, which cannot join its own thread.
    ~PortImpl() override
    {
        {
            win::LockGuard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }

    // Returns null for a null device or one without the type set in the constructor, so
    // IofCallDriver can reject it.
    static PortImpl* FromDevice(PDEVICE_OBJECT device)
    {
        return device && device->Type == 3 ? static_cast<PortImpl*>(device->HostDevice) : nullptr;
    }

    // The IRP is fully prepared before it is queued. From then on the worker may complete it and
    // the driver may free it, so nothing touches it afterwards and the result is a constant. An
    // unplugged port still accepts the IRP; Process then fails it.
    NTSTATUS Submit(PIRP irp)
    {
        StateOf(irp).device = detail::CurrentDevice();
        irp->PendingReturned = TRUE;
        irp->IoStatus.Status = STATUS_PENDING;
        {
            win::LockGuard lock(m_mutex);
            StateOf(irp).port = this;
            m_tasks.push_back(irp);
        }
        m_changed.notify_all();
        return STATUS_PENDING;
    }

    // Takes a parked request out and completes it as cancelled. Expects irp->Cancel to be set
    // already, since a task still in the queue is left for Process to fail by that flag.
    bool Cancel(PIRP irp)
    {
        {
            win::LockGuard lock(m_mutex);
            if (std::find(m_tasks.begin(), m_tasks.end(), irp) != m_tasks.end())
                return true; // Process sees irp->Cancel
            if (m_processing == irp)
                return true; // Process sees irp->Cancel when it parks the request
            bool found = false;
            for (auto& [address, list] : m_pending) {
                for (auto it = list.begin(); it != list.end() && !found; ++it) {
                    if (it->irp == irp) {
                        // Copied first, because erase destroys the element.
                        Request r = *it;
                        list.erase(it);
                        CompleteLocked(r, USBD_STATUS_CANCELED);
                        found = true;
                        break;
                    }
                }
            }
            // The completion is already queued or has run, so it is too late to cancel.
            if (!found)
                return false;
        }
        m_changed.notify_all();
        return true;
    }

    // Fails the parked requests with what they have received so far. Tasks still queued are failed
    // later by Process, which sees m_attached.
    void Unplug()
    {
        {
            win::LockGuard lock(m_mutex);
            m_attached = false;
            for (auto& [address, list] : m_pending) {
                for (Request& r : list)
                    CompleteLocked(r, USBD_STATUS_DEVICE_GONE);
                list.clear();
            }
        }
        m_changed.notify_all();
    }

    // ---- UsbPort --------------------------------------------------------------------------
    void PushIn(UCHAR endpoint, std::span<const UCHAR> data, bool endOfTransfer) override
    {
        {
            win::LockGuard lock(m_mutex);
            // Data from a device that is gone is dropped silently.
            if (!m_attached)
                return;
            // The data is copied, so the caller's buffer may go away after the call.
            m_in[endpoint].push_back(Unit{std::vector<UCHAR>(data.begin(), data.end()), 0, endOfTransfer});
            // Matching is left to the worker, so a model can push data from inside its own
            // callbacks.
            m_matchPending = true;
        }
        m_changed.notify_all();
    }

    // Halts the endpoint until a clear or reset request. An IN request that was partly filled
    // completes with the stall status and the bytes it already had.
    void Stall(UCHAR endpoint) override
    {
        {
            win::LockGuard lock(m_mutex);
            m_halted.insert(endpoint);
            auto& list = m_pending[endpoint];
            for (Request& r : list)
                CompleteLocked(r, USBD_STATUS_STALL_PID);
            list.clear();
        }
        m_changed.notify_all();
    }

    bool IsHalted(UCHAR endpoint) const override
    {
        win::LockGuard lock(m_mutex);
        return m_halted.count(endpoint) != 0;
    }

    // Ends the oldest request that the model answered with Nak; endpoint 0 stands for held control
    // requests. Returns false when nothing is held, and for IN endpoints, whose requests are ended
    // by data.
    bool ReleaseNak(UCHAR endpoint, UsbReply reply) override
    {
        {
            win::LockGuard lock(m_mutex);
            auto& list = m_pending[endpoint];
            if (list.empty() || (endpoint & 0x80))
                return false;
            Request r = list.front();
            list.pop_front();
            if (reply == UsbReply::Stall) {
                CompleteLocked(r, USBD_STATUS_STALL_PID);
            } else {
                // A released OUT transfer counts as taken whole. For a control request the 0 is
                // not written to the URB, as CompleteLocked stores a length only for bulk or
                // interrupt transfers.
                r.filled = r.urb->UrbHeader.Function == URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER
                    ? r.urb->UrbBulkOrInterruptTransfer.TransferBufferLength
                    : 0;
                CompleteLocked(r, USBD_STATUS_SUCCESS);
            }
        }
        m_changed.notify_all();
        return true;
    }

    // Discards data not yet handed out; bytes already copied into a waiting request stay there.
    void ClearIn(UCHAR endpoint) override
    {
        win::LockGuard lock(m_mutex);
        m_in[endpoint].clear();
    }

    std::size_t QueuedInBytes(UCHAR endpoint) const override
    {
        win::LockGuard lock(m_mutex);
        // find instead of the index operator, which would add an entry and is not available on a
        // const map.
        auto it = m_in.find(endpoint);
        std::size_t n = 0;
        if (it != m_in.end())
            for (const Unit& u : it->second)
                n += u.data.size() - u.offset;
        // Counts what is left: a unit of 100 bytes with 64 already delivered adds 36.
        return n;
    }

    std::size_t PendingRequests(UCHAR endpoint) const override
    {
        win::LockGuard lock(m_mutex);
        auto it = m_pending.find(endpoint);
        return it == m_pending.end() ? 0 : it->second.size();
    }

    // Waits until at least count requests are parked on the endpoint. An unplug ends the wait with
    // false, as Unplug empties the lists.
    bool WaitForPendingRequests(UCHAR endpoint, std::size_t count, DWORD timeoutMs) const override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        detail::CvLock lock(m_mutex);
        for (;;) {
            auto it = m_pending.find(endpoint);
            if (!m_attached)
                return false;
            if (it != m_pending.end() && it->second.size() >= count)
                return true;
            if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout)
                return false;
        }
    }

    // Idle means that the worker has nothing to do; parked requests do not count as work. Called
    // from a completion routine or model callback on the worker it can only time out, because
    // m_busy is set there.
    bool WaitIdle(DWORD timeoutMs) const override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        detail::CvLock lock(m_mutex);
        while (!(m_tasks.empty() && m_completions.empty() && !m_busy && !m_matchPending))
            if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout)
                return false;
        return true;
    }

    bool IsAttached() const override
    {
        win::LockGuard lock(m_mutex);
        return m_attached;
    }

    UCHAR Configuration() const override
    {
        win::LockGuard lock(m_mutex);
        return m_configuration;
    }

    PDEVICE_OBJECT PhysicalDeviceObject() override { return &m_pdo; }
    UsbDeviceModel& Model() override { return *m_model; }

private:
    // Only queues the result. The driver's routine runs later on the worker without the lock, so
    // this can be called from any thread and while walking m_pending. The caller removes the
    // request from its list and notifies m_changed when it is not the worker.
    void CompleteLocked(const Request& r, USBD_STATUS usbd) TEVOK_REQUIRES(m_mutex)
    {
        if (r.urb && r.urb->UrbHeader.Function == URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER)
            r.urb->UrbBulkOrInterruptTransfer.TransferBufferLength = r.filled;
        if (r.urb)
            r.urb->UrbHeader.Status = usbd;
        m_completions.push_back({r.irp, NtStatusOf(usbd)});
    }

    // For answers found without the lock. It takes m_mutex itself, so it must not be called with
    // the lock held.
    void Complete(PIRP irp, PURB urb, USBD_STATUS usbd)
    {
        {
            win::LockGuard lock(m_mutex);
            if (urb)
                urb->UrbHeader.Status = usbd;
            m_completions.push_back({irp, NtStatusOf(usbd)});
        }
        m_changed.notify_all();
    }

    // Each pass does one kind of work and starts over. Completions come first, so finished IRPs
    // reach the driver before the next task starts. Stopping comes last, so no queued work is left
    // behind.
    void Run()
    {
        t_worker = this;
        detail::CvLock lock(m_mutex);
        for (;;) {
            if (!m_completions.empty()) {
                auto batch = std::move(m_completions);
                // A moved-from vector has no guaranteed content. Completions queued while the
                // batch runs belong to the next pass.
                m_completions.clear();
                // The queues may look empty while a routine runs unlocked; this flag keeps
                // WaitIdle from returning then.
                m_busy = true;
                lock.unlock();
                for (auto& [irp, status] : batch)
                    Finish(irp, status);
                lock.lock();
                m_busy = false;
                m_changed.notify_all();
                continue;
            }
            if (!m_tasks.empty()) {
                PIRP irp = m_tasks.front();
                m_tasks.pop_front();
                m_busy = true;
                m_processing = irp;
                lock.unlock();
                Process(irp);
                lock.lock();
                m_processing = nullptr;
                m_busy = false;
                m_changed.notify_all();
                continue;
            }
            if (m_matchPending) {
                m_matchPending = false;
                // MatchLocked looks up a key that exists here, so it does not insert into the map
                // being walked.
                for (auto& [address, list] : m_pending)
                    if (address & 0x80)
                        MatchLocked(address);
                continue;
            }
            if (m_stop)
                break;
            // Wakes WaitIdle after a pass that only matched data, which notifies nobody by itself.
            m_changed.notify_all();
            m_changed.wait(lock);
        }
        t_worker = nullptr;
    }

    // Runs on the worker without the lock. The routine may free or resubmit the IRP, so nothing
    // reads it after the call; the routine's return value is ignored.
    void Finish(PIRP irp, NTSTATUS status)
    {
        irp->IoStatus.Status = status;
        IrpState& state = StateOf(irp);
        // Cleared before the routine: IoCancelIrp now reports failure, and a resubmit from the
        // routine can set it again.
        state.port = nullptr;
        const PIO_COMPLETION_ROUTINE routine = irp->CompletionRoutine;
        PVOID context = irp->CompletionContext;
        detail::ScopedDevice scope(state.device);
        if (routine)
            routine(nullptr, irp, context);
    }

    // Under the lock: hands queued IN data to the waiting requests of an endpoint.
    void MatchLocked(UCHAR address) TEVOK_REQUIRES(m_mutex)
    {
        auto& list = m_pending[address];
        auto& units = m_in[address];
        // The lower bound of 1 avoids a division by zero below when a descriptor gives packet size
        // 0. An endpoint without a known size counts as 64.
        const std::size_t packet = m_maxPacket.count(address) ? std::max<USHORT>(m_maxPacket[address], 1) : 64;
        while (!list.empty() && !units.empty()) {
            // A reference, so that filled survives in the list when the request has to wait for
            // more data.
            Request& r = list.front();
            auto& t = r.urb->UrbBulkOrInterruptTransfer;
            const ULONG capacity = t.TransferBufferLength;
            bool done = false;
            while (!done && !units.empty()) {
                Unit& u = units.front();
                // A unit of 100 bytes against two requests of 64 gives 64 to the first and 36 to
                // the second.
                const std::size_t n = std::min<std::size_t>(capacity - r.filled, u.data.size() - u.offset);
                if (n)
                    std::memcpy(static_cast<UCHAR*>(t.TransferBuffer) + r.filled, u.data.data() + u.offset, n);
                u.offset += n;
                r.filled += ULONG(n);
                if (u.offset == u.data.size()) {
                    const bool end = u.end;
                    // A transfer that is a whole number of packets has no short packet to mark its
                    // end.
                    const bool zeroLengthPacket = u.data.size() % packet == 0;
                    units.pop_front();
                    if (end) {
                        // When such a transfer also fills the buffer exactly, the host cannot see
                        // the end yet. With packets of 64, a unit of 128 fills two requests of 64
                        // and a third completes with 0 bytes. In a larger buffer the request ends
                        // here and needs no extra unit.
                        if (zeroLengthPacket && r.filled == capacity)
                            units.push_front(Unit{{}, 0, true}); // ends the next request
                        done = true;
                    }
                }
                if (r.filled == capacity)
                    done = true;
            }
            if (!done)
                break; // partly filled, waits for more data
            // Copied because pop_front destroys what r refers to; t points into the URB and stays
            // valid.
            Request finished = r;
            list.pop_front();
            // Without this flag a transfer shorter than its buffer is reported as an error, though
            // its bytes and length are still delivered.
            const bool shortOk = (t.TransferFlags & USBD_SHORT_TRANSFER_OK) != 0;
            CompleteLocked(finished,
                           finished.filled < capacity && !shortOk ? USBD_STATUS_ERROR_SHORT_TRANSFER
                                                                  : USBD_STATUS_SUCCESS);
        }
    }

    // Compares addresses without following the handle, so one from an earlier configuration is not
    // dereferenced.
    PipeToken* FindPipeLocked(USBD_PIPE_HANDLE handle) TEVOK_REQUIRES(m_mutex)
    {
        for (auto& p : m_pipes)
            if (p.get() == handle)
                return p.get();
        return nullptr;
    }

    // Runs on the worker without the lock. Each path either queues a completion or parks the
    // request in m_pending.
    void Process(PIRP irp)
    {
        PURB urb = static_cast<PURB>(irp->Argument1);
        if (irp->IoControlCode != IOCTL_INTERNAL_USB_SUBMIT_URB || !urb) {
            win::LockGuard lock(m_mutex);
            // No notification is needed to get this completed: the worker itself looks at
            // m_completions as soon as Process returns.
            m_completions.push_back({irp, STATUS_INVALID_DEVICE_REQUEST});
            return;
        }
        {
            win::LockGuard lock(m_mutex);
            if (!m_attached) {
                urb->UrbHeader.Status = USBD_STATUS_DEVICE_GONE;
                m_completions.push_back({irp, STATUS_DEVICE_NOT_CONNECTED});
                return;
            }
            // Catches an IRP that was cancelled while it waited in m_tasks, before the model hears
            // of it.
            if (Cancelled(irp)) {
                urb->UrbHeader.Status = USBD_STATUS_CANCELED;
                m_completions.push_back({irp, STATUS_CANCELLED});
                return;
            }
        }
        switch (urb->UrbHeader.Function) {
        case URB_FUNCTION_SELECT_CONFIGURATION: return Complete(irp, urb, SelectConfiguration(urb));
        case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE: return Complete(irp, urb, GetDescriptor(urb));
        case URB_FUNCTION_VENDOR_DEVICE:
        case URB_FUNCTION_VENDOR_INTERFACE:
        case URB_FUNCTION_VENDOR_ENDPOINT:
        case URB_FUNCTION_CLASS_DEVICE:
        case URB_FUNCTION_CLASS_INTERFACE:
        case URB_FUNCTION_CLASS_ENDPOINT: return ControlRequest(irp, urb);
        case URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER: return BulkTransfer(irp, urb);
        case URB_FUNCTION_ABORT_PIPE: return PipeRequest(irp, urb, true);
        case URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL:
        case URB_FUNCTION_SYNC_RESET_PIPE:
        case URB_FUNCTION_SYNC_CLEAR_STALL: return PipeRequest(irp, urb, false);
        case URB_FUNCTION_CLEAR_FEATURE_TO_ENDPOINT: {
            const auto& f = urb->UrbControlFeatureRequest;
            if (f.FeatureSelector != USB_FEATURE_ENDPOINT_STALL)
                return Complete(irp, urb, USBD_STATUS_STALL_PID);
            // This request names the endpoint by address in Index, not by pipe handle, so it needs
            // no pipe lookup.
            const UCHAR address = UCHAR(f.Index);
            {
                win::LockGuard lock(m_mutex);
                m_halted.erase(address);
            }
            // Called without the lock, so the model can push data or stall again from the hook.
            m_model->OnHaltCleared(address);
            return Complete(irp, urb, USBD_STATUS_SUCCESS);
        }
        default: return Complete(irp, urb, USBD_STATUS_INVALID_URB_FUNCTION);
        }
    }

    // Fills the caller's interface records from the model's descriptor and creates the pipe
    // handles. The new pipes are gathered aside and swapped in at the end, so a failure on the way
    // leaves the port's current pipes in place.
    USBD_STATUS SelectConfiguration(PURB urb)
    {
        auto& s = urb->UrbSelectConfiguration;
        // A null descriptor means unconfigure: parked requests are cancelled and the handles
        // become invalid.
        if (!s.ConfigurationDescriptor) {
            win::LockGuard lock(m_mutex);
            DropPipesLocked();
            m_configuration = 0;
            return USBD_STATUS_SUCCESS;
        }
        std::vector<UCHAR> config = m_model->ConfigurationDescriptor(0);
        if (config.size() < sizeof(USB_CONFIGURATION_DESCRIPTOR))
            return USBD_STATUS_STALL_PID;
        auto* desc = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(config.data());
        // config is a local copy, so it can be adjusted. The stated length is cut to the bytes
        // present, which keeps the parsing below inside the vector.
        desc->wTotalLength = USHORT(std::min<std::size_t>(desc->wTotalLength, config.size()));
        if (desc->bConfigurationValue != s.ConfigurationDescriptor->bConfigurationValue)
            return USBD_STATUS_INVALID_PARAMETER;
        std::vector<std::unique_ptr<PipeToken>> pipes;
        std::map<UCHAR, USHORT> packets;
        const auto* urbEnd = reinterpret_cast<const UCHAR*>(urb) + urb->UrbHeader.Length;
        auto* info = &s.Interface;
        // The interface records follow each other in the URB, each giving its own length. The walk
        // ends when the fixed part of a record would not fit or its length is too small to hold
        // it.
        while (reinterpret_cast<const UCHAR*>(info) + offsetof(USBD_INTERFACE_INFORMATION, Pipes) <= urbEnd &&
               info->Length >= offsetof(USBD_INTERFACE_INFORMATION, Pipes)) {
            PUSB_INTERFACE_DESCRIPTOR id = USBD_ParseConfigurationDescriptorEx(desc, desc, info->InterfaceNumber,
                                                                               info->AlternateSetting, -1, -1, -1);
            if (!id)
                return USBD_STATUS_INVALID_PARAMETER;
            info->Class = id->bInterfaceClass;
            info->SubClass = id->bInterfaceSubClass;
            info->Protocol = id->bInterfaceProtocol;
            info->InterfaceHandle = info;
            // The number of pipe records the caller made room for; further endpoints are skipped.
            // The loop condition keeps the subtraction from going below zero.
            const ULONG capacity = (info->Length - ULONG(offsetof(USBD_INTERFACE_INFORMATION, Pipes))) /
                ULONG(sizeof(USBD_PIPE_INFORMATION));
            ULONG found = 0;
            const UCHAR* p = reinterpret_cast<const UCHAR*>(id) + id->bLength;
            const UCHAR* end = config.data() + desc->wTotalLength;
            // Walks the descriptors behind the interface up to the next interface. A length below
            // 2 ends the walk, since a length of 0 would never advance; descriptors of other types
            // are stepped over.
            while (p + 2 <= end && p[0] >= 2 && p + p[0] <= end && p[1] != USB_INTERFACE_DESCRIPTOR_TYPE) {
                if (p[1] == USB_ENDPOINT_DESCRIPTOR_TYPE && p[0] >= sizeof(USB_ENDPOINT_DESCRIPTOR) &&
                    found < capacity) {
                    const auto* ed = reinterpret_cast<const USB_ENDPOINT_DESCRIPTOR*>(p);
                    USBD_PIPE_INFORMATION& pi = info->Pipes[found++];
                    pi.MaximumPacketSize = ed->wMaxPacketSize;
                    pi.EndpointAddress = ed->bEndpointAddress;
                    pi.Interval = ed->bInterval;
                    // The low two bits of bmAttributes give the transfer type, in the same
                    // numbering as the pipe types: 2 is bulk, 3 is interrupt.
                    pi.PipeType = USBD_PIPE_TYPE(ed->bmAttributes & 3);
                    pipes.push_back(std::make_unique<PipeToken>(PipeToken{ed->bEndpointAddress}));
                    // Each token has its own allocation, so the handle stays valid when the vector
                    // grows or is moved into m_pipes.
                    pi.PipeHandle = pipes.back().get();
                    packets[ed->bEndpointAddress] = ed->wMaxPacketSize;
                }
                p += p[0];
            }
            info->NumberOfPipes = found;
            if (info->Length == 0)
                break;
            info = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(reinterpret_cast<UCHAR*>(info) + info->Length);
        }
        s.ConfigurationHandle = &s;
        {
            // Dropping the old pipes and installing the new ones under one lock keeps other
            // threads from seeing a mixture.
            win::LockGuard lock(m_mutex);
            DropPipesLocked();
            m_pipes = std::move(pipes);
            m_maxPacket = std::move(packets);
            m_configuration = desc->bConfigurationValue;
        }
        m_model->OnConfigurationSelected(desc->bConfigurationValue);
        return USBD_STATUS_SUCCESS;
    }

    // Cancels the parked requests of all endpoints, including control requests held under 0, and
    // makes the existing pipe handles unknown.
    void DropPipesLocked() TEVOK_REQUIRES(m_mutex)
    {
        for (auto& [address, list] : m_pending) {
            for (Request& r : list)
                CompleteLocked(r, USBD_STATUS_CANCELED);
            list.clear();
        }
        m_pipes.clear();
    }

    USBD_STATUS GetDescriptor(PURB urb)
    {
        auto& d = urb->UrbControlDescriptorRequest;
        std::vector<UCHAR> bytes;
        if (d.DescriptorType == USB_DEVICE_DESCRIPTOR_TYPE) {
            const USB_DEVICE_DESCRIPTOR dd = m_model->DeviceDescriptor();
            bytes.assign(reinterpret_cast<const UCHAR*>(&dd), reinterpret_cast<const UCHAR*>(&dd) + sizeof(dd));
        } else if (d.DescriptorType == USB_CONFIGURATION_DESCRIPTOR_TYPE) {
            bytes = m_model->ConfigurationDescriptor(d.Index);
        } else {
            d.TransferBufferLength = 0;
            return USBD_STATUS_STALL_PID;
        }
        // A short buffer gets the beginning and still succeeds. Asking for 8 bytes of the 18-byte
        // device descriptor returns 8.
        const ULONG n = ULONG(std::min<std::size_t>(bytes.size(), d.TransferBufferLength));
        if (n && d.TransferBuffer)
            std::memcpy(d.TransferBuffer, bytes.data(), n);
        // Tells the driver how many bytes were written, which is none without a buffer.
        d.TransferBufferLength = d.TransferBuffer ? n : 0;
        return USBD_STATUS_SUCCESS;
    }

    // Builds the setup packet from the URB and lets the model answer it on this thread. The data
    // stage uses the driver's buffer directly in both directions.
    void ControlRequest(PIRP irp, PURB urb)
    {
        auto& v = urb->UrbControlVendorClassRequest;
        const USHORT f = urb->UrbHeader.Function;
        const bool in = (v.TransferFlags & USBD_TRANSFER_DIRECTION_IN) != 0;
        const bool vendor =
            f == URB_FUNCTION_VENDOR_DEVICE || f == URB_FUNCTION_VENDOR_INTERFACE || f == URB_FUNCTION_VENDOR_ENDPOINT;
        const UCHAR recipient = (f == URB_FUNCTION_VENDOR_INTERFACE || f == URB_FUNCTION_CLASS_INTERFACE) ? 1
            : (f == URB_FUNCTION_VENDOR_ENDPOINT || f == URB_FUNCTION_CLASS_ENDPOINT)                     ? 2
                                                                                                          : 0;
        UsbSetupPacket setup{};
        // Direction, type and recipient share one byte: a vendor request to the device with IN
        // data gives 0xC0, a class request to an interface with OUT data gives 0x21.
        setup.bmRequestType =
            UCHAR((in ? 0x80 : 0) | (vendor ? 0x40 : 0x20) | recipient | (v.RequestTypeReservedBits & 0x1F));
        setup.bRequest = v.Request;
        setup.wValue = v.Value;
        setup.wIndex = v.Index;
        // wLength has 16 bits, so longer buffers are cut; without a buffer the request has no data
        // stage.
        const ULONG length = v.TransferBuffer ? std::min<ULONG>(v.TransferBufferLength, 0xFFFF) : 0;
        setup.wLength = USHORT(length);
        const UsbControlResult result =
            m_model->ControlTransfer(setup, std::span<UCHAR>(static_cast<UCHAR*>(v.TransferBuffer), length));
        if (result.reply == UsbReply::Stall) {
            v.TransferBufferLength = 0;
            return Complete(irp, urb, USBD_STATUS_STALL_PID);
        }
        if (result.reply == UsbReply::Nak) {
            // The flag is tested and the request parked under one lock. It then waits under key 0
            // for ReleaseNak.
            win::LockGuard lock(m_mutex);
            if (Cancelled(irp)) {
                urb->UrbHeader.Status = USBD_STATUS_CANCELED;
                m_completions.push_back({irp, STATUS_CANCELLED});
            } else {
                m_pending[0].push_back(Request{irp, urb, 0});
            }
            return;
        }
        // Limits what the model reports to the size of the buffer it was given.
        const ULONG n = std::min(result.length, length);
        v.TransferBufferLength = n;
        const bool shortOk = (v.TransferFlags & USBD_SHORT_TRANSFER_OK) != 0;
        Complete(irp, urb, in && n < length && !shortOk ? USBD_STATUS_ERROR_SHORT_TRANSFER : USBD_STATUS_SUCCESS);
    }

    // An IN transfer is parked at once and gets its data from MatchLocked. An OUT transfer goes to
    // the model right away and is parked only when the answer is Nak.
    void BulkTransfer(PIRP irp, PURB urb)
    {
        auto& t = urb->UrbBulkOrInterruptTransfer;
        // Read before the request is queued: from then on its completion may rewrite it.
        const ULONG requested = t.TransferBufferLength;
        UCHAR address = 0;
        {
            win::LockGuard lock(m_mutex);
            PipeToken* pipe = FindPipeLocked(t.PipeHandle);
            if (!pipe) {
                urb->UrbHeader.Status = USBD_STATUS_INVALID_PIPE_HANDLE;
                m_completions.push_back({irp, STATUS_INVALID_PARAMETER});
                return;
            }
            address = pipe->address;
            // A halted endpoint refuses transfers without asking the model until the halt is
            // cleared.
            if (m_halted.count(address)) {
                t.TransferBufferLength = 0;
                urb->UrbHeader.Status = USBD_STATUS_STALL_PID;
                m_completions.push_back({irp, STATUS_UNSUCCESSFUL});
                return;
            }
            if (address & 0x80) {
                if (Cancelled(irp)) {
                    t.TransferBufferLength = 0;
                    urb->UrbHeader.Status = USBD_STATUS_CANCELED;
                    m_completions.push_back({irp, STATUS_CANCELLED});
                    return;
                }
                m_pending[address].push_back(Request{irp, urb, 0});
                // Data may have been pushed before this request came, so a match is due even
                // without a new PushIn.
                m_matchPending = true;
            }
        }
        if (address & 0x80) {
            // Called after parking and without the lock, so a model can answer with PushIn from
            // inside the hook.
            m_model->OnInRequested(address, requested);
            m_changed.notify_all();
            return;
        }
        const ULONG length = t.TransferBuffer ? t.TransferBufferLength : 0;
        const UsbReply reply =
            m_model->BulkOut(address, std::span<const UCHAR>(static_cast<const UCHAR*>(t.TransferBuffer), length));
        win::LockGuard lock(m_mutex);
        if (reply == UsbReply::Nak && !Cancelled(irp)) {
            m_pending[address].push_back(Request{irp, urb, 0});
            return;
        }
        // A transfer that was not acknowledged reports 0 bytes.
        Request r{irp, urb, reply == UsbReply::Ack ? length : 0};
        // The stall lasts: later transfers fail until a clear or reset request.
        if (reply == UsbReply::Stall)
            m_halted.insert(address);
        // The last case is a Nak for an IRP that was cancelled while the model worked on it.
        CompleteLocked(r,
                       reply == UsbReply::Ack         ? USBD_STATUS_SUCCESS
                           : reply == UsbReply::Stall ? USBD_STATUS_STALL_PID
                                                      : USBD_STATUS_CANCELED);
        m_changed.notify_all();
    }

    // Abort cancels the parked requests but leaves a halt in place; reset and clear lift the halt
    // but leave the requests waiting.
    void PipeRequest(PIRP irp, PURB urb, bool abort)
    {
        UCHAR address = 0;
        {
            win::LockGuard lock(m_mutex);
            PipeToken* pipe = FindPipeLocked(urb->UrbPipeRequest.PipeHandle);
            if (!pipe) {
                urb->UrbHeader.Status = USBD_STATUS_INVALID_PIPE_HANDLE;
                m_completions.push_back({irp, STATUS_INVALID_PARAMETER});
                return;
            }
            address = pipe->address;
            if (abort) {
                auto& list = m_pending[address];
                // These completions are queued before the one for the abort itself, so the driver
                // gets its cancelled transfers back first.
                for (Request& r : list)
                    CompleteLocked(r, USBD_STATUS_CANCELED);
                list.clear();
            } else {
                m_halted.erase(address);
            }
        }
        if (abort)
            m_model->OnPipeAborted(address);
        else
            m_model->OnHaltCleared(address);
        Complete(irp, urb, USBD_STATUS_SUCCESS);
    }

    // Shared with whoever attached the model; it stays alive at least until the worker has ended.
    std::shared_ptr<UsbDeviceModel> m_model;
    DEVICE_OBJECT m_pdo;
    mutable win::Mutex m_mutex;
    // Shared by the worker and the waiting methods, which is why changes use notify_all: a single
    // wakeup could reach the wrong waiter.
    mutable std::condition_variable_any m_changed;
    std::deque<PIRP> m_tasks TEVOK_GUARDED_BY(m_mutex);
    // The IRP that Process is working on, which is in neither m_tasks nor, at first, m_pending.
    PIRP m_processing TEVOK_GUARDED_BY(m_mutex) = nullptr;
    // Results in the order they were decided; Run delivers them in that order.
    std::vector<std::pair<PIRP, NTSTATUS>> m_completions TEVOK_GUARDED_BY(m_mutex);
    // By endpoint address; 0: control requests held by a Nak.
    std::map<UCHAR, std::deque<Request>> m_pending TEVOK_GUARDED_BY(m_mutex);
    std::map<UCHAR, std::deque<Unit>> m_in TEVOK_GUARDED_BY(m_mutex);
    // Packet size by endpoint address, needed to tell whether a transfer ends with a short packet.
    std::map<UCHAR, USHORT> m_maxPacket TEVOK_GUARDED_BY(m_mutex);
    std::set<UCHAR> m_halted TEVOK_GUARDED_BY(m_mutex);
    // Owns the tokens whose addresses the driver holds as pipe handles.
    std::vector<std::unique_ptr<PipeToken>> m_pipes TEVOK_GUARDED_BY(m_mutex);
    UCHAR m_configuration TEVOK_GUARDED_BY(m_mutex) = 0;
    bool m_attached TEVOK_GUARDED_BY(m_mutex) = true;
    bool m_stop TEVOK_GUARDED_BY(m_mutex) = false;
    bool m_busy TEVOK_GUARDED_BY(m_mutex) = false;
    // Set when new data or a new IN request arrives; one pass of the worker then covers all IN
    // endpoints.
    bool m_matchPending TEVOK_GUARDED_BY(m_mutex) = false;
    std::thread m_worker;
};

} // namespace

// Where both locks are needed, pnp is taken before mutex. mutex covers the lists briefly and is
// not held during callbacks, so a listener can call Ports.
struct UsbBus::Impl {
    win::Mutex mutex;
    // Detached ports stay here until the bus is destroyed, so references from Attach remain valid
    // after Detach.
    std::vector<std::unique_ptr<PortImpl>> ports TEVOK_GUARDED_BY(mutex);
    std::vector<UsbBusListener*> listeners TEVOK_GUARDED_BY(mutex);
    win::Mutex pnp; // one arrival or removal at a time
};

UsbBus::UsbBus() : m_impl(std::make_unique<Impl>()) { }

// Listeners still registered get their removal calls here, so they have to outlive the bus or be
// removed first.
UsbBus::~UsbBus()
{
    for (UsbPort* port : Ports())
        Detach(*port);
    std::vector<std::unique_ptr<PortImpl>> ports;
    {
        win::LockGuard lock(m_impl->mutex);
        // Moved out so that the workers are joined without the lock; a last completion routine may
        // still need the bus.
        ports = std::move(m_impl->ports);
    }
    ports.clear(); // each port's worker ends here
}

UsbPort& UsbBus::Attach(std::shared_ptr<UsbDeviceModel> model)
{
    win::LockGuard pnp(m_impl->pnp);
    auto port = std::make_unique<PortImpl>(std::move(model));
    PortImpl& p = *port;
    std::vector<UsbBusListener*> listeners;
    {
        win::LockGuard lock(m_impl->mutex);
        m_impl->ports.push_back(std::move(port));
        listeners = m_impl->listeners;
    }
    // The model learns its port before the listeners do, because a listener may start sending
    // requests at once.
    p.Model().OnAttached(p);
    for (UsbBusListener* l : listeners)
        l->OnDeviceArrived(p);
    return p;
}

void UsbBus::Detach(UsbPort& port)
{
    win::LockGuard pnp(m_impl->pnp);
    // Ports are created only by Attach, as PortImpl, which makes this cast valid.
    auto& p = static_cast<PortImpl&>(port);
    // A second Detach does nothing, so the removal is announced once; the destructor may also meet
    // a port that is already gone.
    if (!p.IsAttached())
        return;
    // The hardware is gone first: its transfers fail, then the host hears of the removal.
    p.Unplug();
    std::vector<UsbBusListener*> listeners;
    {
        win::LockGuard lock(m_impl->mutex);
        listeners = m_impl->listeners;
    }
    for (UsbBusListener* l : listeners)
        l->OnDeviceRemoved(p);
    p.Model().OnDetached();
}

// Lists attached ports only. It is a snapshot: a port in it may be detached by the time it is
// used.
std::vector<UsbPort*> UsbBus::Ports() const
{
    win::LockGuard lock(m_impl->mutex);
    std::vector<UsbPort*> out;
    for (auto& p : m_impl->ports)
        if (p->IsAttached())
            out.push_back(p.get());
    return out;
}

// Announces the devices already present to the new listener. Holding pnp throughout means a device
// arriving at the same time is reported once, either from this list or by Attach.
void UsbBus::AddListener(UsbBusListener* listener)
{
    win::LockGuard pnp(m_impl->pnp);
    std::vector<UsbPort*> present;
    {
        win::LockGuard lock(m_impl->mutex);
        m_impl->listeners.push_back(listener);
        for (auto& p : m_impl->ports)
            if (p->IsAttached())
                present.push_back(p.get());
    }
    for (UsbPort* p : present)
        listener->OnDeviceArrived(*p);
}

// Removes the listener even if it was added more than once. It does not take pnp, so it does not
// wait for an arrival or removal in progress.
void UsbBus::RemoveListener(UsbBusListener* listener)
{
    win::LockGuard lock(m_impl->mutex);
    auto& l = m_impl->listeners;
    l.erase(std::remove(l.begin(), l.end(), listener), l.end());
}

namespace detail {
bool OnPortWorker() { return t_worker != nullptr; }
} // namespace detail

} // namespace kernel

using kernel::IrpBlock;

extern "C" {

// Stack size and quota are ignored. The braces zero the IRP, and nothrow turns a failed allocation
// into a null result.
PIRP IoAllocateIrp(CCHAR, BOOLEAN)
{
    auto* block = new (std::nothrow) IrpBlock{};
    if (!block)
        return nullptr;
    block->irp.Type = 6;
    block->irp.Size = sizeof(IRP);
    block->irp.RequestorMode = KernelMode;
    return &block->irp;
}

// The IRP must not be in flight, since the port keeps plain pointers to it. Its own completion
// routine may free it; null is allowed.
void IoFreeIrp(PIRP irp) { delete reinterpret_cast<IrpBlock*>(irp); }

// Clears the outcome, the cancel mark and the routine, but keeps the control code and argument, so
// the same URB can be sent again once a routine is set.
void IoReuseIrp(PIRP irp, NTSTATUS status)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = 0;
    __atomic_store_n(&irp->Cancel, BOOLEAN(FALSE), __ATOMIC_RELEASE);
    irp->PendingReturned = FALSE;
    irp->CompletionRoutine = nullptr;
    irp->CompletionContext = nullptr;
}

// argument1 is the URB that Process reads. It is not copied, so it has to live until the IRP
// completes.
void IoSetNextInternalDeviceControl(PIRP irp, ULONG ioControlCode, PVOID argument1)
{
    irp->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    irp->IoControlCode = ioControlCode;
    irp->Argument1 = argument1;
}

// The three flags for success, error and cancel are ignored: the routine runs whatever the
// outcome.
void IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context, BOOLEAN, BOOLEAN, BOOLEAN)
{
    irp->CompletionRoutine = routine;
    irp->CompletionContext = context;
}

// A rejected call returns its error directly and the completion routine does not run. An accepted
// one returns pending, and the result comes through the routine.
NTSTATUS IofCallDriver(PDEVICE_OBJECT device, PIRP irp)
{
    kernel::PortImpl* port = kernel::PortImpl::FromDevice(device);
    if (!port || !irp)
        return STATUS_INVALID_DEVICE_REQUEST;
    // A mark left from an earlier use would make Process fail this submission as cancelled.
    __atomic_store_n(&irp->Cancel, BOOLEAN(FALSE), __ATOMIC_RELEASE);
    return port->Submit(irp);
}

// TRUE means the port accepted the cancel, not that the IRP is complete; the routine still runs on
// the worker. FALSE means it is not in flight or its completion is already on the way.
BOOLEAN IoCancelIrp(PIRP irp)
{
    // Marked before the port is asked, because Process decides by this flag for a task still in
    // the queue.
    __atomic_store_n(&irp->Cancel, BOOLEAN(TRUE), __ATOMIC_RELEASE);
    kernel::PortImpl* port = kernel::StateOf(irp).port;
    return port && port->Cancel(irp) ? TRUE : FALSE;
}

} // extern "C"
