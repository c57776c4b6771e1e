/*
 * Checks how variants change type, how number text is parsed, and who owns the strings and arrays
 * a variant holds. Most tests run a table of rows through a single call and compare the result
 * code, the type and the value's text. That text comes from VariantChangeType itself, so a fault
 * in the conversion to text can show up in tables about other types. Number parsing works in two
 * steps: text to digits with a power of ten, then digits to the type that a mask allows.
 */
#include "Variants.h"

#include "com/Com.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using namespace tevok::test;

// The value as text, to compare results of any type in one way.
std::string TextOf(const VARIANT& v)
{
    // The temporary owns the converted string and frees it on return, after the UTF-8 copy has
    // been made.
    CComVariant t;
    if (FAILED(VariantChangeType(&t, &v, 0, VT_BSTR)))
        return "<no text>";
    return com::BstrToUtf8(t.bstrVal);
}

// A row owns its source value, which may hold a string. The loops therefore take rows by non-const
// reference and clear the source when done.
struct ChangeCase {
    const char* name;
    VARIANT src;
    VARTYPE vt;
    HRESULT hr;
    const char* text; // the result's text when hr succeeds
};

} // namespace

TEST(VariantChangeType, ConvertsAndRoundsAsAutomationDoes)
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Currency is stored as
    // ten-thousandths, so 15000 is 1.5 and becomes 2, while 25000 is 2.5 and also becomes 2. In
    // the other direction, 1.23456 is 12345.6 ten-thousandths, which rounds to 12346 and reads
    // 1.2346. True is stored as -1 and fills a byte as 255, though the number -1 overflows a byte.
    ChangeCase cases[] = {
        {"long to short overflows", VarI4(70000), VT_I2, DISP_E_OVERFLOW, nullptr},
        {"negative to byte overflows", VarI4(-1), VT_UI1, DISP_E_OVERFLOW, nullptr},
        {"half rounds to even (down)", VarR8(2.5), VT_I4, S_OK, "2"},
        {"half rounds to even (up)", VarR8(3.5), VT_I4, S_OK, "4"},
        {"negative half rounds to even", VarR8(-2.5), VT_I2, S_OK, "-2"},
        {"double too big for long", VarR8(1e10), VT_I4, DISP_E_OVERFLOW, nullptr},
        {"text with blanks", VarBstr("  42 "), VT_I4, S_OK, "42"},
        {"text with thousands", VarBstr("1,234.5"), VT_R8, S_OK, "1234.5"},
        {"parenthesised text is negative", VarBstr("(12)"), VT_I4, S_OK, "-12"},
        {"hexadecimal text", VarBstr("&H1F"), VT_I4, S_OK, "31"},
        {"text with trailing letters", VarBstr("12abc"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"empty text", VarBstr(""), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"fraction text rounds", VarBstr("2.5"), VT_I4, S_OK, "2"},
        {"exponent text", VarBstr("1e3"), VT_I2, S_OK, "1000"},
        {"largest 64-bit text", VarBstr("9223372036854775807"), VT_I8, S_OK, "9223372036854775807"},
        {"unsigned 64-bit text", VarBstr("18446744073709551615"), VT_UI8, S_OK, "18446744073709551615"},
        {"unsigned 64-bit text into signed", VarBstr("18446744073709551615"), VT_I8, DISP_E_OVERFLOW, nullptr},
        {"word true", VarBstr("True"), VT_BOOL, S_OK, "-1"},
        {"true is minus one", VarBool(true), VT_I4, S_OK, "-1"},
        {"true fills a byte", VarBool(true), VT_UI1, S_OK, "255"},
        {"zero is false", VarI4(0), VT_BOOL, S_OK, "0"},
        {"a fraction is true", VarR8(0.1), VT_BOOL, S_OK, "-1"},
        {"currency 1.5 rounds to 2", VarCy(15000), VT_I4, S_OK, "2"},
        {"currency 2.5 rounds to 2", VarCy(25000), VT_I4, S_OK, "2"},
        {"double to currency keeps four places", VarR8(1.23456), VT_CY, S_OK, "1.2346"},
        {"text to decimal", VarBstr("12.34"), VT_DECIMAL, S_OK, "12.34"},
        {"decimal to double", VarDecimal(true, 5, 3), VT_R8, S_OK, "-0.005"},
        {"double to decimal", VarR8(0.1), VT_DECIMAL, S_OK, "0.1"},
        {"empty is zero", VarEmpty(), VT_I4, S_OK, "0"},
        {"empty is empty text", VarEmpty(), VT_BSTR, S_OK, ""},
        {"null is no number", VarNull(), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"double too big for float", VarR8(1e300), VT_R4, DISP_E_OVERFLOW, nullptr},
        {"largest unsigned to double", VarUi8(std::numeric_limits<ULONGLONG>::max()), VT_R8, S_OK,
         "1.84467440737096E+19"},
        {"text to date", VarBstr("1/1/2026 6:00 PM"), VT_DATE, S_OK, "1/1/2026 6:00:00 PM"},
        {"ISO text to date", VarBstr("2026-01-01"), VT_DATE, S_OK, "1/1/2026"},
        {"no such day", VarBstr("13/1/2026"), VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
        {"date far outside the calendar", VarR8(1e7), VT_DATE, DISP_E_OVERFLOW, nullptr},
    };
    for (ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The destination starts as VT_EMPTY, so a failed change that wrote to it would be
        // noticed.
        VARIANT out{};
        EXPECT_EQ(VariantChangeType(&out, &c.src, 0, c.vt), c.hr);
        if (SUCCEEDED(c.hr)) {
            // The type is checked apart from the text, because different types can share a text:
            // true and the long -1 both read "-1".
            EXPECT_EQ(out.vt, c.vt);
            EXPECT_EQ(TextOf(out), c.text);
        } else {
            EXPECT_EQ(out.vt, VT_EMPTY); // a failed change leaves the destination alone
        }
        VariantClear(&out);
        VariantClear(&c.src);
    }
}

TEST(VariantChangeType, ShortsHoldExactlyMinus32768To32767)
{
    // The range is checked after rounding. 32767.5 goes to the even 32768 and overflows, while
    // -32768.5 goes to the even -32768 and fits. -32768.51 is no longer a half, so it goes to
    // -32769 and overflows.
    ChangeCase cases[] = {
        {"lowest", VarI4(-32768), VT_I2, S_OK, "-32768"},
        {"highest", VarI4(32767), VT_I2, S_OK, "32767"},
        {"one below", VarI4(-32769), VT_I2, DISP_E_OVERFLOW, nullptr},
        {"one above", VarI4(32768), VT_I2, DISP_E_OVERFLOW, nullptr},
        {"rounds up past the top", VarR8(32767.5), VT_I2, DISP_E_OVERFLOW, nullptr},
        {"rounds to even at the bottom", VarR8(-32768.5), VT_I2, S_OK, "-32768"},
        {"just below the bottom", VarR8(-32768.51), VT_I2, DISP_E_OVERFLOW, nullptr},
        {"text at the top", VarBstr("32767"), VT_I2, S_OK, "32767"},
        {"text past the top", VarBstr("32768"), VT_I2, DISP_E_OVERFLOW, nullptr},
        {"text at the bottom", VarBstr("-32768"), VT_I2, S_OK, "-32768"},
        {"unsigned past the top", VarUi8(32768), VT_I2, DISP_E_OVERFLOW, nullptr},
    };
    for (ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT out{};
        EXPECT_EQ(VariantChangeType(&out, &c.src, 0, c.vt), c.hr);
        if (SUCCEEDED(c.hr))
            EXPECT_EQ(TextOf(out), c.text);
        else
            EXPECT_EQ(out.vt, VT_EMPTY);
        VariantClear(&out);
        VariantClear(&c.src);
    }
}

TEST(VariantChangeType, DisplayTextsOfNumbersCurrencyDecimalsAndDates)
{
    // A date counts days from 12/30/1899, with the time as a fraction: 46023.75 is 1/1/2026 plus
    // three quarters of a day, 6 PM. Day 0 shows as a time alone. In a negative date the fraction
    // still counts forward, so -1.25 is the day before day 0 at a quarter past midnight's start of
    // the day, 6 AM. Decimals take sign, digits and scale: 150 with scale 2 is 1.50, shown as 1.5.
    struct TextCase {
        const char* name;
        VARIANT v;
        const char* text;
    } cases[] = {
        {"long", VarI4(-7), "-7"},
        {"double", VarR8(0.1), "0.1"},
        {"large double", VarR8(1e20), "1E+20"},
        {"float", VarR4(0.1f), "0.1"},
        {"currency fraction", VarCy(15000), "1.5"},
        {"currency smallest", VarCy(-1), "-0.0001"},
        {"currency zero", VarCy(0), "0"},
        {"currency whole", VarCy(1234560000), "123456"},
        {"decimal trims zeros", VarDecimal(false, 150, 2), "1.5"},
        {"decimal leading zero", VarDecimal(true, 5, 3), "-0.005"},
        {"decimal all 96 bits", VarDecimal(false, (static_cast<unsigned __int128>(1) << 96) - 1, 0),
         "79228162514264337593543950335"},
        {"decimal smallest", VarDecimal(false, 1, 28), "0.0000000000000000000000000001"},
        {"midnight of day 0 is a time", VarDate(0), "12:00:00 AM"},
        {"a day without time", VarDate(46023.0), "1/1/2026"},
        {"a day with time", VarDate(46023.75), "1/1/2026 6:00:00 PM"},
        {"noon of day 0", VarDate(0.5), "12:00:00 PM"},
        {"negative dates keep the time", VarDate(-1.25), "12/29/1899 6:00:00 AM"},
        {"true", VarBool(true), "-1"},
    };
    // No row here holds a string or an array, so the values need no clearing.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextOf(c.v), c.text);
    }
    // The flag asks for the word; without it a boolean becomes "0" or "-1".
    VARIANT b = VarBool(false), out{};
    ASSERT_EQ(VariantChangeType(&out, &b, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(com::BstrToUtf8(out.bstrVal), "False");
    VariantClear(&out);

    BSTR s = nullptr;
    // The same value as above, but the flag drops the three quarters of a day.
    ASSERT_EQ(VarBstrFromDate(46023.75, LOCALE_USER_DEFAULT, VAR_DATEVALUEONLY, &s), S_OK);
    EXPECT_EQ(com::BstrToUtf8(s), "1/1/2026");
    SysFreeString(s);
}

TEST(VariantChangeType, WorksInPlaceAndThroughReferences)
{
    VARIANT v = VarBstr("17");
    // Source and destination are the same variant, so the text has to be read before the number
    // takes its place.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I2), S_OK);
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 17);

    LONG target = 99;
    VARIANT ref{};
    ref.vt = VT_BYREF | VT_I4;
    // The variant only points at the local variable and does not own it. The conversion follows
    // the pointer and yields a plain double.
    ref.plVal = &target;
    VARIANT out{};
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, 99.0);
    // A reference can be a source but never a target type, since the result would have no storage
    // to point at.
    EXPECT_EQ(VariantChangeType(&out, &ref, 0, VT_BYREF | VT_I4), DISP_E_BADVARTYPE);
}

