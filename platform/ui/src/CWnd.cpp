/*
 * Ties window handles to C++ objects and carries window messages through them. CWndDispatch looks
 * up the object for a handle, records the message on a per-thread stack and calls WindowProc,
 * which tries the message maps and falls back to ControlDefProc. Commands and notifications are
 * offered to the attached child they came from before the parent's own map. One mutex guards two
 * handle maps: permanent entries made by Attach, and temporary wrappers that FromHandle makes on
 * demand; WM_NCDESTROY ends both kinds. Many of the remaining methods just forward to the window
 * functions with m_hWnd.
 */
#include "LayerCore.h"

#include "ui/CWinApp.h"
#include "ui/Controls.h"
#include "win/Clock.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

using namespace ui::detail;

const CRuntimeClass CObject::classCObject = {"CObject", nullptr};
const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
const CRuntimeClass CCmdTarget::classCCmdTarget = {"CCmdTarget", &CObject::classCObject};
const CRuntimeClass* CCmdTarget::GetRuntimeClass() const { return &classCCmdTarget; }
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // Starts at the class itself, so a class counts as derived from itself. Descriptors are
    // compared by address, not by name.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return TRUE;
    return FALSE;
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The entry with a null function ends the table, and the null base pointer in the map ends the
    // chain of maps.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches from the most derived map towards the base, each table in order. The first matching
// handler that returns true wins; one that returns false lets the search go on, so a later entry
// or a base class can still take the message.
BOOL CCmdTarget::DispatchFromMap(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const bool withCode = message == WM_COMMAND || message == WM_NOTIFY || message == WM_REFLECT_BASE + WM_COMMAND ||
        message == WM_REFLECT_BASE + WM_NOTIFY;
    // Reflected messages are matched by code but not by id, since they are handled by the very
    // control they came from.
    const bool withId = message == WM_COMMAND || message == WM_NOTIFY;
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage != message)
                continue;
            if (withCode && e->nCode != code)
                continue;
            // An entry covers an inclusive id range: one with 100 and 109 accepts 105 but not 110.
            // A single id has both ends equal.
            if (withId && (id < e->nID || id > e->nLastID))
                continue;
            // Handlers write to a local, so the caller's result changes only when the message was
            // handled. The caller may pass null if it needs no result.
            LRESULT r = 0;
            if (e->pfn(this, wParam, lParam, &r)) {
                if (result)
                    *result = r;
                return TRUE;
            }
        }
        if (!map->pfnGetBaseMap)
            break;
    }
    return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return DispatchFromMap(WM_COMMAND, static_cast<UINT>(code), id, wParam, lParam, result);
}

