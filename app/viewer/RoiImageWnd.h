// A child window showing one 8-bit palette image scaled into its client area, with at most one
// rectangular ROI. The image and its display transform belong to the caller and must outlive the
// window's use of them. Hosted by the live panel as a plain preview and by the tone-curve, screening
// and ratio dialogs. With ROI editing on, the user draws, selects, moves, resizes, nudges and
// deletes the ROI; the owner gets WM_TEVOK_ROI_DELETED (sent) after every change.
#pragma once

#include "ui/Afx.h"

class CxImage;
class TransformParam;

// Sent to the owner after every change of the ROI (not only a deletion); wParam and lParam 0.
constexpr UINT WM_TEVOK_ROI_DELETED = 0xCFD;

class CRoiImageWnd : public CWnd {
public:
    explicit CRoiImageWnd(CWnd* owner = nullptr);
    ~CRoiImageWnd() override;

    BOOL Create(LPCSTR windowName, const RECT& rect, CWnd* parent, UINT id);

    // Ignored for a missing or invalid image. Neither repaints nor touches the palette.
    void SetImage(SIZE frameSize, CxImage* image, TransformParam* param);
    // Rebuilds the image's palette from the stored transform (the pseudo-colour tint when `apply` is
    // set and pseudo colour is on, else the full display palette) and repaints.
    void ApplyTone(BOOL apply);

    // Paints into any device context (the paint handler, tests).
    void PaintInto(CDC& dc, const CRect& client);

    // Where the image goes in window pixels for a client rectangle: the frame maps onto the whole
    // client area, a smaller image is centred at its size relative to the frame.
    static CRect DisplayRect(const CRect& client, SIZE frameSize, SIZE imageSize);

    static constexpr const char* kNoImageText = "No image";

    // Hit parts of a point against an ROI (window pixels); 1 is the drag kind of drawing.
    enum Hit {
        kHitNone = 0,
        kDragDraw = 1,
        kHitInside = 2,
        kHitTop = 3,
        kHitRight = 4,
        kHitLeft = 5,
        kHitBottom = 6,
        kHitTopRight = 7,
        kHitTopLeft = 8,
        kHitBottomRight = 9,
        kHitBottomLeft = 10,
    };
    // Corners first, then the edges, within a reach of 5 pixels; then inside.
    static int HitTestRect(const CRect& roi, CPoint point);
    int HitTest(CPoint point) const { return m_bRoiExists ? HitTestRect(m_roi, point) : kHitNone; }
    // The ROI in pixels of the image from its top-left corner, kept within the image; FALSE without an ROI.
    BOOL GetRoi(CRect& roi) const;
    // Asks "Delete ROI?" when the ROI is selected; on OK deletes it and tells the owner.
    void DeleteRoi();
    BOOL PreTranslateMessage(MSG* msg) override;

    CWnd* m_pOwner = nullptr;
    BOOL m_bEditRoi = FALSE;
    BOOL m_bRoiExists = FALSE;
    BOOL m_bRoiSelected = FALSE;
    CRect m_roi;
    CSize m_frameSize{800, 600};
    CxImage* m_pImage = nullptr;
    TransformParam* m_pParam = nullptr;
    CRect m_displayRect;

    // The drag: none, drawing, moving or the handle being dragged (hit codes), with its start.
    int m_dragKind = kHitNone;
    CPoint m_dragStart;
    CRect m_dragStartRect;
    CRect m_nudgeBackup;
    bool m_captured = false;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnDeleteCommand();
    DECLARE_MESSAGE_MAP()

private:
    bool Editable() const { return m_bEditRoi && m_pImage; }
    void DragTo(CPoint point);
    void Nudge(int dx, int dy);
    void NotifyOwner();

    CFont m_font;
    CPen m_roiPen[2];
};
