// The main window's modes: the switch with its questions and refusals, the arrangement of the
// panels by mode, the archive of a finished run, point selection and the stage moves.
#include "TevokDlg.h"
#include "WideFieldDlg.h"
#include "WideFieldPanelDlg.h"

#include "ConditionPanelDlg.h"
#include "GuideDlg.h"
#include "ImageViewerDlg.h"
#include "LiveDlg.h"
#include "LogFile.h"
#include "MarkModePanelDlg.h"
#include "ModeSwitchDlg.h"
#include "PointTextListDlg.h"
#include "ScreeningDlg.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "TimeLapseSettingDlg.h"

#include "ui/SystemMenu.h"

namespace {

// Column -1 is the open button; the others are panel slots.
constexpr int kOpenButtonColumn = -1;

// Each string has one letter per column in the order of ArrangedColumns(): S shows, H hides, and a
// dash leaves the window as it is. In the setting row the dashes fall on the live, condition,
// setting and wide-field panels, because ShowWideField decides between those. A new panel needs a
// letter in all five rows and an entry at the same position in ArrangedColumns().
const ModeArrangement kArrangements[] = {
    // Ld  Lv  Cs  Cp  Mm  Gd  Sw  Ts  Br  Wf  Wp  Ip  Aq  Vw  Pl  Mb  Af
    {kModeLive, "HSSSHSHHHHHHHHHHH"},
    {kModeSetting, "H-H-HSS----HHHHHH"},
    {kModeInProcess, "HHHHHSHHHHHSHSSHH"},
    {kModeAcquired, "SHHHHSHHHHHHSSSHH"},
    {kModeMarkRegistration, "H-HHSSHHHHHHHHHSH"},
};

} // namespace

// Maps position i of an arrangement string to a window. The order here is the meaning of the
// table, so swapping two entries silently swaps the visibility of two panels in every mode.
const std::vector<int>& ArrangedColumns()
{
    static const std::vector<int> columns = {
        kOpenButtonColumn,
        static_cast<int>(PanelSlot::Live),
        static_cast<int>(PanelSlot::CaptureStrip),
        static_cast<int>(PanelSlot::Condition),
        static_cast<int>(PanelSlot::MarkMode),
        static_cast<int>(PanelSlot::Guide),
        static_cast<int>(PanelSlot::ModeSwitch),
        static_cast<int>(PanelSlot::Setting),
        static_cast<int>(PanelSlot::WideFieldBrowse),
        static_cast<int>(PanelSlot::WideField),
        static_cast<int>(PanelSlot::WideFieldPanel),
        static_cast<int>(PanelSlot::InProcess),
        static_cast<int>(PanelSlot::Acquired),
        static_cast<int>(PanelSlot::Viewer),
        static_cast<int>(PanelSlot::PointList),
        static_cast<int>(PanelSlot::MarkBar),
        static_cast<int>(PanelSlot::WideFieldAF),
    };
    return columns;
}

// A mode without a row gets the first one, so the live row has to stay at index 0 to remain the
// fallback.
const ModeArrangement& ArrangementOf(int mode)
{
    for (const ModeArrangement& arrangement : kArrangements)
        if (arrangement.mode == mode)
            return arrangement;
    return kArrangements[0];
}

void TevokDlg::OnModeLive() { ChangeMode(kModeLive, 1); }
void TevokDlg::OnModeSetting() { ChangeMode(kModeSetting, 1); }
void TevokDlg::OnModeInProcess() { ChangeMode(kModeInProcess, 1); }
void TevokDlg::OnModeAcquired() { ChangeMode(kModeAcquired, 1); }

