// Windows of the framework: the command target with its per-class message map, and CWnd over a
// window handle of the message core. The widget behind a handle is kept by the layer, not here.
#pragma once

#include "ui/AfxTypes.h"

// Declares the window classes and the macros that connect messages to member functions. Each class
// with a message map has a static table of entries, linked to the table of its base. A message
// enters a window through WindowProc, is looked up from the most derived table towards the base,
// and reaches a handler through a small function that unpacks WPARAM and LPARAM. What no handler
// takes goes to DefWindowProc. A second chain of static records, one per class, answers questions
// about an object's class at run time.
class CWnd;
class CDC;
class CFont;
class CMenu;
class CScrollBar;
class CCmdTarget;
using LPINT = int*;

// One static record per class. A class is identified by the address of its record, and
// m_pBaseClass links the record to that of the base, so the records form a chain that
// IsDerivedFrom can follow.
struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

// Pastes the name together: RUNTIME_CLASS(CWnd) becomes &CWnd::classCWnd. The class must therefore
// declare a record of exactly that name, by DECLARE_DYNAMIC or by hand.
#define RUNTIME_CLASS(cls) (&cls::class##cls)
// Leaves the access at public, so members written after it need their own specifier if they should
// not be public. It ends in a semicolon already.
#define DECLARE_DYNAMIC(cls)               \
public:                                    \
    static const CRuntimeClass class##cls; \
    const CRuntimeClass* GetRuntimeClass() const override;
// Belongs in one source file, since it defines the static record. For CDialog with base CWnd it
// yields the name "CDialog" and the address of CWnd's record. That address is a constant, so the
// chain does not depend on the order in which source files are initialized.
#define IMPLEMENT_DYNAMIC(cls, base)                                   \
    const CRuntimeClass cls::class##cls = {#cls, RUNTIME_CLASS(base)}; \
    const CRuntimeClass* cls::GetRuntimeClass() const { return RUNTIME_CLASS(cls); }

class CObject {
public:
    // The root is declared by hand: DECLARE_DYNAMIC marks GetRuntimeClass as override, and here
    // there is nothing to override.
    static const CRuntimeClass classCObject;
    // Virtual, so that deleting through a base pointer runs the destructor of the real class.
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    // GetRuntimeClass is virtual, so the test uses the object's real class. A CDialog seen through
    // a CWnd pointer is a kind of CDialog and also of CWnd; a plain CWnd is not a kind of CDialog.
    BOOL IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
};

// One message-map entry. Plain window messages match on nMessage; WM_COMMAND and WM_NOTIFY entries also
// on the notification code and the control id range; reflected entries (WM_REFLECT_BASE + message) on
// the code only.
using AFX_PMSGFN = bool (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, LRESULT* result);
struct AFX_MSGMAP_ENTRY {
    // Zero in the last entry of a table, which marks its end.
    UINT nMessage;
    UINT nCode;
    // First id of an inclusive range that ends at nLastID. Entries for a single control store the
    // same id in both fields.
    UINT nID;
    UINT nLastID;
    // Returns true when the message counts as handled, and may store the message's result through
    // its last parameter. It is null in the end entry.
    AFX_PMSGFN pfn;
};
// Joins one class's entries with the way to its base's map.
struct AFX_MSGMAP {
    // A function instead of a pointer to the map, because the base's map is a static inside that
    // function and is built when it is first called. This also works when the base lives in
    // another source file.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define afx_msg
// Leaves the access at protected, so put it last in a class or follow it with a specifier. The
// static function names one class's own map, while the virtual one gives the map of the object's
// real class.
#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function body and the entry table and leaves both open, so it must be closed by
// END_MESSAGE_MAP with nothing but entry macros between them. ThisClass names the class for the
// casts in the entries, and TheBaseClass is used by the closing macro. The entry macros bring
// their own trailing commas.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds the all-zero end entry, closes the table and returns the map. The base is linked through
// its static GetThisMessageMap; the virtual GetMessageMap would lead back to the most derived map,
// and the chain would never reach the base.
#define END_MESSAGE_MAP()                                                                     \
    {                                                                                         \
        0, 0, 0, 0, nullptr                                                                   \
    }                                                                                         \
    }                                                                                         \
    ;                                                                                         \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries}; \
    return &messageMap;                                                                       \
    }

