/*
 * Turns a document's series of measured rounds into the scales a graph is drawn with, and lets the
 * user zoom and scroll them. The free functions hold the arithmetic and touch no window, so the
 * panel and the image rendering share them. OnShowPanel copies the series, derives span and
 * ranges, then rebuilds both scales; a zoom list rebuilds one scale, while a scroll bar or
 * SelectRound moves only a position. Changes made on these paths end in a repaint. RenderToImage
 * works with local scales and leaves the panel's members unchanged.
 */
#include "TimeGraphDlg.h"

#include "AcquisitionServices.h"
#include "ExperimentDoc.h"
#include "ImageViewerDlg.h"
#include "Settings.h"
#include "imaging/CxImage.h"
#include "res/ResourceIds.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kReadoutColour = 0xE1D4C2;
constexpr int kTimePage = 7;

// The leading blank doubles as the mark for no entries: none gives an empty string, which
// SetReadout takes as the cue for a white background.
std::string JoinEntries(const std::vector<std::string>& entries)
{
    std::string text = " ";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += entries[i];
    }
    return text == " " ? std::string() : text;
}

std::string NamedValue(const std::string& name, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, "=%d", value);
    return name + text;
}

std::string RatioEntry(double ratio)
{
    char text[48];
    std::snprintf(text, sizeof text, "Ratio=%.4lf", ratio);
    return text;
}

} // namespace

// Starts from inverted limits, so that a value between them replaces both, then widens them value
// by value. Only mode 6 reads ratios; for other modes a filled series leaves the ratio limits
// inverted, their span comes out negative, and the floor below turns them into 4096.0 to 4096.01.
GraphRanges ComputeGraphRanges(const std::vector<CRatioValue>& values, int mode)
{
    GraphRanges r;
    if (values.empty()) {
        r.intensityMin = 0;
        r.intensityMax = 4096;
        r.ratioMin = 1.0 / 4096;
        r.ratioMax = 4096;
    } else {
        r.intensityMin = 4096;
        r.intensityMax = 0;
        r.ratioMin = 4096.0;
        r.ratioMax = 1.0 / 4096;
        for (const CRatioValue& v : values) {
            if (mode == 2 || mode == 6) {
                r.intensityMin = std::min<int>(r.intensityMin, v.fl1Mean);
                r.intensityMax = std::max<int>(r.intensityMax, v.fl1Mean);
            }
            if (mode == 3 || mode == 6) {
                r.intensityMin = std::min<int>(r.intensityMin, v.fl2Mean);
                r.intensityMax = std::max<int>(r.intensityMax, v.fl2Mean);
            }
            if (mode == 6) {
                r.ratioMin = std::min(r.ratioMin, v.ratio);
                r.ratioMax = std::max(r.ratioMax, v.ratio);
            }
        }
    }
    r.intensitySpan = r.intensityMax - r.intensityMin;
    // A flat series would leave a span of 0 and so divisions worth nothing. With every value at
    // 500 the range becomes 500 to 504, one unit for each of the four divisions.
    if (r.intensitySpan < 4) {
        r.intensitySpan = 4;
        r.intensityMax = r.intensityMin + 4;
    }
    r.ratioSpan = r.ratioMax - r.ratioMin;
    if (r.ratioSpan < 0.01) {
        r.ratioSpan = 0.01;
        r.ratioMax = r.ratioMin + 0.01;
    }
    return r;
}

int GraphZoomEntryCount(int setting) { return std::clamp(setting, 0, kGraphZoomLimit); }

