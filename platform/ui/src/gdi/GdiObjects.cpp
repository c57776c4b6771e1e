// Pens, brushes, fonts, regions and palettes: the handles, the stock objects and their classes.
#include "GdiCore.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainterPath>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace ui::detail {

namespace {

// The objects behind live handles; never destroyed, as handles may be freed late in the exit.
struct LiveObjects {
    // Covers membership in the set only; the fields of the objects themselves are not guarded by
    // it.
    win::Mutex mutex;
    std::unordered_set<const void*> objects TEVOK_GUARDED_BY(mutex);
};

// Built on the first call, so static initialisers in other units can already create handles
// whatever order they run in.
LiveObjects& Live()
{
    static auto* live = new LiveObjects();
    return *live;
}

} // namespace

// A handle is the address of its GdiObj. The address is looked up as a plain value before it is
// used as an object, so a stale handle is never dereferenced here. The type is not checked:
// callers that need a pen or a region must test it themselves.
GdiObj* Obj(HGDIOBJ h)
{
    if (!h)
        return nullptr;
    LiveObjects& live = Live();
    const win::LockGuard lock(live.mutex);
    return live.objects.count(h) ? reinterpret_cast<GdiObj*>(h) : nullptr;
}

// Takes over ownership: from here on the object belongs to its handle and lives until DeleteObject
// frees it. The set holds plain pointers and frees nothing.
HGDIOBJ Register(std::unique_ptr<GdiObj> obj)
{
    GdiObj* raw = obj.release();
    LiveObjects& live = Live();
    const win::LockGuard lock(live.mutex);
    live.objects.insert(raw);
    return reinterpret_cast<HGDIOBJ>(raw);
}

GdiObj* MakeStock(GdiType type, int style, COLORREF color)
{
    auto obj = std::make_unique<GdiObj>();
    obj->type = type;
    // This flag makes DeleteObject refuse the handle, so shared objects survive callers that
    // delete whatever they were given.
    obj->stock = true;
    obj->style = style;
    obj->color = color;
    obj->width = 1;
    return reinterpret_cast<GdiObj*>(Register(std::move(obj)));
}

// Turns the stored pen into a Qt pen on each call. A missing pen and PS_NULL both draw nothing.
QPen PenOf(const GdiObj* pen)
{
    if (!pen || pen->style == PS_NULL)
        return QPen(Qt::NoPen);
    QPen p(Color(pen->color));
    p.setWidth(std::max(1, pen->width));
    // Widths of 0 and 1 give a cosmetic pen, which stays one device pixel wide however the painter
    // is scaled; a width of 3 grows with the scale.
    p.setCosmetic(pen->width <= 1);
    // Qt's defaults are a square cap, which runs half the pen width past the end point, and a
    // bevel join; both are replaced so that lines stop at their ends and corners stay sharp.
    p.setCapStyle(Qt::FlatCap);
    p.setJoinStyle(Qt::MiterJoin);
    switch (pen->style) {
    case PS_DASH: p.setStyle(Qt::DashLine); break;
    case PS_DOT: p.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: p.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: p.setStyle(Qt::DashDotDotLine); break;
    // PS_SOLID and any style not listed above draw as a solid line.
    default: p.setStyle(Qt::SolidLine); break;
    }
    return p;
}

QBrush BrushOf(const GdiObj* brush)
{
    if (!brush || brush->style == BS_NULL)
        return QBrush(Qt::NoBrush);
    if (brush->style == BS_HATCHED) {
        // The order must follow the hatch numbers 0 to 5, as the stored number is the index. The
        // clamp keeps others inside the table: 9 becomes 5, the diagonal cross.
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(Color(brush->color), hatches[std::clamp(brush->hatch, 0, 5)]);
    }
    return QBrush(Color(brush->color));
}

// Keeps the request beside the font made from it: GetObject hands back the LOGFONT as asked for,
// with its original face name, while drawing uses the QFont with the substituted face.
HFONT MakeFont(const LOGFONT& lf)
{
    auto obj = std::make_unique<GdiObj>();
    obj->type = GdiType::Font;
    obj->lf = lf;
    obj->font = LogFontToQFont(lf);
    return Register(std::move(obj));
}

