// Catalogue lines: "<id> = <text>", the id in hexadecimal ("0x04B8") or decimal; "#" starts a
// comment line. Lines that do not read so are skipped.
#include "devmsg/DeviceMessages.h"

#include "win/Files.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace devmsg {
namespace {

constexpr std::streamsize kMaxCatalogBytes = 1 << 20;

std::string Trim(const std::string& s)
{
    // "\r" is in the set because getline leaves it at the end of lines in CRLF files.
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool ParseId(const std::string& text, unsigned long* id)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // The base is picked here, not by strtoul's base 0, which would read "010" as octal 8; here it
    // is 10.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    *id = std::strtoul(text.c_str(), &end, hex ? 16 : 10);
    // Stopping at the terminator rules out trailing text such as "12ab"; an overflowing number
    // comes back as ULONG_MAX and fails the range test.
    return end && *end == '\0' && *id <= 0xFFFF;
}

} // namespace

std::string CatalogPath()
{
    const std::string folder = win::GetProgramFolder();
    return folder.empty() ? std::string() : folder + "/" + kCatalogFileName;
}

std::optional<std::string> LookupMessage(DWORD code)
{
    const std::string path = CatalogPath();
    if (path.empty())
        return std::nullopt;
    return LookupMessageIn(path, code);
}

std::optional<std::string> LookupMessageIn(const std::string& catalogPath, DWORD code)
{
    struct stat st { };
    // Checked before opening, since opening a FIFO could block; a file of exactly kMaxCatalogBytes
    // still passes.
    if (::stat(catalogPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxCatalogBytes)
        return std::nullopt;
    std::ifstream in(catalogPath);
    if (!in)
        return std::nullopt;
    // Only the low 16 bits count, so 0x800704B8 finds the entry written as 0x04B8 or 1208.
    const unsigned long wanted = LOWORD(code);
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        const auto eq = t.find('=');
        unsigned long id = 0;
        if (eq == std::string::npos || !ParseId(Trim(t.substr(0, eq)), &id))
            continue;
        // The first matching line wins; "5 =" yields an empty string, not nullopt.
        if (id == wanted)
            return Trim(t.substr(eq + 1));
    }
    return std::nullopt;
}

} // namespace devmsg
