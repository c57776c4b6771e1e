/*
 * Simulates the status side of a camera: command words change a grid of 16-bit words, and the grid
 * is read back as fixed-width hexadecimal text. kPlaces ties each field number to a row and
 * column, and Set, Get, StatusFieldOffset and Block all follow it, so a change there moves a field
 * for writers and readers alike. Apply takes a word with its argument and updates fields without
 * replying. Answer serves the queries, running the hook first when the block is asked for.
 */
#include "camera/StatusBlockModel.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace camera {

namespace {

// Row and column of each field; field 24 has none.
constexpr StatusFieldPlace kPlaces[kStatusFieldCount] = {
    {1, 0}, {5, 4}, {2, 0}, {5, 3}, {4, 7},   {2, 3}, {2, 1}, {2, 2}, {2, 4}, {3, 3}, // 0-9
    {3, 4}, {3, 5}, {3, 6}, {3, 7}, {4, 0},   {4, 2}, {4, 1}, {5, 2}, {5, 1}, {5, 0}, // 10-19
    {2, 5}, {2, 6}, {2, 7}, {3, 1}, {-1, -1}, {3, 0}, {6, 0}, {6, 1}, {6, 2}, {6, 4}, // 20-29
    {6, 3}, {7, 1}, {7, 0}, {1, 4}, {1, 3},   {5, 6}, {7, 7}, {2, 2}, {2, 4}, {2, 5}, // 30-39
    {2, 6}, {7, 4}, {7, 5}, {1, 5}, {6, 5},   {7, 3}, {8, 4}, {8, 5}, {8, 6}, {6, 6}, // 40-49
    {6, 7}, {5, 7}, {8, 3}, {3, 2}, {9, 5},   {9, 4}, {9, 6}, {9, 7}, // 50-57
};

// Exposure-time indexes: 0-19 from 600 s down to 1 s, then fractions of a second.
constexpr int kTimeMilliseconds[44] = {
    600000, 480000, 360000, 240000, 180000, 120000, 90000, 60000, 45000, 30000, 20000, 15000, 12000, 8000, 6000,
    4000,   3000,   2000,   1500,   1000,   667,    500,   333,   250,   167,   143,   100,   67,    50,   33,
    25,     17,     11,     8,      6,      4,      3,     2,     1,     1,     1,     1,     1,     1,
};
// Tenths of seconds for indexes 0-19, tenths of the denominator for 20-43.
constexpr int kTimeTenths[44] = {
    6000, 4800, 3600, 2400, 1800, 1200, 900,  600,  450,  300,   200,   150,   120,   80,    60,
    40,   30,   20,   15,   10,   15,   20,   30,   40,   60,    70,    100,   150,   200,   300,
    400,  600,  900,  1250, 1800, 2500, 3500, 5000, 7000, 10000, 15000, 20000, 30000, 40000,
};
constexpr int kLongestClspIndex = 6; // "s_CLSP" covers 600 s to 90 s, "s_CSPD" 0.. the rest
constexpr int kFirstCspdIndex = 7;

// Accepts a whole decimal number only: "12" gives 12, while "", "12 " and "12a" give nothing.
// Leading blanks and a sign pass, as strtol allows them.
std::optional<long> Number(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    // strtol sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return value;
}

} // namespace

StatusFieldPlace StatusFieldPlaceOf(int field)
{
    if (field < 0 || field >= kStatusFieldCount)
        return {-1, -1};
    return kPlaces[field];
}

int StatusFieldOffset(int field)
{
    const StatusFieldPlace place = StatusFieldPlaceOf(field);
    if (place.row < 0)
        return -1;
    // Each word takes four hexadecimal digits, hence 4 * column. Field 49 at row 6, column 6
    // starts 24 characters into its row.
    return static_cast<int>(kStatusPrefixLength + kStatusRowLength * place.row + 4 * place.column);
}

int StatusFields::Get(int field) const
{
    const StatusFieldPlace place = StatusFieldPlaceOf(field);
    if (place.row < 0)
        return 0;
    // The low 16 bits are read as signed, so a stored 0xFFFF comes back as -1, and a time code
    // with bit 0x8000 set comes back negative.
    return static_cast<std::int16_t>(m_places[place.row][place.column] & 0xFFFF);
}

// Some fields share a place: 7 with 37, 8 with 38, 20 with 39 and 21 with 40. Setting one of a
// pair changes the other too. Fields without a place are ignored.
void StatusFields::Set(int field, int value)
{
    const StatusFieldPlace place = StatusFieldPlaceOf(field);
    if (place.row >= 0)
        m_places[place.row][place.column] = value & 0xFFFF;
}