LOGFONT PointFont(int tenths, const char* face, int dpi)
{
    LOGFONT lf{};
    // 720 is 72 points to the inch times ten, as the size is in tenths: 80 at 96 dpi gives 10.67,
    // rounded to 11 and stored as -11. The minus sign marks it as an em size, which LogFontToQFont
    // takes without scaling.
    lf.lfHeight = -static_cast<LONG>(std::lround(tenths * dpi / 720.0));
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator for
    // a longer name.
    std::strncpy(lf.lfFaceName, face ? face : "", LF_FACESIZE - 1);
    return lf;
}

// A negative count means the text ends at its terminator; otherwise exactly count bytes, not
// characters, are decoded as UTF-8.
QString TextOf(LPCSTR text, int count)
{
    if (!text)
        return QString();
    return count < 0 ? QString::fromUtf8(text) : QString::fromUtf8(text, count);
}

QColor ToQColor(COLORREF color) { return Color(color); }
COLORREF ToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// Matches the whole name without regard to case, so "Arial Narrow" does not fall under "Arial". A
// null or empty name gives the default sans face, and a name outside the table passes through
// unchanged.
QString MapFaceName(const char* face)
{
    struct Map {
        const char* from;
        const char* to;
    };
    static const Map maps[] = {
        {"Arial", "Liberation Sans"},
        {"Arial Narrow", "Liberation Sans Narrow"},
        {"Helvetica", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"MS Shell Dlg", "Liberation Sans"},
        {"MS Shell Dlg 2", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"System", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"MS Serif", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
        {"Tahoma", "DejaVu Sans"},
        {"Verdana", "DejaVu Sans"},
        {"Segoe UI", "DejaVu Sans"},
        {"MS UI Gothic", "DejaVu Sans"},
        {"MS Gothic", "DejaVu Sans"},
        {"MS PGothic", "DejaVu Sans"},
        {"Consolas", "DejaVu Sans Mono"},
        {"Lucida Console", "DejaVu Sans Mono"},
        {"Georgia", "DejaVu Serif"},
    };
    if (!face || !*face)
        return QStringLiteral("Liberation Sans");
    for (const auto& m : maps)
        if (strcasecmp(face, m.from) == 0)
            return QString::fromLatin1(m.to);
    return QString::fromUtf8(face);
}

QFont LogFontToQFont(const LOGFONT& lf)
{
    QFont f(MapFaceName(lf.lfFaceName));
    // Stays in force for a height of zero, which asks for the default size.
    int px = 11;
    if (lf.lfHeight < 0) {
        px = -lf.lfHeight;
    } else if (lf.lfHeight > 0) {
        // A positive height is the cell height (ascent + descent), not the em size.
        QFont probe(f);
        // Measures the cell with the em set to the requested height, then shrinks the em in
        // proportion. For a height of 16 whose probe measures 19, the em is 16 * 16 / 19 = 13.47,
        // so 13 pixels.
        probe.setPixelSize(lf.lfHeight);
        const int cell = QFontMetrics(probe).height();
        px = cell > 0 ? std::max(1, static_cast<int>(std::lround(lf.lfHeight * double(lf.lfHeight) / cell)))
                      : lf.lfHeight;
    }
    f.setPixelSize(std::max(1, px));
    // A weight of zero means no preference and becomes FW_NORMAL; the rest are held to 100 to 900.
    f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight ? lf.lfWeight : FW_NORMAL, 100, 900)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfQuality == 3)
        f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// Made once and shared: 8 points at 96 dpi, so 11 pixels. It is marked as stock after
// registration, so DeleteObject leaves it alone and FontOf can rely on it as a fallback.
HFONT DefaultGuiFont()
{
    static HFONT font = [] {
        HFONT h = MakeFont(PointFont(80, "MS Shell Dlg", 96));
        Obj(h)->stock = true;
        return h;
    }();
    return font;
}

// Anything but a live font handle gives the default GUI font, so callers need no null check.
QFont FontOf(HFONT font)
{
    GdiObj* o = Obj(font);
    return o && o->type == GdiType::Font ? o->font : Obj(DefaultGuiFont())->font;
}

// On FALSE the caller's color is left untouched. A hatched brush reports the color of its lines.
bool BrushColor(HBRUSH brush, QColor& color)
{
    GdiObj* o = Obj(brush);
    if (!o || o->type != GdiType::Brush || o->style == BS_NULL)
        return false;
    color = Color(o->color);
    return true;
}

