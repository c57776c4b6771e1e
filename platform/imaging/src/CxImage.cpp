// The bitmap itself: one block holding header, palette and padded rows, with palette and pixel
// access, and line and rectangle drawing.
#include "imaging/CxImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Keeps an uncompressed picture, 8-bit with a palette or 24-bit in blue-green-red order, in one
// heap block. Allocate lays the block out and sets the size fields; row and palette addresses are
// worked out from those fields, so block and fields must change together. Row 0 comes first in
// memory and is the bottom of the picture. Pixel access checks the image and the coordinates
// before it touches memory, and line drawing goes through it, which is what clips lines at the
// edges.
constexpr size_t kHeaderSize = sizeof(BITMAPINFOHEADER);
// Larger images are refused: offsets into the rows must stay within the header's signed fields.
constexpr std::uint64_t kMaxImageBytes = 0x7FFFFFFFull - kHeaderSize - 256 * sizeof(RGBQUAD);

// The reserved fourth byte is left out, so colours that differ only there still match.
bool SameColour(const RGBQUAD& a, const RGBQUAD& b)
{
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

} // namespace

CxImage::CxImage(const CxImage& other)
    : m_dibSize(other.m_dibSize), m_width(other.m_width), m_height(other.m_height), m_effWidth(other.m_effWidth),
      m_numColors(other.m_numColors), m_type(other.m_type), m_bpp(other.m_bpp), m_enabled(other.m_enabled),
      m_transIndex(other.m_transIndex), m_transColor(other.m_transColor), m_jpegQuality(other.m_jpegQuality)
{
    // Nothing in the block is an address, so a byte copy gives an independent image. An empty
    // source leaves this one empty too.
    if (other.m_dib) {
        m_dib.reset(new BYTE[m_dibSize]);
        std::memcpy(m_dib.get(), other.m_dib.get(), m_dibSize);
    }
}

