/*
 * Holds the base tables of pictures, cursor and icon as plain data and joins them with the tables
 * of the separate parts into the one set that ProgramResources returns. On its first call Joined
 * copies the base dialogs, bitmaps and menus and appends those of each part; cursors, strings and
 * icons come from the base tables alone. The joined lists are static and never change afterwards,
 * so pointers into them stay valid between calls. LogMissingBitmap only records an id that has no
 * picture.
 */
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"

#include "LogFile.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

// Packs red into the lowest byte, as COLORREF wants it: 92, 140, 200 becomes 0x00C88C5C. Each part
// must be 0 to 255, because nothing is cut off: a red of 256 would turn into a green of 1.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

// One face and ink pair serves the mode buttons in all their states. The entries of a button
// differ only in id and BitmapState, so a change here recolours the normal, checked and disabled
// pictures together.
constexpr COLORREF kModeFace = Rgb(92, 140, 200);
constexpr COLORREF kModeInk = Rgb(255, 255, 255);
constexpr COLORREF kOpenFace = Rgb(233, 239, 240);
constexpr COLORREF kOpenInk = Rgb(60, 60, 60);
// Both frame pictures take this pair and the same size; only their glyph and id differ.
constexpr COLORREF kFrameFace = Rgb(247, 252, 253);
constexpr COLORREF kFrameInk = Rgb(170, 190, 200);
// Channel faces are light tints of the display colours, so that the black caption stays legible.
constexpr COLORREF kChannelBlue = Rgb(120, 160, 240);
// Each channel face is used by three entries, one per state, which must keep the same size and
// colour so that the button changes its state only.
constexpr COLORREF kChannelGrey = Rgb(190, 190, 190);
constexpr COLORREF kChannelGreen = Rgb(120, 210, 120);
constexpr COLORREF kChannelRed = Rgb(240, 120, 120);
constexpr COLORREF kChannelInk = Rgb(255, 255, 255);
constexpr COLORREF kSplashFace = Rgb(40, 70, 110);
constexpr COLORREF kSplashInk = Rgb(255, 255, 255);

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

} // namespace

