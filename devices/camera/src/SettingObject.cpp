/*
 * Carries command texts, queries and status-field reads to the bound controller, reads the long a
 * parameter member holds, and moves longs through property bags. Sends funnel through DeviceSend,
 * which answers a null device with kNoDevice; queries and field reads make that check themselves.
 * Query and field results reach the caller's variable only on success, so an earlier value
 * survives a failed exchange.
 */
#include "SettingObject.h"

#include <cmath>
#include <limits>

namespace tevokcam {

namespace {

// A BSTR owned for the length of one call.
class ScopedBstr {
public:
    explicit ScopedBstr(std::string_view text) : m_bstr(com::AllocBstr(text)) { }
    ~ScopedBstr() { SysFreeString(m_bstr); }
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    BSTR Get() const { return m_bstr; }

private:
    BSTR m_bstr;
};

// Reads a member's held value, which the member keeps to itself and its owner's accessors.
struct HeldReader : CZelParamMember {
    // Naming CopyHeld through the derived struct satisfies the access rule, while the resulting
    // member pointer still applies to a plain CZelParamMember.
    static void Copy(const CZelParamMember& member, VARIANT* value) { (member.*(&HeldReader::CopyHeld))(value); }
};

} // namespace

HRESULT DeviceSend(IDevice* device, const std::string& command)
{
    return device ? SendDeviceCommand(device, command) : kNoDevice;
}

HRESULT DeviceSendNumber(IDevice* device, const std::string& command, LONG value)
{
    return DeviceSend(device, BuildNumericCommand(command, value));
}

HRESULT DeviceQuery(IDevice* device, const std::string& command, std::string& reply)
{
    if (!device)
        return kNoDevice;
    ScopedBstr text(command);
    BSTR value = nullptr;
    const HRESULT hr = device->GetStringData(nullptr, text.Get(), &value);
    if (SUCCEEDED(hr))
        reply = ToAnsi(value);
    // Runs after a failure too; SysFreeString accepts the null that value starts with.
    SysFreeString(value);
    return hr;
}

HRESULT DeviceReadStatus(IDevice* device, std::string& block) { return DeviceQuery(device, "r_INFS", block); }

HRESULT DeviceReadField(IDevice* device, int field, LONG& value)
{
    if (!device)
        return kNoDevice;
    LONG read = 0;
    const HRESULT hr = ReadStatusField(device, field, &read);
    if (SUCCEEDED(hr))
        value = read;
    return hr;
}

bool IsStatusBlock(std::string_view text)
{
    return text.rfind("r_INFS", 0) == 0 && text.size() >= kMinStatusBlockLength;
}

// A held double loses its fraction towards zero (2.9 gives 2), and a type other than VT_I4 or
// VT_R8 reads as 0.
LONG HeldLong(const CZelParamMember& member)
{
    VARIANT v;
    VariantInit(&v);
    HeldReader::Copy(member, &v);
    LONG value = 0;
    if (v.vt == VT_I4)
        value = v.lVal;
    else if (v.vt == VT_R8)
        value = static_cast<LONG>(v.dblVal);
    VariantClear(&v);
    return value;
}

HRESULT InstallItems(CZelParamMember& member, std::initializer_list<ItemText> items)
{
    // A template parameter cannot be deduced from a braced list, so this overload gives such
    // callers a concrete type.
    return InstallItemRange(member, items);
}

bool BagValueAsLong(const VARIANT& stored, LONG& value)
{
    VARIANT converted;
    VariantInit(&converted);
    // Converts into a second variant, leaving the stored one for the caller to clear; on failure
    // value keeps what it had.
    if (FAILED(VariantChangeType(&converted, &stored, 0, VT_I4)))
        return false;
    value = converted.lVal;
    VariantClear(&converted);
    return true;
}

HRESULT BagRead(IPropertyBag* bag, const char* key, VARIANT& value)
{
    const std::u16string name = com::Utf8ToUtf16(key);
    return bag->Read(reinterpret_cast<LPCOLESTR>(name.c_str()), &value, nullptr);
}

HRESULT BagWrite(IPropertyBag* bag, const char* key, VARIANT& value)
{
    const std::u16string name = com::Utf8ToUtf16(key);
    return bag->Write(reinterpret_cast<LPCOLESTR>(name.c_str()), &value);
}

HRESULT BagWriteLong(IPropertyBag* bag, const char* key, LONG value, VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    // The type is just a label here: the number goes into lVal unconverted, so vt must be a type
    // that reads from those bytes.
    v.vt = vt;
    v.lVal = value;
    return BagWrite(bag, key, v);
}

} // namespace tevokcam
