#include "XmlWriter.h"

#include "win/AtomicFile.h"
#include "xml/SaxWriter.h"

#include "win/Clock.h"
#include "win/Files.h"

#include <cstdio>

namespace {

// The files keep the form they have always had: a line feed inside a text value is stored as
// CR LF (readers give it back as a line feed). The writer escapes every carriage return of a value
// and writes no line break between elements, so each line feed in its output is one of a value's.
std::string_view TextForm(std::string_view text, std::string& converted)
{
    if (text.find('\n') == std::string_view::npos)
        return text;
    converted.clear();
    converted.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

bool WriteReplacing(const std::string& path, std::string_view body)
{
    win::AtomicFile file;
    std::string converted;
    return file.Open(win::NativePath(path)) && file.Write(kXmlDeclaration) && file.Write(TextForm(body, converted)) &&
        file.Commit();
}

} // namespace

CXmlWriter::CXmlWriter() = default;

CXmlWriter::~CXmlWriter() = default;

int CXmlWriter::Initialize()
{
    m_writer = std::make_unique<xml::SaxWriter>();
    return 1;
}

int CXmlWriter::StartDocument() { return m_writer && m_writer->StartDocument() ? 1 : 0; }

int CXmlWriter::StartElement(const std::string& name, const std::string& attrName, const std::string& attrValue)
{
    if (!m_writer)
        return 0;
    CXmlAttributeList attributes;
    if (!attrName.empty())
        attributes.Add(attrName, attrValue);
    return m_writer->StartElement(name, attributes) ? 1 : 0;
}

int CXmlWriter::Characters(const std::string& text) { return m_writer && m_writer->Characters(text) ? 1 : 0; }

int CXmlWriter::EndElement(const std::string& name) { return m_writer && m_writer->EndElement(name) ? 1 : 0; }

int CXmlWriter::WriteElement(const std::string& name, const std::string& text, const std::string& attrName,
                             const std::string& attrValue)
{
    return StartElement(name, attrName, attrValue) && Characters(text) && EndElement(name) ? 1 : 0;
}

int CXmlWriter::WriteFilter(int channel)
{
    static const char* const kNames[3] = {"ph", "fl1", "fl2"};
    return WriteElement("filter", channel >= 1 && channel <= 3 ? kNames[channel - 1] : "");
}

int CXmlWriter::WriteBool(const std::string& name, int value) { return WriteElement(name, value ? "TRUE" : "FALSE"); }

std::string CXmlWriter::FormatTime(std::int64_t time)
{
    const SYSTEMTIME st = win::UnixMsToLocalTime(time * 1000);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04u%02u%02u%02u%02u%02u", unsigned{st.wYear}, unsigned{st.wMonth},
                  unsigned{st.wDay}, unsigned{st.wHour}, unsigned{st.wMinute}, unsigned{st.wSecond});
    return buffer;
}

int CXmlWriter::WriteTime(const std::string& name, std::int64_t time) { return WriteElement(name, FormatTime(time)); }

int CXmlWriter::WriteInt(const std::string& name, int value) { return WriteElement(name, std::to_string(value)); }

int CXmlWriter::SaveToFile(const std::string& path)
{
    if (!m_writer || !m_writer->EndDocument())
        return 0;
    return WriteReplacing(path, m_writer->Output()) ? 1 : 0;
}

int CXmlWriter::WriteCopy(const std::string& path) const
{
    if (!m_writer)
        return 0;
    return WriteReplacing(path, m_writer->Output()) ? 1 : 0;
}

int CXmlWriter::TakeText(std::string& text)
{
    if (!m_writer || !m_writer->EndDocument())
        return 0;
    text = m_writer->TakeOutput();
    return 1;
}

int CXmlWriter::SaveTextReplacing(const std::string& path, const std::vector<std::string_view>& pieces)
{
    win::AtomicFile file;
    if (!file.Open(win::NativePath(path)) || !file.Write(kXmlDeclaration))
        return 0;
    // Small pieces are gathered so that a file of many short rounds is not written call by call;
    // large ones go out as they are.
    constexpr std::size_t kLarge = 64 * 1024;
    std::string batch;
    std::string converted;
    for (const std::string_view original : pieces) {
        const std::string_view piece = TextForm(original, converted);
        if (piece.size() >= kLarge || batch.size() + piece.size() > 4 * kLarge) {
            if (!file.Write(batch))
                return 0;
            batch.clear();
        }
        if (piece.size() >= kLarge) {
            if (!file.Write(piece))
                return 0;
        } else {
            batch.append(piece);
        }
    }
    return file.Write(batch) && file.Commit() ? 1 : 0;
}

void CXmlWriter::Uninitialize() { m_writer.reset(); }