// Every picture is drawn from its entry: the mode buttons show a glyph with their caption, the
// open button three dots on a light face, the frames an outline of the panel layout, the channel
// buttons a face in the channel's colour under the caption the button draws, the splash and About
// pictures the edition's title on a dark ground that the version text is written onto.
const ui::BitmapTemplate kBitmapTemplates[] = {
    {IDB_MODE_LIVE, 185, 62, Glyph::Eye, BitmapState::Normal, BitmapShape::Rounded, kModeFace, kModeInk,
     "Live observation"},
    {IDB_MODE_LIVE_CHECKED, 185, 62, Glyph::Eye, BitmapState::Checked, BitmapShape::Rounded, kModeFace, kModeInk,
     "Live observation"},
    {IDB_MODE_LIVE_DISABLED, 185, 62, Glyph::Eye, BitmapState::Disabled, BitmapShape::Rounded, kModeFace, kModeInk,
     "Live observation"},
    {IDB_MODE_SETTING, 185, 62, Glyph::Clock, BitmapState::Normal, BitmapShape::Rounded, kModeFace, kModeInk,
     "New time-lapse setting"},
    {IDB_MODE_SETTING_CHECKED, 185, 62, Glyph::Clock, BitmapState::Checked, BitmapShape::Rounded, kModeFace, kModeInk,
     "New time-lapse setting"},
    {IDB_MODE_SETTING_DISABLED, 185, 62, Glyph::Clock, BitmapState::Disabled, BitmapShape::Rounded, kModeFace, kModeInk,
     "New time-lapse setting"},
    {IDB_MODE_IN_PROCESS, 185, 62, Glyph::Play, BitmapState::Normal, BitmapShape::Rounded, kModeFace, kModeInk,
     "Time-lapse images <in process>"},
    {IDB_MODE_IN_PROCESS_CHECKED, 185, 62, Glyph::Play, BitmapState::Checked, BitmapShape::Rounded, kModeFace, kModeInk,
     "Time-lapse images <in process>"},
    {IDB_MODE_IN_PROCESS_DISABLED, 185, 62, Glyph::Play, BitmapState::Disabled, BitmapShape::Rounded, kModeFace,
     kModeInk, "Time-lapse images <in process>"},
    {IDB_MODE_ACQUIRED, 185, 62, Glyph::Film, BitmapState::Normal, BitmapShape::Rounded, kModeFace, kModeInk,
     "Time-lapse images <Acquired>"},
    {IDB_MODE_ACQUIRED_CHECKED, 185, 62, Glyph::Film, BitmapState::Checked, BitmapShape::Rounded, kModeFace, kModeInk,
     "Time-lapse images <Acquired>"},
    {IDB_MODE_ACQUIRED_DISABLED, 185, 62, Glyph::Film, BitmapState::Disabled, BitmapShape::Rounded, kModeFace, kModeInk,
     "Time-lapse images <Acquired>"},
    {IDB_OPEN, 48, 32, Glyph::Folder, BitmapState::Normal, BitmapShape::Rounded, kOpenFace, kOpenInk, nullptr},
    {IDB_OPEN_PRESSED, 48, 32, Glyph::Folder, BitmapState::Pressed, BitmapShape::Rounded, kOpenFace, kOpenInk, nullptr},
    {IDB_FRAME_FULL, 1266, 906, Glyph::Panel, BitmapState::Normal, BitmapShape::Rect, kFrameFace, kFrameInk, nullptr},
    {IDB_FRAME_NARROW, 1266, 906, Glyph::Grid, BitmapState::Normal, BitmapShape::Rect, kFrameFace, kFrameInk, nullptr},
    {IDB_RATIO_SCALE, 60, 256, Glyph::Scale, BitmapState::Normal, BitmapShape::Plain, Rgb(0, 0, 0), Rgb(180, 180, 180),
     nullptr},
    {IDB_CHANNEL_BLUE, 72, 24, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kChannelBlue, kChannelInk,
     nullptr},
    {IDB_CHANNEL_BLUE_CHECKED, 72, 24, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kChannelBlue,
     kChannelInk, nullptr},
    {IDB_CHANNEL_BLUE_DISABLED, 72, 24, Glyph::None, BitmapState::Disabled, BitmapShape::Rounded, kChannelBlue,
     kChannelInk, nullptr},
    {IDB_CHANNEL_GREY, 72, 24, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kChannelGrey, kChannelInk,
     nullptr},
    {IDB_CHANNEL_GREY_CHECKED, 72, 24, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kChannelGrey,
     kChannelInk, nullptr},
    {IDB_CHANNEL_GREY_DISABLED, 72, 24, Glyph::None, BitmapState::Disabled, BitmapShape::Rounded, kChannelGrey,
     kChannelInk, nullptr},
    {IDB_CHANNEL_GREEN, 72, 24, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kChannelGreen, kChannelInk,
     nullptr},
    {IDB_CHANNEL_GREEN_CHECKED, 72, 24, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kChannelGreen,
     kChannelInk, nullptr},
    {IDB_CHANNEL_GREEN_DISABLED, 72, 24, Glyph::None, BitmapState::Disabled, BitmapShape::Rounded, kChannelGreen,
     kChannelInk, nullptr},
    {IDB_CHANNEL_RED, 72, 24, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kChannelRed, kChannelInk,
     nullptr},
    {IDB_CHANNEL_RED_CHECKED, 72, 24, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kChannelRed, kChannelInk,
     nullptr},
    {IDB_CHANNEL_RED_DISABLED, 72, 24, Glyph::None, BitmapState::Disabled, BitmapShape::Rounded, kChannelRed,
     kChannelInk, nullptr},
    {IDB_SPLASH_FIRST_EDITION, 500, 318, Glyph::Camera, BitmapState::Normal, BitmapShape::Rect, kSplashFace, kSplashInk,
     "Olvanis QX"},
    {IDB_SPLASH_SECOND_EDITION, 500, 318, Glyph::Camera, BitmapState::Normal, BitmapShape::Rect, kSplashFace,
     kSplashInk, "Olvanis QZ"},
};
// Counted from the array itself, so a new entry needs no second change here.
const std::size_t kBitmapTemplateCount = std::size(kBitmapTemplates);

