// The viewer's one refresh, its two layouts, the view switches, the slider range, the zoom state and
// the queries over the displayed points.
#include "ImageViewerDlg.h"

#include "AcquisitionServices.h"
#include "Settings.h"
#include "res/ViewerResourceIds.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"

#include <cstdio>

namespace {

// Index 0 to 3 are the small panes and 4 is the large one. The same index is used for the origins
// below, for the tool columns and for m_panes.
constexpr int kPaneIds[5] = {IDC_PANE0, IDC_PANE1, IDC_PANE2, IDC_PANE3, IDC_PANE_LARGE};
// Top-left corners of the panes in the panel.
constexpr POINT kPaneOrigins[5] = {{28, 63}, {424, 63}, {28, 321}, {424, 321}, {28, 63}};

// The tool column of pane k (0..3, 4 the large pane), in the order the column shows them.
struct ToolColumn {
    int scale, autoSingle, autoMix, manual, manualMix, none, saturation, screening, pseudo, spread;
};
// Collects the control ids of one tool column. Most are a base id plus k, so each of those groups
// must be consecutive over k = 0 to 4; the manual-mix ids come from a table instead. The last
// place holds a spread button for a small pane and the reduce button for the large one.
ToolColumn ColumnOf(int k)
{
    return {IDC_TOOL_SCALE + k,      IDC_TOOL_AUTO + k,
            IDC_TOOL_MIX_AUTO + k,   IDC_TOOL_MANUAL + k,
            IDC_TOOL_MIX_MANUAL[k],  IDC_TOOL_NONE + k,
            IDC_TOOL_SATURATION + k, IDC_TOOL_SCREENING + k,
            IDC_TOOL_PSEUDO + k,     k < 4 ? IDC_SPREAD0 + k : IDC_REDUCE};
}

int ChannelCount(int word)
{
    // Counts just the Ph, FL1 and FL2 bits, so a word with Ph and FL1 gives 2 and an empty word
    // gives 0.
    return ((word & kWordPh) ? 1 : 0) + ((word & kWordFl1) ? 1 : 0) + ((word & kWordFl2) ? 1 : 0);
}

// Fixed places of the panel's controls, in pixels: id, x, y, width, height.
struct Place {
    int id, x, y, cx, cy;
};
// Several controls share a rectangle, such as the ratio-row buttons of the two views at y = 8, so
// the layout code must show one of them at a time. For the combos the height includes the
// dropped-down list, hence 200.
constexpr Place kPlaces[] = {
    {IDC_VIEW_POINTS, 28, 4, 60, 24},
    {IDC_VIEW_CHANNELS, 90, 4, 60, 24},
    {IDC_ZOOM_GROUP, 156, 0, 122, 34},
    {IDC_ZOOM_MINUS, 160, 7, 22, 22},
    {IDC_ZOOM_COMBO, 184, 7, 64, 200},
    {IDC_ZOOM_PLUS, 250, 7, 22, 22},
    {IDC_MODE_CLIPPING, 288, 4, 26, 26},
    {IDC_MODE_SCROLL, 316, 4, 26, 26},
    {IDC_OBJECTIVE1, 352, 4, 56, 24},
    {IDC_OBJECTIVE2, 412, 4, 56, 24},
    {IDC_OBJECTIVE3, 472, 4, 56, 24},
    {IDC_FOV1, 352, 30, 56, 14},
    {IDC_FOV2, 412, 30, 56, 14},
    {IDC_FOV3, 472, 30, 56, 14},
    {IDC_MULTI_LABEL, 536, 38, 54, 16},
    {IDC_PH_C, 536, 8, 40, 24},
    {IDC_FL1_C, 578, 8, 40, 24},
    {IDC_FL2_C, 620, 8, 40, 24},
    {IDC_RATIO_C, 662, 8, 40, 24},
    {IDC_RATIO_DIR_C, 704, 8, 60, 24},
    {IDC_PH_P, 536, 8, 40, 24},
    {IDC_FL1_P, 578, 8, 40, 24},
    {IDC_FL2_P, 620, 8, 40, 24},
    {IDC_RATIO_P, 662, 8, 40, 24},
    {IDC_RATIO_DIR_P, 704, 8, 60, 24},
    {IDC_PH_L, 536, 34, 40, 24},
    {IDC_FL1_L, 578, 34, 40, 24},
    {IDC_FL2_L, 620, 34, 40, 24},
    {IDC_RATIO_L, 662, 34, 40, 24},
    {IDC_CHANNEL_NAME0, 32, 67, 60, 20},
    {IDC_CHANNEL_NAME1, 428, 67, 60, 20},
    {IDC_CHANNEL_NAME2, 32, 325, 60, 20},
    {864, 32, 67, 60, 20},
    {865, 428, 67, 60, 20},
    {866, 32, 325, 60, 20},
    {867, 428, 325, 60, 20},
    {IDC_POINT_BUTTON_LARGE, 32, 67, 60, 20},
    {IDC_SCROLL_V, 665, 63, 15, viewer_zoom::kLargeHeight},
    {IDC_SCROLL_H, 28, 540, viewer_zoom::kLargeWidth, 15},
    {IDC_RATIO_SCALE_SMALL, 760, 321, 60, 256},
    {IDC_RATIO_SCALE_LARGE, 712, 63, 60, 256},
    {IDC_CALCULATE, 742, 558, 80, 28},
    {IDC_PLAY_PAUSE, 7, 804, 39, 39},
    {IDC_PLAY_SLOW_REVERSE, 49, 804, 39, 39},
    {IDC_PLAY_SLOW, 91, 804, 39, 39},
    {IDC_PLAY, 133, 804, 39, 39},
    {IDC_PLAY_FAST, 175, 804, 39, 39},
    {IDC_PLAY_MARK, 217, 804, 39, 39},
    {IDC_PLAY_AB, 259, 804, 39, 39},
    {IDC_MARK_REGISTER, 742, 804, 35, 35},
    {IDC_STIMULATE_MARK, 784, 804, 35, 35},
    {IDC_TIME_SLIDER, 303, 776, 431, 20},
    {IDC_ROUND_PREV, 272, 776, 26, 20},
    {IDC_ROUND_NEXT, 738, 776, 26, 20},
    {IDC_ROUND_LABEL, 190, 778, 44, 16},
    {IDC_ROUND_NUMBER, 234, 778, 36, 16},
    // The A-B bar strip above the letters' strip, both between the time-course panel and the slider.
    {IDC_AB_STRIP_A, 308, 757, 422, 10},
    {IDC_AB_STRIP_B, 294, 765, 452, 15},
    {IDC_TIME_CURSOR_STRIP, 308, 798, 427, 12},
    {IDC_MARK_STRIP_UPPER, 308, 812, 422, 20},
    {IDC_MARK_STRIP_LOWER, 308, 831, 422, 20},
    {IDC_BLOCK_LABEL, 742, 600, 80, 16},
    {IDC_BLOCK_NUMBER, 742, 618, 80, 16},
    {IDC_BLOCK_PREV, 742, 640, 20, 20},
    {IDC_BLOCK_NEXT, 770, 640, 20, 20},
    {IDC_Z_LABEL, 760, 28, 60, 16},
    {IDC_Z_COMBO, 760, 45, 60, 200},
    {IDC_Z_SLIDER, 776, 69, 42, 228},
    {IDC_Z_FOCUS_MARK, 780, 305, 30, 30},
    {IDC_Z_FOCUS_GRAPH, 780, 345, 30, 30},
    {IDC_Z_MULTI_CH, 780, 385, 30, 30},
    {IDC_MULTI_CH_Z, 780, 420, 30, 30},
};

} // namespace

