// Single-line and multi-line edit boxes ("Edit").
#include "ControlKit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace ui::detail {

namespace {

// Asks the parent for colours, using the static-control message for read-only boxes. Without a
// brush the current palette stays.
void ApplyEditColors(QWidget* w, HWND hwnd, bool readOnly)
{
    const CtlColors colors = QueryCtlColors(hwnd, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, nullptr);
    if (!colors.brushSet)
        return;
    QPalette pal = w->palette();
    // This runs on every paint, and setting a palette schedules another paint. Stopping when
    // nothing changed keeps the box from repainting endlessly.
    if (pal.color(QPalette::Base) == colors.background && pal.color(QPalette::Text) == colors.text)
        return;
    pal.setColor(QPalette::Base, colors.background);
    pal.setColor(QPalette::Text, colors.text);
    w->setPalette(pal);
}

class LineEditWidget final : public QLineEdit {
public:
    LineEditWidget(WindowData& data, QWidget* parent) : QLineEdit(parent), m_hwnd(data.hwnd)
    {
        // The textChanged signal also fires for changes made by the program, so those notify the
        // parent too unless signals are blocked. The stored text is updated first, so that a
        // handler reading it gets the new contents.
        connect(this, &QLineEdit::textChanged, this, [this] {
            if (WindowData* d = Data(m_hwnd))
                d->text = text().toStdString();
            NotifyCommand(m_hwnd, EN_UPDATE);
            NotifyCommand(m_hwnd, EN_CHANGE);
        });
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // Done before painting starts, so the colours already apply to this pass.
        ApplyEditColors(this, m_hwnd, isReadOnly());
        DispatchPaint(this, e, [this, e] { QLineEdit::paintEvent(e); });
    }

private:
    HWND m_hwnd;
};

class TextEditWidget final : public QPlainTextEdit {
public:
    TextEditWidget(WindowData& data, QWidget* parent) : QPlainTextEdit(parent), m_hwnd(data.hwnd)
    {
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            // Qt separates lines with a single "\n", while the stored text uses "\r\n": two
            // one-letter lines are 3 characters in the widget and 4 bytes here.
            if (WindowData* d = Data(m_hwnd))
                d->text = toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
            NotifyCommand(m_hwnd, EN_UPDATE);
            NotifyCommand(m_hwnd, EN_CHANGE);
        });
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ApplyEditColors(this, m_hwnd, isReadOnly());
        // QPlainTextEdit draws on its viewport, not on the outer scroll area, so the viewport is
        // the widget to dispatch for.
        DispatchPaint(viewport(), e, [this, e] { QPlainTextEdit::paintEvent(e); });
    }

private:
    HWND m_hwnd;
};

bool EditMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    // At most one of these is non-null, and both are null once the widget is gone. The branches
    // test them, so a message then changes no widget but still counts as handled.
    auto* line = dynamic_cast<QLineEdit*>(d.widget.data());
    auto* multi = dynamic_cast<QPlainTextEdit*>(d.widget.data());
    switch (msg) {
    case WM_GETTEXTLENGTH:
        if (line)
            d.text = line->text().toStdString();
        else if (multi)
            d.text = multi->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
        // A byte count of the UTF-8 text, with line breaks counted as two in a multi-line box.
        r = static_cast<LRESULT>(d.text.size());
        return true;
    case EM_SETSEL: {
        const int start = static_cast<int>(static_cast<intptr_t>(w));
        const int end = static_cast<int>(l);
        if (line) {
            // A negative start removes the selection. QLineEdit takes a length instead of an end,
            // so for "hello" the range 1 to -1 becomes start 1, length 4.
            if (start < 0)
                line->deselect();
            else
                line->setSelection(start, (end < 0 ? static_cast<int>(line->text().size()) : end) - start);
        } else if (multi) {
            QTextCursor c = multi->textCursor();
            const int len = static_cast<int>(multi->toPlainText().size());
            // QTextCursor refuses positions beyond the document, hence the clamping. The first
            // call places the anchor, and KeepAnchor in the second stretches the selection from
            // there to the end position.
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
            // QLineEdit reports -1 as the start when nothing is selected, so the cursor position
            // serves as both ends of an empty range.
            start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            end = line->hasSelectedText() ? line->selectionEnd() : start;
        } else if (multi) {
            start = multi->textCursor().selectionStart();
            end = multi->textCursor().selectionEnd();
        }
        // Start goes in the low word and end in the high word: 2 to 5 is returned as 0x00050002.
        r = static_cast<LRESULT>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
        return true;
    }
    case EM_REPLACESEL:
        // Both inserts replace the current selection, or add at the cursor if there is none. They
        // raise textChanged, so the stored text and the parent follow.
        if (line)
            line->insert(TextArg(l));
        else if (multi)
            multi->insertPlainText(TextArg(l));
        r = 0;
        return true;
    case EM_LIMITTEXT:
        // Zero asks for the default limit, which is 32767 characters in Qt as well.
        if (line)
            line->setMaxLength(w ? static_cast<int>(w) : 32767);
        r = 0;
        return true;
    // The style bit is updated along with the widget, so code that reads the window style sees the
    // same state.
    case EM_SETREADONLY:
        if (line)
            line->setReadOnly(w != 0);
        else if (multi)
            multi->setReadOnly(w != 0);
        ::SetWindowLongPtr(d.hwnd, GWL_STYLE,
                           static_cast<LONG_PTR>(w ? (Style(d) | ES_READONLY) : (Style(d) & ~ES_READONLY)));
        r = TRUE;
        return true;
    default: return false;
    }
}

