// Device contexts on windows, painters and memory bitmaps; drawing, text and raster operations.
#include "GdiCore.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QPrinter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QApplication>
#include <cmath>
#include <cstring>

namespace ui::detail {

// Draws on windows and memory bitmaps by giving a QPainter the state kept in a DcImpl. Selecting
// pens, brushes and fonts or setting colours, clip and origin only stores them; Prepare loads what
// the painter needs at each drawing call, so a call sets its own modes after Prepare. A memory DC
// owns a painter while a bitmap other than the stock one is selected, a window DC from GetDC
// paints on a scratch image, and CDC wraps such handles. This lock guards selectedIn, which keeps
// a bitmap from being selected into two DCs at once.
win::Mutex g_bitmapSelectionLock;

// R2_NOP falls into the default too; Prepare handles it by taking the pen away.
QPainter::CompositionMode ModeOfRop2(int rop2)
{
    switch (rop2) {
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// Makes the painter draw with the DC's state, in logical coordinates.
QPainter* Prepare(DcImpl* dc)
{
    // Null means there is nothing to draw on. A memory DC that still holds the stock bitmap is
    // such a case, so drawing calls must test the result.
    if (!dc || !dc->painter || !dc->painter->isActive())
        return nullptr;
    QPainter* p = dc->painter;
    // The clip region is in device pixels, so it is set while no transform is in place; after the
    // translation below it would shift by org. Setting or clearing it here also removes a clip
    // left by an earlier call, such as the one in DrawText.
    p->resetTransform();
    if (dc->clip)
        p->setClipRegion(*dc->clip);
    else
        p->setClipping(false);
    p->setTransform(QTransform::fromTranslate(dc->org.x(), dc->org.y()));
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setCompositionMode(ModeOfRop2(dc->rop2));
    p->setPen(PenOf(dc->pen));
    p->setBrush(BrushOf(dc->brush));
    if (dc->font)
        p->setFont(dc->font->font);
    if (dc->rop2 == R2_NOP)
        p->setPen(Qt::NoPen);
    return p;
}

void BeginOnBitmap(DcImpl* dc)
{
    // An image takes one painter at a time, so the old painter goes before a new one begins.
    dc->own.reset();
    dc->painter = nullptr;
    // The stock bitmap gets no painter, because DCs share it and nothing may be drawn on it.
    if (dc->bitmap && dc->bitmap != StockBitmap() && !dc->bitmap->image.isNull()) {
        dc->own = std::make_unique<QPainter>(&dc->bitmap->image);
        dc->painter = dc->own.get();
    }
}

void EndOnBitmap(DcImpl* dc)
{
    if (dc->own) {
        // The painter has to end before the bitmap is released to another DC. dc->painter may
        // point at own, so it is cleared as well.
        dc->own->end();
        dc->own.reset();
    }
    dc->painter = nullptr;
}

bool DestIsMono(const DcImpl* dc) { return dc->memory && dc->bitmap && dc->bitmap->mono; }

// The source rectangle of a DC as an image in device pixels, converted for the destination.
std::optional<QImage> SourceImage(DcImpl* src, const QRect& logical, const DcImpl* dest)
{
    // Pixels can be read from memory DCs only. For other DCs the result is empty, and the copying
    // calls return FALSE.
    if (!src || !src->memory || !src->bitmap)
        return std::nullopt;
    const QRect r = logical.translated(src->org);
    // The copy is a separate image, so a DC can be its own source. Parts of r outside the bitmap
    // come out black.
    QImage img = src->bitmap->image.copy(r).convertToFormat(QImage::Format_RGB32);
    const bool srcMono = src->bitmap->mono;
    const bool destMono = DestIsMono(dest);
    if (srcMono && !destMono) {
        // From mono to colour, white pixels take the destination's background colour and black
        // ones its text colour. With a white background and red text, the black pixels of the
        // source arrive red.
        const QRgb one = Color(dest->bk).rgb();
        const QRgb zero = Color(dest->text).rgb();
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                line[x] = (qRed(line[x]) | qGreen(line[x]) | qBlue(line[x])) ? one : zero;
        }
    } else if (!srcMono && destMono) {
        // From colour to mono, pixels that match the source DC's background colour become white
        // and the rest black, which is how a mask is made. The top byte is masked off because it
        // holds no colour in Format_RGB32.
        const QRgb key = Color(src->bk).rgb() & 0xFFFFFF;
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                line[x] = (line[x] & 0xFFFFFF) == key ? 0xFFFFFFFF : 0xFF000000;
        }
    }
    return img;
}

// Covers operations that read a source. For other codes, the pattern ones among them, mode is left
// unset, so a caller must stop on false.
bool RopMode(DWORD rop, QPainter::CompositionMode& mode)
{
    switch (rop) {
    case SRCCOPY: mode = QPainter::CompositionMode_Source; return true;
    case SRCPAINT: mode = QPainter::RasterOp_SourceOrDestination; return true;
    case SRCAND: mode = QPainter::RasterOp_SourceAndDestination; return true;
    case SRCINVERT: mode = QPainter::RasterOp_SourceXorDestination; return true;
    case SRCERASE: mode = QPainter::RasterOp_SourceAndNotDestination; return true;
    case NOTSRCCOPY: mode = QPainter::RasterOp_NotSource; return true;
    case NOTSRCERASE: mode = QPainter::RasterOp_NotSourceAndNotDestination; return true;
    case MERGEPAINT: mode = QPainter::RasterOp_NotSourceOrDestination; return true;
    default: return false;
    }
}

bool PatternOp(DcImpl* dc, const QRect& rect, DWORD rop)
{
    // False stands for a missing painter as well as for a code that isn't a pattern operation;
    // BitBlt goes on to RopMode in both cases.
    QPainter* p = Prepare(dc);
    if (!p)
        return false;
    p->setPen(Qt::NoPen);
    switch (rop) {
    case BLACKNESS: p->fillRect(rect, Qt::black); return true;
    case WHITENESS: p->fillRect(rect, Qt::white); return true;
    case PATCOPY: p->fillRect(rect, BrushOf(dc->brush)); return true;
    case DSTINVERT:
        // This mode ignores the source colour, so the white of the fill has no effect on the
        // result.
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(rect, Qt::white);
        return true;
    case PATINVERT:
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p->fillRect(rect, BrushOf(dc->brush));
        return true;
    default: return false;
    }
}

HDC CreatePainterDC(QPainter* painter, HWND hwnd)
{
    auto* dc = new DcImpl();
    // The painter stays with the caller: it is not put in own, so deleting the DC doesn't delete
    // it.
    dc->painter = painter;
    dc->hwnd = hwnd;
    dc->pen = Obj(::GetStockObject(BLACK_PEN));
    dc->brush = Obj(::GetStockObject(WHITE_BRUSH));
    HFONT font = DefaultGuiFont();
    // A font set on the window takes the place of the default one, so text measured on its DC
    // matches it.
    if (hwnd)
        if (WindowData* d = Data(hwnd); d && d->font)
            font = d->font;
    dc->font = Obj(font);
    return Hdc(dc);
}

void ReleasePainterDC(HDC hdc) { delete Dc(hdc); }

void SetDcOrigin(HDC hdc, QPoint origin) { Dc(hdc)->org = origin; }

// The painter carries the DC's state as of this call; later changes to the DC reach it with the
// next Prepare.
QPainter* PainterOf(HDC hdc)
{
    DcImpl* dc = Dc(hdc);
    return dc ? Prepare(dc) : nullptr;
}

COLORREF DcTextColor(HDC hdc) { return Dc(hdc)->text; }
COLORREF DcBkColor(HDC hdc) { return Dc(hdc)->bk; }
int DcBkMode(HDC hdc) { return Dc(hdc)->bkMode; }
} // namespace ui::detail

