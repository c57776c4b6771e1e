// The viewer's ROIs and clippings: pane lookups, hit tests, the arrow keys and Delete, the reset of
// the selection, the pan of a zoomed pane and the pixel readout under the mouse. ROIs and clippings
// live in the document's point records and change only under its lock.
#include "ImageViewerDlg.h"

#include "AcquisitionServices.h"
#include "ViewerRois.h"
#include "res/ViewerResourceIds.h"

#include "model/ExperimentDoc.h"

#include <algorithm>

namespace {

// Maps mouse positions to panes, image pixels and document records, and edits the ROI or clipping
// selected there. Pane numbers run from 1 to 4 for the small panes and 5 for the large one, with 0
// for none, so this table is indexed by the number less one. GetPanePoint turns a pane number into
// a zero-based point index, which the other methods use to reach the point's records. Objectives
// run from 1 to 3 and index the per-objective arrays less one. Edits are made inside a scope that
// holds the lists, and the redraw follows after it.
constexpr int kPaneHosts[5] = {IDC_PANE0, IDC_PANE1, IDC_PANE2, IDC_PANE3, IDC_PANE_LARGE};

// Uses the fixed layout sizes instead of measuring windows; any number other than 5 counts as a
// small pane.
CSize PaneSize(int pane)
{
    return pane == 5 ? CSize(viewer_zoom::kLargeWidth, viewer_zoom::kLargeHeight)
                     : CSize(viewer_zoom::kSmallWidth, viewer_zoom::kSmallHeight);
}

} // namespace

int CImageViewerDlg::PaneFromPoint(CPoint client) const
{
    auto inside = [&](int host) {
        CWnd* item = m_hWnd ? GetDlgItem(host) : nullptr;
        if (!item)
            return false;
        CRect r;
        // GetWindowRect answers in screen coordinates, while the point is in the dialog's client
        // coordinates.
        item->GetWindowRect(r);
        ScreenToClient(r);
        return r.PtInRect(client) != FALSE;
    };
    // While a pane is enlarged the small panes are not tested, so a point outside the large pane
    // gives 0 even where a small pane lies.
    if (m_enlargedPane >= 0)
        return inside(IDC_PANE_LARGE) ? 5 : 0;
    for (int k = 0; k < 4; ++k)
        if (inside(kPaneHosts[k]))
            return k + 1;
    return 0;
}

CPoint CImageViewerDlg::ToPaneCoordinates(int pane, CPoint client) const
{
    if (pane < 1 || pane > 5 || !m_hWnd)
        return client;
    CRect r;
    if (CWnd* item = GetDlgItem(kPaneHosts[pane - 1])) {
        item->GetWindowRect(r);
        ScreenToClient(r);
    }
    const CSize size = PaneSize(pane);
    // Holds a drag that leaves the pane at its edge: with the pane's left side at 30, a client x
    // of 20 gives 0, not -10. The upper bound is the size itself, so the result can be one past
    // the last pixel.
    return CPoint(std::clamp<LONG>(client.x - r.left, 0, size.cx), std::clamp<LONG>(client.y - r.top, 0, size.cy));
}

CPoint CImageViewerDlg::PaneToImage(int pane, CSize image, CPoint panePoint) const
{
    const CRect rect = GetImageRect();
    return viewer_rois::PaneToImage(rect, GetPaneFrameSize(pane), image, panePoint);
}

// Pane 5 resolves to the point of the small pane it enlarges. The result is zero-based with -1 for
// none, while number is one-based with 0 for none and is written in both cases.
int CImageViewerDlg::GetPanePoint(int pane, int* number) const
{
    int point = -1;
    if (pane >= 1 && pane <= 4)
        point = PanePoint(pane - 1);
    else if (pane == 5 && m_enlargedPane >= 0)
        point = PanePoint(m_enlargedPane);
    if (number)
        *number = point + 1;
    return point;
}

