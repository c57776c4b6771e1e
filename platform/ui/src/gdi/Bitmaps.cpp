// Bitmaps: memory images behind HBITMAP, device-independent bitmaps in and out, CBitmap.
#include "GdiCore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ui::detail {

// Creates the images behind bitmap handles and converts device-independent bitmaps to and from
// them. Each image made here is held as Format_RGB32, even for a one-bit bitmap, so its rows can
// be handled as QRgb; the mono flag records the difference. StretchDIBits reads the caller's bits
// through DibReader, picks pixels with SampleDib and paints the result on the DC, while GetDIBits
// goes the other way and writes a bitmap's rows into the caller's buffer.
GdiObj* StockBitmap()
{
    static GdiObj* bmp = [] {
        auto obj = std::make_unique<GdiObj>();
        obj->type = GdiType::Bitmap;
        obj->stock = true;
        obj->mono = true;
        obj->image = QImage(1, 1, QImage::Format_RGB32);
        obj->image.fill(Qt::black);
        return reinterpret_cast<GdiObj*>(Register(std::move(obj)));
    }();
    return bmp;
}

QImage* BitmapImage(HBITMAP bitmap)
{
    // The pointer leads into the object, so it must not outlive the bitmap. Handles of other types
    // give null as well.
    GdiObj* o = Obj(bitmap);
    return o && o->type == GdiType::Bitmap ? &o->image : nullptr;
}

HBITMAP CreateBitmapFromImage(const QImage& image)
{
    auto obj = std::make_unique<GdiObj>();
    obj->type = GdiType::Bitmap;
    obj->image = image.convertToFormat(QImage::Format_RGB32);
    return Register(std::move(obj));
}
} // namespace ui::detail

using namespace ui::detail;

// Pixels are taken from bits at depths 1 and 32; with another depth, or with null bits, the bitmap
// stays black.
HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto obj = std::make_unique<GdiObj>();
    obj->type = GdiType::Bitmap;
    obj->mono = bitsPerPixel == 1;
    obj->image = QImage(width, height, QImage::Format_RGB32);
    obj->image.fill(obj->mono ? Qt::black : Qt::black);
    if (bits && bitsPerPixel == 1) {
        // Rows of monochrome bits, each padded to 16 bits.
        const int stride = ((width + 15) / 16) * 2;
        // A row of 17 pixels takes (17 + 15) / 16 * 2 = 4 bytes. The highest bit of a byte is its
        // leftmost pixel, so x = 9 tests byte 1 with mask 0x40.
        const auto* b = static_cast<const unsigned char*>(bits);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (b[y * stride + x / 8] & (0x80 >> (x % 8)))
                    obj->image.setPixel(x, y, 0xFFFFFFFF);
    } else if (bits && bitsPerPixel == 32) {
        // Rows of 32-bit pixels need no padding and run from the top, so row y starts at y * width
        // * 4.
        for (int y = 0; y < height; ++y)
            std::memcpy(obj->image.scanLine(y), static_cast<const char*>(bits) + y * width * 4,
                        static_cast<size_t>(width) * 4);
    }
    return Register(std::move(obj));
}

// The DC plays no part in the result. The fill matters because a new QImage starts with undefined
// pixels.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto obj = std::make_unique<GdiObj>();
    obj->type = GdiType::Bitmap;
    obj->image = QImage(width, height, QImage::Format_RGB32);
    obj->image.fill(Qt::black);
    return Register(std::move(obj));
}

namespace {

// Reads the pixels of a device-independent bitmap by top-down row and column. Pixels outside the
// bitmap read black.
class DibReader {
public:
    // The header is read at once, so info must not be null; bits may be, and IsValid then returns
    // false.
    DibReader(const void* bits, const BITMAPINFO* info) : m_bits(static_cast<const unsigned char*>(bits))
    {
        const BITMAPINFOHEADER& h = info->bmiHeader;
        m_width = h.biWidth;
        m_height = std::abs(h.biHeight);
        // A positive biHeight means that the first row in memory is the bottom one.
        m_bottomUp = h.biHeight > 0;
        m_bpp = h.biBitCount;
        // Rows are padded to 32 bits: 5 pixels of 24 bits make 120 bits, which round up to 4 words
        // or 16 bytes.
        m_stride = static_cast<std::size_t>((m_width * m_bpp + 31) / 32) * 4;
        if (m_bpp <= 8) {
            // A biClrUsed of 0 stands for a full palette, 256 entries at 8 bits. With 10 entries,
            // indexes 10 to 255 get the colour of entry 9, so a pixel byte of whatever value finds
            // a colour in m_lut.
            const int entries = h.biClrUsed ? static_cast<int>(h.biClrUsed) : (1 << m_bpp);
            const int count = 1 << m_bpp;
            for (int i = 0; i < count; ++i) {
                // An index past the palette reads its last entry.
                const RGBQUAD& q = info->bmiColors[std::min(i, std::max(0, entries - 1))];
                m_lut[i] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
            }
        }
    }

