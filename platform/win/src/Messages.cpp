#include "win/Messages.h"

#include "Core.h"
#include "win/Clock.h"
#include "win/Sync.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <map>
#include <unistd.h>
#include <unordered_map>
#include <utility>

using win::QueueWakeHook;

using namespace win::detail;

namespace {

struct WindowRecord {
    HWND hwnd = nullptr;
    std::weak_ptr<ThreadState> owner;
    DWORD ownerTid = 0;
    WNDPROC proc = nullptr;
    std::string className;
    std::string text;
    HWND parent = nullptr;
    LONG style = 0;
    LONG exStyle = 0;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    std::map<std::string, HANDLE> props;
};

struct ClassRecord {
    WNDCLASS wc{};
    std::string name;
};

// Both tables are guarded by the core lock.
std::unordered_map<std::uintptr_t, std::shared_ptr<WindowRecord>>& Windows()
{
    static auto* windows = new std::unordered_map<std::uintptr_t, std::shared_ptr<WindowRecord>>;
    return *windows;
}

std::map<std::string, ClassRecord>& Classes()
{
    static auto* classes = new std::map<std::string, ClassRecord>;
    return *classes;
}

std::uintptr_t g_nextWindow = 0x10000;
std::atomic<UINT_PTR> g_nextThreadTimer{0x7F00};
std::uint64_t g_timerSeq = 0;
constexpr UINT kUserTimerMinimum = 10;

std::string Lower(const char* s)
{
    std::string out = s ? s : "";
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::uintptr_t Key(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

// Under the core lock.
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd)
{
    auto it = Windows().find(Key(hwnd));
    return it == Windows().end() ? nullptr : it->second;
}

std::shared_ptr<WindowRecord> LockedFind(HWND hwnd)
{
    std::lock_guard lock(CoreMutex());
    return FindWindowRecord(hwnd);
}

void CallHook(const QueueWakeHook& hook)
{
    if (hook)
        hook();
}

bool Matches(const MSG& m, HWND filter, UINT min, UINT max)
{
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (m.hwnd)
            return false;
    } else if (filter && m.hwnd != filter) {
        return false;
    }
    if (min == 0 && max == 0)
        return true;
    return m.message >= min && m.message <= max;
}

LRESULT CallProc(const std::shared_ptr<WindowRecord>& rec, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc;
    {
        std::lock_guard lock(CoreMutex());
        proc = rec->proc;
    }
    return proc ? proc(rec->hwnd, msg, wParam, lParam) : DefWindowProc(rec->hwnd, msg, wParam, lParam);
}

// Queues a sent message to `target` and waits for it, serving the messages sent to the caller.
// Returns false on time-out or when the target thread went away.
bool SendAndWait(const std::shared_ptr<ThreadState>& target, const std::shared_ptr<SentMessage>& sm, DWORD timeoutMs)
{
    auto self = CurrentThreadShared();
    sm->sender = self;
    QueueWakeHook hook;
    std::unique_lock lock(CoreMutex());
    if (!target->alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    target->sent.push_back(sm);
    target->cv.notify_all();
    hook = target->wakeHook;
    lock.unlock();
    CallHook(hook);
    lock.lock();
    const std::uint64_t start = win::CurrentClock()->NowMs();
    while (!sm->done) {
        if (ServeOneSent(*self, lock))
            continue;
        if (timeoutMs == INFINITE) {
            self->cv.wait(lock);
            continue;
        }
        auto clock = win::CurrentClock();
        const std::uint64_t elapsed = clock->NowMs() - start;
        if (elapsed >= timeoutMs) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        if (auto real = clock->RealWaitFor(timeoutMs - elapsed))
            self->cv.wait_for(lock, *real);
        else
            self->cv.wait(lock);
    }
    return sm->served;
}

void DestroyWindowTree(HWND hwnd);

bool PeekCore(ThreadState& ts, std::unique_lock<std::mutex>& lock, MSG* msg, HWND filter, UINT min, UINT max,
              bool remove)
{
    while (ServeOneSent(ts, lock)) { }
    for (auto it = ts.posted.begin(); it != ts.posted.end(); ++it) {
        if (Matches(*it, filter, min, max)) {
            *msg = *it;
            if (remove)
                ts.posted.erase(it);
            ts.lastMessageTime = msg->time;
            return true;
        }
    }
    if (ts.quitPosted) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(ts.quitCode), 0, 0, {0, 0}};
        if (remove)
            ts.quitPosted = false;
        return true;
    }
    const std::uint64_t now = win::CurrentClock()->NowMs();
    TimerRecord* best = nullptr;
    for (auto& t : ts.timers) {
        if (t.due > now)
            continue;
        MSG probe{t.hwnd, WM_TIMER, t.id, 0, 0, {0, 0}};
        if (!Matches(probe, filter, min, max))
            continue;
        if (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq))
            best = &t;
    }
    if (best) {
        *msg =
            MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), {0, 0}};
        if (remove)
            best->due = now + best->elapse;
        ts.lastMessageTime = msg->time;
        return true;
    }
    return false;
}

} // namespace