namespace {

// Guards both handle maps. It is not recursive, so code holding it must not call FromHandle,
// Attach or Detach.
std::mutex g_mapMutex;
std::unordered_map<HWND, CWnd*>& Permanent()
{
    // Allocated once and never freed, so that window objects destroyed at process exit still find
    // a live map. The temporary map below follows the same rule.
    static auto* map = new std::unordered_map<HWND, CWnd*>();
    return *map;
}
std::unordered_map<HWND, std::unique_ptr<CWnd>>& Temporary()
{
    static auto* map = new std::unordered_map<HWND, std::unique_ptr<CWnd>>();
    return *map;
}

// A temporary wrapper is of the control class its window belongs to, so that the usual cast of
// GetDlgItem's result to that class names an object of that class.
template <class T> std::unique_ptr<CWnd> MakeWrapper() { return std::make_unique<T>(); }

std::unique_ptr<CWnd> WrapperFor(HWND hwnd)
{
    // Class names are compared exactly, case included. A window of a class not in this table gets
    // a plain CWnd, so casting its wrapper to a control class would be wrong.
    static const struct {
        const char* className;
        std::unique_ptr<CWnd> (*make)();
    } kWrappers[] = {
        {WC_BUTTON, MakeWrapper<CButton>},
        {WC_STATIC, MakeWrapper<CStatic>},
        {WC_EDIT, MakeWrapper<CEdit>},
        {WC_COMBOBOX, MakeWrapper<CComboBox>},
        {WC_LISTBOX, MakeWrapper<CListBox>},
        {WC_LISTVIEW, MakeWrapper<CListCtrl>},
        {WC_HEADER, MakeWrapper<CHeaderCtrl>},
        {TRACKBAR_CLASS, MakeWrapper<CSliderCtrl>},
        {UPDOWN_CLASS, MakeWrapper<CSpinButtonCtrl>},
        {PROGRESS_CLASS, MakeWrapper<CProgressCtrl>},
        {WC_SCROLLBAR, MakeWrapper<CScrollBar>},
        {WC_TABCONTROL, MakeWrapper<CTabCtrl>},
        {TOOLTIPS_CLASS, MakeWrapper<CToolTipCtrl>},
    };
    char name[64] = {};
    ::GetClassName(hwnd, name, sizeof(name));
    for (const auto& w : kWrappers)
        if (std::strcmp(name, w.className) == 0)
            return w.make();
    return std::make_unique<CWnd>();
}

// The object whose window is being created on this thread, waiting for WM_NCCREATE to give it a
// handle.
thread_local CWnd* t_pendingAttach = nullptr;
// Messages now being handled on this thread, innermost last. A handler that sends another message
// adds a level, and Default and GetCurrentMessage read the top one.
thread_local std::vector<MSG> t_messages;

} // namespace

namespace ui::detail {
void SetPendingAttach(CWnd* wnd) { t_pendingAttach = wnd; }
} // namespace ui::detail

LRESULT CWndDispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    // Attaching at WM_NCCREATE lets the object receive the creation messages itself. Emptying the
    // slot at the same moment keeps a window created from inside those handlers from claiming the
    // same object.
    if (!wnd && msg == WM_NCCREATE && t_pendingAttach) {
        wnd = std::exchange(t_pendingAttach, nullptr);
        wnd->Attach(hwnd);
    }
    // A queued paint request paints through the toolkit, which sends WM_PAINT with its painter.
    if (msg == WM_PAINT && PaintFromQueue(hwnd))
        return 0;
    // Input that arrives here is bracketed as in PumpOne, so input sent directly gets the same
    // treatment. The absorbed path has to close its bracket before returning.
    const bool input = IsInputMessage(msg);
    if (input)
        BeginInputMessage(MSG{hwnd, msg, wParam, lParam, 0, {0, 0}});
    if (input && AbsorbedInput(MSG{hwnd, msg, wParam, lParam, 0, {0, 0}})) {
        EndInputMessage(MSG{hwnd, msg, wParam, lParam, 0, {0, 0}});
        return 0;
    }
    LRESULT result;
    if (wnd) {
        POINT pt{};
        ::GetCursorPos(&pt);
        // The entry must stay until WindowProc returns, since handlers that call Default replay
        // the message from it.
        t_messages.push_back(MSG{hwnd, msg, wParam, lParam, ::GetTickCount(), pt});
        result = wnd->WindowProc(msg, wParam, lParam);
        t_messages.pop_back();
        // The object is detached before PostNcDestroy, whose override may delete it. For that
        // reason wnd must not be used after this block.
        if (msg == WM_NCDESTROY) {
            HWND h = wnd->m_hWnd;
            wnd->Detach();
            if (h || hwnd)
                wnd->PostNcDestroy();
        }
    } else {
        result = ControlDefProc(hwnd, msg, wParam, lParam);
    }
    if (input)
        EndInputMessage(MSG{hwnd, msg, wParam, lParam, 0, {0, 0}});
    if (msg == WM_NCDESTROY) {
        // Declared before the lock, so it is destroyed after the lock is released and the
        // wrapper's destructor runs outside the mutex.
        std::unique_ptr<CWnd> temp;
        std::lock_guard lock(g_mapMutex);
        auto it = Temporary().find(hwnd);
        if (it != Temporary().end()) {
            temp = std::move(it->second);
            Temporary().erase(it);
            temp->m_hWnd = nullptr;
        }
    }
    return result;
}