using namespace ui::detail;

HDC CreateCompatibleDC(HDC)
{
    // The new DC holds the stock bitmap and has no painter, so drawing on it fails until another
    // bitmap is selected.
    HDC hdc = CreatePainterDC(nullptr, nullptr);
    Dc(hdc)->memory = true;
    Dc(hdc)->bitmap = StockBitmap();
    return hdc;
}

// The result is the object selected before, for the caller to select back later. Null can mean a
// refusal or that nothing was selected before.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    DcImpl* dc = Dc(hdc);
    GdiObj* o = Obj(object);
    if (!dc || !o)
        return nullptr;
    GdiObj* previous = nullptr;
    switch (o->type) {
    case GdiType::Pen:
        previous = dc->pen;
        dc->pen = o;
        break;
    case GdiType::Brush:
        previous = dc->brush;
        dc->brush = o;
        break;
    case GdiType::Font:
        previous = dc->font;
        dc->font = o;
        break;
    case GdiType::Bitmap: {
        if (!dc->memory)
            return nullptr;
        // Fetched ahead of the lock, so that its creation on first use doesn't run while the lock
        // is held.
        GdiObj* const stock = StockBitmap();
        {
            const win::LockGuard lock(g_bitmapSelectionLock);
            // The refusal comes before the first change, so a DC that can't have the bitmap keeps
            // its old one and its painter.
            if (o->selectedIn && o->selectedIn != dc)
                return nullptr;
            // The painter closes before the mark is cleared, because from then on another DC may
            // open its own painter on that image.
            EndOnBitmap(dc);
            previous = dc->bitmap;
            // The old mark goes before the new one is set. When the same bitmap is selected again,
            // the reverse order would wipe out its mark.
            if (previous)
                previous->selectedIn = nullptr;
            // The stock bitmap carries no mark, since many DCs hold it at the same time.
            if (o != stock)
                o->selectedIn = dc;
        }
        dc->bitmap = o;
        BeginOnBitmap(dc);
        break;
    }
    case GdiType::Region:
        // The region is copied, so the object can be changed or deleted afterwards. The result is
        // a region code, not an object that can be selected back.
        dc->clip = o->region;
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(o->region.isEmpty() ? NULLREGION : SIMPLEREGION));
    default: return nullptr;
    }
    return reinterpret_cast<HGDIOBJ>(previous);
}

// Hands back the old colour so that a caller can restore it. The new one counts for opaque text
// and for copies between mono and colour bitmaps.
COLORREF SetBkColor(HDC hdc, COLORREF color) { return std::exchange(Dc(hdc)->bk, color); }
COLORREF SetTextColor(HDC hdc, COLORREF color) { return std::exchange(Dc(hdc)->text, color); }
int SetBkMode(HDC hdc, int mode) { return std::exchange(Dc(hdc)->bkMode, mode); }

BOOL DeleteDC(HDC hdc)
{
    DcImpl* dc = Dc(hdc);
    if (!dc)
        return FALSE;
    // Same order as in SelectObject: the painter closes, then the bitmap is free for another DC.
    // The bitmap itself is not deleted.
    EndOnBitmap(dc);
    if (dc->bitmap) {
        const win::LockGuard lock(g_bitmapSelectionLock);
        dc->bitmap->selectedIn = nullptr;
    }
    delete dc;
    return TRUE;
}