QWidget* Create(WindowData& data, const CREATESTRUCT& cs, QWidget* parentWidget)
{
    const DWORD style = static_cast<DWORD>(cs.style);
    QWidget* w;
    if (style & ES_MULTILINE) {
        auto* e = new TextEditWidget(data, parentWidget);
        e->setPlainText(FromUtf8(cs.lpszName));
        e->setReadOnly(style & ES_READONLY);
        // A box that can scroll sideways keeps long lines whole; otherwise they wrap at the
        // widget's width.
        e->setLineWrapMode((style & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap
                                                                   : QPlainTextEdit::WidgetWidth);
        w = e;
    } else {
        auto* e = new LineEditWidget(data, parentWidget);
        {
            // The constructor has already connected textChanged, so without the blocker the parent
            // would receive EN_UPDATE and EN_CHANGE for a control whose creation has not yet
            // returned.
            const QSignalBlocker block(e);
            e->setText(FromUtf8(cs.lpszName));
        }
        e->setReadOnly(style & ES_READONLY);
        if (style & ES_PASSWORD)
            e->setEchoMode(QLineEdit::Password);
        // The pattern also accepts an empty box, so the digits can be deleted completely. The
        // validator is parented to the edit and is destroyed with it.
        if (style & ES_NUMBER)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        // If both bits are set, ES_RIGHT wins over ES_CENTER.
        e->setAlignment((style & ES_RIGHT)        ? Qt::AlignRight | Qt::AlignVCenter
                            : (style & ES_CENTER) ? Qt::AlignHCenter | Qt::AlignVCenter
                                                  : Qt::AlignLeft | Qt::AlignVCenter);
        // The frame is removed only if neither the extended client edge nor the plain border was
        // asked for.
        if (!(cs.dwExStyle & WS_EX_CLIENTEDGE) && !(style & WS_BORDER))
            e->setFrame(false);
        w = e;
    }
    return w;
}

void TextChanged(WindowData& d, const QString& text)
{
    QWidget* w = d.widget.data();
    if (auto* line = dynamic_cast<QLineEdit*>(w)) {
        // Setting identical text raises no textChanged, so EN_CHANGE is sent by hand. The parent
        // therefore hears of the call whether or not the text differs.
        if (line->text() != text)
            line->setText(text);
        else
            NotifyCommand(d.hwnd, EN_CHANGE);
    } else if (auto* multi = dynamic_cast<QPlainTextEdit*>(w)) {
        // Reverses the conversion used for the stored text, so the document holds plain "\n"
        // breaks.
        multi->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

// Passes a change of the ES_READONLY style bit on to a single-line box. Setting the value it
// already has makes no difference.
void StyleChanged(WindowData& d, DWORD, DWORD newStyle)
{
    if (auto* line = dynamic_cast<QLineEdit*>(d.widget.data()))
        line->setReadOnly(newStyle & ES_READONLY);
}

const ControlRegistration kRegistration{{WC_EDIT, Kind::Edit, &Create, &EditMessage, &TextChanged, &StyleChanged,
                                         nullptr, nullptr, EN_SETFOCUS, EN_KILLFOCUS}};

} // namespace

} // namespace ui::detail