// Wraps an entry's code in a lambda without captures, since only such a lambda converts to the
// plain function pointer of the table. The code can therefore use just its four parameters:
// target, WPARAM, LPARAM and result. The macro is variadic so that commas in the code do not split
// it.
#define AFX_HANDLER(...)                                                                        \
    []([[maybe_unused]] CCmdTarget* t_, [[maybe_unused]] WPARAM w_, [[maybe_unused]] LPARAM l_, \
       [[maybe_unused]] LRESULT* r_) -> bool { __VA_ARGS__ }
// An unchecked downcast. It is right because a table is consulted for objects of its own class or
// of classes derived from it.
#define AFX_THIS static_cast<ThisClass*>(t_)
// Reads the coordinates as signed 16-bit values, so a point left of or above the origin stays
// negative, as happens while the mouse is captured. LOWORD would turn -5 into 65531.
#define AFX_PT CPoint(GET_X_LPARAM(l_), GET_Y_LPARAM(l_))

// Gives the handler both raw parameters and stores its return value as the message's result. The
// message counts as handled whatever the handler returns.
#define ON_MESSAGE(msg, fn)                                                 \
    {                                                                       \
        msg, 0, 0, 0, AFX_HANDLER(*r_ = AFX_THIS->fn(w_, l_); return true;) \
    }                                                                       \
    ,
// Matches notification code 0, the code of menu commands. BN_CLICKED is 0 as well, so a plain
// button click fits this entry too.
#define ON_COMMAND(id, fn)                                                   \
    {                                                                        \
        WM_COMMAND, 0, (id), (id), AFX_HANDLER(AFX_THIS->fn(); return true;) \
    }                                                                        \
    ,
// Both ends of the range are included. One handler serves all the ids, so it is given the actual
// id, from the low word of WPARAM.
#define ON_COMMAND_RANGE(id, idLast, fn)                                                   \
    {                                                                                      \
        WM_COMMAND, 0, (id), (idLast), AFX_HANDLER(AFX_THIS->fn(LOWORD(w_)); return true;) \
    }                                                                                      \
    ,
// For notifications a control sends by WM_COMMAND. The handler gets no arguments, since the entry
// already fixes both the code and the control.
#define ON_CONTROL(code, id, fn)                                                  \
    {                                                                             \
        WM_COMMAND, (code), (id), (id), AFX_HANDLER(AFX_THIS->fn(); return true;) \
    }                                                                             \
    ,
// As ON_CONTROL for a run of ids. With WPARAM 0x03000065 the handler receives 0x65, which is 101;
// the high word holds the notification code.
#define ON_CONTROL_RANGE(code, id, idLast, fn)                                                  \
    {                                                                                           \
        WM_COMMAND, (code), (id), (idLast), AFX_HANDLER(AFX_THIS->fn(LOWORD(w_)); return true;) \
    }                                                                                           \
    ,
// This and the following short forms fix the notification code of ON_CONTROL, so their handlers
// take no arguments either.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
// The handler receives the notification header and the result pointer. It answers by writing
// through that pointer; its own return value is ignored and the message counts as handled. Cast
// the header to the larger structure that belongs to the code.
#define ON_NOTIFY(code, id, fn)                                                                                  \
    {                                                                                                            \
        WM_NOTIFY, (code), (id), (id), AFX_HANDLER(AFX_THIS->fn(reinterpret_cast<NMHDR*>(l_), r_); return true;) \
    }                                                                                                            \
    ,
// Passes the sender's id first, taken from the header's idFrom, so one handler can tell the
// controls of the range apart.
#define ON_NOTIFY_RANGE(code, id, idLast, fn)                                                 \
    {                                                                                         \
        WM_NOTIFY, (code), (id), (idLast),                                                    \
            AFX_HANDLER(AFX_THIS->fn(static_cast<UINT>(reinterpret_cast<NMHDR*>(l_)->idFrom), \
                                     reinterpret_cast<NMHDR*>(l_), r_);                       \
                        return true;)                                                         \
    }                                                                                         \
    ,