HDC GetDC(HWND hwnd)
{
    // Widgets draw only while they paint; outside painting a window DC measures and draws aside.
    HDC hdc = CreatePainterDC(nullptr, hwnd);
    DcImpl* dc = Dc(hdc);
    QWidget* w = hwnd ? WidgetOf(hwnd) : nullptr;
    // The size is at least 1 x 1, because a QPainter can't begin on an empty image. ~CPaintDC also
    // looks at scratch to tell this kind of DC from one made for a paint event.
    dc->scratch = std::make_unique<QImage>(std::max(1, w ? w->width() : 1), std::max(1, w ? w->height() : 1),
                                           QImage::Format_RGB32);
    dc->own = std::make_unique<QPainter>(dc->scratch.get());
    dc->painter = dc->own.get();
    return hdc;
}

int ReleaseDC(HWND, HDC hdc)
{
    DcImpl* dc = Dc(hdc);
    if (!dc)
        return 0;
    // The painter must go before the scratch image it draws on.
    dc->own.reset();
    delete dc;
    return 1;
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // The product is formed in double, so it can't overflow an int. The quotient is rounded: 10 *
    // 96 / 72 = 13.33 gives 13, 11 * 96 / 72 = 14.67 gives 15, and halves go away from zero.
    return static_cast<int>(std::llround(static_cast<double>(number) * numerator / denominator));
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop)
{
    DcImpl* d = Dc(dest);
    if (!d)
        return FALSE;
    const QRect target(x, y, width, height);
    // Pattern operations come first because they need no source; src may be null for them.
    if (PatternOp(d, target, rop))
        return TRUE;
    QPainter::CompositionMode mode;
    if (!RopMode(rop, mode))
        return FALSE;
    auto img = SourceImage(Dc(src), QRect(xSrc, ySrc, width, height), d);
    QPainter* p = Prepare(d);
    if (!img || !p)
        return FALSE;
    // Set after Prepare, which loads the mode that belongs to the DC's rop2.
    p->setCompositionMode(mode);
    p->drawImage(QPoint(x, y), *img);
    return TRUE;
}

// Marks a CDC as a mere view of its handle, so that ~CDC leaves the DC alive.
struct CDCAccess {
    static void SetTemporary(CDC& dc) { dc.m_temporary = true; }
};

CDC::CDC() = default;

CDC::~CDC()
{
    if (!m_temporary && m_hDC)
        DeleteDC();
}

CDC* CDC::FromHandle(HDC hdc)
{
    DcImpl* dc = Dc(hdc);
    if (!dc)
        return nullptr;
    // The wrapper is made once and kept in the DC, so repeated calls give the same pointer, and it
    // lives only as long as the DC. It must be marked temporary: it is destroyed together with the
    // DcImpl and would otherwise delete the same DC again.
    if (!dc->shell) {
        dc->shell = std::make_unique<CDC>();
        dc->shell->m_hDC = hdc;
        dc->shell->m_hAttribDC = hdc;
        CDCAccess::SetTemporary(*dc->shell);
    }
    return dc->shell.get();
}

BOOL CDC::Attach(HDC hdc)
{
    // A handle already held is overwritten, not deleted, so it has to be detached or deleted
    // first.
    m_hDC = m_hAttribDC = hdc;
    return hdc != nullptr;
}

HDC CDC::Detach()
{
    m_hAttribDC = nullptr;
    return std::exchange(m_hDC, nullptr);
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    DcImpl* dc = Dc(m_hDC);
    // A print job whose painter is still open is ended first, while the DC it needs still exists.
    if (dc->printer && dc->own)
        EndDoc();
    m_hAttribDC = nullptr;
    // m_hDC is emptied before the delete, so the destructor finds nothing left to delete.
    return ::DeleteDC(std::exchange(m_hDC, nullptr));
}

BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

namespace {

// Null stays null, so a refused selection yields no wrapper.
template <class T> T* Previous(HGDIOBJ previous) { return previous ? T::FromHandle(previous) : nullptr; }

} // namespace

CGdiObject* CDC::SelectObject(CGdiObject* object)
{
    HGDIOBJ previous = ::SelectObject(m_hDC, object ? object->m_hObject : nullptr);
    return previous ? TemporaryFor<CGdiObject>(previous) : nullptr;
}

CPen* CDC::SelectObject(CPen* pen) { return Previous<CPen>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)); }
CBrush* CDC::SelectObject(CBrush* brush)
{
    return Previous<CBrush>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr));
}
CFont* CDC::SelectObject(CFont* font)
{
    return Previous<CFont>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    return Previous<CBitmap>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr));
}
// A region acts as the clip, so the result is a region code instead of the previous object.
int CDC::SelectObject(CRgn* rgn) { return SelectClipRgn(rgn); }
HGDIOBJ CDC::SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }

CGdiObject* CDC::SelectStockObject(int index)
{
    HGDIOBJ previous = ::SelectObject(m_hDC, ::GetStockObject(index));
    return previous ? TemporaryFor<CGdiObject>(previous) : nullptr;
}

CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(reinterpret_cast<HPEN>(Dc(m_hDC)->pen)); }
CBrush* CDC::GetCurrentBrush() const { return CBrush::FromHandle(reinterpret_cast<HBRUSH>(Dc(m_hDC)->brush)); }
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(Dc(m_hDC)->font)); }
CBitmap* CDC::GetCurrentBitmap() const { return CBitmap::FromHandle(reinterpret_cast<HBITMAP>(Dc(m_hDC)->bitmap)); }