namespace win::detail {

// The wake-mask bit a queued message answers to.
DWORD QueueStatusOf(UINT message)
{
    if (message >= 0x0100 && message <= 0x0109) // key messages
        return QS_KEY;
    if (message == 0x0200 || message == 0x00A0) // mouse moves, client and frame
        return QS_MOUSEMOVE;
    if ((message > 0x0200 && message <= 0x020E) || (message > 0x00A0 && message <= 0x00AD))
        return QS_MOUSEBUTTON;
    if (message == 0x000F) // WM_PAINT
        return QS_PAINT;
    if (message == 0x0312) // WM_HOTKEY
        return QS_HOTKEY;
    return QS_POSTMESSAGE;
}

bool QueueHasInput(ThreadState& ts, DWORD wakeMask, std::uint64_t now)
{
    if ((wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && ts.quitPosted)
        return true;
    for (const MSG& m : ts.posted) {
        const DWORD status = QueueStatusOf(m.message);
        if ((wakeMask & status) || ((wakeMask & QS_ALLPOSTMESSAGE) && status == QS_POSTMESSAGE))
            return true;
    }
    if ((wakeMask & QS_SENDMESSAGE) && !ts.sent.empty())
        return true;
    if (wakeMask & QS_TIMER)
        return std::any_of(ts.timers.begin(), ts.timers.end(), [&](const TimerRecord& t) { return t.due <= now; });
    return false;
}

std::uint64_t NextTimerDue(const ThreadState& ts)
{
    std::uint64_t due = UINT64_MAX;
    for (const auto& t : ts.timers)
        due = std::min(due, t.due);
    return due;
}

bool ServeOneSent(ThreadState& ts, std::unique_lock<std::mutex>& lock)
{
    if (ts.sent.empty())
        return false;
    auto sm = ts.sent.front();
    ts.sent.pop_front();
    auto rec = sm->call ? nullptr : FindWindowRecord(sm->hwnd);
    const bool runnable = sm->call || rec;
    ++ts.inSend;
    lock.unlock();
    LRESULT result = 0;
    if (sm->call)
        sm->call();
    else if (rec)
        result = CallProc(rec, sm->msg, sm->wParam, sm->lParam);
    lock.lock();
    --ts.inSend;
    sm->result = result;
    sm->served = runnable;
    sm->done = true;
    if (sm->sender)
        sm->sender->cv.notify_all();
    return true;
}

void ThreadEnded(ThreadState& ts)
{
    std::vector<std::shared_ptr<WindowRecord>> doomed;
    std::deque<std::shared_ptr<SentMessage>> unserved;
    {
        std::lock_guard lock(CoreMutex());
        if (!ts.alive)
            return;
        ts.alive = false;
        unserved.swap(ts.sent);
        for (auto& sm : unserved) {
            sm->done = true;
            if (sm->sender)
                sm->sender->cv.notify_all();
        }
        AbandonMutexes(ts);
        auto& windows = Windows();
        for (auto it = windows.begin(); it != windows.end();) {
            if (it->second->ownerTid == ts.tid) {
                doomed.push_back(std::move(it->second));
                it = windows.erase(it);
            } else {
                ++it;
            }
        }
        ts.timers.clear();
        ts.posted.clear();
        ts.wakeHook = nullptr;
    }
}

} // namespace win::detail

WORD RegisterClass(const WNDCLASS* wc)
{
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(CoreMutex());
    const std::string key = Lower(wc->lpszClassName);
    auto& classes = Classes();
    if (classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    ClassRecord& rec = classes[key];
    rec.wc = *wc;
    rec.name = wc->lpszClassName;
    rec.wc.lpszClassName = rec.name.c_str();
    rec.wc.lpszMenuName = nullptr;
    return static_cast<WORD>(0xC000 + classes.size());
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE)
{
    std::lock_guard lock(CoreMutex());
    if (Classes().erase(Lower(className)) == 0) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, WNDCLASS* wc)
{
    std::lock_guard lock(CoreMutex());
    auto it = Classes().find(Lower(className));
    if (it == Classes().end() || !wc) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    *wc = it->second.wc;
    return TRUE;
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, void* menu, HINSTANCE instance, LPVOID param)
{
    auto owner = CurrentThreadShared();
    auto rec = std::make_shared<WindowRecord>();
    {
        std::lock_guard lock(CoreMutex());
        auto it = Classes().find(Lower(className));
        if (it == Classes().end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        rec->hwnd = reinterpret_cast<HWND>(g_nextWindow);
        g_nextWindow += 4;
        rec->owner = owner;
        rec->ownerTid = owner->tid;
        rec->proc = it->second.wc.lpfnWndProc;
        rec->className = it->second.name;
        rec->text = windowName ? windowName : "";
        rec->parent = parent;
        rec->style = static_cast<LONG>(style);
        rec->exStyle = static_cast<LONG>(exStyle);
        rec->id = reinterpret_cast<LONG_PTR>(menu);
        rec->instance = instance;
        Windows().emplace(Key(rec->hwnd), rec);
    }
    CREATESTRUCT cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                    windowName, className, exStyle};
    if (!CallProc(rec, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        std::lock_guard lock(CoreMutex());
        Windows().erase(Key(rec->hwnd));
        return nullptr;
    }
    if (CallProc(rec, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(rec->hwnd);
        return nullptr;
    }
    return rec->hwnd;
}

namespace {

void DestroyWindowTree(HWND hwnd)
{
    auto rec = LockedFind(hwnd);
    if (!rec)
        return;
    CallProc(rec, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard lock(CoreMutex());
        for (auto& [key, w] : Windows())
            if (w->parent == hwnd)
                children.push_back(w->hwnd);
    }
    for (HWND child : children)
        DestroyWindowTree(child);
    CallProc(rec, WM_NCDESTROY, 0, 0);
    std::lock_guard lock(CoreMutex());
    Windows().erase(Key(hwnd));
    if (auto owner = rec->owner.lock()) {
        auto& timers = owner->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const TimerRecord& t) { return t.hwnd == hwnd; }),
                     timers.end());
        auto& posted = owner->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                     posted.end());
    }
}

} // namespace