// Moves controls without changing their order or the active window. A control that the dialog
// doesn't have is skipped, so the table may name more than exists.
void CImageViewerDlg::LayoutControls()
{
    for (const Place& p : kPlaces)
        if (CWnd* item = GetDlgItem(p.id))
            item->SetWindowPos(nullptr, p.x, p.y, p.cx, p.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    for (int k = 0; k < 5; ++k) {
        const bool large = k == 4;
        const int w = large ? viewer_zoom::kLargeWidth : viewer_zoom::kSmallWidth;
        const int h = large ? viewer_zoom::kLargeHeight : viewer_zoom::kSmallHeight;
        if (CWnd* pane = GetDlgItem(kPaneIds[k]))
            pane->SetWindowPos(nullptr, kPaneOrigins[k].x, kPaneOrigins[k].y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        // The column runs down the pane's right edge; the large pane's clears its scroll bar.
        const int x = kPaneOrigins[k].x + w + (large ? 20 : 2);
        const ToolColumn c = ColumnOf(k);
        // The second number is the row, 28 pixels apart: row 4 of pane 0 starts at y = 63 + 112 =
        // 175. The single and mixed forms of auto and of manual share a row, because
        // ApplyToolColumn shows at most one of each pair.
        const int rows[][2] = {{c.scale, 0}, {c.autoSingle, 1}, {c.autoMix, 1},   {c.manual, 2}, {c.manualMix, 2},
                               {c.none, 3},  {c.saturation, 4}, {c.screening, 5}, {c.pseudo, 6}, {c.spread, 7}};
        for (const auto& r : rows)
            if (CWnd* item = GetDlgItem(r[0]))
                item->SetWindowPos(nullptr, x, kPaneOrigins[k].y + 28 * r[1], 26, 26, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

CRect CImageViewerDlg::GetPaneArea(int pane) const
{
    // Given in the pane's own coordinates, starting at 0, 0; the position in the panel is in
    // kPaneOrigins.
    return pane == 4 ? CRect(0, 0, viewer_zoom::kLargeWidth, viewer_zoom::kLargeHeight)
                     : CRect(0, 0, viewer_zoom::kSmallWidth, viewer_zoom::kSmallHeight);
}

// Derives where the picture lies in the pane from the relative zoom and the two scroll positions,
// using the large size whenever a pane is enlarged.
CRect CImageViewerDlg::GetImageRect() const
{
    const bool large = m_enlargedPane >= 0;
    const RECT r = viewer_zoom::ImageRect(large ? viewer_zoom::kLargeWidth : viewer_zoom::kSmallWidth,
                                          large ? viewer_zoom::kLargeHeight : viewer_zoom::kSmallHeight, m_relativeZoom,
                                          m_scrollH, m_scrollV);
    return CRect(r.left, r.top, r.right, r.bottom);
}

// Depends on m_shownResolution and on whether a pane is enlarged, so both must be up to date
// before the zoom is worked out from it.
int CImageViewerDlg::FitPercent() const { return viewer_zoom::FitPercent(m_shownResolution, m_enlargedPane >= 0); }

void CImageViewerDlg::SetScrollBarsShown()
{
    // Small panes have no scroll bars. The large pane gets them once the relative zoom passes 100.
    const bool show = m_enlargedPane >= 0 && m_relativeZoom > 100;
    ShowItem(IDC_SCROLL_H, show);
    ShowItem(IDC_SCROLL_V, show);
}

void CImageViewerDlg::SetZoomPercent(int percent)
{
    // The list percentage is turned into one relative to the fit, which is the form that
    // GetImageRect draws with. The scroll bars depend on it and so come after.
    m_relativeZoom = viewer_zoom::RelativeZoom(percent, FitPercent());
    SetScrollBarsShown();
}

// Carries the zoom over to a new layout or resolution. When layoutChanged is true the old layout
// is taken to be the opposite of the present one, so callers must set m_enlargedPane first and
// pass true only if it really went from small to large or back.
void CImageViewerDlg::RemapZoomIndex(bool layoutChanged)
{
    m_shownResolution = m_shownResolution4[0][0];
    const bool enlarged = m_enlargedPane >= 0;
    const viewer_zoom::Remap r = viewer_zoom::RemapIndex(m_zoomIndex, m_shownResolution,
                                                         layoutChanged ? !enlarged : enlarged, enlarged, layoutChanged);
    m_zoomIndex = r.index;
    SetZoomPercent(r.percent);
}

void CImageViewerDlg::ApplyZoomIndex()
{
    const bool enlarged = m_enlargedPane >= 0;
    // A negative index stands for fit and has no entry in the list, so it is caught before the
    // list is read.
    SetZoomPercent(m_zoomIndex < 0 ? FitPercent() : viewer_zoom::ListPercent(m_shownResolution, enlarged, m_zoomIndex));
}

// Rebuilds the full list, whose entry number is the zoom index + 1: index -1 selects entry 0,
// index 2 selects entry 3. With no rounds the combo is left empty.
void CImageViewerDlg::FillZoomCombo()
{
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_ZOOM_COMBO));
    if (!combo)
        return;
    combo->ResetContent();
    if (m_roundCount <= 0)
        return;
    m_shownResolution = m_shownResolution4[0][0];
    for (const std::string& text : viewer_zoom::ComboTexts(m_shownResolution, m_enlargedPane >= 0))
        combo->AddString(text.c_str());
    combo->SetCurSel(m_zoomIndex + 1);
}

void CImageViewerDlg::RefreshSliderRange()
{
    auto* slider = static_cast<CSliderCtrl*>(m_hWnd ? GetDlgItem(IDC_TIME_SLIDER) : nullptr);
    if (!slider)
        return;
    if (m_roundCount > 0) {
        // Positions are round numbers from 0, so 10 rounds give 0 to 9. The redraw is held back
        // here because the slider is invalidated as a whole below.
        slider->SetRange(0, m_roundCount - 1, FALSE);
        // Once the rounds outnumber the setting, the tick spacing becomes the round count, which
        // is longer than the range, so no ticks crowd the slider. With a setting of 100, 250
        // rounds use a spacing of 250 and 80 rounds a spacing of 1.
        slider->SetTicFreq(g_settings->DRAW_SCALE_VIEWER < m_roundCount ? m_roundCount : 1);
        slider->SetFocus();
        slider->Invalidate();
    } else {
        slider->SetTicFreq(0);
    }
}

// Checks one point button and releases the other three. A pane outside 0 to 3, such as -1,
// releases all four and the large pane's button too.
void CImageViewerDlg::HighlightPane(int pane)
{
    for (int k = 0; k < 4; ++k)
        CheckItem(IDC_POINT_BUTTON0 + k, k == pane);
    if (pane < 0 || pane > 3)
        CheckItem(IDC_POINT_BUTTON_LARGE, false);
    if (CWnd* combo = GetDlgItem(IDC_ZOOM_COMBO))
        combo->SetFocus();
}

// Releases the buttons in all five columns that hold a state. Visibility isn't touched, nor are
// the auto and none buttons, so SyncToolButtons or a redraw has to follow where the checks matter.
void CImageViewerDlg::ResetToolButtons()
{
    for (int k = 0; k < 5; ++k) {
        const ToolColumn c = ColumnOf(k);
        for (int id : {c.scale, c.manual, c.saturation, c.screening, c.pseudo})
            CheckItem(id, false);
    }
}

// Leaves out the spread or reduce button of the column, because UpdateDisplay sets its visibility
// by a different rule.
void CImageViewerDlg::HideToolColumn(int column)
{
    const ToolColumn c = ColumnOf(column);
    for (int id :
         {c.scale, c.autoSingle, c.autoMix, c.manual, c.manualMix, c.none, c.saturation, c.screening, c.pseudo})
        ShowItem(id, false);
}

// Chooses the tools for one column from the channel bits shown in it. One channel gets the single
// set, two or more get the mixed set, and an empty word gets neither, leaving the scale button.
void CImageViewerDlg::ApplyToolColumn(int column, int word, bool fluoToolsAllowed)
{
    const ToolColumn c = ColumnOf(column);
    ShowItem(c.scale, true);
    const int channels = ChannelCount(word);
    const bool ratio = (word & kWordRatio) == kWordRatio && channels == 2 && word != (kWordFl1 | kWordFl2);
    const bool single = channels == 1 && !ratio;
    const bool mixed = channels >= 2 || ratio;
    for (int id : {c.autoSingle, c.manual, c.none})
        ShowItem(id, single);
    for (int id : {c.autoMix, c.manualMix})
        ShowItem(id, mixed);
    // Saturation, screening and pseudo work on one fluorescence channel shown alone; Ph, or any
    // mixture, hides them.
    const bool fluoAlone = fluoToolsAllowed && (word == kWordFl1 || word == kWordFl2);
    bool saturation = fluoAlone, screening = fluoAlone, pseudo = fluoAlone;
    if (fluoAlone && m_pDocument) {
        // Column 4 has no point of its own and takes that of the enlarged pane; the lower bound
        // keeps -1 from being passed on.
        const int point = PanePoint(column == 4 ? std::max(m_enlargedPane, 0) : column);
        const int channel = word == kWordFl1 ? 2 : 3;
        auto lists = m_pDocument->Lists();
        if (point >= 0 && point < lists->points.GetSize()) {
            const CPointInfo& info = lists->points[point];
            // Conditions and tones are read side by side by index, so the loop ends with the
            // shorter list. The first condition that fits the objective and channel decides, and
            // the search stops there.
            for (int k = 0; k < info.conditions.GetSize() && k < info.tones.GetSize(); ++k)
                if (info.conditions[k].objective == m_objective && info.conditions[k].filter == channel) {
                    const TransformParam& p = info.tones[k];
                    // Pseudo excludes the other two tools. If saturation or screening is in use,
                    // the pseudo button goes; otherwise, if pseudo is in use, those two go. With
                    // none in use all three stay.
                    if (p.Saturation == 1 || p.Screening == 1)
                        pseudo = false;
                    else if (p.Pseudo == 1)
                        saturation = screening = false;
                    break;
                }
        }
    }
    ShowItem(c.saturation, saturation);
    ShowItem(c.screening, screening);
    ShowItem(c.pseudo, pseudo);
}

// Sets the visibility and captions of the controls for the four combinations of view and pane
// size. It doesn't compose or repaint the picture, so callers go on to UpdateDisplay, which then
// narrows the choice to the images that exist.
void CImageViewerDlg::RefreshLayout(bool layoutChanged)
{
    if (!m_hWnd)
        return;
    const bool channels = m_viewMode == 1;
    const int pointRow[] = {IDC_PH_P, IDC_FL1_P, IDC_FL2_P, IDC_RATIO_P, IDC_RATIO_DIR_P};
    const int combinedRow[] = {IDC_PH_C, IDC_FL1_C, IDC_FL2_C, IDC_RATIO_C};
    const int enlargedRow[] = {IDC_PH_L, IDC_FL1_L, IDC_FL2_L, IDC_RATIO_L};
    // Without a document the default settings are used, so the captions can still be built.
    CFilterSettings filters;
    if (m_pDocument)
        filters = m_pDocument->filterSettings;
    auto swatch = [&](int channel) -> UINT {
        // The channel is held within 1 to 3 before it indexes the colours: 0 is read as 1 and 5 as
        // 3.
        switch (filters.color[std::clamp(channel, 1, 3) - 1]) {
        case 1: return 490;
        case 2: return 493;
        case 3: return 496;
        default: return 499;
        }
    };
    // One button shows the name of whichever channel is on display. In the four-pane layout that
    // is channel 1, in the enlarged layout the enlarged channel.
    auto nameButton = [&](int channel) {
        if (CBitmapCheckButton* b = CheckButton(IDC_CHANNEL_NAME0)) {
            const UINT bitmap = swatch(channel);
            b->LoadBitmaps(bitmap, bitmap, bitmap);
            const std::string name = filters.GetName(channel);
            b->SetToolTipText(name.c_str());
            b->SetWindowText(name.c_str());
        }
        ShowItem(IDC_CHANNEL_NAME0, true);
    };
    auto ratioCaption = [&](int id, int direction) {
        const std::string a = filters.GetName(2), b = filters.GetName(3);
        // Direction 1 puts the second fluorescence name on top. With names A and B, direction 0
        // reads A/B and direction 1 reads B/A.
        const std::string text = direction == 1 ? b + "/" + a : a + "/" + b;
        if (GetDlgItem(id))
            SetDlgItemText(id, text.c_str());
    };

    if (m_enlargedPane < 0) {
        for (int k = 0; k < 4; ++k) {
            ShowItem(kPaneIds[k], true);
            ShowItem(IDC_SPREAD0 + k, true);
        }
        for (int id : {IDC_PANE_LARGE, IDC_REDUCE, IDC_SCROLL_H, IDC_SCROLL_V, IDC_POINT_BUTTON_LARGE, IDC_PH_L,
                       IDC_FL1_L, IDC_FL2_L, IDC_RATIO_L, IDC_RATIO_SCALE_LARGE})
            ShowItem(id, false);
        if (!channels) {
            for (int id : {IDC_CHANNEL_NAME0, IDC_CHANNEL_NAME1, IDC_CHANNEL_NAME2, IDC_MULTI_LABEL, IDC_RATIO_DIR_C})
                ShowItem(id, false);
            for (int id : combinedRow)
                ShowItem(id, false);
            SetDlgItemText(IDC_MULTI_LABEL, "");
            CheckItem(IDC_RATIO_DIR_C, false);
            for (int id : pointRow)
                ShowItem(id, true);
            ShowItem(IDC_RATIO_SCALE_SMALL, m_pointsSwitches.ratio);
        } else {
            // Runs over the ids from the first point button to the large one, so these ids must
            // stay next to each other. The Channels view shows a single point and needs none of
            // them.
            for (int id = IDC_POINT_BUTTON0; id <= IDC_POINT_BUTTON_LARGE; ++id)
                ShowItem(id, false);
            for (int id : pointRow)
                ShowItem(id, false);
            // The Points ratio is dropped on the way into the Channels view. Back in the Points
            // view, UpdateDisplay can set it again from the remembered switches.
            m_pointsSwitches.ratio = false;
            nameButton(1);
            ShowItem(IDC_CHANNEL_NAME1, true);
            ShowItem(IDC_CHANNEL_NAME2, true);
            ratioCaption(IDC_RATIO_DIR_C, m_ratioDirectionChannels);
            CheckItem(IDC_RATIO_DIR_P, false);
            SetDlgItemText(IDC_MULTI_LABEL, "Multi Ch");
            ShowItem(IDC_MULTI_LABEL, true);
            ShowItem(IDC_RATIO_SCALE_SMALL, false);
            CheckItem(IDC_RATIO_DIR_C, false);
        }
    } else {
        for (int k = 0; k < 4; ++k) {
            ShowItem(kPaneIds[k], false);
            ShowItem(IDC_SPREAD0 + k, false);
        }
        for (int id : {IDC_REDUCE, IDC_PANE_LARGE})
            ShowItem(id, true);
        SetScrollBarsShown();
        if (!channels) {
            for (int id : {IDC_CHANNEL_NAME0, IDC_CHANNEL_NAME1, IDC_CHANNEL_NAME2, 864, 865, 866, 867, IDC_MULTI_LABEL,
                           IDC_RATIO_DIR_C})
                ShowItem(id, false);
            for (int id : combinedRow)
                ShowItem(id, false);
            for (int id : enlargedRow)
                ShowItem(id, false);
            SetDlgItemText(IDC_MULTI_LABEL, "");
            CheckItem(IDC_RATIO_DIR_C, false);
            ShowItem(IDC_POINT_BUTTON_LARGE, true);
            for (int id : pointRow)
                ShowItem(id, true);
            ShowItem(IDC_RATIO_SCALE_SMALL, false);
            // Both conditions count: the ratio must be switched on and the enlarged slot must have
            // one. The mask keeps the index within 0 to 3.
            ShowItem(IDC_RATIO_SCALE_LARGE,
                     m_pointsSwitches.ratio && m_hasRatio[static_cast<std::size_t>(m_enlargedPane & 3)]);
        } else {
            for (int id = IDC_POINT_BUTTON0; id <= IDC_POINT_BUTTON_LARGE; ++id)
                ShowItem(id, false);
            for (int id : pointRow)
                ShowItem(id, false);
            m_pointsSwitches.ratio = false;
            for (int id : {IDC_CHANNEL_NAME1, IDC_CHANNEL_NAME2, IDC_MULTI_LABEL, IDC_RATIO_DIR_C})
                ShowItem(id, false);
            for (int id : combinedRow)
                ShowItem(id, false);
            // Channels 1 to 3 are single pictures and show their name. Channel 4 is the combined
            // one and shows the ratio direction button of the Points row in its place, which is
            // why OnRatioDirection also looks at the view mode.
            if (m_enlargedChannel >= 1 && m_enlargedChannel <= 3) {
                nameButton(m_enlargedChannel);
            } else if (m_enlargedChannel == 4) {
                ShowItem(IDC_CHANNEL_NAME0, false);
                ShowItem(IDC_RATIO_DIR_P, true);
                ratioCaption(IDC_RATIO_DIR_P, m_ratioDirectionEnlarged);
            } else {
                ShowItem(IDC_CHANNEL_NAME0, true);
                ShowItem(IDC_RATIO_DIR_P, false);
                CheckItem(IDC_RATIO_DIR_P, false);
            }
            ShowItem(IDC_RATIO_SCALE_SMALL, false);
            ShowItem(IDC_RATIO_SCALE_LARGE, m_enlargedSwitches.ratio && m_enlargedPane == 3);
        }
    }
    // Comes after the show and hide calls, because it works out the zoom for the new pane size and
    // with it whether the scroll bars appear, overriding the choice made earlier with the old
    // zoom.
    RemapZoomIndex(layoutChanged);
    SyncChannelButtons();
}

// Enters the Channels view, which shows one point with a channel in each pane. The point selection
// in the document is cut down to one, so going back to the Points view doesn't bring the earlier
// selection back.
void CImageViewerDlg::SwitchToChannelsView()
{
    CWaitCursor wait;
    // Nothing can be switched without rounds, so the buttons are set back to the mode still in
    // force.
    if (m_roundCount == 0) {
        CheckItem(IDC_VIEW_CHANNELS, m_viewMode == 1);
        CheckItem(IDC_VIEW_POINTS, m_viewMode == 0);
        return;
    }
    const int previous = m_viewMode;
    m_viewMode = 1;
    CheckItem(IDC_VIEW_CHANNELS, true);
    CheckItem(IDC_VIEW_POINTS, false);
    if (previous != 1) {
        if (m_zoomIndex == -1) {
            SetZoomPercent(FitPercent());
            if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_ZOOM_COMBO))) {
                char text[32];
                std::snprintf(text, sizeof text, "%d%s", FitPercent(), "%");
                combo->InsertString(0, text);
            }
        }
        if (m_enlargedPane >= 0) {
            // Cleared before the layout call, so that true describes a change from the large pane
            // to the small ones.
            m_enlargedPane = -1;
            RefreshLayout(true);
        } else {
            RefreshLayout(false);
        }
    }
    if (previous == 0) {
        ClearRoiSelection();
        // One point in the Channels view: the first displayed one.
        if (m_pDocument) {
            auto lists = m_pDocument->Lists();
            bool kept = false;
            for (int p = 0; p < lists->points.GetSize(); ++p) {
                CPointInfo& info = lists->points[p];
                // The first selected point stays and the later ones are deselected: selected
                // points 1, 3 and 4 leave point 1. If none was selected, point 0 is taken below.
                if (info.selected && !kept)
                    kept = true;
                else
                    info.selected = 0;
            }
            if (!kept && lists->points.GetSize() > 0)
                lists->points[0].selected = 1;
        }
        // Follows the change of selection, since the slots are built from it. The main window is
        // told afterwards, when both agree.
        RebuildDisplayedPoints();
        if (m_pMain) {
            m_pMain->SendMainMessage(WM_SELECT_POINT, 0, 1);
            m_pMain->SendMainMessage(WM_POINTS_CHANGED, 0, 0);
        }
        UpdateZStackControls();
        m_enlargedPane = -1;
        ResetToolButtons();
        if (m_pDocument) {
            auto lists = m_pDocument->Lists();
            m_roundCount = lists->rounds.GetSize();
        }
        // The same marking as in RefreshSame, and for the same reason ahead of the redraw.
        m_dirty = true;
        if (m_loadedStart > 0)
            --m_loadedStart;
        UpdateDisplay(-1);
        if (CWnd* combo = GetDlgItem(IDC_ZOOM_COMBO))
            combo->SetFocus();
    }
}

