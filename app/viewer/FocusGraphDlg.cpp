/*
 * Plots the in-focus Z of one point and objective over the rounds of an experiment, in a child
 * window of a dialog that hides instead of closing. Choosing a combo item decodes its data into a
 * point and an image index, stores both in the graph and invalidates it. The next paint builds a
 * fresh Plot from the document under its lock, then draws axes and curve into a memory bitmap with
 * the lock released. The graph window exists from OnInitDialog to OnDestroy, and SelectTarget does
 * nothing outside that time.
 */
#include "FocusGraphDlg.h"

#include "NameTables.h"

#include "model/ExperimentDoc.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr UINT kWmHelp = 0x0053;
constexpr UINT IDC_FOCUS_LABEL = 1511;
constexpr UINT IDC_FOCUS_TARGET = 1136;
constexpr UINT IDC_FOCUS_FRAME = 1547;
constexpr COLORREF kBackground = 0xFDFCF7;
// CS_VREDRAW | CS_HREDRAW: the only class styles of the plot window.
constexpr UINT kRedrawOnResize = 0x0001 | 0x0002;
// Pulses either side of the registered Z when the stack gives no range.
constexpr int kFallbackRange = 20;

} // namespace

namespace focus_graph {

// Zero hours or minutes are left out even between other parts: 3605 seconds gives "1h5s", and 0
// gives "0s".
std::string ElapsedLabel(int seconds)
{
    std::string text;
    const int h = seconds / 3600;
    const int m = seconds % 3600 / 60;
    const int s = seconds % 60;
    if (h > 0)
        text += std::to_string(h) + "h";
    if (m > 0)
        text += std::to_string(m) + "m";
    return text + std::to_string(s) + "s";
}

std::vector<std::string> TimeAxisLabels(int total)
{
    std::vector<std::string> labels;
    std::string previous;
    for (int i = 0; i <= 10; i += 2) {
        // The product is formed in 64 bits because ten times a long run could overflow an int.
        // Short runs repeat labels through the integer division: a total of 3 gives 0, 0, 1, 1, 2,
        // 3 seconds, so the second and fourth labels are left empty.
        std::string label = ElapsedLabel(static_cast<int>(static_cast<long long>(i) * total / 10));
        const bool repeat = i > 0 && label == previous;
        previous = label;
        labels.push_back(repeat ? std::string() : std::move(label));
    }
    return labels;
}

Plot BuildPlot(const CExperimentLists& lists, int point, int image)
{
    Plot plot;
    const int rounds = lists.rounds.GetSize();
    if (rounds == 0)
        return plot;
    plot.t0 = lists.rounds[0].roundStartTime;
    const long long span = rounds >= 2 ? static_cast<long long>(lists.rounds[rounds - 1].roundStartTime) - plot.t0 : 1;
    // Equal start times would divide by zero.
    plot.span = span > 0 ? static_cast<int>(span) : 1;

    bool axis = false;
    int base = 0;
    for (int j = 0; j < rounds; ++j) {
        const CRoundInfo& round = lists.rounds[j];
        if (point < 0 || point >= round.points.GetSize())
            continue;
        const CRoundPoint& entry = round.points[point];
        if (image < 0 || image >= entry.images.GetSize())
            continue;
        const CObCondition& c = entry.images[image].condition;
        const int n = c.zStack.GetSize();
        if (c.zstack_registration < 0 || c.zstack_registration >= n || c.zstack_focus < 0 || c.zstack_focus >= n)
            continue;
        // The first usable round fixes the axis and the base for the whole plot, so later rounds
        // are measured against that round's registered Z, not their own. With a stack of 100, 110,
        // 120 registered at 110, lo is -10, hi is 10 and the only inner tick is 0; a focus at 120
        // gives a sample of 10.
        if (!axis) {
            axis = true;
            base = c.zStack[c.zstack_registration].zstack;
            if (n > 1) {
                plot.lo = c.zStack[0].zstack - base;
                plot.hi = c.zStack[n - 1].zstack - base;
                for (int k = 1; k < n - 1; ++k)
                    plot.innerTicks.push_back(c.zStack[k].zstack - base);
            }
            // Reached when the last entry is not above the first, as in a descending stack. The
            // inner ticks belong to the rejected range, so they go with it. A stack of one entry
            // keeps the default range of Plot.
            if (plot.hi - plot.lo <= 0) {
                plot.lo = -kFallbackRange;
                plot.hi = kFallbackRange;
                plot.innerTicks.clear();
            }
        }
        plot.samples.push_back({round.roundStartTime, c.zStack[c.zstack_focus].zstack - base});
    }
    return plot;
}

// Window y grows downward, so lo maps to bottom and hi to top. With lo -10, hi 10, top 15 and
// bottom 175, offset 0 gives 175 - 160 * 10 / 20 = 95. Offsets outside lo..hi are not clamped and
// land outside the inner area.
int OffsetToY(int offset, int lo, int hi, int top, int bottom)
{
    const long long range = hi - lo > 0 ? hi - lo : 1;
    return bottom - static_cast<int>(static_cast<long long>(bottom - top) * (offset - lo) / range);
}

} // namespace focus_graph

