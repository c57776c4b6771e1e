// Numbers inside the variant conversions: every numeric value is taken as an exact integer, a
// double, or a decimal mantissa with a power of ten, and converted from there.
#pragma once

#include "com/OleAuto.h"

#include <string>

namespace com::detail {

using i128 = __int128;
using u128 = unsigned __int128;

// value = (neg ? -1 : 1) * mant * 10^pwr10
struct DecNum {
    bool neg = false;
    u128 mant = 0;
    int pwr10 = 0;
};

struct Num {
    enum Kind { Int, Real, Dec } kind = Int;
    i128 i = 0;
    double d = 0;
    DecNum dec;
};

// Rounds value * 10^scale to an integer, half to even; false when it does not fit 128 bits.
bool RoundScaled(const DecNum& v, int scale, i128* out, bool* exact = nullptr);
// The double nearest to a decimal number.
double DecToDouble(const DecNum& v);
// A double as a decimal number of 15 significant digits.
DecNum DoubleToDec(double d);
// Into a DECIMAL (scale 0..28, 96-bit magnitude), rounding surplus fraction digits.
HRESULT DecNumToDecimal(const DecNum& v, DECIMAL* out, bool* exact = nullptr);
DecNum DecimalToDecNum(const DECIMAL& d);
int SignificantDigits(u128 mant);

// Reads a text as a number with the standard parse flags.
HRESULT ParseNumber(const OLECHAR* text, std::size_t length, DecNum* out);

// Display texts.
std::string FormatDouble(double d, int digits);
std::string FormatScaled(bool neg, u128 mant, int scale); // digits with the point placed, zeros trimmed
HRESULT FormatDate(DATE date, ULONG flags, std::string* out);
HRESULT ParseDate(const std::string& text, DATE* out);

} // namespace com::detail
