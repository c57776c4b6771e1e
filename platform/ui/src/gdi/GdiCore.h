// Private core of the GDI part of the layer: the objects behind the pen, brush, font, bitmap and
// region handles, the device context behind HDC, and the helpers the GDI units share.
#pragma once

#include "LayerCore.h"
#include "win/ThreadSafety.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QPrinter;

namespace ui::detail {

enum class GdiType { Pen, Brush, Font, Bitmap, Region, Palette };

struct DcImpl;

// Guards which memory DC each bitmap is selected into. Threads draw on memory DCs of their own, but
// the bitmap a new DC starts with is one object that every thread's DCs select and release.
extern win::Mutex g_bitmapSelectionLock;

struct GdiObj {
    GdiType type = GdiType::Pen;
    bool stock = false;
    int style = 0;
    int width = 0;
    COLORREF color = 0;
    int hatch = 0;
    LOGFONT lf{};
    QFont font;
    QImage image;
    bool mono = false;
    QRegion region;
    DcImpl* selectedIn TEVOK_GUARDED_BY(g_bitmapSelectionLock) = nullptr;
};

struct DcState {
    GdiObj* pen;
    GdiObj* brush;
    GdiObj* font;
    COLORREF text;
    COLORREF bk;
    int bkMode;
    int rop2;
    UINT align;
    QPoint org;
    std::optional<QRegion> clip;
};

struct DcImpl {
    QPainter* painter = nullptr;
    std::unique_ptr<QPainter> own;
    HWND hwnd = nullptr;
    bool memory = false;
    GdiObj* bitmap = nullptr;
    GdiObj* pen = nullptr;
    GdiObj* brush = nullptr;
    GdiObj* font = nullptr;
    COLORREF text = RGB(0, 0, 0);
    COLORREF bk = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    UINT align = 0;
    int stretchMode = COLORONCOLOR;
    QPoint org;
    std::optional<QRegion> clip;
    QPoint current;
    std::vector<DcState> saved;
    std::unique_ptr<QPrinter> printer;
    int pages = 0;
    std::unique_ptr<CDC> shell;
    std::unique_ptr<QImage> scratch; // client DCs outside painting draw here
};

// The object of a live handle; null for a stale or foreign one.
GdiObj* Obj(HGDIOBJ h);
HGDIOBJ Register(std::unique_ptr<GdiObj> obj);
inline DcImpl* Dc(HDC hdc) { return reinterpret_cast<DcImpl*>(hdc); }
inline HDC Hdc(DcImpl* dc) { return reinterpret_cast<HDC>(dc); }
GdiObj* MakeStock(GdiType type, int style, COLORREF color);
GdiObj* StockBitmap();

inline QColor Color(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
QPen PenOf(const GdiObj* pen);
QBrush BrushOf(const GdiObj* brush);
HFONT MakeFont(const LOGFONT& lf);
LOGFONT PointFont(int tenths, const char* face, int dpi);
QString TextOf(LPCSTR text, int count);

QPainter::CompositionMode ModeOfRop2(int rop2);
// Makes the painter draw with the DC's state, in logical coordinates.
QPainter* Prepare(DcImpl* dc);
void BeginOnBitmap(DcImpl* dc);
void EndOnBitmap(DcImpl* dc);
bool DestIsMono(const DcImpl* dc);
// The source rectangle of a DC as an image in device pixels, converted for the destination.
std::optional<QImage> SourceImage(DcImpl* src, const QRect& logical, const DcImpl* dest);
bool RopMode(DWORD rop, QPainter::CompositionMode& mode);
bool PatternOp(DcImpl* dc, const QRect& rect, DWORD rop);

// Wrappers for handles made elsewhere; they live as long as the process (handles are few).
template <class T> T* TemporaryFor(HGDIOBJ h)
{
    if (!h)
        return nullptr;
    static struct {
        win::Mutex mutex;
        std::unordered_map<HGDIOBJ, std::unique_ptr<T>> wrappers TEVOK_GUARDED_BY(mutex);
    } made;
    const win::LockGuard lock(made.mutex);
    auto& slot = made.wrappers[h];
    if (!slot) {
        slot = std::make_unique<T>();
        slot->m_hObject = h;
    }
    return slot.get();
}

} // namespace ui::detail
