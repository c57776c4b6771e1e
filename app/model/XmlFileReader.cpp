/*
 * Reads XML files through SAX handlers into data that is staged first and handed to the caller
 * only after the parse succeeded. ParseFile joins a content handler, the error handler and the
 * reader; LoadExperiment and LoadChannelSettings each supply their own handler and copy. While a
 * channel file is parsed, CChannelSettingsHandler collects the text of one leaf element at a time
 * and passes it to ReadConditionValue, which checks it and stores it in a condition. The small
 * value parsers hold no state, so they can be called in any order.
 */
#include "XmlFileReader.h"

#include "ExperimentDoc.h"
#include "ExperimentFileHandler.h"
#include "XmlValue.h"

#include "NameTables.h"
#include "GainText.h"
#include "Settings.h"

#include "ui/DialogService.h"
#include "win/Clock.h"
#include "win/Files.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <strings.h>
#include <vector>

bool SameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because strncasecmp looks at no more than the given count:
    // without that test "gain" would match "gainX". The count also keeps it inside views that have
    // no terminating NUL.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void CSaxErrorHandler::Error(const xml::ParseError& error)
{
    MessageBox(nullptr, error.message.c_str(), GetEditionTitle().c_str(), MB_OK);
}

void CSaxErrorHandler::FatalError(const xml::ParseError& error)
{
    if (error.code != 4096)
        MessageBox(nullptr, error.message.c_str(), GetEditionTitle().c_str(), MB_OK);
}

void CSaxErrorHandler::IgnorableWarning(const xml::ParseError&) { }

int CXmlFileReader::IsTrue(const std::string& text) { return SameName(text, "TRUE") ? 1 : 0; }

int CXmlFileReader::GetLightType(const std::string& text)
{
    if (text == "ph")
        return 1;
    if (text == "fl1")
        return 2;
    if (text == "fl2")
        return 3;
    return -1;
}

int CXmlFileReader::ToPositiveInt(const std::string& text)
{
    // Text without digits and negative numbers both end as 0; a number too large for an int has
    // already been cut to 2147483647 by ParseInt.
    const int v = ParseInt(text);
    return v > 0 ? v : 0;
}

std::int64_t CXmlFileReader::ParseTimestamp(const std::string& text)
{
    // "20240131093000" splits into 2024, 01, 31, 09, 30 and 00. Characters after the fourteenth
    // are ignored, and the result is in seconds, not milliseconds.
    if (text.size() < 14)
        return 0;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(ParseInt(text.substr(0, 4)));
    st.wMonth = static_cast<WORD>(ParseInt(text.substr(4, 2)));
    st.wDay = static_cast<WORD>(ParseInt(text.substr(6, 2)));
    st.wHour = static_cast<WORD>(ParseInt(text.substr(8, 2)));
    st.wMinute = static_cast<WORD>(ParseInt(text.substr(10, 2)));
    st.wSecond = static_cast<WORD>(ParseInt(text.substr(12, 2)));
    const std::int64_t t = win::LocalTimeToUnixMs(st) / 1000;
    // In the hour the clocks go back a local time names two moments, and which of them the C
    // library gives depends on its previous call. The earlier one is taken, whatever came before.
    const SYSTEMTIME earlier = win::UnixMsToLocalTime((t - 3600) * 1000);
    // Example: clocks go back from 03:00 to 02:00 and the text says 02:30. If t is the second
    // 02:30, the moment 3600 seconds before also reads 02:30 and is returned; if t is the first,
    // that moment reads 01:30 and t stands.
    if (earlier.wYear == st.wYear && earlier.wMonth == st.wMonth && earlier.wDay == st.wDay &&
        earlier.wHour == st.wHour && earlier.wMinute == st.wMinute && earlier.wSecond == st.wSecond)
        return t - 3600;
    return t;
}

double CXmlFileReader::ClampDetailedGain(double value, double maximum)
{
    double v = value;
    // Written as a negation so that NaN, for which every comparison is false, also becomes 1.0; a
    // plain "v < 1.0" would let it through.
    if (!(v > 1.0))
        v = 1.0;
    if (v >= maximum)
        v = maximum;
    return v;
}

