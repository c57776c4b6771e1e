/*
 * Draws buttons from resource bitmaps and adds what an owner-drawn button lacks: a hover face, a
 * check state, a tooltip and a second click on a double click. Loading a set of faces replaces
 * just the bitmaps whose id changed, and a new normal face sets the size that drawing later uses.
 * The hover and check handlers change state and invalidate; DrawItem then picks one bitmap from
 * that state. The button set-up functions do this for whole tables, attaching each control before
 * its faces are loaded so that the sizing reaches a real window.
 */
#include "BitmapButtons.h"

#include "AppMessages.h"
#include "WaitUtil.h"

namespace {

// Blits `bitmap` (width x height) at the top-left of the item, leaving out the key colour.
void BlitPicture(CDC& dc, CBitmap& bitmap, int width, int height, COLORREF key)
{
    if (!bitmap.GetSafeHandle())
        return;
    CDC mem;
    if (!mem.CreateCompatibleDC(&dc))
        return;
    // The old bitmap must go back before mem is destroyed, as a bitmap still selected into a DC
    // cannot be deleted by a later Reload.
    CBitmap* old = mem.SelectObject(&bitmap);
    DrawTransparentBitmap(dc, 0, 0, width, height, mem, 0, 0, key);
    mem.SelectObject(old);
}

// Loads `id` into `bitmap` unless it is loaded already; true when it was (re)loaded.
bool Reload(CBitmap& bitmap, UINT& loaded, UINT id)
{
    // Id 0 stands for nothing loaded, the value the id arrays start with.
    if (id == loaded)
        return false;
    // The old bitmap has to go first, since LoadBitmap attaches its handle to an object that must
    // be empty.
    bitmap.DeleteObject();
    bitmap.LoadBitmap(id);
    loaded = id;
    return true;
}

// The button takes the size of its normal bitmap.
void SizeToBitmap(CWnd& button, const CBitmap& normal, int& width, int& height)
{
    BITMAP bm{};
    if (normal.GetBitmap(&bm)) {
        width = bm.bmWidth;
        height = bm.bmHeight;
    }
    if (button.m_hWnd)
        button.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

} // namespace

void CButtonToolTip::Ensure(CWnd& button)
{
    // The tooltip window needs the button's handle, so before the button is attached this does
    // nothing and a later call tries again. It starts inactive, and SetText switches it on.
    if (m_tooltip.m_hWnd || !button.m_hWnd)
        return;
    m_tooltip.Create(&button);
    m_tooltip.Activate(FALSE);
}

void CButtonToolTip::SetText(CWnd& button, LPCSTR text, BOOL activate)
{
    Ensure(button);
    if (m_tooltip.GetToolCount() == 0) {
        CRect rect;
        button.GetClientRect(rect);
        m_tooltip.AddTool(&button, text, rect, 1);
    }
    m_tooltip.UpdateTipText(text, &button, 1);
    m_tooltip.Activate(activate);
}

void CButtonToolTip::Relay(CWnd& button, MSG* msg)
{
    Ensure(button);
    if (m_tooltip.m_hWnd)
        m_tooltip.RelayEvent(msg);
}

namespace {

void DrawCentredText(CDC& dc, const CString& text, const CRect& rect, COLORREF color)
{
    // With a 100-pixel rectangle and 40-pixel text the left margin is (100 - 40) / 2 = 30; text
    // wider than the rectangle sticks out on both sides.
    const CSize extent = dc.GetTextExtent(text);
    dc.SetTextColor(color);
    dc.TextOut(rect.left + (rect.Width() - extent.cx) / 2, rect.top + (rect.Height() - extent.cy) / 2, text);
}

} // namespace

void DrawButtonCaption(CDC& dc, CWnd& button, const CRect& item, UINT itemState, COLORREF color)
{
    CString text;
    button.GetWindowText(text);
    if (text.IsEmpty())
        return;
    CFont* oldFont = button.GetFont() ? dc.SelectObject(button.GetFont()) : nullptr;
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    CRect raised(item);
    raised.OffsetRect(-1, -1);
    if (itemState & ODS_DISABLED) {
        // White goes down first and grey one pixel up and left over it, which gives the embossed
        // look; the other order would cover the grey.
        DrawCentredText(dc, text, item, RGB(255, 255, 255));
        DrawCentredText(dc, text, raised, RGB(128, 128, 128));
    } else {
        DrawCentredText(dc, text, (itemState & ODS_SELECTED) ? item : raised, color);
    }
    dc.SetBkMode(oldMode);
    if (oldFont)
        dc.SelectObject(oldFont);
}

// ---------------------------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CDblClkBitmapButton, CBitmapButton)

LRESULT CDblClkBitmapButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Windows sends this message in place of the second button-down, so the button is pushed in by
    // hand and the release below must report the click.
    if (message == WM_LBUTTONDBLCLK) {
        SendMessage(BM_SETSTATE, 1);
        m_bDblClkPending = true;
        return 0;
    }
    if (message == WM_LBUTTONUP && m_bDblClkPending) {
        SendMessage(BM_SETSTATE, 0);
        // Cleared before the parent is told, so a message handled during that call cannot report
        // the same click twice. The id alone as WPARAM leaves a zero high word, which is
        // BN_CLICKED.
        m_bDblClkPending = false;
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(m_hWnd));
    }
    return CBitmapButton::DefWindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CHoverButton, CDblClkBitmapButton)

