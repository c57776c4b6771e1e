// The ratio series of one point: channel means per round, read from the image sets.
#include "ExperimentDoc.h"
#include "IcsImageFile.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

constexpr int kStatusCalculate = 4;

// Mean of sample / 16 over the part of `area` inside the frame; 0 when no pixel is inside.
std::uint16_t AreaMean(const CIcsImageFile::Frame& frame, int width, int height, const CObROI& area)
{
    // A frame with fewer samples than its size claims is turned away here, before any row pointer
    // is formed. The factors are widened first so that the product cannot overflow an int.
    if (width <= 0 || height <= 0 || frame.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return 0;
    // The right and bottom edges are exclusive. An area from -5 to 10 in a frame 8 wide covers the
    // columns 0 to 7.
    const int left = std::max(area.left, 0);
    const int top = std::max(area.top, 0);
    const int right = std::min(area.right, width);
    const int bottom = std::min(area.bottom, height);
    if (left >= right || top >= bottom)
        return 0;
    // The division by 16 is done per sample and drops its fraction: samples 31 and 33 give 1 + 2 =
    // 3, and the mean of the two is 3 / 2 = 1. A mean is at most 4095, so it fits the 16-bit
    // result.
    std::uint64_t sum = 0;
    for (int y = top; y < bottom; ++y) {
        const std::uint16_t* row = frame.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = left; x < right; ++x)
            sum += row[x] / 16u;
    }
    const auto count = static_cast<std::uint64_t>(right - left) * static_cast<std::uint64_t>(bottom - top);
    return static_cast<std::uint16_t>(sum / count);
}

} // namespace

