// The lines of the incubation temperature logs (the workstation's shared log and an experiment's
// own): one line per sample, "%s,%s,%s,%s,%d,%d,%s\n" with the sample's local time first.
#pragma once

#include "model/TemperatureSample.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// "%Y%m%d%H%M%S" of a document time (seconds since 1970), in local time.
std::string FormatTemperatureLogTime(std::int64_t time);
// The first 14 characters of `text` read as such a time; false when they are not one.
bool ParseTemperatureLogTime(const std::string& text, std::int64_t& time);

// The line of a sample taken at `sampleTime`, with its "\n".
std::string FormatTemperatureLine(std::int64_t sampleTime, const CTemperatureSample& sample);

// A line that starts with a sample time is a sample, whatever its temperatures: an empty or
// unreadable temperature reads as 0, so a sensor that read nothing keeps its minute. Lines without
// a time (headers, empty lines) are not samples.
bool ParseTemperatureLine(const std::string& line, std::int64_t& time, CTemperatureSample& sample);

// An experiment's log read back: its first sample's time and the samples, one a minute from it.
struct TemperatureLogContent {
    bool found = false;
    std::int64_t loggingStart = 0;
    std::vector<CTemperatureSample> samples;
};
TemperatureLogContent ParseTemperatureLog(const std::string& text);

// The leading lines the trim of the shared log drops: shorter than 14 characters, or with a time
// before `cutoff`; counting stops at the first line that is neither.
std::size_t CountExpiredTemperatureLines(const std::vector<std::string>& lines, std::int64_t cutoff);

// The text split into lines without their line ends ("\r\n" or "\n").
std::vector<std::string> SplitTemperatureLogLines(const std::string& text);

// How long the shared log keeps its lines: 31 days.
constexpr std::int64_t kTemperatureLogKeepSeconds = 2678400;
