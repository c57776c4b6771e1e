// "Ratio Setting": the ratio direction, its display range and the background thresholds of the two
// fluorescence channels, with previews of both channels in which the pixels under the threshold
// are tinted blue. Opened modally by the image viewer; OK stores the range and the thresholds in
// the settings in force, and the caller takes the direction.
#pragma once

#include "BitmapButtons.h"
#include "ViewerDialogs.h"

#include "ui/Afx.h"

#include <cstdint>
#include <memory>

class CExperimentDoc;
class CRoiImageWnd;
class CxImage;

class RatioSettingDlg : public CDialog {
public:
    RatioSettingDlg(CWnd* parent, RatioSettingViewer* viewer);
    ~RatioSettingDlg() override;

    int m_nRatioDirection = 0;
    double m_dRatioLower = 0.25;
    double m_dRatioUpper = 4.0;
    int m_nThreshold1 = 0;
    int m_nThreshold2 = 0;

    // The previews, for callers that look at them (null before initialisation or without a frame).
    CxImage* PreviewImage(int channel) const { return channel == 1 ? m_fl1Image.get() : m_fl2Image.get(); }
    CRoiImageWnd* PreviewWindow(int channel) const { return channel == 1 ? m_fl1Wnd.get() : m_fl2Wnd.get(); }
    int PixelCount() const { return m_pixelCount; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    afx_msg void OnDestroy();
    afx_msg void OnFit();
    afx_msg void OnKillFocusUpper();
    afx_msg void OnKillFocusLower();
    afx_msg void OnKillFocusThreshold1();
    afx_msg void OnKillFocusThreshold2();
    afx_msg void OnSelChangeDirection();
    afx_msg void OnReleasedSlider1(NMHDR* header, LRESULT* result);
    afx_msg void OnReleasedSlider2(NMHDR* header, LRESULT* result);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg LRESULT OnHelpRequest(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    void ReadRange(int editId, double& value);
    void ThresholdEdited(int channel);
    void TakeSlider(int channel);
    // Tints the channel's preview by its threshold and repaints it.
    void ApplyThreshold(int channel);
    int& Threshold(int channel) { return channel == 1 ? m_nThreshold1 : m_nThreshold2; }

    RatioSettingViewer* m_viewer;
    CHoverButton m_ok;
    CHoverButton m_cancel;
    CSliderCtrl m_slider1;
    CSliderCtrl m_slider2;
    std::unique_ptr<CxImage> m_fl1Image;
    std::unique_ptr<CxImage> m_fl2Image;
    std::unique_ptr<CRoiImageWnd> m_fl1Wnd;
    std::unique_ptr<CRoiImageWnd> m_fl2Wnd;
    CSize m_frameSize{800, 600};
    const std::uint16_t* m_fl1 = nullptr;
    const std::uint16_t* m_fl2 = nullptr;
    int m_pixelCount = 0;
    bool m_bChecking = false;
};
