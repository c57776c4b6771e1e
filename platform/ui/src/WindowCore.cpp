/*
 * Carries the Win32 window calls on Qt widgets. WM_NCCREATE builds a record and a widget for a
 * handle and links them both ways, through a registry keyed by handle and a property on the
 * widget; WM_NCDESTROY undoes this. The public functions find the widget by handle, change it
 * along with the style bits and the record, and send the matching window messages. Changes that
 * start in Qt, such as a dragged frame, arrive through widget events in FrameChanged, and the
 * record's placed rectangle tells both paths what is already known. Activation and capture are
 * plain variables outside the registry's mutex.
 */
#include "LayerCore.h"

#include "ui/SystemMenu.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QThread>
#include <QCloseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QIcon>
#include <QPixmap>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

LRESULT CWndDispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace ui::detail {

namespace {

// Guards the map itself, not the records in it.
std::mutex g_registryMutex;
std::unordered_map<HWND, std::unique_ptr<WindowData>>& Registry()
{
    // Allocated once and never deleted, so handles can still be looked up while static objects are
    // being destroyed at exit.
    static auto* map = new std::unordered_map<HWND, std::unique_ptr<WindowData>>();
    return *map;
}

LRESULT ClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return LayerWndProc(hwnd, msg, wParam, lParam); }

// The core's own window classes; the controls register theirs from their units.
struct ClassName {
    const char* name;
    Kind kind;
};
// WM_NCCREATE compares these names without regard to case. A class found neither here nor among
// the control classes is treated as Kind::Window.
constexpr ClassName kCoreClasses[] = {{AFX_WND_CLASS, Kind::Window}, {AFX_DIALOG_CLASS, Kind::Dialog}};

// Custom windows and dialogs: painting goes to WM_ERASEBKGND and WM_PAINT, closing to WM_CLOSE.
class WndWidget final : public QWidget {
public:
    WndWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) { }

protected:
    void paintEvent(QPaintEvent* event) override { DispatchPaint(this, event, nullptr); }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // HwndOf gives null until SetWidget has stored the handle and again after WM_NCDESTROY has
        // cleared it, so events outside that span send nothing. For a child, SetWindowPos sends
        // the size and move messages itself.
        if (isWindow())
            if (HWND hwnd = HwndOf(this))
                FrameChanged(hwnd);
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        if (isWindow())
            if (HWND hwnd = HwndOf(this))
                FrameChanged(hwnd);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // Ignoring the event first keeps Qt from hiding the widget on its own. The window
        // procedure decides what closing means: by default a dialog gets IDCANCEL and other
        // windows are destroyed.
        event->ignore();
        if (HWND hwnd = HwndOf(this))
            ::SendMessage(hwnd, WM_CLOSE, 0, 0);
    }
};

// The window that was last asked to become active. It can run ahead of g_toldActive, which changes
// when WM_ACTIVATE is sent.
HWND g_activeWindow = nullptr;
// The top-level window last sent WM_ACTIVATE with an active state (interface thread only).
HWND g_toldActive = nullptr;
// Changed through the reference that CaptureRef returns; WM_NCDESTROY clears it without sending
// WM_CAPTURECHANGED.
HWND g_capture = nullptr;

} // namespace

void EnsureClasses()
{
    // AfxRegisterWndClass calls this on each use, so the registration itself has to run once.
    static std::once_flag once;
    std::call_once(once, [] {
        std::vector<const char*> names;
        for (const auto& c : kCoreClasses)
            names.push_back(c.name);
        for (const ControlClass* c : ControlClasses())
            names.push_back(c->className);
        for (const char* name : names) {
            WNDCLASS wc{};
            wc.lpfnWndProc = &ClassProc;
            wc.lpszClassName = name;
            ::RegisterClass(&wc);
        }
    });
}

// Returns null for a handle without a record. The lock covers the lookup alone, so the pointer is
// good until WM_NCDESTROY erases the record; after sending a message whose handler may destroy the
// window, check IsWindow before using it again.
WindowData* Data(HWND hwnd)
{
    std::lock_guard lock(g_registryMutex);
    auto it = Registry().find(hwnd);
    return it == Registry().end() ? nullptr : it->second.get();
}

QWidget* WidgetOf(HWND hwnd)
{
    WindowData* d = Data(hwnd);
    return d ? d->widget.data() : nullptr;
}

// Climbs from an inner widget, such as the viewport of a scroll area, to the nearest ancestor that
// carries a handle. An invalid property counts as no handle, which is how a widget waiting for
// deleteLater stops answering for its destroyed window.
HWND HwndOf(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent()) {
        const QVariant v = o->property("tevokHwnd");
        if (v.isValid())
            return reinterpret_cast<HWND>(v.value<quintptr>());
        // A window of the toolkit's own (a message box, a drop-down list) is not part of ours.
        if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow())
            return nullptr;
    }
    return nullptr;
}

void SetWidget(WindowData& data, QWidget* widget)
{
    data.widget = widget;
    widget->setProperty("tevokHwnd", QVariant::fromValue(reinterpret_cast<quintptr>(data.hwnd)));
    // Without tracking Qt reports mouse moves only while a button is down. The widgets inside a
    // composite control need it too, and those added after this call are not covered.
    widget->setMouseTracking(true);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->setMouseTracking(true);
}

bool OnOwnerThread(HWND hwnd) { return ::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId(); }

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(::GetWindowLongPtr(hwnd, GWL_STYLE)); }

// Dialog units are quarters of the base width and eighths of the base height, here 6 and 13
// pixels. The added half divisor rounds to nearest: 7 units across give (42 + 2) / 4 = 11, and 14
// units down give (182 + 4) / 8 = 23.
int DluToPxX(int dlu) { return (dlu * 6 + 2) / 4; }
int DluToPxY(int dlu) { return (dlu * 13 + 4) / 8; }