// Every question and refusal comes before m_nMode changes. A path that returns early calls
// SyncModeButtons so that the buttons go back to the mode still in force. Passing 0 for check
// skips the busy and pause tests, but not the questions about mark registration and a new
// experiment.
void TevokDlg::ChangeMode(int mode, int check)
{
    CWaitCursor wait;
    if (mode == kModeSetting && !IsMarkRegistrationDone()) {
        if (AfxMessageBox("Do you go to Mark registration mode?", MB_OKCANCEL) != IDOK) {
            SyncModeButtons();
            return;
        }
        // From here on the request is for mark registration, so the question about a new
        // experiment below is passed over.
        mode = kModeMarkRegistration;
    }
    if (mode == kModeSetting && !m_bSettingDocClean) {
        if (AfxMessageBox("You can not open 'Time-lapse images <in process>' window until a new experiment "
                          "starts.\nBut you can check these time-lapse images on 'Time-lapse images <Acquired>' "
                          "window.",
                          MB_YESNO) != IDYES) {
            SyncModeButtons();
            return;
        }
        // The finished run has to be copied before EmptyRunForNewExperiment clears its lists.
        // m_bArchived keeps the copy from being made again, and opening a file sets it too, so an
        // opened experiment is not replaced by the old run.
        if (!m_bArchived) {
            ArchiveFinishedRun();
            m_bArchived = 1;
        }
        EmptyRunForNewExperiment();
        m_bSettingDocClean = 1;
    }
    if (check) {
        if (m_docRun.statusBusy) {
            AfxMessageBox("Now Time-Lapse is busy.", MB_OK);
            SyncModeButtons();
            return;
        }
        // A run that is already paused passes straight through. A running one must first be
        // paused, and a result of 0 from RequestPauseTimeLapse cancels the switch.
        if (m_docRun.statusRunning && !m_docRun.statusPause && RequestPauseTimeLapse() == 0) {
            SyncModeButtons();
            return;
        }
    }

    HidePanelOf(PanelSlot::Live);
    HidePanelOf(PanelSlot::ModeSwitch);
    HidePanelOf(PanelSlot::Viewer);
    HidePanelOf(PanelSlot::WideField);
    HidePanelOf(PanelSlot::WideFieldPanel);
    ShowSaturationAlert(0);

    // The new mode is stored before ArrangeMode runs, because LimitDisplayedPoints picks its
    // document from m_nMode and not from the parameter.
    m_nMode = mode;
    CIntensityScreeningDlg::ForgetRoi();
    ::LockWindowUpdate(m_hWnd);
    // Drawing of this window is locked around these three calls, so that the panels change in one
    // go. An early return added in between would leave the window locked, since only the call with
    // null releases it.
    ArrangeMode(mode);
    SyncModeButtons();
    UpdateTitle();
    ::LockWindowUpdate(nullptr);
}