// Here the handler decides: it returns TRUE when it took the notification, and FALSE reports it as
// not handled.
#define ON_NOTIFY_EX_RANGE(code, id, idLast, fn)                                                     \
    {                                                                                                \
        WM_NOTIFY, (code), (id), (idLast),                                                           \
            AFX_HANDLER(return AFX_THIS->fn(static_cast<UINT>(reinterpret_cast<NMHDR*>(l_)->idFrom), \
                                            reinterpret_cast<NMHDR*>(l_), r_) != FALSE;)             \
    }                                                                                                \
    ,
// Goes into the map of the control itself, for a notification the parent has sent back to it. The
// ids are 0 because the receiving control is the sender. The message is always reported as
// handled; use the EX form to let it go on.
#define ON_NOTIFY_REFLECT(code, fn)                                                   \
    {                                                                                 \
        WM_REFLECT_BASE + WM_NOTIFY, (code), 0, 0,                                    \
            AFX_HANDLER(AFX_THIS->fn(reinterpret_cast<NMHDR*>(l_), r_); return true;) \
    }                                                                                 \
    ,
// Returning FALSE reports the notification as not handled, so a control can look at it without
// claiming it.
#define ON_NOTIFY_REFLECT_EX(code, fn)                                                   \
    {                                                                                    \
        WM_REFLECT_BASE + WM_NOTIFY, (code), 0, 0,                                       \
            AFX_HANDLER(return AFX_THIS->fn(reinterpret_cast<NMHDR*>(l_), r_) != FALSE;) \
    }                                                                                    \
    ,
// The WM_COMMAND counterpart of ON_NOTIFY_REFLECT: a control handles its own notification code,
// and the handler takes no arguments.
#define ON_CONTROL_REFLECT(code, fn)                                                          \
    {                                                                                         \
        WM_REFLECT_BASE + WM_COMMAND, (code), 0, 0, AFX_HANDLER(AFX_THIS->fn(); return true;) \
    }                                                                                         \
    ,
// As ON_CONTROL_REFLECT, but the handler's BOOL decides whether the message counts as handled.
#define ON_CONTROL_REFLECT_EX(code, fn)                                                          \
    {                                                                                            \
        WM_REFLECT_BASE + WM_COMMAND, (code), 0, 0, AFX_HANDLER(return AFX_THIS->fn() != FALSE;) \
    }                                                                                            \
    ,
// Lets a control choose its own colours. A null brush from CtlColor means not handled, which
// leaves the choice to others. Here LPARAM carries the control type as a number, unlike in
// ON_WM_CTLCOLOR, where it is the control's handle.
#define ON_WM_CTLCOLOR_REFLECT()                                                                                    \
    {                                                                                                               \
        WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0,                                                                     \
            AFX_HANDLER(*r_ = reinterpret_cast<LRESULT>(                                                            \
                            AFX_THIS->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(w_)), static_cast<UINT>(l_))); \
                        return *r_ != 0;)                                                                           \
    }                                                                                                               \
    ,
// The ON_WM_ macros take no function name: the handler must be named and shaped exactly as the
// macro calls it. If the class declares none, the name finds the one inherited from CWnd. Code and
// ids are 0, since plain messages match on the number alone.
#define ON_WM_PAINT()                                                     \
    {                                                                     \
        WM_PAINT, 0, 0, 0, AFX_HANDLER(AFX_THIS->OnPaint(); return true;) \
    }                                                                     \
    ,
// The handler's return value becomes the result: 0 lets the creation go on, -1 makes it fail.
#define ON_WM_CREATE()                                                                                               \
    {                                                                                                                \
        WM_CREATE, 0, 0, 0, AFX_HANDLER(*r_ = AFX_THIS->OnCreate(reinterpret_cast<CREATESTRUCT*>(l_)); return true;) \
    }                                                                                                                \
    ,
