// Drawing the image onto a device context, and text into the image. Text is rendered
// white on black into a memory bitmap the size of its measured box, read back, and every lit pixel
// is set in the image in the caller's colour, so the text never blends with the picture beneath.
#include "imaging/CxImage.h"

#include "ui/CDC.h"

#include <cstring>

// Only zero extents are refused. Negative ones pass through, and StretchDIBits mirrors the picture
// when the source and destination signs differ.
long CxImage::Draw2(HDC hdc, long x, long y, long cx, long cy, long xSrc, long ySrc, long cxSrc, long cySrc) const
{
    if (!IsValid() || !hdc || cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0 || !m_enabled)
        return 0;
    CDC* dc = CDC::FromHandle(hdc);
    // The context belongs to the caller, so its stretch mode is put back after the blit.
    const int previousMode = dc->SetStretchBltMode(COLORONCOLOR);
    StretchDIBits(hdc, static_cast<int>(x), static_cast<int>(y), static_cast<int>(cx), static_cast<int>(cy),
                  static_cast<int>(xSrc), static_cast<int>(ySrc), static_cast<int>(cxSrc), static_cast<int>(cySrc),
                  GetBits(), GetBitmapInfo(), DIB_RGB_COLORS, SRCCOPY);
    dc->SetStretchBltMode(previousMode);
    return 1;
}

bool CxImage::CreateFromHBITMAP(HBITMAP bitmap)
{
    // Released before anything can fail, so each early return leaves the image empty.
    Destroy();
    if (!bitmap)
        return false;
    HDC screen = ::CreateCompatibleDC(nullptr);
    if (!screen)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biBitCount = 24;
    // Without bits the call only fills in the bitmap's size.
    const bool sized = ::GetDIBits(screen, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS) > 0;
    const LONG width = info.bmiHeader.biWidth;
    const LONG height = info.bmiHeader.biHeight;
    bool read = false;
    // GetDIBits writes straight into the rows made here. Both sides pad 24-bit rows to 4 bytes: a
    // width of 5 needs 15 bytes and takes 16 in either layout.
    if (sized && width > 0 && height > 0 && Create(static_cast<DWORD>(width), static_cast<DWORD>(height), 24)) {
        // Set again because the size query may have written the bitmap's own format into the
        // header.
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        // The call returns the number of rows copied, so a partial read also counts as a failure.
        read = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), GetBits(), &info, DIB_RGB_COLORS) == height;
        if (!read)
            Destroy();
    }
    ::DeleteDC(screen);
    return read;
}

