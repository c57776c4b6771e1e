// The channel filter set of an experiment: names, colours and filter wavelengths.
#pragma once

#include "win/WinTypes.h"

#include <cstdint>
#include <string>

// Index 0 Ph, 1 FL1, 2 FL2.
class CFilterSettings {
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