// At "Fit" the seven divisions share the span: 700 seconds give 100 each, and a maximum of 6 with
// a page of 7 leaves 0 as the sole position. A zoom instead sets the division length from the
// setting and the shortest interval: timeMax 10, interval 60 and zoom 2 give 300 seconds.
GraphTimeScale ComputeTimeScale(int zoom, int span, int smallestInterval, int timeMax, int position)
{
    GraphTimeScale s;
    s.scroll.nMin = 0;
    s.scroll.nPage = kTimePage;
    const double zoomed = zoom > 0 ? static_cast<double>(timeMax) * smallestInterval / zoom : 0.0;
    // The negated test also sends a zero interval, as reported without a document or setting
    // blocks, to "Fit", so the division by zoomed below has a positive divisor.
    if (zoom <= 0 || !(zoomed > 0.0)) {
        s.secondsPerDivision = span / 7.0;
        s.scroll.nMax = 6;
        s.scroll.nPos = 0;
        return s;
    }
    s.zoomed = true;
    s.secondsPerDivision = zoomed;
    // The first k whose division start reaches the span, found from an estimate rather than counted
    // up from 0, since a long experiment at a fine zoom has very many divisions.
    std::int64_t k = std::max<std::int64_t>(0, static_cast<std::int64_t>(span / zoomed) - 2);
    while (std::llround(static_cast<double>(k) * zoomed) < span)
        ++k;
    // nMax is the last division that starts before the span ends. With 300 seconds a division and
    // a span of 1000, k begins at 1 and stops at 4, since 900 is short of 1000 and 1200 is not, so
    // nMax is 3. The upper limit leaves room to add a page without overflowing int.
    s.scroll.nMax = static_cast<int>(std::clamp<std::int64_t>(k - 1, 0, INT_MAX - kTimePage));
    s.scroll.nPos = std::min(std::max(position, 0), s.scroll.nMax);
    return s;
}

// "Fit" spreads the four divisions over the measured range, and the page covers all of it: for 100
// to 500 a division is 100, the page 401 and the last position 500 - 401 + 1 = 100, the minimum
// itself. A zoom counts intensity from 0 instead: a maximum of 4000 at zoom 4 gives 250 a
// division, a page of 1001 and positions 0 to 3000.
GraphValueScale ComputeValueScale(int zoom, const GraphRanges& ranges)
{
    GraphValueScale s;
    if (zoom <= 0) {
        s.intensityPerDivision = ranges.intensitySpan * 0.25;
        s.ratioPerDivision = ranges.ratioSpan * 0.25;
        s.scroll = {ranges.intensityMin, ranges.intensityMax, ranges.intensityMax - ranges.intensityMin + 1,
                    ranges.intensityMin};
        return s;
    }
    s.intensityPerDivision = static_cast<double>(ranges.intensityMax) / zoom * 0.25;
    s.ratioPerDivision = ranges.ratioSpan / zoom * 0.25;
    s.scroll = {0, ranges.intensityMax, ranges.intensityMax / zoom + 1, 0};
    s.shown = zoom >= 2;
    return s;
}

// Moves by whole pages, and only when the division lies outside the shown seven. From 0, division
// 16 gives 14; from 14, division 3 gives 0. Stepping back from a position that is no multiple of 7
// can pass below zero, as 3 with division 1 gives -4, so the result needs ClampScrollPosition.
int PageTimePosition(int position, int division)
{
    int p = position;
    if (division >= p + kTimePage) {
        // The last page start not beyond the division.
        p += (division - p) / kTimePage * kTimePage;
    } else {
        while (division < p)
            p -= kTimePage;
    }
    return p;
}

// The outer max lets the minimum win when the page is longer than the range: nMax 3 with a page of
// 7 puts the last start at -3, and with nMin 0 the result is 0.
int ClampScrollPosition(const GraphScroll& scroll, int position)
{
    const int last = scroll.nPage > 0 ? scroll.nMax - scroll.nPage + 1 : scroll.nMax;
    return std::max(scroll.nMin, std::min(position, last));
}

std::string FormatRoundValues(const GraphSeries& series, int index)
{
    if (index < 0 || index >= static_cast<int>(series.values.size()))
        return std::string();
    const CRatioValue& v = series.values[static_cast<std::size_t>(index)];
    std::vector<std::string> entries;
    if (series.mode == 2 || series.mode == 6)
        entries.push_back(NamedValue(series.fl1Name, v.fl1Mean));
    if (series.mode == 3 || series.mode == 6)
        entries.push_back(NamedValue(series.fl2Name, v.fl2Mean));
    if (series.mode == 6)
        entries.push_back(RatioEntry(v.ratio));
    return JoinEntries(entries);
}

