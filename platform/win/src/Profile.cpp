/*
 * Parses INI-style text into sections of lines and answers the Win32 private-profile calls from
 * them, each of which reads the file afresh. A lookup folds the section name to find the first
 * live section of that name, then folds the key to find its line. Each line keeps its raw text and
 * line end, so unedited text is written back byte for byte. Removals set flags instead of erasing,
 * because the lookup maps hold positions in the vectors. Writes go through EditProfile, which
 * holds one process-wide lock from the read to the replacement of the file.
 */
#include "win/Profile.h"

#include "FileSystem.h"

#include "win/Files.h"
#include "win/ThreadSafety.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

using namespace win::detail;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t npos = std::string::npos;

// Read-modify-write of a profile is one step for every thread of the process.
win::Mutex& WriteMutex()
{
    // Built on first use, which the language makes thread-safe, so it does not depend on the
    // initialisation order of other globals.
    static win::Mutex m;
    return m;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result points into the caller's text and must not outlive it. Only spaces and tabs count as
// blank, so a line break survives trimming, and an all-blank input gives an empty view.
std::string_view TrimView(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// Names match without regard to ASCII case, whatever the process locale.
std::string Fold(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Strips one pair of matching outer quotes. The size test keeps a lone quote character from being
// taken as both the opening and the closing one.
std::string Unquote(const std::string& v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// The text that reads back as `v`: quoted when trimming or unquoting would change it.
std::string Encode(std::string_view v)
{
    // The added pair is the one that Unquote takes off again: the value "x" with its quotes is
    // stored as ""x"" and reads back as "x", still quoted.
    const bool outerBlank = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()));
    const bool looksQuoted = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
    if (outerBlank || looksQuoted)
        return "\"" + std::string(v) + "\"";
    return std::string(v);
}

bool HasBreak(std::string_view s) { return s.find_first_of("\r\n") != npos; }

// One line of the file, kept as it stands so that a rewrite changes only what was asked.
struct Line {
    enum class Kind { Other, Section, Entry };
    std::string text; // without the line end
    std::string lineEnd; // "\n", "\r\n", "\r" or "" for a last line without one
    Kind kind = Kind::Other;
    std::string name; // section or key name
    std::string value; // raw value (trimmed, quotes kept); empty when the line has no '='
    bool hasEquals = false;
    // Set instead of erasing the line, so that positions held in Section::keys stay valid.
    bool removed = false;
};

void Classify(Line& line)
{
    const std::string_view t = TrimView(line.text);
    // Blank lines and comments keep Kind::Other; no lookup sees them, but they are still written
    // back.
    if (t.empty() || t[0] == ';')
        return;
    if (t[0] == '[') {
        const auto close = t.find(']');
        line.kind = Line::Kind::Section;
        // Text after the bracket does not count towards the name but stays in line.text. An
        // unclosed "[abc" still opens section abc.
        line.name = Trim(t.substr(1, close == npos ? npos : close - 1));
        return;
    }
    line.kind = Line::Kind::Entry;
    // The first '=' splits the line, so "a=b=c" is key a with value b=c. A line without one is
    // still an entry, with an empty value.
    const auto eq = t.find('=');
    if (eq == npos) {
        line.name = std::string(t);
        return;
    }
    line.hasEquals = true;
    line.name = Trim(t.substr(0, eq));
    line.value = Trim(t.substr(eq + 1));
}

// A section with its lines; the lines before the first header form a section without one, which
// no lookup reaches.
struct Section {
    bool hasHeader = false;
    Line header;
    std::vector<Line> body;
    // Folded key -> index in body of the first live entry of that name.
    std::unordered_map<std::string, std::size_t> keys;
    bool removed = false;

    // emplace leaves an existing mapping alone, so the first of several entries with the same name
    // is the one found.
    void IndexKey(std::size_t i) { keys.emplace(Fold(body[i].name), i); }
    std::size_t Find(const std::string& folded) const
    {
        const auto it = keys.find(folded);
        return it == keys.end() ? npos : it->second;
    }
    // After a removal the next entry of the same name (if any) becomes the one found.
    void Reindex(const std::string& folded)
    {
        // The stale mapping has to go first, since emplace would not replace it. The scan skips
        // removed lines, so the caller must set the flag before calling.
        keys.erase(folded);
        for (std::size_t i = 0; i < body.size(); ++i)
            if (!body[i].removed && body[i].kind == Line::Kind::Entry && Fold(body[i].name) == folded) {
                keys.emplace(folded, i);
                return;
            }
    }
};

// Reads an optional sign, then decimal or 0x digits, and stops at the first character that does
// not fit: "12abc" gives 12, "0x1F" gives 31 and "abc" gives 0. Too many digits wrap modulo 2^32
// instead of failing.
UINT ParseProfileInt(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    std::uint32_t n = 0;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        for (i += 2; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
            n = n * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
    } else {
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            n = n * 10 + static_cast<std::uint32_t>(s[i] - '0');
    }
    // Unsigned negation is well defined and gives the two's complement pattern: "-5" becomes
    // 4294967291, which a caller can cast back to -5.
    return negative ? 0u - n : n;
}

// Reads the whole file; false with errno when it exists but cannot be read.
bool ReadText(const std::string& path, std::string& text)
{
    if (ReadWholeFile(path, text))
        return true;
    // A missing file, or a path that runs through something that is not a directory, counts as
    // empty text, so an edit can start from nothing. Other errors are reported with errno left for
    // the caller.
    if (errno != ENOENT && errno != ENOTDIR)
        return false;
    text.clear();
    return true;
}

} // namespace

namespace win {

struct ProfileData::Impl {
    std::string newline = "\n";
    bool bom = false;
    bool changed = false;
    // Element 0 is the section without a header, added by the constructor, so the vector is not
    // empty and LastSection can always stop there.
    std::vector<Section> sections;
    // Folded name -> indices of the live sections of that name, in file order; the first is the one used.
    std::unordered_map<std::string, std::vector<std::size_t>> index;

    Impl() { sections.emplace_back(); }

    const Section* FindSection(std::string_view name) const
    {
        const auto it = index.find(Fold(TrimView(name)));
        // RemoveSection can leave an empty list behind for a name, so finding the name is not
        // enough.
        return (it == index.end() || it->second.empty()) ? nullptr : &sections[it->second.front()];
    }
    Section* FindSection(std::string_view name)
    {
        return const_cast<Section*>(static_cast<const Impl*>(this)->FindSection(name));
    }
    // The pointer leads into the section's body vector and holds until lines are added to it.
    const Line* FindEntry(std::string_view section, std::string_view key) const
    {
        const Section* s = FindSection(section);
        if (!s)
            return nullptr;
        const std::size_t i = s->Find(Fold(TrimView(key)));
        return i == npos ? nullptr : &s->body[i];
    }
    Line NewLine(std::string text, Line::Kind kind, std::string name, std::string value) const
    {
        Line l;
        l.text = std::move(text);
        l.lineEnd = newline;
        l.kind = kind;
        l.name = std::move(name);
        l.value = std::move(value);
        l.hasEquals = kind == Line::Kind::Entry;
        return l;
    }
    // The last section still written (the lines before the first header are never removed).
    Section& LastSection()
    {
        std::size_t i = sections.size() - 1;
        while (i > 0 && sections[i].removed)
            --i;
        return sections[i];
    }
    // The section's last line that is still written, or null.
    static Line* LastLine(Section& s)
    {
        for (auto l = s.body.rbegin(); l != s.body.rend(); ++l)
            if (!l->removed)
                return &*l;
        return s.hasHeader ? &s.header : nullptr;
    }
    void AddLine(Section& s, Line line)
    {
        s.body.push_back(std::move(line));
        // Lines before the first header are stored but not indexed. The index is taken after the
        // push, when the line has its final position.
        if (s.hasHeader && s.body.back().kind == Line::Kind::Entry)
            s.IndexKey(s.body.size() - 1);
    }
};

ProfileData::ProfileData() : m_impl(std::make_unique<Impl>()) { }
// The destructor and moves are defined here, where Impl is complete, as deleting it needs the full
// type. A moved-from object has no Impl and must be assigned to before its methods are called.
ProfileData::~ProfileData() = default;
ProfileData::ProfileData(ProfileData&&) noexcept = default;
ProfileData& ProfileData::operator=(ProfileData&&) noexcept = default;

ProfileData ProfileData::Parse(std::string_view text)
{
    ProfileData data;
    Impl& p = *data.m_impl;
    // Taken off before splitting; otherwise a first line "[A]" would not begin with '[' and would
    // be read as a key. Serialise puts the mark back.
    if (text.substr(0, kBom.size()) == kBom) {
        p.bom = true;
        text.remove_prefix(kBom.size());
    }
    // One CRLF anywhere selects CRLF for added lines; existing lines keep the ends they have.
    if (text.find("\r\n") != npos)
        p.newline = "\r\n";
    std::size_t pos = 0;
    while (pos < text.size()) {
        Line line;
        const auto end = text.find_first_of("\r\n", pos);
        if (end == npos) {
            line.text = std::string(text.substr(pos));
            pos = text.size();
        } else {
            line.text = std::string(text.substr(pos, end - pos));
            // A CRLF pair is consumed as one end: in "a\r\nb" the break is at 1 and the next line
            // starts at 3. The bound check covers a lone "\r" at the end of the text.
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            line.lineEnd = std::string(text.substr(end, crlf ? 2 : 1));
            pos = end + line.lineEnd.size();
        }
        Classify(line);
        if (line.kind == Line::Kind::Section) {
            Section s;
            s.hasHeader = true;
            s.header = std::move(line);
            // size() before the push is the position the section is about to get. Sections of the
            // same name are not merged: with "[A]", "x=1", "[a]", "y=2", looking up y in A finds
            // nothing.
            p.index[Fold(s.header.name)].push_back(p.sections.size());
            p.sections.push_back(std::move(s));
        } else {
            p.AddLine(p.sections.back(), std::move(line));
        }
    }
    return data;
}

std::string ProfileData::Serialise() const
{
    std::string out;
    if (m_impl->bom)
        out += kBom;
    auto put = [&out](const Line& l) {
        out += l.text;
        out += l.lineEnd;
    };
    for (const auto& s : m_impl->sections) {
        if (s.removed)
            continue;
        if (s.hasHeader)
            put(s.header);
        for (const auto& l : s.body)
            if (!l.removed)
                put(l);
    }
    return out;
}

bool ProfileData::Changed() const { return m_impl->changed; }

// nullopt means there is no such entry; an entry with nothing after '=' or with no '=' at all
// gives an empty string.
std::optional<std::string> ProfileData::Get(std::string_view section, std::string_view key) const
{
    const Line* entry = m_impl->FindEntry(section, key);
    if (!entry)
        return std::nullopt;
    return Unquote(entry->value);
}

std::string ProfileData::GetString(std::string_view section, std::string_view key, std::string_view def) const
{
    if (auto value = Get(section, key))
        return *value;
    // Trailing blanks are dropped from the default only; an entry that exists, even an empty one,
    // is returned instead of the default.
    while (!def.empty() && IsBlank(def.back()))
        def.remove_suffix(1);
    return std::string(def);
}

UINT ProfileData::GetInt(std::string_view section, std::string_view key, INT def) const
{
    const auto value = Get(section, key);
    // The default covers a missing or empty value. Text that is not a number is not treated as
    // missing and gives 0.
    if (!value || value->empty())
        return static_cast<UINT>(def);
    return ParseProfileInt(*value);
}

std::vector<std::string> ProfileData::SectionNames() const
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    // Sections that share a name are listed once, in the spelling of the first live one.
    for (const auto& s : m_impl->sections)
        if (s.hasHeader && !s.removed && seen.insert(Fold(s.header.name)).second)
            names.push_back(s.header.name);
    return names;
}

std::vector<std::string> ProfileData::Keys(std::string_view section) const
{
    std::vector<std::string> keys;
    if (const Section* s = m_impl->FindSection(section))
        for (const auto& l : s->body)
            if (!l.removed && l.kind == Line::Kind::Entry)
                keys.push_back(l.name);
    return keys;
}

std::vector<std::string> ProfileData::SectionLines(std::string_view section) const
{
    std::vector<std::string> entries;
    if (const Section* s = m_impl->FindSection(section))
        for (const auto& l : s->body)
            if (!l.removed && l.kind == Line::Kind::Entry)
                entries.push_back(l.hasEquals ? l.name + "=" + l.value : l.name);
    return entries;
}

bool ProfileData::Set(std::string_view section, std::string_view key, std::string_view value)
{
    // A line break or a misplaced bracket, '=' or ';' would write a different file structure than
    // the one asked for, and lose or mix up settings on the next read.
    const std::string sectionName = Trim(section);
    const std::string keyName = Trim(key);
    // Checked on the untrimmed arguments. All refusals come before the first change, so a false
    // result leaves the data as it was.
    if (HasBreak(section) || HasBreak(key) || HasBreak(value))
        return false;
    if (sectionName.empty() || sectionName.find(']') != npos)
        return false;
    if (keyName.empty() || keyName.find('=') != npos || keyName[0] == '[' || keyName[0] == ';')
        return false;

    Impl& p = *m_impl;
    const std::string encoded = Encode(value);
    Section* s = p.FindSection(sectionName);
    if (!s) {
        // A new section goes at the end, after a blank separator line. "[A]\nx=1" with y=2 set in
        // B becomes "[A]\nx=1\n\n[B]\ny=2\n": the old last line first gains its missing end, or
        // the header would join it.
        Section& tail = p.LastSection();
        if (Line* last = Impl::LastLine(tail)) {
            if (last->lineEnd.empty())
                last->lineEnd = p.newline;
            if (!TrimView(last->text).empty())
                p.AddLine(tail, p.NewLine("", Line::Kind::Other, "", ""));
        }
        Section fresh;
        fresh.hasHeader = true;
        fresh.header = p.NewLine("[" + sectionName + "]", Line::Kind::Section, sectionName, "");
        p.index[Fold(sectionName)].push_back(p.sections.size());
        p.sections.push_back(std::move(fresh));
        p.AddLine(p.sections.back(), p.NewLine(keyName + "=" + encoded, Line::Kind::Entry, keyName, encoded));
    } else if (const std::size_t i = s->Find(Fold(keyName)); i != npos) {
        Line& line = s->body[i];
        const std::string text = line.name + "=" + encoded;
        // Writing what is already there leaves the changed flag alone, so EditProfile can skip the
        // write. The key keeps its spelling in the file, but "a = 1" does not match "a=1" and is
        // rewritten.
        if (text == line.text && line.value == encoded)
            return true;
        line.text = text;
        line.value = encoded;
        line.hasEquals = true;
    } else {
        // After the section's last entry, so that comments and blank lines before the next section
        // stay where they are. Entries after that point are none, so no index moves.
        std::size_t at = s->body.size();
        // With the body "x=1", a blank line and "; note", at goes from 3 down to 1 and the new
        // entry lands right below x=1. With no live entry it reaches 0, directly under the header.
        while (at > 0 && (s->body[at - 1].removed || s->body[at - 1].kind != Line::Kind::Entry))
            --at;
        // The reference must be used before the insert, which may reallocate the body and leave it
        // dangling.
        Line& before = at > 0 ? s->body[at - 1] : s->header;
        if (before.lineEnd.empty())
            before.lineEnd = p.newline;
        s->body.insert(s->body.begin() + static_cast<std::ptrdiff_t>(at),
                       p.NewLine(keyName + "=" + encoded, Line::Kind::Entry, keyName, encoded));
        for (auto& [name, index] : s->keys)
            if (index >= at)
                ++index;
        // The lookup above found no entry under this name, so emplace is sure to record the new
        // position.
        s->IndexKey(at);
    }
    p.changed = true;
    return true;
}

void ProfileData::RemoveKey(std::string_view section, std::string_view key)
{
    Section* s = m_impl->FindSection(section);
    if (!s)
        return;
    const std::string folded = Fold(TrimView(key));
    const std::size_t i = s->Find(folded);
    if (i == npos)
        return;
    // The flag must be set before Reindex, which would otherwise find this same line again. With
    // "a=1" followed by "A=2", removing a makes 2 the value that is read.
    s->body[i].removed = true;
    s->Reindex(folded);
    m_impl->changed = true;
}

void ProfileData::RemoveSection(std::string_view section)
{
    const auto it = m_impl->index.find(Fold(TrimView(section)));
    if (it == m_impl->index.end() || it->second.empty())
        return;
    // Takes out the first live section of that name only; a later one with the same name then
    // becomes the one that lookups use.
    m_impl->sections[it->second.front()].removed = true;
    it->second.erase(it->second.begin());
    m_impl->changed = true;
}

bool ReadProfile(const std::string& path, ProfileData& data)
{
    std::string text;
    if (!ReadText(path, text)) {
        FailErrno(path);
        return false;
    }
    // data is replaced only after a successful read. A missing file counts as success and gives an
    // empty profile.
    data = ProfileData::Parse(text);
    return true;
}

bool EditProfile(const std::string& path, const std::function<bool(ProfileData&)>& edit)
{
    // Held until the function returns, so edit runs under the lock and no other thread's edit can
    // fall between the read and the write.
    LockGuard<Mutex> lock(WriteMutex());
    // A file that exists but cannot be read is never replaced by the edits alone.
    std::string text;
    if (!ReadText(path, text)) {
        FailErrno(path);
        return false;
    }
    ProfileData data = ProfileData::Parse(text);
    // Cleared so that a failing edit that set its own error can be told from one that set none,
    // which is then reported as an invalid parameter.
    SetLastError(0);
    if (!edit(data)) {
        if (GetLastError() == 0)
            SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // An edit that changed nothing, such as removing an absent key, succeeds without touching the
    // file.
    if (!data.Changed())
        return true;
    return WriteFileAtomically(path, data.Serialise());
}

} // namespace win

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, DWORD size, LPCSTR file)
{
    if (!buffer || size == 0)
        return 0;
    win::ProfileData p;
    // The result is ignored on purpose of the fallback: after a failed read p is still empty, so
    // the lists come out empty and a key lookup yields the default.
    if (file)
        win::ReadProfile(PathArg(file), p);
    // A null section takes precedence, so the section names are listed even when a key is given.
    if (!section) {
        const auto names = p.SectionNames();
        return CopyOutList(names.data(), names.size(), buffer, size);
    }
    if (!key) {
        const auto keys = p.Keys(section);
        return CopyOutList(keys.data(), keys.size(), buffer, size);
    }
    return CopyOut(p.GetString(section, key, def ? def : ""), buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT def, LPCSTR file)
{
    if (!section || !key || !file)
        return static_cast<UINT>(def);
    win::ProfileData p;
    // If the read fails, p stays empty and GetInt returns the default.
    win::ReadProfile(PathArg(file), p);
    return p.GetInt(section, key, def);
}

DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file)
{
    if (!buffer || size == 0)
        return 0;
    std::vector<std::string> entries;
    // With a null section or file the list stays empty, and the caller's buffer is still filled
    // from that empty list.
    if (section && file) {
        win::ProfileData p;
        win::ReadProfile(PathArg(file), p);
        entries = p.SectionLines(section);
    }
    return CopyOutList(entries.data(), entries.size(), buffer, size);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    if (!section) {
        // All null flushes the (absent) cache.
        if (!key && !value)
            return TRUE;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Text that a write would refuse is refused before the file is read, deletions included.
    const auto broken = [](LPCSTR s) { return s && std::strpbrk(s, "\r\n") != nullptr; };
    const auto badKey = [](LPCSTR k) {
        const std::string name = Trim(k);
        return name.empty() || name.find('=') != npos || name[0] == '[' || name[0] == ';';
    };
    // Null key and value are legal here because they ask for deletions, so both tests let null
    // through. section is known to be non-null by now, as strchr and Trim need.
    if (broken(section) || broken(key) || broken(value) || std::strchr(section, ']') || Trim(section).empty() ||
        (key && badKey(key))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool ok = win::EditProfile(PathArg(file), [&](win::ProfileData& p) {
        // The key is tested first: a null key removes the whole section even if a value is given,
        // and a null value removes just that key. Both deletions report success when there was
        // nothing to remove.
        if (!key)
            p.RemoveSection(section);
        else if (!value)
            p.RemoveKey(section, key);
        else
            return p.Set(section, key, value);
        return true;
    });
    return ok ? TRUE : FALSE;
}
