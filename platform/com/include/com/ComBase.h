// COM basics: HRESULTs, GUIDs with per-interface lookup, IUnknown and IClassFactory.
// Interfaces are plain abstract classes whose virtual functions, in declaration order, form the
// slot layout that callers rely on (IUnknown's three first).
#pragma once

#include "win/Guid.h"
#include "win/WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#if defined(PLATFORM_COM_BUILD)
// Keeps the marked functions visible outside the shared object, even when the build hides symbols
// by default.
#define COMAPI_EXPORT __attribute__((visibility("default")))
#else
#define COMAPI_EXPORT
#endif

using HRESULT = LONG;
using SCODE = LONG;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using DISPID = LONG;
using MEMBERID = DISPID;
using LCID = DWORD;
using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using DATE = double;
using CHAR = char;
using FLOAT = float;
using DOUBLE = double;
using PVOID = void*;

// True is -1, with all 16 bits set, so a bitwise NOT turns it into VARIANT_FALSE. Compare with
// VARIANT_FALSE rather than with 1.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// The sign bit alone decides, so S_FALSE (1) counts as success as well as S_OK.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// Severity goes to bit 31, the facility starts at bit 16 and the code fills the low 16 bits.
// MAKE_HRESULT(1, 7, 5) gives 0x80070005, which is E_ACCESSDENIED.
constexpr HRESULT MAKE_HRESULT(unsigned sev, unsigned fac, unsigned code)
{
    return static_cast<HRESULT>((static_cast<std::uint32_t>(sev) << 31) | (static_cast<std::uint32_t>(fac) << 16) |
                                static_cast<std::uint32_t>(code & 0xFFFFu));
}
// Together with HRESULT_FACILITY this takes a result apart: 0x80070057 gives code 0x57 (87) and
// facility 7.
constexpr unsigned HRESULT_CODE(HRESULT hr) { return static_cast<std::uint32_t>(hr) & 0xFFFFu; }
constexpr unsigned HRESULT_FACILITY(HRESULT hr) { return (static_cast<std::uint32_t>(hr) >> 16) & 0x1FFFu; }
constexpr HRESULT HRESULT_FROM_WIN32(DWORD e)
{
    // Zero stays S_OK, and a value with the top bit set is taken as an HRESULT already and passes
    // unchanged. A plain error code gets facility 7 and the failure bit: 5 becomes 0x80070005.
    return static_cast<LONG>(e) <= 0 ? static_cast<HRESULT>(e)
                                     : static_cast<HRESULT>((e & 0xFFFFu) | (7u << 16) | 0x80000000u);
}

