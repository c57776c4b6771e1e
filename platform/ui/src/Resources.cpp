// The installed resource tables, the drawing of bitmaps from their table entries, and cursors.
#include "LayerCore.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "win/ThreadSafety.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace ui {

namespace {

// Guards the list of tables, not the entries in them. Lookups hand out pointers into a table after
// the lock is released, so a table must stay alive as long as its entries are in use.
win::Mutex g_resMutex;
// The vector is allocated on first use and not freed, so lookups still work while static objects
// are being destroyed. The caller must hold the mutex.
std::vector<const ResourceTables*>& Tables() TEVOK_REQUIRES(g_resMutex)
{
    static auto* tables = new std::vector<const ResourceTables*>();
    return *tables;
}

// Atomic because it is set and read without the table lock.
std::atomic<MissingBitmapHandler> g_missingBitmap{nullptr};

// Searches the tables from the newest to the oldest and returns the first entry with this id. If
// tables A and B, installed in that order, both hold id 100, B's entry wins until B is removed.
// The getter picks the array and its count from a table, so one search serves all resource kinds.
template <class T, class Get> const T* Find(UINT id, Get get)
{
    win::LockGuard lock(g_resMutex);
    for (auto it = Tables().rbegin(); it != Tables().rend(); ++it) {
        const auto [items, count] = get(**it);
        for (std::size_t i = 0; i < count; ++i)
            if (items[i].id == id)
                return &items[i];
    }
    return nullptr;
}

} // namespace

// Just the pointer is kept, so the table has to live until it is removed. Installing the same
// table twice lists it twice.
void InstallResources(const ResourceTables* tables)
{
    if (!tables)
        return;
    win::LockGuard lock(g_resMutex);
    Tables().push_back(tables);
}

// Erases every listing of the table, so one call also undoes a double installation. A pointer that
// is not in the list changes nothing.
void RemoveResources(const ResourceTables* tables)
{
    win::LockGuard lock(g_resMutex);
    std::erase(Tables(), tables);
}

const DialogTemplate* FindDialogTemplate(UINT id)
{
    return Find<DialogTemplate>(id, [](const ResourceTables& t) { return std::pair(t.dialogs, t.dialogCount); });
}

const MenuTemplate* FindMenuTemplate(UINT id)
{
    return Find<MenuTemplate>(id, [](const ResourceTables& t) { return std::pair(t.menus, t.menuCount); });
}

const BitmapTemplate* FindBitmapTemplate(UINT id)
{
    const BitmapTemplate* entry =
        Find<BitmapTemplate>(id, [](const ResourceTables& t) { return std::pair(t.bitmaps, t.bitmapCount); });
    // Reported outside the lock, so that the handler may look resources up itself.
    if (!entry)
        if (MissingBitmapHandler handler = g_missingBitmap.load())
            handler(id);
    return entry;
}

// Null switches the reports off. A lookup that has already loaded the old handler may still call
// it after this returns.
void SetMissingBitmapHandler(MissingBitmapHandler handler) { g_missingBitmap.store(handler); }

const CursorTemplate* FindCursorTemplate(UINT id)
{
    return Find<CursorTemplate>(id, [](const ResourceTables& t) { return std::pair(t.cursors, t.cursorCount); });
}

const IconTemplate* FindIconTemplate(UINT id)
{
    return Find<IconTemplate>(id, [](const ResourceTables& t) { return std::pair(t.icons, t.iconCount); });
}

namespace {

// The key colour of the table that holds `entry`; CLR_INVALID for an entry of no installed table.
COLORREF KeyColourOf(const BitmapTemplate& entry)
{
    // The entry may lie outside the array it is compared with. std::less gives a total order for
    // such pointers, which the built-in operator does not promise.
    const std::less<const BitmapTemplate*> before;
    win::LockGuard lock(g_resMutex);
    // The entry is recognised by its address, from the first element up to but not including the
    // end. A copy of an installed entry is therefore not found and has no key colour.
    for (const ResourceTables* t : Tables())
        if (t->bitmaps && !before(&entry, t->bitmaps) && before(&entry, t->bitmaps + t->bitmapCount))
            return t->keyColour;
    return CLR_INVALID;
}

} // namespace

