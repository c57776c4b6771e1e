/*
 * Translates between POSIX and Win32 conventions for the calls built on top: errno values become
 * Win32 errors, backslash paths become slash paths, timespec values become FILETIME and back, and
 * strings are cut to a caller's buffer. The functions keep no state of their own, but several pass
 * failures on through errno. A caller must therefore turn errno into the last error, mostly with
 * FailErrno, before another call can overwrite it.
 */
#include "FileSystem.h"

#include "win/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win::detail {

namespace {
// The start of 1970 on the FILETIME scale, which counts 100 ns steps from the start of 1601. Both
// time conversions below shift by it.
constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000LL;

// An empty path stands for the current folder. stat follows symbolic links, so a link to a folder
// counts as a folder.
bool IsFolder(const std::string& path)
{
    struct stat st { };
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

// The errno value comes in as an argument because IsFolder below makes a system call that may
// overwrite errno itself.
DWORD ErrorFromErrno(int e, const std::string& path)
{
    switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT:
        // For "a/b.txt" this gives ERROR_PATH_NOT_FOUND when "a" is missing and
        // ERROR_FILE_NOT_FOUND when only "b.txt" is. Without a path the second answer is used.
        if (!path.empty() && !IsFolder(ParentFolder(path)))
            return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    default: return ERROR_INVALID_PARAMETER;
    }
}

// Must directly follow the failing call, since any library call in between may change errno.
BOOL FailErrno(const std::string& path)
{
    SetLastError(ErrorFromErrno(errno, path));
    return FALSE;
}

std::string PathArg(LPCSTR path) { return path ? win::NativePath(path) : std::string(); }

// Trailing slashes are dropped first: "a/b/" gives "a", "b" gives ".", and both "/b" and "/" give
// "/".
std::string ParentFolder(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

// On a read error `text` keeps what was read up to then; an empty file gives true with an empty
// text.
bool ReadWholeFile(const std::string& path, std::string& text)
{
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // close may set errno, so the read's error is saved over it.
            const int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Walks the path from the left: "a/b/c" makes "a", "a/b" and "a/b/c" in turn. Folders made before
// a failure stay.
bool MakeDirectories(const std::string& path, mode_t mode)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading "/", so the root is not passed to mkdir.
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty() || part.back() == '/')
            continue;
        // EEXIST is no failure: the folder may have been there or another process may just have
        // made it.
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    // A plain file at the end of the path also gave EEXIST above, so only this check finds it.
    if (!IsFolder(path)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

FILETIME FileTimeFromTimespec(const timespec& ts)
{
    const std::int64_t v = static_cast<std::int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + kUnixEpochIn100ns;
    // Times before 1601 would be negative and wrap to a huge unsigned value; they become 0.
    const auto u = static_cast<std::uint64_t>(std::max<std::int64_t>(v, 0));
    return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

timespec TimespecFromFileTime(const FILETIME& ft)
{
    const auto v = static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) -
        kUnixEpochIn100ns;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(v / 10000000LL);
    auto rest = v % 10000000LL;
    // Division rounds toward zero, but tv_nsec must not be negative. For v = -1 the quotient is 0
    // and the rest -1, which becomes second -1 with rest 9999999, that is 999999900 ns.
    if (rest < 0) {
        rest += 10000000LL;
        --ts.tv_sec;
    }
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    // Size 0 has returned already, so size - 1 cannot wrap.
    const DWORD n = static_cast<DWORD>(std::min<std::size_t>(text.size(), size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

DWORD CopyOutList(const std::string* items, std::size_t count, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    std::string all;
    for (std::size_t i = 0; i < count; ++i) {
        all += items[i];
        all += '\0';
    }
    // {"ab", "c"} makes 5 characters with their nulls and needs a size of 6 for the closing null;
    // 5 is returned.
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = '\0';
        // An empty list still ends in two nulls where there is room, so a reader looking for the
        // double null stops.
        if (all.empty() && size >= 2)
            buffer[1] = '\0';
        return static_cast<DWORD>(all.size());
    }
    // With size 1, size - 2 below would wrap around.
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    // The example list with size 5 keeps "ab" and its null, then gets two nulls, and 3 is
    // returned.
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

} // namespace win::detail

namespace win {

// Only the separators change; a drive letter or the case of a name stays as given.
std::string NativePath(const std::string& path)
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

} // namespace win