// Returns a copy. A null or dead handle, or one of another type, counts as an empty region, which
// CombineRgn, PtInRegion and GetRgnBox rely on.
QRegion RegionOf(HRGN rgn)
{
    GdiObj* o = Obj(rgn);
    return o && o->type == GdiType::Region ? o->region : QRegion();
}
} // namespace ui::detail

using namespace ui::detail;

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto obj = std::make_unique<GdiObj>();
    obj->type = GdiType::Brush;
    obj->style = BS_SOLID;
    obj->color = color;
    return Register(std::move(obj));
}

HBRUSH CreateHatchBrush(int style, COLORREF color)
{
    auto obj = std::make_unique<GdiObj>();
    obj->type = GdiType::Brush;
    obj->style = BS_HATCHED;
    // Stored as given; BrushOf limits it when drawing, while GetObject reports the original
    // number.
    obj->hatch = style;
    obj->color = color;
    return Register(std::move(obj));
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    auto obj = std::make_unique<GdiObj>();
    obj->type = GdiType::Pen;
    obj->style = style;
    // Also kept unchanged: PenOf raises 0 to 1 for drawing, but GetObject still returns 0.
    obj->width = width;
    obj->color = color;
    return Register(std::move(obj));
}

HFONT CreateFontIndirect(const LOGFONT* lf) { return lf ? MakeFont(*lf) : nullptr; }

// The right and bottom edges lie outside the region. An empty or inverted rectangle still gives a
// valid handle, to an empty region, so it can serve as the destination of CombineRgn.
HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    auto obj = std::make_unique<GdiObj>();
    obj->type = GdiType::Region;
    if (right > left && bottom > top)
        obj->region = QRegion(left, top, right - left, bottom - top);
    return Register(std::move(obj));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    auto obj = std::make_unique<GdiObj>();
    obj->type = GdiType::Region;
    obj->region = QRegion(left, top, right - left, bottom - top, QRegion::Ellipse);
    return Register(std::move(obj));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(points[i].x, points[i].y);
    auto obj = std::make_unique<GdiObj>();
    obj->type = GdiType::Region;
    // Any mode other than WINDING fills by the odd-even rule. A count of zero leaves the polygon,
    // and so the region, empty.
    obj->region = QRegion(poly, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    return Register(std::move(obj));
}

