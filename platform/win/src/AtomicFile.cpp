/*
 * Replaces a file in one step, so that a reader finds either the old content or the complete new
 * one. Open creates a temporary in the target's folder, Write fills it, and Commit flushes it,
 * renames it over the target and flushes the folder; the calls must come in that order. A failure
 * before the rename goes through Fail, which keeps the first error and lets Abandon delete the
 * temporary, leaving the target as it was. The destructor abandons an unfinished save in the same
 * way. WriteFileAtomically runs the whole sequence and turns the errno value into a Win32 error
 * code.
 */
#include "win/AtomicFile.h"

#include "FileSystem.h"
#include "win/Files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

// Guards the hook and stays locked while the hook runs, so a hook must not call
// SetCommitHookForTest.
std::mutex g_hookMutex;
AtomicFile::CommitHook g_commitHook;

constexpr const char* kTempMarker = ".tmp";

// "." + target name + ".tmp" + pid + "-" + serial: the pid tells whose save a temporary belongs to.
std::string TempName(const std::string& base, pid_t pid, unsigned serial)
{
    return "." + base + kTempMarker + std::to_string(pid) + "-" + std::to_string(serial);
}

// The pid of a temporary of `base`, or 0 when `name` is not one.
pid_t TempOwner(const std::string& name, const std::string& base)
{
    // Must mirror TempName. For base "a.ini" the prefix is ".a.ini.tmp", and ".a.ini.tmp123-0"
    // yields pid 123.
    const std::string prefix = "." + base + kTempMarker;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const std::size_t dash = name.find('-', prefix.size());
    // Accepts 1 to 10 decimal digits. The upper limit leaves room for a 32-bit serial and keeps
    // std::stol below from overflowing a 64-bit long.
    auto digits = [&](std::size_t from, std::size_t to) {
        if (from >= to || to - from > 10)
            return false;
        for (std::size_t i = from; i < to; ++i)
            if (name[i] < '0' || name[i] > '9')
                return false;
        return true;
    };
    if (dash == std::string::npos || !digits(prefix.size(), dash) || !digits(dash + 1, name.size()))
        return 0;
    const long pid = std::stol(name.substr(prefix.size(), dash - prefix.size()));
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(pid) : 0;
}

// A save killed before its rename leaves its temporary behind; the next save of the same file
// removes those of processes that are gone. A live process's temporary (ours included) is kept.
void RemoveStaleTemps(const std::string& folder, const std::string& base)
{
    // Cleaning up is optional: when the folder cannot be opened, this returns quietly and Open
    // carries on.
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* dir = ::fdopendir(dirFd);
    // On success the DIR owns the descriptor and closedir closes it; only on failure must it be
    // closed here.
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TempOwner(entry->d_name, base);
        // Signal 0 sends nothing and just tests whether the process exists. Only ESRCH proves it
        // gone; EPERM, for instance, means it lives under another user, so its file stays.
        if (owner == 0 || owner == self || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        // Only regular files of this user are removed. A symbolic link is examined itself, not
        // followed, and so is left alone.
        struct stat st { };
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::getuid())
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

std::string FolderOf(const std::string& path)
{
    // "a/b.ini" gives "a", "/b.ini" gives "/", and "b.ini" gives ".".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void AtomicFile::SetCommitHookForTest(CommitHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_commitHook = std::move(hook);
}

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Fail(int error)
{
    // The first error wins, and 0 becomes EIO so that a failure is never recorded as success. The
    // caller's errno is already copied into the argument before Abandon can overwrite it.
    if (!m_error)
        m_error = error ? error : EIO;
    Abandon();
    return false;
}

bool AtomicFile::Open(const std::string& path)
{
    // An object can be reused: an unfinished earlier save is dropped and its error forgotten.
    Abandon();
    m_error = 0;
    m_target = path;
    if (path.empty() || path.back() == '/')
        return Fail(EINVAL);
    struct stat old { };
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode))
        return Fail(EISDIR);
    const std::size_t slash = path.rfind('/');
    // Keeps the trailing slash, so the temporary lands beside the target; rename cannot cross file
    // systems.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    RemoveStaleTemps(folder, base);
    // Shared by the threads of the process, so two saves of the same file at once get different
    // temporaries. A name that exists already, say from an earlier process with the same pid,
    // makes O_EXCL fail and the next serial is tried.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temp = folder + TempName(base, ::getpid(), counter++);
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (m_fd < 0 && errno != EEXIST) {
            // The name must be cleared before Fail, or Abandon would unlink a file this object did
            // not create.
            m_temp.clear();
            return Fail(errno);
        }
    }
    if (m_fd < 0) {
        m_temp.clear();
        return Fail(EEXIST);
    }
    // A replaced file keeps its permissions.
    if (replacing && ::fchmod(m_fd, old.st_mode & 07777) != 0)
        return Fail(errno);
    return true;
}

bool AtomicFile::Write(std::string_view data)
{
    if (m_fd < 0)
        return false;
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        // May take fewer bytes than asked: if 4 of 10 are written, the loop goes on with the
        // remaining 6.
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        if (n == 0)
            return Fail(ENOSPC);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::Commit()
{
    if (m_fd < 0)
        return false;
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (::fsync(m_fd) != 0)
        return Fail(errno);
    const int fd = m_fd;
    // Cleared before close, so that Abandon does not close the descriptor a second time if close
    // reports an error.
    m_fd = -1;
    if (::close(fd) != 0)
        return Fail(errno);
    {
        std::lock_guard lock(g_hookMutex);
        if (g_commitHook && !g_commitHook(m_temp))
            return Fail(EIO);
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        return Fail(errno);
    m_temp.clear();
    // The rename itself must reach the disk, or a crash could bring back the old file.
    const int dir = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target has already been replaced here. False now means that the rename may not survive a
    // crash, not that the old content is still in place.
    if (dir < 0) {
        m_error = errno;
        return false;
    }
    const int synced = ::fsync(dir);
    // Saved because close may change errno.
    const int e = errno;
    ::close(dir);
    if (synced != 0) {
        m_error = e;
        return false;
    }
    return true;
}

void AtomicFile::Abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

bool WriteFileAtomically(const std::string& path, const std::string& data)
{
    const std::string target = NativePath(path);
    AtomicFile file;
    if (file.Open(target) && file.Write(data) && file.Commit())
        return true;
    SetLastError(file.LastError() == EISDIR       ? ERROR_ACCESS_DENIED
                     : file.LastError() == EINVAL ? ERROR_INVALID_PARAMETER
                                                  : detail::ErrorFromErrno(file.LastError(), target));
    return false;
}

} // namespace win
