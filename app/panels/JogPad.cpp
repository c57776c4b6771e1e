/*
 * Builds the stage pad from one layout table and turns mouse presses into stage movement.
 * JogPad::Create gives each button its pictures and place; the button cuts its window to the
 * picture's shape, draws itself and follows the mouse through capture. Presses and releases go to
 * the parent as messages carrying the button's id, and the two handler functions at the end look
 * that id up in the same table to start or stop the microscope. The stage runs between the two
 * messages, so losing the capture during a press also reports a release.
 */
#include "JogPad.h"

#include "MicroscopeControl.h"
#include "WaitUtil.h"
#include "res/ResourceTables.h"

#include <cstdio>
#include <utility>

namespace {

// Odd ids the outer ring (speed code 8), even ids the inner ring (7).
constexpr std::array<JogButtonLayout, kJogButtonCount> kLayout = {{
    {9001, {405, 406, 405, 405}, -36, -97, -1, 0, 8},
    {9002, {421, 422, 421, 421}, -22, -58, -1, 0, 7},
    {9003, {407, 408, 407, 407}, 23, -89, 0, 0, 8},
    {9004, {423, 424, 423, 423}, 13, -53, 0, 0, 7},
    {9005, {409, 410, 409, 409}, 56, -36, 0, -1, 8},
    {9006, {425, 426, 425, 425}, 30, -21, 0, -1, 7},
    {9007, {411, 412, 411, 411}, 23, 24, 0, 1, 8},
    {9008, {427, 428, 427, 427}, 13, 14, 0, 1, 7},
    {9009, {413, 414, 413, 413}, -36, 56, -1, 1, 8},
    {9010, {429, 430, 429, 429}, -22, 31, -1, 1, 7},
    {9011, {415, 416, 415, 415}, -90, 24, 1, 1, 8},
    {9012, {431, 432, 431, 431}, -54, 14, 1, 1, 7},
    {9013, {417, 418, 417, 417}, -97, -36, 1, -1, 8},
    {9014, {433, 434, 433, 433}, -58, -21, 1, -1, 7},
    {9015, {419, 420, 419, 419}, -90, -89, 1, 0, 8},
    {9016, {435, 436, 435, 435}, -54, -53, 1, 0, 7},
}};

// Equals the initial value of m_bitmapIds and so marks a state that has no picture.
constexpr UINT kNoBitmap = static_cast<UINT>(-1);

} // namespace

const std::array<JogButtonLayout, kJogButtonCount>& JogPadLayout() { return kLayout; }

const JogButtonLayout* FindJogButton(int id)
{
    if (id < kFirstJogButtonId || id >= kFirstJogButtonId + kJogButtonCount)
        return nullptr;
    // The id is turned straight into an index, so the table's rows must stay in id order without
    // gaps: 9005 gives row 4.
    return &kLayout[static_cast<size_t>(id - kFirstJogButtonId)];
}

// ---------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(JogButton, CButton)
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_CAPTURECHANGED, OnCaptureChangedMessage)
END_MESSAGE_MAP()

JogButton::JogButton()
{
    for (COLORREF& face : m_faceColors)
        face = ::GetSysColor(COLOR_BTNFACE);
}

JogButton::~JogButton() = default;

BOOL JogButton::Create(LPCSTR caption, DWORD style, int x, int y, CWnd* parent, UINT id)
{
    // The normal picture's id must be set before this call, because the picture decides both the
    // shape and the size of the window.
    if (m_bitmapIds[0] == kNoBitmap)
        return FALSE;
    CBitmap normal;
    if (!normal.LoadBitmap(m_bitmapIds[0]))
        return FALSE;
    std::unique_ptr<CRgn> shape = CreateRegionFromBitmap(normal, kButtonKeyColor);
    if (!shape)
        return FALSE;
    m_nNotifyId = id;
    CRect box;
    shape->GetRgnBox(box);
    m_region = std::make_unique<CRgn>();
    m_region->CreateRectRgn(0, 0, 0, 0);
    m_region->CopyRgn(shape.get());
    // Moves the shape from picture coordinates to the window's origin. A shape with the box (3, 5)
    // to (43, 35) shifts by (-3, -5), and the window becomes 40 by 30.
    m_region->OffsetRgn(-box.left, -box.top);
    m_regionCentre = CPoint(box.Width() / 2, box.Height() / 2);
    if (!CButton::Create(caption, style | BS_OWNERDRAW, CRect(x, y, x + box.Width(), y + box.Height()), parent, id))
        return FALSE;
    // The window takes its own copy; ours stays for hit tests and painting.
    CRgn windowShape;
    windowShape.CreateRectRgn(0, 0, 0, 0);
    windowShape.CopyRgn(m_region.get());
    // The system owns the region after this call, so it is detached to keep the CRgn destructor
    // from deleting it.
    SetWindowRgn(static_cast<HRGN>(windowShape.Detach()), TRUE);
    m_bDrawBevel = FALSE;
    return TRUE;
}

