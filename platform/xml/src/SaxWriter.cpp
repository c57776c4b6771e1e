/*
 * Builds XML text in m_output from a sequence of element events. StartDocument resets everything,
 * StartElement, Characters and EndElement append, and EndDocument closes what is still open; a
 * call out of this order returns false and writes nothing. Impl keeps the stack of open names and
 * a flag for a start tag still lacking its '>', which the next event adds. Names are checked by
 * IsName, while text and values go through AppendEscaped.
 */
#include "xml/SaxWriter.h"

#include "win/Utf8.h"

#include <vector>

namespace xml {

namespace {

bool AllowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
        (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends the sanitised text with the characters markup needs escaped; in attribute values also
// the quote and the white space a reader would otherwise normalise away.
void AppendEscaped(std::string& out, std::string_view text, bool attribute)
{
    // Plain ASCII, the common case, is escaped straight from the caller's view without a copy.
    bool plain = true;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 ||
            (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'))
            plain = false;
    // Declared outside the block because text becomes a view of it and is read until the end.
    std::string clean;
    if (!plain) {
        clean = SaxWriter::Sanitize(text);
        text = clean;
    }
    // '>' is escaped so that "]]>" cannot appear in text, and '\r' because a parser would turn it
    // into '\n'. For "a<b" the loop appends "a", then "&lt;", then continues at index 2 with "b".
    const char* specials = attribute ? "&<>\r\"\n\t" : "&<>\r";
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t at = text.find_first_of(specials, from);
        out.append(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            break;
        switch (text[at]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        // Only the tab is left here, and only in attribute values.
        default: out += "&#9;"; break;
        }
        from = at + 1;
    }
}

// Element and attribute names come from the program, never from a file: anything that is not a
// plain name is refused rather than written into the markup.
bool IsName(std::string_view name)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        // Digits, '-' and '.' may not come first: "a1" passes, "1a" does not. Letters outside
        // ASCII are refused.
        if (!letter && !(i > 0 && other))
            return false;
    }
    return true;
}

} // namespace

// The open names run from the outermost to the innermost element.
struct SaxWriter::Impl {
    std::vector<std::string> open;
    bool started = false;
    bool tagOpen = false; // the last start tag still lacks its '>'
    bool ended = false;
};

SaxWriter::SaxWriter() : m_impl(std::make_unique<Impl>()) { }

SaxWriter::~SaxWriter() = default;

// Each step writes as many bytes as it consumes, so the result is as long as the input and the
// reserve suffices.
std::string SaxWriter::Sanitize(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += AllowedInXml(b) ? static_cast<char>(b) : '?';
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t len = win::DecodeUtf8(text, i, c);
        // Moves on by a single byte, so decoding can pick up again at the next valid character.
        if (len == 0 || !AllowedInXml(c)) {
            out += '?';
            ++i;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

bool SaxWriter::StartDocument()
{
    // Also gives m_output a known state after TakeOutput has moved from it.
    m_output.clear();
    *m_impl = Impl();
    m_impl->started = true;
    return true;
}

namespace {

class NoAttributes final : public Attributes {
public:
    int GetLength() const override { return 0; }
    std::string_view GetURI(int) const override { return {}; }
    std::string_view GetLocalName(int) const override { return {}; }
    std::string_view GetQName(int) const override { return {}; }
    std::string_view GetType(int) const override { return {}; }
    std::string_view GetValue(int) const override { return {}; }
};

} // namespace

bool SaxWriter::StartElement(std::string_view name) { return StartElement(name, NoAttributes()); }

bool SaxWriter::StartElement(std::string_view name, const Attributes& attributes)
{
    Impl& w = *m_impl;
    if (!w.started || w.ended || !IsName(name))
        return false;
    // All names are checked before anything is written, so a refused element leaves the output
    // unchanged.
    for (int i = 0; i < attributes.GetLength(); ++i)
        if (!IsName(attributes.GetQName(i)))
            return false;
    // The parent's start tag is still open when this is its first content. The flag need not be
    // cleared, as the new tag sets it again.
    if (w.tagOpen)
        m_output += '>';
    m_output += '<';
    m_output += name;
    for (int i = 0; i < attributes.GetLength(); ++i) {
        m_output += ' ';
        m_output += attributes.GetQName(i);
        m_output += "=\"";
        AppendEscaped(m_output, attributes.GetValue(i), true);
        m_output += '"';
    }
    w.tagOpen = true;
    w.open.emplace_back(name);
    return true;
}

bool SaxWriter::Characters(std::string_view text)
{
    Impl& w = *m_impl;
    // Text outside an element is refused.
    if (!w.started || w.ended || w.open.empty())
        return false;
    if (text.empty())
        return true;
    if (w.tagOpen) {
        m_output += '>';
        w.tagOpen = false;
    }
    AppendEscaped(m_output, text, false);
    return true;
}

bool SaxWriter::EndElement(std::string_view name)
{
    Impl& w = *m_impl;
    // Only the innermost open element can be closed, which keeps the tags nested.
    if (!w.started || w.ended || w.open.empty() || w.open.back() != name)
        return false;
    // Empty elements keep the start and end tag form, as the system's files do.
    if (w.tagOpen) {
        m_output += '>';
        w.tagOpen = false;
    }
    m_output += "</";
    m_output += name;
    m_output += '>';
    w.open.pop_back();
    return true;
}

bool SaxWriter::EndDocument()
{
    Impl& w = *m_impl;
    if (!w.started || w.ended)
        return false;
    // EndElement pops the entry its name would refer to, hence the copy. The ended flag is set
    // after the loop because EndElement refuses to work once it is set.
    while (!w.open.empty())
        EndElement(std::string(w.open.back()));
    w.ended = true;
    return true;
}

} // namespace xml
