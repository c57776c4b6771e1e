/*
 * Drives libxml2's push parser from a stream and turns its C callbacks into ContentHandler and
 * ErrorHandler calls. ParseFile and ParseMemory lead to ParseStream, which makes one Parse object
 * per document; its address goes through libxml2 as the context pointer, and each callback that
 * needs it gets it back with Of. The flags failed and reported are the shared state: the first
 * error or refusal sets both and stops the parser, and later callbacks then deliver nothing.
 */
#include "xml/SaxReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <vector>

namespace xml {

// Returns the first match. The sizes are compared first because the views need not end in a null
// character and strncasecmp alone would accept a mere prefix: "Name" matches "NAME" but not
// "Names".
int Attributes::FindLocalName(std::string_view localName) const
{
    for (int i = 0; i < GetLength(); ++i) {
        const std::string_view n = GetLocalName(i);
        if (n.size() == localName.size() && strncasecmp(n.data(), localName.data(), n.size()) == 0)
            return i;
    }
    return -1;
}

namespace {

// A string_view must not be built from a null pointer, and libxml2 passes null for an absent
// prefix or namespace.
std::string_view View(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// The SAX2 attribute array: localname, prefix, URI, value start, value end, five per attribute.
class LibxmlAttributes final : public Attributes {
public:
    // Builds the values and qualified names up front, since the getters return views and need
    // storage behind them. Attribute i starts at slot i * 5: for i = 1 the local name is slot 5,
    // the prefix 6, the URI 7 and the value runs from slot 8 up to slot 9. The views last only as
    // long as this object and the parser's array, so a handler must copy what it keeps after
    // StartElement.
    LibxmlAttributes(int count, const xmlChar** attrs) : m_count(count), m_attrs(attrs)
    {
        m_qnames.resize(static_cast<std::size_t>(count));
        m_values.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Without entity substitution the parser hands a '&' over as "&#38;".
            const char* begin = reinterpret_cast<const char*>(m_attrs[i * 5 + 3]);
            const char* end = reinterpret_cast<const char*>(m_attrs[i * 5 + 4]);
            // The value is not null-terminated; only the end pointer bounds it.
            std::string value(begin, static_cast<std::size_t>(end - begin));
            // The search resumes after the '&' just written, so nothing is decoded twice:
            // "&#38;#38;" becomes "&#38;" and stays so.
            for (std::size_t at = value.find("&#38;"); at != std::string::npos; at = value.find("&#38;", at + 1))
                value.replace(at, 5, "&");
            m_values[static_cast<std::size_t>(i)] = std::move(value);
            const xmlChar* prefix = m_attrs[i * 5 + 1];
            m_qnames[static_cast<std::size_t>(i)] = prefix
                ? std::string(View(prefix)) + ":" + std::string(View(m_attrs[i * 5]))
                : std::string(View(m_attrs[i * 5]));
        }
    }
    int GetLength() const override { return m_count; }
    std::string_view GetURI(int i) const override { return Valid(i) ? View(m_attrs[i * 5 + 2]) : std::string_view(); }
    std::string_view GetLocalName(int i) const override { return Valid(i) ? View(m_attrs[i * 5]) : std::string_view(); }
    std::string_view GetQName(int i) const override
    {
        return Valid(i) ? std::string_view(m_qnames[static_cast<std::size_t>(i)]) : std::string_view();
    }
    std::string_view GetType(int i) const override { return Valid(i) ? "CDATA" : std::string_view(); }
    std::string_view GetValue(int i) const override
    {
        return Valid(i) ? std::string_view(m_values[static_cast<std::size_t>(i)]) : std::string_view();
    }

private:
    // An index out of range yields an empty view from the getters instead of a read past the
    // array.
    bool Valid(int i) const { return i >= 0 && i < m_count; }
    int m_count;
    const xmlChar** m_attrs;
    std::vector<std::string> m_qnames;
    std::vector<std::string> m_values;
};

} // namespace

// State of one parse. SaxReader itself holds just the two handlers, so it can be used again after
// a failed document.
struct SaxReader::Parse {
    SaxReader& reader;
    // Null until Run has created the parser, and for good when ParseFile cannot open the file;
    // Refuse and the destructor allow for that.
    xmlParserCtxtPtr ctxt = nullptr;
    bool failed = false;
    bool reported = false;