using namespace focus_graph;

BEGIN_MESSAGE_MAP(FocusGraph, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

FocusGraph::FocusGraph(CFocusGraphDlg& owner) : m_owner(owner)
{
    m_zeroPen.CreatePen(PS_SOLID, 1, 0xC0C0C0);
    // A COLORREF holds red in its lowest byte, so this pen is red.
    m_curvePen.CreatePen(PS_SOLID, 2, 0x0000FF);
}

FocusGraph::~FocusGraph() = default;

BOOL FocusGraph::Create(const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(kRedrawOnResize), kWindowName, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// Returning TRUE stops the default erase. Draw fills the whole client area in the memory bitmap,
// so erasing first would only cause flicker.
BOOL FocusGraph::OnEraseBkgnd(CDC*) { return TRUE; }

void FocusGraph::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    CDC mem;
    CBitmap bitmap;
    if (!mem.CreateCompatibleDC(&paint) || !bitmap.CreateCompatibleBitmap(&paint, client.Width(), client.Height()))
        return;
    CBitmap* old = mem.SelectObject(&bitmap);
    Draw(mem, client);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC, and GDI does not delete a bitmap that is still
    // selected, so the old one goes back first.
    mem.SelectObject(old);
}

void FocusGraph::Draw(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(&client, kBackground);
    const CRect frame(60, 5, client.Width() - 60, client.Height() - 10);
    dc.Rectangle(&frame);
    // Leaves 10 pixels above and below the Z range, so that the curve at lo or hi does not run
    // along the frame.
    const CRect inner(frame.left, frame.top + 10, frame.right, frame.bottom - 10);

    // Without a document the defaults of Plot stay, and the empty axes are drawn from -20 to 20
    // pulses.
    Plot plot;
    if (CExperimentDoc* doc = m_owner.m_pDocument) {
        // The round worker may be appending rounds: copy, then draw without the lock.
        auto lists = doc->Lists();
        plot = BuildPlot(*lists, m_nPoint, m_nImage);
    }

    CFont font;
    font.CreatePointFont(80, "Arial", &dc);
    CFont* oldFont = dc.SelectObject(&font);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const auto y = [&](int offset) { return OffsetToY(offset, plot.lo, plot.hi, inner.top, inner.bottom); };

    // Labels both ends and the registered Z. When the registered entry is the first of the stack,
    // lo is 0 and the same line and label are drawn twice in one place.
    for (const int v : {plot.lo, 0, plot.hi}) {
        const int at = y(v);
        if (v == 0) {
            CPen* old = dc.SelectObject(&m_zeroPen);
            dc.MoveTo(inner.left + 1, at);
            dc.LineTo(inner.right - 1, at);
            dc.SelectObject(old);
        }
        dc.MoveTo(inner.left + 1, at);
        dc.LineTo(inner.left + 5, at);
        char text[64];
        const int n = std::snprintf(text, sizeof text, "%.2lfum", PulsesToMicronsZ(v));
        CRect box(0, at - 10, inner.left - 2, at + 10);
        dc.DrawText(text, n, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    for (const int v : plot.innerTicks) {
        dc.MoveTo(inner.left + 1, y(v));
        dc.LineTo(inner.left + 3, y(v));
    }

    const std::vector<std::string> labels = TimeAxisLabels(plot.span);
    // Ticks divide the width into tenths; those at 0 and 10 would fall on the frame's sides and
    // are not drawn. Labels exist for even ticks only, so tick i uses entry i / 2.
    for (int i = 0; i <= 10; ++i) {
        const int x = frame.left + frame.Width() * i / 10;
        if (i >= 1 && i <= 9) {
            dc.MoveTo(x, frame.bottom - 5);
            dc.LineTo(x, frame.bottom - 1);
        }
        if (i % 2 == 0 && !labels[static_cast<std::size_t>(i / 2)].empty()) {
            const std::string& label = labels[static_cast<std::size_t>(i / 2)];
            CRect box(x - 40, frame.bottom, x + 40, frame.bottom + 20);
            dc.DrawText(label.c_str(), static_cast<int>(label.size()), &box,
                        DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
        }
    }

    CPen* oldPen = dc.SelectObject(&m_curvePen);
    bool first = true;
    CPoint last;
    for (const Plot::Sample& s : plot.samples) {
        // Time t0 falls on the left side and t0 + span on the right. In a frame 330 wide with a
        // span of 600 seconds, a round starting 200 seconds after t0 lies 110 pixels in. The
        // 64-bit product keeps width times seconds from overflowing.
        const int x = frame.left +
            static_cast<int>(static_cast<long long>(frame.Width()) * (static_cast<long long>(s.time) - plot.t0) /
                             plot.span);
        const int at = y(s.offset);
        if (first) {
            dc.MoveTo(x, at);
            first = false;
        } else {
            // Draws steps, not slopes: the previous Z is held until this round's time, then the
            // line goes straight up or down to the new one.
            dc.LineTo(x, last.y);
            dc.LineTo(x, at);
        }
        last = CPoint(x, at);
    }
    // A lone sample has only moved the pen position, so a line one pixel long makes it visible.
    if (plot.samples.size() == 1)
        dc.LineTo(last.x + 1, last.y);
    dc.SelectObject(oldPen);
    dc.SetBkMode(oldMode);
    // The font is local and must be out of the DC before its destructor deletes it.
    dc.SelectObject(oldFont);
}

BEGIN_MESSAGE_MAP(CFocusGraphDlg, CBaseDialog)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_FOCUS_TARGET, OnTargetChange)
ON_MESSAGE(kWmHelp, OnHelpRequest)
END_MESSAGE_MAP()

CFocusGraphDlg::CFocusGraphDlg(CWnd* parent) : CBaseDialog(IDD, parent) { }

CFocusGraphDlg::~CFocusGraphDlg() = default;

BOOL CFocusGraphDlg::Create(CWnd* parent) { return CBaseDialog::Create(IDD, parent); }

void CFocusGraphDlg::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_close);
    DDX_Control(dx, IDC_FOCUS_LABEL, m_label);
    DDX_Control(dx, IDC_FOCUS_TARGET, m_targets);
    DDX_Control(dx, IDC_FOCUS_FRAME, m_frame);
}

BOOL CFocusGraphDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_close.LoadBitmaps(606, 607, 606, 606);
    m_close.SetToolTipText("Close");
    m_close.SetWindowPos(nullptr, 172, 244, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_label.MoveWindow(18, 9, 42, 18);
    m_targets.MoveWindow(68, 8, 200, 20);
    m_frame.MoveWindow(8, 32, 450, 200);
    CRect window;
    CRect client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // Adding the difference between window and client size makes the client area 466 x 287
    // whatever the border and caption measure. The width is the 450 of the frame plus 8 on each
    // side.
    SetWindowPos(nullptr, 0, 0, window.Width() - client.Width() + 466, window.Height() - client.Height() + 287,
                 SWP_NOMOVE | SWP_NOZORDER);
    FillTargets(1, 1);
    if (!m_pGraph) {
        CRect area;
        m_frame.GetClientRect(&area);
        auto graph = std::make_unique<FocusGraph>(*this);
        if (!graph->Create(area, &m_frame, IDC_FOCUS_FRAME))
            return FALSE;
        // Stored only once its window exists; after a failed Create the local pointer frees the
        // object and m_pGraph stays null.
        m_pGraph = std::move(graph);
    }
    return TRUE;
}

void CFocusGraphDlg::FillTargets(int pointNumber, int objective)
{
    if (!m_targets.m_hWnd)
        return;
    m_targets.ResetContent();
    if (!m_pDocument)
        return;
    struct Item {
        std::string text;
        int data;
    };
    std::vector<Item> items;
    {
        // The texts are collected under the lock and added to the combo after it is released, so
        // the lock is not held while window messages run.
        auto lists = m_pDocument->Lists();
        for (int p = 0; p < lists->points.GetSize(); ++p) {
            const CPointInfo& info = lists->points[p];
            std::vector<int> used;
            for (int i = 0; i < info.conditions.GetSize(); ++i) {
                const int o = info.conditions[i].objective;
                // Lists an objective once per point however many conditions use it: objectives 1,
                // 1, 3 give two items.
                if (std::find(used.begin(), used.end(), o) == used.end())
                    used.push_back(o);
            }
            const std::string name = m_pDocument->GetPointName(p, true);
            for (const int o : used) {
                char text[256];
                std::snprintf(text, sizeof text, "Point %s and %s", name.c_str(),
                              GetObjectiveName(o, m_pDocument->nosepieceType).c_str());
                items.push_back({text, TargetData(p + 1, o)});
            }
        }
    }
    int select = items.empty() ? -1 : 0;
    for (const Item& item : items) {
        // The item data is set at the index AddString returns, which in a sorted combo need not be
        // the order of insertion.
        const int index = m_targets.AddString(item.text.c_str());
        m_targets.SetItemData(index, static_cast<DWORD_PTR>(item.data));
        if (item.data == TargetData(pointNumber, objective))
            select = index;
    }
    // SetCurSel sends no CBN_SELCHANGE, so the graph keeps its old target until SelectTarget is
    // called.
    if (select >= 0)
        m_targets.SetCurSel(select);
}

void CFocusGraphDlg::SelectTarget()
{
    if (!m_pDocument || !m_targets.m_hWnd || !m_pGraph)
        return;
    const int sel = m_targets.GetCurSel();
    if (sel < 0)
        return;
    const int data = static_cast<int>(m_targets.GetItemData(sel));
    // Reverses TargetData: 33 is point number 3, index 2, with objective 3. This works only for
    // objectives 0 to 9, since a larger one would carry into the point number.
    const int point = data / 10 - 1;
    const int objective = data % 10;
    int image = -1;
    {
        auto lists = m_pDocument->Lists();
        // The points may have changed since the combo was filled, so the decoded index is checked
        // again under the lock.
        if (point < 0 || point >= lists->points.GetSize())
            return;
        const CPointInfo& info = lists->points[point];
        // Takes the first condition with this objective. Its index is used as the image index in
        // every round's point, so a round's images must follow the order of the point's
        // conditions.
        for (int i = 0; i < info.conditions.GetSize() && image < 0; ++i)
            if (info.conditions[i].objective == objective)
                image = i;
    }
    if (image < 0)
        return;
    m_pGraph->m_nPoint = point;
    m_pGraph->m_nImage = image;
    // Only marks the window for painting; the document is read again in OnPaint.
    m_pGraph->Invalidate(FALSE);
}

// Applies the selection on showing, which also repaints with the rounds added while the panel was
// hidden.
void CFocusGraphDlg::OnShowPanel() { SelectTarget(); }

// Hiding instead of destroying keeps the combo's selection and the graph for the next showing.
void CFocusGraphDlg::OnClose() { ShowWindow(SW_HIDE); }

void CFocusGraphDlg::OnTargetChange() { SelectTarget(); }

void CFocusGraphDlg::OnDestroy()
{
    // The graph's window is destroyed while its parent still exists, and only then is the object
    // freed. A later OnInitDialog finds m_pGraph null and builds a new one.
    if (m_pGraph && m_pGraph->m_hWnd)
        m_pGraph->DestroyWindow();
    m_pGraph.reset();
    CBaseDialog::OnDestroy();
}
