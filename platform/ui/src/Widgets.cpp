// The widgets behind the standard controls and the control messages of each kind.
#include "LayerCore.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QToolTip>

#include <cstring>

namespace ui::detail {

namespace {

// While the program itself changes a control, the control reports nothing to its parent.
template <class W> struct QuietScope {
    explicit QuietScope(W* w) : widget(w) { widget->quiet = true; }
    // Clears the flag on each way out of a message handler. It does not restore an earlier value,
    // so two scopes on the same widget must not overlap: the inner one would end the silence of
    // the outer one.
    ~QuietScope() { widget->quiet = false; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;
    W* widget;
};

DWORD Style(const WindowData& d) { return StyleOf(d.hwnd); }
UINT ButtonType(const WindowData& d) { return Style(d) & BS_TYPEMASK; }

// The types that carry a check state, whether they change it themselves or leave that to the
// parent. Button painting and BM_GETCHECK both branch on this.
bool IsCheckType(UINT type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsRadio(UINT type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// `size` counts bytes and includes the terminator: "Hello" with size 5 copies "Hell" and a zero,
// and size 1 writes just the zero. Size 0 means no limit, so the caller must then have made room
// for the whole UTF-8 text plus one byte. A null buffer is ignored.
void CopyText(const QString& text, WPARAM size, LPARAM buffer)
{
    const QByteArray utf8 = text.toUtf8();
    if (!buffer)
        return;
    const size_t n = size ? std::min(static_cast<size_t>(utf8.size()), static_cast<size_t>(size) - 1)
                          : static_cast<size_t>(utf8.size());
    std::memcpy(reinterpret_cast<char*>(buffer), utf8.constData(), n);
    reinterpret_cast<char*>(buffer)[n] = '\0';
}

// Text in messages is UTF-8. A null pointer becomes an empty string, so CB_ADDSTRING with 0 adds a
// blank item.
QString TextArg(LPARAM l) { return l ? QString::fromUtf8(reinterpret_cast<const char*>(l)) : QString(); }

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
    // The group starts at the nearest WS_GROUP control at or before this one, or at the first
    // child if there is none, and ends before the next WS_GROUP. With children A (group), B, C, D
    // (group), a call for C covers A to C. This depends on `children` being kept in creation
    // order.
    auto first = self;
    while (first != sib.begin() && !(StyleOf(*first) & WS_GROUP))
        --first;
    for (auto it = first; it != sib.end(); ++it) {
        if (it != first && (StyleOf(*it) & WS_GROUP))
            break;
        if (*it == hwnd)
            continue;
        WindowData* d = Data(*it);
        // Labels, push buttons and radios without the automatic style may stand inside the group
        // and are passed over. The parent is not told about the ones that get unchecked.
        if (d && d->kind == Kind::Button && ButtonType(*d) == BS_AUTORADIOBUTTON && d->check) {
            d->check = 0;
            if (d->widget)
                d->widget->update();
        }
    }
}

// One widget for the BS_ types: push, check, radio, group box and owner-drawn. The check state is
// WindowData::check, and the toolkit's own checkable state stays unused, so code must change
// `check` and then repaint. The widget keeps the handle and looks its data up on each use; when
// there is none, it does nothing.
class ButtonWidget final : public QAbstractButton {
public:
    ButtonWidget(WindowData& data, QWidget* parent) : QAbstractButton(parent), hwnd_(data.hwnd)
    {
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &QAbstractButton::clicked, this, [this] { Clicked(); });
    }

protected:
    void paintEvent(QPaintEvent* e) override { DispatchPaint(this, e, [this] { Paint(); }); }
    // The program decides the size of a control, so the current size is given as the wish and no
    // adjustment moves away from it.
    QSize sizeHint() const override { return size(); }

private:
    // Runs for the mouse, the keyboard and BM_CLICK alike, since they end in the clicked signal.
    // The automatic types change their own state: a check box toggles, and a three-state box goes
    // 0, 1, 2 and back to 0. The plain types keep their state until the parent sends BM_SETCHECK.
    void Clicked()
    {
        WindowData* d = Data(hwnd_);
        if (!d)
            return;
        const UINT type = ButtonType(*d);
        if (type == BS_AUTOCHECKBOX) {
            d->check = d->check ? 0 : 1;
        } else if (type == BS_AUTO3STATE) {
            d->check = (d->check + 1) % 3;
        } else if (type == BS_AUTORADIOBUTTON) {
            d->check = 1;
            UncheckGroupSiblings(hwnd_);
        }
        update();
        // Comes last, so a parent that asks for BM_GETCHECK in its handler gets the new state. The
        // handler may also destroy the control, and nothing here touches `d` afterwards.
        NotifyCommand(hwnd_, BN_CLICKED);
    }

    void Paint()
    {
        WindowData* d = Data(hwnd_);
        if (!d)
            return;
        const UINT type = ButtonType(*d);
        const bool disabled = (Style(*d) & WS_DISABLED) != 0;
        // The parent paints the button. SendMessage returns when the drawing is done, so the
        // structure can live on the stack. `pushed`, set by BM_SETSTATE, counts as pressed just
        // like a real mouse press.
        if (type == BS_OWNERDRAW) {
            QPainter p(this);
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_BUTTON;
            dis.CtlID = static_cast<UINT>(::GetDlgCtrlID(hwnd_));
            dis.itemAction = ODA_DRAWENTIRE;
            if (isDown() || d->pushed)
                dis.itemState |= ODS_SELECTED;
            if (disabled)
                dis.itemState |= ODS_DISABLED;
            if (hasFocus())
                dis.itemState |= ODS_FOCUS;
            dis.hwndItem = hwnd_;
            dis.hDC = CreatePainterDC(&p, hwnd_);
            dis.rcItem = RECT{0, 0, width(), height()};
            ::SendMessage(::GetParent(hwnd_), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            // The DC draws through `p`, so it has to be released before `p` is destroyed at the
            // end of this block.
            ReleasePainterDC(dis.hDC);
            return;
        }
        QPainter p(this);
        if (type == BS_GROUPBOX) {
            // An etched frame from half the caption's height down, the caption over it.
            const CtlColors colors = QueryCtlColors(hwnd_, WM_CTLCOLORSTATIC, &p);
            const QFontMetrics fm(font());
            const QString caption = FromUtf8(d->text);
            // With a font height of 16 the frame starts at y = 8, so its top line runs through the
            // middle of the caption.
            const int top = fm.height() / 2;
            const QRect frame = rect().adjusted(0, top, -1, -1);
            p.setPen(SysColor(COLOR_BTNSHADOW));
            p.drawRect(frame.adjusted(0, 0, -1, -1));
            // The highlight rectangle is the shadow rectangle moved by one pixel right and down,
            // and the pair looks like a groove.
            p.setPen(SysColor(COLOR_BTNHIGHLIGHT));
            p.drawRect(frame.adjusted(1, 1, 0, 0));
            if (!caption.isEmpty()) {
                QString shown = caption;
                // A mnemonic mark is drawn as an underline and takes no width, so it is left out
                // of the measurement. The caption is still drawn from the unchanged text.
                shown.remove(QLatin1Char('&'));
                const QRect label(8, 0, fm.horizontalAdvance(shown) + 4, fm.height());
                // Covers the piece of the frame that lies behind the caption. Without a visible
                // brush from the parent, the button face colour is used.
                p.fillRect(label, colors.brushSet && colors.background.alpha() ? colors.background : SysColor(COLOR_BTNFACE));
                p.setPen((Style(*d) & WS_DISABLED) ? SysColor(COLOR_GRAYTEXT) : colors.text);
                p.drawText(label, Qt::AlignCenter | Qt::TextShowMnemonic, caption);
            }
            return;
        }
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.text = FromUtf8(d->text);
        // The option starts from the widget's own enabled state. The window style is looked at as
        // well, so a button with WS_DISABLED is drawn grey in either case.
        if (disabled)
            opt.state &= ~QStyle::State_Enabled;
        // With BS_PUSHLIKE, a check or radio type skips this branch and is drawn below as a push
        // button that stays sunken while checked.
        if (IsCheckType(type) && !(Style(*d) & BS_PUSHLIKE)) {
            const CtlColors colors = QueryCtlColors(hwnd_, WM_CTLCOLORSTATIC, &p);
            if (colors.brushSet && colors.background.alpha())
                p.fillRect(rect(), colors.background);
            // Both roles are set, because it depends on the style which of them colours the label
            // of a check box or radio button.
            opt.palette.setColor(QPalette::WindowText, colors.text);
            opt.palette.setColor(QPalette::ButtonText, colors.text);
            // Three outcomes: 1 draws the mark, 2 draws the undecided look, and anything else
            // draws an empty box.
            opt.state |= d->check == BST_CHECKED ? QStyle::State_On
                         : d->check == BST_INDETERMINATE ? QStyle::State_NoChange : QStyle::State_Off;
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
        // An image replaces the text. The text is cleared before the button is drawn, and the
        // image goes on top, in the centre: 16 pixels in a width of 24 start at x = 4.
        QImage* image = d->image ? BitmapImage(d->image) : nullptr;
        if (image)
            opt.text.clear();
        style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
        if (image) {
            const QPoint at((width() - image->width()) / 2, (height() - image->height()) / 2);
            // Moves the image by one pixel together with the face while the button is pressed.
            p.drawImage(at + (opt.state & QStyle::State_Sunken ? QPoint(1, 1) : QPoint()), *image);
        }
    }

    HWND hwnd_;
};

// Draws the SS_ types: filled rectangles, frames, images, text and owner-drawn areas. Clicks are
// reported with SS_NOTIFY; without it the widget is made transparent for the mouse when it is
// created, and again in ApplyStyleChange when the style changes.
class StaticWidget final : public QWidget {
public:
    StaticWidget(WindowData& data, QWidget* parent) : QWidget(parent), hwnd_(data.hwnd) {}

protected:
    void paintEvent(QPaintEvent* e) override { DispatchPaint(this, e, [this] { Paint(); }); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A click counts on release, and the pointer must still be inside, so a press that is
        // dragged off the label is dropped.
        if ((StyleOf(hwnd_) & SS_NOTIFY) && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            NotifyCommand(hwnd_, STN_CLICKED);
    }
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        if (StyleOf(hwnd_) & SS_NOTIFY)
            NotifyCommand(hwnd_, STN_DBLCLK);
    }

private:
    void Paint()
    {
        WindowData* d = Data(hwnd_);
        if (!d)
            return;
        const DWORD style = StyleOf(hwnd_);
        const DWORD type = style & SS_TYPEMASK;
        QPainter p(this);
        // The rectangle, frame and owner-drawn types return from the switch. They ask for no
        // control colours and get no SS_SUNKEN edge.
        switch (type) {
        case SS_BLACKRECT: p.fillRect(rect(), SysColor(COLOR_WINDOWFRAME)); return;
        case SS_GRAYRECT: p.fillRect(rect(), SysColor(COLOR_BTNSHADOW)); return;
        case SS_WHITERECT: p.fillRect(rect(), SysColor(COLOR_BTNHIGHLIGHT)); return;
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME:
            p.setPen(SysColor(type == SS_BLACKFRAME ? COLOR_WINDOWFRAME : type == SS_GRAYFRAME ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
            return;
        case SS_ETCHEDFRAME:
            p.setPen(SysColor(COLOR_BTNSHADOW));
            // Two rectangles one pixel apart make the groove. The first leaves the last row and
            // column free for the second.
            p.drawRect(rect().adjusted(0, 0, -2, -2));
            p.setPen(SysColor(COLOR_BTNHIGHLIGHT));
            p.drawRect(rect().adjusted(1, 1, -1, -1));
            return;
        // Works like the owner-drawn button, but reports no selected or focus state, as a label
        // has neither.
        case SS_OWNERDRAW: {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_STATIC;
            dis.CtlID = static_cast<UINT>(::GetDlgCtrlID(hwnd_));
            dis.itemAction = ODA_DRAWENTIRE;
            if (style & WS_DISABLED)
                dis.itemState |= ODS_DISABLED;
            dis.hwndItem = hwnd_;
            dis.hDC = CreatePainterDC(&p, hwnd_);
            dis.rcItem = RECT{0, 0, width(), height()};
            ::SendMessage(::GetParent(hwnd_), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            // Released while `p` is still alive, because the DC paints through it.
            ReleasePainterDC(dis.hDC);
            return;
        }
        default: break;
        }
        const CtlColors colors = QueryCtlColors(hwnd_, WM_CTLCOLORSTATIC, &p);
        // A brush whose colour has alpha 0 paints nothing, so what lies behind the label stays
        // visible.
        if (colors.brushSet && colors.background.alpha())
            p.fillRect(rect(), colors.background);
        if (type == SS_BITMAP) {
            if (QImage* image = d->image ? BitmapImage(d->image) : nullptr) {
                // Centred, a 20 pixel image in a width of 50 starts at x = 15. An image larger
                // than the control gets a negative start and is cut evenly on both sides.
                const QPoint at = (style & SS_CENTERIMAGE) ? QPoint((width() - image->width()) / 2, (height() - image->height()) / 2)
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
            // For text, SS_CENTERIMAGE centres a line between top and bottom.
            flags |= (style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
            // Just these three types wrap at word ends; the others stay on one line unless the
            // text has its own breaks.
            if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
                flags |= Qt::TextWordWrap;
            if (!(style & 0x80))
                flags |= Qt::TextShowMnemonic;
            p.setFont(font());
            QColor text = colors.text;
            if (style & WS_DISABLED)
                text = SysColor(COLOR_GRAYTEXT);
            // Reached with an opaque text background and no brush. With a brush, the area has been
            // filled above already.
            if (!colors.transparent && !colors.brushSet)
                p.fillRect(rect(), colors.background);
            p.setPen(text);
            p.drawText(rect(), flags, FromUtf8(d->text));
        }
        // Dark lines at the top and left and light ones at the bottom and right make the label
        // look pressed in. They are drawn last, so neither the background nor an image covers
        // them.
        if (style & SS_SUNKEN) {
            p.setPen(SysColor(COLOR_BTNSHADOW));
            p.drawLine(0, 0, width() - 1, 0);
            p.drawLine(0, 0, 0, height() - 1);
            p.setPen(SysColor(COLOR_BTNHIGHLIGHT));
            p.drawLine(width() - 1, 0, width() - 1, height() - 1);
            p.drawLine(0, height() - 1, width() - 1, height() - 1);
        }
    }

    HWND hwnd_;
};

// Brings the palette in line with the colours answered for this edit. A read-only edit asks with
// WM_CTLCOLORSTATIC, as a label does, so a parent can tell the two apart. With no brush in the
// answer, the palette stays as it is.
void ApplyEditColors(QWidget* w, HWND hwnd, bool readOnly)
{
    const CtlColors colors = QueryCtlColors(hwnd, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, nullptr);
    if (!colors.brushSet)
        return;
    QPalette pal = w->palette();
    // This runs inside painting, and setPalette asks for another repaint. Without this test each
    // paint would cause the next one.
    if (pal.color(QPalette::Base) == colors.background && pal.color(QPalette::Text) == colors.text)
        return;
    pal.setColor(QPalette::Base, colors.background);
    pal.setColor(QPalette::Text, colors.text);
    w->setPalette(pal);
}

// The single-line edit. Its own text is what the user edits, and WindowData::text is a UTF-8 copy
// renewed on each change.
class LineEditWidget final : public QLineEdit {
public:
    LineEditWidget(WindowData& data, QWidget* parent) : QLineEdit(parent), hwnd_(data.hwnd)
    {
        connect(this, &QLineEdit::textChanged, this, [this] {
            // The copy is renewed before the parent hears of the change, so a handler that reads
            // the window text gets the new one. textChanged also comes when the program sets a
            // different text, and the parent is told then too.
            if (WindowData* d = Data(hwnd_))
                d->text = text().toStdString();
            NotifyCommand(hwnd_, EN_UPDATE);
            NotifyCommand(hwnd_, EN_CHANGE);
        });
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // Asked at each paint, so new colours from the parent show at the next repaint without a
        // message of their own.
        ApplyEditColors(this, hwnd_, isReadOnly());
        DispatchPaint(this, e, [this, e] { QLineEdit::paintEvent(e); });
    }

private:
    HWND hwnd_;
};

// The multi-line edit. The toolkit separates lines with "\n" and the window text with "\r\n", so
// text is converted on the way out here and on the way in by UpdateWidgetText.
class TextEditWidget final : public QPlainTextEdit {
public:
    TextEditWidget(WindowData& data, QWidget* parent) : QPlainTextEdit(parent), hwnd_(data.hwnd)
    {
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            // "a\nb" is stored as "a\r\nb", four bytes. As in the single-line edit, this comes
            // before the notifications.
            if (WindowData* d = Data(hwnd_))
                d->text = toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
            NotifyCommand(hwnd_, EN_UPDATE);
            NotifyCommand(hwnd_, EN_CHANGE);
        });
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ApplyEditColors(this, hwnd_, isReadOnly());
        // A scrolling widget paints on its viewport, so that is the surface the painting has to be
        // sent through. The list box does the same.
        DispatchPaint(viewport(), e, [this, e] { QPlainTextEdit::paintEvent(e); });
    }

private:
    HWND hwnd_;
};

class ComboWidget final : public QComboBox {
public:
    ComboWidget(WindowData& data, QWidget* parent) : QComboBox(parent), hwnd_(data.hwnd)
    {
        // The activated signal stands for a choice made by the user, so CB_SETCURSEL and other
        // changes by the program do not come this way.
        connect(this, &QComboBox::activated, this, [this] {
            NotifyCommand(hwnd_, CBN_SELCHANGE);
            NotifyCommand(hwnd_, CBN_SELENDOK);
        });
    }
    // To be called after setEditable(true), since the inner edit does not exist before; for a
    // plain list there is nothing to connect. textEdited is used because it stays silent when the
    // program sets the text.
    void AttachEdit()
    {
        if (QLineEdit* edit = lineEdit())
            connect(edit, &QLineEdit::textEdited, this, [this] {
                NotifyCommand(hwnd_, CBN_EDITUPDATE);
                NotifyCommand(hwnd_, CBN_EDITCHANGE);
            });
    }
    void showPopup() override
    {
        // Sent before the list opens, so the parent can still fill or change the items in its
        // handler.
        NotifyCommand(hwnd_, CBN_DROPDOWN);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        // Closed first, so the list is already gone from the screen when the parent handles
        // CBN_CLOSEUP.
        QComboBox::hidePopup();
        NotifyCommand(hwnd_, CBN_CLOSEUP);
    }

protected:
    void paintEvent(QPaintEvent* e) override { DispatchPaint(this, e, [this, e] { QComboBox::paintEvent(e); }); }

private:
    HWND hwnd_;
};

// The items, their text and the selection live in the list widget itself. Both notifications need
// LBS_NOTIFY, and `quiet` holds back selection changes that come from messages.
class ListBoxWidget final : public QListWidget {
public:
    ListBoxWidget(WindowData& data, QWidget* parent) : QListWidget(parent), hwnd_(data.hwnd)
    {
        connect(this, &QListWidget::itemSelectionChanged, this, [this] {
            if (!quiet && (StyleOf(hwnd_) & LBS_NOTIFY))
                NotifyCommand(hwnd_, LBN_SELCHANGE);
        });
        connect(this, &QListWidget::itemDoubleClicked, this, [this] {
            if (StyleOf(hwnd_) & LBS_NOTIFY)
                NotifyCommand(hwnd_, LBN_DBLCLK);
        });
    }
    bool quiet = false;

protected:
    void paintEvent(QPaintEvent* e) override { DispatchPaint(viewport(), e, [this, e] { QListWidget::paintEvent(e); }); }

private:
    HWND hwnd_;
};

// Translates a slider action into the code of the scroll messages, the TB_ ones for a track bar
// and the SB_ ones for a scroll bar. An action without a counterpart gives -1, which callers must
// not send.
int ScrollCode(int action, bool slider)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return slider ? TB_LINEDOWN : SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return slider ? TB_LINEUP : SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return slider ? TB_PAGEDOWN : SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return slider ? TB_PAGEUP : SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return slider ? TB_THUMBTRACK : SB_THUMBTRACK;
    default: return -1;
    }
}

// Tells the parent, with the control's handle in lParam so it can be told from the window's own
// bars. The position has just 16 bits in wParam: 70000 arrives as 4464. For large ranges the
// parent has to ask the control instead.
void SendScroll(HWND hwnd, bool vertical, int code, int pos)
{
    ::SendMessage(::GetParent(hwnd), vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(hwnd));
}

// A track bar, which moves its own thumb and then reports it. One step sends its code followed by
// TB_ENDTRACK. A drag sends TB_THUMBTRACK for each new value, then TB_THUMBPOSITION and
// TB_ENDTRACK when the thumb is let go.
class SliderWidget final : public QSlider {
public:
    SliderWidget(WindowData& data, QWidget* parent, bool vertical)
        : QSlider(vertical ? Qt::Vertical : Qt::Horizontal, parent), hwnd_(data.hwnd)
    {
        // The platform's vertical track bar has its minimum at the top.
        setInvertedAppearance(vertical);
        // Turned round together with the appearance, so Page Up moves the thumb up, towards the
        // smaller values.
        setInvertedControls(vertical);
        setRange(0, 100);
        // The toolkit emits actionTriggered before the value changes. The action is kept until
        // valueChanged, which knows the new value but not its cause.
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { action_ = action; });
        connect(this, &QAbstractSlider::valueChanged, this, [this](int value) {
            // No action is pending when something other than the user changed the value, so there
            // is nothing to report.
            if (quiet || action_ < 0)
                return;
            const int code = ScrollCode(action_, true);
            SendScroll(hwnd_, orientation() == Qt::Vertical, code, value);
            // A drag goes on after this message, and its end is reported when the thumb is
            // released.
            if (code != TB_THUMBTRACK)
                SendScroll(hwnd_, orientation() == Qt::Vertical, TB_ENDTRACK, 0);
            action_ = -1;
        });
        connect(this, &QAbstractSlider::sliderReleased, this, [this] {
            SendScroll(hwnd_, orientation() == Qt::Vertical, TB_THUMBPOSITION, value());
            SendScroll(hwnd_, orientation() == Qt::Vertical, TB_ENDTRACK, 0);
        });
    }
    bool quiet = false;

protected:
    void paintEvent(QPaintEvent* e) override { DispatchPaint(this, e, [this, e] { QSlider::paintEvent(e); }); }

private:
    HWND hwnd_;
    int action_ = -1;
};

// A scroll bar control that asks its owner to scroll and does not move by itself. The real
// position is bars[SB_CTL].nPos; the owner changes it with SBM_SETSCROLLINFO or SBM_SETPOS, and
// Apply then shows it.
class ScrollBarWidget final : public QScrollBar {
public:
    ScrollBarWidget(WindowData& data, QWidget* parent, bool vertical)
        : QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, parent), hwnd_(data.hwnd)
    {
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
            if (quiet)
                return;
            WindowData* d = Data(hwnd_);
            if (!d)
                return;
            const int code = ScrollCode(action, false);
            if (code < 0)
                return;
            const bool vert = orientation() == Qt::Vertical;
            if (code == SB_THUMBTRACK) {
                // The full position is stored for SBM_GETSCROLLINFO with SIF_TRACKPOS, because the
                // message below carries 16 bits of it. The thumb follows the mouse here, and nPos
                // stays as it was.
                d->bars[SB_CTL].nTrackPos = sliderPosition();
                SendScroll(hwnd_, vert, SB_THUMBTRACK, sliderPosition());
                return;
            }
            // The owner moves a scroll bar control; until it does, the thumb stays where it was.
            setSliderPosition(d->bars[SB_CTL].nPos);
            // The owner normally sets the new position while this message is handled. The toolkit
            // then takes over whatever slider position it finds after this handler.
            SendScroll(hwnd_, vert, code, 0);
            SendScroll(hwnd_, vert, SB_ENDSCROLL, 0);
        });
        connect(this, &QAbstractSlider::sliderReleased, this, [this] {
            WindowData* d = Data(hwnd_);
            if (!d)
                return;
            const bool vert = orientation() == Qt::Vertical;
            // Read before the thumb is put back, which would overwrite it.
            const int track = sliderPosition();
            d->bars[SB_CTL].nTrackPos = track;
            // Outside an action, setSliderPosition triggers a move action of its own. Without the
            // flag the parent would get another SB_THUMBTRACK, with the old position.
            quiet = true;
            setSliderPosition(d->bars[SB_CTL].nPos);
            quiet = false;
            // The dropped position is a request. If the owner does not set it, the bar stays at
            // the old nPos.
            SendScroll(hwnd_, vert, SB_THUMBPOSITION, track);
            SendScroll(hwnd_, vert, SB_ENDSCROLL, 0);
        });
    }
    // Shows the platform's values in the toolkit's terms, silently. The platform's nMax is the
    // last visible unit, the toolkit's maximum the last thumb position: nMax 99 with a page of 10
    // gives 90. Page 0 or 1 leaves nMax as it is, and a page larger than the range leaves nMin as
    // the single position.
    void Apply(const SCROLLINFO& s)
    {
        quiet = true;
        const int maxPos = s.nMax - std::max(0, static_cast<int>(s.nPage) - 1);
        setRange(s.nMin, std::max(s.nMin, maxPos));
        setPageStep(std::max(1, static_cast<int>(s.nPage)));
        setValue(s.nPos);
        quiet = false;
    }
    bool quiet = false;

protected:
    void paintEvent(QPaintEvent* e) override { DispatchPaint(this, e, [this, e] { QScrollBar::paintEvent(e); }); }

private:
    HWND hwnd_;
};

// The pair of arrow buttons. The position, the range and the buddy are kept in WindowData, where
// SpinMessage reads and changes them, so the widget holds no value of its own.
class SpinWidget final : public QWidget {
public:
    SpinWidget(WindowData& data, QWidget* parent) : QWidget(parent), hwnd_(data.hwnd) {}

protected:
    void paintEvent(QPaintEvent* e) override { DispatchPaint(this, e, [this] { Paint(); }); }
    void mousePressEvent(QMouseEvent* e) override
    {
        const bool horz = (StyleOf(hwnd_) & UDS_HORZ) != 0;
        // In a horizontal spin the right half counts as up, in a vertical one the upper half.
        const bool up = horz ? e->position().x() >= width() / 2.0 : e->position().y() < height() / 2.0;
        Step(up ? 1 : -1);
    }

private:
    // Makes one step: asks the parent, stores the new position, writes it to the buddy if
    // UDS_SETBUDDYINT is set, then reports it like a scroll bar. With low 100 and high 0, an up
    // step at 50 has a delta of -1 and gives 49, closer to the high end 0.
    void Step(int direction)
    {
        WindowData* d = Data(hwnd_);
        if (!d)
            return;
        // "Up" moves towards the upper end of the range, whichever way round the range is.
        const int delta = d->spinHigh >= d->spinLow ? direction : -direction;
        NMUPDOWN nm{};
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = d->spinPos;
        nm.iDelta = delta;
        // A true answer refuses the step. The parent may also change iDelta in the structure,
        // which is why the delta is read from there below.
        if (NotifyParent(hwnd_, nm.hdr))
            return;
        // The parent's handler may have destroyed the control, so the data is looked up again
        // instead of trusting the old pointer.
        d = Data(hwnd_);
        if (!d)
            return;
        // The range may run backwards, and clamp needs its bounds in rising order. A step beyond
        // an end stops there and does not wrap.
        const int lo = std::min(d->spinLow, d->spinHigh);
        const int hi = std::max(d->spinLow, d->spinHigh);
        d->spinPos = std::clamp(d->spinPos + nm.iDelta, lo, hi);
        if (d->buddy && (StyleOf(hwnd_) & UDS_SETBUDDYINT))
            ::SetWindowText(d->buddy, std::to_string(d->spinPos).c_str());
        const bool vert = !(StyleOf(hwnd_) & UDS_HORZ);
        SendScroll(hwnd_, vert, SB_THUMBPOSITION, d->spinPos);
        SendScroll(hwnd_, vert, SB_ENDSCROLL, d->spinPos);
    }
    void Paint()
    {
        QPainter p(this);
        const bool horz = (StyleOf(hwnd_) & UDS_HORZ) != 0;
        const QRect a = horz ? QRect(0, 0, width() / 2, height()) : QRect(0, 0, width(), height() / 2);
        // The second button takes the odd pixel: a width of 15 gives 7 and 8, with no gap between
        // them.
        const QRect b = horz ? QRect(width() / 2, 0, width() - width() / 2, height()) : QRect(0, height() / 2, width(), height() - height() / 2);
        for (int i = 0; i < 2; ++i) {
            QStyleOptionButton opt;
            opt.initFrom(this);
            opt.rect = i == 0 ? a : b;
            opt.state |= QStyle::State_Raised;
            style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
            QStyleOption arrow;
            arrow.initFrom(this);
            arrow.rect = opt.rect.adjusted(2, 2, -2, -2);
            const QStyle::PrimitiveElement pe = horz ? (i == 0 ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowRight)
                                                     : (i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown);
            style()->drawPrimitive(pe, &arrow, &p, this);
        }
    }

