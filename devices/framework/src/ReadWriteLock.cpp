#include "framework/ReadWriteLock.h"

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

void CReadWriteLock::LockRead()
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

void CReadWriteLock::UnlockRead()
{
    if (!m_valid)
        return;
    EnterCriticalSection(&m_counter);
    if (--m_readers == 0)
        SetEvent(m_noReaders);
    LeaveCriticalSection(&m_counter);
}

void CReadWriteLock::LockWrite()
{
    if (!m_valid)
        return;
    EnterCriticalSection(&m_writer);
    WaitForSingleObject(m_noReaders, INFINITE);
}

void CReadWriteLock::UnlockWrite()
{
    if (!m_valid)
        return;
    LeaveCriticalSection(&m_writer);
}

bool CReadWriteLock::Lock(int mode)
{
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
