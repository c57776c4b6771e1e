// The viewer's pane display tools: scale bar, automatic, manual and no tone adjustment, saturation
// highlight, intensity screening and pseudo colour on a pane's channel, and the point's mixed-image
// tone curves. The tools change display records only; the panes are rebuilt from them.
#include "ImageViewerTools.h"

#include "ImageViewerButtons.h"
#include "ImageViewerDlg.h"

#include "AcquisitionServices.h"
#include "MixedToneCurveDlg.h"
#include "ScreeningDlg.h"
#include "ToneCurveDlg.h"
#include "ViewerFrameSource.h"
#include "ViewerZoom.h"
#include "res/ViewerResourceIds.h"

#include "imageops/ImageOps.h"
#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"

#include <vector>

namespace viewer_tools {

// Turns a press on a pane's tool button into a change of a point's display record and has the
// panes rebuilt from it. OnPaneTool splits the command id into tool and column; FindPaneTool then
// finds the record of the single channel the pane shows, numbered 1 for ph, 2 for fl1 and 3 for
// fl2, with 0 where a mix or a ratio leaves no single channel. The mixed-image tools work on a
// whole point and its mixTones instead. Each change ends with ClearLoadedRange followed by
// UpdateDisplay.
int ToneToolChannel(bool channelsView, int pane, const ChannelSwitches& s, const PaneContents& shown)
{
    // The flags are added as integers, and only a sum of 1 names a channel: fl1 alone gives 2,
    // while fl1 with fl2 gives 0.
    const auto single = [](bool ph, bool fl1, bool fl2) { return ph + fl1 + fl2 == 1 ? (ph ? 1 : fl1 ? 2 : 3) : 0; };
    if (channelsView) {
        // In the channels view the first three panes have a fixed channel each, whatever the
        // switches say; only the fourth depends on them.
        if (pane >= 0 && pane < 3)
            return pane + 1;
        return pane == 3 && !s.ratio ? single(s.ph, s.fl1, s.fl2) : 0;
    }
    // The ratio switch blocks the tools only where the pane really has a ratio image.
    if (s.ratio && shown.ratio)
        return 0;
    // A channel must be both switched on and present: with ph and fl1 switched on and no fl1
    // image, the pane counts as showing ph alone.
    return single(s.ph && shown.ph, s.fl1 && shown.fl1, s.fl2 && shown.fl2);
}

// Channel 1 becomes 0, so the tools limited to fluorescence find no record for it.
int FluorescenceToolChannel(int toneChannel) { return toneChannel == 2 || toneChannel == 3 ? toneChannel : 0; }

// Codes 3 and 4 share one size, and any code not listed, including 0 or a negative one, gives 800
// by 600.
CSize FrameSizeOfCode(int code)
{
    switch (code) {
    case 2: return {1600, 1200};
    case 5: return {1280, 960};
    case 3:
    case 4: return {640, 480};
    default: return {800, 600};
    }
}

// Codes 4, 5 and 6 are the three pairs and 7 is all three channels; any other code gives an empty
// mix.
MixChannels ChannelsOfMix(int code)
{
    MixChannels m;
    m.ph = code == 4 || code == 5 || code == 7;
    m.fl1 = code == 4 || code == 6 || code == 7;
    m.fl2 = code == 5 || code == 6 || code == 7;
    return m;
}

} // namespace viewer_tools

using namespace viewer_buttons;
using namespace viewer_tools;

namespace {

enum class Tool { Scale, Auto, Manual, None, Saturation, Screening, Pseudo, MixAuto, MixManual };

// The tool and column (0..3 the small panes, 4 the large pane) of a command id.
bool ToolOfId(int id, Tool& tool, int& column)
{
    struct Row {
        int first;
        Tool tool;
    };
    static const Row rows[] = {
        {IDC_TOOL_SCALE, Tool::Scale},         {IDC_TOOL_AUTO, Tool::Auto},     {IDC_TOOL_MIX_AUTO, Tool::MixAuto},
        {IDC_TOOL_MANUAL, Tool::Manual},       {IDC_TOOL_NONE, Tool::None},     {IDC_TOOL_SATURATION, Tool::Saturation},
        {IDC_TOOL_SCREENING, Tool::Screening}, {IDC_TOOL_PSEUDO, Tool::Pseudo},
    };
    for (const Row& r : rows) {
        // Each tool owns five consecutive ids, one per column, so the offset from the first is the
        // column: first + 4 is the large pane.
        if (id >= r.first && id < r.first + 5) {
            tool = r.tool;
            column = id - r.first;
            return true;
        }
    }
    // The ids of this tool come from an array and not from a run, so they are compared one by one.
    for (int k = 0; k < 5; ++k) {
        if (id == IDC_TOOL_MIX_MANUAL[k]) {
            tool = Tool::MixManual;
            column = k;
            return true;
        }
    }
    return false;
}

} // namespace

