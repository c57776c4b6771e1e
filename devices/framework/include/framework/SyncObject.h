// The servers' own lock classes: a synchronisation object over a kernel handle, a critical
// section and an event derived from it, and a scoped lock that takes any of them.
#pragma once

#include "framework/FrameworkExport.h"

#include "win/Sync.h"
#include "win/ThreadSafety.h"

class FRAMEWORK_EXPORT TEVOK_CAPABILITY("mutex") CSyncObject {
public:
    CSyncObject() = default;
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;

    // True only when the object is signalled within the time-out.
    virtual BOOL Lock(DWORD timeoutMs = INFINITE) TEVOK_TRY_ACQUIRE(TRUE);
    // The semaphore-style form: does nothing.
    virtual BOOL Unlock(LONG count, LONG* previousCount);
    virtual BOOL Unlock() TEVOK_RELEASE() = 0;
    virtual ~CSyncObject();

    HANDLE m_hObject = nullptr;
};

class FRAMEWORK_EXPORT CCriticalSection : public CSyncObject {
public:
    CCriticalSection();
    ~CCriticalSection() override;
    // Enters the section whatever the time-out; cannot fail.
    BOOL Lock(DWORD timeoutMs = INFINITE) override TEVOK_ACQUIRE();
    using CSyncObject::Unlock;
    BOOL Unlock() override TEVOK_RELEASE();

private:
    CRITICAL_SECTION m_sect{};
};

class FRAMEWORK_EXPORT CEvent : public CSyncObject {
public:
    // Unnamed, auto-reset, not signalled.
    CEvent();
    CEvent(BOOL initiallyOwn, BOOL manualReset, LPCSTR name = nullptr, LPSECURITY_ATTRIBUTES sa = nullptr);
    using CSyncObject::Unlock;
    BOOL Unlock() override TEVOK_RELEASE() TEVOK_NO_THREAD_SAFETY_ANALYSIS { return TRUE; }
    BOOL SetEvent() { return m_hObject && ::SetEvent(m_hObject); }
    BOOL ResetEvent() { return m_hObject && ::ResetEvent(m_hObject); }
    BOOL PulseEvent() { return m_hObject && ::PulseEvent(m_hObject); }
};

// Whether it holds its object is a flag decided at run time, which the analysis cannot follow: code
// whose fields the analysis checks takes a critical section with CCriticalSectionGuard instead.
class FRAMEWORK_EXPORT CSyncLock {
public:
    explicit CSyncLock(CSyncObject* object, BOOL lockNow = FALSE) TEVOK_NO_THREAD_SAFETY_ANALYSIS;
    ~CSyncLock() TEVOK_NO_THREAD_SAFETY_ANALYSIS;
    CSyncLock(const CSyncLock&) = delete;
    CSyncLock& operator=(const CSyncLock&) = delete;

    BOOL Lock(DWORD timeoutMs = INFINITE) TEVOK_NO_THREAD_SAFETY_ANALYSIS;
    // Answers whether the lock is now released.
    BOOL Unlock() TEVOK_NO_THREAD_SAFETY_ANALYSIS;
    BOOL IsLocked() const { return m_acquired; }

private:
    CSyncObject* m_object;
    BOOL m_acquired = FALSE;
};

// Holds a critical section for its scope, as CSyncLock(&section, TRUE) does, known to the analysis.
class TEVOK_SCOPED_CAPABILITY CCriticalSectionGuard {
public:
    explicit CCriticalSectionGuard(CCriticalSection& section) TEVOK_ACQUIRE(section) : m_section(section)
    {
        m_section.Lock();
    }
    ~CCriticalSectionGuard() TEVOK_RELEASE() { m_section.Unlock(); }
    CCriticalSectionGuard(const CCriticalSectionGuard&) = delete;
    CCriticalSectionGuard& operator=(const CCriticalSectionGuard&) = delete;

private:
    CCriticalSection& m_section;
};