#define ON_WM_DESTROY()                                                       \
    {                                                                         \
        WM_DESTROY, 0, 0, 0, AFX_HANDLER(AFX_THIS->OnDestroy(); return true;) \
    }                                                                         \
    ,
// The message counts as handled once OnClose returns, so an override that calls neither the base
// handler nor DestroyWindow keeps the window open.
#define ON_WM_CLOSE()                                                     \
    {                                                                     \
        WM_CLOSE, 0, 0, 0, AFX_HANDLER(AFX_THIS->OnClose(); return true;) \
    }                                                                     \
    ,
// Passes the id given to SetTimer, by which a handler tells several timers apart.
#define ON_WM_TIMER()                                                                              \
    {                                                                                              \
        WM_TIMER, 0, 0, 0, AFX_HANDLER(AFX_THIS->OnTimer(static_cast<UINT_PTR>(w_)); return true;) \
    }                                                                                              \
    ,
// Sizes are unsigned words, unlike the position in ON_WM_MOVE. LPARAM 0x01E00280 gives a width of
// 640 and a height of 480.
#define ON_WM_SIZE()                                                                                                 \
    {                                                                                                                \
        WM_SIZE, 0, 0, 0, AFX_HANDLER(AFX_THIS->OnSize(static_cast<UINT>(w_), LOWORD(l_), HIWORD(l_)); return true;) \
    }                                                                                                                \
    ,
// Positions are signed, since a window may lie left of or above the origin. LPARAM 0x0014FFF6
// gives x = -10, y = 20.
#define ON_WM_MOVE()                                                                                      \
    {                                                                                                     \
        WM_MOVE, 0, 0, 0, AFX_HANDLER(AFX_THIS->OnMove(GET_X_LPARAM(l_), GET_Y_LPARAM(l_)); return true;) \
    }                                                                                                     \
    ,
#define ON_WM_SHOWWINDOW()                                                                                  \
    {                                                                                                       \
        WM_SHOWWINDOW, 0, 0, 0,                                                                             \
            AFX_HANDLER(AFX_THIS->OnShowWindow(static_cast<BOOL>(w_), static_cast<UINT>(l_)); return true;) \
    }                                                                                                       \
    ,
// Splits WPARAM: the low word is the activation state, the high word is nonzero for a minimized
// window.
#define ON_WM_ACTIVATE()                                                                               \
    {                                                                                                  \
        WM_ACTIVATE, 0, 0, 0,                                                                          \
            AFX_HANDLER(AFX_THIS->OnActivate(LOWORD(w_), CWnd::FromHandle(reinterpret_cast<HWND>(l_)), \
                                             static_cast<BOOL>(HIWORD(w_)));                           \
                        return true;)                                                                  \
    }                                                                                                  \
    ,
// The handler's answer is the result: nonzero says the background has been erased, zero leaves it
// to be done when painting.
#define ON_WM_ERASEBKGND()                                                                                      \
    {                                                                                                           \
        WM_ERASEBKGND, 0, 0, 0,                                                                                 \
            AFX_HANDLER(*r_ = AFX_THIS->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w_))); return true;) \
    }                                                                                                           \
    ,
// Both parameters are taken, by the device context and the control, so the kind of control has to
// come from the message in progress. The entry therefore works only during the handling of such a
// message. A null brush also counts as handled here, in contrast to the reflected form.
#define ON_WM_CTLCOLOR()                                                                                              \
    {                                                                                                                 \
        WM_CTLCOLOR, 0, 0, 0,                                                                                         \
            AFX_HANDLER(*r_ = reinterpret_cast<LRESULT>(AFX_THIS->OnCtlColor(                                         \
                            CDC::FromHandle(reinterpret_cast<HDC>(w_)), CWnd::FromHandle(reinterpret_cast<HWND>(l_)), \
                            CWnd::CtlColorTypeOfCurrentMessage()));                                                   \
                        return true;)                                                                                 \
    }                                                                                                                 \
    ,