std::string FormatPixelValues(const GraphSeries& series, const int* fl1, const int* fl2, const double* ratio)
{
    std::vector<std::string> entries;
    if (fl1)
        entries.push_back(NamedValue(series.fl1Name, *fl1));
    if (fl2)
        entries.push_back(NamedValue(series.fl2Name, *fl2));
    if (ratio)
        entries.push_back(RatioEntry(*ratio));
    return JoinEntries(entries);
}

BEGIN_MESSAGE_MAP(CTimeGraphDlg, CBaseDialog)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_GRAPH_GRID, OnGrid)
ON_CBN_SELCHANGE(IDC_GRAPH_TIME_RANGE, OnTimeRangeChanged)
ON_CBN_SELCHANGE(IDC_GRAPH_INTENSITY_RANGE, OnIntensityRangeChanged)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CTimeGraphDlg::CTimeGraphDlg(CWnd* parent) : CBaseDialog(IDD_TIME_GRAPH, parent)
{
    m_whiteBrush.CreateSolidBrush(kWhite);
}

CTimeGraphDlg::~CTimeGraphDlg() = default;

BOOL CTimeGraphDlg::Create(CWnd* parent) { return CBaseDialog::Create(IDD_TIME_GRAPH, parent); }

void CTimeGraphDlg::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_GRAPH_TIME_LABEL, m_timeLabel);
    DDX_Control(dx, IDC_GRAPH_TIME_RANGE, m_timeList);
    DDX_Control(dx, IDC_GRAPH_INTENSITY_LABEL, m_intensityLabel);
    DDX_Control(dx, IDC_GRAPH_INTENSITY_RANGE, m_intensityList);
    DDX_Control(dx, IDC_GRAPH_READOUT, m_readout);
    DDX_Control(dx, IDC_GRAPH_GRID, m_gridButton);
    DDX_Control(dx, IDC_GRAPH_VALUE_SCROLL, m_valueBar);
    DDX_Control(dx, IDC_GRAPH_TIME_SCROLL, m_timeBar);
}

BOOL CTimeGraphDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    const auto settings = g_settings.Snapshot();
    // Each entry carries its zoom as item data, with 0 for "Fit", and SelectedZoom reads that
    // number back instead of parsing the text.
    const auto fill = [](CComboBox& list, int setting) {
        list.ResetContent();
        list.SetItemData(list.AddString("Fit"), 0);
        for (int n = 1; n <= GraphZoomEntryCount(setting); ++n) {
            char text[16];
            std::snprintf(text, sizeof text, "%dx", n);
            list.SetItemData(list.AddString(text), static_cast<DWORD_PTR>(n));
        }
        list.SetCurSel(0);
    };
    fill(m_timeList, settings->TIME_MAX);
    fill(m_intensityList, settings->INTENSITY_MAX);
    m_timeLabel.SetBkColor(kWhite);
    m_intensityLabel.SetBkColor(kWhite);
    m_readout.SetBkColor(kWhite);

    m_timeLabel.MoveWindow(35, 2, 76, 18);
    m_timeList.MoveWindow(115, 2, 60, 20);
    m_intensityLabel.MoveWindow(183, 2, 98, 18);
    m_intensityList.MoveWindow(285, 2, 60, 20);
    m_readout.MoveWindow(352, 4, 217, 18);
    m_gridButton.LoadBitmaps(IDB_GRAPH_GRID, IDB_GRAPH_GRID_CHECKED, IDB_GRAPH_GRID);
    m_gridButton.SetToolTipText("show grid");
    m_gridButton.SetWindowPos(nullptr, 577, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_gridButton.SetCheck(m_bGrid ? BST_CHECKED : BST_UNCHECKED);
    m_valueBar.MoveWindow(677, 20, 21, 163);
    m_timeBar.MoveWindow(34, 180, 616, 18);
    m_valueBar.ShowWindow(SW_HIDE);
    m_timeBar.ShowWindow(SW_HIDE);

    // The graph takes the placeholder's place and id.
    CRect area(0, 24, 672, 180);
    if (CWnd* placeholder = GetDlgItem(IDC_GRAPH_VIEW))
        placeholder->DestroyWindow();
    m_pGraph = std::make_unique<GraphView>(this);
    m_pGraph->Create(this, area, IDC_GRAPH_VIEW);
    return TRUE;
}