    bool IsValid() const { return m_bits && m_width > 0 && m_height > 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool BottomUp() const { return m_bottomUp; }

    // Writes the pixels at columns xs[0..count) of top-down row `row` into out.
    void ReadRow(int row, const int* xs, int count, QRgb* out) const
    {
        if (row < 0 || row >= m_height) {
            std::fill(out, out + count, qRgb(0, 0, 0));
            return;
        }
        // In a bottom-up bitmap of 10 rows, row 0 lies at memory row 9.
        const unsigned char* line = m_bits + static_cast<std::size_t>(m_bottomUp ? m_height - 1 - row : row) * m_stride;
        // The depth is chosen once for the row, and each case hands Read a small function for one
        // pixel. Colours lie in memory as blue, green, red. A depth without a case, such as 4 or
        // 16, gives a black row.
        switch (m_bpp) {
        case 8: Read(xs, count, out, [&](int x) { return m_lut[line[x]]; }); break;
        case 1: Read(xs, count, out, [&](int x) { return m_lut[(line[x / 8] >> (7 - x % 8)) & 1]; }); break;
        case 24:
            Read(xs, count, out, [&](int x) { return qRgb(line[x * 3 + 2], line[x * 3 + 1], line[x * 3]); });
            break;
        case 32:
            Read(xs, count, out, [&](int x) { return qRgb(line[x * 4 + 2], line[x * 4 + 1], line[x * 4]); });
            break;
        default: std::fill(out, out + count, qRgb(0, 0, 0)); break;
        }
    }

private:
    template <typename Pixel> void Read(const int* xs, int count, QRgb* out, Pixel pixel) const
    {
        for (int i = 0; i < count; ++i) {
            const int x = xs[i];
            // The column is tested before pixel is called, because pixel reads memory at x with no
            // test of its own.
            out[i] = x >= 0 && x < m_width ? pixel(x) : qRgb(0, 0, 0);
        }
    }

    const unsigned char* m_bits;
    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    bool m_bottomUp = true;
    std::size_t m_stride = 0;
    QRgb m_lut[256] = {};
};

// Source positions of `count` samples spread over `length` pixels from `first`: the pixel under the
// middle of each sample, as a stretch without smoothing takes it.
std::vector<int> SamplePositions(int first, int length, int count)
{
    std::vector<int> positions(static_cast<std::size_t>(count));
    // Five samples of 10 pixels give 1, 3, 5, 7, 9; four samples of 2 pixels give 0, 0, 1, 1;
    // equal counts give each pixel once. The products are 64-bit so that large sizes don't
    // overflow.
    for (int i = 0; i < count; ++i)
        positions[static_cast<std::size_t>(i)] = first +
            static_cast<int>((2 * static_cast<std::int64_t>(i) + 1) * length / (2 * static_cast<std::int64_t>(count)));
    return positions;
}

// `columns` x `rows` samples of the source rectangle (left, top, srcWidth, srcHeight; top-down rows),
// the source itself when the counts equal its size.
QImage SampleDib(const DibReader& dib, int left, int top, int srcWidth, int srcHeight, int columns, int rows)
{
    QImage img(columns, rows, QImage::Format_RGB32);
    // The columns are worked out once and shared by the rows, since they don't depend on y.
    const std::vector<int> xs = SamplePositions(left, srcWidth, columns);
    const std::vector<int> ys = SamplePositions(top, srcHeight, rows);
    for (int y = 0; y < rows; ++y)
        dib.ReadRow(ys[static_cast<std::size_t>(y)], xs.data(), columns, reinterpret_cast<QRgb*>(img.scanLine(y)));
    return img;
}

} // namespace

// Source rows are counted from the top from here on: in a bottom-up bitmap of 100 rows, ySrc 10
// and srcHeight 20 become top 70. A negative target width or height mirrors the picture.
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT, DWORD rop)
{
    DcImpl* d = Dc(hdc);
    if (!d || !info || width == 0 || height == 0 || srcWidth <= 0 || srcHeight <= 0)
        return 0;
    // This comes after the test of info, which the constructor reads, and before IsValid, which
    // needs the decoded sizes.
    const DibReader dib(bits, info);
    if (!dib.IsValid())
        return 0;
    // The source rectangle of a bottom-up DIB counts its rows from the bottom.
    const int top = dib.BottomUp() ? dib.Height() - ySrc - srcHeight : ySrc;
    const int targetWidth = std::abs(width);
    const int targetHeight = std::abs(height);
    const bool smooth = d->stretchMode == HALFTONE;
    // Without smoothing, a reduced picture is sampled straight from the bitmap at the target's size,
    // so only the pixels shown are converted; otherwise the source rectangle is converted and the
    // painter stretches it.
    const bool sampleHere = !smooth &&
        static_cast<std::int64_t>(targetWidth) * targetHeight <= static_cast<std::int64_t>(srcWidth) * srcHeight;
    QImage part = sampleHere ? SampleDib(dib, xSrc, top, srcWidth, srcHeight, targetWidth, targetHeight)
                             : SampleDib(dib, xSrc, top, srcWidth, srcHeight, srcWidth, srcHeight);
    // A negative size reaches left or up from the given point: x = 100 with width -50 covers
    // columns 50 to 99. The picture is mirrored in advance, so the painter gets a plain rectangle.
    const bool flipX = width < 0;
    const bool flipY = height < 0;
    if (flipX || flipY)
        part = part.mirrored(flipX, flipY);
    const QRect target =
        QRect(QPoint(x + (flipX ? width : 0), y + (flipY ? height : 0)), QSize(targetWidth, targetHeight));
    QPainter::CompositionMode mode;
    QPainter* p = Prepare(d);
    if (!p || !RopMode(rop, mode))
        return 0;
    // The mode is set after Prepare, which would replace it. The hint is set whether on or off,
    // because Prepare leaves the value of an earlier call in place.
    p->setCompositionMode(mode);
    p->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p->drawImage(target, part);
    return targetHeight;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT, UINT scanLines,
                      const void* bits, const BITMAPINFO* info, UINT usage)
{
    // Equal source and target sizes make each sample exactly one source pixel.
    StretchDIBits(hdc, x, y, static_cast<int>(width), static_cast<int>(height), xSrc, ySrc, static_cast<int>(width),
                  static_cast<int>(height), bits, info, usage, SRCCOPY);
    return static_cast<int>(scanLines);
}

