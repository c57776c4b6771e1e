/*
 * Shows the stage as a square map with the document's points, the well buttons, the wide-field
 * grid, the browse area and the dish divider, and moves the stage when the user drags the cross
 * hair. GuideDlg holds the items and areas, while its child GuideWnd reads them straight from the
 * owner, paints them and handles the mouse. OnShowPanel rebuilds the content for the current mode:
 * it sets the field of view and well, copies the points, then lays out the labels, which need
 * both. Later changes arrive through the setters and messages, which store their values and
 * invalidate the map.
 */
#include "GuideDlg.h"

#include "AcquisitionServices.h"
#include "CameraControl.h"
#include "ExperimentDoc.h"
#include "MainWindowServices.h"
#include "MicroscopeControl.h"
#include "NameTables.h"
#include "PathUtil.h"
#include "WaitUtil.h"
#include "res/ListResourceIds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The margins hold what Paint draws outside the frame: the Y position in microns on the left, the
// letter Y on top.
constexpr int kMapLeft = 50;
constexpr int kMapTop = 20;
// Stage range in pulses, used for an axis when there is no microscope or its maximum is not
// positive.
constexpr int kStageLimit = 6290;
// This dish type turns on the well numbers 1 to 4 and suppresses the divider lines.
constexpr int kDishTypeFourCompartments = 1;
constexpr COLORREF kCrossHair = RGB(127, 127, 127);
constexpr COLORREF kCurrentMarker = RGB(255, 0, 0);
constexpr COLORREF kDragCrossHair = RGB(192, 192, 192);
constexpr COLORREF kPoint = RGB(82, 68, 155);
constexpr COLORREF kHighlightedPoint = RGB(255, 217, 121);
constexpr COLORREF kBrowse = RGB(206, 90, 192);
constexpr COLORREF kDivider = RGB(244, 151, 182);
constexpr COLORREF kWellButton = RGB(224, 224, 224);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kMarkedEdge = RGB(255, 128, 0);
constexpr COLORREF kSelectedEdge = RGB(185, 219, 243);

// For these models OnShowPanel widens the painted frame by 4 pixels on each side; the map scale
// itself stays the same.
bool IsCameraWithLargeFrame(int model) { return model == 12 || model == 13; }

// Half size in pixels of the current-position marker by magnification.
void MarkerHalfSize(int magnification, int& x, int& y)
{
    switch (magnification) {
    case 10: x = 8, y = 6; break;
    case 40: x = 3, y = 2; break;
    case 80: x = 2, y = 1; break;
    default: x = 4, y = 3; break;
    }
}

} // namespace

BEGIN_MESSAGE_MAP(GuideWnd, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_CAPTURECHANGED, OnCaptureChangedMessage)
END_MESSAGE_MAP()

GuideWnd::GuideWnd(GuideDlg* owner, MicroscopeControl* microscope, int size) : m_owner(owner), m_microscope(microscope)
{
    m_map.size = size;
    m_map.left = kMapLeft;
    m_map.top = kMapTop;
    if (microscope) {
        // Each axis falls back on its own, so a microscope that reports just one usable limit
        // still keeps that one.
        m_map.xLimit = microscope->m_state.xMax > 0 ? microscope->m_state.xMax.load() : kStageLimit;
        m_map.yLimit = microscope->m_state.yMax > 0 ? microscope->m_state.yMax.load() : kStageLimit;
    } else {
        m_map.xLimit = kStageLimit;
        m_map.yLimit = kStageLimit;
    }
    // The marker starts in the middle of the range until SetStagePosition or a finished drag
    // places it.
    m_currentX = m_map.xLimit / 2;
    m_currentY = m_map.yLimit / 2;
    // CreatePointFont counts in tenths of a point, so this is 8 points.
    m_font.CreatePointFont(80, "Arial");
}

GuideWnd::~GuideWnd() = default;

CRect GuideWnd::MapRect() const
{
    return CRect(m_map.left, m_map.top, m_map.left + m_map.size, m_map.top + m_map.size);
}

CRect GuideWnd::WellButton(int well) const
{
    // The four buttons hang down the right edge of the enlarged frame. They are 25 high but 24
    // apart, so neighbours share a border line: with the frame top at 20, button 2 covers 44 to 68
    // and button 3 starts at 68. The left edge likewise lies on the frame's right line.
    CRect frame = MapRect();
    frame.InflateRect(m_frameEnlargement, m_frameEnlargement);
    const int top = frame.top + 24 * (well - 1);
    return CRect(frame.right - 1, top, frame.right - 1 + 16, top + 25);
}

