// List boxes ("ListBox").
#include "ControlKit.h"

#include <QListWidget>

namespace ui::detail {

namespace {

// Answers list box messages on top of a Qt list widget, which itself stores the items, their data
// and the selection. Create builds the widget and picks its selection mode from the style bits.
// ListBoxMessage then reads or changes the widget and leaves the answer in r, returning false for
// messages it does not handle. In the other direction, the widget's selection and double-click
// signals become LBN_ commands when the LBS_NOTIFY style is set. The handler holds a QuietScope on
// the widget for the length of each message.
class ListBoxWidget final : public QListWidget {
public:
    ListBoxWidget(WindowData& data, QWidget* parent) : QListWidget(parent), m_hwnd(data.hwnd)
    {
        connect(this, &QListWidget::itemSelectionChanged, this, [this] {
            if (!quiet && (StyleOf(m_hwnd) & LBS_NOTIFY))
                NotifyCommand(m_hwnd, LBN_SELCHANGE);
        });
        connect(this, &QListWidget::itemDoubleClicked, this, [this] {
            if (StyleOf(m_hwnd) & LBS_NOTIFY)
                NotifyCommand(m_hwnd, LBN_DBLCLK);
        });
    }
    // While true, selection changes send no LBN_SELCHANGE; double clicks do not look at it.
    bool quiet = false;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        DispatchPaint(viewport(), e, [this, e] { QListWidget::paintEvent(e); });
    }

private:
    HWND m_hwnd;
};

int FindItem(QListWidget* list, int start, const QString& text)
{
    const int n = list->count();
    for (int k = 1; k <= n; ++k) {
        // The search begins after start and wraps, so start itself is tried last. With 3 items,
        // start 2 visits 0, 1, 2, and start -1 also begins at 0. An empty list never enters the
        // loop, which avoids a modulo by zero.
        const int i = (start + k + n) % n;
        if (list->item(i)->text().startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return LB_ERR;
}

bool ListBoxMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* list = static_cast<ListBoxWidget*>(d.widget.data());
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
        // A negative index appends. An index equal to the count is accepted too, since it names
        // the place after the last item.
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
        // takeItem hands ownership to the caller, so without the delete the item would leak.
        delete list->takeItem(index);
        r = list->count();
        return true;
    case LB_RESETCONTENT:
        list->clear();
        r = 0;
        return true;
    case LB_GETCOUNT: r = list->count(); return true;
    case LB_GETCURSEL: {
        const auto selected = list->selectedItems();
        r = selected.isEmpty() ? LB_ERR : list->row(selected.front());
        return true;
    }
    case LB_SETCURSEL:
        // Clearing comes first, so index -1 removes the selection and still answers LB_ERR.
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
        // Here w is the on/off flag and l the index, with -1 meaning all items.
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
        // The length is in UTF-8 bytes, not characters: "é" counts as 2.
        r = list->item(index)->text().toUtf8().size();
        return true;
    case LB_GETTEXTLEN: r = valid(index) ? list->item(index)->text().toUtf8().size() : LB_ERR; return true;
    case LB_FINDSTRING: r = FindItem(list, index, TextArg(l)); return true;
    case LB_GETITEMDATA:
        r = valid(index) ? static_cast<LRESULT>(list->item(index)->data(Qt::UserRole).toULongLong()) : LB_ERR;
        return true;
    case LB_SETITEMDATA:
        if (!valid(index)) {
            r = LB_ERR;
            return true;
        }
        list->item(index)->setData(Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(l)));
        r = 0;
        return true;
    case LB_GETTOPINDEX: {
        // The item under a point just inside the viewport is the top one; an empty list answers 0.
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

QWidget* Create(WindowData& data, const CREATESTRUCT& cs, QWidget* parentWidget)
{
    const DWORD style = static_cast<DWORD>(cs.style);
    auto* l = new ListBoxWidget(data, parentWidget);
    // LBS_MULTIPLESEL is tested first, so it wins when both bits are set.
    l->setSelectionMode((style & LBS_MULTIPLESEL)       ? QAbstractItemView::MultiSelection
                            : (style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                        : QAbstractItemView::SingleSelection);
    return l;
}

const ControlRegistration kRegistration{
    {WC_LISTBOX, Kind::ListBox, &Create, &ListBoxMessage, nullptr, nullptr, nullptr}};

} // namespace

} // namespace ui::detail