// Works in four steps: devices and presets, places and document pointers, visibility from the
// table, then the ShowPanelOf calls of the mode. It expects m_nMode to equal the parameter
// already.
void TevokDlg::ArrangeMode(int mode)
{
    // Devices first, so that the panels shown below read the mode's settings.
    if (mode == kModeLive) {
        m_microscope.InitializeSetting(m_docRun.presets, TRUE);
        ApplyObservationPreset(TRUE);
    } else if (mode == kModeSetting) {
        m_microscope.InitializeSetting(m_docRun.presets, FALSE);
        ApplyObservationPreset(FALSE);
        if (m_pWideFieldDlg)
            m_pWideFieldDlg->ResetChannelMask();
    }

    // Places that depend on the mode.
    if (m_pLiveDlg) {
        // The live window moves down from 8 to 200 in setting mode and returns to 8 in the others.
        const int liveY = mode == kModeSetting ? 200 : 8;
        Place(*m_pLiveDlg, PanelPlace{PanelSlot::Live, "", true, 8, liveY, 842, 653});
    }
    if (m_pGuideDlg) {
        const int guideX = mode == kModeSetting ? 610 : 865;
        Place(*m_pGuideDlg, PanelPlace{PanelSlot::Guide, "", true, guideX, 8, 0, 0});
        // The panels hold plain pointers to documents owned by this dialog. Only the acquired mode
        // points at m_docAcquired; all other modes use the run's document.
        m_pGuideDlg->m_pDocument = mode == kModeAcquired ? &m_docAcquired : &m_docRun;
        m_pGuideDlg->SetLocked(FALSE);
    }
    if (m_pPointListDlg)
        m_pPointListDlg->m_pDocument = mode == kModeAcquired ? &m_docAcquired : &m_docRun;
    // The viewer is redirected only in the two modes that display it, so in the others it keeps
    // the document it had last.
    if (m_pViewerDlg && (mode == kModeInProcess || mode == kModeAcquired))
        m_pViewerDlg->m_pDocument = mode == kModeAcquired ? &m_docAcquired : &m_docRun;
    // This follows the document changes above, so that the selected points are already trimmed
    // when the viewer and point list are shown.
    if (mode == kModeInProcess || mode == kModeAcquired)
        LimitDisplayedPoints();

    // Visibility by the arrangement table.
    const ModeArrangement& arrangement = ArrangementOf(mode);
    const std::vector<int>& columns = ArrangedColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const char state = arrangement.columns[i];
        if (state == '-')
            continue;
        // The open button is not in m_slots, and its column value of -1 converted to an unsigned
        // index would lie far outside the array, so it is tested first.
        CWnd* window =
            columns[i] == -1 ? static_cast<CWnd*>(&m_btnLoad) : m_slots[static_cast<std::size_t>(columns[i])];
        // A slot may be null or its window not created yet; such a column is skipped.
        if (window && window->GetSafeHwnd())
            window->ShowWindow(state == 'S' ? SW_SHOW : SW_HIDE);
    }

    switch (mode) {
    case kModeLive:
        ShowPanelOf(PanelSlot::CaptureStrip);
        ShowPanelOf(PanelSlot::Guide);
        ShowPanelOf(PanelSlot::Setting);
        ShowPanelOf(PanelSlot::Condition);
        ShowPanelOf(PanelSlot::Live);
        break;
    case kModeSetting:
        // The switch bar then shows the live or the wide-field screen.
        ShowPanelOf(PanelSlot::ModeSwitch);
        break;
    case kModeInProcess:
        ShowPanelOf(PanelSlot::Guide);
        ShowPanelOf(PanelSlot::InProcess);
        ShowPanelOf(PanelSlot::Viewer);
        ShowPanelOf(PanelSlot::PointList);
        break;
    case kModeAcquired:
        ShowPanelOf(PanelSlot::Guide);
        ShowPanelOf(PanelSlot::Acquired);
        ShowPanelOf(PanelSlot::Viewer);
        ShowPanelOf(PanelSlot::PointList);
        break;
    case kModeMarkRegistration:
        UpdateModeButtons(FALSE);
        ShowPanelOf(PanelSlot::MarkBar);
        ShowPanelOf(PanelSlot::MarkMode);
        ShowPanelOf(PanelSlot::Guide);
        break;
    default: break;
    }
}

// Copies the whole run into the acquired document and then puts back the three things set aside
// beforehand. Each list access sits in its own block, so the lists are released before CopyFrom
// starts.
void TevokDlg::ArchiveFinishedRun()
{
    // The stills and the autofocus conditions stay with the acquired view; the rest is the run's.
    CCaptureImageArray stills;
    {
        auto lists = m_docAcquired.Lists();
        stills = lists->captureImages;
    }
    const CObCondition af = m_docAcquired.afCondition;
    const CObCondition afBin = m_docAcquired.afBinCondition;
    m_docAcquired.CopyFrom(m_docRun);
    {
        auto lists = m_docAcquired.Lists();
        lists->captureImages = stills;
    }
    m_docAcquired.afCondition = af;
    m_docAcquired.afBinCondition = afBin;
    m_docAcquired.abortCalculation = 0;
}

