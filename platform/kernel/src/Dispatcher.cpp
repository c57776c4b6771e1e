// Dispatcher objects and waits, spin locks, timers and DPCs, on platform/win's clock.
//
// Every waitable object of a driver (KEVENT, KTIMER, a thread object) keeps its state in driver
// memory; one dispatcher lock guards them all. Deadlines are on the installed clock; a waiting
// thread blocks in slices of bounded real time and compares the clock with its deadline after
// each, so a manual or accelerated clock governs every kernel time-out and timer. A notification event satisfies its current waiters when it is
// set, so a set followed at once by a clear releases exactly them.
#include "KernelInternal.h"

#include "win/Clock.h"
#include "win/Sync.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kernel::detail {
// Declared early because KWAIT_BLOCK lives in the global namespace and needs a pointer to this
// type before it is defined.
struct WaitContext;
}

// Links one waiting thread to one object it waits on. The blocks are locals of WaitCore, so each
// must leave its object's list before that function returns, or the list would point into a dead
// stack frame.
struct KWAIT_BLOCK {
    kernel::detail::WaitContext* context;
    DISPATCHER_HEADER* object;
    // New blocks go to the front of the list, so SignalWaiters visits the latest waiter first.
    KWAIT_BLOCK* next;
    ULONG index;
};