int GuideWnd::HitTestWell(CPoint point) const
{
    // Well 0 means a map without well buttons; Paint draws none then, so none may be hit either.
    if (m_well == 0)
        return 0;
    for (int well = 1; well <= 4; ++well)
        if (WellButton(well).PtInRect(point))
            return well;
    return 0;
}

void GuideWnd::Layout()
{
    // Labels are measured with the font Paint uses, otherwise their rectangles would not fit the
    // drawn text. The window must exist for the DC, and the field of view must be set beforehand.
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_font);
    LayoutGuideItems(m_owner->m_items, m_map, m_fovX, m_fovY, [&](const std::string& text, int& width, int& height) {
        const CSize size = dc.GetTextExtent(text.c_str(), static_cast<int>(text.size()));
        width = size.cx;
        height = size.cy;
    });
    dc.SelectObject(old);
}

void GuideWnd::UpdateWideFieldRect()
{
    // Paint reads the cached pixel rectangle, so this must run again after the area's corners
    // change.
    const GuideDlg& o = *m_owner;
    m_wideFieldRect =
        AreaPixelRect(m_map, o.m_wideFieldX1, o.m_wideFieldY1, o.m_wideFieldX2, o.m_wideFieldY2, m_fovX, m_fovY);
}

void GuideWnd::UpdateBrowseRect()
{
    const GuideDlg& o = *m_owner;
    m_browseRect = AreaPixelRect(m_map, o.m_browseX1, o.m_browseY1, o.m_browseX2, o.m_browseY2, m_fovX, m_fovY);
}

void GuideWnd::SelectWell(int well)
{
    // This changes just the well on view; the dish itself moves when a drag ends while another
    // well is current.
    m_well = well;
    // HOOK: the wide-field view (a later part) is told of the well here once it exists.
    Invalidate(FALSE);
}

void GuideWnd::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Everything is drawn into a memory bitmap and copied over in one step, so the repaints during
    // a drag do not flicker. That is also why the callers invalidate without erasing.
    CDC memory;
    memory.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    // The bitmap is made from the paint DC because a new memory DC holds a monochrome bitmap and
    // would give a black and white one.
    bitmap.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    memory.FillSolidRect(&client, kWhite);
    Paint(memory);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap must leave the DC before it is destroyed, and it is destroyed first, being
    // declared after the DC.
    memory.SelectObject(oldBitmap);
}