// Clears lists, counters, status flags and ratio requests of the run. The presets are not touched,
// so the observation conditions carry over to the next experiment.
void TevokDlg::EmptyRunForNewExperiment()
{
    {
        auto lists = m_docRun.Lists();
        lists->timeLapseSettings.RemoveAll();
        lists->points.RemoveAll();
        lists->rounds.RemoveAll();
        lists->marks.RemoveAll();
        lists->stimulations.RemoveAll();
        lists->ratioValues.RemoveAll();
        // Stills the user has not saved yet stay: close asks about them before they are lost.
        CCaptureImageArray kept;
        // With saved flags 1, 0, 1, 0 the second and fourth stills remain, in their old order.
        for (int i = 0; i < lists->captureImages.GetSize(); ++i)
            if (lists->captureImages[i].saved == 0)
                kept.Add(lists->captureImages[i]);
        lists->captureImages = kept;
    }
    m_docRun.currentRound = 0;
    m_docRun.nextRoundTime = 0;
    m_docRun.diskFreeAtStart = 0;
    m_docRun.statusSaturation = 0;
    m_docRun.statusRunning = 0;
    m_docRun.statusPause = 0;
    m_docRun.statusAbort = 0;
    m_docRun.statusBusy = 0;
    m_docRun.statusFinish = 0;
    m_docRun.statusBlurCorrection = 0;
    m_docRun.captureImagesChanged = 1;
    m_docRun.ratioRequest.Reset();
    m_docRun.lastRatioRequest.Reset();
}

// View 0 is the live screen and view 1 the wide field. Any other value only hides the three panels
// and sets the switch bar.
void TevokDlg::ShowWideField(int view)
{
    CWaitCursor wait;
    HidePanelOf(PanelSlot::Live);
    HidePanelOf(PanelSlot::WideField);
    HidePanelOf(PanelSlot::WideFieldPanel);
    // The wide field is refused during a run by falling back to live. This happens before SetMode,
    // so the bar shows the view that really appears.
    if (m_docRun.statusRunning && view == 1)
        view = 0;
    if (m_pModeSwitchDlg)
        m_pModeSwitchDlg->SetMode(view);
    auto show = [this](PanelSlot slot, bool shown) {
        if (CWnd* window = PanelWindow(slot))
            window->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    };
    if (view == 0) {
        show(PanelSlot::Live, true);
        show(PanelSlot::Condition, true);
        show(PanelSlot::Setting, true);
        show(PanelSlot::WideFieldBrowse, false);
        show(PanelSlot::WideField, false);
        show(PanelSlot::WideFieldPanel, false);
        ShowPanelOf(PanelSlot::Guide);
        ShowPanelOf(PanelSlot::Setting);
        ShowPanelOf(PanelSlot::Condition);
        ShowPanelOf(PanelSlot::Live);
    } else if (view == 1) {
        // Exposure and the condition panel are set to the wide-field objective before the
        // wide-field windows become visible.
        ForceManualExposure(m_nWideFieldObjective);
        if (m_pConditionDlg)
            m_pConditionDlg->SetObjective(m_nWideFieldObjective, TRUE);
        show(PanelSlot::Live, false);
        show(PanelSlot::Condition, false);
        show(PanelSlot::Setting, true);
        show(PanelSlot::WideFieldBrowse, true);
        show(PanelSlot::WideField, true);
        show(PanelSlot::WideFieldPanel, true);
        ShowPanelOf(PanelSlot::Guide);
        ShowPanelOf(PanelSlot::WideField);
        ShowPanelOf(PanelSlot::WideFieldPanel);
    }
}