namespace kernel::detail {

// The dispatcher lock: guards every dispatcher object and wait. It is never held while driver
// code runs.
win::Mutex g_dispatcherLock;

// The waiting side of one thread, reached by signallers through its wait blocks. It outlives
// single waits, so WaitCore resets both flags under the lock each time it starts.
struct WaitContext {
    std::condition_variable_any wake;
    // Index of the object that satisfied a wait-any, set by the signaller.
    LONG satisfied TEVOK_GUARDED_BY(g_dispatcherLock) = -1;
    bool waitAll TEVOK_GUARDED_BY(g_dispatcherLock) = false;
};

namespace {

// One context per thread is enough, since a thread blocks in one WaitCore call at a time.
WaitContext& ThisThreadWait()
{
    thread_local WaitContext context;
    return context;
}

// A per-thread record of the level, changed by the spin lock calls and around each DPC routine and
// reported by KeGetCurrentIrql.
thread_local KIRQL t_irql = PASSIVE_LEVEL;

// These types are reset by the one wait they satisfy. Notification objects and threads stay
// signalled, so they release every waiter.
bool IsSynchronization(const DISPATCHER_HEADER* h)
{
    return h->Type == kTypeSynchronizationEvent || h->Type == kTypeSynchronizationTimer;
}

// Under the lock: the object became signalled; satisfy its waiters.
void SignalWaiters(DISPATCHER_HEADER* h) TEVOK_REQUIRES(g_dispatcherLock)
{
    // The loop ends when the state drops to 0. With two wait-any waiters on a synchronization
    // event, the first is marked, the state is consumed and the second stays blocked; on a
    // notification event both are marked.
    for (KWAIT_BLOCK* b = h->WaitListHead; b && h->SignalState > 0; b = b->next) {
        WaitContext* c = b->context;
        // One object cannot satisfy a wait-all, so the signal is left in place and the thread
        // itself checks whether all its objects are signalled together.
        if (c->waitAll) {
            c->wake.notify_all(); // it re-checks all its objects
            continue;
        }
        // Another object has already satisfied this waiter, which has not run yet. Skipping it
        // keeps the signal for the next waiter instead of spending it twice on one thread.
        if (c->satisfied >= 0)
            continue;
        // Recording the result here, not just waking the thread, lets the wait succeed even if the
        // object is cleared before the thread gets the lock back.
        c->satisfied = LONG(b->index);
        c->wake.notify_all();
        if (IsSynchronization(h))
            h->SignalState = 0; // taken on behalf of that waiter
    }
}

// Walks the links rather than the blocks, so removing the head needs no special case. A block that
// is not in the list is ignored.
void Unlink(KWAIT_BLOCK* block) TEVOK_REQUIRES(g_dispatcherLock)
{
    KWAIT_BLOCK** p = &block->object->WaitListHead;
    while (*p && *p != block)
        p = &(*p)->next;
    if (*p)
        *p = block->next;
}

// Consumes the signal for a wait that found it already set, matching what SignalWaiters does for a
// blocked waiter.
void Take(DISPATCHER_HEADER* h) TEVOK_REQUIRES(g_dispatcherLock)
{
    if (IsSynchronization(h))
        h->SignalState = 0;
}

// How long to block for a virtual deadline `virtualMs` away. Real time bounds every slice, so a
// manual clock moved by a test (which wakes only waits of platform/win) is seen within a slice.
std::chrono::nanoseconds Slice(ULONGLONG virtualMs)
{
    constexpr std::chrono::nanoseconds kSlice = std::chrono::milliseconds(10);
    const std::optional<std::chrono::nanoseconds> real = win::CurrentClock()->RealWaitFor(virtualMs);
    // A wait due in 3 real milliseconds blocks for 3, one due in 5000 blocks for 10 and then looks
    // at the clock again. Without a real-time estimate from the clock, the full slice is used.
    return real ? std::min(*real, kSlice) : kSlice;
}

// ---- Timers and DPCs ----------------------------------------------------------------------

class DpcService {
public:
    DpcService()
    {
        // Started in the constructor body because the flags, lists and m_idle are declared after
        // m_thread; by now they are all initialised for Run to use.
        m_thread = std::thread([this] { Run(); });
    }
    ~DpcService()
    {
        {
            // The flag changes under the lock so that the worker cannot test it, miss the
            // notification and then sleep for good. DPCs still queued at this point are not run.
            win::LockGuard lock(g_dispatcherLock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Under the lock.
    void InsertTimer(KTIMER* t) TEVOK_REQUIRES(g_dispatcherLock)
    {
        // A timer is listed at most once. The list holds plain pointers into driver memory, so a
        // timer has to be removed before its memory is freed.
        if (std::find(m_timers.begin(), m_timers.end(), t) == m_timers.end())
            m_timers.push_back(t);
        // The worker may be sleeping towards a later deadline, or without one, and has to work out
        // its next wake-up again.
        m_wake.notify_all();
    }
    bool RemoveTimer(KTIMER* t) TEVOK_REQUIRES(g_dispatcherLock)
    {
        auto it = std::find(m_timers.begin(), m_timers.end(), t);
        if (it == m_timers.end())
            return false;
        m_timers.erase(it);
        return true;
    }
    bool QueueDpc(KDPC* d) TEVOK_REQUIRES(g_dispatcherLock)
    {
        // A DPC is queued at most once, and a second request while it waits is dropped. Inserted
        // is already 0 while the routine runs, so a running DPC can be queued again.
        if (d->Inserted)
            return false;
        d->Inserted = 1;
        m_dpcs.push_back(d);
        m_wake.notify_all();
        return true;
    }
    // Takes the DPC off the queue but does not wait for a routine that has already started;
    // WaitNotRunning does that.
    bool RemoveDpc(KDPC* d) TEVOK_REQUIRES(g_dispatcherLock)
    {
        auto it = std::find(m_dpcs.begin(), m_dpcs.end(), d);
        if (it == m_dpcs.end())
            return false;
        m_dpcs.erase(it);
        d->Inserted = 0;
        return true;
    }

    void Flush()
    {
        // On the worker itself m_running is the calling DPC, which cannot finish while it waits
        // here, so the wait would never end.
        if (std::this_thread::get_id() == m_thread.get_id())
            return;
        CvLock lock(g_dispatcherLock);
        while (!((m_dpcs.empty() && !m_running) || m_stop))
            m_idle.wait(lock);
    }

    bool IsDpcThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // Waits for this one DPC to leave its routine, whatever else is queued. The DPC thread returns
    // at once because it would be waiting for itself.
    void WaitNotRunning(KDPC* d)
    {
        if (IsDpcThread())
            return;
        CvLock lock(g_dispatcherLock);
        while (m_running == d)
            m_idle.wait(lock);
    }

private:
    // The worker loop. Each pass expires the due timers, then runs at most one DPC and starts
    // over, so timers are looked at between DPCs. It sleeps when no DPC is queued. The lock is
    // held except while sleeping or inside a routine.
    void Run()
    {
        CvLock lock(g_dispatcherLock);
        while (!m_stop) {
            const ULONGLONG now = NowMs();
            ULONGLONG next = ~0ull;
            // The index advances only past timers that stay, because erasing moves the next one
            // into slot i. A periodic timer appended below is reached again in this pass; its new
            // due time is later than now, so it just contributes to next.
            for (std::size_t i = 0; i < m_timers.size();) {
                KTIMER* t = m_timers[i];
                if (t->DueTimeMs <= now) {
                    m_timers.erase(m_timers.begin() + std::ptrdiff_t(i));
                    t->Inserted = 0;
                    t->Header.SignalState = 1;
                    SignalWaiters(&t->Header);
                    if (t->Period > 0) {
                        // Counted from now, not from the old due time, so missed periods are not
                        // made up: a 100 ms timer due at 1000 and seen at 1007 is next due at
                        // 1107.
                        t->DueTimeMs = now + ULONGLONG(t->Period);
                        t->Inserted = 1;
                        m_timers.push_back(t);
                    }
                    // If the DPC is still queued from an earlier expiry this does nothing, so
                    // several expiries can lead to a single call.
                    if (t->Dpc)
                        QueueDpc(t->Dpc);
                    continue;
                }
                next = std::min(next, t->DueTimeMs);
                ++i;
            }
            if (!m_dpcs.empty()) {
                KDPC* d = m_dpcs.front();
                m_dpcs.pop_front();
                // Cleared before the call so that the routine may queue its own DPC again.
                d->Inserted = 0;
                m_running = d;
                // Copied while the lock is held, because once it is released the DPC can be queued
                // again with other arguments.
                const PKDEFERRED_ROUTINE routine = d->DeferredRoutine;
                PVOID context = d->DeferredContext, a1 = d->SystemArgument1, a2 = d->SystemArgument2;
                auto* device = static_cast<DeviceContext*>(d->HostDevice);
                // The routine may call KeSetEvent, KeSetTimer and the like, which take this lock
                // themselves.
                lock.unlock();
                {
                    ScopedDevice scope(device);
                    t_irql = DISPATCH_LEVEL;
                    routine(d, context, a1, a2);
                    t_irql = PASSIVE_LEVEL;
                }
                lock.lock();
                // From here on the KDPC is not dereferenced, so a routine may free the memory that
                // holds it. Flush and WaitNotRunning wait for this change and are woken by the
                // notification.
                m_running = nullptr;
                m_idle.notify_all();
                continue;
            }
            m_idle.notify_all();
            // With no timer left there is no deadline to watch, and InsertTimer, QueueDpc or the
            // destructor wakes the worker.
            if (next == ~0ull)
                m_wake.wait(lock);
            else
                m_wake.wait_for(lock, Slice(next > now ? next - now : 0));
        }
    }

    std::condition_variable_any m_wake;
    std::thread m_thread;
    bool m_stop TEVOK_GUARDED_BY(g_dispatcherLock) = false;
    std::vector<KTIMER*> m_timers TEVOK_GUARDED_BY(g_dispatcherLock);
    std::deque<KDPC*> m_dpcs TEVOK_GUARDED_BY(g_dispatcherLock);
    KDPC* m_running TEVOK_GUARDED_BY(g_dispatcherLock) = nullptr;
    std::condition_variable_any m_idle;
};

// The first call creates the service and starts its thread.
DpcService& Dpcs()
{
    static DpcService service;
    return service;
}

// Common core of the waits on objects in driver memory. Each round looks for a result left by a
// signaller, then at the objects, then at the deadline, and blocks if none of them ends the wait.
NTSTATUS WaitCore(ULONG count, DISPATCHER_HEADER** objects, bool waitAll, PLARGE_INTEGER timeout)
{
    WaitContext& ctx = ThisThreadWait();
    const bool infinite = timeout == nullptr;
    // Fixed once at the start, so repeated slices and wake-ups do not lengthen the time-out.
    const ULONGLONG deadline = infinite ? ~0ull : DeadlineMs(timeout->QuadPart);
    KWAIT_BLOCK blocks[MAXIMUM_WAIT_OBJECTS_KERNEL];
    CvLock lock(g_dispatcherLock);
    ctx.satisfied = -1;
    ctx.waitAll = waitAll;
    bool linked = false;
    auto unlinkAll = [&]() TEVOK_REQUIRES(g_dispatcherLock) {
        if (linked)
            for (ULONG i = 0; i < count; ++i)
                Unlink(&blocks[i]);
        linked = false;
    };
    for (;;) {
        // Must come before the other checks: the signaller has already consumed the object for
        // this thread, and reporting a time-out or taking another object would lose that signal.
        if (ctx.satisfied >= 0) {
            unlinkAll();
            return STATUS_WAIT_0 + ctx.satisfied;
        }
        // Nothing is taken until all objects are signalled at the same moment, so a wait that
        // times out leaves every object untouched.
        if (waitAll) {
            bool all = true;
            for (ULONG i = 0; i < count && all; ++i)
                all = objects[i]->SignalState > 0;
            if (all) {
                for (ULONG i = 0; i < count; ++i)
                    Take(objects[i]);
                unlinkAll();
                return STATUS_WAIT_0;
            }
        } else {
            // The lowest index wins when several objects are signalled, and only that object is
            // consumed.
            for (ULONG i = 0; i < count; ++i) {
                if (objects[i]->SignalState > 0) {
                    Take(objects[i]);
                    unlinkAll();
                    return STATUS_WAIT_0 + NTSTATUS(i);
                }
            }
        }
        const ULONGLONG now = NowMs();
        // Checked after the objects, so a zero time-out works as a poll: a signalled object is
        // still taken, otherwise STATUS_TIMEOUT comes back without blocking.
        if (!infinite && now >= deadline) {
            unlinkAll();
            return STATUS_TIMEOUT;
        }
        // The blocks are linked once and stay linked across slices. The lock has been held since
        // the objects were checked, so no signal can slip in between the check and the linking.
        if (!linked) {
            for (ULONG i = 0; i < count; ++i) {
                blocks[i] = {&ctx, objects[i], objects[i]->WaitListHead, i};
                objects[i]->WaitListHead = &blocks[i];
            }
            linked = true;
        }
        if (infinite)
            ctx.wake.wait(lock);
        else
            ctx.wake.wait_for(lock, Slice(deadline - now));
    }
}

} // namespace

ULONGLONG NowMs() { return GetTickCount64(); }

ULONGLONG DeadlineMs(LONGLONG dueTime)
{
    const std::shared_ptr<win::Clock> clock = win::CurrentClock();
    if (dueTime < 0) {
        // Adding 1 before negating avoids overflow for the most negative value, which has no
        // positive counterpart in a LONGLONG.
        const ULONGLONG hundredNs = ULONGLONG(-(dueTime + 1)) + 1;
        // Rounds up so that a wait never ends early: -15000 is 1.5 ms, and (15000 + 9999) / 10000
        // gives 2 ms.
        return clock->NowMs() + (hundredNs + 9999) / 10000;
    }
    if (dueTime == 0)
        return clock->NowMs();
    // An absolute system time. The distance between the clock's wall time and its tick count does
    // not change when a manual clock moves, so the conversion does not race with a test's Advance.
    // Read again when the clock moved in between (a fast clock may always move: then the last).
    LONGLONG offset = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The two readings belong together only if the tick count did not move between them, hence
        // the second look at it before the offset is accepted.
        const ULONGLONG before = clock->NowMs();
        offset = clock->UnixMs() - LONGLONG(before);
        if (clock->NowMs() == before)
            break;
    }
    // Rounds up to milliseconds and moves the epoch from 1601 to 1970: 116444736000015000 becomes
    // 11644473600002 and then 2 ms of Unix time.
    const LONGLONG dueUnixMs = (dueTime + 9999) / 10000 - 11644473600000LL;
    // A time before the clock's tick zero would be negative and wrap to a huge deadline; 0 makes
    // it already due.
    return dueUnixMs > offset ? ULONGLONG(dueUnixMs - offset) : 0;
}

// Gives the remaining time, or 0 when it has passed. nowMs must come from the same clock, or the
// difference means nothing.
ULONGLONG DueTimeToMs(LONGLONG dueTime, ULONGLONG nowMs)
{
    const ULONGLONG deadline = DeadlineMs(dueTime);
    return deadline > nowMs ? deadline - nowMs : 0;
}

} // namespace kernel::detail

using namespace kernel::detail;

extern "C" {

// ---- Spin locks ---------------------------------------------------------------------------
void KeInitializeSpinLock(PKSPIN_LOCK lock) { __atomic_store_n(lock, 0, __ATOMIC_RELEASE); }

// The exchange takes the lock. While it is held, waiters just read and yield, which avoids
// constant writes to the shared variable. The lock is not recursive: a thread that takes it twice
// spins forever.
void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock)
{
    while (__atomic_exchange_n(lock, 1, __ATOMIC_ACQUIRE) != 0) {
        while (__atomic_load_n(lock, __ATOMIC_RELAXED) != 0)
            std::this_thread::yield();
    }
}

// Release order makes the writes done under the lock visible to the next thread that acquires it.
void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock) { __atomic_store_n(lock, 0, __ATOMIC_RELEASE); }

void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql)
{
    // The old level is stored after the lock is taken, so oldIrql may be a location that this same
    // lock protects.
    KeAcquireSpinLockAtDpcLevel(lock);
    *oldIrql = t_irql;
    t_irql = DISPATCH_LEVEL;
}

