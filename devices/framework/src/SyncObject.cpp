/*
 * Wraps waitable handles and critical sections as lock objects, with CSyncLock holding one for a
 * scope. CSyncObject waits on and closes a handle such as the one CEvent creates, while
 * CCriticalSection enters its section directly. CSyncLock remembers whether it acquired, so its
 * destructor releases only what it holds.
 */
#include "framework/SyncObject.h"

#include <new>

BOOL CSyncObject::Lock(DWORD timeoutMs) TEVOK_NO_THREAD_SAFETY_ANALYSIS
{
    // A timeout, a failed wait and an abandoned mutex count as not locked.
    return m_hObject && WaitForSingleObject(m_hObject, timeoutMs) == WAIT_OBJECT_0;
}

BOOL CSyncObject::Unlock(LONG, LONG*) { return TRUE; }

CSyncObject::~CSyncObject()
{
    if (m_hObject) {
        CloseHandle(m_hObject);
        m_hObject = nullptr;
    }
}

CCriticalSection::CCriticalSection()
{
    try {
        InitializeCriticalSection(&m_sect);
    } catch (const std::bad_alloc&) {
        // The section is then entered as best it can; the classes never report this.
    }
}

CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_sect); }

// The timeout is ignored: the call waits until the section is free.
BOOL CCriticalSection::Lock(DWORD) TEVOK_NO_THREAD_SAFETY_ANALYSIS
{
    try {
        EnterCriticalSection(&m_sect);
    } catch (const std::bad_alloc&) { }
    return TRUE;
}

BOOL CCriticalSection::Unlock() TEVOK_NO_THREAD_SAFETY_ANALYSIS
{
    LeaveCriticalSection(&m_sect);
    return TRUE;
}

CEvent::CEvent() : CEvent(FALSE, FALSE) { }

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset, LPCSTR name, LPSECURITY_ATTRIBUTES sa)
{
    // CreateEvent wants the manual-reset flag before the initial state, the reverse of this
    // constructor's order.
    m_hObject = CreateEvent(sa, manualReset, initiallyOwn, name);
}

CSyncLock::CSyncLock(CSyncObject* object, BOOL lockNow) TEVOK_NO_THREAD_SAFETY_ANALYSIS : m_object(object)
{
    if (lockNow)
        Lock(INFINITE);
}

CSyncLock::~CSyncLock() TEVOK_NO_THREAD_SAFETY_ANALYSIS { Unlock(); }

BOOL CSyncLock::Lock(DWORD timeoutMs) TEVOK_NO_THREAD_SAFETY_ANALYSIS
{
    m_acquired = m_object && m_object->Lock(timeoutMs);
    return m_acquired;
}

BOOL CSyncLock::Unlock() TEVOK_NO_THREAD_SAFETY_ANALYSIS
{
    if (m_acquired && m_object->Unlock())
        m_acquired = FALSE;
    return !m_acquired;
}
