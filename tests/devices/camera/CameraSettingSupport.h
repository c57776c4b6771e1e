// Fixtures of the camera object and setting-object tests: a setting object made by class id and
// bound to the scripted controller, the camera object on the simulated controller, and a counter
// of a parameter's events.
#pragma once

#include "CameraScriptedDevice.h"
#include "CameraTestSupport.h"

#include "TakenError.h"

#include "framework/ZelParamResults.h"
#include "paramlib/ZelParam.h"

#include <atomic>

namespace camtest {

// The answered form of an internal code, and the internal code a controller answers with.
constexpr HRESULT CamResult(long lowWord) { return TevokCamResult(lowWord); }
constexpr HRESULT CamInternal(long lowWord) { return static_cast<HRESULT>(0xE0000000u | (lowWord & 0xFFFF)); }

// Counts value and attribute changes of one parameter object.
class ParameterEvents final : public tevok::test::RecordingDispatch {
public:
    explicit ParameterEvents(IUnknown* parameter)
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
        CComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(parameter->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
        if (container) {
            EXPECT_EQ(container->FindConnectionPoint(DIID_IZelParameterEvents, &m_point), S_OK);
        }
        if (m_point) {
            EXPECT_EQ(m_point->Advise(static_cast<IDispatch*>(this), &m_cookie), S_OK);
        }
    }
    ~ParameterEvents() override
    {
        if (m_point)
            m_point->Unadvise(m_cookie);
    }
    void Reset()
    {
        values = 0;
        attributes = 0;
    }
    std::atomic<int> values{0};
    std::atomic<int> attributes{0};

private:
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

// The parameter object a VARIANT property hands out, by the property's name.
inline CComPtr<IZelParameter> ParameterOf(IDispatch* object, const char* name)
{
    std::u16string wide(name, name + std::char_traits<char>::length(name));
    LPOLESTR names[1] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(wide.c_str()))};
    DISPID id = DISPID_UNKNOWN;
    CComPtr<IZelParameter> parameter;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id)))
        return parameter;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    if (SUCCEEDED(object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)) &&
        result.vt == VT_DISPATCH && result.pdispVal)
        result.pdispVal->QueryInterface(IID_IZelParameter, reinterpret_cast<void**>(&parameter));
    VariantClear(&result);
    return parameter;
}

inline bool IsReadOnly(IZelParameter* parameter)
{
    VARIANT_BOOL readOnly = VARIANT_FALSE;
    parameter->get_ReadOnly(&readOnly);
    return readOnly != VARIANT_FALSE;
}

// The items of a parameter's list as "value=label|...".
inline std::string ItemsOf(IZelParameter* parameter)
{
    CComPtr<IZelItemList> items;
    parameter->get_Items(&items);
    LONG count = 0;
    if (items)
        items->get_Count(&count);
    std::string text;
    for (LONG i = 1; i <= count; ++i) {
        BSTR label = nullptr;
        CComVariant value;
        items->GetItem(i, &label, &value);
        text += (i == 1 ? "" : "|") + std::to_string(value.lVal) + "=" + TakeText(label);
    }
    return text;
}

// One setting object of interface I made by class id and bound to the scripted controller.
// One-push exposure waits cost nothing: the protocol fixture's clock advances by sleeps.
template <class I> class SettingObjectTest : public CameraProtocolTest {
protected:
    void SetUp() override
    {
        CameraProtocolTest::SetUp();
        ASSERT_EQ(
            CoCreateInstance(Clsid(), nullptr, CLSCTX_INPROC_SERVER, uuidof<I>(), reinterpret_cast<void**>(&m_object)),
            S_OK);
    }
    void TearDown() override
    {
        m_object.Release();
        CameraProtocolTest::TearDown();
    }
    static const CLSID& Clsid();

    // Binds the scripted controller (after the test set its status and replies) and forgets what
    // the binding asked.
    void Bind()
    {
        ASSERT_EQ(m_object->put__Device(&m_device), S_OK);
        m_device.Clear();
    }
    // The object's _OnStatusChanged with a text.
    HRESULT Relay(const std::string& text)
    {
        BSTR status = com::AllocBstr(text);
        const HRESULT hr = m_object->_OnStatusChanged(status);
        SysFreeString(status);
        return hr;
    }
    CComPtr<IZelParameter> Parameter(const char* name) { return ParameterOf(m_object, name); }

    ScriptedDevice m_device;
    CComPtr<I> m_object;
};

template <> inline const CLSID& SettingObjectTest<ILevels>::Clsid() { return CLSID_Levels; }
template <> inline const CLSID& SettingObjectTest<IEffects>::Clsid() { return CLSID_Effects; }
template <> inline const CLSID& SettingObjectTest<IExposure>::Clsid() { return CLSID_Exposure; }
template <> inline const CLSID& SettingObjectTest<IImageStream>::Clsid() { return CLSID_ImageStream; }

// An in-memory property bag.
inline CComPtr<IPropertyBag> NewBag()
{
    CComPtr<IPropertyBag> bag;
    EXPECT_EQ(com::CreateMemoryPropertyBag(&bag), S_OK);
    return bag;
}
inline void BagPut(IPropertyBag* bag, const char* key, const VARIANT& value)
{
    const std::u16string name = com::Utf8ToUtf16(key);
    VARIANT copy = value;
    bag->Write(reinterpret_cast<LPCOLESTR>(name.c_str()), &copy);
}
inline CComVariant BagGet(IPropertyBag* bag, const char* key)
{
    const std::u16string name = com::Utf8ToUtf16(key);
    CComVariant value;
    bag->Read(reinterpret_cast<LPCOLESTR>(name.c_str()), &value, nullptr);
    return value;
}

} // namespace camtest
