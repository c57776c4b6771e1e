#include "ZelParamNotifier.h"

#include "win/Messages.h"

void CZelParamNotifier::FinalRelease()
{
    std::lock_guard advise(adviseMutex_);
    DispEventUnadvise();
    parameter_.Release();
}

HRESULT CZelParamNotifier::Init(IUnknown* parameter, LONG_PTR window, LONG message, LONG_PTR wParam)
{
    if (!parameter) return E_POINTER;
    std::lock_guard advise(adviseMutex_);
    CComPtr<IUnknown> identity;
    HRESULT hr = parameter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    if (FAILED(hr)) return hr;
    if (parameter_.p_ && parameter_.p_ != identity.p_) {
        // Bound to another parameter now: its events no longer concern us.
        DispEventUnadvise();
        std::lock_guard state(stateMutex_);
        started_ = armed_ = pendingValue_ = pendingAttributes_ = false;
    }
    parameter_ = identity;
    std::lock_guard state(stateMutex_);
    window_ = reinterpret_cast<HWND>(window);
    message_ = static_cast<UINT>(message);
    wParam_ = static_cast<WPARAM>(wParam);
    return S_OK;
}

HRESULT CZelParamNotifier::Start()
{
    std::lock_guard advise(adviseMutex_);
    if (!parameter_) return Error("The notifier has no parameter.", IID_IZelParamNotifier, E_UNEXPECTED);
    if (!IsAdvised()) {
        HRESULT hr = DispEventAdvise(parameter_);
        if (FAILED(hr)) return Error("The parameter sends no change events.", IID_IZelParamNotifier, hr);
    }
    std::lock_guard state(stateMutex_);
    started_ = true;
    return S_OK;
}

HRESULT CZelParamNotifier::Acknowledge()
{
    std::lock_guard state(stateMutex_);
    armed_ = true;
    if (started_ && pendingAttributes_) {
        pendingAttributes_ = false;
        PostLocked(ZELPARAM_NOTICE_ATTRIBUTES);
    } else if (started_ && pendingValue_) {
        pendingValue_ = false;
        PostLocked(ZELPARAM_NOTICE_VALUE);
    }
    return S_OK;
}

HRESULT CZelParamNotifier::Stop()
{
    std::lock_guard advise(adviseMutex_);
    {
        std::lock_guard state(stateMutex_);
        started_ = armed_ = pendingValue_ = pendingAttributes_ = false;
    }
    // Waits for an event being handled on another thread; none is handled after this.
    DispEventUnadvise();
    parameter_.Release();
    return S_OK;
}

void CZelParamNotifier::Notice(LPARAM kind)
{
    std::lock_guard state(stateMutex_);
    if (!started_) return;
    if (armed_) {
        PostLocked(kind);
    } else if (kind == ZELPARAM_NOTICE_ATTRIBUTES) {
        pendingAttributes_ = true;
    } else {
        pendingValue_ = true;
    }
}

void CZelParamNotifier::PostLocked(LPARAM kind)
{
    armed_ = false;
    // A window that is gone simply gets nothing.
    if (window_) PostMessage(window_, message_, wParam_, kind);
}

OBJECT_ENTRY_AUTO(CLSID_ZelParamNotifier, CZelParamNotifier)
