// The mark registration bar of mode 4 and its button pictures; joined to the program's tables by
// ProgramResources.
#include "res/ResourceTables.h"

#include <iterator>

namespace {

// Holds the mark registration bar as a child dialog with owner-drawn buttons, a text line and a
// progress bar, plus the button pictures in three states each. A local macro writes the three
// picture rows of a button from one line. Cancel and Exit occupy the same rectangle, so the bar's
// code has to show one of them at a time.
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kSetFont = 0x40; // DS_SETFONT
constexpr DWORD kOwnerDraw = 0xB; // BS_OWNERDRAW
constexpr DWORD kPictureButton = kVisible | kTabStop | kOwnerDraw;

// The bar places its parts again in pixels at initialisation.
constexpr ui::DialogItemTemplate kMarkBarItems[] = {
    {"Button", "Marker Seek", 1048, kPictureButton, 0, 4, 44, 90, 18},
    {"Button", "Mark Registration", 1044, kPictureButton, 0, 4, 64, 90, 18},
    {"Button", "Cancel", 1007, kPictureButton, 0, 308, 64, 90, 18},
    {"Button", "Exit", 1022, kPictureButton, 0, 308, 64, 90, 18},
    {"Static", "", 1471, kVisible, 0, 4, 0, 400, 16},
    {"msctls_progress32", "Progress1", 1549, kVisible, 0, 4, 20, 400, 16},
};

// The child window lacks the visible bit, so its owner must show it after creation.
constexpr ui::DialogTemplate kMarkBarDialogs[] = {
    {200, kChild | kSetFont, 0, 0, 0, 481, 116, "", "MS Shell Dlg", 8, kMarkBarItems, std::size(kMarkBarItems)},
};

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

constexpr COLORREF kFace = RGB(0xE4, 0xEC, 0xF7);
constexpr COLORREF kInk = RGB(0x1E, 0x3C, 0x6E);
// Replaces the button's own ink in the disabled picture, while the face colour stays the same.
constexpr COLORREF kGreyInk = RGB(0xA8, 0xA8, 0xA8);
constexpr COLORREF kCancelFace = RGB(0xF4, 0xE6, 0xE0);
constexpr COLORREF kCancelInk = RGB(0x7A, 0x2E, 0x1E);
constexpr int kWidth = 190;
constexpr int kHeight = 36;

// Expands to three initialisers separated by commas but without a trailing one, so each use must
// supply its own comma. The ids are passed separately and need not be consecutive.
#define MARK_BUTTON(normal, pressed, disabled, glyph, face, ink, label)                                      \
    {normal, kWidth, kHeight, glyph, BitmapState::Normal, BitmapShape::Rounded, face, ink, label},           \
        {pressed, kWidth, kHeight, glyph, BitmapState::Pressed, BitmapShape::Rounded, face, ink, label},     \
    {                                                                                                        \
        disabled, kWidth, kHeight, glyph, BitmapState::Disabled, BitmapShape::Rounded, face, kGreyInk, label \
    }

// Normal, pressed and disabled of each button; the hover picture is the normal one.
constexpr ui::BitmapTemplate kMarkBarBitmaps[] = {
    MARK_BUTTON(684, 685, 686, Glyph::Grid, kFace, kInk, "Marker Seek"),
    MARK_BUTTON(687, 688, 689, Glyph::Check, kFace, kInk, "Mark Registration"),
    MARK_BUTTON(693, 694, 695, Glyph::ArrowLeft, kCancelFace, kCancelInk, "Back"),
};

#undef MARK_BUTTON

} // namespace

// The two counts are taken from the arrays, so a further button needs only its row in each table.
const ResourcePart kMarkBarResources = {kMarkBarDialogs, std::size(kMarkBarDialogs), kMarkBarBitmaps,
                                        std::size(kMarkBarBitmaps)};