QString FromUtf8(const char* s) { return QString::fromUtf8(s ? s : ""); }
QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QColor SysColor(int index) { return ToQColor(::GetSysColor(index)); }

namespace {

// Picks the Qt parent and window flags from the Win32 styles. Kinds other than Window and Dialog
// are built by CreateControlWidget.
QWidget* CreateWidgetFor(WindowData& data, const CREATESTRUCT& cs)
{
    QWidget* parentWidget = WidgetOf(cs.hwndParent);
    const DWORD style = static_cast<DWORD>(cs.style);
    if (data.kind == Kind::Window || data.kind == Kind::Dialog) {
        Qt::WindowFlags flags = Qt::Widget;
        if (!(style & WS_CHILD)) {
            // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is
            // compared; a window with just a border must not count as captioned.
            flags = (style & WS_CAPTION) == WS_CAPTION ? Qt::Dialog : (Qt::Tool | Qt::FramelessWindowHint);
            if (cs.dwExStyle & WS_EX_TOPMOST)
                flags |= Qt::WindowStaysOnTopHint;
        }
        // A child sits directly under its parent's widget. A top-level window is attached to the
        // parent's top-level widget instead, because the handle given as owner may itself be a
        // child.
        auto* w = new WndWidget((style & WS_CHILD) ? parentWidget
                                    : parentWidget ? parentWidget->window()
                                                   : nullptr,
                                flags);
        if (!(style & WS_CHILD))
            w->setWindowTitle(FromUtf8(cs.lpszName));
        return w;
    }
    return CreateControlWidget(data, cs, parentWidget);
}

} // namespace

