// Fakes shared by the framework tests: an owner whose hidden typed property the parameter routes
// through, and an event sink that counts value and attribute changes.
#pragma once

#include "framework/ZelParamMember.h"

#include "ComRegistration.h"
#include "RecordingDispatch.h"
#include "TakenError.h"
#include "Variants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fwtest {

using tevok::test::VarI4;
using tevok::test::VarR8;

// The description of the thread's error information (empty when none was raised).
inline std::string TakeErrorDescription() { return tevok::test::TakeError().description; }

// A device object as far as its parameter sees it: one hidden property `_X` reached by dispatch
// id. It records the stores, can fail on demand, and counts its references.
class FakeOwner final : public tevok::test::RecordingDispatch {
public:
    static constexpr DISPID kHiddenId = 21;

    FakeOwner()
    {
        SetDefault(DISP_E_MEMBERNOTFOUND);
        On(kHiddenId, [this](const Call& call, VARIANT* result, EXCEPINFO* excep) -> HRESULT {
            if (fail) {
                if (excep) {
                    excep->bstrSource = com::AllocBstr(std::string_view("Device"));
                    excep->bstrDescription = com::AllocBstr(std::string_view("The device is not connected."));
                    excep->scode = static_cast<HRESULT>(0xE00404B8u);
                }
                return DISP_E_EXCEPTION;
            }
            std::lock_guard g(mutex);
            if (call.flags & DISPATCH_PROPERTYGET) {
                ++gets;
                return VariantCopy(result, &device);
            }
            if (call.args.size() != 1)
                return DISP_E_BADPARAMCOUNT;
            puts.push_back(call.args[0]);
            VariantCopy(&device, &call.args[0]);
            return S_OK;
        });
    }

    std::atomic<bool> fail{false};
    std::mutex mutex;
    CComVariant device;
    std::vector<CComVariant> puts;
    int gets = 0;
};

// Counts the parameter's events through its connection point.
class EventCounter final : public tevok::test::RecordingDispatch {
public:
    explicit EventCounter(IUnknown* source)
    {
        AlsoAnswer(DIID_IZelParameterEvents);
        const Handler count = [this](const Call& call, VARIANT*, EXCEPINFO*) {
            if (call.id == DISPID_ZELPARAM_VALUECHANGED)
                ++values;
            if (call.id == DISPID_ZELPARAM_ATTRIBUTESCHANGED)
                ++attributes;
            if (onEvent)
                onEvent();
            return S_OK;
        };
        On(DISPID_ZELPARAM_VALUECHANGED, count);
        On(DISPID_ZELPARAM_ATTRIBUTESCHANGED, count);
        CComPtr<IConnectionPointContainer> cpc;
        EXPECT_EQ(source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)), S_OK);
        EXPECT_EQ(cpc->FindConnectionPoint(DIID_IZelParameterEvents, &m_point), S_OK);
        EXPECT_EQ(m_point->Advise(static_cast<IDispatch*>(this), &m_cookie), S_OK);
    }
    ~EventCounter() override { m_point->Unadvise(m_cookie); }
    void Clear()
    {
        RecordingDispatch::Clear();
        values = attributes = 0;
    }

    std::atomic<int> values{0};
    std::atomic<int> attributes{0};
    // Runs inside each delivery, as a sink that calls back into the parameter would.
    std::function<void()> onEvent;

private:
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

// COM initialised and the parameter library registered in the test's registry.
class ParamTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_paramModule.emplace(PARAM_MODULE);
        ASSERT_EQ(m_paramModule->Result(), S_OK);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override { CoUninitialize(); }

    std::optional<tevok::test::ScopedModuleRegistration> m_paramModule;
};

} // namespace fwtest