void JogButton::PreSubclassWindow()
{
    ModifyStyle(0, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
}

LRESULT JogButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A quick second click presses again, with its notice.
    if (message == WM_LBUTTONDBLCLK)
        return SendMessage(WM_LBUTTONDOWN, wParam, lParam);
    return CButton::DefWindowProc(message, wParam, lParam);
}

// Reporting the background as erased avoids flicker, since DrawItem paints the whole shape.
BOOL JogButton::OnEraseBkgnd(CDC*) { return TRUE; }

void JogButton::NotifyParent(UINT message)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(message, reinterpret_cast<WPARAM>(m_hWnd), static_cast<LPARAM>(m_nNotifyId));
}

void JogButton::OnLButtonDown(UINT, CPoint)
{
    // A locked pad (disabled while the stage is busy) takes no press.
    if (!IsWindowEnabled())
        return;
    m_bPressed = TRUE;
    // Hovering has normally taken the capture already. A press without a mouse move before it
    // takes it here, so the release arrives even when the pointer has left the shape.
    if (!m_bCapture) {
        SetCapture();
        m_bCapture = TRUE;
    }
    Default();
    NotifyParent(WM_TEVOK_PAD_PRESSED);
}

void JogButton::OnLButtonUp(UINT, CPoint point)
{
    // A locked pad gets no mouse at all, as a disabled window on the platform.
    if (!IsWindowEnabled())
        return;
    Default();
    m_bPressed = FALSE;
    if (m_bCapture) {
        m_bCapture = FALSE;
        ::ReleaseCapture();
    }
    // With the pointer still over the shape this takes the capture again, so that the button
    // notices when the pointer leaves.
    UpdateHover(point);
    NotifyParent(WM_TEVOK_PAD_RELEASED);
}

// The stage moves from press to release; a press whose button loses the mouse (a modal box, the
// window disabled while busy) would never see its release, so losing it counts as one.
LRESULT JogButton::OnCaptureChangedMessage(WPARAM, LPARAM lParam)
{
    // When the button itself is named as the new owner nothing is lost, and a running press goes
    // on.
    if (reinterpret_cast<HWND>(lParam) == m_hWnd)
        return 0;
    m_bCapture = FALSE;
    m_bHover = FALSE;
    if (m_bPressed) {
        m_bPressed = FALSE;
        // No button-up will follow, so the pushed look has to be taken off here.
        SendMessage(BM_SETSTATE, 0);
        NotifyParent(WM_TEVOK_PAD_RELEASED);
    }
    Invalidate();
    return 0;
}

void JogButton::OnMouseMove(UINT, CPoint point)
{
    // Hover tracking rests during a press. Outside the shape UpdateHover would release the
    // capture, and OnCaptureChangedMessage would then end the stage's move while the mouse button
    // is still down.
    if (!m_bPressed)
        UpdateHover(point);
    Default();
}

void JogButton::UpdateHover(CPoint point)
{
    CRect box;
    const bool inside =
        m_region && m_region->GetRgnBox(box) != 0 && box.PtInRect(point) && m_region->PtInRegion(point.x, point.y);
    if (inside) {
        // Without the capture the window would get no mouse moves from outside its shape, and the
        // hover picture would stay on after the pointer left.
        if (!m_bCapture) {
            SetCapture();
            m_bCapture = TRUE;
        }
        if (m_bHover)
            return;
        m_bHover = TRUE;
    } else {
        if (m_bCapture) {
            // The flag is cleared first because ReleaseCapture runs OnCaptureChangedMessage before
            // it returns.
            m_bCapture = FALSE;
            ::ReleaseCapture();
        }
        m_bHover = FALSE;
    }
    RedrawWindow();
}

