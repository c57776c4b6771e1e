// The observation presets, level presets and autofocus conditions in the settings file.
#include "ExperimentDoc.h"
#include "XmlFileReader.h"
#include "XmlValue.h"

#include "win/Profile.h"

#include <cstdio>

namespace {

std::string SectionName(const char* format, int a, int b, int c = 0)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// Limits compare unsigned, so a negative value counts as above every upper limit.
UINT ReadUnsigned(const std::string& section, const char* key, std::int32_t current, const std::string& file)
{
    return GetPrivateProfileInt(section.c_str(), key, current, file.c_str());
}

std::int32_t AtMost(UINT v, UINT maximum)
{
    return static_cast<std::int32_t>(v > maximum ? maximum : v);
}

std::int32_t Between(UINT v, UINT minimum, UINT maximum)
{
    if (v < minimum)
        return static_cast<std::int32_t>(minimum);
    return AtMost(v, maximum);
}

double ReadDetailedGain(const std::string& section, const char* key, double maximum, const std::string& file)
{
    char buffer[260];
    GetPrivateProfileString(section.c_str(), key, "1.0", buffer, sizeof buffer, file.c_str());
    if (buffer[0] == '\0')
        return 1.0;
    return CXmlFileReader::ClampDetailedGain(ParseDouble(buffer), maximum);
}

void ReadLight(const std::string& section, const char* key, CObCondition& c, int channel, const std::string& file)
{
    const UINT v = ReadUnsigned(section, key, c.light, file);
    c.light = channel == 1 ? AtMost(v, 255) : Between(v, 1, 6);
}

void ReadCondition(const std::string& section, CObCondition& c, int objective, int channel, double gainMaximum,
                   const std::string& file)
{
    c.objective = objective;
    c.filter = channel;
    c.tone = 8;
    c.exposureMode = ExposureManual;
    c.gain = AtMost(ReadUnsigned(section, "GAIN", c.gain, file), 22);
    c.resolution = AtMost(ReadUnsigned(section, "RESOLUTION", c.resolution, file), 5);
    c.expTime = Between(ReadUnsigned(section, "EXPOSURE", c.expTime, file), 9, 39);
    c.detailedTime = AtMost(ReadUnsigned(section, "DETAILEDEXPOSURE", c.detailedTime, file), 30000);
    c.detailedgain = ReadDetailedGain(section, "DETAILEDGAIN", gainMaximum, file);
    ReadLight(section, "LIGHT", c, channel, file);
}

void ReadAf(const char* prefix, CObCondition& c, double gainMaximum, const std::string& file)
{
    const std::string p = prefix;
    c.expTime = Between(ReadUnsigned("AF", (p + "EXPOSURE").c_str(), c.expTime, file), 9, 39);
    c.detailedTime = AtMost(ReadUnsigned("AF", (p + "DETAILEDEXPOSURE").c_str(), c.detailedTime, file), 30000);
    c.light = AtMost(ReadUnsigned("AF", (p + "LIGHT").c_str(), c.light, file), 255);
    c.gain = AtMost(ReadUnsigned("AF", (p + "GAIN").c_str(), c.gain, file), 22);
    c.detailedgain = ReadDetailedGain("AF", (p + "DETAILEDGAIN").c_str(), gainMaximum, file);
}

void WriteInt(const std::string& section, const std::string& key, int value, const std::string& file)
{
    WritePrivateProfileString(section.c_str(), key.c_str(), std::to_string(value).c_str(), file.c_str());
}

void WriteGain(const std::string& section, const std::string& key, double value, const std::string& file)
{
    WritePrivateProfileString(section.c_str(), key.c_str(), FormatFixed(value, 2).c_str(), file.c_str());
}

void WriteCondition(const std::string& section, const CObCondition& c, bool lightAlways, const std::string& file)
{
    WriteInt(section, "GAIN", c.gain, file);
    WriteGain(section, "DETAILEDGAIN", c.detailedgain, file);
    WriteInt(section, "RESOLUTION", c.resolution, file);
    WritePrivateProfileString(section.c_str(), "FOCUS", "0", file.c_str());
    WriteInt(section, "EXPOSURE", c.expTime, file);
    WriteInt(section, "DETAILEDEXPOSURE", c.detailedTime, file);
    WriteInt(section, "TONE", c.tone, file);
    if (lightAlways || c.light > 0)
        WriteInt(section, "LIGHT", c.light, file);
}

void WriteAf(const char* prefix, const CObCondition& c, const std::string& file)
{
    const std::string p = prefix;
    WriteInt("AF", p + "EXPOSURE", c.expTime, file);
    WriteInt("AF", p + "DETAILEDEXPOSURE", c.detailedTime, file);
    WriteInt("AF", p + "LIGHT", c.light, file);
    WriteInt("AF", p + "GAIN", c.gain, file);
    WriteGain("AF", p + "DETAILEDGAIN", c.detailedgain, file);
}

} // namespace

void CExperimentDoc::LoadPresets(const std::string& file)
{
    win::LockGuard lock(m_lock);
    const double modelMaximum = CXmlFileReader::DetailedGainMaximum(ccdModel);
    mode = static_cast<std::int32_t>(ReadUnsigned("SETTING", "MODE", mode, file));
    modeLive = static_cast<std::int32_t>(ReadUnsigned("SETTING", "MODE_LIVE", modeLive, file));
    for (int o = 1; o <= 3; ++o) {
        for (int c = 1; c <= 3; ++c) {
            const std::string sections[2] = {SectionName("SETTING_%d_%d", o, c), SectionName("LIVE_%d_%d", o, c)};
            for (int t = 0; t < 2; ++t) {
                presetLevel[o - 1][c - 1][t] =
                    static_cast<std::int32_t>(ReadUnsigned(sections[t], "MODE", presetLevel[o - 1][c - 1][t], file));
                ReadCondition(sections[t], presets[o - 1][c - 1][t], o, c, 46.00, file);
            }
            for (int k = 1; k <= 3; ++k)
                ReadCondition(SectionName("SETTING_%d_%d_%d", o, c, k), levelPresets[o - 1][c - 1][k - 1], o, c,
                              modelMaximum, file);
        }
    }
    ReadAf("AF_", afCondition, modelMaximum, file);
    ReadAf("AF_BIN_", afBinCondition, modelMaximum, file);
}

void CExperimentDoc::SavePresets(const std::string& file) const
{
    win::LockGuard lock(m_lock);
    WriteInt("SETTING", "MODE", mode, file);
    WriteInt("SETTING", "MODE_LIVE", modeLive, file);
    for (int o = 1; o <= 3; ++o) {
        for (int c = 1; c <= 3; ++c) {
            const std::string sections[2] = {SectionName("SETTING_%d_%d", o, c), SectionName("LIVE_%d_%d", o, c)};
            for (int t = 0; t < 2; ++t) {
                WriteInt(sections[t], "MODE", presetLevel[o - 1][c - 1][t], file);
                WriteCondition(sections[t], presets[o - 1][c - 1][t], false, file);
            }
            for (int k = 1; k <= 3; ++k)
                WriteCondition(SectionName("SETTING_%d_%d_%d", o, c, k), levelPresets[o - 1][c - 1][k - 1], true, file);
        }
    }
    WriteAf("AF_", afCondition, file);
    WriteAf("AF_BIN_", afBinCondition, file);
}
