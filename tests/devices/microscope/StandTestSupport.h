// Fixtures of the stand and accessory tests: the server loaded by class id in the test's registry,
// the stand on the simulated port or on a controller model plugged in behind the driver
// interface, and a counter of a parameter's events.
#pragma once

#include "hardware/AccessoryCommands.h"
#include "hardware/MicroscopeModel.h"
#include "tevokmic/TevokMicStand.h"

#include "ComRegistration.h"
#include "RecordingDispatch.h"
#include "TakenError.h"

#include "paramlib/ZelParam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mictest {

inline std::string Text(BSTR s)
{
    std::string t = s ? com::BstrToUtf8(s) : std::string();
    SysFreeString(s);
    return t;
}

// The stand's result for an internal code (0xE0000000 | low word).
constexpr HRESULT MicResult(long lowWord) { return TevokMicResult(lowWord); }

// Counts value and attribute changes of one parameter (any IZelParameter a property hands out).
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
            return S_OK;
        };
        On(DISPID_ZELPARAM_VALUECHANGED, count);
        On(DISPID_ZELPARAM_ATTRIBUTESCHANGED, count);
        CComPtr<IConnectionPointContainer> cpc;
        EXPECT_EQ(source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)), S_OK);
        if (cpc) {
            EXPECT_EQ(cpc->FindConnectionPoint(DIID_IZelParameterEvents, &m_point), S_OK);
        }
        if (m_point) {
            EXPECT_EQ(m_point->Advise(static_cast<IDispatch*>(this), &m_cookie), S_OK);
        }
    }
    ~EventCounter() override
    {
        if (m_point)
            m_point->Unadvise(m_cookie);
    }
    std::atomic<int> values{0};
    std::atomic<int> attributes{0};

private:
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

// The parameter object a VARIANT property hands out.
inline CComPtr<IZelParameter> ParameterOf(IDispatch* object, const char* name)
{
    CComPtr<IZelParameter> parameter;
    std::u16string wide(name, name + std::char_traits<char>::length(name));
    LPOLESTR names[1] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(wide.c_str()))};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id)))
        return parameter;
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    if (SUCCEEDED(object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)) &&
        result.vt == VT_DISPATCH && result.pdispVal)
        result.pdispVal->QueryInterface(IID_IZelParameter, reinterpret_cast<void**>(&parameter));
    VariantClear(&result);
    return parameter;
}

// The stand ("Stand") or one of its accessories by its property name, as IDispatch.
inline CComPtr<IDispatch> AccessoryObject(IOrlan2s* stand, const std::string& name)
{
    CComPtr<IDispatch> object;
    HRESULT hr = E_INVALIDARG;
    if (name == "Stand") {
        object = stand;
        hr = S_OK;
    }
#define TEVOKMIC_TEST_ACCESSORY(Name) \
    if (name == #Name) {              \
        I##Name* p = nullptr;         \
        hr = stand->get_##Name(&p);   \
        object = p;                   \
        if (p)                        \
            p->Release();             \
    }
    TEVOKMIC_TEST_ACCESSORY(XYDrive)
    TEVOKMIC_TEST_ACCESSORY(ZDrive)
    TEVOKMIC_TEST_ACCESSORY(Lamp)
    TEVOKMIC_TEST_ACCESSORY(Nosepiece)
    TEVOKMIC_TEST_ACCESSORY(FilterBlockCassette)
    TEVOKMIC_TEST_ACCESSORY(Dish)
    TEVOKMIC_TEST_ACCESSORY(Presets)
    TEVOKMIC_TEST_ACCESSORY(FiberIlluminations)
    TEVOKMIC_TEST_ACCESSORY(TemperatureController)
    TEVOKMIC_TEST_ACCESSORY(ErgoController)
#undef TEVOKMIC_TEST_ACCESSORY
    EXPECT_EQ(hr, S_OK) << name;
    return object;
}

// The value a client reads through a parameter object (E_FAIL when the read failed).
inline HRESULT ReadParameter(IDispatch* object, const char* name, LONG* value)
{
    CComPtr<IZelParameter> parameter = ParameterOf(object, name);
    if (!parameter)
        return E_NOINTERFACE;
    CComVariant v;
    const HRESULT hr = parameter->get_Value(&v);
    if (FAILED(hr))
        return hr;
    if (FAILED(v.ChangeType(VT_I4)))
        return E_FAIL;
    *value = v.lVal;
    return S_OK;
}

// The server registered, COM initialised, the stand created on whatever the driver offers.
class StandTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_paramModule.Result(), S_OK);
        ASSERT_EQ(m_serverModule.Result(), S_OK);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override
    {
        m_stand = nullptr;
        CoFreeUnusedLibrariesEx(0, 0);
        CoUninitialize();
    }
    IOrlan2sPtr& Stand()
    {
        if (!m_stand) {
            EXPECT_EQ(m_stand.CreateInstance(CLSID_Orlan2s), S_OK);
        }
        return m_stand;
    }

    tevok::test::ScopedModuleRegistration m_paramModule{PARAM_MODULE};
    tevok::test::ScopedModuleRegistration m_serverModule{TEVOKMIC_MODULE};
    IOrlan2sPtr m_stand;
};

// A controller model plugged in before the stand is made, so the stand binds to it; it knows
// the accessories' commands.
class StandOnModelTest : public StandTest {
protected:
    void SetUp() override
    {
        StandTest::SetUp();
        hw::AddAccessoryCommands(*m_model);
        m_model->Plug();
    }
    void TearDown() override
    {
        StandTest::TearDown();
        m_model->Unplug();
    }
    // The lines the controller received since the last call.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines = m_model->ReceivedLines();
        m_model->ClearReceived();
        return lines;
    }

    std::shared_ptr<hw::MicroscopeModel> m_model = std::make_shared<hw::MicroscopeModel>();
};

} // namespace mictest
