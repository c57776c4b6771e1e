// The mouse on the viewer's panes: pane selection, drawing, selecting, moving and resizing ROIs or
// the clipping, the pan of a zoomed enlarged image, the pixel readout, the two mode buttons, the
// pane menu and the large pane's scroll bars. The panel hit-tests its own client points.
#include "ImageViewerDlg.h"

#include "AcquisitionServices.h"
#include "ViewerRois.h"
#include "res/ViewerResourceIds.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"

#include <algorithm>

namespace {

// Turns mouse input over the panes into edits of ROIs and clippings, panning and pixel readouts.
// RouteViewerMouse converts pane messages to panel coordinates and calls the button and move
// handlers. A left press goes through PanePress, which stores the start in image coordinates, and
// then sets m_dragKind; while that is nonzero OnMouseMove hands moves to DragTo, and OnLButtonUp
// ends the drag. Rectangles live in the document per point and objective, whereas the selection,
// its pane and the drag state live in the dialog. Clipping and pan mode exclude each other, and
// each handler switches the other mode off.
constexpr UINT kPaneMenu = 131;
// Smallest width and height, in image coordinates, of a rectangle that is drawn or resized.
constexpr int kMinSize = 20;

// Opposite edges, like opposite corners, share a cursor because they resize along the same line;
// any other part gets the arrow.
UINT CursorOfPart(int part)
{
    switch (part) {
    case viewer_rois::kHitInside: return IDC_SIZEALL;
    case viewer_rois::kHitRight:
    case viewer_rois::kHitLeft: return IDC_SIZEWE;
    case viewer_rois::kHitTop:
    case viewer_rois::kHitBottom: return IDC_SIZENS;
    case viewer_rois::kHitTopRight:
    case viewer_rois::kHitBottomLeft: return IDC_SIZENESW;
    case viewer_rois::kHitTopLeft:
    case viewer_rois::kHitBottomRight: return IDC_SIZENWSE;
    default: return IDC_ARROW;
    }
}

void ShowCursorOf(int part) { ::SetCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(CursorOfPart(part)))); }

// Orders the corners so that a drag may run in any direction: (50,80) and (10,20) give left 10,
// right 50, top 20, bottom 80.
CObROI Spanning(CPoint a, CPoint b)
{
    CObROI r;
    r.left = std::min(a.x, b.x);
    r.right = std::max(a.x, b.x);
    r.top = std::min(a.y, b.y);
    r.bottom = std::max(a.y, b.y);
    return r;
}

} // namespace

// Panes count from 1 and 5 is the large one, which shows the image of m_enlargedPane; GetPaneImage
// counts from 0. An invalid image is reported as null, so callers need only one test.
CxImage* CImageViewerDlg::PaneImage(int pane) const
{
    CxImage* image = nullptr;
    if (pane >= 1 && pane <= 4)
        image = GetPaneImage(pane - 1);
    else if (pane == 5 && m_enlargedPane >= 0)
        image = GetPaneImage(m_enlargedPane);
    return image && image->IsValid() ? image : nullptr;
}

CSize CImageViewerDlg::PaneImageSize(int pane) const
{
    const CxImage* image = PaneImage(pane);
    return image ? CSize(static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight())) : CSize(0, 0);
}

// Returns 0 outside the panes, n when a drag may begin, and -n when the pane has no point or
// image. Even with -n the pane has been selected, so callers must test for n <= 0 before using the
// drag start.
int CImageViewerDlg::PanePress(CPoint client)
{
    const int n = PaneFromPoint(client);
    if (n == 0)
        return 0;
    if (m_pMain) {
        // View mode 1 reports point 1 whichever pane is pressed. Otherwise a small pane reports
        // its own number and the large one the number of the pane it enlarges, so m_enlargedPane 2
        // sends 3.
        if (m_viewMode == 1) {
            m_pMain->SendMainMessage(WM_SELECT_POINT, 0, 1);
        } else if (n <= 4) {
            m_pMain->SendMainMessage(WM_SELECT_POINT, 0, n);
            HighlightPane(n - 1);
        } else {
            m_pMain->SendMainMessage(WM_SELECT_POINT, 0, m_enlargedPane + 1);
            CheckItem(IDC_POINT_BUTTON_LARGE, true);
        }
    }
    UpdateCalculateButton();
    if (GetPanePoint(n) < 0 || !PaneImage(n))
        return -n;
    CImagePaneWnd& pane = m_panes[n == 5 ? 4 : n - 1];
    if (pane.m_hWnd)
        pane.SetFocus();
    // Kept in image coordinates so that it compares directly with the stored rectangles. The
    // current position stays at (-1,-1) until DragTo runs.
    m_dragStart = PaneToImage(n, PaneImageSize(n), ToPaneCoordinates(n, client));
    m_dragCurrent = CPoint(-1, -1);
    return n;
}

