// "Tone curve correction" for a composite: the Ph, FL1 and FL2 images of one round side by side,
// each with its tone-curve editor, and the composite of the three as toned now, rebuilt one second
// after the last curve change. The dialog works on copies; the caller takes the curves after OK.
#pragma once

#include "BitmapButtons.h"
#include "ToneCurveCtrl.h"

#include "model/TransformParam.h"
#include "ui/Afx.h"

#include <cstddef>
#include <memory>

class CExperimentDoc;
class CRoiImageWnd;
class CxImage;

class CChannelToneCurveDlg : public CDialog, public ToneCurveOwner {
public:
    static constexpr UINT_PTR TIMER_SYNTHESIZE = 200;
    static constexpr const char* kSynthesizingText = "Now synthesized image...";

    explicit CChannelToneCurveDlg(CWnd* parent = nullptr);
    ~CChannelToneCurveDlg() override;

    void SetDocument(const CExperimentDoc* document) { m_pDoc = document; }
    // Channels 1 Ph, 2 FL1, 3 FL2; others are ignored. The range and pseudo colour are copied and the
    // curve is switched on, whatever the source's flag.
    void SetChannelToneRange(int channel, const TransformParam& param);
    // A 16-bit frame, top row first, of `sampleCount` delivered samples: refused (false, the channel
    // keeps no image) when they do not cover width x height.
    bool SetChannelImage(int channel, int width, int height, const WORD* samples, std::size_t sampleCount);

    void ApplyChannelTone(int channel, BOOL force);
    void ComputeChannelHistogram(int channel);
    void Synthesize();

    TransformParam& ChannelParam(int channel) { return m_channels[Slot(channel)].param; }
    CxImage* ChannelImage(int channel) const { return m_channels[Slot(channel)].image.get(); }
    CToneCurveCtrl* ChannelEditor(int channel) const { return m_channels[Slot(channel)].editor.get(); }
    CRoiImageWnd* ChannelPreview(int channel) const { return m_channels[Slot(channel)].preview.get(); }
    const CxImage* Composite() const { return m_composite.get(); }
    // How many composites were built in this run.
    int SynthesisCount() const { return m_nSyntheses; }
    CSize FrameSize() const { return m_frameSize; }

    // ToneCurveOwner
    TransformParam& ToneRecord(int channel) override { return ChannelParam(channel); }
    const DWORD* ToneHistogram(int channel) override { return m_channels[Slot(channel)].histogram; }
    DWORD ToneHistogramMax(int channel) override { return m_channels[Slot(channel)].histogramMax; }
    void EnableToneCurve(int) override { }
    void ApplyTone(int channel, BOOL force) override { ApplyChannelTone(channel, force); }

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    struct Channel {
        TransformParam param;
        TransformParam applied;
        std::unique_ptr<CxImage> image;
        DWORD histogram[256] = {};
        DWORD histogramMax = 0;
        std::unique_ptr<CRoiImageWnd> preview;
        std::unique_ptr<CToneCurveCtrl> editor;
    };
    static int Slot(int channel) { return channel >= 1 && channel <= 3 ? channel - 1 : 0; }

    const CExperimentDoc* m_pDoc = nullptr;
    Channel m_channels[3];
    std::unique_ptr<CxImage> m_composite;
    std::unique_ptr<CRoiImageWnd> m_compositePreview;
    // The composite's size: the first channel image's; the others are resampled to it.
    CSize m_frameSize{800, 600};
    bool m_bFrameSizeSet = false;
    UINT_PTR m_nTimer = 0;
    int m_nSyntheses = 0;
    CHoverButton m_ok;
    CHoverButton m_cancel;
    CBitmapCheckButton m_channelButtons[3];
};
