/*
 * Shows logged samples as a graph that can be zoomed and scrolled, with a legend and a tooltip for
 * the sample under the mouse. Samples are a minute apart, so an index into the list doubles as
 * elapsed minutes. The dialog turns the chosen range into a first sample and a span and writes
 * both to the graph, whose painting and hit testing rebuild the same LogPlot from them. The graph
 * must have its document before the scroll range is computed, because the sample count comes from
 * there. Each paint or tooltip works on a fresh copy of the samples.
 */
#include "TemperatureLogDlg.h"

#include "PathUtil.h"

#include "model/ExperimentDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Used by the dialog background and by both child windows, so the children blend into the dialog.
// The curve and band colours below are likewise shared by graph and legend, which keeps the legend
// true to the drawing.
constexpr COLORREF kGround = RGB(247, 252, 253);
constexpr COLORREF kChamberColor = RGB(249, 59, 8);
constexpr COLORREF kWaterColor = RGB(5, 168, 233);
constexpr COLORREF kOutsideColor = RGB(0, 235, 66);
// Bands whose stable flag is set get this colour, the others the next one.
constexpr COLORREF kRunningColor = RGB(255, 255, 191);
constexpr COLORREF kFluctuationColor = RGB(255, 216, 200);

// Class styles: the whole window is repainted when it is resized.
constexpr UINT kVRedraw = 0x0001;
constexpr UINT kHRedraw = 0x0002;

// Paints through a bitmap of the client size, copied to the window in one go.
class BufferedPaint {
public:
    // The paint DC is declared before the memory DC and bitmap because both are made compatible
    // with it. An empty client area still gets a 1 by 1 bitmap.
    explicit BufferedPaint(CWnd* wnd) : m_paint(wnd)
    {
        wnd->GetClientRect(&m_client);
        m_memory.CreateCompatibleDC(&m_paint);
        m_bitmap.CreateCompatibleBitmap(&m_paint, std::max(1, m_client.Width()), std::max(1, m_client.Height()));
        m_oldBitmap = m_memory.SelectObject(&m_bitmap);
        m_memory.FillSolidRect(&m_client, kGround);
    }
    // The copy to the window happens when the object leaves scope, so everything must be drawn by
    // then. The old bitmap goes back in first because m_bitmap is destroyed before m_memory, and
    // GDI does not delete a bitmap that is still selected.
    ~BufferedPaint()
    {
        m_paint.BitBlt(0, 0, m_client.Width(), m_client.Height(), &m_memory, 0, 0, SRCCOPY);
        m_memory.SelectObject(m_oldBitmap);
    }
    CDC& Dc() { return m_memory; }
    const CRect& Client() const { return m_client; }

private:
    CPaintDC m_paint;
    CRect m_client;
    CDC m_memory;
    CBitmap m_bitmap;
    CBitmap* m_oldBitmap = nullptr;
};

// DT_SINGLELINE is also what makes DT_VCENTER work, and DT_NOPREFIX keeps an ampersand from
// turning into an underline.
void DrawTextAt(CDC& dc, const std::string& text, CRect box, UINT format)
{
    dc.DrawText(text.c_str(), static_cast<int>(text.size()), &box, format | DT_SINGLELINE | DT_NOPREFIX);
}

} // namespace

// Splits by division and remainder: 1530 minutes is 1 day, then 1530 % 1440 = 90 gives 1 hour and
// 30 min. Every part leaves a trailing space, and 0 gives an empty text, which is why the range
// list names that entry itself.
std::string LogRangeText(int minutes)
{
    std::string text;
    char part[32];
    if (const int days = minutes / 1440) {
        std::snprintf(part, sizeof part, "%d day ", days);
        text += part;
    }
    if (const int hours = minutes % 1440 / 60) {
        std::snprintf(part, sizeof part, "%d hour ", hours);
        text += part;
    }
    if (const int rest = minutes % 60) {
        std::snprintf(part, sizeof part, "%d min ", rest);
        text += part;
    }
    return text;
}

