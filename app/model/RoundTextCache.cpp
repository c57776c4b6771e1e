/*
 * Turns captured rounds into byte codes, compares these with the cached codes, and formats text
 * just for the rounds that differ. EmitRound writes a round into a CodeSink and Replay reads the
 * same bytes back into an XML writer, so both must agree on the payload of each field kind.
 * CheckContext has to come before Collect, because it may empty the cache, and Apply then takes in
 * what Collect found. The cache mutex is held across all three, so the round indices in Changes
 * still fit the cache.
 */
#include "RoundTextCache.h"

#include "ExperimentTextFields.h"
#include "XmlWriter.h"

#include <algorithm>
#include <cassert>
#include <cstring>

using namespace experiment_text;

namespace {

// Marks the id of an element's end; the ids themselves stay below it.
constexpr std::uint8_t kCloseBit = 0x80;
// An id that reached the bit would read back as the end of another element.
static_assert(static_cast<std::uint8_t>(Field::Count) < kCloseBit);

// Objective names as the writer would ask for them, looked up once per save.
class ObjectiveNames {
public:
    explicit ObjectiveNames(int nosepieceType) : m_nosepieceType(nosepieceType)
    {
        for (int o = 0; o < kKnown; ++o)
            m_names[o] = GetObjectiveName(o, nosepieceType);
    }
    // For an objective outside the table the view points into m_other, so it holds only until the
    // next such call.
    std::string_view Get(int objective)
    {
        if (objective >= 0 && objective < kKnown)
            return m_names[objective];
        m_other = GetObjectiveName(objective, m_nosepieceType);
        return m_other;
    }

private:
    static constexpr int kKnown = 4;
    int m_nosepieceType;
    std::string m_names[kKnown];
    std::string m_other;
};

// Records the writer calls of a round as bytes, into a buffer that is reused from round to round.
class CodeSink {
public:
    void Open(Field f) { Id(f, Kind::Element); }
    void Close(Field f) { Id(f, Kind::Element, kCloseBit); }
    void Int(Field f, std::int32_t v) { Value(f, Kind::Int, v); }
    void Bool(Field f, std::int32_t v) { Value(f, Kind::Bool, v); }
    void Time(Field f, std::int64_t v) { Value(f, Kind::Time, v); }
    void Gain(Field f, double v) { Value(f, Kind::Gain, v); }
    void Exposure(Field f, std::int32_t v) { Value(f, Kind::Exposure, v); }
    void Resolution(Field f, std::int32_t v) { Value(f, Kind::Resolution, v); }
    void Filter(Field f, std::int32_t v) { Value(f, Kind::Filter, v); }
    // The length goes in front because text has no end mark: "abc" takes 1 id byte, 4 length bytes
    // and 3 characters.
    void Text(Field f, std::string_view v)
    {
        Value(f, Kind::Text, static_cast<std::uint32_t>(v.size()));
        Put(v.data(), v.size());
    }

    // Keeps the buffer's memory for the next round, and makes views from Code() stale.
    void Clear() { m_size = 0; }
    std::string_view Code() const { return std::string_view(m_buffer.data(), m_size); }

private:
    void Id(Field f, [[maybe_unused]] Kind kind, std::uint8_t flags = 0)
    {
        // The decoder reads the payload by the kind the table gives for the id.
        assert(Info(f).kind == kind);
        Room(1);
        // An element with id 5 opens as 0x05 and closes as 0x85.
        m_buffer[m_size++] = static_cast<char>(static_cast<std::uint8_t>(f) | flags);
    }
    template <typename T> void Value(Field f, Kind kind, T v)
    {
        Id(f, kind);
        Room(sizeof v);
        // Copied bytewise because values follow the one-byte ids without padding and may be
        // unaligned.
        std::memcpy(m_buffer.data() + m_size, &v, sizeof v);
        m_size += sizeof v;
    }
    void Put(const char* data, std::size_t size)
    {
        Room(size);
        std::memcpy(m_buffer.data() + m_size, data, size);
        m_size += size;
    }
    // Makes room for `size` more bytes, at least doubling the buffer when it is full so that long
    // rounds need few copies. The first byte written to an empty buffer makes it 4097 bytes long.
    void Room(std::size_t size)
    {
        if (m_buffer.size() - m_size < size)
            m_buffer.resize(std::max(m_buffer.size() * 2, m_size + size + 4096));
    }