LRESULT ui::detail::LayerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return CWndDispatch(hwnd, msg, wParam, lParam);
}

CWnd::CWnd() = default;

// A temporary object is not entered in the permanent map, and its destructor leaves the window
// alone.
CWnd::CWnd(HWND hwnd) : m_hWnd(hwnd), m_temporary(true) { }

CWnd::~CWnd()
{
    if (m_temporary || !m_hWnd)
        return;
    // The object goes before its window: the window goes with it, as the platform's frames do.
    HWND h = m_hWnd;
    // Detached first, so that messages sent during the destruction no longer reach an object whose
    // derived parts are already gone. They go to ControlDefProc instead, which means a derived
    // class's handlers do not see this destruction.
    Detach();
    ::DestroyWindow(h);
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    std::lock_guard lock(g_mapMutex);
    auto it = Permanent().find(hwnd);
    return it == Permanent().end() ? nullptr : it->second;
}

// Returns the attached object if there is one, otherwise a wrapper owned by the temporary map. The
// caller must not delete that wrapper, nor keep it past the window's WM_NCDESTROY. A null or dead
// handle gives null.
CWnd* CWnd::FromHandle(HWND hwnd)
{
    if (!hwnd || !::IsWindow(hwnd))
        return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hwnd))
        return wnd;
    {
        std::lock_guard lock(g_mapMutex);
        auto it = Temporary().find(hwnd);
        if (it != Temporary().end())
            return it->second.get();
    }
    // The class name is asked for outside the map's lock.
    std::unique_ptr<CWnd> made = WrapperFor(hwnd);
    made->m_hWnd = hwnd;
    made->m_temporary = true;
    std::lock_guard lock(g_mapMutex);
    auto& slot = Temporary()[hwnd];
    // Another thread may have filled the slot while the lock was released. Its wrapper is then
    // kept, so callers agree on one object, and the new one is discarded without touching the
    // window.
    if (!slot)
        slot = std::move(made);
    return slot.get();
}

// Keeps the pairing one to one: it refuses a null handle, an object that already has a window, and
// a handle that already has an object.
BOOL CWnd::Attach(HWND hwnd)
{
    if (!hwnd || m_hWnd)
        return FALSE;
    std::lock_guard lock(g_mapMutex);
    if (Permanent().count(hwnd))
        return FALSE;
    Permanent()[hwnd] = this;
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = std::exchange(m_hWnd, nullptr);
    if (h) {
        std::lock_guard lock(g_mapMutex);
        auto it = Permanent().find(h);
        // Only the object's own entry is removed. A temporary wrapper for the same handle
        // therefore cannot unregister the permanent object.
        if (it != Permanent().end() && it->second == this)
            Permanent().erase(it);
    }
    return h;
}

