// Polling of the status block and the status event.
#include "C1Device.h"

HRESULT CC1Device::PollStatus(int mode)
{
    // The order matters: with polling off the in-progress flag is not touched, and a call made
    // during a running poll leaves at once with S_OK.
    if (!m_pollingEnabled.load() || m_pollInProgress.exchange(true))
        return ReportError(S_OK, std::string());
    if (mode >= 0 && mode <= 3) {
        std::string block;
        HRESULT hr;
        {
            CCommandExchange lock(m_commandLock);
            hr = QueryLocked("r_INFS", std::string(), block);
        }
        bool changed = false;
        if (SUCCEEDED(hr)) {
            win::LockGuard lock(m_firedLock);
            // The first block read is reported even if it is empty; after that only a block that
            // differs from the last one fired.
            changed = !m_haveFired || block != m_lastFired;
            if (changed) {
                m_lastFired = block;
                m_haveFired = true;
            }
        }
        if (changed) {
            // Neither lock is held while the event is raised. A listener that polls again returns
            // at the first test, since the flag is still set.
            BSTR text = com::AllocBstr(block);
            Fire_OnStatusChanged(text);
            SysFreeString(text);
        }
    }
    m_pollInProgress.store(false);
    return ReportError(S_OK, std::string());
}

HRESULT CC1Device::_OnPollingTimer()
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] { return PollStatus(2); });
}

HRESULT CC1Device::UpdateDeviceData()
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] { return PollStatus(3); });
}

HRESULT CC1Device::EnabledPolling(LONG bEnabled)
{
    m_pollingEnabled.store(bEnabled);
    return S_OK;
}