// Clears the marks of all points and objectives first, so at most one clipping is marked
// afterwards; -1 only clears. The caller must have checked that there is a document.
void CImageViewerDlg::SetClipMarks(int point)
{
    auto lists = m_pDocument->Lists();
    for (int p = 0; p < lists->points.GetSize(); ++p)
        for (BYTE& selected : lists->points[p].clipSelected)
            selected = 0;
    if (point >= 0 && point < lists->points.GetSize() && m_objective >= 1 && m_objective <= 3)
        lists->points[point].clipSelected[m_objective - 1] = 1;
}

// Fetches the rectangle a drag would act on. In clipping mode rect is filled even if the clipping
// is off and the result is false; for ROIs it is written only on success.
bool CImageViewerDlg::DragTarget(int point, CObROI& rect) const
{
    if (!m_pDocument || m_objective < 1 || m_objective > 3)
        return false;
    auto lists = m_pDocument->Lists();
    if (point < 0 || point >= lists->points.GetSize())
        return false;
    const CPointInfo& info = lists->points[point];
    const int ob = m_objective - 1;
    if (m_clippingMode) {
        rect = info.clipRect[ob];
        return info.clip[ob] != 0;
    }
    // The current index can be negative or past the end, so it is checked before use.
    const int k = info.currentRoi[ob];
    if (k < 0 || k >= info.rois[ob].GetSize())
        return false;
    rect = info.rois[ob][k];
    return true;
}

