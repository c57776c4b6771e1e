// Drawing declarations of the user-interface layer: GDI constants, structures and the plain
// functions on GDI handles. The classes over them are in ui/CDC.h.
#pragma once

#include "ui/WinUser.h"
#include "win/GdiRecords.h"

// Raster operations (BitBlt) and mix modes
constexpr DWORD SRCCOPY = 0x00CC0020;
// The third byte of a raster code is a truth table over pattern 0xF0, source 0xCC and destination
// 0xAA. Here 0xCC | 0xAA gives 0xEE, and SRCAND below has 0xCC & 0xAA = 0x88. Drawing a mask with
// SRCAND and then the picture with SRCPAINT leaves the background standing where the mask is white
// and the picture black.
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
// 0xF0 ^ 0xAA = 0x5A: pattern and destination without a source, so a second identical call
// restores the pixels.
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// Mix modes are the truth table of pen 0xC and destination 0xA, plus one: R2_XORPEN is (0xC ^ 0xA)
// + 1 = 7, R2_COPYPEN is 0xC + 1 = 13.
constexpr int R2_BLACK = 1;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOP = 11;
constexpr int R2_COPYPEN = 13;
constexpr int R2_WHITE = 16;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Pens and brushes
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;
constexpr int BS_HOLLOW = BS_NULL;
constexpr int BS_HATCHED = 2;
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;
// Stock brushes, pens and fonts share one run of indexes because GetStockObject takes just the
// number; a value must not be reused between the groups.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
// Same value as CLR_NONE, so the two cannot be told apart. An RGB colour leaves the top byte zero
// and cannot collide with either, nor with CLR_DEFAULT.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// Fonts
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
// Families sit in the high four bits and pitches in the low ones, so one byte holds both: FF_SWISS
// | VARIABLE_PITCH is 0x22.
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
using LPLOGFONT = LOGFONT*;
// tmHeight is tmAscent + tmDescent and already contains tmInternalLeading; tmExternalLeading is
// extra space between lines and must be added for line spacing.
struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
};
// The width is a POINT of which x carries the pen width; y is not used.
struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};
// lbHatch depends on lbStyle: with BS_HATCHED it holds one of the HS_ values, and for a solid
// brush it is ignored.
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

// Bitmaps
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Step from row to row by this count rather than by width times pixel size, since rows may be
    // padded: 5 pixels of 24 bits fill 15 bytes, 16 when rounded up to a word.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
constexpr int STRETCH_ANDSCANS = 1;
constexpr int STRETCH_DELETESCANS = 3;
constexpr int HALFTONE = 4;
constexpr int COLORONCOLOR = 3;

// DrawText
constexpr UINT DT_TOP = 0x0;
// Zero, like DT_TOP, so it cannot be tested with &; left alignment is the absence of DT_CENTER and
// DT_RIGHT.
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
// Takes effect together with DT_SINGLELINE, as does DT_BOTTOM.
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
// Measures instead of drawing: the rectangle passed in is changed to fit the text.
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_WORD_ELLIPSIS = 0x40000;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
// Contains the bit of TA_RIGHT (6 & 2 is 2), as TA_BASELINE contains that of TA_BOTTOM (24 & 8 is
// 8). Compare the whole masked field, not a single bit.
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

// DrawFrameControl and DrawEdge
constexpr UINT DFC_BUTTON = 4;
constexpr UINT DFCS_BUTTONCHECK = 0x0000;
constexpr UINT DFCS_BUTTONRADIO = 0x0004;
constexpr UINT DFCS_BUTTONPUSH = 0x0010;
constexpr UINT DFCS_INACTIVE = 0x0100;
constexpr UINT DFCS_PUSHED = 0x0200;
constexpr UINT DFCS_CHECKED = 0x0400;
constexpr UINT DFCS_FLAT = 0x4000;
constexpr UINT BDR_RAISEDOUTER = 0x1;
constexpr UINT BDR_SUNKENOUTER = 0x2;
constexpr UINT BDR_RAISEDINNER = 0x4;
constexpr UINT BDR_SUNKENINNER = 0x8;
// An edge is an outer and an inner line combined: raised is 0x1 | 0x4 = 0x5, sunken 0x2 | 0x8 =
// 0xA, and etched mixes the two as 0x6.
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT BF_LEFT = 0x1;
constexpr UINT BF_TOP = 0x2;
constexpr UINT BF_RIGHT = 0x4;
constexpr UINT BF_BOTTOM = 0x8;
constexpr UINT BF_RECT = 0xF;

