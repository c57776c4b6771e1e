// The observation presets, level presets and autofocus conditions in the settings file.
#include "ExperimentDoc.h"
#include "XmlFileReader.h"
#include "XmlValue.h"

#include "GainText.h"

#include "win/Profile.h"

#include <cstdio>

namespace {

// A format with two numbers ignores the third argument, so one helper serves both "SETTING_%d_%d"
// and "SETTING_%d_%d_%d". Text beyond 63 characters would be cut.
std::string SectionName(const char* format, int a, int b, int c = 0)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// Limits compare unsigned, so a negative value counts as above every upper limit.
UINT ReadUnsigned(const win::ProfileData& file, const std::string& section, const std::string& key,
                  std::int32_t current)
{
    return file.GetInt(section, key, current);
}

// A stored -1 arrives as 4294967295 and so becomes the maximum, not 0.
std::int32_t AtMost(UINT v, UINT maximum) { return static_cast<std::int32_t>(v > maximum ? maximum : v); }

// Between(5, 9, 39) gives 9 and Between(50, 9, 39) gives 39. A negative value passes the lower
// test as a huge number and also ends at 39.
std::int32_t Between(UINT v, UINT minimum, UINT maximum)
{
    if (v < minimum)
        return static_cast<std::int32_t>(minimum);
    return AtMost(v, maximum);
}

double ReadDetailedGain(const win::ProfileData& file, const std::string& section, const std::string& key,
                        double maximum)
{
    // A missing key reads as gain 1.0, and so does a key with an empty value. The result is held
    // to the caller's maximum, which differs between the presets and the other conditions.
    const std::string text = file.GetString(section, key, "1.0").substr(0, 259);
    if (text.empty())
        return 1.0;
    return CXmlFileReader::ClampDetailedGain(ParseGainHundredths(text), maximum);
}

// The current field value is the default for a missing key and passes through the same limits, so
// a field is in range afterwards even when the file says nothing. Objective and filter come from
// the caller's loop position, and tone and exposure mode are fixed, whatever the file holds.
void ReadCondition(const win::ProfileData& file, const std::string& section, CObCondition& c, int objective,
                   int channel, double gainMaximum)
{
    c.objective = objective;
    c.filter = channel;
    c.tone = 8;
    c.exposureMode = ExposureManual;
    c.gain = AtMost(ReadUnsigned(file, section, "GAIN", c.gain), 22);
    c.resolution = AtMost(ReadUnsigned(file, section, "RESOLUTION", c.resolution), 5);
    c.expTime = Between(ReadUnsigned(file, section, "EXPOSURE", c.expTime), 9, 39);
    c.detailedTime = AtMost(ReadUnsigned(file, section, "DETAILEDEXPOSURE", c.detailedTime), 30000);
    c.detailedgain = ReadDetailedGain(file, section, "DETAILEDGAIN", gainMaximum);
    const UINT light = ReadUnsigned(file, section, "LIGHT", c.light);
    // Channel 1 takes light from 0 to 255, while the other channels take a step from 1 to 6, so a
    // stored 0 becomes 1 for them.
    c.light = channel == 1 ? AtMost(light, 255) : Between(light, 1, 6);
}

// Both autofocus conditions share the section "AF" and differ by key prefix alone. Objective,
// filter and resolution are left as they are, and light has the range 0 to 255 without regard to a
// channel.
void ReadAf(const win::ProfileData& file, const std::string& p, CObCondition& c, double gainMaximum)
{
    c.expTime = Between(ReadUnsigned(file, "AF", p + "EXPOSURE", c.expTime), 9, 39);
    c.detailedTime = AtMost(ReadUnsigned(file, "AF", p + "DETAILEDEXPOSURE", c.detailedTime), 30000);
    c.light = AtMost(ReadUnsigned(file, "AF", p + "LIGHT", c.light), 255);
    c.gain = AtMost(ReadUnsigned(file, "AF", p + "GAIN", c.gain), 22);
    c.detailedgain = ReadDetailedGain(file, "AF", p + "DETAILEDGAIN", gainMaximum);
}

// The edits of one save; the first refused one (a text that would break the file) is kept.
class PresetWriter {
public:
    explicit PresetWriter(win::ProfileData& file) : m_file(file) { }

