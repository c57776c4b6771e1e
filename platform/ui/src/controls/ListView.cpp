// The list view in report mode: columns, stored or owner-data items, selection state, custom draw
// notifications per item and sub-item, hit tests and cell rectangles in client coordinates.
#include "LayerCore.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstring>
#include <map>

namespace ui::detail {

namespace {

// Keeps the state of a list view and shows it through a Qt table view. ListState, held in the
// window's extra data, owns the columns and items, while selection and focus live in Qt's
// selection model. ListModel reports counts and header texts from that state, and CellDelegate
// paints each cell after asking the parent about custom draw, with CellText supplying the text.
// ListViewMessage is where messages change the state, and it must tell the model about each row or
// column change so that the view stays in step. The column header is a second window wrapped
// around the view's own header widget, created on demand by EnsureHeader.
struct Column {
    QString text;
    int fmt = LVCFMT_LEFT;
    // Pixels. This copy is pushed back to the view after a column is inserted or deleted; the
    // messages that ask for a width read the view instead.
    int width = 80;
};

// One stored row, used when the list is not owner-data. The texts are indexed by sub-item and may
// be fewer than the columns, in which case CellText answers an empty string.
struct Item {
    std::vector<QString> texts;
    int image = -1;
    // Holds state-image bits alone, because LVM_SETITEMSTATE is its one writer and masks the rest.
    // Selection and focus are read from the view.
    UINT state = 0;
    LPARAM param = 0;
};

struct ListState {
    std::vector<Column> columns;
    std::vector<Item> items;
    // Row count of an owner-data list, whose items vector stays empty because inserting is
    // refused.
    int ownerCount = 0;
    DWORD exStyle = 0;
    // Row under the mouse, or -1 when there is none.
    int hot = -1;
    bool quiet = false;
    // One paint pass of the custom-draw protocol.
    LRESULT prepaint = CDRF_DODEFAULT;
    // The parent's answer to the item prepaint notification, by row. Painting runs once per cell,
    // so this keeps the question to one per row; each paint event empties it first.
    std::map<int, LRESULT> itemResults;
};

// Carries the view's header widget from EnsureHeader to CreateListView, which runs inside the
// nested CreateWindowEx call and has no other parameter for it.
thread_local QWidget* t_pendingHeader = nullptr;

// Dereferences without a check, so callers must first make sure that extra is set.
ListState& ListOf(WindowData& d) { return *static_cast<ListState*>(d.extra.get()); }
bool OwnerData(const WindowData& d) { return (StyleOf(d.hwnd) & LVS_OWNERDATA) != 0; }

// Holds no data of its own. Each call looks the window up again by handle, so a view that outlives
// its window data sees an empty table instead of a dangling pointer.
class ListModel final : public QAbstractTableModel {
public:
    explicit ListModel(HWND hwnd) : m_hwnd(hwnd) { }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        WindowData* d = Data(m_hwnd);
        if (parent.isValid() || !d || !d->extra)
            return 0;
        return OwnerData(*d) ? ListOf(*d).ownerCount : static_cast<int>(ListOf(*d).items.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        WindowData* d = Data(m_hwnd);
        // Reports at least one column. Without it a list that has rows but no columns yet would
        // have no valid index (row, 0), and selecting or scrolling to a row goes through that
        // index.
        return parent.isValid() || !d || !d->extra ? 0 : std::max<int>(1, static_cast<int>(ListOf(*d).columns.size()));
    }
    // Empty for every role, because CellDelegate takes text and images from CellText instead.
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        WindowData* d = Data(m_hwnd);
        // Also covers the placeholder column, which has no entry in columns and so gets no title.
        if (o != Qt::Horizontal || !d || !d->extra || section >= static_cast<int>(ListOf(*d).columns.size()))
            return QVariant();
        const Column& c = ListOf(*d).columns[static_cast<size_t>(section)];
        if (role == Qt::DisplayRole)
            return c.text;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment((c.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT ? Qt::AlignRight
                                                         : (c.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER
                                                         ? Qt::AlignHCenter
                                                         : Qt::AlignLeft) |
                                       Qt::AlignVCenter);
        return QVariant();
    }
    // Makes the view read everything again. Qt drops the selection and current index on a reset
    // without signalling it, so no LVN_ITEMCHANGED goes out.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    // Qt wants an inclusive last row: 3 rows at 5 are announced as 5 to 7. The row count must
    // still be the old one here and the new one by EndInsert, so change the storage between the
    // two calls. RemoveRows and EndRemove work the same way.
    void InsertRows(int first, int count) { beginInsertRows(QModelIndex(), first, first + count - 1); }
    void EndInsert() { endInsertRows(); }
    void RemoveRows(int first, int count) { beginRemoveRows(QModelIndex(), first, first + count - 1); }
    void EndRemove() { endRemoveRows(); }
    void ColumnsChanged() { Reset(); }

private:
    HWND m_hwnd;
};

class HeaderWidget final : public QHeaderView {
public:
    HeaderWidget(HWND list, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), m_list(list)
    {
        // A header made by hand is not clickable by default, and without this it would not emit
        // sectionClicked, the source of LVN_COLUMNCLICK.
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A right click goes to the list window, not to the list's parent, and skips the base
        // handling.
        if (e->button() == Qt::RightButton) {
            NMHDR nm{};
            nm.hwndFrom = HwndOf(this);
            nm.idFrom = 0;
            nm.code = NM_RCLICK;
            ::SendMessage(m_list, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
            return;
        }
        QHeaderView::mouseReleaseEvent(e);
    }

private:
    HWND m_list;
};

class ListViewWidget;

// Paints and measures cells from the list's state, since the model offers no roles. The view
// pointer is not owned; the view is this object's parent and deletes it.
class CellDelegate final : public QStyledItemDelegate {
public:
    CellDelegate(HWND hwnd, ListViewWidget* view, QObject* parent)
        : QStyledItemDelegate(parent), m_hwnd(hwnd), m_view(view)
    { }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    HWND m_hwnd;
    ListViewWidget* m_view;
};

// Turns Qt events into list view notifications. Mouse positions arrive relative to the viewport,
// while notifications use client coordinates that include the header; Offset is the difference.
class ListViewWidget final : public QTableView {
public:
    ListViewWidget(WindowData& data, QWidget* parent) : QTableView(parent), m_hwnd(data.hwnd), m_model(data.hwnd)
    {
        setHorizontalHeader(new HeaderWidget(data.hwnd, this));
        setModel(&m_model);
        // The view owns its delegate: it goes with the view.
        setItemDelegate(new CellDelegate(data.hwnd, this, this));
        verticalHeader()->hide();
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setShowGrid(false);
        setWordWrap(false);
        setFocusPolicy(Qt::StrongFocus);
        horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        horizontalHeader()->setStretchLastSection(false);
        // Font height plus 4, but no less than 17: a height of 15 gives 19, a height of 12 gives
        // 17.
        verticalHeader()->setDefaultSectionSize(std::max(17, fontMetrics().height() + 4));
        verticalHeader()->setMinimumSectionSize(1);
        // Without tracking, moves arrive just while a button is down, and the hot row would not
        // follow the mouse.
        viewport()->setMouseTracking(true);
        // Must come after setModel, which creates the selection model this connects to.
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& on, const QItemSelection& off) { SelectionChanged(on, off); });
        // Must come after setHorizontalHeader, otherwise it would connect to the header being
        // replaced.
        connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
            NMLISTVIEW nm{};
            nm.hdr.code = LVN_COLUMNCLICK;
            // No row is involved in a column click; the column travels in iSubItem.
            nm.iItem = -1;
            nm.iSubItem = section;
            NotifyParent(m_hwnd, nm.hdr);
        });
    }

    ListModel& Model() { return m_model; }
    // Where the viewport sits inside the widget. Add it to go from viewport to client coordinates,
    // subtract it for the way back.
    QPoint Offset() const { return viewport()->pos(); }
    bool Focused() const { return hasFocus(); }

    // Client coordinates of a cell (the header is part of the client area).
    QRect CellRect(int row, int col) const { return visualRect(m_model.index(row, col)).translated(Offset()); }

    // Makes rows tall enough for the icons plus one pixel: with a font height of 15, icons of 32
    // give max(17, 19, 33) = 33.
    void RowHeightFor(int imageHeight)
    {
        verticalHeader()->setDefaultSectionSize(std::max({17, fontMetrics().height() + 4, imageHeight + 1}));
    }

