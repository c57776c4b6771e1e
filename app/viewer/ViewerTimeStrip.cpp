/*
 * Places user marks and stimulations along the viewer's time slider and paints the narrow windows
 * that show them, the time cursor and the loop range. Rebuild copies the document's entries into
 * the tables, gives each an x through RoundX or RunX, and settles which icon shows where several
 * share a place. The toggles edit that copy: ToggleStimulation writes the stimulations back
 * itself, while ToggleMark leaves the document to a later Store. The mark strips read the tables
 * through a plain pointer, so the tables must stay alive while it is set, and Refresh has to
 * follow a change to renew tooltips and icons.
 */
#include "ViewerTimeStrip.h"

#include "WaitUtil.h"

#include "model/ExperimentDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace viewer_strip {

int RoundX(int round, int roundCount)
{
    // A single round would make the span 0; holding it at 1 puts that round at x = 2.
    const double span = std::max(roundCount - 1, 1);
    // Rounds in hundredths of a pixel, then cuts to whole pixels: round 1 of 4 gives 13733 / 100 +
    // 2 = 139, and the last round gives 414.
    return static_cast<int>(std::rint(41200.0 * round / span)) / 100 + 2;
}

// Times outside the two starts are not held to the strip: a t past lastStart lands beyond 414.
// With starts 0 and 300, t = 100 gives 2 + trunc(137.33) = 139.
int RunX(double t, double firstStart, double lastStart)
{
    const double f = lastStart == firstStart ? 0.0 : (t - firstStart) / (lastStart - firstStart);
    return 2 + static_cast<int>(std::trunc(412.0 * f));
}

// Hours are not folded into days: 90061 seconds reads "25h 01m 01s".
std::string FormatElapsed(long long seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%dh %02dm %02ds", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60));
    return text;
}

// Expects the starts in ascending order, since the scan ends at the first one later than t. With
// starts 0, 60, 120, t = 60 gives round 1 and t = -1 gives -1.
int RoundOfTime(const std::vector<std::int32_t>& starts, long long t)
{
    int found = -1;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] > t)
            break;
        found = static_cast<int>(i);
    }
    return found;
}

} // namespace viewer_strip

using namespace viewer_strip;

namespace {

// What the placement needs of the rounds, copied under the document lock.
struct RoundTimes {
    std::vector<std::int32_t> starts;
    // Start of the whole run; the round starts are offsets from it, while a stimulation's time is
    // on the origin's own scale.
    std::int64_t origin = 0;
    int Count() const { return static_cast<int>(starts.size()); }
    // With no rounds both ends read 0, so neither end touches an empty vector.
    double First() const { return starts.empty() ? 0 : starts.front(); }
    double Last() const { return starts.empty() ? 0 : starts.back(); }
};

// The caller passes the lists it already holds locked, so the origin and the starts belong to the
// same state of the document.
RoundTimes CopyRoundTimes(const CExperimentDoc& doc, const CExperimentLists& lists)
{
    RoundTimes t;
    t.origin = doc.timeTimelapseStart;
    t.starts.reserve(static_cast<std::size_t>(lists.rounds.GetSize()));
    for (int i = 0; i < lists.rounds.GetSize(); ++i)
        t.starts.push_back(lists.rounds[i].roundStartTime);
    return t;
}

} // namespace

void CMarkTables::Clear()
{
    marks.clear();
    stimulations.clear();
}

// Fills in round or time and comment only. The icons stay off and x stays 0 until Rebuild places
// the entries, and Store skips entries without an icon, so a Store straight after Load would empty
// the document's lists.
void CMarkTables::Load(const CExperimentLists& lists)
{
    Clear();
    marks.reserve(static_cast<std::size_t>(lists.marks.GetSize()));
    for (int i = 0; i < lists.marks.GetSize(); ++i) {
        ViewerMark m;
        // The document counts rounds from 1, the tables from 0; Store adds the 1 back.
        m.round = lists.marks[i].round - 1;
        m.comment = lists.marks[i].comment;
        marks.push_back(std::move(m));
    }
    stimulations.reserve(static_cast<std::size_t>(lists.stimulations.GetSize()));
    for (int i = 0; i < lists.stimulations.GetSize(); ++i) {
        ViewerStimulation s;
        s.time = lists.stimulations[i].time;
        s.comment = lists.stimulations[i].comment;
        stimulations.push_back(std::move(s));
    }
}

