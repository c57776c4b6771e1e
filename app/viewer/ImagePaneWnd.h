// One image pane of the viewer: paints the pane's shown image at the viewer's zoom and scroll, the
// 10 um scale bar, the point's ROIs and clipping, or a centred "No image" / "Now capturing...".
// It keeps no image: everything comes from the viewer at paint time.
#pragma once

#include "ui/Afx.h"

class CImageViewerDlg;

class CImagePaneWnd : public CStatic {
public:
    CImagePaneWnd();
    ~CImagePaneWnd() override;

    CImageViewerDlg* m_pViewer = nullptr;
    // 0..3 the small panes, 4 the large one; replaced by the enlarged pane while one is enlarged.
    int m_nPane = 0;

    static constexpr const char* kNoImageText = "No image";
    static constexpr const char* kCapturingText = "Now capturing...";

    // Paints into any device context (the window's paint handler, tests, benchmarks).
    void PaintInto(CDC& dc, const CRect& client);

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CFont m_font8;
    CFont m_font10;
    CPen m_clipPen[2];
    CPen m_roiPen[2];
    CPen m_calcRoiPen[2];
};