// Regions
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int ERROR = 0;
// Region results, with ERROR as 0 for failure; an empty region is a success and yields 1, so
// testing for nonzero does not tell whether anything is left.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// Device capabilities
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
// Pixels per inch, which turn point sizes into font heights: 9 points at 96 are MulDiv(9, 96, 72)
// = 12 pixels.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;

// Image lists
constexpr UINT ILC_COLOR24 = 0x18;
constexpr UINT ILC_COLOR32 = 0x20;
// A flag added to a colour depth: ILC_COLOR24 | ILC_MASK is 0x19.
constexpr UINT ILC_MASK = 0x1;
constexpr UINT ILD_NORMAL = 0x0;
constexpr UINT ILD_TRANSPARENT = 0x1;
constexpr UINT ILD_BLEND25 = 0x2;
constexpr UINT ILD_BLEND50 = 0x4;
constexpr UINT ILD_SELECTED = ILD_BLEND50;
constexpr UINT ILD_FOCUS = ILD_BLEND25;

struct DOCINFO {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput; // a PDF file when set
    LPCSTR lpszDatatype;
    DWORD fwType;
};

// Plain functions on GDI handles
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int style, COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* lf);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
// dest must be an existing region, whose former shape is replaced; RGN_COPY takes a and ignores b.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
BOOL PtInRegion(HRGN rgn, int x, int y);
int GetRgnBox(HRGN rgn, RECT* rect);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ object);
int GetObject(HGDIOBJ object, int size, void* out);
HDC GetDC(HWND hwnd);
// Pairs with GetDC; a device context made by a create call goes to DeleteDC instead.
int ReleaseDC(HWND hwnd, HDC hdc);
BOOL DeleteDC(HDC hdc);
// Multiplies in 64 bits before dividing and rounds to nearest, so the product may exceed an int; a
// zero denominator gives -1.
int MulDiv(int number, int numerator, int denominator);

// Font enumeration
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE HANGUL_CHARSET = 129;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;
constexpr BYTE GREEK_CHARSET = 161;
constexpr BYTE TURKISH_CHARSET = 162;
constexpr BYTE VIETNAMESE_CHARSET = 163;
constexpr BYTE HEBREW_CHARSET = 177;
constexpr BYTE ARABIC_CHARSET = 178;
constexpr BYTE BALTIC_CHARSET = 186;
constexpr BYTE RUSSIAN_CHARSET = 204;
constexpr BYTE THAI_CHARSET = 222;
constexpr BYTE EASTEUROPE_CHARSET = 238;
constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
constexpr int LF_FULLFACESIZE = 64;
struct ENUMLOGFONTEX {
    // First member, so a pointer to the whole record also points at a LOGFONT.
    LOGFONT elfLogFont;
    char elfFullName[LF_FULLFACESIZE];
    char elfStyle[LF_FACESIZE];
    char elfScript[LF_FACESIZE];
};
struct NEWTEXTMETRICEX {
    TEXTMETRIC ntmTm;
};
using FONTENUMPROC = int (*)(const ENUMLOGFONTEX* font, const NEWTEXTMETRICEX* metric, DWORD fontType, LPARAM lParam);
// The installed fonts: with an empty lfFaceName every face once per script, else the named face
// once per script and size (scalable faces at their standard sizes, the size in the metric's
// tmHeight - tmInternalLeading at the device's LOGPIXELSY); lfCharSet other than DEFAULT_CHARSET
// keeps to that script. Stops when the callback returns 0 and returns its last answer.
int EnumFontFamiliesEx(HDC hdc, LOGFONT* lf, FONTENUMPROC proc, LPARAM lParam, DWORD flags);
