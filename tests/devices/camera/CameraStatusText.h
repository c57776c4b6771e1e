// Status blocks as the controller answers "r_INFS": the prefix, row 0 with name and version, and
// nine rows of eight 4-digit hexadecimal fields, each field at its fixed place.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

namespace camtest {

class StatusText {
public:
    // Every field 0; the version row of a demo controller.
    StatusText()
    {
        std::string row0 = "KS-C2: 001.006.1700.000DEMO";
        row0.resize(32, ' ');
        m_text = "r_INFS " + row0 + std::string(9 * 32, '0');
    }

    // Sets field `field` (signed 16-bit, written as 4 lower-case hexadecimal digits).
    StatusText& Set(int field, int value)
    {
        static constexpr std::pair<int, int> kPlaces[58] = {
            {1, 0},   {5, 4}, {2, 0}, {5, 3}, {4, 7}, {2, 3}, {2, 1}, {2, 2}, {2, 4}, {3, 3}, {3, 4}, {3, 5},
            {3, 6},   {3, 7}, {4, 0}, {4, 2}, {4, 1}, {5, 2}, {5, 1}, {5, 0}, {2, 5}, {2, 6}, {2, 7}, {3, 1},
            {-1, -1}, {3, 0}, {6, 0}, {6, 1}, {6, 2}, {6, 4}, {6, 3}, {7, 1}, {7, 0}, {1, 4}, {1, 3}, {5, 6},
            {7, 7},   {2, 2}, {2, 4}, {2, 5}, {2, 6}, {7, 4}, {7, 5}, {1, 5}, {6, 5}, {7, 3}, {8, 4}, {8, 5},
            {8, 6},   {6, 6}, {6, 7}, {5, 7}, {8, 3}, {3, 2}, {9, 5}, {9, 4}, {9, 6}, {9, 7}};
        const auto [row, column] = kPlaces[field];
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(value) & 0xFFFFu);
        m_text.replace(7 + 32 * row + 4 * column, 4, digits);
        return *this;
    }
    StatusText& Row0(std::string text)
    {
        text.resize(32, ' ');
        m_text.replace(7, 32, text);
        return *this;
    }

    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace camtest