// Default handling for a window. WM_NCCREATE comes before the lookup because it creates the
// record; other messages for a handle without a record go to DefWindowProc. A message that leaves
// the switch is tried as input, then offered to the control, and then reaches DefWindowProc.
LRESULT ControlDefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        auto data = std::make_unique<WindowData>();
        data->hwnd = hwnd;
        data->control = FindControlClass(cs->lpszClass);
        data->kind = data->control ? data->control->kind : Kind::Window;
        // Runs after the control lookup, so a core class name overrides the kind found there.
        for (const auto& c : kCoreClasses)
            if (cs->lpszClass && strcasecmp(cs->lpszClass, c.name) == 0)
                data->kind = c.kind;
        // A message-only window is recorded as having no parent, since HWND_MESSAGE is a marker
        // and not a real window.
        data->parent = cs->hwndParent == HWND_MESSAGE ? nullptr : cs->hwndParent;
        data->text = cs->lpszName ? cs->lpszName : "";
        for (auto& bar : data->bars) {
            bar.cbSize = sizeof(SCROLLINFO);
            bar.nMax = 100;
        }
        // The record stays at the same address when its unique_ptr moves into the map, so this
        // pointer remains usable. The record is registered before the widget is made, so code that
        // runs during creation can already find it by handle.
        WindowData* raw = data.get();
        {
            std::lock_guard lock(g_registryMutex);
            Registry()[hwnd] = std::move(data);
        }
        // Appending keeps the list in creation order, which GetWindow, GetDlgItem and
        // ChildWindowFromPoint rely on.
        if (raw->parent)
            if (WindowData* p = Data(raw->parent))
                p->children.push_back(hwnd);
        QWidget* w = CreateWidgetFor(*raw, *cs);
        SetWidget(*raw, w);
        raw->font = DefaultGuiFont();
        w->setFont(FontOf(raw->font));
        // Negative sizes become 0, and ControlHeight has the last word on the height.
        w->setGeometry(cs->x, cs->y, std::max(0, cs->cx), ControlHeight(*raw, std::max(0, cs->cy)));
        // Storing the starting geometry makes the first move and resize events compare equal in
        // FrameChanged, so they are not reported as changes.
        raw->placed = w->geometry();
        AfterCreate(*raw);
        const DWORD style = static_cast<DWORD>(cs->style);
        // Qt passes a disabled state down to child widgets, which would grey the whole content.
        // Windows and dialogs therefore stay enabled in Qt and carry the state in WS_DISABLED,
        // while controls are really disabled.
        if (style & WS_DISABLED)
            w->setEnabled(raw->kind == Kind::Dialog || raw->kind == Kind::Window ? true : false);
        if (style & WS_VISIBLE)
            w->show();
        return TRUE;
    }

    WindowData* data = Data(hwnd);
    if (!data)
        return ::DefWindowProc(hwnd, msg, wParam, lParam);

    switch (msg) {
    // The record is erased last, because the steps before it still need its parent, widget and
    // font.
    case WM_NCDESTROY: {
        WindowDestroyed(hwnd);
        ForgetSystemMenu(hwnd);
        if (data->parent)
            if (WindowData* p = Data(data->parent))
                p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
        if (QWidget* w = data->widget.data()) {
            w->hide();
            // Clearing the property first means that late events from the widget no longer lead to
            // this handle. Deletion is deferred because this message may be running inside one of
            // the widget's own event handlers.
            w->setProperty("tevokHwnd", QVariant());
            w->deleteLater();
        }
        if (data->ownedFont)
            ::DeleteObject(data->ownedFont);
        // No stored handle may outlive its window, as the system could give the same value to a
        // later one.
        if (g_activeWindow == hwnd)
            g_activeWindow = nullptr;
        if (g_toldActive == hwnd)
            g_toldActive = nullptr;
        if (g_capture == hwnd)
            g_capture = nullptr;
        // Declared outside the locked block so that the record is destroyed after the mutex is
        // released. The mutex is not recursive, so a destructor that looked up a window under the
        // lock would deadlock.
        std::unique_ptr<WindowData> doomed;
        {
            std::lock_guard lock(g_registryMutex);
            auto it = Registry().find(hwnd);
            if (it != Registry().end()) {
                doomed = std::move(it->second);
                Registry().erase(it);
            }
        }
        return 0;
    }
    case WM_SETICON: {
        // Slot 1 holds the big icon and slot 0 takes any other size; WM_GETICON uses the same
        // rule.
        const std::size_t which = wParam == ICON_BIG ? 1 : 0;
        const HICON previous = std::exchange(data->icons[which], reinterpret_cast<HICON>(lParam));
        QWidget* w = data->widget.data();
        if (w && w->isWindow()) {
            // The big icon is preferred and the small one stands in when there is none. A child
            // window stores its icons but does not show them.
            const HICON shown = data->icons[1] ? data->icons[1] : data->icons[0];
            const QImage* image = IconImage(shown);
            w->setWindowIcon(image ? QIcon(QPixmap::fromImage(*image)) : QIcon());
        }
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON: return reinterpret_cast<LRESULT>(data->icons[wParam == ICON_BIG ? 1 : 0]);
    case WM_SETTEXT:
        // A null pointer sets an empty text.
        data->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        UpdateWidgetText(*data);
        return TRUE;
    case WM_GETTEXT: {
        // Returning here also keeps the subtraction of 1 below from wrapping around.
        if (wParam == 0)
            return 0;
        std::string text = data->text;
        LRESULT unused = 0;
        // The control receives the record by reference and may bring its text up to date while
        // answering the length, so the text is copied again when it handles the message.
        if (ControlMessage(*data, WM_GETTEXTLENGTH, 0, 0, unused))
            text = data->text;
        // wParam is the buffer size with the terminator included. For "Hello" and a size of 4,
        // min(5, 3) copies "Hel", adds the zero and returns 3.
        const size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        LRESULT unused = 0;
        ControlMessage(*data, WM_GETTEXTLENGTH, 0, 0, unused);
        // The length is in bytes, not characters, so a UTF-8 text with accented letters counts
        // more than it shows. It is read after ControlMessage, which may have refreshed the text.
        return static_cast<LRESULT>(data->text.size());
    }
    case WM_SETFONT:
        // The handle is stored as given; WM_NCDESTROY deletes ownedFont and not this one.
        data->font = reinterpret_cast<HFONT>(wParam);
        if (data->widget)
            data->widget->setFont(FontOf(data->font));
        if (lParam && data->widget)
            data->widget->update();
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(data->font);
    case WM_SYSKEYDOWN:
        if (wParam == VK_SPACE) {
            SystemMenuKey(hwnd);
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command internally, so they are masked off: 0xF063
        // still matches SC_CLOSE, which is 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: ::SendMessage(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE:
            if (data->widget)
                data->widget->showMinimized();
            return 0;
        case SC_RESTORE:
            if (data->widget)
                data->widget->showNormal();
            return 0;
        default: return 0;
        }
    case WM_CLOSE:
        // A dialog is not destroyed here. It gets the same command as its Cancel button, so its
        // own handler decides whether and how to end.
        if (data->kind == Kind::Dialog)
            ::SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        else
            ::DestroyWindow(hwnd);
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        HBRUSH brush = nullptr;
        const HDC hdc = reinterpret_cast<HDC>(wParam);
        // For a dialog the application's colours come first, except for edit fields and list
        // boxes, which go straight to the system window colours below.
        if (data->kind == Kind::Dialog && msg != WM_CTLCOLOREDIT && msg != WM_CTLCOLORLISTBOX &&
            AppDialogColors(hdc, msg, brush))
            return reinterpret_cast<LRESULT>(brush);
        const bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
        ::SetTextColor(hdc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(hdc, ::GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_ERASEBKGND: {
        // The 0 tells the sender that the background has not been erased.
        if (data->kind != Kind::Dialog)
            return 0;
        const HDC hdc = reinterpret_cast<HDC>(wParam);
        // The brush is asked for by message rather than computed here, so a window that handles
        // WM_CTLCOLORDLG also decides its own background.
        const auto brush =
            reinterpret_cast<HBRUSH>(::SendMessage(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
        QColor color;
        if (QPainter* p = PainterOf(hdc); p && data->widget && BrushColor(brush, color))
            p->fillRect(data->widget->rect(), color);
        return 1;
    }
    case WM_PAINT: DefaultPaint(hwnd); return 0;
    case WM_CONTEXTMENU:
        // As on the platform, a child passes the request on to its parent.
        if (data->parent && (StyleOf(hwnd) & WS_CHILD))
            return ::SendMessage(data->parent, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    // These are answered with 0 here, so they reach neither ControlMessage nor DefWindowProc.
    case WM_SETCURSOR:
    case WM_GETDLGCODE:
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM: return 0;
    default: break;
    }
    if (IsInputMessage(msg)) {
        // This may end in code that destroys the window and frees the record. The branch therefore
        // checks IsWindow afterwards and does not touch data again.
        ReplayInput(hwnd, msg, wParam, lParam);
        // As on the platform, the default handling of the right button's release asks for a
        // context menu at the pointer (screen coordinates).
        if (msg == WM_RBUTTONUP && ::IsWindow(hwnd)) {
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ::ClientToScreen(hwnd, &at);
            ::SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(at.x, at.y));
        }
        return 0;
    }
    if (LRESULT result = 0; ControlMessage(*data, msg, wParam, lParam, result))
        return result;
    return ::DefWindowProc(hwnd, msg, wParam, lParam);
}

// Sends WM_COMMAND with the control's id in the low word and the code in the high word. A window
// without a parent sends nothing.
void NotifyCommand(HWND hwnd, UINT code)
{
    const HWND parent = ::GetParent(hwnd);
    if (parent)
        ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// Fills in the sender fields before sending. The header may be the start of a larger notification
// structure, and since its address is passed, the parent can write results back into it. The
// answer is the parent's, or 0 without one.
LRESULT NotifyParent(HWND hwnd, NMHDR& header)
{
    header.hwndFrom = hwnd;
    header.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(hwnd));
    const HWND parent = ::GetParent(hwnd);
    return parent ? ::SendMessage(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)) : 0;
}

namespace {

// The edge a drag moved: WMSZ_* from which sides of the rectangle changed; 0 for none.
UINT DraggedEdge(const QRect& before, const QRect& now)
{
    // The left edge was dragged when x changed but the right edge stayed. From x 100, width 300 to
    // x 80, width 320 both right edges are 400, so this is true. A plain move to x 80 with width
    // 300 puts the right edge at 380, so this is false and the unchanged width gives 0.
    const bool leftOnly = now.x() != before.x() && now.x() + now.width() == before.x() + before.width();
    const bool topOnly = now.y() != before.y() && now.y() + now.height() == before.y() + before.height();
    const int h = leftOnly ? 1 : now.width() != before.width() ? 2 : 0;
    const int v = topOnly ? 1 : now.height() != before.height() ? 2 : 0;
    // Rows follow h (none, left, right) and columns follow v (none, top, bottom), so h = 2 with v
    // = 1 gives the top right corner.
    static constexpr UINT kEdges[3][3] = {{0, WMSZ_TOP, WMSZ_BOTTOM},
                                          {WMSZ_LEFT, WMSZ_TOPLEFT, WMSZ_BOTTOMLEFT},
                                          {WMSZ_RIGHT, WMSZ_TOPRIGHT, WMSZ_BOTTOMRIGHT}};
    return kEdges[h][v];
}

bool MovesLeft(UINT edge) { return edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT; }
bool MovesTop(UINT edge) { return edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT; }

} // namespace

// Turns a geometry change of a top-level window into Win32 messages, first applying the size
// limits the window asks for. Child windows are left alone.
void FrameChanged(HWND hwnd)
{
    WindowData* d = Data(hwnd);
    QWidget* w = d ? d->widget.data() : nullptr;
    if (!w || !w->isWindow())
        return;
    // This is the last geometry known to the Win32 side. SetWindowPos stores it before moving the
    // widget, so the events it causes find no difference and stop here.
    const QRect before = d->placed;
    const QRect now = w->geometry();
    if (now == before)
        return;
    QRect result = now;
    const UINT edge = DraggedEdge(before, now);
    if (edge != 0) {
        // The defaults are filled in before the message goes out, so a handler changes just the
        // fields it cares about.
        MINMAXINFO info{};
        info.ptMaxSize = POINT{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        info.ptMinTrackSize = POINT{::GetSystemMetrics(SM_CXMINTRACK), ::GetSystemMetrics(SM_CYMINTRACK)};
        info.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
        ::SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        // std::clamp needs a lower bound no greater than the upper one. If a handler sets a
        // minimum of 500 and a maximum of 400, the maximum is raised to 500 and the minimum wins.
        const int width = std::clamp(now.width(), static_cast<int>(info.ptMinTrackSize.x),
                                     std::max<int>(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
        const int height = std::clamp(now.height(), static_cast<int>(info.ptMinTrackSize.y),
                                      std::max<int>(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
        RECT r{now.x(), now.y(), now.x() + width, now.y() + height};
        // A limit keeps the edge opposite the dragged one in place.
        if (MovesLeft(edge)) {
            r.right = now.x() + now.width();
            r.left = r.right - width;
        }
        if (MovesTop(edge)) {
            r.bottom = now.y() + now.height();
            r.top = r.bottom - height;
        }
        // Sent for windows with a sizing frame. The handler may change the rectangle in place, and
        // the result is read from it below.
        if (StyleOf(hwnd) & WS_THICKFRAME)
            ::SendMessage(hwnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&r));
        // The handlers may have destroyed the window, and with it the record that the next step
        // writes to.
        if (!::IsWindow(hwnd))
            return;
        result = QRect(r.left, r.top, std::max(0, static_cast<int>(r.right - r.left)),
                       std::max(0, static_cast<int>(r.bottom - r.top)));
    }
    // Must be stored before setGeometry, which can raise move and resize events that enter this
    // function again; the nested call then sees no change and returns.
    d->placed = result;
    if (result != now)
        w->setGeometry(result);
    // Each coordinate is packed into 16 bits, so receivers have to sign-extend it, as GET_X_LPARAM
    // does, to read a window left of or above the primary screen.
    if (result.topLeft() != before.topLeft())
        ::SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(result.x(), result.y()));
    // Checked again because the WM_MOVE handler may have destroyed the window.
    if (::IsWindow(hwnd) && result.size() != before.size())
        ::SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(result.width(), result.height()));
}

HWND ActiveWindowRef() { return g_activeWindow; }

HWND ToldActiveWindow() { return g_toldActive; }

// Tells the old window that it is inactive and then the new one that it is active, each with the
// other's handle. A null next means that no window of ours is active, and repeating the current
// window sends nothing.
void TellActivation(HWND next, WORD how)
{
    if (next == g_toldActive)
        return;
    // Stored before any message is sent, so a nested call from a handler compares against the new
    // window. If that call picks another window, the check before the second message finds the
    // mismatch and skips it.
    const HWND previous = std::exchange(g_toldActive, next);
    const auto minimized = [](HWND h) {
        QWidget* w = WidgetOf(h);
        return w && w->isMinimized() ? 1 : 0;
    };
    if (previous && ::IsWindow(previous))
        ::SendMessage(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, minimized(previous)),
                      reinterpret_cast<LPARAM>(next));
    // The window may have gone while the previous one handled its deactivation.
    if (next && g_toldActive == next && ::IsWindow(next))
        ::SendMessage(next, WM_ACTIVATE, MAKEWPARAM(how, minimized(next)),
                      reinterpret_cast<LPARAM>(previous && ::IsWindow(previous) ? previous : nullptr));
}
// Changes the stored handle without sending a message; WM_ACTIVATE comes from TellActivation.
void SetActiveRef(HWND hwnd) { g_activeWindow = hwnd; }
HWND& CaptureRef() { return g_capture; }

} // namespace ui::detail

using namespace ui::detail;

namespace {

QWidget* OwnWidget(HWND hwnd) { return WidgetOf(hwnd); }

// Reads the style, changes the given bit and writes it back, so the other bits survive.
void SetStyleBit(HWND hwnd, DWORD bit, bool on)
{
    const DWORD style = StyleOf(hwnd);
    ::SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(on ? (style | bit) : (style & ~bit)));
}

} // namespace

// Goes through a message so that a window procedure that handles WM_SETTEXT sees the change; the
// two getters below work the same way.
BOOL SetWindowText(HWND hwnd, LPCSTR text)
{
    return ::SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size)
{
    return static_cast<int>(
        ::SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(::SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// Shows or hides the window and returns whether it was visible before. Every command except
// SW_HIDE counts as showing.
BOOL ShowWindow(HWND hwnd, int cmd)
{
    BOOL wasVisible = FALSE;
    // The lambda fills locals that are read right after the call, here and in the functions below,
    // so it has to have finished by the time OnOwner returns.
    OnOwner(hwnd, [&] {
        QWidget* w = OwnWidget(hwnd);
        if (!w)
            return;
        // Taken from the style bit and not from Qt, because a child of a hidden parent is
        // invisible in Qt even when it was itself shown.
        wasVisible = (StyleOf(hwnd) & WS_VISIBLE) ? TRUE : FALSE;
        const bool show = cmd != SW_HIDE;
        SetStyleBit(hwnd, WS_VISIBLE, show);
        // Sent on a real change only, after the style bit is set and before the widget changes.
        if (show != static_cast<bool>(wasVisible))
            ::SendMessage(hwnd, WM_SHOWWINDOW, show, 0);
        w->setVisible(show);
        if (show && w->isWindow() && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE) {
            w->raise();
            w->activateWindow();
            SetActiveRef(hwnd);
        }
    });
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd)
{
    BOOL visible = FALSE;
    OnOwner(hwnd, [&] {
        // Each window up to the nearest top-level one must have WS_VISIBLE. The walk stops there
        // because GetParent would go on to the owner, whose visibility does not matter.
        for (HWND h = hwnd; h; h = ::GetParent(h)) {
            if (!(StyleOf(h) & WS_VISIBLE))
                return;
            if (!(StyleOf(h) & WS_CHILD))
                break;
        }
        visible = TRUE;
    });
    return visible;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    BOOL wasDisabled = FALSE;
    OnOwner(hwnd, [&] {
        WindowData* d = Data(hwnd);
        if (!d)
            return;
        wasDisabled = (StyleOf(hwnd) & WS_DISABLED) ? TRUE : FALSE;
        SetStyleBit(hwnd, WS_DISABLED, !enable);
        // A disabled top-level window only refuses input (a modal owner); its children keep their look.
        if (d->widget && (StyleOf(hwnd) & WS_CHILD))
            d->widget->setEnabled(enable != FALSE);
        // The flags have opposite senses, so equal values mean a change: disabled before and now
        // enabling, or enabled before and now disabling. Enabling an enabled window sends nothing.
        if (static_cast<bool>(wasDisabled) == static_cast<bool>(enable))
            ::SendMessage(hwnd, WM_ENABLE, enable, 0);
        if (d->widget)
            d->widget->update();
    });
    // As on the platform, a window being disabled loses the mouse capture held by it or its children.
    if (!enable)
        if (HWND capture = CaptureRef(); capture && (capture == hwnd || ::IsChild(hwnd, capture)))
            ::ReleaseCapture();
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) { return ::IsWindow(hwnd) && !(StyleOf(hwnd) & WS_DISABLED) ? TRUE : FALSE; }

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return ::SetWindowPos(hwnd, nullptr, x, y, width, height,
                          SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Applies the stacking order, then the geometry, then showing or hiding, and reports the move and
// the size last. Returns FALSE when the handle has no widget.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    BOOL ok = FALSE;
    OnOwner(hwnd, [&] {
        QWidget* w = OwnWidget(hwnd);
        if (!w)
            return;
        ok = TRUE;
        const QRect before = w->geometry();
        if (!(flags & SWP_NOZORDER)) {
            if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
                const bool top = insertAfter == HWND_TOPMOST;
                const DWORD ex = static_cast<DWORD>(::GetWindowLongPtr(hwnd, GWL_EXSTYLE));
                ::SetWindowLongPtr(hwnd, GWL_EXSTYLE,
                                   static_cast<LONG_PTR>(top ? (ex | WS_EX_TOPMOST) : (ex & ~WS_EX_TOPMOST)));
                if (w->isWindow() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != top) {
                    // Changing a window flag in Qt hides the window, so one that was visible has
                    // to be shown again.
                    const bool visible = w->isVisible();
                    w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
                    if (visible)
                        w->show();
                }
                w->raise();
            } else if (insertAfter == HWND_BOTTOM) {
                w->lower();
            } else if (insertAfter == HWND_TOP) {
                // HWND_TOP is a null handle, so passing null without SWP_NOZORDER raises the
                // window.
                w->raise();
            } else if (QWidget* after = OwnWidget(insertAfter)) {
                // In Win32 the window named by insertAfter lies above this one, which matches
                // stackUnder. A handle without a widget leaves the order as it is.
                w->stackUnder(after);
            }
        }
        // Starts from the current rectangle, so SWP_NOMOVE and SWP_NOSIZE each keep their half of
        // it.
        QRect r = before;
        if (!(flags & SWP_NOMOVE))
            r.moveTo(x, y);
        if (!(flags & SWP_NOSIZE)) {
            r.setSize(QSize(std::max(0, cx), std::max(0, cy)));
            if (WindowData* d = Data(hwnd))
                r.setHeight(ControlHeight(*d, r.height()));
        }
        // Stored before setGeometry so that FrameChanged takes the resulting events as known;
        // WM_MOVE and WM_SIZE are then sent once, at the end of this function.
        if (WindowData* d = Data(hwnd))
            d->placed = r;
        if (r != before)
            w->setGeometry(r);
        // Done after the geometry is set, so the window first appears in its final place.
        if (flags & SWP_SHOWWINDOW)
            ::ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
        if (flags & SWP_HIDEWINDOW)
            ::ShowWindow(hwnd, SW_HIDE);
        if (r.topLeft() != before.topLeft())
            ::SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(r.x(), r.y()));
        if (r.size() != before.size())
            ::SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(r.width(), r.height()));
    });
    return ok;
}

// The whole widget is the client area, so the origin is always 0, 0. The rectangle is left
// untouched when the call fails.
BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    BOOL ok = FALSE;
    OnOwner(hwnd, [&] {
        if (QWidget* w = OwnWidget(hwnd)) {
            *rect = RECT{0, 0, w->width(), w->height()};
            ok = TRUE;
        }
    });
    return ok;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    BOOL ok = FALSE;
    OnOwner(hwnd, [&] {
        if (QWidget* w = OwnWidget(hwnd)) {
            // For a top-level widget geometry() leaves out the window manager's frame, so the
            // result matches what SetWindowPos was given. A child's geometry is relative to its
            // parent and has to be mapped to the screen.
            const QPoint p = w->isWindow() ? w->geometry().topLeft() : w->mapToGlobal(QPoint(0, 0));
            *rect = RECT{p.x(), p.y(), p.x() + w->width(), p.y() + w->height()};
            ok = TRUE;
        }
    });
    return ok;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt)
{
    BOOL ok = FALSE;
    OnOwner(hwnd, [&] {
        if (QWidget* w = OwnWidget(hwnd)) {
            // Uses the same origin as GetWindowRect for top-level windows and children, so a
            // client point of 0, 0 lands on the window rectangle's corner. ScreenToClient is the
            // exact reverse.
            const QPoint p =
                w->isWindow() ? w->geometry().topLeft() + QPoint(pt->x, pt->y) : w->mapToGlobal(QPoint(pt->x, pt->y));
            *pt = POINT{p.x(), p.y()};
            ok = TRUE;
        }
    });
    return ok;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt)
{
    BOOL ok = FALSE;
    OnOwner(hwnd, [&] {
        if (QWidget* w = OwnWidget(hwnd)) {
            const QPoint p =
                w->isWindow() ? QPoint(pt->x, pt->y) - w->geometry().topLeft() : w->mapFromGlobal(QPoint(pt->x, pt->y));
            *pt = POINT{p.x(), p.y()};
            ok = TRUE;
        }
    });
    return ok;
}

// Converts each point through screen coordinates; a null window on either side stands for the
// screen. With windows at (100, 50) and (130, 70), the point (40, 30) becomes (140, 80) on the
// screen and then (10, 10).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    for (UINT i = 0; i < count; ++i) {
        if (from)
            ::ClientToScreen(from, &points[i]);
        if (to)
            ::ScreenToClient(to, &points[i]);
    }
    return 0;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL)
{
    return OnOwner(hwnd,
                   [&] {
                       if (rect) {
                           // The right and bottom of a RECT are exclusive, so {10, 20, 30, 50} is
                           // 20 wide and 30 high.
                           const QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
                           RequestPaint(hwnd, &r);
                       } else {
                           RequestPaint(hwnd, nullptr);
                       }
                   })
        ? TRUE
        : FALSE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL)
{
    return OnOwner(hwnd,
                   [&] {
                       if (QWidget* w = OwnWidget(hwnd)) {
                           // A region is reduced to its bounding box, so two small areas in
                           // opposite corners repaint everything between them. A null region means
                           // the whole widget.
                           const QRect r = rgn ? RegionOf(rgn).boundingRect() : w->rect();
                           RequestPaint(hwnd, &r);
                       }
                   })
        ? TRUE
        : FALSE;
}

