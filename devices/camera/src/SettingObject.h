// What the camera object and its four setting objects share: the exchanges with the bound
// controller (commands, queries, status fields), parameter members whose held value is the
// setting's cached value, and the skeleton of a setting object (device link, error hook,
// property-bag persistence).
#pragma once

#include "CamServer.h"
#include "tevokcam/TevokCamSettings.h"

#include "framework/DeviceError.h"
#include "framework/DeviceImpl.h"
#include "framework/DeviceProperty.h"
#include "framework/ZelParMemEnum.h"
#include "framework/ZelParMemRange.h"

#include "com/AtlCoClass.h"
#include "com/OleAuto.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tevokcam {

inline constexpr HRESULT kNoDevice = InternalDeviceError(deverr::ERROR_NODEVICE);
inline constexpr HRESULT kNoDevices = InternalDeviceError(deverr::ERROR_NODEVICES);
inline constexpr HRESULT kBadResponse = InternalDeviceError(deverr::ERROR_BADRESPONSE);
inline constexpr HRESULT kInvalidArg = InternalDeviceError(deverr::ERROR_INVALIDARG);
inline constexpr HRESULT kInvalidFormat = InternalDeviceError(deverr::ERROR_INVALID_FORMAT);
inline constexpr HRESULT kInvalidWindow = CamError(kCamRaisedInvalidHandle);

// ---- Exchanges with the controller --------------------------------------------------------------
// One command text, sent with an empty argument.
HRESULT DeviceSend(IDevice* device, const std::string& command);
// The command, one blank and the value in decimal, as one command text.
HRESULT DeviceSendNumber(IDevice* device, const std::string& command, LONG value);
// A query; `reply` receives the reply text on success and is untouched otherwise.
HRESULT DeviceQuery(IDevice* device, const std::string& command, std::string& reply);
// Status field `field` of a freshly read (or recently cached) status block.
HRESULT DeviceReadField(IDevice* device, int field, LONG& value);
// The whole status block.
HRESULT DeviceReadStatus(IDevice* device, std::string& block);

// A status block as the camera's relay hands it on: long enough for every field.
bool IsStatusBlock(std::string_view text);

// A parameter member whose held value is the setting's last known value ("the cached value").
template <class Base> class CCached : public Base {
public:
    using Base::Base;
    LONG Held() const
    {
        VARIANT v;
        VariantInit(&v);
        this->CopyHeld(&v);
        LONG value = 0;
        if (v.vt == VT_I4)
            value = v.lVal;
        else if (v.vt == VT_R8)
            value = static_cast<LONG>(v.dblVal);
        VariantClear(&v);
        return value;
    }
    double HeldDouble() const
    {
        VARIANT v;
        VariantInit(&v);
        this->CopyHeld(&v);
        const double value = v.vt == VT_R8 ? v.dblVal : v.vt == VT_I4 ? v.lVal : 0.0;
        VariantClear(&v);
        return value;
    }
    void Hold(LONG value)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = value;
        this->UpdateHeldValue(v);
    }
    void HoldDouble(double value)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_R8;
        v.dblVal = value;
        this->UpdateHeldValue(v);
    }
    // Through the parameter interface, which fires attributes changed.
    void SetReadOnly(bool readOnly) { this->put_ReadOnly(readOnly ? VARIANT_TRUE : VARIANT_FALSE); }
    // Without an event; the caller fires one when the change is announced.
    void SetReadOnlyQuietly(bool readOnly)
    {
        if (readOnly)
            this->m_flags.fetch_or(ZELPARAM_READONLY);
        else
            this->m_flags.fetch_and(~DWORD(ZELPARAM_READONLY));
    }
    bool IsReadOnly() const { return (this->Flags() & ZELPARAM_READONLY) != 0; }
};
using CLongMember = CCached<CZelParMemLong>;
using CDoubleMember = CCached<CZelParMemDouble>;
using CEnumMember = CCached<CZelParMemEnumLong>;

// The cached value of any member, as a long.
LONG HeldLong(const CZelParamMember& member);

// Fires value changed when the status value differs from the member's cached value.
template <class M> void FireWhenDiffers(M& member, LONG status)
{
    if (member.Held() != status)
        member.FireValueChanged();
}

