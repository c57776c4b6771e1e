// What the stand and its ten accessories share: the line exchanges through the port's
// ITevokDevice methods, the reading of status-line values, and the accessory skeleton (link to
// the port, error hook, cached setting values mirrored into their parameter members).
#pragma once

#include "MicServer.h"
#include "tevokmic/TevokMicAccessories.h"

#include "framework/DeviceError.h"
#include "framework/DeviceImpl.h"
#include "framework/DeviceProperty.h"
#include "framework/ZelParMemEnum.h"
#include "framework/ZelParMemRange.h"

#include "com/AtlCoClass.h"

#include <atomic>
#include <string>
#include <string_view>

namespace tevokmic {

inline constexpr HRESULT kNoDevice = InternalDeviceError(deverr::ERROR_NODEVICE);
inline constexpr HRESULT kBadResponse = InternalDeviceError(deverr::ERROR_BADRESPONSE);
inline constexpr HRESULT kDeviceInvalidArg = InternalDeviceError(deverr::ERROR_INVALIDARG);
inline constexpr HRESULT kNoAccessory = InternalDeviceError(deverr::ERROR_NOACCESSORY);

// A read command; `answer` is the default answer going in (what the simulated port hands back)
// and the reply data coming out.
HRESULT PortGetString(ITevokDevice* port, const std::string& command, std::string& answer);
// A read of a leading number; `value` is the default going in.
HRESULT PortGetLong(ITevokDevice* port, const std::string& command, LONG& value);
// A set command sent as one complete line.
HRESULT PortSend(ITevokDevice* port, const std::string& line);
HRESULT PortSendLong(ITevokDevice* port, const std::string& command, LONG value);
HRESULT PortSendStatus(ITevokDevice* port, const std::string& command, LONG status);

// The number formed by the last `count` characters of a status line: leading blanks skipped, a
// sign allowed, anything that is no number reads as 0.
LONG StatusLineValue(std::string_view line, std::size_t count);
// The leading decimal number of a text (0 when there is none).
LONG LeadingNumber(std::string_view text);
// The number of one character ('0'..'9'), 0 for anything else.
LONG DigitValue(char c);
// The line as UTF-8.
std::string LineText(BSTR line);
// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A parameter member whose held value is the setting's last known value ("the cached value"):
// read here without going back through the member, whose reads may route to the device.
template <class Base> class CHeld : public Base {
public:
    using Base::Base;
    LONG Held() const
    {
        VARIANT v;
        VariantInit(&v);
        this->CopyHeld(&v);
        const LONG value = v.vt == VT_I4 ? v.lVal : 0;
        VariantClear(&v);
        return value;
    }
};
using CLongMember = CHeld<CZelParMemLong>;
template <class E> using CEnumMember = CHeld<CZelParMemTypedEnum<E>>;

// Refreshes a member's held value without an event.
void HoldValue(CZelParamMember& member, LONG value);
// Stores a value as the member's held value and fires value changed, only when it differs from
// the held value (status lines).
template <class M> void ChangeValue(M& member, LONG value)
{
    if (member.Held() == value)
        return;
    HoldValue(member, value);
    member.FireValueChanged();
}
// Replaces a long range member's limits and fires one attributes-changed event.
void SetRangeLimits(CZelParamMember& member, IZelParameterRange& range, const LONG* minimum, const LONG* maximum,
                    const LONG* step);
// The axis limits of the reply "n:minimum,maximum,step" into a position member's range; a part
// that is missing leaves its limit alone, a reply without a minimum changes nothing.
void ReadAxisLimits(const std::string& reply, CZelParamMember& member, IZelParameterRange& range);

// The accessory skeleton: T the class, I its interface. Facility: the error facility of the
// class's results.
template <class T, class I, const CLSID* pclsid, HRESULT Facility = static_cast<HRESULT>(0xE00A0000u)>
class CAccessory : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<T, pclsid>,
                   public ISupportErrorInfoImpl<&ComUuidOf<I>::value>,
                   public IDeviceLinkImpl<I, MicBinding> {
public:
    using CComCoClass<T, pclsid>::GetObjectCLSID;

    HRESULT ReportError(HRESULT code, const std::string& text) override
    {
        return ReportDeviceError(code, text, this->m_statusText, Facility, kMicroscopeServerProfile, *pclsid,
                                 ComUuidOf<I>::value);
    }

    // The link step of every accessory: the same port again does nothing; otherwise the port is
    // bound and, when one is now linked, the class's follow-up (AfterLink) runs.
    HRESULT put__Device(ITevokDevice* device) override
    {
        return com::Fenced(*pclsid, ComUuidOf<I>::value, [&] {
            if (device == this->m_pDevice)
                return S_OK;
            this->Bind(device);
            if (!device)
                return S_OK;
            return ReportError(static_cast<T*>(this)->AfterLink(), std::string());
        });
    }
    HRESULT AfterLink() { return S_OK; }

    HRESULT _OnStatusChanged(BSTR line) override
    {
        return com::Fenced(*pclsid, ComUuidOf<I>::value, [&] {
            const std::string text = LineText(line);
            if (text.rfind("DEVICE STATUS", 0) != 0)
                static_cast<T*>(this)->OnStatusLine(text);
            return S_OK;
        });
    }

protected:
    IDispatch* Owner() { return static_cast<IDispatch*>(static_cast<I*>(this)); }
    ITevokDevice* Port() const { return this->m_pDevice; }
    bool Linked() const { return this->m_pDevice != nullptr; }
    HRESULT Hook(HRESULT code) { return ReportError(code, std::string()); }

    HRESULT GetString(const std::string& command, std::string& answer)
    {
        return PortGetString(this->m_pDevice, command, answer);
    }
    HRESULT GetLong(const std::string& command, LONG& value) { return PortGetLong(this->m_pDevice, command, value); }
    // A setting the controller answers to `command` as a number, kept as its parameter's held value;
    // the held value is also what the simulated controller answers.
    template <typename Member> HRESULT FetchHeldLong(Member& member, const std::string& command, LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        LONG read = member.Held();
        const HRESULT hr = GetLong(command, read);
        if (FAILED(hr))
            return hr;
        HoldValue(member, read);
        *value = read;
        return S_OK;
    }
    // A drive's resolution from the controller's information field `field` ("rIFD<field>", answered
    // "<field>:<value>"); `simulated` is what the simulated controller answers.
    HRESULT GetInfoNumber(int field, const std::string& simulated, LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        std::string reply = simulated;
        const HRESULT hr = GetString("rIFD" + std::to_string(field), reply);
        if (FAILED(hr))
            return hr;
        if (reply.size() < 3)
            return kBadResponse;
        *value = LeadingNumber(std::string_view(reply).substr(2));
        return S_OK;
    }
    HRESULT Send(const std::string& line) { return PortSend(this->m_pDevice, line); }
    HRESULT SendLong(const std::string& command, LONG value) { return PortSendLong(this->m_pDevice, command, value); }
    HRESULT SendStatus(const std::string& command, LONG status)
    {
        return PortSendStatus(this->m_pDevice, command, status);
    }
};

} // namespace tevokmic
