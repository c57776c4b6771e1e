/*
 * Builds dialog windows from templates, runs them modally or modelessly, and moves values between
 * controls and program variables. CreateFromTemplate makes the window and its children, then sends
 * WM_INITDIALOG, which reaches OnInitDialog and loads the controls. DoModal wraps that in a nested
 * loop that runs until EndDialog stores a result in m_nModalResult or the window is gone. OnOK
 * runs the exchange in the saving direction first, so a failed check keeps the dialog open. The
 * DDX_ and DDV_ functions share one CDataExchange, whose last prepared control is the one a failed
 * check returns focus to.
 */
#include "LayerCore.h"

#include "ui/CWinApp.h"
#include "ui/DialogService.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace ui::detail;

namespace ui::detail {
void SetPendingAttach(CWnd* wnd);
void RunNestedLoop(const std::function<bool()>& done, void** loopSlot);
void ExitNestedLoop(void* loop);
} // namespace ui::detail

namespace {

// Thrown by a failed validation to end the exchange; caught in UpdateData.
struct ExchangeFailed { };

// A message box showing cancels the mouse capture as a dialog box does. Only the interface thread
// holds a capture; a box asked for by a worker leaves it alone.
void ReleaseCaptureForMessageBox()
{
    // The application object may not exist yet when a box is asked for, hence the null test.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread() && ::GetCapture())
        ::ReleaseCapture();
}
// Initialising this constant is what registers the hook, at static initialisation; the comma
// expression then yields true.
const bool kMessageBoxHookSet = (ui::SetMessageBoxHook(&ReleaseCaptureForMessageBox), true);

} // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) { }

CDialog::~CDialog()
{
    // The window is detached before it is destroyed, because the derived parts of this object are
    // already gone and must not receive its closing messages.
    if (m_hWnd) {
        HWND h = Detach();
        ::DestroyWindow(h);
    }
}

