// Small operations of the main window that the panels, the viewer and the exports call, and the
// answers for the windows and features this version does not have.
#include "TevokDlg.h"

#include "AcquiredPanelDlg.h"
#include "AcquiredPointListDlg.h"
#include "ColorUtil.h"
#include "InProcessPanelDlg.h"
#include "ImageViewerDlg.h"
#include "InProcessPointListDlg.h"
#include "LogFile.h"
#include "SaturationAlertDlg.h"
#include "StatusMessageWnd.h"
#include "TemperatureLogDlg.h"

#include "imaging/CxImage.h"
#include "model/ObCondition.h"

int TevokDlg::GetSelectedPointIndex()
{
    if (m_nMode == kModeAcquired) {
        AcquiredPointListDlg* pane = m_pAcquiredDlg ? m_pAcquiredDlg->PointPane() : nullptr;
        return pane ? pane->GetSelectedPoint() : -1;
    }
    InProcessPointListDlg* pane = m_pInProcessDlg ? m_pInProcessDlg->PointPane() : nullptr;
    return pane ? pane->GetSelectedPoint() : -1;
}

void TevokDlg::SetAcquiredPanelNames()
{
    if (m_pAcquiredDlg)
        m_pAcquiredDlg->SetNames();
}

BOOL TevokDlg::IsOpenInProcessView(const std::string& path) { return path == m_docRun.info.filePath; }

BOOL TevokDlg::IsOpenInAcquiredView(const std::string& path) { return path == m_docAcquired.info.filePath; }

void TevokDlg::ShowFocusGraph(int, int, int)
{
    // The focus graph is not made in this version; its calls are skipped.
}

void TevokDlg::AddCapturedImage(const std::uint16_t*) { NotAvailableBox("Capturing a still image"); }

void TevokDlg::ClearMessageText()
{
    if (m_msgLabel.GetSafeHwnd())
        m_msgLabel.SetWindowText("");
}

void TevokDlg::TurnLightOn()
{
    // Phase contrast is lit by the transmitted lamp, the fluorescence channels by the epi shutter.
    if (m_microscope.m_state.observationMode == 1)
        m_microscope.SendDiaIsOn(1);
    else
        m_microscope.SendEpi(1);
}

void TevokDlg::TurnLightOff()
{
    if (m_microscope.m_state.observationMode == 1)
        m_microscope.SendDiaIsOn(0);
    else
        m_microscope.SendEpi(0);
}

void TevokDlg::ShowSaturationAlert(int show)
{
    if (!m_pSaturationDlg)
        return;
    if (show == 5) {
        // In the modes without a run of their own the alert keeps the document it showed last.
        if (m_nMode == kModeInProcess)
            m_pSaturationDlg->m_pDocument = &m_docRun;
        else if (m_nMode == kModeAcquired)
            m_pSaturationDlg->m_pDocument = &m_docAcquired;
        if (m_pSaturationDlg->m_pDocument && m_pSaturationDlg->m_pDocument->statusSaturation) {
            if (!m_pSaturationDlg->IsWindowVisible())
                m_pSaturationDlg->ShowWindow(SW_SHOW);
            m_pSaturationDlg->OnShowPanel();
            return;
        }
    }
    m_pSaturationDlg->ShowWindow(SW_HIDE);
}

void TevokDlg::ShowTemperatureLog(int source)
{
    if (!m_pTemperatureLogDlg || m_pTemperatureLogDlg->IsWindowVisible())
        return;
    CExperimentDoc& doc = source == 3 ? m_docAcquired : m_docRun;
    m_pTemperatureLogDlg->m_pDocument = &doc;
    int samples = 0;
    {
        auto lists = doc.Lists();
        samples = lists->temperatureSamples.GetSize();
    }
    if (samples == 0)
        return;
    m_pTemperatureLogDlg->ShowWindow(SW_SHOW);
    m_pTemperatureLogDlg->OnShowPanel();
}

void TevokDlg::StartTimeLapse() { NotAvailableBox("Time-lapse execution"); }

void TevokDlg::StartBlurCorrection() { NotAvailableBox("Blur correction"); }

