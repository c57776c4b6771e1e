// Kernel objects: events, mutexes, semaphores, threads, critical sections and waits.
#pragma once

#include "win/WinTypes.h"

// Events. Names are process-wide; the prefixes "Global\" and "Local\" name the same object.
WINAPI_EXPORT HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
WINAPI_EXPORT HANDLE OpenEvent(DWORD access, BOOL inherit, LPCSTR name);
WINAPI_EXPORT BOOL SetEvent(HANDLE h);
WINAPI_EXPORT BOOL ResetEvent(HANDLE h);
// Wakes only the threads waiting at this moment (all of them for a manual-reset event, one for an
// auto-reset event) and leaves the event non-signalled.
WINAPI_EXPORT BOOL PulseEvent(HANDLE h);

constexpr DWORD SYNCHRONIZE = 0x00100000u;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002u;
constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003u;
constexpr DWORD MUTEX_ALL_ACCESS = 0x1F0001u;
constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x1F0003u;

// Mutexes. An unnamed mutex is private to the process. A named mutex is machine-wide for the
// user: besides the in-process object it holds an flock() on a lock file in a directory that only
// the user can write ($XDG_RUNTIME_DIR, else $TMPDIR, as "tevok-<uid>/locks"); a directory or lock
// file that is not the user's own is not trusted and the call fails with ERROR_ACCESS_DENIED.
// A mutex whose holder died (thread or process) is reported once as WAIT_ABANDONED.
WINAPI_EXPORT HANDLE CreateMutex(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name);
WINAPI_EXPORT HANDLE OpenMutex(DWORD access, BOOL inherit, LPCSTR name);
WINAPI_EXPORT BOOL ReleaseMutex(HANDLE h);

WINAPI_EXPORT HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCSTR name);
WINAPI_EXPORT BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LONG* previousCount);

// Waits. A thread handle is signalled when the thread has ended.
WINAPI_EXPORT DWORD WaitForSingleObject(HANDLE h, DWORD ms);
WINAPI_EXPORT DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);

// Threads
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
constexpr DWORD CREATE_SUSPENDED = 0x00000004u;

WINAPI_EXPORT HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                                  LPVOID param, DWORD flags, DWORD* threadId);
WINAPI_EXPORT DWORD ResumeThread(HANDLE h);
WINAPI_EXPORT BOOL GetExitCodeThread(HANDLE h, DWORD* exitCode);
WINAPI_EXPORT DWORD GetThreadId(HANDLE h);
WINAPI_EXPORT DWORD GetCurrentThreadId();
WINAPI_EXPORT DWORD GetCurrentProcessId();
// Ends the calling thread (which must have been started by CreateThread) with the exit code.
[[noreturn]] WINAPI_EXPORT void ExitThread(DWORD exitCode);
WINAPI_EXPORT BOOL SetThreadPriority(HANDLE h, int priority);
WINAPI_EXPORT int GetThreadPriority(HANDLE h);
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_HIGHEST = 2;

// Recursive critical sections.
struct CRITICAL_SECTION {
    void* impl = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
WINAPI_EXPORT void InitializeCriticalSection(CRITICAL_SECTION* cs);
WINAPI_EXPORT void DeleteCriticalSection(CRITICAL_SECTION* cs);
WINAPI_EXPORT void EnterCriticalSection(CRITICAL_SECTION* cs);
WINAPI_EXPORT BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
WINAPI_EXPORT void LeaveCriticalSection(CRITICAL_SECTION* cs);

WINAPI_EXPORT LONG InterlockedIncrement(volatile LONG* v);
WINAPI_EXPORT LONG InterlockedDecrement(volatile LONG* v);
WINAPI_EXPORT LONG InterlockedExchange(volatile LONG* v, LONG value);
WINAPI_EXPORT LONG InterlockedCompareExchange(volatile LONG* v, LONG exchange, LONG comparand);

// Handle duplication within the process (the process handles are those of GetCurrentProcess).
WINAPI_EXPORT HANDLE GetCurrentProcess();
constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001u;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002u;
WINAPI_EXPORT BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                                   DWORD access, BOOL inherit, DWORD options);

namespace win {
// Whether a handle names an event (the kernel host accepts only events as client event handles).
WINAPI_EXPORT bool IsEventHandle(HANDLE h);
} // namespace win
