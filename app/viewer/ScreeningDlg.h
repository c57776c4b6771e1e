// "Intensity screening": the band of display levels painted in the screening colour, set over a
// histogram with two markers; an ROI drawn on the preview narrows the histogram to it and is
// remembered for the next opening on the same point. The dialog works on copies; the caller takes
// the screening values back only after OK.
#pragma once

#include "BitmapButtons.h"
#include "HistogramGraph.h"

#include "model/TransformParam.h"
#include "ui/Afx.h"

#include <memory>

class CIntensityScreeningDlg;
class CRoiImageWnd;
class CxImage;

namespace editors {

// What the preview sends its owner after every change of its ROI (WM_TEVOK_ROI_DELETED).
constexpr UINT kRoiChangedMessage = 0xCFD;

} // namespace editors

namespace screening {

enum Marker { kNoMarker = 0, kLowMarker = 1, kHighMarker = 2 };

// The marker under a client point: the low marker's strip below the plot first, then the high
// marker's above it.
Marker HitMarker(int low, int high, CPoint at, int clientBottom);
// Moves a marker to a client x, keeping low < high within 0..255.
void DragMarker(int& low, int& high, Marker marker, int x);

} // namespace screening

class CScreeningGraphWnd : public CWnd {
public:
    static constexpr const char* kWindowName = "Screening";

    explicit CScreeningGraphWnd(CIntensityScreeningDlg& owner);
    ~CScreeningGraphWnd() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    void PaintInto(CDC& dc, const CRect& client);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void DragTo(CPoint point);

    CIntensityScreeningDlg& m_owner;
    histgraph::Tools m_tools;
    BOOL m_bPressed = FALSE;
    screening::Marker m_marker = screening::kNoMarker;
};

class CIntensityScreeningDlg : public CDialog {
public:
    explicit CIntensityScreeningDlg(CWnd* parent = nullptr);
    ~CIntensityScreeningDlg() override;

    // Tone flag and range, screening flag and range; not the screening colour, not the saturation.
    void SetScreeningRange(const TransformParam& param);
    void SetImage(const CxImage* image, const SIZE* frameSize = nullptr);
    void SetImageY8(int width, int height, const BYTE* pixels);

    void ApplyScreening(BOOL force);
    // Checks "Enable Screening" when it is not.
    void EnableScreening();
    // The histogram of the preview's ROI, or of the whole image without one.
    void OnRoiChanged();

    // The main window forgets the remembered ROI at every mode change.
    static void ForgetRoi();
    struct RoiMemory {
        CRect roi;
        BOOL exists = FALSE;
        int lastContext = -1;
    };
    static const RoiMemory& RememberedRoi();

    // The working record: what the caller reads after OK.
    TransformParam m_param;
    // The index of the point screened; negative when the caller has no point (live image, wide field).
    int m_nContext = -1;

    CxImage* Image() const { return m_image.get(); }
    CRoiImageWnd* Preview() const { return m_preview.get(); }
    CScreeningGraphWnd* Graph() const { return m_graph.get(); }
    const DWORD* Histogram() const { return m_histogram; }
    DWORD HistogramMax() const { return m_histogramMax; }

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnDestroy();
    afx_msg void OnEnableClicked();
    afx_msg LRESULT OnRoiChangedMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnHelpRequest(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    static RoiMemory s_memory;

    TransformParam m_applied;
    std::unique_ptr<CxImage> m_image;
    CSize m_frameSize{800, 600};
    DWORD m_histogram[256] = {};
    DWORD m_histogramMax = 0;
    std::unique_ptr<CRoiImageWnd> m_preview;
    std::unique_ptr<CScreeningGraphWnd> m_graph;
    CHoverButton m_ok;
    CHoverButton m_cancel;
};
