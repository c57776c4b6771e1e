/*
 * Emulates the client and driver sides of a USB controller interface within one process. Attached
 * devices, open handles and notification events sit in one registry under one mutex, and a handle
 * leads to its device through that table. Synchronous requests go straight to the device; an
 * overlapped status read becomes a PendingRead, recorded under its handle before the device
 * receives it, so that close, cancel and detach can find and end it. The device's methods are
 * called with the registry lock released, so a device may itself raise notifications or use other
 * functions here.
 */
#include "micusb/MicUsb.h"

#include "win/Sync.h"
#include "win/ThreadSafety.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace micusb {
namespace {

// Device handles are values of this layer's own table, kept apart from the kernel objects'.
constexpr std::uintptr_t kFirstHandle = 0x6D750000u;

// The acquire load pairs with the release store in PendingRead::Finish: whoever sees a result
// other than STATUS_PENDING also sees the byte count and the data written before it.
ULONG_PTR LoadResult(OVERLAPPED* ov)
{
    return std::atomic_ref<ULONG_PTR>(ov->Internal).load(std::memory_order_acquire);
}

// Shared by the handle's table and the device, either of which may end it from its own thread. The
// mutex and m_done let the first one win, and later attempts touch neither the buffer nor the
// record. Both belong to the caller and must stay valid until then.
class PendingRead final : public StatusRead {
public:
    PendingRead(BYTE* out, DWORD outSize, OVERLAPPED* ov) : m_out(out), m_outSize(outSize), m_ov(ov) { }

    bool Complete(std::span<const BYTE> block) override
    {
        win::LockGuard lock(m_mutex);
        if (m_done)
            return false;
        // A block larger than the buffer is cut without an error: 64 bytes into a 16-byte buffer
        // succeed with 16 transferred.
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(block.size(), m_outSize));
        if (n)
            std::memcpy(m_out, block.data(), n);
        Finish(ERROR_SUCCESS, n);
        return true;
    }
    bool Fail(DWORD error) override
    {
        win::LockGuard lock(m_mutex);
        if (m_done)
            return false;
        Finish(error, 0);
        return true;
    }

private:
    // The order matters: the byte count goes in first, then the result that publishes it, and last
    // the event, so a woken waiter finds the result in place.
    void Finish(DWORD error, DWORD n) TEVOK_REQUIRES(m_mutex)
    {
        m_done = true;
        m_ov->InternalHigh = n;
        std::atomic_ref<ULONG_PTR>(m_ov->Internal).store(error, std::memory_order_release);
        if (m_ov->hEvent)
            SetEvent(m_ov->hEvent);
    }

    win::Mutex m_mutex;
    bool m_done TEVOK_GUARDED_BY(m_mutex) = false;
    BYTE* m_out;
    DWORD m_outSize;
    OVERLAPPED* m_ov;
};

struct Attachment {
    std::string interfaceClass;
    std::string path;
    std::shared_ptr<Device> device;
};

// Holds its own reference to the device, so the object survives a detach until the handle is
// closed. The reads are keyed by the address of the caller's record, which is how CancelIoEx picks
// out one of them.
struct OpenHandle {
    DWORD attachment;
    std::shared_ptr<Device> device;
    bool overlapped;
    std::map<OVERLAPPED*, std::shared_ptr<PendingRead>> reads;
};

// The mutex guards every other field here. Attachment ids start at 1, which leaves 0 free to mean
// "not found" in OpenDevicePath, and ascending ids make the map's order the plug order.
struct Registry {
    win::Mutex mutex;
    DWORD nextAttachment TEVOK_GUARDED_BY(mutex) = 1;
    std::map<DWORD, Attachment> attached TEVOK_GUARDED_BY(mutex); // by attachment id, in plug order
    std::uintptr_t nextHandle TEVOK_GUARDED_BY(mutex) = kFirstHandle;
    std::map<std::uintptr_t, OpenHandle> handles TEVOK_GUARDED_BY(mutex);
    std::map<std::pair<LONG, Notification>, std::vector<HANDLE>> notifications TEVOK_GUARDED_BY(mutex);
};

Registry& Reg()
{
    static Registry* registry = new Registry; // lives to the end of the process: handles may outlive statics
    return *registry;
}