BOOL CDialog::CreateFromTemplate(CWnd* parent, bool modal)
{
    // An unknown template or an object that already has a window is refused, so one object never
    // carries two windows.
    const ui::DialogTemplate* tmpl = ui::FindDialogTemplate(m_nIDTemplate);
    if (!tmpl || m_hWnd)
        return FALSE;
    EnsureClasses();
    ui::AttachThreadToEventLoop();
    // The window is created hidden whatever the template says; it is shown only after its children
    // exist and WM_INITDIALOG has been handled.
    DWORD style = tmpl->style & ~WS_VISIBLE;
    if (modal)
        style = (style & ~WS_CHILD) | WS_POPUP;
    HWND parentHwnd = parent ? parent->m_hWnd : nullptr;
    // A modal dialog without a usable parent takes the main window as owner, unless the dialog is
    // itself the main window.
    if (!parentHwnd && modal)
        if (CWnd* main = AfxGetMainWnd(); main && main != this)
            parentHwnd = main->m_hWnd;
    const int width = DluToPxX(tmpl->cx);
    const int height = DluToPxY(tmpl->cy);
    int x = DluToPxX(tmpl->x);
    int y = DluToPxY(tmpl->y);
    if (!(style & WS_CHILD)) {
        // Without a parent window the placement is relative to the whole screen.
        RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        if (parentHwnd)
            ::GetWindowRect(parentHwnd, &area);
        // Centred on the area: a parent from 100 to 500 and a dialog 200 wide give x = 100 + (400
        // - 200) / 2 = 200. Otherwise the template position is an offset from the area's corner.
        if (modal || (tmpl->style & DS_CENTER)) {
            x = area.left + (area.right - area.left - width) / 2;
            y = area.top + (area.bottom - area.top - height) / 2;
        } else {
            x += area.left;
            y += area.top;
        }
    }
    // The pending object is set for this one call and cleared before the child controls are
    // created, so it applies to the dialog window alone.
    SetPendingAttach(this);
    HWND hwnd = ::CreateWindowEx(tmpl->exStyle, AFX_DIALOG_CLASS, tmpl->caption ? tmpl->caption : "", style, x, y,
                                 width, height, parentHwnd, nullptr, nullptr, nullptr);
    SetPendingAttach(nullptr);
    if (!hwnd)
        return FALSE;
    // Attaches here only if creation has not already tied the object to this window.
    if (m_hWnd != hwnd)
        Attach(hwnd);

    CFont dialogFont;
    // CreatePointFont takes tenths of a point, so a template size of 9 becomes 90, and 80 stands
    // for 8 points when none is given.
    dialogFont.CreatePointFont(tmpl->pointSize ? tmpl->pointSize * 10 : 80,
                               tmpl->faceName ? tmpl->faceName : "MS Shell Dlg");
    // Detached so that the CFont going out of scope does not delete a font the controls still use;
    // the window data records it as owned.
    const HFONT font = static_cast<HFONT>(dialogFont.Detach());
    if (WindowData* d = Data(hwnd))
        d->ownedFont = font;
    ::SendMessage(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    HWND firstTab = nullptr;
    // Children are created in template order, which DDX_Radio later relies on when it walks
    // siblings. A control that cannot be created is skipped and the rest of the dialog is still
    // built.
    for (std::size_t i = 0; i < tmpl->itemCount; ++i) {
        const ui::DialogItemTemplate& item = tmpl->items[i];
        const DWORD itemStyle = item.style | WS_CHILD;
        HWND child =
            ::CreateWindowEx(item.exStyle, item.className, item.text ? item.text : "", itemStyle, DluToPxX(item.x),
                             DluToPxY(item.y), DluToPxX(item.cx), DluToPxY(item.cy), hwnd, nullptr, nullptr, nullptr);
        if (!child)
            continue;
        ::SetWindowLongPtr(child, GWLP_ID, item.id);
        ::SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Remembers the first control that can take the focus by tabbing; disabled ones are passed
        // over.
        if (!firstTab && (itemStyle & WS_TABSTOP) && !(itemStyle & WS_DISABLED))
            firstTab = child;
        // The button styled as default becomes the one Enter presses. If several are, the last one
        // in the template wins.
        if (item.className && strcasecmp(item.className, WC_BUTTON) == 0 &&
            (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            if (WindowData* d = Data(hwnd))
                d->defId = static_cast<UINT>(item.id);
    }
    // Sent once all children exist, so OnInitDialog can find them. A nonzero answer asks for the
    // default focus; zero means the handler placed it itself. The handler may also have destroyed
    // windows, hence the IsWindow test.
    if (::SendMessage(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), 0) && firstTab && ::IsWindow(firstTab))
        ::SetFocus(firstTab);
    // A modal dialog that ended itself during WM_INITDIALOG is not shown, which avoids a flash.
    if ((tmpl->style & WS_VISIBLE) && ::IsWindow(hwnd) && !(modal && m_nModalResult != -1))
        ::ShowWindow(hwnd, SW_SHOW);
    return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    m_modal = false;
    return CreateFromTemplate(parent, false);
}

// Returns the value given to EndDialog, or -1 if the dialog could not be created. The same -1
// marks a dialog still running, so EndDialog(-1) does not end the loop's condition.
INT_PTR CDialog::DoModal()
{
    m_nModalResult = -1;
    m_modal = true;
    if (!CreateFromTemplate(m_pParentWnd, true)) {
        m_modal = false;
        return -1;
    }
    HWND hwnd = m_hWnd;
    HWND owner = ::GetParent(hwnd);
    // The earlier state is kept so that an owner already disabled, for example by an outer modal
    // dialog, is not enabled when this one closes.
    const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (owner)
        ::EnableWindow(owner, FALSE);
    // EndDialog may already have been called from OnInitDialog; the loop is then skipped.
    if (m_nModalResult == -1) {
        // As on the platform, a dialog box showing cancels the mouse capture, so a held button is let go.
        if (::GetCapture())
            ::ReleaseCapture();
        if (QWidget* w = WidgetOf(hwnd))
            w->setWindowModality(Qt::ApplicationModal);
        ::ShowWindow(hwnd, SW_SHOW);
        // The condition also watches the window itself, since it can be destroyed without
        // EndDialog. The loop is published through m_loop so that EndDialog can stop it.
        RunNestedLoop([this, hwnd] { return m_nModalResult != -1 || !::IsWindow(hwnd); }, &m_loop);
    }
    // The owner is enabled before the dialog disappears; a disabled window cannot take activation,
    // which would otherwise pass to some other window.
    if (owner && ownerWasEnabled)
        ::EnableWindow(owner, TRUE);
    if (::IsWindow(hwnd)) {
        ::ShowWindow(hwnd, SW_HIDE);
        if (owner)
            ::SetActiveWindow(owner);
        ::DestroyWindow(hwnd);
    }
    m_modal = false;
    return m_nModalResult;
}

// For a modal dialog this only records the result and stops the loop; DoModal then hides and
// destroys the window. A modeless dialog is just hidden and keeps its window, so destroying it is
// up to its user.
void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    if (m_modal) {
        ExitNestedLoop(m_loop);
        return;
    }
    if (m_hWnd)
        ::ShowWindow(m_hWnd, SW_HIDE);
}

// The BOOL travels back as the result of WM_INITDIALOG, where CreateFromTemplate uses it to decide
// about the focus.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::DoDataExchange(CDataExchange*) { }

// TRUE reads the controls into the variables, FALSE writes the variables to the controls. When a
// check fails the exchange stops there: variables handled earlier keep their new values and later
// ones are untouched.
BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const ExchangeFailed&) {
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::OnCmdMsg(UINT id, int code, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (CWnd::OnCmdMsg(id, code, wParam, lParam, result))
        return TRUE;
    // Commands the dialog does not handle go to the application (help).
    if (code == 0 && id == ID_HELP)
        if (CWinApp* app = AfxGetApp())
            return app->OnCmdMsg(id, code, wParam, lParam, result);
    return FALSE;
}

// Handles Escape and Enter for the dialog and its descendants before the focused control sees
// them. TRUE means the key is used up.
BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (msg->message != WM_KEYDOWN || (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)))
        return FALSE;
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtr(msg->hwnd, GWL_STYLE));
    WindowData* focus = Data(msg->hwnd);
    if (msg->wParam == VK_ESCAPE) {
        // With its list open, a combo box gets Escape itself, so the key closes the list and not
        // the dialog.
        if (focus && focus->kind == Kind::ComboBox && ::SendMessage(msg->hwnd, CB_GETDROPPEDSTATE, 0, 0))
            return FALSE;
        ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                      reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDCANCEL)));
        return TRUE;
    }
    if (msg->wParam == VK_RETURN) {
        // A multi-line edit that wants Enter keeps it as a line break.
        if (focus && focus->kind == Kind::Edit && (style & ES_MULTILINE) && (style & ES_WANTRETURN))
            return FALSE;
        // A focused push button is pressed in preference to the default button.
        if (focus && focus->kind == Kind::Button &&
            ((style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)) {
            ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(msg->hwnd), BN_CLICKED),
                          reinterpret_cast<LPARAM>(msg->hwnd));
            return TRUE;
        }
        // GetDefID packs a marker into the high word, so only the low word is the control id.
        const UINT id = LOWORD(GetDefID());
        HWND button = ::GetDlgItem(m_hWnd, static_cast<int>(id));
        // A disabled default button swallows Enter. A missing one does not: the command is still
        // sent, with a null control handle, so OnOK runs in a dialog without an OK button.
        if (button && !::IsWindowEnabled(button))
            return TRUE;
        ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
    }
    return FALSE;
}

