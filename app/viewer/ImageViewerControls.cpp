// The viewer's view, zoom, objective, channel, ratio-direction, spread and Z-stack controls.
#include "ImageViewerDlg.h"

#include "AcquisitionServices.h"
#include "ViewerDialogs.h"
#include "ViewerZoom.h"

#include "model/ExperimentDoc.h"
#include "res/ViewerResourceIds.h"

namespace {

constexpr int kScaleSmall = IDC_RATIO_SCALE_SMALL;
constexpr int kScaleLarge = IDC_RATIO_SCALE_LARGE;

// What the ratio setting dialog reads of the viewer.
class RatioViewer : public RatioSettingViewer {
public:
    explicit RatioViewer(CImageViewerDlg& viewer) : m_viewer(viewer) { }
    const CExperimentDoc* GetRatioDocument() override { return m_viewer.m_pDocument; }
    int GetRatioDirection() override
    {
        // View mode 1 is the Channels view and 0 the Points view, and the two keep separate
        // directions. The dialog is handed the one that belongs to the view now shown.
        return m_viewer.m_viewMode == 1 ? m_viewer.m_ratioDirectionChannels : m_viewer.m_ratioDirectionPoints;
    }
    BOOL GetImageGeometry(CSize& frameSize, int& width, int& height, const std::uint16_t*& fl1,
                          const std::uint16_t*& fl2) override
    {
        return m_viewer.GetImageGeometry(frameSize, width, height, fl1, fl2);
    }

private:
    CImageViewerDlg& m_viewer;
};

} // namespace

// Redraws the current round after a change of switches or zoom. The flag and the loaded start are
// set before UpdateDisplay, because that call composes the round at once and would otherwise work
// from the old state.
void CImageViewerDlg::RefreshSame(int pane)
{
    m_dirty = true;
    // Steps back by one but not below zero: 5 becomes 4, 0 stays 0.
    if (m_loadedStart > 0)
        --m_loadedStart;
    UpdateDisplay(pane);
}

// Needed when the objective or the Z plane changes, since what was loaded belongs to the previous
// choice. Callers follow it with UpdateDisplay.
void CImageViewerDlg::ClearLoadedRange()
{
    m_loadedStart = 0;
    m_lastRoundShown = 0;
}

void CImageViewerDlg::FocusZoomCombo()
{
    // The window check comes first because GetDlgItem needs a live window handle; without one, or
    // without the combo, the focus stays where it is.
    if (CWnd* combo = m_hWnd ? GetDlgItem(IDC_ZOOM_COMBO) : nullptr)
        combo->SetFocus();
}

// Routes a control notification to its handler and returns true when it was handled, so that the
// caller can pass the rest on. The two combos are tested first, because their codes differ from
// BN_CLICKED and the filter below them would drop their selection changes.
bool CImageViewerDlg::OnViewControl(int id, int code)
{
    if (id == IDC_ZOOM_COMBO) {
        switch (code) {
        case CBN_DROPDOWN: OnZoomDropDown(); return true;
        case CBN_SELCHANGE: OnZoomSelChange(); return true;
        case CBN_CLOSEUP: OnZoomCloseUp(); return true;
        case CBN_SELENDCANCEL: OnZoomSelCancel(); return true;
        default: return false;
        }
    }
    if (id == IDC_Z_COMBO) {
        if (code != CBN_SELCHANGE)
            return false;
        OnZComboChange();
        return true;
    }
    if (code != BN_CLICKED)
        return false;
    switch (id) {
    case IDC_VIEW_CHANNELS: OnViewChannels(); return true;
    case IDC_VIEW_POINTS: OnViewPoints(); return true;
    case IDC_ZOOM_MINUS: OnZoomStep(-1); return true;
    case IDC_ZOOM_PLUS: OnZoomStep(1); return true;
    case IDC_OBJECTIVE1:
    case IDC_OBJECTIVE2:
    // Turns the button into an objective number from 1 to 3, which needs the three objective ids
    // to be consecutive.
    case IDC_OBJECTIVE3: OnObjective(id - IDC_OBJECTIVE1 + 1); return true;
    case IDC_PH_C:
    case IDC_FL1_C:
    case IDC_FL2_C:
    case IDC_RATIO_C:
    case IDC_PH_P:
    case IDC_FL1_P:
    case IDC_FL2_P:
    case IDC_RATIO_P:
    case IDC_PH_L:
    case IDC_FL1_L:
    case IDC_FL2_L:
    case IDC_RATIO_L: OnChannelSwitch(id); return true;
    case IDC_RATIO_DIR_C:
    case IDC_RATIO_DIR_P: OnRatioDirection(id); return true;
    case IDC_REDUCE: OnReduce(); return true;
    case IDC_POINT_BUTTON_LARGE:
        // The point is announced as a slot number counted from 1, so enlarged pane 2 sends 3. The
        // button is then checked again, because it stands for the point on show and a click must
        // not release it.
        if (m_pMain)
            m_pMain->SendMainMessage(WM_SELECT_POINT, 0, m_enlargedPane + 1);
        CheckItem(IDC_POINT_BUTTON_LARGE, true);
        FocusZoomCombo();
        return true;
    case IDC_Z_FOCUS_MARK: OnZFocusMark(); return true;
    default: break;
    }
    // The four spread buttons and the four point buttons are found by range, so each group needs
    // consecutive ids. The offset from the first id is the pane, 0 to 3.
    if (id >= IDC_SPREAD0 && id < IDC_SPREAD0 + 4) {
        OnSpread(id - IDC_SPREAD0);
        return true;
    }
    if (id >= IDC_POINT_BUTTON0 && id < IDC_POINT_BUTTON0 + 4) {
        OnPointButton(id - IDC_POINT_BUTTON0);
        return true;
    }
    return false;
}

