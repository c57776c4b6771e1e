#include "WideFieldDlg.h"

#include "NavWnd.h"
#include "WideFieldHost.h"

#include "CameraControl.h"
#include "GuideDlg.h"
#include "LogFile.h"
#include "MainWindowServices.h"
#include "MicroscopeControl.h"
#include "NameTables.h"
#include "PathUtil.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "WaitUtil.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"

#include <cmath>
#include <cstdio>

using namespace widefield;

BEGIN_MESSAGE_MAP(WideFieldDlg, CBaseDialog)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_TIMER()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_WIDEFIELD_CROSS_LINE, OnCrossLine)
ON_BN_CLICKED(IDC_WIDEFIELD_MAGNIFIER, OnMagnifierButton)
ON_CBN_SELCHANGE(IDC_WIDEFIELD_MAGNIFIER_SCALE, OnMagnifierScale)
ON_BN_CLICKED(IDC_WIDEFIELD_BEST, OnAutoAdjust)
ON_BN_CLICKED(IDC_WIDEFIELD_HIST, OnToneCurve)
ON_BN_CLICKED(IDC_WIDEFIELD_UNDO, OnNoAdjust)
ON_BN_CLICKED(IDC_WIDEFIELD_SATURATION, OnSaturationCheck)
ON_BN_CLICKED(IDC_WIDEFIELD_SCREENING, OnScreening)
ON_BN_CLICKED(IDC_WIDEFIELD_PSEUDO, OnPseudoColor)
ON_BN_CLICKED(IDC_WIDEFIELD_SAVE, OnSave)
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kSelectedGrey = RGB(192, 192, 192);
constexpr COLORREF kMissingGrey = RGB(128, 128, 128);
constexpr COLORREF kStagePen = RGB(255, 217, 121);
constexpr COLORREF kPointsPen = RGB(82, 68, 155);
constexpr COLORREF kBrowsePen = RGB(0, 0, 255);
constexpr COLORREF kCrossPen = RGB(244, 121, 152);
constexpr COLORREF kLabelInk = RGB(122, 108, 195);

} // namespace

WideFieldDlg::WideFieldDlg(CWnd* parent)
    : CBaseDialog(IDD_WIDEFIELD, parent), m_white(kWhite), m_threadEnded(::CreateEvent(nullptr, TRUE, TRUE, nullptr))
{
    m_view = std::make_unique<ViewGeometry>(m_layout);
}

WideFieldDlg::~WideFieldDlg()
{
    m_captureKind = 0;
    if (m_thread.joinable())
        m_thread.join();
    ::CloseHandle(m_threadEnded);
}

// ---- Construction ---------------------------------------------------------------------------------

BOOL WideFieldDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    CameraControl* camera = m_pMainDlg ? m_pMainDlg->GetCamera() : nullptr;
    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    const int cameraModel = camera ? camera->m_state.cameraModel.load() : 0;
    m_layout = ChooseGridLayout(cameraModel, microscope && microscope->IsNosepieceTypeLow());
    m_offsets = LoadTileOffsets(GetIniFilePath(), m_layout);
    m_view = std::make_unique<ViewGeometry>(m_layout);

    TileStoreOptions options = m_storeOptions;
    options.layout = m_layout;
    if (options.tempFolder.empty())
        options.tempFolder = g_settings->TEMP;
    if (options.testFrameFolder.empty() && !g_settings->WIDEFIELD.empty())
        options.testFrameFolder = g_settings->WIDEFIELD + "/";
    if (m_pDocument)
        options.filters = m_pDocument->filterSettings;
    if (!m_storeOptions.transformThreads)
        options.transformThreads = g_settings->TRANSFORM_THREAD_COUNT;
    options.cameraModel = cameraModel;
    TileStore::RemoveDeadRunFolders(options.tempFolder);
    m_store = std::make_unique<TileStore>(std::move(options));
    SelectAll();

    PlaceControls();
    m_nav = std::make_unique<NavWnd>(*this);
    if (!m_nav->Create(CRect(0, 0, kViewWidth, kViewHeight), &m_viewHost, IDC_WIDEFIELD_VIEW_HOST)) {
        m_nav.reset();
        return FALSE;
    }
    FillMagnifierScale();

    CWnd* main = m_pMainDlg ? m_pMainDlg->GetMainWnd() : nullptr;
    m_navZoom = std::make_unique<NavZoomDlg>(*this);
    if (!m_navZoom->Create(IDD_NAVZOOM, main ? main : GetParent()))
        m_navZoom.reset();
    else {
        m_navZoom->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Hidden outright: made before the main window is shown, it would otherwise appear with it.
        m_navZoom->ShowWindow(SW_HIDE);
    }
    return TRUE;
}