// Replaces both document lists as a whole. The caller holds the lock, as the lists come in by
// reference.
void CMarkTables::Store(CExperimentLists& lists) const
{
    lists.marks.RemoveAll();
    for (const ViewerMark& m : marks)
        if (m.HasIcon()) {
            CMarkInfo info;
            info.round = m.round + 1;
            info.comment = m.comment;
            lists.marks.Add(info);
        }
    StoreStimulations(lists);
}

// Kept apart from Store so that a change to stimulations can be written without touching the
// document's marks, which may differ from the working copy after ToggleMark.
void CMarkTables::StoreStimulations(CExperimentLists& lists) const
{
    lists.stimulations.RemoveAll();
    for (const ViewerStimulation& s : stimulations)
        if (s.icon) {
            CStimulationInfo info;
            info.time = s.time;
            info.comment = s.comment;
            lists.stimulations.Add(info);
        }
}

// Works on the tables alone. The mark to remove must match both round and x, because in a long
// experiment several rounds share one pixel.
bool CMarkTables::ToggleMark(int round, int newRound, int x)
{
    for (auto it = marks.begin(); it != marks.end(); ++it)
        if (it->round == round && it->x == x) {
            marks.erase(it);
            return true;
        }
    // Tested after the removal, so a full table can still be thinned out.
    if (static_cast<int>(marks.size()) >= viewer_strip::kMaxMarks)
        return false;
    bool stimulationHere = false;
    for (const ViewerStimulation& s : stimulations)
        stimulationHere = stimulationHere || (s.icon && s.x == x);
    ViewerMark mark;
    mark.round = newRound;
    mark.x = x;
    // The stimulation owns the upper strip at this x. The lower icon is still set, which keeps the
    // mark alive through Compact and Store.
    mark.upper = !stimulationHere;
    mark.lower = true;
    marks.push_back(mark);
    return true;
}

// Shifts the entries behind a dropped one, so indices from StimulationAt or MarkAt do not hold
// across this call.
void CMarkTables::Compact()
{
    std::erase_if(marks, [](const ViewerMark& m) { return !m.HasIcon(); });
    std::erase_if(stimulations, [](const ViewerStimulation& s) { return !s.icon; });
}

// Marks are placed before stimulations because each stimulation then hides the upper icon of the
// marks at its x. Icons are recomputed from scratch, so edits to the tables that were not stored
// are lost in the reload.
void CMarkTables::Rebuild(CExperimentDoc& doc, bool inProcess)
{
    auto lists = doc.Lists();
    Load(*lists);
    // One copy of the round times serves the whole pass, so all entries are placed against the
    // same first and last start.
    const RoundTimes times = CopyRoundTimes(doc, *lists);
    const int n = times.Count();
    if (n == 0) {
        // Nothing to place against; the entries stay for the next rebuild.
        for (ViewerMark& m : marks)
            m.upper = m.lower = true;
        for (ViewerStimulation& s : stimulations)
            s.icon = true;
        return;
    }
    for (ViewerMark& m : marks) {
        m.x = RoundX(m.round, n);
        m.upper = m.lower = true;
    }
    bool removed = false;
    for (std::size_t i = 0; i < stimulations.size(); ++i) {
        ViewerStimulation& s = stimulations[i];
        // Undoes the - 1 that ToggleStimulation applies. With origin 1000 and a round starting at
        // 60 the stored time is 1059, and 1059 - 1000 + 1 is 60 again, which RoundOfTime assigns
        // to that same round.
        const long long relative = s.time - times.origin + 1;
        // A stimulation from before the first start yields -1 and is counted to round 0.
        s.round = std::max(RoundOfTime(times.starts, relative), 0);
        s.x = inProcess ? RunX(static_cast<double>(relative), times.First(), times.Last()) : RoundX(s.round, n);
        // Looks at earlier entries only, whose icons this pass has already decided. One that was
        // itself dropped has no icon and does not block the place.
        const bool taken = std::any_of(stimulations.begin(), stimulations.begin() + static_cast<std::ptrdiff_t>(i),
                                       [&](const ViewerStimulation& e) { return e.icon && e.x == s.x; });
        if (taken) {
            // Two stimulations at one place: the later one goes, from the document too.
            s.icon = false;
            removed = true;
            continue;
        }
        for (ViewerMark& m : marks)
            if (m.upper && m.x == s.x)
                m.upper = false;
        s.icon = true;
    }
    // The document is written only if a stimulation was dropped; an ordinary rebuild leaves it as
    // it was.
    if (removed)
        StoreStimulations(*lists);
    Compact();
}

