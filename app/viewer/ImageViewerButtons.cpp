// The viewer's channel and tool button states: display records of the panes, tool check states,
// captions and colour pictures of the channel buttons, point-slot colours, the ratio direction and
// the Z-step list.
#include "ImageViewerButtons.h"

#include "ImageViewerDlg.h"
#include "NameTables.h"
#include "res/ViewerResourceIds.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"

#include <cstdio>

namespace viewer_buttons {

BitmapFamily ChannelFamily(int colourIndex)
{
    switch (colourIndex) {
    case 1: return {489, 490, 491};
    case 2: return {492, 493, 494};
    case 3: return {495, 496, 497};
    default: return {498, 499, 500};
    }
}

// Only direction 0 puts FL1 first; any other value, -1 included, puts FL2 first. With names "A"
// and "B", direction 0 gives "A/B" and direction 1 gives "B/A".
std::string RatioCaption(const std::string& fl1Name, const std::string& fl2Name, int direction)
{
    return direction == 0 ? fl1Name + "/" + fl2Name : fl2Name + "/" + fl1Name;
}

// The tests run from three switches down to one, and the first match wins. Moving a single-switch
// test up would hide the mixes: Ph with FL1 must return 4, not the 1 of Ph alone.
int MixChannelCode(const ChannelSwitches& s)
{
    if (s.ph && s.fl1 && s.fl2)
        return 7;
    if (s.ph && s.fl1)
        return 4;
    if (s.ph && s.fl2)
        return 5;
    if (s.fl1 && s.fl2)
        return 6;
    if (s.ph)
        return 1;
    if (s.fl1)
        return 2;
    if (s.fl2)
        return 3;
    return -1;
}

// The ids lie two apart because the id after each one is used too: the viewer's SwapSlotColour
// loads the result plus 1 as the checked picture. Codes outside 1..3 share 592.
UINT PointButtonBitmap(int colourCode)
{
    switch (colourCode) {
    case 1: return 588;
    case 2: return 590;
    case 3: return 594;
    default: return 592;
    }
}

// The caller must have stored the new colour in `colours` already. If slot 0 of {0,1,2,3} was
// changed to 2, the array arrives as {2,1,2,3} with oldColour 0; slot 2 then takes 0, the array
// becomes {2,1,0,3} and 2 is returned.
int SwapSlotColour(std::array<int, 4>& colours, int slot, int oldColour)
{
    if (slot < 0 || slot > 3)
        return -1;
    // Stopping at the first match is enough while the four colours differ: one change can create
    // only one duplicate, and handing over the old colour makes them distinct again.
    for (int other = 0; other < 4; ++other) {
        if (other != slot && colours[static_cast<std::size_t>(other)] == colours[static_cast<std::size_t>(slot)]) {
            colours[static_cast<std::size_t>(other)] = oldColour;
            return other;
        }
    }
    return -1;
}

// The result can lie outside 1..3: zoomed with pane 3 enlarged it is 4, for which
// UpdateChannelButtons falls back to colour index 0.
int NameButtonChannel(int zoomIndex, int enlargedChannel, int enlargedPane)
{
    if (zoomIndex == -1)
        return enlargedChannel >= 1 && enlargedChannel <= 3 ? enlargedChannel : 1;
    return enlargedPane < 0 ? 1 : enlargedPane + 1;
}

int SaturationThresholdFor(int resolution) { return resolution == 0 || resolution == 2 ? 247 : 255; }

std::vector<ZListEntry> ZStepEntries(const std::vector<int>& zPulses, int focus)
{
    const int n = static_cast<int>(zPulses.size());
    const bool focusKnown = focus >= 0 && focus < n;
    std::vector<ZListEntry> entries;
    // The list runs backwards while `step` keeps the original index, so callers must use `step`
    // and not the position in the list. Three steps with focus 1 give the steps 2, 1, 0, and the
    // middle entry has no offset.
    for (int i = n - 1; i >= 0; --i) {
        const int z = zPulses[static_cast<std::size_t>(i)];
        char text[96];
        int length = std::snprintf(text, sizeof text, "%.2lf", PulsesToMicronsZ(z));
        if (focusKnown && i != focus) {
            // The offset is taken in pulses and converted afterwards. A positive one needs its
            // plus sign from the format, while a negative one brings its own minus.
            const int offset = z - zPulses[static_cast<std::size_t>(focus)];
            // The offset overwrites the terminator of the first text, so the room left shrinks by
            // that length: after "12.50" it is 96 - 5 = 91 bytes.
            std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                          offset > 0 ? "(+%.2lf)" : "(%.2lf)", PulsesToMicronsZ(offset));
        }
        entries.push_back({text, i});
    }
    return entries;
}

} // namespace viewer_buttons

