// Small operations of the main window that the panels, the viewer and the exports call, and the
// answers for the windows and features this version does not have.
#include "TevokDlg.h"

#include "AcquiredPanelDlg.h"
#include "AcquiredPointListDlg.h"
#include "ColorBarImage.h"
#include "CsvTables.h"
#include "ExportRounds.h"
#include "ImageOverlays.h"
#include "ImageWriters.h"
#include "InProcessPanelDlg.h"
#include "ImageViewerDlg.h"
#include "InProcessPointListDlg.h"
#include "LogFile.h"
#include "MovieWriters.h"
#include "PrintImages.h"
#include "SaveImageDlg.h"
#include "SaveSettingsDlg.h"
#include "SaturationAlertDlg.h"
#include "ScreeningDlg.h"
#include "StatusMessageWnd.h"
#include "TemperatureLogDlg.h"
#include "ToneCurveDlg.h"

#include "imaging/CxImage.h"
#include "model/ObCondition.h"

// Answers small requests about the main window's panels, lamps, viewer and dialogs, and forwards
// export and drawing work to separate engines. Much of it depends on two documents, m_docRun for
// the run in process and m_docAcquired for the opened one, with m_nMode or an argument deciding
// which of them a window gets. Panels and the viewer are reached through member pointers that are
// tested first, so a call made while a window is missing does nothing or returns a neutral value
// such as -1 or FALSE. The export and overlay methods build a temporary engine on this window,
// pass their arguments through and hand back its result.
int TevokDlg::GetSelectedPointIndex()
{
    // Modes other than kModeAcquired fall through to the in-process panel. Either way -1 stands
    // for a missing panel or point pane, so callers must test for it before using the result as an
    // index.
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

// This is a plain string comparison: two different spellings of the same file count as different
// paths.
BOOL TevokDlg::IsOpenInProcessView(const std::string& path) { return path == m_docRun.info.filePath; }

BOOL TevokDlg::IsOpenInAcquiredView(const std::string& path) { return path == m_docAcquired.info.filePath; }

// The graph is built in a local owner and reaches the members after its window exists. If Create
// fails, the local owner deletes it and m_pFocusGraph and the slot table stay as they were.
void TevokDlg::CreateFocusGraph()
{
    auto graph = std::make_unique<CFocusGraphDlg>(this);
    graph->m_pMainDlg = this;
    graph->m_pDocument = &m_docAcquired;
    if (!graph->Create(this))
        return;
    Place(*graph, PlaceOf(PanelSlot::FocusGraph));
    // The slot table holds a plain pointer and m_pFocusGraph owns the object. The pointer has to
    // be taken before the move, because graph is empty afterwards.
    m_slots[static_cast<int>(PanelSlot::FocusGraph)] = graph.get();
    m_pFocusGraph = std::move(graph);
}

// A kind other than kFocusGraphShow hides the graph, and pointNumber and objective are then
// ignored.
void TevokDlg::ShowFocusGraph(int kind, int pointNumber, int objective)
{
    CFocusGraphDlg* graph = m_pFocusGraph.get();
    if (!graph || !graph->m_hWnd)
        return;
    if (kind != kFocusGraphShow) {
        graph->ShowWindow(SW_HIDE);
        return;
    }
    // The document is chosen again on each show, because creation set the acquired one and the
    // mode may have changed since. It is set before the targets are filled, and they are filled
    // before one is selected.
    graph->m_pDocument = m_nMode == kModeInProcess ? &m_docRun : &m_docAcquired;
    if (!graph->IsWindowVisible())
        graph->ShowWindow(SW_SHOW);
    graph->FillTargets(pointNumber, objective);
    graph->SelectTarget();
}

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

// The observation mode is read again here, so this switches off the lamp that TurnLightOn lit as
// long as the mode has not changed between the two calls.
void TevokDlg::TurnLightOff()
{
    if (m_microscope.m_state.observationMode == 1)
        m_microscope.SendDiaIsOn(0);
    else
        m_microscope.SendEpi(0);
}

// The value 5 asks for the alert, and other values hide it. Even with 5 the window is hidden when
// it has no document or when that document's statusSaturation is zero.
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
            // OnShowPanel is also called when the window is already visible, since the document
            // behind it may just have been switched.
            m_pSaturationDlg->OnShowPanel();
            return;
        }
    }
    m_pSaturationDlg->ShowWindow(SW_HIDE);
}