// Computes x and time for the round just as Rebuild does, so that an existing entry compares
// equal. Removal gives the marks at that x their upper icon back, and adding takes it away.
bool CMarkTables::ToggleStimulation(CExperimentDoc& doc, bool inProcess, int round)
{
    auto lists = doc.Lists();
    const RoundTimes times = CopyRoundTimes(doc, *lists);
    const int n = times.Count();
    if (n == 0 || round < 0 || round >= n)
        return false;
    const double start = times.starts[static_cast<std::size_t>(round)];
    const int x = inProcess ? RunX(start, times.First(), times.Last()) : RoundX(round, n);
    // One unit before the round's start on the document's scale; Rebuild adds it back when it
    // looks up the round.
    const std::int64_t time = times.origin + times.starts[static_cast<std::size_t>(round)] - 1;
    for (std::size_t i = 0; i < stimulations.size(); ++i) {
        const ViewerStimulation& s = stimulations[i];
        // Round or time may identify the entry, but it must also show an icon at the computed x.
        if ((s.round == round || s.time == time) && s.x == x && s.icon) {
            // The erase invalidates the reference s, so the code below works from x alone.
            stimulations.erase(stimulations.begin() + static_cast<std::ptrdiff_t>(i));
            for (ViewerMark& m : marks)
                if (m.x == x && !m.upper && m.HasIcon())
                    m.upper = true;
            Compact();
            StoreStimulations(*lists);
            return true;
        }
    }
    // The limit concerns adding only; the removal above has already returned.
    if (static_cast<int>(stimulations.size()) >= kMaxMarks)
        return false;
    for (ViewerMark& m : marks)
        if (m.upper && m.x == x)
            m.upper = false;
    ViewerStimulation s;
    s.round = round;
    s.time = time;
    s.x = x;
    s.icon = true;
    stimulations.push_back(std::move(s));
    Compact();
    // Only the stimulations changed; the user marks stay as the document holds them.
    StoreStimulations(*lists);
    return true;
}

// Covers the ten pixels DrawIcon paints: for an icon at x = 100 these are 98 to 107. Where icons
// overlap, the one first in the table is returned.
int CMarkTables::StimulationAt(int x) const
{
    for (std::size_t i = 0; i < stimulations.size(); ++i)
        if (stimulations[i].icon && x >= stimulations[i].x - 2 && x < stimulations[i].x + 8)
            return static_cast<int>(i);
    return -1;
}

// Uses the same ten-pixel span as StimulationAt, but a mark whose upper icon is hidden can be
// found on the lower strip alone.
int CMarkTables::MarkAt(int x, bool upperStrip) const
{
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const ViewerMark& m = marks[i];
        if ((upperStrip ? m.upper : m.lower) && x >= m.x - 2 && x < m.x + 8)
            return static_cast<int>(i);
    }
    return -1;
}

// ---- Time cursor ----

namespace {

// Class styles: redraw the whole window on a horizontal or vertical resize.
constexpr UINT kRedrawOnResize = 0x0001 | 0x0002;

// Paints through a memory bitmap of the client size, copied in one step.
template <class Paint> void PaintBuffered(CWnd& wnd, Paint paint)
{
    // Constructed even if the buffer fails, because CPaintDC validates the update region; without
    // that Windows would keep sending paint messages.
    CPaintDC dc(&wnd);
    CRect client;
    wnd.GetClientRect(client);
    CDC mem;
    CBitmap buffer;
    // Without a memory context or bitmap the content is painted straight to the window, which may
    // flicker but still shows.
    if (!mem.CreateCompatibleDC(&dc) || !buffer.CreateCompatibleBitmap(&dc, client.Width(), client.Height())) {
        paint(dc, client);
        return;
    }
    CBitmap* old = mem.SelectObject(&buffer);
    paint(mem, client);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    // The buffer must leave the context before both are destroyed, since GDI does not delete a
    // bitmap that is still selected.
    mem.SelectObject(old);
}

} // namespace

