// VARIANT makers for tests. A VARIANT made here owns what it points at (the BSTR of VarBstr):
// clear it, or hand it to a CComVariant.
#pragma once

#include "com/Com.h"

#include <string_view>

namespace tevok::test {

inline VARIANT VarEmpty() { return VARIANT{}; }
inline VARIANT VarNull()
{
    VARIANT v{};
    v.vt = VT_NULL;
    return v;
}
inline VARIANT VarI4(LONG x)
{
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = x;
    return v;
}
inline VARIANT VarR4(float x)
{
    VARIANT v{};
    v.vt = VT_R4;
    v.fltVal = x;
    return v;
}
inline VARIANT VarR8(double x)
{
    VARIANT v{};
    v.vt = VT_R8;
    v.dblVal = x;
    return v;
}
inline VARIANT VarBool(bool x)
{
    VARIANT v{};
    v.vt = VT_BOOL;
    v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
inline VARIANT VarCy(LONGLONG x)
{
    VARIANT v{};
    v.vt = VT_CY;
    v.cyVal.int64 = x;
    return v;
}
inline VARIANT VarDate(DATE x)
{
    VARIANT v{};
    v.vt = VT_DATE;
    v.date = x;
    return v;
}
inline VARIANT VarUi8(ULONGLONG x)
{
    VARIANT v{};
    v.vt = VT_UI8;
    v.ullVal = x;
    return v;
}
inline VARIANT VarBstr(std::string_view utf8)
{
    VARIANT v{};
    v.vt = VT_BSTR;
    v.bstrVal = com::AllocBstr(utf8);
    return v;
}
// Any type whose value fits the 64 bits of llVal, given as those bits.
inline VARIANT VarOf(VARTYPE vt, LONGLONG bits)
{
    VARIANT v{};
    v.vt = vt;
    v.llVal = bits;
    return v;
}
// A decimal of 96-bit mantissa `mantissa` / 10^scale.
inline VARIANT VarDecimal(bool negative, unsigned __int128 mantissa, BYTE scale)
{
    VARIANT v{};
    v.decVal.sign = negative ? DECIMAL_NEG : 0;
    v.decVal.scale = scale;
    v.decVal.Hi32 = static_cast<ULONG>(mantissa >> 64);
    v.decVal.Lo64 = static_cast<ULONGLONG>(mantissa);
    v.vt = VT_DECIMAL; // after the decimal fields, which share the VARIANT's first bytes
    return v;
}

} // namespace tevok::test