BOOL DestroyWindow(HWND hwnd)
{
    auto rec = LockedFind(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (rec->ownerTid != GetCurrentThreadId()) {
        BOOL result = FALSE;
        win::RunOnWindowThread(hwnd, [&] { result = DestroyWindow(hwnd); });
        return result;
    }
    DestroyWindowTree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return LockedFind(hwnd) ? TRUE : FALSE; }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    auto rec = LockedFind(hwnd);
    if (!rec)
        return 0;
    if (processId)
        *processId = static_cast<DWORD>(::getpid());
    return rec->ownerTid;
}

HWND GetParent(HWND hwnd)
{
    auto rec = LockedFind(hwnd);
    return rec && rec->parent != HWND_MESSAGE ? rec->parent : nullptr;
}

HWND win::SetParentRecord(HWND hwnd, HWND parent)
{
    std::lock_guard lock(CoreMutex());
    auto rec = FindWindowRecord(hwnd);
    if (!rec || parent == hwnd)
        return nullptr;
    return std::exchange(rec->parent, parent);
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index)
{
    std::lock_guard lock(CoreMutex());
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(rec->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(rec->instance);
    case GWLP_ID: return rec->id;
    case GWL_STYLE: return rec->style;
    case GWL_EXSTYLE: return rec->exStyle;
    case GWLP_USERDATA: return rec->userData;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value)
{
    std::lock_guard lock(CoreMutex());
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(rec->proc);
        rec->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(rec->instance);
        rec->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_ID: old = std::exchange(rec->id, value); break;
    case GWL_STYLE: old = std::exchange(rec->style, static_cast<LONG>(value)); break;
    case GWL_EXSTYLE: old = std::exchange(rec->exStyle, static_cast<LONG>(value)); break;
    case GWLP_USERDATA: old = std::exchange(rec->userData, value); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    return old;
}

LONG GetWindowLong(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtr(hwnd, index)); }
LONG SetWindowLong(HWND hwnd, int index, LONG value) { return static_cast<LONG>(SetWindowLongPtr(hwnd, index, value)); }

