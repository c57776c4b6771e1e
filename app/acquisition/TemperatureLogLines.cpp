/*
 * Turns temperature samples into comma-separated log lines and reads such lines back. A line's
 * first field is a 14-digit local time, which the two time functions convert to and from document
 * seconds; the line functions add or read the six values behind it. Reading a whole log splits the
 * text, parses line by line and keeps what parses, so headers drop out. The trim count looks at
 * the time alone and ignores the temperatures.
 */
#include "TemperatureLogLines.h"

#include "PathUtil.h"

#include "win/Clock.h"

#include <cstdio>
#include <cstdlib>

std::string FormatTemperatureLogTime(std::int64_t time)
{
    // The clock works in milliseconds, document times in seconds, so the time is scaled by 1000
    // here and divided again when parsed.
    const SYSTEMTIME st = win::UnixMsToLocalTime(time * 1000);
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u", unsigned{st.wYear}, unsigned{st.wMonth},
                  unsigned{st.wDay}, unsigned{st.wHour}, unsigned{st.wMinute}, unsigned{st.wSecond});
    return text;
}

bool ParseTemperatureLogTime(const std::string& text, std::int64_t& time)
{
    // Longer text is accepted and only its first 14 characters are read, which lets the trim pass
    // whole lines.
    if (text.size() < 14)
        return false;
    int digits[14];
    for (int i = 0; i < 14; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        digits[i] = text[i] - '0';
    }
    // Builds a number from consecutive digits: for "20240131...", number(4, 2) goes 0, then 0 * 10
    // + 1 = 1, the month.
    auto number = [&](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i)
            value = value * 10 + digits[i];
        return value;
    };
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(number(0, 4));
    st.wMonth = static_cast<WORD>(number(4, 2));
    st.wDay = static_cast<WORD>(number(6, 2));
    st.wHour = static_cast<WORD>(number(8, 2));
    st.wMinute = static_cast<WORD>(number(10, 2));
    st.wSecond = static_cast<WORD>(number(12, 2));
    if (st.wYear < 1970 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31 || st.wHour > 23 ||
        st.wMinute > 59 || st.wSecond > 60)
        return false;
    // Reached only after the checks, so a refused text leaves the caller's `time` untouched.
    time = win::LocalTimeToUnixMs(st) / 1000;
    return true;
}

std::string FormatTemperatureLine(std::int64_t sampleTime, const CTemperatureSample& s)
{
    std::string line = FormatTemperatureLogTime(sampleTime);
    line += ',' + FormatPositiveTenths(s.chamberA);
    line += ',' + FormatPositiveTenths(s.water);
    line += ',' + FormatPositiveTenths(s.outside);
    line += ',' + std::to_string(s.stable);
    line += ',' + std::to_string(s.timelapse);
    // chamberB comes last, behind the two flags; ParseTemperatureLine relies on this order by
    // index.
    line += ',' + FormatPositiveTenths(s.chamberB);
    line += '\n';
    return line;
}

bool ParseTemperatureLine(const std::string& line, std::int64_t& time, CTemperatureSample& sample)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The split yields at least one field even for an empty line, so fields[0] exists. The time
    // field must be exactly 14 characters here.
    if (fields[0].size() != 14 || !ParseTemperatureLogTime(fields[0], time))
        return false;
    // Fields missing at the end read as empty text, so a short line still gives a sample.
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    sample = CTemperatureSample();
    sample.chamberA = ParseTenths(field(1));
    sample.water = ParseTenths(field(2));
    sample.outside = ParseTenths(field(3));
    sample.stable = std::atoi(field(4).c_str()) != 0 ? 1 : 0;
    sample.timelapse = std::atoi(field(5).c_str()) != 0 ? 1 : 0;
    sample.chamberB = ParseTenths(field(6));
    return true;
}

std::vector<std::string> SplitTemperatureLogLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        // A final line end adds no empty line: "a\r\nb\n" gives "a" and "b".
        start = end + 1;
    }
    return lines;
}

TemperatureLogContent ParseTemperatureLog(const std::string& text)
{
    TemperatureLogContent content;
    for (const std::string& line : SplitTemperatureLogLines(text)) {
        std::int64_t time = 0;
        CTemperatureSample sample;
        if (!ParseTemperatureLine(line, time, sample))
            continue;
        if (!content.found) {
            content.found = true;
            content.loggingStart = time;
        }
        // Only the first time is kept; later samples are placed by their index.
        content.samples.push_back(sample);
    }
    return content;
}

std::size_t CountExpiredTemperatureLines(const std::vector<std::string>& lines, std::int64_t cutoff)
{
    std::size_t count = 0;
    for (const std::string& line : lines) {
        if (line.size() >= 14) {
            // A long line whose start is no time is not known to be old: it stays.
            std::int64_t time = 0;
            // A line exactly at the cutoff is kept.
            if (!ParseTemperatureLogTime(line, time) || time >= cutoff)
                break;
        }
        ++count;
    }
    return count;
}