// Writes into an existing region, so dest must already be a live region handle or the answer is
// ERROR. An operand that is no region takes part as an empty one.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode)
{
    GdiObj* d = Obj(dest);
    if (!d || d->type != GdiType::Region)
        return ERROR;
    // Both operands are copied before the destination is written, so dest may be the same handle
    // as a or b.
    const QRegion ra = RegionOf(a);
    const QRegion rb = RegionOf(b);
    switch (mode) {
    case RGN_AND: d->region = ra & rb; break;
    case RGN_OR: d->region = ra | rb; break;
    case RGN_XOR: d->region = ra ^ rb; break;
    case RGN_DIFF: d->region = ra - rb; break;
    case RGN_COPY: d->region = ra; break;
    // An unknown mode returns before anything is assigned, leaving the destination as it was.
    default: return ERROR;
    }
    if (d->region.isEmpty())
        return NULLREGION;
    // The answer describes the result by its rectangles: one is simple, more are complex. Two
    // separate squares joined by RGN_OR are complex.
    return d->region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL PtInRegion(HRGN rgn, int x, int y) { return RegionOf(rgn).contains(QPoint(x, y)) ? TRUE : FALSE; }

int GetRgnBox(HRGN rgn, RECT* rect)
{
    const QRegion r = RegionOf(rgn);
    // QRect's right and bottom name the last pixel inside, while RECT names the first one outside,
    // hence the added 1: a region from 0 to 10 has right() 9 and reports 10. An empty region
    // reports all zeros.
    const QRect b = r.boundingRect();
    *rect = r.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HGDIOBJ GetStockObject(int index)
{
    // Indexed by the stock number itself. Slots not filled below stay null, so an index without an
    // object returns null, like one out of range.
    static GdiObj* stock[18] = {};
    static std::once_flag once;
    // Threads that arrive together wait here until the table is complete; afterwards it is only
    // read, so no lock is needed.
    std::call_once(once, [] {
        stock[WHITE_BRUSH] = MakeStock(GdiType::Brush, BS_SOLID, RGB(255, 255, 255));
        stock[LTGRAY_BRUSH] = MakeStock(GdiType::Brush, BS_SOLID, RGB(192, 192, 192));
        stock[GRAY_BRUSH] = MakeStock(GdiType::Brush, BS_SOLID, RGB(128, 128, 128));
        stock[DKGRAY_BRUSH] = MakeStock(GdiType::Brush, BS_SOLID, RGB(64, 64, 64));
        stock[BLACK_BRUSH] = MakeStock(GdiType::Brush, BS_SOLID, RGB(0, 0, 0));
        stock[NULL_BRUSH] = MakeStock(GdiType::Brush, BS_NULL, 0);
        stock[WHITE_PEN] = MakeStock(GdiType::Pen, PS_SOLID, RGB(255, 255, 255));
        stock[BLACK_PEN] = MakeStock(GdiType::Pen, PS_SOLID, RGB(0, 0, 0));
        stock[NULL_PEN] = MakeStock(GdiType::Pen, PS_NULL, 0);
    });
    // These three share one font and are answered before the table is consulted, since their slots
    // are not filled.
    if (index == ANSI_VAR_FONT || index == SYSTEM_FONT || index == DEFAULT_GUI_FONT)
        return DefaultGuiFont();
    if (index < 0 || index >= 18)
        return nullptr;
    return reinterpret_cast<HGDIOBJ>(stock[index]);
}

// Keeps one brush for each index and returns the same handle every time, with the color found at
// the first request. Callers do not own it: it is marked as stock, and DeleteObject refuses it.
HBRUSH GetSysColorBrush(int index)
{
    static struct {
        win::Mutex mutex;
        std::unordered_map<int, HBRUSH> brushes TEVOK_GUARDED_BY(mutex);
    } sys;
    // Held while the brush is made, so two threads cannot create one for the same index. Register
    // and Obj take the live-object lock inside it, so code holding that lock must not call in
    // here.
    const win::LockGuard lock(sys.mutex);
    auto& b = sys.brushes[index];
    if (!b) {
        b = CreateSolidBrush(::GetSysColor(index));
        Obj(b)->stock = true;
    }
    return b;
}

// FALSE for a null, dead or stock handle and for a bitmap still selected into a DC; the object
// then remains. A second call on a freed handle fails at the lookup.
BOOL DeleteObject(HGDIOBJ object)
{
    GdiObj* o = Obj(object);
    if (!o || o->stock)
        return FALSE;
    {
        // Held to the erase, so that no DC selects the bitmap between the check and the erase.
        const win::LockGuard selection(g_bitmapSelectionLock);
        if (o->selectedIn)
            return FALSE;
        LiveObjects& live = Live();
        // Lock order: the selection lock first, then the one on live objects. Code that needs both
        // must keep this order or risk a deadlock.
        const win::LockGuard lock(live.mutex);
        live.objects.erase(o);
    }
    // The handle has already left the set, so Obj no longer finds it; the memory can be freed
    // outside both locks.
    delete o;
    return TRUE;
}

// Returns the number of bytes written, or 0 with the buffer untouched when it is too small for the
// object's structure. Regions and palettes have no structure here and give 0.
int GetObject(HGDIOBJ object, int size, void* out)
{
    GdiObj* o = Obj(object);
    if (!o || !out)
        return 0;
    switch (o->type) {
    // Describes the dimensions only, with a null pixel pointer. A color bitmap 100 pixels wide
    // reports 400 bytes a row at 32 bits per pixel.
    case GdiType::Bitmap:
        if (size < static_cast<int>(sizeof(BITMAP)))
            return 0;
        *static_cast<BITMAP*>(out) = BITMAP{0,
                                            o->image.width(),
                                            o->image.height(),
                                            o->image.width() * (o->mono ? 1 : 4),
                                            1,
                                            static_cast<WORD>(o->mono ? 1 : 32),
                                            nullptr};
        return sizeof(BITMAP);
    case GdiType::Font:
        if (size < static_cast<int>(sizeof(LOGFONT)))
            return 0;
        *static_cast<LOGFONT*>(out) = o->lf;
        return sizeof(LOGFONT);
    case GdiType::Pen:
        if (size < static_cast<int>(sizeof(LOGPEN)))
            return 0;
        *static_cast<LOGPEN*>(out) = LOGPEN{static_cast<UINT>(o->style), POINT{o->width, 0}, o->color};
        return sizeof(LOGPEN);
    case GdiType::Brush:
        if (size < static_cast<int>(sizeof(LOGBRUSH)))
            return 0;
        *static_cast<LOGBRUSH*>(out) =
            LOGBRUSH{static_cast<UINT>(o->style), o->color, static_cast<ULONG_PTR>(o->hatch)};
        return sizeof(LOGBRUSH);
    default: return 0;
    }
}

// The wrapper owns its handle. Call Detach first when the handle must outlive it.
CGdiObject::~CGdiObject() { DeleteObject(); }

// Expects an empty wrapper, as a handle already held is overwritten and not deleted. A null
// argument, which a failed creation gives, returns FALSE and changes nothing.
BOOL CGdiObject::Attach(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() { return std::exchange(m_hObject, nullptr); }

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // The member is cleared before the deletion, so a later call or the destructor cannot delete
    // the handle again. It is cleared even when the deletion is refused, as for a stock object.
    return ::DeleteObject(std::exchange(m_hObject, nullptr));
}

int CGdiObject::GetObject(int size, void* out) const { return ::GetObject(m_hObject, size, out); }

// The destructor may still run on the shared handle, because DeleteObject refuses stock objects.
BOOL CGdiObject::CreateStockObject(int index)
{
    m_hObject = ::GetStockObject(index);
    return m_hObject != nullptr;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
// Repeated calls with one handle give the same wrapper, which the caller must not delete; a null
// handle gives null.
CPen* CPen::FromHandle(HPEN pen) { return TemporaryFor<CPen>(pen); }
BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
BOOL CBrush::CreateHatchBrush(int style, COLORREF color) { return Attach(::CreateHatchBrush(style, color)); }
// Makes a brush of its own and does not use the shared one of GetSysColorBrush, so the wrapper can
// delete it in the usual way.
BOOL CBrush::CreateSysColorBrush(int index) { return Attach(::CreateSolidBrush(::GetSysColor(index))); }
CBrush* CBrush::FromHandle(HBRUSH brush) { return TemporaryFor<CBrush>(brush); }
BOOL CFont::CreateFontIndirect(const LOGFONT* lf) { return Attach(::CreateFontIndirect(lf)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, LPCSTR faceName)
{
    // The values are matched by position and must follow the field order of LOGFONT; the face
    // starts zeroed and is copied in below.
    LOGFONT lf{height,    width,   escapement,   orientation,   weight,  italic,         underline,
               strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily, {}};
    std::strncpy(lf.lfFaceName, faceName ? faceName : "", LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

// Without a DC the size is worked out for 96 dpi: 120 tenths, or 12 points, become a height of
// -16.
BOOL CFont::CreatePointFont(int pointSizeTenths, LPCSTR faceName, CDC* dc)
{
    const int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
    const LOGFONT lf = PointFont(pointSizeTenths, faceName, dpi);
    return CreateFontIndirect(&lf);
}

// Here lfHeight holds tenths of a point, and its sign is dropped before the conversion. The work
// is done on a copy, so the caller's structure keeps its value; lf must not be null.
BOOL CFont::CreatePointFontIndirect(const LOGFONT* lf, CDC* dc)
{
    LOGFONT copy = *lf;
    const int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
    copy.lfHeight = -static_cast<LONG>(std::lround(std::abs(lf->lfHeight) * dpi / 720.0));
    return CreateFontIndirect(&copy);
}

int CFont::GetLogFont(LOGFONT* lf) const { return GetObject(sizeof(LOGFONT), lf); }
CFont* CFont::FromHandle(HFONT font) { return TemporaryFor<CFont>(font); }

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    return Attach(::CreatePolygonRgn(points, count, fillMode));
}

// The result goes into this wrapper's own region, which must have been created beforehand, or the
// answer is ERROR. A null operand counts as empty.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode)
{
    return ::CombineRgn(static_cast<HRGN>(m_hObject), a ? static_cast<HRGN>(a->m_hObject) : nullptr,
                        b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
}

int CRgn::OffsetRgn(int dx, int dy)
{
    GdiObj* o = Obj(m_hObject);
    if (!o)
        return ERROR;
    // Moves the region in place, so everyone holding the same handle sees the new position.
    o->region.translate(dx, dy);
    return o->region.isEmpty() ? NULLREGION : SIMPLEREGION;
}

CRgn* CRgn::FromHandle(HRGN rgn) { return TemporaryFor<CRgn>(rgn); }
CPalette* CPalette::FromHandle(HPALETTE palette) { return TemporaryFor<CPalette>(palette); }
