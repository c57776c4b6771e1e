// Labels, pictures and frames ("Static").
#include "ControlKit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace ui::detail {

namespace {

// Paints a label, picture, rectangle or frame according to the type bits of the window style, and
// reports clicks when SS_NOTIFY is set. Style, text and image are read afresh through m_hwnd on
// each paint, so the widget keeps no copy that could go stale.
class StaticWidget final : public QWidget {
public:
    StaticWidget(WindowData& data, QWidget* parent) : QWidget(parent), m_hwnd(data.hwnd) { }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        DispatchPaint(this, e, [this] { Paint(); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Qt delivers the release to the pressed widget even when the cursor has left it, so the
        // rect test drops a click dragged off the label.
        if ((StyleOf(m_hwnd) & SS_NOTIFY) && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            NotifyCommand(m_hwnd, STN_CLICKED);
    }
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        if (StyleOf(m_hwnd) & SS_NOTIFY)
            NotifyCommand(m_hwnd, STN_DBLCLK);
    }

private:
    // Rectangles, frames and owner-drawn controls finish inside the switch. Other types go on to
    // the background, then the bitmap or text, and last the sunken edge.
    void Paint()
    {
        WindowData* d = Data(m_hwnd);
        if (!d)
            return;
        const DWORD style = StyleOf(m_hwnd);
        const DWORD type = style & SS_TYPEMASK;
        QPainter p(this);
        switch (type) {
        case SS_BLACKRECT: p.fillRect(rect(), SysColor(COLOR_WINDOWFRAME)); return;
        case SS_GRAYRECT: p.fillRect(rect(), SysColor(COLOR_BTNSHADOW)); return;
        case SS_WHITERECT: p.fillRect(rect(), SysColor(COLOR_BTNHIGHLIGHT)); return;
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME:
            p.setPen(SysColor(type == SS_BLACKFRAME      ? COLOR_WINDOWFRAME
                                  : type == SS_GRAYFRAME ? COLOR_BTNSHADOW
                                                         : COLOR_BTNHIGHLIGHT));
            // A one-pixel pen draws a rectangle one pixel wider and taller than its size, so it is
            // shrunk to keep the right and bottom lines visible.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
            return;
        case SS_ETCHEDFRAME:
            p.setPen(SysColor(COLOR_BTNSHADOW));
            // Two outlines one pixel apart give the groove: at width 100 the shadow spans 0..98
            // and the highlight 1..99. The highlight is drawn second and wins where they cross.
            p.drawRect(rect().adjusted(0, 0, -2, -2));
            p.setPen(SysColor(COLOR_BTNHIGHLIGHT));
            p.drawRect(rect().adjusted(1, 1, -1, -1));
            return;
        case SS_OWNERDRAW: {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_STATIC;
            dis.CtlID = static_cast<UINT>(::GetDlgCtrlID(m_hwnd));
            dis.itemAction = ODA_DRAWENTIRE;
            if (style & WS_DISABLED)
                dis.itemState |= ODS_DISABLED;
            dis.hwndItem = m_hwnd;
            // Wraps the live painter, so the parent draws straight into this paint pass. The DC
            // must be released before p goes out of scope; SendMessage returns only when the
            // parent has finished.
            dis.hDC = CreatePainterDC(&p, m_hwnd);
            dis.rcItem = RECT{0, 0, width(), height()};
            ::SendMessage(::GetParent(m_hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            ReleasePainterDC(dis.hDC);
            return;
        }
        default: break;
        }
        const CtlColors colors = QueryCtlColors(m_hwnd, WM_CTLCOLORSTATIC, &p);
        // A brush from the parent fills the whole control, for bitmaps as well as text. A fully
        // transparent one leaves what lies beneath visible.
        if (colors.brushSet && colors.background.alpha())
            p.fillRect(rect(), colors.background);
        if (type == SS_BITMAP) {
            if (QImage* image = d->image ? BitmapImage(d->image) : nullptr) {
                // An image larger than the control gets a negative offset and is cropped evenly:
                // 140 wide in 100 starts at -20.
                const QPoint at = (style & SS_CENTERIMAGE)
                    ? QPoint((width() - image->width()) / 2, (height() - image->height()) / 2)
                    : QPoint(0, 0);
                p.drawImage(at, *image);
            }
        } else if (type != SS_ICON) {
            int flags = Qt::AlignTop;
            if (type == SS_CENTER)
                flags = Qt::AlignHCenter;
            else if (type == SS_RIGHT)
                flags = Qt::AlignRight;
            else
                flags = Qt::AlignLeft;
            // SS_CENTERIMAGE also centres text vertically.
            flags |= (style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
            // The remaining text types stay unwrapped.
            if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
                flags |= Qt::TextWordWrap;
            // With this bit clear, an ampersand underlines the next character instead of being
            // drawn.
            if (!(style & 0x80))
                flags |= Qt::TextShowMnemonic;
            p.setFont(font());
            QColor text = colors.text;
            if (style & WS_DISABLED)
                text = SysColor(COLOR_GRAYTEXT);
            // Applies only when no brush was given, so it never repeats the fill above; opaque
            // text then gets its background colour across the whole control.
            if (!colors.transparent && !colors.brushSet)
                p.fillRect(rect(), colors.background);
            p.setPen(text);
            p.drawText(rect(), flags, FromUtf8(d->text));
        }
        if (style & SS_SUNKEN) {
            p.setPen(SysColor(COLOR_BTNSHADOW));
            p.drawLine(0, 0, width() - 1, 0);
            p.drawLine(0, 0, 0, height() - 1);
            // Drawn after the shadow lines, so the highlight owns the corners they share.
            p.setPen(SysColor(COLOR_BTNHIGHLIGHT));
            p.drawLine(width() - 1, 0, width() - 1, height() - 1);
            p.drawLine(0, height() - 1, width() - 1, height() - 1);
        }
    }

    HWND m_hwnd;
};

bool StaticMessage(WindowData& d, UINT msg, WPARAM, LPARAM l, LRESULT& r)
{
    if (msg == STM_SETIMAGE) {
        // The previous handle goes back to the caller and is not freed here.
        r = reinterpret_cast<LRESULT>(std::exchange(d.image, reinterpret_cast<HBITMAP>(l)));
        // The control takes the size of its image unless SS_CENTERIMAGE asks for centring in a
        // fixed area. A null handle clears the picture and leaves the size alone.
        if (QImage* image = d.image ? BitmapImage(d.image) : nullptr; image && !(StyleOf(d.hwnd) & SS_CENTERIMAGE))
            d.widget->resize(image->size());
        // Needed even after a resize, since a new image of the same size would not trigger a
        // repaint.
        d.widget->update();
        return true;
    }
    if (msg == STM_GETIMAGE) {
        r = reinterpret_cast<LRESULT>(d.image);
        return true;
    }
    return false;
}

QWidget* Create(WindowData& data, const CREATESTRUCT& cs, QWidget* parentWidget)
{
    auto* s = new StaticWidget(data, parentWidget);
    // Labels without SS_NOTIFY let clicks through to the dialog, as on the platform.
    s->setAttribute(Qt::WA_TransparentForMouseEvents, !(static_cast<DWORD>(cs.style) & SS_NOTIFY));
    return s;
}

void StyleChanged(WindowData& d, DWORD, DWORD newStyle)
{
    // The mouse attribute is a copy of SS_NOTIFY made in Create, so it has to be refreshed when
    // the style changes; otherwise a label given SS_NOTIFY later would still get no clicks.
    d.widget->setAttribute(Qt::WA_TransparentForMouseEvents, !(newStyle & SS_NOTIFY));
}

const ControlRegistration kRegistration{
    {WC_STATIC, Kind::Static, &Create, &StaticMessage, nullptr, &StyleChanged, nullptr}};

} // namespace

} // namespace ui::detail