BEGIN_MESSAGE_MAP(CHoverButton, CDblClkBitmapButton)
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMessage)
ON_WM_MOUSEHOVER()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CHoverButton::CHoverButton() = default;
CHoverButton::~CHoverButton() = default;

BOOL CHoverButton::LoadBitmaps(UINT normal, UINT pressed, UINT hover, UINT disabled)
{
    const UINT ids[4] = {normal, pressed, hover, disabled};
    for (int i = 0; i < 4; ++i) {
        if (Reload(m_bitmaps[i], m_ids[i], ids[i]) && i == 0)
            SizeToBitmap(*this, m_bitmaps[0], m_nWidth, m_nHeight);
    }
    return TRUE;
}

void CHoverButton::SetToolTipText(LPCSTR text, BOOL activate)
{
    if (text && *text)
        m_tooltip.SetText(*this, text, activate);
}

BOOL CHoverButton::PreTranslateMessage(MSG* msg)
{
    m_tooltip.Relay(*this, msg);
    return CDblClkBitmapButton::PreTranslateMessage(msg);
}

void CHoverButton::PreSubclassWindow()
{
    ModifyStyle(0, BS_OWNERDRAW);
    CDblClkBitmapButton::PreSubclassWindow();
}

void CHoverButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    int which = 0;
    if (dis->itemState & ODS_DISABLED)
        which = 3;
    else if (dis->itemState & ODS_SELECTED)
        which = 1;
    else if (m_bHovering)
        which = 2;
    if (m_background != CLR_INVALID)
        dc->FillSolidRect(&dis->rcItem, m_background);
    BlitPicture(*dc, m_bitmaps[which], m_nWidth, m_nHeight, m_keyColor);
}

void CHoverButton::SetBackgroundColor(COLORREF colour)
{
    if (colour == m_background)
        return;
    m_background = colour;
    if (GetSafeHwnd())
        Invalidate();
}

void CHoverButton::OnMouseMove(UINT, CPoint)
{
    if (!m_bTracking) {
        // Tracking ends with each leave message, so it is requested again on the first move after
        // one. The hover time of 1 millisecond makes the hover face appear almost at once.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, m_hWnd, 1};
        m_bTracking = ::TrackMouseEvent(&track) ? 1 : 0;
    }
    Default();
}

LRESULT CHoverButton::OnMouseLeaveMessage(WPARAM, LPARAM)
{
    m_bTracking = 0;
    m_bHovering = 0;
    Invalidate();
    return 0;
}

void CHoverButton::OnMouseHover(UINT, CPoint)
{
    m_bHovering = 1;
    Invalidate();
}

void CHoverButton::OnLButtonDown(UINT, CPoint)
{
    if (m_nNotifyId != -1) {
        // Capture makes the release arrive here even when the pointer has left the button, so a
        // held action is ended.
        SetCapture();
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_TEVOK_HOVER_PRESSED, reinterpret_cast<WPARAM>(m_hWnd), m_nNotifyId);
    }
    Default();
}

void CHoverButton::OnLButtonUp(UINT, CPoint)
{
    if (m_nNotifyId != -1) {
        ::ReleaseCapture();
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_TEVOK_HOVER_RELEASED, reinterpret_cast<WPARAM>(m_hWnd), m_nNotifyId);
    }
    // Default reaches CDblClkBitmapButton::DefWindowProc, which turns the release after a double
    // click into its second click; without this call that click is lost.
    Default();
}