// Indexes 38 to 43 all give 1 ms, so only the index or its code tells those exposures apart. An
// index outside the table gives 0.
int StatusBlockModel::TimeIndexMilliseconds(int index)
{
    return index >= 0 && index < 44 ? kTimeMilliseconds[index] : 0;
}

// Bit 0x8000 marks whole seconds counted in tenths; without it the value is ten times the
// denominator. Index 19 (1 s) gives 0x800A, index 20 (1/1.5 s) gives 15, and index 43 is cut from
// 40000 to 32767.
int StatusBlockModel::TimeIndexCode(int index)
{
    if (index < 0 || index >= 44)
        return 0;
    // 1/4000 s does not fit the 15 bits of a fraction; the camera reports the shortest it can.
    return index < 20 ? 0x8000 + kTimeTenths[index] : std::min(kTimeTenths[index], 0x7FFF);
}

StatusBlockModel::StatusBlockModel()
{
    // A realistic idle camera; fields no reader uses keep the values such a camera reports.
    const std::map<int, int> values = {
        {0, 0x0500}, {1, 1},    {2, 0},    {3, 0},     {4, 1},     {5, 7},     {6, 0x17}, {7, 0},  {8, 0},  {9, 1},
        {10, 100},   {11, 100}, {12, 100}, {13, 100},  {14, 100},  {15, 100},  {16, 100}, {17, 0}, {18, 0}, {19, 0},
        {20, 3},     {21, 0},   {22, 3},   {23, 1},    {25, 0},    {26, 0x34}, {27, 6},   {28, 1}, {29, 0}, {30, 0},
        {32, 19},    {33, 21},  {34, 3},   {35, 0},    {36, 0},    {41, 128},  {42, 128}, {43, 5}, {44, 0}, {45, 100},
        {46, 100},   {47, 100}, {48, 100}, {49, 1280}, {50, 1024}, {51, 0},    {52, 0},   {53, 0}, {56, 0}, {57, 5},
    };
    // Fields 37 to 40 are left out of the list because they share places with 7, 8, 20 and 21.
    for (const auto& [field, value] : values)
        m_fields.Set(field, value);
    // These must describe the same exposure as index 19 in field 32: 1 s, code 0x800A, 1000 ms,
    // high word 0.
    m_fields.Set(31, TimeIndexCode(19));
    m_fields.Set(54, TimeIndexMilliseconds(19));
    m_fields.Set(55, 0);
}

void StatusBlockModel::SetController(const std::string& name, const std::string& version)
{
    m_name = name;
    m_version = version;
}