using namespace viewer_buttons;

namespace {

// The picture button behind a control id, when the panel made one of it.
CBitmapCheckButton* CheckButtonOf(const CWnd& dlg, int id)
{
    // GetDlgItem may hand out a temporary wrapper for a control, which would fail the cast. The
    // permanent map yields the object that was attached to the window, and the cast then gives
    // null for a plain button.
    CWnd* control = dlg.GetDlgItem(id);
    return control ? dynamic_cast<CBitmapCheckButton*>(CWnd::FromHandlePermanent(control->m_hWnd)) : nullptr;
}

// Caption and tooltip `text`, and the pictures when the button is a picture button.
void SetChannelButton(const CWnd& dlg, int id, const std::string& text, const BitmapFamily& family)
{
    // A control the panel does not have is passed over, so UpdateChannelButtons can go through its
    // full id table without asking first.
    CWnd* control = dlg.GetDlgItem(id);
    if (!control)
        return;
    control->SetWindowText(text.c_str());
    if (CBitmapCheckButton* button = CheckButtonOf(dlg, id)) {
        button->LoadBitmaps(family.normal, family.checked, family.pushed);
        button->SetToolTipText(text.c_str());
        button->Invalidate();
    }
}

void Check(CWnd& dlg, int id, bool check)
{
    if (dlg.GetDlgItem(id))
        dlg.CheckDlgButton(id, check ? BST_CHECKED : BST_UNCHECKED);
}

} // namespace

// `channel` is overwritten even when no record is found, with whatever the target then holds, so
// callers must test the returned pointer first. The record is not copied: it is the one
// FindPaneTool points to.
TransformParam* CImageViewerDlg::GetPaneTransform(int pane, int& channel)
{
    PaneToolTarget target;
    const bool found = FindPaneTool(pane, false, target);
    channel = target.channel;
    return found ? target.record : nullptr;
}

void CImageViewerDlg::SyncToolButtons()
{
    if (!m_pDocument || !m_hWnd)
        return;
    {
        // The inner block ends the hold on the lists right after the test for rounds, before any
        // record is looked up or any button is touched.
        auto lists = m_pDocument->Lists();
        if (lists->rounds.IsEmpty())
            return;
    }
    for (int k = 0; k < 4; ++k) {
        int channel = 0;
        const TransformParam* record = GetPaneTransform(k, channel);
        if (!record)
            continue;
        // Normally pane k drives column k. While a pane is enlarged, only that pane is handled and
        // its states go to column 4; with pane 2 enlarged, panes 0, 1 and 3 are skipped.
        int column = k;
        if (m_enlargedPane >= 0) {
            if (m_enlargedPane != k)
                continue;
            column = 4;
        }
        const bool tone = record->Histogram == 1;
        const bool screening = record->Screening == 1;
        // Adding the column to the first id of a tool relies on the ids of the five columns being
        // consecutive, 0..3 for the small panes and 4 for the large one.
        Check(*this, IDC_TOOL_MANUAL + column, tone);
        Check(*this, IDC_TOOL_SATURATION + column, record->Saturation == 1);
        Check(*this, IDC_TOOL_SCREENING + column, screening);
        Check(*this, IDC_TOOL_PSEUDO + column, record->Pseudo == 1);

        if (m_viewMode == 1) {
            // The combined pane mirrors its channels' manual and screening states, and they mirror it
            // while it shows one channel alone.
            const auto mirror = [&](bool on, bool& own, bool other, int id) {
                if (on)
                    Check(*this, id, true);
                else if (!other)
                    Check(*this, id, false);
                // The combined pane's button stands for "either channel on", so switching off
                // clears it only when the other channel's flag is off as well. Storing the own
                // flag last lets the next call see it: if both were on and both go off, pane 1
                // leaves the button checked and pane 2 clears it.
                own = on;
            };
            // A channel reaches the combined pane's buttons only while it is switched into that
            // pane; otherwise its flags keep their last value.
            if (k == 1 && m_channelsSwitches.fl1) {
                mirror(tone, m_fl1ToneMirror, m_fl2ToneMirror, IDC_TOOL_MANUAL + 3);
                mirror(screening, m_fl1ScreeningMirror, m_fl2ScreeningMirror, IDC_TOOL_SCREENING + 3);
            } else if (k == 2 && m_channelsSwitches.fl2) {
                mirror(tone, m_fl2ToneMirror, m_fl1ToneMirror, IDC_TOOL_MANUAL + 3);
                mirror(screening, m_fl2ScreeningMirror, m_fl1ScreeningMirror, IDC_TOOL_SCREENING + 3);
            } else if (k == 3 && (channel == 2 || channel == 3)) {
                // A fluorescence channel sits in the pane one below its code: channel 2 in pane 1,
                // channel 3 in pane 2.
                const int pane = channel - 1;
                Check(*this, IDC_TOOL_MANUAL + pane, tone);
                Check(*this, IDC_TOOL_SCREENING + pane, screening);
                (channel == 2 ? m_fl1ToneMirror : m_fl2ToneMirror) = tone;
                (channel == 2 ? m_fl1ScreeningMirror : m_fl2ScreeningMirror) = screening;
            }
        }
        // The column shows its saturation, screening and pseudo-colour tools by the states just set.
        RefreshToolColumn(k);
    }
}