double CXmlFileReader::DetailedGainMaximum(int ccdModel)
{
    return (ccdModel == ModelRm4McC2 || ccdModel == ModelRm4McP2) ? 46.00 : 45.99;
}

double CXmlFileReader::ParseDetailedGain(const std::string& text, int ccdModel)
{
    return ClampDetailedGain(ParseGainHundredths(text), DetailedGainMaximum(ccdModel));
}

CXmlFileReader::ConditionValue CXmlFileReader::ReadConditionValue(std::string_view name, const std::string& text,
                                                                  CObCondition& c, int nosepieceType, int ccdModel)
{
    // Each branch below stores its value only once it is accepted, so a refused text leaves the
    // field at what it held before. A repeated element simply overwrites the earlier value.
    const auto take = [](bool inRange) { return inRange ? ConditionValue::Taken : ConditionValue::Refused; };
    if (SameName(name, "filter")) {
        // The element name matches in either letter case but the text does not: "PH" gives -1 and
        // is refused.
        const int kind = GetLightType(text);
        if (kind > 0)
            c.filter = kind;
        return take(kind > 0);
    }
    if (SameName(name, "objective")) {
        // The same text can stand for different positions depending on the nosepiece, hence the
        // extra argument; only indexes 1 to 3 are stored.
        const int o = FindObjectiveIndex(text, nosepieceType);
        const bool known = o >= 1 && o <= 3;
        if (known)
            c.objective = o;
        return take(known);
    }
    if (SameName(name, "light")) {
        // Out-of-range values are refused, not clamped: "256" changes nothing. Text without digits
        // parses as 0 and is refused as well.
        const int v = ParseInt(text);
        const bool ok = v >= 1 && v <= 255;
        if (ok)
            c.light = v;
        return take(ok);
    }
    if (SameName(name, "expTime")) {
        const int v = FindExposureIndex(text);
        if (v >= 0)
            c.expTime = v;
        return take(v >= 0);
    }
    if (SameName(name, "detailedTime")) {
        // Only -1 is refused. Other numbers are pulled into the range, so "0" becomes 1 and
        // "40000" becomes 30000.
        const int v = ParseInt(text);
        if (v != -1)
            c.detailedTime = std::clamp(v, 1, 30000);
        return take(v != -1);
    }
    if (SameName(name, "gain")) {
        const int v = ParseInt(text);
        const bool ok = v >= 0 && v <= 22;
        if (ok)
            c.gain = v;
        return take(ok);
    }
    if (SameName(name, "detailedgain")) {
        // Cannot be refused, since the clamp turns whatever was parsed into a value within the
        // limits.
        c.detailedgain = ParseDetailedGain(text, ccdModel);
        return ConditionValue::Taken;
    }
    if (SameName(name, "resolution")) {
        const int v = FindResolutionCode(text);
        if (v >= 0)
            c.resolution = v;
        return take(v >= 0);
    }
    if (SameName(name, "tone")) {
        // Whatever the file holds, a condition is read as 8-bit.
        c.tone = 8;
        return ConditionValue::Taken;
    }
    return ConditionValue::NotACondition;
}

bool CXmlFileReader::ParseFile(const std::string& path, xml::ContentHandler& handler)
{
    // The reader keeps pointers to both handlers. Declared before it, the error handler is
    // destroyed after it, so the pointer stays valid for the reader's whole life.
    CSaxErrorHandler errors;
    xml::SaxReader reader;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&errors);
    return reader.ParseFile(win::NativePath(path));
}

int CXmlFileReader::LoadExperiment(const std::string& path, CExperimentDoc& doc, int fullLoad)
{
    // Read into a copy so that a refused or broken file changes nothing.
    auto staged = std::make_unique<CExperimentDoc>();
    // Starting from the current document means that whatever the handler does not set keeps its
    // present value after the load.
    staged->CopyFrom(doc);
    CExperimentFileHandler handler(*staged, fullLoad != 0);
    // Two separate conditions: the XML has to parse, and the handler has to be satisfied with what
    // it found.
    if (!ParseFile(path, handler) || !handler.Succeeded())
        return 0;
    // Runs on the staged copy, before TakeFrom hands the contents to the caller's document.
    if (fullLoad)
        handler.FinishFullLoad(path);
    doc.TakeFrom(*staged);
    return 1;
}