// On a miss the caller's text stays as it was. An entry with a null text counts as found and gives
// an empty string.
bool FindString(UINT id, std::string& text)
{
    const StringTemplate* s =
        Find<StringTemplate>(id, [](const ResourceTables& t) { return std::pair(t.strings, t.stringCount); });
    if (!s)
        return false;
    text = s->text ? s->text : "";
    return true;
}

} // namespace ui

namespace ui::detail {

namespace {

// Draws the symbol to fit r, mostly as filled shapes in the ink colour. The painter's pen and
// brush are left changed, so callers set their own before drawing anything more.
void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& r, const QColor& ink)
{
    // The outline grows with the symbol but stays at least 1.5 wide: a width of 36 gives 3, a
    // width of 12 gives 1.5 instead of 1.
    p.setPen(QPen(ink, std::max(1.5, r.width() / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    const QPointF c = r.center();
    const double w = r.width();
    const double h = r.height();
    auto tri = [&](QPointF a, QPointF b, QPointF d) { p.drawPolygon(QPolygonF({a, b, d})); };
    switch (glyph) {
    case Glyph::ArrowUp: tri({c.x(), r.top()}, {r.left(), r.bottom()}, {r.right(), r.bottom()}); break;
    case Glyph::ArrowDown: tri({c.x(), r.bottom()}, {r.left(), r.top()}, {r.right(), r.top()}); break;
    case Glyph::ArrowLeft: tri({r.left(), c.y()}, {r.right(), r.top()}, {r.right(), r.bottom()}); break;
    case Glyph::ArrowRight:
    case Glyph::Play: tri({r.right(), c.y()}, {r.left(), r.top()}, {r.left(), r.bottom()}); break;
    // The diagonal arrows are right-angled triangles whose right angle sits in the corner they
    // point to.
    case Glyph::ArrowUpRight: tri(r.topRight(), r.topLeft(), r.bottomRight()); break;
    case Glyph::ArrowDownRight: tri(r.bottomRight(), r.topRight(), r.bottomLeft()); break;
    case Glyph::ArrowDownLeft: tri(r.bottomLeft(), r.bottomRight(), r.topLeft()); break;
    case Glyph::ArrowUpLeft: tri(r.topLeft(), r.bottomLeft(), r.topRight()); break;
    case Glyph::Stop: p.drawRect(r.adjusted(w * 0.1, h * 0.1, -w * 0.1, -h * 0.1)); break;
    case Glyph::Pause:
        p.drawRect(QRectF(r.left() + w * 0.15, r.top(), w * 0.25, h));
        p.drawRect(QRectF(r.right() - w * 0.4, r.top(), w * 0.25, h));
        break;
    case Glyph::Plus:
        p.drawRect(QRectF(c.x() - w * 0.1, r.top(), w * 0.2, h));
        p.drawRect(QRectF(r.left(), c.y() - h * 0.1, w, h * 0.2));
        break;
    case Glyph::Minus: p.drawRect(QRectF(r.left(), c.y() - h * 0.1, w, h * 0.2)); break;
    case Glyph::Check:
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF(
            {QPointF(r.left(), c.y()), QPointF(r.left() + w * 0.4, r.bottom()), QPointF(r.right(), r.top())}));
        break;
    case Glyph::Cross:
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        break;
    case Glyph::Dot: p.drawEllipse(c, w * 0.3, h * 0.3); break;
    case Glyph::Folder: {
        QPainterPath path;
        path.moveTo(r.left(), r.top() + h * 0.15);
        path.lineTo(r.left() + w * 0.4, r.top() + h * 0.15);
        path.lineTo(r.left() + w * 0.5, r.top() + h * 0.3);
        path.lineTo(r.right(), r.top() + h * 0.3);
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::Camera:
        p.drawRoundedRect(QRectF(r.left(), r.top() + h * 0.25, w, h * 0.75), w * 0.1, w * 0.1);
        p.drawRect(QRectF(c.x() - w * 0.2, r.top() + h * 0.1, w * 0.4, h * 0.2));
        // The lens is white and goes on last; drawn earlier, the body would cover it.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(c.x(), r.top() + h * 0.62), w * 0.22, w * 0.22);
        break;
    case Glyph::Eye: {
        QPainterPath path;
        path.moveTo(r.left(), c.y());
        // A quadratic curve reaches only half way to its control point. That point is 0.7 h from
        // the middle line, so each lid rises 0.35 h and stays inside the rectangle.
        path.quadTo(c.x(), r.top() - h * 0.2, r.right(), c.y());
        path.quadTo(c.x(), r.bottom() + h * 0.2, r.left(), c.y());
        p.setBrush(Qt::white);
        p.drawPath(path);
        p.setBrush(ink);
        p.drawEllipse(c, w * 0.18, w * 0.18);
        break;
    }
    case Glyph::Clock:
        p.setBrush(Qt::white);
        p.drawEllipse(r);
        p.drawLine(c, QPointF(c.x(), r.top() + h * 0.2));
        p.drawLine(c, QPointF(r.right() - w * 0.25, c.y()));
        break;
    case Glyph::Film:
        p.drawRect(r);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        // The holes start at 0.08, 0.32, 0.56 and 0.80 of the width and are 0.12 wide. The last
        // one ends at 0.92, which leaves the same margin on both sides.
        for (int i = 0; i < 4; ++i) {
            p.drawRect(QRectF(r.left() + w * (0.08 + i * 0.24), r.top() + h * 0.05, w * 0.12, h * 0.12));
            p.drawRect(QRectF(r.left() + w * (0.08 + i * 0.24), r.bottom() - h * 0.17, w * 0.12, h * 0.12));
        }
        break;
    case Glyph::Grid:
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
        break;
    case Glyph::Panel:
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.drawLine(QPointF(r.left(), r.top() + h * 0.2), QPointF(r.right(), r.top() + h * 0.2));
        break;
    // The colours are fixed here, so the entry's ink has no effect on this symbol.
    case Glyph::Scale: {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, Qt::red);
        g.setColorAt(0.5, Qt::green);
        g.setColorAt(1, Qt::blue);
        p.setPen(Qt::NoPen);
        p.fillRect(r, g);
        break;
    }
    case Glyph::Text:
    case Glyph::None: break;
    }
}

// The jog arrows. Each ring is cut into eight sectors of 45 degrees, half-open, so that no pixel
// centre belongs to two of them; the rings are apart. Each arrow is further cut at its picture's
// corner (where the pad places it), which only removes pixels.
struct JogRing {
    // Radii in pixels from the pad's centre; the inner one belongs to the ring, the outer one does
    // not.
    double inner;
    double outer;
};
constexpr JogRing kJogOuterRing{59.0, 97.5};
constexpr JogRing kJogInnerRing{29.0, 58.5};
// Corners by direction, north first and clockwise.
constexpr int kJogOuterCorners[8][2] = {{-36, -97}, {23, -89}, {56, -36},  {23, 24},
                                        {-36, 56},  {-90, 24}, {-97, -36}, {-90, -89}};
// Each pair is the x and y of a picture's top left pixel, counted from the pad's centre with y
// growing downwards. The order must match JogSector, whose result is the index.
constexpr int kJogInnerCorners[8][2] = {{-22, -58}, {13, -53}, {30, -21},  {13, 14},
                                        {-22, 31},  {-54, 14}, {-58, -21}, {-54, -53}};

// The sector number, or -1 for a symbol that is no direction. The corner tables are indexed with
// it, so callers must rule out -1 first.
int JogSector(Glyph direction)
{
    switch (direction) {
    case Glyph::ArrowUp: return 0;
    case Glyph::ArrowUpRight: return 1;
    case Glyph::ArrowRight: return 2;
    case Glyph::ArrowDownRight: return 3;
    case Glyph::ArrowDown: return 4;
    case Glyph::ArrowDownLeft: return 5;
    case Glyph::ArrowLeft: return 6;
    case Glyph::ArrowUpLeft: return 7;
    default: return -1;
    }
}

// Whether pad pixel (x, y) belongs to the sector (before the cut at its corner).
bool InJogSector(const JogRing& ring, int sector, int x, int y)
{
    // Measuring at the pixel's centre keeps the pad symmetrical: pixels -1 and 0 lie at -0.5 and
    // 0.5.
    const double cx = x + 0.5;
    const double cy = y + 0.5;
    const double d = std::hypot(cx, cy);
    if (d < ring.inner || d >= ring.outer)
        return false;
    // Degrees clockwise from north, shifted so that sector 0 starts at 0.
    double a = std::atan2(cx, -cy) * 180.0 / std::numbers::pi + 22.5;
    // The shifted angle runs from -157.5 to 202.5, so negative values are moved up by a full turn.
    // Pixel (-80, 0) has an angle of about -90.4, shifted to -67.9, then 292.1; divided by 45 that
    // is 6.5, so sector 6, the left arrow.
    if (a < 0)
        a += 360.0;
    // Adding 360 to a tiny negative angle can round to exactly 360, which would give a sector 8
    // that does not exist.
    if (a >= 360.0)
        a -= 360.0;
    return static_cast<int>(a / 45.0) == sector;
}

// The pixels of one arrow, with left and top giving its place relative to the pad's centre. At
// takes coordinates within the picture and answers false outside it, so edge tests need no bounds
// checks.
struct JogArt {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<bool> covered; // rows top down
    bool At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && covered[static_cast<size_t>(y) * width + x];
    }
};

// Works in two passes: the first finds how far the sector extends to the right and down from the
// given corner, the second records which pixels of that rectangle belong to it.
JogArt JogArrowPixels(const JogRing& ring, int sector, int left, int top)
{
    JogArt art;
    art.left = left;
    art.top = top;
    // Starting one before the corner makes the size 0 when no pixel is found; the size is then
    // raised to 1 below.
    int right = left - 1;
    int bottom = top - 1;
    // For the outer ring this is 98, so the scan ends at pixel 97. Its centre lies at 97.5,
    // already outside the ring, so no pixel is missed.
    const int reach = static_cast<int>(std::ceil(ring.outer));
    for (int y = top; y < reach; ++y)
        for (int x = left; x < reach; ++x)
            if (InJogSector(ring, sector, x, y)) {
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    // Both ends are included, hence the + 1. The outer north arrow runs from -36 to 36, which
    // makes 73 pixels.
    art.width = std::max(1, right - left + 1);
    art.height = std::max(1, bottom - top + 1);
    art.covered.assign(static_cast<size_t>(art.width) * art.height, false);
    for (int y = 0; y < art.height; ++y)
        for (int x = 0; x < art.width; ++x)
            art.covered[static_cast<size_t>(y) * art.width + x] = InJogSector(ring, sector, left + x, top + y);
    return art;
}

// The direction must have a sector, as DrawBitmapArt checks before calling. The picture's size
// follows from the ring and the corner; the entry's own width and height are not used.
QImage DrawJogArrow(const BitmapTemplate& e, COLORREF key)
{
    const bool outerRing = e.shape == BitmapShape::JogOuter;
    const int sector = JogSector(e.glyph);
    const auto& corner = outerRing ? kJogOuterCorners[sector] : kJogInnerCorners[sector];
    const JogArt art = JogArrowPixels(outerRing ? kJogOuterRing : kJogInnerRing, sector, corner[0], corner[1]);
    // An entry of no installed table has no key colour, so a fixed one is used in its place.
    const QRgb keyRgb = ToQColor(key == CLR_INVALID ? RGB(0xF1, 0xD6, 0xD2) : key).rgb();
    QImage img(art.width, art.height, QImage::Format_RGB32);
    img.fill(keyRgb);
    QColor face = ToQColor(e.face);
    QColor ink = ToQColor(e.ink);
    switch (e.state) {
    case BitmapState::Pressed:
    case BitmapState::Checked: face = face.darker(130); break;
    case BitmapState::Hover: face = face.lighter(115); break;
    case BitmapState::Disabled:
        // Keeps the hue, quarters the saturation and lightens a little, up to the limit:
        // saturation 200 and value 240 become 50 and 255.
        face = QColor::fromHsv(face.hsvHue(), face.hsvSaturation() / 4, std::min(255, face.value() + 20));
        ink = QColor(150, 150, 150);
        break;
    case BitmapState::Normal: break;
    }
    {
        // The block ends the painter before the loop below writes to the image's memory directly.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Shaded from the pad's centre outwards, the arrow head pointing away from it.
        const QPointF centre(-art.left, -art.top);
        QRadialGradient g(centre, outerRing ? kJogOuterRing.outer : kJogInnerRing.outer);
        g.setColorAt(0, face.lighter(125));
        g.setColorAt(1, face.darker(115));
        p.fillRect(img.rect(), g);
        // The head sits in the middle of the ring. For the outer one that is 78.25 from the
        // centre, with the tip at 85.45, the base at 71.05 and 9.6 to each side.
        const double mid =
            (outerRing ? kJogOuterRing.inner + kJogOuterRing.outer : kJogInnerRing.inner + kJogInnerRing.outer) / 2;
        // Angles run clockwise from north and y grows downwards, hence the minus before the
        // cosine. Sector 2 gives the direction (1, 0), to the right, with (0, 1) as its side.
        const double angle = sector * 45.0 * std::numbers::pi / 180.0;
        const QPointF dir(std::sin(angle), -std::cos(angle));
        const QPointF side(-dir.y(), dir.x());
        const double size = outerRing ? 12.0 : 9.0;
        const QPointF tip = centre + dir * (mid + size * 0.6);
        const QPointF base = centre + dir * (mid - size * 0.6);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({tip, base + side * size * 0.8, base - side * size * 0.8}));
    }
    // Outside the sector exactly the key colour; its own edge a shade darker, so that neighbours
    // read apart; inside never the key colour.
    const QRgb edge = face.darker(160).rgb();
    // The shading covered the whole rectangle, so this pass cuts the shape out of it. It has to
    // come last, because smoothing would blend the key colour at the border.
    for (int y = 0; y < art.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < art.width; ++x) {
            if (!art.At(x, y))
                line[x] = keyRgb;
            else if (!art.At(x - 1, y) || !art.At(x + 1, y) || !art.At(x, y - 1) || !art.At(x, y + 1))
                line[x] = edge;
            // Shading or edge may happen to equal the key colour. Changing blue by one step is not
            // visible, but keeps the pixel from being taken for a transparent one.
            if (art.At(x, y) && line[x] == keyRgb)
                line[x] ^= 0x000001;
        }
    }
    return img;
}

} // namespace