int GetDIBits(HDC, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info, UINT)
{
    GdiObj* o = Obj(bitmap);
    if (!o || o->type != GdiType::Bitmap || !info)
        return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    const int w = o->image.width();
    const int hgt = o->image.height();
    // Without a buffer the call only describes the bitmap: a bit depth given by the caller is
    // kept, 0 becomes 32, and biSizeImage is worked out from it.
    if (!bits) {
        h.biWidth = w;
        h.biHeight = hgt;
        h.biPlanes = 1;
        if (h.biBitCount == 0)
            h.biBitCount = 32;
        h.biSizeImage = static_cast<DWORD>(((w * h.biBitCount + 31) / 32) * 4 * hgt);
        return hgt;
    }
    const int bpp = h.biBitCount;
    if (bpp != 24 && bpp != 32)
        return 0;
    const bool bottomUp = h.biHeight > 0;
    // The row length follows the bitmap's own width, not biWidth, so the buffer must be laid out
    // for that width. Three pixels of 24 bits take 12 bytes, of which the last 3 are left
    // unwritten.
    const int stride = ((w * bpp + 31) / 32) * 4;
    const QImage& img = o->image;
    UINT done = 0;
    // Lines count in the caller's row order, from the bottom if biHeight is positive, and line
    // startScan lands at the start of bits. The loop stops at the bitmap's last row, so done can
    // be less than scanLines.
    for (UINT line = startScan; line < startScan + scanLines && static_cast<int>(line) < hgt; ++line, ++done) {
        const int srcRow = bottomUp ? hgt - 1 - static_cast<int>(line) : static_cast<int>(line);
        const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(srcRow));
        auto* out = static_cast<unsigned char*>(bits) + static_cast<size_t>(line - startScan) * stride;
        for (int x = 0; x < w; ++x) {
            unsigned char* px = out + x * (bpp / 8);
            px[0] = static_cast<unsigned char>(qBlue(in[x]));
            px[1] = static_cast<unsigned char>(qGreen(in[x]));
            px[2] = static_cast<unsigned char>(qRed(in[x]));
            if (bpp == 32)
                px[3] = 0;
        }
    }
    return static_cast<int>(done);
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    const ui::BitmapTemplate* entry = ui::FindBitmapTemplate(id);
    if (!entry)
        return FALSE;
    // The old bitmap goes only after the template is found, so an unknown id leaves it in place.
    DeleteObject();
    return Attach(CreateBitmapFromImage(DrawBitmapArt(*entry)));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    // The :: reaches the global function; without it this member would call itself.
    return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

int CBitmap::GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }

CSize CBitmap::GetBitmapDimension() const
{
    BITMAP bm{};
    return GetBitmap(&bm) ? CSize(bm.bmWidth, bm.bmHeight) : CSize();
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return TemporaryFor<CBitmap>(bitmap); }