namespace {
// The mask is the set of types the caller accepts, and vt is the one expected to be chosen from
// it. On failure the variant stays VT_EMPTY and there is no value to compare.
struct ParseCase {
    const char* text;
    ULONG mask;
    HRESULT hr;
    VARTYPE vt;
    const char* value;
};
} // namespace

TEST(NumberParsing, TakesTheSmallestAllowedTypeThatHoldsTheValue)
{
    // Each type's bit is 1 shifted by its VARTYPE number: 0x7C covers 2 to 6, 0x4000 is 14, and
    // 0x3F0000 covers 16 to 21.
    const ULONG kParamMask = 0x3F407C; // I2 I4 R4 R8 CY DECIMAL I1 UI1 UI2 UI4 I8 UI8
    // Whole numbers take the narrowest fit: 200 is past the signed byte's 127 and becomes VT_UI1,
    // and -200 needs VT_I2. A fraction moves on to a wider type when digits would be lost: 18
    // digits are too many for a double, so DECIMAL is taken. If the mask leaves no exact type, the
    // value is rounded: 1.5 becomes 2 as a long, and 0.00001 becomes 0 as currency. A value
    // outside the range of the allowed types overflows.
    const ParseCase cases[] = {
        {"42", kParamMask, S_OK, VT_I1, "42"},
        {"-1", VTBIT_I1 | VTBIT_UI1, S_OK, VT_I1, "-1"},
        {"200", VTBIT_I1 | VTBIT_UI1 | VTBIT_I2, S_OK, VT_UI1, "200"},
        {"-200", VTBIT_I1 | VTBIT_UI1 | VTBIT_I2, S_OK, VT_I2, "-200"},
        {"70000", VTBIT_I2 | VTBIT_I4, S_OK, VT_I4, "70000"},
        {"3000000000", VTBIT_I4 | VTBIT_UI4 | VTBIT_I8, S_OK, VT_UI4, "3000000000"},
        {"1.5", kParamMask, S_OK, VT_R4, "1.5"},
        {"0.1234567890123", kParamMask, S_OK, VT_R8, "0.1234567890123"},
        {"1.23456789012345678", VTBIT_R8 | VTBIT_DECIMAL, S_OK, VT_DECIMAL, "1.23456789012345678"},
        {"1.5", VTBIT_I4, S_OK, VT_I4, "2"},
        {"1e40", VTBIT_I4 | VTBIT_I8, DISP_E_OVERFLOW, VT_EMPTY, nullptr},
        {"1e40", VTBIT_R8, S_OK, VT_R8, "1E+40"},
        {"123.45", VTBIT_CY | VTBIT_DECIMAL, S_OK, VT_CY, "123.45"},
        {"0.00001", VTBIT_CY | VTBIT_DECIMAL, S_OK, VT_DECIMAL, "0.00001"},
        {"0.00001", VTBIT_CY, S_OK, VT_CY, "0"},
        {"&HFF", kParamMask, S_OK, VT_UI1, "255"},
        {"$1,000", kParamMask, S_OK, VT_I2, "1000"},
        {"0", kParamMask, S_OK, VT_I1, "0"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::u16string text = com::Utf8ToUtf16(c.text);
        NUMPARSE np{};
        BYTE digits[32];
        // On the way in, cDig is the room in the digit buffer; on the way out, it is the number of
        // digits stored.
        np.cDig = 32;
        ASSERT_EQ(VarParseNumFromStr(text.c_str(), 0, NUMPRS_STD, &np, digits), S_OK);
        VARIANT v{};
        EXPECT_EQ(VarNumFromParseNum(&np, digits, c.mask, &v), c.hr);
        EXPECT_EQ(v.vt, c.vt);
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(TextOf(v), c.value);
        }
        VariantClear(&v);
    }
}