    explicit Parse(SaxReader& r) : reader(r) { }
    ~Parse()
    {
        if (!ctxt)
            return;
        // The parser keeps a document of its own for declarations it met; it is ours to free.
        if (ctxt->myDoc)
            xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
        xmlFreeParserCtxt(ctxt);
    }

    static Parse& Of(void* ctx) { return *static_cast<Parse*>(ctx); }

    // Only the first error reaches the handler: later ones follow from it.
    void Refuse(int code, const std::string& message)
    {
        if (!reported && reader.m_errors) {
            ParseError e;
            e.message = message;
            e.code = code;
            if (ctxt) {
                e.line = xmlSAX2GetLineNumber(ctxt);
                e.column = xmlSAX2GetColumnNumber(ctxt);
            }
            reader.m_errors->FatalError(e);
        }
        reported = true;
        failed = true;
        if (ctxt)
            xmlStopParser(ctxt);
    }

    static void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int,
                             const xmlChar**, int nbAttributes, int, const xmlChar** attributes)
    {
        // Without a content handler the document is still parsed, so its errors are found and
        // reported.
        Parse& p = Of(ctx);
        if (p.failed || !p.reader.m_content)
            return;
        const std::string qname =
            prefix ? std::string(View(prefix)) + ":" + std::string(View(localname)) : std::string(View(localname));
        // Lives on the stack for this one call; the handler receives it by reference.
        LibxmlAttributes attrs(nbAttributes, attributes);
        if (!p.reader.m_content->StartElement(View(uri), View(localname), qname, attrs))
            p.Refuse(kErrorStoppedByHandler, "The content handler stopped the parse.");
    }

