#pragma once

#include "paramlib/ZelParam.h"

#include "com/Atl.h"

#include <mutex>

// Turns a parameter's change events into window messages, one at a time: after a message the
// next waits for Acknowledge, and a change in between is passed on then.
class CZelParamNotifier : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CZelParamNotifier, &CLSID_ZelParamNotifier>,
                          public IDispatchImpl<IZelParamNotifier>,
                          public ISupportErrorInfoImpl<&IID_IZelParamNotifier>,
                          public IDispEventSimpleImpl<1, CZelParamNotifier, &DIID_IZelParameterEvents> {
public:
    DECLARE_REGISTRY_DATA("TevokParam.ZelParamNotifier.1", "TevokParam.ZelParamNotifier", "ZelParamNotifier Class",
                          "Both")
    DECLARE_NOT_AGGREGATABLE(CZelParamNotifier)

    BEGIN_COM_MAP(CZelParamNotifier)
    COM_INTERFACE_ENTRY(IZelParamNotifier)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    BEGIN_SINK_MAP(CZelParamNotifier)
    SINK_ENTRY_EX(1, DIID_IZelParameterEvents, DISPID_ZELPARAM_VALUECHANGED, &CZelParamNotifier::OnValueChanged)
    SINK_ENTRY_EX(1, DIID_IZelParameterEvents, DISPID_ZELPARAM_ATTRIBUTESCHANGED,
                  &CZelParamNotifier::OnAttributesChanged)
    END_SINK_MAP()

    void FinalRelease();

    HRESULT Reserved1() override { return E_NOTIMPL; }
    HRESULT Reserved2() override { return E_NOTIMPL; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Init(IUnknown* parameter, LONG_PTR window, LONG message, LONG_PTR wParam) override;
    HRESULT Stop() override;
    HRESULT Acknowledge() override;
    HRESULT Start() override;

    void OnValueChanged() { Notice(ZELPARAM_NOTICE_VALUE); }
    void OnAttributesChanged() { Notice(ZELPARAM_NOTICE_ATTRIBUTES); }

private:
    void Notice(LPARAM kind);
    void PostLocked(LPARAM kind);

    std::mutex m_adviseMutex; // Start, Stop and Init; never taken by an event
    std::mutex m_stateMutex; // what events read and write
    CComPtr<IUnknown> m_parameter;
    HWND m_window = nullptr;
    UINT m_message = 0;
    WPARAM m_wParam = 0;
    bool m_started = false;
    bool m_armed = false;
    bool m_pendingValue = false;
    bool m_pendingAttributes = false;
};
