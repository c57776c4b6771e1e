// VARIANT life cycle and type changes.
#include "VarInternal.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

using namespace com::detail;

namespace {

constexpr DATE kMinDate = -657434.0; // 0100-01-01
constexpr DATE kMaxDate = 2958466.0; // 10000-01-01, exclusive

// VariantChangeTypeEx asks this of both the source and the target type before converting. A type
// added to the conversions has to be listed here as well, or it is refused with DISP_E_BADVARTYPE.
bool IsKnownScalar(VARTYPE t)
{
    switch (t) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT: return true;
    default: return false;
    }
}

BSTR CopyBstr(BSTR s)
{
    // Copies by byte length, so embedded zeros and an odd last byte survive. Null stays null,
    // which lets VariantCopy tell a null source from a failed allocation.
    return s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : nullptr;
}

HRESULT ToNum(const VARIANT& v, Num* n)
{
    // Reduces each source type to one of three kinds, so that the targets need not know the
    // sources. The integer cases break to the shared ending that sets Int; the others set their
    // own kind and return.
    switch (v.vt) {
    case VT_EMPTY:
        n->kind = Num::Int;
        n->i = 0;
        return S_OK;
    case VT_I1: n->i = v.cVal; break;
    case VT_UI1: n->i = v.bVal; break;
    case VT_I2: n->i = v.iVal; break;
    case VT_UI2: n->i = v.uiVal; break;
    case VT_I4:
    case VT_INT:
    case VT_ERROR: n->i = v.lVal; break;
    case VT_UI4:
    case VT_UINT: n->i = v.ulVal; break;
    case VT_I8: n->i = v.llVal; break;
    case VT_UI8: n->i = v.ullVal; break;
    // Any nonzero boolVal becomes -1, the value ChangeScalar looks for when it widens a true BOOL.
    case VT_BOOL: n->i = v.boolVal ? -1 : 0; break;
    case VT_R4:
        n->kind = Num::Real;
        n->d = v.fltVal;
        return S_OK;
    case VT_R8:
        n->kind = Num::Real;
        n->d = v.dblVal;
        return S_OK;
    case VT_DATE:
        n->kind = Num::Real;
        n->d = v.date;
        return S_OK;
    case VT_CY: {
        n->kind = Num::Dec;
        const LONGLONG c = v.cyVal.int64;
        n->dec.neg = c < 0;
        // Negated in 128 bits, since the lowest LONGLONG cannot be negated in 64.
        n->dec.mant = c < 0 ? static_cast<u128>(-static_cast<i128>(c)) : static_cast<u128>(c);
        n->dec.pwr10 = -4;
        return S_OK;
    }
    case VT_DECIMAL:
        n->kind = Num::Dec;
        n->dec = DecimalToDecNum(v.decVal);
        return S_OK;
    case VT_BSTR: {
        // Text is read as a decimal rather than a double, so "0.1" reaches CY or DECIMAL without a
        // binary rounding error.
        n->kind = Num::Dec;
        return ParseNumber(v.bstrVal, SysStringLen(v.bstrVal), &n->dec);
    }
    default: return DISP_E_TYPEMISMATCH;
    }
    n->kind = Num::Int;
    return S_OK;
}

HRESULT NumToInt(const Num& n, i128 lo, i128 hi, i128* out)
{
    i128 x = 0;
    if (n.kind == Num::Int) {
        x = n.i;
    } else if (n.kind == Num::Real) {
        // NaN and infinity must be turned away before the cast to an integer, which is undefined
        // for them.
        if (!std::isfinite(n.d) || std::fabs(n.d) >= 1.8e19)
            return DISP_E_OVERFLOW;
        x = static_cast<i128>(std::nearbyint(n.d)); // the default rounding mode rounds half to even
    } else if (!RoundScaled(n.dec, 0, &x)) {
        return DISP_E_OVERFLOW;
    }
    // The range is tested after rounding: for VT_I1, 127.4 becomes 127 and fits, while 127.5
    // becomes 128 and overflows. On failure *out is left alone.
    if (x < lo || x > hi)
        return DISP_E_OVERFLOW;
    *out = x;
    return S_OK;
}

