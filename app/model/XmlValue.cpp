/*
 * Converts numbers to and from text with an integer scan of its own and the charconv functions,
 * whose decimal point does not follow the C locale; text after a number is ignored.
 */
#include "XmlValue.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>

std::string FormatFixed(double value, int decimals)
{
    // The largest double has 309 digits before the point, which leaves room for sign, point and 89
    // decimals; a longer result gives "0".
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("0");
}

std::int32_t ParseInt(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at 2147483648 after each digit prevents 64-bit overflow, yet still lets
        // "-2147483648" come out exactly.
        if (value > std::numeric_limits<std::int32_t>::max() + std::int64_t{1})
            value = std::numeric_limits<std::int32_t>::max() + std::int64_t{1};
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

double ParseDouble(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // from_chars does not accept a leading plus sign.
    if (i < text.size() && text[i] == '+')
        ++i;
    double value = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), value);
    return r.ec == std::errc() ? value : 0.0;
}
