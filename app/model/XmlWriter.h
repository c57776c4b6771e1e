// Element-level writing of the program's XML files: the value forms shared by both file formats
// and saving with the program's own declaration line.
#pragma once

#include "RecordArray.h"

#include "xml/Attributes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xml {
class SaxWriter;
}

// The declaration every file of the program starts with; the root follows on the same line.
inline constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

class CXmlAttributeList final : public xml::Attributes {
public:
    struct Item {
        std::string qName;
        std::string value;
        std::string uri;
        std::string localName;
        std::string type;
    };

    void Add(const std::string& name, const std::string& value) { m_items.Add(Item{name, value, {}, {}, {}}); }

    int GetLength() const override { return m_items.GetSize(); }
    std::string_view GetURI(int i) const override { return Valid(i) ? m_items[i].uri : std::string_view(); }
    std::string_view GetLocalName(int i) const override { return Valid(i) ? m_items[i].localName : std::string_view(); }
    std::string_view GetQName(int i) const override { return Valid(i) ? m_items[i].qName : std::string_view(); }
    std::string_view GetType(int i) const override { return Valid(i) ? m_items[i].type : std::string_view(); }
    std::string_view GetValue(int i) const override { return Valid(i) ? m_items[i].value : std::string_view(); }

private:
    bool Valid(int i) const { return i >= 0 && i < m_items.GetSize(); }
    CRecordArray<Item> m_items;
};

// Every operation returns 1 on success and 0 on failure. In the files, a line feed inside a text
// value is stored as CR LF.
class CXmlWriter {
public:
    CXmlWriter();
    ~CXmlWriter();
    CXmlWriter(const CXmlWriter&) = delete;
    CXmlWriter& operator=(const CXmlWriter&) = delete;

    int Initialize();
    int StartDocument();
    int StartElement(const std::string& name, const std::string& attrName = {}, const std::string& attrValue = {});
    int Characters(const std::string& text);
    int EndElement(const std::string& name);
    int WriteElement(const std::string& name, const std::string& text, const std::string& attrName = {},
                     const std::string& attrValue = {});
    int WriteFilter(int channel);
    int WriteBool(const std::string& name, int value);
    int WriteTime(const std::string& name, std::int64_t time);
    int WriteInt(const std::string& name, int value);
    // Ends the document and replaces the file whole: declaration, then the document text.
    int SaveToFile(const std::string& path);
    // Writes the text saved last to a further file, replacing it whole.
    int WriteCopy(const std::string& path) const;
    // Ends the document and moves its text out instead of saving it.
    int TakeText(std::string& text);
    // Replaces the file whole, as SaveToFile does, with the declaration and then the pieces in order.
    static int SaveTextReplacing(const std::string& path, const std::vector<std::string_view>& pieces);
    void Uninitialize();

    // "%Y%m%d%H%M%S" in local time.
    static std::string FormatTime(std::int64_t time);

private:
    std::unique_ptr<xml::SaxWriter> m_writer;
};
