// Number parsing (VarParseNumFromStr / VarNumFromParseNum) and the decimal arithmetic behind the
// variant conversions.
#include "VarInternal.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace com::detail {
namespace {

constexpr u128 kU128Max = ~u128(0);
constexpr u128 kI128Max = kU128Max >> 1;
constexpr u128 kDec96Max = (u128(1) << 96) - 1;

// 10^38 is the largest power that fits 128 bits, so callers must keep k at or below 38.
u128 Pow10(int k)
{
    u128 p = 1;
    while (k-- > 0)
        p *= 10;
    return p;
}

std::string U128ToString(u128 v)
{
    if (v == 0)
        return "0";
    std::string s;
    while (v) {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return s;
}

// Divides with rounding half to even.
u128 DivRound(u128 mant, int k, bool* exact)
{
    // A mantissa stays below 3.5 * 10^38, less than half of 10^39, so every such quotient rounds
    // to 0.
    if (k > 38) {
        if (exact)
            *exact = mant == 0;
        return 0;
    }
    const u128 p = Pow10(k);
    u128 q = mant / p;
    const u128 r = mant % p;
    if (exact)
        *exact = r == 0;
    // Compares the remainder with what is missing to the next multiple; a tie goes up only from an
    // odd quotient. 25 with k 1 gives 2, 35 gives 4.
    if (r > p - r || (r == p - r && (q & 1)))
        ++q;
    return q;
}

bool IsWhite(OLECHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }

} // namespace

int SignificantDigits(u128 mant)
{
    int n = 0;
    while (mant) {
        ++n;
        mant /= 10;
    }
    return n;
}

bool RoundScaled(const DecNum& v, int scale, i128* out, bool* exact)
{
    if (exact)
        *exact = true;
    u128 m = v.mant;
    // The power of ten left after scaling. 1.25 is mantissa 125 with pwr10 -2, so scale 4 leaves
    // 10^2 and gives 12500; 2.5 with scale 0 leaves 10^-1 and rounds to 2, not exact.
    const long e = static_cast<long>(v.pwr10) + scale;
    if (m != 0) {
        if (e >= 0) {
            if (e > 38)
                return false;
            const u128 p = Pow10(static_cast<int>(e));
            if (m > kU128Max / p)
                return false;
            m *= p;
        } else {
            m = DivRound(m, e < -100 ? 100 : static_cast<int>(-e), exact);
        }
    }
    if (m > kI128Max)
        return false;
    *out = v.neg ? -static_cast<i128>(m) : static_cast<i128>(m);
    return true;
}

double DecToDouble(const DecNum& v)
{
    if (v.mant == 0)
        return v.neg ? -0.0 : 0.0;
    // Going through text leaves the rounding to from_chars, which returns the nearest double;
    // multiplying by powers of ten could round more than once.
    const std::string text = U128ToString(v.mant) + "e" + std::to_string(v.pwr10);
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // from_chars leaves d untouched when out of range. The mantissa has at most 39 digits, so the
    // sign of pwr10 tells overflow from underflow.
    if (r.ec == std::errc::result_out_of_range)
        d = v.pwr10 > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return v.neg ? -d : d;
}

DecNum DoubleToDec(double d)
{
    DecNum out;
    out.neg = std::signbit(d);
    // Infinities and NaN come out as a zero mantissa, so a caller that must tell them apart has to
    // test d first.
    if (d == 0 || !std::isfinite(d))
        return out;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific, 14);
    const std::string text(buf, r.ptr);
    const auto e = text.find('e');
    u128 mant = 0;
    int digits = 0;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] >= '0' && text[i] <= '9') {
            mant = mant * 10 + static_cast<unsigned>(text[i] - '0');
            ++digits;
        }
    int exp10 = std::stoi(text.substr(e + 1));
    // Moves the point behind the last digit. 0.1 prints as 1.00000000000000e-01, giving 10^14 with
    // pwr10 -15, which the loop below reduces to 1 with pwr10 -1.
    out.pwr10 = exp10 - (digits - 1);
    while (mant && mant % 10 == 0) {
        mant /= 10;
        ++out.pwr10;
    }
    out.mant = mant;
    return out;
}