// Returns 0 when the pane has no point or there is no document, and -1 when the point has no
// condition for the current objective. Of several conditions with that objective the first one
// decides.
int CImageViewerDlg::GetPaneResolution(int pane) const
{
    const int point = GetPanePoint(pane);
    if (point < 0 || !m_pDocument)
        return 0;
    auto lists = m_pDocument->Lists();
    if (point >= lists->points.GetSize())
        return 0;
    const CPointInfo& info = lists->points[point];
    for (int k = 0; k < info.conditions.GetSize(); ++k)
        if (info.conditions[k].objective == m_objective)
            return info.conditions[k].resolution;
    return -1;
}

CSize CImageViewerDlg::GetPaneFrameSize(int pane) const { return viewer_rois::FrameSize(GetPaneResolution(pane)); }

// Copies the record out, so the caller can use it after the lists are released. On failure entry
// is left as it was, but number may already be filled.
bool CImageViewerDlg::GetPaneRoundPoint(int pane, CRoundPoint& entry, int* number) const
{
    const int point = GetPanePoint(pane, number);
    if (point < 0 || !m_pDocument)
        return false;
    auto lists = m_pDocument->Lists();
    if (m_currentRound < 0 || m_currentRound >= lists->rounds.GetSize())
        return false;
    const CRoundInfo& round = lists->rounds[m_currentRound];
    // A round can hold fewer point records than the document has points.
    if (point >= round.points.GetSize())
        return false;
    entry = round.points[point];
    return true;
}

// Any small pane number redraws all four small panes; pane 5 redraws the large one, and only while
// a pane is enlarged. With now set the painting is done before this returns, otherwise it waits
// for the next paint message.
void CImageViewerDlg::RedrawPanes(int pane, bool now)
{
    if (!m_hWnd)
        return;
    auto redraw = [now](CImagePaneWnd& wnd) {
        if (!wnd.m_hWnd)
            return;
        if (now)
            wnd.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        else
            wnd.Invalidate();
    };
    if (pane >= 1 && pane <= 4) {
        for (int k = 0; k < 4; ++k) {
            // Set before the redraw, since an immediate redraw paints inside that call. The
            // window's own pane index is zero-based, unlike the pane argument.
            m_panes[k].m_pViewer = this;
            m_panes[k].m_nPane = k;
            redraw(m_panes[k]);
        }
    } else if (pane == 5 && m_enlargedPane >= 0) {
        m_panes[4].m_pViewer = this;
        m_panes[4].m_nPane = 4;
        redraw(m_panes[4]);
    }
}

int CImageViewerDlg::HitTestClipping(CPoint image, int point) const
{
    if (!m_pDocument || m_objective < 1 || m_objective > 3)
        return viewer_rois::kHitNone;
    auto lists = m_pDocument->Lists();
    if (point < 0 || point >= lists->points.GetSize())
        return viewer_rois::kHitNone;
    const CPointInfo& info = lists->points[point];
    // The flag alone says whether a clipping exists: deleting one clears the flag and leaves the
    // rectangle in the record.
    if (!info.clip[m_objective - 1])
        return viewer_rois::kHitNone;
    return viewer_rois::HitTest(info.clipRect[m_objective - 1], image);
}

// On a hit, index is the ROI's position in the point's list for the current objective; it is -1 on
// every early return.
int CImageViewerDlg::HitTestRois(CPoint image, int point, int& index) const
{
    index = -1;
    if (!m_pDocument || m_objective < 1 || m_objective > 3)
        return viewer_rois::kHitNone;
    // The ROIs are copied so that the hit test runs after the lists are released.
    std::vector<CObROI> rois;
    {
        auto lists = m_pDocument->Lists();
        if (point < 0 || point >= lists->points.GetSize())
            return viewer_rois::kHitNone;
        const CRecordArray<CObROI>& list = lists->points[point].rois[m_objective - 1];
        for (int i = 0; i < list.GetSize(); ++i)
            rois.push_back(list[i]);
    }
    return viewer_rois::HitTestList(rois, image, index);
}

