// Keyboard, mouse and wheel events of the toolkit become queued window messages, so that the
// application-wide pre-translate hook sees them first; the default processing of such a message
// gives the original event back to the widget.
#include "LayerCore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <array>
#include <deque>

namespace ui::detail {

HWND ActiveWindowRef();
HWND ToldActiveWindow();
void SetActiveRef(HWND hwnd);
HWND& CaptureRef();

namespace {

using KeyState = std::array<SHORT, 256>;

// Pairs a posted message with the toolkit event it came from. The message queue carries no
// reference to the record, so the two are matched by window, message, wParam and lParam; whoever
// changes one of these in the message must change it in the record too. The event is a clone
// because the toolkit's own one does not outlive the filter call, and the receiver pointer turns
// null if the widget dies while the message waits.
struct InputRecord {
    MSG msg{};
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
    // The press the toolkit delivers ahead of a double click, given back with it.
    std::unique_ptr<QEvent> pressBefore;
    // Key state at the moment the message was queued, which may differ from the live state by the
    // time it is processed.
    KeyState keys{};
    // A press that became part of the double click after it: taken from the queue, never dispatched.
    bool absorbed = false;
};

// Only the interface thread makes input messages.
KeyState g_liveKeys{};
// Records whose messages still wait in the queue, oldest first.
std::deque<InputRecord> g_records;
// Messages being processed, used as a stack: a handler that runs its own message loop puts another
// one on top before the first has ended.
std::vector<InputRecord> g_current;
// A count rather than a flag, because a replayed event can lead to another replay before the first
// returns.
int g_replaying = 0;
QPoint g_cursor;
// The window last told that it has the focus; it keeps repeated focus events from sending the same
// message twice.
HWND g_focus = nullptr;

// The high bit means down and the low bit is carried over unchanged: a state of 1 becomes 0x8001
// on a press and 1 again on the release. The mask keeps the index inside the 256 entries.
void SetKey(KeyState& keys, int vk, bool down)
{
    keys[static_cast<size_t>(vk & 0xFF)] = down
        ? static_cast<SHORT>(0x8000 | (keys[static_cast<size_t>(vk & 0xFF)] & 1))
        : static_cast<SHORT>(keys[static_cast<size_t>(vk & 0xFF)] & 1);
}

// Sets the three modifier keys outright from what the event reports, so a press or release that
// went elsewhere is corrected by the next input event.
void ApplyModifiers(Qt::KeyboardModifiers mods)
{
    SetKey(g_liveKeys, VK_SHIFT, mods & Qt::ShiftModifier);
    SetKey(g_liveKeys, VK_CONTROL, mods & Qt::ControlModifier);
    SetKey(g_liveKeys, VK_MENU, mods & Qt::AltModifier);
}

void ApplyButtons(Qt::MouseButtons buttons)
{
    SetKey(g_liveKeys, VK_LBUTTON, buttons & Qt::LeftButton);
    SetKey(g_liveKeys, VK_RBUTTON, buttons & Qt::RightButton);
    SetKey(g_liveKeys, VK_MBUTTON, buttons & Qt::MiddleButton);
}

struct KeyPair {
    int qt;
    int vk;
};
// Searched in both directions by the first match, so the order matters where two toolkit keys
// share a code: Key_Tab must stand before Key_Backtab and Key_Return before Key_Enter, as the
// reverse lookup gives the first of each pair.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},     {Qt::Key_Backtab, VK_TAB},     {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Shift, VK_SHIFT}, {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Escape, VK_ESCAPE},  {Qt::Key_Space, VK_SPACE}, {Qt::Key_PageUp, VK_PRIOR},    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},        {Qt::Key_Home, VK_HOME},   {Qt::Key_Left, VK_LEFT},       {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},   {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Plus, 0xBB},         {Qt::Key_Minus, 0xBD},     {Qt::Key_Comma, 0xBC},         {Qt::Key_Period, 0xBE},
};

// Letters, digits and F1 to F12 are converted by offset, for example Key_F5 to VK_F1 + 4; the rest
// go through the table. Zero means there is no code, and the filter then leaves the event to the
// toolkit.
int VkFromQt(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return VK_F1 + (key - Qt::Key_F1);
    for (const auto& k : kKeys)
        if (k.qt == key)
            return k.vk;
    return 0;
}

} // namespace

