// SAX-style writer: builds UTF-8 document text from element events, escaping text and attribute
// values. Bytes that are not valid UTF-8 and characters XML cannot hold become '?', so the text
// is always well-formed. The writer emits no declaration of its own.
#pragma once

#include "xml/Attributes.h"
#include "xml/XmlExport.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace xml {

class XML_EXPORT SaxWriter {
public:
    SaxWriter();
    ~SaxWriter();
    SaxWriter(const SaxWriter&) = delete;
    SaxWriter& operator=(const SaxWriter&) = delete;

    bool StartDocument();
    bool StartElement(std::string_view name);
    // Each attribute is written by its qualified name and value.
    bool StartElement(std::string_view name, const Attributes& attributes);
    bool Characters(std::string_view text);
    bool EndElement(std::string_view name);
    // Closes what is open; the output is complete afterwards.
    bool EndDocument();
    // The document text; valid after EndDocument.
    const std::string& Output() const { return m_output; }
    std::string TakeOutput() { return std::move(m_output); }

    // Replaces what is not valid UTF-8 or not allowed in XML 1.0 by '?'.
    static std::string Sanitize(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_output;
};

} // namespace xml
