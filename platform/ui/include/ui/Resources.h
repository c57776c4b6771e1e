// Resource tables the program installs at start: dialog templates, menus, strings, bitmaps and
// cursors, keyed by the numeric ids the code uses. Plain data, no toolkit.
#pragma once

#include "win/WinTypes.h"

#include <cstddef>
#include <string>

namespace ui {

// One control of a dialog template; geometry in dialog units.
struct DialogItemTemplate {
    const char* className; // "Button", "Static", "Edit", "ComboBox", "SysListView32", ...
    const char* text;
    int id;
    DWORD style; // WS_CHILD is implied
    DWORD exStyle;
    short x, y, cx, cy;
};

struct DialogTemplate {
    UINT id;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    const char* caption;
    const char* faceName; // dialog font; nullptr for the default
    WORD pointSize;
    const DialogItemTemplate* items;
    std::size_t itemCount;
};

// Menu entries in order; `depth` nests items under the popup before them.
struct MenuItemTemplate {
    int depth;
    UINT id; // 0 with no text: a separator
    const char* text;
    UINT flags; // MF_POPUP, MF_GRAYED, MF_CHECKED
};
struct MenuTemplate {
    UINT id;
    const MenuItemTemplate* items;
    std::size_t itemCount;
};

// What a bitmap shows; the layer draws it from the entry.
enum class Glyph {
    None,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    Folder,
    Camera,
    Eye,
    Clock,
    Film,
    Grid,
    Play,
    Stop,
    Pause,
    Plus,
    Minus,
    Check,
    Cross,
    Dot,
    Text,
    Panel,
    Scale,
    ArrowUpRight,
    ArrowDownRight,
    ArrowDownLeft,
    ArrowUpLeft
};
enum class BitmapState { Normal, Pressed, Hover, Disabled, Checked };
// JogOuter and JogInner are the jog pad's arrows: a sector of the outer or inner of two rings
// around the pad's centre, in the direction of the entry's arrow glyph (ArrowUp is north, then
// clockwise). The sector's own extent sizes the picture (the entry's width and height should
// name it), and its pixels placed at the sector's corner (JogArrowCorner) never meet another arrow's.
enum class BitmapShape { Rect, Rounded, Circle, Plain, JogOuter, JogInner };
struct BitmapTemplate {
    UINT id;
    int width;
    int height;
    Glyph glyph;
    BitmapState state;
    BitmapShape shape;
    COLORREF face; // button face or background
    COLORREF ink; // glyph and text
    const char* label; // text drawn beside or instead of the glyph; may be nullptr
};

// The top-left corner of a jog arrow's picture relative to the pad's centre, which lies on the
// corner between pixels -1 and 0 of both axes; false for an entry that is no jog arrow.
bool JogArrowCorner(BitmapShape ring, Glyph direction, int& left, int& top);

enum class CursorShape { Arrow, Cross, Hand, Wait, IBeam, SizeAll, SizeWE, SizeNS, No, Magnifier, Pen };
struct CursorTemplate {
    UINT id;
    CursorShape shape;
};

// A window's icon: a rounded tile of `face` with the glyph in `ink`, transparent outside the tile.
struct IconTemplate {
    UINT id;
    int size; // pixels each side
    Glyph glyph;
    COLORREF face;
    COLORREF ink;
};

struct StringTemplate {
    UINT id;
    const char* text;
};

struct ResourceTables {
    const DialogTemplate* dialogs = nullptr;
    std::size_t dialogCount = 0;
    const MenuTemplate* menus = nullptr;
    std::size_t menuCount = 0;
    const BitmapTemplate* bitmaps = nullptr;
    std::size_t bitmapCount = 0;
    const CursorTemplate* cursors = nullptr;
    std::size_t cursorCount = 0;
    const StringTemplate* strings = nullptr; // sorted by id
    std::size_t stringCount = 0;
    // Fills the outside of this table's round and rounded pictures; picture buttons leave it out
    // when they blit. 0xFFFFFFFF (CLR_INVALID): none, the outside takes the face colour.
    COLORREF keyColour = 0xFFFFFFFF;
    const IconTemplate* icons = nullptr;
    std::size_t iconCount = 0;
};

// Tables are looked up in the order installed, the latest first (tests add their own).
void InstallResources(const ResourceTables* tables);
void RemoveResources(const ResourceTables* tables);
const DialogTemplate* FindDialogTemplate(UINT id);
const MenuTemplate* FindMenuTemplate(UINT id);
// Null, after reporting the id to the missing-bitmap handler, when no table holds the id.
const BitmapTemplate* FindBitmapTemplate(UINT id);
const CursorTemplate* FindCursorTemplate(UINT id);
const IconTemplate* FindIconTemplate(UINT id);
bool FindString(UINT id, std::string& text);

// Told of every bitmap id the code asks for that no installed table holds (the program logs it);
// called on the asking thread. Null, the default: misses are only a failed load.
using MissingBitmapHandler = void (*)(UINT id);
void SetMissingBitmapHandler(MissingBitmapHandler handler);

} // namespace ui
