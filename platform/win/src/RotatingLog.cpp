/*
 * Queues log lines in memory and writes them in batches to one file in a folder kept private to
 * the user. Open walks to the folder, keeps it as a descriptor and picks the next numbered
 * generation; Append queues a line and flushes on a positive level or a full batch. A flush may
 * first rename a large file to that generation, then appends the joined lines. Methods ending in
 * Locked, and GenerationName, rely on the caller holding m_mutex.
 */
#include "win/RotatingLog.h"

#include "FileSystem.h"

#include "win/Clock.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

// Strictly later: equal times give false, which ends the run in PickGenerationLocked.
bool Later(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Our own level or file that others may write is closed to them; another user's is not ours to use.
bool MakePrivate(int fd, mode_t allowed)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_uid != ::getuid()) {
        errno = EACCES;
        return false;
    }
    // Bits are only taken away: with 0755 allowed, a mode of 0775 becomes 0755, while 0700 stays
    // as it is.
    if ((st.st_mode & 07777 & ~allowed) != 0 && ::fchmod(fd, st.st_mode & allowed) != 0)
        return false;
    return true;
}

} // namespace

// Returns a descriptor the caller must close, or -1 with errno set. Each level is created and
// opened relative to the descriptor of the one above, so renaming a parent meanwhile cannot lead
// the walk elsewhere.
int OpenPrivateFolder(const StationFolder& folder)
{
    if (folder.base.empty()) {
        errno = ENOENT;
        return -1;
    }
    // The known folder is the user's own setting (it may well be a link); only the levels below are checked.
    if (!detail::MakeDirectories(folder.base, 0700))
        return -1;
    int dir = ::open(folder.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    std::size_t start = 0;
    while (start < folder.levels.size()) {
        std::size_t end = folder.levels.find('/', start);
        if (end == std::string::npos)
            end = folder.levels.size();
        const std::string level = folder.levels.substr(start, end - start);
        start = end + 1;
        if (level.empty())
            continue;
        if (::mkdirat(dir, level.c_str(), 0700) != 0 && errno != EEXIST) {
            const int e = errno;
            ::close(dir);
            errno = e;
            return -1;
        }
        const int next = ::openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The parent is closed on success and failure alike; errno is saved first because close
        // may overwrite it.
        const int e = errno;
        ::close(dir);
        if (next < 0) {
            errno = e;
            return -1;
        }
        if (!MakePrivate(next, 0755)) {
            const int e2 = errno;
            ::close(next);
            errno = e2;
            return -1;
        }
        dir = next;
    }
    return dir;
}

RotatingLog::~RotatingLog()
{
    LockGuard lock(m_mutex);
    // Must come before closing, since FlushLocked drops the queue when no folder is open.
    FlushLocked();
    CloseLocked();
}

bool RotatingLog::IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

std::string RotatingLog::FormatLine(const std::string& source, const std::string& message, int level)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    const char* format = "%1d,%s.%03d,%20s,%s\n";
    // The first snprintf only measures, and its result leaves out the terminator: hence one byte
    // more for the second call, and the pop_back that removes it.
    const int length =
        std::snprintf(nullptr, 0, format, level, stamp, now.wMilliseconds, source.c_str(), message.c_str());
    if (length <= 0)
        return {};
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(line.data(), line.size(), format, level, stamp, now.wMilliseconds, source.c_str(), message.c_str());
    line.pop_back();
    return line;
}

bool RotatingLog::Open(const StationFolder& folder, const std::string& fileName)
{
    if (!IsPlainFileName(fileName))
        return false;
    LockGuard lock(m_mutex);
    // Lines still queued belong to the file opened before, so they go out before the names change.
    FlushLocked();
    CloseLocked();
    m_folderPath = folder.Path();
    m_name = fileName;
    const std::size_t point = fileName.rfind('.');
    // "a.b.log" splits into "a.b" and ".log", so its third generation is "a.b.3.log"; without a
    // point, "log" gives "log.3".
    m_title = point == std::string::npos ? fileName : fileName.substr(0, point);
    m_extension = point == std::string::npos ? std::string() : fileName.substr(point);
    m_folderFd = OpenPrivateFolder(folder);
    if (m_folderFd < 0)
        return false;
    PickGenerationLocked();
    return true;
}

void RotatingLog::CloseLocked()
{
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_folderFd = -1;
}