// Moves the selected clipping or the current ROI by one step. Image y grows downward, so the Up
// key is a step of -1.
void CImageViewerDlg::NudgeSelection(int vk)
{
    if (!m_roiSelected || !m_pDocument || m_objective < 1 || m_objective > 3)
        return;
    const int point = GetPanePoint(m_roiPane);
    if (point < 0)
        return;
    int dx = 0, dy = 0;
    switch (vk) {
    case VK_LEFT: dx = -1; break;
    case VK_RIGHT: dx = 1; break;
    case VK_UP: dy = -1; break;
    case VK_DOWN: dy = 1; break;
    default: return;
    }
    // GetPaneFrameSize takes the document's lists itself, so it is called before they are taken
    // below.
    const CSize frame = GetPaneFrameSize(m_roiPane);
    const int ob = m_objective - 1;
    {
        auto lists = m_pDocument->Lists();
        if (point >= lists->points.GetSize())
            return;
        CPointInfo& info = lists->points[point];
        CObROI* target = nullptr;
        if (m_clippingMode) {
            // In clipping mode a point without a clipping leaves no target, and the key has no
            // effect even if the point has a current ROI.
            if (info.clip[ob])
                target = &info.clipRect[ob];
        } else if (info.currentRoi[ob] >= 0 && info.currentRoi[ob] < info.rois[ob].GetSize()) {
            target = &info.rois[ob][info.currentRoi[ob]];
        }
        if (!target)
            return;
        // Overwritten on every key press, so it holds the rectangle from before the latest step
        // only.
        m_nudgeBackup = *target;
        viewer_rois::Nudge(*target, dx, dy, frame.cx, frame.cy);
    }
    RedrawPanes(m_roiPane, false);
}

void CImageViewerDlg::DeleteSelection()
{
    if (!m_roiSelected || !m_pDocument || m_objective < 1 || m_objective > 3)
        return;
    int number = 0;
    // The index reaches the point's record; the one-based number is what the ratio requests store.
    const int point = GetPanePoint(m_roiPane, &number);
    if (point < 0)
        return;
    const int ob = m_objective - 1;
    // The question is asked without the document lock held.
    if (MessageBox(m_clippingMode ? "Delete clipping?" : "Delete ROI?", nullptr, MB_OKCANCEL) != IDOK)
        return;
    // A running calculation would end by writing its request back over the fix-up below.
    AbortCalculation();
    {
        auto lists = m_pDocument->Lists();
        if (point >= lists->points.GetSize())
            return;
        CPointInfo& info = lists->points[point];
        if (m_clippingMode) {
            info.clip[ob] = 0;
            info.clipSelected[ob] = 0;
        } else {
            const int k = info.currentRoi[ob];
            // Checked again under the lock, because currentRoi is -1 when no ROI is current.
            if (k < 0 || k >= info.rois[ob].GetSize())
                return;
            // Both requests name their ROI by a one-based number that shifts when the list
            // shrinks. Deleting index 1 turns a request for ROI 4 into one for ROI 3, leaves ROI 1
            // alone and resets a request for ROI 2.
            for (CRatioRequest* request : {&m_pDocument->ratioRequest, &m_pDocument->lastRatioRequest}) {
                if (request->point != number || request->objective != m_objective)
                    continue;
                if (request->roi == k + 1) {
                    // A match in either request clears both, which is why the loop ends here.
                    m_pDocument->ratioRequest.Reset();
                    m_pDocument->lastRatioRequest.Reset();
                    break;
                }
                if (request->roi > k + 1)
                    --request->roi;
            }
            info.rois[ob].RemoveAt(k);
            // The next ROI moves into the freed place and becomes current; after the last one is
            // deleted it is the one before. Deleting index 2 of three gives 1, and deleting the
            // only ROI gives -1.
            info.currentRoi[ob] = std::min(std::max(k, -1), info.rois[ob].GetSize() - 1);
        }
    }
    m_roiSelected = false;
    RedrawPanes(m_roiPane, false);
    if (!m_clippingMode)
        UpdateCalculateButton();
}

// Ends any drag and clears the clipping selection of every point and objective, not just those on
// view.
void CImageViewerDlg::ClearRoiSelection()
{
    m_roiSelected = false;
    m_buttonHeld = false;
    m_dragKind = 0;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        for (int p = 0; p < lists->points.GetSize(); ++p)
            for (BYTE& selected : lists->points[p].clipSelected)
                selected = 0;
    }
    // Pane 1 stands for all four small panes here.
    RedrawPanes(m_enlargedPane >= 0 ? 5 : 1, false);
}

