/*
 * Passes text commands to a device port through COM and turns its replies into numbers and
 * parameter settings. The port helpers convert UTF-8 text to a BSTR for each call, return
 * kNoDevice when the port is null, and otherwise hand back the port's own HRESULT. The parsing
 * helpers take plain text and report no errors: text without a usable number gives 0. Parsed
 * values reach a parameter member either as its held value or as range limits. Nothing is kept
 * here between calls.
 */
#include "AccessoryBase.h"

#include "com/OleAuto.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tevokmic {

namespace {

// A BSTR owned for the length of one call.
class ScopedBstr {
public:
    explicit ScopedBstr(std::string_view text) : m_bstr(com::AllocBstr(text)) { }
    ~ScopedBstr() { SysFreeString(m_bstr); }
    // Copying is disabled because two owners would free the same BSTR twice.
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    BSTR Get() const { return m_bstr; }

private:
    BSTR m_bstr;
};

} // namespace

HRESULT PortGetString(ITevokDevice* port, const std::string& command, std::string& answer)
{
    if (!port)
        return kNoDevice;
    ScopedBstr text(command);
    // Goes in holding the caller's current answer and may come back changed; whichever string it
    // holds after the call is freed below.
    BSTR value = com::AllocBstr(answer);
    const HRESULT hr = port->GetStringData(nullptr, text.Get(), &value);
    // A failed call leaves answer untouched, while success with a null string empties it.
    if (SUCCEEDED(hr))
        answer = value ? com::BstrToUtf8(value) : std::string();
    SysFreeString(value);
    return hr;
}

HRESULT PortGetLong(ITevokDevice* port, const std::string& command, LONG& value)
{
    if (!port)
        return kNoDevice;
    ScopedBstr text(command);
    // The port writes to a local copy, so a failure cannot alter the caller's value.
    LONG read = value;
    const HRESULT hr = port->GetLongData(nullptr, text.Get(), &read);
    if (SUCCEEDED(hr))
        value = read;
    return hr;
}

HRESULT PortSend(ITevokDevice* port, const std::string& line)
{
    if (!port)
        return kNoDevice;
    ScopedBstr text(line);
    return port->SendStringData(nullptr, text.Get(), nullptr);
}

HRESULT PortSendLong(ITevokDevice* port, const std::string& command, LONG value)
{
    if (!port)
        return kNoDevice;
    ScopedBstr text(command);
    return port->SendLongData(nullptr, text.Get(), value);
}

HRESULT PortSendStatus(ITevokDevice* port, const std::string& command, LONG status)
{
    if (!port)
        return kNoDevice;
    ScopedBstr text(command);
    return port->SendStatusData(nullptr, text.Get(), static_cast<EnumStatus>(status));
}

// Skips blanks, takes one optional sign and stops at the first non-digit, so " -12ab" gives -12.
LONG LeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping at every digit keeps long digit runs from overflowing the accumulator and the
        // result within LONG.
        if (value > 0x7FFFFFFFLL)
            value = 0x7FFFFFFFLL;
    }
    return static_cast<LONG>(negative ? -value : value);
}

// Parses only the last count characters: "AB0123" with count 3 gives 123. Shorter lines are parsed
// whole.
LONG StatusLineValue(std::string_view line, std::size_t count)
{
    if (line.size() > count)
        line = line.substr(line.size() - count);
    return LeadingNumber(line);
}

LONG DigitValue(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

std::string LineText(BSTR line) { return line ? com::BstrToUtf8(line) : std::string(); }

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Measuring consumes a va_list, so it works on a copy and args stays fresh for the real
    // formatting.
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (size > 0) {
        // The extra byte holds the terminator, which is not copied into the result.
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<std::size_t>(size));
    }
    va_end(args);
    return text;
}

void HoldValue(CZelParamMember& member, LONG value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    member.UpdateHeldValue(v);
}

// A null pointer leaves that limit as it was.
void SetRangeLimits(CZelParamMember& member, IZelParameterRange& range, const LONG* minimum, const LONG* maximum,
                    const LONG* step)
{
    auto put = [&](const LONG* value, HRESULT (IZelParameterRange::*setter)(VARIANT)) {
        if (!value)
            return;
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = *value;
        (range.*setter)(v);
    };
    put(minimum, &IZelParameterRange::put_First);
    put(maximum, &IZelParameterRange::put_Last);
    put(step, &IZelParameterRange::put_Step);
    // Fires once, after the limits have been put.
    member.FireAttributesChanged();
}

// Skips two leading characters, then reads comma-separated minimum, maximum and step:
// "XY-100,500,5" gives -100, 500 and 5.
void ReadAxisLimits(const std::string& reply, CZelParamMember& member, IZelParameterRange& range)
{
    if (reply.size() <= 6)
        return;
    const std::size_t first = reply.find(',');
    if (first == std::string::npos || first <= 2)
        return;
    const std::string_view text(reply);
    const LONG minimum = LeadingNumber(text.substr(2, first - 2));
    LONG maximum = 0;
    LONG step = 0;
    const LONG* maximumPtr = nullptr;
    const LONG* stepPtr = nullptr;
    // The maximum counts only when a second comma closes it; "XY-100,500" sets just the minimum.
    const std::size_t second = reply.find(',', first + 1);
    if (second != std::string::npos) {
        maximum = LeadingNumber(text.substr(first + 1, second - first - 1));
        maximumPtr = &maximum;
        if (second + 1 < reply.size()) {
            step = LeadingNumber(text.substr(second + 1));
            stepPtr = &step;
        }
    }
    SetRangeLimits(member, range, &minimum, maximumPtr, stepPtr);
}

} // namespace tevokmic