void CImageViewerDlg::OnViewChannels()
{
    const int previous = m_viewMode;
    SwitchToChannelsView();
    // The layout pass for the Channels view hides the small ratio scale, so it is brought back
    // here when the combined pane still has its ratio switched on. This has to follow the switch,
    // or the layout would hide it again.
    if (previous == 0 && m_viewMode == 1 && m_channelsSwitches.ratio) {
        ShowItem(kScaleSmall, true);
        ShowItem(kScaleLarge, false);
    }
}

void CImageViewerDlg::OnViewPoints()
{
    // With no rounds the view can't change, so both buttons are put back to match the mode that is
    // still active.
    if (m_roundCount == 0) {
        CheckItem(IDC_VIEW_CHANNELS, m_viewMode == 1);
        CheckItem(IDC_VIEW_POINTS, m_viewMode == 0);
        return;
    }
    const int previous = m_viewMode;
    SwitchToPointsView();
    if (previous == 1) {
        ClearRoiSelection();
        if (m_pMain)
            m_pMain->SendMainMessage(WM_POINTS_CHANGED, 0, 0);
        ResetToolButtons();
        // UpdateDisplay switches on a channel that is remembered here and has an image in some
        // slot. The set must therefore be in place before RefreshSame runs, or the Points view
        // would open with the switches of its last use.
        m_pointsRemembered = ChannelSwitches{true, true, true, false};
        RefreshSame(-1);
        if (m_pointsSwitches.ratio) {
            ShowItem(kScaleSmall, true);
            ShowItem(kScaleLarge, false);
        }
    }
    FocusZoomCombo();
}

// ---- Zoom ----

void CImageViewerDlg::OnZoomStep(int delta)
{
    FocusZoomCombo();
    if (m_roundCount <= 0)
        return;
    // The step limit and the percentages depend on the resolution, so it is taken afresh from the
    // first slot before either is read.
    m_shownResolution = m_shownResolution4[0][0];
    const bool enlarged = m_enlargedPane >= 0;
    // Index -1 means fit to the pane and 0 upwards are entries of the zoom list. Stepping down
    // from 0 gives -1 and stops there; stepping up from -1 gives 0, and the last entry is the
    // upper stop.
    if (delta < 0) {
        if (m_zoomIndex < 0)
            return;
        --m_zoomIndex;
    } else if (m_zoomIndex < 0) {
        m_zoomIndex = 0;
    } else if (m_zoomIndex >= viewer_zoom::ListLength(m_shownResolution, enlarged) - 1) {
        return;
    } else {
        ++m_zoomIndex;
    }
    ApplyZoomIndex();
    // The full list has the fit entry first, so zoom index 2 is combo entry 3. While the short
    // list is in the combo this sum doesn't hold, and the selection is left alone.
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_ZOOM_COMBO)); combo && !m_zoomShortList)
        combo->SetCurSel(m_zoomIndex + 1);
    RefreshSame(-1);
}

