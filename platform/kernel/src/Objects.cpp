// Objects of the kernel host: reference counts and kernel handles, system threads, the named
// event directory and client events, registry keys, processes and the device context.
#include "KernelInternal.h"

#include "kernel/KernelHost.h"
#include "win/Sync.h"
#include "win/Utf8.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

namespace kernel::detail {

// Keeps the host's events, threads and keys as reference-counted objects that drivers reach by
// body address or by kernel handle. Creation registers the body in a table under one process-wide
// lock, and CreateKernelHandle then adds a reference that lasts until the handle is closed. The
// last Release takes the body out of the table and deletes the object. Events made here wrap a win
// event, which the Backed functions set, clear, pulse and wait on. The device context is per
// thread; it is recorded in named events and system threads, and decides who may open an event by
// name.
void SignalThreadEnded(PKTHREAD thread);
void InitializeThreadHeader(PKTHREAD thread);

namespace {

// Types are told apart by the address of these objects, not by their name text, so there must be
// one instance of each.
OBJECT_TYPE g_eventType{"Event"};
OBJECT_TYPE g_threadType{"Thread"};
OBJECT_TYPE g_keyType{"Key"};

thread_local DeviceContext* t_device = nullptr;

class BackedEvent;

// The objects by body, the kernel handles and the named-event directory, under one lock.
struct Tables {
    win::Mutex mutex;
    // Holds no reference: an entry lives until the final Release erases it.
    std::unordered_map<void*, HostObject*> bodies TEVOK_GUARDED_BY(mutex);
    // Each entry owns one reference, which CloseKernelHandle gives back.
    std::unordered_map<std::uintptr_t, HostObject*> handles TEVOK_GUARDED_BY(mutex);
    // Kernel handles are far from platform/win's small handle values, so the two never mix.
    std::uintptr_t nextHandle TEVOK_GUARDED_BY(mutex) = 0x7FFF00000000ull;
    // Holds no reference either; the event's destructor takes its own entry out.
    std::map<std::string, BackedEvent*> directory TEVOK_GUARDED_BY(mutex);
};

// Never destroyed: a system thread that outlives the test or program may still release its
// objects while the process exits.
Tables& T()
{
    static Tables* tables = new Tables;
    return *tables;
}

// ---- Events the host made -----------------------------------------------------------------
class BackedEvent final : public HostObject {
public:
    // Takes over the win handle, which the destructor closes. An empty name means the event is not
    // in the directory, as for events wrapped around a client's handle.
    BackedEvent(HANDLE win, std::string name, DeviceContext* owner, bool notification)
        : HostObject(&g_eventType), m_win(win), m_name(std::move(name)), m_owner(owner)
    {
        m_event.Header.Type = notification ? kTypeNotificationEvent : kTypeSynchronizationEvent;
        m_event.Header.SignalState = 0;
        m_event.Header.WaitListHead = nullptr;
        // The way back from the KEVENT a driver passes in to its wrapper; Backed depends on it.
        m_event.HostObject = this;
    }
    ~BackedEvent() override;
    void* Body() override { return &m_event; }
    HANDLE Win() const { return m_win; }
    const std::string& Name() const { return m_name; }
    const DeviceContext* Owner() const { return m_owner; }
    // Whether the event was set by the driver and not cleared since (a clear then pulses it, so
    // that set-then-clear releases the threads waiting at the set).
    std::atomic<bool> m_setPending{false};

private:
    // Its address is the body, and so the key in the object table.
    KEVENT m_event{};
    HANDLE m_win;
    std::string m_name;
    DeviceContext* m_owner;
};

// Takes the table lock for a named event, so the last Release must not happen while that lock is
// held. The win handle is closed after the directory entry is gone, so OpenDeviceEvent, which
// duplicates under the lock, never finds an entry whose handle is already closed.
BackedEvent::~BackedEvent()
{
    if (!m_name.empty()) {
        win::LockGuard lock(T().mutex);
        auto it = T().directory.find(m_name);
        // The name may by now belong to another event, whose entry must stay.
        if (it != T().directory.end() && it->second == this)
            T().directory.erase(it);
    }
    CloseHandle(m_win);
}

// The cast is unchecked: the event must be the body of a BackedEvent.
BackedEvent* Backed(PRKEVENT event) { return static_cast<BackedEvent*>(static_cast<HostObject*>(event->HostObject)); }

// The part of a name after the kernel or user prefix; empty when the name has no valid form.
std::string DirectoryName(const std::string& name)
{
    // Matching is case-sensitive. "Global\Ready" and plain "Ready" both give "Ready"; "Global\"
    // alone has nothing after the prefix, falls through to the backslash test and gives an empty
    // name.
    static const char* const prefixes[] = {"\\BaseNamedObjects\\", "Global\\", "Local\\"};
    for (const char* p : prefixes) {
        const std::size_t n = std::char_traits<char>::length(p);
        if (name.size() > n && name.compare(0, n, p) == 0)
            return name.substr(n);
    }
    if (name.find('\\') != std::string::npos)
        return {};
    return name;
}

// ---- Threads ------------------------------------------------------------------------------
class ThreadObject final : public HostObject {
public:
    // m_thread has been zeroed by its initializer before this body runs, so the header set up here
    // is not overwritten.
    ThreadObject() : HostObject(&g_threadType) { InitializeThreadHeader(&m_thread); }
    void* Body() override { return &m_thread; }
    PKTHREAD Thread() { return &m_thread; }
    PKSTART_ROUTINE m_start = nullptr;
    PVOID m_context = nullptr;
    DeviceContext* m_device = nullptr;

private:
    KTHREAD m_thread{};
};

// Thrown by PsTerminateSystemThread to unwind the driver's frames back to SystemThreadMain.
struct SystemThreadExit {
    NTSTATUS status;
};

thread_local ThreadObject* t_thread = nullptr;

// The thread object of a thread the host did not start (made on first use, gone with the thread).
struct ForeignThread {
    ThreadObject* object = nullptr;
    ~ForeignThread()
    {
        if (object)
            object->Release();
    }
};

// Owns the reference the object was created with, so the object outlives the driver's routine even
// if the handle is closed early. Returning from the routine and calling PsTerminateSystemThread
// both end up in the same cleanup below.
DWORD SystemThreadMain(LPVOID parameter)
{
    auto* self = static_cast<ThreadObject*>(parameter);
    t_thread = self;
    {
        ScopedDevice scope(self->m_device);
        try {
            self->m_start(self->m_context);
        } catch (const SystemThreadExit&) { }
    }
    // Must come before the Release, which may free the header that is being signalled.
    SignalThreadEnded(self->Thread());
    t_thread = nullptr;
    self->Release(); // the running thread's reference
    return 0;
}

class KeyObject final : public HostObject {
public:
    KeyObject() : HostObject(&g_keyType) { }
    void* Body() override { return &m_body; }

private:
    // Carries no data; it only gives each open key a distinct address to serve as its body.
    int m_body = 0;
};

std::string Lower(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

struct KeyTable {
    win::Mutex mutex;
    // The class key exists as on a current system, so drivers take the modern path.
    std::set<std::string> keys TEVOK_GUARDED_BY(mutex){
        Lower("\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class")};
};

KeyTable& Keys()
{
    static KeyTable table;
    return table;
}

KPROCESS g_process{};

} // namespace

DeviceContext* CurrentDevice() { return t_device; }
// Scopes nest: each one puts back the device that was current when it began.
ScopedDevice::ScopedDevice(DeviceContext* device) : m_previous(t_device) { t_device = device; }
ScopedDevice::~ScopedDevice() { t_device = m_previous; }

// The lock is let go before the delete because ~BackedEvent may take it again.
void HostObject::Release()
{
    if (m_refs.fetch_sub(1) != 1)
        return;
    {
        win::LockGuard lock(T().mutex);
        T().bodies.erase(Body());
    }
    delete this;
}

void RegisterObject(HostObject* object)
{
    win::LockGuard lock(T().mutex);
    T().bodies[object->Body()] = object;
}

HostObject* ReferenceBody(void* body)
{
    win::LockGuard lock(T().mutex);
    auto it = T().bodies.find(body);
    if (it == T().bodies.end())
        return nullptr;
    it->second->AddRef();
    return it->second;
}

// Adds the handle's own reference, so the caller still has to release the one it holds. Values go
// up in steps of 4 and are not reused: 0x7FFF00000000, then 0x7FFF00000004.
HANDLE CreateKernelHandle(HostObject* object)
{
    object->AddRef();
    win::LockGuard lock(T().mutex);
    const std::uintptr_t key = T().nextHandle;
    T().nextHandle += 4;
    T().handles[key] = object;
    return reinterpret_cast<HANDLE>(key);
}

HostObject* ReferenceKernelHandle(HANDLE handle)
{
    win::LockGuard lock(T().mutex);
    auto it = T().handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == T().handles.end())
        return nullptr;
    // Done under the lock, while the table's reference still keeps the object alive; a concurrent
    // close can drop that one only after erasing the entry.
    it->second->AddRef();
    return it->second;
}

bool CloseKernelHandle(HANDLE handle)
{
    HostObject* object = nullptr;
    {
        win::LockGuard lock(T().mutex);
        auto it = T().handles.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == T().handles.end())
            return false;
        object = it->second;
        T().handles.erase(it);
    }
    // Outside the lock, since Release takes the same lock when this was the last reference.
    object->Release();
    return true;
}

