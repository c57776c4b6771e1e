// The elements of the experiment file that a round's text is made of, and the condition values
// that points and round images write alike. Emitters are written once against a sink, so that the
// writer and the round code (RoundTextCache) cannot disagree on what is written.
#pragma once

#include "ObCondition.h"
#include "XmlValue.h"
#include "XmlWriter.h"

#include "NameTables.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace experiment_text {

enum class Kind : std::uint8_t { Element, Int, Bool, Time, Text, Gain, Exposure, Resolution, Filter };

// Ids of the round code: one byte each, so the list stays below 256 entries.
enum class Field : std::uint8_t {
    RoundInfo,
    PointInfo,
    ObSettings,
    ObCondition,
    ObZStack,
    RoundStartTime,
    RoundScheduleTime,
    RoundSkip,
    StreamBlock,
    PointNo,
    PointX,
    PointY,
    PointZ,
    PointDish,
    PointExec,
    Filename,
    Saturation,
    Time,
    Filter,
    Objective,
    Light,
    ExpTime,
    DetailedTime,
    Gain,
    DetailedGain,
    Resolution,
    ZStack,
    ZStackRegistration,
    ZStackFocus,
    Count
};

struct FieldInfo {
    const char* name;
    Kind kind;
};

inline constexpr FieldInfo kFields[] = {
    {"roundInfo", Kind::Element},
    {"pointInfo", Kind::Element},
    {"obSettings", Kind::Element},
    {"obCondition", Kind::Element},
    {"obZStack", Kind::Element},
    {"roundStartTime", Kind::Int},
    {"roundScheduleTime", Kind::Int},
    {"roundSkip", Kind::Bool},
    {"streamBlock", Kind::Bool},
    {"pointNo", Kind::Int},
    {"pointX", Kind::Int},
    {"pointY", Kind::Int},
    {"pointZ", Kind::Int},
    {"pointDish", Kind::Int},
    {"pointExec", Kind::Bool},
    {"filename", Kind::Text},
    {"saturation", Kind::Bool},
    {"time", Kind::Time},
    {"filter", Kind::Filter},
    {"objective", Kind::Text},
    {"light", Kind::Int},
    {"expTime", Kind::Exposure},
    {"detailedTime", Kind::Int},
    {"gain", Kind::Int},
    {"detailedgain", Kind::Gain},
    {"resolution", Kind::Resolution},
    {"zstack", Kind::Int},
    {"zstack_registration", Kind::Int},
    {"zstack_focus", Kind::Int},
};
static_assert(std::size(kFields) == static_cast<std::size_t>(Field::Count));

// Element names that the writer and the reader of the experiment file both spell out.
// Channel suffixes in the order of the channels 1 (Ph), 2 (FL1) and 3 (FL2).
inline constexpr const char* kChannelSuffix[3] = {"Ph", "FL1", "FL2"};
inline constexpr const char* kQuadrant[4] = {"nameFirst", "nameSecond", "nameThird", "nameFourth"};
// In the order of the document's status flags: saturation, running, pause, abort, busy, finish,
// blur correction.
inline constexpr const char* kStatus[7] = {"statusSaturation", "statusRunning", "statusPause",         "statusAbort",
                                           "statusBusy",       "statusFinish",  "statusBlurCorrection"};

constexpr const FieldInfo& Info(Field f) { return kFields[static_cast<std::size_t>(f)]; }

// Writes each call straight to the writer.
class WriterSink {
public:
    explicit WriterSink(CXmlWriter& writer) : m_w(writer) { }

    void Open(Field f) { m_w.StartElement(Info(f).name); }
    void Close(Field f) { m_w.EndElement(Info(f).name); }
    void Int(Field f, std::int32_t v) { m_w.WriteInt(Info(f).name, v); }
    void Bool(Field f, std::int32_t v) { m_w.WriteBool(Info(f).name, v); }
    void Time(Field f, std::int64_t v) { m_w.WriteTime(Info(f).name, v); }
    void Text(Field f, std::string_view v) { m_w.WriteElement(Info(f).name, std::string(v)); }
    void Gain(Field f, double v) { m_w.WriteElement(Info(f).name, FormatFixed(v, 2)); }
    void Exposure(Field f, std::int32_t v) { m_w.WriteElement(Info(f).name, GetExposureName(v)); }
    void Resolution(Field f, std::int32_t v) { m_w.WriteElement(Info(f).name, GetResolutionName(v)); }
    void Filter(Field, std::int32_t v) { m_w.WriteFilter(v); }

private:
    CXmlWriter& m_w;
};

// The values every written condition starts with.
template <typename Sink> void EmitConditionValues(Sink& s, const CObCondition& c, std::string_view objectiveName)
{
    s.Filter(Field::Filter, c.filter);
    s.Text(Field::Objective, objectiveName);
    s.Int(Field::Light, c.light);
    s.Exposure(Field::ExpTime, c.expTime);
    if (c.detailedTime > 0)
        s.Int(Field::DetailedTime, c.detailedTime);
    s.Int(Field::Gain, c.gain);
    s.Gain(Field::DetailedGain, c.detailedgain);
    s.Resolution(Field::Resolution, c.resolution);
}

// The Z-stack group, written only for more than one entry; round images add the saturation flags.
template <typename Sink> void EmitZStack(Sink& s, const CObCondition& c, bool withSaturation)
{
    if (c.zStack.GetSize() <= 1)
        return;
    for (const CZStackEntry& e : c.zStack) {
        s.Open(Field::ObZStack);
        s.Int(Field::ZStack, e.zstack);
        if (withSaturation && e.saturation)
            s.Bool(Field::Saturation, 1);
        s.Close(Field::ObZStack);
    }
    s.Int(Field::ZStackRegistration, c.zstack_registration);
    s.Int(Field::ZStackFocus, c.zstack_focus);
}

} // namespace experiment_text