// Changes mode and layout but doesn't redraw; OnViewPoints does that once it has reset the tools
// and the remembered switches.
void CImageViewerDlg::SwitchToPointsView()
{
    const int previous = m_viewMode;
    m_viewMode = 0;
    CheckItem(IDC_VIEW_CHANNELS, false);
    CheckItem(IDC_VIEW_POINTS, true);
    UpdateZStackControls();
    if (previous != 0) {
        // Read before the pane is cleared, because the zoom is converted between pane sizes only
        // if the large pane was really in use.
        const bool wasEnlarged = m_enlargedPane >= 0;
        m_enlargedPane = -1;
        RefreshLayout(wasEnlarged);
    }
}

// Fills the four slots with the first selected points, counted from 1 so that 0 can mean an empty
// slot. Selected points 0, 2 and 5 give 1, 3, 6, 0. Further selected points beyond four get no
// slot.
void CImageViewerDlg::RebuildDisplayedPoints()
{
    m_displayedPoints.fill(0);
    if (!m_pDocument)
        return;
    auto lists = m_pDocument->Lists();
    std::size_t slot = 0;
    for (int p = 0; p < lists->points.GetSize() && slot < 4; ++p)
        if (lists->points[p].selected)
            m_displayedPoints[slot++] = p + 1;
}