    HWND hwnd_;
};

// Position and range are the toolkit's own; just the step for PBM_STEPIT is added. Without a
// handle to keep, it needs nothing from WindowData.
class ProgressWidget final : public QProgressBar {
public:
    ProgressWidget(QWidget* parent) : QProgressBar(parent)
    {
        setTextVisible(false);
        setRange(0, 100);
        // A new progress bar of the toolkit stands below its minimum, so PBM_GETPOS would not
        // start at 0.
        setValue(0);
    }
    int step = 10;

protected:
    void paintEvent(QPaintEvent* e) override { DispatchPaint(this, e, [this, e] { QProgressBar::paintEvent(e); }); }
};

// Reports tab changes in two stages: TCN_SELCHANGING before, which the parent can refuse, and
// TCN_SELCHANGE after. Changes made through TabMessage run with `quiet` set and report neither.
class TabWidget final : public QTabBar {
public:
    TabWidget(WindowData& data, QWidget* parent) : QTabBar(parent), hwnd_(data.hwnd)
    {
        setDrawBase(true);
        setExpanding(false);
        // Comes before the toolkit changes the tab but cannot stop it. A refusal is therefore
        // noted as the index to return to, and the handler below undoes the change. A click on the
        // current tab or beside the tabs asks nothing.
        connect(this, &QTabBar::tabBarClicked, this, [this](int index) {
            if (index < 0 || index == currentIndex())
                return;
            NMHDR nm{};
            nm.code = TCN_SELCHANGING;
            if (NotifyParent(hwnd_, nm))
                veto_ = currentIndex();
        });
        connect(this, &QTabBar::currentChanged, this, [this] {
            if (quiet)
                return;
            // With tab 0 current, a refused click on tab 2 arrives here with veto_ at 0. The bar
            // goes back to 0 and the parent gets no TCN_SELCHANGE. The flag is needed because
            // going back emits this same signal again.
            if (veto_ >= 0) {
                const int back = std::exchange(veto_, -1);
                quiet = true;
                setCurrentIndex(back);
                quiet = false;
                return;
            }
            NMHDR nm{};
            nm.code = TCN_SELCHANGE;
            NotifyParent(hwnd_, nm);
        });
    }
    bool quiet = false;

protected:
    void paintEvent(QPaintEvent* e) override { DispatchPaint(this, e, [this, e] { QTabBar::paintEvent(e); }); }

private:
    HWND hwnd_;
    int veto_ = -1;
};

// With TTF_IDISHWND the id is itself a window handle, and the whole of that window is the tool.
// Otherwise the message must be for the tool's window and its point, in client coordinates, inside
// the rectangle.
bool PointInTool(const ToolRecord& tool, const MSG& msg)
{
    if (tool.flags & TTF_IDISHWND)
        return reinterpret_cast<HWND>(tool.id) == msg.hwnd;
    if (tool.hwnd != msg.hwnd)
        return false;
    const POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    // The right and bottom edges are outside: a rectangle from 0 to 10 holds x = 9 but not x = 10.
    return PtInRect(&tool.rect, pt) != FALSE;
}

// A tool is known by window and id together, so the same id may be used in several windows. If a
// pair was added twice, the first one is found.
ToolRecord* FindTool(WindowData& d, HWND hwnd, UINT_PTR id)
{
    for (auto& t : d.tools)
        if (t.hwnd == hwnd && t.id == id)
            return &t;
    return nullptr;
}

// Searches from the item after `start`, wraps round and tries `start` itself last. With three
// items, -1 gives the order 0, 1, 2 and 1 gives 2, 0, 1. Case is ignored in both the exact and the
// prefix search. An empty box skips the loop, so there is no division by zero.
int FindItem(QComboBox* combo, int start, const QString& text, bool exact)
{
    const int n = combo->count();
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k + n) % n;
        const QString item = combo->itemText(i);
        if (exact ? item.compare(text, Qt::CaseInsensitive) == 0 : item.startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return CB_ERR;
}

// The same circular prefix search for list boxes, again starting after `start`.
int FindItem(QListWidget* list, int start, const QString& text)
{
    const int n = list->count();
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k + n) % n;
        if (list->item(i)->text().startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return LB_ERR;
}

// The place after the last item that is not greater, ignoring case, so equal texts keep the order
// in which they were added: "b" added to "a", "B", "c" goes to index 2. The list has to be sorted
// already.
int SortedIndex(const QStringList& items, const QString& text)
{
    int i = 0;
    while (i < items.size() && items[i].compare(text, Qt::CaseInsensitive) <= 0)
        ++i;
    return i;
}

// Like the other handlers of this shape, it returns true with the answer in `r` when the message
// was handled, and false to leave it to the caller.
bool ButtonMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* b = static_cast<QAbstractButton*>(d.widget.data());
    switch (msg) {
    case BM_GETCHECK: r = IsCheckType(ButtonType(d)) || ButtonType(d) == BS_OWNERDRAW ? d.check : 0; return true;
    case BM_SETCHECK:
        d.check = static_cast<int>(w);
        // Checking an automatic radio from the program clears the rest of its group, just as a
        // click does, but without BN_CLICKED.
        if (d.check && ButtonType(d) == BS_AUTORADIOBUTTON)
            UncheckGroupSiblings(d.hwnd);
        b->update();
        r = 0;
        return true;
    case BM_GETSTATE:
        // One value from three sources: the check state in the low bits, then pressed and focused.
        // A checked button with the focus gives 1 | 8 = 9.
        r = d.check | ((d.pushed || b->isDown()) ? BST_PUSHED : 0) | (b->hasFocus() ? BST_FOCUS : 0);
        return true;
    case BM_SETSTATE:
        d.pushed = w != 0;
        // Painted at once and not queued, so the pressed look shows even if the caller goes on
        // without returning to the event loop.
        b->repaint();
        r = 0;
        return true;
    case BM_SETSTYLE:
        ::SetWindowLongPtr(d.hwnd, GWL_STYLE, static_cast<LONG_PTR>((Style(d) & 0xFFFF0000) | (w & 0xFFFF)));
        if (l)
            b->update();
        r = 0;
        return true;
    // Takes the same way as a real click, so the state changes and the parent gets BN_CLICKED. A
    // disabled widget ignores it.
    case BM_CLICK: b->click(); r = 0; return true;
    case BM_SETIMAGE:
        // The previous bitmap is handed back and not deleted, so the caller remains in charge of
        // both.
        r = reinterpret_cast<LRESULT>(std::exchange(d.image, reinterpret_cast<HBITMAP>(l)));
        b->update();
        return true;
    default: return false;
    }
}

bool EditMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    // One kind covers two widget classes, chosen by ES_MULTILINE at creation, so at most one of
    // these pointers is set.
    auto* line = dynamic_cast<QLineEdit*>(d.widget.data());
    auto* multi = dynamic_cast<QPlainTextEdit*>(d.widget.data());
    switch (msg) {
    case WM_GETTEXTLENGTH:
        if (line)
            d.text = line->text().toStdString();
        else if (multi)
            d.text = multi->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
        // The length is in UTF-8 bytes, and the stored text has just been renewed to match it. For
        // several lines each break counts as two.
        r = static_cast<LRESULT>(d.text.size());
        return true;
    case EM_SETSEL: {
        const int start = static_cast<int>(static_cast<intptr_t>(w));
        const int end = static_cast<int>(l);
        if (line) {
            if (start < 0)
                line->deselect();
            else
                line->setSelection(start, (end < 0 ? static_cast<int>(line->text().size()) : end) - start);
        } else if (multi) {
            QTextCursor c = multi->textCursor();
            const int len = static_cast<int>(multi->toPlainText().size());
            // A cursor must not be placed beyond the text, so both ends are limited. The first
            // call sets the anchor, and the second moves the caret and keeps the anchor.
            c.setPosition(std::clamp(start, 0, len));
            c.setPosition(end < 0 ? len : std::clamp(end, 0, len), QTextCursor::KeepAnchor);
            multi->setTextCursor(c);
        }
        r = 0;
        return true;
    }
    case EM_GETSEL: {
        int start = 0;
        int end = 0;
        if (line) {
            // Without a selection both ends are the caret position, so the parent can use this
            // message to find the caret.
            start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            end = line->hasSelectedText() ? line->selectionEnd() : start;
        } else if (multi) {
            start = multi->textCursor().selectionStart();
            end = multi->textCursor().selectionEnd();
        }
        r = static_cast<LRESULT>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
        return true;
    }
    case EM_REPLACESEL:
        // Replaces the selection, or inserts at the caret when nothing is selected. The change is
        // reported to the parent like typed text.
        if (line)
            line->insert(TextArg(l));
        else if (multi)
            multi->insertPlainText(TextArg(l));
        r = 0;
        return true;
    case EM_LIMITTEXT:
        // A limit of 0 asks for the largest one, 32767 characters here.
        if (line)
            line->setMaxLength(w ? static_cast<int>(w) : 32767);
        r = 0;
        return true;
    case EM_SETREADONLY:
        if (line)
            line->setReadOnly(w != 0);
        else if (multi)
            multi->setReadOnly(w != 0);
        ::SetWindowLongPtr(d.hwnd, GWL_STYLE, static_cast<LONG_PTR>(w ? (Style(d) | ES_READONLY) : (Style(d) & ~ES_READONLY)));
        r = TRUE;
        return true;
    default: return false;
    }
}