void CImageViewerDlg::RefreshToolColumn(int pane)
{
    // A pane without an image keeps its column as it is. Index 4 is refused too, because the large
    // column is reached through the small pane that is enlarged.
    if (!m_hWnd || pane < 0 || pane > 3 || !GetPaneImage(pane))
        return;
    const bool channels = m_viewMode == 1;
    const ChannelSwitches& s = channels ? m_channelsSwitches : m_pointsSwitches;
    // The combined pane's column shows only while one of its switches is on.
    const bool showColumn = pane != 3 || s.AnyChannel() || s.ratio;
    // In the channel view the word is the one ComposeCurrentRound stored for the pane, so the
    // column follows what was composed. In the point view it is built from the switches, without
    // the ratio.
    const int word = channels ? m_channelWords[static_cast<std::size_t>(pane)]
                              : (s.ph ? kWordPh : 0) | (s.fl1 ? kWordFl1 : 0) | (s.fl2 ? kWordFl2 : 0);
    // In the channel view pane 0 holds channel 1, the phase image, so the fluorescence tools are
    // refused there. In the point view only pane 3 refuses them, and only while the ratio is on.
    const bool fluoAllowed = channels ? pane != 0 : !(pane == 3 && s.ratio);
    if (m_enlargedPane < 0) {
        if (showColumn)
            ApplyToolColumn(pane, word, fluoAllowed);
        else
            HideToolColumn(pane);
    } else if (m_enlargedPane == pane) {
        ApplyToolColumn(4, word, fluoAllowed);
    }
}

void CImageViewerDlg::UpdateChannelButtons()
{
    if (!m_hWnd || !m_pDocument)
        return;
    const CFilterSettings& filters = m_pDocument->filterSettings;
    const auto name = [&](int channel) { return filters.GetName(channel); };
    // The colour table starts at channel 1, hence the index minus one; the range test keeps
    // channel 4 from NameButtonChannel from reading past it.
    const auto family = [&](int channel) {
        return ChannelFamily(channel >= 1 && channel <= 3 ? filters.color[channel - 1] : 0);
    };
    // The name buttons are labels: with the checked picture in all three places they look the same
    // whatever their state.
    const auto checkedOnly = [](const BitmapFamily& f) { return BitmapFamily{f.checked, f.checked, f.checked}; };
    const BitmapFamily ratioFamily = ChannelFamily(filters.GetSlotChannel(4));
    const BitmapFamily direction{kRatioDirectionBitmap, kRatioDirectionBitmap, kRatioDirectionBitmap};

    // Only the first name button changes with zoom and enlargement; the other two stay on channels
    // 2 and 3.
    const int first = NameButtonChannel(m_zoomIndex, m_enlargedChannel, m_enlargedPane);
    SetChannelButton(*this, IDC_CHANNEL_NAME0, name(first), checkedOnly(family(first)));
    SetChannelButton(*this, IDC_CHANNEL_NAME1, name(2), checkedOnly(family(2)));
    SetChannelButton(*this, IDC_CHANNEL_NAME2, name(3), checkedOnly(family(3)));

    // The columns must stay in the order Ph, FL1, FL2, ratio, since the loop takes channel minus 1
    // as the column and 3 as the ratio.
    const int rows[3][4] = {{IDC_PH_C, IDC_FL1_C, IDC_FL2_C, IDC_RATIO_C},
                            {IDC_PH_P, IDC_FL1_P, IDC_FL2_P, IDC_RATIO_P},
                            {IDC_PH_L, IDC_FL1_L, IDC_FL2_L, IDC_RATIO_L}};
    for (const auto& row : rows) {
        for (int channel = 1; channel <= 3; ++channel)
            SetChannelButton(*this, row[channel - 1], name(channel), family(channel));
        SetChannelButton(*this, row[3], "Ratio", ratioFamily);
    }
    SetChannelButton(*this, IDC_RATIO_DIR_C, RatioCaption(name(2), name(3), m_ratioDirectionChannels), direction);
    // In the channel view the direction button of the P row serves the enlarged pane, so its
    // caption follows that pane's direction instead of the points' one.
    const int pointsRowDirection = m_viewMode == 1 ? m_ratioDirectionEnlarged : m_ratioDirectionPoints;
    SetChannelButton(*this, IDC_RATIO_DIR_P, RatioCaption(name(2), name(3), pointsRowDirection), direction);
    SyncChannelButtons();
}

