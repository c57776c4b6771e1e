/*
 * Holds a copy of the channel settings, taken at construction and again on each LoadFromSettings
 * call, so later settings changes do not show until then. The getters take channels 1 to 3 and
 * subtract one for the arrays.
 */
#include "FilterSettings.h"

#include "PathUtil.h"
#include "Settings.h"

CFilterSettings::CFilterSettings() { LoadFromSettings(); }

void CFilterSettings::LoadFromSettings()
{
    // One snapshot serves all fields, so the three channels come from the same state of the
    // settings.
    const auto snapshot = g_settings.Snapshot();
    const AppSettings& s = *snapshot;
    name[0] = s.PH;
    name[1] = s.FL1;
    name[2] = s.FL2;
    color[0] = s.PH_COL;
    color[1] = s.FL1_COL;
    color[2] = s.FL2_COL;
    useCustom[0] = s.PH_CUSTOM_USE;
    useCustom[1] = s.FL1_CUSTOM_USE;
    useCustom[2] = s.FL2_CUSTOM_USE;
    colorCustom[0] = s.PH_CUSTOM_COL;
    colorCustom[1] = s.FL1_CUSTOM_COL;
    colorCustom[2] = s.FL2_CUSTOM_COL;
    dm[0] = s.PH_DM;
    dm[1] = s.FL1_DM;
    dm[2] = s.FL2_DM;
    ex[0] = s.PH_EX;
    ex[1] = s.FL1_EX;
    ex[2] = s.FL2_EX;
    ba[0] = s.PH_BA;
    ba[1] = s.FL1_BA;
    ba[2] = s.FL2_BA;
}

std::string CFilterSettings::GetName(int channel) const
{
    return channel >= 1 && channel <= 3 ? name[channel - 1] : std::string();
}

std::string CFilterSettings::GetWavelengthText(int channel, int kind, bool zeroForm) const
{
    // An unknown channel or kind leaves 0, which is still formatted according to zeroForm.
    int nm = 0;
    if (channel >= 1 && channel <= 3) {
        if (kind == 0)
            nm = dm[channel - 1];
        else if (kind == 1)
            nm = ex[channel - 1];
        else if (kind == 2)
            nm = ba[channel - 1];
    }
    return FormatWavelength(nm, zeroForm);
}

int CFilterSettings::GetSlotChannel(int channel) const
{
    if (channel >= 1 && channel <= 3)
        return color[channel - 1];
    bool taken[4] = {false, false, false, false};
    // Starts at 1 to leave out Ph. With FL1 on 1 and FL2 on 3, the result is 2.
    for (int c = 1; c <= 2; ++c)
        if (color[c] >= 1 && color[c] <= 3)
            taken[color[c]] = true;
    for (int i = 1; i <= 3; ++i)
        if (!taken[i])
            return i;
    return 0;
}