// A first press on a rectangle only selects it; a further press on the selected one starts a move
// or resize. m_dragKind holds 0 for no drag, 1 for drawing, 2 for moving and 3 to 10 for the edge
// or corner being pulled.
void CImageViewerDlg::OnLButtonDown(UINT flags, CPoint client)
{
    const int n = PanePress(client);
    if (n <= 0 || !m_pDocument || m_objective < 1 || m_objective > 3) {
        CBaseDialog::OnLButtonDown(flags, client);
        return;
    }
    const int point = GetPanePoint(n);
    const int ob = m_objective - 1;
    // A selection counts only in the pane where it was made; in another pane showing the same
    // point, a press has to select again.
    const bool selectedHere = m_roiSelected && m_roiPane == n;
    if (m_clippingMode) {
        const int h = HitTestClipping(m_dragStart, point);
        bool clipOn = false;
        {
            auto lists = m_pDocument->Lists();
            clipOn = lists->points[point].clip[ob] != 0;
        }
        if (selectedHere) {
            if (h >= viewer_rois::kHitInside) {
                // Edge and corner hit codes double as drag kinds, so their values must match the
                // ones DragTo tests.
                m_dragKind = h == viewer_rois::kHitInside ? 2 : h;
                DragTarget(point, m_dragStartRect);
                ShowCursorOf(h);
            } else {
                m_roiSelected = false;
                m_dragKind = 0;
                auto lists = m_pDocument->Lists();
                lists->points[point].clipSelected[ob] = 0;
            }
        } else if (h >= viewer_rois::kHitInside) {
            m_roiSelected = true;
            m_dragKind = 0;
            SetClipMarks(point);
        } else if (clipOn) {
            // A press beside the clipping only deselects it.
            m_roiSelected = false;
            m_dragKind = 0;
            // This path returns before the capture is taken and m_roiPane is set, so no drag
            // follows.
            SetClipMarks(-1);
            RedrawPanes(n, false);
            return;
        } else {
            m_dragKind = 1;
        }
    } else if (!m_panMode) {
        bool fluorescence = false;
        {
            auto lists = m_pDocument->Lists();
            const CPointInfo& info = lists->points[point];
            for (int k = 0; k < info.conditions.GetSize(); ++k)
                if (info.conditions[k].objective == m_objective &&
                    (info.conditions[k].filter == 2 || info.conditions[k].filter == 3))
                    fluorescence = true;
        }
        // ROIs can be drawn or selected only where a condition of the current objective uses
        // filter 2 or 3; elsewhere the press ends here without capture.
        if (!fluorescence)
            return;
        int i = -1;
        const int h = HitTestRois(m_dragStart, point, i);
        int current = -1;
        {
            auto lists = m_pDocument->Lists();
            current = lists->points[point].currentRoi[ob];
        }
        // Leaves m_dragKind at 0, so the press that picks a ROI cannot also shift it.
        auto makeCurrent = [&] {
            auto lists = m_pDocument->Lists();
            lists->points[point].currentRoi[ob] = i;
            m_roiSelected = true;
            m_dragKind = 0;
        };
        if (selectedHere) {
            // DragTo changes the current ROI, not the one hit, so a drag may start only when both
            // are the same.
            if (h >= viewer_rois::kHitInside && i == current) {
                m_dragKind = h == viewer_rois::kHitInside ? 2 : h;
                DragTarget(point, m_dragStartRect);
                ShowCursorOf(h);
            } else if (h == viewer_rois::kHitNone) {
                // Pressing empty space first drops the selection; drawing a new ROI takes another
                // press.
                m_roiSelected = false;
                m_dragKind = 0;
            } else {
                makeCurrent();
            }
        } else if (h >= viewer_rois::kHitInside) {
            makeCurrent();
        } else {
            m_dragKind = 1;
        }
    } else if (m_relativeZoom > 100) {
        m_panDrag = true;
    }
    m_buttonHeld = true;
    // Lets DragTo add one ROI for this press; after that it only reshapes it.
    m_newRoi = true;
    m_roiPane = n;
    // With the capture, later moves and the release go to this window even outside the pane, so
    // RouteViewerMouse no longer matches them.
    SetCapture();
    RedrawPanes(n, false);
    CBaseDialog::OnLButtonDown(flags, client);
}

