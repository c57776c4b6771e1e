// The controller's worker threads: status polling, the driver's events and the firing of new
// images. Each reaches the controller only through the controller's owner-thread call, so every
// event is raised on the thread that created the controller; the stops wait while pumping that
// thread's messages so that a call in flight completes.
#pragma once

#include "framework/SyncObject.h"

#include "com/AtlWrappers.h"
#include "dshow/DShow.h"

#include <atomic>
#include <memory>

class CC1Device;

// Waits for `handle` while dispatching the calling thread's messages; returns once it is signalled.
void WaitPumpingMessages(HANDLE handle);

// Calls the controller's _OnPollingTimer every period (a 100 ms pause, then a wait of the period
// less 100 ms on its stop event).
class CPollingEventManager {
public:
    CPollingEventManager(CC1Device* owner, DWORD periodMs);
    virtual ~CPollingEventManager();
    CPollingEventManager(const CPollingEventManager&) = delete;
    CPollingEventManager& operator=(const CPollingEventManager&) = delete;

    bool IsRunning() const { return m_running.load(); }
    // Clears the running flag, sets the stop event and waits for the thread, pumping messages.
    void Stop();

private:
    static DWORD ThreadProc(LPVOID self);
    void Run();

    CC1Device* m_owner; // the controller outlives its threads
    DWORD m_waitMs;
    std::atomic<bool> m_running{false};
    CEvent m_stopEvent;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
};

// Watches the driver's stop, change, large and small events and the graph's event handle and
// hands each signal to the controller's _OnCameraEvent (index 0..4).
class CDSEventManager {
public:
    // `graphEvents` may be null (no graph event is watched then).
    CDSEventManager(CC1Device* owner, IBaseFilter* filter, long usbNumber, IMediaEventEx* graphEvents);
    virtual ~CDSEventManager();
    CDSEventManager(const CDSEventManager&) = delete;
    CDSEventManager& operator=(const CDSEventManager&) = delete;

    bool IsRunning() const { return m_running.load(); }
    void Stop();

private:
    static DWORD ThreadProc(LPVOID self);
    void Run();

    CC1Device* m_owner;
    CComPtr<IBaseFilter> m_filter;
    long m_usbNumber;
    CComPtr<IMediaEventEx> m_graphEvents;
    std::atomic<bool> m_running{false};
    CEvent m_stopEvent;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
};

// Turns new frames into OnNewImage events on the controller's owner thread. The capture manager
// creates one per started stream (Create), signals each new frame with its number from the
// streaming thread, and stops it when the stream stops (Stop, or destruction). Stop waits for the
// thread while pumping messages, so call it on the owner thread or on a thread whose waits pump.
class CFireThread {
public:
    static std::unique_ptr<CFireThread> Create(CC1Device* owner);
    virtual ~CFireThread();
    CFireThread(const CFireThread&) = delete;
    CFireThread& operator=(const CFireThread&) = delete;

    bool IsRunning() const { return m_running.load(); }
    // Any thread: the number is handed to _OnFireNewImage on the owner thread. A number signalled
    // before the previous one was fired replaces it.
    void SignalNewImage(long frameNumber);
    void SignalStreamStop(long reason);
    // Sets the exit event and waits for the thread (pumping messages). Harmless when stopped.
    void Stop();

private:
    explicit CFireThread(CC1Device* owner);
    static DWORD ThreadProc(LPVOID self);
    void Run();

    CC1Device* m_owner;
    std::atomic<bool> m_running{false};
    CEvent m_streamStopEvent;
    CEvent m_exitEvent;
    CEvent m_newImageEvent;
    std::atomic<long> m_frameNumber{0};
    std::atomic<long> m_reason{0};
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
};