BOOL ValidateRect(HWND, const RECT*) { return TRUE; }

// Uses repaint(), which paints before it returns, where update() would only queue a paint event.
// Hidden windows are skipped.
BOOL UpdateWindow(HWND hwnd)
{
    return OnOwner(hwnd,
                   [&] {
                       if (QWidget* w = OwnWidget(hwnd); w && w->isVisible())
                           w->repaint();
                   })
        ? TRUE
        : FALSE;
}

// Invalidates before updating, so the immediate paint includes the new area. A region takes
// precedence over the rectangle, and flags other than these two have no effect.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags)
{
    if (flags & RDW_INVALIDATE)
        rgn ? ::InvalidateRgn(hwnd, rgn, TRUE) : ::InvalidateRect(hwnd, rect, TRUE);
    if (flags & RDW_UPDATENOW)
        ::UpdateWindow(hwnd);
    return TRUE;
}

// Searches direct children only. If several share an id, the first one in the list is returned.
HWND GetDlgItem(HWND dialog, int id)
{
    HWND found = nullptr;
    OnOwner(dialog, [&] {
        if (WindowData* d = Data(dialog))
            for (HWND child : d->children)
                if (::GetDlgCtrlID(child) == id) {
                    found = child;
                    return;
                }
    });
    return found;
}

