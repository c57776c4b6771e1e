// "Tone curve correction": one channel's tone curve edited over a preview of its image. The dialog
// works on copies; the caller takes the working record's tone values back only after OK.
#pragma once

#include "BitmapButtons.h"
#include "ToneCurveCtrl.h"

#include "model/TransformParam.h"
#include "ui/Afx.h"

#include <memory>

class CRoiImageWnd;
class CxImage;

class CToneCurveDlg : public CDialog, public ToneCurveOwner {
public:
    explicit CToneCurveDlg(CWnd* parent = nullptr);
    ~CToneCurveDlg() override;

    // Tone flag and range, pseudo-colour flag and colour; saturation and screening stay off.
    void SetToneRange(const TransformParam& param);
    // A full copy of a valid image; the frame size is `frameSize` or the image's own.
    void SetImage(const CxImage* image, const SIZE* frameSize = nullptr);
    // An 8-bit grey image of bottom-up rows; the frame size becomes its size.
    void SetImageY8(int width, int height, const BYTE* pixels);
    void SetFrameSize(int width, int height);

    void ApplyTone(BOOL force);
    void ComputeHistogram();
    // Checks "Enable tone curve" when it is not.
    void EnableToneCurve();

    // The working record: what the caller reads after OK.
    TransformParam m_param;

    CxImage* Image() const { return m_image.get(); }
    CRoiImageWnd* Preview() const { return m_preview.get(); }
    CToneCurveCtrl* Editor() const { return m_editor.get(); }
    const DWORD* Histogram() const { return m_histogram; }
    DWORD HistogramMax() const { return m_histogramMax; }

    // ToneCurveOwner
    TransformParam& ToneRecord(int) override { return m_param; }
    const DWORD* ToneHistogram(int) override { return m_histogram; }
    DWORD ToneHistogramMax(int) override { return m_histogramMax; }
    void EnableToneCurve(int) override { EnableToneCurve(); }
    void ApplyTone(int, BOOL force) override { ApplyTone(force); }

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnDestroy();
    afx_msg void OnEnableClicked();
    DECLARE_MESSAGE_MAP()

private:
    TransformParam m_applied;
    std::unique_ptr<CxImage> m_image;
    CSize m_frameSize{800, 600};
    DWORD m_histogram[256] = {};
    DWORD m_histogramMax = 0;
    std::unique_ptr<CRoiImageWnd> m_preview;
    std::unique_ptr<CToneCurveCtrl> m_editor;
    CHoverButton m_ok;
    CHoverButton m_cancel;
};

namespace editors {

// The values the display editors compare to skip a rebuild: screening flag and range, tone flag
// and range.
bool SameDisplayValues(const TransformParam& a, const TransformParam& b);
// Moves a placeholder control (the window that will hold a preview or graph); null when missing.
CWnd* PlaceControl(CWnd& dialog, int id, int x, int y, int cx, int cy);
// Swallows the key-down of Enter so that it never closes an editor.
bool IsEnterKeyDown(const MSG* msg);

} // namespace editors
