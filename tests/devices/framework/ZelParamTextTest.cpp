// Display text by VARTYPE with the display transform, units and formats, and parsing back.
#include "FrameworkTestSupport.h"

#include "framework/ZelParMemRange.h"

using namespace fwtest;
using tevok::test::VarDecimal;
using tevok::test::VarOf;

namespace {

// Adds nothing to ParamTest; it gives these tests a suite name of their own while they share that
// fixture's set-up.
class ParamText : public ParamTest { };

// Expectations here are EXPECT and not ASSERT because a fatal assertion can only stand in a
// function returning void. After a failure the helper still returns whatever text it has, and the
// caller's comparison shows it.
std::string TextOf(CZelParamMember& member)
{
    // Owns the string that get_Text hands out and frees it on return.
    CComBSTR text;
    EXPECT_EQ(member.get_Text(&text), S_OK);
    return text.ToUtf8();
}

} // namespace

// Each row gets a new member, so no format, transform or units carry over from the row before. The
// text is compared whole, units and trailing newline included.
TEST_F(ParamText, FormatsEachTypeThroughTheTransformAndUnits)
{
    struct Case {
        const char* name;
        VARIANT value;
        // A scale of 0 in a row means that neither the scale nor the offset is put, so an offset
        // beside it would have no effect.
        double scale, offset;
        const char* format;
        const char* units;
        const char* text;
    };
    // The transform shows value * scale + offset as a double: 5 * 2 + 10 is 20, which without a
    // format prints six decimals. Currency counts ten-thousandths, so 12345 is 1.2345. A decimal
    // carries its own number of places: 12345 with 2 is 123.45, and 5 with 3 is 0.005. The scaled
    // unsigned row starts from 2^64 - 1, which a double can only hold as 2^64, hence the text
    // ending in 616.
    const Case cases[] = {
        {"long plain", VarI4(120), 0, 0, nullptr, nullptr, "120"},
        {"long with units", VarI4(120), 0, 0, nullptr, "ms", "120 ms"},
        {"long through a format", VarI4(120), 1, 0, "%.0lf", nullptr, "120"},
        {"scaled without format", VarI4(5), 2, 10, nullptr, nullptr, "20.000000"},
        {"scaled with format", VarI4(5), 2, 10, "%.1lf", "um", "20.0 um"},
        {"short", VarOf(VT_I2, -3), 0, 0, nullptr, nullptr, "-3"},
        {"float", VarOf(VT_R4, 0), 0, 0, nullptr, nullptr, "0.000000"},
        {"double plain", VarR8(0.5), 0, 0, nullptr, nullptr, "0.500000"},
        {"currency", VarOf(VT_CY, 12345), 0, 0, nullptr, nullptr, "$ 1.234500"},
        {"true", VarOf(VT_BOOL, VARIANT_TRUE & 0xFFFF), 0, 0, nullptr, nullptr, "True"},
        {"false", VarOf(VT_BOOL, 0), 0, 0, nullptr, nullptr, "False"},
        {"decimal", VarDecimal(false, 12345, 2), 0, 0, nullptr, nullptr, "123.45"},
        {"small negative decimal", VarDecimal(true, 5, 3), 0, 0, nullptr, nullptr, "-0.005"},
        {"char", VarOf(VT_I1, 'A'), 0, 0, nullptr, nullptr, "A"},
        {"byte", VarOf(VT_UI1, 200), 0, 0, nullptr, nullptr, "200"},
        {"unsigned", VarOf(VT_UI4, 4000000000LL), 0, 0, nullptr, nullptr, "4000000000"},
        {"64-bit", VarOf(VT_I8, -5), 0, 0, nullptr, nullptr, "-5"},
        {"64-bit unsigned scaled", VarOf(VT_UI8, -1), 1, 1, "%.0lf", nullptr, "18446744073709551616"},
        {"error", VarOf(VT_ERROR, 5), 0, 0, nullptr, nullptr, "Error 5: unkown error\n"},
        {"dispatch", VarOf(VT_DISPATCH, 0), 0, 0, nullptr, nullptr, "Dispatch pointer"},
        {"unknown", VarOf(VT_UNKNOWN, 0), 0, 0, nullptr, nullptr, "IUnknown pointer"},
        {"null", VarOf(VT_NULL, 0), 0, 0, nullptr, "x", " x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZelParamMember member;
        VARIANT value = c.value;
        // Clears all but the low 16 bits of the union. The short still reads as -3, but wider
        // fields now hold 65533, so the right text can only come from the 16-bit field.
        if (value.vt == VT_I2)
            value.llVal &= 0xFFFF;
        ASSERT_EQ(member.put_Value(value), S_OK);
        // The format goes in before the scale: with an empty format a scale of 1 stands for plain
        // display, as the range test below shows, and "%.0lf" needs the double that the transform
        // delivers.
        if (c.format) {
            CComBSTR f(c.format);
            ASSERT_EQ(member.put_Format(f), S_OK);
        }
        if (c.scale != 0) {
            ASSERT_EQ(member.put_Scale(c.scale), S_OK);
            ASSERT_EQ(member.put_Offset(c.offset), S_OK);
        }
        if (c.units) {
            CComBSTR u(c.units);
            ASSERT_EQ(member.put_Units(u), S_OK);
        }
        EXPECT_EQ(TextOf(member), c.text);
    }
}

// One member takes a string and then a date: its type is not fixed, so the second put may change
// it.
TEST_F(ParamText, StringsAndDatesShowAsThemselves)
{
    CZelParamMember member;
    CComVariant text("Objective 10x");
    ASSERT_EQ(member.put_Value(text), S_OK);
    EXPECT_EQ(TextOf(member), "Objective 10x");
    VARIANT date{};
    date.vt = VT_DATE;
    date.date = 45000.75; // the time of day is not shown
    ASSERT_EQ(member.put_Value(date), S_OK);
    // Day 45000 counted from 30 December 1899 is 15 March 2023, and the .75 is 18:00.
    EXPECT_EQ(TextOf(member), "3/15/2023");
}

TEST_F(ParamText, RangeMembersTakeTheirPrecisionFromTheStep)
{
    struct Case {
        double step;
        const char* format;
        const char* text;
    };
    // The value is 0.1234 in each row. A step of 0.01 gives three decimals, 0.5 gives one and 1.0
    // gives none; a format in the descriptor overrides the step.
    const Case cases[] = {
        {0.01, nullptr, "0.123"},
        {0.5, nullptr, "0.1"},
        {1.0, nullptr, "0"},
        {0.01, "%.2lf", "0.12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Declared before the member, which keeps a pointer to it, so that the member is destroyed
        // first.
        FakeOwner owner;
        const ZelParamDescriptor d{"Time", nullptr, 0.0, 1.0, c.format, 21, 0, nullptr};
        CZelParMemDouble member(&owner, d, ZelRangeDescriptor<double>{0.0, -100.0, 100.0, c.step});
        // Put straight into the cache: the grid would snap the value first.
        member.UpdateHeldValue(VarR8(0.1234));
        EXPECT_EQ(TextOf(member), c.text);
    }

    FakeOwner owner;
    const ZelParamDescriptor d{"Gain", nullptr, 0.0, 1.0, nullptr, 21, 0, nullptr};
    CZelParMemLong gain(&owner, d, ZelRangeDescriptor<LONG>{7, 0, 100, 1});
    EXPECT_EQ(TextOf(gain), "7"); // "%.0lf"
    // The first number of the range is the value the member starts with, so both texts appear
    // without any put. A step of 5 gives one decimal where a step of 1 gives none.
    CZelParMemLong coarse(&owner, d, ZelRangeDescriptor<LONG>{10, 0, 100, 5});
    EXPECT_EQ(TextOf(coarse), "10.0");

    // Emptying the format makes scale 1 and offset 0 plain display: scale 0, the long's own form.
    CComBSTR none;
    ASSERT_EQ(gain.put_Format(none), S_OK);
    ASSERT_EQ(gain.put_Scale(1.0), S_OK);
    // Starts at a value that neither check expects, so a getter that writes nothing is noticed.
    double scale = -1;
    gain.get_Scale(&scale);
    EXPECT_EQ(scale, 0.0);
    EXPECT_EQ(TextOf(gain), "7");
    // Putting 0 does not multiply the value away: it reads back as 1 and turns the transform on
    // again.
    ASSERT_EQ(gain.put_Scale(0.0), S_OK);
    gain.get_Scale(&scale);
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(TextOf(gain), "7.0"); // a double again, one decimal for step 1 without format
}

// Covers the way in, from text to value, for a range member, a loose member and a scaled one, and
// ends with the way out through FormatValue.
TEST_F(ParamText, ParsingCutsUnitsAndUndoesTheTransform)
{
    FakeOwner owner;
    const ZelParamDescriptor d{"Exposure", "ms", 0.0, 1.0, nullptr, 21, 0, nullptr};
    CZelParMemLong exposure(&owner, d, ZelRangeDescriptor<LONG>{10, 0, 1000, 1});
    struct Case {
        const char* text;
        HRESULT hr;
        LONG value;
    };
    // The codes are compared exactly because clamping is reported apart from plain success. 2000
    // lies above the maximum and comes back as 1000 with the clamped code. 12.6 is only rounded to
    // the grid of step 1, which counts as S_OK, and its units are cut although no space precedes
    // them.
    const Case cases[] = {
        {"120 ms", S_OK, 120},
        {"120", S_OK, 120},
        {"2000 ms", ZELPARAM_S_CLAMPED, 1000},
        {"12.6ms", S_OK, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CComBSTR text(c.text);
        CComVariant v;
        EXPECT_EQ(exposure.ParseText(text, &v), c.hr);
        EXPECT_EQ(v.vt, VT_I4);
        EXPECT_EQ(v.lVal, c.value);
    }
    // The range member holds a LONG, so a word without a number fails both when parsed and when
    // put.
    CComBSTR word("fast");
    CComVariant v;
    EXPECT_TRUE(FAILED(exposure.ParseText(word, &v)));
    EXPECT_TRUE(FAILED(exposure.put_Text(word)));

    // Without TypeFixed a word stays a word.
    CZelParamMember loose;
    CComVariant parsed;
    EXPECT_EQ(loose.ParseText(word, &parsed), S_OK);
    EXPECT_EQ(parsed.vt, VT_BSTR);
    CComBSTR number("42");
    parsed.Clear(); // an out VARIANT is overwritten, not cleared, by the callee
    EXPECT_EQ(loose.ParseText(number, &parsed), S_OK);
    EXPECT_EQ(parsed.vt, VT_I1); // the smallest allowed type that holds it
    EXPECT_EQ(parsed.cVal, 42);

    // Scale 2, offset 10: the value 5 shows as 20 and the text 30 gives 10.
    CZelParamMember scaled;
    ASSERT_EQ(scaled.put_Value(VarI4(5)), S_OK);
    // Fixed after the value is put, so that the type kept is the long's. The text then comes back
    // as VT_I4 and not as a small type like the VT_I1 chosen for 42 above.
    ASSERT_EQ(scaled.put_TypeFixed(VARIANT_TRUE), S_OK);
    ASSERT_EQ(scaled.put_Scale(2.0), S_OK);
    ASSERT_EQ(scaled.put_Offset(10.0), S_OK);
    EXPECT_EQ(TextOf(scaled), "20.000000");
    CComBSTR thirty("30");
    // The inverse takes the offset off first: (30 - 10) / 2 is 10.
    ASSERT_EQ(scaled.put_Text(thirty), S_OK);
    CComVariant back;
    scaled.get_Value(&back);
    EXPECT_EQ(back.vt, VT_I4);
    EXPECT_EQ(back.lVal, 10);

    CComBSTR shown;
    // Formatting applies the same limits as parsing: 2000 is cut to 1000 before the units are
    // added, and the code tells the caller so.
    EXPECT_EQ(exposure.FormatValue(VarI4(2000), &shown), ZELPARAM_S_CLAMPED);
    EXPECT_EQ(shown.ToUtf8(), "1000 ms");
}
