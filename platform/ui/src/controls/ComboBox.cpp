// Drop-down lists and combo boxes ("ComboBox").
#include "ControlKit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace ui::detail {

namespace {

// Turns Qt's signals and popup calls into CBN_ notifications. The activated signal comes from a
// user's choice and not from setCurrentIndex, so selections made by the program stay silent.
class ComboWidget final : public QComboBox {
public:
    ComboWidget(WindowData& data, QWidget* parent) : QComboBox(parent), m_hwnd(data.hwnd)
    {
        connect(this, &QComboBox::activated, this, [this] {
            NotifyCommand(m_hwnd, CBN_SELCHANGE);
            NotifyCommand(m_hwnd, CBN_SELENDOK);
        });
    }
    // Needs to run after setEditable, because a combo that is not editable has no line edit to
    // connect to. The textEdited signal covers typing but not text set by the program.
    void AttachEdit()
    {
        if (QLineEdit* edit = lineEdit())
            connect(edit, &QLineEdit::textEdited, this, [this] {
                NotifyCommand(m_hwnd, CBN_EDITUPDATE);
                NotifyCommand(m_hwnd, CBN_EDITCHANGE);
            });
    }
    void showPopup() override
    {
        // Sent before the list opens, which lets the parent fill it in time to be shown.
        NotifyCommand(m_hwnd, CBN_DROPDOWN);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        NotifyCommand(m_hwnd, CBN_CLOSEUP);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        DispatchPaint(this, e, [this, e] { QComboBox::paintEvent(e); });
    }

private:
    HWND m_hwnd;
};

// Searches circularly, beginning after start and testing start itself last. With 4 items, start 2
// visits 3, 0, 1, 2, and start -1 visits 0 to 3. An empty list skips the loop, so the modulo never
// sees zero. Both modes ignore case; without exact, a matching prefix is enough.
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

bool ComboMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* c = static_cast<ComboWidget*>(d.widget.data());
    // Silences the combo's signals for the whole message. The popup notifications are direct calls
    // and still go out.
    const QSignalBlocker block(c);
    switch (msg) {
    case WM_GETTEXTLENGTH:
        // The stored text is refreshed first, and the length counts UTF-8 bytes, not characters:
        // "é" counts as 2.
        d.text = c->currentText().toStdString();
        r = static_cast<LRESULT>(d.text.size());
        return true;
    case CB_ADDSTRING: {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        // With CBS_SORT an equal item goes after the existing ones: "Beta" added to "Alpha",
        // "beta" gets index 2.
        const int index = (Style(d) & CBS_SORT) ? SortedIndex(items, TextArg(l)) : c->count();
        c->insertItem(index, TextArg(l));
        // Qt selects the first item put into an empty list that is not editable. This undoes it,
        // so adding items leaves nothing selected.
        if (c->currentIndex() >= 0 && c->count() == 1 && !c->isEditable())
            c->setCurrentIndex(-1);
        r = index;
        return true;
    }
    case CB_INSERTSTRING: {
        // A negative index appends; one past the end is refused below, while an index equal to the
        // count is accepted.
        const int index = static_cast<int>(static_cast<intptr_t>(w)) < 0 ? c->count() : static_cast<int>(w);
        if (index > c->count()) {
            r = CB_ERR;
            return true;
        }
        const int current = c->currentIndex();
        c->insertItem(index, TextArg(l));
        // Restores "no selection" if that was the state before, since the insertion may have
        // selected an item.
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
        r = c->count();
        return true;
    case CB_RESETCONTENT:
        c->clear();
        r = 0;
        return true;
    case CB_GETCOUNT: r = c->count(); return true;
    case CB_GETCURSEL: r = c->currentIndex(); return true;
    case CB_SETCURSEL: {
        const int index = static_cast<int>(static_cast<intptr_t>(w));
        // Passing -1 is the normal way to clear the selection, so CB_ERR is also the answer to a
        // successful clear.
        if (index < 0 || index >= c->count()) {
            c->setCurrentIndex(-1);
            r = CB_ERR;
        } else {
            c->setCurrentIndex(index);
            r = index;
        }
        d.text = c->currentText().toStdString();
        return true;
    }
    case CB_GETLBTEXT:
        if (static_cast<int>(w) >= c->count()) {
            r = CB_ERR;
            return true;
        }
        // Size 0 means no limit on the copy, so the caller's buffer must hold the CB_GETLBTEXTLEN
        // byte count plus the terminator.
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
        // Without a match the selection stays as it was and the result is CB_ERR.
        if (i >= 0)
            c->setCurrentIndex(i);
        r = i;
        return true;
    }
    case CB_GETITEMDATA:
        // An item whose data was never set holds an empty variant, which reads as 0.
        r = static_cast<int>(w) < c->count() ? static_cast<LRESULT>(c->itemData(static_cast<int>(w)).toULongLong())
                                             : CB_ERR;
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

QWidget* Create(WindowData& data, const CREATESTRUCT& cs, QWidget* parentWidget)
{
    const DWORD style = static_cast<DWORD>(cs.style);
    auto* c = new ComboWidget(data, parentWidget);
    const DWORD type = style & 0x3;
    c->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
    // Has to follow setEditable, which creates the line edit.
    c->AttachEdit();
    // The creation height includes the opened list, at 16 per row: 120 gives 7 visible rows, and
    // anything below 16 still gives one.
    c->setMaxVisibleItems(std::max(1, cs.cy / 16));
    return c;
}

void TextChanged(WindowData& d, const QString& text)
{
    QWidget* w = d.widget.data();
    if (auto* c = static_cast<QComboBox*>(w); c->isEditable()) {
        const QSignalBlocker block(c);
        c->setEditText(text);
    } else {
        // This lookup is case-sensitive, unlike FindItem. Text that is not in the list yields -1
        // and clears the selection.
        const int i = c->findText(text);
        const QSignalBlocker block(c);
        c->setCurrentIndex(i);
    }
}

// A combo box's template height is that of its drop-down list; the box itself is one line.
int Height(const WindowData& d, int requested) { return std::min(requested, d.widget->sizeHint().height()); }

// Height reduces a creation height of 120 to the size hint, say 24, but leaves a smaller request
// such as 18 alone.
const ControlRegistration kRegistration{{WC_COMBOBOX, Kind::ComboBox, &Create, &ComboMessage, &TextChanged, nullptr,
                                         nullptr, &Height, CBN_SETFOCUS, CBN_KILLFOCUS}};

} // namespace

} // namespace ui::detail
