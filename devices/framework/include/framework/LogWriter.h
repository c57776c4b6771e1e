// The server log on the shared log core: lines of a fixed format, buffered and appended in bulk,
// rotated into numbered generations ("TevokCam.3.txt") when the file grows past 2 MiB, in the
// station's log folder, which is the user's alone and reached through no symbolic link.
#pragma once

#include "framework/FrameworkExport.h"

#include "win/RotatingLog.h"

#include <string>

class FRAMEWORK_EXPORT CLogWriter {
public:
    CLogWriter() = default;
    virtual ~CLogWriter() = default;
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    // A name that is not a plain file name leaves the log closed.
    void Open(const std::string& fileName);
    void WriteLine(const std::string& label, const std::string& text, int level);
    void AddLine(const std::string& line, int level);
    void Flush();

    void SetLineLimit(long limit) { m_log.SetFlushThreshold(limit); }
    long LineLimit() const { return m_log.FlushThreshold(); }
    void SetNoRotation(bool on) { m_log.SetRotation(!on); }
    void SetEnabled(bool on) { m_log.SetEnabled(on); }
    std::string LogPath() const { return m_log.Path(); }
    std::string BackupPath() const { return m_log.NextGenerationPath(); }

    static constexpr long long kRotateAbove = win::RotatingLog::kRotateAbove;

private:
    win::RotatingLog m_log;
};
