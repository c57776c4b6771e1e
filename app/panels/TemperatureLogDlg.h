// The temperature log window: the chamber, water and outside temperatures an experiment logged
// once a minute, drawn over time with bands where a time-lapse ran, a legend, a range choice with
// a scroll bar, and tooltips naming a sample's time and values.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"

#include "model/TemperatureSample.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CExperimentDoc;

constexpr UINT IDD_TEMPERATURE_LOG = 248;
constexpr int IDC_LOG_RANGE_LABEL = 1485;
constexpr int IDC_LOG_RANGE = 1124;
constexpr int IDC_LOG_SCROLL = 1334;
constexpr int IDC_LOG_GRAPH = 1514;
constexpr int IDC_LOG_LEGEND = 1515;

// The range entries in minutes (one sample a minute); entry 0 is "Fit", whose value is computed.
constexpr int kLogRanges[] = {0, 10, 30, 60, 120, 240, 480, 720, 1440, 4320, 10080};
// "%d day ", "%d hour ", "%d min ", each part only when not zero.
std::string LogRangeText(int minutes);

// The scroll bar and graph state for a range entry.
struct LogScrollState {
    int max = 0;
    int page = 0;
    int position = 0;
    int span = 0; // samples across the graph
    bool showBar = false;
};
// rangeMinutes 0 is "Fit". With keepEnd the view moves to the newest samples, otherwise it keeps
// the current position as far as the range allows.
LogScrollState ComputeLogScroll(int sampleCount, int rangeMinutes, int currentPosition, bool keepEnd);

// The graph's plot geometry: x of a sample and y of a temperature (tenths; the axis covers 0 to
// 60.0 degrees). Integer arithmetic, as the drawing uses.
struct LogPlot {
    CRect plot;
    int first = 0;
    int span = 10;
    int X(int sample) const { return plot.left + (plot.right - plot.left) * (sample - first) / span; }
    int Y(int tenths) const { return plot.bottom - (plot.bottom - plot.top) * tenths / 600; }
};
LogPlot MakeLogPlot(const CRect& client, int first, int span);

// A stretch of running samples with one stable flag, drawn as a background band.
struct LogBand {
    int start;
    int end;
    bool stable;
    bool operator==(const LogBand&) const = default;
};
// The bands between samples first and last (inclusive).
std::vector<LogBand> FindLogBands(const std::vector<CTemperatureSample>& samples, int first, int last);
// The elapsed-time label of tick k (1..9) of the time axis: "%dh", "%dm", "%ds" joined.
std::string LogTickLabel(int span, int first, int k);
// The sample nearest to x, or -1 left of the samples.
int LogHitSample(const LogPlot& plot, int x);

class TemperatureLogWnd : public CWnd {
public:
    TemperatureLogWnd();
    ~TemperatureLogWnd() override;

    BOOL Create(CWnd* frame);
    // The document whose samples are shown (read under its lock at every paint, so samples the
    // main window appends show up) and the time of sample 0 (seconds since 1970).
    void SetDocument(CExperimentDoc* document, std::int64_t loggingStart);
    CExperimentDoc* Document() const { return m_document; }
    std::int64_t LoggingStart() const { return m_loggingStart; }
    std::vector<CTemperatureSample> CopySamples() const;
    LogPlot Plot() const;
    // The tooltip text of a tool id (sample index + 1); empty for no sample.
    std::string ToolText(UINT_PTR id) const;

    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

    int m_nFirst = 0;
    int m_nSpan = 10;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CExperimentDoc* m_document = nullptr;
    std::int64_t m_loggingStart = 0;
    std::string m_tipText;
    CPen m_chamberPen;
    CPen m_waterPen;
    CPen m_outsidePen;
    CFont m_font;
};

class TemperatureSampleWnd : public CWnd {
public:
    TemperatureSampleWnd();
    ~TemperatureSampleWnd() override;

    BOOL Create(CWnd* frame);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CPen m_chamberPen;
    CPen m_waterPen;
    CPen m_outsidePen;
    CBrush m_runningBrush;
    CBrush m_fluctuationBrush;
    CFont m_font;
};

class TemperatureLogDlg : public CBaseDialog {
public:
    explicit TemperatureLogDlg(CWnd* parent = nullptr);
    ~TemperatureLogDlg() override;

    void OnShowPanel() override;
    // Recomputes the scroll bar and the graph's span and start; nothing while the window is hidden.
    void UpdateScrollRange(int keepEnd);

    TemperatureLogWnd* Graph() const { return m_graph.get(); }
    TemperatureSampleWnd* Legend() const { return m_legend.get(); }

    CComboBox m_range;
    CScrollBar m_scroll;
    CHoverButton m_closeButton;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    afx_msg void OnDestroy();
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnRangeChanged();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    int SelectedRange() const;

    std::unique_ptr<TemperatureLogWnd> m_graph;
    std::unique_ptr<TemperatureSampleWnd> m_legend;
    CFont m_font;
};