// The reverse of VkFromQt, though not exact: Key_Backtab becomes VK_TAB, which comes back as
// Key_Tab.
int QtKeyFromVk(int vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return Qt::Key_0 + (vk - '0');
    if (vk >= VK_F1 && vk < VK_F1 + 12)
        return Qt::Key_F1 + (vk - VK_F1);
    for (const auto& k : kKeys)
        if (k.vk == vk)
            return k.qt;
    return 0;
}

namespace {

Qt::KeyboardModifiers ModifiersFromKeys(const KeyState& keys)
{
    Qt::KeyboardModifiers m;
    if (keys[VK_SHIFT] & 0x8000)
        m |= Qt::ShiftModifier;
    if (keys[VK_CONTROL] & 0x8000)
        m |= Qt::ControlModifier;
    if (keys[VK_MENU] & 0x8000)
        m |= Qt::AltModifier;
    return m;
}

WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    WPARAM mk = 0;
    if (buttons & Qt::LeftButton)
        mk |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        mk |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        mk |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        mk |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        mk |= MK_CONTROL;
    return mk;
}

// Looks at the nearest window among the object and its ancestors. A toolkit popup without the
// handle property, such as a dropped-down list, takes its input directly instead of through the
// message queue.
bool InPopup(const QObject* o)
{
    for (; o; o = o->parent())
        if (o->isWidgetType()) {
            const auto* w = static_cast<const QWidget*>(o);
            if (w->isWindow())
                return w->windowType() == Qt::Popup && !w->property("tevokHwnd").isValid();
        }
    return false;
}

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, QObject* receiver, const QEvent* event)
{
    InputRecord rec;
    // The time stays 0; the position is the cursor of the event, so callers set g_cursor first.
    rec.msg = MSG{hwnd, message, wParam, lParam, 0, {g_cursor.x(), g_cursor.y()}};
    rec.receiver = receiver;
    rec.event.reset(event->clone());
    rec.keys = g_liveKeys;
    // The record goes in before the message is posted, so that it can be found as soon as the
    // message is taken.
    g_records.push_back(std::move(rec));
    ::PostMessage(hwnd, message, wParam, lParam);
}

// Gives 0 for buttons other than left, right and middle; the filter then passes the event on
// unqueued.
UINT MouseMessage(const QMouseEvent* e)
{
    const bool dbl = e->type() == QEvent::MouseButtonDblClick;
    const bool up = e->type() == QEvent::MouseButtonRelease;
    switch (e->button()) {
    case Qt::LeftButton: return dbl ? WM_LBUTTONDBLCLK : up ? WM_LBUTTONUP : WM_LBUTTONDOWN;
    case Qt::RightButton: return dbl ? WM_RBUTTONDBLCLK : up ? WM_RBUTTONUP : WM_RBUTTONDOWN;
    case Qt::MiddleButton: return dbl ? WM_MBUTTONDBLCLK : up ? WM_MBUTTONUP : WM_MBUTTONDOWN;
    default: return 0;
    }
}

UINT DownOfDoubleClick(UINT message)
{
    switch (message) {
    case WM_LBUTTONDBLCLK: return WM_LBUTTONDOWN;
    case WM_RBUTTONDBLCLK: return WM_RBUTTONDOWN;
    case WM_MBUTTONDBLCLK: return WM_MBUTTONDOWN;
    default: return 0;
    }
}