bool ComboMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* c = static_cast<ComboWidget*>(d.widget.data());
    // Holds back the box's signals for the whole message. The drop-down notifications still go out
    // with CB_SHOWDROPDOWN, because showPopup and hidePopup send them directly.
    const QSignalBlocker block(c);
    switch (msg) {
    case WM_GETTEXTLENGTH:
        d.text = c->currentText().toStdString();
        r = static_cast<LRESULT>(d.text.size());
        return true;
    case CB_ADDSTRING: {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        // With CBS_SORT the text decides the place, otherwise it goes to the end. The answer is
        // the index the item really got.
        const int index = (Style(d) & CBS_SORT) ? SortedIndex(items, TextArg(l)) : c->count();
        c->insertItem(index, TextArg(l));
        // The toolkit selects the first item put into an empty box, while here nothing is chosen
        // until the program or the user does so.
        if (c->currentIndex() >= 0 && c->count() == 1 && !c->isEditable())
            c->setCurrentIndex(-1);
        r = index;
        return true;
    }
    case CB_INSERTSTRING: {
        // An index of -1 appends. This message ignores CBS_SORT, so it can break the order that
        // CB_ADDSTRING relies on.
        const int index = static_cast<int>(static_cast<intptr_t>(w)) < 0 ? c->count() : static_cast<int>(w);
        if (index > c->count()) {
            r = CB_ERR;
            return true;
        }
        const int current = c->currentIndex();
        c->insertItem(index, TextArg(l));
        // Undoes the toolkit's own selection, as in CB_ADDSTRING.
        if (current < 0)
            c->setCurrentIndex(-1);
        r = index;
        return true;
    }
    case CB_DELETESTRING:
        if (static_cast<int>(w) >= c->count()) {
            r = CB_ERR;
            return true;
        }
        c->removeItem(static_cast<int>(w));
        // The answer is the number of items left.
        r = c->count();
        return true;
    case CB_RESETCONTENT: c->clear(); r = 0; return true;
    case CB_GETCOUNT: r = c->count(); return true;
    case CB_GETCURSEL: r = c->currentIndex(); return true;
    case CB_SETCURSEL: {
        const int index = static_cast<int>(static_cast<intptr_t>(w));
        // An index out of range, usually -1, clears the selection. The answer is CB_ERR even when
        // clearing was what the caller wanted.
        if (index < 0 || index >= c->count()) {
            c->setCurrentIndex(-1);
            r = CB_ERR;
        } else {
            c->setCurrentIndex(index);
            r = index;
        }
        // The signals are blocked, so the stored window text has to be brought up to date by hand.
        d.text = c->currentText().toStdString();
        return true;
    }
    case CB_GETLBTEXT:
        if (static_cast<int>(w) >= c->count()) {
            r = CB_ERR;
            return true;
        }
        // No size is passed with this message, so the whole text is written. The caller makes room
        // with CB_GETLBTEXTLEN, which leaves out the terminator: a text of 5 bytes needs 6.
        CopyText(c->itemText(static_cast<int>(w)), 0, l);
        r = c->itemText(static_cast<int>(w)).toUtf8().size();
        return true;
    case CB_GETLBTEXTLEN:
        r = static_cast<int>(w) < c->count() ? c->itemText(static_cast<int>(w)).toUtf8().size() : CB_ERR;
        return true;
    case CB_FINDSTRING: r = FindItem(c, static_cast<int>(static_cast<intptr_t>(w)), TextArg(l), false); return true;
    case CB_FINDSTRINGEXACT: r = FindItem(c, static_cast<int>(static_cast<intptr_t>(w)), TextArg(l), true); return true;
    case CB_SELECTSTRING: {
        const int i = FindItem(c, static_cast<int>(static_cast<intptr_t>(w)), TextArg(l), false);
        // When nothing matches, the current selection stays, and the answer is CB_ERR.
        if (i >= 0)
            c->setCurrentIndex(i);
        r = i;
        return true;
    }
    case CB_GETITEMDATA:
        // An item that was never given a value answers 0.
        r = static_cast<int>(w) < c->count() ? static_cast<LRESULT>(c->itemData(static_cast<int>(w)).toULongLong()) : CB_ERR;
        return true;
    case CB_SETITEMDATA:
        if (static_cast<int>(w) >= c->count()) {
            r = CB_ERR;
            return true;
        }
        c->setItemData(static_cast<int>(w), QVariant::fromValue(static_cast<qulonglong>(l)));
        r = 0;
        return true;
    case CB_SHOWDROPDOWN:
        if (w)
            c->showPopup();
        else
            c->hidePopup();
        r = TRUE;
        return true;
    case CB_GETDROPPEDSTATE: r = c->view() && c->view()->isVisible() ? TRUE : FALSE; return true;
    default: return false;
    }
}

