#include "ImageViewerDlg.h"

#include "AcquisitionServices.h"
#include "res/ViewerResourceIds.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"

BEGIN_MESSAGE_MAP(CImageViewerDlg, CBaseDialog)
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_TEVOK_STOP_PLAYBACK, OnStopPlayback)
ON_MESSAGE(WM_TEVOK_EXPERIMENT_UPDATED, OnExperimentUpdated)
ON_MESSAGE(WM_POINTS_CHANGED, OnPointsChanged)
ON_MESSAGE(WM_SELECT_POINT, OnSelectPoint)
ON_MESSAGE(WM_TEVOK_GOTO_TIME, OnGotoTime)
ON_MESSAGE(WM_TEVOK_CALCULATE_DONE, OnCalculateDone)
END_MESSAGE_MAP()

int ChannelSelectionCode(const ChannelSwitches& s, int ratioDirection)
{
    int code = -1;
    if (s.ph && s.fl1 && s.fl2)
        code = 7;
    else if (s.fl1 && s.fl2)
        code = 6;
    else if (s.ph && s.fl2)
        code = 5;
    else if (s.ph && s.fl1)
        code = 4;
    else if (s.fl2)
        code = 3;
    else if (s.fl1)
        code = 2;
    else if (s.ph)
        code = 1;
    if (!s.ratio)
        return code;
    return 8 + 2 * (code < 0 ? 0 : code) + (ratioDirection != 0 ? 1 : 0);
}

CImageViewerDlg::CImageViewerDlg(CWnd* parent) : CBaseDialog(IDD_IMAGE_VIEWER, parent), m_whiteBrush(RGB(255, 255, 255))
{
    for (int i = 0; i < 5; ++i) {
        m_panes[i].m_pViewer = this;
        m_panes[i].m_nPane = i;
    }
    CreateTimeGraph();
}

CImageViewerDlg::~CImageViewerDlg() = default;

void CImageViewerDlg::DoDataExchange(CDataExchange* dx) { CBaseDialog::DoDataExchange(dx); }

BOOL CImageViewerDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    return TRUE;
}

void CImageViewerDlg::OnShowPanel() { }
void CImageViewerDlg::OnHidePanel() { }
BOOL CImageViewerDlg::PreTranslateMessage(MSG* msg) { return CBaseDialog::PreTranslateMessage(msg); }
void CImageViewerDlg::UpdateDisplay(int) { }
void CImageViewerDlg::AbortCalculation() { }

CxImage* CImageViewerDlg::GetPaneImage(int pane) const
{
    if (pane < 0 || pane > 3)
        return nullptr;
    if (m_viewMode == 1)
        return m_channelWords[pane] != 0 ? m_shownImages[0][pane] : nullptr;
    return m_shownImages[pane][0];
}

void CImageViewerDlg::GetChannelFlags(int& ph, int& fl1, int& fl2, int& ratio, int& direction) const
{
    const ChannelSwitches& s = m_viewMode == 1 ? m_channelsSwitches : m_pointsSwitches;
    ph = s.ph;
    fl1 = s.fl1;
    fl2 = s.fl2;
    ratio = s.ratio;
    direction = m_viewMode == 1 ? m_ratioDirectionChannels : m_ratioDirectionPoints;
}

int CImageViewerDlg::GetChannelSelectionCode() const
{
    return m_viewMode == 1 ? ChannelSelectionCode(m_channelsSwitches, m_ratioDirectionChannels)
                           : ChannelSelectionCode(m_pointsSwitches, m_ratioDirectionPoints);
}

int CImageViewerDlg::GetZIndex() const { return m_viewMode == 1 ? m_zIndex + 1 : 0; }

BOOL CImageViewerDlg::GetImageGeometry(int&, int&, int&, const std::uint16_t*&, const std::uint16_t*&) const
{
    return FALSE;
}

void CImageViewerDlg::RefreshLayout(bool) { }
void CImageViewerDlg::SwitchToChannelsView() { }
void CImageViewerDlg::SwitchToPointsView() { }
void CImageViewerDlg::RefreshSliderRange() { }
void CImageViewerDlg::HighlightPane(int) { }
void CImageViewerDlg::ResetToolButtons() { }
void CImageViewerDlg::ObjectiveFallback() { }
void CImageViewerDlg::SetZoomPercent(int) { }
int CImageViewerDlg::FitPercent() const { return viewer_zoom::FitPercent(m_shownResolution, m_enlargedPane >= 0); }
void CImageViewerDlg::RemapZoomIndex(bool) { }
void CImageViewerDlg::ApplyZoomIndex() { }
CRect CImageViewerDlg::GetImageRect() const { return CRect(); }
CRect CImageViewerDlg::GetPaneArea(int) const { return CRect(); }
void CImageViewerDlg::RebuildStreamBlocks(bool) { }
bool CImageViewerDlg::IsStreamExperiment() const { return false; }
int CImageViewerDlg::FirstDisplayedPoint() const { return -1; }
int CImageViewerDlg::FirstObjectiveOfDisplayed() const { return -1; }
bool CImageViewerDlg::DisplayedHasObjective(int) const { return false; }
void CImageViewerDlg::RebuildDisplayedPoints() { }
void CImageViewerDlg::CheckObjectiveButton(int) { }

void CImageViewerDlg::StopPlayback() { }
void CImageViewerDlg::TogglePlayback(BOOL) { }
void CImageViewerDlg::ClearRoiSelection() { }
void CImageViewerDlg::UpdateCalculateButton() { }
void CImageViewerDlg::RebuildMarkIcons() { }
void CImageViewerDlg::RebuildTimeCursor() { }
void CImageViewerDlg::DestroyRangeMarkers() { }
void CImageViewerDlg::ToggleStimulationMark() { }
void CImageViewerDlg::MoveSelectionByKey(int) { }
void CImageViewerDlg::DeleteSelectionAsked() { }
void CImageViewerDlg::OnMarkStripClick(const MSG&) { }
void CImageViewerDlg::OnMarkStripRightClick(const MSG&) { }

void CImageViewerDlg::OnDestroy() { CBaseDialog::OnDestroy(); }
HBRUSH CImageViewerDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return CBaseDialog::OnCtlColor(dc, wnd, ctlColor);
}
LRESULT CImageViewerDlg::OnStopPlayback(WPARAM, LPARAM) { return 0; }
LRESULT CImageViewerDlg::OnExperimentUpdated(WPARAM, LPARAM) { return 0; }
LRESULT CImageViewerDlg::OnPointsChanged(WPARAM, LPARAM) { return 0; }
LRESULT CImageViewerDlg::OnSelectPoint(WPARAM, LPARAM) { return 0; }
LRESULT CImageViewerDlg::OnGotoTime(WPARAM, LPARAM) { return 0; }
LRESULT CImageViewerDlg::OnCalculateDone(WPARAM, LPARAM) { return 0; }

void CImageViewerDlg::ComposeCurrentRound() { }
void CImageViewerDlg::ClearOwnedImages() { }
void CImageViewerDlg::FreeRawFrames() { }
void CImageViewerDlg::CheckMixedToneCurve(bool) { }
void CImageViewerDlg::LayoutControls() { }
void CImageViewerDlg::SetupButtons() { }
void CImageViewerDlg::ShowItem(int, bool) { }
void CImageViewerDlg::CheckItem(int, bool) { }
void CImageViewerDlg::ShowToolColumn(int, bool) { }
void CImageViewerDlg::ApplyToolColumn(int, int) { }
void CImageViewerDlg::FillZoomCombo() { }
void CImageViewerDlg::SetObjectiveButtons() { }