void GuideWnd::Paint(CDC& dc)
{
    // Layers go from back to front: frame, well buttons, grid, texts, browse area, divider,
    // points, cross hair, and the frame once more at the end.
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    CRect frame = MapRect();
    frame.InflateRect(m_frameEnlargement, m_frameEnlargement);
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&black);
    dc.Rectangle(&frame);

    if (m_well > 0) {
        CBrush grey(kWellButton);
        for (int well = 1; well <= 4; ++well) {
            const CRect button = WellButton(well);
            // The well on view keeps the white background; the others are greyed and so look like
            // buttons to press.
            if (well != m_well)
                dc.FillRect(&button, &grey);
            dc.SelectStockObject(NULL_BRUSH);
            dc.Rectangle(&button);
            CRect text = button;
            const std::string label = std::to_string(well);
            dc.DrawText(label.c_str(), static_cast<int>(label.size()), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }

    if (m_owner->m_wideFieldShown)
        PaintWideFieldGrid(dc);

    dc.TextOut(frame.right + 4, frame.bottom - 12, "X", 1);
    dc.TextOut(frame.left, frame.top - 16, "Y", 1);

    // During a drag the micron values follow the target, while the red marker stays at the current
    // position.
    const int shownX = m_dragging ? m_targetX : m_currentX;
    const int shownY = m_dragging ? m_targetY : m_currentY;
    if (m_dragEnabled) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0lfum", PulsesToMicronsXY(shownX));
        const CSize xSize = dc.GetTextExtent(text, static_cast<int>(std::strlen(text)));
        dc.TextOut(m_map.ToPixelX(shownX) - xSize.cx / 2, frame.bottom + 2, text, static_cast<int>(std::strlen(text)));
        std::snprintf(text, sizeof text, "%.0lfum", PulsesToMicronsXY(shownY));
        const CSize ySize = dc.GetTextExtent(text, static_cast<int>(std::strlen(text)));
        dc.TextOut(frame.left - ySize.cx - 2, m_map.ToPixelY(shownY) - ySize.cy / 2, text,
                   static_cast<int>(std::strlen(text)));
    }

    if (m_owner->m_browseShown) {
        CPen browse(PS_SOLID, 1, kBrowse);
        dc.SelectObject(&browse);
        dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(m_browseRect.left, m_browseRect.bottom, m_browseRect.right, m_browseRect.top);
        // The browse pen ends with this block, so the black pen has to replace it in the DC first.
        dc.SelectObject(&black);
    }

    PaintDividedDish(dc);

    CBrush pointBrush(kPoint);
    CBrush highlightBrush(kHighlightedPoint);
    CPen pointPen(PS_SOLID, 1, kPoint);
    CPen highlightPen(PS_SOLID, 1, kHighlightedPoint);
    for (const CGuidePoint& item : m_owner->m_items) {
        // Without wells m_well is 0, and just the points stored with dish 0 appear.
        if (item.pointDish != m_well)
            continue;
        dc.SelectObject(item.highlighted ? &highlightPen : &pointPen);
        dc.SelectObject(item.highlighted ? &highlightBrush : &pointBrush);
        dc.Rectangle(item.viewX - 4, item.viewY - 3, item.viewX + 4, item.viewY + 3);
        // An item whose label was not placed is drawn as a bare marker and gets no tip in
        // OnToolHitTest.
        if (item.labelPlaced)
            dc.TextOut(item.labelRect.left, item.labelRect.top, item.label.c_str(),
                       static_cast<int>(item.label.size()));
    }

    if (m_dragEnabled) {
        dc.SelectStockObject(NULL_BRUSH);
        CPen cross(PS_SOLID, 1, kCrossHair);
        const int px = m_map.ToPixelX(m_currentX);
        const int py = m_map.ToPixelY(m_currentY);
        dc.SelectObject(&cross);
        dc.MoveTo(frame.left, py);
        dc.LineTo(frame.right, py);
        dc.MoveTo(px, frame.top);
        dc.LineTo(px, frame.bottom);
        CPen marker(PS_SOLID, 1, kCurrentMarker);
        dc.SelectObject(&marker);
        // Rectangle leaves out its right and bottom edges; the added 1 keeps the marker centred on
        // the cross hair. Half sizes 8 and 6 give 17 by 13 pixels.
        dc.Rectangle(px - m_markerHalfX, py - m_markerHalfY, px + m_markerHalfX + 1, py + m_markerHalfY + 1);
        if (m_dragging) {
            CPen drag(PS_SOLID, 1, kDragCrossHair);
            dc.SelectObject(&drag);
            const int tx = m_map.ToPixelX(m_targetX);
            const int ty = m_map.ToPixelY(m_targetY);
            dc.MoveTo(frame.left, ty);
            dc.LineTo(frame.right, ty);
            dc.MoveTo(tx, frame.top);
            dc.LineTo(tx, frame.bottom);
            dc.Rectangle(tx - m_markerHalfX, ty - m_markerHalfY, tx + m_markerHalfX + 1, ty + m_markerHalfY + 1);
        }
    }

    dc.SelectObject(&black);
    dc.SelectStockObject(NULL_BRUSH);
    // The outline is drawn again because grid edges, divider lines and markers may have run over
    // it.
    dc.Rectangle(&frame);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldFont);
}

