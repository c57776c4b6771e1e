// The tone-curve editor: the histogram of a preview with the curve over it, whose two knees the
// user drags. It keeps no curve of its own: range, histogram and switches belong to its owner (the
// tone-curve dialog, or one channel of the three-channel dialog).
#pragma once

#include "HistogramGraph.h"

#include "ui/Afx.h"

#include <array>

class TransformParam;

// What the editor reads and asks of its owner, for the owner's channel (0 for a one-channel owner).
class ToneCurveOwner {
public:
    virtual ~ToneCurveOwner() = default;
    virtual TransformParam& ToneRecord(int channel) = 0;
    virtual const DWORD* ToneHistogram(int channel) = 0;
    virtual DWORD ToneHistogramMax(int channel) = 0;
    // Asked when a knee is grabbed while the curve is off.
    virtual void EnableToneCurve(int channel) = 0;
    virtual void ApplyTone(int channel, BOOL force) = 0;
};

namespace tonecurve {

enum Knee { kNoKnee = 0, kLowerKnee = 1, kUpperKnee = 2 };

// The knee under a client point, the lower knee first; each knee's square reaches 5 pixels either way.
Knee HitKnee(const TransformParam& param, CPoint at);
// Moves a knee to a client point, keeping low < high and min < max within 0..255.
void DragKnee(TransformParam& param, Knee knee, CPoint at);
// The four labels in camera units: low, high, min, max.
std::array<int, 4> Labels(const TransformParam& param);

} // namespace tonecurve

class CToneCurveCtrl : public CWnd {
public:
    static constexpr const char* kWindowName = "Histogram";

    CToneCurveCtrl(ToneCurveOwner& owner, int channel = 0);
    ~CToneCurveCtrl() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    void PaintInto(CDC& dc, const CRect& client);
    tonecurve::Knee DraggedKnee() const { return m_bPressed ? m_knee : tonecurve::kNoKnee; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void DragTo(CPoint point);

    ToneCurveOwner& m_owner;
    int m_nChannel;
    histgraph::Tools m_tools;
    BOOL m_bPressed = FALSE;
    tonecurve::Knee m_knee = tonecurve::kNoKnee;
};