// Destroys the graph's window before its object and resets the pointer, so a later RepaintGraph
// finds no graph and does nothing.
void CTimeGraphDlg::OnDestroy()
{
    if (m_pGraph && m_pGraph->m_hWnd)
        m_pGraph->DestroyWindow();
    m_pGraph.reset();
    CBaseDialog::OnDestroy();
}

// Windows paints with the returned brush after the handler has returned, so the brush has to be a
// member that lives as long as the dialog.
HBRUSH CTimeGraphDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_whiteBrush.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CTimeGraphDlg::PreTranslateMessage(MSG* msg)
{
    // A child panel: neither Enter nor Escape may close it.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

GraphSeries CTimeGraphDlg::CopySeries() const
{
    return m_pDocument ? GraphSeries::FromDocument(*m_pDocument) : GraphSeries();
}

GraphScales CTimeGraphDlg::Scales() const
{
    GraphScales s;
    s.secondsPerDivision = m_secondsPerDivision;
    s.timePos = m_timeScroll.nPos;
    s.value = m_valueScroll;
    s.intensityPerDivision = m_intensityPerDivision;
    s.ratioMin = m_ranges.ratioMin;
    s.ratioSpan = m_ranges.ratioSpan;
    s.ratioPerDivision = m_ratioPerDivision;
    s.grid = m_bGrid;
    return s;
}

// Span, start time and ranges are cached here, and the zoom handlers and SelectRound work from
// these copies, so a changed series shows in the scales only after this has run again. The copies
// must be set before the two updates, which derive the divisions from them.
void CTimeGraphDlg::OnShowPanel()
{
    const GraphSeries series = CopySeries();
    m_startTime = series.startTimes.empty() ? 0 : series.startTimes.front();
    m_span = series.Span();
    if (const auto* viewer = m_hWnd ? dynamic_cast<const CImageViewerDlg*>(GetParent()) : nullptr)
        m_nCurrentRound = viewer->m_currentRound;
    m_nValueCount = static_cast<int>(series.values.size());
    m_ranges = ComputeGraphRanges(series.values, series.mode);
    if (m_gridButton.m_hWnd)
        m_gridButton.SetCheck(m_bGrid ? BST_CHECKED : BST_UNCHECKED);
    UpdateTimeScale();
    UpdateValueScale();
    RepaintGraph();
}

int CTimeGraphDlg::SelectedZoom(const CComboBox& list) const
{
    if (!list.m_hWnd)
        return 0;
    const int sel = list.GetCurSel();
    return sel >= 0 ? static_cast<int>(list.GetItemData(sel)) : 0;
}

int CTimeGraphDlg::SmallestInterval() const
{
    if (!m_pDocument)
        return 0;
    auto lists = m_pDocument->Lists();
    // An empty list must leave early, or INT_MAX would come back as the interval.
    if (lists->timeLapseSettings.IsEmpty())
        return 0;
    int smallest = INT_MAX;
    for (int i = 0; i < lists->timeLapseSettings.GetSize(); ++i)
        smallest = std::min(smallest, lists->timeLapseSettings[i].interval);
    return smallest;
}

// ComputeTimeScale limits the old position to the last division; the second clamp pulls it back to
// the last full page. With nMax 20 and position 18 the graph starts at 14, showing 14 to 20.
void CTimeGraphDlg::UpdateTimeScale()
{
    const GraphTimeScale scale =
        ComputeTimeScale(SelectedZoom(m_timeList), m_span, SmallestInterval(), g_settings->TIME_MAX, m_timeScroll.nPos);
    m_secondsPerDivision = scale.secondsPerDivision;
    m_timeScroll = scale.scroll;
    m_timeScroll.nPos = ClampScrollPosition(m_timeScroll, m_timeScroll.nPos);
    ApplyTimeScroll();
    if (m_timeBar.m_hWnd) {
        m_timeBar.EnableWindow(scale.zoomed);
        m_timeBar.ShowWindow(scale.zoomed ? SW_SHOW : SW_HIDE);
    }
}

// Unlike the time position, the value position does not survive: ComputeValueScale returns the
// minimum or 0, so each change of zoom goes back to the bottom of the range.
void CTimeGraphDlg::UpdateValueScale()
{
    const GraphValueScale scale = ComputeValueScale(SelectedZoom(m_intensityList), m_ranges);
    m_intensityPerDivision = scale.intensityPerDivision;
    m_ratioPerDivision = scale.ratioPerDivision;
    m_valueScroll = scale.scroll;
    m_valueScroll.nPos = ClampScrollPosition(m_valueScroll, m_valueScroll.nPos);
    ApplyValueScroll();
    if (m_valueBar.m_hWnd) {
        m_valueBar.EnableWindow(scale.shown);
        m_valueBar.ShowWindow(scale.shown ? SW_SHOW : SW_HIDE);
    }
}

void CTimeGraphDlg::ApplyTimeScroll()
{
    if (!m_timeBar.m_hWnd)
        return;
    SCROLLINFO info{
        sizeof(SCROLLINFO), SIF_ALL, m_timeScroll.nMin, m_timeScroll.nMax, static_cast<UINT>(m_timeScroll.nPage),
        m_timeScroll.nPos,  0};
    m_timeBar.SetScrollInfo(&info);
}

void CTimeGraphDlg::ApplyValueScroll()
{
    if (!m_valueBar.m_hWnd)
        return;
    SCROLLINFO info{
        sizeof(SCROLLINFO), SIF_ALL, m_valueScroll.nMin, m_valueScroll.nMax, static_cast<UINT>(m_valueScroll.nPage),
        m_valueScroll.nPos, 0};
    m_valueBar.SetScrollInfo(&info);
}

void CTimeGraphDlg::RepaintGraph()
{
    if (m_pGraph && m_pGraph->m_hWnd)
        m_pGraph->Invalidate(FALSE);
}

// The index is checked before anything is stored, so a bad one leaves the current round as it was.
// The inner block ends the access to the document's lists before the graph is repainted.
void CTimeGraphDlg::SelectRound(int index)
{
    std::int32_t start = 0;
    {
        if (!m_pDocument)
            return;
        auto lists = m_pDocument->Lists();
        if (index < 0 || index >= lists->rounds.GetSize())
            return;
        start = lists->rounds[index].roundStartTime;
    }
    m_nCurrentRound = index;
    if (SelectedZoom(m_timeList) > 0 && m_secondsPerDivision > 0) {
        const double division = (static_cast<double>(start) - m_startTime) / m_secondsPerDivision;
        // Converting a double outside the int range is undefined, hence the clamp before the cast.
        // At 300 seconds a division, a round starting 2200 seconds in rounds to division 7, which
        // turns a view at 0 to the next page, as far as the range allows.
        const int c = static_cast<int>(std::clamp(std::round(division), 0.0, static_cast<double>(INT_MAX - 7)));
        m_timeScroll.nPos = ClampScrollPosition(m_timeScroll, PageTimePosition(m_timeScroll.nPos, c));
        ApplyTimeScroll();
    }
    RepaintGraph();
}

// Changes nothing in the panel itself: the parent window gets the index as a message. SendMessage
// returns only after the parent has handled it, so the lists object is let go first, at the end of
// the inner block.
void CTimeGraphDlg::GoToRound(int index)
{
    if (!m_pDocument || index < 0)
        return;
    int rounds = 0;
    {
        auto lists = m_pDocument->Lists();
        rounds = lists->rounds.GetSize();
    }
    if (index < rounds)
        if (CWnd* viewer = GetParent())
            viewer->SendMessage(WM_TEVOK_GOTO_TIME, static_cast<WPARAM>(index), 0);
}

void CTimeGraphDlg::SetReadout(const std::string& text)
{
    if (!m_readout.m_hWnd)
        return;
    m_readout.SetBkColor(text.empty() ? kWhite : kReadoutColour);
    m_readout.SetWindowText(text.c_str());
}

void CTimeGraphDlg::ShowRoundValues(int index)
{
    if (index == m_nShownRound)
        return;
    SetReadout(FormatRoundValues(CopySeries(), index));
    m_nShownRound = index;
}

void CTimeGraphDlg::ShowPixelValues(const int* fl1, const int* fl2, const double* ratio)
{
    const std::string text = FormatPixelValues(CopySeries(), fl1, fl2, ratio);
    if (!m_readout.m_hWnd)
        return;
    CString current;
    m_readout.GetWindowText(current);
    if (current != text.c_str())
        SetReadout(text);
}

void CTimeGraphDlg::OnGrid()
{
    m_bGrid = !m_bGrid;
    m_gridButton.SetCheck(m_bGrid ? BST_CHECKED : BST_UNCHECKED);
    RepaintGraph();
}

void CTimeGraphDlg::OnTimeRangeChanged()
{
    UpdateTimeScale();
    RepaintGraph();
}

void CTimeGraphDlg::OnIntensityRangeChanged()
{
    UpdateValueScale();
    RepaintGraph();
}

// Returns the raw target, which may lie outside the range; both handlers pass it through
// ClampScrollPosition. Codes without a case give the current position, which the handlers take as
// no change.
int CTimeGraphDlg::ScrollTarget(const GraphScroll& scroll, UINT code, UINT pos, bool vertical) const
{
    const int page = std::max(1, scroll.nPage);
    switch (code) {
    case SB_LINEUP: return scroll.nPos - 1;
    case SB_LINEDOWN: return scroll.nPos + 1;
    case SB_PAGEUP: return scroll.nPos - page;
    case SB_PAGEDOWN: return scroll.nPos + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return static_cast<int>(pos);
    // "left" and "top" share a code, as do "right" and "bottom"; the vertical bar's top is its maximum.
    case SB_TOP: return vertical ? scroll.nMax : scroll.nMin;
    case SB_BOTTOM: return vertical ? scroll.nMin : scroll.nMax;
    default: return scroll.nPos;
    }
}

// A scroll bar control does not keep a dragged thumb in place by itself, so the new position has
// to be written back with ApplyTimeScroll.
void CTimeGraphDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    if (!bar || bar->m_hWnd != m_timeBar.m_hWnd)
        return;
    const int target = ClampScrollPosition(m_timeScroll, ScrollTarget(m_timeScroll, code, pos, false));
    if (target == m_timeScroll.nPos)
        return;
    m_timeScroll.nPos = target;
    ApplyTimeScroll();
    RepaintGraph();
}

void CTimeGraphDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    if (!bar || bar->m_hWnd != m_valueBar.m_hWnd)
        return;
    const int target = ClampScrollPosition(m_valueScroll, ScrollTarget(m_valueScroll, code, pos, true));
    if (target == m_valueScroll.nPos)
        return;
    m_valueScroll.nPos = target;
    ApplyValueScroll();
    RepaintGraph();
}

void CTimeGraphDlg::RenderToImage(CxImage* image, int cx, int cy)
{
    if (!image || cx <= 0 || cy <= 0)
        return;
    // The whole experiment at "Fit" scales, computed aside from the document.
    const GraphSeries series = CopySeries();
    const int span = series.Span();
    const GraphRanges ranges = ComputeGraphRanges(series.values, series.mode);
    // With zoom 0 the last three arguments do not count, so zeros are passed for them and the
    // position comes back as 0.
    const GraphTimeScale time = ComputeTimeScale(0, span, 0, 0, 0);
    const GraphValueScale value = ComputeValueScale(0, ranges);
    GraphScales scales;
    scales.secondsPerDivision = time.secondsPerDivision;
    scales.timePos = time.scroll.nPos;
    scales.value = value.scroll;
    scales.intensityPerDivision = value.intensityPerDivision;
    scales.ratioMin = ranges.ratioMin;
    scales.ratioSpan = ranges.ratioSpan;
    scales.ratioPerDivision = value.ratioPerDivision;
    scales.grid = m_bGrid;

    CDC mem;
    if (!mem.CreateCompatibleDC(nullptr))
        return;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(&mem, cx, cy))
        return;
    CBitmap* old = mem.SelectObject(&bitmap);
    DrawTimeGraph(mem, CRect(0, 0, cx, cy), true, series, scales, GraphDecorations{});
    // GDI asks that a bitmap not be selected into a context while its bits are fetched, so it is
    // taken out before the image reads it.
    mem.SelectObject(old);
    image->CreateFromHBITMAP(static_cast<HBITMAP>(bitmap.GetSafeHandle()));
}