// Swaps the full list for the short one while the combo is open. The flag set at the end tells the
// select, close and cancel handlers how to read an entry number; the select and cancel handlers
// clear it and refill the combo.
void CImageViewerDlg::OnZoomDropDown()
{
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_ZOOM_COMBO));
    if (!combo || m_roundCount <= 0)
        return;
    m_shownResolution = m_shownResolution4[0][0];
    const bool enlarged = m_enlargedPane >= 0;
    const std::vector<std::string> texts = viewer_zoom::ComboTexts(m_shownResolution, enlarged);
    combo->ResetContent();
    combo->AddString(texts.front().c_str());
    for (std::size_t k = 1; k <= viewer_zoom::ShortList(m_shownResolution, enlarged).size(); ++k) {
        // Gives the position in the full list of short entry k. The texts carry the fit entry in
        // front, hence the + 1: a returned index of 4 takes texts[5].
        const int index = viewer_zoom::ShortListIndex(m_shownResolution, enlarged, static_cast<int>(k));
        combo->AddString(texts[static_cast<std::size_t>(index + 1)].c_str());
    }
    combo->SetCurSel(0);
    m_zoomShortList = true;
}

void CImageViewerDlg::OnZoomSelChange()
{
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_ZOOM_COMBO));
    if (!combo || m_roundCount <= 0)
        return;
    // The entry is read before FillZoomCombo, which empties the combo and would lose it. A
    // negative value means that nothing is selected.
    const int entry = combo->GetCurSel();
    if (entry < 0)
        return;
    const bool enlarged = m_enlargedPane >= 0;
    if (m_zoomShortList) {
        // A short-list entry has to be translated, whereas a full-list entry is simply one more
        // than the zoom index: entry 0 gives -1, which is fit, and entry 3 gives 2.
        m_zoomIndex = viewer_zoom::ShortListIndex(m_shownResolution, enlarged, entry);
        m_zoomShortList = false;
        // The combo goes back to the full list, so that its entries keep meaning zoom index + 1.
        FillZoomCombo();
    } else {
        m_zoomIndex = entry - 1;
    }
    ApplyZoomIndex();
    UpdateDisplay(-1);
}

void CImageViewerDlg::OnZoomCloseUp()
{
    // If the short list is still in place, neither a selection nor a cancel has been dealt with
    // yet. Its entries don't follow index + 1, so restoring the combo is left to those handlers.
    if (m_zoomShortList)
        return;
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_ZOOM_COMBO)))
        combo->SetCurSel(m_zoomIndex + 1);
}

void CImageViewerDlg::OnZoomSelCancel()
{
    if (!m_zoomShortList)
        return;
    m_zoomShortList = false;
    FillZoomCombo();
    UpdateDisplay(-1);
}

// ---- Objectives ----

void CImageViewerDlg::OnObjective(int objective)
{
    // Three outcomes: the active objective is just checked again, an objective with images among
    // the displayed points is switched to, and one without images has its button released while
    // the old objective stays.
    if (objective == m_objective) {
        CheckObjectiveButton(objective);
    } else if (m_roundCount > 0 && DisplayedHasObjective(objective)) {
        ClearRoiSelection();
        m_objective = objective;
        CheckObjectiveButton(objective);
        // Done after m_objective has changed and before UpdateDisplay, so that the redraw starts
        // from nothing loaded for the new objective. SyncToolButtons follows the redraw because
        // ResetToolButtons has cleared the checks.
        ClearLoadedRange();
        if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_TIME_SLIDER)))
            slider->SetPos(m_currentRound);
        ResetToolButtons();
        UpdateDisplay(-1);
        SyncToolButtons();
    } else {
        CheckItem(IDC_OBJECTIVE1 + objective - 1, false);
    }
    FocusZoomCombo();
}

// ---- Channel switches ----