// Pastes a u suffix onto the literal and casts it to the signed HRESULT, so the codes below come
// out negative. The macro is undefined again after the table.
#define TEVOK_HR(v) static_cast<HRESULT>(v##u)
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = TEVOK_HR(0x80004001);
constexpr HRESULT E_NOINTERFACE = TEVOK_HR(0x80004002);
constexpr HRESULT E_POINTER = TEVOK_HR(0x80004003);
constexpr HRESULT E_ABORT = TEVOK_HR(0x80004004);
constexpr HRESULT E_FAIL = TEVOK_HR(0x80004005);
constexpr HRESULT E_UNEXPECTED = TEVOK_HR(0x8000FFFF);
constexpr HRESULT E_PENDING = TEVOK_HR(0x8000000A);
constexpr HRESULT E_BOUNDS = TEVOK_HR(0x8000000B);
// This and the next three are Win32 error codes in HRESULT form: HRESULT_FROM_WIN32 gives the same
// values for 5, 6, 14 and 87.
constexpr HRESULT E_ACCESSDENIED = TEVOK_HR(0x80070005);
constexpr HRESULT E_HANDLE = TEVOK_HR(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = TEVOK_HR(0x8007000E);
constexpr HRESULT E_INVALIDARG = TEVOK_HR(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = TEVOK_HR(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = TEVOK_HR(0x80040111);
constexpr HRESULT REGDB_E_READREGDB = TEVOK_HR(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = TEVOK_HR(0x80040151);
constexpr HRESULT REGDB_E_CLASSNOTREG = TEVOK_HR(0x80040154);
constexpr HRESULT REGDB_E_IIDNOTREG = TEVOK_HR(0x80040155);
constexpr HRESULT CO_E_NOTINITIALIZED = TEVOK_HR(0x800401F0);
constexpr HRESULT CO_E_CLASSSTRING = TEVOK_HR(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = TEVOK_HR(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = TEVOK_HR(0x800401F9);
constexpr HRESULT RPC_E_CHANGED_MODE = TEVOK_HR(0x80010106);
constexpr HRESULT RPC_E_DISCONNECTED = TEVOK_HR(0x80010108);
constexpr HRESULT RPC_E_WRONG_THREAD = TEVOK_HR(0x8001010E);
constexpr HRESULT CONNECT_E_NOCONNECTION = TEVOK_HR(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = TEVOK_HR(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = TEVOK_HR(0x80040202);
// The two SELFREG_E codes have the same values as CONNECT_E_NOCONNECTION and
// CONNECT_E_ADVISELIMIT, so the call that returned the value decides its meaning, and one switch
// cannot have cases for both.
constexpr HRESULT SELFREG_E_TYPELIB = TEVOK_HR(0x80040200);
constexpr HRESULT SELFREG_E_CLASS = TEVOK_HR(0x80040201);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = TEVOK_HR(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = TEVOK_HR(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = TEVOK_HR(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = TEVOK_HR(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = TEVOK_HR(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = TEVOK_HR(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = TEVOK_HR(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = TEVOK_HR(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = TEVOK_HR(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = TEVOK_HR(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = TEVOK_HR(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = TEVOK_HR(0x8002000F);
constexpr HRESULT DISP_E_DIVBYZERO = TEVOK_HR(0x80020012);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = TEVOK_HR(0x8002802B);
#undef TEVOK_HR

namespace com::detail {
// Reaching the throw during constant evaluation is a compile error, so a bad digit in a GUID
// constant stops the build. In a run-time call it throws a const char*.
constexpr unsigned HexDigit(char c)
{
    return c >= '0' && c <= '9' ? unsigned(c - '0')
        : c >= 'a' && c <= 'f'  ? unsigned(c - 'a' + 10)
        : c >= 'A' && c <= 'F'  ? unsigned(c - 'A' + 10)
                                : throw "bad hexadecimal digit in a GUID";
}
// Each digit shifts the value left by four bits: "1F" gives 1, then 0x1F. The result holds at most
// 16 digits, and s must have n characters to read.
constexpr std::uint64_t Hex(const char* s, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 4) | HexDigit(s[i]);
    return v;
}
} // namespace com::detail

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces.
constexpr GUID GuidFromText(std::string_view text)
{
    // A length of 38 means the braced form, so reading starts after the opening brace and the
    // offsets below suit both forms.
    const char* s = text.data() + (text.size() == 38 ? 1 : 0);
    if (text.size() != 36 && text.size() != 38)
        throw "a GUID text has 36 characters";
    using com::detail::Hex;
    // The offsets step over the hyphens at positions 8, 13 and 18 of the bare text; the one at 23
    // is passed below.
    GUID g{static_cast<std::uint32_t>(Hex(s, 8)),
           static_cast<std::uint16_t>(Hex(s + 9, 4)),
           static_cast<std::uint16_t>(Hex(s + 14, 4)),
           {}};
    // Data4 takes its bytes in text order. For "C000-000000000046" the first byte is 0xC0 and the
    // last, read at offset 34, is 0x46.
    g.Data4[0] = static_cast<std::uint8_t>(Hex(s + 19, 2));
    g.Data4[1] = static_cast<std::uint8_t>(Hex(s + 21, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<std::uint8_t>(Hex(s + 24 + 2 * i, 2));
    return g;
}

// The interface id of an interface type; specialised by COM_INTERFACE_ID.
template <class I> struct ComUuidOf;
// A type without a COM_INTERFACE_ID fails to compile here, because ComUuidOf has no general
// definition. The reference is to a static constant, so interface maps can store its address.
template <class I> constexpr const GUID& uuidof() { return ComUuidOf<std::remove_cv_t<I>>::value; }
#define __uuidof(I) (::uuidof<I>())

// Declares the interface (or coclass) `I` with its GUID and the constant IID_I (at global scope).
#define COM_INTERFACE_ID(I, text)                         \
    struct I;                                             \
    template <> struct ComUuidOf<I> {                     \
        static constexpr GUID value = GuidFromText(text); \
    };                                                    \
    inline constexpr IID IID_##I = ComUuidOf<I>::value;
// A named GUID constant (class ids, type libraries, dispinterfaces).
#define COM_DEFINE_GUID(name, text) inline constexpr GUID name = GuidFromText(text);

// The id comes before the definition; the macro declares the struct itself and must stand at
// global scope to specialise ComUuidOf.
COM_INTERFACE_ID(IUnknown, "00000000-0000-0000-C000-000000000046")
struct IUnknown {
    // Adding, removing or reordering virtual functions moves the slots and breaks callers built
    // against the old layout.
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // The id is derived from the pointer's type, so the two cannot disagree. As a template it is
    // not virtual and takes no slot. A class that declares its own QueryInterface hides this
    // overload.
    template <class Q> HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(pp));
    }

protected:
    // Protected, so an object cannot be deleted through an interface pointer and must go through
    // Release. Not virtual, because a virtual destructor would add slots to the layout.
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

COM_INTERFACE_ID(IClassFactory, "00000001-0000-0000-C000-000000000046")
struct IClassFactory : IUnknown {
    // Follows the three inherited slots, so this is the fourth and LockServer the fifth.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

COM_INTERFACE_ID(IPersist, "0000010C-0000-0000-C000-000000000046")
struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;

protected:
    ~IPersist() = default;
};

// Class contexts
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
// The contexts are bit flags: this combines to 0x15, and CLSCTX_ALL adds the handler bit to make
// 0x17.
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

namespace com {
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry keeps class ids.
COMAPI_EXPORT std::string GuidToString(const GUID& g);
// Accepts the braced and the bare form; false on anything else.
COMAPI_EXPORT bool GuidFromString(std::string_view text, GUID* g);
} // namespace com