protected:
    // Asks the parent once per pass, before any cell is painted, how much custom draw it wants.
    // The answer must be stored before DispatchPaint, because CellDelegate::paint reads it to
    // decide whether to send item notifications.
    void paintEvent(QPaintEvent* e) override
    {
        WindowData* d = Data(m_hwnd);
        if (d && d->extra) {
            ListState& s = ListOf(*d);
            s.itemResults.clear();
            NMLVCUSTOMDRAW cd{};
            cd.nmcd.hdr.code = NM_CUSTOMDRAW;
            cd.nmcd.dwDrawStage = CDDS_PREPAINT;
            // No painter exists yet at this stage, so the DC is made without one.
            cd.nmcd.hdc = CreatePainterDC(nullptr, m_hwnd);
            cd.nmcd.rc = RECT{0, 0, width(), height()};
            cd.clrText = CLR_DEFAULT;
            cd.clrTextBk = CLR_DEFAULT;
            s.prepaint = NotifyParent(m_hwnd, cd.nmcd.hdr);
            ReleasePainterDC(cd.nmcd.hdc);
        }
        DispatchPaint(viewport(), e, [this, e] { QTableView::paintEvent(e); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The base class goes first, so selection changes it makes are reported before the click
        // itself. Any button other than the right one counts as NM_CLICK.
        QTableView::mouseReleaseEvent(e);
        Click(e, e->button() == Qt::RightButton ? NM_RCLICK : NM_CLICK);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QTableView::mouseDoubleClickEvent(e);
        Click(e, e->button() == Qt::RightButton ? NM_RDBLCLK : NM_DBLCLK);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (WindowData* d = Data(m_hwnd); d && d->extra) {
            const QModelIndex at = indexAt(e->position().toPoint());
            const int hot = at.isValid() ? at.row() : -1;
            // exchange stores the new row and returns the old one, so the viewport is repainted
            // when the hot row changes and not on every move within a row.
            if (std::exchange(ListOf(*d).hot, hot) != hot)
                viewport()->update();
        }
        QTableView::mouseMoveEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        // No further move arrives once the mouse is outside, so the hot row has to be cleared
        // here.
        if (WindowData* d = Data(m_hwnd); d && d->extra && ListOf(*d).hot != -1) {
            ListOf(*d).hot = -1;
            viewport()->update();
        }
        QTableView::leaveEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override { QTableView::keyPressEvent(e); }

private:
    void Click(QMouseEvent* e, UINT code)
    {
        const QPoint pos = e->position().toPoint();
        const QModelIndex at = indexAt(pos);
        NMITEMACTIVATE nm{};
        nm.hdr.code = code;
        // A click on empty space is still sent, with row -1 and sub-item 0.
        nm.iItem = at.isValid() ? at.row() : -1;
        nm.iSubItem = at.isValid() ? at.column() : 0;
        nm.ptAction = POINT{pos.x() + Offset().x(), pos.y() + Offset().y()};
        NotifyParent(m_hwnd, nm.hdr);
    }
    void SelectionChanged(const QItemSelection& on, const QItemSelection& off)
    {
        // Whole rows are selected, so Qt lists one index per column; the map folds them into one
        // entry per row. With 3 columns, moving the selection from row 2 to row 5 yields 6 indexes
        // but 2 notifications, in row order: 2 deselected, then 5 selected. A row present in both
        // lists counts as selected.
        std::map<int, std::pair<UINT, UINT>> rows;
        for (const QModelIndex& i : on.indexes())
            rows[i.row()] = {LVIS_SELECTED, 0};
        for (const QModelIndex& i : off.indexes())
            if (!rows.count(i.row()))
                rows[i.row()] = {0, LVIS_SELECTED};
        for (const auto& [row, states] : rows) {
            NMLISTVIEW nm{};
            nm.hdr.code = LVN_ITEMCHANGED;
            nm.iItem = row;
            nm.uNewState = states.first;
            nm.uOldState = states.second;
            nm.uChanged = LVIF_STATE;
            NotifyParent(m_hwnd, nm.hdr);
        }
    }

    HWND m_hwnd;
    ListModel m_model;
};

// Gets a cell's text from one of two sources: the stored item, or, for owner data, the parent,
// asked with LVN_GETDISPINFO on each call. Stored lists answer an empty string for a row or column
// out of range. The image is optional and is -1 when there is none; stored items give one for
// column 0.
QString CellText(WindowData& d, int row, int col, int* image)
{
    ListState& s = ListOf(d);
    if (image)
        *image = -1;
    if (!OwnerData(d)) {
        if (row < 0 || row >= static_cast<int>(s.items.size()))
            return QString();
        const Item& item = s.items[static_cast<size_t>(row)];
        if (image && col == 0)
            *image = item.image;
        return col < static_cast<int>(item.texts.size()) ? item.texts[static_cast<size_t>(col)] : QString();
    }
    // Zero-filled, so a parent that writes nothing yields an empty text. The parent is told 260
    // bytes, fewer than the buffer holds, and the last byte is set to zero again afterwards.
    char buffer[264] = {};
    NMLVDISPINFO info{};
    info.hdr.code = LVN_GETDISPINFO;
    info.item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    info.item.iItem = row;
    info.item.iSubItem = col;
    info.item.pszText = buffer;
    info.item.cchTextMax = 260;
    info.item.iImage = -1;
    NotifyParent(d.hwnd, info.hdr);
    if (image)
        *image = info.item.iImage;
    buffer[sizeof(buffer) - 1] = '\0';
    // The parent may fill the buffer or point pszText at its own string, so the pointer is read
    // back instead of using buffer directly. LPSTR_TEXTCALLBACK is a marker and not an address, so
    // it must not be read as text.
    return info.item.pszText && info.item.pszText != LPSTR_TEXTCALLBACK ? QString::fromUtf8(info.item.pszText)
                                                                        : QString();
}

// Draws background, check box, icon and text in that order, with left moving right past each part.
// The colours in cd may have been changed by the parent during the custom-draw notifications.
void DefaultDrawCell(WindowData& d, ListViewWidget* view, QPainter* painter, const QRect& rect, int row, int col,
                     const NMLVCUSTOMDRAW& cd)
{
    ListState& s = ListOf(d);
    const DWORD style = StyleOf(d.hwnd);
    const bool fullRow = (s.exStyle & LVS_EX_FULLROWSELECT) != 0;
    const bool rowSelected = view->selectionModel()->isRowSelected(row, QModelIndex());
    const bool focus = view->Focused();
    // Without full-row select, column 0 alone shows the selection. A list without focus shows it
    // just with LVS_SHOWSELALWAYS, and then in the grey button colour.
    const bool selected = rowSelected && (col == 0 || fullRow) && (focus || (style & LVS_SHOWSELALWAYS));
    QColor bg =
        cd.clrTextBk != CLR_DEFAULT && cd.clrTextBk != CLR_NONE ? ToQColor(cd.clrTextBk) : SysColor(COLOR_WINDOW);
    QColor fg = cd.clrText != CLR_DEFAULT ? ToQColor(cd.clrText) : SysColor(COLOR_WINDOWTEXT);
    if (selected) {
        bg = focus ? SysColor(COLOR_HIGHLIGHT) : SysColor(COLOR_BTNFACE);
        fg = focus ? SysColor(COLOR_HIGHLIGHTTEXT) : SysColor(COLOR_WINDOWTEXT);
    }
    // CLR_NONE means that no background is painted, even for a selected row.
    if (cd.clrTextBk != CLR_NONE)
        painter->fillRect(rect, bg);
    int left = rect.left() + (col == 0 ? 2 : 6);
    if (col == 0 && (s.exStyle & LVS_EX_CHECKBOXES)) {
        // Up to 13 pixels, smaller in low rows, and centred: a row of 19 leaves 3 above the box.
        const int box = std::min(13, rect.height() - 2);
        const QRect r(rect.left() + 2, rect.top() + (rect.height() - box) / 2, box, box);
        painter->fillRect(r, Qt::white);
        painter->setPen(SysColor(COLOR_BTNSHADOW));
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so it is
        // shrunk to stay within the box.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        // The state-image index sits above bit 12: 0x2000 >> 12 is 2, the value drawn with a tick.
        // Owner-data lists store no state here, so their boxes are drawn empty.
        const UINT stateImage =
            OwnerData(d) ? 0 : (s.items[static_cast<size_t>(row)].state & LVIS_STATEIMAGEMASK) >> 12;
        if (stateImage == 2) {
            painter->setPen(QPen(Qt::black, 2));
            painter->drawLine(r.left() + 3, r.center().y(), r.center().x(), r.bottom() - 3);
            painter->drawLine(r.center().x(), r.bottom() - 3, r.right() - 2, r.top() + 3);
        }
        // For a cell starting at x 0, the box covers 2 to 14 and the next part begins at 18.
        left = r.right() + 4;
    }
    int image = -1;
    const QString text = CellText(d, row, col, &image);
    if (col == 0 && image >= 0 && d.images[LVSIL_SMALL]) {
        int cx = 0;
        int cy = 0;
        ImageList_GetIconSize(d.images[LVSIL_SMALL], &cx, &cy);
        // Wraps the painter already in use, so the icon lands in the same pass; it is released
        // before the painter draws the text.
        HDC hdc = CreatePainterDC(painter, d.hwnd);
        ImageList_DrawEx(d.images[LVSIL_SMALL], image, hdc, left, rect.top() + (rect.height() - cy) / 2, cx, cy,
                         CLR_NONE, selected ? ToColorRef(SysColor(COLOR_HIGHLIGHT)) : CLR_NONE,
                         selected ? ILD_BLEND50 : ILD_NORMAL);
        ReleasePainterDC(hdc);
        left += cx + 2;
    }
    if (text.isEmpty())
        return;
    // The placeholder column has no format and falls back to left alignment.
    const int fmt = col < static_cast<int>(s.columns.size()) ? s.columns[static_cast<size_t>(col)].fmt : LVCFMT_LEFT;
    const Qt::Alignment align = ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT        ? Qt::AlignRight
                                     : (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? Qt::AlignHCenter
                                                                                   : Qt::AlignLeft) |
        Qt::AlignVCenter;
    // Leaves room at the right edge: a cell from 0 to 99 with left at 2 gives a width of 93.
    const QRect textRect(left, rect.top(), rect.right() - left - 4, rect.height());
    painter->setPen(fg);
    painter->setFont(view->font());
    // In a very narrow column the width goes negative, so it is held at 0 before the text is
    // shortened.
    painter->drawText(textRect, static_cast<int>(align) | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));
}

QSize CellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Column auto-sizing measures the texts the list shows, owner data included.
    WindowData* d = Data(m_hwnd);
    if (!d || !d->extra)
        return QSize();
    const QString text = CellText(*d, index.row(), index.column(), nullptr);
    // The 12 covers the insets of DefaultDrawCell: a text of 50 gives a column of 62, where a cell
    // inset by 6 keeps 61 - 6 - 4 = 51 for the text.
    return QSize(option.fontMetrics.horizontalAdvance(text) + 12, option.fontMetrics.height() + 4);
}