    std::vector<char> m_buffer;
    std::size_t m_size = 0;
};

// The order of calls here is the order of elements in the file. Any change to it changes the
// codes, and with them the text of the rounds.
template <typename Sink> void EmitRound(Sink& s, const CRoundInfo& round, ObjectiveNames& objectives)
{
    s.Open(Field::RoundInfo);
    s.Int(Field::RoundStartTime, round.roundStartTime);
    s.Int(Field::RoundScheduleTime, round.roundScheduleTime);
    s.Bool(Field::RoundSkip, round.roundSkip);
    s.Bool(Field::StreamBlock, round.streamBlock);
    const int pointCount = round.points.GetSize();
    for (int p = 0; p < pointCount; ++p) {
        const CRoundPoint& rp = round.points[p];
        // Each point's images lie in a block of their own; fetching the next ones early keeps the
        // pass over a long run (done under the document lock) from waiting on memory.
        if (p + 2 < pointCount && !round.points[p + 2].images.IsEmpty())
            __builtin_prefetch(&round.points[p + 2].images[0]);
        s.Open(Field::PointInfo);
        // Points are numbered from 1 in the file, from 0 in the list.
        s.Int(Field::PointNo, p + 1);
        s.Int(Field::PointX, rp.pointX);
        s.Int(Field::PointY, rp.pointY);
        s.Int(Field::PointZ, rp.pointZ);
        // Left out for zero or less, so such a point has no dish element at all.
        if (rp.pointDish > 0)
            s.Int(Field::PointDish, rp.pointDish);
        s.Bool(Field::PointExec, rp.pointExec);
        for (const CRoundImage& image : rp.images) {
            s.Open(Field::ObSettings);
            s.Text(Field::Filename, image.filename);
            // Written as a plain 1, so two different nonzero saturation values give the same code.
            if (image.saturation)
                s.Bool(Field::Saturation, 1);
            s.Time(Field::Time, image.time);
            s.Open(Field::ObCondition);
            EmitConditionValues(s, image.condition, objectives.Get(image.condition.objective));
            s.Int(Field::PointZ, image.condition.pointZ);
            EmitZStack(s, image.condition, true);
            s.Close(Field::ObCondition);
            s.Close(Field::ObSettings);
        }
        s.Close(Field::PointInfo);
    }
    s.Close(Field::RoundInfo);
}

// Replays a code into a sink. False for a code that does not read to its end, which this
// program never makes.
template <typename Sink> bool Replay(Sink& s, std::string_view code)
{
    std::size_t at = 0;
    bool complete = true;
    // Reads never pass the end of the code. With 2 bytes left, a 4-byte read copies those 2 and
    // clears `complete`, which ends the loop after the current call and makes the result false.
    auto read = [&](void* out, std::size_t size) {
        if (size > code.size() - at) {
            complete = false;
            size = code.size() - at;
        }
        std::memcpy(out, code.data() + at, size);
        at += size;
    };
    while (complete && at < code.size()) {
        std::uint8_t id = 0;
        read(&id, 1);
        const bool close = (id & kCloseBit) != 0;
        id = static_cast<std::uint8_t>(id & ~kCloseBit);
        // Checked before Info(f) looks the id up in the field table.
        if (id >= static_cast<std::uint8_t>(Field::Count))
            return false;
        const Field f = static_cast<Field>(id);
        std::int32_t i = 0;
        switch (Info(f).kind) {
        case Kind::Element:
            if (close)
                s.Close(f);
            else
                s.Open(f);
            break;
        case Kind::Int:
            read(&i, sizeof i);
            s.Int(f, i);
            break;
        case Kind::Bool:
            read(&i, sizeof i);
            s.Bool(f, i);
            break;
        case Kind::Exposure:
            read(&i, sizeof i);
            s.Exposure(f, i);
            break;
        case Kind::Resolution:
            read(&i, sizeof i);
            s.Resolution(f, i);
            break;
        case Kind::Filter:
            read(&i, sizeof i);
            s.Filter(f, i);
            break;
        case Kind::Time: {
            std::int64_t t = 0;
            read(&t, sizeof t);
            s.Time(f, t);
            break;
        }
        case Kind::Gain: {
            double g = 0;
            read(&g, sizeof g);
            s.Gain(f, g);
            break;
        }
        case Kind::Text: {
            std::uint32_t size = 0;
            read(&size, sizeof size);
            // The size is compared with what is left rather than added to `at`, so a huge value
            // cannot wrap around.
            if (size > code.size() - at)
                return false;
            s.Text(f, code.substr(at, size));
            at += size;
            break;
        }
        }
    }
    return complete;
}

// Capture times are written in local time: texts made under another time zone are not reused.
std::string TimeZoneProbe()
{
    std::string probe;
    // The instants fall in January and July 1970, November 2023 and July 2024, so zones that share
    // a winter offset but differ in summer time can be told apart.
    for (const std::int64_t t : {0LL, 15638400LL, 1700000000LL, 1720000000LL})
        probe += CXmlWriter::FormatTime(t);
    return probe;
}

} // namespace