void CImageViewerDlg::OnChannelSwitch(int id)
{
    CWaitCursor wait;
    auto checkPair = [&](int a, int b, bool on) {
        CheckItem(a, on);
        CheckItem(b, on);
    };
    switch (id) {
    case IDC_PH_C: {
        // With no Ph image the click has already changed the button, so both twins are released
        // and nothing is redrawn.
        if (!IsPaneImageValid(0)) {
            checkPair(IDC_PH_C, IDC_PH_L, false);
            return;
        }
        const bool on = !m_channelsSwitches.ph;
        m_channelsSwitches.ph = m_enlargedSwitches.ph = on;
        checkPair(IDC_PH_C, IDC_PH_L, on);
        // A Ph layer hides the fluorescence tools of the combined pane.
        for (int tool : {IDC_TOOL_SATURATION + 3, IDC_TOOL_SCREENING + 3, IDC_TOOL_PSEUDO + 3})
            ShowItem(tool, !on);
        // The combined picture is in pane 3, so redrawing that pane is enough; the single-channel
        // panes don't depend on these switches.
        RefreshSame(3);
        return;
    }
    case IDC_FL1_C:
    case IDC_FL2_C: {
        const bool fl1 = id == IDC_FL1_C;
        const int twin = fl1 ? IDC_FL1_L : IDC_FL2_L;
        bool& channels = fl1 ? m_channelsSwitches.fl1 : m_channelsSwitches.fl2;
        bool& enlarged = fl1 ? m_enlargedSwitches.fl1 : m_enlargedSwitches.fl2;
        bool& extra = fl1 ? m_channelsExtraFl1 : m_channelsExtraFl2;
        bool& remembered = fl1 ? m_enlargedRememberedFl1 : m_enlargedRememberedFl2;
        const bool valid = IsPaneImageValid(fl1 ? 1 : 2);
        const bool on = valid && !channels;
        // All four flags get the same value. If the extra flag kept its old true, UpdateDisplay
        // would switch the channel straight back on; the remembered flag does the same for the
        // enlarged pane. A missing image forces all four to false.
        channels = enlarged = extra = remembered = on;
        checkPair(id, twin, on);
        if (valid)
            RefreshSame(3);
        return;
    }
    case IDC_RATIO_C: {
        const bool on = !m_channelsSwitches.ratio && m_roundCount > 0;
        m_channelsSwitches.ratio = m_enlargedSwitches.ratio = on;
        checkPair(IDC_RATIO_C, IDC_RATIO_L, on);
        ShowItem(kScaleLarge, false);
        ShowItem(kScaleSmall, on && m_enlargedPane < 0);
        RefreshSame(3);
        return;
    }
    case IDC_PH_P:
    case IDC_FL1_P:
    case IDC_FL2_P: {
        // Returns a reference to the member that fits the clicked button, so the same choice can
        // be applied to three switch sets in one assignment.
        auto pick = [&](ChannelSwitches& s) -> bool& {
            return id == IDC_PH_P ? s.ph : id == IDC_FL1_P ? s.fl1 : s.fl2;
        };
        const bool on = !pick(m_pointsSwitches);
        // The remembered set must follow the click too, since UpdateDisplay turns a channel on
        // again whenever it is remembered and has an image.
        pick(m_pointsSwitches) = pick(m_enlargedSwitches) = pick(m_pointsRemembered) = on;
        checkPair(id, id == IDC_PH_P ? IDC_PH_L : id == IDC_FL1_P ? IDC_FL1_L : IDC_FL2_L, on);
        RefreshSame(-1);
        return;
    }
    case IDC_RATIO_P: {
        const bool on = !m_pointsSwitches.ratio;
        m_pointsSwitches.ratio = m_pointsRemembered.ratio = on;
        CheckItem(IDC_RATIO_P, on);
        ShowItem(kScaleSmall, on && m_enlargedPane < 0);
        ShowItem(kScaleLarge, false);
        RefreshSame(-1);
        // Set after the refresh, because UpdateDisplay decides the visibility of this same scale
        // and would overwrite an earlier choice. It needs an enlarged pane whose slot has a ratio.
        if (on)
            ShowItem(kScaleLarge, m_enlargedPane >= 0 && m_hasRatio[static_cast<std::size_t>(m_enlargedPane & 3)]);
        return;
    }
    case IDC_PH_L: {
        const bool on = !m_enlargedSwitches.ph;
        m_enlargedSwitches.ph = m_channelsSwitches.ph = on;
        checkPair(IDC_PH_L, IDC_PH_C, on);
        RefreshSame(-1);
        return;
    }
    case IDC_FL1_L:
    case IDC_FL2_L: {
        const bool fl1 = id == IDC_FL1_L;
        bool& enlarged = fl1 ? m_enlargedSwitches.fl1 : m_enlargedSwitches.fl2;
        const bool on = !enlarged;
        // The enlarged pane and the combined small pane share one state, so the switch, its twin,
        // the remembered flag and the extra flag are set as a group, as for the small-pane buttons
        // above.
        enlarged = on;
        (fl1 ? m_channelsSwitches.fl1 : m_channelsSwitches.fl2) = on;
        (fl1 ? m_enlargedRememberedFl1 : m_enlargedRememberedFl2) = on;
        (fl1 ? m_channelsExtraFl1 : m_channelsExtraFl2) = on;
        checkPair(id, fl1 ? IDC_FL1_C : IDC_FL2_C, on);
        RefreshSame(-1);
        return;
    }
    case IDC_RATIO_L: {
        const bool on = !m_enlargedSwitches.ratio;
        m_enlargedSwitches.ratio = m_channelsSwitches.ratio = on;
        checkPair(IDC_RATIO_L, IDC_RATIO_C, on);
        // In the Channels view only pane 3 combines channels, so the large scale belongs to that
        // pane alone.
        ShowItem(kScaleLarge, on && m_enlargedPane == 3);
        RefreshSame(-1);
        return;
    }
    default: return;
    }
}

