/*
 * Checks xml::SaxWriter mostly by round trip: WriteOne puts one string into the text and another
 * into the attribute of a single element, XmlRecorder parses the result, and its flat event string
 * is compared with the expected one. Since the comparison comes after parsing, these cases fix
 * what a reader gets back, not how the writer escapes it. The last test drives the writer directly
 * and compares its raw output.
 */
#include "XmlRecorder.h"

#include "xml/SaxWriter.h"

#include <gtest/gtest.h>

namespace {

// The string views handed out point into these members, so the object must outlive the
// StartElement call; the index is ignored because the length is 1.
struct OneAttribute final : xml::Attributes {
    std::string name, value;
    int GetLength() const override { return 1; }
    std::string_view GetURI(int) const override { return {}; }
    std::string_view GetLocalName(int) const override { return name; }
    std::string_view GetQName(int) const override { return name; }
    std::string_view GetType(int) const override { return {}; }
    std::string_view GetValue(int) const override { return value; }
};

std::string WriteOne(const std::string& text, const std::string& attribute)
{
    xml::SaxWriter w;
    OneAttribute a;
    a.name = "v";
    a.value = attribute;
    EXPECT_TRUE(w.StartDocument());
    EXPECT_TRUE(w.StartElement("e", a));
    EXPECT_TRUE(w.Characters(text));
    EXPECT_TRUE(w.EndElement("e"));
    EXPECT_TRUE(w.EndDocument());
    return w.Output();
}

} // namespace

TEST(SaxWriter, TextAndAttributesSurviveTheReaderUnchanged)
{
    // XML readers turn a literal CR LF into LF, so the fourth text comes back whole only if its
    // carriage return was written escaped.
    const char* const texts[] = {"plain",
                                 "a & b < c > d",
                                 "quote \" and ' apostrophe",
                                 "line\nfeed\r\nand\ttab",
                                 "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9 \xF0\x9F\x94\xAC",
                                 ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Attribute values never carry line breaks in the program's files.
        std::string attribute = text;
        for (char& ch : attribute)
            if (ch == '\n' || ch == '\r' || ch == '\t')
                ch = ' ';
        const std::string doc = WriteOne(text, attribute);
        XmlRecorder r;
        ASSERT_TRUE(r.Parse(doc)) << doc;
        EXPECT_EQ(r.events, "<e v=" + attribute + ">" + text + "</e>");
    }
}

TEST(SaxWriter, ReplacesWhatXmlCannotHoldSoTheFileStaysReadable)
{
    // One question mark stands for each rejected byte, not for each broken character: the two
    // bytes left of a three-byte sequence give two, the encoded surrogate gives three. The
    // explicit length 12 is needed because a plain literal would end at its zero byte, after four
    // characters.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"bad \xFF byte", "bad ? byte"},
        {"cut \xE6\x97", "cut ??"},
        {"overlong \xC0\xAF", "overlong ??"},
        {"surrogate \xED\xA0\x80", "surrogate ???"},
        {std::string("nul \0 bell \x07", 12), "nul ? bell ?"},
        {"ok \xC3\xA9", "ok \xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(xml::SaxWriter::Sanitize(c.in), c.out);
        XmlRecorder r;
        ASSERT_TRUE(r.Parse(WriteOne(c.in, c.in)));
        EXPECT_EQ(r.events, "<e v=" + c.out + ">" + c.out + "</e>");
    }
}

TEST(SaxWriter, WritesNoDeclarationAndKeepsEmptyElementsOpenAndClosed)
{
    xml::SaxWriter w;
    ASSERT_TRUE(w.StartDocument());
    ASSERT_TRUE(w.StartElement("root"));
    ASSERT_TRUE(w.StartElement("empty"));
    ASSERT_TRUE(w.EndElement("empty"));
    ASSERT_TRUE(w.EndDocument()) << "closes what is still open";
    EXPECT_EQ(w.Output(), "<root><empty></empty></root>");
    EXPECT_FALSE(w.Characters("late")) << "nothing after the end";
}
