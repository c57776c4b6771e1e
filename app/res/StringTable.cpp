#include "res/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

struct StringEntry
{
    UINT id;
    const char* text;
};

// Sorted by id.
constexpr StringEntry kStrings[] = {
    {32782, "Olvanis QX"},
    {32783, "Olvanis QZ"},
};

} // namespace

std::string LoadResourceString(UINT id)
{
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const StringEntry& entry, UINT key) { return entry.id < key; });
    return (it != std::end(kStrings) && it->id == id) ? std::string(it->text) : std::string();
}