// WPARAM is the id of the control to draw, or 0 when the request comes from a menu.
#define ON_WM_DRAWITEM()                                                                                   \
    {                                                                                                      \
        WM_DRAWITEM, 0, 0, 0,                                                                              \
            AFX_HANDLER(AFX_THIS->OnDrawItem(static_cast<int>(w_), reinterpret_cast<DRAWITEMSTRUCT*>(l_)); \
                        return true;)                                                                      \
    }                                                                                                      \
    ,
// Shared form of the mouse entries whose handlers take the key and button flags and a point. It
// stores no result, so a handler that must return one, such as OnMouseWheel, needs an entry of its
// own.
#define AFX_MOUSE_ENTRY(msg, fn)                                                             \
    {                                                                                        \
        msg, 0, 0, 0, AFX_HANDLER(AFX_THIS->fn(static_cast<UINT>(w_), AFX_PT); return true;) \
    }                                                                                        \
    ,
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEHOVER() AFX_MOUSE_ENTRY(WM_MOUSEHOVER, OnMouseHover)
// Not built with AFX_MOUSE_ENTRY, as the message carries neither flags nor a position.
#define ON_WM_MOUSELEAVE()                                                          \
    {                                                                               \
        WM_MOUSELEAVE, 0, 0, 0, AFX_HANDLER(AFX_THIS->OnMouseLeave(); return true;) \
    }                                                                               \
    ,
// The low word of WPARAM is the item, the high word its flags. A closing menu arrives as 0xFFFF in
// the flags with a null menu, so test for that before using the item.
#define ON_WM_MENUSELECT()                                                                                         \
    {                                                                                                              \
        WM_MENUSELECT, 0, 0, 0,                                                                                    \
            AFX_HANDLER(AFX_THIS->OnMenuSelect(LOWORD(w_), HIWORD(w_), reinterpret_cast<HMENU>(l_)); return true;) \
    }                                                                                                              \
    ,
// The handler returns nothing and changes the rectangle in place. TRUE is stored after the call to
// say that the message was processed.
#define ON_WM_SIZING()                                                                                      \
    {                                                                                                       \
        WM_SIZING, 0, 0, 0,                                                                                 \
            AFX_HANDLER(AFX_THIS->OnSizing(static_cast<UINT>(w_), reinterpret_cast<RECT*>(l_)); *r_ = TRUE; \
                        return true;)                                                                       \
    }                                                                                                       \
    ,
// The handler answers by changing the structure behind LPARAM; no result is stored.
#define ON_WM_GETMINMAXINFO()                                                                       \
    {                                                                                               \
        WM_GETMINMAXINFO, 0, 0, 0,                                                                  \
            AFX_HANDLER(AFX_THIS->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(l_)); return true;) \
    }                                                                                               \
    ,
// The high word of WPARAM is a signed distance: 0xFF88 is -120, one notch towards the user. The
// low word holds the key flags. Unlike with the other mouse entries, the point is in screen
// coordinates.
#define ON_WM_MOUSEWHEEL()                                                                                          \
    {                                                                                                               \
        WM_MOUSEWHEEL, 0, 0, 0,                                                                                     \
            AFX_HANDLER(*r_ = AFX_THIS->OnMouseWheel(LOWORD(w_), GET_WHEEL_DELTA_WPARAM(w_), AFX_PT); return true;) \
    }                                                                                                               \
    ,
// The first argument is a virtual-key code. LPARAM 0x001C0001 splits into a repeat count of 1 and
// flags 0x1C.
#define ON_WM_KEYDOWN()                                                                                   \
    {                                                                                                     \
        WM_KEYDOWN, 0, 0, 0,                                                                              \
            AFX_HANDLER(AFX_THIS->OnKeyDown(static_cast<UINT>(w_), LOWORD(l_), HIWORD(l_)); return true;) \
    }                                                                                                     \
    ,
#define ON_WM_KEYUP()                                                                                                  \
    {                                                                                                                  \
        WM_KEYUP, 0, 0, 0, AFX_HANDLER(AFX_THIS->OnKeyUp(static_cast<UINT>(w_), LOWORD(l_), HIWORD(l_)); return true;) \
    }                                                                                                                  \
    ,