// Returns the point of a pane counted from 0, or -1 for an empty slot. In the Channels view the
// pane number doesn't matter, as the panes share the first point. In the Points view a pane
// outside 0 to 3 gives -1.
int CImageViewerDlg::PanePoint(int pane) const
{
    if (m_viewMode == 1)
        return m_displayedPoints[0] - 1;
    if (pane < 0 || pane > 3)
        return -1;
    return m_displayedPoints[static_cast<std::size_t>(pane)] - 1;
}

// Returns the first selected point, counted from 0. The result is -1 without a document, without
// rounds or without a selection, so a result of 0 or more also tells the caller that there is a
// document with a round.
int CImageViewerDlg::FirstDisplayedPoint() const
{
    if (!m_pDocument)
        return -1;
    auto lists = m_pDocument->Lists();
    if (lists->rounds.GetSize() == 0)
        return -1;
    for (int p = 0; p < lists->points.GetSize(); ++p)
        if (lists->points[p].selected)
            return p;
    return -1;
}

int CImageViewerDlg::FirstObjectiveOfDisplayed() const
{
    const int point = FirstDisplayedPoint();
    // This test also covers a missing document, which is why the pointer is used below without a
    // check of its own.
    if (point < 0)
        return -1;
    auto lists = m_pDocument->Lists();
    if (lists->rounds.GetSize() == 0 || point >= lists->rounds[0].points.GetSize())
        return -1;
    const CRoundPoint& entry = lists->rounds[0].points[point];
    return entry.images.GetSize() > 0 ? entry.images[0].condition.objective : -1;
}