void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql)
{
    t_irql = newIrql;
    KeReleaseSpinLockFromDpcLevel(lock);
}

KIRQL KeGetCurrentIrql() { return t_irql; }

// ---- Events -------------------------------------------------------------------------------
void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state)
{
    event->Header.Type = type == SynchronizationEvent ? kTypeSynchronizationEvent : kTypeNotificationEvent;
    event->Header.SignalState = state ? 1 : 0;
    event->Header.WaitListHead = nullptr;
    // A null HostObject marks an event that lives in driver memory. Set, clear, pulse and wait
    // look at this field to choose between the dispatcher lock and a platform event.
    event->HostObject = nullptr;
}

} // extern "C"

namespace kernel::detail {
// Events the host made (named events, referenced client events) forward to platform/win events.
LONG BackedSet(PRKEVENT event);
void BackedClear(PRKEVENT event);
LONG BackedPulse(PRKEVENT event);
NTSTATUS BackedWait(PRKEVENT event, PLARGE_INTEGER timeout);
} // namespace kernel::detail

extern "C" {

LONG KeSetEvent(PRKEVENT event, KPRIORITY, BOOLEAN)
{
    if (event->HostObject)
        return BackedSet(event);
    win::LockGuard lock(g_dispatcherLock);
    // Read before SignalWaiters runs, which may consume the signal and set the state back to 0.
    const LONG previous = event->Header.SignalState;
    event->Header.SignalState = 1;
    SignalWaiters(&event->Header);
    return previous;
}

void KeClearEvent(PRKEVENT event)
{
    if (event->HostObject) {
        BackedClear(event);
        return;
    }
    win::LockGuard lock(g_dispatcherLock);
    event->Header.SignalState = 0;
}

LONG KeResetEvent(PRKEVENT event)
{
    if (event->HostObject) {
        BackedClear(event);
        return 0;
    }
    win::LockGuard lock(g_dispatcherLock);
    const LONG previous = event->Header.SignalState;
    event->Header.SignalState = 0;
    return previous;
}

LONG KePulseEvent(PRKEVENT event, KPRIORITY, BOOLEAN)
{
    if (event->HostObject)
        return BackedPulse(event);
    win::LockGuard lock(g_dispatcherLock);
    const LONG previous = event->Header.SignalState;
    event->Header.SignalState = 1;
    // Blocked wait-any waiters are marked as satisfied here, so they return successfully although
    // the state is cleared before they run.
    SignalWaiters(&event->Header);
    event->Header.SignalState = 0;
    return previous;
}

LONG KeReadStateEvent(PRKEVENT event)
{
    win::LockGuard lock(g_dispatcherLock);
    return event->Header.SignalState;
}

// ---- Waits --------------------------------------------------------------------------------
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER timeout)
{
    auto* header = static_cast<DISPATCHER_HEADER*>(object);
    // The type is checked before the cast because timers and threads also begin with a
    // DISPATCHER_HEADER but are not events and have no HostObject to read.
    if ((header->Type == kTypeNotificationEvent || header->Type == kTypeSynchronizationEvent) &&
        static_cast<PKEVENT>(object)->HostObject)
        return BackedWait(static_cast<PKEVENT>(object), timeout);
    return WaitCore(1, &header, false, timeout);
}

NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID objects[], WAIT_TYPE waitType, KWAIT_REASON, KPROCESSOR_MODE,
                                  BOOLEAN, PLARGE_INTEGER timeout, KWAIT_BLOCK*)
{
    // The limit also protects the fixed arrays here and in WaitCore, which hold
    // MAXIMUM_WAIT_OBJECTS_KERNEL entries.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS_KERNEL)
        return STATUS_INVALID_PARAMETER;
    DISPATCHER_HEADER* headers[MAXIMUM_WAIT_OBJECTS_KERNEL];
    for (ULONG i = 0; i < count; ++i) {
        headers[i] = static_cast<DISPATCHER_HEADER*>(objects[i]);
        const bool isEvent =
            headers[i]->Type == kTypeNotificationEvent || headers[i]->Type == kTypeSynchronizationEvent;
        if (isEvent && static_cast<PKEVENT>(objects[i])->HostObject)
            return STATUS_INVALID_PARAMETER; // host events are waited on one at a time
    }
    return WaitCore(count, headers, waitType == WaitAll, timeout);
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER interval)
{
    // Nothing else can reach this local event, so the wait ends by its time-out alone. A null
    // interval would mean no time-out and thus no return.
    KEVENT never;
    KeInitializeEvent(&never, NotificationEvent, FALSE);
    DISPATCHER_HEADER* header = &never.Header;
    WaitCore(1, &header, false, interval);
    return STATUS_SUCCESS;
}