HANDLE OpenDeviceEvent(const std::string& name, const DeviceContext* device)
{
    const std::string key = DirectoryName(name);
    win::LockGuard lock(T().mutex);
    auto it = T().directory.find(key);
    // An unknown name and another device's event give the same error, so a client can't tell them
    // apart.
    if (key.empty() || it == T().directory.end() || !device || it->second->Owner() != device) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), it->second->Win(), GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0))
        return nullptr;
    return copy;
}

std::string Narrow(const UNICODE_STRING& s)
{
    if (!s.Buffer)
        return {};
    // Length counts bytes, so 6 means three UTF-16 units; no terminator is needed.
    return win::Utf16ToUtf8(std::u16string_view(s.Buffer, s.Length / sizeof(WCHAR)));
}

std::u16string Widen(const std::string& s) { return win::Utf8ToUtf16(s); }

LONG BackedSet(PRKEVENT event)
{
    BackedEvent* e = Backed(event);
    // Raised before SetEvent, so a thread that wakes and clears at once already sees it.
    e->m_setPending = true;
    SetEvent(e->Win());
    return 0;
}

void BackedClear(PRKEVENT event)
{
    BackedEvent* e = Backed(event);
    // The exchange reads and drops the flag in one step: after one set, the first clear pulses and
    // the next one resets. Both leave the event unsignalled.
    if (e->m_setPending.exchange(false))
        PulseEvent(e->Win()); // releases the waiters the set woke but that have not run yet
    else
        ResetEvent(e->Win());
}

