// Templates, pictures and the Thumbnail menu of the capture strip, its popup, gallery and save
// panel; joined to the program's tables by ProgramResources.
#include "res/CaptureStripResourceIds.h"
#include "res/ResourceTables.h"

#include "ui/CMenu.h"
#include "ui/WinUser.h"

#include <iterator>

namespace {

// Holds the capture strip's user interface as constant tables. Item arrays list the controls of
// each dialog, the dialog table points to them with their counts, and the menu and bitmap tables
// stand beside it. One record at the end gathers the three tables for the program. Controls carry
// no picture reference here: the picture buttons are owner-drawn and have empty captions, so their
// owner has to paint them from the bitmaps.
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kBorder = 0x00800000;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kThickFrame = 0x00040000;
constexpr DWORD kMinimizeBox = 0x00020000;
// Same bit as kTabStop: on a child control it means a tab stop, on a captioned window a maximize
// box.
constexpr DWORD kMaximizeBox = 0x00010000;
constexpr DWORD kModalFrame = 0x80; // DS_MODALFRAME
constexpr DWORD kSetFont = 0x40; // DS_SETFONT
constexpr DWORD kOwnerDraw = 0xB; // BS_OWNERDRAW
constexpr DWORD kAutoRadio = 0x9; // BS_AUTORADIOBUTTON
constexpr DWORD kNotify = 0x100; // SS_NOTIFY
constexpr DWORD kReport = 0x1; // LVS_REPORT
constexpr DWORD kNoColumnHeader = 0x4000; // LVS_NOCOLUMNHEADER
constexpr DWORD kNoSortHeader = 0x8000; // LVS_NOSORTHEADER
// A virtual list: it stores no rows and asks its parent for their contents, so the parent must set
// the row count and answer those requests.
constexpr DWORD kOwnerData = 0x1000; // LVS_OWNERDATA
// Horizontal is the absence of the vertical bit, so this adds nothing to the style and only shows
// the intent.
constexpr DWORD kScrollHorz = 0x0;
constexpr DWORD kScrollVert = 0x1;

constexpr DWORD kPictureButton = kVisible | kTabStop | kOwnerDraw;
constexpr DWORD kThumbnailList = kVisible | kTabStop | kBorder | kReport | kNoColumnHeader | kNoSortHeader | kOwnerData;

// The panel and the windows place their parts again in pixels at initialisation.
constexpr ui::DialogItemTemplate kStripItems[] = {
    {"SysListView32", "", IDC_STRIP_LIST, kThumbnailList, 0, 4, 0, 420, 116},
    {"Button", "", IDC_STRIP_SAVE, kPictureButton, 0, 450, 0, 28, 28},
    {"Button", "", IDC_STRIP_MERGE, kPictureButton, 0, 450, 29, 28, 28},
    {"Button", "", IDC_STRIP_GALLERY, kPictureButton, 0, 450, 58, 28, 28},
    {"Button", "", IDC_STRIP_TRASHBOX, kPictureButton, 0, 450, 87, 28, 28},
};

// The bars lie along the view's lower and right edges: 533 + 12 gives the dialog's width of 545,
// and 400 + 12 its height of 412. Change these sizes together.
constexpr ui::DialogItemTemplate kPopupItems[] = {
    {"Static", "", IDC_POPUP_VIEW, kVisible, 0, 0, 0, 533, 400},
    {"ScrollBar", "", IDC_POPUP_HSCROLL, kVisible | kScrollHorz, 0, 0, 400, 533, 12},
    {"ScrollBar", "", IDC_POPUP_VSCROLL, kVisible | kScrollVert, 0, 533, 0, 12, 400},
};

// Repeats the strip's list and button ids, so the same id can mean the same action in both
// windows. The last button has id 1, the platform's IDOK.
constexpr ui::DialogItemTemplate kGalleryItems[] = {
    {"SysListView32", "", IDC_STRIP_LIST, kThumbnailList, 0, 5, 5, 490, 390},
    {"Button", "", IDC_STRIP_SAVE, kPictureButton, 0, 500, 5, 28, 28},
    {"Button", "", IDC_STRIP_MERGE, kPictureButton, 0, 500, 34, 28, 28},
    {"Button", "", IDC_STRIP_TRASHBOX, kPictureButton, 0, 500, 63, 28, 28},
    {"Button", "", 1, kPictureButton, 0, 500, 370, 28, 28},
};

// The radio buttons have no text of their own; the words are separate statics with kNotify, so
// that a click on a word is reported to the panel too.
constexpr ui::DialogItemTemplate kSavePanelItems[] = {
    {"Static", "bpp:", IDC_THUMB_BPP_LABEL, kVisible, 0, 8, 0, 40, 10},
    {"Button", "", IDC_THUMB_8BIT, kVisible | kTabStop | kAutoRadio, 0, 68, 0, 10, 10},
    {"Static", "8 bits", IDC_THUMB_8BIT_LABEL, kVisible | kNotify, 0, 80, 0, 30, 10},
    {"Button", "", IDC_THUMB_16BIT, kVisible | kTabStop | kAutoRadio, 0, 116, 0, 10, 10},
    {"Static", "16 bits", IDC_THUMB_16BIT_LABEL, kVisible | kNotify, 0, 128, 0, 30, 10},
};

// The strip lacks kVisible and stays hidden until it is shown, while the save panel appears as
// soon as it is created.
constexpr ui::DialogTemplate kStripDialogs[] = {
    {IDD_CAPTURE_STRIP, kChild | kSetFont, 0, 0, 0, 481, 116, "", "MS Shell Dlg", 8, kStripItems,
     std::size(kStripItems)},
    {IDD_IMAGE_POPUP, kPopup | kCaption | kSysMenu | kModalFrame | kSetFont, 0, 0, 0, 545, 412, "", "MS Shell Dlg", 8,
     kPopupItems, std::size(kPopupItems)},
    {IDD_IMAGE_GALLERY, kPopup | kCaption | kSysMenu | kThickFrame | kMinimizeBox | kMaximizeBox | kSetFont, 0, 0, 0,
     540, 400, "Captured Image Gallery", "MS Shell Dlg", 8, kGalleryItems, std::size(kGalleryItems)},
    {IDD_THUMBNAIL_SAVE_PANEL, kChild | kVisible | kSetFont, 0, 0, 0, 165, 20, "", "MS Shell Dlg", 8, kSavePanelItems,
     std::size(kSavePanelItems)},
};

// A flat list whose first number is the depth: the popup at 0 owns the entries at 1 that follow
// it. The entry with null text and id 0 is the separator.
constexpr ui::MenuItemTemplate kThumbnailMenuItems[] = {
    {0, 0, "Thumbnail", MF_POPUP},
    {1, ID_THUMB_SAVE_THIS, "&Save this image", 0},
    {1, ID_THUMB_SAVE_SELECTED, "Save selected image", 0},
    {1, 0, nullptr, 0},
    {1, ID_THUMB_DELETE_THIS, "&Delete this image", 0},
    {1, ID_THUMB_DELETE_SELECTED, "Delete selected image", 0},
};

constexpr ui::MenuTemplate kStripMenus[] = {
    {IDR_THUMBNAIL_MENU, kThumbnailMenuItems, std::size(kThumbnailMenuItems)},
};

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

constexpr COLORREF kFace = RGB(0xE8, 0xEE, 0xF6);
constexpr COLORREF kInk = RGB(0x2A, 0x4A, 0x7A);
constexpr COLORREF kGreyInk = RGB(0xA0, 0xA0, 0xA0);
constexpr int kButton = 40;

// Expands to three table rows, which a function could not return in place. The last row has no
// trailing comma, because each use supplies it.
#define STRIP_BUTTON(normal, pressed, disabled, glyph)                                                           \
    {normal, kButton, kButton, glyph, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},          \
        {pressed, kButton, kButton, glyph, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},    \
    {                                                                                                            \
        disabled, kButton, kButton, glyph, BitmapState::Disabled, BitmapShape::Rounded, kFace, kGreyInk, nullptr \
    }

constexpr ui::BitmapTemplate kStripBitmaps[] = {
    STRIP_BUTTON(IDB_STRIP_SAVE, IDB_STRIP_SAVE_PRESSED, IDB_STRIP_SAVE_DISABLED, Glyph::Folder),
    STRIP_BUTTON(IDB_STRIP_TRASH, IDB_STRIP_TRASH_PRESSED, IDB_STRIP_TRASH_DISABLED, Glyph::Cross),
    STRIP_BUTTON(IDB_STRIP_GALLERY, IDB_STRIP_GALLERY_PRESSED, IDB_STRIP_GALLERY_DISABLED, Glyph::Grid),
    STRIP_BUTTON(IDB_STRIP_MERGE, IDB_STRIP_MERGE_PRESSED, IDB_STRIP_MERGE_DISABLED, Glyph::Plus),
    {IDB_GALLERY_CLOSE, kButton, kButton, Glyph::Check, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk,
     nullptr},
    {IDB_GALLERY_CLOSE_PRESSED, kButton, kButton, Glyph::Check, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk,
     nullptr},
    // The magnifier the thumbnails carry in their bottom-right corner, on the key colour.
    {IDB_STRIP_MAGNIFIER, 22, 22, Glyph::Eye, BitmapState::Normal, BitmapShape::Circle, RGB(0xFF, 0xFF, 0xFF), kInk,
     nullptr},
};

#undef STRIP_BUTTON

} // namespace

// Pairs each table with its count in the order dialogs, bitmaps, menus; std::size keeps the counts
// right when rows are added.
const ResourcePart kCaptureStripResources = {kStripDialogs, std::size(kStripDialogs),
                                             kStripBitmaps, std::size(kStripBitmaps),
                                             kStripMenus,   std::size(kStripMenus)};
