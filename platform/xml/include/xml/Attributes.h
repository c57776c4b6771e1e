// The attributes of one element, as the reader hands them over and the writer takes them.
#pragma once

#include "xml/XmlExport.h"

#include <string_view>

namespace xml {

class XML_EXPORT Attributes {
public:
    virtual ~Attributes() = default;
    virtual int GetLength() const = 0;
    virtual std::string_view GetURI(int index) const = 0;
    virtual std::string_view GetLocalName(int index) const = 0;
    virtual std::string_view GetQName(int index) const = 0;
    virtual std::string_view GetType(int index) const = 0;
    virtual std::string_view GetValue(int index) const = 0;
    // Index of the attribute with this local name, letters compared without case; -1 when absent.
    int FindLocalName(std::string_view localName) const;
};

} // namespace xml
