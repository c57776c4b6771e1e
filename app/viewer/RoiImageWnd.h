// A child window showing one 8-bit palette image scaled into its client area, with at most one
// rectangular ROI. The image and its display transform belong to the caller and must outlive the
// window's use of them. Hosted by the live panel as a plain preview and by the tone-curve, screening
// and ratio dialogs.
#pragma once

#include "ui/Afx.h"

class CxImage;
class TransformParam;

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

    CWnd* m_pOwner = nullptr;
    BOOL m_bEditRoi = FALSE;
    BOOL m_bRoiExists = FALSE;
    BOOL m_bRoiSelected = FALSE;
    CRect m_roi;
    CSize m_frameSize{800, 600};
    CxImage* m_pImage = nullptr;
    TransformParam* m_pParam = nullptr;
    CRect m_displayRect;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CFont m_font;
    CPen m_roiPen[2];
};