// The base tables hold no menus (they come with the parts); their one cursor is the stage cursor
// the main window lends to the views that move the stage.
const ui::MenuTemplate* const kMenuTemplates = nullptr;
// Has to stay 0 while the pointer is null: Joined then copies an empty range and the menu list
// starts with the first part that has menus.
const std::size_t kMenuTemplateCount = 0;
namespace {
const ui::CursorTemplate kCursors[] = {{824, ui::CursorShape::Cross}};
} // namespace
// The table is handed out as a pointer, which has lost the array's length, so the count below is
// taken from kCursors.
const ui::CursorTemplate* const kCursorTemplates = kCursors;
const std::size_t kCursorTemplateCount = std::size(kCursors);

// The program's icon: an eye on a blue tile.
const ui::IconTemplate kIconTemplates[] = {
    {IDR_MAINFRAME, 32, ui::Glyph::Eye, RGB(0x2A, 0x5C, 0xA8), RGB(0xFF, 0xFF, 0xFF)},
};
// Icons are not joined from the parts, so an icon has to be added to this array to reach
// ProgramResources.
const std::size_t kIconTemplateCount = std::size(kIconTemplates);

namespace {

// The parts in files of their own, joined after the base tables.
const ResourcePart* const kResourceParts[] = {
    &kTimeGraphResources,    &kViewerButtonResources,   &kViewerResources,     &kSetPanelResources,
    &kLiveResources,         &kControlPanelResources,   &kListResources,       &kInProcessResources,
    &kDialogResources,       &kTemperatureResources,    &kMainWindowResources, &kEditorResources,
    &kWideFieldResources,    &kWideFieldPanelResources, &kSaveResources,       &kCaptureStripResources,
    &kBlurResources,         &kFocusGraphResources,     &kMarkerSeekResources, &kMarkBarResources,
    &kExportWizardResources, &kManualStackResources};

// The two member pointers select which table of a part is read, so one function serves dialogs,
// bitmaps and menus. Both must name the same kind, as the count is applied to the items without a
// check.
template <class T>
std::vector<T> Joined(const T* base, std::size_t count, const T* ResourcePart::*items,
                      std::size_t ResourcePart::*itemCount)
{
    // The base entries come first, then those of the parts in the order of kResourceParts. With 3
    // base entries and parts of 2 and 4, the result has 9.
    std::vector<T> all(base, base + count);
    for (const ResourcePart* part : kResourceParts)
        if (part->*items)
            all.insert(all.end(), part->*items, part->*items + part->*itemCount);
    return all;
}

} // namespace

const ui::ResourceTables& ProgramResources()
{
    // Built once, on the first call; later calls return the same tables without copying. A part
    // must therefore be listed in kResourceParts to be seen, as nothing is added at run time.
    static const std::vector<ui::DialogTemplate> dialogs =
        Joined(kDialogTemplates, kDialogTemplateCount, &ResourcePart::dialogs, &ResourcePart::dialogCount);
    static const std::vector<ui::BitmapTemplate> bitmaps =
        Joined(kBitmapTemplates, kBitmapTemplateCount, &ResourcePart::bitmaps, &ResourcePart::bitmapCount);
    static const std::vector<ui::MenuTemplate> menus =
        Joined(kMenuTemplates, kMenuTemplateCount, &ResourcePart::menus, &ResourcePart::menuCount);
    // The values are matched to the members by position, each pointer followed by its count, so
    // their order must be that of ui::ResourceTables. The vectors have to be complete before this
    // line, since it keeps their data pointers.
    static const ui::ResourceTables tables = {
        dialogs.data(),  dialogs.size(),   menus.data(),         menus.size(),     bitmaps.data(),
        bitmaps.size(),  kCursorTemplates, kCursorTemplateCount, kStringTemplates, kStringTemplateCount,
        kButtonKeyColor, kIconTemplates,   kIconTemplateCount,
    };
    return tables;
}

// Makes an id without a table entry visible in the log. It supplies no replacement picture and
// returns nothing to the caller.
void LogMissingBitmap(UINT id)
{
    g_appLog.Write("Resources", "Bitmap " + std::to_string(id) + " is not in the bitmap table.", 1);
}