void KeQuerySystemTime(PLARGE_INTEGER time)
{
    // 100-ns units since 1601: the Unix epoch is 11644473600 seconds later.
    time->QuadPart = (win::CurrentClock()->UnixMs() + 11644473600000LL) * 10000LL;
}

ULONGLONG KeQueryInterruptTime() { return NowMs() * 10000ull; }

// ---- DPCs and timers ----------------------------------------------------------------------
void KeInitializeDpc(PKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context)
{
    dpc->DeferredRoutine = routine;
    dpc->DeferredContext = context;
    dpc->SystemArgument1 = nullptr;
    dpc->SystemArgument2 = nullptr;
    dpc->Inserted = 0;
    // Remembers the device that is current at initialisation. The worker makes it current again
    // around the routine, since it has no device of its own.
    dpc->HostDevice = CurrentDevice();
}

BOOLEAN KeInsertQueueDpc(PKDPC dpc, PVOID argument1, PVOID argument2)
{
    DpcService& service = Dpcs();
    win::LockGuard lock(g_dispatcherLock);
    // Checked before the arguments are stored, so a DPC that is already queued keeps those of its
    // first request.
    if (dpc->Inserted)
        return FALSE;
    dpc->SystemArgument1 = argument1;
    dpc->SystemArgument2 = argument2;
    return service.QueueDpc(dpc) ? TRUE : FALSE;
}

