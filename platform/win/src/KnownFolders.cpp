#include "win/Files.h"

#include "FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace win::detail;

namespace {

constexpr LONG S_OK_ = 0;
constexpr LONG E_FAIL_ = static_cast<LONG>(0x80004005u);
constexpr LONG E_INVALIDARG_ = static_cast<LONG>(0x80070057u);

// Win32 sizing for a path result: the length when it fits (with its terminator), else the size
// the caller needs, terminator included, and the buffer left alone.
DWORD PathOut(const std::string& text, LPSTR buffer, DWORD size)
{
    if (!buffer || text.size() + 1 > size)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

std::optional<std::string> Env(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return std::nullopt;
    return std::string(v);
}

// XDG variables count only when they hold an absolute path.
std::optional<std::string> XdgFolder(const char* variable, const char* belowHome)
{
    if (auto v = Env(variable); v && v->front() == '/')
        return v;
    if (auto home = Env("HOME"))
        return *home + belowHome;
    return std::nullopt;
}

std::string ExecutablePath()
{
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0)
        return {};
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

std::string WithoutTrailingSlash(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::optional<std::string> KnownFolder(int csidl)
{
    switch (csidl) {
    case CSIDL_PERSONAL:
        if (auto home = Env("HOME"))
            return *home + "/Documents";
        return std::nullopt;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: return XdgFolder("XDG_CONFIG_HOME", "/.config");
    case CSIDL_COMMON_APPDATA:
    case CSIDL_COMMON_DOCUMENTS: return XdgFolder("XDG_DATA_HOME", "/.local/share");
    case CSIDL_PROGRAM_FILES: {
        std::string p = win::GetProgramFolder();
        if (p.empty())
            return std::nullopt;
        return p;
    }
    default: return std::nullopt;
    }
}

bool IsKnownCsidl(int csidl)
{
    switch (csidl) {
    case CSIDL_PERSONAL:
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA:
    case CSIDL_COMMON_DOCUMENTS:
    case CSIDL_PROGRAM_FILES: return true;
    default: return false;
    }
}

} // namespace

DWORD GetTempPath(DWORD size, LPSTR buffer)
{
    const std::string base = WithoutTrailingSlash(Env("TMPDIR").value_or("/tmp"));
    const std::string folder = base + "/tevok-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastError(ErrorFromErrno(errno, folder));
        return 0;
    }
    // Another user could have planted the folder (or a link to theirs) to read or swap our files.
    struct stat st { };
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return PathOut(folder + "/", buffer, size);
}

UINT GetTempFileName(LPCSTR folderArg, LPCSTR prefixArg, UINT unique, LPSTR buffer)
{
    if (!folderArg || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string folder = PathArg(folderArg);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string prefix = std::string(prefixArg ? prefixArg : "").substr(0, 3);
    auto nameFor = [&](unsigned n) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", n & 0xFFFFu);
        return folder + prefix + hex + ".TMP";
    };
    if (unique != 0) {
        const std::string name = nameFor(unique);
        if (name.size() >= static_cast<std::size_t>(MAX_PATH)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        std::memcpy(buffer, name.c_str(), name.size() + 1);
        return unique & 0xFFFFu;
    }
    const unsigned start = static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::time(nullptr));
    for (unsigned i = 0; i < 0x10000u; ++i) {
        const unsigned n = ((start + i) & 0xFFFFu) ? ((start + i) & 0xFFFFu) : 1u;
        const std::string name = nameFor(n);
        if (name.size() >= static_cast<std::size_t>(MAX_PATH)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(buffer, name.c_str(), name.size() + 1);
            return n;
        }
        if (errno != EEXIST) {
            SetLastError(ErrorFromErrno(errno, name));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

DWORD GetCurrentDirectory(DWORD size, LPSTR buffer)
{
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    const std::string text(cwd);
    std::free(cwd);
    return PathOut(text, buffer, size);
}

DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size)
{
    std::string path;
    if (module) {
        link_map* map = nullptr;
        if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = map->l_name ? map->l_name : "";
    }
    if (path.empty())
        path = ExecutablePath();
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() + 1 > size) {
        CopyOut(path, buffer, size);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

LONG SHGetFolderPath(HWND, int csidl, HANDLE, DWORD, LPSTR path)
{
    const int which = csidl & ~CSIDL_FLAG_CREATE;
    if (!IsKnownCsidl(which))
        return E_INVALIDARG_;
    const auto folder = KnownFolder(which);
    if (!folder)
        return E_FAIL_;
    const std::string result = WithoutTrailingSlash(*folder);
    if (result.size() >= static_cast<std::size_t>(MAX_PATH))
        return E_FAIL_;
    if ((csidl & CSIDL_FLAG_CREATE) && !MakeDirectories(result, 0700))
        return E_FAIL_;
    if (path)
        std::memcpy(path, result.c_str(), result.size() + 1);
    return S_OK_;
}

BOOL SHGetSpecialFolderPath(HWND hwnd, LPSTR path, int csidl, BOOL create)
{
    return SHGetFolderPath(hwnd, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, 0, path) == S_OK_ ? TRUE : FALSE;
}

namespace win {

std::string GetProgramFolder()
{
    if (auto dir = Env("TEVOK_PROGRAM_DIR"))
        return WithoutTrailingSlash(NativePath(*dir));
    const std::string exe = ExecutablePath();
    return exe.empty() ? std::string() : detail::ParentFolder(exe);
}

} // namespace win