// The point number starts at 1. The return value is the number of rounds in the document, even
// when the loop was stopped early, or 0 when there is nothing to calculate, which includes an area
// series whose rounds are all done.
int CExperimentDoc::CalcRatioSeries(int point, int zPlane, int objective, int direction, ICalculationStatus* status)
{
    int fl1 = -1, fl2 = -1, rounds = 0;
    bool wholeImage = true;
    int start = 0;
    {
        auto lists = Lists();
        rounds = lists->rounds.GetSize();
        if (rounds == 0 || point < 1 || point > lists->points.GetSize() || point > lists->rounds[0].points.GetSize())
            return 0;
        const CRoundPoint& first = lists->rounds[0].points[point - 1];
        if (first.images.IsEmpty())
            return 0;
        // The image positions found in the first round are used for all rounds. If several images
        // match a channel, the last one is taken.
        for (int i = 0; i < first.images.GetSize(); ++i) {
            const CObCondition& c = first.images[i].condition;
            if (c.objective == objective && c.filter == 2)
                fl1 = i;
            if (c.objective == objective && c.filter == 3)
                fl2 = i;
        }
        if (fl1 < 0 && fl2 < 0)
            return 0;

        ratioRequest.point = point;
        ratioRequest.objective = objective;
        ratioRequest.zPlane = zPlane;
        // A single channel is given by its filter code, 2 or 3, and 6 stands for both.
        ratioRequest.channels = fl1 >= 0 && fl2 >= 0 ? 6 : fl1 >= 0 ? 2 : 3;
        lists->ratioValues.SetSize(rounds);

        const CPointInfo& info = lists->points[point - 1];
        // The objective is tested first because it indexes the table. With -1 the next line stops
        // before it touches rois, so an objective outside 1 to 3 means the whole image.
        const int roi = objective >= 1 && objective <= 3 ? info.currentRoi[objective - 1] : -1;
        wholeImage = roi < 0 || roi >= info.rois[objective - 1].GetSize();
        if (wholeImage) {
            ratioRequest.roi = 0;
        } else {
            ratioRequest.roi = roi + 1;
            ratioRequest.roiRect = info.rois[objective - 1][roi];
            // Means of the same area series from an earlier call are kept, and work resumes after
            // them. A whole-image series starts at round 0 each time.
            if (ratioRequest.SameSeries(lastRatioRequest))
                start = lastRatioRequest.roundsDone;
            if (start >= rounds)
                return 0;
        }
    }

    // The mean of image `index` of round j's entry, or -1 when the entry lacks it.
    auto storedMean = [this, point](int j, int index) -> int {
        // The lists are fetched anew and the bounds checked again on each call, as they are not
        // held between the steps of the loop.
        auto lists = Lists();
        if (index < 0 || j >= lists->rounds.GetSize() || point > lists->rounds[j].points.GetSize())
            return -1;
        const CRoundPoint& rp = lists->rounds[j].points[point - 1];
        return index < rp.images.GetSize() ? rp.images[index].meanIntensity : -1;
    };

    if (status)
        status->ShowStatusWindow(kStatusCalculate);
    // One reader for the series: each round starts from empty frames, as with a new reader, but
    // reuses the storage of the last.
    CIcsImageFile reader(this);
    int j = start;
    for (; j < rounds && !statusBusy && !abortCalculation; ++j) {
        if (status)
            status->SetStatusMessage(kStatusCalculate, j, rounds);
        if (wholeImage) {
            // A mean of 0 counts as not yet calculated and causes a read. A missing channel gives
            // -1, which does not, so rounds with known means need no file access.
            if (storedMean(j, fl1) == 0 || storedMean(j, fl2) == 0) {
                // The reader stores each channel's mean in the image records.
                reader.ReleaseFrames();
                reader.ReadBlock(j + 1, point, zPlane, objective, false);
            }
            const int m1 = storedMean(j, fl1);
            const int m2 = storedMean(j, fl2);
            auto lists = Lists();
            if (j < lists->ratioValues.GetSize()) {
                CRatioValue& v = lists->ratioValues[j];
                // The -1 of a missing image is stored as 0.
                v.fl1Mean = static_cast<std::uint16_t>(std::max(m1, 0));
                if (fl2 >= 0)
                    v.fl2Mean = static_cast<std::uint16_t>(std::max(m2, 0));
            }
        } else {
            CObROI area;
            {
                auto lists = Lists();
                // The old value is cleared before the read, so a round whose images cannot be read
                // ends with means of 0.
                if (j < lists->ratioValues.GetSize())
                    lists->ratioValues[j] = CRatioValue();
                area = ratioRequest.roiRect;
            }
            const bool hasFl1 = storedMean(j, fl1) >= 0;
            const bool hasFl2 = storedMean(j, fl2) >= 0;
            reader.ReleaseFrames();
            std::uint16_t m1 = 0, m2 = 0;
            if ((hasFl1 || hasFl2) && reader.ReadBlock(j + 1, point, zPlane, objective, false)) {
                // Each frame at the size the set stores it, which need not be the size of its
                // channel's record (a set takes the size of the objective's first image).
                if (hasFl1)
                    m1 = AreaMean(reader.GetBufferSlot(objective, 2), reader.GetFrameWidth(objective, 2),
                                  reader.GetFrameHeight(objective, 2), area);
                if (hasFl2)
                    m2 = AreaMean(reader.GetBufferSlot(objective, 3), reader.GetFrameWidth(objective, 3),
                                  reader.GetFrameHeight(objective, 3), area);
            }
            auto lists = Lists();
            if (j < lists->ratioValues.GetSize()) {
                lists->ratioValues[j].fl1Mean = m1;
                lists->ratioValues[j].fl2Mean = m2;
            }
        }
    }

    {
        auto lists = Lists();
        if (!wholeImage) {
            // After a stop the list keeps just the rounds done. If 40 of 100 rounds were finished,
            // it has 40 values, and the next request for the same series starts at j = 40.
            lists->ratioValues.SetSize(std::min(j, lists->ratioValues.GetSize()));
            ratioRequest.roundsDone = j;
            lastRatioRequest = ratioRequest;
        }
    }
    // Clearing the flag after the loop lets an abort set just before the loop take effect too. The
    // ratios are still computed from the means gathered so far.
    abortCalculation = 0;
    ComputeRatios(direction);
    if (status)
        status->HideStatusWindow();
    return rounds;
}