// ---------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CBitmapCheckButton, CButton)
ON_MESSAGE(BM_GETCHECK, OnGetCheck)
ON_MESSAGE(BM_SETCHECK, OnSetCheck)
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

CBitmapCheckButton::CBitmapCheckButton(int check) : m_nCheck(check) { }
CBitmapCheckButton::~CBitmapCheckButton() = default;

BOOL CBitmapCheckButton::LoadBitmaps(UINT normal, UINT checked, UINT disabled)
{
    const UINT ids[3] = {normal, checked, disabled};
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        if (!Reload(m_bitmaps[i], m_ids[i], ids[i]))
            continue;
        changed = true;
        if (i == 0)
            SizeToBitmap(*this, m_bitmaps[0], m_nWidth, m_nHeight);
    }
    return changed ? TRUE : FALSE;
}

void CBitmapCheckButton::SetToolTipText(LPCSTR text, BOOL activate)
{
    if (text && *text)
        m_tooltip.SetText(*this, text, activate);
}

BOOL CBitmapCheckButton::PreTranslateMessage(MSG* msg)
{
    m_tooltip.Relay(*this, msg);
    return CButton::PreTranslateMessage(msg);
}

void CBitmapCheckButton::PreSubclassWindow()
{
    ModifyStyle(0, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
}

// An owner-drawn button keeps no check state itself, so both check messages are answered from
// m_nCheck.
LRESULT CBitmapCheckButton::OnGetCheck(WPARAM, LPARAM) { return m_nCheck; }

LRESULT CBitmapCheckButton::OnSetCheck(WPARAM wParam, LPARAM)
{
    m_nCheck = static_cast<int>(wParam);
    Invalidate();
    return 0;
}

BOOL CBitmapCheckButton::OnClicked()
{
    // The reflected click comes here before the parent handles it, so the parent already reads the
    // new state.
    m_nCheck = m_nCheck ? 0 : 1;
    Invalidate();
    // The parent acts on the click as well (the main window switches modes on it).
    return FALSE;
}

void CBitmapCheckButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    const bool disabled = (dis->itemState & ODS_DISABLED) != 0;
    const int which = disabled ? 2 : m_nCheck ? 1 : 0;
    BlitPicture(*dc, m_bitmaps[which], m_nWidth, m_nHeight, m_keyColor);
    DrawButtonCaption(*dc, *this, CRect(dis->rcItem), dis->itemState, RGB(0, 0, 0));
}

namespace {
void MoveToPlace(CWnd& control, POINT at)
{
    // A place counts as given if either coordinate differs from -1, so (-1, 5) does move the
    // control.
    if (at.x != kTemplatePlace.x || at.y != kTemplatePlace.y)
        control.SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
} // namespace

void SetUpHoverButtons(CWnd& parent, std::initializer_list<HoverButtonFace> buttons)
{
    for (const HoverButtonFace& b : buttons) {
        b.button->SubclassDlgItem(b.id, &parent);
        // A hover or disabled id of 0 falls back to the normal face.
        b.button->LoadBitmaps(b.normal, b.pressed, b.hover ? b.hover : b.normal, b.disabled ? b.disabled : b.normal);
        b.button->SetToolTipText(b.tip);
        MoveToPlace(*b.button, b.at);
    }
}

void SetUpTabButtons(CWnd& parent, std::initializer_list<TabButtonFace> tabs)
{
    for (const TabButtonFace& t : tabs) {
        t.button->SubclassDlgItem(t.id, &parent);
        t.button->LoadBitmaps(t.normal, t.checked, t.normal);
        t.button->SetToolTipText(t.tip);
        MoveToPlace(*t.button, t.at);
    }
}

void SetUpPictures(CWnd& parent, std::initializer_list<PicturePlace> pictures)
{
    for (const PicturePlace& p : pictures) {
        // Each id must name a static item that exists in the parent. The control only borrows the
        // bitmap, which has to outlive it.
        auto* picture = static_cast<CStatic*>(parent.GetDlgItem(p.id));
        picture->SetBitmap(static_cast<HBITMAP>(p.bitmap->GetSafeHandle()));
        MoveToPlace(*picture, p.at);
    }
}