int CDC::SaveDC()
{
    DcImpl* dc = Dc(m_hDC);
    // The selected bitmap, the current position and the stretch mode are not part of the saved
    // state and stay as they are on a restore. The result is the level, starting at 1.
    dc->saved.push_back(
        DcState{dc->pen, dc->brush, dc->font, dc->text, dc->bk, dc->bkMode, dc->rop2, dc->align, dc->org, dc->clip});
    return static_cast<int>(dc->saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    DcImpl* dc = Dc(m_hDC);
    const int n = static_cast<int>(dc->saved.size());
    // Negative numbers count back from the newest state: with three saved, -1 gives index 2.
    // Positive ones name a level, so 1 gives index 0. Zero gives -1 and fails.
    const int index = saved < 0 ? n + saved : saved - 1;
    if (index < 0 || index >= n)
        return FALSE;
    // Copied because the resize destroys the entry. States saved after it are dropped too, so
    // restoring level 1 of three leaves none.
    const DcState s = dc->saved[static_cast<size_t>(index)];
    dc->saved.resize(static_cast<size_t>(index));
    dc->pen = s.pen;
    dc->brush = s.brush;
    dc->font = s.font;
    dc->text = s.text;
    dc->bk = s.bk;
    dc->bkMode = s.bkMode;
    dc->rop2 = s.rop2;
    dc->align = s.align;
    dc->org = s.org;
    dc->clip = s.clip;
    return TRUE;
}

COLORREF CDC::SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
COLORREF CDC::GetTextColor() const { return Dc(m_hDC)->text; }
COLORREF CDC::SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
COLORREF CDC::GetBkColor() const { return Dc(m_hDC)->bk; }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
int CDC::GetBkMode() const { return Dc(m_hDC)->bkMode; }
// Only stored here; Prepare turns it into a composition mode at the next drawing call.
int CDC::SetROP2(int mode) { return std::exchange(Dc(m_hDC)->rop2, mode); }
int CDC::GetROP2() const { return Dc(m_hDC)->rop2; }
UINT CDC::SetTextAlign(UINT flags) { return std::exchange(Dc(m_hDC)->align, flags); }
int CDC::SetStretchBltMode(int mode) { return std::exchange(Dc(m_hDC)->stretchMode, mode); }

CPoint CDC::SetViewportOrg(int x, int y)
{
    // org is added to logical coordinates: with (10, 20), logical (5, 5) lands on device pixel
    // (15, 25).
    const QPoint old = std::exchange(Dc(m_hDC)->org, QPoint(x, y));
    return CPoint(old.x(), old.y());
}

CPoint CDC::OffsetViewportOrg(int dx, int dy)
{
    const QPoint old = Dc(m_hDC)->org;
    Dc(m_hDC)->org += QPoint(dx, dy);
    return CPoint(old.x(), old.y());
}

CPoint CDC::GetViewportOrg() const { return CPoint(Dc(m_hDC)->org.x(), Dc(m_hDC)->org.y()); }

int CDC::GetDeviceCaps(int index) const
{
    DcImpl* dc = Dc(m_hDC);
    if (dc && dc->printer) {
        // HORZRES and VERTRES give the part of the page inside the margins, PHYSICALWIDTH and
        // PHYSICALHEIGHT the whole sheet, in pixels at the printer's resolution.
        const QRect page = dc->printer->pageLayout().paintRectPixels(dc->printer->resolution());
        switch (index) {
        case HORZRES: return page.width();
        case VERTRES: return page.height();
        case LOGPIXELSX:
        case LOGPIXELSY: return dc->printer->resolution();
        case PHYSICALWIDTH: return dc->printer->pageLayout().fullRectPixels(dc->printer->resolution()).width();
        case PHYSICALHEIGHT: return dc->printer->pageLayout().fullRectPixels(dc->printer->resolution()).height();
        case BITSPIXEL: return 24;
        default: return 0;
        }
    }
    switch (index) {
    case HORZRES: return ::GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return ::GetSystemMetrics(SM_CYSCREEN);
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    default: return 0;
    }
}

int CDC::SelectClipRgn(CRgn* rgn)
{
    DcImpl* dc = Dc(m_hDC);
    if (!rgn) {
        // No region means no clip at all, which differs from an empty region: that one hides all
        // drawing.
        dc->clip.reset();
        return SIMPLEREGION;
    }
    // The region is taken in device pixels and is not moved by org, unlike the rectangles of
    // IntersectClipRect and ExcludeClipRect.
    dc->clip = RegionOf(static_cast<HRGN>(rgn->m_hObject));
    return dc->clip->isEmpty() ? NULLREGION : SIMPLEREGION;
}

namespace {

QRegion DeviceArea(DcImpl* dc)
{
    // An existing clip comes first, so repeated intersect and exclude calls build on each other.
    // Without one, the drawable surface serves as the start, since a rectangle can only be cut out
    // of a bounded area; the last line is a large stand-by for a DC with no surface.
    if (dc->clip)
        return *dc->clip;
    if (dc->memory && dc->bitmap)
        return QRegion(dc->bitmap->image.rect());
    if (dc->painter && dc->painter->device())
        return QRegion(0, 0, dc->painter->device()->width(), dc->painter->device()->height());
    return QRegion(0, 0, 100000, 100000);
}

} // namespace

int CDC::IntersectClipRect(int l, int t, int r, int b)
{
    DcImpl* dc = Dc(m_hDC);
    // The rectangle is logical and the clip is in device pixels: with org (10, 0), columns 0 to 19
    // clip to 10 to 29.
    dc->clip = DeviceArea(dc) & QRegion(QRect(l, t, r - l, b - t).translated(dc->org));
    return dc->clip->isEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::ExcludeClipRect(int l, int t, int r, int b)
{
    DcImpl* dc = Dc(m_hDC);
    dc->clip = DeviceArea(dc) - QRegion(QRect(l, t, r - l, b - t).translated(dc->org));
    return dc->clip->isEmpty() ? NULLREGION : COMPLEXREGION;
}

int CDC::GetClipBox(LPRECT rect) const
{
    DcImpl* dc = Dc(m_hDC);
    // The box goes back to logical coordinates. QRect's right and bottom are the last pixels
    // inside, hence the + 1 below: a width of 100 from 0 has right() 99 and gives 100.
    const QRect b = DeviceArea(dc).boundingRect().translated(-dc->org);
    *rect = RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return SIMPLEREGION;
}

CPoint CDC::MoveTo(int x, int y)
{
    const QPoint old = std::exchange(Dc(m_hDC)->current, QPoint(x, y));
    return CPoint(old.x(), old.y());
}

BOOL CDC::LineTo(int x, int y)
{
    DcImpl* dc = Dc(m_hDC);
    QPainter* p = Prepare(dc);
    const QPoint from = dc->current;
    // The position moves even if there is no painter, so later lines start where the caller
    // expects.
    dc->current = QPoint(x, y);
    if (!p)
        return FALSE;
    // The platform's lines leave out their last pixel; so does a flat-capped line of the painter.
    if (QPoint(x, y) != from)
        p->drawLine(from, QPoint(x, y));
    return TRUE;
}

BOOL CDC::Polyline(const POINT* points, int count)
{
    if (count < 2)
        return FALSE;
    // Drawing with MoveTo and LineTo also leaves the current position at the last point. The pixel
    // each segment omits is drawn as the first pixel of the next one.
    MoveTo(points[0].x, points[0].y);
    for (int i = 1; i < count; ++i)
        LineTo(points[i].x, points[i].y);
    return TRUE;
}

BOOL CDC::Polygon(const POINT* points, int count)
{
    QPainter* p = Prepare(Dc(m_hDC));
    if (!p || count < 2)
        return FALSE;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(points[i].x, points[i].y);
    // The painter joins the last point to the first, so the caller need not repeat it.
    p->drawPolygon(poly);
    return TRUE;
}

BOOL CDC::Rectangle(int l, int t, int r, int b)
{
    DcImpl* dc = Dc(m_hDC);
    QPainter* p = Prepare(dc);
    if (!p || r <= l || b <= t)
        return FALSE;
    const QBrush brush = BrushOf(dc->brush);
    // The inside is filled first, so the border strips lie on top of it.
    if (brush.style() != Qt::NoBrush)
        p->fillRect(QRect(l, t, r - l, b - t), brush);
    const QPen pen = PenOf(dc->pen);
    if (pen.style() != Qt::NoPen) {
        // A pen of width 0 still draws one pixel. The border is made of filled strips that stay
        // inside r and b: Rectangle(0, 0, 10, 5) with a thin pen has its right strip at x = 9 and
        // its bottom strip at y = 4.
        const int w = std::max(1, pen.width());
        p->setBrush(Qt::NoBrush);
        p->fillRect(QRect(l, t, r - l, w), pen.color());
        p->fillRect(QRect(l, b - w, r - l, w), pen.color());
        p->fillRect(QRect(l, t, w, b - t), pen.color());
        p->fillRect(QRect(r - w, t, w, b - t), pen.color());
    }
    return TRUE;
}

BOOL CDC::RoundRect(int l, int t, int r, int b, int w, int h)
{
    QPainter* p = Prepare(Dc(m_hDC));
    if (!p)
        return FALSE;
    // With a one-pixel pen the painter's outline reaches one pixel beyond the rectangle's size, so
    // the size is cut by one to keep r and b outside. w and h are full corner diameters, while the
    // painter takes radii.
    p->drawRoundedRect(QRect(l, t, r - l - 1, b - t - 1), w / 2.0, h / 2.0);
    return TRUE;
}

BOOL CDC::Ellipse(int l, int t, int r, int b)
{
    QPainter* p = Prepare(Dc(m_hDC));
    if (!p)
        return FALSE;
    // The size is cut by one for the same reason as in RoundRect.
    p->drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
    return TRUE;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color)
{
    QPainter* p = Prepare(Dc(m_hDC));
    if (!p)
        return CLR_INVALID;
    // The pixel is replaced whatever raster mode the DC has.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(QRect(x, y, 1, 1), Color(color));
    return color;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    DcImpl* dc = Dc(m_hDC);
    if (!dc || !dc->memory || !dc->bitmap)
        return CLR_INVALID;
    // Reads the image directly, without a painter, so the origin has to be added by hand and the
    // bounds tested before pixel is called.
    const QPoint d = QPoint(x, y) + dc->org;
    const QImage& img = dc->bitmap->image;
    if (!img.rect().contains(d))
        return CLR_INVALID;
    return ToColorRef(QColor(img.pixel(d)));
}

void CDC::FillRect(LPCRECT rect, CBrush* brush)
{
    QPainter* p = Prepare(Dc(m_hDC));
    if (p && brush)
        p->fillRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                    BrushOf(Obj(brush->m_hObject)));
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color)
{
    FillSolidRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, color);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    DcImpl* dc = Dc(m_hDC);
    QPainter* p = Prepare(dc);
    if (p)
        p->fillRect(QRect(x, y, cx, cy), Color(color));
    // As on the platform, the background colour is left set to the fill colour.
    if (dc)
        dc->bk = color;
}