BEGIN_MESSAGE_MAP(CTimeCursorWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CTimeCursorWnd::CTimeCursorWnd() { m_font.CreatePointFont(80, "Arial"); }
CTimeCursorWnd::~CTimeCursorWnd() = default;

BOOL CTimeCursorWnd::Create(const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(kRedrawOnResize), "Preview", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

bool CTimeCursorWnd::LoadCursorBitmap(UINT id)
{
    // LoadBitmap attaches a new handle and expects an empty object, so the previous bitmap is
    // released first. This also lets the cursor be exchanged at run time.
    m_bitmap.DeleteObject();
    m_bitmapValid = m_bitmap.LoadBitmap(id) != FALSE;
    return m_bitmapValid;
}

// Rounds to the nearest pixel, with halves going to the even one under the default rounding mode:
// position 7 at 1.5 pixels per round gives 10.
int CTimeCursorWnd::CursorX() const { return static_cast<int>(std::rint(m_sliderPos * m_pixelsPerRound)); }

// Keeps the text inside the strip by switching sides at its middle. On the left half it starts 15
// pixels after x, clear of the 12-pixel bitmap. On the right half it ends one average character
// before x: with x = 300 and ten characters 50 pixels wide, it starts at 300 - 5 - 50 = 245.
int CTimeCursorWnd::TextLeft(CDC& dc) const
{
    const std::string text = FormatElapsed(m_elapsedSeconds);
    const int x = CursorX();
    if (x < m_stripWidth / 2)
        return x + 15;
    // The extent depends on the selected font, so the same one is used as for painting. The cast
    // is needed because SelectObject takes a non-const pointer.
    CFont* old = dc.SelectObject(const_cast<CFont*>(&m_font));
    const CSize size = dc.GetTextExtent(text.c_str(), static_cast<int>(text.size()));
    dc.SelectObject(old);
    const int average = text.empty() ? 0 : size.cx / static_cast<int>(text.size());
    return x - average - size.cx;
}

void CTimeCursorWnd::PaintInto(CDC& dc, const CRect& client)
{
    if (!m_bitmapValid)
        return;
    dc.FillSolidRect(client, RGB(255, 255, 255));
    CFont* old = dc.SelectObject(&m_font);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    const int x = CursorX();
    CDC source;
    if (source.CreateCompatibleDC(&dc)) {
        CBitmap* previous = source.SelectObject(&m_bitmap);
        dc.BitBlt(x, 0, 12, 12, &source, 0, 0, SRCCOPY);
        source.SelectObject(previous);
    }
    const std::string text = FormatElapsed(m_elapsedSeconds);
    dc.TextOut(TextLeft(dc), 0, text.c_str(), static_cast<int>(text.size()));
    dc.SelectObject(old);
}

void CTimeCursorWnd::OnPaint()
{
    PaintBuffered(*this, [this](CDC& dc, const CRect& client) { PaintInto(dc, client); });
}

// Claims the background as erased, so Windows does not clear the window before each paint and
// cause flicker.
BOOL CTimeCursorWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// ---- Range marker ----

BEGIN_MESSAGE_MAP(CRangeMarkerWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CRangeMarkerWnd::CRangeMarkerWnd() { m_font.CreatePointFont(80, "Arial"); }
CRangeMarkerWnd::~CRangeMarkerWnd() = default;

BOOL CRangeMarkerWnd::Create(const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(kRedrawOnResize), "Preview", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

bool CRangeMarkerWnd::LoadBar(UINT id)
{
    // The old bar is released first, for the same reason as in LoadCursorBitmap.
    m_bar.DeleteObject();
    m_barValid = m_bar.LoadBitmap(id) != FALSE;
    return m_barValid;
}

// Kind 0 stretches the whole bar bitmap over the client area, whatever its size; other kinds draw
// the letters.
void CRangeMarkerWnd::PaintInto(CDC& dc, const CRect& client)
{
    if (m_kind == 0) {
        if (!m_barValid)
            return;
        BITMAP bm{};
        m_bar.GetBitmap(&bm);
        CDC source;
        if (source.CreateCompatibleDC(&dc)) {
            CBitmap* previous = source.SelectObject(&m_bar);
            dc.StretchBlt(client.left, client.top, client.Width(), client.Height(), &source, 0, 0, bm.bmWidth,
                          bm.bmHeight, SRCCOPY);
            source.SelectObject(previous);
        }
        // Recorded for the bar only, and only once one is loaded; the letter kind leaves the last
        // value standing.
        m_lastPainted = client;
        return;
    }
    CFont* old = dc.SelectObject(&m_font);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(client.left + 2, client.top, "A", 1);
    if (!m_suppressB) {
        const CSize b = dc.GetTextExtent("B", 1);
        // Starts two letter widths from the right edge, leaving one width free: with a 6-pixel B
        // and the edge at 100 it covers 88 to 94.
        dc.TextOut(client.right - 2 * b.cx, client.top, "B", 1);
    }
    dc.SelectObject(old);
}

// Paints directly, unlike the other strips. The letters do not fill their background, and a memory
// bitmap would copy its own unpainted content around them.
void CRangeMarkerWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(client);
    PaintInto(dc, client);
}

BOOL CRangeMarkerWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// ---- Mark strip ----

BEGIN_MESSAGE_MAP(CMarkStripWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CMarkStripWnd::CMarkStripWnd() = default;
CMarkStripWnd::~CMarkStripWnd() = default;

BOOL CMarkStripWnd::Create(const RECT& rect, CWnd* parent, UINT id, bool upper)
{
    // Set before the window exists, so that the first paint already picks the right icons.
    m_upper = upper;
    m_upperMark.LoadBitmap(kUpperMarkBitmap);
    m_lowerMark.LoadBitmap(kLowerMarkBitmap);
    m_stimulation.LoadBitmap(kStimulationBitmap);
    return CWnd::Create(AfxRegisterWndClass(kRedrawOnResize), "Preview", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// The area matches the icon, x - 2 to x + 8 by 20 pixels high.
void CMarkStripWnd::SetTip(const std::string& text, int x, UINT_PTR tool)
{
    // No tooltip for an empty comment; the control is made on first use.
    if (text.empty())
        return;
    if (!m_tooltip.GetSafeHwnd()) {
        if (!m_tooltip.Create(this))
            return;
        m_tooltip.Activate(FALSE);
    }
    const CRect r(x - 2, 0, x + 8, 20);
    m_tooltip.AddTool(this, text.c_str(), r, tool);
    // Counted only when a tool was handed over, so the ids stay 1 to m_toolCount without gaps even
    // if comments are empty. Refresh relies on this to delete them.
    ++m_toolCount;
    m_tooltip.Activate(TRUE);
}

// Old tools are deleted under the old count before it is reset; resetting first would leave them
// behind with stale places and texts.
void CMarkStripWnd::Refresh()
{
    if (m_tooltip.GetSafeHwnd())
        for (int t = 1; t <= m_toolCount; ++t)
            m_tooltip.DelTool(this, static_cast<UINT_PTR>(t));
    m_toolCount = 0;
    if (m_pTables) {
        // Stimulations first: where both sit, the stimulation's text is the one shown.
        if (m_upper)
            for (const ViewerStimulation& s : m_pTables->stimulations)
                if (s.icon)
                    SetTip(s.comment, s.x, static_cast<UINT_PTR>(m_toolCount + 1));
        for (const ViewerMark& m : m_pTables->marks)
            if (m_upper ? m.upper : m.lower)
                SetTip(m.comment, m.x, static_cast<UINT_PTR>(m_toolCount + 1));
    }
    // Invalidate needs a window, and the tables may be refreshed before there is one.
    if (m_hWnd)
        Invalidate();
}

BOOL CMarkStripWnd::PreTranslateMessage(MSG* msg)
{
    // The tooltip learns of mouse movement only through relayed messages; without this it would
    // not appear.
    if (m_tooltip.GetSafeHwnd())
        m_tooltip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

void CMarkStripWnd::DrawIcon(CDC& dc, CDC& source, CBitmap& bitmap, int x)
{
    if (!bitmap.GetSafeHandle())
        return;
    // One source context serves all icons in turn, so each bitmap is put back out before the next
    // is selected.
    CBitmap* previous = source.SelectObject(&bitmap);
    DrawTransparentBitmap(dc, x - 2, 0, 10, 20, source, 0, 0, kIconKey);
    source.SelectObject(previous);
}

void CMarkStripWnd::PaintInto(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(client, RGB(255, 255, 255));
    if (!m_pTables)
        return;
    CDC source;
    if (!source.CreateCompatibleDC(&dc))
        return;
    for (const ViewerMark& m : m_pTables->marks)
        if (m_upper ? m.upper : m.lower)
            DrawIcon(dc, source, m_upper ? m_upperMark : m_lowerMark, m.x);
    // Drawn after the marks, so a stimulation lies on top where a neighbouring mark's icon
    // overlaps it.
    if (m_upper)
        for (const ViewerStimulation& s : m_pTables->stimulations)
            if (s.icon)
                DrawIcon(dc, source, m_stimulation, s.x);
}

void CMarkStripWnd::OnPaint()
{
    PaintBuffered(*this, [this](CDC& dc, const CRect& client) { PaintInto(dc, client); });
}

BOOL CMarkStripWnd::OnEraseBkgnd(CDC*) { return TRUE; }
