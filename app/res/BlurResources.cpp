// The blur correction's progress window; joined to the program's tables by ProgramResources.
#include "res/ResourceTables.h"

#include <iterator>

namespace {

// Describes the progress window as constant data: a captioned popup that holds a progress bar and
// a Cancel button side by side in one row of 14 dialog units.
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kSetFont = 0x40;

constexpr ui::DialogItemTemplate kBlurProgressItems[] = {
    {"msctls_progress32", "Progress1", 1248, kVisible, 0, 0, 0, 128, 14},
    {"Button", "Cancel", 2 /* IDCANCEL */, kVisible | kTabStop, 0, 128, 0, 48, 14},
};

const ui::DialogTemplate kBlurDialogs[] = {
    {201, kPopup | kCaption | kSetFont, 0, 0, 0, 175, 14, "Executing blur correction...", "MS Shell Dlg", 8,
     kBlurProgressItems, std::size(kBlurProgressItems)},
};

} // namespace

// No bitmaps go with the dialog, and the menu members, left out of the braces, take their
// defaults.
const ResourcePart kBlurResources = {kBlurDialogs, std::size(kBlurDialogs), nullptr, 0};
