#include "ParameterWatchWnd.h"

#include "DeviceMessages.h"
#include "LogFile.h"

#include <cstdio>

namespace {

// Runs inside the window procedure: a failing notifier is logged, never thrown.
void LogNotifierFailure(HRESULT hr)
{
    char message[32];
    std::snprintf(message, sizeof message, "hr=0x%08x", static_cast<unsigned>(hr));
    g_appLog.Write("ParameterWatchWnd error[OnParameterChanged].", message, 1);
}

} // namespace

BEGIN_MESSAGE_MAP(ParameterWatchWnd, CStatic)
ON_MESSAGE(WM_DEVICE_CHANGED, OnParameterChanged)
END_MESSAGE_MAP()

ParameterWatchWnd::~ParameterWatchWnd()
{
    if (m_pNotifier)
        m_pNotifier->Stop();
    m_pNotifier = nullptr;
    m_pParameter = nullptr;
    if (m_hWnd)
        DestroyWindow();
}

HRESULT ParameterWatchWnd::Attach(IUnknown* object)
{
    if (m_pParameter || !object)
        return S_OK;
    Detach();
    CComPtr<IZelParameter> parameter;
    if (FAILED(object->QueryInterface(IID_IZelParameter, reinterpret_cast<void**>(&parameter))) || !parameter)
        return S_OK;
    m_pParameter = parameter;
    // The notifier argument is in/out: an empty one asks for a new notifier.
    m_pNotifier = nullptr;
    HRESULT hr = m_pParameter->CreateNotifier(reinterpret_cast<LONG_PTR>(m_hWnd), WM_DEVICE_CHANGED, 0, &m_pNotifier);
    if (FAILED(hr) || !m_pNotifier)
        return hr;
    const HRESULT created = hr;
    if (FAILED(hr = m_pNotifier->Start()) || FAILED(hr = m_pNotifier->Acknowledge()))
        return hr;
    return created;
}

HRESULT ParameterWatchWnd::Detach()
{
    HRESULT hr = S_OK;
    if (m_pNotifier)
        hr = m_pNotifier->Stop();
    m_pParameter = nullptr;
    return hr;
}

LRESULT ParameterWatchWnd::OnParameterChanged(WPARAM, LPARAM lParam)
{
    // A notice still queued when the watcher let go of its parameter is not passed on.
    if ((lParam != kNoticeValueChanged && lParam != kNoticeAttributesChanged) || !m_pParameter)
        return 0;
    if (m_pNotifier) {
        HRESULT hr = S_OK;
        if (lParam == kNoticeAttributesChanged)
            hr = m_pNotifier->Start();
        if (SUCCEEDED(hr))
            hr = m_pNotifier->Acknowledge();
        if (FAILED(hr))
            LogNotifierFailure(hr);
    }
    if (m_hOwnerWnd)
        ::SendMessage(m_hOwnerWnd, WM_DEVICE_CHANGED, static_cast<WPARAM>(m_nWatcherId), 0);
    return 0;
}