// ---- Ratio direction ----

void CImageViewerDlg::OnRatioDirection(int id)
{
    // The button opens a dialog and doesn't hold a state, so the check left by the click is
    // removed first, even on the early returns below.
    CheckItem(id, false);
    if (m_playback && m_playback->IsPlaying())
        return;
    if (!m_pDialogs)
        return;
    RatioViewer reader(*this);
    int direction = 0;
    // A false result leaves directions, captions and scales as they were.
    if (!m_pDialogs->RunRatioSetting(this, reader, direction))
        return;
    // Everything but 1 counts as 0, so the stored direction is 0 or 1.
    direction = direction == 1 ? 1 : 0;
    // The second ratio button also serves the enlarged combined pane of the Channels view, so the
    // id alone doesn't tell which view is meant. The view mode settles it, and the Channels view
    // sets the enlarged direction as well.
    if (id == IDC_RATIO_DIR_C || m_viewMode == 1) {
        m_ratioDirectionChannels = direction;
        m_ratioDirectionEnlarged = direction;
    } else {
        m_ratioDirectionPoints = direction;
    }
    UpdateChannelButtons();
    for (const auto& scale : m_ratioScales)
        if (scale && scale->m_hWnd)
            scale->UpdateLabels(TRUE);
    ApplyRatioDirection();
    // The picture is redrawn only if a ratio is switched on; otherwise the new direction shows in
    // the captions and scale labels alone.
    if (id == IDC_RATIO_DIR_C) {
        if (m_channelsSwitches.ratio)
            RefreshSame(3);
    } else if (m_pointsSwitches.ratio || m_enlargedSwitches.ratio) {
        RefreshSame(-1);
    }
}

// ---- Spread, reduce and point buttons ----

void CImageViewerDlg::OnSpread(int pane)
{
    // Ignored when a pane is already enlarged or when the chosen one has no image.
    if (m_enlargedPane >= 0 || !IsPaneImageValid(pane))
        return;
    // Panes 0 to 2 become channels 1 to 3 and pane 3 becomes 4, the combined picture.
    // RefreshLayout chooses the name or ratio button from this number.
    m_enlargedChannel = pane + 1;
    FocusZoomCombo();
    // Tool column 4 belongs to the large pane. The scale button's check is carried over to it
    // here, and OnReduce carries it back.
    CheckItem(IDC_TOOL_SCALE + 4, IsChecked(IDC_TOOL_SCALE + pane));
    // Must be set before RefreshLayout(true), which takes the present state as the new layout and
    // the opposite as the old one when it converts the zoom.
    m_enlargedPane = pane;
    RefreshLayout(true);
    if (m_viewMode == 0) {
        for (int k = 0; k < 4; ++k)
            CheckItem(IDC_POINT_BUTTON0 + k, k == pane && pane == m_selectedPane);
        if (m_pMain)
            m_pMain->SendMainMessage(WM_SELECT_POINT, 0, pane + 1);
    }
    UpdateDisplay(pane);
}

void CImageViewerDlg::OnReduce()
{
    if (m_enlargedPane < 0)
        return;
    m_enlargedChannel = 5;
    // The enlarged pane number is the target of this copy, so the copy has to come before the
    // number is reset to -1.
    CheckItem(IDC_TOOL_SCALE + m_enlargedPane, IsChecked(IDC_TOOL_SCALE + 4));
    for (int k = 0; k < 4; ++k)
        CheckItem(IDC_POINT_BUTTON0 + k, k == m_selectedPane);
    m_enlargedPane = -1;
    FocusZoomCombo();
    RefreshLayout(true);
    UpdateDisplay(-1);
}