LONG BackedPulse(PRKEVENT event)
{
    BackedEvent* e = Backed(event);
    // Dropped so that a later clear resets the event and does not pulse it a second time.
    e->m_setPending = false;
    PulseEvent(e->Win());
    return 0;
}

NTSTATUS BackedWait(PRKEVENT event, PLARGE_INTEGER timeout)
{
    DWORD ms = INFINITE;
    // The cap keeps a long wait from being cut short by the narrowing to DWORD or from turning
    // into INFINITE. A null timeout waits forever.
    if (timeout)
        ms = DWORD(std::min<ULONGLONG>(DueTimeToMs(timeout->QuadPart, NowMs()), 0x7FFFFFFF));
    return WaitForSingleObject(Backed(event)->Win(), ms) == WAIT_OBJECT_0 ? STATUS_SUCCESS : STATUS_TIMEOUT;
}

} // namespace kernel::detail

using namespace kernel::detail;

POBJECT_TYPE ExEventObjectType = &g_eventType;
POBJECT_TYPE PsThreadType = &g_threadType;

extern "C" {

PEPROCESS IoGetCurrentProcess() { return &g_process; }
PEPROCESS PsGetCurrentProcess() { return &g_process; }

// On a thread the host did not start, the first call makes an object that the thread_local holder
// releases at thread exit. The pointer carries no reference for the caller.
PKTHREAD KeGetCurrentThread()
{
    if (t_thread)
        return t_thread->Thread();
    thread_local ForeignThread foreign;
    if (!foreign.object) {
        foreign.object = new ThreadObject;
        RegisterObject(foreign.object);
    }
    return foreign.object->Thread();
}

PETHREAD PsGetCurrentThread() { return KeGetCurrentThread(); }

// Only records the number for later queries; the host thread's scheduling is not touched.
KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority)
{
    const KPRIORITY previous = thread->Priority;
    thread->Priority = priority;
    return previous;
}