void CDC::FrameRect(LPCRECT rect, CBrush* brush)
{
    QPainter* p = Prepare(Dc(m_hDC));
    if (!p || !brush)
        return;
    const QBrush b = BrushOf(Obj(brush->m_hObject));
    const QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    p->fillRect(QRect(r.left(), r.top(), r.width(), 1), b);
    // bottom() and right() are the last row and column inside the rectangle, so the frame doesn't
    // go past it.
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), b);
    p->fillRect(QRect(r.left(), r.top(), 1, r.height()), b);
    p->fillRect(QRect(r.right(), r.top(), 1, r.height()), b);
}

void CDC::InvertRect(LPCRECT rect)
{
    QPainter* p = Prepare(Dc(m_hDC));
    if (!p)
        return;
    // Inverting twice brings the old pixels back; the white fill only marks the area.
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    p->fillRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top), Qt::white);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight)
{
    Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    QPainter* p = Prepare(Dc(m_hDC));
    if (!p)
        return;
    // The light strips stop one pixel short, so the top right and bottom left corners belong to
    // bottomRight. In a 10 x 10 rectangle the top strip covers x = 0 to 8 and the right strip all
    // of x = 9.
    p->fillRect(QRect(x, y, cx - 1, 1), Color(topLeft));
    p->fillRect(QRect(x, y, 1, cy - 1), Color(topLeft));
    p->fillRect(QRect(x + cx - 1, y, 1, cy), Color(bottomRight));
    p->fillRect(QRect(x, y + cy - 1, cx, 1), Color(bottomRight));
}

