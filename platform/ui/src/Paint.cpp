// Painting: each paint event of a window's widget is sent through its window procedure as
// WM_PAINT. The painter opens lazily, so a native widget paints itself when no handler draws.
#include "LayerCore.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>

namespace ui::detail {

namespace {

struct PaintContext {
    HWND hwnd = nullptr;
    QWidget* widget = nullptr;
    QPaintEvent* event = nullptr;
    std::function<void()> nativePaint;
    std::unique_ptr<QPainter> painter;
    HDC hdc = nullptr;
    bool nativeDone = false;
};

std::vector<PaintContext*> g_paints;

PaintContext* ContextFor(HWND hwnd)
{
    for (auto it = g_paints.rbegin(); it != g_paints.rend(); ++it)
        if ((*it)->hwnd == hwnd)
            return *it;
    return nullptr;
}

HDC ContextDC(PaintContext& ctx)
{
    if (!ctx.painter) {
        ctx.painter = std::make_unique<QPainter>(ctx.widget);
        ctx.painter->setFont(ctx.widget->font());
    }
    if (!ctx.hdc)
        ctx.hdc = CreatePainterDC(ctx.painter.get(), ctx.hwnd);
    return ctx.hdc;
}

void CloseContextPainter(PaintContext& ctx)
{
    if (ctx.hdc) {
        ReleasePainterDC(ctx.hdc);
        ctx.hdc = nullptr;
    }
    if (ctx.painter) {
        ctx.painter->end();
        ctx.painter.reset();
    }
}

} // namespace

void DispatchPaint(QWidget* widget, QPaintEvent* event, const std::function<void()>& nativePaint)
{
    const HWND hwnd = HwndOf(widget);
    if (!hwnd || !Data(hwnd)) {
        if (nativePaint)
            nativePaint();
        return;
    }
    if (WindowData* d = Data(hwnd))
        d->paintQueued = false;
    PaintContext ctx;
    ctx.hwnd = hwnd;
    ctx.widget = widget;
    ctx.event = event;
    ctx.nativePaint = nativePaint;
    g_paints.push_back(&ctx);
    if (!nativePaint) {
        // Custom windows erase first, with the same painter their WM_PAINT handler then uses.
        ::SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ContextDC(ctx)), 0);
    }
    ::SendMessage(hwnd, WM_PAINT, 0, 0);
    g_paints.pop_back();
    CloseContextPainter(ctx);
}

HDC BeginPaintDC(HWND hwnd, RECT* paintRect)
{
    PaintContext* ctx = ContextFor(hwnd);
    if (!ctx)
        return nullptr;
    if (paintRect) {
        const QRect r = ctx->event ? ctx->event->rect() : ctx->widget->rect();
        *paintRect = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    }
    return ContextDC(*ctx);
}

void EndPaintDC(HWND hwnd, HDC)
{
    if (PaintContext* ctx = ContextFor(hwnd))
        CloseContextPainter(*ctx);
}

// The default WM_PAINT: native widgets paint themselves, the layer's own widgets through their
// callback, custom windows not at all.
bool DefaultPaint(HWND hwnd)
{
    PaintContext* ctx = ContextFor(hwnd);
    if (!ctx || !ctx->nativePaint || ctx->nativeDone)
        return false;
    ctx->nativeDone = true;
    CloseContextPainter(*ctx);
    ctx->nativePaint();
    return true;
}

void RequestPaint(HWND hwnd, const QRect* rect)
{
    WindowData* d = Data(hwnd);
    if (!d || !d->widget)
        return;
    QWidget* w = d->widget.data();
    const QRect r = rect ? *rect : w->rect();
    w->update(r);
    // Lists and multi-line edits draw their content on an inner viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        area->viewport()->update(r.translated(-area->viewport()->pos()));
    if (!d->paintQueued && w->isVisible()) {
        d->paintQueued = true;
        ::PostMessage(hwnd, WM_PAINT, 0, 0);
    }
}

bool PaintFromQueue(HWND hwnd)
{
    if (ContextFor(hwnd))
        return false;
    WindowData* d = Data(hwnd);
    if (!d)
        return true;
    d->paintQueued = false;
    if (QWidget* w = d->widget.data(); w && w->isVisible()) {
        // The toolkit keeps the update request of the whole top-level window; serve it now.
        QCoreApplication::sendPostedEvents(w->window(), QEvent::UpdateRequest);
    }
    return true;
}

CtlColors QueryCtlColors(HWND hwnd, UINT ctlColorMessage, QPainter* painter)
{
    CtlColors colors;
    const HWND parent = ::GetParent(hwnd);
    if (!parent)
        return colors;
    const HDC hdc = CreatePainterDC(painter, hwnd);
    const auto brush = reinterpret_cast<HBRUSH>(
        ::SendMessage(parent, ctlColorMessage, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
    QColor color;
    if (brush && BrushColor(brush, color)) {
        colors.brushSet = true;
        colors.background = color;
    } else if (brush) {
        colors.brushSet = true; // a hollow brush: nothing behind the text
        colors.background = QColor(Qt::transparent);
    }
    colors.text = ToQColor(DcTextColor(hdc));
    colors.transparent = DcBkMode(hdc) == TRANSPARENT;
    if (!colors.brushSet)
        colors.background = ToQColor(DcBkColor(hdc));
    ReleasePainterDC(hdc);
    return colors;
}

} // namespace ui::detail
