// The window and message core: window handles, per-thread message queues, posted and sent
// messages, timers and message-aware waits. No toolkit: a window here is a handle with an owner
// thread and a window procedure; the user-interface layer attaches its widgets to these handles.
#pragma once

#include "win/WinTypes.h"

#include <functional>

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    void* hIcon;
    void* hCursor;
    void* hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    void* hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// Messages of the core
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// MsgWaitForMultipleObjects wake masks
constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY;
constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD MWMO_WAITALL = 0x0001;
constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;

// Parent of message-only windows.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));

constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// Window classes and windows
WINAPI_EXPORT WORD RegisterClass(const WNDCLASS* wc);
WINAPI_EXPORT BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
WINAPI_EXPORT BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* wc);
// Creates a window owned by the calling thread; WM_NCCREATE and WM_CREATE are sent before it returns
// (a WM_NCCREATE result of FALSE or a WM_CREATE result of -1 destroys it and returns nullptr).
WINAPI_EXPORT HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                  int width, int height, HWND parent, void* menu, HINSTANCE instance, LPVOID param);
// Carried out on the owner thread when called from another one.
WINAPI_EXPORT BOOL DestroyWindow(HWND hwnd);
WINAPI_EXPORT BOOL IsWindow(HWND hwnd);
WINAPI_EXPORT DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
WINAPI_EXPORT HWND GetParent(HWND hwnd);
WINAPI_EXPORT LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
WINAPI_EXPORT LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
WINAPI_EXPORT LONG GetWindowLong(HWND hwnd, int index);
WINAPI_EXPORT LONG SetWindowLong(HWND hwnd, int index, LONG value);
WINAPI_EXPORT int GetClassName(HWND hwnd, LPSTR buffer, int size);
WINAPI_EXPORT int GetDlgCtrlID(HWND hwnd);
WINAPI_EXPORT BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data);
WINAPI_EXPORT HANDLE GetProp(HWND hwnd, LPCSTR name);
WINAPI_EXPORT HANDLE RemoveProp(HWND hwnd, LPCSTR name);
WINAPI_EXPORT LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
WINAPI_EXPORT LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Posting and sending
WINAPI_EXPORT BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
WINAPI_EXPORT BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
WINAPI_EXPORT void PostQuitMessage(int exitCode);
// Within the owner thread the procedure is called directly; from another thread the message is
// queued to the owner and the caller blocks until it has been handled, serving meanwhile the
// messages that other threads send to its own windows.
WINAPI_EXPORT LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
WINAPI_EXPORT LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                                         DWORD_PTR* result);
WINAPI_EXPORT BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
WINAPI_EXPORT BOOL InSendMessage();

// Receiving
WINAPI_EXPORT BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
WINAPI_EXPORT BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
WINAPI_EXPORT LRESULT DispatchMessage(const MSG* msg);
WINAPI_EXPORT BOOL TranslateMessage(const MSG* msg);
WINAPI_EXPORT BOOL WaitMessage();
WINAPI_EXPORT DWORD GetQueueStatus(UINT flags);
WINAPI_EXPORT DWORD GetMessageTime();

// Waits on kernel objects that also return (WAIT_OBJECT_0 + count) when the queue holds input of
// the wake mask. Messages sent by other threads are served while waiting.
WINAPI_EXPORT DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms,
                                              DWORD wakeMask);
WINAPI_EXPORT DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD ms, DWORD wakeMask,
                                                DWORD flags);

// Timers. Due times come from the installed clock; a due timer yields one WM_TIMER when the queue
// has no posted message left, earliest due first.
WINAPI_EXPORT UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
WINAPI_EXPORT BOOL KillTimer(HWND hwnd, UINT_PTR id);

namespace win {

// Called (on the posting thread, outside every lock) whenever the queue of `threadId` receives
// a posted or sent message or a timer changes: the user-interface layer wakes its event loop here.
using QueueWakeHook = std::function<void()>;
WINAPI_EXPORT void SetQueueWakeHook(QueueWakeHook hook); // for the calling thread's queue
// Milliseconds until the calling thread's next timer is due (0 when one is due, INFINITE when none).
WINAPI_EXPORT DWORD NextTimerDelay();
// Runs `fn` on the thread that owns `hwnd` and waits for it (directly when that is the caller).
// Returns false when the window or its thread is gone.
WINAPI_EXPORT bool RunOnWindowThread(HWND hwnd, const std::function<void()>& fn);
// Changes the parent that GetParent reports and that takes the window with it when destroyed
// (null: none); returns the previous one. The user-interface layer's SetParent moves the window itself.
WINAPI_EXPORT HWND SetParentRecord(HWND hwnd, HWND parent);

} // namespace win
