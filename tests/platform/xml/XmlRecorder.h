// A content and error handler that records what the reader reported, for the layer's tests.
#pragma once

#include "xml/SaxReader.h"

#include <string>
#include <vector>

// Flattens a parse into one string, so a test can check a whole document with a single comparison.
// Elements are recorded by local name but attributes by qualified name, and values are neither
// quoted nor escaped.
struct XmlRecorder : xml::ContentHandler, xml::ErrorHandler {
    std::string events; // "<name a=v>" "text" "</name>"
    std::vector<xml::ParseError> fatal;
    std::vector<xml::ParseError> errors;

    bool StartElement(std::string_view, std::string_view localName, std::string_view, const xml::Attributes& a) override
    {
        events += "<" + std::string(localName);
        for (int i = 0; i < a.GetLength(); ++i)
            events += " " + std::string(a.GetQName(i)) + "=" + std::string(a.GetValue(i));
        events += ">";
        return true;
    }
    bool EndElement(std::string_view, std::string_view localName, std::string_view) override
    {
        events += "</" + std::string(localName) + ">";
        return true;
    }
    bool Characters(std::string_view text) override
    {
        // Added without a separator, so text reported in several pieces reads the same as text
        // reported in one.
        events += text;
        return true;
    }
    void Error(const xml::ParseError& e) override { errors.push_back(e); }
    void FatalError(const xml::ParseError& e) override { fatal.push_back(e); }
    void IgnorableWarning(const xml::ParseError&) override { }

    // Nothing is cleared first: a second call on the same recorder appends to the events and
    // errors of the first.
    bool Parse(std::string_view text)
    {
        xml::SaxReader reader;
        reader.SetContentHandler(this);
        reader.SetErrorHandler(this);
        return reader.ParseMemory(text);
    }
    std::size_t Reported() const { return fatal.size() + errors.size(); }
};