void GuideWnd::PaintWideFieldGrid(CDC& dc)
{
    const GuideDlg& o = *m_owner;
    // The counts are stored as given by SetWideFieldArea; clamping them here keeps the indexes
    // inside the 15 by 20 cell array.
    const int columns = std::clamp(o.m_columns, 0, 15);
    const int rows = std::clamp(o.m_rows, 0, 20);
    if (columns <= 0 || rows <= 0)
        return;
    const GuideRect& r = m_wideFieldRect;
    // Cells outside the grid count as 0, so an outer edge takes its colour from the one cell
    // inside it.
    auto state = [&](int j, int k) { return j >= 0 && j < columns && k >= 0 && k < rows ? o.m_cells[j][k] : 0; };
    // An edge belongs to two cells and the stronger state wins: 2 beside 1 gives the marked
    // colour, 1 beside 0 the selected one, and 0 beside 0 draws nothing.
    auto edgeColour = [](int a, int b, COLORREF& colour) {
        if (a == 2 || b == 2)
            colour = kMarkedEdge;
        else if (a == 1 || b == 1)
            colour = kSelectedEdge;
        else
            return false;
        return true;
    };
    // Vertical edges: boundary d between columns d-1 and d, for every row.
    for (int d = 0; d <= columns; ++d) {
        const int x = GridBoundary(d, columns, r.left, r.right);
        for (int k = 0; k < rows; ++k) {
            COLORREF colour;
            if (!edgeColour(state(d - 1, k), state(d, k), colour))
                continue;
            const int y0 = GridBoundary(k + 1, rows, r.top, r.bottom);
            const int y1 = GridBoundary(k, rows, r.top, r.bottom);
            // Either end may be the smaller pixel, hence min and max. Both ends are included so
            // that the edges meet at the corners.
            for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
                dc.SetPixel(x, y, colour);
        }
    }
    // Horizontal edges: boundary k lies between rows k-1 and k, so there is one more boundary than
    // rows. They come after the vertical ones and take the shared corner pixels.
    for (int k = 0; k <= rows; ++k) {
        const int y = GridBoundary(k, rows, r.top, r.bottom);
        for (int j = 0; j < columns; ++j) {
            COLORREF colour;
            if (!edgeColour(state(j, k - 1), state(j, k), colour))
                continue;
            const int x0 = GridBoundary(j, columns, r.left, r.right);
            const int x1 = GridBoundary(j + 1, columns, r.left, r.right);
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
                dc.SetPixel(x, y, colour);
        }
    }
}

void GuideWnd::PaintDividedDish(CDC& dc)
{
    const CExperimentDoc* doc = m_owner->m_pDocument;
    if (!doc || doc->dishType == kDishTypeFourCompartments || !doc->dividedDish.enabled)
        return;
    // The enlarged frame reaches beyond the normal range, so the lines are extended by 170 stage
    // units at both ends to reach it.
    const bool large = m_frameEnlargement > 0;
    const double low = large ? -170 : 0;
    const double high = large ? 6450 : 6280;
    const double cx = doc->dividedDish.pointX;
    const double cy = doc->dividedDish.pointY;
    const double angle = doc->dividedDish.angle * 3.14159265358979323846 / 180.0;
    CPen pen(PS_SOLID, 1, kDivider);
    CPen* old = dc.SelectObject(&pen);
    // Four rays a quarter turn apart form a cross around the stored centre; an angle of 30 gives
    // rays at 30, 120, 210 and 300 degrees.
    for (int k = 0; k < 4; ++k) {
        const double a = angle + k * 3.14159265358979323846 / 2;
        const double dx = std::cos(a);
        const double dy = std::sin(a);
        // Walk out from the centre to the edge of the range.
        double t = 1e9;
        // Each direction component gives the distance to the limit it heads for, and the smallest
        // is where the ray leaves the range. From 3140, 3140 at angle 0 with limits 0 and 6280,
        // the first ray has length 3140. Components close to zero are skipped, since that ray runs
        // parallel to the limit and the division would explode.
        if (dx > 1e-9)
            t = std::min(t, (high - cx) / dx);
        if (dx < -1e-9)
            t = std::min(t, (low - cx) / dx);
        if (dy > 1e-9)
            t = std::min(t, (high - cy) / dy);
        if (dy < -1e-9)
            t = std::min(t, (low - cy) / dy);
        // A centre on or beyond the limit gives no positive length, and a value still near the
        // start value means no limit was met; neither ray is drawn.
        if (t <= 0 || t > 1e8)
            continue;
        dc.MoveTo(m_map.ToPixelX(static_cast<int>(cx)), m_map.ToPixelY(static_cast<int>(cy)));
        dc.LineTo(m_map.ToPixelX(static_cast<int>(cx + dx * t)), m_map.ToPixelY(static_cast<int>(cy + dy * t)));
    }
    dc.SelectObject(old);
}