// The toolkit reports the second press of a double click as a press and then a double click; the
// platform reports it as the double-click message alone. The press still waiting in the queue is
// absorbed into the double click, so a window sees one message for it and default processing gives
// the widget both events.
std::unique_ptr<QEvent> TakePressBefore(HWND hwnd, UINT message, const QObject* receiver)
{
    const UINT down = DownOfDoubleClick(message);
    if (!down || g_records.empty())
        return nullptr;
    // Only the newest record is considered: if a move or any other input was queued after the
    // press, the two are not joined and the press stays a message of its own.
    InputRecord& last = g_records.back();
    if (last.absorbed || last.msg.hwnd != hwnd || last.msg.message != down || last.receiver != receiver)
        return nullptr;
    // The record stays in the queue without its event, because its message has already been posted
    // and must still find it. AbsorbedInput then tells the dispatcher to skip that message.
    last.absorbed = true;
    return std::move(last.event);
}

// Asks the window object which tool lies under the point, and hides the current tip when there is
// no window tool or no text. Text comes either with the hit test or, for a callback tool, from a
// TTN_NEEDTEXT notification sent to the window itself.
void ShowToolTipOf(HWND hwnd, QWidget* widget, const QPoint& local, const QPoint& global)
{
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (!wnd)
        return;
    TOOLINFO info{};
    info.cbSize = sizeof(info);
    const INT_PTR hit = wnd->OnToolHitTest(CPoint(local.x(), local.y()), &info);
    if (hit == -1) {
        QToolTip::hideText();
        return;
    }
    std::string text;
    if (info.lpszText == LPSTR_TEXTCALLBACK) {
        NMTTDISPINFO disp{};
        disp.hdr.hwndFrom = hwnd;
        disp.hdr.idFrom = static_cast<UINT_PTR>(hit);
        disp.hdr.code = TTN_NEEDTEXT;
        ::SendMessage(hwnd, WM_NOTIFY, static_cast<WPARAM>(hit), reinterpret_cast<LPARAM>(&disp));
        // A handler may answer by pointing lpszText at its own text or by filling the szText
        // buffer; the pointer wins when it is set.
        text = disp.lpszText && disp.lpszText != LPSTR_TEXTCALLBACK ? disp.lpszText : disp.szText;
    } else if (info.lpszText) {
        text = info.lpszText;
        // By the hit test's convention the text is allocated with malloc and belongs to the
        // caller, so it is copied first and then freed.
        std::free(info.lpszText);
    }
    if (text.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(global, FromUtf8(text), widget);
}

class InputFilter final : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel: break;
        case QEvent::Enter:
        case QEvent::Leave: {
            if (!object->isWidgetType())
                return false;
            const HWND hwnd = HwndOf(object);
            WindowData* d = hwnd ? Data(hwnd) : nullptr;
            // HwndOf also finds the window of an ancestor, so an inner part of a control is
            // excluded here; entering or leaving it says nothing about the window as a whole.
            if (!d || d->widget != object)
                return false;
            d->mouseInside = event->type() == QEvent::Enter;
            if (!d->mouseInside && (d->trackFlags & TME_LEAVE)) {
                // A leave request is good for one message: the flag is cleared, and the window
                // must ask again to get another WM_MOUSELEAVE.
                d->trackFlags &= ~TME_LEAVE;
                ::PostMessage(hwnd, WM_MOUSELEAVE, 0, 0);
            }
            return false;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            if (!object->isWidgetType() || g_replaying)
                return false;
            const HWND hwnd = HwndOf(object);
            if (!hwnd)
                return false;
            const bool in = event->type() == QEvent::FocusIn;
            // Drops a focus-in for the window that already has the focus and a focus-out for one
            // that does not have it.
            if (in == (g_focus == hwnd))
                return false;
            const HWND previous = g_focus;
            // Updated before the message is sent, so focus events caused by the handler are
            // compared with the new state.
            g_focus = in ? hwnd : nullptr;
            ::SendMessage(hwnd, in ? WM_SETFOCUS : WM_KILLFOCUS, reinterpret_cast<WPARAM>(in ? previous : nullptr), 0);
            // The data is looked up only after the message, since the handler may have destroyed
            // the window. A code of 0 means that the control class sends no notification.
            if (WindowData* d = Data(hwnd); d && d->control)
                if (const UINT code = in ? d->control->focusInCode : d->control->focusOutCode)
                    NotifyCommand(hwnd, code);
            return false;
        }
        case QEvent::ToolTip: {
            const HWND hwnd = object->isWidgetType() ? HwndOf(object) : nullptr;
            WindowData* d = hwnd ? Data(hwnd) : nullptr;
            if (!d || !d->toolTipsEnabled || !d->widget)
                return false;
            const auto* help = static_cast<QHelpEvent*>(event);
            // The event may belong to an inner widget, so the point is mapped afresh from global
            // coordinates into the window's own widget.
            const QPoint local = d->widget->mapFromGlobal(help->globalPos());
            ShowToolTipOf(hwnd, d->widget, local, help->globalPos());
            return true;
        }
        case QEvent::WindowActivate:
            if (object->isWidgetType() && static_cast<QWidget*>(object)->isWindow())
                if (HWND hwnd = HwndOf(object)) {
                    SetActiveRef(hwnd);
                    // A mouse button held at this moment is taken as the sign that a click caused
                    // the activation.
                    TellActivation(hwnd, QApplication::mouseButtons() != Qt::NoButton ? WA_CLICKACTIVE : WA_ACTIVE);
                }
            return false;
        case QEvent::WindowDeactivate:
            // The toolkit may deactivate before it activates the next window: name that one when
            // it is already known, so the deactivated window learns who took over.
            if (object->isWidgetType() && static_cast<QWidget*>(object)->isWindow())
                if (HWND hwnd = HwndOf(object); hwnd && hwnd == ToldActiveWindow()) {
                    QWidget* now = QApplication::activeWindow();
                    const HWND next = now && now != object ? HwndOf(now) : nullptr;
                    TellActivation(next, QApplication::mouseButtons() != Qt::NoButton ? WA_CLICKACTIVE : WA_ACTIVE);
                }
            return false;
        default: return false;
        }
        // ReplayInput sends its events through this same filter; without the check they would be
        // queued again and never reach the widget.
        if (g_replaying || !object->isWidgetType() || InPopup(object))
            return false;
        HWND hwnd = HwndOf(object);
        if (!hwnd || !Data(hwnd))
            return false;
        auto* widget = static_cast<QWidget*>(object);
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* e = static_cast<QKeyEvent*>(event);
            const int vk = VkFromQt(e->key());
            const bool down = event->type() == QEvent::KeyPress;
            ApplyModifiers(e->modifiers());
            if (vk == 0)
                return false;
            // Done after ApplyModifiers so that the key's own change has the last word: the press
            // of Shift itself may arrive with modifiers that do not include Shift yet.
            SetKey(g_liveKeys, vk, down);
            const bool alt = (e->modifiers() & Qt::AltModifier) != 0;
            const UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
            // The low word is a repeat count of 1 and the scan code's low byte goes in bits 16 to
            // 23. A release also sets bits 30 and 31 (was down, now going up), an auto-repeated
            // press bit 30 alone.
            LPARAM lParam = 1 | (static_cast<LPARAM>(e->nativeScanCode() & 0xFF) << 16);
            if (!down)
                lParam |= static_cast<LPARAM>(3u << 30);
            else if (e->isAutoRepeat())
                lParam |= static_cast<LPARAM>(1u << 30);
            Post(hwnd, message, static_cast<WPARAM>(vk), lParam, object, event);
            // Returning true stops the toolkit's delivery; the widget gets the event only if the
            // message reaches ReplayInput.
            return true;
        }
        if (event->type() == QEvent::Wheel) {
            auto* e = static_cast<QWheelEvent*>(event);
            ApplyModifiers(e->modifiers());
            g_cursor = e->globalPosition().toPoint();
            // Vertical movement wins; a purely horizontal turn is reported as the same message
            // with its own delta.
            const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
            const WPARAM mk = MouseKeyFlags(e->buttons(), e->modifiers());
            // Unlike the other mouse messages, the wheel carries screen coordinates in lParam.
            Post(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(mk), delta), MAKELPARAM(g_cursor.x(), g_cursor.y()),
                 object, event);
            return true;
        }
        auto* e = static_cast<QMouseEvent*>(event);
        ApplyModifiers(e->modifiers());
        ApplyButtons(e->buttons());
        g_cursor = e->globalPosition().toPoint();
        UINT message = WM_MOUSEMOVE;
        if (event->type() != QEvent::MouseMove) {
            message = MouseMessage(e);
            if (message == 0)
                return false;
        }
        // While a window holds the capture, the mouse is its own wherever the pointer is.
        if (HWND capture = CaptureRef(); capture && capture != hwnd && Data(capture))
            hwnd = capture;
        WindowData* d = Data(hwnd);
        if (!d->widget)
            return false;
        // May be negative while the mouse is captured. Packing keeps 16 bits of each coordinate
        // and GET_X_LPARAM restores the sign: -3 is stored as 0xFFFD and read back as -3.
        const QPoint local = d->widget->mapFromGlobal(g_cursor);
        if (d->widget == widget && message == WM_MOUSEMOVE)
            d->mouseInside = d->widget->rect().contains(local);
        else if (message == WM_MOUSEMOVE && widget->window() == d->widget->window())
            d->mouseInside = d->widget->rect().contains(local);
        d->lastPoint = POINT{local.x(), local.y()};
        // Must run before Post, as it inspects the newest record, which would otherwise be the
        // double click itself.
        std::unique_ptr<QEvent> pressBefore = TakePressBefore(hwnd, message, object);
        Post(hwnd, message, MouseKeyFlags(e->buttons(), e->modifiers()), MAKELPARAM(local.x(), local.y()), object,
             event);
        // Post has just appended the record of this message, so it is the last one.
        g_records.back().pressBefore = std::move(pressBefore);
        return true;
    }
};

