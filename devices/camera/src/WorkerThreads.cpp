/*
 * Runs the camera controller's background work on three kinds of worker thread: one polls on a
 * timer, one waits for driver and graph events, and one passes on new frames and stream stops.
 * Each class starts its thread with a pointer to itself, loops in Run while its atomic flag is
 * set, and hands every result to the controller through CallOnOwner. Stopping signals an event and
 * then joins the thread while dispatching messages, so the object's events and flags outlive the
 * loop that uses them.
 */
#include "WorkerThreads.h"

#include "C1Device.h"

#include "com/Com.h"
#include "win/Clock.h"
#include "win/Messages.h"
#include "win/Sync.h"

void WaitPumpingMessages(HANDLE handle)
{
    if (!handle)
        return;
    for (;;) {
        // With one handle, WAIT_OBJECT_0 means the handle is signalled and WAIT_OBJECT_0 + 1 means
        // messages are queued.
        const DWORD woken = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
        if (woken != WAIT_OBJECT_0 + 1)
            return; // the handle, or a wait that cannot go on
        MSG msg;
        // The queue is drained completely because the next wait wakes only for input that arrives
        // after this look; a message left behind could sit there unnoticed.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
            // Tested after each message, so a steady flow of messages cannot delay the return once
            // the handle is signalled.
            if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0)
                return;
        }
    }
}

namespace {

// Stops a thread object's thread: clears its running flag, wakes it and waits while pumping.
void StopThread(std::atomic<bool>& running, CEvent& stopEvent, HANDLE& thread)
{
    // The flag is cleared before the event is set, so a worker woken by the event already reads
    // false and leaves its loop.
    running.store(false);
    stopEvent.SetEvent();
    if (thread) {
        WaitPumpingMessages(thread);
        CloseHandle(thread);
        // The null handle makes a second call skip the wait and the close, as when the destructor
        // follows an explicit Stop.
        thread = nullptr;
    }
}

// The apartment every worker thread runs its loop in.
class ThreadApartment {
public:
    // S_FALSE, returned when COM is already initialised on the thread, counts as success and must
    // be balanced too; only a failure skips CoUninitialize.
    ThreadApartment() : m_initialized(SUCCEEDED(CoInitialize(nullptr))) { }
    ~ThreadApartment()
    {
        if (m_initialized)
            CoUninitialize();
    }
    ThreadApartment(const ThreadApartment&) = delete;
    ThreadApartment& operator=(const ThreadApartment&) = delete;

private:
    bool m_initialized;
};

} // namespace

// ---- Polling ------------------------------------------------------------------------------------------

CPollingEventManager::CPollingEventManager(CC1Device* owner, DWORD periodMs)
    : m_owner(owner), m_waitMs(periodMs > 100 ? periodMs - 100 : 0)
{
    // Set before the thread exists, since Run tests the flag at once and would otherwise return
    // immediately.
    m_running.store(true);
    m_thread = CreateThread(nullptr, 0, &CPollingEventManager::ThreadProc, this, 0, &m_threadId);
    if (!m_thread)
        m_running.store(false);
}

// The thread must be joined here, before the members that Run reads are destroyed.
CPollingEventManager::~CPollingEventManager() { Stop(); }

void CPollingEventManager::Stop() { StopThread(m_running, m_stopEvent, m_thread); }

DWORD CPollingEventManager::ThreadProc(LPVOID self)
{
    static_cast<CPollingEventManager*>(self)->Run();
    return 0;
}

void CPollingEventManager::Run()
{
    ThreadApartment apartment;
    while (m_running.load()) {
        Sleep(100);
        // A period of 1000 gives a wait of 900 after the 100 ms pause; a period of 100 or less
        // gives 0, so polls are never closer than about 100 ms.
        WaitForSingleObject(m_stopEvent.m_hObject, m_waitMs);
        // Tested again because the wait may have ended through Stop, and no further poll should
        // then be sent.
        if (!m_running.load())
            break;
        m_owner->CallOnOwner([this] { return m_owner->_OnPollingTimer(); });
    }
}

// ---- Driver events ------------------------------------------------------------------------------------

CDSEventManager::CDSEventManager(CC1Device* owner, IBaseFilter* filter, long usbNumber, IMediaEventEx* graphEvents)
    : m_owner(owner), m_filter(filter), m_usbNumber(usbNumber), m_graphEvents(graphEvents)
{
    m_running.store(true);
    m_thread = CreateThread(nullptr, 0, &CDSEventManager::ThreadProc, this, 0, &m_threadId);
    if (!m_thread)
        m_running.store(false);
}

CDSEventManager::~CDSEventManager() { Stop(); }

void CDSEventManager::Stop() { StopThread(m_running, m_stopEvent, m_thread); }

DWORD CDSEventManager::ThreadProc(LPVOID self)
{
    static_cast<CDSEventManager*>(self)->Run();
    return 0;
}