// Turns a drag from m_dragStart into scroll positions. Returns true only if a position changed, so
// the caller can tell whether there is anything to redraw.
bool CImageViewerDlg::PanToPoint(int pane, CSize image, CPoint panePoint)
{
    if (m_relativeZoom <= 100)
        return false;
    const POINT pos = viewer_rois::PanPositions(m_relativeZoom, PaneSize(pane), GetPaneFrameSize(pane), image,
                                                m_dragStart, panePoint);
    bool changed = false;
    auto apply = [&](int id, int& field, int value) {
        if (field == value)
            return;
        field = value;
        changed = true;
        // SetScrollPos sends no scroll message, so the field has to be set by hand and the bar
        // merely follows it.
        if (auto* bar = static_cast<CScrollBar*>(m_hWnd ? GetDlgItem(id) : nullptr))
            bar->SetScrollPos(value);
    };
    apply(IDC_SCROLL_H, m_scrollH, pos.x);
    apply(IDC_SCROLL_V, m_scrollV, pos.y);
    return changed;
}

void CImageViewerDlg::ShowPixelValues(int pane, CSize image, CPoint imagePoint)
{
    if (m_displayedPoints[0] == 0 || image.cx <= 0 || image.cy <= 0)
        return;
    // In view mode 0 each pane has its own point, and the large pane uses the slot of the pane it
    // enlarges. In the other modes slot 0 serves every pane.
    int slot = 0;
    if (m_viewMode == 0)
        slot = m_enlargedPane >= 0 ? m_enlargedPane : pane - 1;
    if (slot < 0 || slot > 3 || m_displayedPoints[static_cast<std::size_t>(slot)] == 0)
        return;
    const int x = std::clamp<int>(imagePoint.x, 0, image.cx - 1);
    const int y = std::clamp<int>(imagePoint.y, 0, image.cy - 1);
    bool fl1Image = false, fl2Image = false;
    CRoundPoint entry;
    // A channel counts only if the current round lists an image of it for this objective, so
    // samples left in a raw buffer alone do not produce a reading.
    if (GetPaneRoundPoint(m_viewMode == 0 ? slot + 1 : 1, entry)) {
        for (int i = 0; i < entry.images.GetSize(); ++i) {
            const CObCondition& c = entry.images[i].condition;
            if (c.objective != m_objective)
                continue;
            fl1Image = fl1Image || c.filter == 2;
            fl2Image = fl2Image || c.filter == 3;
        }
    }
    // Each raw frame is read at its own size; a point outside it has no value there.
    auto sample = [&](const RawFrame& f, bool present, int& value) {
        if (!present || f.samples.empty() || x >= f.width || y >= f.height)
            return false;
        // Both factors are widened before multiplying. In a frame 800 wide, x 10 and y 2 give
        // index 1610.
        const std::size_t index =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(x);
        // Guards against a buffer holding fewer samples than its width and height promise.
        if (index >= f.samples.size())
            return false;
        // Drops the four low bits: a sample of 1000 is shown as 62.
        value = f.samples[index] >> 4;
        return true;
    };
    int fl1 = 0, fl2 = 0;
    const bool hasFl1 = sample(m_rawFl1[slot], fl1Image, fl1);
    const bool hasFl2 = sample(m_rawFl2[slot], fl2Image, fl2);
    double ratio = 0;
    if (hasFl1 && hasFl2) {
        const int direction = m_viewMode == 1 ? m_ratioDirectionChannels : m_ratioDirectionPoints;
        // Direction 1 divides fl2 by fl1, any other value the reverse: with fl1 50 and fl2 100 the
        // ratio is 2.0 or 0.5. A zero divisor gives 0 instead of infinity.
        if (direction == 1)
            ratio = fl1 == 0 ? 0.0 : static_cast<double>(fl2) / fl1;
        else
            ratio = fl2 == 0 ? 0.0 : static_cast<double>(fl1) / fl2;
    }
    // A null pointer means "no value" and so stays distinct from a reading of zero.
    ShowTimeGraphPixelValues(hasFl1 ? &fl1 : nullptr, hasFl2 ? &fl2 : nullptr, hasFl1 && hasFl2 ? &ratio : nullptr);
}