void CImageViewerDlg::DragTo(CPoint client)
{
    // The pane of the press is used, not the one under the pointer, so coordinates keep their
    // origin when the mouse leaves it.
    const int n = m_roiPane;
    const int point = GetPanePoint(n);
    const CSize image = PaneImageSize(n);
    if (point < 0 || image.cx <= 0 || !m_pDocument || m_objective < 1 || m_objective > 3)
        return;
    ShowTimeGraphPixelValues(nullptr, nullptr, nullptr);
    const CPoint cur = PaneToImage(n, image, ToPaneCoordinates(n, client));
    m_dragCurrent = cur;
    const int ob = m_objective - 1;
    {
        auto lists = m_pDocument->Lists();
        if (point >= lists->points.GetSize())
            return;
        CPointInfo& info = lists->points[point];
        // Stays null when there is no current ROI; moving and resizing then do nothing. It points
        // into the document's lists and is valid only within this block.
        CObROI* target = nullptr;
        if (m_clippingMode)
            target = &info.clipRect[ob];
        else if (info.currentRoi[ob] >= 0 && info.currentRoi[ob] < info.rois[ob].GetSize())
            target = &info.rois[ob][info.currentRoi[ob]];

        if (m_dragKind == 1) {
            // The limit includes the image size itself: in an image 512 wide, a drag to 600 ends
            // at 512.
            const CPoint a(std::clamp<LONG>(m_dragStart.x, 0, image.cx), std::clamp<LONG>(m_dragStart.y, 0, image.cy));
            const CPoint b(std::clamp<LONG>(cur.x, 0, image.cx), std::clamp<LONG>(cur.y, 0, image.cy));
            const CObROI r = Spanning(a, b);
            const bool bigEnough = r.right - r.left >= kMinSize && r.bottom - r.top >= kMinSize;
            if (m_clippingMode) {
                // Shrinking the drag below the minimum switches the clipping off again, whereas a
                // ROI keeps its last sufficient size.
                info.clip[ob] = bigEnough ? 1 : 0;
                info.clipSelected[ob] = 0;
                if (bigEnough)
                    info.clipRect[ob] = r;
            } else if (bigEnough) {
                if (m_newRoi) {
                    // The new ROI becomes the current one, so the next move finds it as target and
                    // overwrites it instead of adding another.
                    info.rois[ob].Add(r);
                    info.currentRoi[ob] = info.rois[ob].GetSize() - 1;
                    m_newRoi = false;
                } else if (target) {
                    *target = r;
                }
            }
        } else if (m_dragKind == 2 && target) {
            const CObROI& s = m_dragStartRect;
            // The offset is measured from the rectangle at the press, so limiting it never changes
            // the size or builds up error. With left 30 and right 130 in a width of 512, dx stays
            // within -30 to 382. The rectangle must fit the image, as clamp needs ordered bounds.
            const int dx = std::clamp<int>(cur.x - m_dragStart.x, -s.left, image.cx - s.right);
            const int dy = std::clamp<int>(cur.y - m_dragStart.y, -s.top, image.cy - s.bottom);
            CObROI moved = s;
            moved.left += dx;
            moved.right += dx;
            moved.top += dy;
            moved.bottom += dy;
            *target = moved;
        } else if (m_dragKind >= 3 && m_dragKind <= 10 && target) {
            CObROI r = *target;
            const int k = m_dragKind;
            // The corner kinds move two edges: 7 top and right, 8 top and left, 9 bottom and
            // right, 10 bottom and left.
            const bool top = k == 3 || k == 7 || k == 8;
            const bool bottom = k == 6 || k == 9 || k == 10;
            const bool left = k == 5 || k == 8 || k == 10;
            const bool right = k == 4 || k == 7 || k == 9;
            // The opposite edge stays put and the pulled one stops 20 short of it: with bottom at
            // 100, top goes no further than 80.
            if (top)
                r.top = std::min<int>(std::max<int>(cur.y, 0), r.bottom - kMinSize);
            // The image border is applied last, so it takes precedence over the minimum size.
            if (bottom)
                r.bottom = std::min<int>(std::max<int>(r.top + kMinSize, cur.y), image.cy);
            if (left)
                r.left = std::min<int>(std::max<int>(cur.x, 0), r.right - kMinSize);
            if (right)
                r.right = std::min<int>(std::max<int>(r.left + kMinSize, cur.x), image.cx);
            *target = r;
        }
    }
    RedrawPanes(n, true);
}

void CImageViewerDlg::OnMouseMove(UINT flags, CPoint client)
{
    if (m_dragKind != 0) {
        DragTo(client);
        CBaseDialog::OnMouseMove(flags, client);
        return;
    }
    const int n = PaneFromPoint(client);
    const bool readable = n > 0 && GetPanePoint(n) >= 0 && PaneImage(n);
    if (!m_roiSelected && m_panMode && m_panDrag) {
        // Panning follows the pane where the press began, even when the pointer has moved off it.
        const int pane = m_roiPane > 0 ? m_roiPane : n;
        if (pane > 0 && PanToPoint(pane, PaneImageSize(pane), ToPaneCoordinates(pane, client)))
            RedrawPanes(m_enlargedPane >= 0 ? 5 : 1, true);
    } else {
        if (m_roiSelected) {
            ShowTimeGraphPixelValues(nullptr, nullptr, nullptr);
            if (n > 0 && n == m_roiPane && readable) {
                const int point = GetPanePoint(n);
                const CPoint at = PaneToImage(n, PaneImageSize(n), ToPaneCoordinates(n, client));
                int part = viewer_rois::kHitNone;
                if (m_clippingMode) {
                    part = HitTestClipping(at, point);
                } else {
                    int i = -1;
                    part = HitTestRois(at, point, i);
                    auto lists = m_pDocument->Lists();
                    // Only the current ROI shows move and resize cursors, because a press on
                    // another one merely selects it.
                    if (m_objective < 1 || m_objective > 3 || i != lists->points[point].currentRoi[m_objective - 1])
                        part = viewer_rois::kHitNone;
                }
                ShowCursorOf(part);
            }
        }
        if (readable) {
            const CSize image = PaneImageSize(n);
            ShowPixelValues(n, image, PaneToImage(n, image, ToPaneCoordinates(n, client)));
        } else {
            ShowTimeGraphPixelValues(nullptr, nullptr, nullptr);
        }
    }
    CBaseDialog::OnMouseMove(flags, client);
}