    static void EndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri)
    {
        Parse& p = Of(ctx);
        if (p.failed || !p.reader.m_content)
            return;
        const std::string qname =
            prefix ? std::string(View(prefix)) + ":" + std::string(View(localname)) : std::string(View(localname));
        if (!p.reader.m_content->EndElement(View(uri), View(localname), qname))
            p.Refuse(kErrorStoppedByHandler, "The content handler stopped the parse.");
    }

    static void Characters(void* ctx, const xmlChar* text, int len)
    {
        Parse& p = Of(ctx);
        if (p.failed || !p.reader.m_content)
            return;
        // The text is a slice of len bytes without a terminating null.
        if (!p.reader.m_content->Characters(
                std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(len))))
            p.Refuse(kErrorStoppedByHandler, "The content handler stopped the parse.");
    }

    static void EntityDecl(void* ctx, const xmlChar* name, int, const xmlChar*, const xmlChar*, xmlChar*)
    {
        // Refused at the declaration itself, before any reference could expand it. The entity type
        // is ignored, so general and parameter entities are treated alike.
        Of(ctx).Refuse(kErrorEntityDeclared,
                       "The document declares the entity '" + std::string(View(name)) +
                           "'; entity declarations are not accepted.");
    }

    static void UnparsedEntityDecl(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        EntityDecl(ctx, name, 0, nullptr, nullptr, nullptr);
    }

    static void Reference(void* ctx, const xmlChar* name)
    {
        Of(ctx).Refuse(kErrorEntityReference,
                       "The document refers to the entity '" + std::string(View(name)) + "', which is not accepted.");
    }

    static xmlEntityPtr GetEntity(void*, const xmlChar* name)
    {
        // Only the predefined entities exist; nothing is ever looked up elsewhere.
        return xmlGetPredefinedEntity(name);
    }

    static void StructuredError(void* ctx, xmlErrorPtr error)
    {
        // Receives the parser's own errors. A warning is passed on and parsing continues; an error
        // of any other level, even one libxml2 could recover from, fails the document.
        if (!error)
            return;
        Parse& p = Of(ctx);
        std::string message = error->message ? error->message : "XML parse error";
        // libxml2 ends its messages with a line break, which handlers should not have to strip.
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.pop_back();
        ParseError e;
        e.message = message;
        e.code = error->code;
        e.line = error->line;
        // For parser errors libxml2 keeps the column in int2.
        e.column = error->int2;
        if (error->level == XML_ERR_WARNING) {
            if (p.reader.m_errors && !p.reported)
                p.reader.m_errors->IgnorableWarning(e);
            return;
        }
        if (!p.reported && p.reader.m_errors) {
            if (error->level == XML_ERR_ERROR)
                p.reader.m_errors->Error(e);
            else
                p.reader.m_errors->FatalError(e);
        }
        p.reported = true;
        p.failed = true;
        if (p.ctxt)
            xmlStopParser(p.ctxt);
    }

    bool Run(std::istream& in, const std::string& name)
    {
        xmlSAXHandler sax;
        // Events whose callback stays null, such as comments and processing instructions, are
        // dropped.
        std::memset(&sax, 0, sizeof sax);
        // libxml2 uses the namespace-aware element callbacks and serror only when this mark is
        // set.
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = StartElement;
        sax.endElementNs = EndElement;
        sax.characters = Characters;
        // CDATA sections and ignorable white space reach the handler as ordinary text.
        sax.cdataBlock = Characters;
        sax.ignorableWhitespace = Characters;
        sax.entityDecl = EntityDecl;
        sax.unparsedEntityDecl = UnparsedEntityDecl;
        sax.reference = Reference;
        sax.getEntity = GetEntity;
        sax.getParameterEntity = GetEntity;
        sax.serror = StructuredError;

        // The library's global tables must be set up once before threads parse side by side.
        static std::once_flag initialised;
        std::call_once(initialised, [] { xmlInitParser(); });

        char buffer[64 * 1024];
        // The parser detects the encoding from the first four bytes, so they are handed over at
        // creation. Input shorter than that ends the stream here, the loop below is skipped and
        // the closing chunk reports the error.
        in.read(buffer, 4);
        std::streamsize got = in.gcount();
        ctxt = xmlCreatePushParserCtxt(&sax, this, buffer, static_cast<int>(got), name.c_str());
        if (!ctxt) {
            Refuse(XML_ERR_NO_MEMORY, "The XML parser could not be created.");
            return false;
        }
        // Network, DTD loading and entity substitution stay off.
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
        ctxt->replaceEntities = 0;
        while (!failed && in) {
            // A short last read puts the stream in a failed state but still delivers bytes, so
            // gcount decides. With 100,000 bytes the chunks are 4, 65,536 and 34,460, and the loop
            // test then ends the loop.
            in.read(buffer, sizeof buffer);
            got = in.gcount();
            if (got <= 0)
                break;
            xmlParseChunk(ctxt, buffer, static_cast<int>(got), 0);
        }
        // Must come before the closing chunk: otherwise a read error would be reported as a
        // document that ends too early.
        if (!failed && in.bad())
            Refuse(kErrorCannotOpen, "The file " + name + " could not be read.");
        // The terminating chunk makes the parser check that the document is complete, for example
        // that the root element was closed.
        if (!failed)
            xmlParseChunk(ctxt, nullptr, 0, 1);
        // Catches a document the parser marked as malformed without an error having come through
        // StructuredError.
        if (!failed && !ctxt->wellFormed)
            Refuse(XML_ERR_DOCUMENT_END, "The document is not well-formed.");
        return !failed;
    }
};

SaxReader::SaxReader() = default;
SaxReader::~SaxReader() = default;

bool SaxReader::ParseStream(std::istream& in, const std::string& name)
{
    Parse parse(*this);
    return parse.Run(in, name);
}

bool SaxReader::ParseFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Saved at once, since later library calls may change errno.
        const int e = errno;
        Parse parse(*this);
        parse.Refuse(kErrorCannotOpen, "The file " + path + " could not be opened: " + std::strerror(e) + ".");
        return false;
    }
    return ParseStream(in, path);
}

bool SaxReader::ParseMemory(std::string_view data)
{
    // Parses a copy of the data; "memory" stands in for the file name.
    std::istringstream in{std::string(data)};
    return ParseStream(in, "memory");
}

} // namespace xml