KPRIORITY KeQueryPriorityThread(PKTHREAD thread) { return thread->Priority; }

NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ACCESS_MASK, POBJECT_ATTRIBUTES, HANDLE, PCLIENT_ID clientId,
                              PKSTART_ROUTINE start, PVOID context)
{
    if (!threadHandle || !start)
        return STATUS_INVALID_PARAMETER;
    auto* object = new ThreadObject;
    object->m_start = start;
    object->m_context = context;
    // The new thread runs for the device that was current at its creation. All three fields are
    // set before CreateThread, as the thread reads them without a lock.
    object->m_device = CurrentDevice();
    RegisterObject(object);
    *threadHandle = CreateKernelHandle(object); // the handle's reference; the first is the thread's
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, &SystemThreadMain, object, 0, &id);
    if (!h) {
        // Both references go: the handle's here, then the one the thread would have released.
        CloseKernelHandle(*threadHandle);
        *threadHandle = nullptr;
        object->Release();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Closes only the win handle; the thread runs on, and drivers wait on the object's header.
    CloseHandle(h);
    if (clientId) {
        clientId->UniqueProcess = nullptr;
        clientId->UniqueThread = reinterpret_cast<HANDLE>(std::uintptr_t(id));
    }
    return STATUS_SUCCESS;
}

// Must run on a thread started by PsCreateSystemThread, where SystemThreadMain catches the
// exception. The status is not kept.
NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus) { throw SystemThreadExit{exitStatus}; }

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK, POBJECT_TYPE type, KPROCESSOR_MODE mode, PVOID* object,
                                   POBJECT_HANDLE_INFORMATION info)
{
    if (!object)
        return STATUS_INVALID_PARAMETER;
    *object = nullptr;
    if (info)
        *info = {};
    if (mode == UserMode) {
        // A client's handle: only events are accepted, and the host keeps its own handle to it.
        if (!handle || (type && type != ExEventObjectType))
            return STATUS_OBJECT_TYPE_MISMATCH;
        if (!win::IsEventHandle(handle)) {
            // The trial duplicate tells a live handle of another kind (type mismatch) from one
            // that is not open at all (invalid handle).
            HANDLE probe = nullptr;
            if (DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &probe, 0, FALSE, 0)) {
                CloseHandle(probe);
                return STATUS_OBJECT_TYPE_MISMATCH;
            }
            return STATUS_INVALID_HANDLE;
        }
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0))
            return STATUS_INVALID_HANDLE;
        auto* e = new BackedEvent(copy, {}, nullptr, true);
        // The object's first reference becomes the caller's, to be dropped with
        // ObDereferenceObject.
        RegisterObject(e);
        *object = e->Body();
        return STATUS_SUCCESS;
    }
    // On success the reference added by this lookup passes to the caller; on a type mismatch it is
    // given back. A null type accepts any object.
    HostObject* o = ReferenceKernelHandle(handle);
    if (!o)
        return STATUS_INVALID_HANDLE;
    if (type && o->Type() != type) {
        o->Release();
        return STATUS_OBJECT_TYPE_MISMATCH;
    }
    *object = o->Body();
    return STATUS_SUCCESS;
}