TEST(NumberParsing, ReportsDigitsPowerAndWhatItRead)
{
    NUMPARSE np{};
    BYTE digits[32];
    np.cDig = 32;
    ASSERT_EQ(VarParseNumFromStr(u"  -3.50e2 ", 0, NUMPRS_STD, &np, digits), S_OK);
    // The trailing zero of 3.50 is dropped, which leaves the digits 3 and 5. With the exponent the
    // value is 350, or 35 times ten to the power 1. All 10 characters count as read, blanks
    // included.
    EXPECT_EQ(np.cDig, 2);
    EXPECT_EQ(digits[0], 3);
    EXPECT_EQ(digits[1], 5);
    EXPECT_EQ(np.nPwr10, 1);
    EXPECT_TRUE(np.dwOutFlags & NUMPRS_NEG);
    EXPECT_TRUE(np.dwOutFlags & NUMPRS_EXPONENT);
    EXPECT_EQ(np.cchUsed, 10);

    // Without USE_ALL the number ends where the text stops being one.
    np = NUMPARSE{};
    np.cDig = 32;
    ASSERT_EQ(VarParseNumFromStr(u"120 ms", 0, NUMPRS_STD & ~NUMPRS_USE_ALL, &np, digits), S_OK);
    // The blank after 120 counts as read, so the number ends at the m.
    EXPECT_EQ(np.cchUsed, 4);
    // The call above overwrote cDig with its digit count, so the room must be stated again.
    np.cDig = 32;
    EXPECT_EQ(VarParseNumFromStr(u"120 ms", 0, NUMPRS_STD, &np, digits), DISP_E_TYPEMISMATCH);

    // More digits than room: the rest counts in the power and marks the number inexact.
    np = NUMPARSE{};
    np.cDig = 3;
    ASSERT_EQ(VarParseNumFromStr(u"123456", 0, NUMPRS_STD, &np, digits), S_OK);
    EXPECT_EQ(np.cDig, 3);
    // The digits 1, 2 and 3 are kept, and the three that do not fit raise the power to 3, so the
    // result stands for 123000.
    EXPECT_EQ(np.nPwr10, 3);
    EXPECT_TRUE(np.dwOutFlags & NUMPRS_INEXACT);

    // None of these is a complete number: nothing, a lone sign, a lone point, an open parenthesis,
    // an exponent without digits, and a second point.
    for (const char16_t* bad : {u"", u"-", u".", u"(5", u"e5", u"1.2.3"}) {
        np = NUMPARSE{};
        np.cDig = 32;
        EXPECT_EQ(VarParseNumFromStr(bad, 0, NUMPRS_STD, &np, digits), DISP_E_TYPEMISMATCH) << com::Utf16ToUtf8(bad);
    }
}

