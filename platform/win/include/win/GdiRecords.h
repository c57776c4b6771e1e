// Drawing records whose layouts go into files and across components (bitmap headers in movies and
// image files, palettes, font descriptions in experiment files). They need no toolkit.
#pragma once

#include "win/WinTypes.h"

// Rectangles in pixels: window areas, regions of images.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// A width and height in pixels (window extents, video capability sizes).
struct SIZE {
    LONG cx;
    LONG cy;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// Device-independent bitmap header (40 bytes, as in files).
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: rows bottom-up
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1]; // followed by the rest of the palette
};

constexpr DWORD BI_RGB = 0;

// Bytes of the pixel rows of an uncompressed bitmap (rows padded to 4 bytes).
constexpr DWORD DibImageSize(const BITMAPINFOHEADER& bi)
{
    const ULONGLONG width = static_cast<ULONGLONG>(bi.biWidth < 0 ? -static_cast<LONGLONG>(bi.biWidth) : bi.biWidth);
    const ULONGLONG height =
        static_cast<ULONGLONG>(bi.biHeight < 0 ? -static_cast<LONGLONG>(bi.biHeight) : bi.biHeight);
    const ULONGLONG stride = ((width * bi.biBitCount + 31) / 32) * 4;
    return static_cast<DWORD>(stride * height);
}

constexpr int LF_FACESIZE = 32;

struct LOGFONT {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