double NumToDouble(const Num& n)
{
    return n.kind == Num::Int ? static_cast<double>(n.i) : n.kind == Num::Real ? n.d : DecToDouble(n.dec);
}

DecNum NumToDec(const Num& n)
{
    if (n.kind == Num::Dec)
        return n.dec;
    if (n.kind == Num::Real)
        return DoubleToDec(n.d);
    DecNum d;
    d.neg = n.i < 0;
    d.mant = n.i < 0 ? static_cast<u128>(-n.i) : static_cast<u128>(n.i);
    return d;
}

// The exponent of a decimal does not matter for zero. NaN is not equal to 0 and therefore becomes
// True in a BOOL.
bool IsZero(const Num& n) { return n.kind == Num::Int ? n.i == 0 : n.kind == Num::Real ? n.d == 0 : n.dec.mant == 0; }

HRESULT ToText(const VARIANT& v, USHORT flags, std::string* out)
{
    switch (v.vt) {
    case VT_EMPTY: out->clear(); return S_OK;
    case VT_BOOL:
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            *out = v.boolVal ? "True" : "False";
        else
            *out = v.boolVal ? "-1" : "0";
        return S_OK;
    // A float holds about seven significant digits; asking for more would show 0.1f as
    // 0.100000001.
    case VT_R4: *out = FormatDouble(v.fltVal, 7); return S_OK;
    case VT_R8: *out = FormatDouble(v.dblVal, 15); return S_OK;
    // Flags of 0 let FormatDate choose the date part, the time part or both from the value.
    case VT_DATE: return FormatDate(v.date, 0, out);
    case VT_CY: {
        const LONGLONG c = v.cyVal.int64;
        *out = FormatScaled(c < 0, c < 0 ? static_cast<u128>(-static_cast<i128>(c)) : static_cast<u128>(c), 4);
        return S_OK;
    }
    case VT_DECIMAL: {
        const DecNum d = DecimalToDecNum(v.decVal);
        *out = FormatScaled(d.neg, d.mant, -d.pwr10);
        return S_OK;
    }
    case VT_ERROR: return DISP_E_TYPEMISMATCH;
    default: {
        Num n;
        HRESULT hr = ToNum(v, &n);
        if (FAILED(hr))
            return hr;
        const bool neg = n.i < 0;
        *out = FormatScaled(neg, neg ? static_cast<u128>(-n.i) : static_cast<u128>(n.i), 0);
        return S_OK;
    }
    }
}

