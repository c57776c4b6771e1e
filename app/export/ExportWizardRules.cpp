/*
 * Holds the decisions behind the export save pages as functions of their arguments, with no window
 * or document access. One group picks formats and opens the movie timing, where either the rate or
 * the total time is given and the other is derived. Another turns offsets into plane numbers and
 * builds or checks output names. The last infers a tile grid from stage positions and then maps
 * that grid to point indexes; DetectTiling's type value is what BuildTileList interprets.
 */
#include "ExportWizardRules.h"

#include "ExportRounds.h"
#include "NameTables.h"
#include "PathUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

const ExportFormat* FindExportFormat(int id)
{
    for (const ExportFormat& row : ExportFormatTable)
        if (row.id == id)
            return &row;
    return nullptr;
}

bool IsMovieAllowed(int timeRange, int frames) { return timeRange != kExportOneShot && frames >= 2; }

bool IsFrequencyOffered(int timeRange) { return timeRange == kExportAll || timeRange == kExportInputRange; }

std::vector<int> ExportFormatIds(bool movieAllowed, bool largeImage)
{
    std::vector<int> ids;
    for (const ExportFormat& row : ExportFormatTable) {
        if (row.id == kExportMovieFormatId && !movieAllowed)
            continue;
        if (largeImage && row.greyBits == 16)
            continue;
        ids.push_back(row.id);
    }
    return ids;
}

int PreselectedFormat(const std::vector<int>& ids, int remembered)
{
    if (std::find(ids.begin(), ids.end(), remembered) != ids.end())
        return remembered;
    return ids.empty() ? -1 : ids.front();
}

MovieTiming TimingFromRate(int frames, int frameRate)
{
    MovieTiming timing;
    timing.frameRate = frameRate;
    // Integer division: 100 frames at rate 30 give 3, while 5 frames give 0 and are raised to 1. A
    // rate of 0 or less takes the frame count instead of dividing.
    timing.totalTime = std::max(1, std::min(frameRate > 0 ? frames / frameRate : frames, frames));
    timing.rateText = FormatTrimmedNumber(frameRate, 2);
    return timing;
}

MovieTiming TimingFromTotal(int frames, int totalTime)
{
    MovieTiming timing;
    timing.totalTime = totalTime;
    const int total = std::max(totalTime, 1);
    // The stored rate is whole and clamped, the text is not: 100 frames over 30 store 3 but show
    // the quotient 3.33, and 500 over 5 store 60 but show 100.
    timing.frameRate = std::clamp(frames / total, 1, 60);
    timing.rateText = FormatTrimmedNumber(static_cast<double>(frames) / total, 2);
    return timing;
}

OpeningTiming OpenMovieTiming(int frames, int aviRate, int aviTime, int aviInputTime, int aviFrequency)
{
    OpeningTiming opening;
    // With 10 frames and a remembered time of 20 the time cannot be kept, so the page opens from
    // the frame rate.
    opening.inputTime = frames < aviTime ? 0 : aviInputTime;
    const int total = std::max(aviTime, 1) >= frames ? frames : std::max(aviTime, 1);
    opening.timing = opening.inputTime ? TimingFromTotal(frames, total) : TimingFromRate(frames, aviRate);
    opening.frequencyOn = aviFrequency > 1;
    // A remembered value of 1 or less opens switched off, with 2 ready in the field.
    opening.frequency = aviFrequency > 1 ? aviFrequency : 2;
    return opening;
}

std::string ZOffsetText(int pulses)
{
    if (pulses == 0)
        return "0.0";
    char text[64];
    std::snprintf(text, sizeof text, pulses > 0 ? "+%.2lf" : "%.2lf", PulsesToMicronsZ(pulses));
    return text;
}

std::vector<int> ExportPlanes(const ZStackOffsets& stack, bool saveZStack, int zMode, int fromOffset, int toOffset)
{
    // focusEntry is 0-based and planes are 1-based, so focus entry 4 is plane 5.
    if (!saveZStack)
        return {stack.focusEntry + 1};
    if (zMode == 0)
        return {0};
    std::vector<int> planes;
    // Both ends are included: offsets 20, 10, 0, -10 with the range 0 to 10 give planes 2 and 3. A
    // "from" above "to" gives an empty list.
    for (std::size_t i = 0; i < stack.offsets.size(); ++i)
        if (fromOffset <= stack.offsets[i] && stack.offsets[i] <= toOffset)
            planes.push_back(static_cast<int>(i) + 1);
    return planes;
}

std::string SanitizePathPart(const std::string& name)
{
    if (name == "." || name == "..")
        return "_";
    std::string part = name;
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // replaced as control characters.
    for (char& c : part)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return part;
}

SingleExportNames DefaultSingleExportNames(const std::string& base, const bool channels[4], bool timeLapseLog,
                                           bool intensity, bool marks)
{
    SingleExportNames names;
    // Counts chosen channels only: with the first and third chosen, they become _ch1 and _ch2.
    int number = 0;
    for (int c = 0; c < 4; ++c)
        if (channels[c])
            names.channel[c] = base + "_ch" + std::to_string(++number);
    if (timeLapseLog)
        names.timeLapseLog = base + "_timelapse";
    if (intensity)
        names.intensity = base + "_intensity";
    if (marks)
        names.marks = base + "_mark";
    return names;
}

