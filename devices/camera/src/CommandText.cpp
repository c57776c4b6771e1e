/*
 * Builds command strings, locates the value inside a colon-separated reply, and converts between
 * std::string and BSTR; the functions share no state.
 */
#include "CamServer.h"

#include <cstdarg>
#include <cstdio>

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring call consumes the list it is given, so it gets a copy and args stays fresh for
    // the second call.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        // One extra char holds the terminator vsnprintf writes; the second resize drops it.
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return text;
}

std::string BuildNumericCommand(const std::string& command, long value)
{
    return command + " " + std::to_string(value);
}

std::string BuildTextCommand(const std::string& command, const std::string& argument)
{
    return argument.empty() ? command : command + " " + argument;
}

bool FindReplyValue(std::string_view text, std::size_t* start, std::size_t* length)
{
    const std::size_t colon = text.find(':');
    // The value must follow a colon and one space: "AB: 12 ok" gives start 4 and length 2.
    if (colon == std::string_view::npos || colon + 1 >= text.size() || text[colon + 1] != ' ')
        return false;
    const std::size_t first = colon + 2;
    std::size_t end = first;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n')
        ++end;
    if (start)
        *start = first;
    if (length)
        *length = end - first;
    return true;
}

std::string ToAnsi(BSTR text) { return text ? com::BstrToUtf8(text) : std::string(); }

HRESULT CopyToBstr(const std::string& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = com::AllocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReplaceBstr(const std::string& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    // Freed and nulled first, so a failed allocation leaves the caller null, not a dangling
    // pointer.
    SysFreeString(*out);
    *out = nullptr;
    return CopyToBstr(text, out);
}
