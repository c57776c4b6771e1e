// Internal: objects, handles and the device context shared by the parts of the kernel host.
#pragma once

#include "kernel/Io.h"
#include "kernel/Kernel.h"
#include "win/ThreadSafety.h"

#include <atomic>
#include <string>

struct OBJECT_TYPE {
    const char* name;
};

struct KTHREAD {
    DISPATCHER_HEADER Header;
    KPRIORITY Priority;
};

struct KPROCESS {
    int reserved;
};

namespace kernel::detail {

// A held win::Mutex that a std::condition_variable_any may release while it waits (the analysis
// sees the lock held for the scope, which is what the code around a wait relies on).
class TEVOK_SCOPED_CAPABILITY CvLock {
public:
    explicit CvLock(win::Mutex& m) TEVOK_ACQUIRE(m) : m_mutex(m) { m_mutex.lock(); }
    ~CvLock() TEVOK_RELEASE() { m_mutex.unlock(); }
    CvLock(const CvLock&) = delete;
    CvLock& operator=(const CvLock&) = delete;
    // For the condition variable only.
    void lock() TEVOK_NO_THREAD_SAFETY_ANALYSIS { m_mutex.lock(); }
    void unlock() TEVOK_NO_THREAD_SAFETY_ANALYSIS { m_mutex.unlock(); }

private:
    win::Mutex& m_mutex;
};

// Dispatcher object types (DISPATCHER_HEADER::Type).
constexpr UCHAR kTypeNotificationEvent = 0;
constexpr UCHAR kTypeSynchronizationEvent = 1;
constexpr UCHAR kTypeThread = 6;
constexpr UCHAR kTypeNotificationTimer = 8;
constexpr UCHAR kTypeSynchronizationTimer = 9;

// The host device the current code runs for (an SRB, a DPC, a completion, a system thread);
// nullptr outside any. Objects made in a device's context (named events) belong to it.
struct DeviceContext {
    std::string serviceName; // the driver's, names the writer of error-log entries
};
DeviceContext* CurrentDevice();
class ScopedDevice {
public:
    explicit ScopedDevice(DeviceContext* device);
    ~ScopedDevice();
    ScopedDevice(const ScopedDevice&) = delete;
    ScopedDevice& operator=(const ScopedDevice&) = delete;

private:
    DeviceContext* m_previous;
};

// A reference-counted object of the layer, found by the address drivers hold (its body).
class HostObject {
public:
    explicit HostObject(POBJECT_TYPE type) : m_type(type) { }
    virtual ~HostObject() = default;
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;
    virtual void* Body() = 0;
    POBJECT_TYPE Type() const { return m_type; }
    void AddRef() { m_refs.fetch_add(1); }
    void Release();

private:
    POBJECT_TYPE m_type;
    std::atomic<long> m_refs{1};
};

// Makes the object findable by its body (it starts with one reference, the caller's).
void RegisterObject(HostObject* object);
// The object of a body, with a reference added; nullptr when the address is not one.
HostObject* ReferenceBody(void* body);

// Kernel handles: each holds a reference.
HANDLE CreateKernelHandle(HostObject* object);
HostObject* ReferenceKernelHandle(HANDLE handle);
bool CloseKernelHandle(HANDLE handle);

// A named event's platform/win handle for a client of `device` (a new handle the caller closes),
// nullptr when the device made no event of that name.
HANDLE OpenDeviceEvent(const std::string& name, const DeviceContext* device);

// Milliseconds until a kernel due time (negative relative 100 ns, positive absolute system time),
// rounded up; the clock's now in `nowMs`.
ULONGLONG DueTimeToMs(LONGLONG dueTime, ULONGLONG nowMs);
// The clock's tick count (NowMs) at which a kernel due time falls.
ULONGLONG DeadlineMs(LONGLONG dueTime);
ULONGLONG NowMs();

// UTF-16 counted string to UTF-8 and back.
std::string Narrow(const UNICODE_STRING& s);
std::u16string Widen(const std::string& s);

} // namespace kernel::detail

namespace kernel::detail {
// Threads waiting on a dispatcher object now (lets tests know a waiter is really blocked).
std::size_t WaiterCount(PVOID object);
} // namespace kernel::detail