HRESULT ChangeScalar(VARIANT* dest, const VARIANT& src, USHORT flags, VARTYPE vt)
{
    // The result is built here and moved to dest at the end, so a failed conversion leaves dest as
    // it was. The special targets above the numeric part follow the same order and clear dest once
    // they can no longer fail.
    VARIANT out{};
    out.vt = vt;
    if (src.vt == VT_NULL)
        return vt == VT_NULL ? (VariantClear(dest), dest->vt = VT_NULL, S_OK) : DISP_E_TYPEMISMATCH;
    if (vt == VT_EMPTY) {
        VariantClear(dest);
        return S_OK;
    }
    if (vt == VT_NULL) {
        // A NULL source was dealt with above, so EMPTY is the one type that can still become NULL.
        if (src.vt != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        VariantClear(dest);
        dest->vt = VT_NULL;
        return S_OK;
    }
    // QueryInterface returns a reference of its own, which dest takes over and VariantClear later
    // releases. A null pointer or an EMPTY source succeeds with a null object pointer of the
    // wanted type.
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        IUnknown* p = nullptr;
        if (src.vt == VT_UNKNOWN || src.vt == VT_DISPATCH) {
            if (src.punkVal) {
                HRESULT hr = src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                                         reinterpret_cast<void**>(&p));
                if (FAILED(hr))
                    return DISP_E_TYPEMISMATCH;
            }
        } else if (src.vt != VT_EMPTY) {
            return DISP_E_TYPEMISMATCH;
        }
        VariantClear(dest);
        dest->vt = vt;
        dest->punkVal = p;
        return S_OK;
    }
    if (src.vt == VT_UNKNOWN)
        return DISP_E_TYPEMISMATCH;
    // An error code converts to the 32-bit integers and to nothing else. The test has to come
    // before ToNum, which would treat the code as an ordinary number.
    if (src.vt == VT_ERROR && vt != VT_ERROR && vt != VT_I4 && vt != VT_UI4 && vt != VT_INT && vt != VT_UINT)
        return DISP_E_TYPEMISMATCH;

    if (vt == VT_BSTR) {
        std::string text;
        HRESULT hr = ToText(src, flags, &text);
        if (FAILED(hr))
            return hr;
        // Allocated before dest is cleared, so running out of memory costs the caller nothing.
        BSTR b = com::AllocBstr(text);
        if (!b)
            return E_OUTOFMEMORY;
        VariantClear(dest);
        dest->vt = VT_BSTR;
        dest->bstrVal = b;
        return S_OK;
    }

    Num n;
    HRESULT hr = S_OK;
    // Text needs its own reading for these two targets: a date such as "1/5/2024" is no number,
    // and neither is "True". For BOOL, other text still falls back to a number, so "12" becomes
    // True.
    if (src.vt == VT_BSTR && (vt == VT_DATE || vt == VT_BOOL)) {
        const std::string text = com::BstrToUtf8(src.bstrVal);
        if (vt == VT_DATE) {
            DATE d = 0;
            hr = ParseDate(text, &d);
            if (FAILED(hr))
                return hr;
            n.kind = Num::Real;
            n.d = d;
        } else {
            std::string t;
            for (char c : text)
                if (c != ' ' && c != '\t')
                    t.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
            // Sets n.i alone, so it relies on a new Num starting out as kind Int; IsZero would
            // otherwise look at another member.
            if (t == "true" || t == "#true#")
                n.i = -1;
            else if (t == "false" || t == "#false#")
                n.i = 0;
            else
                hr = ToNum(src, &n);
        }
    } else {
        hr = ToNum(src, &n);
    }
    if (FAILED(hr))
        return hr;

    // A true BOOL becomes all ones in the unsigned types.
    if (src.vt == VT_BOOL && n.i == -1) {
        // Left at -1, the value would fail the lower bound of 0 in NumToInt. Signed targets keep
        // the -1.
        if (vt == VT_UI1)
            n.i = 0xFF;
        else if (vt == VT_UI2)
            n.i = 0xFFFF;
        else if (vt == VT_UI4 || vt == VT_UINT)
            n.i = 0xFFFFFFFFLL;
        else if (vt == VT_UI8)
            n.i = i128(std::numeric_limits<ULONGLONG>::max());
    }

    // Stays 0 when NumToInt fails, which keeps the casts below well defined; the error is looked
    // at once, after the switch.
    i128 x = 0;
    switch (vt) {
    case VT_I1:
        hr = NumToInt(n, -128, 127, &x);
        out.cVal = static_cast<CHAR>(x);
        break;
    case VT_UI1:
        hr = NumToInt(n, 0, 255, &x);
        out.bVal = static_cast<BYTE>(x);
        break;
    case VT_I2:
        hr = NumToInt(n, -32768, 32767, &x);
        out.iVal = static_cast<SHORT>(x);
        break;
    case VT_UI2:
        hr = NumToInt(n, 0, 65535, &x);
        out.uiVal = static_cast<USHORT>(x);
        break;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        hr = NumToInt(n, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), &x);
        out.lVal = static_cast<LONG>(x);
        break;
    case VT_UI4:
    case VT_UINT:
        hr = NumToInt(n, 0, std::numeric_limits<ULONG>::max(), &x);
        out.ulVal = static_cast<ULONG>(x);
        break;
    case VT_I8:
        hr = NumToInt(n, std::numeric_limits<LONGLONG>::min(), std::numeric_limits<LONGLONG>::max(), &x);
        out.llVal = static_cast<LONGLONG>(x);
        break;
    case VT_UI8:
        hr = NumToInt(n, 0, i128(std::numeric_limits<ULONGLONG>::max()), &x);
        out.ullVal = static_cast<ULONGLONG>(x);
        break;
    // Tested without rounding, so 0.4 is True although it would become 0 as an integer.
    case VT_BOOL: out.boolVal = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE; break;
    case VT_R4: {
        const double d = NumToDouble(n);
        // A finite value beyond FLT_MAX is an overflow, but an infinity or NaN in the source
        // passes through as it is.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
            hr = DISP_E_OVERFLOW;
        out.fltVal = static_cast<float>(d);
        break;
    }
    case VT_R8: {
        out.dblVal = NumToDouble(n);
        // An infinity that came in as a Real is kept. One that arises from converting a decimal
        // means the number was too large for a double.
        if (std::isinf(out.dblVal) && n.kind != Num::Real)
            hr = DISP_E_OVERFLOW;
        break;
    }
    case VT_DATE: {
        const double d = NumToDouble(n);
        // NaN fails both comparisons and is refused through the negation.
        if (!(d >= kMinDate && d < kMaxDate))
            hr = DISP_E_OVERFLOW;
        out.date = d;
        break;
    }
    case VT_CY: {
        // A Real is scaled and rounded as a double: 1.23456 becomes 12345.6, then 12346, shown as
        // 1.2346. The limit is 2^63, one more than a LONGLONG can hold. Integers and decimals take
        // the other branch and stay in exact arithmetic.
        if (n.kind == Num::Real) {
            const double c = std::nearbyint(n.d * 10000.0);
            if (!std::isfinite(c) || std::fabs(c) >= 9.2233720368547758e18)
                hr = DISP_E_OVERFLOW;
            else
                x = static_cast<i128>(c);
        } else if (!RoundScaled(NumToDec(n), 4, &x) || x < std::numeric_limits<LONGLONG>::min() ||
                   x > std::numeric_limits<LONGLONG>::max()) {
            hr = DISP_E_OVERFLOW;
        }
        out.cyVal.int64 = static_cast<LONGLONG>(x);
        break;
    }
    case VT_DECIMAL: {
        DECIMAL d{};
        hr = DecNumToDecimal(NumToDec(n), &d);
        out.decVal = d;
        // The first word of a DECIMAL shares its storage with vt, so the assignment above has
        // overwritten the type and it must be set again.
        out.vt = VT_DECIMAL;
        break;
    }
    default: return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr))
        return hr;
    VariantClear(dest);
    *dest = out;
    return S_OK;
}