// Adds the map entry that CWndDispatch looks up, which is enough for later messages to reach this
// object. PreSubclassWindow runs after that, so an override can already use m_hWnd.
BOOL CWnd::SubclassWindow(HWND hwnd)
{
    if (!::IsWindow(hwnd) || FromHandlePermanent(hwnd))
        return FALSE;
    if (!Attach(hwnd))
        return FALSE;
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    HWND item = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() { return Detach(); }

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void*)
{
    // WS_CHILD is added whatever style the caller passes, so top-level windows have to go through
    // CreateEx.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param)
{
    // Edges become a position and a size: left 10 and right 110 give x 10 and width 100.
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, id, param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, UINT_PTR idOrMenu, LPVOID param)
{
    EnsureClasses();
    ui::AttachThreadToEventLoop();
    CREATESTRUCT cs{param,
                    nullptr,
                    reinterpret_cast<void*>(idOrMenu),
                    parent,
                    height,
                    width,
                    y,
                    x,
                    static_cast<LONG>(style),
                    windowName,
                    className ? className : AFX_WND_CLASS,
                    exStyle};
    // An override may edit the structure, and the edited values are what the window is created
    // with. Returning false stops before anything has been created.
    if (!PreCreateWindow(cs))
        return FALSE;
    SetPendingAttach(this);
    HWND hwnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                 cs.cx, cs.cy, cs.hwndParent, cs.hMenu, nullptr, cs.lpCreateParams);
    // Emptied even after a failure, or the next window created on this thread could be attached to
    // this object.
    SetPendingAttach(nullptr);
    if (!hwnd)
        return FALSE;
    // Covers a window whose creation did not pass WM_NCCREATE through CWndDispatch and so left the
    // object unattached.
    if (m_hWnd != hwnd)
        Attach(hwnd);
    // Uses the style and id passed in, not the copies PreCreateWindow may have edited. An id of
    // zero is not written.
    if ((style & WS_CHILD) && idOrMenu)
        ::SetWindowLongPtr(hwnd, GWLP_ID, static_cast<LONG_PTR>(idOrMenu));
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }
void CWnd::PreSubclassWindow() { }
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
void CWnd::PostNcDestroy() { }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // The default runs only when no handler took the message. A handler that also wants it must
    // call Default itself.
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlDefProc(m_hWnd, message, wParam, lParam);
}

namespace {

bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

} // namespace

UINT CWnd::CtlColorTypeOfCurrentMessage()
{
    const MSG* msg = GetCurrentMessage();
    // The offset from WM_CTLCOLORMSGBOX is the control type: with the standard values,
    // WM_CTLCOLORSTATIC gives 0x138 - 0x132 = 6. Zero also comes back when the current message is
    // not a colour request.
    return msg && IsCtlColor(msg->message) ? msg->message - WM_CTLCOLORMSGBOX : 0;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Commands and notifications leave through their own virtual methods, and the general map
    // search below is not tried for them. A false return sends them to the default procedure.
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *result = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        LRESULT r = 0;
        if (OnNotify(wParam, lParam, &r)) {
            *result = r;
            return TRUE;
        }
        return FALSE;
    }
    if (IsCtlColor(message)) {
        // The colour messages share one map entry kind, WM_CTLCOLOR. Without a map handler the
        // virtual OnCtlColor answers, and the message counts as handled even if the brush is null.
        if (DispatchFromMap(WM_CTLCOLOR, 0, 0, wParam, lParam, result))
            return TRUE;
        *result = reinterpret_cast<LRESULT>(OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                                                       CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),
                                                       message - WM_CTLCOLORMSGBOX));
        return TRUE;
    }
    if (DispatchFromMap(message, 0, 0, wParam, lParam, result))
        return TRUE;
    // The parent's map has had its turn by now; only then is the attached control asked to draw
    // itself.
    if (message == WM_DRAWITEM) {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (CWnd* child = dis ? FromHandlePermanent(dis->hwndItem) : nullptr)
            if (child->OnChildNotify(message, wParam, lParam, result))
                return TRUE;
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A zero lParam means the command came from no control, such as a menu, so there is no child
    // to ask first.
    const auto hwndCtl = reinterpret_cast<HWND>(lParam);
    if (hwndCtl)
        if (CWnd* child = FromHandlePermanent(hwndCtl);
            child && child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr))
            return TRUE;
    // The low word is the id and the high word the code: 0x00010064 means id 100 with code 1.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), wParam, lParam, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (!nm)
        return FALSE;
    // A window notifying itself skips the child step and goes straight to its own map.
    if (CWnd* child = FromHandlePermanent(nm->hwndFrom); child && child != this)
        if (child->OnChildNotify(WM_NOTIFY, wParam, lParam, result))
            return TRUE;
    return DispatchFromMap(WM_NOTIFY, nm->code, static_cast<UINT>(nm->idFrom), wParam, lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return ReflectChildNotify(message, wParam, lParam, result);
}

