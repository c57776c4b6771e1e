// The experiment header: who ran what on which cells, and where its files are.
#pragma once

#include <cstdint>
#include <string>

class CExperimentInfo {
public:
    virtual ~CExperimentInfo() = default;
    bool operator==(const CExperimentInfo&) const = default;

    void Reset();
    // Names without the folder keep the stored form with "\"; with the folder they are paths.
    // How many of the Ph, FL1 and FL2 use flags are set; of the low, middle and high objective flags.
    int CountChannels() const;
    int CountObjectives() const;
    std::string GetPointsCsvPath(bool withFolder) const;
    std::string GetTemperatureLogPath(bool withFolder) const;
    bool FilesExist() const;

    std::string experimenter;
    std::string experiment;
    std::string cell;
    std::string filePath;
    std::int32_t usePh = 0;
    std::int32_t useFL1 = 0;
    std::int32_t useFL2 = 0;
    std::int32_t useNosepieceL = 0;
    std::int32_t useNosepieceM = 0;
    std::int32_t useNosepieceH = 0;
    std::int32_t useExperimentFolder = 1;

private:
    std::string SideFileName(bool withFolder, const char* suffix) const;
};