bool ListBoxMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* list = static_cast<ListBoxWidget*>(d.widget.data());
    // Clearing, deleting or selecting items emits the selection signal, which would otherwise
    // reach the parent as LBN_SELCHANGE.
    QuietScope<ListBoxWidget> quiet(list);
    const int index = static_cast<int>(static_cast<intptr_t>(w));
    auto valid = [&](int i) { return i >= 0 && i < list->count(); };
    switch (msg) {
    case LB_ADDSTRING: {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        const int at = (Style(d) & LBS_SORT) ? SortedIndex(items, TextArg(l)) : list->count();
        list->insertItem(at, TextArg(l));
        r = at;
        return true;
    }
    case LB_INSERTSTRING: {
        // As in the combo box, a negative index appends, the sort style is ignored, and an index
        // beyond the end is an error.
        const int at = index < 0 ? list->count() : index;
        if (at > list->count()) {
            r = LB_ERR;
            return true;
        }
        list->insertItem(at, TextArg(l));
        r = at;
        return true;
    }
    case LB_DELETESTRING:
        if (!valid(index)) {
            r = LB_ERR;
            return true;
        }
        // takeItem removes the item from the list and hands over its ownership, so it has to be
        // deleted here.
        delete list->takeItem(index);
        r = list->count();
        return true;
    case LB_RESETCONTENT: list->clear(); r = 0; return true;
    case LB_GETCOUNT: r = list->count(); return true;
    case LB_GETCURSEL: {
        // Answered from the selection and not from the toolkit's current row, which can exist
        // while nothing is selected.
        const auto selected = list->selectedItems();
        r = selected.isEmpty() ? LB_ERR : list->row(selected.front());
        return true;
    }
    case LB_SETCURSEL:
        // Cleared first, so an invalid index such as -1 leaves nothing selected, and in a list
        // with multiple selection the new item is the only one.
        list->clearSelection();
        if (valid(index)) {
            list->setCurrentRow(index);
            list->item(index)->setSelected(true);
            r = index;
        } else {
            r = LB_ERR;
        }
        return true;
    case LB_GETSEL: r = valid(index) ? (list->item(index)->isSelected() ? 1 : 0) : LB_ERR; return true;
    case LB_SETSEL: {
        const int i = static_cast<int>(l);
        for (int k = 0; k < list->count(); ++k)
            if (i == -1 || k == i)
                list->item(k)->setSelected(w != 0);
        r = 0;
        return true;
    }
    case LB_GETSELCOUNT: r = list->selectedItems().size(); return true;
    case LB_GETTEXT:
        if (!valid(index)) {
            r = LB_ERR;
            return true;
        }
        CopyText(list->item(index)->text(), 0, l);
        // The length in UTF-8 bytes without the terminator, the same number LB_GETTEXTLEN gives
        // for sizing the buffer.
        r = list->item(index)->text().toUtf8().size();
        return true;
    case LB_GETTEXTLEN: r = valid(index) ? list->item(index)->text().toUtf8().size() : LB_ERR; return true;
    case LB_FINDSTRING: r = FindItem(list, index, TextArg(l)); return true;
    case LB_GETITEMDATA: r = valid(index) ? static_cast<LRESULT>(list->item(index)->data(Qt::UserRole).toULongLong()) : LB_ERR; return true;
    case LB_SETITEMDATA:
        if (!valid(index)) {
            r = LB_ERR;
            return true;
        }
        list->item(index)->setData(Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(l)));
        r = 0;
        return true;
    case LB_GETTOPINDEX: {
        // The item at the upper left corner of the view is the first visible one. An empty list
        // gives no valid index and answers 0.
        const QModelIndex top = list->indexAt(QPoint(1, 1));
        r = top.isValid() ? top.row() : 0;
        return true;
    }
    case LB_SETTOPINDEX:
        if (valid(index))
            list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
        r = 0;
        return true;
    default: return false;
    }
}

