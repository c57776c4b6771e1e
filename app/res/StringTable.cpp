/*
 * Finds the program's strings by binary search in a fixed table, so a new entry has to go in at
 * its place in ascending id order or lookups can miss it.
 */
#include "res/StringTable.h"
#include "res/ResourceTables.h"

#include <algorithm>
#include <iterator>

// Sorted by id.
const ui::StringTemplate kStringTemplates[] = {
    {32782, "Olvanis QX"},
    {32783, "Olvanis QZ"},
    // The main window's system-menu items.
    {32784, "&Device information..."},
    {32785, "&Hide control panel"},
    {32786, "&Error information..."},
    {32787, "&Preferences..."},
};
const std::size_t kStringTemplateCount = std::size(kStringTemplates);

std::string LoadResourceString(UINT id)
{
    const auto it = std::lower_bound(std::begin(kStringTemplates), std::end(kStringTemplates), id,
                                     [](const ui::StringTemplate& entry, UINT key) { return entry.id < key; });
    // The search gives the first id not below the key: 1 lands on 32782 and 32788 on the end.
    // Hence both tests, with the end tested before it is read.
    return (it != std::end(kStringTemplates) && it->id == id) ? std::string(it->text) : std::string();
}