void CImageViewerDlg::OnLButtonUp(UINT flags, CPoint client)
{
    // ReleaseCapture runs only after a press that took the capture, so a stray release does not
    // disturb another window's.
    if (m_buttonHeld) {
        UpdateCalculateButton();
        ReleaseCapture();
        ShowCursorOf(viewer_rois::kHitNone);
        m_buttonHeld = false;
        m_dragKind = 0;
    }
    m_panDrag = false;
    CBaseDialog::OnLButtonUp(flags, client);
}

// Selects the rectangle under the pointer before its menu opens, so the menu applies to what was
// clicked. A press beside every rectangle keeps the selection and opens nothing.
void CImageViewerDlg::OnRButtonDown(UINT flags, CPoint client)
{
    const int n = PanePress(client);
    if (n > 0 && !m_panMode && m_pDocument && m_objective >= 1 && m_objective <= 3) {
        const int point = GetPanePoint(n);
        bool hit = false;
        if (m_clippingMode) {
            if (HitTestClipping(m_dragStart, point) >= viewer_rois::kHitInside) {
                SetClipMarks(point);
                hit = true;
            }
        } else {
            int i = -1;
            if (HitTestRois(m_dragStart, point, i) >= viewer_rois::kHitInside) {
                auto lists = m_pDocument->Lists();
                lists->points[point].currentRoi[m_objective - 1] = i;
                hit = true;
            }
        }
        if (hit) {
            m_roiSelected = true;
            m_dragKind = 0;
            m_roiPane = n;
            RedrawPanes(n, false);
            CMenu menu;
            if (menu.LoadMenu(kPaneMenu))
                if (CMenu* popup = menu.GetSubMenu(0)) {
                    // TrackPopupMenu expects screen coordinates, while the handler gets client
                    // ones.
                    CPoint screen = client;
                    ClientToScreen(&screen);
                    popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
                }
        }
    }
    CBaseDialog::OnRButtonDown(flags, client);
}

// Covers every point and all three objectives, not just those on display, and resets the
// rectangles as well as the flags.
void CImageViewerDlg::ClearAllClippings()
{
    if (!m_pDocument)
        return;
    auto lists = m_pDocument->Lists();
    for (int p = 0; p < lists->points.GetSize(); ++p) {
        CPointInfo& info = lists->points[p];
        for (int ob = 0; ob < 3; ++ob) {
            info.clip[ob] = 0;
            info.clipSelected[ob] = 0;
            info.clipRect[ob] = CObROI();
        }
    }
}

// Clippings are discarded both on entering and on leaving the mode.
void CImageViewerDlg::OnClipping()
{
    // Sent rather than posted, so the other button's command has finished before m_clippingMode
    // changes below.
    if (m_panMode && !m_clippingMode)
        SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MODE_SCROLL, BN_CLICKED), 0);
    ClearAllClippings();
    ClearRoiSelection();
    m_clippingMode = !m_clippingMode;
    CheckItem(IDC_MODE_CLIPPING, m_clippingMode);
}