// Searches from the innermost message outwards and gives null when none matches. The pointer leads
// into g_current, so it holds only until a message begins or ends.
InputRecord* CurrentFor(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    for (auto it = g_current.rbegin(); it != g_current.rend(); ++it)
        if (it->msg.hwnd == hwnd && it->msg.message == msg && it->msg.wParam == wParam && it->msg.lParam == lParam)
            return &*it;
    return nullptr;
}

} // namespace

void InstallInputFilter()
{
    // Repeated calls install nothing more, and a call before the application object exists leaves
    // the work to a later one. The application owns the filter as its parent.
    static InputFilter* filter = nullptr;
    if (!filter && qApp) {
        filter = new InputFilter();
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

bool IsInputMessage(UINT msg)
{
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
}

// Moves the message's record from the waiting list to the top of the current ones. It must be
// balanced by EndInputMessage, or GetKeyState keeps answering from the old snapshot.
void BeginInputMessage(const MSG& msg)
{
    // A message already begun is not begun again, so its record and key state stay as they are.
    if (CurrentFor(msg.hwnd, msg.message, msg.wParam, msg.lParam))
        return;
    for (auto it = g_records.begin(); it != g_records.end(); ++it) {
        if (it->msg.hwnd == msg.hwnd && it->msg.message == msg.message && it->msg.wParam == msg.wParam &&
            it->msg.lParam == msg.lParam) {
            // Older records belong to messages that were removed without being processed.
            InputRecord rec = std::move(*it);
            // With records A, B and C waiting and a message that matches B, A and B leave the list
            // and C remains. Of identical messages the oldest is taken, which follows the order of
            // the queue.
            g_records.erase(g_records.begin(), it + 1);
            g_current.push_back(std::move(rec));
            return;
        }
    }
    // No record matches, as for a message the program posted itself. It gets the live key state
    // and no event, so ReplayInput builds one if default processing needs it.
    InputRecord synthetic;
    synthetic.msg = msg;
    synthetic.keys = g_liveKeys;
    g_current.push_back(std::move(synthetic));
}

// To be asked between begin and end, before the message is handled: an absorbed press has lost its
// event, and ReplayInput would build a new press from the message instead of staying silent.
bool AbsorbedInput(const MSG& msg)
{
    const InputRecord* rec = CurrentFor(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    return rec && rec->absorbed;
}

void EndInputMessage(const MSG& msg)
{
    for (auto it = g_current.rbegin(); it != g_current.rend(); ++it)
        if (it->msg.hwnd == msg.hwnd && it->msg.message == msg.message && it->msg.wParam == msg.wParam &&
            it->msg.lParam == msg.lParam) {
            // A reverse iterator's base is one element further on, so the next one's base is the
            // element just found.
            g_current.erase(std::next(it).base());
            return;
        }
}

// Default processing of an input message: sends the widget the recorded event, or one built from
// the message's parameters when there is none. The parameters must be those of the current
// message, because a changed wParam or lParam no longer finds the record.
void ReplayInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowData* d = Data(hwnd);
    if (!d || !d->widget)
        return;
    InputRecord* rec = CurrentFor(hwnd, msg, wParam, lParam);
    std::unique_ptr<QEvent> event;
    QObject* receiver = d->widget;
    if (rec && rec->event && rec->receiver) {
        // Moved out, so a recorded event is delivered at most once.
        event = std::move(rec->event);
        receiver = rec->receiver;
    } else if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) {
        const int key = QtKeyFromVk(static_cast<int>(wParam));
        // WM_CHAR carries a character in wParam rather than a key code, so no key event can be
        // made from it.
        if (!key || msg == WM_CHAR)
            return;
        // The snapshot of the message is preferred, so a Shift released since then still counts.
        const KeyState& keys = rec ? rec->keys : g_liveKeys;
        const Qt::KeyboardModifiers mods = ModifiersFromKeys(keys);
        QString text;
        // Letter codes are capitals: without Shift, 'A' (65) plus 32 gives 'a' (97). With Ctrl
        // held the text stays empty, so the key acts as a shortcut and types nothing.
        if (wParam >= 'A' && wParam <= 'Z' && !(mods & Qt::ControlModifier))
            text = QChar((mods & Qt::ShiftModifier) ? static_cast<char>(wParam) : static_cast<char>(wParam + 32));
        else if ((wParam >= '0' && wParam <= '9') || wParam == VK_SPACE)
            text = QChar(static_cast<char>(wParam));
        const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
        event = std::make_unique<QKeyEvent>(down ? QEvent::KeyPress : QEvent::KeyRelease, key, mods, text);
    } else if (msg == WM_MOUSEWHEEL) {
        // A wheel message without its original event is dropped; none is built for it.
        return;
    } else {
        const QPointF local(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        const QPointF global = d->widget->mapToGlobal(local);
        Qt::MouseButton button = Qt::NoButton;
        QEvent::Type type = QEvent::MouseMove;
        switch (msg) {
        case WM_LBUTTONDOWN:
            button = Qt::LeftButton;
            type = QEvent::MouseButtonPress;
            break;
        case WM_LBUTTONUP:
            button = Qt::LeftButton;
            type = QEvent::MouseButtonRelease;
            break;
        case WM_LBUTTONDBLCLK:
            button = Qt::LeftButton;
            type = QEvent::MouseButtonDblClick;
            break;
        case WM_RBUTTONDOWN:
            button = Qt::RightButton;
            type = QEvent::MouseButtonPress;
            break;
        case WM_RBUTTONUP:
            button = Qt::RightButton;
            type = QEvent::MouseButtonRelease;
            break;
        case WM_RBUTTONDBLCLK:
            button = Qt::RightButton;
            type = QEvent::MouseButtonDblClick;
            break;
        case WM_MBUTTONDOWN:
            button = Qt::MiddleButton;
            type = QEvent::MouseButtonPress;
            break;
        case WM_MBUTTONUP:
            button = Qt::MiddleButton;
            type = QEvent::MouseButtonRelease;
            break;
        default: break;
        }
        Qt::MouseButtons buttons;
        if (wParam & MK_LBUTTON)
            buttons |= Qt::LeftButton;
        if (wParam & MK_RBUTTON)
            buttons |= Qt::RightButton;
        // The toolkit counts the button among those held during its press but not during its
        // release, so the set is adjusted whichever flags the message carried.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            buttons |= button;
        else if (type == QEvent::MouseButtonRelease)
            buttons &= ~Qt::MouseButtons(button);
        Qt::KeyboardModifiers mods;
        if (wParam & MK_SHIFT)
            mods |= Qt::ShiftModifier;
        if (wParam & MK_CONTROL)
            mods |= Qt::ControlModifier;
        event = std::make_unique<QMouseEvent>(type, local, global, button, buttons, mods);
    }
    // While the control's own popup (a dropped-down list) is open, the keyboard is the popup's.
    if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST && receiver->isWidgetType())
        receiver = KeyboardTarget(static_cast<QWidget*>(receiver));
    ++g_replaying;
    // The widget gets the press first and then the double click, the order in which the toolkit
    // delivered them.
    if (rec && rec->pressBefore && rec->receiver)
        QCoreApplication::sendEvent(receiver, std::unique_ptr<QEvent>(std::move(rec->pressBefore)).get());
    QCoreApplication::sendEvent(receiver, event.get());
    --g_replaying;
}

// Follows the popup's parents up to the widget: only a popup that belongs to it takes the keys,
// and within the popup its focus widget comes first. Without such a popup the widget itself is
// returned, null included.
QWidget* KeyboardTarget(QWidget* widget)
{
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup || !widget)
        return widget;
    for (const QObject* o = popup->parent(); o; o = o->parent())
        if (o == widget)
            return popup->focusWidget() ? popup->focusWidget() : popup;
    return widget;
}