namespace {

// Also false while no application object exists, so the focus and activation queries return null
// at startup.
bool OnInterfaceThread() { return qApp && QThread::currentThread() == qApp->thread(); }

} // namespace

// Focus and activation belong to the interface thread; other threads have none.
HWND GetFocus()
{
    if (!OnInterfaceThread())
        return nullptr;
    QWidget* w = QApplication::focusWidget();
    // The focus may be on a widget inside a control; HwndOf climbs to the one that has a handle.
    return w ? HwndOf(w) : nullptr;
}

HWND SetFocus(HWND hwnd)
{
    HWND previous = ::GetFocus();
    OnOwner(hwnd, [&] {
        if (QWidget* w = OwnWidget(hwnd)) {
            // A composite control passes its focus to an inner widget, so the policy is checked
            // and changed on that one.
            QWidget* target = w->focusProxy() ? w->focusProxy() : w;
            if (target->focusPolicy() == Qt::NoFocus)
                target->setFocusPolicy(Qt::ClickFocus);
            target->setFocus(Qt::OtherFocusReason);
        }
    });
    return previous;
}

HWND GetActiveWindow()
{
    if (!OnInterfaceThread())
        return nullptr;
    // The stored window comes first because activateWindow is a request to the window system.
    // Right after ShowWindow, Qt may still report the old active window while this already names
    // the new one.
    if (HWND h = ActiveWindowRef(); h && ::IsWindow(h))
        return h;
    QWidget* w = QApplication::activeWindow();
    return w ? HwndOf(w) : nullptr;
}