// Jog arrows with a direction go to their own drawing. The others are built up in order:
// background, shape, symbol, label, and last the clean-up of the key colour.
QImage DrawBitmapArt(const BitmapTemplate& e)
{
    const COLORREF key = KeyColourOf(e);
    if ((e.shape == BitmapShape::JogOuter || e.shape == BitmapShape::JogInner) && JogSector(e.glyph) >= 0)
        return DrawJogArrow(e, key);
    // Circles and rounded shapes leave corners uncovered, so those get the key colour if the
    // entry's table is installed. Other shapes are filled with the entry's own face colour.
    const bool keyed = (e.shape == BitmapShape::Circle || e.shape == BitmapShape::Rounded) && key != CLR_INVALID;
    const QRgb outside = ToQColor(keyed ? key : e.face).rgb();
    // A size of zero or less becomes one pixel, since an empty image could not be painted on.
    QImage img(std::max(1, e.width), std::max(1, e.height), QImage::Format_RGB32);
    img.fill(outside);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, e.shape != BitmapShape::Rect && e.shape != BitmapShape::Plain);
    QColor face = ToQColor(e.face);
    QColor ink = ToQColor(e.ink);
    switch (e.state) {
    case BitmapState::Pressed: face = face.darker(125); break;
    case BitmapState::Hover: face = face.lighter(115); break;
    case BitmapState::Disabled:
        face = QColor::fromHsv(face.hsvHue(), face.hsvSaturation() / 4, std::min(255, face.value() + 20));
        ink = QColor(150, 150, 150);
        break;
    case BitmapState::Checked: face = face.darker(140); break;
    case BitmapState::Normal: break;
    }
    // The half pixel inset puts the one pixel outline on whole pixels: at a width of 20 the box
    // runs from 0.5 to 19.5 and the line fills columns 0 and 19.
    const QRectF box(0.5, 0.5, img.width() - 1.0, img.height() - 1.0);
    if (e.shape != BitmapShape::Plain) {
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        // Raised shapes run from light to dark. Pressed and checked ones run the other way, which
        // makes them look sunken.
        g.setColorAt(0,
                     e.state == BitmapState::Pressed || e.state == BitmapState::Checked ? face.darker(110)
                                                                                        : face.lighter(120));
        g.setColorAt(1,
                     e.state == BitmapState::Pressed || e.state == BitmapState::Checked ? face.lighter(110)
                                                                                        : face.darker(115));
        p.setBrush(g);
        p.setPen(QPen(face.darker(170), 1));
        if (e.shape == BitmapShape::Circle)
            p.drawEllipse(box);
        else if (e.shape == BitmapShape::Rounded)
            p.drawRoundedRect(box, std::min(box.width(), box.height()) / 5, std::min(box.width(), box.height()) / 5);
        else
            p.drawRect(box);
    }
    // Keyed corners must stay exactly the key colour: no smoothing over the outline's outside.
    const bool hasLabel = e.label && *e.label;
    // A label leaves less room for the symbol: at a height of 32 in a wider picture it is 14.4
    // with a label and 17.6 without.
    const double glyphSize = std::min(img.width(), img.height()) * (hasLabel ? 0.45 : 0.55);
    QRectF glyphRect(0, 0, glyphSize, glyphSize);
    // Beside a label the symbol is centred in the square at the left end, as wide as the picture
    // is high. Glyph::Text counts as no symbol, so the label then has the whole picture.
    if (hasLabel && e.glyph != Glyph::None && e.glyph != Glyph::Text)
        glyphRect.moveCenter(QPointF(img.height() * 0.5, img.height() / 2.0));
    else
        glyphRect.moveCenter(QPointF(img.width() / 2.0, img.height() / 2.0));
    if (e.glyph != Glyph::None && e.glyph != Glyph::Text)
        DrawGlyph(p, e.glyph, glyphRect, ink);
    if (hasLabel) {
        QFont font(MapFaceName("Arial"));
        // A third of the height, held between 9 and 14 pixels: 24 gives 9, 36 gives 12 and 60
        // gives 14.
        font.setPixelSize(std::clamp(img.height() / 3, 9, 14));
        font.setBold(true);
        p.setFont(font);
        p.setPen(ink);
        QRectF textRect(0, 0, img.width(), img.height());
        // The text starts 4 pixels right of the symbol and is centred in what remains.
        if (e.glyph != Glyph::None && e.glyph != Glyph::Text)
            textRect.setLeft(glyphRect.right() + 4);
        p.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(e.label));
    }
    // Painting must be finished before the pixels are changed directly below.
    p.end();
    if (keyed) {
        // Antialiased edges blend towards the key colour; snap the nearly-key pixels back to it.
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = line[x];
                // The three channel differences are added up: 5 + 5 + 5 = 15 is snapped, 10 + 10 +
                // 10 = 30 is kept. The test runs over the whole picture, not just the corners.
                if (std::abs(qRed(c) - qRed(outside)) + std::abs(qGreen(c) - qGreen(outside)) +
                        std::abs(qBlue(c) - qBlue(outside)) <
                    24)
                    line[x] = outside;
            }
        }
    }
    return img;
}

