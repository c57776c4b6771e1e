#include "ZMoveButton.h"

#include "AppMessages.h"
#include "MicroscopeControl.h"

#include <algorithm>
#include <cmath>

BEGIN_MESSAGE_MAP(ZMoveButton, CHoverButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_CAPTURECHANGED, OnCaptureChangedMessage)
END_MESSAGE_MAP()

void ZMoveButton::OnLButtonDown(UINT flags, CPoint point)
{
    // Locked while the stage is busy: a disabled window takes no mouse on the platform.
    if (!IsWindowEnabled())
        return;
    m_bHeld = m_nNotifyId != -1;
    CHoverButton::OnLButtonDown(flags, point);
}

void ZMoveButton::OnLButtonUp(UINT flags, CPoint point)
{
    if (!IsWindowEnabled())
        return;
    // The base releases the capture and sends the release notice; clearing the hold first keeps the
    // capture change from sending a second one.
    m_bHeld = FALSE;
    CHoverButton::OnLButtonUp(flags, point);
}

LRESULT ZMoveButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The base class turns a double click into a pressed look only; a quick second press must
    // drive again with its notice.
    if (message == WM_LBUTTONDBLCLK && m_nNotifyId != -1)
        return SendMessage(WM_LBUTTONDOWN, wParam, lParam);
    return CHoverButton::DefWindowProc(message, wParam, lParam);
}

LRESULT ZMoveButton::OnCaptureChangedMessage(WPARAM, LPARAM lParam)
{
    if (reinterpret_cast<HWND>(lParam) == m_hWnd || !m_bHeld)
        return 0;
    m_bHeld = FALSE;
    SendMessage(BM_SETSTATE, 0);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_TEVOK_HOVER_RELEASED, reinterpret_cast<WPARAM>(m_hWnd), m_nNotifyId);
    return 0;
}

bool ZButtonMove(int notifyId, int& direction, int& speedCode)
{
    switch (notifyId) {
    case IDC_Z_UP: direction = 0, speedCode = 8; return true;
    case IDC_Z_UP_FAST: direction = 0, speedCode = 7; return true;
    case IDC_Z_DOWN: direction = 1, speedCode = 8; return true;
    case IDC_Z_DOWN_FAST: direction = 1, speedCode = 7; return true;
    default: return false;
    }
}

void StartZButtonDrive(MicroscopeControl* microscope, LPARAM notifyId, const std::function<void()>& beforeMove)
{
    int direction = 0;
    int speedCode = 0;
    if (!microscope || !ZButtonMove(static_cast<int>(notifyId), direction, speedCode))
        return;
    beforeMove();
    microscope->MoveContinuousZ(direction, speedCode);
}

void StopZButtonDrive(MicroscopeControl* microscope, LPARAM notifyId)
{
    int direction = 0;
    int speedCode = 0;
    if (microscope && ZButtonMove(static_cast<int>(notifyId), direction, speedCode))
        microscope->StopZ();
}

int ZScrollPosition(UINT code, int trackPos, int current, int minPos, int maxPos, double zRate)
{
    const int page = zRate > 0 ? static_cast<int>(std::lround(1.0 / zRate)) : 1;
    int pos = current;
    switch (code) {
    case SB_LINEUP: pos = current - 1; break;
    case SB_LINEDOWN: pos = current + 1; break;
    case SB_PAGEUP: pos = current - page; break;
    case SB_PAGEDOWN: pos = current + page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = trackPos; break;
    case SB_TOP: pos = minPos; break;
    case SB_BOTTOM: pos = maxPos; break;
    default: break;
    }
    return std::clamp(pos, minPos, maxPos);
}