// The position travels in 16 bits and is read as signed, then passed as UINT: 0xFFFB becomes -5
// and arrives as 4294967291, which a cast to int turns back into -5. Positions beyond the 16-bit
// range do not fit; GetScrollInfo reports them in full. The reinterpret_cast compiles even where
// CScrollBar is known only by name.
#define ON_WM_HSCROLL()                                                                                           \
    {                                                                                                             \
        WM_HSCROLL, 0, 0, 0,                                                                                      \
            AFX_HANDLER(                                                                                          \
                AFX_THIS->OnHScroll(LOWORD(w_), static_cast<short>(HIWORD(w_)),                                   \
                                    reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(l_)))); \
                return true;)                                                                                     \
    }                                                                                                             \
    ,
// Unpacks its parameters exactly as ON_WM_HSCROLL does, including the signed 16-bit position.
#define ON_WM_VSCROLL()                                                                                           \
    {                                                                                                             \
        WM_VSCROLL, 0, 0, 0,                                                                                      \
            AFX_HANDLER(                                                                                          \
                AFX_THIS->OnVScroll(LOWORD(w_), static_cast<short>(HIWORD(w_)),                                   \
                                    reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(l_)))); \
                return true;)                                                                                     \
    }                                                                                                             \
    ,
// LPARAM holds the hit-test code in the low word and the mouse message in the high word. A nonzero
// result says the cursor has been set and stops further processing, so return TRUE after setting
// one.
#define ON_WM_SETCURSOR()                                                                                     \
    {                                                                                                         \
        WM_SETCURSOR, 0, 0, 0,                                                                                \
            AFX_HANDLER(*r_ = AFX_THIS->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(w_)), LOWORD(l_), \
                                                    HIWORD(l_));                                              \
                        return true;)                                                                         \
    }                                                                                                         \
    ,
// The point is in screen coordinates. A menu asked for by the keyboard arrives as LPARAM -1, which
// gives the point (-1, -1); choose a place for the menu in that case.
#define ON_WM_CONTEXTMENU()                                                                                          \
    {                                                                                                                \
        WM_CONTEXTMENU, 0, 0, 0,                                                                                     \
            AFX_HANDLER(AFX_THIS->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(w_)), AFX_PT); return true;) \
    }                                                                                                                \
    ,
// The argument is the window that lost the focus, and it may be null.
#define ON_WM_SETFOCUS()                                                                                  \
    {                                                                                                     \
        WM_SETFOCUS, 0, 0, 0,                                                                             \
            AFX_HANDLER(AFX_THIS->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(w_))); return true;) \
    }                                                                                                     \
    ,
// The argument is the window that gains the focus, and it may be null.
#define ON_WM_KILLFOCUS()                                                                                  \
    {                                                                                                      \
        WM_KILLFOCUS, 0, 0, 0,                                                                             \
            AFX_HANDLER(AFX_THIS->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(w_))); return true;) \
    }                                                                                                      \
    ,

