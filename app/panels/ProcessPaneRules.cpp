/*
 * Turns schedules, round entries and view flags into the numbers, texts and colours of the run
 * panels. It keeps no state and takes no lock, so callers hold the document's lists while they
 * pass references into them. ClickViewFlag is the one function that writes to its arguments; it
 * reports whether a flag changed so the caller can redraw and notify.
 */
#include "ProcessPaneRules.h"

#include "MainWindowServices.h"
#include "NameTables.h"
#include "PathUtil.h"

#include <cstdio>

int SumScheduledRounds(const CTimeLapseSettingArray& blocks)
{
    int total = 0;
    for (int i = 0; i < blocks.GetSize(); ++i)
        total += blocks[i].rounds;
    return total;
}

std::string FormatRoundProgress(int currentRound, int totalRounds)
{
    return std::to_string(currentRound) + " / " + std::to_string(totalRounds);
}

std::string FormatElapsedProgress(std::int64_t elapsedSeconds, std::int64_t totalSeconds)
{
    return FormatElapsedTime(static_cast<int>(elapsedSeconds), true, true) + " / " +
        FormatElapsedTime(static_cast<int>(totalSeconds), true, true);
}

std::int64_t PlannedFinishTime(std::int64_t start, const CTimeLapseSettingArray& blocks)
{
    std::int64_t finish = start;
    // Block 0 alone is flagged as first. ScheduleCellText passes the same flag, so the durations
    // in the schedule's cells add up to this finish minus the start.
    for (int i = 0; i < blocks.GetSize(); ++i)
        finish += blocks[i].GetDuration(i == 0);
    return finish;
}

COLORREF StatusMessageColor(int kind)
{
    switch (kind) {
    case 1: return RGB(255, 194, 14);
    case 2: return RGB(255, 96, 0);
    default: return RGB(255, 255, 191);
    }
}

namespace {

std::string ChannelPart(const CObCondition& condition, const CFilterSettings& filters)
{
    return "(" + filters.GetName(condition.filter) + " " + condition.GetExposureText() + ") ";
}

} // namespace

std::string FormatRoundPointSummary(const CRoundPoint& entry, const CFilterSettings& filters, int nosepieceKind)
{
    const CRecordArray<CRoundImage>& images = entry.images;
    std::string text;
    for (int channel = 1; channel <= 3; ++channel) {
        for (int k = 0; k < images.GetSize(); ++k) {
            if (images[k].condition.filter == channel) {
                text += ChannelPart(images[k].condition, filters);
                break;
            }
        }
    }
    // Leaves before images[0] is read; the text is still empty here, because no channel found an
    // image.
    if (images.GetSize() == 0)
        return text;
    const int objective = images[0].condition.objective;
    text += GetObjectiveName(objective, nosepieceKind);
    for (int k = 1; k < images.GetSize(); ++k) {
        if (images[k].condition.objective != objective) {
            text += " etc";
            break;
        }
    }
    return text;
}

std::string FormatRoundPointDetail(const CRoundPoint& entry, const CFilterSettings& filters, int nosepieceKind)
{
    std::string text;
    for (int objective = 1; objective <= 3; ++objective) {
        std::string part;
        for (int channel = 1; channel <= 3; ++channel)
            if (const CRoundImage* image = entry.FindImage(objective, channel))
                part += ChannelPart(image->condition, filters);
        if (part.empty())
            continue;
        if (!text.empty())
            text += ", ";
        text += part + GetObjectiveName(objective, nosepieceKind);
    }
    return text;
}

int FindViewedPoint(const CPointInfoArray& points, int position)
{
    if (position < 1)
        return -1;
    int seen = 0;
    // The flag is tested before the counter moves, so unflagged points are not counted: flags 0,
    // 1, 0, 1 and position 2 give index 3.
    for (int i = 0; i < points.GetSize(); ++i)
        if (points[i].selected && ++seen == position)
            return i;
    return -1;
}

bool ClickViewFlag(CPointInfoArray& points, int index, int viewMode)
{
    if (index < 0 || index >= points.GetSize())
        return false;
    if (viewMode == kViewChannels) {
        // A click on a box already set is refused, so a click in this view cannot leave the viewer
        // without a point.
        if (points[index].selected)
            return false;
        // Writes every flag, which also clears several left set by the Points view.
        for (int i = 0; i < points.GetSize(); ++i)
            points[i].selected = i == index ? 1 : 0;
        return true;
    }
    // Clearing needs no count and may remove the last flag, so the Points view can end with no
    // point chosen.
    if (points[index].selected) {
        points[index].selected = 0;
        return true;
    }
    int viewed = 0;
    for (int i = 0; i < points.GetSize(); ++i)
        viewed += points[i].selected ? 1 : 0;
    // The clicked point is not in the count, as its flag is clear here. With three set it becomes
    // the fourth; with four set the click changes nothing.
    if (viewed >= kMaxViewedPoints)
        return false;
    points[index].selected = 1;
    return true;
}

std::string ScheduleCellText(const CTimeLapseSetting& block, int index, int column)
{
    switch (column) {
    case 1: return FormatElapsedTime(block.interval, true, true);
    case 2: return FormatElapsedTime(block.GetDuration(index == 0), true, true);
    case 3: return std::to_string(block.rounds);
    // A stream time of 30 gives "30sec"; zero or less leaves the cell blank.
    case 4: return block.streamTime > 0 ? std::to_string(block.streamTime) + "sec" : std::string();
    default: return std::string();
    }
}

const char* ScheduleRoundsHeader(bool streamMode) { return streamMode ? "Blocks" : "Rounds"; }

const char* ScheduleStreamHeader(bool streamMode) { return streamMode ? "Stream" : ""; }
