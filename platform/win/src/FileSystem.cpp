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
constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000LL;

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

DWORD ErrorFromErrno(int e, const std::string& path)
{
    switch (e) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        if (!path.empty() && !IsFolder(ParentFolder(path)))
            return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

BOOL FailErrno(const std::string& path)
{
    SetLastError(ErrorFromErrno(errno, path));
    return FALSE;
}

std::string PathArg(LPCSTR path) { return path ? win::NativePath(path) : std::string(); }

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

bool MakeDirectories(const std::string& path, mode_t mode)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty() || part.back() == '/')
            continue;
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    if (!IsFolder(path)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

FILETIME FileTimeFromTimespec(const timespec& ts)
{
    const std::int64_t v = static_cast<std::int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + kUnixEpochIn100ns;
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
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = '\0';
        if (all.empty() && size >= 2)
            buffer[1] = '\0';
        return static_cast<DWORD>(all.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

} // namespace win::detail

namespace win {

std::string NativePath(const std::string& path)
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

bool WriteFileAtomically(const std::string& path, const std::string& data)
{
    using namespace detail;
    const std::string target = NativePath(path);
    if (target.empty() || target.back() == '/') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string folder = ParentFolder(target);

    // A replaced file keeps its permissions; a new one gets the usual 0644 less the umask.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }

    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
        temp = folder + "/." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return FailErrno(temp);
    }
    if (fd < 0) {
        SetLastError(ERROR_FILE_EXISTS);
        return false;
    }

    auto fail = [&](int e) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        SetLastError(ErrorFromErrno(e, target));
        return false;
    };
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
        return fail(errno);
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail(errno);
    // The rename itself must reach the disk, or a crash could bring back the old file.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return FailErrno(folder);
    const int synced = ::fsync(dirFd);
    const int e = errno;
    ::close(dirFd);
    if (synced != 0) {
        SetLastError(ErrorFromErrno(e));
        return false;
    }
    return true;
}

} // namespace win