int GetClassName(HWND hwnd, LPSTR buffer, int size)
{
    auto rec = LockedFind(hwnd);
    if (!rec || !buffer || size <= 0)
        return 0;
    const int n = std::min<int>(size - 1, static_cast<int>(rec->className.size()));
    std::copy_n(rec->className.data(), n, buffer);
    buffer[n] = '\0';
    return n;
}

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtr(hwnd, GWLP_ID)); }

BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data)
{
    std::lock_guard lock(CoreMutex());
    auto rec = FindWindowRecord(hwnd);
    if (!rec || !name)
        return FALSE;
    rec->props[Lower(name)] = data;
    return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCSTR name)
{
    std::lock_guard lock(CoreMutex());
    auto rec = FindWindowRecord(hwnd);
    if (!rec || !name)
        return nullptr;
    auto it = rec->props.find(Lower(name));
    return it == rec->props.end() ? nullptr : it->second;
}

HANDLE RemoveProp(HWND hwnd, LPCSTR name)
{
    std::lock_guard lock(CoreMutex());
    auto rec = FindWindowRecord(hwnd);
    if (!rec || !name)
        return nullptr;
    auto it = rec->props.find(Lower(name));
    if (it == rec->props.end())
        return nullptr;
    HANDLE h = it->second;
    rec->props.erase(it);
    return h;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    default: return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd)
        return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
    const DWORD now = GetTickCount();
    QueueWakeHook hook;
    {
        std::lock_guard lock(CoreMutex());
        auto rec = FindWindowRecord(hwnd);
        auto owner = rec ? rec->owner.lock() : nullptr;
        if (!owner || !owner->alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        owner->posted.push_back(MSG{hwnd, msg, wParam, lParam, now, {0, 0}});
        owner->cv.notify_all();
        hook = owner->wakeHook;
    }
    CallHook(hook);
    return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const DWORD now = GetTickCount();
    auto target = threadId == GetCurrentThreadId() ? CurrentThreadShared() : FindThread(threadId);
    QueueWakeHook hook;
    {
        std::lock_guard lock(CoreMutex());
        if (!target || !target->alive) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        target->posted.push_back(MSG{nullptr, msg, wParam, lParam, now, {0, 0}});
        target->cv.notify_all();
        hook = target->wakeHook;
    }
    CallHook(hook);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    ThreadState& ts = CurrentThread();
    QueueWakeHook hook;
    {
        std::lock_guard lock(CoreMutex());
        ts.quitPosted = true;
        ts.quitCode = exitCode;
        hook = ts.wakeHook;
    }
    CallHook(hook);
}