// Base of whatever can receive messages through a map. It declares its record and its map
// functions by hand, since its own base CObject has no message map for DECLARE_MESSAGE_MAP to
// override.
class CCmdTarget : public CObject {
public:
    static const CRuntimeClass classCCmdTarget;
    const CRuntimeClass* GetRuntimeClass() const override;
    // Looks the message up in this class's map and its bases'; true when a handler took it.
    BOOL DispatchFromMap(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Virtual, so a class can route commands to further targets; CDialog overrides it.
    virtual BOOL OnCmdMsg(UINT id, int code, WPARAM wParam, LPARAM lParam, LRESULT* result);

protected:
    // Ends the chain of base maps that starts at the most derived class.
    static const AFX_MSGMAP* GetThisMessageMap();
    // Gives the map of the object's real class, so a derived class's entries are found before
    // those of its bases.
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    // Explicit, so that a bare handle does not silently become a window object.
    explicit CWnd(HWND hwnd); // a temporary wrapper, see FromHandle
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Null while no window is attached, so test it before calling members that need a window.
    HWND m_hWnd = nullptr;
    // Z-order places for SetWindowPos.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // The object attached to a handle; for a handle without one, a wrapper that lives as long as
    // the window does.
    static CWnd* FromHandle(HWND hwnd);
    // Unlike FromHandle it makes no wrapper, and gives null for a handle without an attached
    // object. Use it to find out whether a window has an object of its own.
    static CWnd* FromHandlePermanent(HWND hwnd);
    // Reads a member, so the object itself must exist; a null result means it has no window.
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The big or the small icon of the window (WM_SETICON); returns the one it had. A top-level
    // window shows the big one, else the small one, as its window icon.
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const;
    // Lets a CWnd object be passed as a handle. A CWnd pointer does not convert; dereference it or
    // read m_hWnd.
    operator HWND() const { return m_hWnd; }
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Takes over a window that already exists, so its messages pass through this object's
    // WindowProc. The handle must not already have an object attached. UnsubclassWindow is the way
    // back.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        void* context = nullptr);
    // Handle form, for a parent without an object. The idOrMenu argument is the control id for a
    // child window and a menu handle for a top-level one.
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, UINT_PTR idOrMenu, LPVOID param = nullptr);
    // Takes the rectangle's corners, where the other form takes a position with a width and
    // height.
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, LPVOID param = nullptr);
    virtual BOOL DestroyWindow();
    // Called before the window exists. An override may change the structure, such as its style or
    // class, and returning FALSE cancels the creation.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PreSubclassWindow();
    // TRUE means the message was consumed and must not be dispatched any further.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Entry point for the window's messages: OnWndMsg gets the first chance, and DefWindowProc
    // handles what it leaves. An override that does not call the base cuts off the whole message
    // map.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Reports handled or not by its return value and the message's result through the pointer. The
    // two are separate because 0 is a valid result of a handled message.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Receives WM_COMMAND before the map entries for it are searched; TRUE means handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Called on a control for a message it sent to its parent, which gives the reflected entries
    // their turn.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The last call for a window that is going away. An object created with new may delete itself
    // here and must not be touched afterwards.
    virtual void PostNcDestroy();
    // Tooltips of this window (EnableToolTips): the tool under a client point, or -1.
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const;
    BOOL EnableToolTips(BOOL enable = TRUE);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Passes the message being handled on to the default procedure.
    LRESULT Default();
    static const MSG* GetCurrentMessage();
    // Supplies the control type that ON_WM_CTLCOLOR cannot find in the message's parameters.
    static UINT CtlColorTypeOfCurrentMessage();
    // Lets every window from `hwndStop`'s descendant `msg->hwnd` up to `hwndStop` pre-translate.
    static BOOL WalkPreTranslateTree(HWND hwndStop, MSG* msg);

    // Returns after the message has been handled, with its result, so pointers to locals may be
    // passed.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Returns before the message is handled, so anything a parameter points to must live until
    // then.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SetWindowText(LPCSTR text);
    // The size includes the terminating zero; longer text is cut. The CString form has no such
    // limit.
    int GetWindowText(LPSTR buffer, int size) const;
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    // The place in the Z-order is either a sibling window or the address of one of the wnd
    // constants above.
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT pt) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT pt) const;
    void ScreenToClient(LPRECT rect) const;
    // A null target stands for the screen.
    void MapWindowPoints(CWnd* to, LPRECT rect) const;
    void MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const;
    // Only marks the area as needing paint. The painting follows later by WM_PAINT; call
    // UpdateWindow to have it done at once.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void ValidateRect(LPCRECT rect);
    void UpdateWindow();
    // With the default arguments the whole window is marked, erased and painted before the call
    // returns.
    BOOL RedrawWindow(LPCRECT rect = nullptr, void* rgn = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // After turning drawing back on, invalidate the window so that the changes made meanwhile
    // show.
    void SetRedraw(BOOL redraw = TRUE);
    // Without a callback the timer arrives as WM_TIMER, and thus at OnTimer, with this id. It
    // repeats until KillTimer is called with the same id.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    CWnd* SetCapture();
    static CWnd* GetCapture();
    CWnd* SetFocus();
    static CWnd* GetFocus();
    static CWnd* GetActiveWindow();
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    CWnd* GetParent() const;
    // The previous parent (a temporary object for a window without one of ours), null for none.
    CWnd* SetParent(CWnd* newParent);
    // Keeps no separate owner: the parent is the owner.
    CWnd* GetOwner() const { return GetParent(); }
    CWnd* GetTopLevelParent() const;
    CWnd* GetWindow(UINT cmd) const;
    CWnd* GetNextDlgTabItem(CWnd* ctl, BOOL previous = FALSE) const;
    BOOL IsChild(const CWnd* wnd) const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    // Hand the context back with ReleaseDC once the drawing is done.
    CDC* GetDC();
    int ReleaseDC(CDC* dc);
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void BringWindowToTop();
    int SetWindowRgn(HRGN rgn, BOOL redraw);
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = 0);
    void SetDlgItemText(int id, LPCSTR text);
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    // Returns 0 both for the text "0" and for text that is no number; pass the translated pointer
    // to tell them apart. Negative numbers come back as UINT, so cast the result to int.
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    // Clears the other buttons from firstId to lastId, so the ids of a group must be consecutive.
    void CheckRadioButton(int firstId, int lastId, int checkId);
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL) const;
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int bar, LPINT minPos, LPINT maxPos) const;
    BOOL SetMenu(CMenu* menu);

    // Handlers the message map macros refer to; each passes the message to Default().
    afx_msg void OnPaint();
    // An override calls the base first and returns -1 if that did, since the window is not usable
    // then.
    afx_msg int OnCreate(CREATESTRUCT* cs);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    // A frame drag: `side` is a WMSZ_ edge, `rect` the proposed window rectangle, which the handler may change.
    afx_msg void OnSizing(UINT side, RECT* rect);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    // flags 0xFFFF with no menu: the menu closed.
    afx_msg void OnMenuSelect(UINT item, UINT flags, HMENU menu);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    // state: WA_ACTIVE, WA_CLICKACTIVE or WA_INACTIVE; other: the window losing or gaining the
    // activation, null when it is none of this program's.
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    // The brush is used after the handler has returned, so it must not belong to a local CBrush.
    // Keep it in a member of the window.
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDrawItem(int id, DRAWITEMSTRUCT* dis);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseHover(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    // The first argument is a virtual-key code, not the typed character.
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    // The position comes from a signed 16-bit value; cast it to int where the range can be
    // negative.
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    afx_msg void OnKillFocus(CWnd* newWnd);

protected:
    // Leaves the access at protected. The friend declaration after it is not affected by that.
    DECLARE_MESSAGE_MAP()
    friend LRESULT CWndDispatch(HWND, UINT, WPARAM, LPARAM);

private:
    bool m_temporary = false;
};