// Runs once per cell. The parent gets an item prepaint for the first painted cell of a row, then a
// sub-item prepaint for each cell if it asked for them, and default drawing follows unless one of
// the answers was CDRF_SKIPDEFAULT.
void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    WindowData* d = Data(m_hwnd);
    if (!d || !d->extra)
        return;
    ListState& s = ListOf(*d);
    const int row = index.row();
    const int col = index.column();
    const QPoint offset = m_view->Offset();
    const bool selected = m_view->selectionModel()->isRowSelected(row, QModelIndex());
    UINT itemState = 0;
    if (selected)
        itemState |= CDIS_SELECTED;
    if (m_view->Focused() && m_view->currentIndex().row() == row)
        itemState |= CDIS_FOCUS;
    if (s.hot == row)
        itemState |= CDIS_HOT;
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    cd.nmcd.uItemState = itemState;
    // Owner-data rows have no stored param, so the parent gets 0 and must identify the row by
    // dwItemSpec.
    cd.nmcd.lItemlParam =
        OwnerData(*d) || row >= static_cast<int>(s.items.size()) ? 0 : s.items[static_cast<size_t>(row)].param;
    cd.clrText = CLR_DEFAULT;
    cd.clrTextBk = CLR_DEFAULT;
    painter->save();
    // Handlers draw in client coordinates; this painter works on the viewport below the header.
    HDC hdc = CreatePainterDC(painter, m_hwnd);
    SetDcOrigin(hdc, -offset);
    cd.nmcd.hdc = hdc;
    LRESULT itemResult = CDRF_DODEFAULT;
    // Without this bit in the prepaint answer, no item or sub-item notification is sent and the
    // cell is drawn the default way.
    if (s.prepaint & CDRF_NOTIFYITEMDRAW) {
        auto found = s.itemResults.find(row);
        if (found == s.itemResults.end()) {
            const QRect rowRect =
                m_view->CellRect(row, 0).united(m_view->CellRect(row, std::max(0, m_view->model()->columnCount() - 1)));
            cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            // QRect edges are inclusive and RECT's right and bottom are exclusive, hence the + 1:
            // a row from x 10 with width 50 has right() 59 and is sent as 60.
            cd.nmcd.rc = RECT{rowRect.left(), rowRect.top(), rowRect.right() + 1, rowRect.bottom() + 1};
            cd.iSubItem = 0;
            itemResult = NotifyParent(m_hwnd, cd.nmcd.hdr);
            s.itemResults[row] = itemResult;
        } else {
            itemResult = found->second;
        }
    }
    bool skip = (itemResult & CDRF_SKIPDEFAULT) != 0;
    // Skipping at the item stage covers the whole row, so its cells are not offered one by one.
    if (!skip && (itemResult & CDRF_NOTIFYSUBITEMDRAW)) {
        const QRect cell = option.rect.translated(offset);
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
        cd.nmcd.rc = RECT{cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1};
        cd.iSubItem = col;
        skip = (NotifyParent(m_hwnd, cd.nmcd.hdr) & CDRF_SKIPDEFAULT) != 0;
    }
    // The DC borrows the painter, so it goes before the painter's state is restored. The save and
    // restore pair keeps pens, fonts or clipping set by the parent's handler out of the default
    // drawing.
    ReleasePainterDC(hdc);
    painter->restore();
    if (skip)
        return;
    painter->save();
    DefaultDrawCell(*d, m_view, painter, option.rect, row, col, cd);
    painter->restore();
}