// The value of an object is its default member (DISPID_VALUE).
HRESULT ValueOf(IDispatch* p, VARIANT* out)
{
    if (!p)
        return DISP_E_TYPEMISMATCH;
    // A property get without arguments. What arrives in out belongs to the caller, who has to
    // clear it.
    DISPPARAMS none{};
    EXCEPINFO excep{};
    HRESULT hr =
        p->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out, &excep, nullptr);
    if (hr == DISP_E_EXCEPTION)
        return com::ErrorInfoFromExcepInfo(&excep, hr);
    return hr;
}

} // namespace

void VariantInit(VARIANT* v)
{
    if (v) {
        // Releases nothing, so it suits fresh memory; a VARIANT that already holds a value needs
        // VariantClear.
        std::memset(v, 0, sizeof *v);
        v->vt = VT_EMPTY;
    }
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_INVALIDARG;
    // A BYREF variant merely points at storage owned elsewhere, so nothing is freed for it.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            SafeArrayDestroy(v->parray);
        } else {
            switch (v->vt) {
            case VT_BSTR: SysFreeString(v->bstrVal); break;
            case VT_DISPATCH:
            case VT_UNKNOWN:
                if (v->punkVal)
                    v->punkVal->Release();
                break;
            default: break;
            }
        }
    }
    // Zeroing removes the stale pointer, so clearing the same VARIANT twice does not free anything
    // twice.
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (dest == src)
        return S_OK;
    // The bitwise copy is enough for plain values and BYREF pointers. Arrays, strings and objects
    // are then given a copy or reference of their own, since both variants will be cleared
    // separately.
    VARIANT out = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            out.parray = nullptr;
            if (src->parray) {
                HRESULT hr = SafeArrayCopy(src->parray, &out.parray);
                if (FAILED(hr))
                    return hr;
            }
        } else if (src->vt == VT_BSTR) {
            out.bstrVal = CopyBstr(src->bstrVal);
            if (src->bstrVal && !out.bstrVal)
                return E_OUTOFMEMORY;
        } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
            src->punkVal->AddRef();
        }
    }
    // Comes after the copy is complete: a failure leaves dest intact, and an object held by both
    // sides keeps a reference while dest lets go of its own.
    VariantClear(dest);
    *dest = out;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (!(src->vt & VT_BYREF))
        return VariantCopy(dest, src);
    const VARTYPE t = src->vt & ~VT_BYREF;
    if (!src->byref)
        return E_INVALIDARG;
    VARIANT v{};
    // The inner VARIANT may itself be BYREF, so the call repeats until it reaches a value.
    if (t == VT_VARIANT)
        return VariantCopyInd(dest, src->pvarVal);
    if (t & VT_ARRAY) {
        // v borrows the pointer from the source and must not be cleared; VariantCopy below makes
        // the copy that dest will own.
        v.vt = t;
        v.parray = *src->pparray;
    } else {
        switch (t) {
        case VT_DECIMAL: v.decVal = *src->pdecVal; break;
        // Types of equal width share one member, because only the bits are moved. A float travels
        // through lVal and a double through llVal unchanged.
        case VT_I1:
        case VT_UI1: v.bVal = *src->pbVal; break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL: v.iVal = *src->piVal; break;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
        case VT_R4: v.lVal = *src->plVal; break;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
        case VT_CY: v.llVal = *src->pllVal; break;
        case VT_BSTR: v.bstrVal = *src->pbstrVal; break;
        case VT_DISPATCH:
        case VT_UNKNOWN: v.punkVal = *src->ppunkVal; break;
        default: return DISP_E_BADVARTYPE;
        }
        // Set after the value, since writing decVal overwrites vt.
        v.vt = t;
    }
    // Copied to a separate VARIANT first, because dest may be src or may own the very value that
    // src points to.
    VARIANT copy{};
    HRESULT hr = VariantCopy(&copy, &v);
    if (FAILED(hr))
        return hr;
    if (dest != src)
        VariantClear(dest);
    *dest = copy;
    return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID, USHORT flags, VARTYPE vt)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (vt & VT_BYREF)
        return DISP_E_BADVARTYPE;
    VARIANT work{};
    // work is an owned copy with references resolved, which allows dest and src to be the same
    // VARIANT. From here on, each way out has to clear work or hand it over.
    HRESULT hr = VariantCopyInd(&work, src);
    if (FAILED(hr))
        return hr;
    // Handles arrays too, provided the element type matches. The contents move to dest, so work is
    // not cleared.
    if (work.vt == vt) {
        VariantClear(dest);
        *dest = work;
        return S_OK;
    }
    // Arrays convert to nothing but their own type, handled above, and report a mismatch; other
    // unlisted types report a bad type.
    if ((vt & VT_ARRAY) || (work.vt & VT_ARRAY) || !IsKnownScalar(vt & VT_TYPEMASK) || !IsKnownScalar(work.vt)) {
        const bool array = (vt & VT_ARRAY) || (work.vt & VT_ARRAY);
        VariantClear(&work);
        return array ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
    }
    // For other targets an object stands for its default member. VT_UNKNOWN wants the object
    // itself, as does a caller who passes VARIANT_NOVALUEPROP.
    if (work.vt == VT_DISPATCH && vt != VT_UNKNOWN && !(flags & VARIANT_NOVALUEPROP)) {
        VARIANT value{};
        hr = ValueOf(work.pdispVal, &value);
        VariantClear(&work);
        if (FAILED(hr))
            return hr;
        // A default member that is again an object is refused instead of followed, so objects that
        // refer to each other cannot cause an endless chain.
        if (value.vt == VT_DISPATCH) {
            VariantClear(&value);
            return DISP_E_TYPEMISMATCH;
        }
        work = value;
    }
    // A separate result lets work be released on success and failure alike before dest is touched.
    VARIANT out{};
    hr = ChangeScalar(&out, work, flags, vt);
    VariantClear(&work);
    if (FAILED(hr))
        return hr;
    VariantClear(dest);
    *dest = out;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt)
{
    return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}