// All values are in samples. With 100 samples and a range of 30, max is 99 and the last start is
// 99 - 30 + 1 = 70, the highest position a scroll bar with that page can reach.
LogScrollState ComputeLogScroll(int sampleCount, int rangeMinutes, int currentPosition, bool keepEnd)
{
    LogScrollState state;
    state.max = std::max(sampleCount - 1, 0);
    if (rangeMinutes > 0) {
        state.page = rangeMinutes;
        const int lastStart = state.max - state.page + 1;
        // The limit to 0 must come last: 5 samples with a range of 30 give a last start of -25,
        // and the view then has to begin at sample 0.
        state.position = keepEnd ? std::max(lastStart, 0) : std::max(std::min(currentPosition, lastStart), 0);
        state.span = rangeMinutes;
        state.showBar = true;
    } else {
        // One less than the count, since the span counts the gaps between samples; this puts the
        // newest sample on the right edge. The floor of 1 keeps the divisor in LogPlot::X from
        // being zero with no sample or just one.
        state.span = sampleCount >= 2 ? sampleCount - 1 : 1;
        state.page = state.span;
        state.position = 0;
        state.showBar = false;
    }
    return state;
}

// Leaves 15 pixels on the left for the degree labels and 15 at the bottom for the time labels. The
// span is raised to at least 1 because LogPlot::X divides by it.
LogPlot MakeLogPlot(const CRect& client, int first, int span)
{
    LogPlot plot;
    plot.plot = CRect(15, 0, client.Width(), client.Height() - 15);
    plot.first = first;
    plot.span = std::max(span, 1);
    return plot;
}

// Neighbouring bands share the sample where the flag changed, so no gap shows between them. Four
// running samples with stable flags 1, 1, 0, 0 give {0, 2, true} and {2, 3, false}.
std::vector<LogBand> FindLogBands(const std::vector<CTemperatureSample>& samples, int first, int last)
{
    std::vector<LogBand> bands;
    // Clamping both ends lets the caller pass a range that reaches beyond the list; an empty list
    // gives last = -1 and no bands.
    last = std::min(last, static_cast<int>(samples.size()) - 1);
    for (int i = std::max(first, 0); i <= last;) {
        if (!samples[i].timelapse) {
            ++i;
            continue;
        }
        const int start = i;
        int end = start;
        for (int j = start + 1; j <= last && samples[j].timelapse; ++j) {
            end = j;
            if (samples[j].stable != samples[start].stable)
                break;
        }
        // A single running sample has no width to fill, so it gives no band. This step also moves
        // the loop on when a band ended because the run stopped and the search resumes at its last
        // sample.
        if (end == start) {
            ++i;
            continue;
        }
        bands.push_back({start, end, samples[start].stable != 0});
        // The sample where the flag changed starts the next band.
        i = end;
        if (end == last)
            break;
    }
    return bands;
}

// A tick lies k tenths of the span after the first sample. Span 30, first 70 and k = 4 give 12 +
// 70 = 82 minutes, or 4920 seconds, shown as "1h22m". Seconds appear when a tenth of the span is
// not a whole minute: span 11, first 0 and k = 2 give "2m12s". Rounding is needed because 0.1 is
// not exact in binary.
std::string LogTickLabel(int span, int first, int k)
{
    const int seconds = static_cast<int>(std::lround((span * k * 0.1 + first) * 60));
    std::string text;
    char part[32];
    if (seconds / 3600 > 0) {
        std::snprintf(part, sizeof part, "%dh", seconds / 3600);
        text += part;
    }
    if (seconds % 3600 / 60 > 0) {
        std::snprintf(part, sizeof part, "%dm", seconds % 3600 / 60);
        text += part;
    }
    if (seconds % 60 > 0) {
        std::snprintf(part, sizeof part, "%ds", seconds % 60);
        text += part;
    }
    return text;
}

// Inverts LogPlot::X, then compares with the next sample because the division truncates. With left
// 15, width 300, span 10 and first 0, x = 40 gives index 0, but sample 1 at x = 45 is nearer and
// wins. A tie keeps the lower index. There is no upper limit here; ToolText answers an index
// beyond the list with an empty text.
int LogHitSample(const LogPlot& plot, int x)
{
    const int width = plot.plot.right - plot.plot.left;
    if (width <= 0)
        return -1;
    const int index = plot.first + plot.span * (x - plot.plot.left) / width;
    if (index < 0)
        return -1;
    return std::abs(plot.X(index + 1) - x) < std::abs(x - plot.X(index)) ? index + 1 : index;
}

