// The narrow strips around the viewer's time slider: the time cursor with the shown round's elapsed
// time, the A-B range markers of the loop playback, and the icons of the user marks and stimulation
// marks, with the viewer's working copy of those marks (the mark tables).
//
// The icons are painted items of one window per strip rather than one child window each: an
// experiment can hold thousands of marks, rebuilt after every new round.
#pragma once

#include "ui/Afx.h"

#include <cstdint>
#include <string>
#include <vector>

class CExperimentDoc;
struct CExperimentLists;

namespace viewer_strip {

// Adding marks stops here; a document may hold more, and every one of them is kept.
constexpr int kMaxMarks = 3000;
constexpr int kStripWidth = 415;
// The icons' transparent colour.
constexpr COLORREF kIconKey = 0xD2D6F1;
constexpr UINT kCursorBitmap = 514;
constexpr UINT kRangeBarBitmap = 750;
constexpr UINT kLowerMarkBitmap = 557;
constexpr UINT kUpperMarkBitmap = 558;
constexpr UINT kStimulationBitmap = 560;

// Horizontal position of round r of n rounds in a strip (2 .. 414).
int RoundX(int round, int roundCount);
// Position by time in a running experiment: 2 + trunc(412 x f), f the share of t between the first
// and the last round's start (0 when both starts are equal).
int RunX(double t, double firstStart, double lastStart);
// "%dh %02dm %02ds".
std::string FormatElapsed(long long seconds);
// The round whose start is at or before t while the next one's is after it; -1 when none starts by t.
int RoundOfTime(const std::vector<std::int32_t>& starts, long long t);

} // namespace viewer_strip

// A user mark: its round, comment and icons (upper strip hidden while a stimulation sits there).
struct ViewerMark {
    int round = -1;
    std::string comment;
    bool upper = false;
    bool lower = false;
    int x = 0; // the icon covers x - 2 .. x + 8
    bool HasIcon() const { return upper || lower; }
};

struct ViewerStimulation {
    int round = -1;
    std::int64_t time = 0;
    std::string comment;
    bool icon = false;
    int x = 0;
};

// The viewer's working copy of the document's marks and stimulations. Every operation that reads
// or changes the document takes its lock for its own duration only.
class CMarkTables {
public:
    std::vector<ViewerMark> marks;
    std::vector<ViewerStimulation> stimulations;

    void Clear();
    void Load(const CExperimentLists& lists);
    // Every entry the user kept: marks with an icon in either strip, stimulations with an icon.
    void Store(CExperimentLists& lists) const;
    void StoreStimulations(CExperimentLists& lists) const;
    void Compact();

    // Reloads the tables and places the icons; a stimulation falling on the place of an earlier one
    // is removed from the document. `inProcess`: placed by time, else by round.
    void Rebuild(CExperimentDoc& doc, bool inProcess);
    // Adds a stimulation at the round, or removes the one already there; false when nothing changed
    // (no rounds, or the limit reached).
    bool ToggleStimulation(CExperimentDoc& doc, bool inProcess, int round);

    // "MR": removes the user mark of `round` placed at x, else adds one for `newRound` there (not past
    // the limit; without an upper icon when a stimulation sits at x). False when nothing changed.
    bool ToggleMark(int round, int newRound, int x);

    // The entry whose icon covers strip x (-1: none). Stimulations sit on the upper strip only.
    int StimulationAt(int x) const;
    int MarkAt(int x, bool upperStrip) const;
};

// The time cursor of strip 907: a bitmap at the shown round and the elapsed time beside it.
class CTimeCursorWnd : public CWnd {
public:
    CTimeCursorWnd();
    ~CTimeCursorWnd() override;
    using CWnd::Create;
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);

    long long m_elapsedSeconds = 0;
    int m_sliderPos = 0;
    double m_pixelsPerRound = 0;
    int m_stripWidth = viewer_strip::kStripWidth;
    bool LoadCursorBitmap(UINT id);

    // The cursor's x and where the text starts (for tests and the paint).
    int CursorX() const;
    int TextLeft(CDC& dc) const;
    void PaintInto(CDC& dc, const CRect& client);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CFont m_font;
    CBitmap m_bitmap;
    bool m_bitmapValid = false;
};

// One A-B range marker: kind 0 the bar, kind 1 the letters "A" and "B".
class CRangeMarkerWnd : public CWnd {
public:
    CRangeMarkerWnd();
    ~CRangeMarkerWnd() override;
    using CWnd::Create;
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);

    int m_kind = 0;
    bool m_suppressB = false;
    CRect m_lastPainted;
    bool LoadBar(UINT id);
    void PaintInto(CDC& dc, const CRect& client);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CFont m_font;
    CBitmap m_bar;
    bool m_barValid = false;
};

// One mark strip (846 upper, 823 lower): paints the icons of the viewer's tables that sit on it,
// each with its comment as tooltip. Clicks are handled by the viewer (its PreTranslateMessage).
class CMarkStripWnd : public CWnd {
public:
    CMarkStripWnd();
    ~CMarkStripWnd() override;
    using CWnd::Create;
    BOOL Create(const RECT& rect, CWnd* parent, UINT id, bool upper);

    const CMarkTables* m_pTables = nullptr;
    bool m_upper = true;
    // Re-reads the icons from the tables: tooltips and a repaint.
    void Refresh();
    void PaintInto(CDC& dc, const CRect& client);
    CToolTipCtrl* ToolTip() { return m_tooltip.GetSafeHwnd() ? &m_tooltip : nullptr; }
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    void DrawIcon(CDC& dc, CDC& source, CBitmap& bitmap, int x);
    void SetTip(const std::string& text, int x, UINT_PTR tool);
    CBitmap m_upperMark;
    CBitmap m_lowerMark;
    CBitmap m_stimulation;
    CToolTipCtrl m_tooltip;
    int m_toolCount = 0;
};