void GuideWnd::OnLButtonDown(UINT, CPoint point)
{
    // The map is tested before the well buttons. With dragging disabled or the map locked, the
    // press goes on to the button test.
    if (MapRect().PtInRect(point) && m_dragEnabled && !m_locked) {
        m_dragging = TRUE;
        m_targetX = m_map.ToStageX(point.x);
        m_targetY = m_map.ToStageY(point.y);
        // Capture keeps the mouse messages coming when the pointer leaves the window, so the
        // button release is not missed.
        SetCapture();
        Invalidate(FALSE);
        return;
    }
    const int well = HitTestWell(point);
    if (well > 0 && well != m_well)
        SelectWell(well);
}

void GuideWnd::OnMouseMove(UINT, CPoint point)
{
    if (!m_dragging)
        return;
    const int x = m_map.ToStageX(point.x);
    const int y = m_map.ToStageY(point.y);
    // Mouse moves that map to the same stage position need no repaint.
    if (x == m_targetX && y == m_targetY)
        return;
    m_targetX = x;
    m_targetY = y;
    Invalidate(FALSE);
}

void GuideWnd::OnLButtonUp(UINT, CPoint point)
{
    if (!m_dragging)
        return;
    m_targetX = m_map.ToStageX(point.x);
    m_targetY = m_map.ToStageY(point.y);
    // The flag must be cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise be
    // handled as a lost drag. Clearing it before the move also lets SetStagePosition accept
    // positions again.
    m_dragging = FALSE;
    CWaitCursor wait;
    // A release at the current position sends nothing to the dish or the stage.
    if (m_targetX != m_currentX || m_targetY != m_currentY) {
        auto* main = m_owner->m_pMainDlg;
        // The target lies in the well on view. If the main window is at another well, SendDish is
        // called for the viewed one before the XY move.
        if (main && m_well > 0 && m_well != main->GetCurrentWell()) {
            if (main->GetMode() == 1)
                main->SelectPoint(-1, TRUE);
            main->SendDish(m_well, 0, 0, 0);
        }
        // The marker takes the target at once, without waiting for a position report, and does so
        // even when there is no microscope.
        m_currentX = m_targetX;
        m_currentY = m_targetY;
        if (m_microscope)
            m_microscope->MoveAbsoluteXY(m_currentX, m_currentY, FALSE, -1);
    }
    Invalidate(FALSE);
    ::ReleaseCapture();
}

LRESULT GuideWnd::OnCaptureChangedMessage(WPARAM, LPARAM)
{
    // A drag that lost the mouse (a modal box, the busy state) ends without a move.
    if (m_dragging) {
        m_dragging = FALSE;
        Invalidate(FALSE);
    }
    return 0;
}

INT_PTR GuideWnd::OnToolHitTest(CPoint point, TOOLINFO* info) const
{
    // Labels are searched first and get their item index plus 1, so the first item gives 1; well
    // buttons give 100 plus the well, 103 for well 3. -1 means nothing is under the pointer.
    INT_PTR id = -1;
    const std::vector<CGuidePoint>& items = m_owner->m_items;
    for (size_t i = 0; i < items.size() && id < 0; ++i) {
        const CGuidePoint& item = items[i];
        // The same test as in Paint, so labels of other wells cannot be hit.
        if (item.pointDish != m_well || !item.labelPlaced)
            continue;
        const CRect label(item.labelRect.left, item.labelRect.top, item.labelRect.right, item.labelRect.bottom);
        if (label.PtInRect(point)) {
            id = static_cast<INT_PTR>(i) + 1;
            m_tipText = item.labelTip;
        }
    }
    if (id < 0) {
        const int well = HitTestWell(point);
        if (well > 0) {
            id = 100 + well;
            m_tipText = "Well " + std::to_string(well);
        }
    }
    if (id >= 0 && info) {
        info->hwnd = m_hWnd;
        info->uId = static_cast<UINT_PTR>(id);
        GetClientRect(&info->rect);
        info->lpszText = m_tipText.data();
    }
    return id;
}

BEGIN_MESSAGE_MAP(GuideDlg, CBaseDialog)
ON_MESSAGE(WM_POINTS_CHANGED, OnPointsChanged)
ON_MESSAGE(WM_SELECT_POINT, OnSelectPoint)
ON_WM_DESTROY()
END_MESSAGE_MAP()

GuideDlg::GuideDlg(CWnd* parent) : CBaseDialog(IDD_GUIDE, parent) { }

GuideDlg::~GuideDlg() = default;

