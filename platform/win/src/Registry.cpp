// The store keeps each root key in one UTF-8 text file:
//
//   [Software\Vendor\Product]        a key; '%', ']' and control characters in a name as %HH;
//                                    a key without values that has subkeys gets no header of its
//                                    own (their paths name it); at most 512 levels
//   @=sz:"default value"             the default (unnamed) value
//   "Name"=dword:0000002a
//   "Name"=qword:000000000000002a
//   "Name"=sz:"text"                 also expand:"..." ; the stored data is the text plus one null
//   "Name"=multi:"one","two"         each string plus a null, one more null at the end
//   "Name"=hex:01,02,ff              REG_BINARY
//   "Name"=hex(N):..                 any other type, or data that does not have the usual shape
//
// Quoted text escapes \\ \" \n \r \t and other control bytes as \xHH; everything else is kept
// byte for byte, so every value reads back exactly as it was set.
#include "win/Registry.h"

#include "FileSystem.h"
#include "Handles.h"

#include "win/Files.h"
#include "win/ThreadSafety.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace win::detail;

namespace {

// Folds one byte at a time through the C locale. Names are looked up in this form and stored in
// the spelling they were given. The cast to unsigned char is needed because tolower on a negative
// char is undefined, and bytes of UTF-8 sequences can be negative where char is signed.
std::string Lower(const std::string& s)
{
    std::string l = s;
    for (auto& c : l)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l;
}

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    // Raw bytes exactly as the caller passed them, terminating nulls included. A std::string
    // serves as a byte buffer here, so its size counts, not the first null.
    std::string data;
};

// Deeper paths are refused: the tree is walked without recursion, but a path's text is repeated
// in every header of the file below it.
constexpr std::size_t kMaxKeyDepth = 512;
constexpr DWORD ERROR_BADKEY_ = 1010;

struct Key {
    std::string name;
    std::map<std::string, std::unique_ptr<Key>> children; // by lower-case name: enumeration order
    std::vector<Value> values; // in the order they were set

    Key() = default;
    // Declaring the destructor suppresses the implicit moves, and resetting or replacing a Hive
    // needs them.
    Key(Key&&) = default;
    Key& operator=(Key&&) = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Takes the subtree apart level by level, so that a deep path cannot exhaust the stack.
    ~Key()
    {
        // Children are moved into a flat list, and each node taken from it hands over its own
        // children before it dies. The nested destructor call therefore finds an empty map, and
        // the call depth stays constant however deep the tree is.
        std::vector<std::unique_ptr<Key>> pending;
        for (auto& [lower, child] : children)
            pending.push_back(std::move(child));
        children.clear();
        while (!pending.empty()) {
            std::unique_ptr<Key> k = std::move(pending.back());
            pending.pop_back();
            for (auto& [lower, child] : k->children)
                pending.push_back(std::move(child));
            k->children.clear();
        }
    }

    Key* Child(const std::string& n) const
    {
        auto it = children.find(Lower(n));
        return it == children.end() ? nullptr : it->second.get();
    }
    // The pointer aims into `values`, so adding or erasing a value, or reloading the hive, makes
    // it dangle.
    Value* FindValue(const std::string& n)
    {
        auto it = m_index.find(Lower(n));
        return it == m_index.end() ? nullptr : &values[it->second];
    }
    // Replaces the value of the same name (its place is kept) or adds it at the end.
    void SetValue(Value v)
    {
        // The candidate position is the current size, which is right only when the name is new;
        // for a known name emplace leaves the old position alone. The lower-case name is computed
        // here, before v is moved from.
        const auto [it, added] = m_index.emplace(Lower(v.name), values.size());
        if (added) {
            values.push_back(std::move(v));
        } else {
            // The name is not assigned, so the spelling from the first set survives: setting
            // "PATH" over "Path" keeps "Path".
            values[it->second].type = v.type;
            values[it->second].data = std::move(v.data);
        }
    }
    bool EraseValue(const std::string& n)
    {
        auto it = m_index.find(Lower(n));
        if (it == m_index.end())
            return false;
        // The position is copied out because erasing the index entry invalidates the iterator.
        const std::size_t at = it->second;
        m_index.erase(it);
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(at));
        // Later values slid down by one, so their positions must follow. With values at 0, 1 and
        // 2, erasing position 1 turns the index entry 2 into 1. The cost is linear in the number
        // of values.
        for (auto& [lower, position] : m_index)
            if (position > at)
                --position;
        return true;
    }
    void ClearValues()
    {
        // The vector and its index must be emptied together, or a lookup would use a position that
        // no longer exists.
        values.clear();
        m_index.clear();
    }

private:
    // Holds one entry for each element of `values`. Code that adds or removes elements of the
    // vector directly would break this; overwriting an element in place is fine as long as its
    // lower-case name stays the same.
    std::unordered_map<std::string, std::size_t> m_index; // lower-case name -> place in `values`
};