// Icons carry real transparency in their alpha channel, so they need no key colour and no clean-up
// of the edges.
QImage DrawIconArt(const IconTemplate& e)
{
    const int size = std::max(1, e.size);
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new image's pixels are undefined, so the area outside the rounded box has to be cleared
    // first.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor face = ToQColor(e.face);
    const QRectF box(0.5, 0.5, size - 1.0, size - 1.0);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, face.lighter(125));
    g.setColorAt(1, face.darker(115));
    p.setBrush(g);
    p.setPen(QPen(face.darker(170), 1));
    p.drawRoundedRect(box, size / 5.0, size / 5.0);
    QRectF glyphRect(0, 0, size * 0.6, size * 0.6);
    glyphRect.moveCenter(box.center());
    if (e.glyph != Glyph::None && e.glyph != Glyph::Text)
        DrawGlyph(p, e.glyph, glyphRect, ToQColor(e.ink));
    return img;
}

} // namespace ui::detail

// An icon keeps its picture for the process's life, as the platform's shared icons do.
struct HICON__ {
    QImage image;
};

namespace {

// Guards the icon cache. LoadIcon finishes its table lookup before taking this lock, so it does
// not hold both at once.
win::Mutex g_iconMutex;
// Handles are the addresses of the stored objects. The map owns them through pointers and drops
// none, so a handle stays valid as more icons are added.
std::map<UINT, std::unique_ptr<HICON__>>& Icons() TEVOK_REQUIRES(g_iconMutex)
{
    static auto* icons = new std::map<UINT, std::unique_ptr<HICON__>>();
    return *icons;
}

} // namespace