void CRoundTextCache::CheckContext()
{
    std::string context = TimeZoneProbe();
    if (context != m_context) {
        // With no entries left, Collect reports each round as changed and all texts are made anew.
        m_rounds.clear();
        m_context = std::move(context);
    }
}

// Only reads the records and the cache. Rounds beyond the cached ones count as changed, and so
// does an entry whose code was left empty by a failed Apply, as a real code has at least its
// opening byte.
CRoundTextCache::Changes CRoundTextCache::Collect(const CRoundInfoArray& rounds, int nosepieceType) const
{
    Changes changes;
    changes.roundCount = static_cast<std::size_t>(rounds.GetSize());
    ObjectiveNames objectives(nosepieceType);
    CodeSink sink;
    for (std::size_t r = 0; r < changes.roundCount; ++r) {
        sink.Clear();
        EmitRound(sink, rounds[static_cast<int>(r)], objectives);
        const std::string_view code = sink.Code();
        // The code is copied out because the view points into the sink's buffer, which the next
        // round overwrites.
        if (r >= m_rounds.size() || code != m_rounds[r].code)
            changes.codes.emplace_back(r, std::string(code));
    }
    return changes;
}

bool CRoundTextCache::Apply(Changes changes)
{
    // Drops the entries of removed rounds and adds empty ones for new rounds.
    m_rounds.resize(changes.roundCount);
    for (auto& [round, code] : changes.codes) {
        // An entry never pairs a new code with an old text: a round that fails keeps neither.
        Entry& entry = m_rounds[round];
        entry.code.clear();
        // After a failure the rounds further down the list keep their old entries, so the next
        // Collect compares them again.
        if (!FormatRound(code, entry.text))
            return false;
        // Stored only once the text is complete, since a matching code is what lets the text be
        // reused.
        entry.code = std::move(code);
    }
    return true;
}

// Needs no cache state. `text` is cleared at the start, so a failure before TakeText leaves it
// empty, and an empty result counts as a failure too.
bool CRoundTextCache::FormatRound(std::string_view code, std::string& text)
{
    text.clear();
    CXmlWriter writer;
    if (!writer.Initialize() || !writer.StartDocument())
        return false;
    WriterSink sink(writer);
    return Replay(sink, code) && writer.TakeText(text) && !text.empty();
}
