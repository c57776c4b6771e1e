#include "win/Profile.h"

#include "FileSystem.h"

#include "win/Files.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

using namespace win::detail;

namespace {

// Read-modify-write of a profile is one step for every thread of the process.
std::mutex& WriteMutex()
{
    static std::mutex m;
    return m;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

// One line of the file, kept as it stands so that a rewrite changes only what was asked.
struct Line {
    enum class Kind { Other, Section, Entry };
    std::string text;     // without the line end
    std::string lineEnd;  // "\n", "\r\n" or "" for a last line without one
    Kind kind = Kind::Other;
    std::string name;     // section or key name
    std::string value;    // raw value (trimmed, quotes kept); empty when the line has no '='
};

struct Profile {
    std::vector<Line> lines;
    std::string newline = "\n";

    // Index of the section's header line, or npos.
    std::size_t FindSection(const std::string& section) const
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::Kind::Section && SameName(lines[i].name, section))
                return i;
        return std::string::npos;
    }
    // One past the last line belonging to the section that starts at `header`.
    std::size_t SectionEnd(std::size_t header) const
    {
        std::size_t i = header + 1;
        while (i < lines.size() && lines[i].kind != Line::Kind::Section)
            ++i;
        return i;
    }
    std::size_t FindEntry(std::size_t header, const std::string& key) const
    {
        const std::size_t end = SectionEnd(header);
        for (std::size_t i = header + 1; i < end; ++i)
            if (lines[i].kind == Line::Kind::Entry && SameName(lines[i].name, key))
                return i;
        return std::string::npos;
    }
};

void Classify(Line& line, bool first)
{
    std::string t = line.text;
    if (first && t.compare(0, 3, "\xEF\xBB\xBF") == 0)
        t.erase(0, 3);
    t = Trim(t);
    if (t.empty() || t[0] == ';')
        return;
    if (t[0] == '[') {
        const auto close = t.find(']');
        line.kind = Line::Kind::Section;
        line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return;
    }
    line.kind = Line::Kind::Entry;
    const auto eq = t.find('=');
    if (eq == std::string::npos) {
        line.name = t;
        return;
    }
    line.name = Trim(t.substr(0, eq));
    line.value = Trim(t.substr(eq + 1));
}

Profile Parse(const std::string& text)
{
    Profile p;
    if (text.find("\r\n") != std::string::npos)
        p.newline = "\r\n";
    std::size_t pos = 0;
    while (pos < text.size()) {
        Line line;
        const auto nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            line.text = text.substr(pos);
            pos = text.size();
        } else {
            line.text = text.substr(pos, nl - pos);
            line.lineEnd = "\n";
            pos = nl + 1;
        }
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.lineEnd = "\r" + line.lineEnd;
        }
        Classify(line, p.lines.empty());
        p.lines.push_back(std::move(line));
    }
    return p;
}

std::string Serialise(const Profile& p)
{
    std::string out;
    for (const auto& line : p.lines)
        out += line.text + line.lineEnd;
    return out;
}

// Reads the whole file; false with errno when it exists but cannot be read.
bool ReadText(const std::string& path, std::string& text)
{
    if (ReadWholeFile(path, text))
        return true;
    if (errno != ENOENT && errno != ENOTDIR)
        return false;
    text.clear();
    return true;
}

// A missing or unreadable file reads as empty, as on the original platform.
Profile Load(const std::string& path)
{
    std::string text;
    return ReadText(path, text) ? Parse(text) : Profile{};
}

