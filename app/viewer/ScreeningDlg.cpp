/*
 * Lets the user set a screening band with two markers over a histogram and see it on a preview
 * image. The graph window edits the low and high levels directly in the dialog's m_param, then
 * calls ApplyScreening, which rebuilds the palette of the dialog's own image copy and repaints the
 * preview. ROI changes come back from the preview as a message and lead to a recount of the
 * histogram. The image and the screening values should be set before the dialog opens, because
 * OnInitDialog passes them to the child windows; OnDestroy saves the ROI in static memory.
 */
#include "ScreeningDlg.h"

#include "RoiImageWnd.h"
#include "ToneCurveDlg.h"
#include "WaitUtil.h"

#include "imaging/CxImage.h"
#include "res/EditorResourceIds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace histgraph;

namespace {

// WM_HELP, which F1 sends; OnHelpRequest answers it with 0, so F1 does nothing more here.
constexpr UINT kWmHelp = 0x0053;
// Class styles: redraw the whole window on a horizontal or vertical resize.
constexpr UINT kRedrawOnResize = 0x0001 | 0x0002;

void Label(CDC& dc, int value, CRect box, UINT format)
{
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", value);
    dc.DrawText(text, n, box, format | DT_SINGLELINE | DT_NOCLIP);
}

} // namespace

namespace screening {

// One level is one pixel, counted from kPlotLeft, and each marker can be grabbed in a strip 10
// pixels wide. As the strips lie on opposite sides of the plot, markers on neighbouring levels can
// still be grabbed apart.
Marker HitMarker(int low, int high, CPoint at, int clientBottom)
{
    const int xLow = kPlotLeft + low;
    const int xHigh = kPlotLeft + high;
    if (at.x >= xLow - 5 && at.x < xLow + 5 && at.y >= kPlotBottom && at.y < clientBottom)
        return kLowMarker;
    if (at.x >= xHigh - 5 && at.x < xHigh + 5 && at.y >= 0 && at.y < kPlotTop)
        return kHighMarker;
    return kNoMarker;
}

// With low 40 and high 60, dragging low to level 80 gives 59, and dragging high to level 30 gives
// 41. The pair must arrive with low < high within 0..255; then the one-level step cannot leave
// that range. kNoMarker changes neither.
void DragMarker(int& low, int& high, Marker marker, int x)
{
    const int level = std::clamp(x - kPlotLeft, 0, 255);
    if (marker == kLowMarker)
        low = level < high ? level : high - 1;
    else if (marker == kHighMarker)
        high = level > low ? level : low + 1;
}

} // namespace screening

// ---- The graph -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CScreeningGraphWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CScreeningGraphWnd::CScreeningGraphWnd(CIntensityScreeningDlg& owner) : m_owner(owner) { }

CScreeningGraphWnd::~CScreeningGraphWnd() = default;

