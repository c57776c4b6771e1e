// The time-course panel under the viewer's panes: it hosts the graph, owns its scales (seven time
// divisions, four value divisions), the zoom lists with their scroll bars, the grid switch and a
// one-line readout, tells the viewer which round was clicked, and renders the graph into an image.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "GraphView.h"
#include "SmallControls.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CxImage;

// The value ranges of a series, from its values by the request's mode.
struct GraphRanges {
    int intensityMin = 0;
    int intensityMax = 4096;
    int intensitySpan = 4096;
    double ratioMin = 0.0;
    double ratioMax = 2.0;
    double ratioSpan = 2.0;
};
GraphRanges ComputeGraphRanges(const std::vector<CRatioValue>& values, int mode);

// The number of "%dx" entries a zoom list gets for its setting: none below 1, at most kGraphZoomLimit.
constexpr int kGraphZoomLimit = 32;
int GraphZoomEntryCount(int setting);

// The time scale for a zoom (0 "Fit"); `smallestInterval` is the shortest interval of the setting
// blocks (0 without blocks), `position` the scroll position to keep where it still fits. A zoom that
// would give no positive division length keeps "Fit".
struct GraphTimeScale {
    double secondsPerDivision = 0.0;
    GraphScroll scroll;
    bool zoomed = false;
};
GraphTimeScale ComputeTimeScale(int zoom, int span, int smallestInterval, int timeMax, int position);

// The value scale for a zoom (0 "Fit").
struct GraphValueScale {
    double intensityPerDivision = 0.0;
    double ratioPerDivision = 0.0;
    GraphScroll scroll;
    bool shown = false; // zoom 2 or more
};
GraphValueScale ComputeValueScale(int zoom, const GraphRanges& ranges);

// The scroll position that keeps division c in sight, moving the time axis by whole pages of 7.
int PageTimePosition(int position, int division);
// A position as a scroll bar keeps it: within minimum .. maximum - page + 1 (at least the minimum).
int ClampScrollPosition(const GraphScroll& scroll, int position);

// The readout of round `index` (empty outside the series), and of a pixel's values (empty without any).
std::string FormatRoundValues(const GraphSeries& series, int index);
std::string FormatPixelValues(const GraphSeries& series, const int* fl1, const int* fl2, const double* ratio);

class CTimeGraphDlg : public CBaseDialog {
public:
    explicit CTimeGraphDlg(CWnd* parent = nullptr);
    ~CTimeGraphDlg() override;

    using CBaseDialog::Create;
    BOOL Create(CWnd* parent);
    void OnShowPanel() override;
    void SelectRound(int index);
    // Null for a value that is not shown.
    void ShowPixelValues(const int* fl1, const int* fl2, const double* ratio);
    void GoToRound(int index);
    void ShowRoundValues(int index);
    // Fills `image` with the graph over the whole experiment at "Fit" scales, cx by cy pixels. Safe
    // on any thread: it reads the document under its lock, draws into a memory context of the calling
    // thread and touches neither the panel's controls nor its scales.
    void RenderToImage(CxImage* image, int cx, int cy);
    void SetReadout(const std::string& text);

    // What the graph reads to draw.
    GraphSeries CopySeries() const;
    GraphScales Scales() const;
    int CurrentRound() const { return m_nCurrentRound; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    afx_msg void OnGrid();
    afx_msg void OnTimeRangeChanged();
    afx_msg void OnIntensityRangeChanged();
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()

private:
    void UpdateTimeScale();
    void UpdateValueScale();
    void ApplyTimeScroll();
    void ApplyValueScroll();
    int SelectedZoom(const CComboBox& list) const;
    void RepaintGraph();
    int SmallestInterval() const;
    // A scroll step of the bar's kind: line, page, track, ends.
    int ScrollTarget(const GraphScroll& scroll, UINT code, UINT pos, bool vertical) const;

    std::int32_t m_startTime = 0;
    int m_span = 0;
    double m_secondsPerDivision = 1.0;
    GraphRanges m_ranges;
    double m_intensityPerDivision = 1024.0;
    double m_ratioPerDivision = 0.5;
    std::atomic<bool> m_bGrid{true}; // read by renderings on other threads
    int m_nCurrentRound = 0;
    int m_nShownRound = -1;
    int m_nValueCount = 0;
    GraphScroll m_timeScroll{0, 6, 7, 0};
    GraphScroll m_valueScroll{0, 4096, 4097, 0};

    CBrush m_whiteBrush;
    CColorStatic m_timeLabel;
    CComboBox m_timeList;
    CColorStatic m_intensityLabel;
    CComboBox m_intensityList;
    CColorStatic m_readout;
    CBitmapCheckButton m_gridButton;
    CScrollBar m_valueBar;
    CScrollBar m_timeBar;
    std::unique_ptr<GraphView> m_pGraph;
};
