// The servers' own lock classes: a synchronisation object over a kernel handle, a critical
// section and an event derived from it, and a scoped lock that takes any of them.
#pragma once

#include "framework/FrameworkExport.h"

#include "win/Sync.h"

class FRAMEWORK_EXPORT CSyncObject {
public:
    CSyncObject() = default;
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;

    // True only when the object is signalled within the time-out.
    virtual BOOL Lock(DWORD timeoutMs = INFINITE);
    // The semaphore-style form: does nothing.
    virtual BOOL Unlock(LONG count, LONG* previousCount);
    virtual BOOL Unlock() = 0;
    virtual ~CSyncObject();

    HANDLE m_hObject = nullptr;
};

class FRAMEWORK_EXPORT CCriticalSection : public CSyncObject {
public:
    CCriticalSection();
    ~CCriticalSection() override;
    // Enters the section whatever the time-out; cannot fail.
    BOOL Lock(DWORD timeoutMs = INFINITE) override;
    using CSyncObject::Unlock;
    BOOL Unlock() override;

private:
    CRITICAL_SECTION m_sect{};
};

class FRAMEWORK_EXPORT CEvent : public CSyncObject {
public:
    // Unnamed, auto-reset, not signalled.
    CEvent();
    CEvent(BOOL initiallyOwn, BOOL manualReset, LPCSTR name = nullptr, LPSECURITY_ATTRIBUTES sa = nullptr);
    using CSyncObject::Unlock;
    BOOL Unlock() override { return TRUE; }
    BOOL SetEvent() { return m_hObject && ::SetEvent(m_hObject); }
    BOOL ResetEvent() { return m_hObject && ::ResetEvent(m_hObject); }
    BOOL PulseEvent() { return m_hObject && ::PulseEvent(m_hObject); }
};

class FRAMEWORK_EXPORT CSyncLock {
public:
    explicit CSyncLock(CSyncObject* object, BOOL lockNow = FALSE);
    ~CSyncLock();
    CSyncLock(const CSyncLock&) = delete;
    CSyncLock& operator=(const CSyncLock&) = delete;

    BOOL Lock(DWORD timeoutMs = INFINITE);
    // Answers whether the lock is now released.
    BOOL Unlock();
    BOOL IsLocked() const { return m_acquired; }

private:
    CSyncObject* m_object;
    HANDLE m_hObject;
    BOOL m_acquired = FALSE;
};