ListViewWidget* View(WindowData& d) { return static_cast<ListViewWidget*>(d.widget.data()); }

// Returns the header window, creating it on first use and again if it has been destroyed. Creating
// it re-enters CreateListView with Kind::Header, which picks up the widget left in
// t_pendingHeader.
HWND EnsureHeader(WindowData& d)
{
    if (d.header && ::IsWindow(d.header))
        return d.header;
    ListViewWidget* view = View(d);
    t_pendingHeader = view->horizontalHeader();
    // A list made without a column header keeps it hidden when its header is asked for.
    const DWORD visible = view->horizontalHeader()->isHidden() ? 0 : WS_VISIBLE;
    d.header = ::CreateWindowEx(0, WC_HEADER, "", WS_CHILD | visible, 0, 0, view->width(),
                                view->horizontalHeader()->height(), d.hwnd, nullptr, nullptr, nullptr);
    // CreateListView clears this when it takes the widget; clearing it again covers a creation
    // that failed before that point, so no later header picks up a stale pointer.
    t_pendingHeader = nullptr;
    return d.header;
}

bool HeaderMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* header = static_cast<QHeaderView*>(d.widget.data());
    switch (msg) {
    case HDM_GETITEMCOUNT: r = header->count(); return true;
    case HDM_GETITEMRECT: {
        const int i = static_cast<int>(w);
        if (i < 0 || i >= header->count()) {
            r = FALSE;
            return true;
        }
        // Measured from the visible left edge, so x is negative for a column partly scrolled out
        // on that side.
        const int x = header->sectionViewportPosition(i);
        *reinterpret_cast<RECT*>(l) = RECT{x, 0, x + header->sectionSize(i), header->height()};
        r = TRUE;
        return true;
    }
    default: return false;
    }
}