BOOL GuideDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // A map that already exists is kept, so a repeated initialisation does not create a second
    // child window.
    if (m_map)
        return TRUE;
    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    auto map = std::make_unique<GuideWnd>(this, microscope, m_size);
    // The 70 is the left margin of 50 plus 20 on the right. A well button ends 15 pixels past the
    // frame, and the frame may be 4 larger, so 19 of those 20 are used. The 40 is 20 above and 20
    // below.
    const int width = m_size + 70;
    const int height = m_size + 40;
    SetClientSize(*this, width, height);
    CWnd* frame = GetDlgItem(IDC_GUIDE_FRAME);
    if (frame)
        frame->MoveWindow(0, 0, width, height);
    // This window class has no background brush; OnPaint covers the whole client area itself.
    const LPCSTR className = AfxRegisterWndClass(0);
    if (!frame ||
        !map->Create(className, "Guide", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), frame, IDC_GUIDE_FRAME)) {
        map->DestroyWindow();
        return FALSE;
    }
    map->EnableToolTips(TRUE);
    EnableToolTips(TRUE);
    // The map is handed over after its window has been created, so the m_map checks elsewhere do
    // not see a half-made one. On failure the local pointer frees it.
    m_map = std::move(map);
    return TRUE;
}

void GuideDlg::Repaint()
{
    // The setters may be called before the window is created or after it is destroyed; they then
    // just store their values.
    if (m_map && m_map->m_hWnd)
        m_map->Invalidate(FALSE);
}

void GuideDlg::OnShowPanel()
{
    // The old content is dropped before the checks below, so an early return leaves an empty map
    // and not the previous one.
    m_items.clear();
    m_wideFieldShown = FALSE;
    m_browseShown = FALSE;
    std::fill(&m_cells[0][0], &m_cells[0][0] + 15 * 20, BYTE{0});
    if (!m_map || !m_pMainDlg || !m_pDocument)
        return;
    const int mode = m_pMainDlg->GetMode();
    MicroscopeControl* microscope = m_pMainDlg->GetMicroscope();
    CameraControl* camera = m_pMainDlg->GetCamera();
    // A connected camera decides the model; without one the document's model stands in.
    const int cameraModel = camera ? camera->m_state.cameraModel.load() : m_pDocument->ccdModel;
    auto liveView = [&] {
        if (microscope) {
            SetFieldOfView(cameraModel, microscope->m_state.objective);
            SetStagePosition(microscope->m_state.x, microscope->m_state.y);
        }
    };
    int model = cameraModel;
    // Mode 1 shows the live position and the current well. Modes 2 and 3 take the camera model
    // from the document, assume objective 1 and start at well 1 of a four-compartment dish. Other
    // modes show the live position without wells or points.
    if (mode == 1) {
        liveView();
        m_map->m_well = m_pMainDlg->GetCurrentWell();
    } else if (mode == 2 || mode == 3) {
        model = m_pDocument->ccdModel;
        SetFieldOfView(model, 1);
        m_map->m_well = m_pDocument->dishType == kDishTypeFourCompartments ? 1 : 0;
    } else {
        liveView();
        m_map->m_well = 0;
    }
    if (mode >= 1 && mode <= 3) {
        auto lists = m_pDocument->Lists();
        // Items keep the order and index of the document's points; HighlightPoint and
        // OnPointsChanged rely on this pairing.
        for (int i = 0; i < lists->points.GetSize(); ++i) {
            const CPointInfo& point = lists->points[i];
            CGuidePoint item;
            item.pointX = point.pointX;
            item.pointY = point.pointY;
            item.pointDish = point.pointDish;
            // Mode 1 starts with nothing highlighted; the other two take over the document's
            // selection.
            item.highlighted = mode == 1 ? 0 : point.selected;
            m_items.push_back(item);
        }
    }
    m_map->m_frameEnlargement = IsCameraWithLargeFrame(model) ? 4 : 0;
    // The layout comes last because it needs the items and the field of view set above.
    m_map->Layout();
    Repaint();
}

void GuideDlg::SetStagePosition(int x, int y)
{
    // Positions reported during a drag are dropped, so the comparison at button release still uses
    // the position from before it.
    if (!m_map || m_map->m_dragging)
        return;
    m_map->m_currentX = x;
    m_map->m_currentY = y;
    Repaint();
}

