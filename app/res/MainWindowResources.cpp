// The About box's template and the "Modify time-lapse setting" radio pictures; joined to the program's tables by ProgramResources.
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

constexpr COLORREF kModeFace = 92 | (140 << 8) | (200 << 16);
constexpr COLORREF kModeInk = 255 | (255 << 8) | (255 << 16);

// The new-setting radio while a run exists: the setting can be modified, not made anew.
const ui::BitmapTemplate kMainWindowBitmaps[] = {
    {645, 185, 62, ui::Glyph::Clock, ui::BitmapState::Normal, ui::BitmapShape::Rounded, kModeFace, kModeInk,
     "Modify time-lapse setting"},
    {646, 185, 62, ui::Glyph::Clock, ui::BitmapState::Checked, ui::BitmapShape::Rounded, kModeFace, kModeInk,
     "Modify time-lapse setting"},
};

} // namespace

const ResourcePart kMainWindowResources = {kMainWindowDialogs, std::size(kMainWindowDialogs), kMainWindowBitmaps,
                                           std::size(kMainWindowBitmaps)};