// What identifies one version of a hive file on disk.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const Stamp& o) const
    {
        // Size and modification time alone can coincide for two versions written close together.
        // The inode and the change time also tell a file replaced by rename from the one it
        // replaced.
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
            mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct Hive {
    bool loaded = false;
    bool damaged = false; // lines we could not read: never overwrite them
    Stamp stamp;
    Key root;
};

// The order is shared with RootIndex and Store::hives: 0, 1 and 2 mean the same root key in all
// three.
constexpr std::array<const char*, 3> kHiveNames = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

// Serialises writers of other processes (the registration tool) with ours for one change or batch.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
    {
        // The lock is taken on the folder itself, not on a hive file, so it stays valid when a
        // hive file is replaced, and it covers the three hives at once.
        if (MakeDirectories(folder, 0700))
            m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // flock blocks until the other holder lets go; a signal can interrupt the wait, which is
        // then started again.
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~FolderLock()
    {
        // There is no explicit unlock: closing the descriptor releases the flock.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// One process-wide state behind one mutex. The mutex is taken first and the folder lock second. A
// batch keeps the folder lock between calls while the mutex is free, so changes from other threads
// join the open batch.
struct Store {
    win::Mutex mutex;
    std::optional<std::string> explicitFolder TEVOK_GUARDED_BY(mutex);
    // The folder that the trees in `hives` were read from. DropIfFolderMoved compares it with the
    // folder in force now.
    std::string loadedFolder TEVOK_GUARDED_BY(mutex);
    std::array<Hive, 3> hives TEVOK_GUARDED_BY(mutex);
    // An open batch (win::RegistryBatch): the folder lock held from its start, the hives it changed.
    int batchDepth TEVOK_GUARDED_BY(mutex) = 0;
    std::string batchFolder TEVOK_GUARDED_BY(mutex);
    std::unique_ptr<FolderLock> batchLock TEVOK_GUARDED_BY(mutex);
    // Marks by hive index what a batch has changed in memory but not yet written.
    std::array<bool, 3> batchDirty TEVOK_GUARDED_BY(mutex) = {};
};

Store& TheStore()
{
    static auto* store = new Store; // registry handles may be closed during static destruction
    return *store;
}

// Picks the first that applies: the folder set by SetRegistryFolder, TEVOK_REGISTRY_DIR,
// XDG_CONFIG_HOME, HOME. The environment is read anew on each call, so a changed variable takes
// effect at the next access.
std::string FolderNow(const Store& s) TEVOK_REQUIRES(s.mutex)
{
    if (s.explicitFolder)
        return *s.explicitFolder;
    if (const char* dir = std::getenv("TEVOK_REGISTRY_DIR"); dir && *dir)
        return win::NativePath(dir);
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask; otherwise the
    // store would depend on the current directory.
    if (const char* cfg = std::getenv("XDG_CONFIG_HOME"); cfg && *cfg == '/')
        return std::string(cfg) + "/tevok/registry";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/tevok/registry";
}

// The index must be 0 to 2; a -1 from RootIndex must be turned away before it gets here.
std::string HivePath(const std::string& folder, int hive) { return folder + "/" + kHiveNames[hive] + ".hive"; }

Stamp StampOf(const std::string& path)
{
    Stamp s;
    struct stat st { };
    // A failed stat leaves the default stamp with exists false. Two such stamps compare equal, so
    // a hive without a file is not rebuilt on each access, and a file that appears later is
    // noticed.
    if (::stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

// ---- text form ----

std::string QuoteText(const std::string& s)
{
    std::string out = "\"";
    for (char ch : s) {
        // Compared as unsigned, since bytes from 0x80 up would be negative in a signed char and
        // fall below 0x20, so UTF-8 text would come out escaped.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Escaping control bytes keeps a value on a single line, which ParseHive relies on
            // when it splits the file at newlines. A byte 0x01 becomes \x01.
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads a quoted text at `pos` (which must be at the opening quote); moves `pos` past it.
bool ParseQuoted(const std::string& line, std::size_t& pos, std::string& out)
{
    out.clear();
    if (pos >= line.size() || line[pos] != '"')
        return false;
    // Stops at the first unescaped quote and leaves pos just behind it, so the caller can check
    // what follows. Running off the end of the line is a failure, as is an unknown escape.
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        switch (line[pos]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // pos is on the 'x' and both digits must lie inside the line. Afterwards pos moves on
            // by two to the last digit, and the loop's own increment steps past it.
            if (pos + 2 >= line.size())
                return false;
            const int hi = HexDigit(line[pos + 1]);
            const int lo = HexDigit(line[pos + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        default: return false;
        }
    }
    return false;
}

std::string EncodeKeyName(const std::string& name)
{
    std::string out;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // '%' must be escaped because it starts an escape itself: a key named "50%" is written as
        // "50%25". A backslash is not handled here, since SplitPath cuts names at backslashes and
        // a name cannot contain one.
        if (c == '%' || c == ']' || c == '[' || c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

bool DecodeKeyName(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two more characters, so "a%4" is refused rather than guessed at. A
        // refused header marks the hive as damaged in ParseHive.
        if (i + 2 >= text.size())
            return false;
        const int hi = HexDigit(text[i + 1]);
        const int lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

std::string HexBytes(const std::string& data)
{
    std::string out;
    char hex[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(data[i]));
        if (i)
            out += ',';
        out += hex;
    }
    return out;
}

// Reads pairs of hex digits separated by commas, the form HexBytes writes. Empty text is valid and
// gives empty data, which is how an empty binary value comes back.
bool ParseHexBytes(const std::string& text, std::string& out)
{
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 1 >= text.size())
            return false;
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        if (i < text.size()) {
            if (text[i] != ',')
                return false;
            ++i;
        }
    }
    return true;
}

// Starts at the last byte, the most significant one: 2a 00 00 00 gives 0x2a. More than eight bytes
// would shift the upper ones out; ValueText calls this with data of four or eight bytes.
std::uint64_t LittleEndian(const std::string& data)
{
    std::uint64_t v = 0;
    for (std::size_t i = data.size(); i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(data[i]);
    return v;
}

// The inverse of LittleEndian: 0x2a with n = 4 gives 2a 00 00 00. n may be at most 8, because a
// shift by 64 bits or more is undefined.
std::string LittleEndianBytes(std::uint64_t v, std::size_t n)
{
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A single string stored the usual way: text, one null, no other null.
bool IsPlainString(const std::string& d) { return !d.empty() && d.back() == '\0' && d.find('\0') == d.size() - 1; }

// Non-empty strings, each with its null, then one more null.
bool IsPlainMulti(const std::string& d, std::vector<std::string>& parts)
{
    parts.clear();
    // The literal is built with an explicit length because a plain "\0\0" would be taken as an
    // empty string. The check also guarantees that the find below meets a null.
    if (d.size() < 2 || d.compare(d.size() - 2, 2, std::string("\0\0", 2)) != 0)
        return false;
    std::size_t pos = 0;
    // The bound leaves out the final extra null. For the five bytes a, null, b, null, null the
    // loop takes "a" at 0 and "b" at 2, then stops at 4.
    while (pos < d.size() - 1) {
        const auto nul = d.find('\0', pos);
        // An empty string inside the list would read back differently in other readers of the
        // format, so such data, like two bare nulls, is left to the hex form.
        if (nul == pos)
            return false;
        parts.push_back(d.substr(pos, nul - pos));
        pos = nul + 1;
    }
    return !parts.empty();
}

// Tries the readable form first and uses it only if ParseValueLine rebuilds the very same bytes
// from it. Data with another shape, such as a REG_DWORD of three bytes, falls through to the
// hex(N) form at the end, which keeps type and bytes apart.
std::string ValueText(const Value& v)
{
    std::string out = v.name.empty() ? "@=" : QuoteText(v.name) + "=";
    std::vector<std::string> parts;
    char buf[32];
    // The final null is cut off here and put back by ParseValueLine. A REG_SZ without its null, or
    // with one in the middle, fails IsPlainString and goes out as hex.
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && IsPlainString(v.data))
        return out + (v.type == REG_SZ ? "sz:" : "expand:") + QuoteText(v.data.substr(0, v.data.size() - 1));
    if (v.type == REG_MULTI_SZ && IsPlainMulti(v.data, parts)) {
        out += "multi:";
        for (std::size_t i = 0; i < parts.size(); ++i)
            out += (i ? "," : "") + QuoteText(parts[i]);
        return out;
    }
    if (v.type == REG_DWORD && v.data.size() == 4) {
        std::snprintf(buf, sizeof buf, "dword:%08llx", static_cast<unsigned long long>(LittleEndian(v.data)));
        return out + buf;
    }
    if (v.type == REG_QWORD && v.data.size() == 8) {
        std::snprintf(buf, sizeof buf, "qword:%016llx", static_cast<unsigned long long>(LittleEndian(v.data)));
        return out + buf;
    }
    if (v.type == REG_BINARY)
        return out + "hex:" + HexBytes(v.data);
    // The type number is written in hexadecimal, and ParseNumber reads it back that way.
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
    return out + buf + HexBytes(v.data);
}

bool ParseNumber(const std::string& text, std::size_t digits, std::uint64_t& v)
{
    // Limiting the digits also rules out overflow: callers allow 8 or 16, and 16 hex digits just
    // fill 64 bits. Fewer digits are accepted, so "2a" reads the same as "0000002a".
    if (text.empty() || text.size() > digits)
        return false;
    v = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return true;
}

// The inverse of ValueText. On failure v may be partly filled, so the caller must discard it.
bool ParseValueLine(const std::string& line, Value& v)
{
    std::size_t pos = 0;
    if (line.compare(0, 2, "@=") == 0) {
        v.name.clear();
        pos = 2;
    } else {
        // The quoted name may itself contain '=' since ParseQuoted finds the closing quote first;
        // only the character right after it has to be the separator.
        if (!ParseQuoted(line, pos, v.name) || pos >= line.size() || line[pos] != '=')
            return false;
        ++pos;
    }
    const std::string rest = line.substr(pos);
    auto startsWith = [&](const char* p) { return rest.compare(0, std::strlen(p), p) == 0; };
    std::uint64_t n = 0;
    if (startsWith("sz:") || startsWith("expand:")) {
        v.type = startsWith("sz:") ? REG_SZ : REG_EXPAND_SZ;
        // q points at the opening quote after the colon: 3 for "sz:" and 7 for "expand:".
        // Requiring q to end at the line's end refuses trailing text, which would be lost at the
        // next save.
        std::size_t q = rest.find(':') + 1;
        if (!ParseQuoted(rest, q, v.data) || q != rest.size())
            return false;
        v.data += '\0';
        return true;
    }
    if (startsWith("multi:")) {
        v.type = REG_MULTI_SZ;
        v.data.clear();
        // 6 is the length of "multi:". At least one quoted string must follow, which matches
        // IsPlainMulti refusing an empty list.
        std::size_t q = 6;
        std::string part;
        for (;;) {
            if (!ParseQuoted(rest, q, part))
                return false;
            v.data += part;
            v.data += '\0';
            if (q == rest.size())
                break;
            if (rest[q++] != ',')
                return false;
        }
        // The second null closes the list: "one","two" becomes one, null, two, null, null, nine
        // bytes in all.
        v.data += '\0';
        return true;
    }
    if (startsWith("dword:")) {
        v.type = REG_DWORD;
        if (!ParseNumber(rest.substr(6), 8, n))
            return false;
        v.data = LittleEndianBytes(n, 4);
        return true;
    }
    if (startsWith("qword:")) {
        v.type = REG_QWORD;
        if (!ParseNumber(rest.substr(6), 16, n))
            return false;
        v.data = LittleEndianBytes(n, 8);
        return true;
    }
    if (startsWith("hex:")) {
        v.type = REG_BINARY;
        return ParseHexBytes(rest.substr(4), v.data);
    }
    if (startsWith("hex(")) {
        // For "hex(7):01" close is 5, so the type text is the single character at index 4 and the
        // bytes start at index 7. Empty brackets fail in ParseNumber.
        const auto close = rest.find("):");
        if (close == std::string::npos || !ParseNumber(rest.substr(4, close - 4), 8, n))
            return false;
        v.type = static_cast<DWORD>(n);
        return ParseHexBytes(rest.substr(close + 2), v.data);
    }
    return false;
}

// Walks down and adds what is missing. Keys that exist keep their spelling, and an empty path
// returns the root.
Key* CreatePath(Key& root, const std::vector<std::string>& parts)
{
    Key* k = &root;
    for (const auto& p : parts) {
        auto& slot = k->children[Lower(p)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = p;
        }
        k = slot.get();
    }
    return k;
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        auto sep = path.find('\\', pos);
        if (sep == std::string::npos)
            sep = path.size();
        if (sep > pos)
            parts.push_back(path.substr(pos, sep - pos));
        pos = sep + 1;
    }
    return parts;
}

// Returns false when a line could not be read.
bool ParseHive(const std::string& text, Key& root)
{
    bool clean = true;
    // Value lines before the first header belong to the hive's root key, which is where
    // SerialiseHive puts them.
    Key* current = &root;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        // Accepts files saved with CRLF line ends. No data is lost, because a carriage return
        // inside a value is written as an escape.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Neither kind of value line can start with ';', so a comment cannot be mistaken for data.
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            std::string path;
            if (line.back() != ']' || !DecodeKeyName(line.substr(1, line.size() - 2), path)) {
                clean = false;
                // With no current key, the values below an unreadable header are rejected too,
                // instead of landing in the key before it.
                current = nullptr;
                continue;
            }
            const std::vector<std::string> parts = SplitPath(path);
            if (parts.size() > kMaxKeyDepth) {
                clean = false;
                current = nullptr;
                continue;
            }
            current = CreatePath(root, parts);
            continue;
        }
        Value v;
        if (!current || !ParseValueLine(line, v)) {
            clean = false;
            continue;
        }
        // Assigning the whole value keeps the index right, because both names have the same
        // lower-case form. SetValue would have kept the older spelling.
        if (Value* old = current->FindValue(v.name))
            *old = std::move(v); // the later line wins, name and all
        else
            current->SetValue(std::move(v));
    }
    return clean;
}

// Keys in pre-order. A header is written only for a key with values or without subkeys: the keys
// above it come back from its path, so a deep path costs its own length once, not once per level.
std::string SerialiseHive(const Key& root)
{
    std::string out = "; registry store, UTF-8\n";
    // The root's values have no header and must come before the first one, or they would be read
    // back into another key.
    for (const auto& v : root.values)
        out += ValueText(v) + "\n";
    // One entry for each key on the way down, replacing recursion. `next` is the child to visit
    // when the walk returns to this level.
    struct Level {
        const Key* key;
        std::map<std::string, std::unique_ptr<Key>>::const_iterator next;
        std::size_t pathLength; // of the key's own path
    };
    std::string path;
    std::vector<Level> stack{{&root, root.children.begin(), 0}};
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next == top.key->children.end()) {
            stack.pop_back();
            continue;
        }
        const Key& child = *(top.next++)->second;
        // Cuts the shared buffer back to the parent's path before the child's name is added. After
        // "Software\A" the level for Software has length 8, so its next child gives "Software\B".
        path.resize(top.pathLength);
        if (!path.empty())
            path += '\\';
        path += EncodeKeyName(child.name);
        if (!child.values.empty() || child.children.empty()) {
            out += "\n[" + path + "]\n";
            for (const auto& v : child.values)
                out += ValueText(v) + "\n";
        }
        // This may reallocate the stack, so `top` must not be used after it. `child` stays valid
        // because it refers to the tree, not to the stack.
        stack.push_back({&child, child.children.begin(), path.size()});
    }
    return out;
}

// ---- store access; all below run with the store mutex held ----

void DropIfFolderMoved(Store& s) TEVOK_REQUIRES(s.mutex)
{
    // A pending change in memory belongs to the folder it was loaded from, so the trees are
    // discarded rather than carried over to the new one.
    const std::string folder = FolderNow(s);
    if (folder != s.loadedFolder) {
        for (auto& h : s.hives)
            h = Hive{};
        s.loadedFolder = folder;
    }
}

// Brings the hive up to date with its file, which other processes may have replaced.
LONG Refresh(Store& s, int index) TEVOK_REQUIRES(s.mutex)
{
    DropIfFolderMoved(s);
    Hive& h = s.hives[index];
    const std::string path = HivePath(s.loadedFolder, index);
    // Taken before the file is read. If the file is replaced in between, the older stamp is kept
    // and the next call sees a difference and reads again; stamping afterwards could hide the
    // newer version.
    const Stamp now = StampOf(path);
    // This also keeps unsaved batch changes: the file is untouched until the batch ends, so the
    // stamps match and the modified tree stays.
    if (h.loaded && now == h.stamp)
        return ERROR_SUCCESS;
    Hive fresh;
    fresh.loaded = true;
    fresh.stamp = now;
    // A missing file is not an error: the hive counts as loaded and empty, and the first change
    // creates the file.
    if (now.exists) {
        std::string text;
        if (!ReadWholeFile(path, text)) {
            // Keep what we had rather than forget every key over a passing read error.
            return static_cast<LONG>(ErrorFromErrno(errno));
        }
        fresh.damaged = !ParseHive(text, fresh.root);
    }
    // Replaces the whole tree, so Key pointers obtained before a Refresh must not be used after
    // it.
    h = std::move(fresh);
    return ERROR_SUCCESS;
}

LONG Save(Store& s, int index) TEVOK_REQUIRES(s.mutex)
{
    Hive& h = s.hives[index];
    const std::string path = HivePath(s.loadedFolder, index);
    if (!win::WriteFileAtomically(path, SerialiseHive(h.root))) {
        // Read before another call can overwrite it. A zero code is replaced, because zero is
        // ERROR_SUCCESS and would report a failed write as done.
        const DWORD e = GetLastError();
        h.loaded = false; // what is in memory no longer matches the file: read it again
        return static_cast<LONG>(e ? e : ERROR_ACCESS_DENIED);
    }
    // Stamps our own write, so that the next Refresh does not read back what is already in memory.
    h.stamp = StampOf(path);
    return ERROR_SUCCESS;
}

// A handle remembers the hive and the path, not a Key pointer, since a reload frees the tree. It
// survives reloads, and if its key is deleted and created again it names the new one.
class KeyObject final : public KObject {
public:
    KeyObject(int hive, std::vector<std::string> path) : m_hive(hive), m_path(std::move(path)) { }
    int Hive() const { return m_hive; }
    const std::vector<std::string>& Path() const { return m_path; }

private:
    int m_hive;
    std::vector<std::string> m_path;
};

int RootIndex(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT)
        return 0;
    if (key == HKEY_CURRENT_USER)
        return 1;
    if (key == HKEY_LOCAL_MACHINE)
        return 2;
    return -1;
}

struct Location {
    int hive = -1;
    std::vector<std::string> path;
};

// Turns a handle and an optional subkey into a hive index and a full path without touching the
// tree, so success does not mean that the key exists.
LONG Locate(HKEY key, LPCSTR subKey, Location& loc)
{
    if (const int root = RootIndex(key); root >= 0) {
        loc.hive = root;
        loc.path.clear();
    } else {
        const auto obj = LookupHandleAs<KeyObject>(reinterpret_cast<HANDLE>(key));
        if (!obj)
            return static_cast<LONG>(ERROR_INVALID_HANDLE);
        loc.hive = obj->Hive();
        loc.path = obj->Path();
    }
    if (subKey)
        for (auto& p : SplitPath(subKey))
            loc.path.push_back(std::move(p));
    // Checked after joining, because a handle's path and a subkey can each be within the limit and
    // exceed it together. 512 levels pass, 513 do not.
    if (loc.path.size() > kMaxKeyDepth)
        return static_cast<LONG>(ERROR_BADKEY_);
    return ERROR_SUCCESS;
}

Key* Find(Key& root, const std::vector<std::string>& path)
{
    Key* k = &root;
    for (const auto& p : path) {
        k = k->Child(p);
        if (!k)
            return nullptr;
    }
    return k;
}

// The key an open handle (plus no subkey) names; ERROR_KEY_DELETED when it went away.
LONG OpenedKey(Store& s, HKEY key, Key*& out, int* hive = nullptr) TEVOK_REQUIRES(s.mutex)
{
    // The resulting pointer is good only while the mutex is held and until the next Refresh.
    Location loc;
    if (LONG rc = Locate(key, nullptr, loc); rc != ERROR_SUCCESS)
        return rc;
    if (LONG rc = Refresh(s, loc.hive); rc != ERROR_SUCCESS)
        return rc;
    out = Find(s.hives[loc.hive].root, loc.path);
    if (hive)
        *hive = loc.hive;
    return out ? static_cast<LONG>(ERROR_SUCCESS) : static_cast<LONG>(ERROR_KEY_DELETED);
}

// Runs one change under the folder lock on a fresh copy of the hive and writes it out; inside a
// batch the batch holds the lock and writes the hive at its end.
template <class Change> LONG Modify(Store& s, int hive, Change&& change) TEVOK_REQUIRES(s.mutex)
{
    // Has to come first: the batch test below compares with loadedFolder, which this call updates.
    DropIfFolderMoved(s);
    // Taking the folder lock again inside a batch would block forever, since flock treats a second
    // open of the same folder as another holder even within one process. If the folder has changed
    // since the batch began, the change gets its own lock and is written at once.
    const bool batched = s.batchDepth > 0 && s.batchLock && s.batchFolder == s.loadedFolder;
    std::optional<FolderLock> lock;
    if (!batched) {
        lock.emplace(s.loadedFolder);
        if (!lock->Held())
            return static_cast<LONG>(ErrorFromErrno(errno, s.loadedFolder));
    }
    // Must follow the locking. Only then can no other cooperating writer replace the file between
    // this read and the save, which would lose its change.
    if (LONG rc = Refresh(s, hive); rc != ERROR_SUCCESS)
        return rc;
    // Reading such a hive still works with the lines that were understood; only changes are
    // refused, since saving would drop the others.
    if (s.hives[hive].damaged)
        return static_cast<LONG>(ERROR_BADDB);
    bool changed = false;
    // The callback must leave the tree alone when it returns an error, because nothing here undoes
    // a partial change. `changed` left false avoids rewriting the file.
    if (LONG rc = change(s.hives[hive].root, changed); rc != ERROR_SUCCESS)
        return rc;
    if (!changed)
        return ERROR_SUCCESS;
    if (batched) {
        // Success here means changed in memory; a write error shows up in RegistryBatch::End.
        s.batchDirty[hive] = true;
        return ERROR_SUCCESS;
    }
    return Save(s, hive);
}

HKEY NewHandle(int hive, std::vector<std::string> path)
{
    return reinterpret_cast<HKEY>(AddHandle(std::make_shared<KeyObject>(hive, std::move(path))));
}

// Gives the path in the spelling of the store rather than the caller's, for use in a new handle.
// It stops at the first missing key, so callers make sure beforehand that the path exists.
std::vector<std::string> StoredNames(Key& root, const std::vector<std::string>& path)
{
    std::vector<std::string> names;
    Key* k = &root;
    for (const auto& p : path) {
        k = k->Child(p);
        if (!k)
            break;
        names.push_back(k->name);
    }
    return names;
}

// No time is kept for single keys, so the hive file's modification time stands in for them.
// Without a file the result is zero.
FILETIME HiveTime(const Store& s, int hive) TEVOK_REQUIRES(s.mutex)
{
    struct stat st { };
    if (::stat(HivePath(s.loadedFolder, hive).c_str(), &st) == 0)
        return FileTimeFromTimespec(st.st_mtim);
    return FILETIME{};
}

} // namespace

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, REGSAM, HKEY* result)
{
    if (!result)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    auto& s = TheStore();
    win::LockGuard lock(s.mutex);
    Location loc;
    if (LONG rc = Locate(key, subKey, loc); rc != ERROR_SUCCESS)
        return rc;
    if (LONG rc = Refresh(s, loc.hive); rc != ERROR_SUCCESS)
        return rc;
    auto& root = s.hives[loc.hive].root;
    // Opening takes no folder lock, as it changes nothing.
    if (!Find(root, loc.path))
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    *result = NewHandle(loc.hive, StoredNames(root, loc.path));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, HKEY* result,
                    DWORD* disposition)
{
    if (!result)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    auto& s = TheStore();
    win::LockGuard lock(s.mutex);
    Location loc;
    if (LONG rc = Locate(key, subKey, loc); rc != ERROR_SUCCESS)
        return rc;
    if (LONG rc = Refresh(s, loc.hive); rc != ERROR_SUCCESS)
        return rc;
    bool created = false;
    if (!Find(s.hives[loc.hive].root, loc.path)) {
        // Reached only when the key is missing, so opening an existing key needs neither the
        // folder lock nor a write.
        const LONG rc = Modify(s, loc.hive, [&](Key& root, bool& changed) {
            // Looks again because another process may have created the key before the lock was
            // obtained; the disposition then reports an existing key.
            if (!Find(root, loc.path)) {
                CreatePath(root, loc.path);
                changed = created = true;
            }
            return static_cast<LONG>(ERROR_SUCCESS);
        });
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    // The path is looked up in the store afresh for the new handle, because Modify may have
    // replaced the tree since the first look.
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(loc.hive, StoredNames(s.hives[loc.hive].root, loc.path));
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    // The predefined root keys are constants without a handle object, so closing them does nothing
    // and succeeds.
    if (RootIndex(key) >= 0)
        return ERROR_SUCCESS;
    const HANDLE h = reinterpret_cast<HANDLE>(key);
    // The type check comes first, so that a handle of another kind passed here is refused and not
    // closed.
    if (!LookupHandleAs<KeyObject>(h) || !RemoveHandle(h))
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    auto& s = TheStore();
    win::LockGuard lock(s.mutex);
    Key* k = nullptr;
    if (LONG rc = OpenedKey(s, key, k); rc != ERROR_SUCCESS)
        return rc;
    // A null name and an empty one both mean the default value.
    const Value* v = k->FindValue(valueName ? valueName : "");
    if (!v)
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    if (type)
        *type = v->type;
    const auto needed = static_cast<DWORD>(v->data.size());
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    // The type and the needed size are already reported when the buffer is too small, so the
    // caller can allocate and ask again.
    if (*size < needed) {
        *size = needed;
        return static_cast<LONG>(ERROR_MORE_DATA);
    }
    std::memcpy(data, v->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (!data && size)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    auto& s = TheStore();
    win::LockGuard lock(s.mutex);
    Location loc;
    // Whether the key still exists is checked inside Modify, on the refreshed tree under the
    // folder lock; a check here could be out of date by then.
    if (LONG rc = Locate(key, nullptr, loc); rc != ERROR_SUCCESS)
        return rc;
    Value nv;
    nv.name = valueName ? valueName : "";
    nv.type = type;
    nv.data.assign(reinterpret_cast<const char*>(data), data ? size : 0);
    return Modify(s, loc.hive, [&](Key& root, bool& changed) {
        Key* k = Find(root, loc.path);
        if (!k)
            return static_cast<LONG>(ERROR_KEY_DELETED);
        k->SetValue(nv);
        // Set even if the value is the same as before, so each call outside a batch rewrites the
        // hive file. RegistryBatch joins many such calls into one write.
        changed = true;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LONG RegDeleteValue(HKEY key, LPCSTR valueName)
{
    auto& s = TheStore();
    win::LockGuard lock(s.mutex);
    Location loc;
    if (LONG rc = Locate(key, nullptr, loc); rc != ERROR_SUCCESS)
        return rc;
    const std::string name = valueName ? valueName : "";
    return Modify(s, loc.hive, [&](Key& root, bool& changed) {
        Key* k = Find(root, loc.path);
        if (!k)
            return static_cast<LONG>(ERROR_KEY_DELETED);
        if (!k->EraseValue(name))
            return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        changed = true;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

namespace {

// Shared by RegDeleteKey and RegDeleteTree; `tree` decides whether subkeys go along or block the
// deletion.
LONG DeleteKeyAt(HKEY key, LPCSTR subKey, bool tree)
{
    auto& s = TheStore();
    win::LockGuard lock(s.mutex);
    Location loc;
    if (LONG rc = Locate(key, subKey, loc); rc != ERROR_SUCCESS)
        return rc;
    return Modify(s, loc.hive, [&](Key& root, bool& changed) {
        Key* k = Find(root, loc.path);
        if (!k)
            return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        if (tree && (!subKey || !*subKey)) {
            // The key itself stays; only its contents go.
            changed = !k->children.empty() || !k->values.empty();
            k->children.clear();
            k->ClearValues();
            return static_cast<LONG>(ERROR_SUCCESS);
        }
        // A root key has no parent to be removed from. Without `tree`, a key that still has
        // subkeys is refused.
        if (loc.path.empty() || (!tree && !k->children.empty()))
            return static_cast<LONG>(ERROR_ACCESS_DENIED);
        std::vector<std::string> parentPath(loc.path.begin(), loc.path.end() - 1);
        // The parent is known to exist, because the full path was found above. Erasing the map
        // entry destroys the whole subtree, and `k` dangles afterwards.
        Find(root, parentPath)->children.erase(Lower(loc.path.back()));
        changed = true;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

} // namespace

LONG RegDeleteKey(HKEY key, LPCSTR subKey)
{
    // Null is refused, but an empty string passes and names the key behind the handle itself.
    if (!subKey)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    return DeleteKeyAt(key, subKey, false);
}

LONG RegDeleteTree(HKEY key, LPCSTR subKey) { return DeleteKeyAt(key, subKey, true); }

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD*, LPSTR cls, DWORD* clsSize,
                  FILETIME* lastWrite)
{
    if (!name || !nameSize)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    auto& s = TheStore();
    win::LockGuard lock(s.mutex);
    Key* k = nullptr;
    int hive = 0;
    if (LONG rc = OpenedKey(s, key, k, &hive); rc != ERROR_SUCCESS)
        return rc;
    // The index refers to the tree as it is now. Deleting a key while counting upwards shifts the
    // later ones down, so a caller that deletes should go from the last index or keep asking for
    // index 0.
    if (index >= k->children.size())
        return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    auto it = k->children.begin();
    // A map has no random access, so this walks index steps, and listing n subkeys one by one
    // costs about n²/2 steps.
    std::advance(it, index);
    const std::string& n = it->second->name;
    // On entry the size includes the null, on return it does not: "Run" needs at least 4 and
    // reports 3. If the buffer is too small, the size is left as it was.
    if (n.size() + 1 > *nameSize)
        return static_cast<LONG>(ERROR_MORE_DATA);
    std::memcpy(name, n.c_str(), n.size() + 1);
    *nameSize = static_cast<DWORD>(n.size());
    if (cls && clsSize && *clsSize > 0)
        cls[0] = '\0';
    // Classes are not stored; RegCreateKeyEx ignores the one it is given, so an empty class is
    // reported.
    if (clsSize)
        *clsSize = 0;
    if (lastWrite)
        *lastWrite = HiveTime(s, hive);
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize)
{
    if (!name || !nameSize || (data && !dataSize))
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    auto& s = TheStore();
    win::LockGuard lock(s.mutex);
    Key* k = nullptr;
    if (LONG rc = OpenedKey(s, key, k); rc != ERROR_SUCCESS)
        return rc;
    // Values come in the order they were first set, unlike subkeys, which come sorted by
    // lower-case name.
    if (index >= k->values.size())
        return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    const Value& v = k->values[index];
    if (v.name.size() + 1 > *nameSize)
        return static_cast<LONG>(ERROR_MORE_DATA);
    std::memcpy(name, v.name.c_str(), v.name.size() + 1);
    *nameSize = static_cast<DWORD>(v.name.size());
    if (type)
        *type = v.type;
    const auto needed = static_cast<DWORD>(v.data.size());
    if (data) {
        // Name, name size and type are already filled in at this point, so ERROR_MORE_DATA with a
        // changed data size means that the data buffer was too small, not the name buffer.
        if (*dataSize < needed) {
            *dataSize = needed;
            return static_cast<LONG>(ERROR_MORE_DATA);
        }
        std::memcpy(data, v.data.data(), needed);
    }
    if (dataSize)
        *dataSize = needed;
    return ERROR_SUCCESS;
}

namespace win {

RegistryBatch::RegistryBatch()
{
    Store& s = TheStore();
    win::LockGuard lock(s.mutex);
    // Batches nest across the process: only the outermost one takes the lock, and the inner ones
    // just count.
    if (s.batchDepth++ > 0)
        return;
    DropIfFolderMoved(s);
    s.batchFolder = s.loadedFolder;
    s.batchDirty = {};
    // May wait for another process while the mutex is held, so registry calls of other threads
    // wait as well.
    s.batchLock = std::make_unique<FolderLock>(s.batchFolder);
    // Without the lock every change goes its own way, reporting the error itself.
    if (!s.batchLock->Held())
        s.batchLock.reset();
}

// The result is lost here; a caller that needs to know whether the changes reached the disk calls
// End itself.
RegistryBatch::~RegistryBatch() { End(); }

LONG RegistryBatch::End()
{
    // Makes a second call harmless, such as the destructor's after an explicit End, which would
    // otherwise lower the shared depth twice.
    if (!m_open)
        return ERROR_SUCCESS;
    m_open = false;
    Store& s = TheStore();
    win::LockGuard lock(s.mutex);
    if (--s.batchDepth > 0)
        return ERROR_SUCCESS;
    LONG result = ERROR_SUCCESS;
    // Without the lock the changes were already written one by one, and for a different loaded
    // folder the trees in memory are not the batch's.
    if (s.batchLock && s.loadedFolder == s.batchFolder) {
        for (int hive = 0; hive < static_cast<int>(s.hives.size()); ++hive) {
            if (!s.batchDirty[hive])
                continue;
            const LONG rc = Save(s, hive);
            // The first error is kept, but the remaining hives are still written.
            if (result == ERROR_SUCCESS)
                result = rc;
        }
    }
    s.batchDirty = {};
    // Released after the writes, so that other processes waiting on the folder see the batch's
    // hives complete.
    s.batchLock.reset();
    return result;
}

void SetRegistryFolder(const std::string& folder)
{
    auto& s = TheStore();
    win::LockGuard lock(s.mutex);
    s.explicitFolder = NativePath(folder);
    // Drops the loaded trees even if the folder is the same, so the next access reads the files
    // again. From now on FolderNow returns this folder and the environment no longer matters.
    for (auto& h : s.hives)
        h = Hive{};
    s.loadedFolder = *s.explicitFolder;
}

std::string GetRegistryFolder()
{
    auto& s = TheStore();
    win::LockGuard lock(s.mutex);
    return FolderNow(s);
}

} // namespace win