// A new item list of (value, label) pairs installed as the member's items.
struct ItemText {
    LONG value;
    const char* label;
};
HRESULT InstallItems(CZelParamMember& member, std::initializer_list<ItemText> items);
template <class Range> HRESULT InstallItemRange(CZelParamMember& member, const Range& items)
{
    CComPtr<IZelItemList> list;
    if (HRESULT hr = list.CoCreateInstance(CLSID_ZelItemList); FAILED(hr))
        return hr;
    for (const auto& item : items) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = item.value;
        CComBSTR label(item.label);
        list->Add(value, label);
    }
    return member.putref_Items(list);
}

// Property bags: a stored value as the member's type (a long here); false when it does not
// convert, so that no raw bits reach a command.
bool BagValueAsLong(const VARIANT& stored, LONG& value);
HRESULT BagRead(IPropertyBag* bag, const char* key, VARIANT& value);
HRESULT BagWrite(IPropertyBag* bag, const char* key, VARIANT& value);
HRESULT BagWriteLong(IPropertyBag* bag, const char* key, LONG value, VARTYPE vt = VT_I4);

// The skeleton of the four setting objects: T the class, I its interface.
template <class T, class I, const CLSID* pclsid>
class CSettingObject : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<T, pclsid>,
                       public ISupportErrorInfoImpl<&ComUuidOf<I>::value>,
                       public IDeviceLinkImpl<I, CamBinding>,
                       public IPersistPropertyBag {
public:
    using CComCoClass<T, pclsid>::GetObjectCLSID;

    HRESULT ReportError(HRESULT code, const std::string& text) override
    {
        return CamReportError(code, text, this->m_statusText, *pclsid, ComUuidOf<I>::value);
    }

    // IPersistPropertyBag
    HRESULT GetClassID(CLSID* clsid) override
    {
        return Fence([&] {
            if (!clsid)
                return Hook(E_POINTER);
            *clsid = *pclsid;
            return S_OK;
        });
    }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override
    {
        return Fence([&] {
            if (!bag)
                return Hook(E_POINTER);
            for (const PersistKey& key : static_cast<T*>(this)->PersistKeys(true)) {
                VARIANT stored;
                VariantInit(&stored);
                if (HRESULT hr = BagRead(bag, key.name, stored); FAILED(hr))
                    return Hook(hr);
                LONG value = 0;
                const bool usable = BagValueAsLong(stored, value);
                VariantClear(&stored);
                if (!usable)
                    continue;
                (static_cast<T*>(this)->*key.put)(value);
                key.member->FireValueChanged();
            }
            return S_OK;
        });
    }
    HRESULT Save(IPropertyBag* bag, BOOL, BOOL) override
    {
        return Fence([&] {
            if (!bag)
                return Hook(E_POINTER);
            static_cast<T*>(this)->BeforeSave();
            for (const PersistKey& key : static_cast<T*>(this)->PersistKeys(false))
                BagWriteLong(bag, key.name, HeldLong(*key.member));
            static_cast<T*>(this)->SaveMore(bag);
            return S_OK;
        });
    }

protected:
    // One key of the class's property-bag form: its member and its typed put.
    struct PersistKey {
        const char* name;
        CZelParamMember* member;
        HRESULT (T::*put)(LONG);
    };
    void BeforeSave() { }
    void SaveMore(IPropertyBag*) { }

    IDispatch* Owner() { return static_cast<IDispatch*>(static_cast<I*>(this)); }
    IDevice* Device() const { return this->m_pDevice; }
    bool Linked() const { return this->m_pDevice != nullptr; }
    HRESULT Hook(HRESULT code) { return ReportError(code, std::string()); }
    template <class F> HRESULT Fence(F&& f) { return com::Fenced(*pclsid, ComUuidOf<I>::value, std::forward<F>(f)); }

    HRESULT Send(const std::string& command) { return Linked() ? DeviceSend(Device(), command) : kNoDevice; }
    HRESULT SendNumber(const std::string& command, LONG value)
    {
        return Linked() ? DeviceSendNumber(Device(), command, value) : kNoDevice;
    }
    HRESULT Query(const std::string& command, std::string& reply)
    {
        return Linked() ? DeviceQuery(Device(), command, reply) : kNoDevice;
    }
    HRESULT ReadField(int field, LONG& value) { return Linked() ? DeviceReadField(Device(), field, value) : kNoDevice; }
    // A typed get of one status field, optionally remapping the status value.
    HRESULT FetchField(int field, LONG* value, LONG statusValue = -0x10000, LONG reported = 0)
    {
        LONG read = 0;
        if (HRESULT hr = ReadField(field, read); FAILED(hr))
            return hr;
        *value = read == statusValue ? reported : read;
        return S_OK;
    }
};

} // namespace tevokcam
