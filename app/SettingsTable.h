// The one description of the settings file: for every value its section and key, how it is read
// (limits, fallbacks), its default and whether it is written back. Loading, saving and the defaults
// of AppSettings all follow it.
#pragma once

#include "Settings.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace settings_table {

enum class Rule {
    Int, // the number as written
    Bool, // 1 for any number but 0
    Unsigned, // kept within low..high compared unsigned: a negative entry counts as very large
    Signed, // kept within low..high
    AtLeast, // at least low
    Fixed, // never read: the default at every start
    Rate, // a positive finite real, else the default
    Ratio, // a real kept within 1/4096..4096; an empty value takes the default
    Name, // text; an empty value takes the default
    Folder, // a folder, ending in "/", the nearest existing one when it is missing
    Caption, // text cut to 31 characters
    RgbText, // "r,g,b"; an absent or empty value takes the default
};

// ZStack values are read and written only while ZSTACK/USE is 1; otherwise they hold their defaults.
enum class Group { Always, ZStack };

template <class T> using Ref = T& (*)(AppSettings&);
using FieldRef = std::variant<Ref<int>, Ref<COLORREF>, Ref<std::int16_t>, Ref<double>, Ref<std::string>>;

struct SettingRow {
    const char* section;
    const char* key;
    FieldRef field;
    Rule rule;
    long long number; // default of a number field
    const char* text; // default of a text or real field
    long long low;
    long long high;
    bool saved;
    Group group;
};

// In the order the saved keys are written.
std::span<const SettingRow> Rows();

} // namespace settings_table
