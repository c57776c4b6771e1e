/*
 * Lets readers share and writers exclude, using two critical sections and a manual-reset event
 * that is signalled while no reader is inside. A writer keeps the writer section from LockWrite to
 * UnlockWrite, whereas readers pass through it only on entry. Without the event, the locking calls
 * return at once.
 */
#include "framework/ReadWriteLock.h"

// The bodies work on the critical sections and the event beneath the capability they implement.

CReadWriteLock::CReadWriteLock()
{
    m_noReaders = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    m_valid = m_noReaders != nullptr;
    if (m_valid) {
        InitializeCriticalSection(&m_writer);
        InitializeCriticalSection(&m_counter);
    }
}

CReadWriteLock::~CReadWriteLock()
{
    if (m_valid) {
        DeleteCriticalSection(&m_writer);
        DeleteCriticalSection(&m_counter);
        CloseHandle(m_noReaders);
    }
}

void CReadWriteLock::LockRead() TEVOK_NO_THREAD_SAFETY_ANALYSIS
{
    if (!m_valid)
        return;
    // Through the writer section, so that new readers queue behind a waiting writer.
    EnterCriticalSection(&m_writer);
    EnterCriticalSection(&m_counter);
    if (++m_readers == 1)
        ResetEvent(m_noReaders);
    LeaveCriticalSection(&m_counter);
    LeaveCriticalSection(&m_writer);
}

void CReadWriteLock::UnlockRead() TEVOK_NO_THREAD_SAFETY_ANALYSIS
{
    if (!m_valid)
        return;
    // Only the counter section is taken: a waiting writer holds the writer section, and readers
    // must still be able to leave.
    EnterCriticalSection(&m_counter);
    if (--m_readers == 0)
        SetEvent(m_noReaders);
    LeaveCriticalSection(&m_counter);
}

void CReadWriteLock::LockWrite() TEVOK_NO_THREAD_SAFETY_ANALYSIS
{
    if (!m_valid)
        return;
    EnterCriticalSection(&m_writer);
    // A thread still holding a read lock would wait here for itself.
    WaitForSingleObject(m_noReaders, INFINITE);
}

void CReadWriteLock::UnlockWrite() TEVOK_NO_THREAD_SAFETY_ANALYSIS
{
    if (!m_valid)
        return;
    LeaveCriticalSection(&m_writer);
}

bool CReadWriteLock::Lock(int mode)
{
    // Mode 1 is refused, 0 reads and any other value writes.
    if (mode == 1)
        return false;
    if (mode == 0)
        LockRead();
    else
        LockWrite();
    return true;
}

bool CReadWriteLock::Unlock(int mode)
{
    if (mode == 1)
        return false;
    if (mode == 0)
        UnlockRead();
    else
        UnlockWrite();
    return true;
}
