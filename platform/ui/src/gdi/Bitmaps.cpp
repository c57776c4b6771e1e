// Bitmaps: memory images behind HBITMAP, device-independent bitmaps in and out, CBitmap.
#include "GdiCore.h"

#include <cstring>

namespace ui::detail {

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
        const auto* b = static_cast<const unsigned char*>(bits);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (b[y * stride + x / 8] & (0x80 >> (x % 8)))
                    obj->image.setPixel(x, y, 0xFFFFFFFF);
    } else if (bits && bitsPerPixel == 32) {
        for (int y = 0; y < height; ++y)
            std::memcpy(obj->image.scanLine(y), static_cast<const char*>(bits) + y * width * 4,
                        static_cast<size_t>(width) * 4);
    }
    return Register(std::move(obj));
}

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

// A device-independent bitmap as an image with its rows top-down.
QImage DibToImage(const void* bits, const BITMAPINFO* info)
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int w = h.biWidth;
    const int hgt = std::abs(h.biHeight);
    if (w <= 0 || hgt <= 0 || !bits)
        return QImage();
    const bool bottomUp = h.biHeight > 0;
    const int bpp = h.biBitCount;
    const int stride = ((w * bpp + 31) / 32) * 4;
    QImage img(w, hgt, QImage::Format_RGB32);
    const int paletteSize = bpp <= 8 ? (h.biClrUsed ? static_cast<int>(h.biClrUsed) : (1 << bpp)) : 0;
    const RGBQUAD* pal = info->bmiColors;
    const auto* src = static_cast<const unsigned char*>(bits);
    for (int row = 0; row < hgt; ++row) {
        const unsigned char* line = src + static_cast<size_t>(row) * stride;
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(bottomUp ? hgt - 1 - row : row));
        for (int x = 0; x < w; ++x) {
            switch (bpp) {
            case 8: {
                const int i = std::min(line[x], static_cast<unsigned char>(std::max(0, paletteSize - 1)));
                out[x] = qRgb(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue);
                break;
            }
            case 1: {
                const int i = (line[x / 8] >> (7 - x % 8)) & 1;
                out[x] = qRgb(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue);
                break;
            }
            case 24: out[x] = qRgb(line[x * 3 + 2], line[x * 3 + 1], line[x * 3]); break;
            case 32: out[x] = qRgb(line[x * 4 + 2], line[x * 4 + 1], line[x * 4]); break;
            default: out[x] = qRgb(0, 0, 0); break;
            }
        }
    }
    return img;
}

} // namespace

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT, DWORD rop)
{
    DcImpl* d = Dc(hdc);
    if (!d || !info)
        return 0;
    QImage img = DibToImage(bits, info);
    if (img.isNull())
        return 0;
    // The source rectangle of a bottom-up DIB counts its rows from the bottom.
    const int top = info->bmiHeader.biHeight > 0 ? img.height() - ySrc - srcHeight : ySrc;
    QImage part = img.copy(QRect(xSrc, top, srcWidth, srcHeight));
    const bool flipX = width < 0;
    const bool flipY = height < 0;
    if (flipX || flipY)
        part = part.mirrored(flipX, flipY);
    const QRect target =
        QRect(QPoint(x + (flipX ? width : 0), y + (flipY ? height : 0)), QSize(std::abs(width), std::abs(height)));
    QPainter::CompositionMode mode;
    QPainter* p = Prepare(d);
    if (!p || !RopMode(rop, mode))
        return 0;
    p->setCompositionMode(mode);
    p->setRenderHint(QPainter::SmoothPixmapTransform, d->stretchMode == HALFTONE);
    p->drawImage(target, part);
    return std::abs(height);
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT, UINT scanLines,
                      const void* bits, const BITMAPINFO* info, UINT usage)
{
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
    const int stride = ((w * bpp + 31) / 32) * 4;
    const QImage& img = o->image;
    UINT done = 0;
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
    DeleteObject();
    return Attach(CreateBitmapFromImage(DrawBitmapArt(*entry)));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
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