bool SliderMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* s = static_cast<SliderWidget*>(d.widget.data());
    // A new position, or a range that pushes the value inside it, emits valueChanged. The parent
    // hears of moves by the user and not of these.
    QuietScope<SliderWidget> quiet(s);
    switch (msg) {
    case TBM_GETPOS: r = s->value(); return true;
    case TBM_SETPOS: s->setValue(static_cast<int>(l)); r = 0; return true;
    // Both ends are packed as signed 16-bit values, the minimum in the low word, so -50 to 50
    // works. Wider ranges need the two separate messages.
    case TBM_SETRANGE: s->setRange(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))); r = 0; return true;
    case TBM_SETRANGEMIN: s->setMinimum(static_cast<int>(l)); r = 0; return true;
    case TBM_SETRANGEMAX: s->setMaximum(static_cast<int>(l)); r = 0; return true;
    case TBM_GETRANGEMIN: r = s->minimum(); return true;
    case TBM_GETRANGEMAX: r = s->maximum(); return true;
    case TBM_SETTICFREQ:
        s->setTickInterval(static_cast<int>(w));
        s->setTickPosition(QSlider::TicksBelow);
        r = 0;
        return true;
    case TBM_SETPAGESIZE:
        // Read before the new size is set, because the answer is the previous one. The line size
        // below works the same way.
        r = s->pageStep();
        s->setPageStep(static_cast<int>(l));
        return true;
    case TBM_SETLINESIZE:
        r = s->singleStep();
        s->setSingleStep(static_cast<int>(l));
        return true;
    default: return false;
    }
}