std::string Unquote(const std::string& v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::optional<std::string> LookUp(const Profile& p, const std::string& section, const std::string& key)
{
    const auto header = p.FindSection(section);
    if (header == std::string::npos)
        return std::nullopt;
    const auto entry = p.FindEntry(header, key);
    if (entry == std::string::npos)
        return std::nullopt;
    return Unquote(p.lines[entry].value);
}

std::vector<std::string> SectionNames(const Profile& p)
{
    std::vector<std::string> names;
    for (const auto& line : p.lines) {
        if (line.kind != Line::Kind::Section)
            continue;
        bool seen = false;
        for (const auto& n : names)
            seen = seen || SameName(n, line.name);
        if (!seen)
            names.push_back(line.name);
    }
    return names;
}

Line NewLine(const Profile& p, std::string text, Line::Kind kind, std::string name, std::string value)
{
    Line l;
    l.text = std::move(text);
    l.lineEnd = p.newline;
    l.kind = kind;
    l.name = std::move(name);
    l.value = std::move(value);
    return l;
}

// A line break or a misplaced bracket, '=' or ';' would write a different file structure than
// the one asked for, and lose or mix up settings on the next read.
bool SafeToWrite(LPCSTR section, LPCSTR key, LPCSTR value)
{
    auto hasBreak = [](LPCSTR s) { return s && std::strpbrk(s, "\r\n") != nullptr; };
    if (hasBreak(section) || hasBreak(key) || hasBreak(value))
        return false;
    if (std::strchr(section, ']') || Trim(section).empty())
        return false;
    if (key) {
        const std::string k = Trim(key);
        if (k.empty() || std::strchr(key, '=') || k[0] == '[' || k[0] == ';')
            return false;
    }
    return true;
}

} // namespace

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, DWORD size, LPCSTR file)
{
    if (!buffer || size == 0)
        return 0;
    const Profile p = file ? Load(PathArg(file)) : Profile{};
    if (!section) {
        const auto names = SectionNames(p);
        return CopyOutList(names.data(), names.size(), buffer, size);
    }
    if (!key) {
        std::vector<std::string> keys;
        const auto header = p.FindSection(section);
        if (header != std::string::npos) {
            const auto end = p.SectionEnd(header);
            for (std::size_t i = header + 1; i < end; ++i)
                if (p.lines[i].kind == Line::Kind::Entry)
                    keys.push_back(p.lines[i].name);
        }
        return CopyOutList(keys.data(), keys.size(), buffer, size);
    }
    if (auto value = LookUp(p, section, key))
        return CopyOut(*value, buffer, size);
    std::string d = def ? def : "";
    while (!d.empty() && IsBlank(d.back()))
        d.pop_back();
    return CopyOut(d, buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT def, LPCSTR file)
{
    if (!section || !key || !file)
        return static_cast<UINT>(def);
    const auto value = LookUp(Load(PathArg(file)), section, key);
    if (!value || value->empty())
        return static_cast<UINT>(def);
    const std::string& s = *value;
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
    return negative ? 0u - n : n;
}

DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file)
{
    if (!buffer || size == 0)
        return 0;
    std::vector<std::string> entries;
    if (section && file) {
        const Profile p = Load(PathArg(file));
        const auto header = p.FindSection(section);
        if (header != std::string::npos) {
            const auto end = p.SectionEnd(header);
            for (std::size_t i = header + 1; i < end; ++i) {
                const auto& line = p.lines[i];
                if (line.kind != Line::Kind::Entry)
                    continue;
                const bool hasValue = Trim(line.text).find('=') != std::string::npos;
                entries.push_back(hasValue ? line.name + "=" + line.value : line.name);
            }
        }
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
    if (!file || !SafeToWrite(section, key, value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = PathArg(file);
    std::lock_guard lock(WriteMutex());
    // A file that exists but cannot be read is never replaced by the one key being written.
    std::string text;
    if (!ReadText(path, text))
        return FailErrno(path);
    Profile p = Parse(text);
    const std::string sectionName = Trim(section);
    const auto header = p.FindSection(sectionName);

    if (!key) {
        if (header == std::string::npos)
            return TRUE;
        const auto end = p.SectionEnd(header);
        p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(header),
                      p.lines.begin() + static_cast<std::ptrdiff_t>(end));
    } else if (!value) {
        if (header == std::string::npos)
            return TRUE;
        const auto entry = p.FindEntry(header, Trim(key));
        if (entry == std::string::npos)
            return TRUE;
        p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(entry));
    } else {
        const std::string keyName = Trim(key);
        const std::string v = value;
        if (header == std::string::npos) {
            if (!p.lines.empty()) {
                if (p.lines.back().lineEnd.empty())
                    p.lines.back().lineEnd = p.newline;
                if (!Trim(p.lines.back().text).empty())
                    p.lines.push_back(NewLine(p, "", Line::Kind::Other, "", ""));
            }
            p.lines.push_back(NewLine(p, "[" + sectionName + "]", Line::Kind::Section, sectionName, ""));
            p.lines.push_back(NewLine(p, keyName + "=" + v, Line::Kind::Entry, keyName, Trim(v)));
        } else if (const auto entry = p.FindEntry(header, keyName); entry != std::string::npos) {
            auto& line = p.lines[entry];
            line.text = line.name + "=" + v;
            line.value = Trim(v);
        } else {
            // After the section's last entry, so that comments and blank lines before the next
            // section stay where they are.
            std::size_t at = header + 1;
            const auto end = p.SectionEnd(header);
            for (std::size_t i = header + 1; i < end; ++i)
                if (p.lines[i].kind == Line::Kind::Entry)
                    at = i + 1;
            if (p.lines[at - 1].lineEnd.empty())
                p.lines[at - 1].lineEnd = p.newline;
            p.lines.insert(p.lines.begin() + static_cast<std::ptrdiff_t>(at),
                           NewLine(p, keyName + "=" + v, Line::Kind::Entry, keyName, Trim(v)));
        }
    }
    return win::WriteFileAtomically(path, Serialise(p)) ? TRUE : FALSE;
}