BOOL CScreeningGraphWnd::Create(const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(kRedrawOnResize), kWindowName, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// Erasing is left to the buffered paint, which avoids flicker.
BOOL CScreeningGraphWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CScreeningGraphWnd::OnPaint()
{
    PaintBuffered(*this, [this](CDC& dc, const CRect& client) { PaintInto(dc, client); });
}

void CScreeningGraphWnd::PaintInto(CDC& dc, const CRect&)
{
    const TransformParam& p = m_owner.m_param;
    const int low = p.ScreeningLow;
    const int high = p.ScreeningHigh;
    Draw(dc, m_tools, m_owner.Histogram(), m_owner.HistogramMax(), &low, &high);

    CPen* oldPen = dc.SelectObject(&m_tools.curve);
    CBrush* oldBrush = dc.SelectObject(&m_tools.curveBrush);
    CFont* oldFont = dc.SelectObject(&m_tools.font);
    const int xLow = kPlotLeft + low;
    const int xHigh = kPlotLeft + high;
    dc.MoveTo(xLow, kPlotTop);
    dc.LineTo(xLow, kPlotBottom + 1);
    // The tip touches the marker line from below and the base is 10 pixels wide, matching the grab
    // width in HitMarker.
    const POINT lowTriangle[] = {{xLow, 280}, {xLow - 5, 288}, {xLow + 5, 288}};
    dc.Polygon(lowTriangle, 3);
    dc.MoveTo(xHigh, kPlotTop);
    dc.LineTo(xHigh, kPlotBottom + 1);
    const POINT highTriangle[] = {{xHigh, 19}, {xHigh - 5, 11}, {xHigh + 5, 11}};
    dc.Polygon(highTriangle, 3);

    dc.SetBkMode(TRANSPARENT);
    // Each level stands for 16 values on the labels: the low label shows the first value of its
    // level and the high label the last. Levels 40 and 60 read 640 and 975, and level 255 reads
    // 4095.
    Label(dc, low * 16, CRect(xLow - 40, 288, xLow + 40, 308), DT_CENTER | DT_TOP);
    Label(dc, high * 16 + 15, CRect(xHigh - 40, -8, xHigh + 40, kPlotTop - 10), DT_CENTER | DT_BOTTOM);

    // The tools belong to m_tools and outlive this DC, so they are selected out again after use.
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void CScreeningGraphWnd::OnLButtonDown(UINT, CPoint point)
{
    CRect client;
    GetClientRect(client);
    const TransformParam& p = m_owner.m_param;
    const screening::Marker marker = screening::HitMarker(p.ScreeningLow, p.ScreeningHigh, point, client.bottom);
    if (marker == screening::kNoMarker)
        return;
    // Grabbing a marker switches screening on, so that the drag has a visible effect.
    if (p.Screening != 1)
        m_owner.EnableScreening();
    m_marker = marker;
    m_bPressed = TRUE;
    // Keeps moves and the release coming when the pointer leaves the graph.
    SetCapture();
}

void CScreeningGraphWnd::OnMouseMove(UINT, CPoint point)
{
    if (m_bPressed)
        DragTo(point);
}

void CScreeningGraphWnd::OnLButtonUp(UINT, CPoint point)
{
    if (!m_bPressed)
        return;
    // Must run before m_marker is cleared, since DragTo needs it to know which level to move.
    DragTo(point);
    m_bPressed = FALSE;
    m_marker = screening::kNoMarker;
    ReleaseCapture();
}

void CScreeningGraphWnd::DragTo(CPoint point)
{
    TransformParam& p = m_owner.m_param;
    // p refers to the dialog's working record, so the new level takes effect there at once,
    // without waiting for OK.
    screening::DragMarker(p.ScreeningLow, p.ScreeningHigh, m_marker, point.x);
    Invalidate(FALSE);
    m_owner.ApplyScreening(FALSE);
}

// ---- The dialog ------------------------------------------------------------------------------

CIntensityScreeningDlg::RoiMemory CIntensityScreeningDlg::s_memory;

// kRoiChangedMessage must keep the same value as WM_TEVOK_ROI_DELETED, which the preview sends;
// otherwise ROI changes would no longer reach the histogram.
BEGIN_MESSAGE_MAP(CIntensityScreeningDlg, CDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_EDITOR_ENABLE, OnEnableClicked)
ON_MESSAGE(editors::kRoiChangedMessage, OnRoiChangedMessage)
ON_MESSAGE(kWmHelp, OnHelpRequest)
END_MESSAGE_MAP()

CIntensityScreeningDlg::CIntensityScreeningDlg(CWnd* parent) : CDialog(IDD_INTENSITY_SCREENING, parent) { }

// Defined here because the unique_ptr members need the complete CRoiImageWnd and CxImage types to
// delete their objects, and the header only declares those.
CIntensityScreeningDlg::~CIntensityScreeningDlg() = default;

void CIntensityScreeningDlg::ForgetRoi()
{
    s_memory.exists = FALSE;
    s_memory.lastContext = -1;
}

const CIntensityScreeningDlg::RoiMemory& CIntensityScreeningDlg::RememberedRoi() { return s_memory; }

// Call it before the dialog opens: the check box takes its state from m_param in OnInitDialog, not
// here.
void CIntensityScreeningDlg::SetScreeningRange(const TransformParam& p)
{
    m_param.Histogram = p.Histogram;
    m_param.HistogramLow = p.HistogramLow;
    m_param.HistogramHigh = p.HistogramHigh;
    m_param.HistogramMin = p.HistogramMin;
    m_param.HistogramMax = p.HistogramMax;
    m_param.Screening = p.Screening;
    m_param.ScreeningLow = p.ScreeningLow;
    m_param.ScreeningHigh = p.ScreeningHigh;
}

void CIntensityScreeningDlg::SetImage(const CxImage* image, const SIZE* frameSize)
{
    if (!image || !image->IsValid()) {
        m_image.reset();
        return;
    }
    // A copy, so the palettes set by ApplyScreening leave the caller's image unchanged.
    m_image = std::make_unique<CxImage>(*image);
    if (frameSize)
        m_frameSize = *frameSize;
    else
        m_frameSize = CSize(static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight()));
}

// Without a separate frame size the image counts as the whole frame and fills the preview. Failed
// input drops any earlier image.
void CIntensityScreeningDlg::SetImageY8(int width, int height, const BYTE* pixels)
{
    auto image = std::make_unique<CxImage>();
    if (width <= 0 || height <= 0 || !pixels ||
        !image->CreateFromY8BottomToTop(static_cast<DWORD>(width), static_cast<DWORD>(height), pixels)) {
        m_image.reset();
        return;
    }
    m_image = std::move(image);
    m_frameSize = CSize(width, height);
}

void CIntensityScreeningDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDCANCEL, m_cancel);
}