void RotatingLog::Append(std::string line, int level)
{
    LockGuard lock(m_mutex);
    if (!m_enabled)
        return;
    m_lines.push_back(std::move(line));
    // With bulk flush off, lines without a positive level wait for a later one that has it, or for
    // Flush, Open or the destructor. With it on and a threshold of 3, the third queued line
    // triggers the write.
    if (level > 0 || (m_bulkFlush && static_cast<long>(m_lines.size()) >= m_flushThreshold))
        FlushLocked();
}

void RotatingLog::Flush()
{
    LockGuard lock(m_mutex);
    FlushLocked();
}

void RotatingLog::FlushLocked()
{
    if (m_lines.empty())
        return;
    if (m_folderFd >= 0) {
        // The size is checked before the new batch is added, so the file can grow past the limit
        // by a batch before it is moved.
        if (m_rotation)
            RotateLocked();
        std::string data;
        for (const std::string& line : m_lines)
            data += line;
        AppendToFileLocked(data);
    }
    // Cleared even if nothing could be written: such lines are lost instead of piling up in
    // memory.
    m_lines.clear();
}

void RotatingLog::RotateLocked()
{
    // Only the file itself counts: a link at the path is no log.
    struct stat st { };
    if (::fstatat(m_folderFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size <= kRotateAbove)
        return;
    const std::string generation = GenerationName(m_nextGeneration);
    ::unlinkat(m_folderFd, generation.c_str(), 0);
    // A failed move keeps the generation for the next rotation, so none is skipped.
    if (::renameat(m_folderFd, m_name.c_str(), m_folderFd, generation.c_str()) == 0)
        m_nextGeneration = m_nextGeneration % kGenerations + 1;
}

// One write per flush, so that lines of several processes sharing a file never interleave.
void RotatingLog::AppendToFileLocked(const std::string& data)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no reader; the S_ISREG check below
    // then turns away anything but a regular file.
    const int fd =
        ::openat(m_folderFd, m_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !MakePrivate(fd, 0600)) {
        ::close(fd);
        return;
    }
    const char* next = data.data();
    std::size_t left = data.size();
    // A short write goes on with the rest and EINTR is retried; another error gives up what is
    // left.
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

std::string RotatingLog::GenerationName(int generation) const
{
    return m_title + "." + std::to_string(generation) + m_extension;
}

// The generation after the newest one of an unbroken run of ever newer files, starting after the ninth.
void RotatingLog::PickGenerationLocked()
{
    timespec newest{};
    struct stat st { };
    if (::fstatat(m_folderFd, GenerationName(kGenerations).c_str(), &st, 0) == 0)
        newest = st.st_mtim;
    // If 1 to 3 exist and 4 does not, the result is 4. In a full ring whose newest file is 5,
    // number 6 is older than 5, so 6 is the next to be replaced.
    int generation = kGenerations;
    for (int step = 0; step <= kGenerations; ++step) {
        generation = generation % kGenerations + 1;
        if (::fstatat(m_folderFd, GenerationName(generation).c_str(), &st, 0) != 0 || !Later(st.st_mtim, newest))
            break;
        newest = st.st_mtim;
    }
    m_nextGeneration = generation;
}

void RotatingLog::SetEnabled(bool on)
{
    LockGuard lock(m_mutex);
    // Lines queued before switching off stay queued and can still be flushed.
    m_enabled = on;
}

void RotatingLog::SetBulkFlush(bool on)
{
    LockGuard lock(m_mutex);
    m_bulkFlush = on;
}

void RotatingLog::SetFlushThreshold(long lines)
{
    LockGuard lock(m_mutex);
    m_flushThreshold = lines;
}

long RotatingLog::FlushThreshold() const
{
    LockGuard lock(m_mutex);
    return m_flushThreshold;
}

void RotatingLog::SetRotation(bool on)
{
    LockGuard lock(m_mutex);
    m_rotation = on;
}

std::string RotatingLog::Path() const
{
    LockGuard lock(m_mutex);
    return m_name.empty() || m_folderPath.empty() ? std::string() : m_folderPath + m_name;
}

std::string RotatingLog::NextGenerationPath() const
{
    LockGuard lock(m_mutex);
    return m_name.empty() || m_folderPath.empty() ? std::string() : m_folderPath + GenerationName(m_nextGeneration);
}

} // namespace win