// ---- The graph ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TemperatureLogWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TemperatureLogWnd::TemperatureLogWnd()
    : m_chamberPen(PS_SOLID, 2, kChamberColor), m_waterPen(PS_SOLID, 2, kWaterColor),
      m_outsidePen(PS_SOLID, 2, kOutsideColor)
{
    m_font.CreatePointFont(80, "Arial");
}

// Destroys the window while this class's handlers are still in place. If the parent has already
// destroyed it, the handle is null and nothing happens.
TemperatureLogWnd::~TemperatureLogWnd()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// Takes its size from the frame control once, so the frame must already be in its final place.
BOOL TemperatureLogWnd::Create(CWnd* frame)
{
    CRect client;
    frame->GetClientRect(&client);
    return CWnd::Create(AfxRegisterWndClass(kHRedraw | kVRedraw), "TemperatureLog", WS_CHILD | WS_VISIBLE, client,
                        frame, IDC_LOG_GRAPH);
}

// Stores the pointer without owning it and does not repaint; the caller follows up with
// UpdateScrollRange.
void TemperatureLogWnd::SetDocument(CExperimentDoc* document, std::int64_t loggingStart)
{
    m_document = document;
    m_loggingStart = loggingStart;
}

// The list access object lives until the return, so the whole copy is taken under it, while the
// slower drawing later runs on the copy without holding it.
std::vector<CTemperatureSample> TemperatureLogWnd::CopySamples() const
{
    if (!m_document)
        return {};
    auto lists = m_document->Lists();
    std::vector<CTemperatureSample> samples;
    samples.reserve(static_cast<std::size_t>(lists->temperatureSamples.GetSize()));
    for (int i = 0; i < lists->temperatureSamples.GetSize(); ++i)
        samples.push_back(lists->temperatureSamples[i]);
    return samples;
}

// Built anew from the current client size and view, so tooltips and curves agree on where a sample
// lies.
LogPlot TemperatureLogWnd::Plot() const
{
    CRect client;
    GetClientRect(&client);
    return MakeLogPlot(client, m_nFirst, m_nSpan);
}

// Reports the background as done; BufferedPaint fills it, and a separate erase would flicker.
BOOL TemperatureLogWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// Later steps paint over earlier ones: frame, bands, ticks and finally the curves.
void TemperatureLogWnd::OnPaint()
{
    BufferedPaint buffer(this);
    CDC& dc = buffer.Dc();
    const LogPlot p = Plot();
    const CRect& plot = p.plot;
    CGdiObject* oldPen = dc.SelectStockObject(BLACK_PEN);
    CGdiObject* oldBrush = dc.SelectStockObject(WHITE_BRUSH);
    dc.Rectangle(&plot);
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));

    const std::vector<CTemperatureSample> samples = CopySamples();
    const int count = static_cast<int>(samples.size());
    const int s = p.first;
    // The end is inclusive, so a span of 30 draws up to 31 samples. Without samples e is -1, which
    // skips both bands and curves.
    const int e = std::min(s + p.span, count - 1);

    for (const LogBand& band : FindLogBands(samples, s, e)) {
        // The one-pixel inset spares the frame. In long ranges several samples share a pixel, so a
        // short band can shrink to nothing and is left out.
        const CRect fill(std::max(p.X(band.start), plot.left + 1), plot.top + 1,
                         std::min(p.X(band.end), plot.right - 1), plot.bottom - 1);
        if (fill.right > fill.left)
            dc.FillSolidRect(&fill, band.stable ? kRunningColor : kFluctuationColor);
    }

    for (int degrees = 10; degrees <= 50; degrees += 10) {
        const int y = p.Y(degrees * 10);
        dc.MoveTo(plot.left + 1, y);
        dc.LineTo(plot.left + 5, y);
        DrawTextAt(dc, std::to_string(degrees), CRect(0, y - 8, plot.left - 2, y + 8), DT_RIGHT | DT_VCENTER);
    }
    DrawTextAt(dc, "deg C", CRect(plot.left - 62, plot.top, plot.left - 2, plot.top + 14), DT_RIGHT | DT_TOP);

    // Nine ticks divide the axis into tenths; only the even ones are labelled, leaving room for
    // the text.
    for (int k = 1; k <= 9; ++k) {
        const int x = plot.left + (plot.right - plot.left) * k / 10;
        dc.MoveTo(x, plot.bottom - 5);
        dc.LineTo(x, plot.bottom - 1);
        if (k % 2 == 0)
            DrawTextAt(dc, LogTickLabel(p.span, s, k), CRect(x - 40, plot.bottom, x + 40, buffer.Client().bottom),
                       DT_CENTER | DT_TOP);
    }

    // The test keeps the point count from being zero or negative.
    if (s >= 0 && e >= s) {
        std::vector<POINT> points(static_cast<std::size_t>(e - s + 1));
        // Each curve pairs its pen with the sample member to plot. The chamber comes last and so
        // lies on top where curves cross.
        const struct {
            CPen* pen;
            std::int32_t CTemperatureSample::*value;
        } curves[] = {{&m_outsidePen, &CTemperatureSample::outside},
                      {&m_waterPen, &CTemperatureSample::water},
                      {&m_chamberPen, &CTemperatureSample::chamberA}};
        for (const auto& curve : curves) {
            for (int i = s; i <= e; ++i)
                points[static_cast<std::size_t>(i - s)] = POINT{p.X(i), p.Y(samples[i].*curve.value)};
            dc.SelectObject(curve.pen);
            dc.Polyline(points.data(), static_cast<int>(points.size()));
        }
    }
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// Only x matters, so the tip follows the nearest sample at any height. The id is the index plus
// one, and its change from sample to sample makes MFC renew the tip. The text is left to a
// callback, which arrives in OnNotify.
INT_PTR TemperatureLogWnd::OnToolHitTest(CPoint point, TOOLINFO* info) const
{
    const LogPlot plot = Plot();
    const int sample = LogHitSample(plot, point.x);
    if (sample < 0)
        return -1;
    const INT_PTR id = sample + 1;
    if (info) {
        info->hwnd = m_hWnd;
        info->uId = static_cast<UINT_PTR>(id);
        info->rect = plot.plot;
        info->lpszText = LPSTR_TEXTCALLBACK;
    }
    return id;
}