HICON LoadIcon(HINSTANCE, LPCSTR name)
{
    // The name carries a number in place of a pointer and is not read as text.
    const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
    // The table is asked even for an icon already drawn, so the call gives null once no installed
    // table has the id, although the cached picture remains.
    const ui::IconTemplate* entry = ui::FindIconTemplate(id);
    if (!entry)
        return nullptr;
    win::LockGuard lock(g_iconMutex);
    auto& slot = Icons()[id];
    // The first load draws the picture and later loads share it. A newer table with the same id
    // does not replace it.
    if (!slot)
        slot = std::make_unique<HICON__>(HICON__{ui::detail::DrawIconArt(*entry)});
    return slot.get();
}

namespace ui::detail {

// The picture still belongs to the icon; callers just borrow it.
const QImage* IconImage(HICON icon) { return icon ? &icon->image : nullptr; }

} // namespace ui::detail

// Gives the place where the picture from DrawJogArrow belongs, from the same tables that cut it.
// The outer right arrow is sector 2, so left is 56 and top is -36. For another shape or symbol the
// result is false and both values stay unchanged.
bool ui::JogArrowCorner(BitmapShape ring, Glyph direction, int& left, int& top)
{
    const int sector = detail::JogSector(direction);
    if (sector < 0 || (ring != BitmapShape::JogOuter && ring != BitmapShape::JogInner))
        return false;
    const auto& corner =
        ring == BitmapShape::JogOuter ? detail::kJogOuterCorners[sector] : detail::kJogInnerCorners[sector];
    left = corner[0];
    top = corner[1];
    return true;
}