void CImageViewerDlg::OnPointButton(int pane)
{
    if (m_pMain)
        m_pMain->SendMainMessage(WM_SELECT_POINT, 0, pane + 1);
    // Makes the four buttons behave as one group: the clicked pane is checked and the other three
    // are released.
    for (int k = 0; k < 4; ++k)
        CheckItem(IDC_POINT_BUTTON0 + k, k == pane);
    UpdateCalculateButton();
    FocusZoomCombo();
}

// ---- Z-stack ----

void CImageViewerDlg::OnZComboChange()
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_Z_COMBO));
    if (!list || list->GetCurSel() < 0)
        return;
    // The plane comes from the entry's item data and not from its position, because the list runs
    // from the highest plane down.
    m_zIndex = static_cast<int>(list->GetItemData(list->GetCurSel()));
    SyncZSlider();
    UpdateZFocusButton();
    ClearLoadedRange();
    UpdateDisplay(-1);
}

void CImageViewerDlg::OnZSlider()
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_Z_COMBO));
    auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_Z_SLIDER));
    if (!list || !slider)
        return;
    const int position = slider->GetPos();
    // Entry 0 is not on the slider, and the other entries run from the highest plane down to 0.
    // With 6 entries, position 0 gives plane 4 and entry 1, and position 4 gives plane 0 and entry
    // 5.
    const int z = list->GetCount() - position - 2;
    if (z == m_zIndex)
        return;
    m_zIndex = z;
    // Setting the selection from code sends no CBN_SELCHANGE, so the remaining steps of
    // OnZComboChange are repeated here.
    list->SetCurSel(position + 1);
    slider->SetPos(position);
    UpdateZFocusButton();
    ClearLoadedRange();
    UpdateDisplay(-1);
}

// Stores the shown plane as the focus plane of the current round and of the following rounds that
// shared its old value, separately for each channel of the objective. Returns how many images were
// changed, 0 if no point or plane applies. The caller must make sure that the current round isn't
// negative.
int CImageViewerDlg::MarkZFocus()
{
    const int point = FirstDisplayedPoint();
    if (!m_pDocument || point < 0 || m_zIndex < 0)
        return 0;
    int changed = 0;
    auto lists = m_pDocument->Lists();
    if (point >= lists->points.GetSize() || m_currentRound >= lists->rounds.GetSize())
        return 0;
    const CPointInfo& info = lists->points[point];
    for (int c = 0; c < info.conditions.GetSize(); ++c) {
        const CObCondition& condition = info.conditions[c];
        if (condition.objective != m_objective)
            continue;
        int before = -1;
        // With old focus values 2, 2, 2, 4 from the current round on and plane 5 shown, three
        // rounds become 5 and the run stops at the 4. A break ends this channel's run only; the
        // next condition starts again at the current round.
        for (int r = m_currentRound; r < lists->rounds.GetSize(); ++r) {
            CRoundInfo& round = lists->rounds[r];
            // A round without the point's entry or image, or whose stack is shorter, ends the run.
            if (point >= round.points.GetSize())
                break;
            CRoundImage* image = round.points[point].FindImage(m_objective, condition.filter);
            if (!image || m_zIndex >= image->condition.zStack.GetSize())
                break;
            // The old value is saved before it is overwritten, as the later rounds are compared
            // with it.
            if (r == m_currentRound)
                before = image->condition.zstack_focus;
            else if (image->condition.zstack_focus != before)
                break;
            image->condition.zstack_focus = m_zIndex;
            ++changed;
        }
    }
    return changed;
}

void CImageViewerDlg::OnZFocusMark()
{
    if (m_objective < 1 || m_objective > 3 || m_currentRound < 0 || m_currentRound >= m_roundCount ||
        FirstDisplayedPoint() < 0)
        return;
    TogglePlayback(TRUE);
    MarkZFocus();
    if (auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_Z_COMBO))) {
        // Selecting from code sends no notification, so the change handler is called by hand to
        // bring the plane, slider and picture in line with entry 0.
        list->SetCurSel(0);
        OnZComboChange();
    }
}