void CImageViewerDlg::OnScrollImage()
{
    if (m_clippingMode) {
        if (m_panMode) {
            m_panMode = m_panDrag = false;
            CheckItem(IDC_MODE_SCROLL, false);
            if (CWnd* combo = GetDlgItem(IDC_ZOOM_COMBO))
                combo->SetFocus();
            return;
        }
        // Reached with clipping on and pan off: the clipping button's command runs to its end
        // first, then pan mode is switched below.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MODE_CLIPPING, BN_CLICKED), 0);
    }
    if (m_panMode) {
        m_panMode = m_panDrag = false;
    } else {
        m_panMode = true;
        m_panDrag = false;
        ClearAllClippings();
        // OnMouseMove pans only while no ROI is selected, so a leftover selection would block the
        // pan.
        ClearRoiSelection();
        m_clippingMode = false;
        CheckItem(IDC_MODE_CLIPPING, false);
    }
    CheckItem(IDC_MODE_SCROLL, m_panMode);
    if (CWnd* combo = GetDlgItem(IDC_ZOOM_COMBO))
        combo->SetFocus();
}

// The left and right codes equal the up and down ones in Windows, so one switch serves both bars.
// Other codes, such as the end of scrolling, change and redraw nothing.
void CImageViewerDlg::ScrollLargePane(int barId, UINT code, UINT pos)
{
    int& field = barId == IDC_SCROLL_H ? m_scrollH : m_scrollV;
    int value = field;
    switch (code) {
    case SB_LINELEFT: value -= 1; break;
    case SB_LINERIGHT: value += 1; break;
    case SB_PAGELEFT: value -= 10; break;
    case SB_PAGERIGHT: value += 10; break;
    case SB_THUMBPOSITION:
    // The position arrives as 16 bits and the range extends below zero, so it is read as signed:
    // 65526 means -10.
    case SB_THUMBTRACK: value = static_cast<int>(static_cast<short>(pos)); break;
    default: return;
    }
    field = std::clamp(value, -viewer_zoom::kScrollRange, viewer_zoom::kScrollRange);
    // A scroll bar does not keep its thumb at the new place by itself, so the limited value is set
    // explicitly.
    if (auto* bar = static_cast<CScrollBar*>(GetDlgItem(barId)))
        bar->SetScrollPos(field);
    RedrawPanes(5, false);
}

void CImageViewerDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    if (bar && bar->GetDlgCtrlID() == IDC_SCROLL_V) {
        ScrollLargePane(IDC_SCROLL_V, code, pos);
        return;
    }
    if (bar && bar->GetDlgCtrlID() == IDC_Z_SLIDER) {
        OnZSlider();
        return;
    }
    CBaseDialog::OnVScroll(code, pos, bar);
}

// True means the message has been handled here and should go no further; other messages and
// windows give false.
bool CImageViewerDlg::RouteViewerMouse(MSG& msg)
{
    if (msg.message != WM_LBUTTONDOWN && msg.message != WM_LBUTTONUP && msg.message != WM_RBUTTONDOWN &&
        msg.message != WM_MOUSEMOVE)
        return false;
    // The panes forward nothing: a press or move over a pane (or its host) is the panel's own.
    bool overPane = false;
    // Both the pane window and the dialog control hosting it count; the four small hosts need
    // consecutive ids from IDC_PANE0.
    for (int k = 0; k < 5 && !overPane; ++k) {
        CWnd* host = GetDlgItem(k == 4 ? IDC_PANE_LARGE : IDC_PANE0 + k);
        overPane = msg.hwnd == m_panes[k].m_hWnd || (host && msg.hwnd == host->m_hWnd);
    }
    if (!overPane)
        return false;
    // The position is relative to the window that got the message, so it goes through screen
    // coordinates to become the panel's.
    CPoint at(msg.lParam);
    ::ClientToScreen(msg.hwnd, &at);
    ScreenToClient(&at);
    const UINT flags = static_cast<UINT>(msg.wParam);
    switch (msg.message) {
    case WM_LBUTTONDOWN: OnLButtonDown(flags, at); break;
    case WM_LBUTTONUP: OnLButtonUp(flags, at); break;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, at); break;
    default: OnMouseMove(flags, at); break;
    }
    return true;
}