// bars[SB_CTL] holds the true state, and the widget is a picture of it. The messages that change
// something go through SBM_SETSCROLLINFO, so limiting and display happen in one place.
bool ScrollBarMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* s = static_cast<ScrollBarWidget*>(d.widget.data());
    SCROLLINFO& info = d.bars[SB_CTL];
    switch (msg) {
    case SBM_SETSCROLLINFO: {
        const auto* in = reinterpret_cast<const SCROLLINFO*>(l);
        // Just the parts named in the mask are taken over; the rest keeps its former value.
        if (in->fMask & SIF_RANGE) {
            info.nMin = in->nMin;
            info.nMax = in->nMax;
        }
        if (in->fMask & SIF_PAGE)
            info.nPage = in->nPage;
        if (in->fMask & SIF_POS)
            info.nPos = in->nPos;
        const int maxPos = info.nMax - std::max(0, static_cast<int>(info.nPage) - 1);
        // The position ends where the last page starts: with range 0 to 99 and page 10, a request
        // for 95 becomes 90, and 90 is the answer. The inner max keeps the bounds in order when
        // the page is larger than the range.
        info.nPos = std::clamp(info.nPos, info.nMin, std::max(info.nMin, maxPos));
        s->Apply(info);
        r = info.nPos;
        return true;
    }
    case SBM_GETSCROLLINFO: {
        auto* out = reinterpret_cast<SCROLLINFO*>(l);
        if (out->fMask & SIF_RANGE) {
            out->nMin = info.nMin;
            out->nMax = info.nMax;
        }
        if (out->fMask & SIF_PAGE)
            out->nPage = info.nPage;
        if (out->fMask & SIF_POS)
            out->nPos = info.nPos;
        if (out->fMask & SIF_TRACKPOS)
            out->nTrackPos = info.nTrackPos;
        r = TRUE;
        return true;
    }
    case SBM_SETPOS: {
        // Taken before the inner call changes it, since the answer is the old position.
        r = info.nPos;
        SCROLLINFO in{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(w), 0};
        LRESULT unused = 0;
        ScrollBarMessage(d, SBM_SETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&in), unused);
        return true;
    }
    case SBM_GETPOS: r = info.nPos; return true;
    case SBM_SETRANGE: {
        // A new range can also move the position, because the inner call limits it again.
        SCROLLINFO in{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(w), static_cast<int>(l), 0, 0, 0};
        LRESULT unused = 0;
        ScrollBarMessage(d, SBM_SETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&in), unused);
        r = TRUE;
        return true;
    }
    case SBM_GETRANGE:
        *reinterpret_cast<int*>(w) = info.nMin;
        *reinterpret_cast<int*>(l) = info.nMax;
        r = TRUE;
        return true;
    default: return false;
    }
}

bool SpinMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    switch (msg) {
    // The high end is in the low word and the low end in the high word, both signed 16-bit. The
    // high end may be the smaller number. The position is not limited here, but at the next step
    // or position message.
    case UDM_SETRANGE: d.spinHigh = static_cast<short>(LOWORD(l)); d.spinLow = static_cast<short>(HIWORD(l)); r = 0; return true;
    case UDM_GETRANGE: r = static_cast<LRESULT>(MAKELONG(static_cast<WORD>(d.spinHigh), static_cast<WORD>(d.spinLow))); return true;
    case UDM_SETRANGE32: d.spinLow = static_cast<int>(w); d.spinHigh = static_cast<int>(l); r = 0; return true;
    case UDM_GETRANGE32:
        if (w)
            *reinterpret_cast<int*>(w) = d.spinLow;
        if (l)
            *reinterpret_cast<int*>(l) = d.spinHigh;
        r = 0;
        return true;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        r = d.spinPos;
        // The older message carries a signed 16-bit position, the newer one all 32 bits.
        const int pos = msg == UDM_SETPOS ? static_cast<short>(LOWORD(l)) : static_cast<int>(l);
        // The ends are put in rising order first, because a range such as 100 to 0 is allowed.
        d.spinPos = std::clamp(pos, std::min(d.spinLow, d.spinHigh), std::max(d.spinLow, d.spinHigh));
        // The buddy shows the limited value, not the requested one.
        if (d.buddy && (Style(d) & UDS_SETBUDDYINT))
            ::SetWindowText(d.buddy, std::to_string(d.spinPos).c_str());
        return true;
    }
    case UDM_GETPOS: r = static_cast<LRESULT>(MAKELONG(static_cast<WORD>(d.spinPos), 0)); return true;
    case UDM_GETPOS32: r = d.spinPos; return true;
    // Stores the handle and returns the former buddy. The controls are not moved; that is done
    // just for an automatic buddy, in AfterCreate.
    case UDM_SETBUDDY: r = reinterpret_cast<LRESULT>(std::exchange(d.buddy, reinterpret_cast<HWND>(w))); return true;
    case UDM_GETBUDDY: r = reinterpret_cast<LRESULT>(d.buddy); return true;
    default: return false;
    }
}