HWND SetActiveWindow(HWND hwnd)
{
    HWND previous = ::GetActiveWindow();
    OnOwner(hwnd, [&] {
        if (QWidget* w = OwnWidget(hwnd)) {
            // Activation belongs to top-level windows, so for a child its top-level window is
            // activated and stored.
            w->window()->activateWindow();
            SetActiveRef(HwndOf(w->window()));
        }
    });
    return previous;
}

HWND GetForegroundWindow() { return ::GetActiveWindow(); }

HWND SetCapture(HWND hwnd)
{
    HWND previous = CaptureRef();
    // Changed before the message is sent, so the old holder's handler already sees the new one
    // through GetCapture. Capturing the same window again sends nothing.
    CaptureRef() = hwnd;
    if (previous && previous != hwnd)
        ::SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

HWND GetCapture() { return CaptureRef(); }

BOOL ReleaseCapture()
{
    HWND previous = CaptureRef();
    // Cleared first, so a handler that calls ReleaseCapture again finds nothing to release and the
    // calls do not recurse.
    CaptureRef() = nullptr;
    if (previous)
        ::SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// Arms or cancels hover and leave tracking for a window. The requests are kept as flags in the
// record.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
    if (!track || !::IsWindow(track->hwndTrack))
        return FALSE;
    const HWND hwnd = track->hwndTrack;
    BOOL ok = FALSE;
    OnOwner(hwnd, [&] {
        WindowData* d = Data(hwnd);
        if (!d || !d->widget)
            return;
        ok = TRUE;
        if (track->dwFlags & TME_CANCEL) {
            // Clears the named requests only. A hover timer already started keeps running, and its
            // callback finds the flag gone.
            d->trackFlags &= ~(track->dwFlags & (TME_HOVER | TME_LEAVE));
            return;
        }
        d->trackFlags |= track->dwFlags & (TME_HOVER | TME_LEAVE);
        // With the pointer already outside, no leave would follow, so the message is posted at
        // once and the request is used up.
        if ((track->dwFlags & TME_LEAVE) && !d->mouseInside) {
            d->trackFlags &= ~TME_LEAVE;
            ::PostMessage(hwnd, WM_MOUSELEAVE, 0, 0);
        }
        if (track->dwFlags & TME_HOVER) {
            d->hoverTime = track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime;
            // The widget is the timer's context, so the timer is dropped when the widget is
            // deleted. The lambda keeps the handle and looks the record up again, because the
            // record can be freed in the meantime.
            QTimer::singleShot(static_cast<int>(d->hoverTime), d->widget.data(), [hwnd] {
                WindowData* dd = Data(hwnd);
                if (!dd || !(dd->trackFlags & TME_HOVER) || !dd->mouseInside)
                    return;
                // One request gives one hover message; the window has to ask again for the next.
                dd->trackFlags &= ~TME_HOVER;
                WPARAM mk = 0;
                // A negative result means that the high bit is set, which marks the key or button
                // as down.
                if (::GetKeyState(VK_LBUTTON) < 0)
                    mk |= MK_LBUTTON;
                if (::GetKeyState(VK_CONTROL) < 0)
                    mk |= MK_CONTROL;
                if (::GetKeyState(VK_SHIFT) < 0)
                    mk |= MK_SHIFT;
                ::PostMessage(hwnd, WM_MOUSEHOVER, mk, MAKELPARAM(dd->lastPoint.x, dd->lastPoint.y));
            });
        }
    });
    return ok;
}

HWND WindowFromPoint(POINT pt)
{
    QWidget* w = QApplication::widgetAt(QPoint(pt.x, pt.y));
    return w ? HwndOf(w) : nullptr;
}

// The point is in the parent's client coordinates, the same system as a child's geometry(). The
// search runs from the last child back, since Qt stacks later siblings on top, and a point that no
// child covers gives the parent.
HWND ChildWindowFromPoint(HWND parent, POINT pt)
{
    WindowData* d = Data(parent);
    if (!d)
        return nullptr;
    for (auto it = d->children.rbegin(); it != d->children.rend(); ++it)
        if (QWidget* w = WidgetOf(*it); w && w->geometry().contains(QPoint(pt.x, pt.y)))
            return *it;
    return parent;
}

HWND GetWindow(HWND hwnd, UINT cmd)
{
    WindowData* d = Data(hwnd);
    if (!d)
        return nullptr;
    // The child and the owner come from the window's own record. The other commands need the
    // parent's list of children, so they return null for a window without a parent.
    if (cmd == GW_CHILD)
        return d->children.empty() ? nullptr : d->children.front();
    if (cmd == GW_OWNER)
        return (StyleOf(hwnd) & WS_CHILD) ? nullptr : d->parent;
    WindowData* p = Data(d->parent);
    if (!p)
        return nullptr;
    auto& sib = p->children;
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    // For children A, B and C, the next after B is C and the one before it is A, while the next
    // after C is null.
    switch (cmd) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    case GW_HWNDNEXT: return (it != sib.end() && it + 1 != sib.end()) ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return (it != sib.end() && it != sib.begin()) ? *(it - 1) : nullptr;
    default: return nullptr;
    }
}