void WideFieldDlg::PlaceControls()
{
    m_viewHost.SubclassDlgItem(IDC_WIDEFIELD_VIEW_HOST, this);
    m_viewHost.SetWindowPos(nullptr, kWideFieldViewLeft, kWideFieldViewTop, kViewWidth, kViewHeight, SWP_NOZORDER);
    SetUpHoverButtons(*this,
                      {
                          {&m_best, IDC_WIDEFIELD_BEST, 307, 309, "Auto adjustment", {7, 623}, 307, 311},
                          {&m_hist, IDC_WIDEFIELD_HIST, 313, 315, "Manual adjustment", {56, 623}, 313, 317},
                          {&m_undo, IDC_WIDEFIELD_UNDO, 319, 321, "No adjustment", {105, 623}, 319, 323},
                          {&m_scr, IDC_WIDEFIELD_SCREENING, 331, 333, "Intensity screening", {252, 623}, 331, 335},
                          {&m_save, IDC_WIDEFIELD_SAVE, 339, 340, "Save wide field image", {772, 623}, 339, 341},
                      });
    struct CheckFace {
        CBitmapCheckButton* button;
        UINT id, normal, checked, disabled;
        const char* tip;
        int x;
    };
    for (const CheckFace& f :
         {CheckFace{&m_saturation, IDC_WIDEFIELD_SATURATION, 325, 327, 329, "Saturation check", 203},
          CheckFace{&m_pseudo, IDC_WIDEFIELD_PSEUDO, 674, 675, 674, "Pseudo color", 301},
          CheckFace{&m_magnifier, IDC_WIDEFIELD_MAGNIFIER, 467, 468, 469, "Zoom", 400}}) {
        f.button->SubclassDlgItem(f.id, this);
        f.button->LoadBitmaps(f.normal, f.checked, f.disabled);
        f.button->SetToolTipText(f.tip);
        f.button->SetWindowPos(nullptr, f.x, 623, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    m_magnifierOn.LoadBitmap(625);
    m_magnifierOff.LoadBitmap(626);
    m_magnifierBitmap.SubclassDlgItem(IDC_WIDEFIELD_MAGNIFIER_BITMAP, this);
    m_magnifierBitmap.SetBitmap(static_cast<HBITMAP>(m_magnifierOn.GetSafeHandle()));
    m_magnifierBitmap.SetWindowPos(nullptr, 438, 623, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_magnifierScale.SubclassDlgItem(IDC_WIDEFIELD_MAGNIFIER_SCALE, this);
    m_magnifierScale.SetWindowPos(nullptr, 445, 632, 140, 20, SWP_NOZORDER);
    m_crossLine.SubclassDlgItem(IDC_WIDEFIELD_CROSS_LINE, this);
    m_crossLine.SetWindowPos(nullptr, 624, 635, 144, 12, SWP_NOZORDER);
    m_crossLine.SetCheck(m_pDocument && m_pDocument->dividedDish.drawWideField ? BST_CHECKED : BST_UNCHECKED);

    m_vbar.SubclassDlgItem(IDC_WIDEFIELD_VSCROLL, this);
    m_vbar.SetWindowPos(nullptr, kWideFieldViewLeft + kViewWidth, kWideFieldViewTop, kWideFieldBarSize, kViewHeight,
                        SWP_NOZORDER);
    m_hbar.SubclassDlgItem(IDC_WIDEFIELD_HSCROLL, this);
    m_hbar.SetWindowPos(nullptr, kWideFieldViewLeft, kWideFieldViewTop + kViewHeight, kViewWidth, kWideFieldBarSize,
                        SWP_NOZORDER);
    for (CScrollBar* bar : {&m_hbar, &m_vbar}) {
        bar->SetScrollRange(0, kScrollRange, FALSE);
        bar->SetScrollPos(kScrollCentre);
        bar->EnableWindow(FALSE);
        bar->ShowWindow(SW_HIDE);
    }
}

void WideFieldDlg::FillMagnifierScale()
{
    const int cameraModel =
        m_pMainDlg && m_pMainDlg->GetCamera() ? m_pMainDlg->GetCamera()->m_state.cameraModel.load() : 0;
    const int nosepiece = m_layout.magnification == 10 ? 1 : 0;
    m_magnifierScale.ResetContent();
    for (int objective = 1; objective <= 3; ++objective) {
        const int magnification = GetObjectiveMagnification(objective, nosepiece);
        double width = 0;
        double height = 0;
        GetFieldOfViewScaled(cameraModel, magnification, width, height);
        char text[96];
        std::snprintf(text, sizeof text, "%.0lfx%.0lf um (%s)", width, height,
                      GetObjectiveName(objective, nosepiece).c_str());
        const int index = m_magnifierScale.AddString(text);
        m_magnifierScale.SetItemData(index, static_cast<DWORD_PTR>(magnification * 100));
    }
    m_magnifierScale.SetCurSel(0);
}

void WideFieldDlg::OnDestroy()
{
    m_captureKind = 0;
    if (m_thread.joinable()) {
        m_stopByHide = 1;
        OnHidePanel();
    }
    if (m_navZoom && m_navZoom->GetSafeHwnd())
        m_navZoom->DestroyWindow();
    CBaseDialog::OnDestroy();
}

HBRUSH WideFieldDlg::OnCtlColor(CDC* dc, CWnd*, UINT)
{
    dc->SetBkColor(kWhite);
    return static_cast<HBRUSH>(m_white.GetSafeHandle());
}

// ---- Show and hide --------------------------------------------------------------------------------

int WideFieldDlg::ChannelsInUse() const
{
    if (!m_pDocument)
        return 0x111;
    return (m_pDocument->info.usePh ? 0x001 : 0) | (m_pDocument->info.useFL1 ? 0x010 : 0) |
        (m_pDocument->info.useFL2 ? 0x100 : 0);
}

widefield::ChannelPalettes WideFieldDlg::ChannelPalettes(bool force) const
{
    std::array<TransformParam*, kChannelCount> params{};
    if (CameraControl* camera = m_pMainDlg ? m_pMainDlg->GetCamera() : nullptr)
        for (int ch = 0; ch < kChannelCount; ++ch)
            params[ch] = camera->GetTransformParam(1, ch + 1, FALSE);
    return BuildChannelPalettes(params, force);
}

bool WideFieldDlg::DishCrossShown() const
{
    return m_pDocument && m_pDocument->dishType == 0 && m_pDocument->dividedDish.enabled;
}

void WideFieldDlg::OnShowPanel()
{
    const int inUse = ChannelsInUse();
    m_store->SetChannelsInUse(inUse);
    const int mask = m_store->GetDisplayedMask() & inUse;
    SetZoom(m_view->Zoom());
    UpdateGuideBrowseArea();
    SetChannelMask(mask, TRUE);
    m_crossLine.ShowWindow(DishCrossShown() ? SW_SHOW : SW_HIDE);
    m_crossLine.SetCheck(m_pDocument && m_pDocument->dividedDish.drawWideField ? BST_CHECKED : BST_UNCHECKED);
    InvalidateView();
    if (m_pMainDlg)
        m_store->CheckWellChanged(m_pMainDlg->GetCurrentWell(), ChannelPalettes(false));
    if (m_pMainDlg)
        m_pMainDlg->UpdateWideFieldRegisterState(TRUE);
    // A stop by hiding left the capturing look: the thread could not restore it.
    if (!IsCaptureRunning() && m_idleLookPending) {
        m_idleLookPending = false;
        SetIdleControls(TRUE);
    }
    SetTimer(IDT_WIDEFIELD_FOCUS, 1000, nullptr);
}

void WideFieldDlg::OnHidePanel()
{
    if (m_captureKind.load() != 0 || m_threadAlive.load() != 0) {
        m_stopByHide = 1;
        m_captureKind = 0;
        // The thread's window updates are carried out on this thread: serve them while waiting.
        while (m_threadAlive.load() != 0)
            ::MsgWaitForMultipleObjects(1, &m_threadEnded, FALSE, INFINITE, 0);
        if (m_thread.joinable())
            m_thread.join();
        m_stopByHide = 0;
        m_idleLookPending = true;
    }
    if (GetSafeHwnd())
        KillTimer(IDT_WIDEFIELD_FOCUS);
}

// ---- Zoom, scroll, view ---------------------------------------------------------------------------

StagePos WideFieldDlg::CurrentStage() const
{
    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    if (!microscope)
        return {};
    return {microscope->m_state.x.load(), microscope->m_state.y.load()};
}

std::optional<StagePos> WideFieldDlg::GetTileStagePos(int column, int row, bool withOffsets) const
{
    return TileStagePos(m_layout, withOffsets ? &m_offsets : nullptr, column, row);
}

Selection WideFieldDlg::GetSelection() const { return NormaliseSelection(m_anchor, m_end); }

void WideFieldDlg::SelectAll()
{
    m_anchor = {0, 0};
    m_end = {std::max(m_layout.columns - 1, 0), std::max(m_layout.rows - 1, 0)};
    if (m_store)
        m_store->SetSelection(GetSelection());
}

void WideFieldDlg::ApplyBarPositions()
{
    if (!m_hbar.GetSafeHwnd())
        return;
    m_hbar.SetScrollPos(m_view->HPos());
    m_vbar.SetScrollPos(m_view->VPos());
}

void WideFieldDlg::SetZoom(int zoom)
{
    if (zoom != kFitZoom && zoom < 200)
        return;
    m_view->SetZoom(zoom, CurrentStage());
    const bool fit = zoom == kFitZoom;
    for (CScrollBar* bar : {&m_hbar, &m_vbar}) {
        if (!bar->GetSafeHwnd())
            continue;
        bar->EnableWindow(!fit);
        bar->ShowWindow(fit ? SW_HIDE : SW_SHOW);
    }
    if (fit) {
        m_view->SetPositions(kScrollCentre, kScrollCentre);
        EnableMagnifierControls(m_threadAlive.load() == 0);
    } else {
        EnableMagnifierControls(FALSE);
    }
    ApplyBarPositions();
    InvalidateView();
    UpdateGuideViewArea();
}

void WideFieldDlg::Scroll(int direction, int step)
{
    m_view->Scroll(direction, step);
    ApplyBarPositions();
    InvalidateView();
    UpdateGuideViewArea();
}

void WideFieldDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    // The wheel's forward comes without a bar.
    if (!bar || bar->m_hWnd == m_hbar.m_hWnd) {
        if (code <= SB_PAGEDOWN)
            m_view->BarStep(true, static_cast<int>(code));
        else if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)
            m_view->SetPositions(static_cast<int>(pos), m_view->VPos());
        ApplyBarPositions();
    }
    InvalidateView();
    UpdateGuideViewArea();
}

void WideFieldDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    if (!bar || bar->m_hWnd == m_vbar.m_hWnd) {
        if (code <= SB_PAGEDOWN)
            m_view->BarStep(false, static_cast<int>(code));
        else if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)
            m_view->SetPositions(m_view->HPos(), static_cast<int>(pos));
        ApplyBarPositions();
    }
    InvalidateView();
    UpdateGuideViewArea();
}