// Judges by round 0 alone whether a selected point has an image taken with the objective. The loop
// is bound by both point lists, as the round may hold fewer entries than the document.
bool CImageViewerDlg::DisplayedHasObjective(int objective) const
{
    if (!m_pDocument)
        return false;
    auto lists = m_pDocument->Lists();
    if (lists->rounds.GetSize() == 0)
        return false;
    const CRoundInfo& first = lists->rounds[0];
    for (int p = 0; p < lists->points.GetSize() && p < first.points.GetSize(); ++p) {
        if (!lists->points[p].selected)
            continue;
        const CRoundPoint& entry = first.points[p];
        for (int i = 0; i < entry.images.GetSize(); ++i)
            if (entry.images[i].condition.objective == objective)
                return true;
    }
    return false;
}

// Keeps the current objective if the displayed points have images for it and otherwise moves to
// the next one that does. It resets the loaded range and the tools but doesn't draw, so the caller
// has to refresh.
void CImageViewerDlg::ObjectiveFallback()
{
    int objective = m_objective;
    if (objective >= 1 && objective <= 3 && !DisplayedHasObjective(objective)) {
        bool found = false;
        for (int tries = 0; tries < 2 && !found; ++tries) {
            // Steps round the numbers 1 to 3: from 3 it tries 1 and then 2. Two tries cover both
            // other objectives.
            objective = objective % 3 + 1;
            found = DisplayedHasObjective(objective);
        }
        if (!found) {
            // With no match the objective buttons are updated for -1, and m_objective and the
            // loaded range stay as they were.
            CheckObjectiveButton(-1);
            return;
        }
    }
    ClearRoiSelection();
    m_objective = objective;
    CheckObjectiveButton(objective);
    m_loadedStart = 0;
    m_lastRoundShown = 0;
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_TIME_SLIDER)))
        slider->SetPos(m_currentRound);
    ResetToolButtons();
    SyncToolButtons();
}