void CDialog::NextDlgCtrl() const
{
    if (CWnd* next = GetNextDlgTabItem(CWnd::GetFocus(), FALSE))
        next->SetFocus();
}

void CDialog::PrevDlgCtrl() const
{
    if (CWnd* prev = GetNextDlgTabItem(CWnd::GetFocus(), TRUE))
        prev->SetFocus();
}

void CDialog::GotoDlgCtrl(CWnd* control)
{
    if (control)
        control->SetFocus();
}

void CDialog::SetDefID(UINT id)
{
    if (WindowData* d = Data(m_hWnd))
        d->defId = id;
}

// The id is in the low word. Without window data the answer falls back to IDOK.
DWORD CDialog::GetDefID() const
{
    WindowData* d = Data(m_hWnd);
    return MAKELONG(static_cast<WORD>(d ? d->defId : IDOK), 0x534B);
}

// Converts dialog units to pixels in place; horizontal and vertical units scale separately.
void CDialog::MapDialogRect(LPRECT rect) const
{
    rect->left = DluToPxX(rect->left);
    rect->right = DluToPxX(rect->right);
    rect->top = DluToPxY(rect->top);
    rect->bottom = DluToPxY(rect->bottom);
}

// ---- data exchange ---------------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id)
{
    // Recorded even if the control does not exist. Fail and DDV_MaxChars read it, so a DDV_ call
    // must directly follow the DDX_ call for the same control.
    m_idLastControl = id;
    return ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
}

