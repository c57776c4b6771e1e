/*
 * Reads a gain by cutting its decimal digits instead of scaling a binary double.
 * ParseGainHundredths separates sign and digits and passes a plain decimal straight to
 * CutToHundredths; other text is parsed as a number and written out as digits first.
 */
#include "GainText.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string_view>
#include <cmath>

namespace {

double ParseNumber(const char* first, const char* last)
{
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    // Unreadable and out-of-range text both give 0.
    return result.ec == std::errc() ? value : 0.0;
}

// Cuts a decimal text to hundredths, rounding down; `text` is digits with at most one point.
double CutToHundredths(std::string_view digits, bool negative)
{
    const auto point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    // These digits matter only below zero: "-1.161" drops a 1, so 1.16 steps up to 1.17 and the
    // result is -1.17, while "-1.160" stays -1.16.
    const std::string_view dropped = fraction.size() > 2 ? fraction.substr(2) : std::string_view();
    fraction = fraction.substr(0, 2);

    std::string kept(whole.empty() ? "0" : whole);
    kept += '.';
    kept += fraction;
    // Makes the text end in a digit even without decimals: "2" becomes "2.0".
    kept += '0';
    double value = ParseNumber(kept.data(), kept.data() + kept.size());
    if (!negative)
        return value;
    // Rounding down goes away from zero below it.
    if (dropped.find_first_not_of('0') != std::string_view::npos)
        value = (std::round(value * 100.0) + 1.0) / 100.0;
    return -value;
}

} // namespace

double ParseGainHundredths(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::size_t end = i;
    bool point = false;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || (text[end] == '.' && !point))) {
        point = point || text[end] == '.';
        ++end;
    }
    // A lone point is not a number.
    const bool hasDigit = end > i && !(end == i + 1 && text[i] == '.');
    const bool exponent = end < text.size() && (text[end] == 'e' || text[end] == 'E');
    if (hasDigit && !exponent)
        return CutToHundredths(std::string_view(text).substr(i, end - i), negative);

    // Not a plain decimal: the shortest decimal text of the number stands for it.
    const std::size_t start = (i > 0 && text[i - 1] == '+') ? i : (negative ? i - 1 : i);
    // from_chars takes a leading minus but no plus, so a plus is skipped and a minus is included
    // again.
    const double value = ParseNumber(text.data() + start, text.data() + text.size());
    if (!std::isfinite(value) || value == 0.0)
        return value;
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value), std::chars_format::fixed);
    // Fixed notation of a huge value such as 1e100 does not fit the buffer.
    if (result.ec != std::errc())
        return std::floor(value * 100.0) / 100.0;
    return CutToHundredths(std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())),
                           value < 0);
}