BOOLEAN KeRemoveQueueDpc(PKDPC dpc)
{
    DpcService& service = Dpcs();
    win::LockGuard lock(g_dispatcherLock);
    return service.RemoveDpc(dpc) ? TRUE : FALSE;
}

void KeFlushQueuedDpcs() { Dpcs().Flush(); }

void KeInitializeTimer(PKTIMER timer) { KeInitializeTimerEx(timer, NotificationTimer); }

void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type)
{
    timer->Header.Type = type == SynchronizationTimer ? kTypeSynchronizationTimer : kTypeNotificationTimer;
    timer->Header.SignalState = 0;
    timer->Header.WaitListHead = nullptr;
    timer->DueTimeMs = 0;
    timer->Period = 0;
    timer->Dpc = nullptr;
    timer->Inserted = 0;
}

BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG periodMs, PKDPC dpc)
{
    DpcService& service = Dpcs();
    const ULONGLONG due = DeadlineMs(dueTime.QuadPart);
    win::LockGuard lock(g_dispatcherLock);
    // Setting an active timer again replaces its old due time, and the result tells the caller
    // that it was still pending. A DPC queued by an earlier expiry stays in the queue.
    const BOOLEAN was = service.RemoveTimer(timer) ? TRUE : FALSE;
    timer->Header.SignalState = 0;
    timer->DueTimeMs = due;
    timer->Period = periodMs;
    timer->Dpc = dpc;
    timer->Inserted = 1;
    service.InsertTimer(timer);
    return was;
}

BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc) { return KeSetTimerEx(timer, dueTime, 0, dpc); }

BOOLEAN KeCancelTimer(PKTIMER timer)
{
    DpcService& service = Dpcs();
    win::LockGuard lock(g_dispatcherLock);
    // Stops further expiries but leaves the signal state alone, and a DPC that is already queued
    // still runs. QuiesceTimer handles that case too.
    timer->Inserted = 0;
    return service.RemoveTimer(timer) ? TRUE : FALSE;
}

BOOLEAN KeReadStateTimer(PKTIMER timer)
{
    win::LockGuard lock(g_dispatcherLock);
    return timer->Header.SignalState > 0 ? TRUE : FALSE;
}

} // extern "C"

namespace kernel::detail {

// Thread objects: signalled when the thread ends.
void SignalThreadEnded(PKTHREAD thread)
{
    win::LockGuard lock(g_dispatcherLock);
    // A thread object is not a synchronization type, so it stays signalled and later waits on the
    // ended thread succeed at once.
    thread->Header.SignalState = 1;
    SignalWaiters(&thread->Header);
}

void InitializeThreadHeader(PKTHREAD thread)
{
    thread->Header.Type = kTypeThread;
    thread->Header.SignalState = 0;
    thread->Header.WaitListHead = nullptr;
    thread->Priority = 8;
}

// A timer's DPC is gone from the queue and not running when this returns (for objects about to
// be freed); on the DPC thread itself only the queue is cleaned.
void QuiesceTimer(PKTIMER timer, PKDPC dpc)
{
    DpcService& service = Dpcs();
    {
        // Both removals share one hold of the lock, so the timer cannot expire between them and
        // queue its DPC again.
        win::LockGuard lock(g_dispatcherLock);
        timer->Inserted = 0;
        service.RemoveTimer(timer);
        service.RemoveDpc(dpc);
    }
    // Called after the lock is released, because it takes the lock itself and the running routine
    // may need it to finish.
    service.WaitNotRunning(dpc);
}

} // namespace kernel::detail

namespace kernel::detail {

// Counts wait blocks, so a thread waiting on several objects is counted at each of them. The
// number may be out of date as soon as the lock is released.
std::size_t WaiterCount(PVOID object)
{
    win::LockGuard lock(g_dispatcherLock);
    std::size_t n = 0;
    for (KWAIT_BLOCK* b = static_cast<DISPATCHER_HEADER*>(object)->WaitListHead; b; b = b->next)
        ++n;
    return n;
}

} // namespace kernel::detail
