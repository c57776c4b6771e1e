// SAX-style reader: calls a content handler for elements and text and an error handler for
// problems. Files are outside input: no network, no DTD loading, no external entities; a DOCTYPE
// that declares entities and any reference to an entity other than the five predefined ones are
// refused, which also bounds entity expansion. Text arrives as UTF-8 whatever the file declares.
#pragma once

#include "xml/Attributes.h"
#include "xml/XmlExport.h"

#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace xml {

// Returning false from a callback stops the parse, which then fails.
class XML_EXPORT ContentHandler {
public:
    virtual ~ContentHandler() = default;
    virtual bool StartElement(std::string_view uri, std::string_view localName, std::string_view qName,
                              const Attributes& attributes) = 0;
    virtual bool EndElement(std::string_view uri, std::string_view localName, std::string_view qName) = 0;
    // Text may arrive in several pieces.
    virtual bool Characters(std::string_view text) = 0;
};

struct ParseError {
    std::string message;
    int code = 0;
    int line = 0;
    int column = 0;
};

class XML_EXPORT ErrorHandler {
public:
    virtual ~ErrorHandler() = default;
    virtual void Error(const ParseError& error) = 0;
    virtual void FatalError(const ParseError& error) = 0;
    virtual void IgnorableWarning(const ParseError& error) = 0;
};

// Codes of the refusals this layer adds to the parser's own.
constexpr int kErrorCannotOpen = 0x7001;
constexpr int kErrorEntityDeclared = 0x7002;
constexpr int kErrorEntityReference = 0x7003;
constexpr int kErrorStoppedByHandler = 0x7004;

class XML_EXPORT SaxReader {
public:
    SaxReader();
    ~SaxReader();
    SaxReader(const SaxReader&) = delete;
    SaxReader& operator=(const SaxReader&) = delete;

    void SetContentHandler(ContentHandler* handler) { m_content = handler; }
    void SetErrorHandler(ErrorHandler* handler) { m_errors = handler; }

    // True when the document was read to its end without an error.
    bool ParseFile(const std::string& path);
    bool ParseStream(std::istream& in, const std::string& name);
    bool ParseMemory(std::string_view data);

private:
    struct Parse;
    ContentHandler* m_content = nullptr;
    ErrorHandler* m_errors = nullptr;
};

} // namespace xml
