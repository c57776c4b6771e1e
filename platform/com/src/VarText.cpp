// Display texts of numbers, currency, decimals and dates, and reading dates from text.
#include "VarInternal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace com::detail {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
long DaysFromCivil(long y, unsigned m, unsigned d)
{
    // January and February count as months of the year before, which puts the leap day at the very
    // end of the shifted year and lets one formula cover the month lengths.
    y -= m <= 2;
    // C++ division truncates toward zero, so negative years are shifted by 399 first to round
    // down. Year -1 gives era -1 and yoe 399; yoe must stay within 0 to 399 for the unsigned steps
    // below.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11; adding -3 to an unsigned wraps around to the
    // right value. For April, (153 * 1 + 2) / 5 = 31 days lie before the month.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days; 719468 moves the zero point from 0000-03-01 to
    // 1970-01-01.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, long* y, unsigned* m, unsigned* d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes
    // 146096 - 100 + 4 - 1 = 145999 and so year 399, where a plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<long>(yoe) + era * 400 + (*m <= 2);
}

// DATE day 0 is 1899-12-30.
const long kEpochOffset = DaysFromCivil(1899, 12, 30);

// Splits a DATE into its day and the seconds of that day (a negative DATE keeps its fraction as
// the time of day).
bool SplitDate(DATE date, long* day, long* seconds)
{
    // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
    // The conversion to long below relies on this range.
    if (!(date > -657435.0 && date < 2958466.0))
        return false;
    double whole = std::trunc(date);
    // The size of the fraction is the time of day on either side of zero: -1.25 is day -1
    // (1899-12-29) at 21600 seconds, 06:00. Rounding is needed because most seconds have no exact
    // binary fraction of a day.
    long secs = std::lround(std::fabs(date - whole) * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        whole += date < 0 ? -1 : 1;
    }
    *day = static_cast<long>(whole);
    *seconds = secs;
    return true;
}

bool ReadInt(const std::string& s, std::size_t& i, int maxDigits, long* out)
{
    // Stops after maxDigits and leaves further digits at i for the caller to trip over, which also
    // keeps v from overflowing. Without a digit, i stays put and the result is false.
    const std::size_t start = i;
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && static_cast<int>(i - start) < maxDigits)
        v = v * 10 + (s[i++] - '0');
    *out = v;
    return i > start;
}

void SkipBlanks(const std::string& s, std::size_t& i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
}

bool ValidDay(long y, long m, long d)
{
    // The month has to be checked before it indexes kDays below.
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// "h:mm[:ss] [AM|PM]" from position i.
bool ReadTime(const std::string& s, std::size_t& i, long* seconds)
{
    long h = 0, mi = 0, se = 0;
    if (!ReadInt(s, i, 2, &h) || i >= s.size() || s[i] != ':')
        return false;
    ++i;
    if (!ReadInt(s, i, 2, &mi))
        return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!ReadInt(s, i, 2, &se))
            return false;
    }
    SkipBlanks(s, i);
    // The marker is optional, but with it the hour must be 1 to 12. 12 AM becomes 12 % 12 = 0 and
    // 12 PM becomes 0 + 12 = 12.
    if (i + 1 < s.size() && (s[i + 1] == 'M' || s[i + 1] == 'm') &&
        (s[i] == 'A' || s[i] == 'a' || s[i] == 'P' || s[i] == 'p')) {
        const bool pm = s[i] == 'P' || s[i] == 'p';
        if (h < 1 || h > 12)
            return false;
        h = h % 12 + (pm ? 12 : 0);
        i += 2;
    }
    if (h > 23 || mi > 59 || se > 59)
        return false;
    *seconds = h * 3600 + mi * 60 + se;
    return true;
}

} // namespace

std::string FormatDouble(double d, int digits)
{
    // Catches negative zero as well, which to_chars would write as "-0".
    if (d == 0)
        return "0";
    char buf[64];
    // digits counts significant digits, trailing zeros are dropped, and the decimal point is a dot
    // whatever the C locale says.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e')
            c = 'E';
    return s;
}

