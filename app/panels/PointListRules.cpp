/*
 * Works out list indexes and display texts from the records passed in. The functions change
 * nothing, keep no state and take no lock, so a caller that shares the document holds its lists
 * for the length of the call. The insert and delete rules both protect the match between a point's
 * row and the entry at the same index in each round.
 */
#include "PointListRules.h"

#include "NameTables.h"

#include <cstdio>

bool IsTimeLapseStarted(const CExperimentDoc& doc) { return doc.statusRunning != 0; }

bool HasCapturedRounds(const CExperimentLists& lists) { return lists.rounds.GetSize() > 0; }

int FindPointInsertIndex(const CPointInfoArray& points, int dish, bool roundsCaptured)
{
    const int count = points.GetSize();
    if (count >= kMaxPoints)
        return -1;
    if (roundsCaptured)
        return count;
    // Relies on the points already being in dish order, since the scan stops at the first higher
    // dish. With dishes 1, 1, 3 a new point of dish 1 or 2 gets index 2, and one of dish 3 gets
    // index 3.
    for (int i = 0; i < count; ++i)
        if (points[i].pointDish > dish)
            return i;
    return count;
}

bool CanDeletePointAt(const CExperimentLists& lists, bool started, int row)
{
    const CRoundInfoArray& rounds = lists.rounds;
    if (!started || rounds.GetSize() == 0)
        return true;
    if (row < 0 || row >= rounds[0].points.GetSize())
        return false;
    for (int r = 0; r < rounds.GetSize(); ++r) {
        // A later round can hold fewer entries than the first; one too short for the row holds no
        // image of it and does not block the deletion.
        const CRoundPointArray& roundPoints = rounds[r].points;
        if (row < roundPoints.GetSize() && roundPoints[row].images.GetSize() > 0)
            return false;
    }
    return true;
}

namespace {

std::string ChannelPart(const CObCondition& condition, const CFilterSettings& filters)
{
    return "(" + filters.GetName(condition.filter) + " " + condition.GetExposureText() + ") ";
}

} // namespace

std::string FormatConditionSummary(const CPointInfo& point, const CFilterSettings& filters, int nosepieceKind)
{
    const CRecordArray<CObCondition>& conditions = point.conditions;
    if (conditions.GetSize() == 0)
        return std::string();
    std::string text;
    // Channels form the outer loop so the parts come in channel order however the conditions are
    // stored.
    for (int channel = 1; channel <= 3; ++channel) {
        for (int k = 0; k < conditions.GetSize(); ++k) {
            if (conditions[k].filter == channel) {
                text += ChannelPart(conditions[k], filters);
                break;
            }
        }
    }
    const int objective = conditions[0].objective;
    text += GetObjectiveName(objective, nosepieceKind);
    for (int k = 1; k < conditions.GetSize(); ++k) {
        if (conditions[k].objective != objective) {
            text += " etc";
            break;
        }
    }
    return text;
}

std::string FormatObjectiveSummary(const CPointInfo& point, const CFilterSettings& filters, int nosepieceKind)
{
    const CRecordArray<CObCondition>& conditions = point.conditions;
    std::string text;
    // Unlike the summary above, this loop does not stop at the first match: two conditions with
    // the same objective and channel both appear.
    for (int objective = 1; objective <= 3; ++objective) {
        std::string part;
        for (int channel = 1; channel <= 3; ++channel)
            for (int k = 0; k < conditions.GetSize(); ++k)
                if (conditions[k].objective == objective && conditions[k].filter == channel)
                    part += ChannelPart(conditions[k], filters);
        if (part.empty())
            continue;
        if (!text.empty())
            text += ", ";
        text += part + GetObjectiveName(objective, nosepieceKind);
    }
    return text;
}

std::string FormatConditionZ(const CObCondition& condition)
{
    char text[128];
    const int planes = condition.zStack.GetSize();
    // A single plane has no range, so zero planes and one plane both print the plain Z.
    if (planes < 2) {
        std::snprintf(text, sizeof text, "%.2lf um", PulsesToMicronsZ(condition.pointZ));
    } else {
        std::snprintf(text, sizeof text, "%.2lf um (%.2lfum - %.2lfum, %dsteps)", PulsesToMicronsZ(condition.pointZ),
                      PulsesToMicronsZ(condition.zStack[0].zstack),
                      PulsesToMicronsZ(condition.zStack[planes - 1].zstack), planes);
    }
    return text;
}