void GuideDlg::SetFieldOfView(int cameraModel, int objective)
{
    // An objective outside 1 to 3 leaves the previous field of view and marker size in place.
    if (!m_map || objective < 1 || objective > 3)
        return;
    const int nosepiece = m_pDocument ? m_pDocument->nosepieceType : 0;
    const int magnification = GetObjectiveMagnification(objective, nosepiece);
    GetFieldOfView(cameraModel, magnification, m_map->m_fovX, m_map->m_fovY);
    MarkerHalfSize(magnification, m_map->m_markerHalfX, m_map->m_markerHalfY);
    Repaint();
}

void GuideDlg::SetWideFieldArea(int x1, int y1, int x2, int y2, int columns, int rows, const BYTE cells[15][20])
{
    m_wideFieldX1 = x1;
    m_wideFieldY1 = y1;
    m_wideFieldX2 = x2;
    m_wideFieldY2 = y2;
    m_columns = columns;
    m_rows = rows;
    // The full 15 by 20 array is copied whatever columns and rows say, so the caller must pass one
    // of that size.
    for (int j = 0; j < 15; ++j)
        for (int k = 0; k < 20; ++k)
            m_cells[j][k] = cells[j][k];
    m_wideFieldShown = TRUE;
    if (m_map)
        m_map->UpdateWideFieldRect();
    Repaint();
}

void GuideDlg::SetBrowseArea(BOOL on, int x1, int y1, int x2, int y2)
{
    m_browseShown = on;
    // Switching the area off keeps its corners and just hides it.
    if (on) {
        m_browseX1 = x1;
        m_browseY1 = y1;
        m_browseX2 = x2;
        m_browseY2 = y2;
        if (m_map)
            m_map->UpdateBrowseRect();
    }
    Repaint();
}

void GuideDlg::SyncWell()
{
    // Outside mode 1 the well on view is independent of the main window and stays as it is.
    if (!m_map || !m_pMainDlg || m_pMainDlg->GetMode() != 1)
        return;
    const bool fourCompartments = m_pDocument && m_pDocument->dishType == kDishTypeFourCompartments;
    m_map->SelectWell(fourCompartments ? m_pMainDlg->GetCurrentWell() : 0);
}

void GuideDlg::HighlightPoint(int index)
{
    // At most one item ends up highlighted; an index outside the list, such as -1, clears them
    // all.
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i].highlighted = static_cast<int>(i) == index ? 1 : 0;
    Repaint();
}

void GuideDlg::SetLocked(BOOL locked)
{
    if (m_map)
        m_map->m_locked = locked;
}

LRESULT GuideDlg::OnPointsChanged(WPARAM, LPARAM)
{
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        // Just the selection flags are refreshed, paired by index. The loop stops at the shorter
        // list, since the document may have gained or lost points since OnShowPanel.
        for (size_t i = 0; i < m_items.size() && static_cast<int>(i) < lists->points.GetSize(); ++i)
            m_items[i].highlighted = lists->points[static_cast<int>(i)].selected;
    }
    Repaint();
    return 0;
}

LRESULT GuideDlg::OnSelectPoint(WPARAM wParam, LPARAM lParam)
{
    if (!m_map || !m_pDocument)
        return 0;
    int dish = -1;
    {
        auto lists = m_pDocument->Lists();
        const CPointInfoArray& points = lists->points;
        const int n = static_cast<int>(lParam);
        // With wParam 0, lParam counts from 1 among the selected points: for flags 0, 1, 0, 1 the
        // value 2 finds index 3. With wParam 1 it is the zero-based index in the whole list.
        if (wParam == 0 && n > 0) {
            int shown = 0;
            for (int i = 0; i < points.GetSize() && dish < 0; ++i)
                if (points[i].selected && ++shown == n)
                    dish = points[i].pointDish;
        } else if (wParam == 1 && n >= 0 && n < points.GetSize()) {
            dish = points[n].pointDish;
        }
    }
    // A point that was not found leaves dish at -1, and the well on view does not change.
    if (dish >= 0)
        m_map->SelectWell(dish);
    return 0;
}

void GuideDlg::OnDestroy()
{
    // The window is destroyed while its C++ object still exists, and the object is freed
    // afterwards. From then on the null checks turn late calls into no-ops for the map.
    if (m_map && m_map->m_hWnd)
        m_map->DestroyWindow();
    m_map.reset();
    CBaseDialog::OnDestroy();
}