// Null fits where it is passed on, as MapWindowPoints takes a null window to mean the screen.
HWND GetDesktopWindow() { return nullptr; }

// Climbs while the windows are children, so an owned top-level window does not count as a child of
// its owner, and a window is not a child of itself.
BOOL IsChild(HWND parent, HWND hwnd)
{
    for (HWND h = hwnd; h && (StyleOf(h) & WS_CHILD); h = ::GetParent(h))
        if (::GetParent(h) == parent)
            return TRUE;
    return FALSE;
}

// Moves a window under another, or detaches it when newParent is null. The handle's own record,
// the two lists of children and the Qt parent must all change together, or lookups through them
// would disagree.
HWND SetParent(HWND hwnd, HWND newParent)
{
    if (!::IsWindow(hwnd) || (newParent && !::IsWindow(newParent)))
        return nullptr;
    HWND previous = nullptr;
    OnOwner(hwnd, [&] {
        WindowData* d = Data(hwnd);
        QWidget* w = d ? d->widget.data() : nullptr;
        if (!w)
            return;
        // A window never goes under itself or one of its own.
        for (HWND h = newParent; h; h = ::GetParent(h))
            if (h == hwnd)
                return;
        previous = win::SetParentRecord(hwnd, newParent);
        if (WindowData* old = Data(d->parent))
            old->children.erase(std::remove(old->children.begin(), old->children.end(), hwnd), old->children.end());
        d->parent = newParent;
        if (WindowData* p = Data(newParent))
            p->children.push_back(hwnd);
        QWidget* parentWidget = WidgetOf(newParent);
        // Changing the parent in Qt hides the widget and resets its position, so both are saved
        // here and restored afterwards.
        const bool visible = w->isVisible();
        const QRect geometry = w->geometry();
        // The form of setParent without flags resets them, which suits a child. A top-level window
        // passes its flags along so that it stays a window of its own.
        if (StyleOf(hwnd) & WS_CHILD)
            w->setParent(parentWidget);
        else
            w->setParent(parentWidget ? parentWidget->window() : nullptr, w->windowFlags());
        w->setGeometry(geometry);
        d->placed = geometry;
        if (visible)
            w->show();
    });
    return previous;
}