struct HCURSOR__ {
    Qt::CursorShape shape;
};

HCURSOR LoadCursor(HINSTANCE, LPCSTR name)
{
    const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
    // Handles point into this static array, so they stay valid and need no release, and equal
    // shapes give equal handles. The cases below use fixed positions, so the order must not
    // change.
    static HCURSOR__ cursors[] = {
        {Qt::ArrowCursor},     {Qt::IBeamCursor},        {Qt::WaitCursor},    {Qt::CrossCursor},   {Qt::UpArrowCursor},
        {Qt::SizeFDiagCursor}, {Qt::SizeBDiagCursor},    {Qt::SizeHorCursor}, {Qt::SizeVerCursor}, {Qt::SizeAllCursor},
        {Qt::ForbiddenCursor}, {Qt::PointingHandCursor}, {Qt::BusyCursor}};
    // The system ids are tested first, so a table entry with one of these ids is not reached.
    switch (id) {
    case IDC_ARROW: return &cursors[0];
    case IDC_IBEAM: return &cursors[1];
    case IDC_WAIT: return &cursors[2];
    case IDC_CROSS: return &cursors[3];
    case IDC_UPARROW: return &cursors[4];
    case IDC_SIZENWSE: return &cursors[5];
    case IDC_SIZENESW: return &cursors[6];
    case IDC_SIZEWE: return &cursors[7];
    case IDC_SIZENS: return &cursors[8];
    case IDC_SIZEALL: return &cursors[9];
    case IDC_NO: return &cursors[10];
    case IDC_HAND: return &cursors[11];
    case IDC_APPSTARTING: return &cursors[12];
    default: break;
    }
    const ui::CursorTemplate* entry = ui::FindCursorTemplate(id);
    if (!entry)
        return nullptr;
    switch (entry->shape) {
    case ui::CursorShape::Cross: return &cursors[3];
    case ui::CursorShape::Hand: return &cursors[11];
    case ui::CursorShape::Wait: return &cursors[2];
    case ui::CursorShape::IBeam: return &cursors[1];
    case ui::CursorShape::SizeAll: return &cursors[9];
    case ui::CursorShape::SizeWE: return &cursors[7];
    case ui::CursorShape::SizeNS: return &cursors[8];
    case ui::CursorShape::No: return &cursors[10];
    // These two have no shape of their own in the array and share the cross.
    case ui::CursorShape::Magnifier:
    case ui::CursorShape::Pen: return &cursors[3];
    case ui::CursorShape::Arrow: return &cursors[0];
    }
    // Reached when a table holds a value outside the enumeration; the arrow is used then.
    return &cursors[0];
}

// Remembers the new cursor and returns the one before it, so that a caller can put it back later.
// The first call returns null.
HCURSOR SetCursor(HCURSOR cursor)
{
    static HCURSOR current = nullptr;
    HCURSOR previous = std::exchange(current, cursor);
    POINT pt{};
    ::GetCursorPos(&pt);
    // The shape is set on the widget now under the pointer; if there is none, just the remembered
    // value changes. A null cursor hides the pointer there.
    if (QWidget* w = ui::detail::WidgetOf(::WindowFromPoint(pt)))
        w->setCursor(cursor ? QCursor(cursor->shape) : QCursor(Qt::BlankCursor));
    return previous;
}