// Does the work for all the DrawString forms, which differ in alignment, widening and font. It
// returns 1 on every path, including those that set no pixel.
long CxImage::DrawAlignedText(HDC hdc, long x, long y, const char* text, RGBQUAD color, const LOGFONT* font,
                              Align align, bool widen, bool setAlpha)
{
    if (!IsValid() || !text)
        return 1;
    HDC mem = ::CreateCompatibleDC(hdc);
    if (!mem)
        return 1;
    HFONT ownFont = font ? ::CreateFontIndirect(font) : nullptr;
    // The stock font serves when no font is given or the requested one cannot be made. The
    // previous font is kept so that ours can be selected out before it is deleted.
    HGDIOBJ previousFont = ::SelectObject(mem, ownFont ? ownFont : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetTextColor(mem, RGB(255, 255, 255));
    ::SetBkColor(mem, RGB(0, 0, 0));
    ::SetBkMode(mem, OPAQUE);
    CDC* dc = CDC::FromHandle(mem);

    RECT box{0, 0, 0, 0};
    // DT_CALCRECT measures without drawing. As the box starts at 0, 0, its right and bottom edges
    // become the width and height.
    dc->DrawText(text, -1, &box, DT_CALCRECT);
    // The left-aligned form is measured one line height wider; existing annotation layouts rely on it.
    const long w = box.right + (widen ? box.bottom : 0);
    const long h = box.bottom;

    CxImage rendered;
    // A box without area gets no bitmap; rendered then stays invalid and the pixel loop is
    // skipped.
    HBITMAP bitmap = w > 0 && h > 0 ? ::CreateCompatibleBitmap(mem, static_cast<int>(w), static_cast<int>(h)) : nullptr;
    if (bitmap && rendered.Create(static_cast<DWORD>(w), static_cast<DWORD>(h), 24)) {
        HGDIOBJ previousBitmap = ::SelectObject(mem, bitmap);
        RECT area{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
        dc->DrawText(text, -1, &area, 0);
        // Deselecting finishes the drawing before the rows are read.
        ::SelectObject(mem, previousBitmap);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = static_cast<LONG>(w);
        // A positive height asks for bottom-up rows, the order of the image's own buffer, so
        // GetBits(j) below is row j from the text's bottom.
        info.bmiHeader.biHeight = static_cast<LONG>(h);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        if (::GetDIBits(mem, bitmap, 0, static_cast<UINT>(h), rendered.GetBits(), &info, DIB_RGB_COLORS) != h)
            rendered.Destroy();
    }

    if (rendered.IsValid()) {
        // For x = 100 and a box 40 wide, the first column is 100 when left-aligned, 60 when
        // right-aligned and 80 when centred.
        const long left = align == Align::Left ? x : align == Align::Right ? x - w : x - w / 2;
        const long imageHeight = static_cast<long>(m_height);
        for (long j = 0; j < h; ++j) {
            // Row j of the text from its bottom lands on row y - j counted from the image's top.
            const long row = imageHeight - 1 - (y - j);
            // In an image 100 rows high with y = 20, j = 0 gives buffer row 79 and j = 5 gives 84.
            // Rows outside are skipped one by one, so text crossing an edge is cut, not dropped.
            if (row < 0 || row >= imageHeight)
                continue;
            // One byte per pixel is enough to test, as white on black has equal components. Any
            // nonzero shade takes the full colour; columns outside the image are left to
            // SetPixelColor to ignore.
            const BYTE* line = rendered.GetBits(static_cast<DWORD>(j));
            for (long i = 0; i < w; ++i)
                if (line[i * 3] != 0)
                    SetPixelColor(left + i, row, color, setAlpha);
        }
    }

    if (bitmap)
        ::DeleteObject(bitmap);
    ::SelectObject(mem, previousFont);
    // Deleted only after being selected out of mem; a stock font is not ours to delete.
    if (ownFont)
        ::DeleteObject(ownFont);
    ::DeleteDC(mem);
    return 1;
}

long CxImage::DrawStringF(HDC hdc, long x, long y, const char* text, RGBQUAD color, const LOGFONT* font, bool setAlpha)
{
    return DrawAlignedText(hdc, x, y, text, color, font, Align::Left, true, setAlpha);
}

// x is the first column after the box: with x = 100 and a width of 40 it covers columns 60 to 99.
long CxImage::DrawStringF2(HDC hdc, long x, long y, const char* text, RGBQUAD color, const LOGFONT* font, bool setAlpha)
{
    return DrawAlignedText(hdc, x, y, text, color, font, Align::Right, false, setAlpha);
}

// An odd width leans right: 41 columns at x = 100 start at 80 and end at 120.
long CxImage::DrawStringF3(HDC hdc, long x, long y, const char* text, RGBQUAD color, const LOGFONT* font, bool setAlpha)
{
    return DrawAlignedText(hdc, x, y, text, color, font, Align::Centre, false, setAlpha);
}

namespace {

LOGFONT FontFrom(const char* faceName, long height, long weight, BYTE italic, BYTE underline, BYTE charSet)
{
    // Zeroing leaves the other fields at their defaults and keeps the face name terminated, since
    // strncpy fills at most LF_FACESIZE - 1 characters and adds no terminator to a longer name.
    LOGFONT font{};
    font.lfHeight = static_cast<LONG>(height);
    font.lfWeight = static_cast<LONG>(weight);
    font.lfItalic = italic;
    font.lfUnderline = underline;
    font.lfCharSet = charSet;
    if (faceName)
        std::strncpy(font.lfFaceName, faceName, LF_FACESIZE - 1);
    return font;
}

} // namespace

long CxImage::DrawString2(HDC hdc, long x, long y, const char* text, RGBQUAD color, const char* faceName, long height,
                          long weight, BYTE italic, BYTE underline, bool setAlpha)
{
    // Only a description of the font; DrawAlignedText creates and deletes the real one on each
    // call.
    const LOGFONT font = FontFrom(faceName, height, weight, italic, underline, SHIFTJIS_CHARSET);
    return DrawAlignedText(hdc, x, y, text, color, &font, Align::Right, false, setAlpha);
}

long CxImage::DrawString3(HDC hdc, long x, long y, const char* text, RGBQUAD color, const char* faceName, long height,
                          long weight, BYTE italic, BYTE underline, bool setAlpha)
{
    // Asks for the ANSI character set where DrawString2 asks for Shift JIS.
    const LOGFONT font = FontFrom(faceName, height, weight, italic, underline, ANSI_CHARSET);
    return DrawAlignedText(hdc, x, y, text, color, &font, Align::Centre, false, setAlpha);
}