// An index inside the list selects that point and, with move set, drives the dish and stage to it
// and loads its presets. An index outside the list, such as -1, clears the selection and moves
// nothing.
void TevokDlg::SelectPoint(int index, BOOL move)
{
    int pointCount = 0;
    CPointInfo point;
    {
        // The point is copied so that the lists are not held during the slow device moves below.
        auto lists = m_docRun.Lists();
        pointCount = lists->points.GetSize();
        if (index >= 0 && index < pointCount)
            point = lists->points[index];
    }
    const bool hadSelection = m_nSelectedRow >= 0 && m_nSelectedRow < pointCount;
    if (index >= 0 && index < pointCount) {
        if (move) {
            // The presets are backed up only when nothing was selected before. Going from point 2
            // to point 5 therefore keeps the earlier backup, and clearing the selection brings
            // back the values from before point 2.
            ShowStatusMessage(7, index);
            if (!hadSelection)
                BackupObservationPresets();
            int z = point.pointZ;
            // A condition for the current objective and channel overrides the point's own Z, and
            // the last match wins. With pointZ 1000 and a matching condition at 1250 the stage
            // goes to 1250.
            for (int k = 0; k < point.conditions.GetSize(); ++k) {
                const CObCondition& c = point.conditions[k];
                if (c.objective == m_microscope.m_state.objective && c.filter == m_microscope.m_state.observationMode)
                    z = c.pointZ;
            }
            // Sending is suspended during the dish and stage moves. Whatever is added up to the
            // matching call with 0 must not return early.
            m_camera.SendSuspended(1);
            if (m_microscope.IsDishTypeFourReam())
                SendDish(point.pointDish, 0, 0, 0);
            m_microscope.MoveAbsoluteXYZ(point.pointX, point.pointY, z, 1);
            m_camera.SendSuspended(0);
            if (m_pGuideDlg)
                m_pGuideDlg->SetStagePosition(point.pointX, point.pointY);
            LoadPointPresets(index);
            // Fixed Z is cleared in all presets after loading and then set only for this point's
            // fixed conditions, so no flag from another point survives.
            for (auto& objective : m_docRun.presets)
                for (auto& channel : objective)
                    for (auto& preset : channel)
                        preset.fixedZ = 0;
            for (int k = 0; k < point.conditions.GetSize(); ++k) {
                const CObCondition& c = point.conditions[k];
                // Objective and channel must both lie in 1 to 3 before they are used to look up a
                // preset.
                if (c.fixedZ && c.objective >= 1 && c.objective <= 3 && c.filter >= 1 && c.filter <= 3) {
                    CObCondition& preset = Preset(c.objective, c.filter, 0);
                    preset.fixedZ = 1;
                    preset.pointZ = c.pointZ;
                }
            }
            if (m_pConditionDlg)
                m_pConditionDlg->UpdateFixZ();
            HideStatusMessage();
        }
        if (m_pGuideDlg)
            m_pGuideDlg->HighlightPoint(index);
    } else {
        if (m_pGuideDlg)
            m_pGuideDlg->HighlightPoint(-1);
        if (hadSelection) {
            for (auto& objective : m_docRun.presets)
                for (auto& channel : objective)
                    for (auto& preset : channel)
                        preset.fixedZ = 0;
            if (m_pConditionDlg)
                m_pConditionDlg->UpdateFixZ();
            RestoreObservationPresets();
        }
    }
    // Stored last, because hadSelection above needs the previous row. No selection is kept as -1,
    // whatever outside index was passed.
    m_nSelectedRow = (index >= 0 && index < pointCount) ? index : -1;
    SetConditionTarget(index);
    if (m_pSettingDlg)
        m_pSettingDlg->SelectPoint(index);
}

// A free move leaves the registered points, so the guide highlight, the selected row, the
// condition target and the setting panel all drop their selection together.
void TevokDlg::MoveStageXY(int x, int y, int c)
{
    m_microscope.MoveAbsoluteXY(x, y, c, -1);
    if (m_pGuideDlg) {
        m_pGuideDlg->SetStagePosition(x, y);
        m_pGuideDlg->HighlightPoint(-1);
    }
    InvalidateWideFieldView();
    m_nSelectedRow = -1;
    SetConditionTarget(-1);
    if (m_pSettingDlg)
        m_pSettingDlg->SelectPoint(-1);
}

void TevokDlg::MoveStageXYZ(int x, int y, int z, BOOL flag)
{
    m_microscope.MoveAbsoluteXYZ(x, y, z, flag ? 1 : 0);
    if (m_pGuideDlg) {
        m_pGuideDlg->SetStagePosition(x, y);
        m_pGuideDlg->HighlightPoint(-1);
    }
    InvalidateWideFieldView();
    m_nSelectedRow = -1;
    SetConditionTarget(-1);
    if (m_pSettingDlg)
        m_pSettingDlg->SelectPoint(-1);
}

// A well of 0 or less means no dish move, which fits GetCurrentWell returning 0 for other dish
// types. The dish goes first and the stage follows. MoveStageXYZ reduces flags to 1 or 0, so a
// value of 2 arrives as 1.
void TevokDlg::MoveToDishPosition(int well, int x, int y, int z, int flags)
{
    if (well > 0)
        SendDish(well, 0, 0, 0);
    MoveStageXYZ(x, y, z, flags);
}