// Window classes of the layer (also the names GetClassName reports).
constexpr const char* AFX_WND_CLASS = "AfxWnd";
// The system's own class name for dialog boxes, so code that searches for dialogs by class name
// finds these too.
constexpr const char* AFX_DIALOG_CLASS = "#32770";
// These names equal the Windows control class names, so code that creates or compares controls by
// class name works unchanged.
constexpr const char* WC_BUTTON = "Button";
constexpr const char* WC_STATIC = "Static";
constexpr const char* WC_EDIT = "Edit";
constexpr const char* WC_COMBOBOX = "ComboBox";
constexpr const char* WC_LISTBOX = "ListBox";
constexpr const char* WC_LISTVIEW = "SysListView32";
constexpr const char* WC_HEADER = "SysHeader32";
constexpr const char* TRACKBAR_CLASS = "msctls_trackbar32";
constexpr const char* UPDOWN_CLASS = "msctls_updown32";
constexpr const char* PROGRESS_CLASS = "msctls_progress32";
constexpr const char* WC_SCROLLBAR = "ScrollBar";
constexpr const char* WC_TABCONTROL = "SysTabControl32";
constexpr const char* TOOLTIPS_CLASS = "tooltips_class32";

// The framework's registered-class helper: the generic window class of the layer.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);
