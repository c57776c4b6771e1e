// Set-up records of the experiment header: the header itself, the channel filter set, the
// schedule blocks and the divided-dish layout.
#pragma once

#include "win/WinTypes.h"

#include <cstdint>
#include <string>

class CExperimentInfo
{
public:
    virtual ~CExperimentInfo() = default;
    bool operator==(const CExperimentInfo&) const = default;

    void Reset();
    // Names without the folder keep the stored form with "\"; with the folder they are paths.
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

// Index 0 Ph, 1 FL1, 2 FL2.
class CFilterSettings
{
public:
    CFilterSettings();
    virtual ~CFilterSettings() = default;
    CFilterSettings(const CFilterSettings&) = default;
    CFilterSettings& operator=(const CFilterSettings&) = default;
    bool operator==(const CFilterSettings&) const = default;

    void LoadFromSettings();
    std::string GetName(int channel) const;
    // Kind 0 dichroic mirror, 1 excitation, 2 barrier.
    std::string GetWavelengthText(int channel, int kind, bool zeroForm) const;
    // Colour index of a channel; outside 1..3 the first index FL1 and FL2 leave free.
    int GetSlotChannel(int channel) const;

    std::string name[3];
    std::int32_t color[3] = {0, 0, 0};
    std::int32_t useCustom[3] = {0, 0, 0};
    COLORREF colorCustom[3] = {0, 0, 0};
    std::int32_t dm[3] = {0, 0, 0};
    std::int32_t ex[3] = {0, 0, 0};
    std::int32_t ba[3] = {0, 0, 0};
};

class CTimeLapseSetting
{
public:
    virtual ~CTimeLapseSetting() = default;
    bool operator==(const CTimeLapseSetting&) const = default;

    void Reset() { interval = rounds = streamTime = roundState = 0; }
    std::int32_t GetDuration(bool firstBlock) const { return (firstBlock ? rounds - 1 : rounds) * interval; }

    std::int32_t interval = 0;
    std::int32_t rounds = 0;
    std::int32_t streamTime = 0;
    std::int32_t roundState = 0;
};

class CDividedDish
{
public:
    virtual ~CDividedDish() = default;
    bool operator==(const CDividedDish&) const = default;

    std::string GetQuadrantName(int quadrant) const;

    std::int32_t enabled = 0;
    std::int32_t drawWideField = 1;
    std::int32_t pointX = 3145;
    std::int32_t pointY = 3145;
    double angle = 0;
    std::string name[4];
};
