// The About box's template; joined to the program's tables by ProgramResources.
#include "res/ResourceTables.h"

#include <iterator>

namespace {

constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kModalFrame = 0x80;
constexpr DWORD kSetFont = 0x40;
constexpr DWORD kStaticBitmap = 0xE;
constexpr DWORD kStaticNotify = 0x100;

// The picture is sized to its bitmap at initialisation, and the dialog to the picture.
constexpr ui::DialogItemTemplate kAboutItems[] = {
    {"Static", "", 1506, kVisible | kStaticBitmap | kStaticNotify, 0, 0, 0, 250, 159},
};

const ui::DialogTemplate kMainWindowDialogs[] = {
    {100, kPopup | kCaption | kSysMenu | kModalFrame | kSetFont, 0, 0, 0, 250, 159, "About", "MS Shell Dlg", 8,
     kAboutItems, std::size(kAboutItems)},
};

} // namespace

const ResourcePart kMainWindowResources = {kMainWindowDialogs, std::size(kMainWindowDialogs), nullptr, 0};