std::string FormatScaled(bool neg, u128 mant, int scale)
{
    std::string digits;
    // Builds the digits by hand, lowest first, as the standard formatting functions take no
    // 128-bit integers. Zero yields no digits and returns below without a sign.
    for (u128 m = mant; m; m /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    if (digits.empty())
        return "0";
    if (scale > 0) {
        // Pads so that a digit stands before the point: mant 5 with scale 4 becomes "00005", then
        // "0.0005".
        if (static_cast<int>(digits.size()) <= scale)
            digits.insert(0, scale - digits.size() + 1, '0');
        digits.insert(digits.size() - scale, ".");
        // 12500 with scale 4 goes from "1.2500" to "1.25"; 10000 leaves "1.", whose point is
        // dropped next. The point stops the loop, so zeros of the whole part survive.
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.')
            digits.pop_back();
    }
    return neg ? "-" + digits : digits;
}

HRESULT FormatDate(DATE date, ULONG flags, std::string* out)
{
    long day = 0, secs = 0;
    if (!SplitDate(date, &day, &secs))
        return E_INVALIDARG;
    // Without flags, day 0 counts as a bare time and midnight as a bare date: 0.5 gives "12:00:00
    // PM", 2.0 gives "1/1/1900", and 0 gives "12:00:00 AM".
    const bool showDate = (flags & VAR_DATEVALUEONLY) || (!(flags & VAR_TIMEVALUEONLY) && day != 0);
    const bool showTime = (flags & VAR_TIMEVALUEONLY) || (!(flags & VAR_DATEVALUEONLY) && (secs != 0 || day == 0));
    char buf[64] = "";
    int n = 0;
    if (showDate) {
        long y = 0;
        unsigned m = 0, d = 0;
        CivilFromDays(day + kEpochOffset, &y, &m, &d);
        n = std::snprintf(buf, sizeof buf, "%u/%u/%ld", m, d, y);
    }
    if (showTime) {
        const long h = secs / 3600;
        std::snprintf(buf + n, sizeof buf - n, "%s%ld:%02ld:%02ld %s", n ? " " : "", h % 12 == 0 ? 12 : h % 12,
                      (secs / 60) % 60, secs % 60, h < 12 ? "AM" : "PM");
    }
    *out = buf;
    return S_OK;
}

HRESULT ParseDate(const std::string& text, DATE* out)
{
    std::size_t i = 0;
    SkipBlanks(text, i);
    long day = 0, secs = 0;
    bool haveDate = false;
    const std::size_t start = i;
    long a = 0, b = 0, c = 0;
    // The first number may be a month, a year or an hour, and the character after it decides. With
    // neither separator, i goes back to start and the text is read as a time.
    if (ReadInt(text, i, 4, &a) && i < text.size() && (text[i] == '/' || text[i] == '-')) {
        const char sep = text[i++];
        if (ReadInt(text, i, 2, &b) && i < text.size() && text[i] == sep && (++i, ReadInt(text, i, 4, &c))) {
            long y = 0, m = 0, d = 0;
            // Dashes are accepted with the year in front, as in "2024-1-5"; "1-5-2024" is refused
            // because its first number is below 100.
            if (sep == '-' && i - start >= 8 && a >= 100) {
                y = a, m = b, d = c; // year first
            } else if (sep == '/') {
                m = a, d = b, y = c;
            } else {
                return DISP_E_TYPEMISMATCH;
            }
            if (!ValidDay(y, m, d))
                return DISP_E_TYPEMISMATCH;
            day = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) - kEpochOffset;
            haveDate = true;
            if (i < text.size() && (text[i] == 'T' || text[i] == 't'))
                ++i;
            SkipBlanks(text, i);
        } else {
            return DISP_E_TYPEMISMATCH;
        }
    } else {
        i = start;
    }
    // Whatever follows the date must be a time. Text that ends here is complete if it had a date,
    // and empty or blank text is refused.
    if (i < text.size()) {
        if (!ReadTime(text, i, &secs))
            return DISP_E_TYPEMISMATCH;
        SkipBlanks(text, i);
    } else if (!haveDate) {
        return DISP_E_TYPEMISMATCH;
    }
    if (i != text.size())
        return DISP_E_TYPEMISMATCH;
    // Before day 0 the fraction is subtracted, matching SplitDate: 06:00 on day -1 is -1.25,
    // whereas -0.75 would read back as day 0 at 18:00.
    const double frac = secs / 86400.0;
    *out = day >= 0 ? day + frac : day - frac;
    return S_OK;
}

} // namespace com::detail

using namespace com::detail;

namespace {
HRESULT OutText(const std::string& s, BSTR* out)
{
    *out = com::AllocBstr(s);
    return *out ? S_OK : E_OUTOFMEMORY;
}
} // namespace

HRESULT VarBstrFromDate(DATE date, LCID, ULONG flags, BSTR* out)
{
    if (!out)
        return E_INVALIDARG;
    std::string s;
    HRESULT hr = FormatDate(date, flags, &s);
    return FAILED(hr) ? hr : OutText(s, out);
}

HRESULT VarBstrFromCy(CY cy, LCID, ULONG, BSTR* out)
{
    if (!out)
        return E_INVALIDARG;
    const LONGLONG c = cy.int64;
    // CY counts ten-thousandths, hence scale 4: 12345 gives "1.2345". The sign is removed in 128
    // bits because the lowest LONGLONG has no positive counterpart in 64.
    return OutText(FormatScaled(c < 0, c < 0 ? static_cast<u128>(-static_cast<i128>(c)) : static_cast<u128>(c), 4),
                   out);
}

HRESULT VarBstrFromDec(const DECIMAL* dec, LCID, ULONG, BSTR* out)
{
    if (!out || !dec)
        return E_INVALIDARG;
    const DecNum d = DecimalToDecNum(*dec);
    return OutText(FormatScaled(d.neg, d.mant, -d.pwr10), out);
}

HRESULT VarDateFromStr(LPCOLESTR text, LCID, ULONG, DATE* out)
{
    if (!text || !out)
        return E_INVALIDARG;
    return ParseDate(com::Utf16ToUtf8(text), out);
}

INT SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* out)
{
    if (!st || !out || !ValidDay(st->wYear, st->wMonth, st->wDay) || st->wHour > 23 || st->wMinute > 59 ||
        st->wSecond > 59)
        return FALSE;
    // The same sign rule as in ParseDate applies to the fraction. wDayOfWeek and wMilliseconds of
    // the input are not read.
    const long day = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kEpochOffset;
    const double frac = (st->wHour * 3600 + st->wMinute * 60 + st->wSecond) / 86400.0;
    *out = day >= 0 ? day + frac : day - frac;
    return TRUE;
}

INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* st)
{
    long day = 0, secs = 0;
    if (!st || !SplitDate(date, &day, &secs))
        return FALSE;
    long y = 0;
    unsigned m = 0, d = 0;
    const long z = day + kEpochOffset;
    CivilFromDays(z, &y, &m, &d);
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    // The remainder is negative for days before 1970, so 7 is added first. Sunday is 0: z = 0
    // gives 4, and z = -1 gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
    st->wDayOfWeek = static_cast<WORD>(((z % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    st->wHour = static_cast<WORD>(secs / 3600);
    st->wMinute = static_cast<WORD>((secs / 60) % 60);
    st->wSecond = static_cast<WORD>(secs % 60);
    st->wMilliseconds = 0;
    return TRUE;
}
