// The one UTF-8 decoder the layers share: sequence lengths and the forms it refuses.
#include "win/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, DecodesWellFormedSequencesAndRefusesTheRest)
{
    // Length 0 marks a refused sequence. E2 82 AC carries the bits 2, 02 and 2C, which make 20AC;
    // F4 90 80 80 would make 110000, one past the last code point; C0 AF would spell 2F in two
    // bytes.
    const struct {
        const char* name;
        std::string_view text;
        std::size_t length;
        char32_t cp;
    } cases[] = {
        {"ASCII", "A", 1, U'A'},
        {"two bytes", "\xC3\xA9", 2, U'\u00E9'},
        {"three bytes", "\xE2\x82\xAC", 3, U'\u20AC'},
        {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"overlong slash", "\xC0\xAF", 0, 0},
        {"surrogate", "\xED\xA0\x80", 0, 0},
        {"truncated", "\xE2\x82", 0, 0},
        {"stray continuation", "\x80", 0, 0},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char32_t cp = 0;
        EXPECT_EQ(win::DecodeUtf8(c.text, 0, cp), c.length);
        // The code point is compared only for accepted sequences.
        if (c.length) {
            EXPECT_EQ(cp, c.cp);
        }
    }
}

TEST(Utf8, WideConversionsRoundTripAndReplaceWhatIsIllFormed)
{
    const std::string text = "Zelle \xC3\xA9 \xF0\x9F\x94\xAC";
    EXPECT_EQ(win::Utf8ToUtf16(text), u"Zelle \u00E9 \U0001F52C");
    EXPECT_EQ(win::Utf16ToUtf8(win::Utf8ToUtf16(text)), text);
    // The literal is split because "b" is a hex digit and would be read as part of the escape.
    EXPECT_EQ(win::Utf8ToUtf16("a\xF8"
                               "b"),
              u"a\uFFFDb");
    // A low surrogate without its partner becomes U+FFFD, EF BF BD in UTF-8.
    EXPECT_EQ(win::Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

} // namespace