// The list is read again here because the id may come from a position past the newest sample. Id
// 11 means index 10, which is 600 seconds after the logging start.
std::string TemperatureLogWnd::ToolText(UINT_PTR id) const
{
    const std::vector<CTemperatureSample> samples = CopySamples();
    if (id == 0 || id > samples.size())
        return {};
    const std::size_t index = id - 1;
    const CTemperatureSample& sample = samples[index];
    const std::string when = FormatDateTime(m_loggingStart + static_cast<std::int64_t>(index) * 60, true);
    char text[256];
    std::snprintf(text, sizeof text, "%s, Chamber=%s, Water=%s, Outside=%s", when.c_str(),
                  FormatPositiveTenths(sample.chamberA).c_str(), FormatPositiveTenths(sample.water).c_str(),
                  FormatPositiveTenths(sample.outside).c_str());
    return text;
}

BOOL TemperatureLogWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == TTN_NEEDTEXT) {
        auto* disp = reinterpret_cast<NMTTDISPINFO*>(lParam);
        // Kept in a member because the tooltip control reads the text through the pointer after
        // this function has returned.
        m_tipText = ToolText(header->idFrom);
        disp->lpszText = m_tipText.data();
        if (result)
            *result = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

// ---- The legend ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TemperatureSampleWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TemperatureSampleWnd::TemperatureSampleWnd()
    : m_chamberPen(PS_SOLID, 2, kChamberColor), m_waterPen(PS_SOLID, 2, kWaterColor),
      m_outsidePen(PS_SOLID, 2, kOutsideColor)
{
    m_runningBrush.CreateSolidBrush(kRunningColor);
    m_fluctuationBrush.CreateSolidBrush(kFluctuationColor);
    m_font.CreatePointFont(80, "Arial");
}

TemperatureSampleWnd::~TemperatureSampleWnd()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL TemperatureSampleWnd::Create(CWnd* frame)
{
    CRect client;
    frame->GetClientRect(&client);
    return CWnd::Create(AfxRegisterWndClass(kHRedraw | kVRedraw), "TemperatureSample", WS_CHILD | WS_VISIBLE, client,
                        frame, IDC_LOG_LEGEND);
}

BOOL TemperatureSampleWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// Everything is placed from the right edge: each label ends 10 pixels from it, with its 50-pixel
// line or box 15 pixels below the label's top.
void TemperatureSampleWnd::OnPaint()
{
    BufferedPaint buffer(this);
    CDC& dc = buffer.Dc();
    const int w = buffer.Client().Width();
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    auto label = [&](const char* text, int y) { DrawTextAt(dc, text, CRect(0, y, w - 10, y + 15), DT_RIGHT | DT_TOP); };

    // Selected here to get hold of the DC's own pen; the loop picks the pen for each line itself.
    CPen* oldPen = dc.SelectObject(&m_chamberPen);
    const struct {
        const char* text;
        int y;
        CPen* pen;
    } lines[] = {{"Chamber", 0, &m_chamberPen}, {"Water", 23, &m_waterPen}, {"Outside", 46, &m_outsidePen}};
    for (const auto& line : lines) {
        label(line.text, line.y);
        dc.SelectObject(line.pen);
        dc.MoveTo(w - 60, line.y + 15);
        dc.LineTo(w - 10, line.y + 15);
    }
    // The boxes are outlined with the pen the DC had before the legend lines.
    dc.SelectObject(oldPen);
    const struct {
        const char* text;
        int y;
        CBrush* brush;
    } boxes[] = {{"Time-lapse running", 69, &m_runningBrush}, {"Temp. Fluctuations", 102, &m_fluctuationBrush}};
    for (const auto& box : boxes) {
        label(box.text, box.y);
        CBrush* oldBrush = dc.SelectObject(box.brush);
        dc.Rectangle(w - 60, box.y + 15, w - 10, box.y + 30);
        dc.SelectObject(oldBrush);
    }
    dc.SelectObject(oldFont);
}

// ---- The window ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TemperatureLogDlg, CBaseDialog)
ON_WM_DESTROY()
ON_WM_HSCROLL()
ON_CBN_SELCHANGE(IDC_LOG_RANGE, OnRangeChanged)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TemperatureLogDlg::TemperatureLogDlg(CWnd* parent) : CBaseDialog(IDD_TEMPERATURE_LOG, parent)
{
    m_font.CreatePointFont(80, "Arial");
}

TemperatureLogDlg::~TemperatureLogDlg() = default;

// The two frames are moved before the graph and legend are created, because those copy the frame's
// client size at creation.
BOOL TemperatureLogDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    GetDlgItem(IDC_LOG_RANGE_LABEL)->MoveWindow(7, 4, 42, 18);
    m_range.SubclassDlgItem(IDC_LOG_RANGE, this);
    m_range.MoveWindow(7, 24, 105, 20);
    m_range.ResetContent();
    for (const int minutes : kLogRanges) {
        const int index = m_range.AddString(minutes == 0 ? "Fit" : LogRangeText(minutes).c_str());
        // The minutes travel with the entry, so SelectedRange does not depend on its text or place
        // in the list.
        m_range.SetItemData(index, static_cast<DWORD_PTR>(minutes));
    }
    m_range.SetCurSel(0);
    CWnd* legendFrame = GetDlgItem(IDC_LOG_LEGEND);
    legendFrame->MoveWindow(7, 50, 119, 140);
    m_closeButton.SubclassDlgItem(IDOK, this);
    m_closeButton.LoadBitmaps(606, 607, 606, 606);
    m_closeButton.SetToolTipText("Close");
    m_closeButton.SetWindowPos(nullptr, 7, 195, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CWnd* graphFrame = GetDlgItem(IDC_LOG_GRAPH);
    graphFrame->MoveWindow(133, 6, 329, 204);
    m_scroll.SubclassDlgItem(IDC_LOG_SCROLL, this);
    m_scroll.MoveWindow(147, 210, 315, 18);

    // The members are set only once both windows exist. If either creation fails, the local
    // pointers clean up and m_graph stays null, which the other methods check.
    if (!m_graph) {
        auto graph = std::make_unique<TemperatureLogWnd>();
        auto legend = std::make_unique<TemperatureSampleWnd>();
        if (!graph->Create(graphFrame) || !legend->Create(legendFrame))
            return FALSE;
        m_graph = std::move(graph);
        m_legend = std::move(legend);
    }
    // Without this MFC would not call the graph's OnToolHitTest.
    m_graph->EnableToolTips(TRUE);
    EnableToolTips(TRUE);
    return TRUE;
}

// Swallows Enter and Escape, which a dialog would otherwise turn into OK and Cancel.
BOOL TemperatureLogDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

// Hides instead of ending the dialog, so the child windows and the chosen range are still there
// when it is shown again.
void TemperatureLogDlg::OnOK() { ShowWindow(SW_HIDE); }

// The children go first, while their parent frames still exist; the null m_graph then turns later
// updates into no-ops.
void TemperatureLogDlg::OnDestroy()
{
    m_graph.reset();
    m_legend.reset();
    CBaseDialog::OnDestroy();
}

// The panel must already be visible, or UpdateScrollRange returns without doing anything. The
// argument 1 opens the view on the newest samples.
void TemperatureLogDlg::OnShowPanel()
{
    if (!m_pDocument || !m_graph)
        return;
    m_graph->SetDocument(m_pDocument, m_pDocument->timeLoggingStart);
    const std::string caption = "Temperature logging start at " + FormatDateTime(m_pDocument->timeLoggingStart, true);
    SetWindowText(caption.c_str());
    UpdateScrollRange(1);
}

// No selection counts as 0, the "Fit" entry.
int TemperatureLogDlg::SelectedRange() const
{
    const int selection = m_range.GetCurSel();
    return selection < 0 ? 0 : static_cast<int>(m_range.GetItemData(selection));
}

void TemperatureLogDlg::UpdateScrollRange(int keepEnd)
{
    if (!m_graph || !m_graph->GetSafeHwnd() || !m_graph->IsWindowVisible())
        return;
    int count = 0;
    if (CExperimentDoc* document = m_graph->Document()) {
        // Held only inside this block, so the list is released before the scroll bar and graph are
        // updated.
        auto lists = document->Lists();
        count = lists->temperatureSamples.GetSize();
    }
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // Read first because the present position is an input when the view is not moved to the end.
    m_scroll.GetScrollInfo(&info, SIF_ALL);
    const LogScrollState state = ComputeLogScroll(count, SelectedRange(), info.nPos, keepEnd != 0);
    info.fMask = SIF_ALL;
    info.nMin = 0;
    info.nMax = state.max;
    info.nPage = static_cast<UINT>(state.page);
    info.nPos = state.position;
    m_scroll.SetScrollInfo(&info, TRUE);
    m_scroll.ShowWindow(state.showBar ? SW_SHOW : SW_HIDE);
    // Span and start come from the same state and are set together, so the next paint sees a
    // matching pair.
    m_graph->m_nSpan = state.span;
    m_graph->m_nFirst = state.position;
    m_graph->Invalidate();
}

// Keeps the start where it can: with 300 samples, going from range 10 at position 290 to range 60
// moves the start to 299 - 60 + 1 = 240.
void TemperatureLogDlg::OnRangeChanged() { UpdateScrollRange(0); }

void TemperatureLogDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    // The bar pointer is null for a window's own scroll bar, and other bars are left to the base
    // class.
    if (bar && m_graph && bar->GetSafeHwnd() == m_scroll.GetSafeHwnd()) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        m_scroll.GetScrollInfo(&info, SIF_ALL);
        int position = info.nPos;
        const int page = static_cast<int>(info.nPage);
        switch (code) {
        case SB_LINELEFT: position = std::max(position - 1, info.nMin); break;
        case SB_LINERIGHT: position = std::min(position + 1, info.nMax); break;
        case SB_PAGELEFT: position = std::max(position - page, info.nMin); break;
        case SB_PAGERIGHT: position = std::min(position + page, info.nMax); break;
        // Taken from the scroll info because the position in the message carries only 16 bits.
        case SB_THUMBTRACK: position = info.nTrackPos; break;
        case SB_TOP: position = info.nMin; break; // SB_LEFT
        case SB_BOTTOM: position = info.nMax; break; // SB_RIGHT
        default: break;
        }
        info.fMask = SIF_POS;
        info.nPos = position;
        m_scroll.SetScrollInfo(&info, TRUE);
        m_graph->m_nFirst = position;
        m_graph->Invalidate();
    }
    CBaseDialog::OnHScroll(code, pos, bar);
}

BOOL TemperatureLogDlg::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, kGround);
    CFont* oldFont = dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    // Repeats the graph's own label at the same spot, since the graph window cuts off its left
    // part: the graph starts at x = 133 and its label ends 13 pixels in, which gives 146.
    DrawTextAt(*dc, "deg C", CRect(146 - 60, 6, 146, 6 + 14), DT_RIGHT | DT_TOP);
    dc->SelectObject(oldFont);
    return TRUE;
}