void CDC::DrawFocusRect(LPCRECT rect)
{
    QPainter* p = Prepare(Dc(m_hDC));
    if (!p)
        return;
    // White combined by exclusive or flips the pixels, so drawing the same rectangle a second time
    // removes it.
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white);
    pen.setStyle(Qt::DotLine);
    pen.setCosmetic(true);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // The outline reaches one pixel past the given size, hence the - 1.
    p->drawRect(QRect(rect->left, rect->top, rect->right - rect->left - 1, rect->bottom - rect->top - 1));
}

BOOL CDC::DrawEdge(LPRECT rect, UINT edge, UINT flags)
{
    const COLORREF light = ::GetSysColor(COLOR_3DLIGHT);
    const COLORREF hilite = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    const COLORREF dark = ::GetSysColor(COLOR_3DDKSHADOW);
    CRect r(*rect);
    // Draws one-pixel strips on the sides named in flags, then shrinks r so that the next ring
    // lies inside this one. The br strips come last and win the corners they share with tl strips.
    // r is a copy, so the caller's rectangle stays unchanged.
    auto ring = [&](COLORREF tl, COLORREF br) {
        if (flags & BF_TOP)
            FillSolidRect(r.left, r.top, r.Width(), 1, tl);
        if (flags & BF_LEFT)
            FillSolidRect(r.left, r.top, 1, r.Height(), tl);
        if (flags & BF_BOTTOM)
            FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, br);
        if (flags & BF_RIGHT)
            FillSolidRect(r.right - 1, r.top, 1, r.Height(), br);
        r.DeflateRect(1, 1);
    };
    // With both an outer and an inner style the edge is two pixels wide. If no outer style is
    // given, r has not shrunk and the inner ring lies on the border of the rectangle.
    if (edge & BDR_RAISEDOUTER)
        ring(light, dark);
    else if (edge & BDR_SUNKENOUTER)
        ring(shadow, hilite);
    if (edge & BDR_RAISEDINNER)
        ring(hilite, shadow);
    else if (edge & BDR_SUNKENINNER)
        ring(dark, light);
    return TRUE;
}

BOOL CDC::DrawFrameControl(LPRECT rect, UINT type, UINT state)
{
    DcImpl* dc = Dc(m_hDC);
    QPainter* p = Prepare(dc);
    if (!p || type != DFC_BUTTON)
        return FALSE;
    QStyleOptionButton opt;
    opt.rect = QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    opt.state = QStyle::State_Enabled;
    if (state & DFCS_INACTIVE)
        opt.state &= ~QStyle::State_Enabled;
    if (state & DFCS_PUSHED)
        opt.state |= QStyle::State_Sunken;
    opt.state |= (state & DFCS_CHECKED) ? QStyle::State_On : QStyle::State_Off;
    QStyle* style = QApplication::style();
    // DFCS_BUTTONCHECK is 0 and can't be tested as a bit, so the check box is what remains after
    // the push and radio buttons.
    if (state & DFCS_BUTTONPUSH) {
        style->drawControl(QStyle::CE_PushButtonBevel, &opt, p);
    } else if (state & DFCS_BUTTONRADIO) {
        style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &opt, p);
    } else {
        // A check box square as the platform draws it: sunken white box with a tick.
        const QRect box = opt.rect.adjusted(1, 1, -1, -1);
        p->fillRect(box, (state & DFCS_INACTIVE) ? SysColor(COLOR_BTNFACE) : QColor(Qt::white));
        p->setPen(SysColor(COLOR_BTNSHADOW));
        p->setBrush(Qt::NoBrush);
        p->drawRect(box.adjusted(0, 0, -1, -1));
        if (state & DFCS_CHECKED) {
            // The tick grows with the box: a width of 28 gives a pen of 4, while 13 would give 1
            // and is raised to 2.
            QPen tick(Qt::black, std::max(2, box.width() / 7));
            tick.setCapStyle(Qt::RoundCap);
            p->setRenderHint(QPainter::Antialiasing, true);
            p->setPen(tick);
            // Leaves a fifth of the box free on each side: a box 10 wide has its tick between 2
            // and 8. The line runs from the left middle to the bottom at 40 percent of the width,
            // then to the top right.
            const QRectF b =
                QRectF(box).adjusted(box.width() * 0.2, box.height() * 0.2, -box.width() * 0.2, -box.height() * 0.2);
            p->drawPolyline(QPolygonF({QPointF(b.left(), b.center().y()),
                                       QPointF(b.left() + b.width() * 0.4, b.bottom()), QPointF(b.right(), b.top())}));
        }
    }
    return TRUE;
}