// True for a time lapse with a stream time, at most one point, at most one condition and at most
// one Z plane. A document that has the setting but no point yet also counts.
bool CImageViewerDlg::IsStreamExperiment() const
{
    if (!m_pDocument)
        return false;
    auto lists = m_pDocument->Lists();
    if (lists->timeLapseSettings.GetSize() < 1 || lists->points.GetSize() > 1 ||
        lists->timeLapseSettings[0].streamTime <= 0)
        return false;
    if (lists->points.GetSize() == 1) {
        const CPointInfo& p = lists->points[0];
        if (p.conditions.GetSize() > 1 || (p.conditions.GetSize() == 1 && p.conditions[0].zStack.GetSize() > 1))
            return false;
    }
    return true;
}

// Numbers the stream blocks. With block starts flagged at rounds 0 and 3 of five, the starts are 0
// and 3 and the rounds belong to blocks 1, 1, 1, 2, 2. In other experiments both lists stay empty
// and the block controls are hidden.
void CImageViewerDlg::RebuildStreamBlocks(bool moveToLastStart)
{
    m_streamBlockStarts.clear();
    m_streamBlockOfRound.clear();
    m_streamControlsShown = IsStreamExperiment();
    for (int id : {IDC_BLOCK_LABEL, IDC_BLOCK_NUMBER, IDC_BLOCK_PREV, IDC_BLOCK_NEXT})
        ShowItem(id, m_streamControlsShown);
    if (!m_streamControlsShown || !m_pDocument)
        return;
    {
        auto lists = m_pDocument->Lists();
        for (int r = 0; r < lists->rounds.GetSize(); ++r) {
            if (lists->rounds[r].streamBlock)
                m_streamBlockStarts.push_back(static_cast<unsigned>(r));
            // The block number is the count of starts seen so far, so it begins at 1, and a round
            // ahead of the first start gets 0. The start has to be added before the count is
            // taken.
            m_streamBlockOfRound.push_back(static_cast<unsigned>(m_streamBlockStarts.size()));
        }
    }
    // Moves to the first round of the newest block. Nothing is drawn here, so the caller must
    // refresh to show it.
    if (moveToLastStart && !m_streamBlockStarts.empty())
        m_currentRound = static_cast<int>(m_streamBlockStarts.back());
}