TEST(Variant, CopyAndClearOwnWhatTheyHold)
{
    VARIANT a = VarBstr("frame");
    VARIANT b = VarI4(3);
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // Different pointers show that the string itself was copied. That is why b still reads "frame"
    // after a is cleared.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(com::BstrToUtf8(b.bstrVal), "frame");
    VariantClear(&a);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(com::BstrToUtf8(b.bstrVal), "frame");
    VariantClear(&b);

    // The vector starts at index 1 and has 2 elements, so 1 and 2 are valid and 3 is out of range.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 1, 2);
    ASSERT_NE(sa, nullptr);
    const LONG second = 2;
    BSTR s = SysAllocString(u"two");
    ASSERT_EQ(SafeArrayPutElement(sa, &second, s), S_OK);
    // The array stored its own copy of the string, so the caller's one is freed straight away.
    SysFreeString(s);
    VARIANT arr{};
    arr.vt = VT_ARRAY | VT_BSTR;
    // From here the variant owns the array, and VariantClear destroys it. The checks below read
    // the copy after that, so they show that it shares nothing with the original.
    arr.parray = sa;
    VARIANT copy{};
    ASSERT_EQ(VariantCopy(&copy, &arr), S_OK);
    VariantClear(&arr);
    LONG lb = 0, ub = 0;
    EXPECT_EQ(SafeArrayGetLBound(copy.parray, 1, &lb), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(copy.parray, 1, &ub), S_OK);
    EXPECT_EQ(lb, 1);
    EXPECT_EQ(ub, 2);
    BSTR got = nullptr;
    EXPECT_EQ(SafeArrayGetElement(copy.parray, &second, &got), S_OK);
    EXPECT_EQ(com::BstrToUtf8(got), "two");
    // SafeArrayGetElement hands out a copy of the string, which the caller has to free.
    SysFreeString(got);
    const LONG outside = 3;
    EXPECT_EQ(SafeArrayGetElement(copy.parray, &outside, &got), DISP_E_BADINDEX);
    // An array has no conversion to a number, not even when it is changed in place.
    EXPECT_EQ(VariantChangeType(&copy, &copy, 0, VT_I4), DISP_E_TYPEMISMATCH);
    VariantClear(&copy);
}
