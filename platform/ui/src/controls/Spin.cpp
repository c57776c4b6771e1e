// Up-down controls ("msctls_updown32") and their buddies.
#include "ControlKit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>

namespace ui::detail {

namespace {

// Draws two arrow buttons and turns a press on either into a step of the position. The range,
// position and buddy live in WindowData, shared with SpinMessage, so the widget looks them up
// through m_hwnd on each step.
class SpinWidget final : public QWidget {
public:
    SpinWidget(WindowData& data, QWidget* parent) : QWidget(parent), m_hwnd(data.hwnd) { }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        DispatchPaint(this, e, [this] { Paint(); });
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const bool horz = (StyleOf(m_hwnd) & UDS_HORZ) != 0;
        // In a horizontal control the right half counts as up, in a vertical one the top half. At
        // height 20, y = 9 steps up and y = 10 steps down.
        const bool up = horz ? e->position().x() >= width() / 2.0 : e->position().y() < height() / 2.0;
        Step(up ? 1 : -1);
    }

private:
    // Offers the step to the parent first, then applies it, updates the buddy's text and sends the
    // scroll messages.
    void Step(int direction)
    {
        WindowData* d = Data(m_hwnd);
        if (!d)
            return;
        // "Up" moves towards the upper end of the range, whichever way round the range is.
        const int delta = d->spinHigh >= d->spinLow ? direction : -direction;
        NMUPDOWN nm{};
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = d->spinPos;
        nm.iDelta = delta;
        // A nonzero answer cancels the step. The parent may also rewrite nm.iDelta, which is why
        // the code below adds that field and not delta.
        if (NotifyParent(m_hwnd, nm.hdr))
            return;
        // Looked up again because the parent's handler may have destroyed the control.
        d = Data(m_hwnd);
        if (!d)
            return;
        // The ends may be stored in reverse, and std::clamp needs them in order. With low 100 and
        // high 0, up turns 50 into 49 and stops at 0.
        const int lo = std::min(d->spinLow, d->spinHigh);
        const int hi = std::max(d->spinLow, d->spinHigh);
        d->spinPos = std::clamp(d->spinPos + nm.iDelta, lo, hi);
        if (d->buddy && (StyleOf(m_hwnd) & UDS_SETBUDDYINT))
            ::SetWindowText(d->buddy, std::to_string(d->spinPos).c_str());
        const bool vert = !(StyleOf(m_hwnd) & UDS_HORZ);
        SendScroll(m_hwnd, vert, SB_THUMBPOSITION, d->spinPos);
        SendScroll(m_hwnd, vert, SB_ENDSCROLL, d->spinPos);
    }
    void Paint()
    {
        QPainter p(this);
        const bool horz = (StyleOf(m_hwnd) & UDS_HORZ) != 0;
        const QRect a = horz ? QRect(0, 0, width() / 2, height()) : QRect(0, 0, width(), height() / 2);
        // The second button takes the odd pixel: width 17 splits into 8 and 9, leaving no gap.
        const QRect b = horz ? QRect(width() / 2, 0, width() - width() / 2, height())
                             : QRect(0, height() / 2, width(), height() - height() / 2);
        for (int i = 0; i < 2; ++i) {
            QStyleOptionButton opt;
            opt.initFrom(this);
            opt.rect = i == 0 ? a : b;
            opt.state |= QStyle::State_Raised;
            style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
            QStyleOption arrow;
            arrow.initFrom(this);
            arrow.rect = opt.rect.adjusted(2, 2, -2, -2);
            // The first button is left or up and the second right or down, which must match the
            // halves tested in mousePressEvent.
            const QStyle::PrimitiveElement pe = horz
                ? (i == 0 ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowRight)
                : (i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown);
            style()->drawPrimitive(pe, &arrow, &p, this);
        }
    }