void CImageViewerDlg::SyncChannelButtons()
{
    if (!m_hWnd)
        return;
    if (m_viewMode == 1) {
        if (m_enlargedPane < 0) {
            const ChannelSwitches& s = m_channelsSwitches;
            Check(*this, IDC_PH_C, s.ph);
            Check(*this, IDC_FL1_C, s.fl1);
            Check(*this, IDC_FL2_C, s.fl2);
            Check(*this, IDC_RATIO_C, s.ratio);
            // The ratio button of the L row follows the channel switches while no pane is
            // enlarged; once one is, it follows the enlarged pane's own switches.
            Check(*this, IDC_RATIO_L, s.ratio);
        } else {
            const ChannelSwitches& s = m_enlargedSwitches;
            Check(*this, IDC_PH_L, s.ph);
            Check(*this, IDC_FL1_L, s.fl1);
            Check(*this, IDC_FL2_L, s.fl2);
            Check(*this, IDC_RATIO_L, s.ratio);
        }
        return;
    }
    const ChannelSwitches& s = m_pointsSwitches;
    Check(*this, IDC_PH_P, s.ph);
    Check(*this, IDC_FL1_P, s.fl1);
    Check(*this, IDC_FL2_P, s.fl2);
    Check(*this, IDC_RATIO_P, s.ratio);
    // Switching the ratio off hides the scales here, but switching it on does not show them.
    // Scales without a window are skipped.
    if (!s.ratio)
        for (const auto& scale : m_ratioScales)
            if (scale && scale->m_hWnd)
                scale->ShowWindow(SW_HIDE);
}

int CImageViewerDlg::GetMixChannelCode() const
{
    // The enlarged pane's switches do not count here: the channel view reports m_channelsSwitches
    // even while a pane is enlarged.
    return MixChannelCode(m_viewMode == 1 ? m_channelsSwitches : m_pointsSwitches);
}

void CImageViewerDlg::SwapSlotColour(int slot, int oldColour)
{
    // The colours are swapped even without a window, so the state stays right when there is
    // nothing to repaint. Only the other slot's button gets a new picture; the button of `slot`
    // itself is left to the caller.
    const int other = viewer_buttons::SwapSlotColour(m_slotColour, slot, oldColour);
    if (other < 0 || !m_hWnd)
        return;
    const UINT bitmap = PointButtonBitmap(m_slotColour[static_cast<std::size_t>(other)]);
    if (CBitmapCheckButton* button = CheckButtonOf(*this, IDC_POINT_BUTTON0 + other)) {
        button->LoadBitmaps(bitmap, bitmap + 1, bitmap);
        button->Invalidate();
    }
}

void CImageViewerDlg::ApplyRatioDirection()
{
    if (!m_pDocument)
        return;
    // A running series would end by computing the ratios in its own direction.
    AbortCalculation();
    // AbortCalculation has joined a running worker by now, so the two computations cannot overlap.
    // The graph comes last because it needs the new ratios.
    m_pDocument->ComputeRatios(m_viewMode == 1 ? m_ratioDirectionChannels : m_ratioDirectionPoints);
    ShowTimeGraph();
}