void SetCursorPosFromEvent(QPoint global) { g_cursor = global; }

// Has to run before BeginInputMessage, while the record is still among the waiting ones. The wheel
// is left alone, since its lParam is not in client coordinates.
void RetargetCapturedMouse(MSG& msg)
{
    const HWND capture = CaptureRef();
    if (!capture || msg.hwnd == capture || msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST ||
        msg.message == WM_MOUSEWHEEL || !Data(capture))
        return;
    // The window holding the capture when the message is taken gets it, as on the platform.
    POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    ::MapWindowPoints(msg.hwnd, capture, &pt, 1);
    for (auto& rec : g_records)
        if (rec.msg.hwnd == msg.hwnd && rec.msg.message == msg.message && rec.msg.wParam == msg.wParam &&
            rec.msg.lParam == msg.lParam) {
            // The record is changed together with the message, or BeginInputMessage would no
            // longer find it and the queued key state and absorbed mark would be lost.
            rec.msg.hwnd = capture;
            rec.msg.lParam = MAKELPARAM(pt.x, pt.y);
            // The recorded event is aimed at the old widget in its coordinates. Without it,
            // ReplayInput builds one for the capturing window from the new lParam.
            rec.event.reset();
            rec.pressBefore.reset();
            break;
        }
    msg.hwnd = capture;
    msg.lParam = MAKELPARAM(pt.x, pt.y);
}