// Ignores letter case, so a class or path matches whichever way its hexadecimal digits are
// written. OpenDevicePath uses it for paths too.
bool SameClass(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Members of a class in plug order.
std::vector<DWORD> Members(Registry& r, const std::string& interfaceClass) TEVOK_REQUIRES(r.mutex)
{
    std::vector<DWORD> out;
    for (const auto& [id, a] : r.attached)
        if (SameClass(a.interfaceClass, interfaceClass))
            out.push_back(id);
    return out;
}

HANDLE Fail(DWORD error)
{
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

BOOL FailBool(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Looks the id up again because callers release the lock after choosing it; a controller unplugged
// in between gives ERROR_FILE_NOT_FOUND. Handle values advance by 4 and are not reused after
// closing, so a stale handle does not reach a newer device.
HANDLE OpenAttachment(Registry& r, DWORD id, bool overlapped)
{
    std::shared_ptr<Device> device;
    std::uintptr_t value = 0;
    {
        win::LockGuard lock(r.mutex);
        auto it = r.attached.find(id);
        if (it == r.attached.end())
            return Fail(ERROR_FILE_NOT_FOUND);
        device = it->second.device;
        value = r.nextHandle;
        r.nextHandle += 4;
        r.handles.emplace(value, OpenHandle{id, device, overlapped, {}});
    }
    // Called after the lock is released, with the local reference keeping the device alive even if
    // it is detached meanwhile.
    device->Opened(overlapped);
    return reinterpret_cast<HANDLE>(value);
}

// The handle's device while its controller is attached.
DWORD Lookup(Registry& r, HANDLE h, std::shared_ptr<Device>& device, bool& overlapped) TEVOK_REQUIRES(r.mutex)
{
    auto it = r.handles.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == r.handles.end())
        return ERROR_INVALID_HANDLE;
    // A handle whose controller is gone stays in the table, so its user gets this error and not
    // ERROR_INVALID_HANDLE until it closes the handle.
    if (!r.attached.count(it->second.attachment))
        return ERROR_DEVICE_NOT_CONNECTED;
    device = it->second.device;
    overlapped = it->second.overlapped;
    return ERROR_SUCCESS;
}

// Fails the given reads and tells their device (outside the registry lock).
void AbortReads(std::vector<std::pair<std::shared_ptr<Device>, std::shared_ptr<PendingRead>>>& reads, DWORD error)
{
    for (auto& [device, read] : reads) {
        // A device that completes the read at this same moment is harmless: whichever call comes
        // second finds m_done set and answers false.
        read->Fail(error);
        device->CancelStatusRead(read.get());
    }
}

} // namespace

int CountDeviceInterfaces(const std::string& interfaceClass)
{
    Registry& r = Reg();
    win::LockGuard lock(r.mutex);
    return static_cast<int>(Members(r, interfaceClass).size());
}

bool GetDeviceInterfacePath(const std::string& interfaceClass, int index, std::string& path)
{
    Registry& r = Reg();
    win::LockGuard lock(r.mutex);
    const std::vector<DWORD> members = Members(r, interfaceClass);
    if (index < 0 || static_cast<std::size_t>(index) >= members.size())
        return false;
    // The index was resolved under this same lock, so the id is sure to be present and operator[]
    // adds no empty entry.
    path = r.attached[members[static_cast<std::size_t>(index)]].path;
    return true;
}

HANDLE OpenDeviceInterface(const std::string& interfaceClass, int index, bool overlapped)
{
    Registry& r = Reg();
    DWORD id = 0;
    {
        win::LockGuard lock(r.mutex);
        const std::vector<DWORD> members = Members(r, interfaceClass);
        if (index < 0 || static_cast<std::size_t>(index) >= members.size())
            return Fail(ERROR_NO_MORE_ITEMS);
        id = members[static_cast<std::size_t>(index)];
    }
    return OpenAttachment(r, id, overlapped);
}

HANDLE OpenDevicePath(const std::string& path, bool overlapped)
{
    Registry& r = Reg();
    DWORD id = 0;
    {
        win::LockGuard lock(r.mutex);
        for (const auto& [key, a] : r.attached)
            if (SameClass(a.path, path))
                id = key;
    }
    if (!id)
        return Fail(ERROR_FILE_NOT_FOUND);
    return OpenAttachment(r, id, overlapped);
}

// Collects the reads while the entry still exists, erases it, then aborts them unlocked. From the
// erase on, other calls with this handle get ERROR_INVALID_HANDLE.
BOOL CloseDevice(HANDLE device)
{
    Registry& r = Reg();
    std::vector<std::pair<std::shared_ptr<Device>, std::shared_ptr<PendingRead>>> reads;
    {
        win::LockGuard lock(r.mutex);
        auto it = r.handles.find(reinterpret_cast<std::uintptr_t>(device));
        if (it == r.handles.end())
            return FailBool(ERROR_INVALID_HANDLE);
        for (auto& [ov, read] : it->second.reads)
            reads.emplace_back(it->second.device, read);
        r.handles.erase(it);
    }
    AbortReads(reads, ERROR_OPERATION_ABORTED);
    return TRUE;
}

// Without a record the request runs to its end inside the device, even on a handle opened
// overlapped. With one, the read is prepared, registered and queued in that order, and the record
// then tells whether it has already finished.
BOOL DeviceIoControl(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
                     OVERLAPPED* ov)
{
    Registry& r = Reg();
    std::shared_ptr<Device> device;
    bool overlapped = false;
    {
        win::LockGuard lock(r.mutex);
        if (const DWORD e = Lookup(r, h, device, overlapped))
            return FailBool(e);
    }
    if ((inSize && !in) || (outSize && !out))
        return FailBool(ERROR_INVALID_PARAMETER);
    if (returned)
        *returned = 0;
    if (!ov) {
        DWORD n = 0;
        const DWORD e =
            device->Request(code, {static_cast<const BYTE*>(in), inSize}, {static_cast<BYTE*>(out), outSize}, n);
        if (e != ERROR_SUCCESS)
            return FailBool(e);
        // Limits the count the device reports to the caller's buffer size.
        if (returned)
            *returned = std::min(n, outSize);
        return TRUE;
    }
    if (!overlapped || code != IOCTL_STATUS_FROM_DEVICE || !ov->hEvent)
        return FailBool(ERROR_INVALID_PARAMETER);
    auto read = std::make_shared<PendingRead>(static_cast<BYTE*>(out), outSize, ov);
    ResetEvent(ov->hEvent);
    ov->InternalHigh = 0;
    // Must precede queuing, because the device may complete the read inside QueueStatusRead and a
    // later store would wipe out that result. The event is reset beforehand for the same reason.
    std::atomic_ref<ULONG_PTR>(ov->Internal).store(STATUS_PENDING, std::memory_order_release);
    {
        win::LockGuard lock(r.mutex);
        // The lock was released after Lookup, so the handle may have been closed since; the read
        // is then never queued.
        auto it = r.handles.find(reinterpret_cast<std::uintptr_t>(h));
        if (it == r.handles.end())
            return FailBool(ERROR_INVALID_HANDLE);
        it->second.reads[ov] = read;
    }
    device->QueueStatusRead(read);
    // A read finished by now is answered like a synchronous one, with its byte count or its error;
    // otherwise the caller gets ERROR_IO_PENDING and waits on the event.
    const ULONG_PTR result = LoadResult(ov);
    if (result == STATUS_PENDING)
        return FailBool(ERROR_IO_PENDING);
    if (result != ERROR_SUCCESS)
        return FailBool(static_cast<DWORD>(result));
    if (returned)
        *returned = static_cast<DWORD>(ov->InternalHigh);
    return TRUE;
}

// Works from the record alone and ignores the handle, so a result can still be fetched after the
// handle is closed. The byte count is filled in for failed reads too, where it is 0.
BOOL GetOverlappedResult(HANDLE, OVERLAPPED* ov, DWORD* transferred, BOOL wait)
{
    if (!ov)
        return FailBool(ERROR_INVALID_PARAMETER);
    for (;;) {
        const ULONG_PTR result = LoadResult(ov);
        if (result != STATUS_PENDING) {
            if (transferred)
                *transferred = static_cast<DWORD>(ov->InternalHigh);
            return result == ERROR_SUCCESS ? TRUE : FailBool(static_cast<DWORD>(result));
        }
        if (!wait || !ov->hEvent)
            return FailBool(ERROR_IO_INCOMPLETE);
        // Waking does not itself prove completion, so the loop reads the result again and goes
        // back to waiting while it is still pending.
        if (WaitForSingleObject(ov->hEvent, INFINITE) == WAIT_FAILED)
            return FALSE;
    }
}

BOOL CancelIoEx(HANDLE h, OVERLAPPED* ov)
{
    Registry& r = Reg();
    std::vector<std::pair<std::shared_ptr<Device>, std::shared_ptr<PendingRead>>> reads;
    {
        win::LockGuard lock(r.mutex);
        auto it = r.handles.find(reinterpret_cast<std::uintptr_t>(h));
        if (it == r.handles.end())
            return FailBool(ERROR_INVALID_HANDLE);
        for (auto& [key, read] : it->second.reads)
            if (!ov || key == ov)
                reads.emplace_back(it->second.device, read);
        // Removed under the same lock that collected them, so a later close or detach does not
        // abort these reads a second time.
        if (ov)
            it->second.reads.erase(ov);
        else
            it->second.reads.clear();
    }
    AbortReads(reads, ERROR_OPERATION_ABORTED);
    return TRUE;
}

HANDLE OpenNotification(LONG deviceNumber, Notification kind)
{
    // Every negative number maps to -1, as in SignalNotification, so an event opened for -5 is set
    // by a signal for -1.
    if (deviceNumber < 0)
        deviceNumber = -1;
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!event)
        return nullptr;
    Registry& r = Reg();
    win::LockGuard lock(r.mutex);
    r.notifications[{deviceNumber, kind}].push_back(event);
    return event;
}

