/*
 * Blocks its caller until a worker thread ends, yet keeps messages flowing.
 */
#include "MainWindowServices.h"

#include "WaitUtil.h"

DWORD RunWorkerAndWait(CWnd* window, LPTHREAD_START_ROUTINE proc, LPVOID param)
{
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, proc, param, CREATE_SUSPENDED, &threadId);
    if (!thread)
        return ~0u;
    // A window that was already disabled is left so afterwards, because only a window disabled
    // here is enabled again.
    const bool disable = window && window->GetSafeHwnd() && window->IsWindowEnabled();
    if (disable)
        window->EnableWindow(FALSE);
    ResumeThread(thread);
    WaitWithMessageLoop(thread);
    if (disable)
        window->EnableWindow(TRUE);
    DWORD exitCode = 0;
    GetExitCodeThread(thread, &exitCode);
    CloseHandle(thread);
    return exitCode;
}