// Limits the window to a region, or removes the limit when rgn is null. The region is deleted even
// when the handle has no widget, so the caller must not use it after this call.
BOOL SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw)
{
    const bool ok = OnOwner(hwnd, [&] {
        if (QWidget* w = OwnWidget(hwnd)) {
            if (rgn)
                w->setMask(RegionOf(rgn));
            else
                w->clearMask();
            if (redraw)
                w->update();
        }
    });
    // The window owns the region from here on.
    if (rgn)
        ::DeleteObject(rgn);
    return ok ? TRUE : FALSE;
}

// A fixed palette that does not follow the desktop's theme. An index not listed gives black.
DWORD GetSysColor(int index)
{
    switch (index) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(51, 153, 255);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
    default: return RGB(0, 0, 0);
    }
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The fixed size is used when there is no primary screen.
        const QRect r = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
        return index == SM_CXSCREEN ? r.width() : r.height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    // A top-level window's rectangle is its client area: the window manager's frame and caption lie
    // outside it, so the frame parts a program adds to a client size are none.
    case SM_CYCAPTION:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME: return 0;
    // FrameChanged takes this as the default minimum, so a window that sets no limits can be
    // dragged down to 1 by 1.
    case SM_CXMINTRACK:
    case SM_CYMINTRACK: return 1;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    default: return 0;
    }
}

UINT GetDoubleClickTime() { return 500; }

BOOL MessageBeep(UINT)
{
    QApplication::beep();
    return TRUE;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b)
{
    // Built in a local first, so out may point to a or b. Rectangles that merely touch do not
    // intersect: {0, 0, 10, 10} and {10, 0, 20, 10} give left = right = 10, which is empty.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *out = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *out = r;
    return TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b)
{
    // An empty rectangle is left out, so {0, 0, 0, 0} does not stretch the result to the origin.
    if (IsRectEmpty(a)) {
        *out = *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(out);
}

// The arguments are not used: every caller gets the same shared class, registered here first so
// that the name can be used at once.
LPCSTR AfxRegisterWndClass(UINT, HCURSOR, HBRUSH, HICON)
{
    EnsureClasses();
    return AFX_WND_CLASS;
}