void CImageViewerDlg::UpdateZStackControls()
{
    if (!m_hWnd)
        return;
    // Drawing stays off while the controls are hidden and shown again, to avoid flicker. Do not
    // return early below this line, or the window would stay without redraw.
    SetRedraw(FALSE);
    for (int id :
         {IDC_Z_LABEL, IDC_Z_COMBO, IDC_Z_SLIDER, IDC_Z_FOCUS_MARK, IDC_Z_FOCUS_GRAPH, IDC_Z_MULTI_CH, IDC_MULTI_CH_Z})
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(SW_HIDE);
    if (m_viewMode == 1) {
        // -1 stands for the focus entry, which is selected further down; SetCurSel sends no
        // selection message, so the member has to be set by hand.
        m_zIndex = -1;
        std::vector<int> zPulses;
        int focus = -1;
        const int point = m_displayedPoints[0];
        if (m_pDocument && m_objective >= 1 && m_objective <= 3 && point >= 1) {
            // The steps are copied out here and the hold on the lists ends with this block, before
            // the controls are filled.
            auto lists = m_pDocument->Lists();
            if (point <= lists->points.GetSize()) {
                const CPointInfo& info = lists->points[point - 1];
                for (int i = 0; i < info.conditions.GetSize(); ++i) {
                    const CObCondition& c = info.conditions[i];
                    if (c.objective != m_objective)
                        continue;
                    for (int z = 0; z < c.zStack.GetSize(); ++z)
                        zPulses.push_back(c.zStack[z].zstack);
                    // Only the first condition of the objective supplies steps and focus; later
                    // ones, such as its other channels, are not looked at.
                    focus = c.zstack_focus;
                    break;
                }
            }
        }
        auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_Z_COMBO));
        auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_Z_SLIDER));
        // With no step or a single one there is nothing to choose, and the controls stay hidden as
        // set above.
        if (zPulses.size() > 1 && list && slider) {
            list->ResetContent();
            // The item data carries the step index, and -1 marks the focus entry.
            // UpdateZFocusButton relies on this when it casts the data back to int.
            list->SetItemData(list->AddString("Focus"), static_cast<DWORD_PTR>(-1));
            for (const ZListEntry& e : ZStepEntries(zPulses, focus))
                list->SetItemData(list->AddString(e.text.c_str()), static_cast<DWORD_PTR>(e.step));
            list->SetCurSel(0);
            slider->SetRange(0, static_cast<int>(zPulses.size()) - 1, TRUE);
            for (int id : {IDC_Z_COMBO, IDC_Z_SLIDER, IDC_Z_FOCUS_MARK, IDC_Z_FOCUS_GRAPH})
                if (CWnd* control = GetDlgItem(id))
                    control->ShowWindow(SW_SHOW);
            const int order = m_pDocument->zStackSequence;
            // Sequence 0 shows the first control and 1 the second; a value above 1 shows neither.
            if (CWnd* control = GetDlgItem(order == 0 ? IDC_Z_MULTI_CH : IDC_MULTI_CH_Z); control && order <= 1)
                control->ShowWindow(SW_SHOW);
            UpdateZFocusButton();
            SyncZSlider();
        }
    }
    SetRedraw(TRUE);
    Invalidate();
}

void CImageViewerDlg::SyncZSlider()
{
    auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_Z_SLIDER));
    if (!slider || !slider->IsWindowVisible())
        return;
    if (m_zIndex >= 0) {
        const auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_Z_COMBO));
        // The list has one entry more than there are steps, so this equals steps - 1 - step. With
        // 3 steps the count is 4: step 0 goes to position 2 and step 2 to position 0.
        if (list)
            slider->SetPos(list->GetCount() - m_zIndex - 2);
        return;
    }
    const int point = m_displayedPoints[0];
    if (!m_pDocument || point < 1)
        return;
    int count = 0;
    int focus = -1;
    {
        // The image pointer is good only while the lists are held, so the count and the focus are
        // copied out before the block ends. With 5 steps and focus 1 the slider goes to 5 - 1 - 1
        // = 3.
        auto lists = m_pDocument->Lists();
        if (m_currentRound < 0 || m_currentRound >= lists->rounds.GetSize())
            return;
        const CRoundInfo& round = lists->rounds[m_currentRound];
        // A round may hold fewer point entries than points: then there is nothing to follow.
        if (point > round.points.GetSize())
            return;
        const CRoundImage* image = round.points[point - 1].FindImage(m_objective, -1);
        if (!image)
            return;
        count = image->condition.zStack.GetSize();
        focus = image->condition.zstack_focus;
    }
    // A focus index outside the steps leaves the slider where it is.
    if (count > 1 && focus >= 0 && focus < count)
        slider->SetPos(ZSliderPositionOfStep(count, focus));
}

void CImageViewerDlg::UpdateZFocusButton()
{
    const auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_Z_COMBO));
    CWnd* button = GetDlgItem(IDC_Z_FOCUS_MARK);
    if (!list || !button)
        return;
    const int sel = list->GetCurSel();
    // Without a selection the index is -1, and the first test keeps it from GetItemData. The focus
    // entry's data casts back to -1, so the button is enabled for real steps only.
    const bool step = sel >= 0 && static_cast<int>(list->GetItemData(sel)) >= 0;
    button->EnableWindow(step);
}

bool CImageViewerDlg::IsPaneImageValid(int pane) const
{
    const CxImage* image = GetPaneImage(pane);
    return image && image->IsValid();
}
