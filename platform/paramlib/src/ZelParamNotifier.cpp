/*
 * Subscribes to a parameter's change events and forwards them as posted window messages, one per
 * Acknowledge. Init sets parameter and target, Start subscribes, and Acknowledge arms the next
 * message, including the very first. Where both mutexes are needed, the advise mutex is taken
 * first; events take only the state mutex, so it must not be held while unsubscribing waits for
 * them.
 */
#include "ZelParamNotifier.h"

#include "win/Messages.h"

void CZelParamNotifier::FinalRelease()
{
    std::lock_guard advise(m_adviseMutex);
    DispEventUnadvise();
    m_parameter.Release();
}

HRESULT CZelParamNotifier::Init(IUnknown* parameter, LONG_PTR window, LONG message, LONG_PTR wParam)
{
    if (!parameter)
        return E_POINTER;
    std::lock_guard advise(m_adviseMutex);
    CComPtr<IUnknown> identity;
    // Asking for IUnknown makes the same object compare equal below, whichever interface it was
    // passed through.
    HRESULT hr = parameter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    if (FAILED(hr))
        return hr;
    if (m_parameter.m_p && m_parameter.m_p != identity.m_p) {
        // Bound to another parameter now: its events no longer concern us.
        DispEventUnadvise();
        std::lock_guard state(m_stateMutex);
        m_started = m_armed = m_pendingValue = m_pendingAttributes = false;
    }
    m_parameter = identity;
    std::lock_guard state(m_stateMutex);
    m_window = reinterpret_cast<HWND>(window);
    m_message = static_cast<UINT>(message);
    m_wParam = static_cast<WPARAM>(wParam);
    return S_OK;
}

HRESULT CZelParamNotifier::Start()
{
    std::lock_guard advise(m_adviseMutex);
    if (!m_parameter)
        return Error("The notifier has no parameter.", IID_IZelParamNotifier, E_UNEXPECTED);
    // A repeated Start keeps the existing subscription, so each change still arrives once.
    if (!IsAdvised()) {
        HRESULT hr = DispEventAdvise(m_parameter);
        if (FAILED(hr))
            return Error("The parameter sends no change events.", IID_IZelParamNotifier, hr);
    }
    std::lock_guard state(m_stateMutex);
    m_started = true;
    return S_OK;
}

HRESULT CZelParamNotifier::Acknowledge()
{
    std::lock_guard state(m_stateMutex);
    m_armed = true;
    // Attributes go first and only one message is posted: with both kinds pending, this call posts
    // 2 and the next Acknowledge posts 1.
    if (m_started && m_pendingAttributes) {
        m_pendingAttributes = false;
        PostLocked(ZELPARAM_NOTICE_ATTRIBUTES);
    } else if (m_started && m_pendingValue) {
        m_pendingValue = false;
        PostLocked(ZELPARAM_NOTICE_VALUE);
    }
    return S_OK;
}

HRESULT CZelParamNotifier::Stop()
{
    std::lock_guard advise(m_adviseMutex);
    {
        std::lock_guard state(m_stateMutex);
        m_started = m_armed = m_pendingValue = m_pendingAttributes = false;
    }
    // Waits for an event being handled on another thread; none is handled after this.
    DispEventUnadvise();
    // After this Start fails until Init supplies a parameter again.
    m_parameter.Release();
    return S_OK;
}

void CZelParamNotifier::Notice(LPARAM kind)
{
    std::lock_guard state(m_stateMutex);
    if (!m_started)
        return;
    // While unarmed, changes collapse into one flag per kind, so five value changes lead to a
    // single later message.
    if (m_armed) {
        PostLocked(kind);
    } else if (kind == ZELPARAM_NOTICE_ATTRIBUTES) {
        m_pendingAttributes = true;
    } else {
        m_pendingValue = true;
    }
}

// The caller must hold m_stateMutex. Disarming here is what makes the next change wait.
void CZelParamNotifier::PostLocked(LPARAM kind)
{
    m_armed = false;
    // A window that is gone simply gets nothing.
    if (m_window)
        PostMessage(m_window, m_message, m_wParam, kind);
}

OBJECT_ENTRY_AUTO(CLSID_ZelParamNotifier, CZelParamNotifier)