    HWND m_hwnd;
};

bool SpinMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    switch (msg) {
    case UDM_SETRANGE:
        // The low word is the upper end and the high word the lower one, the reverse of the w, l
        // order in UDM_SETRANGE32. The stored position is not clamped here, only at the next set
        // or step.
        d.spinHigh = static_cast<short>(LOWORD(l));
        d.spinLow = static_cast<short>(HIWORD(l));
        r = 0;
        return true;
    case UDM_GETRANGE:
        r = static_cast<LRESULT>(MAKELONG(static_cast<WORD>(d.spinHigh), static_cast<WORD>(d.spinLow)));
        return true;
    case UDM_SETRANGE32:
        d.spinLow = static_cast<int>(w);
        d.spinHigh = static_cast<int>(l);
        r = 0;
        return true;
    case UDM_GETRANGE32:
        // Either pointer may be null when the caller wants just one end.
        if (w)
            *reinterpret_cast<int*>(w) = d.spinLow;
        if (l)
            *reinterpret_cast<int*>(l) = d.spinHigh;
        r = 0;
        return true;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        r = d.spinPos;
        // UDM_SETPOS carries a signed 16-bit position in the low word, while UDM_SETPOS32 uses l
        // as a full int.
        const int pos = msg == UDM_SETPOS ? static_cast<short>(LOWORD(l)) : static_cast<int>(l);
        d.spinPos = std::clamp(pos, std::min(d.spinLow, d.spinHigh), std::max(d.spinLow, d.spinHigh));
        if (d.buddy && (Style(d) & UDS_SETBUDDYINT))
            ::SetWindowText(d.buddy, std::to_string(d.spinPos).c_str());
        return true;
    }
    // Returns only the low 16 bits, so -1 reads as 0xFFFF; UDM_GETPOS32 gives the full value.
    case UDM_GETPOS: r = static_cast<LRESULT>(MAKELONG(static_cast<WORD>(d.spinPos), 0)); return true;
    case UDM_GETPOS32: r = d.spinPos; return true;
    // Returns the previous buddy. The new one is neither moved nor given the current number until
    // the next set or step.
    case UDM_SETBUDDY: r = reinterpret_cast<LRESULT>(std::exchange(d.buddy, reinterpret_cast<HWND>(w))); return true;
    case UDM_GETBUDDY: r = reinterpret_cast<LRESULT>(d.buddy); return true;
    default: return false;
    }
}

QWidget* Create(WindowData& data, const CREATESTRUCT&, QWidget* parentWidget)
{
    auto* s = new SpinWidget(data, parentWidget);
    // The initial range is reversed, so until a range is set the up button lowers the position.
    data.spinLow = 100;
    data.spinHigh = 0;
    return s;
}

// The automatic buddy is the control made just before the spin.
void AfterCreate(WindowData& data)
{
    const DWORD style = StyleOf(data.hwnd);
    if (!(style & UDS_AUTOBUDDY) || !data.parent)
        return;
    WindowData* p = Data(data.parent);
    if (!p || p->children.size() < 2)
        return;
    // Counts on this control already being the last child, which puts its predecessor at size - 2
    // and explains the check for at least two children.
    data.buddy = p->children[p->children.size() - 2];
    QWidget* buddy = WidgetOf(data.buddy);
    if (!(style & UDS_ALIGNRIGHT) || !buddy || !data.widget)
        return;
    const QRect g = buddy->geometry();
    const int w = std::max(1, data.widget->width());
    // The spin is carved out of the buddy's right edge, using the geometry saved before the
    // resize. A buddy at x = 10 and 100 wide with a 16-wide spin shrinks to 84 (10..93), and the
    // spin covers 94..109.
    buddy->resize(std::max(1, g.width() - w), g.height());
    data.widget->setGeometry(g.right() + 1 - w, g.top(), w, g.height());
}

// AfterCreate is a hook apart from Create because it needs the control's entry in the parent's
// child list.
const ControlRegistration kRegistration{
    {UPDOWN_CLASS, Kind::Spin, &Create, &SpinMessage, nullptr, nullptr, &AfterCreate}};

} // namespace

} // namespace ui::detail