// Puts the focus on the offending control and throws, so it never returns to the caller. It may
// only be called under UpdateData, which catches the exception.
void CDataExchange::Fail()
{
    if (HWND ctl = ::GetDlgItem(m_pDlgWnd->m_hWnd, m_idLastControl))
        ::SetFocus(ctl);
    throw ExchangeFailed{};
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // Subclassing happens in the first exchange only; later ones, in either direction, find the
    // control attached and do nothing.
    if (control.m_hWnd)
        return;
    HWND hwnd = dx->PrepareCtrl(id);
    if (hwnd)
        control.SubclassWindow(hwnd);
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    HWND hwnd = dx->PrepareCtrl(id);
    if (!hwnd)
        return;
    if (dx->m_bSaveAndValidate)
        CWnd::FromHandle(hwnd)->GetWindowText(value);
    else
        ::SetWindowText(hwnd, value);
}

namespace {

// Shared body of the numeric DDX_Text overloads. The format must match the type of value. Text is
// trimmed before parsing, and a parser that returns false must leave value unchanged; the user
// then sees the prompt and the exchange ends.
void TextNumber(CDataExchange* dx, int id, const char* format, auto& value, auto parse, const char* prompt)
{
    HWND hwnd = dx->PrepareCtrl(id);
    if (!hwnd)
        return;
    if (!dx->m_bSaveAndValidate) {
        CString s;
        s.Format(format, value);
        ::SetWindowText(hwnd, s);
        return;
    }
    CString s;
    CWnd::FromHandle(hwnd)->GetWindowText(s);
    s.Trim();
    if (!parse(s, value)) {
        AfxMessageBox(prompt, MB_ICONEXCLAMATION);
        dx->Fail();
    }
}

} // namespace

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    TextNumber(
        dx, id, "%d", value,
        [](const CString& s, int& v) {
            char* end = nullptr;
            const long r = std::strtol(s.c_str(), &end, 10);
            // The whole text must be a number: "12" leaves end at the terminator, while "12a"
            // stops at the letter and is rejected.
            if (s.IsEmpty() || *end)
                return false;
            v = static_cast<int>(r);
            return true;
        },
        "Please enter an integer.");
}

void DDX_Text(CDataExchange* dx, int id, UINT& value)
{
    TextNumber(
        dx, id, "%u", value,
        [](const CString& s, UINT& v) {
            char* end = nullptr;
            const unsigned long r = std::strtoul(s.c_str(), &end, 10);
            // strtoul accepts a minus sign and wraps the result to a huge value, so the sign is
            // looked for separately.
            if (s.IsEmpty() || *end || s.Find('-') >= 0)
                return false;
            v = static_cast<UINT>(r);
            return true;
        },
        "Please enter a positive integer.");
}