// A log window that is already visible keeps its document, and the request is dropped. Otherwise
// source 3 selects the acquired document and other values the run.
void TevokDlg::ShowTemperatureLog(int source)
{
    if (!m_pTemperatureLogDlg || m_pTemperatureLogDlg->IsWindowVisible())
        return;
    CExperimentDoc& doc = source == 3 ? m_docAcquired : m_docRun;
    m_pTemperatureLogDlg->m_pDocument = &doc;
    int samples = 0;
    {
        // The lists are held under the document's lock for as long as this object lives. The inner
        // block releases it before the window is shown, so no window code runs with the lock held
        // from here.
        auto lists = doc.Lists();
        samples = lists->temperatureSamples.GetSize();
    }
    // With no samples the window stays hidden, although its document pointer has already been
    // changed.
    if (samples == 0)
        return;
    m_pTemperatureLogDlg->ShowWindow(SW_SHOW);
    m_pTemperatureLogDlg->OnShowPanel();
}

void TevokDlg::PrintImages(int source)
{
    // The page texts take the face of this window's dialog font.
    std::string face = "Arial";
    LOGFONT font = {};
    // Arial remains when the window has no font, its description cannot be read or its face name
    // is empty.
    if (CFont* dialogFont = GetFont(); dialogFont && dialogFont->GetLogFont(&font) && font.lfFaceName[0])
        face = font.lfFaceName;
    PrintViewerImages(*this, this, source, face);
}

void TevokDlg::RunSaveImageDialog(CExperimentDoc* document)
{
    if (!document)
        return;
    CSaveImageDlg dlg(this);
    dlg.m_pMainDlg = this;
    dlg.m_pServices = this;
    dlg.m_pDocument = document;
    // DoModal returns when the dialog closes, so the document must stay alive until then. The
    // pointers are set beforehand for the same reason.
    dlg.DoModal();
}

void TevokDlg::RunSaveSettingsDialog(CWnd* parent, CExperimentDoc* document, int objective, int channel)
{
    if (!document)
        return;
    // A caller without a window of its own passes null, and the main window becomes the parent.
    CSaveSettingsDlg dlg(parent ? parent : this);
    dlg.m_pMainDlg = this;
    dlg.m_pServices = this;
    dlg.m_pDocument = document;
    dlg.m_nObjective = objective;
    dlg.m_nChannel = channel;
    dlg.DoModal();
}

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
    // The viewer reports its five flags together. Four are discarded and the ratio direction is
    // returned, with 0 when there is no viewer.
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

// Without a viewer the output arguments are left unwritten, so callers must check the result
// before using the sizes or the pixel pointers.
BOOL TevokDlg::ViewerGetImageGeometry(CSize& frameSize, int& width, int& height, const std::uint16_t*& fl1,
                                      const std::uint16_t*& fl2)
{
    if (!m_pViewerDlg)
        return FALSE;
    return m_pViewerDlg->GetImageGeometry(frameSize, width, height, fl1, fl2);
}

// The range and the 8-bit image are handed over before the modal loop starts. If the user cancels,
// choice keeps the values the caller put in it.
BOOL TevokDlg::EditToneCurve(const TransformParam& tone, int width, int height, const BYTE* pixels,
                             ToneCurveChoice& choice)
{
    CToneCurveDlg dlg(this);
    dlg.SetToneRange(tone);
    dlg.SetImageY8(width, height, pixels);
    if (dlg.DoModal() != IDOK)
        return FALSE;
    choice.histogram = dlg.m_param.Histogram == 1;
    choice.low = dlg.m_param.HistogramLow;
    choice.high = dlg.m_param.HistogramHigh;
    choice.min = dlg.m_param.HistogramMin;
    choice.max = dlg.m_param.HistogramMax;
    return TRUE;
}

