// The marker-seek view; joined to the program's tables by ProgramResources. The view places its
// controls in pixels when it initialises.
#include "res/ResourceTables.h"

#include <iterator>

namespace {

constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kSetFont = 0x40;
constexpr DWORD kVerticalBar = 0x2; // trackbar
constexpr DWORD kBothTicks = 0x8;

constexpr ui::DialogItemTemplate kMarkerSeekItems[] = {
    {"Static", "", 1229, kVisible, 0, 5, 5, 512, 384},
    {"msctls_trackbar32", "", 1353, kVisible | kTabStop | kVerticalBar | kBothTicks, 0, 523, 5, 32, 128},
};

const ui::DialogTemplate kMarkerSeekDialogs[] = {
    {255, kChild | kSetFont, 0, 0, 0, 561, 435, "", "MS Shell Dlg", 8, kMarkerSeekItems, std::size(kMarkerSeekItems)},
};

} // namespace

const ResourcePart kMarkerSeekResources = {kMarkerSeekDialogs, std::size(kMarkerSeekDialogs), nullptr, 0};