void TevokDlg::PrintImages(int) { NotAvailableBox("Printing"); }

void TevokDlg::RunSaveImageDialog(CExperimentDoc*) { NotAvailableBox("Saving images"); }

void TevokDlg::RunSaveSettingsDialog(CWnd*, CExperimentDoc*, int, int) { NotAvailableBox("Saving settings"); }

DWORD TevokDlg::RunThreadAndWait(CWnd* window, LPTHREAD_START_ROUTINE proc, LPVOID param)
{
    return RunWorkerAndWait(window, proc, param);
}

int TevokDlg::GetViewerCurrentRound() { return m_pViewerDlg ? m_pViewerDlg->m_currentRound : -1; }

int TevokDlg::GetViewerViewMode()
{
    // The viewer counts its views the other way round (0 Points, 1 Channels).
    if (!m_pViewerDlg)
        return kViewChannels;
    return m_pViewerDlg->m_viewMode == 1 ? kViewChannels : kViewPoints;
}

int TevokDlg::GetViewerRatioDirection()
{
    if (!m_pViewerDlg)
        return 0;
    int ph = 0, fl1 = 0, fl2 = 0, ratio = 0, direction = 0;
    m_pViewerDlg->GetChannelFlags(ph, fl1, fl2, ratio, direction);
    return direction;
}

void TevokDlg::ViewerAbortCalculation()
{
    if (m_pViewerDlg)
        m_pViewerDlg->AbortCalculation();
}

void TevokDlg::ViewerTogglePlayback(BOOL stop)
{
    if (m_pViewerDlg && m_pViewerDlg->GetSafeHwnd())
        m_pViewerDlg->TogglePlayback(stop);
}

BOOL TevokDlg::ViewerGetImageGeometry(CSize& frameSize, int& width, int& height, const std::uint16_t*& fl1,
                                      const std::uint16_t*& fl2)
{
    if (!m_pViewerDlg)
        return FALSE;
    return m_pViewerDlg->GetImageGeometry(frameSize, width, height, fl1, fl2);
}

BOOL TevokDlg::EditToneCurve(const TransformParam&, int, int, const BYTE*, ToneCurveChoice&)
{
    NotAvailableBox("The tone curve editor");
    return FALSE;
}

BOOL TevokDlg::EditScreening(const TransformParam&, int, int, const BYTE*, ScreeningChoice&)
{
    NotAvailableBox("The intensity screening editor");
    return FALSE;
}

void TevokDlg::ShowStatusMessage(int code, int value)
{
    if (m_pStatusDlg)
        m_pStatusDlg->ShowMessage(code, value, 0);
}

void TevokDlg::HideStatusMessage()
{
    if (m_pStatusDlg)
        m_pStatusDlg->HideMessage();
}

BOOL TevokDlg::AppendColorBar(const CxImage& image, CxImage* out, COLORREF background)
{
    if (!out || !image.IsValid())
        return FALSE;
    const int width = static_cast<int>(image.GetWidth());
    const int height = static_cast<int>(image.GetHeight());
    const int gap = width / 100;
    const int bar = width / 10;
    if (!out->Create(static_cast<DWORD>(width + gap + bar), static_cast<DWORD>(height), 24))
        return FALSE;
    const RGBQUAD fill = CxImage::RGBtoRGBQUAD(background);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width + gap + bar; ++x)
            out->SetPixelColor(x, y, fill);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out->SetPixelColor(x, y, image.GetPixelColor(x, y));
    CxImage barImage;
    CClientDC dc(this);
    CColorUtil().CreateColorBarImage(&dc, &barImage, bar, height, true);
    if (barImage.IsValid()) {
        for (int y = 0; y < height && y < static_cast<int>(barImage.GetHeight()); ++y)
            for (int x = 0; x < bar && x < static_cast<int>(barImage.GetWidth()); ++x)
                out->SetPixelColor(width + gap + x, y, barImage.GetPixelColor(x, y));
    }
    return TRUE;
}

int TevokDlg::GetChannelIndexValue(const CObCondition* ph, const CObCondition* fl1, const CObCondition* fl2, int plane)
{
    return ChannelIndexValue(ph, fl1, fl2, plane);
}