// The common redraw: it composes the current round, then fits the controls to the images found and
// at last invalidates the panes. A pane of -1 repaints all small panes, while 0 to 3 repaints that
// one; the controls are updated in either case. It does nothing until the dialog is initialised.
void CImageViewerDlg::UpdateDisplay(int pane)
{
    if (!m_hWnd || !m_initialised)
        return;
    AbortCalculation();
    ComposeCurrentRound();

    char text[32] = "";
    // Rounds count from 0 inside and from 1 on screen. With no rounds the field is emptied.
    if (m_roundCount > 0)
        std::snprintf(text, sizeof text, "%d", m_currentRound + 1);
    SetDlgItemText(IDC_ROUND_NUMBER, text);
    if (IsShown(IDC_BLOCK_NUMBER)) {
        text[0] = 0;
        // A round outside the block list leaves the field empty, which also covers the time before
        // the list has been built.
        if (m_currentRound >= 0 && m_currentRound < static_cast<int>(m_streamBlockOfRound.size()))
            std::snprintf(text, sizeof text, "%u", m_streamBlockOfRound[static_cast<std::size_t>(m_currentRound)]);
        SetDlgItemText(IDC_BLOCK_NUMBER, text);
    }

    for (int s = 0; s < 4; ++s)
        for (int c = 0; c < 4; ++c) {
            // These are plain pointers into the owned images. They have to be taken again after
            // every compose, since one left from the previous round could point to an image that
            // has been released.
            m_shownImages[s][c] = m_ownedImages[s][c].get();
            m_shownResolution4[s][c] = m_ownedResolution[s][c];
        }

    const bool channels = m_viewMode == 1;
    const bool enlarged = m_enlargedPane >= 0;
    if (!channels && m_pDocument) {
        static constexpr UINT kSlotBitmaps[4] = {592, 588, 590, 594};
        for (int s = 0; s < 4; ++s) {
            const int point = m_displayedPoints[static_cast<std::size_t>(s)] - 1;
            if (point < 0)
                continue;
            const std::string name = m_pDocument->GetPointName(point, true);
            // The mask keeps the slot colour within the four bitmaps. The id after it is loaded as
            // the second picture of the same button.
            const UINT bitmap = kSlotBitmaps[m_slotColour[static_cast<std::size_t>(s)] & 3];
            if (CBitmapCheckButton* b = CheckButton(IDC_POINT_BUTTON0 + s)) {
                b->LoadBitmaps(bitmap, bitmap + 1, 0);
                b->SetToolTipText(name.c_str());
                b->SetWindowText(name.c_str());
            }
            if (enlarged && s == m_enlargedPane)
                if (CBitmapCheckButton* b = CheckButton(IDC_POINT_BUTTON_LARGE)) {
                    b->LoadBitmaps(bitmap, bitmap + 1, 0);
                    b->SetToolTipText(name.c_str());
                    b->SetWindowText(name.c_str());
                }
        }
        if (enlarged) {
            // An empty slot can be enlarged too, and then there is no point for the large button
            // to name, so it is hidden and released.
            const bool occupied = m_displayedPoints[static_cast<std::size_t>(m_enlargedPane & 3)] > 0;
            ShowItem(IDC_POINT_BUTTON_LARGE, occupied);
            CheckItem(IDC_POINT_BUTTON_LARGE, occupied);
        }
    }

    // Must follow the copying of the resolutions above, because the list is built from the one in
    // the first slot.
    FillZoomCombo();

    if (enlarged) {
        for (int k = 0; k < 4; ++k)
            HideToolColumn(k);
    } else {
        HideToolColumn(4);
    }

    if (!channels) {
        // Ties a button to its switch and to the flags that say which slots have an image. The
        // pointer to member lets one loop serve the three channels in two switch sets.
        struct Row {
            int id;
            bool ChannelSwitches::*sw;
            const std::array<bool, 4>* presence;
        };
        const Row rows[] = {{IDC_PH_P, &ChannelSwitches::ph, &m_hasPh},
                            {IDC_FL1_P, &ChannelSwitches::fl1, &m_hasFl1},
                            {IDC_FL2_P, &ChannelSwitches::fl2, &m_hasFl2}};
        for (const Row& r : rows) {
            bool any = false;
            for (bool b : *r.presence)
                any = any || b;
            if (!any) {
                // With no image of the channel in any slot, the button is hidden and the switch
                // goes off in both sets. The remembered set isn't touched, so the channel comes
                // back by itself once a round has an image for it.
                ShowItem(r.id, false);
                m_pointsSwitches.*r.sw = false;
                m_enlargedSwitches.*r.sw = false;
                CheckItem(r.id, false);
            } else {
                ShowItem(r.id, true);
                if (m_pointsRemembered.*r.sw) {
                    CheckItem(r.id, true);
                    m_pointsSwitches.*r.sw = true;
                    m_enlargedSwitches.*r.sw = true;
                }
            }
        }
    }

    // Goes through the panes and lets the presence of an image decide on the spread button, the
    // tool column and, in the Channels view, the channel buttons.
    for (int p = 0; p < 4; ++p) {
        const bool has = GetPaneImage(p) != nullptr;
        const bool isEnlarged = enlarged && m_enlargedPane == p;
        if (has) {
            ShowItem(IDC_SPREAD0 + p, !enlarged);
            RefreshToolColumn(p);
            if (channels) {
                if (p == 0)
                    ShowItem(IDC_PH_C, !enlarged);
                if (p == 1) {
                    ShowItem(IDC_FL1_C, !enlarged);
                    // Restores the user's choice for a channel that was switched off while its
                    // image was missing. OnChannelSwitch clears this flag when the user turns the
                    // channel off, so that choice is kept as well.
                    if (m_channelsExtraFl1) {
                        CheckItem(IDC_FL1_C, true);
                        m_channelsSwitches.fl1 = true;
                    }
                    m_fl1PanePresent = true;
                }
                if (p == 2) {
                    ShowItem(IDC_FL2_C, !enlarged);
                    if (m_channelsExtraFl2) {
                        CheckItem(IDC_FL2_C, true);
                        m_channelsSwitches.fl2 = true;
                    }
                    m_fl2PanePresent = true;
                }
            }
        } else {
            HideToolColumn(p);
            ShowItem(IDC_SPREAD0 + p, false);
            // The large column belongs to the enlarged pane, so it has to go too when that pane
            // has no image.
            if (isEnlarged)
                HideToolColumn(4);
            if (p == 0) {
                ShowItem(IDC_PH_C, false);
                ShowItem(IDC_PH_L, false);
            } else if (p == 1) {
                ShowItem(IDC_FL1_C, false);
                CheckItem(IDC_FL1_C, false);
                ShowItem(IDC_FL1_L, false);
                // The switch goes off with the image, but the extra flag stays, and it brings the
                // channel back when an image turns up again.
                m_channelsSwitches.fl1 = false;
                m_fl1PanePresent = false;
            } else if (p == 2) {
                ShowItem(IDC_FL2_C, false);
                CheckItem(IDC_FL2_C, false);
                ShowItem(IDC_FL2_L, false);
                m_channelsSwitches.fl2 = false;
                m_fl2PanePresent = false;
            }
        }
    }
    // The enlarged combined pane has its own row of channel buttons, each shown only if the small
    // pane of that channel has an image. Remembered fluorescence switches are set again in both
    // sets, to keep the twin buttons in step.
    if (channels && enlarged && m_enlargedPane == 3) {
        ShowItem(IDC_PH_L, GetPaneImage(0) != nullptr);
        ShowItem(IDC_FL1_L, GetPaneImage(1) != nullptr);
        ShowItem(IDC_FL2_L, GetPaneImage(2) != nullptr);
        if (GetPaneImage(1) && m_enlargedRememberedFl1) {
            CheckItem(IDC_FL1_L, true);
            m_enlargedSwitches.fl1 = m_channelsSwitches.fl1 = true;
        }
        if (GetPaneImage(2) && m_enlargedRememberedFl2) {
            CheckItem(IDC_FL2_L, true);
            m_enlargedSwitches.fl2 = m_channelsSwitches.fl2 = true;
        }
        if (!m_enlargedSwitches.AnyChannel() && !m_enlargedSwitches.ratio)
            HideToolColumn(4);
    }

    if (enlarged) {
        // Works out whether the large pane has no channel to show. In the Channels view this can
        // happen only for the combined picture; in the Points view it means that no channel is
        // switched on or no slot has an image.
        bool nothing;
        if (channels) {
            nothing = m_enlargedChannel == 4 && (!m_channelsSwitches.AnyChannel() || !m_enlargedSwitches.AnyChannel());
        } else {
            bool anyImage = false;
            for (int s = 0; s < 4; ++s)
                anyImage = anyImage || m_hasPh[s] || m_hasFl1[s] || m_hasFl2[s];
            nothing = !m_pointsSwitches.AnyChannel() || !anyImage;
        }
        if (nothing) {
            const ToolColumn c = ColumnOf(4);
            // A ratio picture can be on show with its channels switched off, so the pseudo button
            // is spared while the ratio is on.
            const bool keepPseudo =
                channels ? m_channelsSwitches.ratio && m_enlargedSwitches.ratio : m_pointsSwitches.ratio;
            for (int id : {c.autoSingle, c.autoMix, c.manual, c.manualMix, c.none, c.saturation, c.screening})
                ShowItem(id, false);
            if (!keepPseudo)
                ShowItem(c.pseudo, false);
        }
    }
    ShowItem(IDC_REDUCE, enlarged);

    // The ratio controls have four cases, by view and pane size. What they share is that both
    // fluorescence images must be present.
    if (!enlarged && channels) {
        const bool both = GetPaneImage(1) && GetPaneImage(2);
        ShowItem(IDC_RATIO_C, both);
        ShowItem(IDC_RATIO_DIR_C, both);
    } else if (!enlarged) {
        bool both = false;
        // Both images must be in the same slot. FL1 in slot 0 and FL2 in slot 1 don't make a
        // ratio.
        for (int s = 0; s < 4; ++s)
            both = both || (m_hasFl1[s] && m_hasFl2[s]);
        if (both) {
            ShowItem(IDC_RATIO_P, true);
            ShowItem(IDC_RATIO_DIR_P, true);
            if (m_pointsRemembered.ratio) {
                m_pointsSwitches.ratio = true;
                CheckItem(IDC_RATIO_P, true);
                ShowItem(IDC_RATIO_SCALE_SMALL, true);
            }
        } else {
            ShowItem(IDC_RATIO_P, false);
            CheckItem(IDC_RATIO_P, false);
            // The remembered ratio is kept, so a later round with both images switches it on again
            // through the branch above.
            m_pointsSwitches.ratio = false;
            for (int id : {IDC_RATIO_DIR_P, IDC_RATIO_SCALE_SMALL, IDC_RATIO_SCALE_LARGE})
                ShowItem(id, false);
        }
    } else if (channels) {
        const bool show = m_enlargedPane == 3 && GetPaneImage(1) && GetPaneImage(2);
        ShowItem(IDC_RATIO_L, show);
        ShowItem(IDC_RATIO_DIR_P, show);
    } else {
        const std::size_t s = static_cast<std::size_t>(m_enlargedPane & 3);
        const bool both = m_hasFl1[s] && m_hasFl2[s];
        // For an enlarged point only its own slot counts, whatever the other slots hold.
        const bool show = both && m_pointsSwitches.ratio;
        if (!both) {
            for (int id : {IDC_RATIO_P, IDC_RATIO_DIR_P, IDC_RATIO_SCALE_SMALL, IDC_RATIO_SCALE_LARGE})
                ShowItem(id, false);
        } else {
            ShowItem(IDC_RATIO_P, show);
            ShowItem(IDC_RATIO_DIR_P, show);
            ShowItem(IDC_RATIO_SCALE_LARGE, show);
        }
    }

    // Waits until the switches and columns above are final, because the checks are set to match
    // them.
    SyncToolButtons();
    for (int p = 0; p < 4; ++p) {
        // Skips the panes that weren't asked for. The point buttons below are in the same loop, so
        // their visibility is also settled just for the panes repainted.
        if (pane >= 0 && pane != p)
            continue;
        m_panes[p].m_pViewer = this;
        m_panes[p].m_nPane = p;
        // Repaints without erasing the background first, which avoids flicker while rounds are
        // played.
        if (m_panes[p].m_hWnd)
            m_panes[p].Invalidate(FALSE);
        if (!channels && !enlarged)
            ShowItem(IDC_POINT_BUTTON0 + p, m_displayedPoints[static_cast<std::size_t>(p)] > 0);
    }
    // The large pane is repainted whichever pane was asked for, as it covers the small ones.
    if (enlarged) {
        if (!channels && (m_enlargedChannel < 1 || m_enlargedChannel > 4))
            m_enlargedPane = 0;
        m_panes[4].m_pViewer = this;
        m_panes[4].m_nPane = 4;
        if (m_panes[4].m_hWnd)
            m_panes[4].Invalidate(FALSE);
    }
    // The slider and the time graph come last, so that they follow the round and plane now on
    // show.
    SyncZSlider();
    SelectTimeGraphRound(m_currentRound);
}