HRESULT DecNumToDecimal(const DecNum& v, DECIMAL* out, bool* exact)
{
    *out = DECIMAL{};
    if (exact)
        *exact = true;
    if (v.mant == 0)
        return S_OK;
    u128 mant = v.mant;
    int scale = 0;
    if (v.pwr10 > 0) {
        // The 96-bit limit lies below 10^29, so larger powers overflow with any mantissa, and the
        // test keeps Pow10 in its range.
        if (v.pwr10 > 29)
            return DISP_E_OVERFLOW;
        const u128 p = Pow10(v.pwr10);
        if (mant > kDec96Max / p)
            return DISP_E_OVERFLOW;
        mant *= p;
    } else {
        scale = -v.pwr10;
        int drop = scale > 28 ? scale - 28 : 0;
        u128 m = drop ? DivRound(mant, drop, exact) : mant;
        // Fraction digits are given up one at a time until the mantissa fits 96 bits. Each try
        // divides the original mantissa again, because rounding an already rounded value could
        // give a different result. 123456789012345678901234567890 with pwr10 -5 loses one digit
        // and becomes 12345678901234567890123456789 with scale 4.
        while (m > kDec96Max && drop < scale) {
            ++drop;
            m = DivRound(mant, drop, exact);
        }
        if (m > kDec96Max)
            return DISP_E_OVERFLOW;
        mant = m;
        scale -= drop;
    }
    out->scale = static_cast<BYTE>(scale);
    out->sign = v.neg ? DECIMAL_NEG : 0;
    out->Hi32 = static_cast<ULONG>(mant >> 64);
    out->Lo64 = static_cast<ULONGLONG>(mant);
    return S_OK;
}

DecNum DecimalToDecNum(const DECIMAL& d)
{
    DecNum v;
    v.neg = (d.sign & DECIMAL_NEG) != 0;
    v.mant = (u128(d.Hi32) << 64) | d.Lo64;
    v.pwr10 = -static_cast<int>(d.scale);
    return v;
}