void DDX_Text(CDataExchange* dx, int id, long& value)
{
    TextNumber(
        dx, id, "%ld", value,
        [](const CString& s, long& v) {
            char* end = nullptr;
            const long r = std::strtol(s.c_str(), &end, 10);
            if (s.IsEmpty() || *end)
                return false;
            v = r;
            return true;
        },
        "Please enter an integer.");
}

void DDX_Text(CDataExchange* dx, int id, double& value)
{
    // Fifteen significant digits show 0.1 as 0.1, without the binary rounding tail that 17 digits
    // would reveal.
    TextNumber(
        dx, id, "%.15g", value,
        [](const CString& s, double& v) {
            char* end = nullptr;
            const double r = std::strtod(s.c_str(), &end);
            // strtod also accepts "inf" and "nan" and turns "1e999" into infinity; isfinite
            // rejects all three.
            if (s.IsEmpty() || *end || !std::isfinite(r))
                return false;
            v = r;
            return true;
        },
        "Please enter a number.");
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    HWND hwnd = dx->PrepareCtrl(id);
    if (!hwnd)
        return;
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(hwnd, BM_GETCHECK, 0, 0));
    else
        ::SendMessage(hwnd, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The group starts at the given id and runs through the following siblings up to the next one with
// WS_GROUP. The value is the zero-based position, so the third button gives 2, and -1 means none
// is checked. Every sibling in the run counts, so a label placed between the buttons shifts the
// numbers.
void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    HWND first = dx->PrepareCtrl(id);
    if (!first)
        return;
    if (dx->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT), ++index) {
        if (h != first && (::GetWindowLongPtr(h, GWL_STYLE) & WS_GROUP))
            break;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessage(h, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = index;
        } else {
            ::SendMessage(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index)
{
    HWND hwnd = dx->PrepareCtrl(id);
    if (!hwnd)
        return;
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(hwnd, CB_GETCURSEL, 0, 0));
    else
        ::SendMessage(hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value)
{
    HWND hwnd = dx->PrepareCtrl(id);
    if (!hwnd)
        return;
    if (dx->m_bSaveAndValidate) {
        CWnd::FromHandle(hwnd)->GetWindowText(value);
    } else if (::SendMessage(hwnd, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str())) ==
               CB_ERR) {
        ::SetWindowText(hwnd, value);
    }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index)
{
    HWND hwnd = dx->PrepareCtrl(id);
    if (!hwnd)
        return;
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(hwnd, LB_GETCURSEL, 0, 0));
    else
        ::SendMessage(hwnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_Slider(CDataExchange* dx, int id, int& value)
{
    HWND hwnd = dx->PrepareCtrl(id);
    if (!hwnd)
        return;
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(hwnd, TBM_GETPOS, 0, 0));
    else
        ::SendMessage(hwnd, TBM_SETPOS, TRUE, value);
}

// Checks only when saving; both limits are allowed values. On failure the focus goes to the
// control of the preceding DDX_ call.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal)
{
    if (!dx->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString s;
    s.Format("Please enter an integer between %d and %d.", minVal, maxVal);
    AfxMessageBox(s, MB_ICONEXCLAMATION);
    dx->Fail();
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal)
{
    if (!dx->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString s;
    s.Format("Please enter an integer between %u and %u.", minVal, maxVal);
    AfxMessageBox(s, MB_ICONEXCLAMATION);
    dx->Fail();
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal)
{
    // A NaN fails both comparisons and so counts as out of range.
    if (!dx->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString s;
    s.Format("Please enter a number between %g and %g.", minVal, maxVal);
    AfxMessageBox(s, MB_ICONEXCLAMATION);
    dx->Fail();
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars)
{
    // When loading, the limit is handed to the control so that typing stops there; the length is
    // checked again on saving.
    if (!dx->m_bSaveAndValidate) {
        if (HWND hwnd = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, dx->m_idLastControl))
            ::SendMessage(hwnd, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
        return;
    }
    if (value.GetLength() <= maxChars)
        return;
    CString s;
    s.Format("Enter no more than %d characters.", maxChars);
    AfxMessageBox(s, MB_ICONEXCLAMATION);
    dx->Fail();
}
