// "Z focus graph": for one point and objective of a time-lapse experiment, the Z found in focus in
// each round relative to the point's registered Z, over the run's elapsed time.
//
// Threads: the interface thread owns the window; the round worker may grow the document's rounds
// meanwhile. Painting copies what it plots under the document lock and draws after releasing it.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"

#include "ui/Afx.h"

#include <memory>
#include <string>
#include <vector>

struct CExperimentLists;

namespace focus_graph {

// An elapsed time as the axis labels it: "%dh" and "%dm" when above 0, then always "%ds".
std::string ElapsedLabel(int seconds);

// The labels under ticks 0, 2, ..., 10 of a time axis of `total` seconds; a label equal to the one
// before it is left empty (not drawn).
std::vector<std::string> TimeAxisLabels(int total);

// What one painting plots, copied from the document.
struct Plot {
    // Start of the first round and the span of the time axis (at least 1).
    int t0 = 0;
    int span = 1;
    // The Z axis in pulses relative to the registered Z: lo < hi always.
    int lo = -20;
    int hi = 20;
    // Offsets of the stack entries between the first and the last.
    std::vector<int> innerTicks;
    struct Sample {
        int time = 0;
        int offset = 0;
    };
    // One per round that holds the point, the image and valid stack indices, in round order.
    std::vector<Sample> samples;
};

// The plot of point `point` and image `image` (0-based) over the rounds. Rounds lacking the point,
// the image or a registered or in-focus entry inside the image's stack are skipped; the Z axis comes
// from the first round kept, and is -20..20 pulses when its stack gives no positive range.
Plot BuildPlot(const CExperimentLists& lists, int point, int image);

// The y of a Z offset between the inner area's top and bottom.
int OffsetToY(int offset, int lo, int hi, int top, int bottom);

// Target combo item data: objective + 10 x point number (1-based).
constexpr int TargetData(int pointNumber, int objective) { return objective + 10 * pointNumber; }

} // namespace focus_graph

class CFocusGraphDlg;

class FocusGraph : public CWnd {
public:
    static constexpr const char* kWindowName = "FocusGraph";

    explicit FocusGraph(CFocusGraphDlg& owner);
    ~FocusGraph() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    // Draws the plot over `client` (the window's client size).
    void Draw(CDC& dc, const CRect& client);

    int m_nPoint = 0;
    int m_nImage = 0;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CFocusGraphDlg& m_owner;
    CPen m_zeroPen;
    CPen m_curvePen;
};

class CFocusGraphDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 259;

    explicit CFocusGraphDlg(CWnd* parent = nullptr);
    ~CFocusGraphDlg() override;

    BOOL Create(CWnd* parent);
    // Refills the Target combo; selects the item of that pair, or the first one when it is absent.
    void FillTargets(int pointNumber, int objective);
    // Applies the selected target to the graph and repaints it.
    void SelectTarget();
    void OnShowPanel() override;

    FocusGraph* Graph() const { return m_pGraph.get(); }
    CComboBox& Targets() { return m_targets; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Close (id 1) hides the window; so does Escape.
    void OnOK() override { ShowWindow(SW_HIDE); }
    void OnCancel() override { ShowWindow(SW_HIDE); }
    afx_msg void OnClose();
    afx_msg void OnTargetChange();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnHelpRequest(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    CHoverButton m_close;
    CStatic m_label;
    CComboBox m_targets;
    CStatic m_frame;
    std::unique_ptr<FocusGraph> m_pGraph;
};