namespace {

// Scans in a fixed order: leading signs and symbols, then a hex, octal or decimal number, then
// trailing ones. Optional parts are accepted only if dwInFlags allows them, and those met are
// reported in dwOutFlags. On success the stored digits read as one integer, which is multiplied by
// 10^nPwr10 for decimal input.
HRESULT ParseCore(const OLECHAR* s, std::size_t n, NUMPARSE* np, BYTE* digits)
{
    const ULONG in = np->dwInFlags;
    const int room = np->cDig;
    ULONG outFlags = 0;
    std::size_t i = 0;
    int stored = 0;
    long pwr10 = 0;
    bool paren = false, signSeen = false, currencySeen = false, anyDigit = false;

    // Reads past the end give 0, so the lookahead below needs no bounds checks and the text no
    // terminator.
    auto at = [&](std::size_t k) -> OLECHAR { return k < n ? s[k] : 0; };
    // These may come in any order, but the currency sign once and only one of a sign or an opening
    // parenthesis.
    for (;;) {
        const OLECHAR c = at(i);
        if ((in & NUMPRS_LEADING_WHITE) && IsWhite(c)) {
            outFlags |= NUMPRS_LEADING_WHITE;
            ++i;
        } else if (!signSeen && !paren && c == u'+' && (in & NUMPRS_LEADING_PLUS)) {
            signSeen = true;
            outFlags |= NUMPRS_LEADING_PLUS;
            ++i;
        } else if (!signSeen && !paren && c == u'-' && (in & NUMPRS_LEADING_MINUS)) {
            signSeen = true;
            outFlags |= NUMPRS_LEADING_MINUS | NUMPRS_NEG;
            ++i;
        } else if (!signSeen && !paren && c == u'(' && (in & NUMPRS_PARENS)) {
            paren = true;
            outFlags |= NUMPRS_PARENS | NUMPRS_NEG;
            ++i;
        } else if (!currencySeen && c == u'$' && (in & NUMPRS_CURRENCY)) {
            currencySeen = true;
            outFlags |= NUMPRS_CURRENCY;
            ++i;
        } else {
            break;
        }
    }

    np->nBaseShift = 0;
    if ((in & NUMPRS_HEX_OCT) && at(i) == u'&') {
        const OLECHAR k = at(i + 1);
        int base = 0;
        std::size_t j = i + 1;
        if (k == u'H' || k == u'h') {
            base = 16;
            ++j;
        } else if (k == u'O' || k == u'o') {
            base = 8;
            ++j;
        } else if (k >= u'0' && k <= u'7') {
            base = 8;
        }
        if (base) {
            std::size_t start = j;
            while (true) {
                const OLECHAR c = at(j);
                int v = c >= u'0' && c <= u'9' ? c - u'0'
                    : c >= u'a' && c <= u'f'   ? c - u'a' + 10
                    : c >= u'A' && c <= u'F'   ? c - u'A' + 10
                                               : 99;
                if (v >= base)
                    break;
                // Leading zeros take no room but still move j past start, so &H0 counts as having
                // a digit.
                if (v == 0 && stored == 0) {
                    ++j;
                    continue;
                }
                // A hex or octal digit cannot be traded for a power of ten, so a full buffer is an
                // overflow here.
                if (stored >= room)
                    return DISP_E_OVERFLOW;
                digits[stored++] = static_cast<BYTE>(v);
                ++j;
            }
            if (j == start)
                return DISP_E_TYPEMISMATCH;
            i = j;
            outFlags |= NUMPRS_HEX_OCT;
            np->nBaseShift = base == 16 ? 4 : 3;
            anyDigit = true;
        }
    }

    if (np->nBaseShift == 0) {
        bool lastWasDigit = false;
        for (;;) {
            const OLECHAR c = at(i);
            if (c >= u'0' && c <= u'9') {
                anyDigit = lastWasDigit = true;
                ++i;
                if (c == u'0' && stored == 0)
                    continue;
                if (stored < room) {
                    digits[stored++] = static_cast<BYTE>(c - u'0');
                } else {
                    // Out of room: the digit is dropped and the exponent makes up for its place.
                    // With room for 2, 1234 keeps 1 and 2 with pwr10 2 and is flagged inexact.
                    ++pwr10;
                    if (c != u'0')
                        outFlags |= NUMPRS_INEXACT;
                }
            } else if (c == u',' && (in & NUMPRS_THOUSANDS) && lastWasDigit && at(i + 1) >= u'0' && at(i + 1) <= u'9') {
                // A comma counts only between two digits; group lengths are not checked, so 1,2,3
                // reads as 123.
                outFlags |= NUMPRS_THOUSANDS;
                ++i;
            } else {
                break;
            }
        }
        if (at(i) == u'.' && (in & NUMPRS_DECIMAL)) {
            outFlags |= NUMPRS_DECIMAL;
            ++i;
            while (at(i) >= u'0' && at(i) <= u'9') {
                const OLECHAR c = at(i++);
                anyDigit = true;
                // Until a digit is stored, zeros after the point only shift the exponent: 0.05
                // stores a single 5 with pwr10 -2.
                if (stored == 0 && c == u'0') {
                    --pwr10;
                } else if (stored < room) {
                    digits[stored++] = static_cast<BYTE>(c - u'0');
                    --pwr10;
                } else if (c != u'0') {
                    outFlags |= NUMPRS_INEXACT;
                }
            }
        }
        if (!anyDigit)
            return DISP_E_TYPEMISMATCH;
        const OLECHAR e = at(i);
        if ((in & NUMPRS_EXPONENT) && (e == u'e' || e == u'E' || e == u'd' || e == u'D')) {
            std::size_t j = i + 1;
            bool negExp = false;
            if (at(j) == u'+' || at(j) == u'-')
                negExp = at(j++) == u'-';
            // The exponent is taken only if a digit follows; otherwise i stays on the letter and
            // the number ends before it.
            if (at(j) >= u'0' && at(j) <= u'9') {
                long exp = 0;
                while (at(j) >= u'0' && at(j) <= u'9') {
                    // Stops growing at nine digits so that exp cannot overflow a 32-bit long; the
                    // remaining digits are still consumed.
                    if (exp < 100000000)
                        exp = exp * 10 + (at(j) - u'0');
                    ++j;
                }
                pwr10 += negExp ? -exp : exp;
                outFlags |= NUMPRS_EXPONENT;
                i = j;
            }
        }
    }
    if (!anyDigit)
        return DISP_E_TYPEMISMATCH;

    for (;;) {
        const OLECHAR c = at(i);
        if (!currencySeen && c == u'$' && (in & NUMPRS_CURRENCY)) {
            currencySeen = true;
            outFlags |= NUMPRS_CURRENCY;
            ++i;
        } else if (!signSeen && !paren && c == u'+' && (in & NUMPRS_TRAILING_PLUS)) {
            signSeen = true;
            outFlags |= NUMPRS_TRAILING_PLUS;
            ++i;
        } else if (!signSeen && !paren && c == u'-' && (in & NUMPRS_TRAILING_MINUS)) {
            signSeen = true;
            outFlags |= NUMPRS_TRAILING_MINUS | NUMPRS_NEG;
            ++i;
        } else if (paren && c == u')') {
            paren = false;
            ++i;
        } else if ((in & NUMPRS_TRAILING_WHITE) && IsWhite(c)) {
            outFlags |= NUMPRS_TRAILING_WHITE;
            ++i;
        } else {
            break;
        }
    }
    if (paren)
        return DISP_E_TYPEMISMATCH;
    if ((in & NUMPRS_USE_ALL) && i != n)
        return DISP_E_TYPEMISMATCH;

    // Trailing zeros move into the exponent, so 1200 becomes 1, 2 with pwr10 2 and 1.50 becomes 1,
    // 5 with pwr10 -1. Hex and octal digits stand for bit groups and keep theirs.
    if (np->nBaseShift == 0)
        while (stored > 1 && digits[stored - 1] == 0) {
            --stored;
            ++pwr10;
        }
    // Zero has stored no digits; it is returned as one digit 0 with no exponent, whatever the text
    // had.
    if (stored == 0) {
        if (room < 1)
            return DISP_E_OVERFLOW;
        digits[0] = 0;
        stored = 1;
        pwr10 = 0;
    }
    if (pwr10 > 100000000)
        pwr10 = 100000000;
    if (pwr10 < -100000000)
        pwr10 = -100000000;
    np->cDig = stored;
    np->dwOutFlags = outFlags;
    np->cchUsed = static_cast<INT>(i);
    np->nPwr10 = static_cast<INT>(pwr10);
    return S_OK;
}

DecNum ToDecNum(const NUMPARSE& np, const BYTE* digits, bool* tooBig)
{
    DecNum v;
    v.neg = (np.dwOutFlags & NUMPRS_NEG) != 0;
    *tooBig = false;
    if (np.nBaseShift) {
        for (int k = 0; k < np.cDig; ++k) {
            // Bits about to be shifted out mean the value exceeds 128 bits.
            if (v.mant >> (128 - np.nBaseShift))
                *tooBig = true;
            v.mant = (v.mant << np.nBaseShift) | digits[k];
        }
        return v;
    }
    v.pwr10 = np.nPwr10;
    for (int k = 0; k < np.cDig; ++k) {
        // 38 digits always fit 128 bits. Later ones are cut off, not rounded, and only raise the
        // exponent: 64 digits add 26.
        if (k >= 38) {
            v.pwr10 += np.cDig - k;
            break;
        }
        v.mant = v.mant * 10 + digits[k];
    }
    return v;
}

struct IntType {
    VARTYPE vt;
    i128 lo;
    i128 hi;
};
// TryInt takes the first type that fits, so the order matters: smaller before larger, signed
// before unsigned. With all of them allowed, 200 becomes VT_UI1 and -200 becomes VT_I2.
constexpr IntType kIntTypes[] = {
    {VT_I1, -128, 127},
    {VT_UI1, 0, 255},
    {VT_I2, -32768, 32767},
    {VT_UI2, 0, 65535},
    {VT_I4, -i128(2147483648LL), 2147483647},
    {VT_UI4, 0, 4294967295LL},
    {VT_I8, -i128(9223372036854775807LL) - 1, 9223372036854775807LL},
    {VT_UI8, 0, i128(18446744073709551615ULL)},
};

void PutInt(VARIANT* v, VARTYPE vt, i128 x)
{
    v->vt = vt;
    // Clears the whole 64-bit slot before a narrower member is set, and is the complete store for
    // VT_UI8.
    v->ullVal = static_cast<ULONGLONG>(x);
    switch (vt) {
    case VT_I1: v->cVal = static_cast<CHAR>(x); break;
    case VT_UI1: v->bVal = static_cast<BYTE>(x); break;
    case VT_I2: v->iVal = static_cast<SHORT>(x); break;
    case VT_UI2: v->uiVal = static_cast<USHORT>(x); break;
    case VT_I4: v->lVal = static_cast<LONG>(x); break;
    case VT_UI4: v->ulVal = static_cast<ULONG>(x); break;
    case VT_I8: v->llVal = static_cast<LONGLONG>(x); break;
    default: break;
    }
}

bool TryInt(const DecNum& v, ULONG bits, bool rounding, VARIANT* out)
{
    i128 x = 0;
    bool exact = true;
    if (!RoundScaled(v, 0, &x, &exact) || (!exact && !rounding))
        return false;
    for (const IntType& t : kIntTypes)
        if ((bits & (1u << t.vt)) && x >= t.lo && x <= t.hi) {
            PutInt(out, t.vt, x);
            return true;
        }
    return false;
}

// Exactness is judged by decimal digits, 7 for VT_R4 and 15 for VT_R8, not by the binary value:
// 0.1 counts as held though neither type stores it exactly.
bool TryFloat(const DecNum& v, ULONG bits, VARTYPE vt, bool rounding, VARIANT* out)
{
    if (!(bits & (1u << vt)))
        return false;
    const int maxDigits = vt == VT_R4 ? 7 : 15;
    if (!rounding && SignificantDigits(v.mant) > maxDigits)
        return false;
    const double d = DecToDouble(v);
    if (vt == VT_R4) {
        const float f = static_cast<float>(d);
        // A nonzero number that collapsed to 0 is refused in both passes, a denormal one only when
        // rounding is off.
        if (!std::isfinite(f) || (v.mant && f == 0.0f) || (!rounding && v.mant && std::fabs(f) < FLT_MIN))
            return false;
        out->vt = VT_R4;
        out->fltVal = f;
        return true;
    }
    if (!std::isfinite(d) || (v.mant && d == 0.0) || (!rounding && v.mant && std::fabs(d) < DBL_MIN))
        return false;
    out->vt = VT_R8;
    out->dblVal = d;
    return true;
}

bool TryCy(const DecNum& v, ULONG bits, bool rounding, VARIANT* out)
{
    if (!(bits & VTBIT_CY))
        return false;
    i128 x = 0;
    bool exact = true;
    // VT_CY holds ten-thousandths, so 1.2345 becomes 12345 and 0.00005 rounds to 0.
    if (!RoundScaled(v, 4, &x, &exact) || (!exact && !rounding))
        return false;
    if (x < std::numeric_limits<LONGLONG>::min() || x > std::numeric_limits<LONGLONG>::max())
        return false;
    out->vt = VT_CY;
    out->cyVal.int64 = static_cast<LONGLONG>(x);
    return true;
}

bool TryDecimal(const DecNum& v, ULONG bits, bool rounding, VARIANT* out)
{
    if (!(bits & VTBIT_DECIMAL))
        return false;
    DECIMAL d{};
    bool exact = true;
    if (FAILED(DecNumToDecimal(v, &d, &exact)) || (!exact && !rounding))
        return false;
    out->decVal = d;
    // DECIMAL overlays the VARIANT from its start, vt included, so the type must be written after
    // it.
    out->vt = VT_DECIMAL;
    return true;
}

} // namespace

