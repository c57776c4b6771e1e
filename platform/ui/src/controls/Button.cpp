// Push buttons, check boxes, radio buttons and group boxes ("Button").
#include "ControlKit.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace ui::detail {

namespace {

UINT ButtonType(const WindowData& d) { return Style(d) & BS_TYPEMASK; }

// Covers the types that carry a check mark, automatic or not. Painting and BM_GETCHECK both branch
// on it, so a type left out here would be drawn as a push button and report 0.
bool IsCheckType(UINT type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
        type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsRadio(UINT type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// Unchecks the other automatic radio buttons of the same group.
void UncheckGroupSiblings(HWND hwnd)
{
    const HWND parent = ::GetParent(hwnd);
    WindowData* p = Data(parent);
    if (!p)
        return;
    auto& sib = p->children;
    auto self = std::find(sib.begin(), sib.end(), hwnd);
    if (self == sib.end())
        return;
    // Walks back to the nearest sibling that has WS_GROUP, the button itself included, or to the
    // first child if there is none. With children A (WS_GROUP), B, C, D (WS_GROUP) and C checked,
    // this stops at A; the loop below then clears A and B and ends at D.
    auto first = self;
    while (first != sib.begin() && !(StyleOf(*first) & WS_GROUP))
        --first;
    for (auto it = first; it != sib.end(); ++it) {
        if (it != first && (StyleOf(*it) & WS_GROUP))
            break;
        if (*it == hwnd)
            continue;
        WindowData* d = Data(*it);
        // Radio buttons of the manual type are left alone, as are other controls mixed into the
        // group. The state is written directly, so the siblings send no BN_CLICKED.
        if (d && d->kind == Kind::Button && ButtonType(*d) == BS_AUTORADIOBUTTON && d->check) {
            d->check = 0;
            if (d->widget)
                d->widget->update();
        }
    }
}

// The check state lives in WindowData::check, not in Qt's own checked flag. The widget keeps just
// the handle and looks the data up again on each use, so a handle that no longer resolves ends the
// work early.
class ButtonWidget final : public QAbstractButton {
public:
    ButtonWidget(WindowData& data, QWidget* parent) : QAbstractButton(parent), m_hwnd(data.hwnd)
    {
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &QAbstractButton::clicked, this, [this] { Clicked(); });
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        DispatchPaint(this, e, [this] { Paint(); });
    }
    // Reports the current size, so the hint never asks for a size other than the one already set.
    QSize sizeHint() const override { return size(); }

private:
    void Clicked()
    {
        WindowData* d = Data(m_hwnd);
        if (!d)
            return;
        // Types that are not automatic fall through with their state unchanged; for those the
        // parent reacts to BN_CLICKED and sends BM_SETCHECK itself.
        const UINT type = ButtonType(*d);
        if (type == BS_AUTOCHECKBOX) {
            d->check = d->check ? 0 : 1;
        } else if (type == BS_AUTO3STATE) {
            // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
            d->check = (d->check + 1) % 3;
        } else if (type == BS_AUTORADIOBUTTON) {
            d->check = 1;
            UncheckGroupSiblings(m_hwnd);
        }
        update();
        // Sent last, so that a parent asking for BM_GETCHECK in its handler sees the new state.
        // Nothing here touches the data after the call.
        NotifyCommand(m_hwnd, BN_CLICKED);
    }

    void Paint()
    {
        WindowData* d = Data(m_hwnd);
        if (!d)
            return;
        const UINT type = ButtonType(*d);
        const bool disabled = (Style(*d) & WS_DISABLED) != 0;
        // The parent draws the button during the WM_DRAWITEM call, which is why the painter and
        // the structure can live on the stack. The DC is built on that painter and must be
        // released before the painter goes out of scope.
        if (type == BS_OWNERDRAW) {
            QPainter p(this);
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_BUTTON;
            dis.CtlID = static_cast<UINT>(::GetDlgCtrlID(m_hwnd));
            dis.itemAction = ODA_DRAWENTIRE;
            if (isDown() || d->pushed)
                dis.itemState |= ODS_SELECTED;
            if (disabled)
                dis.itemState |= ODS_DISABLED;
            if (hasFocus())
                dis.itemState |= ODS_FOCUS;
            dis.hwndItem = m_hwnd;
            dis.hDC = CreatePainterDC(&p, m_hwnd);
            dis.rcItem = RECT{0, 0, width(), height()};
            ::SendMessage(::GetParent(m_hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            ReleasePainterDC(dis.hDC);
            return;
        }
        QPainter p(this);
        if (type == BS_GROUPBOX) {
            // An etched frame from half the caption's height down, the caption over it.
            const CtlColors colors = QueryCtlColors(m_hwnd, WM_CTLCOLORSTATIC, &p);
            const QFontMetrics fm(font());
            const QString caption = FromUtf8(d->text);
            const int top = fm.height() / 2;
            // The shadow and highlight rectangles are the same size, one pixel apart diagonally.
            // For a 100 by 50 box and a font height of 16, top is 8, the shadow covers x 0 to 98
            // and y 8 to 48, and the highlight x 1 to 99 and y 9 to 49.
            const QRect frame = rect().adjusted(0, top, -1, -1);
            p.setPen(SysColor(COLOR_BTNSHADOW));
            p.drawRect(frame.adjusted(0, 0, -1, -1));
            p.setPen(SysColor(COLOR_BTNHIGHLIGHT));
            p.drawRect(frame.adjusted(1, 1, 0, 0));
            if (!caption.isEmpty()) {
                QString shown = caption;
                // The mnemonic marker is drawn as an underline and takes no width, so "&Mode" is
                // measured as "Mode".
                shown.remove(QLatin1Char('&'));
                const QRect label(8, 0, fm.horizontalAdvance(shown) + 4, fm.height());
                // Erases the piece of frame that runs behind the caption. A missing or fully
                // transparent brush falls back to the face colour, since otherwise the line would
                // show through the text.
                p.fillRect(label,
                           colors.brushSet && colors.background.alpha() ? colors.background : SysColor(COLOR_BTNFACE));
                p.setPen((Style(*d) & WS_DISABLED) ? SysColor(COLOR_GRAYTEXT) : colors.text);
                p.drawText(label, Qt::AlignCenter | Qt::TextShowMnemonic, caption);
            }
            return;
        }
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.text = FromUtf8(d->text);
        if (disabled)
            opt.state &= ~QStyle::State_Enabled;
        // A check type with BS_PUSHLIKE skips this branch and is drawn below as a push button that
        // stays down while checked.
        if (IsCheckType(type) && !(Style(*d) & BS_PUSHLIKE)) {
            const CtlColors colors = QueryCtlColors(m_hwnd, WM_CTLCOLORSTATIC, &p);
            if (colors.brushSet && colors.background.alpha())
                p.fillRect(rect(), colors.background);
            // Both roles get the parent's colour, so the label follows it whichever of the two the
            // style reads.
            opt.palette.setColor(QPalette::WindowText, colors.text);
            opt.palette.setColor(QPalette::ButtonText, colors.text);
            opt.state |= d->check == BST_CHECKED ? QStyle::State_On
                : d->check == BST_INDETERMINATE  ? QStyle::State_NoChange
                                                 : QStyle::State_Off;
            if (isDown())
                opt.state |= QStyle::State_Sunken;
            style()->drawControl(IsRadio(type) ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, &opt, &p, this);
            return;
        }
        if (isDown() || d->pushed || (IsCheckType(type) && d->check))
            opt.state |= QStyle::State_Sunken;
        else
            opt.state |= QStyle::State_Raised;
        if (type == BS_DEFPUSHBUTTON)
            opt.features |= QStyleOptionButton::DefaultButton;
        QImage* image = d->image ? BitmapImage(d->image) : nullptr;
        // The bitmap takes the place of the caption in the drawing options only; the stored text
        // is kept.
        if (image)
            opt.text.clear();
        style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
        if (image) {
            // Centres the bitmap: 32 pixels wide in a 100 pixel button starts at x 34, or 35 while
            // the button is sunken.
            const QPoint at((width() - image->width()) / 2, (height() - image->height()) / 2);
            p.drawImage(at + (opt.state & QStyle::State_Sunken ? QPoint(1, 1) : QPoint()), *image);
        }
    }

    HWND m_hwnd;
};

bool ButtonMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* b = static_cast<QAbstractButton*>(d.widget.data());
    switch (msg) {
    // Push buttons answer 0 even if BM_SETCHECK stored a value for them; owner-drawn ones return
    // what was stored.
    case BM_GETCHECK: r = IsCheckType(ButtonType(d)) || ButtonType(d) == BS_OWNERDRAW ? d.check : 0; return true;
    case BM_SETCHECK:
        d.check = static_cast<int>(w);
        if (d.check && ButtonType(d) == BS_AUTORADIOBUTTON)
            UncheckGroupSiblings(d.hwnd);
        b->update();
        r = 0;
        return true;
    case BM_GETSTATE:
        // The check value shares the result with the flag bits: checked, pushed and focused gives
        // 1 | 4 | 8 = 13.
        r = d.check | ((d.pushed || b->isDown()) ? BST_PUSHED : 0) | (b->hasFocus() ? BST_FOCUS : 0);
        return true;
    case BM_SETSTATE:
        d.pushed = w != 0;
        // Paints at once instead of queuing, so a press that is set and released in quick
        // succession still shows.
        b->repaint();
        r = 0;
        return true;
    // Replaces the low 16 bits, which hold the button style, and keeps the general window bits
    // above: 0x50010003 with w = 9 becomes 0x50010009.
    case BM_SETSTYLE:
        ::SetWindowLongPtr(d.hwnd, GWL_STYLE, static_cast<LONG_PTR>((Style(d) & 0xFFFF0000) | (w & 0xFFFF)));
        if (l)
            b->update();
        r = 0;
        return true;
    case BM_CLICK:
        // Runs the same path as a user's click, including the state change and BN_CLICKED, before
        // returning. Qt ignores it on a disabled widget.
        b->click();
        r = 0;
        return true;
    case BM_SETIMAGE:
        // Hands the previous bitmap back to the caller; neither the old nor the new one is freed
        // here.
        r = reinterpret_cast<LRESULT>(std::exchange(d.image, reinterpret_cast<HBITMAP>(l)));
        b->update();
        return true;
    default: return false;
    }
}

QWidget* Create(WindowData& data, const CREATESTRUCT& cs, QWidget* parentWidget)
{
    const DWORD style = static_cast<DWORD>(cs.style);
    auto* b = new ButtonWidget(data, parentWidget);
    // Painting uses the stored text, but Qt derives the keyboard shortcut from its own copy, so
    // both have to be kept current.
    b->setText(FromUtf8(cs.lpszName));
    if ((style & BS_TYPEMASK) == BS_GROUPBOX) {
        // A group box usually overlaps the controls it frames, so it lets mouse input through and
        // gives up the focus policy set in the constructor.
        b->setAttribute(Qt::WA_TransparentForMouseEvents);
        b->setFocusPolicy(Qt::NoFocus);
    }
    return b;
}

void TextChanged(WindowData& d, const QString& text)
{
    static_cast<QAbstractButton*>(d.widget.data())->setText(text);
    RequestPaint(d.hwnd, nullptr);
}

const ControlRegistration kRegistration{
    {WC_BUTTON, Kind::Button, &Create, &ButtonMessage, &TextChanged, nullptr, nullptr}};

} // namespace

} // namespace ui::detail