// Finds the display record a tool on this pane acts on; pane is zero-based, from 0 to 3. False
// means the pane shows no single channel, or that its point has no matching condition or record.
bool CImageViewerDlg::FindPaneTool(int pane, bool fluorescenceOnly, PaneToolTarget& target)
{
    // Cleared first, so a failed search leaves no record from an earlier one.
    target = PaneToolTarget();
    if (!m_pDocument || pane < 0 || pane > 3)
        return false;
    const auto slot = static_cast<std::size_t>(pane);
    const PaneContents shown{m_hasPh[slot], m_hasFl1[slot], m_hasFl2[slot], m_hasRatio[slot]};
    const bool channels = m_viewMode == 1;
    int channel = ToneToolChannel(channels, pane, channels ? m_channelsSwitches : m_pointsSwitches, shown);
    if (fluorescenceOnly)
        channel = FluorescenceToolChannel(channel);
    // In the channels view all panes show one point, kept in slot 0. The numbers are one-based,
    // and 0 marks an empty slot.
    const int point = channels ? m_displayedPoints[0] : m_displayedPoints[slot];
    if (channel == 0 || point < 1)
        return false;

    auto lists = m_pDocument->Lists();
    if (lists->rounds.IsEmpty() || point > lists->points.GetSize())
        return false;
    CPointInfo& info = lists->points[point - 1];
    for (int i = 0; i < info.conditions.GetSize(); ++i) {
        const CObCondition& c = info.conditions[i];
        if (c.objective != m_objective || c.filter != channel)
            continue;
        // A file may hold fewer display records than conditions: then there is none to act on.
        if (i >= info.tones.GetSize())
            return false;
        // Tone records run parallel to the conditions, so the condition's index also finds its
        // record.
        TransformParam& record = info.tones[i];
        // Refreshed on every search, so the threshold matches the condition's resolution before a
        // tool reads the record.
        record.SaturationThreshold = SaturationThresholdFor(c.resolution);
        target.record = &record;
        target.channel = channel;
        target.resolution = c.resolution;
        target.point = point - 1;
        return true;
    }
    return false;
}

// Returns a zero-based point index. An empty slot holds 0 and so gives -1, as does the large
// column when no pane is enlarged.
int CImageViewerDlg::ToolPoint(int column) const
{
    if (m_viewMode == 1)
        return m_displayedPoints[0] - 1;
    const int pane = column == 4 ? m_enlargedPane : column;
    if (pane < 0 || pane > 3)
        return -1;
    return m_displayedPoints[static_cast<std::size_t>(pane)] - 1;
}

// Returns true for every id that belongs to a tool, even when nothing could be changed, so that
// OnCommand stops looking.
bool CImageViewerDlg::OnPaneTool(int id)
{
    Tool tool;
    int column = 0;
    if (id == IDC_Z_FOCUS_GRAPH) {
        OnZFocusGraph();
        return true;
    }
    if (!ToolOfId(id, tool, column))
        return false;
    if (tool == Tool::Scale) {
        // The button keeps its own state; the panes ask it when they paint.
        RedrawPanes(column == 4 ? 5 : 1, false);
        return true;
    }
    if (tool == Tool::MixAuto || tool == Tool::MixManual) {
        const int point = ToolPoint(column);
        if (point < 0 || !m_pDocument)
            return true;
        if (tool == Tool::MixManual) {
            EditMixedToneCurve(point);
            return true;
        }
        CWaitCursor wait;
        // Round and point are passed one-based, hence the two additions.
        m_pDocument->AutoToneFromRound(m_currentRound + 1, point + 1);
        ClearLoadedRange();
        UpdateDisplay(-1);
        return true;
    }

    // The large pane has no record of its own: its tools act on the small pane it enlarges, so
    // both show the change.
    const int pane = column == 4 ? m_enlargedPane : column;
    CWaitCursor wait;
    CxImage* image = GetPaneImage(pane);
    // Without a picture none of the tools below does anything, not even those that only flip a
    // flag.
    if (!image || !image->IsValid())
        return true;
    const bool fluorescence = tool == Tool::Saturation || tool == Tool::Screening || tool == Tool::Pseudo;
    PaneToolTarget target;
    bool changed = false;
    if (FindPaneTool(pane, fluorescence, target)) {
        TransformParam& p = *target.record;
        switch (tool) {
        case Tool::Auto: changed = AutoAdjust(*image, p); break;
        case Tool::Manual: changed = EditPaneToneCurve(*image, target); break;
        case Tool::None:
            // Only the flag is cleared; the limits stay in the record.
            p.Histogram = 0;
            changed = true;
            break;
        case Tool::Saturation:
            // Any value other than 1 counts as off and becomes 1.
            p.Saturation = p.Saturation == 1 ? 0 : 1;
            changed = true;
            break;
        case Tool::Screening: changed = EditPaneScreening(*image, target); break;
        case Tool::Pseudo:
            p.Pseudo = p.Pseudo == 1 ? 0 : 1;
            changed = true;
            break;
        default: break;
        }
    }
    if (changed) {
        ClearLoadedRange();
        UpdateDisplay(-1);
    } else if (tool == Tool::Manual || tool == Tool::Screening) {
        // The two-state button took the press as a switch: it shows the record again.
        SyncToolButtons();
    }
    return true;
}