void WideFieldDlg::InvalidateView()
{
    if (m_nav && m_nav->GetSafeHwnd())
        m_nav->Invalidate(FALSE);
}

void WideFieldDlg::RefreshView()
{
    if (!IsCaptureRunning() && m_pMainDlg &&
        m_store->CheckWellChanged(m_pMainDlg->GetCurrentWell(), ChannelPalettes(false)))
        UpdateGuideBrowseArea();
    InvalidateView();
}

void WideFieldDlg::SetChannelMask(int mask, BOOL dropMixes)
{
    RunTransform([&](const TileStore::WorkerWait& wait) {
        return m_store->SetChannelMask(mask, dropMixes != FALSE, ChannelPalettes(true), wait);
    });
    UpdateAdjustButtons(m_mouseInput);
    InvalidateView();
}

void WideFieldDlg::ResetChannelMask() { m_store->ResetChannelMask(); }

void WideFieldDlg::PaintCell(CDC& dc, int column, int row, const RECT& rect)
{
    const int state = m_store->GetCellState(column, row);
    if (state == 0) {
        dc.FillSolidRect(&rect, kWhite);
        return;
    }
    if (state == 1) {
        dc.FillSolidRect(&rect, kSelectedGrey);
        return;
    }
    bool drawn = false;
    m_store->DrawTile(column, row, [&](const CxImage& image) {
        image.Draw2(dc.GetSafeHdc(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0,
                    static_cast<long>(image.GetWidth()), static_cast<long>(image.GetHeight()));
        drawn = true;
    });
    if (!drawn)
        dc.FillSolidRect(&rect, kMissingGrey);
}

void WideFieldDlg::PaintView(CDC& dc)
{
    const int zoom = m_view->Zoom();
    const CRect clip = zoom == kFitZoom ? CRect(100, 0, 700, kViewHeight) : CRect(0, 0, kViewWidth, kViewHeight);
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(clip);
    dc.FillSolidRect(clip, kWhite);
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&black);
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);

    for (int c = 0; c < m_layout.columns; ++c)
        for (int r = 0; r < m_layout.rows; ++r) {
            const RECT rect = m_view->TileToView(c, r);
            // Zoomed in, most cells lie outside the view; drawing them would still convert their tiles.
            if (rect.right < clip.left || rect.left > clip.right || rect.bottom < clip.top || rect.top > clip.bottom)
                continue;
            PaintCell(dc, c, r, rect);
            dc.Rectangle(&rect);
        }

    const int well = m_store->GetShownWell();
    if (m_pDocument && DishCrossShown() && m_pDocument->dividedDish.drawWideField) {
        CPen cross(PS_SOLID, 3, kCrossPen);
        dc.SelectObject(&cross);
        POINT ends[4];
        for (int d = 0; d < 4; ++d) {
            int x = 0;
            int y = 0;
            m_view->CrossLineEnd(m_pDocument->dividedDish, d, x, y);
            ends[d] = {x, y};
        }
        dc.MoveTo(ends[0]);
        dc.LineTo(ends[2]);
        dc.MoveTo(ends[1]);
        dc.LineTo(ends[3]);
        dc.SelectObject(&black);
    }

    struct PointMark {
        RECT rect;
        std::string name;
    };
    std::vector<PointMark> marks;
    if (m_pDocument) {
        int count = 0;
        std::vector<std::pair<int, RECT>> shown;
        {
            auto lists = m_pDocument->Lists();
            count = static_cast<int>(lists->points.GetSize());
            for (int i = 0; i < count; ++i) {
                const CPointInfo& p = lists->points[i];
                if (p.pointDish == well)
                    shown.emplace_back(i, m_view->StageRect(p.pointX, p.pointY));
            }
        }
        for (const auto& [index, rect] : shown)
            marks.push_back({rect, m_pDocument->GetPointName(index, false)});
    }
    {
        CPen points(PS_SOLID, 3, kPointsPen);
        dc.SelectObject(&points);
        for (const PointMark& m : marks)
            dc.Rectangle(&m.rect);
        dc.SelectObject(&black);
    }
    const RECT browse = m_view->SelectionRect(GetSelection());
    if (browse.right > browse.left && browse.bottom > browse.top) {
        CPen pen(PS_SOLID, 3, kBrowsePen);
        dc.SelectObject(&pen);
        dc.Rectangle(&browse);
        dc.SelectObject(&black);
    }
    {
        const StagePos stage = CurrentStage();
        const RECT rect = m_view->StageRect(stage.x, stage.y);
        CPen pen(PS_SOLID, 3, kStagePen);
        dc.SelectObject(&pen);
        dc.Rectangle(&rect);
        dc.SelectObject(&black);
    }
    if (!marks.empty()) {
        CFont font;
        font.CreatePointFont(zoom / 100 * 20 + 60, "Arial", &dc);
        CFont* oldFont = dc.SelectObject(&font);
        dc.SetTextColor(kLabelInk);
        dc.SetBkMode(TRANSPARENT);
        for (PointMark& m : marks)
            dc.DrawText(m.name.c_str(), static_cast<int>(m.name.size()), &m.rect,
                        DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.SelectObject(oldFont);
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    dc.RestoreDC(saved);
}

void WideFieldDlg::PaintMagnifier(CDC& dc)
{
    const int sel = m_magnifierScale.GetSafeHwnd() ? m_magnifierScale.GetCurSel() : -1;
    const int comboValue =
        sel >= 0 ? static_cast<int>(m_magnifierScale.GetItemData(sel)) : m_layout.magnification * 100;
    NavZoomWnd* wnd = m_navZoom ? m_navZoom->GetZoomWnd() : nullptr;
    const StagePos centre = wnd ? wnd->m_centre : StagePos{};
    const MagnifierGeometry geometry(m_layout, comboValue > 0 ? comboValue : 100, centre);
    const Selection cells = geometry.VisibleCells();
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&black);
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    for (int c = cells.firstColumn; c <= cells.lastColumn; ++c)
        for (int r = cells.lastRow; r >= cells.firstRow; --r) {
            const RECT rect = geometry.CellRect(c, r);
            PaintCell(dc, c, r, rect);
            dc.Rectangle(&rect);
        }
    const CRect all(0, 0, NavZoomDlg::kSize, NavZoomDlg::kSize);
    dc.Rectangle(all);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// ---- Mouse ----------------------------------------------------------------------------------------

void WideFieldDlg::OnViewLButtonDown(CPoint point)
{
    if (!m_view->HitTestCell(point.x, point.y))
        return;
    m_pressPoint = point;
    m_pressed = true;
}

void WideFieldDlg::OnViewMouseMove(CPoint point)
{
    if (m_dragging) {
        const std::optional<Cell> cell = m_view->HitTestCell(point.x, point.y);
        if (cell && !(*cell == m_end)) {
            m_end = *cell;
            m_store->SetSelection(GetSelection());
            InvalidateView();
            if (m_pMainDlg)
                m_pMainDlg->UpdateWideFieldRegisterState(FALSE);
        }
        return;
    }
    if (!m_pressed || !IsDragDistance(point.x - m_pressPoint.x, point.y - m_pressPoint.y))
        return;
    m_dragging = true;
    if (const std::optional<Cell> cell = m_view->HitTestCell(m_pressPoint.x, m_pressPoint.y))
        m_anchor = m_end = *cell;
    ClearSelectionStates();
    m_store->SetSelection(GetSelection());
    InvalidateView();
}

void WideFieldDlg::OnViewLButtonUp(CPoint point)
{
    const std::optional<Cell> cell = m_view->HitTestCell(point.x, point.y);
    if (m_dragging) {
        m_dragging = false;
        if (cell)
            m_end = *cell;
        m_store->SetSelection(GetSelection());
        ApplySelectionStates(false);
        if (m_pMainDlg)
            m_pMainDlg->UpdateWideFieldRegisterState(FALSE);
        InvalidateView();
    } else if (m_pressed && cell && m_pHost) {
        if (const std::optional<StagePos> pos = GetTileStagePos(cell->column, cell->row, true))
            m_pHost->MoveStageXY(pos->x, pos->y);
    }
    m_pressed = false;
}

void WideFieldDlg::OnViewLButtonDblClk(CPoint point)
{
    if (m_dragging || !m_view->HitTestCell(point.x, point.y) || !m_pMainDlg)
        return;
    const int well = m_store->GetShownWell();
    if (well > 0 && well != m_pMainDlg->GetCurrentWell())
        m_pMainDlg->SendDish(well, 0, 0, 0);
    m_pMainDlg->ShowWideField(0);
    if (m_nav)
        DiscardMouseMessages(m_nav->m_hWnd);
}

void WideFieldDlg::ClearSelectionStates()
{
    for (int c = 0; c < m_layout.columns; ++c)
        for (int r = 0; r < m_layout.rows; ++r)
            if (m_store->GetCellState(c, r) == 1)
                m_store->SetCellState(c, r, 0);
}

void WideFieldDlg::ApplySelectionStates(bool all)
{
    const Selection selection = GetSelection();
    for (int c = 0; c < m_layout.columns; ++c)
        for (int r = 0; r < m_layout.rows; ++r) {
            const int state = m_store->GetCellState(c, r);
            if (all)
                m_store->SetCellState(c, r, 1);
            else if (selection.Contains(c, r) && state == 0)
                m_store->SetCellState(c, r, 1);
            else if (!selection.Contains(c, r) && state == 1)
                m_store->SetCellState(c, r, 0);
        }
}

// ---- Magnifier ------------------------------------------------------------------------------------

BOOL WideFieldDlg::IsMagnifierMode() const { return m_nav && m_nav->m_bMagnifierMode; }

void WideFieldDlg::OnMagnifierButton()
{
    if (!m_nav)
        return;
    m_nav->m_bMagnifierMode = m_magnifier.GetCheck() == BST_CHECKED;
    if (!m_nav->m_bMagnifierMode)
        ShowNavZoom(SW_HIDE);
}

void WideFieldDlg::OnMagnifierScale()
{
    if (m_navZoom && m_navZoom->GetZoomWnd())
        m_navZoom->GetZoomWnd()->Invalidate(FALSE);
}

void WideFieldDlg::EnableMagnifierControls(BOOL enable)
{
    const bool on = enable && m_view->Zoom() == kFitZoom;
    if (!m_magnifier.GetSafeHwnd())
        return;
    m_magnifier.EnableWindow(on);
    m_magnifierScale.EnableWindow(on);
    m_magnifierBitmap.SetBitmap(static_cast<HBITMAP>((on ? m_magnifierOn : m_magnifierOff).GetSafeHandle()));
    if (!on && m_magnifier.GetCheck() == BST_CHECKED) {
        m_magnifier.SetCheck(BST_UNCHECKED);
        if (m_nav)
            m_nav->m_bMagnifierMode = FALSE;
        ShowNavZoom(SW_HIDE);
    }
}

void WideFieldDlg::ShowNavZoom(int show)
{
    if (!m_navZoom || !m_navZoom->GetSafeHwnd())
        return;
    const bool visible = m_navZoom->IsWindowVisible() != FALSE;
    if (visible == (show != SW_HIDE))
        return;
    m_navZoom->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void WideFieldDlg::MoveNavZoom(CPoint screenPoint)
{
    if (!m_navZoom || !m_navZoom->GetSafeHwnd())
        return;
    CWnd* parent = m_navZoom->GetParent();
    CPoint at = screenPoint;
    if (parent)
        parent->ScreenToClient(&at);
    CRect outer;
    m_navZoom->GetWindowRect(outer);
    m_navZoom->SetWindowPos(nullptr, at.x, at.y - outer.Height(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WideFieldDlg::SetNavZoomCenter(CPoint viewPoint)
{
    NavZoomWnd* wnd = m_navZoom ? m_navZoom->GetZoomWnd() : nullptr;
    if (!wnd)
        return;
    wnd->m_centre = m_view->ViewToStageGrid(viewPoint.x, viewPoint.y);
    wnd->Invalidate(FALSE);
}

// ---- Guide map, cross line, focus timer ------------------------------------------------------------

void WideFieldDlg::UpdateGuideBrowseArea()
{
    GuideDlg* guide = m_pMainDlg ? m_pMainDlg->GetGuidePanel() : nullptr;
    if (!guide || !m_pHost || !m_pHost->IsWideFieldGuideShown())
        return;
    const std::array<int, kCellCount> states = m_store->GuideStates(m_pMainDlg->GetCurrentWell());
    BYTE cells[15][20];
    for (int c = 0; c < kMaxColumns; ++c)
        for (int r = 0; r < kMaxRows; ++r)
            cells[c][r] = static_cast<BYTE>(states[CellIndex(c, r)]);
    const StagePos first = GetTileStagePos(0, 0, false).value_or(StagePos{});
    const StagePos last = GetTileStagePos(m_layout.columns, m_layout.rows, false).value_or(StagePos{});
    guide->SetWideFieldArea(first.x, first.y, last.x, last.y, m_layout.columns, m_layout.rows, cells);
}

void WideFieldDlg::UpdateGuideViewArea()
{
    GuideDlg* guide = m_pMainDlg ? m_pMainDlg->GetGuidePanel() : nullptr;
    if (!guide)
        return;
    const StagePos a = m_view->ViewToStageGrid(0, kViewHeight);
    const StagePos b = m_view->ViewToStageGrid(kViewWidth, 0);
    guide->SetBrowseArea(m_view->Zoom() != kFitZoom, a.x, a.y, b.x, b.y);
}

void WideFieldDlg::OnCrossLine()
{
    if (m_pDocument)
        m_pDocument->dividedDish.drawWideField = m_crossLine.GetCheck() == BST_CHECKED ? 1 : 0;
    InvalidateView();
}

void WideFieldDlg::OnTimer(UINT_PTR id)
{
    if (id == IDT_WIDEFIELD_FOCUS)
        OnFocusTimer();
}

void WideFieldDlg::OnFocusTimer()
{
    if (m_view->Zoom() == kFitZoom || (::GetAsyncKeyState(VK_LBUTTON) & 0x8000))
        return;
    CWnd* main = m_pMainDlg ? m_pMainDlg->GetMainWnd() : nullptr;
    if (!main || CWnd::GetActiveWindow() != main)
        return;
    CWnd* focus = CWnd::GetFocus();
    if (focus && (IsEditControl(focus) || IsListViewControl(focus) || IsComboBoxControl(focus) || focus == this))
        return;
    SetFocus();
}