BOOL CIntensityScreeningDlg::OnInitDialog()
{
    // A remembered ROI belongs to the point it was drawn on; callers without a point keep it.
    if (s_memory.exists && m_nContext >= 0 && m_nContext != s_memory.lastContext)
        s_memory.exists = FALSE;
    // An ROI drawn on point 2 survives reopening on point 2 and is dropped on point 3. Opening
    // without a point stores a negative index, so the next opening on a real point drops it too.
    s_memory.lastContext = m_nContext;

    // The base call runs DoDataExchange, which attaches m_ok and m_cancel; the button calls below
    // need that.
    CDialog::OnInitDialog();
    m_ok.LoadBitmaps(610, 611, 610, 610);
    m_cancel.LoadBitmaps(606, 607, 606, 606);
    m_ok.SetToolTipText("Change");
    m_cancel.SetToolTipText("Close");
    editors::PlaceControl(*this, IDC_EDITOR_ENABLE, 511, 6, 210, 18);
    CWnd* previewHolder = editors::PlaceControl(*this, IDC_SCREENING_PREVIEW, 8, 30, 400, 300);
    CWnd* graphHolder = editors::PlaceControl(*this, IDC_SCREENING_GRAPH, 416, 30, 308, 300);
    if (!previewHolder || !graphHolder)
        return FALSE;
    m_ok.SetWindowPos(nullptr, 147, 342, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_cancel.SetWindowPos(nullptr, 461, 342, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CheckDlgButton(IDC_EDITOR_ENABLE, m_param.Screening == 1 ? BST_CHECKED : BST_UNCHECKED);
    SetClientSize(*this, 730, 385);

    m_preview = std::make_unique<CRoiImageWnd>(this);
    if (!m_preview->Create("ScreeningImage", CRect(0, 0, 400, 300), previewHolder, IDC_SCREENING_PREVIEW))
        return FALSE;
    m_preview->m_bEditRoi = TRUE;
    // Comes after Create, because SetImage reads the client size of the preview.
    m_preview->SetImage(m_frameSize, m_image.get(), &m_param);
    // The ROI is remembered in preview window pixels, which carry over because the preview is
    // created at 400 x 300 each time. It comes back unselected.
    m_preview->m_roi = s_memory.roi;
    m_preview->m_bRoiExists = s_memory.exists;

    m_graph = std::make_unique<CScreeningGraphWnd>(*this);
    if (!m_graph->Create(CRect(0, 0, 308, 300), graphHolder, IDC_SCREENING_GRAPH))
        return FALSE;

    // Forced, because m_applied holds no values shown yet and a chance match with m_param would
    // skip the first palette.
    ApplyScreening(TRUE);
    OnRoiChanged();
    return TRUE;
}

BOOL CIntensityScreeningDlg::PreTranslateMessage(MSG* msg)
{
    // Swallowed before the dialog manager can turn Enter into a press of the default button.
    if (editors::IsEnterKeyDown(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CIntensityScreeningDlg::OnDestroy()
{
    m_image.reset();
    if (m_preview) {
        // Saved before the preview goes, and on Cancel as well as on OK, since both destroy the
        // window.
        s_memory.roi = m_preview->m_roi;
        s_memory.exists = m_preview->m_bRoiExists;
        // m_image is already freed, so the preview must not keep the pointer while its window is
        // taken down.
        m_preview->m_pImage = nullptr;
        if (m_preview->m_hWnd)
            m_preview->DestroyWindow();
    }
    if (m_graph && m_graph->m_hWnd)
        m_graph->DestroyWindow();
    m_preview.reset();
    m_graph.reset();
    CDialog::OnDestroy();
}

LRESULT CIntensityScreeningDlg::OnRoiChangedMessage(WPARAM, LPARAM)
{
    OnRoiChanged();
    return 0;
}

void CIntensityScreeningDlg::OnRoiChanged()
{
    const CRect* roi = nullptr;
    CRect frameRoi;
    // GetRoi fails without an ROI; the null pointer then asks for a count over the whole image.
    if (m_preview && m_preview->m_hWnd && m_preview->GetRoi(frameRoi))
        roi = &frameRoi;
    m_histogramMax = CountLevels(m_image.get(), roi, m_histogram);
    if (m_graph && m_graph->m_hWnd)
        m_graph->Invalidate(FALSE);
}

void CIntensityScreeningDlg::ApplyScreening(BOOL force)
{
    if (!m_image || !m_preview)
        return;
    // Skips rebuilding the palette when a mouse move leaves the display values as they were.
    if (!force && editors::SameDisplayValues(m_param, m_applied))
        return;
    m_applied = m_param;
    m_image->SetPalette(m_param.BuildPalette(true), 256);
    // The preview draws the same image object, so a repaint is enough to show the new palette.
    if (m_preview->m_hWnd)
        m_preview->Invalidate(FALSE);
}

void CIntensityScreeningDlg::OnEnableClicked()
{
    m_param.Screening = IsDlgButtonChecked(IDC_EDITOR_ENABLE) == BST_CHECKED ? 1 : 0;
    if (m_graph && m_graph->m_hWnd)
        m_graph->Invalidate(FALSE);
    ApplyScreening(FALSE);
}

void CIntensityScreeningDlg::EnableScreening()
{
    if (IsDlgButtonChecked(IDC_EDITOR_ENABLE) == BST_CHECKED)
        return;
    CheckDlgButton(IDC_EDITOR_ENABLE, BST_CHECKED);
    // CheckDlgButton sends no click notification, so the handler has to be called directly.
    OnEnableClicked();
}
