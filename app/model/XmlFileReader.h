// Opening and parsing the program's XML files, the value parsers both readers share, and the
// way parse errors reach the user.
#pragma once

#include "xml/SaxReader.h"

#include <cstdint>
#include <string>
#include <string_view>

class CExperimentDoc;
class CObCondition;

class CSaxErrorHandler final : public xml::ErrorHandler {
public:
    void Error(const xml::ParseError& error) override;
    // Code 4096 is shown to nobody.
    void FatalError(const xml::ParseError& error) override;
    void IgnorableWarning(const xml::ParseError& error) override;
};

class CXmlFileReader {
public:
    // 1 when the file was read to the end of its root. The document changes only then: a file that
    // fails anywhere leaves it exactly as it was.
    static int LoadExperiment(const std::string& path, CExperimentDoc& doc, int fullLoad);
    // The number of conditions read into the table, or 0 (table untouched) when the parse failed.
    static int LoadChannelSettings(const std::string& path, CObCondition* table, int capacity,
                                   const CExperimentDoc& doc);

    static int IsTrue(const std::string& text);
    // 1 "ph", 2 "fl1", 3 "fl2", letter case significant; -1 otherwise.
    static int GetLightType(const std::string& text);
    static int ToPositiveInt(const std::string& text);
    // The first 14 characters as local "%Y%m%d%H%M%S"; a shorter text gives 0. A time in the hour
    // that occurs twice when the clocks go back is read as its first occurrence.
    static std::int64_t ParseTimestamp(const std::string& text);
    // The text's hundredths (ParseGainHundredths), at least 1.00, at most 46.00 (models 12 and 13) or 45.99.
    static double ParseDetailedGain(const std::string& text, int ccdModel);
    // 46.00 for models 12 and 13, 45.99 for the others.
    static double DetailedGainMaximum(int ccdModel);
    // At least 1.00 (also for a value that is no number), at most `maximum`.
    static double ClampDetailedGain(double value, double maximum);

    enum class ConditionValue { NotACondition, Taken, Refused };
    // One value element of an observation condition (filter, objective, light, expTime, detailedTime,
    // gain, detailedgain, resolution, tone) into c. A value out of its range is Refused and leaves c
    // as it was; any other element name is NotACondition.
    static ConditionValue ReadConditionValue(std::string_view name, const std::string& text, CObCondition& c,
                                             int nosepieceType, int ccdModel);

    // Parses a file (path with "/" or "\") into a content handler, errors shown by CSaxErrorHandler.
    static bool ParseFile(const std::string& path, xml::ContentHandler& handler);
};

// Element names of the files match without regard to letter case.
bool SameName(std::string_view a, std::string_view b);
