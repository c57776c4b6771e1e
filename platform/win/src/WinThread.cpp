/*
 * Runs a CWinThread object on a Win32 thread and settles who deletes it. AfxBeginThread creates
 * the thread suspended, sets its priority, gives up ownership and then resumes it; ThreadEntry
 * calls Run on the new thread and afterwards deletes the object if m_bAutoDelete is set.
 * AfxEndThread ends a thread early by throwing AfxThreadExit up to ThreadEntry, so destructors on
 * that thread's stack still run.
 */
#include "win/WinThread.h"

#include <memory>

namespace {
struct AfxThreadExit {
    UINT code;
    bool deleteObject;
};
} // namespace

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_proc(proc), m_param(param) { }

CWinThread::~CWinThread()
{
    if (m_hThread)
        CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES sa)
{
    // Always start suspended so that m_hThread is set before the thread can delete this object.
    m_hThread = ::CreateThread(sa, stackSize, &CWinThread::ThreadEntry, this, flags | CREATE_SUSPENDED, &m_nThreadID);
    if (!m_hThread)
        return FALSE;
    if (!(flags & CREATE_SUSPENDED))
        ::ResumeThread(m_hThread);
    return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

UINT CWinThread::Run() { return m_proc ? m_proc(m_param) : 0; }

DWORD CWinThread::ThreadEntry(LPVOID self)
{
    auto* thread = static_cast<CWinThread*>(self);
    UINT code = 0;
    bool deleteObject = true;
    try {
        code = thread->Run();
    } catch (const AfxThreadExit& exit) {
        code = exit.code;
        deleteObject = exit.deleteObject;
    }
    // The exit code is already in a local, so it outlives the object deleted here.
    if (deleteObject && thread->m_bAutoDelete)
        delete thread;
    return code;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES sa)
{
    auto thread = std::make_unique<CWinThread>(proc, param);
    // Suspended whatever the caller asked for: once running, the thread may finish and delete the
    // object before the priority is set. On failure the unique_ptr deletes the object.
    if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, sa))
        return nullptr;
    thread->SetThreadPriority(priority);
    CWinThread* raw = thread.release(); // owned by the thread itself while m_bAutoDelete is set
    if (!(flags & CREATE_SUSPENDED))
        raw->ResumeThread();
    return raw;
}

void AfxEndThread(UINT exitCode, BOOL deleteObject) { throw AfxThreadExit{exitCode, deleteObject != 0}; }
