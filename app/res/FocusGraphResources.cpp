// The Z focus graph's window; joined to the program's tables by ProgramResources. The dialog places
// its controls again in pixels.
#include "res/ResourceTables.h"

#include <iterator>

namespace {

constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kVScroll = 0x00200000;
constexpr DWORD kSetFont = 0x40; // DS_SETFONT
constexpr DWORD kOwnerDraw = 0xB; // BS_OWNERDRAW
constexpr DWORD kDropDownList = 0x3; // CBS_DROPDOWNLIST
constexpr DWORD kEtchedFrame = 0x12; // SS_ETCHEDFRAME

constexpr ui::DialogItemTemplate kFocusGraphItems[] = {
    {"Button", "Close", 1, kVisible | kTabStop | kOwnerDraw, 0, 115, 163, 77, 21},
    {"Static", "Target", 1511, kVisible, 0, 12, 6, 28, 12},
    {"ComboBox", "", 1136, kVisible | kTabStop | kVScroll | kDropDownList, 0, 45, 5, 133, 100},
    {"Static", "", 1547, kVisible | kEtchedFrame, 0, 5, 21, 300, 133},
};

const ui::DialogTemplate kFocusGraphDialogs[] = {
    {259, kPopup | kCaption | kSysMenu | kSetFont, 0, 0, 0, 311, 191, "Z focus graph", "MS Shell Dlg", 8,
     kFocusGraphItems, std::size(kFocusGraphItems)},
};

} // namespace

const ResourcePart kFocusGraphResources = {kFocusGraphDialogs, std::size(kFocusGraphDialogs), nullptr, 0};