bool ProgressMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* p = static_cast<ProgressWidget*>(d.widget.data());
    switch (msg) {
    // The old range has to be packed into the answer before the new one replaces it.
    case PBM_SETRANGE: r = MAKELONG(static_cast<WORD>(p->minimum()), static_cast<WORD>(p->maximum())); p->setRange(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))); return true;
    case PBM_SETRANGE32: r = 0; p->setRange(static_cast<int>(w), static_cast<int>(l)); return true;
    // The toolkit ignores a value outside the range instead of limiting it, so this is done first:
    // 120 in 0 to 100 shows a full bar. The answer is the former position.
    case PBM_SETPOS: r = p->value(); p->setValue(std::clamp(static_cast<int>(w), p->minimum(), p->maximum())); return true;
    case PBM_DELTAPOS: r = p->value(); p->setValue(std::clamp(p->value() + static_cast<int>(w), p->minimum(), p->maximum())); return true;
    case PBM_SETSTEP: r = p->step; p->step = static_cast<int>(w); return true;
    case PBM_STEPIT: {
        r = p->value();
        int next = p->value() + p->step;
        // Stepping past the end starts again from the minimum with what is left over: 95 with a
        // step of 10 makes 105, and in 0 to 100 the bar goes to 5. Reaching exactly 100 does not
        // wrap.
        if (next > p->maximum())
            next = p->minimum() + (next - p->maximum());
        p->setValue(next);
        return true;
    }
    case PBM_GETPOS: r = p->value(); return true;
    default: return false;
    }
}

bool TabMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* t = static_cast<TabWidget*>(d.widget.data());
    // The first tab becomes current when inserted, and removing the current one picks another.
    // Neither is reported to the parent.
    QuietScope<TabWidget> quiet(t);
    switch (msg) {
    case TCM_INSERTITEM: {
        const auto* item = reinterpret_cast<const TCITEM*>(l);
        // An item without TCIF_TEXT gets an empty label. An index outside the present tabs
        // appends, and the answer is the real index.
        r = t->insertTab(static_cast<int>(w), item && (item->mask & TCIF_TEXT) ? TextArg(reinterpret_cast<LPARAM>(item->pszText)) : QString());
        return true;
    }
    case TCM_DELETEITEM: t->removeTab(static_cast<int>(w)); r = TRUE; return true;
    case TCM_DELETEALLITEMS:
        while (t->count())
            t->removeTab(0);
        r = TRUE;
        return true;
    case TCM_GETITEMCOUNT: r = t->count(); return true;
    case TCM_GETCURSEL: r = t->currentIndex(); return true;
    // The answer is the previous index. Unlike a click, this asks for no permission and sends no
    // TCN_SELCHANGE.
    case TCM_SETCURSEL: r = t->currentIndex(); t->setCurrentIndex(static_cast<int>(w)); return true;
    default: return false;
    }
}

// The tooltip control is a list of tools plus the text now shown. The parent relays its mouse
// messages, and the tip itself is drawn by the toolkit's QToolTip. shownTip must be cleared
// together with each hideText, as it tells whether a tip is up.
bool ToolTipMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    switch (msg) {
    case TTM_ACTIVATE:
        d.tipActive = w != 0;
        if (!d.tipActive) {
            d.shownTip.clear();
            QToolTip::hideText();
        }
        r = 0;
        return true;
    case TTM_ADDTOOL: {
        const auto* info = reinterpret_cast<const TOOLINFO*>(l);
        ToolRecord tool;
        tool.hwnd = info->hwnd;
        tool.id = info->uId;
        tool.rect = info->rect;
        tool.flags = info->uFlags;
        // The callback value is a marker and not a real string, so it must be compared before the
        // text is read. Other text is copied, and the caller's buffer may go away afterwards.
        tool.callback = info->lpszText == LPSTR_TEXTCALLBACK;
        if (!tool.callback && info->lpszText)
            tool.text = info->lpszText;
        d.tools.push_back(tool);
        r = TRUE;
        return true;
    }
    case TTM_DELTOOL: {
        const auto* info = reinterpret_cast<const TOOLINFO*>(l);
        // Removes each entry with this window and id, including any that were added twice.
        std::erase_if(d.tools, [&](const ToolRecord& t) { return t.hwnd == info->hwnd && t.id == info->uId; });
        r = 0;
        return true;
    }
    case TTM_UPDATETIPTEXT: {
        const auto* info = reinterpret_cast<const TOOLINFO*>(l);
        if (ToolRecord* tool = FindTool(d, info->hwnd, info->uId)) {
            tool->callback = info->lpszText == LPSTR_TEXTCALLBACK;
            // Null text empties the tool, which keeps its place in the list but shows no tip.
            tool->text = !tool->callback && info->lpszText ? info->lpszText : "";
        }
        r = 0;
        return true;
    }
    case TTM_GETTOOLCOUNT: r = static_cast<LRESULT>(d.tools.size()); return true;
    case TTM_SETMAXTIPWIDTH: r = -1; return true;
    case TTM_RELAYEVENT: {
        const auto* m = reinterpret_cast<const MSG*>(l);
        r = 0;
        if (!m)
            return true;
        if (m->message != WM_MOUSEMOVE) {
            // A click or key press takes the tip away. Other messages that are not mouse moves
            // change nothing.
            if (IsInputMessage(m->message) && !d.shownTip.empty()) {
                d.shownTip.clear();
                QToolTip::hideText();
            }
            return true;
        }
        for (const ToolRecord& tool : d.tools) {
            if (!PointInTool(tool, *m))
                continue;
            // The first tool under the pointer decides. When tips are switched off or it has no
            // text, the loop ends, and a tip left from another tool is hidden below.
            if (!d.tipActive || tool.text.empty())
                break;
            d.shownTip = tool.text;
            // The relayed point is in client coordinates, but the tip is placed on the screen. It
            // is put 16 pixels right of and below the pointer, so it does not lie under it.
            POINT pt{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)};
            ::ClientToScreen(m->hwnd, &pt);
            QToolTip::showText(QPoint(pt.x + 16, pt.y + 16), FromUtf8(tool.text), WidgetOf(m->hwnd));
            return true;
        }
        if (!d.shownTip.empty()) {
            d.shownTip.clear();
            QToolTip::hideText();
        }
        return true;
    }
    default: return false;
    }
}

} // namespace

