#pragma once

#include "win/Sync.h"

#include <string>
#include <vector>

// A text log written in batches into the shared log folder; a file past 2 MiB is moved aside into
// one of nine numbered generations. Safe to use from any thread.
class CLogFile
{
public:
    CLogFile();
    virtual ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // `fileName` is a plain name inside the log folder; any other text leaves the log unopened.
    void Open(const std::string& fileName);
    void Write(const std::string& source, const std::string& message, int level);
    void WriteBanner(const std::string& title);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Append(const std::string& line, int level);
    void Flush();

    void SetEnabled(BOOL enabled) { m_enabled = enabled ? 1 : 0; }
    void SetBulkFlush(BOOL bulkFlush) { m_bulkFlush = bulkFlush ? 1 : 0; }
    void SetFlushThreshold(int threshold) { m_flushThreshold = threshold; }

protected:
    void NextBackupName();
    void PickBackupIndex();

private:
    std::string m_drive;
    std::string m_folder;
    std::string m_title;
    std::string m_backupTitle;
    std::string m_extension;
    std::string m_path;
    std::string m_nextBackupPath;
    int m_backupIndex = 9;
    int m_enabled = 1;
    int m_notDelete = 0; // LOG_NOT_DELETE, taken when the log is opened
    int m_bulkFlush = 1;
    int m_flushThreshold = 10;
    std::vector<std::string> m_lines;
    CRITICAL_SECTION m_lock;
};

extern CLogFile g_appLog;
extern CLogFile g_afLog;

// One time-stamped line to the debugger output; no file is written.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