// Gathers what is drawn over a pane's picture: regions, clip rectangle, calculated region and the
// capture notice. The values are copied into the result. Without a document the defaults are
// returned.
CImageViewerDlg::PaneOverlay CImageViewerDlg::GetPaneOverlay(int pane) const
{
    PaneOverlay o;
    CExperimentDoc* doc = m_pDocument;
    if (!doc)
        return o;
    o.cameraKind = doc->ccdModel;
    o.nosepieceKind = doc->nosepieceType;
    const int point = PanePoint(pane);
    auto lists = doc->Lists();
    const int rounds = lists->rounds.GetSize();
    if (point >= 0 && point < lists->points.GetSize()) {
        const CPointInfo& info = lists->points[point];
        o.hasPoint = true;
        const int ob = m_objective;
        for (int k = 0; k < info.conditions.GetSize(); ++k) {
            const CObCondition& c = info.conditions[k];
            if (c.objective != ob)
                continue;
            // The first condition of the objective gives the code; later ones don't replace it, as
            // it is no longer negative.
            if (o.nominalCode < 0)
                o.nominalCode = c.resolution;
            // One channel other than 1 is enough for the regions to be drawn.
            if (c.filter != 1)
                o.drawRois = true;
        }
        // Regions and clip data are held per objective at index objective - 1, so a number outside
        // 1 to 3 must not reach them.
        if (ob >= 1 && ob <= 3) {
            const CRecordArray<CObROI>& rois = info.rois[ob - 1];
            for (int i = 0; i < rois.GetSize(); ++i)
                o.rois.push_back(rois[i]);
            o.currentRoi = info.currentRoi[ob - 1];
            o.clipOn = info.clip[ob - 1] != 0;
            o.clipSelected = info.clipSelected[ob - 1] != 0;
            o.clipRect = info.clipRect[ob - 1];
            const CRatioRequest& calc = doc->lastRatioRequest;
            const int shownZ = GetZIndex();
            // Plane 0 or less in the request, or 0 on show, fits every plane; otherwise the two
            // must be equal. A request for plane 3 doesn't match plane 2 on show.
            const bool sameZ = calc.zPlane <= 0 || shownZ == 0 || calc.zPlane == shownZ;
            // The request counts points from 1 and this method counts from 0, hence the + 1.
            if (calc.point == point + 1 && calc.objective == ob && sameZ)
                o.calculatedRoi = calc.roi;
        }
    }
    // "Now capturing..." while the first round of a running experiment is being taken.
    const int t = pane == 4 ? std::max(m_enlargedPane, 0) : pane;
    // Panes 0 to 2 correspond to filters 1 to 3, so the fourth pane has no capture of its own and
    // is left out. For the large pane the number is that of the enlarged one.
    if (doc->statusRunning && t < 3) {
        // Much the same test as IsStreamExperiment but without the Z-stack condition, made on the
        // lists already at hand.
        const bool stream = lists->timeLapseSettings.GetSize() >= 1 && lists->points.GetSize() <= 1 &&
            lists->timeLapseSettings[0].streamTime > 0 &&
            (lists->points.GetSize() == 0 || lists->points[0].conditions.GetSize() <= 1);
        if (stream) {
            // A stream shows the notice while it has no round yet, in the pane whose filter is
            // being taken: filter 2 marks pane 1.
            o.capturing = rounds == 0 && lists->points.GetSize() == 1 && lists->points[0].conditions.GetSize() == 1 &&
                lists->points[0].conditions[0].filter == t + 1;
        } else if (rounds == 1 && lists->rounds[0].points.GetSize() > 0) {
            // In other experiments the first round already exists while it is being taken. Its
            // first point tells which channels are due, and only images with the objective of the
            // first image count.
            const CRoundPoint& first = lists->rounds[0].points[0];
            if (first.images.GetSize() > 0) {
                const int ob = first.images[0].condition.objective;
                for (int i = 0; i < first.images.GetSize(); ++i)
                    if (first.images[i].condition.filter == t + 1 && first.images[i].condition.objective == ob)
                        o.capturing = true;
            }
        }
    }
    return o;
}