// The Rows flag widens the index in column 0 to the whole row. Other rows keep their selection,
// and a real change reaches the parent through SelectionChanged.
void SelectRow(ListViewWidget* view, int row, bool on)
{
    const QModelIndex index = view->model()->index(row, 0);
    view->selectionModel()->select(
        index, (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

} // namespace

// Serves two window classes. For a header it hands out the widget waiting in t_pendingHeader, or a
// plain widget when none waits; for a list it creates the state and then the view.
QWidget* CreateListView(WindowData& data, const CREATESTRUCT& cs, QWidget* parentWidget)
{
    if (data.kind == Kind::Header) {
        QWidget* w = t_pendingHeader;
        t_pendingHeader = nullptr;
        return w ? w : new QWidget(parentWidget);
    }
    // Comes before the view, because attaching the model in the view's constructor already queries
    // it, and the model reads this state.
    data.extra = std::make_shared<ListState>();
    auto* view = new ListViewWidget(data, parentWidget);
    const DWORD style = static_cast<DWORD>(cs.style);
    view->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                   : QAbstractItemView::ExtendedSelection);
    if (style & LVS_NOCOLUMNHEADER)
        view->horizontalHeader()->hide();
    // With LVS_NOSORTHEADER the sections do not react to clicks, so no LVN_COLUMNCLICK is sent.
    view->horizontalHeader()->setSectionsClickable(!(style & LVS_NOSORTHEADER));
    return view;
}

// Handles messages for both the list and its header. True means handled, with the answer in r;
// false leaves the message to the caller. Lists need both a widget and their state, so anything
// arriving without them is declined.
bool ListViewMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    if (d.kind == Kind::Header)
        return d.widget && HeaderMessage(d, msg, w, l, r);
    if (!d.widget || !d.extra)
        return false;
    ListViewWidget* view = View(d);
    ListState& s = ListOf(d);
    // Taken before the switch, so it is the count from before the message makes any change.
    const int count = OwnerData(d) ? s.ownerCount : static_cast<int>(s.items.size());
    // Going through intptr_t keeps negative values: -1 stands for all rows in LVM_SETITEMSTATE and
    // for starting at the top in LVM_GETNEXTITEM.
    const int item = static_cast<int>(static_cast<intptr_t>(w));
    switch (msg) {
    case LVM_GETITEMCOUNT: r = count; return true;
    case LVM_SETITEMCOUNT: {
        const int n = std::max(0, item);
        if (OwnerData(d)) {
            // Growing and shrinking are announced as rows added or removed at the end, which keeps
            // the selection of the remaining rows; a reset would drop it. Going from 100 to 120
            // inserts rows 100 to 119.
            if (n > s.ownerCount) {
                view->Model().InsertRows(s.ownerCount, n - s.ownerCount);
                s.ownerCount = n;
                view->Model().EndInsert();
            } else if (n < s.ownerCount) {
                view->Model().RemoveRows(n, s.ownerCount - n);
                s.ownerCount = n;
                view->Model().EndRemove();
            }
            view->viewport()->update();
        }
        r = TRUE;
        return true;
    }
    case LVM_INSERTCOLUMN: {
        const auto* c = reinterpret_cast<const LVCOLUMN*>(l);
        // An index past the end appends; the position really used is returned.
        const int at = std::clamp(item, 0, static_cast<int>(s.columns.size()));
        Column col;
        if (c->mask & LVCF_TEXT)
            col.text = FromUtf8(c->pszText);
        if (c->mask & LVCF_FMT)
            col.fmt = c->fmt;
        if (c->mask & LVCF_WIDTH)
            col.width = c->cx;
        s.columns.insert(s.columns.begin() + at, col);
        view->Model().ColumnsChanged();
        // Columns to the right of the new one have moved by one and the model was reset, so all
        // widths are applied again from the stored values.
        for (size_t i = 0; i < s.columns.size(); ++i)
            view->setColumnWidth(static_cast<int>(i), s.columns[i].width);
        EnsureHeader(d);
        r = at;
        return true;
    }
    case LVM_DELETECOLUMN:
        if (item < 0 || item >= static_cast<int>(s.columns.size())) {
            r = FALSE;
            return true;
        }
        s.columns.erase(s.columns.begin() + item);
        view->Model().ColumnsChanged();
        for (size_t i = 0; i < s.columns.size(); ++i)
            view->setColumnWidth(static_cast<int>(i), s.columns[i].width);
        r = TRUE;
        return true;
    case LVM_GETCOLUMN: {
        auto* c = reinterpret_cast<LVCOLUMN*>(l);
        if (item < 0 || item >= static_cast<int>(s.columns.size())) {
            r = FALSE;
            return true;
        }
        const Column& col = s.columns[static_cast<size_t>(item)];
        if (c->mask & LVCF_FMT)
            c->fmt = col.fmt;
        if (c->mask & LVCF_WIDTH)
            c->cx = view->columnWidth(item);
        if ((c->mask & LVCF_TEXT) && c->pszText && c->cchTextMax > 0) {
            const QByteArray t = col.text.toUtf8();
            // One byte is kept for the terminator, so a cchTextMax of 5 takes at most 4 bytes of
            // text.
            const size_t n = std::min(static_cast<size_t>(t.size()), static_cast<size_t>(c->cchTextMax) - 1);
            std::memcpy(c->pszText, t.constData(), n);
            c->pszText[n] = '\0';
        }
        r = TRUE;
        return true;
    }
    case LVM_GETCOLUMNWIDTH:
        r = item >= 0 && item < static_cast<int>(s.columns.size()) ? view->columnWidth(item) : 0;
        return true;
    case LVM_SETCOLUMNWIDTH:
        if (item < 0 || item >= static_cast<int>(s.columns.size())) {
            r = FALSE;
            return true;
        }
        // Any negative width asks for automatic sizing, which measures cells through
        // CellDelegate::sizeHint.
        if (static_cast<int>(l) < 0)
            view->resizeColumnToContents(item);
        else
            view->setColumnWidth(item, static_cast<int>(l));
        // Read back from the view, since automatic sizing picks a width the caller did not give.
        s.columns[static_cast<size_t>(item)].width = view->columnWidth(item);
        r = TRUE;
        return true;
    case LVM_GETHEADER: r = reinterpret_cast<LRESULT>(EnsureHeader(d)); return true;
    case LVM_INSERTITEM: {
        const auto* it = reinterpret_cast<const LVITEM*>(l);
        if (OwnerData(d) || !it) {
            r = -1;
            return true;
        }
        const int at = std::clamp(it->iItem, 0, count);
        Item entry;
        // At least one entry even with no columns, so that texts[0] below exists.
        entry.texts.resize(std::max<size_t>(1, s.columns.size()));
        if (it->mask & LVIF_TEXT)
            entry.texts[0] = FromUtf8(it->pszText == LPSTR_TEXTCALLBACK ? "" : it->pszText);
        if (it->mask & LVIF_IMAGE)
            entry.image = it->iImage;
        if (it->mask & LVIF_PARAM)
            entry.param = it->lParam;
        // The vector must change between these two calls; Qt compares the view's idea of the rows
        // with the count on either side.
        view->Model().InsertRows(at, 1);
        s.items.insert(s.items.begin() + at, entry);
        view->Model().EndInsert();
        r = at;
        return true;
    }
    case LVM_DELETEITEM:
        if (OwnerData(d) || item < 0 || item >= count) {
            r = FALSE;
            return true;
        }
        view->Model().RemoveRows(item, 1);
        s.items.erase(s.items.begin() + item);
        view->Model().EndRemove();
        r = TRUE;
        return true;
    case LVM_DELETEALLITEMS:
        // The first reset makes the view forget its selection and current row while the items
        // still exist; the second lets it see the empty list.
        view->Model().Reset();
        s.items.clear();
        if (OwnerData(d))
            s.ownerCount = 0;
        view->Model().Reset();
        r = TRUE;
        return true;
    case LVM_SETITEM:
    case LVM_SETITEMTEXT: {
        auto* it = reinterpret_cast<LVITEM*>(l);
        // LVM_SETITEM names the row inside the structure, LVM_SETITEMTEXT in w. The text message
        // also ignores the mask and sets nothing but text.
        const int row = msg == LVM_SETITEM ? it->iItem : item;
        if (OwnerData(d) || row < 0 || row >= count) {
            r = FALSE;
            return true;
        }
        Item& entry = s.items[static_cast<size_t>(row)];
        if (msg == LVM_SETITEMTEXT || (it->mask & LVIF_TEXT)) {
            // Grows on demand: setting sub-item 3 on a row with 2 texts makes 4, with an empty one
            // between.
            if (it->iSubItem >= static_cast<int>(entry.texts.size()))
                entry.texts.resize(static_cast<size_t>(it->iSubItem) + 1);
            entry.texts[static_cast<size_t>(it->iSubItem)] =
                FromUtf8(it->pszText == LPSTR_TEXTCALLBACK ? "" : it->pszText);
        }
        if (msg == LVM_SETITEM && (it->mask & LVIF_IMAGE))
            entry.image = it->iImage;
        if (msg == LVM_SETITEM && (it->mask & LVIF_PARAM))
            entry.param = it->lParam;
        view->viewport()->update();
        r = TRUE;
        return true;
    }
    case LVM_GETITEM:
    case LVM_GETITEMTEXT: {
        auto* it = reinterpret_cast<LVITEM*>(l);
        const int row = msg == LVM_GETITEM ? it->iItem : item;
        if (row < 0 || row >= count) {
            r = msg == LVM_GETITEM ? FALSE : 0;
            return true;
        }
        int image = -1;
        if (msg == LVM_GETITEMTEXT || (it->mask & LVIF_TEXT)) {
            const QByteArray t = CellText(d, row, it->iSubItem, &image).toUtf8();
            if (it->pszText && it->cchTextMax > 0) {
                const size_t n = std::min(static_cast<size_t>(t.size()), static_cast<size_t>(it->cchTextMax) - 1);
                std::memcpy(it->pszText, t.constData(), n);
                it->pszText[n] = '\0';
            }
            // The full length in UTF-8 bytes, even if the buffer took less: "abcdef" with a
            // cchTextMax of 4 writes "abc" and returns 6.
            r = msg == LVM_GETITEMTEXT ? static_cast<LRESULT>(t.size()) : TRUE;
        } else {
            r = TRUE;
        }
        // These fields exist for stored items; for owner data they keep what the caller put in
        // them.
        if (msg == LVM_GETITEM && !OwnerData(d)) {
            const Item& entry = s.items[static_cast<size_t>(row)];
            if (it->mask & LVIF_PARAM)
                it->lParam = entry.param;
            if (it->mask & LVIF_IMAGE)
                it->iImage = entry.image;
            if (it->mask & LVIF_STATE)
                it->state = entry.state & it->stateMask;
        }
        return true;
    }
    case LVM_SETITEMSTATE: {
        const auto* it = reinterpret_cast<const LVITEM*>(l);
        // A negative item covers all rows: with 3 rows, -1 runs from 0 to 2. An item past the end
        // changes nothing and still answers TRUE.
        const int first = item < 0 ? 0 : item;
        const int last = item < 0 ? count - 1 : item;
        for (int row = first; row <= last && row < count; ++row) {
            if (it->stateMask & LVIS_SELECTED)
                SelectRow(view, row, (it->state & LVIS_SELECTED) != 0);
            // NoUpdate moves the focus without touching the selection. Clearing the focus bit has
            // no effect here.
            if ((it->stateMask & LVIS_FOCUSED) && (it->state & LVIS_FOCUSED))
                view->selectionModel()->setCurrentIndex(view->model()->index(row, 0), QItemSelectionModel::NoUpdate);
            if (!OwnerData(d) && (it->stateMask & LVIS_STATEIMAGEMASK)) {
                UINT& st = s.items[static_cast<size_t>(row)].state;
                // Replaces the state-image bits alone: 0x1000 with a new 0x2000 becomes 0x2000,
                // not 0x3000.
                st = (st & ~LVIS_STATEIMAGEMASK) | (it->state & LVIS_STATEIMAGEMASK);
            }
        }
        view->viewport()->update();
        r = TRUE;
        return true;
    }
    case LVM_GETITEMSTATE: {
        UINT state = 0;
        if (item >= 0 && item < count) {
            if (view->selectionModel()->isRowSelected(item, QModelIndex()))
                state |= LVIS_SELECTED;
            if (view->currentIndex().isValid() && view->currentIndex().row() == item)
                state |= LVIS_FOCUSED;
            if (!OwnerData(d))
                state |= s.items[static_cast<size_t>(item)].state & LVIS_STATEIMAGEMASK;
        }
        r = static_cast<LRESULT>(state & static_cast<UINT>(l));
        return true;
    }
    case LVM_GETNEXTITEM: {
        const UINT flags = static_cast<UINT>(l);
        r = -1;
        // Starts after the given row, and a row must meet every flag that is set. With rows 2 and
        // 4 selected, LVNI_SELECTED gives 2 from -1, 4 from 2, and -1 from 4.
        for (int row = item + 1; row < count; ++row) {
            if ((flags & LVNI_SELECTED) && !view->selectionModel()->isRowSelected(row, QModelIndex()))
                continue;
            if ((flags & LVNI_FOCUSED) && !(view->currentIndex().isValid() && view->currentIndex().row() == row))
                continue;
            r = row;
            break;
        }
        return true;
    }
    case LVM_GETTOPINDEX: {
        const int top = view->rowAt(0);
        r = top < 0 ? 0 : top;
        return true;
    }
    case LVM_GETCOUNTPERPAGE: {
        const int h = view->verticalHeader()->defaultSectionSize();
        // Rounds down to whole rows: a viewport of 100 with rows of 19 gives 5, however many items
        // exist.
        r = h > 0 ? view->viewport()->height() / h : 0;
        return true;
    }
    case LVM_GETHOTITEM: r = s.hot; return true;
    case LVM_ENSUREVISIBLE:
        if (item >= 0 && item < count)
            view->scrollTo(view->model()->index(item, 0));
        r = TRUE;
        return true;
    case LVM_SCROLL:
        // The amounts are added in the scroll bars' own units, and setValue keeps the result
        // within range.
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + static_cast<int>(w));
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + static_cast<int>(l));
        r = TRUE;
        return true;
    case LVM_REDRAWITEMS: {
        const int last = static_cast<int>(l);
        QRect area;
        for (int row = std::max(0, item); row <= last && row < count; ++row)
            area = area.united(view->visualRect(view->model()->index(row, 0)));
        // Column 0 alone was measured for the rows, so the area is widened to the full viewport.
        // An empty row range leaves a height of 0.
        view->viewport()->update(QRect(0, area.top(), view->viewport()->width(), area.height()));
        r = TRUE;
        return true;
    }
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(l);
        if (item < 0 || item >= count || !rect) {
            r = FALSE;
            return true;
        }
        // The caller passes the sub-item in top and the wanted area in left, so both must be read
        // before the rectangle is overwritten with the answer.
        const int sub = msg == LVM_GETSUBITEMRECT ? rect->top : 0;
        const int area = rect->left;
        const int columns = view->model()->columnCount();
        if (sub < 0 || sub >= columns) {
            r = FALSE;
            return true;
        }
        QRect cell = view->CellRect(item, sub);
        // The bounds of sub-item 0 (and of the item) span the whole row.
        if (sub == 0 && area == LVIR_BOUNDS)
            cell = cell.united(view->CellRect(item, columns - 1));
        *rect = RECT{cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1};
        r = TRUE;
        return true;
    }
    case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(l);
        // A point on the header gets a negative y: with a header of 24, client y 10 becomes -14,
        // falls outside the viewport and hits nothing.
        const QPoint p = QPoint(info->pt.x, info->pt.y) - view->Offset();
        const QModelIndex at = view->viewport()->rect().contains(p) ? view->indexAt(p) : QModelIndex();
        info->iItem = at.isValid() ? at.row() : -1;
        info->iSubItem = at.isValid() ? at.column() : 0;
        info->flags = at.isValid() ? LVHT_ONITEM : LVHT_NOWHERE;
        r = info->iItem;
        return true;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        // A mask of 0 means all bits. Otherwise bits outside the mask survive: 0x21 with mask 0x20
        // and value 0 becomes 0x01. The answer is the style from before the change.
        const DWORD mask = w ? static_cast<DWORD>(w) : 0xFFFFFFFF;
        r = s.exStyle;
        s.exStyle = (s.exStyle & ~mask) | (static_cast<DWORD>(l) & mask);
        view->setShowGrid((s.exStyle & LVS_EX_GRIDLINES) != 0);
        view->viewport()->update();
        return true;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: r = s.exStyle; return true;
    case LVM_SETIMAGELIST: {
        const int which = std::clamp(item, 0, 2);
        // Returns the previous list, which is not destroyed here.
        r = reinterpret_cast<LRESULT>(std::exchange(d.images[which], reinterpret_cast<HIMAGELIST>(l)));
        if (which == LVSIL_SMALL && d.images[which]) {
            int cx = 0;
            int cy = 0;
            ImageList_GetIconSize(d.images[which], &cx, &cy);
            view->RowHeightFor(cy);
        }
        view->viewport()->update();
        return true;
    }
    case LVM_GETIMAGELIST: r = reinterpret_cast<LRESULT>(d.images[std::clamp(item, 0, 2)]); return true;
    default: return false;
    }
}

namespace {

// Both window classes share one create function and one message handler, which tell them apart by
// the kind given here.
const ControlRegistration kListView{{WC_LISTVIEW, Kind::ListView, &CreateListView, &ListViewMessage}};
// The header is made by its list view, which hands it the view's own header widget.
const ControlRegistration kHeader{{WC_HEADER, Kind::Header, &CreateListView, &ListViewMessage}};

} // namespace

} // namespace ui::detail
