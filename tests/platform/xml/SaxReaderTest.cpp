/*
 * Runs XML through the SAX reader and compares what its handlers receive with the expected text
 * and errors. XmlRecorder serves as content handler and error handler at once: it gathers events
 * in one string and errors in the lists `errors` and `fatal`. Tests on strings go through its
 * Parse, while tests on files attach it to a reader before calling ParseFile. Two tests override
 * StartElement and call the base version so that recording continues; the value they return
 * decides whether the parse goes on.
 */
#include "XmlRecorder.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>

using tevok::test::SandboxDir;
using tevok::test::WriteFileText;

TEST(SaxReader, ReportsElementsAttributesAndTextAsUtf8)
{
    XmlRecorder r;
    ASSERT_TRUE(r.Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root Version=\"2.0\"><a>x &amp; &lt;y&gt;</a>"
                        "<b/><c>&#x41;<![CDATA[<z>]]></c></root>"));
    // References arrive decoded, &#x41; and the CDATA section join into "A<z>", and the empty
    // element gives both a start and an end.
    EXPECT_EQ(r.events, "<root Version=2.0><a>x & <y></a><b></b><c>A<z></c></root>");
    EXPECT_EQ(r.Reported(), 0u);
}

TEST(SaxReader, FindsAnAttributeByLocalNameWhateverItsCase)
{
    struct Finder : XmlRecorder {
        int index = -2;
        std::string value;
        bool StartElement(std::string_view u, std::string_view l, std::string_view q, const xml::Attributes& a) override
        {
            // The lower-case query matches NosePiece, the second attribute, at zero-based index 1.
            index = a.FindLocalName("nosepiece");
            if (index >= 0)
                value = a.GetValue(index);
            return XmlRecorder::StartElement(u, l, q, a);
        }
    } f;
    ASSERT_TRUE(f.Parse("<obROI a=\"1\" NosePiece=\"3\"/>"));
    EXPECT_EQ(f.index, 1);
    EXPECT_EQ(f.value, "3");
}

TEST(SaxReader, DecodesByTheDeclaredEncoding)
{
    // "テスト" in Shift_JIS, as files of the original system hold it.
    const std::string sjis =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"yes\"?><n>\x83\x65\x83\x58\x83\x67</n>";
    XmlRecorder r;
    ASSERT_TRUE(r.Parse(sjis));
    // Three characters of two bytes each become three of three bytes each.
    EXPECT_EQ(r.events, "<n>\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88</n>");
}

TEST(SaxReader, RefusesEntitiesAndBrokenDocumentsWithOneClearError)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"internal entity expansion",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>"},
        {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/x.dtd\"> %p;]><r/>"},
        {"undeclared entity", "<r>&nothing;</r>"},
        {"undeclared entity with an external subset", "<!DOCTYPE r SYSTEM \"r.dtd\"><r>&nothing;</r>"},
        {"truncated", "<r><a>1</a><b>"},
        {"not well-formed", "<r><a></b></r>"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlRecorder r;
        EXPECT_FALSE(r.Parse(c.text));
        ASSERT_EQ(r.Reported(), 1u) << "one message per failed file";
        // The single error may be in either list; the ASSERT above guarantees that the chosen one
        // is not empty.
        const xml::ParseError& e = r.fatal.empty() ? r.errors[0] : r.fatal[0];
        EXPECT_FALSE(e.message.empty());
        EXPECT_EQ(r.events.find("passwd"), std::string::npos);
        // Expanded, &b; would give eight times ten letters.
        EXPECT_EQ(r.events.find("aaaaaaaaaa"), std::string::npos);
    }
}

TEST(SaxReader, OpensPathsWithCharactersThatAUrlWouldMisread)
{
    // Read as a URL, "run#1.cex" would lose everything from the "#", "what?.cex" would end at the
    // "?", and "%" would begin an escape. The file's content repeats its name, so the event text
    // proves that the right file was opened.
    for (const char* name : {"a b.cex", "run#1.cex", "50%.cex", "what?.cex"}) {
        SCOPED_TRACE(name);
        const std::string path = SandboxDir() + "/odd names/" + name;
        WriteFileText(path, std::string("<f>") + name + "</f>");
        XmlRecorder r;
        xml::SaxReader reader;
        reader.SetContentHandler(&r);
        reader.SetErrorHandler(&r);
        ASSERT_TRUE(reader.ParseFile(path));
        EXPECT_EQ(r.events, std::string("<f>") + name + "</f>");
    }
}

TEST(SaxReader, AMissingFileIsOneFatalError)
{
    XmlRecorder r;
    xml::SaxReader reader;
    reader.SetContentHandler(&r);
    reader.SetErrorHandler(&r);
    EXPECT_FALSE(reader.ParseFile(SandboxDir() + "/no such file.cex"));
    ASSERT_EQ(r.fatal.size(), 1u);
    EXPECT_EQ(r.fatal[0].code, xml::kErrorCannotOpen);
    EXPECT_NE(r.fatal[0].message.find("no such file.cex"), std::string::npos);
}

TEST(SaxReader, AHandlerThatRefusesStopsTheParse)
{
    // Records the element before refusing it, so "<stop>" is the last event, with neither its end
    // nor <after> following.
    struct Stopper : XmlRecorder {
        bool StartElement(std::string_view u, std::string_view l, std::string_view q, const xml::Attributes& a) override
        {
            XmlRecorder::StartElement(u, l, q, a);
            return l != "stop";
        }
    } s;
    EXPECT_FALSE(s.Parse("<r><stop/><after/></r>"));
    EXPECT_EQ(s.events, "<r><stop>");
    ASSERT_EQ(s.fatal.size(), 1u);
    // A stop by the handler has its own code, which lets a caller tell it from a malformed
    // document.
    EXPECT_EQ(s.fatal[0].code, xml::kErrorStoppedByHandler);
}