BOOL CDC::FillRgn(CRgn* rgn, CBrush* brush)
{
    QPainter* p = Prepare(Dc(m_hDC));
    if (!p || !rgn || !brush)
        return FALSE;
    const QBrush b = BrushOf(Obj(brush->m_hObject));
    // The rectangles of a region don't overlap, so no pixel is painted twice, which matters in an
    // exclusive-or mode.
    for (const QRect& r : RegionOf(static_cast<HRGN>(rgn->m_hObject)))
        p->fillRect(r, b);
    return TRUE;
}

BOOL CDC::FrameRgn(CRgn* rgn, CBrush* brush, int width, int height)
{
    QPainter* p = Prepare(Dc(m_hDC));
    if (!p || !rgn || !brush)
        return FALSE;
    const QRegion r = RegionOf(static_cast<HRGN>(rgn->m_hObject));
    // A point is inside if it stays in the region when moved by width to either side and by height
    // up or down. For a 10 x 10 region and a frame of 1, that leaves the 8 x 8 middle, and the
    // difference is a ring one pixel wide.
    const QRegion inner =
        r.translated(width, 0) & r.translated(-width, 0) & r.translated(0, height) & r.translated(0, -height);
    const QBrush b = BrushOf(Obj(brush->m_hObject));
    for (const QRect& part : r - inner)
        p->fillRect(part, b);
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, LPCSTR text, int count)
{
    DcImpl* dc = Dc(m_hDC);
    QPainter* p = Prepare(dc);
    if (!p)
        return FALSE;
    const QString s = TextOf(text, count);
    const QFontMetrics fm(p->font());
    const int w = fm.horizontalAdvance(s);
    int left = x;
    // TA_CENTER contains the bit of TA_RIGHT, so it is compared as a whole and tested first. With
    // x = 100 and text 40 wide, centred text starts at 80 and right-aligned text at 60.
    if ((dc->align & TA_CENTER) == TA_CENTER)
        left = x - w / 2;
    else if (dc->align & TA_RIGHT)
        left = x - w;
    int top = y;
    // TA_BASELINE contains the bit of TA_BOTTOM in the same way, so the order of these tests
    // matters too.
    if ((dc->align & TA_BASELINE) == TA_BASELINE)
        top = y - fm.ascent();
    else if (dc->align & TA_BOTTOM)
        top = y - fm.height();
    if (dc->bkMode == OPAQUE)
        p->fillRect(QRect(left, top, w, fm.height()), Color(dc->bk));
    p->setPen(Color(dc->text));
    // The painter places text by its baseline, while top is the upper edge of the line.
    p->drawText(QPoint(left, top + fm.ascent()), s);
    return TRUE;
}