// Works through the words one family at a time. An unknown word, or an argument that does not
// parse or is out of a checked range, leaves the fields as they were, and the caller is not told.
void StatusBlockModel::Apply(const std::string& word, const std::string& argument)
{
    // One exposure is spread over four fields, written together so that they agree. Index 0 (600
    // s) gives code 0x9770 and 600000 ms, which is split into 10176 in field 54 and 9 in field 55.
    const auto setTime = [&](int index) {
        const int ms = TimeIndexMilliseconds(index);
        m_fields.Set(32, index);
        m_fields.Set(31, TimeIndexCode(index));
        m_fields.Set(54, ms & 0xFFFF);
        m_fields.Set(55, ms >> 16);
    };
    const std::optional<long> number = Number(argument);
    if (word == "s_CSPD") {
        // The argument counts from index 7, so 0 means 60 s, 12 means index 19 (1 s) and 36 is the
        // last entry.
        if (number && *number >= 0 && *number <= 43 - kFirstCspdIndex)
            setTime(kFirstCspdIndex + static_cast<int>(*number));
    } else if (word == "s_CLSP") {
        // The argument is in whole seconds and the table in tenths: "90" matches 900 at index 6. A
        // time not listed among these indexes, such as "60", changes nothing.
        for (int index = 0; number && index <= kLongestClspIndex; ++index)
            if (kTimeTenths[index] == *number * 10)
                setTime(index);
    } else if (word == "s_CANG") {
        if (number)
            m_fields.Set(7, static_cast<int>(*number));
    } else if (word == "s_CAGS") {
        if (number)
            m_fields.Set(45, static_cast<int>(*number));
    } else if (word == "s_CMSP") {
        // A free time in milliseconds, split like the table times: 70000 gives 4464 in field 54
        // and 1 in field 55. Fields 31 and 32 keep the last table exposure.
        if (number && *number >= 0) {
            m_fields.Set(54, static_cast<int>(*number & 0xFFFF));
            m_fields.Set(55, static_cast<int>((*number >> 16) & 0xFFFF));
        }
    } else if (word == "s_AEMD") {
        static const std::map<std::string, int> modes = {{"PR", 0}, {"SA", 1}, {"MN", 2}, {"FA", 3}};
        if (const auto it = modes.find(argument); it != modes.end())
            m_fields.Set(2, it->second);
    } else if (word == "s_TONE") {
        // "R" (with or without a trailing blank) selects the uploaded tone table.
        if (!argument.empty() && argument[0] == 'R')
            m_fields.Set(20, 82);
        else if (number)
            m_fields.Set(20, static_cast<int>(*number));
    } else if (word == "s_TRGOF" || word == "s_TRGPS" || word == "s_TRGLV") {
        // The trigger mode the cooled head reports: off, pulse (0x101) or level (0x201).
        m_fields.Set(56, word == "s_TRGOF" ? 0 : word == "s_TRGPS" ? 0x101 : 0x201);
    } else if (word == "s_FZON" || word == "s_FZOFF") {
        m_fields.Set(35, word == "s_FZON" ? 1 : 0);
    } else if (word.rfind("t_UO", 0) == 0) {
        static const std::map<std::string, int> formats = {
            {"t_UORGB", 0}, {"t_UORAW", 3}, {"t_UOY8", 4}, {"t_UOY16", 6}};
        if (const auto it = formats.find(word); it != formats.end())
            m_fields.Set(27, it->second);
    } else if (word.rfind("t_UH", 0) == 0) {
        // "t_UH1280X1024" leaves "1280X1024", cut at the X. Width and height are stored only if
        // both parse and are positive, so a bad half never leaves a mixed size.
        const std::string size = word.substr(4);
        const std::size_t x = size.find('X');
        const std::optional<long> width = x == std::string::npos ? std::nullopt : Number(size.substr(0, x));
        const std::optional<long> height = x == std::string::npos ? std::nullopt : Number(size.substr(x + 1));
        if (width && height && *width > 0 && *height > 0) {
            m_fields.Set(49, static_cast<int>(*width));
            m_fields.Set(50, static_cast<int>(*height));
        }
    } else {
        // Scan modes of the heads: codes 0-3 and 19.
        static const std::map<std::string, int> scans = {{"s_CMDFA", 0},  {"s_CMFUL", 1},  {"s_CMDFT", 2},
                                                         {"s_CMCN3", 3},  {"s_CMDFA4", 2}, {"s_CMROI3", 3},
                                                         {"s_CMROI1", 19}};
        // Different words may give the same code, so field 1 does not tell which word was sent:
        // "s_CMDFT" and "s_CMDFA4" both give 2.
        if (const auto it = scans.find(word); it != scans.end())
            m_fields.Set(1, it->second);
    }
}

// An empty result means that the word is not a query known here, as opposed to an empty answer.
std::optional<std::string> StatusBlockModel::Answer(const std::string& word)
{
    if (word == "r_INFS") {
        // Runs before the block is built, so a field change made by the hook shows in this same
        // answer.
        if (m_hook)
            m_hook(m_fields);
        return Block().substr(kStatusPrefixLength);
    }
    if (word == "Uname")
        return m_name + ": Ver=" + m_version;
    if (word == "r_UFRATE")
        return "Frame rate is " + std::to_string(m_frameRate);
    return std::nullopt;
}

// Row 0 is text, the name and version padded or cut to the row length; rows 1 to 9 hold eight
// words each. The fixed lengths are what makes the positions from StatusFieldOffset hold.
std::string StatusBlockModel::Block() const
{
    std::string text = "r_INFS ";
    std::string row0 = m_name + ": " + m_version;
    row0.resize(kStatusRowLength, ' ');
    text += row0;
    for (int row = 1; row < 10; ++row)
        for (int column = 0; column < 8; ++column) {
            int value = 0;
            // Looks up which field sits at this place. A place without a field prints as 0000.
            for (int field = 0; field < kStatusFieldCount; ++field)
                if (kPlaces[field].row == row && kPlaces[field].column == column)
                    value = m_fields.Word(field);
            // Four digits and the terminating null; 1280 prints as "0500".
            char digits[5];
            std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
            text += digits;
        }
    return text;
}

} // namespace camera