void JogButton::BuildStateBitmaps(CDC& dc, const CRect& client)
{
    for (int state = 0; state < 4; ++state) {
        CBitmap& target = m_stateBitmaps[state];
        target.DeleteObject();
        target.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        CBitmap* old = mem.SelectObject(&target);
        mem.FillSolidRect(client, RGB(0, 0, 0));
        CBrush face(m_faceColors[state]);
        mem.FillRgn(m_region.get(), &face);
        CBitmap picture;
        if (m_bitmapIds[state] != kNoBitmap && picture.LoadBitmap(m_bitmapIds[state])) {
            BITMAP bm{};
            picture.GetBitmap(&bm);
            CDC source;
            source.CreateCompatibleDC(&dc);
            CBitmap* oldSource = source.SelectObject(&picture);
            // Centring gives a negative origin when the picture is larger than its shape. A 46 by
            // 40 picture in a 40 by 30 window lands at (-3, -5), which matches the region's shift
            // in Create if the margins are even.
            DrawTransparentBitmap(mem, (client.Width() - bm.bmWidth) / 2, (client.Height() - bm.bmHeight) / 2,
                                  bm.bmWidth, bm.bmHeight, source, 0, 0, kButtonKeyColor);
            source.SelectObject(oldSource);
        }
        mem.SelectObject(old);
    }
}

void JogButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect client;
    GetClientRect(client);
    // The four pictures are made at the first draw and then reused, so m_bitmapIds must be final
    // by then; later changes do not show.
    if (m_bRebuild) {
        BuildStateBitmaps(*dc, client);
        m_bRebuild = FALSE;
    }
    int state = 0;
    // The first match wins: a disabled button shows picture 3 even under the pointer, and a
    // pressed one shows 1 rather than 2.
    if (dis->itemState & ODS_DISABLED)
        state = 3;
    else if (dis->itemState & ODS_SELECTED)
        state = 1;
    else if (m_bHover)
        state = 2;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&m_stateBitmaps[state]);
    dc->SelectClipRgn(m_region.get());
    dc->BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    dc->SelectClipRgn(nullptr);
    mem.SelectObject(old);
}

// ---------------------------------------------------------------------------------------------
JogPad::JogPad(CWnd* owner) : m_pOwner(owner)
{
    for (auto& button : m_buttons)
        button = std::make_unique<JogButton>();
}

JogPad::~JogPad() = default;

void JogPad::Create(int x, int y, int offset)
{
    if (!m_pOwner)
        return;
    for (int i = 0; i < kJogButtonCount; ++i) {
        const JogButtonLayout& row = kLayout[static_cast<size_t>(i)];
        JogButton& button = *m_buttons[static_cast<size_t>(i)];
        for (int state = 0; state < 4; ++state)
            button.m_bitmapIds[state] = row.bitmaps[state];
        char caption[16];
        std::snprintf(caption, sizeof caption, "%d", i);
        // With x 100, y 50 and offset 100 the centre is (200, 150), and the third arrow (23, -89)
        // is placed at (223, 61). The id is computed from the index and must equal the row's own
        // id.
        button.Create(caption, WS_CHILD | WS_VISIBLE, x + offset + row.offsetX, y + offset + row.offsetY, m_pOwner,
                      static_cast<UINT>(kFirstJogButtonId + i));
    }
}

void JogPad::EnableAll(BOOL enable)
{
    // Buttons whose window was not created are passed over.
    for (auto& button : m_buttons)
        if (button->GetSafeHwnd())
            button->EnableWindow(enable);
}

LRESULT HandleJogPadPressed(MicroscopeControl& microscope, LPARAM id)
{
    // An id outside the table moves nothing. Id 9005 asks for direction (0, -1) at speed code 8.
    if (const JogButtonLayout* row = FindJogButton(static_cast<int>(id)))
        microscope.MoveContinuousXY(row->directionX, row->directionY, row->speedCode);
    return 0;
}

LRESULT HandleJogPadReleased(MicroscopeControl& microscope, LPARAM id)
{
    if (FindJogButton(static_cast<int>(id)))
        microscope.StopXY();
    return 0;
}