// Forgets the input still waiting for the window. Messages already being processed keep their
// records until EndInputMessage removes them.
void WindowDestroyed(HWND hwnd)
{
    for (auto it = g_records.begin(); it != g_records.end();)
        it = it->msg.hwnd == hwnd ? g_records.erase(it) : it + 1;
    if (g_focus == hwnd)
        g_focus = nullptr;
}

} // namespace ui::detail

using namespace ui::detail;

// Answers as of the message being processed, or from the live state when there is none. If Shift
// was down when a click was queued and is released before the click is handled, this still reports
// it down while GetAsyncKeyState reports it up.
SHORT GetKeyState(int virtualKey)
{
    const auto index = static_cast<size_t>(virtualKey & 0xFF);
    if (!g_current.empty())
        return g_current.back().keys[index];
    return g_liveKeys[index];
}

SHORT GetAsyncKeyState(int virtualKey) { return g_liveKeys[static_cast<size_t>(virtualKey & 0xFF)]; }

// Gives the position of the latest mouse or wheel event, or the one set through
// SetCursorPosFromEvent; the system is not asked.
BOOL GetCursorPos(POINT* pt)
{
    if (!pt)
        return FALSE;
    *pt = POINT{g_cursor.x(), g_cursor.y()};
    return TRUE;
}