BOOL TevokDlg::EditScreening(const TransformParam& tone, int width, int height, const BYTE* pixels,
                             ScreeningChoice& choice)
{
    // The live panel and the wide field name no point: the remembered ROI stays.
    CIntensityScreeningDlg dlg(this);
    dlg.SetScreeningRange(tone);
    dlg.SetImageY8(width, height, pixels);
    if (dlg.DoModal() != IDOK)
        return FALSE;
    // The dialog keeps its switch as an integer, and 1 alone counts as on. The limits are copied
    // even when screening is off.
    choice.screening = dlg.m_param.Screening == 1;
    choice.low = dlg.m_param.ScreeningLow;
    choice.high = dlg.m_param.ScreeningHigh;
    return TRUE;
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
    return AppendColorBarImage(image, out, background) ? TRUE : FALSE;
}

int TevokDlg::GetChannelIndexValue(const CObCondition* ph, const CObCondition* fl1, const CObCondition* fl2, int plane)
{
    return ChannelIndexValue(ph, fl1, fl2, plane);
}

// The export engines. Each call makes its engine over this window's services: the engines keep no
// state between calls, and the save workers call them on their own threads.

int TevokDlg::SelectExportRounds(const CExperimentDoc& document, std::vector<unsigned>& flags,
                                 const ExportRoundRequest& request)
{
    // The leading :: selects the free function. Without it the name would resolve to this method,
    // which would call itself without end. The CSV writers below need it for the same reason.
    return ::SelectExportRounds(document, flags, request);
}

int TevokDlg::ExportImage(const std::string& path, int format, int bits, int round, int point, int plane, int objective,
                          int channel, BOOL applyTone, BOOL writeRoi, BOOL overlay, BOOL colour)
{
    // The temporary engine lives until the end of the full statement, so the export has finished
    // before it is destroyed. It works on this window, which must therefore outlive an export
    // running on a worker thread.
    return ImageWriters(*this).ExportImage(path, format, bits, round, point, plane, objective, channel, applyTone,
                                           writeRoi, overlay, colour);
}

int TevokDlg::ExportMultiChannelImage(const std::string& path, int format, int round, int point, int plane,
                                      int objective, int code, BOOL applyTone, BOOL writeRoi, BOOL overlay)
{
    return ImageWriters(*this).ExportMultiChannelImage(path, format, round, point, plane, objective, code, applyTone,
                                                       writeRoi, overlay);
}

int TevokDlg::ExportLargeImage(const std::string& path, int format, int bits, int round, int tileCount,
                               const int* points, int columns, int rows, BOOL planeZero, int objective, int channel,
                               BOOL applyTone, BOOL writeRoi, BOOL overlay, BOOL colour)
{
    return ImageWriters(*this).ExportLargeImage(path, format, bits, round, tileCount, points, columns, rows, planeZero,
                                                objective, channel, applyTone, writeRoi, overlay, colour);
}

int TevokDlg::ExportLargeMultiChannelImage(const std::string& path, int format, int round, int tileCount,
                                           const int* points, int columns, int rows, BOOL planeZero, int objective,
                                           int code, BOOL applyTone, BOOL writeRoi, BOOL overlay)
{
    return ImageWriters(*this).ExportLargeMultiChannelImage(path, format, round, tileCount, points, columns, rows,
                                                            planeZero, objective, code, applyTone, writeRoi, overlay);
}

int TevokDlg::ExportAvi(const AviExportRequest& request) { return MovieWriters(*this).ExportAvi(request); }