BOOL CloseNotification(HANDLE event)
{
    Registry& r = Reg();
    {
        win::LockGuard lock(r.mutex);
        bool found = false;
        for (auto& [key, events] : r.notifications) {
            auto it = std::find(events.begin(), events.end(), event);
            if (it != events.end()) {
                events.erase(it);
                found = true;
                break;
            }
        }
        if (!found)
            return FailBool(ERROR_INVALID_HANDLE);
    }
    // The event has left the list by now, and SignalNotification sets events under the lock, so it
    // cannot be using this handle when it closes.
    return CloseHandle(event);
}

DWORD AttachDevice(const std::string& interfaceClass, std::shared_ptr<Device> device)
{
    Registry& r = Reg();
    win::LockGuard lock(r.mutex);
    const DWORD id = r.nextAttachment++;
    std::string lower = interfaceClass;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    // The id inside the path keeps two controllers of one class apart: the first attached gets
    // "ctl1", the second "ctl2".
    r.attached.emplace(id,
                       Attachment{interfaceClass, "\\\\?\\usb#vid_0000&pid_7321#ctl" + std::to_string(id) + "#" + lower,
                                  std::move(device)});
    return id;
}

void DetachDevice(DWORD attachment)
{
    Registry& r = Reg();
    std::vector<std::pair<std::shared_ptr<Device>, std::shared_ptr<PendingRead>>> reads;
    {
        win::LockGuard lock(r.mutex);
        // Erased before the reads are gathered, so that later requests on the surviving handles
        // fail in Lookup. The handles themselves stay until their owners close them.
        r.attached.erase(attachment);
        for (auto& [value, handle] : r.handles)
            if (handle.attachment == attachment) {
                for (auto& [ov, read] : handle.reads)
                    reads.emplace_back(handle.device, read);
                handle.reads.clear();
            }
    }
    AbortReads(reads, ERROR_DEVICE_NOT_CONNECTED);
}

void SignalNotification(LONG deviceNumber, Notification kind)
{
    if (deviceNumber < 0)
        deviceNumber = -1;
    Registry& r = Reg();
    // Held while the events are set, which keeps CloseNotification from closing one midway. With
    // no event opened for the key, the signal is dropped and not kept for later listeners.
    win::LockGuard lock(r.mutex);
    auto it = r.notifications.find({deviceNumber, kind});
    if (it == r.notifications.end())
        return;
    for (HANDLE event : it->second)
        SetEvent(event);
}

} // namespace micusb