void CDSEventManager::Run()
{
    ThreadApartment apartment;
    // The order here fixes the index passed to _OnCameraEvent, so reordering the names would
    // change what each index means to the controller.
    const char* names[] = {camxfer::kStopEvent, camxfer::kChangeEvent, camxfer::kLargeEvent, camxfer::kSmallEvent};
    HANDLE driverEvents[4] = {};
    bool allOpened = true;
    for (int i = 0; i < 4; ++i) {
        driverEvents[i] = OpenDriverEvent(m_filter, names[i], m_usbNumber);
        allOpened = allOpened && driverEvents[i];
    }
    OAEVENT graphEvent = 0;
    if (m_graphEvents)
        m_graphEvents->GetEventHandle(&graphEvent);
    // Watching needs all four driver events; if one failed to open, the thread only closes those
    // that did and ends.
    if (allOpened) {
        HANDLE handles[6] = {driverEvents[0],
                             driverEvents[1],
                             driverEvents[2],
                             driverEvents[3],
                             reinterpret_cast<HANDLE>(graphEvent),
                             m_stopEvent.m_hObject};
        // Without a graph event its place waits on the stop event as well.
        if (!handles[4])
            handles[4] = m_stopEvent.m_hObject;
        while (m_running.load()) {
            Sleep(100);
            // When several handles are signalled the lowest position is returned, so driver events
            // come before the graph event.
            const DWORD woken = WaitForMultipleObjects(6, handles, FALSE, INFINITE);
            LONG index = -1;
            if (woken <= WAIT_OBJECT_0 + 5)
                index = static_cast<LONG>(woken - WAIT_OBJECT_0);
            else if (woken >= WAIT_ABANDONED_0 && woken <= WAIT_ABANDONED_0 + 4)
                index = static_cast<LONG>(woken - WAIT_ABANDONED_0);
            if (index == 5 || (index == 4 && handles[4] == m_stopEvent.m_hObject))
                break;
            if (index >= 0)
                m_owner->CallOnOwner([this, index] { return m_owner->_OnCameraEvent(index); });
        }
    }
    // The graph's event handle is left out because it belongs to the filter graph, which closes it
    // itself.
    for (HANDLE h : driverEvents)
        if (h)
            CloseHandle(h);
}

// ---- Firing new images ----------------------------------------------------------------------------------

std::unique_ptr<CFireThread> CFireThread::Create(CC1Device* owner)
{
    std::unique_ptr<CFireThread> thread(new CFireThread(owner));
    thread->m_running.store(true);
    // The thread keeps a bare pointer; returning the unique_ptr moves ownership but not the
    // object, so the address stays valid.
    thread->m_thread = CreateThread(nullptr, 0, &CFireThread::ThreadProc, thread.get(), 0, &thread->m_threadId);
    if (!thread->m_thread)
        thread->m_running.store(false);
    // An object is returned even when the thread could not be created; IsRunning then answers
    // false.
    return thread;
}

CFireThread::CFireThread(CC1Device* owner) : m_owner(owner) { }

CFireThread::~CFireThread() { Stop(); }

void CFireThread::SignalNewImage(long frameNumber)
{
    // Stored before the event is set, so the woken thread reads this number or a newer one.
    m_frameNumber.store(frameNumber);
    m_newImageEvent.SetEvent();
}

void CFireThread::SignalStreamStop(long reason)
{
    m_reason.store(reason);
    m_streamStopEvent.SetEvent();
}

void CFireThread::Stop()
{
    if (m_running.load())
        m_exitEvent.SetEvent();
    // Checked apart from the flag, because a loop that ended by itself still leaves a handle to
    // close.
    if (m_thread) {
        WaitPumpingMessages(m_thread);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    m_running.store(false);
}

DWORD CFireThread::ThreadProc(LPVOID self)
{
    static_cast<CFireThread*>(self)->Run();
    return 0;
}

void CFireThread::Run()
{
    ThreadApartment apartment;
    // Position is priority: a stream stop already signalled is delivered before an exit request,
    // while an exit request wins over a waiting new image.
    HANDLE handles[3] = {m_streamStopEvent.m_hObject, m_exitEvent.m_hObject, m_newImageEvent.m_hObject};
    while (m_running.load()) {
        const DWORD woken = WaitForMultipleObjects(3, handles, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            const LONG reason = m_reason.load();
            m_owner->CallOnOwner([this, reason] { return m_owner->_OnFireStreamStop(reason); });
        } else if (woken == WAIT_OBJECT_0 + 1) {
            break;
        } else if (woken == WAIT_OBJECT_0 + 2) {
            const LONG number = m_frameNumber.load();
            m_owner->CallOnOwner([this, number] { return m_owner->_OnFireNewImage(number); });
        } else {
            // A failed wait ends the loop instead of repeating the failure without pause.
            break;
        }
    }
    // Makes IsRunning answer false even when the loop ended without Stop.
    m_running.store(false);
}