// Looks for the message in the control's own map, moved up by WM_REFLECT_BASE so that it cannot be
// mistaken for the same message sent by one of the control's children. For colour requests, lParam
// is replaced by the control type.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    LRESULT r = 0;
    BOOL handled = FALSE;
    if (message == WM_COMMAND)
        handled = DispatchFromMap(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0, wParam, lParam, &r);
    else if (message == WM_NOTIFY)
        handled =
            DispatchFromMap(WM_REFLECT_BASE + WM_NOTIFY, reinterpret_cast<NMHDR*>(lParam)->code, 0, wParam, lParam, &r);
    else if (IsCtlColor(message))
        handled = DispatchFromMap(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, wParam,
                                  static_cast<LPARAM>(message - WM_CTLCOLORMSGBOX), &r);
    else
        handled = DispatchFromMap(WM_REFLECT_BASE + message, 0, 0, wParam, lParam, &r);
    if (handled && result)
        *result = r;
    return handled;
}

LRESULT CWnd::Default()
{
    if (t_messages.empty())
        return 0;
    // Replays the parameters as they arrived, so changes a handler made to its own arguments have
    // no effect. A copy is taken because nested messages can reallocate the stack.
    const MSG msg = t_messages.back();
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

// The pointer refers into the stack, so it must not be kept across a call that may send another
// message.
const MSG* CWnd::GetCurrentMessage() { return t_messages.empty() ? nullptr : &t_messages.back(); }

BOOL CWnd::WalkPreTranslateTree(HWND hwndStop, MSG* msg)
{
    // Goes from the target window up through its parents, asking only windows with attached
    // objects. The stop window itself is still asked; with a null stop the walk goes to the top.
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* wnd = FromHandlePermanent(h))
            if (wnd->PreTranslateMessage(msg))
                return TRUE;
        if (h == hwndStop)
            break;
    }
    return FALSE;
}

INT_PTR CWnd::OnToolHitTest(CPoint, TOOLINFO*) const { return -1; }

BOOL CWnd::EnableToolTips(BOOL enable)
{
    WindowData* d = Data(m_hWnd);
    if (!d)
        return FALSE;
    // The earlier setting is returned so that a caller can put it back. A window without data
    // gives FALSE, the same as one that had tips disabled.
    const BOOL previous = d->toolTipsEnabled;
    d->toolTipsEnabled = enable != FALSE;
    return previous;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}
void CWnd::SetWindowText(LPCSTR text) { ::SetWindowText(m_hWnd, text); }
int CWnd::GetWindowText(LPSTR buffer, int size) const { return ::GetWindowText(m_hWnd, buffer, size); }

void CWnd::GetWindowText(CString& text) const
{
    const int n = ::GetWindowTextLength(m_hWnd);
    // One extra byte holds the terminator, and the string is then cut to what was really copied: a
    // text of 5 characters needs a buffer of 6 and ends up with size 5.
    std::string buffer(static_cast<size_t>(n) + 1, '\0');
    const int got = ::GetWindowText(m_hWnd, buffer.data(), n + 1);
    buffer.resize(static_cast<size_t>(std::max(0, got)));
    text = CString(std::move(buffer));
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint)
{
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

// These wrap special ordering handles rather than real windows, for use as the first argument of
// SetWindowPos. Being temporary, they have nothing to destroy at exit.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT pt) const { ::ClientToScreen(m_hWnd, pt); }

// The two corners are converted as separate points, which relies on left and top, and right and
// bottom, lying next to each other in RECT.
void CWnd::ClientToScreen(LPRECT rect) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&rect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&rect->right));
}

void CWnd::ScreenToClient(LPPOINT pt) const { ::ScreenToClient(m_hWnd, pt); }