    void Int(const std::string& section, const std::string& key, int value)
    {
        Text(section, key, std::to_string(value));
    }
    void Gain(const std::string& section, const std::string& key, double value)
    {
        Text(section, key, FormatFixed(value, 2));
    }
    void Text(const std::string& section, const std::string& key, const std::string& value)
    {
        // Set stands before m_ok so that it runs even after an earlier refusal; with the operands
        // swapped, the first failure would stop all later edits.
        m_ok = m_file.Set(section, key, value) && m_ok;
    }
    void Condition(const std::string& section, const CObCondition& c, bool lightAlways)
    {
        Int(section, "GAIN", c.gain);
        Gain(section, "DETAILEDGAIN", c.detailedgain);
        Int(section, "RESOLUTION", c.resolution);
        // ReadCondition takes neither FOCUS nor TONE from the file; it sets the tone to 8 itself.
        Text(section, "FOCUS", "0");
        Int(section, "EXPOSURE", c.expTime);
        Int(section, "DETAILEDEXPOSURE", c.detailedTime);
        Int(section, "TONE", c.tone);
        // With lightAlways false, a light of 0 or less makes no edit of the LIGHT key. The level
        // presets pass true and write it in any case.
        if (lightAlways || c.light > 0)
            Int(section, "LIGHT", c.light);
    }
    void Af(const std::string& p, const CObCondition& c)
    {
        Int("AF", p + "EXPOSURE", c.expTime);
        Int("AF", p + "DETAILEDEXPOSURE", c.detailedTime);
        Int("AF", p + "LIGHT", c.light);
        Int("AF", p + "GAIN", c.gain);
        Gain("AF", p + "DETAILEDGAIN", c.detailedgain);
    }
    bool Ok() const { return m_ok; }

private:
    win::ProfileData& m_file;
    bool m_ok = true;
};

} // namespace

void CExperimentDoc::LoadPresets(const std::string& path)
{
    // One read of the file; a missing or unreadable one leaves the values as they are, but for the
    // detailed gains, which read as 1.0.
    win::ProfileData file;
    if (!win::ReadProfile(path, file))
        file = win::ProfileData();
    // The file has been read by now, so the lock covers just the copying of values and no disk
    // access.
    win::LockGuard lock(m_lock);
    const double modelMaximum = CXmlFileReader::DetailedGainMaximum(ccdModel);
    // Unlike the values in ReadCondition, the two modes are taken without limits.
    mode = static_cast<std::int32_t>(ReadUnsigned(file, "SETTING", "MODE", mode));
    modeLive = static_cast<std::int32_t>(ReadUnsigned(file, "SETTING", "MODE_LIVE", modeLive));
    for (int o = 1; o <= 3; ++o) {
        for (int c = 1; c <= 3; ++c) {
            // Index 0 is the SETTING section and index 1 the LIVE section. SavePresets uses the
            // same order, and SaveChannelSettings picks from the last dimension of the table with
            // its live argument.
            const std::string sections[2] = {SectionName("SETTING_%d_%d", o, c), SectionName("LIVE_%d_%d", o, c)};
            for (int t = 0; t < 2; ++t) {
                presetLevel[o - 1][c - 1][t] =
                    static_cast<std::int32_t>(ReadUnsigned(file, sections[t], "MODE", presetLevel[o - 1][c - 1][t]));
                // These presets have a fixed gain limit of 46.00, while the level presets and
                // autofocus conditions use the limit of the camera model.
                ReadCondition(file, sections[t], presets[o - 1][c - 1][t], o, c, 46.00);
            }
            // The section numbers start at 1 and the table at 0, so SETTING_1_2_3 fills
            // levelPresets[0][1][2].
            for (int k = 1; k <= 3; ++k)
                ReadCondition(file, SectionName("SETTING_%d_%d_%d", o, c, k), levelPresets[o - 1][c - 1][k - 1], o, c,
                              modelMaximum);
        }
    }
    ReadAf(file, "AF_", afCondition, modelMaximum);
    ReadAf(file, "AF_BIN_", afBinCondition, modelMaximum);
}

bool CExperimentDoc::SavePresets(const std::string& path) const
{
    // The lock is held through the whole edit, because the callback reads the members while
    // EditProfile runs. All values written thus belong to one state of the document.
    win::LockGuard lock(m_lock);
    // All presets in one replacement of the file: a save cut short leaves the old presets or the new.
    return win::EditProfile(path, [this](win::ProfileData& file) {
        PresetWriter w(file);
        w.Int("SETTING", "MODE", mode);
        w.Int("SETTING", "MODE_LIVE", modeLive);
        for (int o = 1; o <= 3; ++o) {
            for (int c = 1; c <= 3; ++c) {
                const std::string sections[2] = {SectionName("SETTING_%d_%d", o, c), SectionName("LIVE_%d_%d", o, c)};
                for (int t = 0; t < 2; ++t) {
                    w.Int(sections[t], "MODE", presetLevel[o - 1][c - 1][t]);
                    w.Condition(sections[t], presets[o - 1][c - 1][t], false);
                }
                for (int k = 1; k <= 3; ++k)
                    w.Condition(SectionName("SETTING_%d_%d_%d", o, c, k), levelPresets[o - 1][c - 1][k - 1], true);
            }
        }
        w.Af("AF_", afCondition);
        w.Af("AF_BIN_", afBinCondition);
        // The callback hands EditProfile false as soon as one of the edits was refused.
        return w.Ok();
    });
}
