// Internal: the wait core. One process-wide lock guards the state of every waitable object, the
// per-thread message queues and the window table, so that a wait can look at objects and the queue
// together and no wake-up is lost between a check and the block that follows it.
#pragma once

#include "Handles.h"
#include "win/Messages.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace win::detail {

std::mutex& CoreMutex();

struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<void()> call; // RunOnWindowThread: run this instead of the procedure
    bool notifyOnly = false; // SendNotifyMessage: nobody waits for the result
    std::shared_ptr<ThreadState> sender; // woken when done
    LRESULT result = 0;
    bool done = false;
    bool served = false; // false when the owner went away before handling it
};

struct TimerRecord {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    std::uint64_t due = 0;
    std::uint64_t seq = 0;
};

class KMutex;

struct ThreadState {
    DWORD tid = 0;
    bool alive = true;
    std::condition_variable cv;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<TimerRecord> timers;
    bool quitPosted = false;
    int quitCode = 0;
    int inSend = 0;
    DWORD lastMessageTime = 0;
    QueueWakeHook wakeHook;
    std::set<KMutex*> ownedMutexes;
};

// The calling thread's state (made on first use; a thread unknown to the layer gets one too).
ThreadState& CurrentThread();
std::shared_ptr<ThreadState> CurrentThreadShared();
// A registered state with its id, for a thread about to start; the new thread adopts it.
std::shared_ptr<ThreadState> NewThreadState();
void AdoptThreadState(std::shared_ptr<ThreadState> state);
std::shared_ptr<ThreadState> FindThread(DWORD tid);
std::vector<std::shared_ptr<ThreadState>> AllThreads();

struct Waiter {
    ThreadState* thread = nullptr;
    std::vector<const KObject*> pulsedBy;
};

// Base of waitable objects: keeps the waiters registered on it, for pulses and wake-ups.
class KWaitable : public KObject {
public:
    bool IsWaitable() const override { return true; }
    std::vector<Waiter*> waiters;
    // Under the core lock: wakes the threads waiting on this object.
    void WakeWaiters();
};

// Outcome of the message side of a wait.
enum class QueueCheck { None, Input };

struct WaitRequest {
    const HANDLE* handles = nullptr;
    DWORD count = 0;
    bool waitAll = false;
    DWORD timeoutMs = INFINITE;
    DWORD wakeMask = 0; // non-zero: also return WAIT_OBJECT_0 + count when the queue holds input
    bool serveSent = false; // serve messages sent by other threads while waiting
};
DWORD WaitCore(const WaitRequest& request);

// The wake-mask bit (QS_KEY, QS_MOUSEMOVE, QS_MOUSEBUTTON, QS_PAINT, QS_HOTKEY or QS_POSTMESSAGE) of a
// queued message.
DWORD QueueStatusOf(UINT message);
// Under the core lock: does the thread's queue hold input of the mask (posted messages, quit,
// due timers)?
bool QueueHasInput(ThreadState& ts, DWORD wakeMask, std::uint64_t now);
// Under the core lock: the earliest due time of the thread's timers (UINT64_MAX when none).
std::uint64_t NextTimerDue(const ThreadState& ts);
// Takes one sent message of the thread and handles it; the lock is released around the call.
bool ServeOneSent(ThreadState& ts, std::unique_lock<std::mutex>& lock);
// Called at thread end (once; later calls do nothing): wakes senders, abandons the thread's
// mutexes, destroys its windows and timers.
void ThreadEnded(ThreadState& ts);
// Under the core lock: marks the mutexes the thread still owns abandoned.
void AbandonMutexes(ThreadState& ts);

// Number of threads waiting on the object now (lets tests know a waiter is really blocked).
std::size_t WaiterCount(HANDLE h);

// The name table of named kernel objects.
std::string NormalizeObjectName(const char* name);
std::shared_ptr<KObject> FindNamedObject(const std::string& name);
// Finds the object of that name or makes it with `make` (which may return nullptr on failure), as
// one step so that two threads creating one name share one object.
std::shared_ptr<KObject> FindOrCreateNamedObject(const std::string& name,
                                                 const std::function<std::shared_ptr<KObject>()>& make, bool& existed);

} // namespace win::detail