int TevokDlg::ExportLargeAvi(const LargeAviExportRequest& request)
{
    return MovieWriters(*this).ExportLargeAvi(request);
}

BOOL TevokDlg::WriteTemperatureCsv(const CExperimentDoc* document, const std::string& path)
{
    return ::WriteTemperatureCsv(document, path);
}

BOOL TevokDlg::WriteMarkCsv(const CExperimentDoc* document, const std::string& path)
{
    return ::WriteMarkCsv(document, path);
}

BOOL TevokDlg::WriteIntensityCsv(const CExperimentDoc* document, const std::string& csvPath,
                                 const std::string& picturePath)
{
    // The picture is the viewer's time-course graph; without a viewer a picture path gives FALSE.
    GraphRenderer render;
    // The lambda stores a plain pointer to the viewer, so the viewer must not be destroyed before
    // the CSV call returns.
    if (CImageViewerDlg* viewer = m_pViewerDlg.get())
        render = [viewer](CxImage* image, int width, int height) { viewer->RenderTimeGraph(image, width, height); };
    return ::WriteIntensityCsv(document, csvPath, picturePath, render);
}

void TevokDlg::AnnotateRoundInfo(CxImage* image, const CExperimentDoc* document, int round)
{
    ImageOverlays(*this).AnnotateRoundInfo(image, document, round);
}

void TevokDlg::AnnotateSettings(CxImage* image, const CExperimentDoc* document, int round, const CRoundImage* ph,
                                const CRoundImage* fl1, const CRoundImage* fl2, int direction, BOOL skipResolution)
{
    // Any nonzero BOOL counts as true, so the comparison is made with FALSE and not with TRUE.
    ImageOverlays(*this).AnnotateSettings(image, document, round, ph, fl1, fl2, direction, skipResolution != FALSE);
}

void TevokDlg::AnnotatePointPosition(CxImage* image, const CExperimentDoc* document, int point, int z)
{
    ImageOverlays(*this).AnnotatePointPosition(image, document, point, z);
}

// Takes the coordinates directly, where AnnotatePointPosition takes a point number of the
// document.
void TevokDlg::AnnotatePosition(CxImage* image, const CExperimentDoc* document, int x, int y, int z)
{
    ImageOverlays(*this).AnnotatePosition(image, document, x, y, z);
}

void TevokDlg::DrawScaleBar(CxImage* image, const CObCondition& condition, int cameraModel, int nosepieceType)
{
    ImageOverlays(*this).DrawScaleBar(image, condition, cameraModel, nosepieceType);
}

void TevokDlg::AnnotateEvents(CxImage* image, const CExperimentDoc* document, int round)
{
    ImageOverlays(*this).AnnotateEvents(image, document, round);
}

bool TevokDlg::IsNearMark(const CExperimentDoc& document, int round)
{
    return ImageOverlays(*this).IsNearMark(document, round);
}

bool TevokDlg::IsNearStimulation(const CExperimentDoc& document, int round)
{
    return ImageOverlays(*this).IsNearStimulation(document, round);
}

void TevokDlg::DrawPointRois(CxImage* image, const CExperimentDoc* document, int point, int objective)
{
    ImageOverlays(*this).DrawPointRois(image, document, point, objective);
}

void TevokDlg::DrawCurrentRoi(CxImage* image, const CExperimentDoc* document, int point, int plane, int objective)
{
    ImageOverlays(*this).DrawCurrentRoi(image, document, point, plane, objective);
}

// This and the next method take a condition or coordinates in place of a document and round, so
// they can label a picture that belongs to no experiment.
void TevokDlg::AnnotateCaptureSettings(CxImage* image, const CObCondition& condition)
{
    ImageOverlays(*this).AnnotateCaptureSettings(image, condition);
}

void TevokDlg::AnnotateCapturePosition(CxImage* image, int x, int y, int z)
{
    ImageOverlays(*this).AnnotateCapturePosition(image, x, y, z);
}
