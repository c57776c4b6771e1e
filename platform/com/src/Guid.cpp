/*
 * Converts GUIDs to and from their text form behind the C-style COM functions. Output goes through
 * GuidToString, which StringFromGUID2 widens and StringFromCLSID and StringFromIID wrap with an
 * allocation. Input goes through GuidFromString, which checks the layout before anything is
 * parsed; CLSIDFromString also takes a ProgID.
 */
#include "com/ComApi.h"

#include <cstdio>
#include <cstring>

namespace com {

std::string GuidToString(const GUID& g)
{
    // The braced text is 38 characters, so 40 bytes leave room for the terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

bool GuidFromString(std::string_view text, GUID* g)
{
    if (!g)
        return false;
    // Braces are optional but must come as a pair: 38 characters with them, 36 without.
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}')
            return false;
        text = text.substr(1, 36);
    }
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return false;
    }
    *g = GuidFromText(text);
    return true;
}

} // namespace com

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size)
{
    const std::string s = com::GuidToString(guid);
    // The count includes the terminator, so a buffer under 39 characters gets 0 and stays
    // untouched.
    if (!buffer || size < static_cast<int>(s.size()) + 1)
        return 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        buffer[i] = static_cast<OLECHAR>(s[i]);
    buffer[s.size()] = 0;
    return static_cast<int>(s.size()) + 1;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text)
{
    if (!text)
        return E_INVALIDARG;
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!*text)
        return E_OUTOFMEMORY;
    StringFromGUID2(clsid, *text, 39);
    return S_OK;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return StringFromCLSID(iid, text); }

HRESULT IIDFromString(LPCOLESTR text, IID* iid)
{
    if (!iid)
        return E_INVALIDARG;
    return com::GuidFromString(com::Utf16ToUtf8(text ? text : u""), iid) ? S_OK : E_INVALIDARG;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!clsid)
        return E_INVALIDARG;
    *clsid = CLSID_NULL;
    if (!text)
        return S_OK;
    // A brace commits the text to the GUID form; a malformed one is not retried as a ProgID.
    if (text[0] == u'{')
        return com::GuidFromString(com::Utf16ToUtf8(text), clsid) ? S_OK : CO_E_CLASSSTRING;
    return SUCCEEDED(CLSIDFromProgID(text, clsid)) ? S_OK : CO_E_CLASSSTRING;
}