HRESULT ParseNumber(const OLECHAR* text, std::size_t length, DecNum* out)
{
    BYTE digits[64];
    NUMPARSE np{};
    np.cDig = 64;
    np.dwInFlags = NUMPRS_STD;
    HRESULT hr = ParseCore(text ? text : u"", text ? length : 0, &np, digits);
    if (FAILED(hr))
        return hr;
    bool tooBig = false;
    *out = ToDecNum(np, digits, &tooBig);
    // Only hex and octal input can set tooBig; the output is written even then.
    return tooBig ? DISP_E_OVERFLOW : S_OK;
}

} // namespace com::detail

using namespace com::detail;

HRESULT VarParseNumFromStr(LPCOLESTR text, LCID, ULONG flags, NUMPARSE* np, BYTE* digits)
{
    if (!text || !np || !digits)
        return E_INVALIDARG;
    // The locale is ignored: point, comma and $ are fixed in ParseCore. cDig is left alone because
    // it holds the capacity.
    np->dwInFlags = flags;
    np->dwOutFlags = 0;
    np->cchUsed = 0;
    np->nPwr10 = 0;
    np->nBaseShift = 0;
    return ParseCore(text, com::OleStrLen(text), np, digits);
}

HRESULT VarNumFromParseNum(NUMPARSE* np, BYTE* digits, ULONG bits, VARIANT* result)
{
    if (!np || !digits || !result)
        return E_INVALIDARG;
    bool tooBig = false;
    const DecNum v = ToDecNum(*np, digits, &tooBig);
    // Each attempt writes here only when it succeeds. With VT_I4 and VT_R8 allowed, 2.5 becomes a
    // double; with VT_I4 alone it gets to the last attempt and becomes 2.
    VARIANT out{};
    if (tooBig)
        return DISP_E_OVERFLOW;
    // Exactly held first, in the order of the types' sizes; then the nearest that holds it rounded.
    const bool found = TryInt(v, bits, false, &out) || TryFloat(v, bits, VT_R4, false, &out) ||
        TryFloat(v, bits, VT_R8, false, &out) || TryCy(v, bits, false, &out) || TryDecimal(v, bits, false, &out) ||
        TryFloat(v, bits, VT_R8, true, &out) || TryFloat(v, bits, VT_R4, true, &out) ||
        TryDecimal(v, bits, true, &out) || TryCy(v, bits, true, &out) || TryInt(v, bits, true, &out);
    if (!found)
        return DISP_E_OVERFLOW;
    // Only now is the old value given up, so a failed conversion leaves result unchanged; it must
    // hold a valid VARIANT on entry.
    VariantClear(result);
    *result = out;
    return S_OK;
}