void CWnd::ScreenToClient(LPRECT rect) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&rect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&rect->right));
}

void CWnd::MapWindowPoints(CWnd* to, LPRECT rect) const
{
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<POINT*>(rect), 2);
}

void CWnd::MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const
{
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, points, count);
}

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT rect, void* rgn, UINT flags)
{
    return ::RedrawWindow(m_hWnd, rect, static_cast<HRGN>(rgn), flags);
}

void CWnd::SetRedraw(BOOL redraw)
{
    OnOwner(m_hWnd, [&] {
        if (QWidget* w = WidgetOf(m_hWnd)) {
            // Paint requests are dropped while updates are off, so turning them back on asks for a
            // repaint of the whole widget.
            w->setUpdatesEnabled(redraw != FALSE);
            if (redraw)
                w->update();
        }
    });
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapseMs, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
// The previous holder is returned, or null if there was none. As with the other lookups here, it
// may be a temporary wrapper.
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWLP_ID, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

CWnd* CWnd::SetParent(CWnd* newParent)
{
    return FromHandle(::SetParent(m_hWnd, newParent ? newParent->m_hWnd : nullptr));
}

CWnd* CWnd::GetTopLevelParent() const
{
    HWND h = m_hWnd;
    // Climbs only while the window has WS_CHILD, so a window without that style is its own
    // top-level parent. An owner above it is not followed.
    while (h && (::GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD))
        h = ::GetParent(h);
    return FromHandle(h);
}

CWnd* CWnd::GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }

CWnd* CWnd::GetNextDlgTabItem(CWnd* ctl, BOOL previous) const
{
    WindowData* d = Data(m_hWnd);
    if (!d || d->children.empty())
        return nullptr;
    std::vector<HWND> stops;
    // Only direct children that are visible, enabled and marked as tab stops take part, in the
    // order of the children list. Controls nested deeper are not searched.
    for (HWND h : d->children)
        if ((StyleOf(h) & WS_TABSTOP) && (StyleOf(h) & WS_VISIBLE) && !(StyleOf(h) & WS_DISABLED))
            stops.push_back(h);
    if (stops.empty())
        return nullptr;
    auto it = std::find(stops.begin(), stops.end(), ctl ? ctl->m_hWnd : nullptr);
    // A null control, or one that is not a stop, starts from the end that fits the direction.
    if (it == stops.end())
        return FromHandle(previous ? stops.back() : stops.front());
    const auto n = static_cast<long>(stops.size());
    // Going back adds n - 1 instead of subtracting 1, so the remainder is never negative. With 3
    // stops, back from index 0 gives (0 + 2) % 3 = 2, the last one.
    const long i = ((it - stops.begin()) + (previous ? n - 1 : 1)) % n;
    return FromHandle(stops[static_cast<size_t>(i)]);
}

BOOL CWnd::IsChild(const CWnd* wnd) const { return wnd ? ::IsChild(m_hWnd, wnd->m_hWnd) : FALSE; }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    const DWORD old = GetStyle();
    // Bits are removed before others are added, so a bit named in both ends up set. FALSE means
    // the style already had this value, and nothing is applied.
    const DWORD style = (old & ~remove) | add;
    if (style == old)
        return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(style));
    OnOwner(m_hWnd, [&] {
        if (WindowData* d = Data(m_hWnd))
            ApplyStyleChange(*d, old, style);
    });
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT)
{
    const DWORD old = GetExStyle();
    const DWORD style = (old & ~remove) | add;
    if (style == old)
        return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(style));
    return TRUE;
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))); }
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    CRect mine;
    GetWindowRect(&mine);
    CRect area(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    CWnd* owner = alternateOwner ? alternateOwner : GetParent();
    // A child is placed in client coordinates, where the parent's area starts at zero; other
    // windows use screen coordinates. With an owner at left 100 and 400 wide, a top-level window
    // 200 wide goes to 100 + (400 - 200) / 2 = 200.
    const bool child = (GetStyle() & WS_CHILD) != 0;
    if (owner) {
        if (child)
            owner->GetClientRect(&area);
        else
            owner->GetWindowRect(&area);
    }
    const int x = area.left + (area.Width() - mine.Width()) / 2;
    const int y = area.top + (area.Height() - mine.Height()) / 2;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::BringWindowToTop() { ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }
int CWnd::SetWindowRgn(HRGN rgn, BOOL redraw) { return ::SetWindowRgn(m_hWnd, rgn, redraw); }

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type)
{
    CWinApp* app = AfxGetApp();
    // A null caption falls back to the application name, then to an empty string; an empty caption
    // is kept as given.
    const char* title = caption ? caption : (app && app->m_pszAppName ? app->m_pszAppName : "");
    return ::MessageBox(m_hWnd, text, title, type);
}

