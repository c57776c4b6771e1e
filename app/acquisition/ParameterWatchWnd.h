// One hidden window per watched device property: bound to the property's parameter object, it
// takes the change notices of the parameter's notifier and passes each on to the main window as
// WM_DEVICE_CHANGED with its watcher id.
#pragma once

#include "ui/Controls.h"

#include "com/AtlWrappers.h"
#include "paramlib/ZelParam.h"

class ParameterWatchWnd : public CStatic {
public:
    ParameterWatchWnd() = default;
    ~ParameterWatchWnd() override;
    ParameterWatchWnd(const ParameterWatchWnd&) = delete;
    ParameterWatchWnd& operator=(const ParameterWatchWnd&) = delete;

    // The window the changes go to and the id they carry (1..25).
    void SetOwner(HWND owner, int id)
    {
        m_hOwnerWnd = owner;
        m_nWatcherId = id;
    }
    // Binds to a parameter object. 0 without change when already bound, for a null object and
    // for an object that is no parameter; else the result of creating and starting the notifier.
    HRESULT Attach(IUnknown* object);
    // Stops the notices and lets go of the parameter; the result of the notifier's Stop.
    HRESULT Detach();
    bool IsBound() const { return m_pParameter != nullptr; }

    HWND m_hOwnerWnd = nullptr;
    CComPtr<IZelParameter> m_pParameter;
    CComPtr<IZelParamNotifier> m_pNotifier;
    int m_nWatcherId = 0;

protected:
    afx_msg LRESULT OnParameterChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
