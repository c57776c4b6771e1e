/*
 * Handles what surrounds a device call: logging its failure, finding out which thread is running,
 * and holding the wait cursor for a scope.
 */
#include "DeviceCall.h"

#include "LogFile.h"

#include "com/OleAuto.h"
#include "ui/CWinApp.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace acq {

HRESULT ReportDeviceFailure(const char* failureText, HRESULT hr)
{
    if (SUCCEEDED(hr))
        return hr;
    // The line carries the code only; the explanation must not ride on a later call's failure.
    IErrorInfo* info = nullptr;
    // GetErrorInfo clears the thread's error object and hands over a reference, hence the Release.
    if (GetErrorInfo(0, &info) == S_OK && info)
        info->Release();
    char message[32];
    std::snprintf(message, sizeof message, "hr=0x%08x", static_cast<unsigned>(hr));
    g_appLog.Write(failureText, message, 2);
    return hr;
}

void ReportDeviceInfo(const char* source, const char* text) { g_appLog.Write(source, text, 0); }

bool OnInterfaceThread()
{
    // Without an application object the answer is false.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

DeviceWaitCursor::DeviceWaitCursor()
{
    // The decision is kept so that the destructor ends only a cursor that was begun here.
    m_shown = OnInterfaceThread() && AfxGetApp();
    if (m_shown)
        AfxGetApp()->BeginWaitCursor();
}

DeviceWaitCursor::~DeviceWaitCursor()
{
    if (m_shown)
        AfxGetApp()->EndWaitCursor();
}

} // namespace acq