void ObReferenceObject(PVOID object)
{
    // ReferenceBody adds the reference; objects the host did not make are not counted.
    ReferenceBody(object);
}

void ObDereferenceObject(PVOID object)
{
    // With one reference left, the lookup makes it two and the two releases bring it to zero,
    // which destroys the object. An address that is not registered is ignored.
    if (HostObject* o = ReferenceBody(object)) {
        o->Release(); // the lookup's
        o->Release(); // the caller's
    }
}

NTSTATUS ZwClose(HANDLE handle) { return CloseKernelHandle(handle) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE; }

// The returned pointer has no reference of its own and is good only while a handle to the event
// stays open. When the name exists already, the event keeps its kind and the notification argument
// has no effect.
static PKEVENT CreateNamedEvent(PUNICODE_STRING name, PHANDLE handle, bool notification)
{
    if (!name || !handle)
        return nullptr;
    const std::string full = Narrow(*name);
    static const std::string prefix = "\\BaseNamedObjects\\";
    // The prefix is 18 characters long, and at least one more must follow:
    // "\BaseNamedObjects\Ready" is filed under "Ready".
    if (full.size() <= prefix.size() || full.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    const std::string key = full.substr(prefix.size());
    if (key.find('\\') != std::string::npos)
        return nullptr;
    BackedEvent* e = nullptr;
    {
        win::LockGuard lock(T().mutex);
        auto it = T().directory.find(key);
        if (it != T().directory.end()) {
            // Opening an existing name: only the device that made it may.
            if (it->second->Owner() != CurrentDevice())
                return nullptr;
            e = it->second;
            e->AddRef();
        }
    }
    if (!e) {
        // A notification event is manual-reset and a synchronization event auto-reset; both start
        // signalled.
        HANDLE win = CreateEvent(nullptr, notification ? TRUE : FALSE, TRUE, nullptr);
        if (!win)
            return nullptr;
        e = new BackedEvent(win, key, CurrentDevice(), notification);
        {
            win::LockGuard lock(T().mutex);
            T().directory[key] = e;
        }
        RegisterObject(e);
    }
    *handle = CreateKernelHandle(e);
    e->Release(); // the handle keeps it
    return static_cast<PKEVENT>(e->Body());
}

PKEVENT IoCreateNotificationEvent(PUNICODE_STRING name, PHANDLE handle) { return CreateNamedEvent(name, handle, true); }

PKEVENT IoCreateSynchronizationEvent(PUNICODE_STRING name, PHANDLE handle)
{
    return CreateNamedEvent(name, handle, false);
}

// Tests only whether the path is in the key set; the key object does not remember which path it
// was opened for.
NTSTATUS ZwOpenKey(PHANDLE keyHandle, ACCESS_MASK, POBJECT_ATTRIBUTES attributes)
{
    if (!keyHandle || !attributes || !attributes->ObjectName)
        return STATUS_INVALID_PARAMETER;
    *keyHandle = nullptr;
    if (!kernel::KernelRegistry::HasKey(Narrow(*attributes->ObjectName)))
        return STATUS_OBJECT_NAME_NOT_FOUND;
    auto* key = new KeyObject;
    RegisterObject(key);
    *keyHandle = CreateKernelHandle(key);
    // Leaves the handle's reference as the only one, so ZwClose destroys the key object.
    key->Release();
    return STATUS_SUCCESS;
}

} // extern "C"

namespace kernel {

// Paths are lowered here and in every lookup, so case does not matter. Adding a path does not add
// its parents, and adding it twice changes nothing.
void KernelRegistry::AddKey(const std::string& path)
{
    win::LockGuard lock(Keys().mutex);
    Keys().keys.insert(Lower(path));
}

// Later opens fail, but handles already open stay valid because they don't refer to the set.
void KernelRegistry::RemoveKey(const std::string& path)
{
    win::LockGuard lock(Keys().mutex);
    Keys().keys.erase(Lower(path));
}

bool KernelRegistry::HasKey(const std::string& path)
{
    win::LockGuard lock(Keys().mutex);
    return Keys().keys.count(Lower(path)) != 0;
}

} // namespace kernel
