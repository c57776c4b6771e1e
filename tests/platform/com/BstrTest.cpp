/*
 * Checks the BSTR functions, the UTF-8 and UTF-16 conversions and the two wrapper classes. A BSTR
 * carries its length in bytes, so the tests look at lengths and raw bytes as well as at text. Raw
 * strings are freed by the test, or by VariantClear once a VARIANT holds them, while the wrappers
 * free their own.
 */
#include "com/Com.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Bstr, NullAndEmptyStayApart)
{
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(empty);
    SysFreeString(nullptr);
}

TEST(Bstr, ByteStringsKeepOddLengthsAndBinaryData)
{
    const char frame[] = {'\x01', '\0', '\xFF', '\x7F', '\0'};
    BSTR b = SysAllocStringByteLen(frame, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringByteLen(b), 5u);
    // Counts whole two-byte characters: 5 / 2 gives 2, and the odd byte shows only in the byte
    // length.
    EXPECT_EQ(SysStringLen(b), 2u);
    EXPECT_EQ(std::memcmp(b, frame, 5), 0);
    // A whole null character follows the bytes, so the string also reads as terminated text.
    EXPECT_EQ(reinterpret_cast<const char*>(b)[5], '\0');
    EXPECT_EQ(reinterpret_cast<const char*>(b)[6], '\0');
    // A copy through a VARIANT keeps every byte.
    VARIANT v{}, c{};
    v.vt = VT_BSTR;
    v.bstrVal = b;
    ASSERT_EQ(VariantCopy(&c, &v), S_OK);
    EXPECT_EQ(SysStringByteLen(c.bstrVal), 5u);
    EXPECT_EQ(std::memcmp(c.bstrVal, frame, 5), 0);
    EXPECT_EQ(reinterpret_cast<const char*>(c.bstrVal)[5], '\0');
    EXPECT_EQ(reinterpret_cast<const char*>(c.bstrVal)[6], '\0');
    VariantClear(&c);
    // Frees b as well, since v took it over without a copy.
    VariantClear(&v);

    BSTR zeros = SysAllocStringByteLen(nullptr, 8);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(std::memcmp(zeros, "\0\0\0\0\0\0\0\0", 8), 0);
    SysFreeString(zeros);
}

TEST(Bstr, ReallocationMayTakeItsOwnText)
{
    struct Case {
        std::size_t from;
        UINT length;
        const char16_t* result;
    };
    // The tail, the head, a middle part and the whole string of the string being replaced.
    for (const Case& c :
         {Case{7, 5, u"ready"}, Case{0, 6, u"camera"}, Case{3, 5, u"era r"}, Case{0, 12, u"camera ready"}}) {
        SCOPED_TRACE(c.from);
        BSTR t = SysAllocString(u"camera ready");
        // The source lies inside the string being replaced, so its text must be taken before the
        // old memory is freed or overwritten. From 7 with length 5, "camera ready" becomes
        // "ready".
        ASSERT_TRUE(SysReAllocStringLen(&t, t + c.from, c.length));
        EXPECT_EQ(com::BstrView(t), c.result);
        EXPECT_EQ(t[c.length], u'\0');
        SysFreeString(t);
    }
    BSTR s = SysAllocString(u"camera ready");
    ASSERT_TRUE(SysReAllocStringLen(&s, s + 7, 5));
    EXPECT_EQ(com::BstrView(s), u"ready");
    ASSERT_TRUE(SysReAllocString(&s, u"stopped"));
    EXPECT_EQ(com::BstrView(s), u"stopped");
    SysFreeString(s);
}

TEST(Bstr, Utf8ConversionsRoundTripAndReplaceIllFormedInput)
{
    const std::string text = "\xC2\xB5m \xE2\x86\x92 \xF0\x9F\x94\xAC"; // micro sign, arrow, microscope
    BSTR b = com::AllocBstr(text);
    EXPECT_EQ(SysStringLen(b), 7u); // the last one is a surrogate pair
    EXPECT_EQ(com::BstrToUtf8(b), text);
    SysFreeString(b);

    // The literal is split because the hex escape would otherwise take in the b as another digit.
    EXPECT_EQ(com::Utf8ToUtf16("a\xFF"
                               "b"),
              u"a\uFFFDb");
    // A sequence cut short gives one replacement character for each of its bytes, not one for the
    // whole.
    EXPECT_EQ(com::Utf8ToUtf16("\xE2\x86"), u"\uFFFD\uFFFD");
    EXPECT_EQ(com::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD"); // overlong form
    EXPECT_EQ(com::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Bstr, WrappersShareAndCopyWholeStrings)
{
    _bstr_t a("Exposure");
    _bstr_t b = a;
    // Copies of a _bstr_t share one buffer, while copy() allocates a new string that the caller
    // must free.
    EXPECT_EQ(a.wstr(), b.wstr());
    EXPECT_EQ(b.str(), "Exposure");
    EXPECT_EQ(b.length(), 8u);
    BSTR copy = a.copy();
    EXPECT_NE(copy, a.wstr());
    SysFreeString(copy);

    CComBSTR c("Gain");
    CComBSTR d = c;
    // Unlike _bstr_t, each CComBSTR owns a separate string.
    EXPECT_NE(c.m_str, d.m_str);
    EXPECT_EQ(d.ToUtf8(), "Gain");
}