std::string CheckSingleExportNames(const SingleExportNames& names, const bool channels[4], bool timeLapseLog,
                                   bool marks, bool intensity, bool intensityAsImage)
{
    for (int c = 0; c < 4; ++c)
        if (channels[c] && names.channel[c].empty())
            return "Filename is null.";
    if ((timeLapseLog && names.timeLapseLog.empty()) || (marks && names.marks.empty()) ||
        (intensity && names.intensity.empty()))
        return "Filename is null.";
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            if (channels[a] && channels[b] && names.channel[a] == names.channel[b])
                return "Filename is same.";
    // The tables write name + extension into the one folder: one file each.
    std::vector<std::string> tables;
    if (timeLapseLog)
        tables.push_back(names.timeLapseLog + ".csv");
    if (marks)
        tables.push_back(names.marks + ".csv");
    // The extension is part of the comparison, so an intensity image may share its name with the
    // log (.jpg beside .csv), but an intensity table may not.
    if (intensity)
        tables.push_back(names.intensity + (intensityAsImage ? ".jpg" : ".csv"));
    for (std::size_t a = 0; a < tables.size(); ++a)
        for (std::size_t b = a + 1; b < tables.size(); ++b)
            if (tables[a] == tables[b])
                return "Filename is same.";
    return "";
}

bool SelectionCodeShows(int code, int channel)
{
    // Code 4, for example, shows channels 1 and 2, while code 12 shows 2 and 3 but not 1.
    switch (channel) {
    case 1:
        return code == 1 || code == 4 || code == 5 || code == 7 || code == 10 || code == 11 ||
            (code >= 16 && code <= 19) || code == 22 || code == 23;
    case 2: return code == 2 || code == 4 || code == 6 || code == 7 || code >= 8;
    case 3: return code == 3 || code == 5 || code == 6 || code == 7 || code >= 8;
    default: return false;
    }
}

std::string MultiExportStem(const std::string& base, int point, int zPosition, const std::string& objective)
{
    std::string stem = SanitizePathPart(base) + "_P" + std::to_string(point);
    if (zPosition > 0)
        stem += "_Z" + std::to_string(zPosition);
    return stem + "_" + SanitizePathPart(objective);
}

std::string MultiExportPointFolder(const std::string& folder, const std::string& base, int point,
                                   const std::string& objective)
{
    // The folder is prepended as it stands, so it must already end in a separator. Z position 0
    // keeps the plane out of the name.
    return folder + MultiExportStem(base, point, 0, objective) + "/";
}

std::string MultiExportFile(const std::string& where, const std::string& stem, const std::string& channel, int round,
                            const std::string& extension)
{
    std::string name = where + stem + "_" + (channel.empty() ? std::string("Mch") : SanitizePathPart(channel));
    if (round > 0) {
        char number[16];
        // Zero padding keeps files in round order when sorted by name: round 7 becomes _00007.
        // Rounds above 99999 just grow wider, and the buffer holds the largest int.
        std::snprintf(number, sizeof number, "_%05d", round);
        name += number;
    }
    return name + "." + extension;
}

namespace {

bool MatchesField(int value, int field)
{
    // The sign of the field counts: a field of -100 accepts steps from -110 to -90.
    const int tolerance = std::abs(field) / 10;
    return std::abs(value - field) <= tolerance;
}

} // namespace

TilingProposal DetectTiling(const std::vector<StagePoint>& points, int target, int fieldWidth, int fieldHeight,
                            TilingProposal current)
{
    const int n = static_cast<int>(points.size());
    if (target < 0 || target >= n)
        return current;
    if (n == 1)
        return {1, 1, current.type};
    const StagePoint& t = points[static_cast<std::size_t>(target)];
    const auto at = [&points](int i) { return points[static_cast<std::size_t>(i)]; };

    int i = target + 1;
    // Compares the average step from the target, so single stage errors even out. With a field of
    // 100, x distances of 104 and 196 match as 104 and 98; a next point back at 5 averages 1 and
    // ends the row at three columns.
    while (i < n && MatchesField((at(i).x - t.x) / (i - target), fieldWidth))
        ++i;
    TilingProposal result = current;
    result.columns = i - target;

    // Looks only at the first registered point of each row and averages its y distance over the
    // rows passed; the result is at least 1.
    const auto walk = [&](int field) {
        int e = target + result.columns;
        while (e < n && MatchesField((at(e).y - t.y) / ((e - target) / result.columns), field))
            e += result.columns;
        return (e - target) / result.columns;
    };
    // Falling y is tried first and means type 1, rising y type 3. If neither finds a second row,
    // the current type stays.
    result.rows = walk(-fieldHeight);
    if (result.rows > 1) {
        result.type = 1;
    } else {
        result.rows = walk(fieldHeight);
        if (result.rows > 1)
            result.type = 3;
    }
    const int secondRow = target + result.columns;
    // A second row that starts away from the target's x was registered in the opposite direction,
    // which turns type 1 into 2 or 3 into 4.
    if (result.columns > 1 && result.rows > 1 && secondRow < n && std::abs(at(secondRow).x - t.x) > fieldWidth / 10)
        ++result.type;
    // A grid the lists cannot show would leave them without a selection.
    result.columns = std::min(result.columns, kMaxTileColumns);
    result.rows = std::min(result.rows, kMaxTileRows);
    return result;
}

std::vector<int> BuildTileList(int target, int columns, int rows, int type)
{
    std::vector<int> tiles;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            // Here a is the registered row shown at output row y. Type 4 with 3 columns, 2 rows
            // and target 0 gives 5, 4, 3, 0, 1, 2: the odd registered row comes first and is read
            // backwards.
            const int a = type <= 2 ? y : rows - 1 - y;
            const bool serpentine = (type == 2 || type == 4) && a % 2 == 1;
            const int b = serpentine ? columns - 1 - x : x;
            tiles.push_back(target + a * columns + b);
        }
    return tiles;
}