void CWnd::SetDlgItemText(int id, LPCSTR text) { ::SetWindowText(::GetDlgItem(m_hWnd, id), text); }

int CWnd::GetDlgItemText(int id, CString& text) const
{
    // A missing control empties the text, so the caller does not go on with an old value, and the
    // length returned is 0.
    if (CWnd* item = GetDlgItem(id))
        item->GetWindowText(text);
    else
        text.Empty();
    return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned)
{
    CString s;
    s.Format(isSigned ? "%d" : "%u", value);
    SetDlgItemText(id, s);
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const
{
    CString s;
    GetDlgItemText(id, s);
    s.Trim();
    char* end = nullptr;
    const long long v =
        isSigned ? std::strtoll(s.c_str(), &end, 10) : static_cast<long long>(std::strtoull(s.c_str(), &end, 10));
    // The whole trimmed text must be a number: "12" gives 12, while "12a" and an empty text give
    // 0. Since 0 is also a valid entry, the translated flag is what tells the two apart.
    const bool ok = !s.IsEmpty() && end && *end == '\0';
    if (translated)
        *translated = ok ? TRUE : FALSE;
    return ok ? static_cast<UINT>(v) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check) { SendDlgItemMessage(id, BM_SETCHECK, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return static_cast<UINT>(SendDlgItemMessage(id, BM_GETCHECK)); }

void CWnd::CheckRadioButton(int firstId, int lastId, int checkId)
{
    // Both ends are included and the ids must be consecutive. A checkId outside the range leaves
    // every button in it unchecked.
    for (int id = firstId; id <= lastId; ++id)
        SendDlgItemMessage(id, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const
{
    HWND item = ::GetDlgItem(m_hWnd, id);
    // A missing control answers 0, which IsDlgButtonChecked reports as unchecked.
    return item ? ::SendMessage(item, message, wParam, lParam) : 0;
}

BOOL CWnd::SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw)
{
    if (bar == SB_CTL)
        return static_cast<BOOL>(SendMessage(SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    WindowData* d = Data(m_hWnd);
    // The window's own bars are stored at index 0 for horizontal and 1 for vertical; other values
    // are refused.
    if (!d || bar < 0 || bar > 1 || !info)
        return FALSE;
    SCROLLINFO& s = d->bars[bar];
    if (info->fMask & SIF_RANGE) {
        s.nMin = info->nMin;
        s.nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE)
        s.nPage = info->nPage;
    if (info->fMask & SIF_POS)
        s.nPos = info->nPos;
    // The last position still shows a full page: range 0 to 99 with page 10 gives 99 - 9 = 90. A
    // page of 0 or 1 leaves the maximum at 99.
    const int maxPos = s.nMax - std::max(0, static_cast<int>(s.nPage) - 1);
    // Runs whatever the mask selects, so shrinking the range or enlarging the page can move the
    // position. The inner max keeps the bounds in order when the page exceeds the range, and the
    // position is then nMin.
    s.nPos = std::clamp(s.nPos, s.nMin, std::max(s.nMin, maxPos));
    return TRUE;
}

BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask) const
{
    if (bar == SB_CTL) {
        info->fMask = mask;
        return static_cast<BOOL>(SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    }
    WindowData* d = Data(m_hWnd);
    if (!d || bar < 0 || bar > 1 || !info)
        return FALSE;
    const SCROLLINFO& s = d->bars[bar];
    // For the window's own bars the mask argument selects the fields, not the fMask in the
    // structure. Fields not selected keep what the caller put there.
    if (mask & SIF_RANGE) {
        info->nMin = s.nMin;
        info->nMax = s.nMax;
    }
    if (mask & SIF_PAGE)
        info->nPage = s.nPage;
    if (mask & SIF_POS)
        info->nPos = s.nPos;
    if (mask & SIF_TRACKPOS)
        info->nTrackPos = s.nTrackPos;
    return TRUE;
}

int CWnd::SetScrollPos(int bar, int pos, BOOL redraw)
{
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    // Read before the new position is stored, because the old one is the return value.
    const int old = GetScrollPos(bar);
    info.nPos = pos;
    SetScrollInfo(bar, &info, redraw);
    return old;
}

int CWnd::GetScrollPos(int bar) const
{
    // Starts from zero, so a window without scroll data reports position 0. GetScrollRange gives 0
    // and 0 in the same way.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, &info, SIF_POS);
    return info.nPos;
}

void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw)
{
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    SetScrollInfo(bar, &info, redraw);
}

void CWnd::GetScrollRange(int bar, LPINT minPos, LPINT maxPos) const
{
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, &info, SIF_RANGE);
    *minPos = info.nMin;
    *maxPos = info.nMax;
}

BOOL CWnd::SetMenu(CMenu*) { return FALSE; }

// The base handlers ignore their arguments and let Default replay the current message. Calling one
// outside message handling therefore does nothing and yields 0 where there is a result.
void CWnd::OnPaint() { Default(); }
int CWnd::OnCreate(CREATESTRUCT*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnSizing(UINT, RECT*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }

HICON CWnd::SetIcon(HICON icon, BOOL big)
{
    return reinterpret_cast<HICON>(
        ::SendMessage(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const
{
    return reinterpret_cast<HICON>(::SendMessage(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
}
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }

HBRUSH CWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // The control's own colours first (reflected), then the default ones.
    if (wnd && wnd != this) {
        // The control's answer counts only if it handled the request and returned a brush. A null
        // brush falls through to the default colours below.
        LRESULT r = 0;
        if (CWnd* child = FromHandlePermanent(wnd->m_hWnd); child &&
            child->OnChildNotify(WM_CTLCOLORMSGBOX + ctlColor, reinterpret_cast<WPARAM>(dc ? dc->m_hDC : nullptr),
                                 reinterpret_cast<LPARAM>(wnd->m_hWnd), &r) &&
            r)
            return reinterpret_cast<HBRUSH>(r);
    }
    return reinterpret_cast<HBRUSH>(DefWindowProc(WM_CTLCOLORMSGBOX + ctlColor,
                                                  reinterpret_cast<WPARAM>(dc ? dc->m_hDC : nullptr),
                                                  reinterpret_cast<LPARAM>(wnd ? wnd->m_hWnd : nullptr)));
}

void CWnd::OnDrawItem(int, DRAWITEMSTRUCT* dis)
{
    LRESULT r = 0;
    // The attached control may draw itself; if it declines, or nothing is attached to the item's
    // window, the default handling follows.
    if (CWnd* child = dis ? FromHandlePermanent(dis->hwndItem) : nullptr)
        if (child->OnChildNotify(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(dis), &r))
            return;
    Default();
}

void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    // Names the CCmdTarget map as its base, so a search that started in a derived window class
    // passes through here and ends there.
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }
