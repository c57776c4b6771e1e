/*
 * Holds what the kernel objects share: the core lock, the registry of thread states, the table of
 * named objects and WaitCore, the blocking loop that Sleep also uses. A wait resolves its handles,
 * enters a Waiter in each object's list and then, under the core lock, tests, acquires or blocks
 * on its own thread's condition variable. WakeWaiters and WakeAllWaiters notify that variable, and
 * the woken thread tests everything again. When both are needed, the core lock is taken before the
 * registry's mutex. A thread gets its state on first use, or by adoption, and loses it when it
 * ends.
 */
#include "Core.h"

#include "win/Clock.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <map>
#include <unordered_map>

namespace win::detail {

namespace {

struct ThreadRegistry {
    std::mutex mutex; // taken after the core lock when both are needed
    std::unordered_map<DWORD, std::shared_ptr<ThreadState>> threads;
};

ThreadRegistry& Registry()
{
    static auto* registry = new ThreadRegistry; // outlives thread-local destructors at exit
    return *registry;
}

// Starts at 1, so the first thread does not get id 0. These ids are the layer's own, not those of
// the operating system.
std::atomic<DWORD> g_nextTid{1};

struct ThreadHolder {
    std::shared_ptr<ThreadState> state;
    // Runs as the thread exits. ThreadEnded comes first, while FindThread can still find the
    // state, and without the registry's mutex held.
    ~ThreadHolder()
    {
        if (!state)
            return;
        ThreadEnded(*state);
        std::lock_guard lock(Registry().mutex);
        Registry().threads.erase(state->tid);
    }
};
thread_local ThreadHolder t_holder;

struct NameTable {
    std::mutex mutex;
    // Weak, so a name does not keep its object alive; an expired entry stays until the name is
    // looked up again.
    std::map<std::string, std::weak_ptr<KObject>> objects;
};
NameTable& Names()
{
    static auto* names = new NameTable;
    return *names;
}

} // namespace

std::mutex& CoreMutex()
{
    // Never destroyed, so threads still running at exit can lock it.
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<ThreadState> NewThreadState()
{
    auto ts = std::make_shared<ThreadState>();
    ts->tid = g_nextTid++;
    std::lock_guard lock(Registry().mutex);
    Registry().threads.emplace(ts->tid, ts);
    return ts;
}

// Call this before the new thread first asks for its state. Otherwise CurrentThreadShared has
// already registered another one, which would be replaced here without ThreadEnded being called
// for it.
void AdoptThreadState(std::shared_ptr<ThreadState> state) { t_holder.state = std::move(state); }

std::shared_ptr<ThreadState> CurrentThreadShared()
{
    if (!t_holder.state)
        t_holder.state = NewThreadState();
    return t_holder.state;
}

ThreadState& CurrentThread() { return *CurrentThreadShared(); }

std::shared_ptr<ThreadState> FindThread(DWORD tid)
{
    std::lock_guard lock(Registry().mutex);
    auto it = Registry().threads.find(tid);
    return it == Registry().threads.end() ? nullptr : it->second;
}

// Returns a snapshot, so the caller can loop over it without the registry's mutex, and the states
// stay alive meanwhile.
std::vector<std::shared_ptr<ThreadState>> AllThreads()
{
    std::lock_guard lock(Registry().mutex);
    std::vector<std::shared_ptr<ThreadState>> all;
    all.reserve(Registry().threads.size());
    for (auto& [tid, ts] : Registry().threads)
        all.push_back(ts);
    return all;
}

// The caller must hold the core lock, under which WaitCore changes the list. Waking a thread
// promises it nothing: it tests its objects again.
void KWaitable::WakeWaiters()
{
    for (Waiter* w : waiters)
        w->thread->cv.notify_all();
}

namespace {

bool SignaledFor(const KObject& obj, const ThreadState& ts, const Waiter& w)
{
    // A pulse leaves the object non-signalled, so it is noted in the waiter and counts as a signal
    // for that wait alone.
    return obj.IsSignaled(ts) || std::find(w.pulsedBy.begin(), w.pulsedBy.end(), &obj) != w.pulsedBy.end();
}

DWORD AcquireFor(KObject& obj, ThreadState& ts, Waiter& w)
{
    auto it = std::find(w.pulsedBy.begin(), w.pulsedBy.end(), &obj);
    // A noted pulse is used up without Acquire, as the object itself has nothing to take. If the
    // object is signalled in its own right, it is acquired normally and the pulse stays noted.
    if (it != w.pulsedBy.end() && !obj.IsSignaled(ts)) {
        w.pulsedBy.erase(it);
        return WAIT_OBJECT_0;
    }
    return obj.Acquire(ts);
}

} // namespace

DWORD WaitCore(const WaitRequest& request)
{
    if (request.count > MAXIMUM_WAIT_OBJECTS || (request.count > 0 && !request.handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<KWaitable>> objects;
    objects.reserve(request.count);
    for (DWORD i = 0; i < request.count; ++i) {
        // The shared pointers keep the objects alive even if their handles are closed during the
        // wait. No waiter is registered yet, so a bad handle can return directly.
        auto obj = std::dynamic_pointer_cast<KWaitable>(LookupHandle(request.handles[i]));
        if (!obj) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(obj));
    }

    auto self = CurrentThreadShared();
    ThreadState& ts = *self;
    // Lives on this stack while the objects hold pointers to it, so the loop must be left only by
    // break, which leads to the removal below.
    Waiter waiter{&ts, {}};
    std::unique_lock lock(CoreMutex());
    for (auto& obj : objects)
        obj->waiters.push_back(&waiter);

    const std::uint64_t start = CurrentClock()->NowMs();
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        // After serving one sent message the pass starts over, since the state of objects, queue
        // and clock may have changed.
        if (request.serveSent && ServeOneSent(ts, lock))
            continue;

        bool done = false;
        if (!request.waitAll) {
            // The lowest signalled index wins. An abandoned object at index 2 gives 128 + 2 = 130.
            for (DWORD i = 0; i < request.count && !done; ++i) {
                if (SignaledFor(*objects[i], ts, waiter)) {
                    result = AcquireFor(*objects[i], ts, waiter) + i;
                    done = true;
                }
            }
        } else if (request.count > 0) {
            // Nothing is acquired until every object is signalled, so a wait for all never holds
            // some of them while blocking for the rest.
            const bool all =
                std::all_of(objects.begin(), objects.end(), [&](const auto& o) { return SignaledFor(*o, ts, waiter); });
            if (all) {
                result = WAIT_OBJECT_0;
                for (DWORD i = 0; i < request.count; ++i) {
                    const DWORD r = AcquireFor(*objects[i], ts, waiter);
                    // Only the first abandoned object is reported, though the others are acquired
                    // as well.
                    if (r == WAIT_ABANDONED_0 && result == WAIT_OBJECT_0)
                        result = WAIT_ABANDONED_0 + i;
                }
                done = true;
            }
        }
        auto clock = CurrentClock();
        const std::uint64_t now = clock->NowMs();
        // Handles take precedence over queue input, which is reported as the index after the last
        // handle: 3 when there are 3 handles.
        if (!done && request.wakeMask && QueueHasInput(ts, request.wakeMask, now)) {
            result = WAIT_OBJECT_0 + request.count;
            done = true;
        }
        // Tested last, so a timeout of 0 still checks the objects and the queue once.
        if (!done && request.timeoutMs != INFINITE && now - start >= request.timeoutMs) {
            result = WAIT_TIMEOUT;
            done = true;
        }
        if (done) {
            for (auto& obj : objects)
                obj->ReleaseProbe();
            break;
        }
        for (auto& obj : objects)
            obj->ReleaseProbe();

        // Block until woken, the deadline, the next timer or the next poll of an outside lock.
        std::uint64_t virtualWait = UINT64_MAX;
        if (request.timeoutMs != INFINITE)
            virtualWait = request.timeoutMs - (now - start);
        // A timer may end the block early. One already due gives a wait of 0, so the loop runs
        // again at once.
        if (request.wakeMask & QS_TIMER) {
            const std::uint64_t due = NextTimerDue(ts);
            if (due != UINT64_MAX)
                virtualWait = std::min(virtualWait, due > now ? due - now : 0);
        }
        std::optional<std::chrono::nanoseconds> realWait;
        if (virtualWait != UINT64_MAX)
            realWait = clock->RealWaitFor(virtualWait);
        for (auto& obj : objects) {
            // The poll interval is real time and is not scaled by the clock; the shorter limit
            // counts.
            if (const unsigned poll = obj->PollIntervalMs()) {
                const std::chrono::nanoseconds p = std::chrono::milliseconds(poll);
                realWait = realWait ? std::min(*realWait, p) : p;
            }
        }
        if (realWait)
            ts.cv.wait_for(lock, *realWait);
        else
            ts.cv.wait(lock);
    }
    // Still under the core lock. An object listed twice holds the waiter twice, and remove takes
    // out both entries.
    for (auto& obj : objects) {
        auto& ws = obj->waiters;
        ws.erase(std::remove(ws.begin(), ws.end(), &waiter), ws.end());
    }
    return result;
}

std::size_t WaiterCount(HANDLE h)
{
    auto obj = std::dynamic_pointer_cast<KWaitable>(LookupHandle(h));
    if (!obj)
        return 0;
    std::lock_guard lock(CoreMutex());
    return obj->waiters.size();
}

std::string NormalizeObjectName(const char* name)
{
    std::string n = name ? name : "";
    // Strips one prefix at most: "Global\x" becomes "x", but "Global\Local\x" becomes "Local\x". A
    // null name becomes an empty one.
    for (const char* prefix : {"Global\\", "Local\\"}) {
        const std::size_t len = std::char_traits<char>::length(prefix);
        if (n.size() >= len && n.compare(0, len, prefix) == 0) {
            n.erase(0, len);
            break;
        }
    }
    return n;
}

std::shared_ptr<KObject> FindNamedObject(const std::string& name)
{
    auto& names = Names();
    std::lock_guard lock(names.mutex);
    auto it = names.objects.find(name);
    if (it == names.objects.end())
        return nullptr;
    auto obj = it->second.lock();
    if (!obj)
        names.objects.erase(it);
    return obj;
}

// Search and creation share one lock, so two threads cannot both create the same name. For that
// reason `make` must not look up names itself. An existing object may be of another kind than
// `make` builds, which the caller has to check.
std::shared_ptr<KObject> FindOrCreateNamedObject(const std::string& name,
                                                 const std::function<std::shared_ptr<KObject>()>& make, bool& existed)
{
    auto& names = Names();
    std::lock_guard lock(names.mutex);
    if (auto it = names.objects.find(name); it != names.objects.end()) {
        if (auto obj = it->second.lock()) {
            existed = true;
            return obj;
        }
    }
    existed = false;
    auto obj = make();
    // A null result is not stored. The caller sees it as null with `existed` false, and a later
    // call can try again.
    if (obj)
        names.objects[name] = obj;
    return obj;
}

} // namespace win::detail
