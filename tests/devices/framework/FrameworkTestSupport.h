// Fakes shared by the framework tests: an owner whose hidden typed property the parameter routes
// through, and an event sink that counts value and attribute changes.
#pragma once

#include "framework/ZelParamMember.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace fwtest {

inline void RegisterModule(const char* path)
{
    ASSERT_EQ(std::system((std::string("'") + TEVOKREGSVR + "' '" + path + "'").c_str()), 0);
}

inline VARIANT Long(LONG v)
{
    VARIANT x{};
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

inline VARIANT Real(double v)
{
    VARIANT x{};
    x.vt = VT_R8;
    x.dblVal = v;
    return x;
}

// The description of the thread's error information (empty when none was raised).
inline std::string TakeErrorDescription()
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR d = nullptr;
    info->GetDescription(&d);
    std::string text = com::BstrToUtf8(d);
    SysFreeString(d);
    info->Release();
    return text;
}

// A device object as far as its parameter sees it: one hidden property `_X` reached by dispatch
// id. It records the stores, can fail on demand, and counts its references.
class FakeOwner final : public IDispatch {
public:
    static constexpr DISPID kHiddenId = 21;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   UINT*) override
    {
        if (id != kHiddenId) return DISP_E_MEMBERNOTFOUND;
        if (fail) {
            if (excep) {
                excep->bstrSource = com::AllocBstr(std::string_view("Device"));
                excep->bstrDescription = com::AllocBstr(std::string_view("The device is not connected."));
                excep->scode = static_cast<HRESULT>(0xE00404B8u);
            }
            return DISP_E_EXCEPTION;
        }
        std::lock_guard g(mutex);
        if (flags & DISPATCH_PROPERTYGET) {
            ++gets;
            return VariantCopy(result, &device);
        }
        if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        puts.emplace_back(params->rgvarg[0]);
        VariantCopy(&device, &params->rgvarg[0]);
        return S_OK;
    }

    std::atomic<ULONG> refs{0};
    bool fail = false;
    std::mutex mutex;
    CComVariant device;
    std::vector<CComVariant> puts;
    int gets = 0;
};

// Counts the parameter's events through its connection point.
class EventCounter final : public IDispatch {
public:
    explicit EventCounter(IUnknown* source)
    {
        CComPtr<IConnectionPointContainer> cpc;
        EXPECT_EQ(source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)), S_OK);
        EXPECT_EQ(cpc->FindConnectionPoint(DIID_IZelParameterEvents, &point_), S_OK);
        EXPECT_EQ(point_->Advise(static_cast<IDispatch*>(this), &cookie_), S_OK);
    }
    ~EventCounter() { point_->Unadvise(cookie_); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_IZelParameterEvents) {
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        if (id == DISPID_ZELPARAM_VALUECHANGED) ++values;
        if (id == DISPID_ZELPARAM_ATTRIBUTESCHANGED) ++attributes;
        if (onEvent) onEvent();
        return S_OK;
    }
    void Clear() { values = attributes = 0; }

    std::atomic<int> values{0};
    std::atomic<int> attributes{0};
    // Runs inside each delivery, as a sink that calls back into the parameter would.
    std::function<void()> onEvent;

private:
    CComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

// COM initialised and the parameter library registered in the test's registry.
class ParamTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterModule(PARAM_MODULE);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override { CoUninitialize(); }
};

} // namespace fwtest
