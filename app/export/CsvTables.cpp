/*
 * Writes a run's temperatures, its marks and stimulation events, and its ratio series as CSV
 * files, the last with an optional picture of the graph. Each writer first copies the lists it
 * needs from the document, then builds the whole table as one string and passes it to WriteText.
 * Times are kept as seconds and become local-time text only when a row is formatted.
 */
#include "CsvTables.h"

#include "ExportRounds.h"
#include "PathUtil.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Gives fourteen digits, year first and without separators, or an empty string when the time
// cannot be converted. localtime_r fills the caller's own struct, so calls on several threads do
// not share a buffer.
std::string LocalTimeText(std::int64_t time)
{
    char text[32] = "";
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    if (localtime_r(&t, &tm))
        std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
    return text;
}

// Writes the whole text; false on any file error (a partial file may remain, as with the
// program's other tables).
bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Buffered data may fail to reach the disk only at the close, so that result counts too.
    // fclose stands first in the return expression so that the file is closed even after a short
    // write.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

std::string Printf(const char* format, auto... args)
{
    // The first pass only measures and the second writes. The extra byte takes the terminating
    // null and is cut off afterwards; a formatting error gives an empty string. Arguments go
    // straight to snprintf, so they must be plain values that match the format, not std::string.
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return text;
}

} // namespace

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    // The text a"b,c becomes "a""b,c".
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

BOOL WriteTemperatureCsv(const CExperimentDoc* document, const std::string& path)
{
    if (!document)
        return FALSE;
    std::vector<CTemperatureSample> samples;
    {
        // The copy is made in its own scope, so the object from Lists() is gone before the slower
        // formatting and file work begins.
        auto lists = document->Lists();
        samples.assign(lists->temperatureSamples.begin(), lists->temperatureSamples.end());
    }
    if (samples.empty())
        return TRUE;
    const std::int64_t last = static_cast<std::int64_t>(samples.size()) - 1;
    const std::int64_t start = document->timeLoggingStart;
    // Samples are taken as one per minute from timeLoggingStart, so minutes serve as indexes. With
    // logging from 1000 and a run from 1300 to 1660, rows 5 to 11 are written; with only 8 samples
    // the end is cut to 7. Since `end` is never below `first`, at least one row comes out even if
    // the finish time lies before the start.
    const std::int64_t first = std::min(std::max<std::int64_t>(0, (document->timeTimelapseStart - start) / 60), last);
    const std::int64_t end = std::min(std::max(first, (document->timeTimelapseFinish - start) / 60), last);

    std::string text = "Time,Chamber,Water,Outside,Stable,Timelapse\n";
    for (std::int64_t k = first; k <= end; ++k) {
        const CTemperatureSample& s = samples[static_cast<std::size_t>(k)];
        text += LocalTimeText(start + 60 * k) + "," + FormatPositiveTenths(s.chamberA) + "," +
            FormatPositiveTenths(s.water) + "," + FormatPositiveTenths(s.outside) + "," +
            Printf("%d,%d,", s.stable, s.timelapse) + FormatPositiveTenths(s.chamberB) + "\n";
    }
    return WriteText(path, text) ? TRUE : FALSE;
}

BOOL WriteMarkCsv(const CExperimentDoc* document, const std::string& path)
{
    if (!document)
        return FALSE;
    std::vector<std::int32_t> elapsed;
    std::vector<CMarkInfo> marks;
    std::vector<CStimulationInfo> stimulations;
    {
        auto lists = document->Lists();
        for (const CRoundInfo& round : lists->rounds)
            elapsed.push_back(round.roundStartTime);
        marks.assign(lists->marks.begin(), lists->marks.end());
        stimulations.assign(lists->stimulations.begin(), lists->stimulations.end());
    }
    if (marks.empty() && stimulations.empty())
        return TRUE;

    std::string text = "Type,Time,Round,Comment\n";
    const int rounds = static_cast<int>(elapsed.size());
    for (const CMarkInfo& mark : marks) {
        // Round numbers start at 1. A mark outside the recorded rounds has no start time to look
        // up, so it gets no row.
        if (mark.round < 1 || mark.round > rounds)
            continue;
        // The time written for a mark is the start of its round.
        const std::int64_t time = document->timeTimelapseStart + elapsed[static_cast<std::size_t>(mark.round - 1)];
        text += "User," + LocalTimeText(time) + Printf(",%d,", mark.round) + CsvField(mark.comment) + "\n";
    }
    for (const CStimulationInfo& stimulation : stimulations) {
        // Stays 0 when no rounds are recorded; the event is still written, with its own time.
        int number = 0;
        if (rounds > 0) {
            // The event time is made relative to the run so that it can be compared with the
            // rounds' start times. Adding 1 turns the index into a round number like those of the
            // marks.
            const std::int64_t target = stimulation.time - document->timeTimelapseStart + elapsed.front();
            number = FindNearestRound(elapsed, target) + 1;
        }
        text += "Stimulation," + LocalTimeText(stimulation.time) + Printf(",(%d),", number) +
            CsvField(stimulation.comment) + "\n";
    }
    return WriteText(path, text) ? TRUE : FALSE;
}

// The table comes first, then the picture. With both paths empty nothing is made and the result is
// TRUE.
BOOL WriteIntensityCsv(const CExperimentDoc* document, const std::string& csvPath, const std::string& picturePath,
                       const GraphRenderer& renderGraph)
{
    if (!document)
        return FALSE;
    if (!csvPath.empty()) {
        std::vector<std::int32_t> elapsed;
        std::vector<CRatioValue> values;
        {
            auto lists = document->Lists();
            for (const CRoundInfo& round : lists->rounds)
                elapsed.push_back(round.roundStartTime);
            values.assign(lists->ratioValues.begin(), lists->ratioValues.end());
        }
        const std::string fl1 = CsvField(document->filterSettings.GetName(2));
        const std::string fl2 = CsvField(document->filterSettings.GetName(3));
        const std::string ratio = document->ratioDirection == 1
            ? document->filterSettings.GetName(3) + "/" + document->filterSettings.GetName(2)
            : document->filterSettings.GetName(2) + "/" + document->filterSettings.GetName(3);
        // The ratio heading is quoted as a whole, after the two filter names are joined, because
        // quotes around a part in the middle would not form a valid field.
        std::string text = "Time," + fl1 + "," + fl2 + "," + CsvField("Ratio(" + ratio + ")") + "\n";
        for (std::size_t i = 0; i < values.size(); ++i) {
            // One value per round; a value past the rounds has no time of its own.
            const std::int32_t t = i < elapsed.size() ? elapsed[i] - elapsed.front() : 0;
            // Times count from the first round: starts of 5, 65 and 125 are written as 0, 60 and
            // 120.
            text += Printf("%d,%d,%d,%lf\n", t, values[i].fl1Mean, values[i].fl2Mean, values[i].ratio);
        }
        if (!WriteText(csvPath, text))
            return FALSE;
    }
    if (!picturePath.empty()) {
        CxImage image;
        // Calling an empty std::function would throw. Without a renderer the image stays invalid
        // and the check below returns FALSE.
        if (renderGraph)
            renderGraph(&image, kIntensityGraphWidth, kIntensityGraphHeight);
        if (!image.IsValid() || !image.Save(picturePath.c_str(), CXIMAGE_FORMAT_JPG))
            return FALSE;
    }
    return TRUE;
}