bool CImageViewerDlg::AutoAdjust(const CxImage& image, TransformParam& p)
{
    DWORD bins[256] = {};
    ComputeHistogram(image, bins);
    // The full range is the starting point, and it is what the record gets if the search leaves
    // the two values alone.
    int low = 0;
    int high = 255;
    FindAutoLevels(bins, low, high);
    p.Histogram = 1;
    p.HistogramLow = low;
    p.HistogramHigh = high;
    // Set back to the full range, so that limits from an earlier manual edit do not mix with the
    // automatic ones.
    p.HistogramMin = 0;
    p.HistogramMax = 255;
    return true;
}

bool CImageViewerDlg::EditPaneToneCurve(const CxImage& image, const PaneToolTarget& target)
{
    TransformParam& p = *target.record;
    CToneCurveDlg dlg(this);
    dlg.SetToneRange(p);
    // The size follows from the condition's resolution code, not from the picture, which may have
    // been scaled for the pane.
    const CSize frame = FrameSizeOfCode(target.resolution);
    dlg.SetImage(&image, &frame);
    if (dlg.DoModal() != IDOK)
        return false;
    // The record is written only after OK, so cancelling leaves these fields as they were. Any
    // flag other than 1 is stored as 0.
    p.Histogram = dlg.m_param.Histogram == 1 ? 1 : 0;
    p.HistogramLow = dlg.m_param.HistogramLow;
    p.HistogramHigh = dlg.m_param.HistogramHigh;
    p.HistogramMin = dlg.m_param.HistogramMin;
    p.HistogramMax = dlg.m_param.HistogramMax;
    return true;
}

bool CImageViewerDlg::EditPaneScreening(const CxImage& image, const PaneToolTarget& target)
{
    TransformParam& p = *target.record;
    CIntensityScreeningDlg dlg(this);
    dlg.SetScreeningRange(p);
    const CSize frame = FrameSizeOfCode(target.resolution);
    dlg.SetImage(&image, &frame);
    // The zero-based point index, taken from the target.
    dlg.m_nContext = target.point;
    if (dlg.DoModal() != IDOK)
        return false;
    // Only the three screening fields are taken over; the tone limits in the same record are not
    // touched.
    p.Screening = dlg.m_param.Screening == 1 ? 1 : 0;
    p.ScreeningLow = dlg.m_param.ScreeningLow;
    p.ScreeningHigh = dlg.m_param.ScreeningHigh;
    return true;
}

