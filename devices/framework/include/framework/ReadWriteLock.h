// The parameter objects' reader/writer lock. The writer side is a recursive critical section, so
// a thread holding it may take either side again; a thread holding only the reader side must not
// ask for the writer side (it would wait for itself).
#pragma once

#include "framework/FrameworkExport.h"

#include "win/Sync.h"
#include "win/ThreadSafety.h"

// The reader side as a shared hold of the capability, for the compiler's analysis.
#define TEVOK_ACQUIRE_SHARED(...) TEVOK_TSA(acquire_shared_capability(__VA_ARGS__))
#define TEVOK_RELEASE_SHARED(...) TEVOK_TSA(release_shared_capability(__VA_ARGS__))
#define TEVOK_RELEASE_GENERIC(...) TEVOK_TSA(release_generic_capability(__VA_ARGS__))
#define TEVOK_REQUIRES_SHARED(...) TEVOK_TSA(requires_shared_capability(__VA_ARGS__))

class FRAMEWORK_EXPORT TEVOK_CAPABILITY("mutex") CReadWriteLock {
public:
    CReadWriteLock();
    ~CReadWriteLock();
    CReadWriteLock(const CReadWriteLock&) = delete;
    CReadWriteLock& operator=(const CReadWriteLock&) = delete;

    void LockRead() TEVOK_ACQUIRE_SHARED();
    void UnlockRead() TEVOK_RELEASE_SHARED();
    void LockWrite() TEVOK_ACQUIRE();
    void UnlockWrite() TEVOK_RELEASE();
    // Mode 0 reader, 1 nothing (answers false), anything else writer; beyond the analysis, which
    // cannot follow a side chosen at run time: the guards below are the checked way.
    bool Lock(int mode) TEVOK_NO_THREAD_SAFETY_ANALYSIS;
    bool Unlock(int mode) TEVOK_NO_THREAD_SAFETY_ANALYSIS;
    // Without its event the lock runs unlocked.
    bool IsValid() const { return m_valid; }

private:
    CRITICAL_SECTION m_writer{};
    CRITICAL_SECTION m_counter{};
    HANDLE m_noReaders = nullptr;
    LONG m_readers = 0;
    bool m_valid = false;
};

class TEVOK_SCOPED_CAPABILITY CReadLockGuard {
public:
    explicit CReadLockGuard(CReadWriteLock& lock) TEVOK_ACQUIRE_SHARED(lock) : m_lock(lock) { m_lock.LockRead(); }
    ~CReadLockGuard() TEVOK_RELEASE_GENERIC() { m_lock.UnlockRead(); }
    CReadLockGuard(const CReadLockGuard&) = delete;
    CReadLockGuard& operator=(const CReadLockGuard&) = delete;

private:
    CReadWriteLock& m_lock;
};

class TEVOK_SCOPED_CAPABILITY CWriteLockGuard {
public:
    explicit CWriteLockGuard(CReadWriteLock& lock) TEVOK_ACQUIRE(lock) : m_lock(lock) { m_lock.LockWrite(); }
    ~CWriteLockGuard() TEVOK_RELEASE() { Release(); }
    CWriteLockGuard(const CWriteLockGuard&) = delete;
    CWriteLockGuard& operator=(const CWriteLockGuard&) = delete;
    // Leaves early (events fire after the lock is left).
    void Release() TEVOK_RELEASE()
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
