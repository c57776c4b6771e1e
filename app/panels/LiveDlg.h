// The live panel: starts and stops the camera's image stream, turns each new 16-bit frame into an
// 8-bit picture and shows it at most five times a second, and carries the display tools of the
// current channel, Capture, the switch into mark registration, click-to-centre and a 10 um bar.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "CameraEventSink.h"
#include "LiveFrame.h"

#include "com/OleAuto.h"

#include <memory>

class CameraControl;
class CRoiImageWnd;
class CxImage;
class LiveDlg;
class MicroscopeControl;
struct IImageStream;

// Laid over the picture area: catches the mouse and draws nothing.
class LiveWnd : public CWnd {
public:
    explicit LiveWnd(LiveDlg* owner);
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);

    LiveDlg* m_pOwner;
    // Cleared by the main window while mark registration runs.
    int m_bEnabled = 1;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void SetStageCursor();
};

// The 10 um scale bar at the current magnification.
class ScaleWnd : public CWnd {
public:
    explicit ScaleWnd(LiveDlg* owner);
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    void PaintInto(CDC& dc, const CRect& client);

    LiveDlg* m_pOwner;
    int m_nObjective = 1;
    int m_nCameraModel = 8;
    // Magnification of objective n; set from the nosepiece kind by the panel.
    int m_nNosepieceKind = 0;
    CRect m_lastClient;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CFont m_font;
};

class LiveDlg : public CBaseDialog, public ILiveFrameOwner {
public:
    static constexpr UINT IDD = 219;
    static constexpr UINT IDT_LIVE_START = 100;

    explicit LiveDlg(CWnd* parent = nullptr);
    ~LiveDlg() override;

    void StartLive();
    void StopLive();
    void RestartLive();
    void UpdateToolButtons();
    void UpdateMarkButton();
    HRESULT SetOverlayBox(int flag, const RECT& rect);
    void OnShowPanel() override;
    void OnHidePanel() override;

    // ILiveFrameOwner: every new frame of the stream, on the interface thread.
    void OnNewFrame(long frameNumber) override;
    HWND GetLiveWindow() const override { return GetSafeHwnd(); }

    HRESULT MoveStageToClick(int x, int y, int w, int h);
    void CaptureSnapshot(int timelapse);
    HRESULT ReadFrame();
    void ShowFrame(int width, int height, const BYTE* pixels);
    void UpdateDisplaySettings();
    // Whether a frame has reached the picture since the panel was made.
    bool HasShownFrame() const { return m_pDisplayImage != nullptr; }

    // Read by the main window: 1 while the image stream runs.
    int m_bLive = 0;
    // The start-up copy of the settings flag telling that the previous run did not end cleanly;
    // set by the main window, cleared by the first start.
    int m_bExecFlag = 0;
    // The last frame: raw 16-bit as read; after conversion the 8-bit picture of m_frameLength bytes.
    BSTR m_frame = nullptr;
    LONG m_frameLength = 0;
    std::unique_ptr<CxImage> m_pDisplayImage;
    CSize m_frameSize{0, 0};
    DWORD m_dwLastDisplay = 0;
    UINT_PTR m_nStartTimer = 0;
    int m_bOverlayBox = 0;
    CRect m_overlayBox;
    CRect m_defaultMarkerBox{480, 300, 799, 660};

    CHoverButton m_markButton;
    CBitmapCheckButton m_pseudoButton;
    CStatic m_scaleFrame;
    CHoverButton m_noAdjustButton;
    CHoverButton m_autoAdjustButton;
    CHoverButton m_captureButton;
    CHoverButton m_manualAdjustButton;
    CHoverButton m_screeningButton;
    CBitmapCheckButton m_saturationButton;
    std::unique_ptr<CRoiImageWnd> m_pPicture;
    std::unique_ptr<LiveWnd> m_pLiveWnd;
    std::unique_ptr<ScaleWnd> m_pScaleWnd;
    std::unique_ptr<CameraEventSink> m_pEventSink;

    CameraControl* Camera() const;
    MicroscopeControl* Microscope() const;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { }
    void OnCancel() override { }
    afx_msg void OnDestroy();
    afx_msg void OnSaturationCheck();
    afx_msg void OnIntensityScreening();
    afx_msg void OnManualAdjustment();
    afx_msg LRESULT OnHelpRequest(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnCapture();
    afx_msg void OnAutoAdjustment();
    afx_msg void OnNoAdjustment();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnPseudoColor();
    afx_msg void OnMarkRegistration();
    afx_msg LRESULT OnStreamStop(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    HRESULT GetImageStream(IImageStream** stream) const;
    void FreeFrame();
    bool CanAdjust() const;

    CBrush m_backgroundBrush;
    // The first frame after a start is shown whatever the tick count reads.
    bool m_bShownSinceStart = false;
};
