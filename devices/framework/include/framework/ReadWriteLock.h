// The parameter objects' reader/writer lock. The writer side is a recursive critical section, so
// a thread holding it may take either side again; a thread holding only the reader side must not
// ask for the writer side (it would wait for itself).
#pragma once

#include "framework/FrameworkExport.h"

#include "win/Sync.h"

class FRAMEWORK_EXPORT CReadWriteLock {
public:
    CReadWriteLock();
    ~CReadWriteLock();
    CReadWriteLock(const CReadWriteLock&) = delete;
    CReadWriteLock& operator=(const CReadWriteLock&) = delete;

    void LockRead();
    void UnlockRead();
    void LockWrite();
    void UnlockWrite();
    // Mode 0 reader, 1 nothing (answers false), anything else writer.
    bool Lock(int mode);
    bool Unlock(int mode);
    // Without its event the lock runs unlocked.
    bool IsValid() const { return m_valid; }

private:
    CRITICAL_SECTION m_writer{};
    CRITICAL_SECTION m_counter{};
    HANDLE m_noReaders = nullptr;
    LONG m_readers = 0;
    bool m_valid = false;
};

class CReadLockGuard {
public:
    explicit CReadLockGuard(CReadWriteLock& lock) : m_lock(lock) { m_lock.LockRead(); }
    ~CReadLockGuard() { m_lock.UnlockRead(); }
    CReadLockGuard(const CReadLockGuard&) = delete;
    CReadLockGuard& operator=(const CReadLockGuard&) = delete;

private:
    CReadWriteLock& m_lock;
};

class CWriteLockGuard {
public:
    explicit CWriteLockGuard(CReadWriteLock& lock) : m_lock(lock) { m_lock.LockWrite(); }
    ~CWriteLockGuard() { Release(); }
    CWriteLockGuard(const CWriteLockGuard&) = delete;
    CWriteLockGuard& operator=(const CWriteLockGuard&) = delete;
    // Leaves early (events fire after the lock is left).
    void Release()
    {
        if (m_held) {
            m_held = false;
            m_lock.UnlockWrite();
        }
    }

private:
    CReadWriteLock& m_lock;
    bool m_held = true;
};
