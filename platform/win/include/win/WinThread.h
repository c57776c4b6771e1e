// Worker threads in the MFC manner: AfxBeginThread returns a thread object that, by default,
// deletes itself (and closes its handle) when the thread ends. A caller that wants the exit code
// starts the thread suspended, clears m_bAutoDelete, resumes it, and deletes the object itself.
#pragma once

#include "win/Sync.h"

using AFX_THREADPROC = UINT (*)(LPVOID);

class WINAPI_EXPORT CWinThread {
public:
    CWinThread() = default;
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES sa = nullptr);
    DWORD ResumeThread();
    BOOL SetThreadPriority(int priority);
    int GetThreadPriority();
    operator HANDLE() const { return m_hThread; }

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;

protected:
    // Runs on the new thread; the result is the thread's exit code.
    virtual UINT Run();

private:
    static DWORD ThreadEntry(LPVOID self);
    AFX_THREADPROC m_proc = nullptr;
    LPVOID m_param = nullptr;
};

WINAPI_EXPORT CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                                         UINT stackSize = 0, DWORD flags = 0, LPSECURITY_ATTRIBUTES sa = nullptr);
// Ends the calling thread (started by AfxBeginThread) with the exit code.
[[noreturn]] WINAPI_EXPORT void AfxEndThread(UINT exitCode, BOOL deleteObject = TRUE);