namespace {

// Fills a table of conditions from tevokChannelSettings / obSettings / obCondition. m_level
// follows the nesting, m_entry names the slot being written, and m_leaf with m_text hold the
// element opened last and its text. An entry counts only when its obCondition closes with m_entry
// still set.
class CChannelSettingsHandler final : public xml::ContentHandler {
public:
    CChannelSettingsHandler(CObCondition* table, int capacity, const CExperimentDoc& doc)
        : m_table(table), m_capacity(capacity), m_doc(doc)
    { }

    int Count() const { return m_count; }

    bool StartElement(std::string_view, std::string_view, std::string_view name, const xml::Attributes&) override
    {
        m_text.clear();
        m_leaf = name;
        // One element advances at most one level, so an obCondition met before obSettings is
        // ignored. Once m_count reaches the capacity m_entry becomes -1, and further entries are
        // parsed but not stored.
        if (m_level == 0 && SameName(name, "tevokChannelSettings"))
            m_level = 1;
        else if (m_level == 1 && SameName(name, "obSettings"))
            m_level = 2;
        else if (m_level == 2 && SameName(name, "obCondition"))
            m_entry = m_count < m_capacity ? m_count : -1;
        return true;
    }

    bool EndElement(std::string_view, std::string_view, std::string_view name) override
    {
        // The name equals m_leaf only if no child was opened in between; after a child has closed,
        // m_leaf is empty and the parent's end does not match.
        if (m_entry >= 0 && SameName(name, m_leaf))
            Leaf(m_table[m_entry]);
        m_leaf.clear();
        // Tested after Leaf, which may just have set m_entry to -1. With two entries counted, a
        // refused objective in slot 2 leaves m_count at 2, and the next obCondition starts in slot
        // 2 again.
        if (m_level == 2 && SameName(name, "obCondition") && m_entry >= 0) {
            ++m_count;
            m_entry = -1;
        }
        return true;
    }

    bool Characters(std::string_view text) override
    {
        // A parser may deliver one text in several calls, so pieces are appended. Blanks between
        // elements arrive after m_leaf was cleared and are dropped.
        if (!m_leaf.empty())
            m_text.append(text);
        return true;
    }

private:
    void Leaf(CObCondition& c)
    {
        // Only a refused objective drops the entry; after other refusals it continues with that
        // field unchanged.
        const auto r = CXmlFileReader::ReadConditionValue(m_leaf, m_text, c, m_doc.nosepieceType, m_doc.ccdModel);
        // An entry for an objective the nosepiece does not have is not counted, and its slot is reused.
        if (r == CXmlFileReader::ConditionValue::Refused && SameName(m_leaf, "objective"))
            m_entry = -1;
    }

    CObCondition* m_table;
    int m_capacity;
    // Held by reference, so the document has to outlive the handler.
    const CExperimentDoc& m_doc;
    int m_count = 0;
    // -1 between entries, after a refused objective and when the table is full.
    int m_entry = -1;
    int m_level = 0;
    std::string m_leaf;
    std::string m_text;
};

} // namespace

int CXmlFileReader::LoadChannelSettings(const std::string& path, CObCondition* table, int capacity,
                                        const CExperimentDoc& doc)
{
    // With capacity 0 the staged vector is empty, even for a null table, and the handler finds no
    // slot to write to.
    if (!table || capacity <= 0)
        capacity = 0;
    // The caller's table changes only when the whole file was read.
    std::vector<CObCondition> staged(table, table + capacity);
    CChannelSettingsHandler handler(staged.data(), capacity, doc);
    if (!ParseFile(path, handler))
        return 0;
    // A dropped last entry may have written into the slot after the counted ones: that slot is not
    // the caller's to receive.
    const int count = handler.Count();
    // The staged entries began as copies of the caller's, so fields absent from the file keep the
    // caller's values.
    std::copy(staged.begin(), staged.begin() + count, table);
    return count;
}
