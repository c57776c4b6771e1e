#pragma once
// Locks whose guarded fields the compiler checks. Under clang with -Wthread-safety the annotations
// below make a read or write of a TEVOK_GUARDED_BY field outside its lock a compile error; other
// compilers see plain mutexes. Use these types (not bare std::mutex) for any lock that guards fields.

#include <mutex>

#if defined(__clang__)
#define TEVOK_TSA(x) __attribute__((x))
#else
#define TEVOK_TSA(x)
#endif

#define TEVOK_CAPABILITY(name) TEVOK_TSA(capability(name))
#define TEVOK_SCOPED_CAPABILITY TEVOK_TSA(scoped_lockable)
#define TEVOK_GUARDED_BY(x) TEVOK_TSA(guarded_by(x))
#define TEVOK_PT_GUARDED_BY(x) TEVOK_TSA(pt_guarded_by(x))
#define TEVOK_REQUIRES(...) TEVOK_TSA(requires_capability(__VA_ARGS__))
#define TEVOK_EXCLUDES(...) TEVOK_TSA(locks_excluded(__VA_ARGS__))
#define TEVOK_ACQUIRE(...) TEVOK_TSA(acquire_capability(__VA_ARGS__))
#define TEVOK_RELEASE(...) TEVOK_TSA(release_capability(__VA_ARGS__))
#define TEVOK_TRY_ACQUIRE(...) TEVOK_TSA(try_acquire_capability(__VA_ARGS__))
#define TEVOK_RETURN_CAPABILITY(x) TEVOK_TSA(lock_returned(x))
#define TEVOK_NO_THREAD_SAFETY_ANALYSIS TEVOK_TSA(no_thread_safety_analysis)

namespace win {

// A std::mutex the analysis knows as a capability.
class TEVOK_CAPABILITY("mutex") Mutex {
public:
    void lock() TEVOK_ACQUIRE() { m_mutex.lock(); }
    void unlock() TEVOK_RELEASE() { m_mutex.unlock(); }
    bool try_lock() TEVOK_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};

// A recursive mutex the analysis knows as a capability (the analysis itself does not count
// recursion: take it once per scope).
class TEVOK_CAPABILITY("mutex") RecursiveMutex {
public:
    void lock() TEVOK_ACQUIRE() { m_mutex.lock(); }
    void unlock() TEVOK_RELEASE() { m_mutex.unlock(); }
    bool try_lock() TEVOK_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a capability for its scope; movable so that a function can hand a held lock to its caller.
template <class M> class TEVOK_SCOPED_CAPABILITY LockGuard {
public:
    explicit LockGuard(M& m) TEVOK_ACQUIRE(m) : m_mutex(&m) { m.lock(); }
    LockGuard(M& m, std::try_to_lock_t) TEVOK_TRY_ACQUIRE(true, m) : m_mutex(&m)
    {
        if (!m.try_lock())
            m_mutex = nullptr;
    }
    LockGuard(LockGuard&& other) noexcept : m_mutex(other.m_mutex) { other.m_mutex = nullptr; }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
    LockGuard& operator=(LockGuard&&) = delete;
    ~LockGuard() TEVOK_RELEASE()
    {
        if (m_mutex)
            m_mutex->unlock();
    }
    bool owns_lock() const { return m_mutex != nullptr; }
    explicit operator bool() const { return owns_lock(); }

private:
    M* m_mutex;
};

} // namespace win
