// A captured still at full resolution in a modal window whose caption says where it was taken;
// a larger image is panned with the two scroll bars.
#pragma once

#include "SmallControls.h"

#include "imaging/CxImage.h"

#include "ui/Afx.h"

#include <string>

// View size of a popup: the image's size limited to 640..800 x 480..600.
CSize PopupViewSize(int imageWidth, int imageHeight);

class CImagePopupDlg : public CDialog {
public:
    CImagePopupDlg();
    ~CImagePopupDlg() override;

    // The popup keeps its own copy.
    void SetImage(const CxImage& image);
    // Caption from the capture position in pulses.
    void SetPositionText(int well, int x, int y, int z);
    const std::string& GetPositionText() const { return m_caption; }

    BOOL OnInitDialog() override;

    CZoomImageStatic& View() { return m_view; }
    CScrollBar& HorizontalBar() { return m_hBar; }
    CScrollBar& VerticalBar() { return m_vBar; }

protected:
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Scroll(CScrollBar& bar, UINT code, UINT pos, bool vertical);

    CxImage m_image;
    std::string m_caption;
    CZoomImageStatic m_view;
    CScrollBar m_hBar;
    CScrollBar m_vBar;
};