// Makes the widget for the control's kind, with its first text and the style bits that have a
// toolkit counterpart. The parent widget owns the result. What depends on the siblings is left to
// AfterCreate.
QWidget* CreateControlWidget(WindowData& data, const CREATESTRUCT& cs, QWidget* parentWidget)
{
    const DWORD style = static_cast<DWORD>(cs.style);
    switch (data.kind) {
    case Kind::Button: {
        auto* b = new ButtonWidget(data, parentWidget);
        b->setText(FromUtf8(cs.lpszName));
        if ((style & BS_TYPEMASK) == BS_GROUPBOX) {
            // The box usually surrounds other controls, so the mouse must reach what lies beneath
            // it, and it takes no focus.
            b->setAttribute(Qt::WA_TransparentForMouseEvents);
            b->setFocusPolicy(Qt::NoFocus);
        }
        return b;
    }
    case Kind::Static: {
        auto* s = new StaticWidget(data, parentWidget);
        // Labels without SS_NOTIFY let clicks through to the dialog, as on the platform.
        s->setAttribute(Qt::WA_TransparentForMouseEvents, !(style & SS_NOTIFY));
        return s;
    }
    case Kind::Edit: {
        QWidget* w;
        if (style & ES_MULTILINE) {
            auto* e = new TextEditWidget(data, parentWidget);
            e->setPlainText(FromUtf8(cs.lpszName));
            e->setReadOnly(style & ES_READONLY);
            // Lines wrap at the edge unless the style asks for horizontal scrolling.
            e->setLineWrapMode((style & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
            w = e;
        } else {
            auto* e = new LineEditWidget(data, parentWidget);
            {
                // The first text is not a change, so the parent gets no EN_CHANGE for it.
                const QSignalBlocker block(e);
                e->setText(FromUtf8(cs.lpszName));
            }
            e->setReadOnly(style & ES_READONLY);
            if (style & ES_PASSWORD)
                e->setEchoMode(QLineEdit::Password);
            // The pattern accepts digits and the empty text, so the field can be cleared. The edit
            // owns the validator.
            if (style & ES_NUMBER)
                e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
            e->setAlignment((style & ES_RIGHT) ? Qt::AlignRight | Qt::AlignVCenter
                            : (style & ES_CENTER) ? Qt::AlignHCenter | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
            // The toolkit draws a frame by default; it stays if either border style is present.
            if (!(cs.dwExStyle & WS_EX_CLIENTEDGE) && !(style & WS_BORDER))
                e->setFrame(false);
            w = e;
        }
        return w;
    }
    case Kind::ComboBox: {
        auto* c = new ComboWidget(data, parentWidget);
        const DWORD type = style & 0x3;
        // The two types with a text field are editable, the drop-down list is not. This has to
        // come before AttachEdit, which connects the field made here.
        c->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
        c->AttachEdit();
        // The height given at creation includes the opened list: 200 / 16 allows 12 visible items.
        // A small height still leaves one.
        c->setMaxVisibleItems(std::max(1, cs.cy / 16));
        return c;
    }
    case Kind::ListBox: {
        auto* l = new ListBoxWidget(data, parentWidget);
        l->setSelectionMode((style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                            : (style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                        : QAbstractItemView::SingleSelection);
        return l;
    }
    case Kind::ListView:
    case Kind::Header: return CreateListView(data, cs, parentWidget);
    case Kind::Slider: return new SliderWidget(data, parentWidget, (style & TBS_VERT) != 0);
    case Kind::ScrollBar: {
        auto* s = new ScrollBarWidget(data, parentWidget, (style & SBS_VERT) != 0);
        // The widget is brought in line with the stored scroll values from the start, so thumb and
        // data agree before the first message.
        s->Apply(data.bars[SB_CTL]);
        return s;
    }
    case Kind::Spin: {
        auto* s = new SpinWidget(data, parentWidget);
        // The range starts backwards, 100 to 0, so until the program sets one, the up arrow lowers
        // the number.
        data.spinLow = 100;
        data.spinHigh = 0;
        return s;
    }
    case Kind::Progress: return new ProgressWidget(parentWidget);
    case Kind::Tab: return new TabWidget(data, parentWidget);
    case Kind::ToolTip: {
        auto* w = new QWidget(parentWidget);
        // This widget is just a holder for the handle and stays invisible, since the tips are
        // drawn by QToolTip.
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->hide();
        return w;
    }
    default: return new QWidget(parentWidget);
    }
}

// Finds the buddy of a spin with UDS_AUTOBUDDY and, with UDS_ALIGNRIGHT, places the spin at its
// right edge. It must run when the spin is the last entry in its parent's children and before
// another control is added.
void AfterCreate(WindowData& data)
{
    const DWORD style = StyleOf(data.hwnd);
    if (data.kind != Kind::Spin || !(style & UDS_AUTOBUDDY) || !data.parent)
        return;
    // The automatic buddy is the control made just before the spin.
    WindowData* p = Data(data.parent);
    if (!p || p->children.size() < 2)
        return;
    // The last child is the spin itself, so its neighbour is at size - 2.
    data.buddy = p->children[p->children.size() - 2];
    QWidget* buddy = WidgetOf(data.buddy);
    if (!(style & UDS_ALIGNRIGHT) || !buddy || !data.widget)
        return;
    const QRect g = buddy->geometry();
    const int w = std::max(1, data.widget->width());
    // The spin takes its room from the buddy: one at x = 10 with width 100 and a spin of 16 leaves
    // 84 for the buddy and puts the spin at x = 94. The two together cover the old area.
    buddy->resize(std::max(1, g.width() - w), g.height());
    data.widget->setGeometry(g.right() + 1 - w, g.top(), w, g.height());
}

// Hands a message to the handler of the control's kind. False means that it was not handled and
// `r` holds no answer, and this is also the result for kinds without a handler and for a control
// whose widget is gone.
bool ControlMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    if (!d.widget)
        return false;
    switch (d.kind) {
    case Kind::Button: return ButtonMessage(d, msg, w, l, r);
    case Kind::Static:
        if (msg == STM_SETIMAGE) {
            r = reinterpret_cast<LRESULT>(std::exchange(d.image, reinterpret_cast<HBITMAP>(l)));
            // A label takes the size of its new image unless SS_CENTERIMAGE keeps the size and
            // centres the image in it.
            if (QImage* image = d.image ? BitmapImage(d.image) : nullptr; image && !(StyleOf(d.hwnd) & SS_CENTERIMAGE))
                d.widget->resize(image->size());
            d.widget->update();
            return true;
        }
        if (msg == STM_GETIMAGE) {
            r = reinterpret_cast<LRESULT>(d.image);
            return true;
        }
        return false;
    case Kind::Edit: return EditMessage(d, msg, w, l, r);
    case Kind::ComboBox: return ComboMessage(d, msg, w, l, r);
    case Kind::ListBox: return ListBoxMessage(d, msg, w, l, r);
    case Kind::Slider: return SliderMessage(d, msg, w, l, r);
    case Kind::ScrollBar: return ScrollBarMessage(d, msg, w, l, r);
    case Kind::Spin: return SpinMessage(d, msg, w, l, r);
    case Kind::Progress: return ProgressMessage(d, msg, w, l, r);
    case Kind::Tab: return TabMessage(d, msg, w, l, r);
    case Kind::ToolTip: return ToolTipMessage(d, msg, w, l, r);
    default: return false;
    }
}

// Brings a new window text from WindowData::text to the widget. Where the widget keeps its own
// text it has to be set there; the other kinds read the stored text when painting and need just a
// repaint.
void UpdateWidgetText(WindowData& d)
{
    QWidget* w = d.widget.data();
    if (!w)
        return;
    const QString text = FromUtf8(d.text);
    switch (d.kind) {
    case Kind::Button:
        // Painting uses the stored text, but the toolkit takes the Alt shortcut from the '&' in
        // its own copy.
        static_cast<QAbstractButton*>(w)->setText(text);
        RequestPaint(d.hwnd, nullptr);
        break;
    case Kind::Edit:
        if (auto* line = dynamic_cast<QLineEdit*>(w)) {
            // The toolkit emits no textChanged when the text is the same, so EN_CHANGE is sent by
            // hand; the parent hears of it either way.
            if (line->text() != text)
                line->setText(text);
            else
                NotifyCommand(d.hwnd, EN_CHANGE);
        } else if (auto* multi = dynamic_cast<QPlainTextEdit*>(w)) {
            // `text` is a separate copy, which matters because the change handler rewrites d.text
            // during this call.
            multi->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        }
        break;
    case Kind::ComboBox:
        if (auto* c = static_cast<QComboBox*>(w); c->isEditable()) {
            const QSignalBlocker block(c);
            c->setEditText(text);
        } else {
            // A box without a text field can show just one of its items. A text that matches none
            // gives -1 and clears the selection.
            const int i = c->findText(text);
            const QSignalBlocker block(c);
            c->setCurrentIndex(i);
        }
        break;
    case Kind::Dialog:
    case Kind::Window:
        if (w->isWindow())
            w->setWindowTitle(text);
        RequestPaint(d.hwnd, nullptr);
        break;
    default: RequestPaint(d.hwnd, nullptr); break;
    }
}

// Carries changed style bits over to the widget. The exclusive or leaves just the bits that
// differ, so a widget is not shown, hidden or enabled again for an unrelated change.
void ApplyStyleChange(WindowData& d, DWORD oldStyle, DWORD newStyle)
{
    QWidget* w = d.widget.data();
    if (!w)
        return;
    if ((oldStyle ^ newStyle) & WS_VISIBLE)
        w->setVisible(newStyle & WS_VISIBLE);
    // Applies to child windows. For a top-level window the disabled bit does not reach the widget
    // here.
    if (((oldStyle ^ newStyle) & WS_DISABLED) && (newStyle & WS_CHILD))
        w->setEnabled(!(newStyle & WS_DISABLED));
    if (d.kind == Kind::Static)
        w->setAttribute(Qt::WA_TransparentForMouseEvents, !(newStyle & SS_NOTIFY));
    if (d.kind == Kind::Edit) {
        if (auto* line = dynamic_cast<QLineEdit*>(w))
            line->setReadOnly(newStyle & ES_READONLY);
    }
    // Painting reads several style bits directly, such as the button type or the label alignment,
    // so any change needs a repaint.
    w->update();
}

} // namespace ui::detail