void TevokDlg::SendDish(int well, int a, int b, int c) { m_microscope.SendDish(well, a, b, c); }

int TevokDlg::GetCurrentWell() { return m_microscope.IsDishTypeFourReam() ? m_microscope.m_state.well.load() : 0; }

// Setting busy only stores the flag. Clearing it reads both devices again and then refreshes the
// panels from that fresh state, so the two reads must stay ahead of the updates.
void TevokDlg::SetDeviceBusy(BOOL busy)
{
    m_bDeviceBusy = busy ? 1 : 0;
    if (busy)
        return;
    m_microscope.GetMicroscopeData(FALSE);
    m_camera.GetCameraData(FALSE);
    if (m_pGuideDlg && m_pGuideDlg->IsWindowVisible()) {
        m_pGuideDlg->SetFieldOfView(GetCameraModel(), m_microscope.m_state.objective);
        m_pGuideDlg->SetStagePosition(m_microscope.m_state.x, m_microscope.m_state.y);
    }
    if (m_pConditionDlg && m_pConditionDlg->IsWindowVisible())
        m_pConditionDlg->UpdateControls();
    if (m_pLiveDlg && m_pLiveDlg->IsWindowVisible())
        m_pLiveDlg->UpdateToolButtons();
    if (m_pSettingDlg && m_pSettingDlg->IsWindowVisible())
        m_pSettingDlg->UpdateRegisterState();
    RefreshWideFieldView();
    UpdateWideFieldPanel(true);
    ShowPanelOf(PanelSlot::Temperature);
}

// The guide takes the inverse value, since it is told whether it is locked and the others whether
// they may edit.
void TevokDlg::EnableSettingEditing(BOOL enable)
{
    if (m_pSettingDlg)
        m_pSettingDlg->EnableEditing(enable);
    if (WideFieldPanelDlg* panel = GetWideFieldPanel())
        panel->EnableEditing(enable);
    if (m_pGuideDlg)
        m_pGuideDlg->SetLocked(!enable);
    UpdateModeButtons(enable);
}

// Rewrites the selected flags of the document that m_nMode chooses, holding its lists throughout.
// The channel view keeps one point; other views keep up to four.
void TevokDlg::LimitDisplayedPoints()
{
    CExperimentDoc& doc = m_nMode == kModeAcquired ? m_docAcquired : m_docRun;
    auto lists = doc.Lists();
    CPointInfoArray& points = lists->points;
    const int count = points.GetSize();
    if (GetViewerViewMode() == kViewChannels) {
        // The first selected point stays and later ones are cleared. If none was selected, point 0
        // is taken, so a list that is not empty always ends with exactly one.
        bool found = false;
        for (int i = 0; i < count; ++i) {
            if (points[i].selected && !found)
                found = true;
            else
                points[i].selected = 0;
        }
        if (!found && count > 0)
            points[0].selected = 1;
        return;
    }
    // The first four selected points survive, then free places are filled from the start of the
    // list. With eight points and only index 6 selected the result is 0, 1, 2 and 6; with fewer
    // than four points all become selected.
    int flagged = 0;
    for (int i = 0; i < count; ++i) {
        if (points[i].selected) {
            if (flagged < 4)
                ++flagged;
            else
                points[i].selected = 0;
        }
    }
    for (int i = 0; i < count && flagged < 4; ++i) {
        if (!points[i].selected) {
            points[i].selected = 1;
            ++flagged;
        }
    }
}

// Sends the current well again with a last argument of 1, but only for a four-well dish type, with
// AF_MODE on and m_bFocusedAfterDish still 0.
void TevokDlg::OnWellTimer()
{
    if (!m_microscope.IsDishTypeFourReam() || m_microscope.m_bFocusedAfterDish != 0 || !g_settings->AF_MODE)
        return;
    ShowStatusMessage(10, 0);
    SendDish(GetCurrentWell(), 0, 0, 1);
    HideStatusMessage();
}
