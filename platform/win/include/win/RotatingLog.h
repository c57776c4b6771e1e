// The log core every component wraps: lines buffered and appended in one write per flush to a file
// in the station's shared log folder, moved aside into one of nine numbered generations
// ("TevokApp.3.txt") when it grows past 2 MiB. Every level of the folder below its known folder and
// every file is the user's alone: a symbolic link is never followed, and a level or file that
// others could write is repaired when it is ours and refused when it is not. Safe from any thread.
#pragma once

#include "win/StationPaths.h"
#include "win/ThreadSafety.h"
#include "win/WinTypes.h"

#include <string>
#include <vector>

namespace win {

// Opens the folder, creating missing levels 0700. Returns a descriptor (close it) or -1 with errno
// set when a level is a link, not a folder, another user's, or writable by others and not ours.
WINAPI_EXPORT int OpenPrivateFolder(const StationFolder& folder);

class WINAPI_EXPORT RotatingLog {
public:
    static constexpr long long kRotateAbove = 0x200000;
    static constexpr int kGenerations = 9;

    RotatingLog() = default;
    ~RotatingLog(); // writes what is buffered
    RotatingLog(const RotatingLog&) = delete;
    RotatingLog& operator=(const RotatingLog&) = delete;

    // A name that stays inside the folder; "\" counts as a separator too.
    static bool IsPlainFileName(const std::string& name);
    // "<level>,<local yyyymmddhhmmss>.<ms>,<source right-aligned in 20>,<message>\n"
    static std::string FormatLine(const std::string& source, const std::string& message, int level);

    // A name that is not plain is ignored (false). A folder that is not safe leaves the log closed
    // (false): lines are then dropped when flushed.
    bool Open(const StationFolder& folder, const std::string& fileName);
    // Buffers a line; a warning or an error (level > 0), or a full batch in bulk mode, is written at once.
    void Append(std::string line, int level);
    void Flush();

    void SetEnabled(bool on);
    void SetBulkFlush(bool on);
    void SetFlushThreshold(long lines);
    long FlushThreshold() const;
    // Off: the file keeps growing past the limit.
    void SetRotation(bool on);

    std::string Path() const;
    // Where the next rotation moves the file.
    std::string NextGenerationPath() const;

private:
    void FlushLocked() TEVOK_REQUIRES(m_mutex);
    void RotateLocked() TEVOK_REQUIRES(m_mutex);
    void AppendToFileLocked(const std::string& data) TEVOK_REQUIRES(m_mutex);
    std::string GenerationName(int generation) const TEVOK_REQUIRES(m_mutex);
    void PickGenerationLocked() TEVOK_REQUIRES(m_mutex);
    void CloseLocked() TEVOK_REQUIRES(m_mutex);

    mutable Mutex m_mutex;
    int m_folderFd TEVOK_GUARDED_BY(m_mutex) = -1;
    std::string m_folderPath TEVOK_GUARDED_BY(m_mutex);
    std::string m_name TEVOK_GUARDED_BY(m_mutex);
    std::string m_title TEVOK_GUARDED_BY(m_mutex);
    std::string m_extension TEVOK_GUARDED_BY(m_mutex);
    int m_nextGeneration TEVOK_GUARDED_BY(m_mutex) = 1;
    bool m_enabled TEVOK_GUARDED_BY(m_mutex) = true;
    bool m_bulkFlush TEVOK_GUARDED_BY(m_mutex) = true;
    long m_flushThreshold TEVOK_GUARDED_BY(m_mutex) = 10;
    bool m_rotation TEVOK_GUARDED_BY(m_mutex) = true;
    std::vector<std::string> m_lines TEVOK_GUARDED_BY(m_mutex);
};

} // namespace win
