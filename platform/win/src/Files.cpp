/*
 * Implements the Win32 file, folder and search calls on POSIX descriptors. CreateFile opens a
 * descriptor, checks access and share mode against the other opens of that file, and puts it
 * behind a HANDLE as a FileObject; the read, write, seek, size and time calls get it back through
 * FileFor. A process-wide table with its own mutex records the opens per file, and flock() carries
 * exclusive ones to other processes. Delete, copy and move take paths and use the same table to
 * refuse files that are held. A search reads its folder in one go and then hands out entries from
 * memory.
 */
#include "win/Files.h"

#include "FileSystem.h"
#include "Handles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace win::detail;

namespace {

// Open handles of this process per file, for the Win32 sharing check. flock() carries the
// exclusive opens to other processes.
struct ShareEntry {
    // The FileObject's address, used only to find its entry again and never dereferenced.
    const void* owner;
    DWORD access;
    DWORD share;
};
using FileId = std::pair<dev_t, ino_t>;

// Keyed by device and inode, so two paths or hard links to one file meet in the same list. The
// mutex guards the map and its lists; a list that becomes empty is erased, so a key that is
// present means this process has the file open.
struct ShareTable {
    std::mutex mutex;
    std::map<FileId, std::vector<ShareEntry>> files;
};

ShareTable& Shares()
{
    static auto* table = new ShareTable; // file handles may close during static destruction
    return *table;
}

constexpr DWORD kReadRights = GENERIC_READ;
// Append access counts as writing, so it needs FILE_SHARE_WRITE from the other side too.
constexpr DWORD kWriteRights = GENERIC_WRITE | FILE_APPEND_DATA;

// The test runs both ways: the new access must be allowed by the earlier open's share mode, and
// the earlier access by the new share mode. If a file is held for GENERIC_READ with
// FILE_SHARE_READ, a new GENERIC_WRITE open clashes in the second test, whatever it shares itself.
bool Conflicts(DWORD access, DWORD share, const ShareEntry& other)
{
    if ((access & kReadRights) && !(other.share & FILE_SHARE_READ))
        return true;
    if ((access & kWriteRights) && !(other.share & FILE_SHARE_WRITE))
        return true;
    if ((other.access & kReadRights) && !(share & FILE_SHARE_READ))
        return true;
    if ((other.access & kWriteRights) && !(share & FILE_SHARE_WRITE))
        return true;
    return false;
}

// Owns the descriptor from construction on and closes it when the last reference goes, which also
// drops its flock(). The entry in the share table is removed before the close.
class FileObject final : public KObject {
public:
    FileObject(int fd, FileId id, DWORD access) : m_fd(fd), m_id(id), m_access(access) { }
    ~FileObject() override
    {
        // An object that never entered the table must not lock here: CreateFile destroys a refused
        // one while it holds the same mutex, which is not recursive, so locking would deadlock.
        if (m_registered) {
            auto& t = Shares();
            std::lock_guard lock(t.mutex);
            auto it = t.files.find(m_id);
            if (it != t.files.end()) {
                auto& v = it->second;
                v.erase(std::remove_if(v.begin(), v.end(), [this](const ShareEntry& e) { return e.owner == this; }),
                        v.end());
                if (v.empty())
                    t.files.erase(it);
            }
        }
        ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    int Fd() const { return m_fd; }
    DWORD Access() const { return m_access; }
    // To be called under the table's lock, together with adding the entry.
    void MarkRegistered() { m_registered = true; }

private:
    int m_fd;
    FileId m_id;
    DWORD m_access;
    bool m_registered = false;
};

// The returned reference keeps the object, and so its descriptor, open for the length of the call
// even if another thread closes the handle meanwhile. A null result has the last error set
// already.
std::shared_ptr<FileObject> FileFor(HANDLE h)
{
    auto f = LookupHandleAs<FileObject>(h);
    if (!f)
        SetLastError(ERROR_INVALID_HANDLE);
    return f;
}

// The file would be lost to a handle of ours that did not allow deletion; other processes show
// their exclusive opens through flock().
bool DeletionAllowed(const std::string& path)
{
    // Missing paths, folders and links pass, so that the caller's own system call reports what is
    // wrong with them.
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    {
        auto& t = Shares();
        std::lock_guard lock(t.mutex);
        // The table has to be asked before flock(): a lock taken through a new descriptor would
        // also collide with an exclusive lock held by this very process, even one that shares
        // deletion with others.
        auto it = t.files.find({st.st_dev, st.st_ino});
        if (it != t.files.end())
            return std::all_of(it->second.begin(), it->second.end(),
                               [](const ShareEntry& e) { return (e.share & FILE_SHARE_DELETE) != 0; });
    }
    // A file that cannot be opened for reading cannot be probed; it counts as allowed and the
    // caller's system call decides.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    // A shared lock is refused only while someone holds an exclusive one. LOCK_NB makes the probe
    // answer at once, and the close below gives the lock back.
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

bool StatPath(const std::string& path, struct stat& st)
{
    if (::stat(path.c_str(), &st) == 0)
        return true;
    // A dangling symbolic link is still an entry of its folder.
    return errno == ENOENT && ::lstat(path.c_str(), &st) == 0;
}

// dirFd, path and flags go to statx unchanged, so the same code serves a path, an entry of an open
// folder and, with AT_EMPTY_PATH, a descriptor. File systems that record no birth time fall back
// to the last-write time in `st`.
FILETIME CreationTime(int dirFd, const char* path, int flags, const struct stat& st)
{
    struct statx sx { };
    if (::statx(dirFd, path, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        timespec ts{};
        ts.tv_sec = sx.stx_btime.tv_sec;
        ts.tv_nsec = sx.stx_btime.tv_nsec;
        return FileTimeFromTimespec(ts);
    }
    return FileTimeFromTimespec(st.st_mtim);
}

// Read-only follows the owner's write bit alone, not whether the calling user may write.
// FILE_ATTRIBUTE_NORMAL appears only when no other attribute does.
DWORD AttributesOf(const struct stat& st)
{
    DWORD a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR))
        a |= FILE_ATTRIBUTE_READONLY;
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// A size of 5 GiB, 0x140000000, gives high 1 and low 0x40000000.
void SplitSize(std::uint64_t size, DWORD& high, DWORD& low)
{
    high = static_cast<DWORD>(size >> 32);
    low = static_cast<DWORD>(size & 0xFFFFFFFFu);
}

// write may take fewer bytes than asked, so the loop goes on with the rest. On false errno is
// still that of the write, and part of the data may be in the file.
bool WriteAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two mean that the call itself is not supported; others, such as EEXIST for a
    // taken name, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// Copies through a temporary file next to the target so that a failed copy never leaves half a
// file, nor costs the old target its contents.
BOOL CopyRegularFile(const std::string& from, const std::string& to, bool replace)
{
    // Opening through CreateFile brings in the sharing check: a source that is open for writing in
    // this process is refused, and nobody here can open it for writing during the copy.
    HANDLE src = CreateFile(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (src == INVALID_HANDLE_VALUE)
        return FALSE;
    const auto in = FileFor(src);
    struct stat st { };
    if (::fstat(in->Fd(), &st) != 0 || S_ISDIR(st.st_mode)) {
        CloseHandle(src);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // This early look only saves a useless copy. A target that appears later is still caught by
    // RenameNoReplace at the end.
    if (!replace) {
        struct stat existing { };
        if (::lstat(to.c_str(), &existing) == 0) {
            CloseHandle(src);
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
    }
    // For "dir/a.txt" the base is "a.txt" and the first temporary name is "dir/.a.txt.copy", the
    // process id and "-0". Being in the target's folder keeps the final rename within one file
    // system.
    const std::string base = to.substr(to.rfind('/') == std::string::npos ? 0 : to.rfind('/') + 1);
    std::string temp;
    int out = -1;
    for (unsigned n = 0; n < 100 && out < 0; ++n) {
        temp = ParentFolder(to) + "/." + base + ".copy" + std::to_string(::getpid()) + "-" + std::to_string(n);
        // O_EXCL makes sure that a leftover or another thread's temporary file is not reused;
        // EEXIST just moves on to the next number.
        out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        // Translated before CloseHandle, since closing may change errno.
        const DWORD e = ErrorFromErrno(errno, to);
        CloseHandle(src);
        SetLastError(e);
        return FALSE;
    }
    // Takes the errno by value because close and unlink below may overwrite it. It may be used
    // only while `out` is open.
    auto fail = [&](int e) {
        ::close(out);
        ::unlink(temp.c_str());
        CloseHandle(src);
        SetLastError(ErrorFromErrno(e, to));
        return FALSE;
    };
    std::vector<char> buf(1 << 20);
    for (off_t pos = 0;;) {
        // pread works from `pos`, so the loop does not depend on the handle's own file position.
        const ssize_t n = ::pread(in->Fd(), buf.data(), buf.size(), pos);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buf.data(), static_cast<std::size_t>(n)))
            return fail(errno);
        pos += n;
    }
    // Win32 copies keep the last-write time.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ::fchmod(out, st.st_mode & 07777);
    // The data must be on disk before the rename gives it the target's name, or a crash could
    // leave the name on incomplete contents.
    if (::fsync(out) != 0)
        return fail(errno);
    if (::close(out) != 0) {
        out = -1;
        ::unlink(temp.c_str());
        const DWORD e = ErrorFromErrno(errno, to);
        CloseHandle(src);
        SetLastError(e);
        return FALSE;
    }
    CloseHandle(src);
    const bool placed = replace ? ::rename(temp.c_str(), to.c_str()) == 0 : RenameNoReplace(temp, to);
    if (!placed) {
        // Saved because the unlink may change errno.
        const int e = errno;
        ::unlink(temp.c_str());
        SetLastError(e == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(e, to));
        return FALSE;
    }
    return TRUE;
}

// A snapshot of the matching entries, so files made or deleted later do not disturb a running
// search. `next` is the index that FindNextFile hands out next.
class FindObject final : public KObject {
public:
    std::vector<WIN32_FIND_DATA> entries;
    std::size_t next = 0;
};

// Case is ignored. "*.*" fails on "README" in the first test for want of a dot, then matches as
// "*". Without FNM_PERIOD a "*" also takes names that start with a dot.
bool MatchName(const std::string& pattern, const char* name)
{
    if (::fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0)
        return true;
    // "*.*" and other patterns ending in ".*" also match names without an extension.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && !std::strchr(name, '.'))
        return ::fnmatch(pattern.substr(0, pattern.size() - 2).c_str(), name, FNM_CASEFOLD) == 0;
    return false;
}

} // namespace

// The order matters: open, look up the file's identity, pass the sharing check, and only then
// truncate and hand out a handle. The security attributes and the template handle are ignored.
HANDLE CreateFile(LPCSTR pathArg, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                  HANDLE)
{
    const std::string path = PathArg(pathArg);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    int oflags = O_CLOEXEC;
    const bool read = access & GENERIC_READ;
    const bool write = access & (GENERIC_WRITE | FILE_APPEND_DATA);
    // With neither right asked for, the descriptor is still opened for reading, enough for size
    // and time queries; ReadFile checks the access itself and refuses.
    oflags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    // With append access alone each write goes to the end of the file, wherever the position is.
    // GENERIC_WRITE beside it turns this off.
    if ((access & FILE_APPEND_DATA) && !(access & GENERIC_WRITE))
        oflags |= O_APPEND;
    if (flags & FILE_FLAG_OPEN_REPARSE_POINT)
        oflags |= O_NOFOLLOW;
    if (flags & FILE_FLAG_WRITE_THROUGH)
        oflags |= O_DSYNC;

    // mayCreate marks the two dispositions that must report whether the file was already there.
    // `truncate` is kept for later instead of passing O_TRUNC, which would empty the file before
    // the sharing check.
    bool mayCreate = false;
    bool truncate = false;
    switch (disposition) {
    // The exclusive create makes an existing file fail with EEXIST, reported as ERROR_FILE_EXISTS.
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: mayCreate = truncate = true; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: mayCreate = true; break;
    case TRUNCATE_EXISTING:
        if (!write) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        truncate = true;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }

    int fd = -1;
    bool existed = true;
    if (mayCreate) {
        // Tell "created" from "opened" for ERROR_ALREADY_EXISTS, also when another opener races us.
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            // An exclusive create that succeeds proves that the file is new. On EEXIST the plain
            // open follows, and if the file vanished in between (ENOENT) the pair is tried again.
            fd = ::open(path.c_str(), oflags | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                existed = false;
                break;
            }
            if (errno != EEXIST)
                break;
            fd = ::open(path.c_str(), oflags);
            // The limit of 16 rounds also ends the case of a dangling symbolic link, which answers
            // EEXIST and then ENOENT every time.
            if (fd < 0 && errno != ENOENT)
                break;
        }
    } else {
        fd = ::open(path.c_str(), oflags, 0666);
        existed = disposition != CREATE_NEW;
    }
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        SetLastError(ErrorFromErrno(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    const FileId id{st.st_dev, st.st_ino};
    // From here on the object owns the descriptor, so the failure paths below close it by letting
    // go of the object.
    auto file = std::make_shared<FileObject>(fd, id, access);
    {
        auto& t = Shares();
        std::lock_guard lock(t.mutex);
        // This makes an empty list when the file has none yet, which is why the refusal path
        // erases it again.
        auto& open = t.files[id];
        const bool clash =
            std::any_of(open.begin(), open.end(), [&](const ShareEntry& e) { return Conflicts(access, shareMode, e); });
        // Share mode 0 takes an exclusive lock, any other a shared one, so other processes see
        // just that difference. LOCK_NB refuses at once instead of waiting for the holder.
        const int lockMode = (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB;
        if (clash || ::flock(fd, lockMode) != 0) {
            if (open.empty())
                t.files.erase(id);
            file.reset();
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        // Entered under the same lock as the check, so two threads with clashing opens cannot both
        // pass.
        open.push_back({file.get(), access, shareMode});
        file->MarkRegistered();
    }
    // Truncated only once the sharing check has passed: a refused open must not cost the holder
    // its data.
    if (truncate && existed && ::ftruncate(fd, 0) != 0) {
        SetLastError(ErrorFromErrno(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = AddHandle(std::move(file));
    // Set last, after the work that could change it. ERROR_ALREADY_EXISTS comes here with a valid
    // handle: it tells callers of CREATE_ALWAYS and OPEN_ALWAYS that the file was there before.
    SetLastError(existed && mayCreate ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// Reads on until the buffer is full or the file ends, so a short count with TRUE means the end was
// reached; at the end itself the count is 0. The overlapped argument is ignored.
BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, DWORD* readCount, void*)
{
    if (readCount)
        *readCount = 0;
    const auto f = FileFor(h);
    if (!f)
        return FALSE;
    if (!(f->Access() & GENERIC_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto* p = static_cast<char*>(buffer);
    DWORD done = 0;
    while (done < toRead) {
        const ssize_t n = ::read(f->Fd(), p + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // What arrived before the error is still reported, as the file position has moved past
            // it.
            if (readCount)
                *readCount = done;
            return FailErrno();
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (readCount)
        *readCount = done;
    return TRUE;
}

// Repeats short writes until everything is written. On an error `written` tells how much had gone
// out before it.
BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, DWORD* written, void*)
{
    if (written)
        *written = 0;
    const auto f = FileFor(h);
    if (!f)
        return FALSE;
    if (!(f->Access() & (GENERIC_WRITE | FILE_APPEND_DATA))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const auto* p = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < toWrite) {
        const ssize_t n = ::write(f->Fd(), p + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (written)
                *written = done;
            return FailErrno();
        }
        done += static_cast<DWORD>(n);
    }
    if (written)
        *written = done;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE h)
{
    const auto f = FileFor(h);
    if (!f)
        return FALSE;
    return ::fsync(f->Fd()) == 0 ? TRUE : FailErrno();
}

// Cuts or extends the file to the current position: a seek to 100 in a file of 40 bytes makes it
// 100 long, the new part reading as zeros.
BOOL SetEndOfFile(HANDLE h)
{
    const auto f = FileFor(h);
    if (!f)
        return FALSE;
    const off_t pos = ::lseek(f->Fd(), 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f->Fd(), pos) != 0)
        return FailErrno();
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method)
{
    const auto f = FileFor(h);
    if (!f)
        return FALSE;
    int whence = SEEK_SET;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    // A target past the end is accepted; the file grows only with a later write or SetEndOfFile.
    const off_t pos = ::lseek(f->Fd(), static_cast<off_t>(distance.QuadPart), whence);
    if (pos < 0) {
        // The method was checked above, so EINVAL here points to a target before the start of the
        // file.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
        return FALSE;
    }
    if (newPosition)
        newPosition->QuadPart = pos;
    return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distanceHigh, DWORD method)
{
    LARGE_INTEGER d{};
    // Both halves pass through DWORD so that the sign of the low one does not spill into the high
    // bits. High -1 and low -10 are 0xFFFFFFFF and 0xFFFFFFF6, together -10. Without a high half
    // the low one is a signed 32-bit distance.
    if (distanceHigh)
        d.QuadPart = static_cast<LONGLONG>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                           static_cast<DWORD>(distance));
    else
        d.QuadPart = distance;
    const auto f = FileFor(h);
    if (!f)
        return INVALID_SET_FILE_POINTER;
    if (!distanceHigh) {
        // Without the high half the result must fit 32 bits; refuse before moving.
        off_t base = 0;
        if (method == FILE_CURRENT) {
            base = ::lseek(f->Fd(), 0, SEEK_CUR);
        } else if (method == FILE_END) {
            struct stat st { };
            if (::fstat(f->Fd(), &st) == 0)
                base = st.st_size;
        }
        // From position 4294967290 a move of 10 would end at 4294967300, above 4294967295, and is
        // refused. Targets below zero are left to SetFilePointerEx.
        if (base + d.QuadPart > 0xFFFFFFFFLL) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
    }
    LARGE_INTEGER pos{};
    if (!SetFilePointerEx(h, d, &pos, method))
        return INVALID_SET_FILE_POINTER;
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(pos.QuadPart >> 32);
    // 0xFFFFFFFF can be a real low half as well as INVALID_SET_FILE_POINTER; a caller tells them
    // apart by the last error, so it must be cleared.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(pos.QuadPart & 0xFFFFFFFF);
}

BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size)
{
    const auto f = FileFor(h);
    if (!f)
        return FALSE;
    struct stat st { };
    if (::fstat(f->Fd(), &st) != 0)
        return FailErrno();
    if (size)
        size->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE h, DWORD* sizeHigh)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size))
        return INVALID_FILE_SIZE;
    DWORD high = 0;
    DWORD low = 0;
    SplitSize(static_cast<std::uint64_t>(size.QuadPart), high, low);
    if (sizeHigh)
        *sizeHigh = high;
    // Cleared for the same reason as in SetFilePointer: a low half can equal INVALID_FILE_SIZE.
    SetLastError(ERROR_SUCCESS);
    return low;
}

BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    const auto f = FileFor(h);
    if (!f)
        return FALSE;
    struct stat st { };
    if (::fstat(f->Fd(), &st) != 0)
        return FailErrno();
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so it works even if the
    // file has been renamed or deleted.
    if (creation)
        *creation = CreationTime(f->Fd(), "", AT_EMPTY_PATH, st);
    if (lastAccess)
        *lastAccess = FileTimeFromTimespec(st.st_atim);
    if (lastWrite)
        *lastWrite = FileTimeFromTimespec(st.st_mtim);
    return TRUE;
}

BOOL SetFileTime(HANDLE h, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite)
{
    const auto f = FileFor(h);
    if (!f)
        return FALSE;
    // The creation time cannot be set on Linux; it is left as it is.
    timespec times[2]{};
    // UTIME_OMIT leaves a time untouched, so a null argument changes nothing; the zero time from
    // the initializer would set 1970.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (lastAccess)
        times[0] = TimespecFromFileTime(*lastAccess);
    if (lastWrite)
        times[1] = TimespecFromFileTime(*lastWrite);
    return ::futimens(f->Fd(), times) == 0 ? TRUE : FailErrno();
}

DWORD GetFileAttributes(LPCSTR pathArg)
{
    const std::string path = PathArg(pathArg);
    struct stat st { };
    if (!StatPath(path, st)) {
        SetLastError(ErrorFromErrno(errno, path));
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(st);
}

// Only level 0, the standard data block, is supported.
BOOL GetFileAttributesEx(LPCSTR pathArg, int infoLevel, WIN32_FILE_ATTRIBUTE_DATA* data)
{
    if (infoLevel != 0 || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = PathArg(pathArg);
    struct stat st { };
    if (!StatPath(path, st))
        return FailErrno(path);
    data->dwFileAttributes = AttributesOf(st);
    // Flags of 0 follow links. For a dangling link statx fails, and the link's own last-write time
    // from StatPath is used.
    data->ftCreationTime = CreationTime(AT_FDCWD, path.c_str(), 0, st);
    data->ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
    data->ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
    SplitSize(S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size), data->nFileSizeHigh,
              data->nFileSizeLow);
    return TRUE;
}

BOOL DeleteFile(LPCSTR pathArg)
{
    const std::string path = PathArg(pathArg);
    if (!DeletionAllowed(path)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return ::unlink(path.c_str()) == 0 ? TRUE : FailErrno(path);
}

BOOL CopyFile(LPCSTR fromArg, LPCSTR toArg, BOOL failIfExists)
{
    const std::string from = PathArg(fromArg);
    const std::string to = PathArg(toArg);
    if (from.empty() || to.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Replacing takes the target's name away from its old file, so it needs the same permission as
    // deleting it. With failIfExists an existing target is refused in CopyRegularFile instead.
    if (!failIfExists && !DeletionAllowed(to)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return CopyRegularFile(from, to, !failIfExists);
}

// Tries a rename first and falls back to copy and delete only when the paths lie on different file
// systems.
BOOL MoveFileEx(LPCSTR fromArg, LPCSTR toArg, DWORD flags)
{
    const std::string from = PathArg(fromArg);
    const std::string to = PathArg(toArg);
    if (from.empty() || to.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    struct stat src { };
    // lstat, because a symbolic link is moved itself, not the file it points to. The mode read
    // here later decides whether copying is possible.
    if (::lstat(from.c_str(), &src) != 0)
        return FailErrno(from);
    if (!DeletionAllowed(from) || (replace && !DeletionAllowed(to))) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    const bool moved = replace ? ::rename(from.c_str(), to.c_str()) == 0 : RenameNoReplace(from, to);
    if (moved)
        return TRUE;
    if (errno == EEXIST || (errno == ENOTEMPTY && !replace)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (errno != EXDEV)
        return FailErrno(to);
    // Folders, links and special files are not copied, so across file systems they fail even with
    // MOVEFILE_COPY_ALLOWED.
    if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(src.st_mode)) {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return FALSE;
    }
    // The source goes only once the copy is complete and on disk.
    if (!CopyRegularFile(from, to, replace)) {
        // Brings the copy's error in line with the one given by the rename path above.
        if (GetLastError() == ERROR_FILE_EXISTS)
            SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // If this fails, the finished copy stays and the file exists under both names.
    return ::unlink(from.c_str()) == 0 ? TRUE : FailErrno(from);
}

// Never replaces an existing target, but may copy across file systems.
BOOL MoveFile(LPCSTR from, LPCSTR to) { return MoveFileEx(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CreateDirectory(LPCSTR pathArg, LPSECURITY_ATTRIBUTES)
{
    const std::string path = PathArg(pathArg);
    if (::mkdir(path.c_str(), 0777) == 0)
        return TRUE;
    // Handled here because ErrorFromErrno would turn EEXIST into ERROR_FILE_EXISTS, the answer for
    // files.
    if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (errno == ENOENT) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return FailErrno(path);
}

BOOL RemoveDirectory(LPCSTR pathArg)
{
    const std::string path = PathArg(pathArg);
    if (::rmdir(path.c_str()) == 0)
        return TRUE;
    // rmdir gives ENOTDIR both when the path names something other than a folder and when a part
    // above it does; in the second case stat fails too.
    if (errno == ENOTDIR) {
        struct stat st { };
        SetLastError(::stat(path.c_str(), &st) == 0 ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // POSIX lets rmdir report a folder with contents as EEXIST or ENOTEMPTY; both shall end as
    // ERROR_DIR_NOT_EMPTY.
    if (errno == EEXIST)
        errno = ENOTEMPTY;
    return FailErrno(path);
}

// Makes missing parents too. The result is the error code itself, with ERROR_SUCCESS for success,
// and not a BOOL; the last error is set to the same value.
int SHCreateDirectoryEx(HWND, LPCSTR pathArg, const SECURITY_ATTRIBUTES*)
{
    const std::string path = PathArg(pathArg);
    if (path.empty()) {
        SetLastError(ERROR_BAD_PATHNAME);
        return static_cast<int>(ERROR_BAD_PATHNAME);
    }
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0) {
        const DWORD e = S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
        SetLastError(e);
        return static_cast<int>(e);
    }
    if (!MakeDirectories(path, 0777)) {
        // No path is passed, so ENOENT would come out as ERROR_FILE_NOT_FOUND; as ENOTDIR it
        // becomes ERROR_PATH_NOT_FOUND.
        const DWORD e = ErrorFromErrno(errno == ENOENT ? ENOTDIR : errno);
        SetLastError(e);
        return static_cast<int>(e);
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(ERROR_SUCCESS);
}

BOOL GetDiskFreeSpaceEx(LPCSTR folderArg, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                        ULARGE_INTEGER* totalFree)
{
    // PathArg turns null into an empty string, which stat would refuse, so null is mapped to the
    // current folder first.
    const std::string folder = folderArg ? PathArg(folderArg) : std::string(".");
    struct stat st { };
    if (::stat(folder.c_str(), &st) != 0)
        return FailErrno(folder);
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    struct statvfs vfs { };
    if (::statvfs(folder.c_str(), &vfs) != 0)
        return FailErrno(folder);
    // The block counts are in units of f_frsize: 1000 blocks of 4096 bytes are 4096000 bytes.
    // f_bavail leaves out the blocks reserved for the superuser, while f_bfree includes them.
    const ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    if (freeToCaller)
        freeToCaller->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * unit;
    if (total)
        total->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * unit;
    if (totalFree)
        totalFree->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * unit;
    return TRUE;
}

HANDLE FindFirstFile(LPCSTR patternArg, WIN32_FIND_DATA* data)
{
    const std::string full = PathArg(patternArg);
    if (full.empty() || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const auto slash = full.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
    std::string pattern;
    // Win32 patterns know no bracket expressions.
    for (char c : full.substr(slash == std::string::npos ? 0 : slash + 1)) {
        // "a[1].txt" becomes "a\[1\].txt", so fnmatch takes the brackets as plain characters.
        if (c == '[' || c == ']')
            pattern += '\\';
        pattern += c;
    }
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    const int dirFd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 || !MatchName(pattern, e->d_name))
            continue;
        struct stat st { };
        // The second try describes a dangling link by itself; an entry deleted since readdir fails
        // both and is left out.
        if (::fstatat(dirFd, e->d_name, &st, 0) != 0 && ::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        WIN32_FIND_DATA fd{};
        fd.dwFileAttributes = AttributesOf(st);
        fd.ftCreationTime = CreationTime(dirFd, e->d_name, 0, st);
        fd.ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
        fd.ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
        SplitSize(S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size), fd.nFileSizeHigh, fd.nFileSizeLow);
        std::snprintf(fd.cFileName, sizeof fd.cFileName, "%s", e->d_name);
        find->entries.push_back(fd);
    }
    ::closedir(dir);
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = find->entries[0];
    // Entry 0 has just been handed out, so FindNextFile goes on with entry 1.
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return AddHandle(std::move(find));
}

BOOL FindNextFile(HANDLE h, WIN32_FIND_DATA* data)
{
    const auto find = LookupHandleAs<FindObject>(h);
    if (!find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The index stays at the end, so further calls keep giving ERROR_NO_MORE_FILES.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    // A null `data` skips the entry, as the index still moves on.
    if (data)
        *data = find->entries[find->next];
    ++find->next;
    return TRUE;
}

BOOL FindClose(HANDLE h)
{
    // Checking the type first keeps a file handle or another object's handle from being closed
    // through this call.
    if (!LookupHandleAs<FindObject>(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return RemoveHandle(h) ? TRUE : FALSE;
}