// Works in three stages: copy the point's mixed records while holding the lists, run the dialog
// without them, then take them again to store the result. The dialog pumps messages for as long as
// it is open, so the lists must not be held across it.
void CImageViewerDlg::EditMixedToneCurve(int point)
{
    if (!m_pDocument || !m_frameSource)
        return;
    // Read once, so the records are looked up and stored for the same objective even if
    // m_objective changes while the dialog is open.
    const int objective = m_objective;
    const MixChannels mix = ChannelsOfMix(GetMixChannelCode());
    const bool inMix[3] = {mix.ph, mix.fl1, mix.fl2};
    // Each channel's mixed record index, read under the lock; -1 when the channel takes no part.
    int mixIndex[3] = {-1, -1, -1};
    bool hasImage[3] = {};
    bool handed[3] = {};
    TransformParam mixed[3];
    {
        auto lists = m_pDocument->Lists();
        if (m_currentRound < 0 || m_currentRound >= lists->rounds.GetSize() || point < 0 ||
            point >= lists->points.GetSize())
            return;
        CPointInfo& info = lists->points[point];
        const CRoundInfo& round = lists->rounds[m_currentRound];
        // Null when the round has no record for this point; every channel then counts as having no
        // image.
        const CRoundPoint* entry = point < round.points.GetSize() ? &round.points[point] : nullptr;
        for (int c = 0; c < 3; ++c) {
            if (!inMix[c])
                continue;
            for (int i = 0; i < info.conditions.GetSize(); ++i) {
                const CObCondition& cond = info.conditions[i];
                // The loop counts channels from 0 while filters start at 1, so c + 1 is the
                // filter.
                if (cond.objective != objective || cond.filter != c + 1)
                    continue;
                if (i < info.mixTones.GetSize()) {
                    mixIndex[c] = i;
                    // The composite shows each channel in its own pseudo colour.
                    TransformParam& m = info.mixTones[i];
                    if (i < info.tones.GetSize()) {
                        m.Pseudo = info.tones[i].Pseudo;
                        m.PseudoColor = info.tones[i].PseudoColor;
                    }
                    mixed[c] = m;
                }
                // The first matching condition decides. If it has no mixed record, the channel's
                // index stays -1 and the channel is left out.
                break;
            }
            hasImage[c] = entry && entry->FindImage(objective, c + 1);
        }
    }

    CWaitCursor wait;
    CChannelToneCurveDlg dlg(this);
    dlg.SetDocument(m_pDocument);
    m_frameSource->Free();
    m_frameSource->ReadBlock(m_pDocument, m_currentRound + 1, point + 1, GetZIndex(), objective);
    for (int c = 0; c < 3; ++c) {
        // A channel needs both a record to store to and an image to show; otherwise it is not
        // handed to the dialog.
        if (mixIndex[c] < 0 || !hasImage[c])
            continue;
        const pane_composition::Frame frame = m_frameSource->FrameOf(objective, c + 1);
        if (!frame.samples)
            continue;
        dlg.SetChannelToneRange(c + 1, mixed[c]);
        // The frame's own delivered size: the record's may not be what the file holds.
        handed[c] = dlg.SetChannelImage(c + 1, frame.width, frame.height, frame.samples, frame.count);
    }
    // The source gives up its frames before the dialog runs, so nothing below may use
    // frame.samples.
    m_frameSource->Free();
    if (dlg.DoModal() != IDOK)
        return;

    {
        auto lists = m_pDocument->Lists();
        // Checked again because the document may have changed while the dialog was open.
        if (point >= lists->points.GetSize())
            return;
        CPointInfo& info = lists->points[point];
        for (int c = 0; c < 3; ++c) {
            const int i = mixIndex[c];
            // A channel the dialog had no frame of was not edited: its record keeps its values.
            if (!handed[c] || i < 0 || i >= info.mixTones.GetSize())
                continue;
            const TransformParam& edited = dlg.ChannelParam(c + 1);
            TransformParam& m = info.mixTones[i];
            // Storing an edit also switches the adjustment on, even if it was off in the record
            // before.
            m.Histogram = 1;
            m.HistogramLow = edited.HistogramLow;
            m.HistogramHigh = edited.HistogramHigh;
            m.HistogramMin = edited.HistogramMin;
            m.HistogramMax = edited.HistogramMax;
        }
        if (objective >= 1 && objective <= 3)
            info.mixRound[objective - 1] = m_currentRound + 1;
    }
    ClearLoadedRange();
    UpdateDisplay(-1);
}

void CImageViewerDlg::OnZFocusGraph()
{
    if (!m_pMain)
        return;
    int number = 0;
    if (m_viewMode == 1) {
        number = m_displayedPoints[0];
    } else {
        // The selected index is zero-based and the displayed numbers are one-based. With index 2
        // selected and points 1 and 3 on view, 3 is chosen; with index 4 selected nothing matches,
        // and the fallback below takes 1.
        const int selected = m_pMain->GetSelectedPointIndex();
        for (int n : m_displayedPoints)
            if (n > 0 && n == selected + 1)
                number = n;
        if (number == 0)
            for (int n : m_displayedPoints)
                if (n > 0) {
                    number = n;
                    break;
                }
    }
    // Still 0 when no pane shows a point, and then there is no graph to open.
    if (number < 1)
        return;
    m_pMain->ShowFocusGraph(kFocusGraphShow, number, m_objective);
}