int CDC::DrawText(LPCSTR text, int count, LPRECT rect, UINT format)
{
    DcImpl* dc = Dc(m_hDC);
    if (!dc || !rect)
        return 0;
    QString s = TextOf(text, count);
    // The font comes from the DC, not from the painter, so text can be measured on a DC that has
    // no painter.
    const QFont font = dc->font ? dc->font->font : FontOf(nullptr);
    const QFontMetrics fm(font);
    int flags = 0;
    if (!(format & DT_NOPREFIX))
        flags |= Qt::TextShowMnemonic;
    if (format & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    else if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    if (format & DT_EXPANDTABS)
        flags |= Qt::TextExpandTabs;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    // Vertical centring and bottom alignment count for single lines only; other text starts at the
    // top.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    const QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    // The text is shortened by its visible width, so the prefix marks are removed first. A doubled
    // & is parked as character 1 meanwhile: "A&&B &C" becomes "A&B C".
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        QString shown = s;
        if (!(format & DT_NOPREFIX))
            shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
                .remove(QLatin1Char('&'))
                .replace(QChar(1), QLatin1Char('&'));
        s = fm.elidedText(shown, (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight,
                          std::max(0, r.width()));
        // An & still in the text is now a real character, so it must not be taken for a prefix
        // again.
        flags &= ~Qt::TextShowMnemonic;
    }
    // For measuring, the height is practically unlimited, and the width too unless words are to
    // wrap at the given one.
    const QRect bounds = fm.boundingRect(
        format & DT_CALCRECT ? QRect(r.left(), r.top(), (format & DT_WORDBREAK) ? r.width() : 100000, 100000) : r,
        flags, s);
    // Measuring changes only right and bottom of the rectangle and returns before the painter is
    // needed.
    if (format & DT_CALCRECT) {
        // A single line measures as the text extent does.
        if (format & DT_SINGLELINE) {
            QString shown = s;
            if (!(format & DT_NOPREFIX))
                shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
                    .remove(QLatin1Char('&'))
                    .replace(QChar(1), QLatin1Char('&'));
            rect->right = rect->left + fm.horizontalAdvance(shown);
            rect->bottom = rect->top + fm.height();
            return fm.height();
        }
        rect->right = rect->left + bounds.width();
        rect->bottom = rect->top + bounds.height();
        return bounds.height();
    }
    QPainter* p = Prepare(dc);
    // Without a painter nothing is drawn, but the height is still returned for laying out what
    // follows.
    if (!p)
        return bounds.height();
    // The rectangle narrows a clip the DC has. Without one, Prepare has switched clipping off, so
    // there is nothing to intersect with and the rectangle becomes the clip until the next
    // Prepare.
    if (!(format & DT_NOCLIP))
        p->setClipRect(r, dc->clip ? Qt::IntersectClip : Qt::ReplaceClip);
    // Opaque mode fills only the area of the text, not the whole rectangle.
    if (dc->bkMode == OPAQUE)
        p->fillRect(bounds, Color(dc->bk));
    p->setPen(Color(dc->text));
    p->drawText(r, flags, s);
    return bounds.height();
}

CSize CDC::GetTextExtent(LPCSTR text, int count) const
{
    DcImpl* dc = Dc(m_hDC);
    const QFontMetrics fm(dc && dc->font ? dc->font->font : FontOf(nullptr));
    const QString s = TextOf(text, count);
    // The height is that of one line, whatever the text holds; an empty string has it too, with
    // width 0.
    return CSize(fm.horizontalAdvance(s), fm.height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    DcImpl* dc = Dc(m_hDC);
    if (!dc || !tm)
        return FALSE;
    const QFont font = dc->font ? dc->font->font : FontOf(nullptr);
    // The internal leading is the line height less the font's pixel size, so a height of 16 at
    // size 13 gives 3. This needs fonts sized in pixels, not in points.
    const QFontMetrics fm(font);
    *tm = TEXTMETRIC{fm.height(),  fm.ascent(),           fm.descent(),  fm.height() - font.pixelSize(),
                     fm.leading(), fm.averageCharWidth(), fm.maxWidth(), static_cast<LONG>(font.weight())};
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop)
{
    // src may be null for pattern operations, which BitBlt handles before it looks at a source.
    return ::BitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                     DWORD rop)
{
    DcImpl* d = Dc(m_hDC);
    if (!d || !src)
        return FALSE;
    QPainter::CompositionMode mode;
    if (!RopMode(rop, mode))
        return FALSE;
    // The source is read at its own size, mono conversion included, and the painter scales it
    // while drawing.
    auto img = SourceImage(Dc(src->m_hDC), QRect(xSrc, ySrc, srcWidth, srcHeight), d);
    QPainter* p = Prepare(d);
    if (!img || !p)
        return FALSE;
    p->setCompositionMode(mode);
    // Set both ways, because a hint switched on by an earlier call would otherwise stay on.
    p->setRenderHint(QPainter::SmoothPixmapTransform, d->stretchMode == HALFTONE);
    p->drawImage(QRect(x, y, width, height), *img);
    return TRUE;
}

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop)
{
    return PatternOp(Dc(m_hDC), QRect(x, y, width, height), rop) ? TRUE : FALSE;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon)
{
    const QImage* image = IconImage(icon);
    // Placing the icon goes through Prepare, so the DC's origin and clip apply to it.
    QPainter* p = Prepare(Dc(hdc));
    if (!image || !p)
        return FALSE;
    // The icon's own transparency, whatever the DC's raster mode.
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(QPoint(x, y), *image);
    return TRUE;
}

BOOL CDC::TransparentBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                         COLORREF key)
{
    DcImpl* d = Dc(m_hDC);
    if (!d || !src)
        return FALSE;
    auto img = SourceImage(Dc(src->m_hDC), QRect(xSrc, ySrc, srcWidth, srcHeight), d);
    QPainter* p = Prepare(d);
    if (!img || !p)
        return FALSE;
    // Format_RGB32 can't hold transparency, so the image gets an alpha channel before the key
    // colour is cut out.
    QImage argb = img->convertToFormat(QImage::Format_ARGB32);
    // The comparison ignores the alpha byte. It sees the colours after SourceImage, so for a mono
    // source the key must be one of the destination's text and background colours.
    const QRgb k = Color(key).rgb() & 0xFFFFFF;
    for (int row = 0; row < argb.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(row));
        for (int col = 0; col < argb.width(); ++col)
            if ((line[col] & 0xFFFFFF) == k)
                line[col] = 0;
    }
    // Pixels set to 0 are fully transparent and leave the destination as it was, which needs this
    // mode instead of the DC's own.
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(QRect(x, y, width, height), argb);
    return TRUE;
}

// Code that draws through this pointer starts with the DC's state; calling another drawing method
// of the DC resets much of it.
void* CDC::PainterHandle() const { return PainterOf(m_hDC); }

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    m_ps.hdc = BeginPaintDC(m_hWnd, &m_ps.rcPaint);
    m_ps.fErase = FALSE;
    if (!m_ps.hdc) {
        // Outside a paint event (a direct WM_PAINT): draw aside, as a window DC does.
        m_ps.hdc = ::GetDC(m_hWnd);
        ::GetClientRect(m_hWnd, &m_ps.rcPaint);
        // Not marked as temporary here, because this DC was made for the object and the destructor
        // releases it.
        Attach(m_ps.hdc);
        return;
    }
    Attach(m_ps.hdc);
    // The DC belongs to the paint event and is finished by EndPaintDC, so ~CDC must not delete it.
    CDCAccess::SetTemporary(*this);
}

CPaintDC::~CPaintDC()
{
    // Detached first, so that ~CDC, which runs after this body, finds no handle and doesn't free
    // the DC a second time.
    HDC hdc = Detach();
    if (!hdc)
        return;
    DcImpl* dc = Dc(hdc);
    // Only DCs from GetDC have a scratch image, so it tells which of the two constructor paths was
    // taken and which call must end the DC.
    if (dc->scratch)
        ::ReleaseDC(m_hWnd, hdc);
    else
        EndPaintDC(m_hWnd, hdc);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }

CClientDC::~CClientDC()
{
    // Detach empties the handle before the release, so ~CDC has nothing left to delete.
    if (HDC hdc = Detach())
        ::ReleaseDC(m_hWnd, hdc);
}