namespace {

std::shared_ptr<ThreadState> OwnerOf(const std::shared_ptr<WindowRecord>& rec)
{
    std::lock_guard lock(CoreMutex());
    return rec->owner.lock();
}

std::shared_ptr<SentMessage> MakeSent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->msg = msg;
    sm->wParam = wParam;
    sm->lParam = lParam;
    return sm;
}

} // namespace

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto rec = LockedFind(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (rec->ownerTid == GetCurrentThreadId())
        return CallProc(rec, msg, wParam, lParam);
    auto owner = OwnerOf(rec);
    if (!owner)
        return 0;
    auto sm = MakeSent(hwnd, msg, wParam, lParam);
    SendAndWait(owner, sm, INFINITE);
    return sm->result;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs, DWORD_PTR* result)
{
    auto rec = LockedFind(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (rec->ownerTid == GetCurrentThreadId()) {
        const LRESULT r = CallProc(rec, msg, wParam, lParam);
        if (result)
            *result = static_cast<DWORD_PTR>(r);
        return 1;
    }
    auto owner = OwnerOf(rec);
    if (!owner)
        return 0;
    auto sm = MakeSent(hwnd, msg, wParam, lParam);
    if (!SendAndWait(owner, sm, timeoutMs))
        return 0;
    if (result)
        *result = static_cast<DWORD_PTR>(sm->result);
    return 1;
}

BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto rec = LockedFind(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (rec->ownerTid == GetCurrentThreadId()) {
        CallProc(rec, msg, wParam, lParam);
        return TRUE;
    }
    auto owner = OwnerOf(rec);
    if (!owner)
        return FALSE;
    auto sm = MakeSent(hwnd, msg, wParam, lParam);
    sm->notifyOnly = true;
    QueueWakeHook hook;
    {
        std::lock_guard lock(CoreMutex());
        if (!owner->alive)
            return FALSE;
        owner->sent.push_back(sm);
        owner->cv.notify_all();
        hook = owner->wakeHook;
    }
    CallHook(hook);
    return TRUE;
}

BOOL InSendMessage()
{
    ThreadState& ts = CurrentThread();
    std::lock_guard lock(CoreMutex());
    return ts.inSend > 0 ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    ThreadState& ts = CurrentThread();
    std::unique_lock lock(CoreMutex());
    for (;;) {
        if (PeekCore(ts, lock, msg, hwnd, filterMin, filterMax, true))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        auto clock = win::CurrentClock();
        const std::uint64_t due = NextTimerDue(ts);
        std::optional<std::chrono::nanoseconds> real;
        if (due != UINT64_MAX) {
            const std::uint64_t now = clock->NowMs();
            real = clock->RealWaitFor(due > now ? due - now : 0);
        }
        if (real)
            ts.cv.wait_for(lock, *real);
        else
            ts.cv.wait(lock);
    }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    ThreadState& ts = CurrentThread();
    std::unique_lock lock(CoreMutex());
    return PeekCore(ts, lock, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    auto rec = LockedFind(msg->hwnd);
    if (!rec || rec->ownerTid != GetCurrentThreadId())
        return 0;
    return CallProc(rec, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

BOOL WaitMessage()
{
    WaitRequest request;
    request.wakeMask = QS_ALLINPUT;
    request.serveSent = true;
    return WaitCore(request) == WAIT_FAILED ? FALSE : TRUE;
}

DWORD GetQueueStatus(UINT flags)
{
    ThreadState& ts = CurrentThread();
    std::lock_guard lock(CoreMutex());
    const std::uint64_t now = win::CurrentClock()->NowMs();
    DWORD status = ts.quitPosted ? QS_POSTMESSAGE : 0;
    for (const MSG& m : ts.posted)
        status |= QueueStatusOf(m.message);
    if (!ts.sent.empty())
        status |= QS_SENDMESSAGE;
    if (std::any_of(ts.timers.begin(), ts.timers.end(), [&](const TimerRecord& t) { return t.due <= now; }))
        status |= QS_TIMER;
    status &= flags;
    return (status << 16) | status;
}

DWORD GetMessageTime()
{
    ThreadState& ts = CurrentThread();
    std::lock_guard lock(CoreMutex());
    return ts.lastMessageTime;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD wakeMask)
{
    return MsgWaitForMultipleObjectsEx(count, handles, ms, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD ms, DWORD wakeMask, DWORD flags)
{
    WaitRequest request;
    request.handles = handles;
    request.count = count;
    request.waitAll = (flags & MWMO_WAITALL) != 0;
    request.timeoutMs = ms;
    // Input already in the queue counts too: a caller that drains the queue after each wake never
    // misses a message.
    request.wakeMask = wakeMask & ~QS_SENDMESSAGE;
    request.serveSent = true;
    return WaitCore(request);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    std::shared_ptr<ThreadState> owner;
    if (hwnd) {
        auto rec = LockedFind(hwnd);
        if (!rec) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        owner = OwnerOf(rec);
    } else {
        owner = CurrentThreadShared();
    }
    if (!owner)
        return 0;
    elapseMs = std::clamp<UINT>(elapseMs, kUserTimerMinimum, 0x7FFFFFFF);
    const std::uint64_t due = win::CurrentClock()->NowMs() + elapseMs;
    UINT_PTR result;
    QueueWakeHook hook;
    {
        std::lock_guard lock(CoreMutex());
        auto it = std::find_if(owner->timers.begin(), owner->timers.end(),
                               [&](const TimerRecord& t) { return t.hwnd == hwnd && t.id == id && (hwnd || id); });
        if (it != owner->timers.end()) {
            it->elapse = elapseMs;
            it->proc = proc;
            it->due = due;
            result = hwnd ? (id ? id : 1) : id;
        } else {
            const UINT_PTR timerId = hwnd ? id : g_nextThreadTimer++;
            owner->timers.push_back(TimerRecord{hwnd, timerId, elapseMs, proc, due, g_timerSeq++});
            result = hwnd ? (id ? id : 1) : timerId;
        }
        owner->cv.notify_all();
        hook = owner->wakeHook;
    }
    CallHook(hook);
    return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    std::shared_ptr<ThreadState> owner;
    if (hwnd) {
        auto rec = LockedFind(hwnd);
        owner = rec ? OwnerOf(rec) : nullptr;
    } else {
        owner = CurrentThreadShared();
    }
    if (!owner) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(CoreMutex());
    auto& timers = owner->timers;
    const auto before = timers.size();
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const TimerRecord& t) { return t.hwnd == hwnd && t.id == id; }),
                 timers.end());
    return timers.size() != before ? TRUE : FALSE;
}

namespace win {

void SetQueueWakeHook(QueueWakeHook hook)
{
    ThreadState& ts = CurrentThread();
    std::lock_guard lock(CoreMutex());
    ts.wakeHook = std::move(hook);
}

DWORD NextTimerDelay()
{
    ThreadState& ts = CurrentThread();
    std::lock_guard lock(CoreMutex());
    const std::uint64_t due = NextTimerDue(ts);
    if (due == UINT64_MAX)
        return INFINITE;
    const std::uint64_t now = CurrentClock()->NowMs();
    return due <= now ? 0 : static_cast<DWORD>(std::min<std::uint64_t>(due - now, INFINITE - 1));
}

bool RunOnWindowThread(HWND hwnd, const std::function<void()>& fn)
{
    auto rec = LockedFind(hwnd);
    if (!rec)
        return false;
    if (rec->ownerTid == GetCurrentThreadId()) {
        fn();
        return true;
    }
    auto owner = OwnerOf(rec);
    if (!owner)
        return false;
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->call = [&fn] { fn(); };
    return SendAndWait(owner, sm, INFINITE);
}

} // namespace win