CxImage& CxImage::operator=(const CxImage& other)
{
    if (this != &other) {
        // The copy is complete before this image changes, so an allocation that throws leaves the
        // old picture in place.
        CxImage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CxImage::CxImage(CxImage&& other) noexcept
    : m_dib(std::move(other.m_dib)), m_dibSize(other.m_dibSize), m_width(other.m_width), m_height(other.m_height),
      m_effWidth(other.m_effWidth), m_numColors(other.m_numColors), m_type(other.m_type), m_bpp(other.m_bpp),
      m_enabled(other.m_enabled), m_transIndex(other.m_transIndex), m_transColor(other.m_transColor),
      m_jpegQuality(other.m_jpegQuality)
{
    // The source has lost its block but its size fields still describe the picture; clearing them
    // makes it a proper empty image.
    other.Destroy();
}

CxImage& CxImage::operator=(CxImage&& other) noexcept
{
    // Without this test, moving an image onto itself would end in the Destroy below and lose the
    // picture.
    if (this != &other) {
        m_dib = std::move(other.m_dib);
        m_dibSize = other.m_dibSize;
        m_width = other.m_width;
        m_height = other.m_height;
        m_effWidth = other.m_effWidth;
        m_numColors = other.m_numColors;
        m_type = other.m_type;
        m_bpp = other.m_bpp;
        m_enabled = other.m_enabled;
        m_transIndex = other.m_transIndex;
        m_transColor = other.m_transColor;
        m_jpegQuality = other.m_jpegQuality;
        other.Destroy();
    }
    return *this;
}

bool CxImage::Create(DWORD width, DWORD height, DWORD bpp, DWORD type)
{
    if (!Allocate(width, height, bpp, type))
        return false;
    // On an 8-bit image zero is index 0, which is black in the grey palette that Allocate has just
    // set.
    std::memset(GetBits(), 0, static_cast<size_t>(m_effWidth) * m_height);
    return true;
}

bool CxImage::Allocate(DWORD width, DWORD height, DWORD bpp, DWORD type)
{
    // The old picture goes first, so a refused size or failed allocation leaves an empty image,
    // not the previous one.
    Destroy();
    if (width == 0 || height == 0 || (bpp != 8 && bpp != 24))
        return false;
    // Rows are rounded up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
    // = 4 units, so 16 bytes with 1 of padding.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
    const std::uint64_t imageBytes = stride * height; // both factors < 2^35, no overflow
    // The narrowing casts below rely on this limit.
    if (imageBytes > kMaxImageBytes)
        return false;
    const DWORD colours = bpp == 8 ? 256 : 0;
    const size_t total = kHeaderSize + colours * sizeof(RGBQUAD) + static_cast<size_t>(imageBytes);
    // Not value-initialised: zeroing a frame-sized block costs as much as the conversion that
    // overwrites it next.
    m_dib.reset(new (std::nothrow) BYTE[total]);
    if (!m_dib)
        return false;
    // These fields must be set before SetGrayPalette and GetBits are called, since both compute
    // their addresses from them.
    m_dibSize = total;
    m_width = width;
    m_height = height;
    m_effWidth = static_cast<DWORD>(stride);
    m_numColors = colours;
    m_bpp = static_cast<WORD>(bpp);
    m_type = type;

    BITMAPINFOHEADER head{};
    head.biSize = sizeof(BITMAPINFOHEADER);
    head.biWidth = static_cast<LONG>(width);
    head.biHeight = static_cast<LONG>(height);
    head.biPlanes = 1;
    head.biBitCount = m_bpp;
    head.biCompression = BI_RGB;
    head.biSizeImage = static_cast<DWORD>(imageBytes);
    head.biClrUsed = colours;
    std::memcpy(m_dib.get(), &head, sizeof head);
    if (colours)
        SetGrayPalette();
    // The row padding is written to files with the rows, so it stays zero whoever fills the pixels.
    const size_t used = static_cast<size_t>(width) * (bpp / 8);
    if (used < stride)
        for (DWORD r = 0; r < height; ++r)
            std::memset(GetBits(r) + used, 0, static_cast<size_t>(stride) - used);
    return true;
}

void CxImage::Destroy()
{
    // m_jpegQuality is not reset, so a quality chosen before an image is loaded or recreated still
    // applies when it is saved.
    m_dib.reset();
    m_dibSize = 0;
    m_width = m_height = m_effWidth = m_numColors = m_type = 0;
    m_bpp = 0;
    m_enabled = true;
    m_transIndex = -1;
    m_transColor = RGBQUAD{};
}

BYTE* CxImage::GetBits(DWORD row) const
{
    if (!m_dib || row >= m_height)
        return nullptr;
    // An 8-bit image with a stride of 8 has row 2 at 40 + 1024 + 16 = 1080. At 24 bits m_numColors
    // is 0, so the rows follow the header directly.
    return m_dib.get() + kHeaderSize + m_numColors * sizeof(RGBQUAD) + static_cast<size_t>(row) * m_effWidth;
}

const BITMAPINFOHEADER* CxImage::GetDIB() const { return reinterpret_cast<const BITMAPINFOHEADER*>(m_dib.get()); }

RGBQUAD* CxImage::PaletteData() const
{
    // Null means no palette, for an empty image and a 24-bit one alike; the other methods test for
    // that.
    return m_dib && m_numColors ? reinterpret_cast<RGBQUAD*>(m_dib.get() + kHeaderSize) : nullptr;
}

bool CxImage::IsGrayScale() const
{
    // Greys in any order count, not just a ramp. A 24-bit image gives false even when all its
    // pixels are grey.
    const RGBQUAD* pal = PaletteData();
    if (!pal)
        return false;
    for (DWORD i = 0; i < m_numColors; ++i)
        if (pal[i].rgbRed != pal[i].rgbGreen || pal[i].rgbGreen != pal[i].rgbBlue)
            return false;
    return true;
}

void CxImage::Clear(BYTE value)
{
    if (!IsValid())
        return;
    std::memset(GetBits(), value, static_cast<size_t>(m_effWidth) * m_height);
}

bool CxImage::IncreaseBpp(DWORD bpp)
{
    if (!IsValid() || bpp != 24)
        return false;
    if (m_bpp == 24)
        return true;
    // The wide image is built aside, so a failed allocation leaves this one unchanged.
    CxImage wide;
    if (!wide.Allocate(m_width, m_height, 24, m_type))
        return false;
    const RGBQUAD* pal = PaletteData();
    for (DWORD y = 0; y < m_height; ++y) {
        const BYTE* src = GetBits(y);
        BYTE* dst = wide.GetBits(y);
        for (DWORD x = 0; x < m_width; ++x) {
            // An 8-bit image has 256 entries, so any pixel byte is a valid index.
            const RGBQUAD c = pal[src[x]];
            dst[3 * x] = c.rgbBlue;
            dst[3 * x + 1] = c.rgbGreen;
            dst[3 * x + 2] = c.rgbRed;
        }
    }
    // The transparent index is not carried over, as it means nothing without a palette.
    wide.m_enabled = m_enabled;
    wide.m_transColor = m_transColor;
    wide.m_jpegQuality = m_jpegQuality;
    *this = std::move(wide);
    return true;
}

void CxImage::SetGrayPalette()
{
    RGBQUAD* pal = PaletteData();
    if (!pal)
        return;
    for (DWORD i = 0; i < m_numColors; ++i) {
        // With 256 entries this is i * 255 / 255 = i, the layout that the shortcut in NearestIndex
        // looks for.
        const BYTE v = static_cast<BYTE>(i * 255 / (m_numColors - 1));
        pal[i] = RGBQUAD{v, v, v, 0};
    }
}

void CxImage::SetPalette(const RGBQUAD* pal, DWORD count)
{
    RGBQUAD* own = PaletteData();
    if (!own || !pal)
        return;
    // A shorter list replaces only the first entries and leaves the rest as they were; a longer
    // one is cut.
    std::memcpy(own, pal, std::min(count, m_numColors) * sizeof(RGBQUAD));
}

RGBQUAD CxImage::GetPaletteColor(BYTE idx) const
{
    const RGBQUAD* pal = PaletteData();
    return pal && idx < m_numColors ? pal[idx] : RGBQUAD{};
}

RGBQUAD* CxImage::GetPalette() const { return PaletteData(); }

BYTE CxImage::NearestIndex(RGBQUAD c) const
{
    // The caller must have made sure that there is a palette; SetPixelColor comes here only for
    // 8-bit images.
    const RGBQUAD* pal = PaletteData();
    // A grey palette holds grey v at index v, which is the common case.
    if (SameColour(pal[c.rgbRed], c))
        return c.rgbRed;
    long best = 0;
    // The largest possible distance is 3 * 255 * 255 = 195075, so the first entry always beats
    // this start value. Equal distances keep the lower index, and an exact match ends the loop.
    long bestDistance = 0x7FFFFFFF;
    for (DWORD i = 0; i < m_numColors && bestDistance > 0; ++i) {
        const long dr = long{pal[i].rgbRed} - c.rgbRed;
        const long dg = long{pal[i].rgbGreen} - c.rgbGreen;
        const long db = long{pal[i].rgbBlue} - c.rgbBlue;
        const long distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<long>(i);
        }
    }
    return static_cast<BYTE>(best);
}

RGBQUAD CxImage::GetPixelColor(long x, long y) const
{
    // Outside the image the answer is black, which a caller cannot tell from a black pixel.
    if (!IsValid() || !Contains(x, y))
        return RGBQUAD{};
    const BYTE* row = GetBits(static_cast<DWORD>(y));
    if (m_bpp == 8)
        return PaletteData()[row[x]];
    const BYTE* p = row + x * 3;
    return RGBQUAD{p[0], p[1], p[2], 0};
}

void CxImage::SetPixelColor(long x, long y, RGBQUAD c, bool)
{
    // Points outside are dropped silently, which DrawLine depends on. The unnamed flag has no
    // effect.
    if (!IsValid() || !Contains(x, y))
        return;
    BYTE* row = GetBits(static_cast<DWORD>(y));
    if (m_bpp == 8) {
        row[x] = NearestIndex(c);
        return;
    }
    BYTE* p = row + x * 3;
    p[0] = c.rgbBlue;
    p[1] = c.rgbGreen;
    p[2] = c.rgbRed;
}

void CxImage::SetPixelColor(long x, long y, COLORREF c) { SetPixelColor(x, y, RGBtoRGBQUAD(c)); }

BYTE CxImage::GetPixelIndex(long x, long y) const
{
    if (!IsValid() || m_bpp != 8 || !Contains(x, y))
        return 0;
    return GetBits(static_cast<DWORD>(y))[x];
}

void CxImage::SetPixelIndex(long x, long y, BYTE i)
{
    if (!IsValid() || m_bpp != 8 || !Contains(x, y))
        return;
    GetBits(static_cast<DWORD>(y))[x] = i;
}

// A COLORREF has red in its lowest byte while RGBQUAD starts with blue: 0x000000FF becomes {0, 0,
// 255, 0}.
RGBQUAD CxImage::RGBtoRGBQUAD(COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

COLORREF CxImage::RGBQUADtoRGB(RGBQUAD c) { return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue); }

void CxImage::DrawLine(int StartX, int EndX, int StartY, int EndY, RGBQUAD color, bool setAlpha)
{
    if (!IsValid())
        return;
    // Wide integers: the differences of two ints may not fit an int.
    long x = StartX;
    long y = StartY;
    const long dx = std::labs(long{EndX} - StartX);
    // Kept negative so that one error term serves both axes. From (0,0) to (3,1), dx is 3, dy is
    // -1 and err starts at 2; the points drawn are (0,0), (1,0), (2,1) and (3,1).
    const long dy = -std::labs(long{EndY} - StartY);
    const long sx = StartX < EndX ? 1 : -1;
    const long sy = StartY < EndY ? 1 : -1;
    long err = dx + dy;
    for (;;) {
        SetPixelColor(x, y, color, setAlpha);
        // Tested after drawing, so both ends are drawn and a line of no length still gives one
        // pixel.
        if (x == EndX && y == EndY)
            break;
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void CxImage::DrawRect(const RECT& rect, COLORREF color) { DrawRect(rect, RGBtoRGBQUAD(color)); }

void CxImage::DrawRect(const RECT& rect, RGBQUAD color)
{
    // The right and bottom edges are themselves drawn, so a rectangle from 0 to 3 covers four
    // pixels each way.
    DrawLine(rect.left, rect.right, rect.top, rect.top, color);
    DrawLine(rect.right, rect.right, rect.top, rect.bottom, color);
    DrawLine(rect.right, rect.left, rect.bottom, rect.bottom, color);
    DrawLine(rect.left, rect.left, rect.bottom, rect.top, color);
}
