// Private core of the user-interface layer: the widget of each window handle, the window classes and
// the registry of control classes (each control's unit in controls/ registers its own), the default
// window procedure, painting, input and the GDI handles behind HDC (their objects in gdi/).
#pragma once

#include "ui/Afx.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPaintEvent;
class QEvent;

namespace ui::detail {

// What the core and the dialog keyboard tell apart; a control the core need not know is Other.
enum class Kind {
    Window,
    Dialog,
    Button,
    Static,
    Edit,
    ComboBox,
    ListBox,
    ListView,
    Header,
    Slider,
    Spin,
    Progress,
    ScrollBar,
    Tab,
    ToolTip,
    Other
};

struct WindowData;

// One kind of control, registered by its window class name from the control's own unit, which keeps
// its widget, its state and its message handling together. Only `create` is required.
struct ControlClass {
    const char* className;
    Kind kind;
    // Makes the widget of a new window of the class.
    QWidget* (*create)(WindowData& data, const CREATESTRUCT& cs, QWidget* parentWidget);
    // The class's own messages; false when it does not handle the message.
    bool (*message)(WindowData& data, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) = nullptr;
    // The window text changed (WM_SETTEXT); without it the control is repainted.
    void (*textChanged)(WindowData& data, const QString& text) = nullptr;
    // Style bits changed, after the core applied visibility and enabling.
    void (*styleChanged)(WindowData& data, DWORD oldStyle, DWORD newStyle) = nullptr;
    // Settles what depends on the control's siblings once it has its place (a spin's buddy).
    void (*afterCreate)(WindowData& data) = nullptr;
    // The height the control takes for a requested one (a combo box is one line high).
    int (*height)(const WindowData& data, int requested) = nullptr;
    // Notification codes sent to the parent when the control gains and loses the focus (0: none).
    UINT focusInCode = 0;
    UINT focusOutCode = 0;
};

// Registers a control class for the process's life; made as a static object in the control's unit,
// so that it is known before the first window is made.
struct ControlRegistration {
    explicit ControlRegistration(const ControlClass& control);
};
// The registered control class of a window class name (without regard to case), or null.
const ControlClass* FindControlClass(const char* className);
// Every registered control class, in registration order.
std::vector<const ControlClass*> ControlClasses();

struct ToolRecord {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    std::string text;
    bool callback = false;
    UINT flags = 0;
};

struct WindowData {
    HWND hwnd = nullptr;
    Kind kind = Kind::Window;
    QPointer<QWidget> widget;
    HWND parent = nullptr;
    std::vector<HWND> children; // creation order
    std::string text;
    HFONT font = nullptr;
    UINT defId = 1;
    bool paintQueued = false; // a WM_PAINT for this window waits in the queue
    // Where the layer last placed a top-level window; a change from elsewhere is the user's frame drag.
    QRect placed;
    // Mouse tracking (TrackMouseEvent) and pointer state
    DWORD trackFlags = 0;
    DWORD hoverTime = 0;
    bool mouseInside = false;
    POINT lastPoint{};
    // Scroll bars: SB_HORZ, SB_VERT of the window, SB_CTL of a scroll-bar control
    SCROLLINFO bars[3]{};
    // Buttons and statics
    int check = 0;
    bool pushed = false;
    HBITMAP image = nullptr;
    HICON icons[2]{}; // ICON_SMALL, ICON_BIG
    // Tooltip controls, and EnableToolTips on any window
    bool tipActive = true;
    std::vector<ToolRecord> tools;
    std::string shownTip;
    bool toolTipsEnabled = false;
    // Spin controls
    int spinLow = 0;
    int spinHigh = 100;
    int spinPos = 0;
    HWND buddy = nullptr;
    // List views: image lists by LVSIL_*
    HIMAGELIST images[3]{};
    HWND header = nullptr;
    HFONT ownedFont = nullptr; // the dialog font a template made
    const ControlClass* control = nullptr; // null for custom windows and dialogs
    std::shared_ptr<void> extra; // per-kind state of the widget side
};

WindowData* Data(HWND hwnd);
QWidget* WidgetOf(HWND hwnd);
// The window of a widget or of the nearest ancestor that has one.
HWND HwndOf(const QObject* object);
void SetWidget(WindowData& data, QWidget* widget);
bool OnOwnerThread(HWND hwnd);
DWORD StyleOf(HWND hwnd);
void EnsureClasses();
// The layer's system menus (SystemMenu.cpp): a destroyed window's menu goes, and Alt+Space shows
// the menu of the window's top-level window.
void ForgetSystemMenu(HWND hwnd);
bool SystemMenuKey(HWND hwnd);

LRESULT LayerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ControlDefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The control class's parts, through its registration (each does nothing for a window without one).
QWidget* CreateControlWidget(WindowData& data, const CREATESTRUCT& cs, QWidget* parentWidget);
bool ControlMessage(WindowData& data, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
void AfterCreate(WindowData& data);
int ControlHeight(const WindowData& data, int requested);
void ApplyStyleChange(WindowData& data, DWORD oldStyle, DWORD newStyle);
void UpdateWidgetText(WindowData& data);

// Notifications to the parent, sent as the platform sends them.
void NotifyCommand(HWND hwnd, UINT code);
LRESULT NotifyParent(HWND hwnd, NMHDR& header);

// Painting: a widget's paint event goes through the window procedure as WM_PAINT; the painter is
// opened only when a handler or the default painting asks for it.
void DispatchPaint(QWidget* widget, QPaintEvent* event, const std::function<void()>& nativePaint);
HDC BeginPaintDC(HWND hwnd, RECT* paintRect);
void EndPaintDC(HWND hwnd, HDC hdc);
bool DefaultPaint(HWND hwnd);
// Marks the window for painting: the toolkit repaints it from its loop, and a WM_PAINT in the queue
// lets a thread that waits with dispatch paint it too.
void RequestPaint(HWND hwnd, const QRect* rect);
// A WM_PAINT taken from the queue: paints what is pending now; false when it was a sent paint.
bool PaintFromQueue(HWND hwnd);
// The colours a control paints with: asks its parent with WM_CTLCOLORxxx.
struct CtlColors {
    bool brushSet = false;
    QColor background;
    QColor text;
    bool transparent = false;
};
CtlColors QueryCtlColors(HWND hwnd, UINT ctlColorMessage, QPainter* painter);
QColor SysColor(int index);
// The application-wide dialog colours (CWinApp::SetDialogBkColor); false when none are set.
bool AppDialogColors(HDC hdc, UINT ctlColor, HBRUSH& brush);

// Input: toolkit events become queued messages; what no handler takes is given back.
void InstallInputFilter();
void ReplayInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Tells the input layer which queued message is being processed (for GetKeyState).
void BeginInputMessage(const MSG& msg);
void EndInputMessage(const MSG& msg);
// The queued message being processed is a press that a double click absorbed: nothing handles it.
bool AbsorbedInput(const MSG& msg);
bool IsInputMessage(UINT msg);
// The toolkit's key of a virtual-key code (0 when it has none).
int QtKeyFromVk(int vk);
void SetCursorPosFromEvent(QPoint global);
// Where the keyboard of a widget goes: the popup it has open (a dropped-down list), else itself.
QWidget* KeyboardTarget(QWidget* widget);
// Gives a mouse message to the window holding the capture at the time it is taken from the queue.
void RetargetCapturedMouse(MSG& msg);
void WindowDestroyed(HWND hwnd);
// A top-level window's geometry changed from outside the layer (a frame drag or a move by the window
// manager): WM_GETMINMAXINFO's tracking sizes and WM_SIZING's rectangle are applied, then WM_MOVE and
// WM_SIZE follow as for a placement by the program.
void FrameChanged(HWND hwnd);
// The toolkit activated `next` (null: none of ours) among the top-level windows: the one told
// active before gets WM_ACTIVATE with WA_INACTIVE, `next` gets it with `how`; nothing when the
// active window stays.
void TellActivation(HWND next, WORD how);

// GDI handles
HDC CreatePainterDC(QPainter* painter, HWND hwnd);
void ReleasePainterDC(HDC hdc);
void SetDcOrigin(HDC hdc, QPoint origin);
QColor ToQColor(COLORREF color);
COLORREF ToColorRef(const QColor& color);
QFont FontOf(HFONT font);
QFont LogFontToQFont(const LOGFONT& lf);
HFONT DefaultGuiFont();
QImage* BitmapImage(HBITMAP bitmap);
HBITMAP CreateBitmapFromImage(const QImage& image);
bool BrushColor(HBRUSH brush, QColor& color);
QRegion RegionOf(HRGN rgn);
QPainter* PainterOf(HDC hdc);
COLORREF DcTextColor(HDC hdc);
COLORREF DcBkColor(HDC hdc);
int DcBkMode(HDC hdc);
QString MapFaceName(const char* face);
QImage DrawBitmapArt(const BitmapTemplate& entry);
QImage DrawIconArt(const IconTemplate& entry);
// The picture of a loaded icon; null for a null icon.
const QImage* IconImage(HICON icon);
QString FromUtf8(const char* s);
QString FromUtf8(const std::string& s);

// Dialog units of the dialog font (MS Shell Dlg 8 at 96 dpi).
int DluToPxX(int dlu);
int DluToPxY(int dlu);

// Runs fn on the window's owner thread (directly on it); false when the window is gone.
template <class Fn> bool OnOwner(HWND hwnd, Fn&& fn)
{
    if (OnOwnerThread(hwnd)) {
        fn();
        return true;
    }
    return win::RunOnWindowThread(hwnd, std::function<void()>(std::forward<Fn>(fn)));
}

} // namespace ui::detail
