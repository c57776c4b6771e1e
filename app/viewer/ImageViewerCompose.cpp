// The composition of the current round: the displayed points' frames of the round become the
// owned pane images. Records are copied under the document lock; frames are read after it is
// released, and each frame is used at the size the reader delivered it.
#include "ImageViewerDlg.h"

#include "PaneComposition.h"
#include "ViewerFrameSource.h"
#include "Settings.h"

#include "LogFile.h"
#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"

namespace {

using pane_composition::Frame;

// What one displayed point contributes to a round, copied out of the document.
struct PointRecords {
    // Counted from 0 as in the document's point list; ReadBlock gets it plus one.
    int pointIndex = -1;
    // False when the round has fewer entries than the document has points. The record still takes
    // its slot, so the points after it do not move up.
    bool hasEntry = false;
    CRoundPoint entry;
    // Display records and resolution codes by channel (1..3) for the current objective.
    TransformParam params[3];
    // Indexed by channel minus 1. A false flag makes the composition pass null instead of the
    // default record in `params`.
    bool hasParam[3] = {false, false, false};
};

// Holds one point's frames at a time. The frames it returns point into the reader's buffers, so
// they must be used or copied before Free or the next ReadBlock.
class ImageSetFrameSource : public ViewerFrameSource {
public:
    void ReadBlock(CExperimentDoc* doc, int round, int point, int z, int objective) override
    {
        m_reader.document = doc;
        m_reader.ReadBlock(round, point, z, objective, false);
    }
    Frame FrameOf(int objective, int channel) override
    {
        // An objective or channel outside 1..3 gives an empty frame instead of reaching the
        // reader's buffers, so callers may ask for channels that were not captured.
        if (objective < 1 || objective > 3 || channel < 1 || channel > 3)
            return {};
        const CIcsImageFile::Frame& f = m_reader.GetBufferSlot(objective, channel);
        if (f.empty())
            return {};
        return {f.data(), f.size(), m_reader.GetFrameWidth(objective, channel),
                m_reader.GetFrameHeight(objective, channel)};
    }
    void Free() override { m_reader.FreeBuffers(); }

private:
    CIcsImageFile m_reader;
};

// The first image of the objective and channel in the entry, or null.
const CRoundImage* FindChannel(const CRoundPoint& entry, int objective, int channel)
{
    for (int i = 0; i < entry.images.GetSize(); ++i) {
        const CRoundImage& im = entry.images[i];
        if (im.condition.objective == objective && im.condition.filter == channel)
            return &im;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<ViewerFrameSource> MakeImageSetFrameSource() { return std::make_unique<ImageSetFrameSource>(); }

void CImageViewerDlg::ClearOwnedImages()
{
    // The shown pointers are cleared together with the owned images, so none is left pointing at
    // an image that has been deleted.
    for (int s = 0; s < 4; ++s)
        for (int c = 0; c < 4; ++c) {
            m_shownImages[s][c] = nullptr;
            m_ownedImages[s][c].reset();
            m_ownedResolution[s][c] = 0;
        }
}

void CImageViewerDlg::FreeRawFrames()
{
    for (int s = 0; s < 4; ++s) {
        m_rawFl1[s] = RawFrame();
        m_rawFl2[s] = RawFrame();
    }
}

void CImageViewerDlg::ComposeCurrentRound()
{
    // An unchanged round is not composed again, except round 0, which always goes on. With 3 shown
    // and 3 current the call returns here; with 0 and 0 the range below decides whether there is
    // work.
    if (!m_dirty && m_lastRoundShown == m_currentRound && !(m_lastRoundShown == 0 && m_currentRound == 0))
        return;
    CExperimentDoc* doc = m_pDocument;

    const int n = m_roundCount;
    // `f` is one past the row to compose, capped at the round count. With 10 rounds and current
    // round 4 it is 5, and a start of 4 composes row 4 alone.
    const int f = std::min(m_currentRound + 1, n);
    // m_loadedStart keeps the `f` of the last composition. If it still equals `f`, the row is
    // already loaded and the loop below does not run. A negative playback step bypasses this and
    // starts at the current round itself.
    int start = m_loadedStart;
    if (m_playback->m_step < 0)
        start = m_currentRound;
    else if (start != f)
        start = f - 1;
    // The images survive only when nothing is to be loaded and there are rounds at all.
    if (start != f || n == 0)
        ClearOwnedImages();
    if (start < f)
        for (int s = 0; s < 4; ++s)
            m_hasPh[s] = m_hasFl1[s] = m_hasFl2[s] = m_hasRatio[s] = false;

    // One snapshot serves the whole call, so every slot's ratio is made with the same thresholds
    // even if the settings change meanwhile.
    const auto settings = g_settings.Snapshot();
    // Without a document, or with current round -1 (which makes f 0), no row is composed.
    for (int row = std::max(start, 0); doc && row < f; ++row) {
        // Copy what the row needs; a round worker may append rounds meanwhile.
        std::vector<PointRecords> records;
        CFilterSettings filters = doc->filterSettings;
        {
            auto lists = doc->Lists();
            // The row is checked against the list itself while it is held, because m_roundCount is
            // the viewer's own number and need not match it.
            if (row >= lists->rounds.GetSize())
                break;
            const CRoundInfo& round = lists->rounds[row];
            // The first four selected points fill the slots in document order: if points 1, 4 and
            // 5 are selected, they take slots 0, 1 and 2.
            for (int p = 0; p < lists->points.GetSize() && records.size() < 4; ++p) {
                const CPointInfo& info = lists->points[p];
                if (!info.selected)
                    continue;
                PointRecords rec;
                rec.pointIndex = p;
                if (p < round.points.GetSize()) {
                    rec.hasEntry = true;
                    rec.entry = round.points[p];
                }
                // Conditions and tones run in parallel, so the loop stops at the shorter list. For
                // each channel the first matching condition wins, as FindChannel takes the first
                // matching image.
                for (int k = 0; k < info.conditions.GetSize() && k < info.tones.GetSize(); ++k) {
                    const CObCondition& cond = info.conditions[k];
                    if (cond.objective == m_objective && cond.filter >= 1 && cond.filter <= 3 &&
                        !rec.hasParam[cond.filter - 1]) {
                        rec.params[cond.filter - 1] = info.tones[k];
                        rec.hasParam[cond.filter - 1] = true;
                    }
                }
                records.push_back(std::move(rec));
            }
        }

        for (std::size_t slot = 0; slot < records.size(); ++slot) {
            PointRecords& rec = records[slot];
            const int s = static_cast<int>(slot);
            // Freed before the entry test, so a slot without an entry does not leave the previous
            // point's frames in memory.
            m_frameSource->Free();
            if (!rec.hasEntry)
                continue;
            ++m_readCount;
            // The reader counts rounds and points from 1: row 4 and point index 0 are read as
            // round 5, point 1.
            m_frameSource->ReadBlock(doc, row + 1, rec.pointIndex + 1, GetZIndex(), m_objective);

            const CRoundPoint& entry = rec.entry;
            const bool channels = m_viewMode == 1;
            bool composedPoint = false;
            int count = 0;
            for (int i = 0; i < entry.images.GetSize(); ++i) {
                const CRoundImage& im = entry.images[i];
                if (im.condition.objective != m_objective)
                    continue;
                const int channel = im.condition.filter;
                // The channel view places an image by its channel, the point view by its order
                // among the objective's images. Images of channels 1 and 3 get indexes 0 and 2 in
                // the first case, 0 and 1 in the second.
                const int index = channels ? channel - 1 : count;
                // Counted before the checks below, so an image that is skipped still uses up its
                // number.
                ++count;
                if (channel < 1 || channel > 3)
                    continue;
                const Frame frame = m_frameSource->FrameOf(m_objective, channel);
                // This test must come before the copy below, which reads width times height
                // samples from the frame.
                if (!frame.Fits())
                    continue;
                if (index >= 0 && index < 4)
                    m_ownedResolution[s][index] = im.condition.resolution;
                // The fluorescence samples are copied because the frame source is freed after each
                // point. Widening the width first keeps the product from overflowing int.
                if (channel == 2 || channel == 3) {
                    RawFrame& raw = channel == 2 ? m_rawFl1[s] : m_rawFl2[s];
                    raw.samples.assign(frame.samples, frame.samples + std::size_t(frame.width) * frame.height);
                    raw.width = frame.width;
                    raw.height = frame.height;
                }
                if (!channels) {
                    if (composedPoint)
                        continue;
                    // In the point view the first usable frame composes the whole slot from all
                    // channels. Later images of the point add only their raw samples and
                    // resolution.
                    composedPoint = true;
                    std::unique_ptr<CxImage> ratio;
                    const bool ratioOn = m_pointsSwitches.ratio || m_pointsRemembered.ratio;
                    if (ratioOn && m_ratioDirectionPoints != -1 && FindChannel(entry, m_objective, 2) &&
                        FindChannel(entry, m_objective, 3)) {
                        ratio = pane_composition::RatioImage(
                            m_frameSource->FrameOf(m_objective, 2), m_frameSource->FrameOf(m_objective, 3),
                            m_ratioDirectionPoints, settings->RATIO_THRESHOLD1, settings->RATIO_THRESHOLD2);
                        if (ratio) {
                            m_channelWords[0] = kWordRatio;
                            m_hasRatio[s] = true;
                        }
                    }
                    // A copy is widened by the remembered switches, so the switches themselves
                    // stay as they are.
                    ChannelSwitches on = m_pointsSwitches;
                    on.ph = on.ph || m_pointsRemembered.ph;
                    on.fl1 = on.fl1 || m_pointsRemembered.fl1;
                    on.fl2 = on.fl2 || m_pointsRemembered.fl2;
                    on.ratio = on.ratio || m_pointsRemembered.ratio;
                    pane_composition::SlotInput in;
                    const bool switches[3] = {on.ph, on.fl1, on.fl2};
                    for (int c = 0; c < 3; ++c) {
                        const CRoundImage* ci = FindChannel(entry, m_objective, c + 1);
                        bool& present = c == 0 ? m_hasPh[s] : c == 1 ? m_hasFl1[s] : m_hasFl2[s];
                        // Presence records what was captured, whether or not the channel is
                        // switched on; only `on` needs both.
                        present = ci != nullptr;
                        in.on[c] = switches[c] && ci;
                        in.frames[c] = m_frameSource->FrameOf(m_objective, c + 1);
                        // These are pointers into `rec`, which outlives the ComposeSlot call.
                        in.params[c] = rec.hasParam[c] ? &rec.params[c] : nullptr;
                        in.saturationLevel[c] = ci ? pane_composition::SaturationLevel(ci->condition.resolution) : 255;
                    }
                    // The slot input only borrows the ratio image; `ratio` must stay alive until
                    // ComposeSlot has returned.
                    in.ratio = on.ratio && m_ratioDirectionPoints >= 0 ? ratio.get() : nullptr;
                    pane_composition::SlotResult r = pane_composition::ComposeSlot(in, filters);
                    m_ownedImages[s][0] = std::move(r.image);
                    continue;
                }
                if (index < 0 || index > 2)
                    continue;
                m_ownedImages[s][index] = pane_composition::ChannelImage(
                    frame, rec.hasParam[index] ? &rec.params[index] : nullptr, channel, filters, true,
                    pane_composition::SaturationLevel(im.condition.resolution));
                if (m_ownedImages[s][index])
                    m_channelWords[index] = channel == 1 ? kWordPh : channel == 2 ? kWordFl1 : kWordFl2;
            }

            if (m_viewMode == 1) {
                // The combined pane.
                std::unique_ptr<CxImage> ratio;
                const Frame fl1 = m_frameSource->FrameOf(m_objective, 2);
                const Frame fl2 = m_frameSource->FrameOf(m_objective, 3);
                // While any pane is enlarged, the combined image takes the enlarged pane's ratio
                // direction instead of the channel row's.
                const int direction = m_enlargedPane >= 0 ? m_ratioDirectionEnlarged : m_ratioDirectionChannels;
                if (m_channelsSwitches.ratio && fl1.Fits() && fl2.Fits())
                    ratio = pane_composition::RatioImage(fl1, fl2, direction, settings->RATIO_THRESHOLD1,
                                                         settings->RATIO_THRESHOLD2);
                pane_composition::SlotInput in;
                // The extra flags draw FL1 or FL2 into the combined image even when their own
                // switch is off.
                const bool switches[3] = {m_channelsSwitches.ph, m_channelsSwitches.fl1 || m_channelsExtraFl1,
                                          m_channelsSwitches.fl2 || m_channelsExtraFl2};
                for (int c = 0; c < 3; ++c) {
                    const CRoundImage* ci = FindChannel(entry, m_objective, c + 1);
                    bool& present = c == 0 ? m_hasPh[s] : c == 1 ? m_hasFl1[s] : m_hasFl2[s];
                    present = ci != nullptr;
                    in.on[c] = switches[c] && ci;
                    in.frames[c] = m_frameSource->FrameOf(m_objective, c + 1);
                    in.params[c] = rec.hasParam[c] ? &rec.params[c] : nullptr;
                    in.saturationLevel[c] = ci ? pane_composition::SaturationLevel(ci->condition.resolution) : 255;
                }
                // The ratio takes part only if the image could be made and the direction is not
                // negative; both the slot input and the channel word depend on this.
                const bool ratioCounts = ratio && m_channelsSwitches.ratio && direction >= 0;
                in.ratio = ratioCounts ? ratio.get() : nullptr;
                if (ratioCounts)
                    m_hasRatio[s] = true;
                pane_composition::SlotResult r = pane_composition::ComposeSlot(in, filters);
                if (r.word || ratioCounts)
                    m_channelWords[3] = r.word | (ratioCounts ? kWordRatio : 0);
                m_ownedImages[s][3] = std::move(r.image);
            }
        }
        m_frameSource->Free();
    }
    // Storing `f` makes the next call for the same round find start equal to `f` and keep the
    // images.
    m_loadedStart = f;
    m_lastRoundShown = m_currentRound;
    m_dirty = false;
}

void CImageViewerDlg::CheckMixedToneCurve()
{
    CExperimentDoc* doc = m_pDocument;
    if (!doc)
        return;
    // The mix rounds are copied out so that AutoToneFromRound runs after the hold on the lists has
    // ended.
    std::vector<std::array<int, 3>> rounds;
    int roundsInDocument = 0;
    {
        auto lists = doc->Lists();
        roundsInDocument = lists->rounds.GetSize();
        for (int p = 0; p < lists->points.GetSize(); ++p) {
            const CPointInfo& info = lists->points[p];
            rounds.push_back({info.mixRound[0], info.mixRound[1], info.mixRound[2]});
        }
    }
    for (std::size_t p = 0; p < rounds.size(); ++p) {
        // Round 0 for a single objective is enough: {2,0,1} triggers the call, {1,1,1} does not.
        // Without any round in the document nothing is set, since the tones are taken from round
        // 1.
        bool needed = false;
        for (int ob = 0; ob < 3; ++ob) {
            DebugTrace("### CheckMixedToneCurve : Point[%d],Nosepiece[%d]=%d\n", static_cast<int>(p), ob,
                       rounds[p][static_cast<std::size_t>(ob)]);
            // The loop does not stop at the first zero, so the trace above shows all three
            // objectives.
            needed = needed || rounds[p][static_cast<std::size_t>(ob)] == 0;
        }
        // One call sets every objective's mix tones from round 1.
        if (needed && roundsInDocument > 0)
            doc->AutoToneFromRound(1, static_cast<int>(p) + 1);
    }
}
