#pragma once

#include "win/RotatingLog.h"
#include "win/WinTypes.h"

#include <string>

// The program's text logs on the shared log core (batches, the safe log folder, nine numbered
// generations past 2 MiB). Safe to use from any thread.
class CLogFile {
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

    void SetEnabled(BOOL enabled) { m_log.SetEnabled(enabled != FALSE); }
    void SetBulkFlush(BOOL bulkFlush) { m_log.SetBulkFlush(bulkFlush != FALSE); }
    void SetFlushThreshold(int threshold) { m_log.SetFlushThreshold(threshold); }

private:
    win::RotatingLog m_log;
};

extern CLogFile g_appLog;
extern CLogFile g_afLog;

// One time-stamped line to the debugger output; no file is written.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
