// Internal: the process-wide handle table. Every HANDLE of the layer names a shared object; the
// object lives while a handle or a user (a running thread, a waiter) still refers to it.
#pragma once

#include "win/WinTypes.h"

#include <memory>

namespace win::detail {

struct ThreadState;
struct Waiter;

class KObject {
public:
    virtual ~KObject() = default;
    // Waitable objects override these; they are called with the core lock held (see Core.h).
    virtual bool IsWaitable() const { return false; }
    virtual bool IsSignaled(const ThreadState&) const { return false; }
    // Takes the object for the waiting thread (resets an auto-reset event, owns a mutex, ...).
    // Returns WAIT_OBJECT_0, or WAIT_ABANDONED_0 for a mutex whose holder died.
    virtual DWORD Acquire(ThreadState&) { return WAIT_OBJECT_0; }
    // Objects whose state cannot signal the core (a lock held by another process) ask waiters to
    // look again after this many real milliseconds; 0 means they always signal the core.
    virtual unsigned PollIntervalMs() const { return 0; }
    // Undoes what IsSignaled took to find out (a probed cross-process lock) when the wait did not
    // acquire the object after all.
    virtual void ReleaseProbe() { }
};

HANDLE AddHandle(std::shared_ptr<KObject> object);
std::shared_ptr<KObject> LookupHandle(HANDLE h);
template <class T> std::shared_ptr<T> LookupHandleAs(HANDLE h) { return std::dynamic_pointer_cast<T>(LookupHandle(h)); }
// Removes the handle; false (with ERROR_INVALID_HANDLE) when it was not in the table.
bool RemoveHandle(HANDLE h);

} // namespace win::detail
