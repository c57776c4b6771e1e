// The server log: lines of a fixed format, buffered and appended in bulk, rotated into numbered
// generations ("TevokCam.3.txt") when the file grows past 2 MiB. The folder is shared by every
// component of the station, so it and the files are the user's alone and no symbolic link at a
// log path is ever followed.
#pragma once

#include "framework/FrameworkExport.h"
#include "framework/SyncObject.h"

#include <string>
#include <vector>

class FRAMEWORK_EXPORT CLogWriter {
public:
    CLogWriter();
    virtual ~CLogWriter();
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    // The folder is the common documents folder + "/Corvo/Shared/Data/"; a name that is not a
    // plain file name leaves the log closed.
    void Open(const std::string& fileName);
    void WriteLine(const std::string& label, const std::string& text, int level);
    void AddLine(const std::string& line, int level);
    void Flush();

    void SetLineLimit(long limit) { m_lineLimit = limit; }
    long LineLimit() const { return m_lineLimit; }
    void SetNoRotation(bool on) { m_noRotation = on; }
    void SetEnabled(bool on) { m_enabled = on; }
    const std::string& LogPath() const { return m_logPath; }
    const std::string& BackupPath() const { return m_backupPath; }

    static constexpr long long kRotateAbove = 0x200000;

private:
    void NextBackupName();
    void SelectBackup();

    std::string m_logPath;
    std::string m_backupPath;
    std::string m_folder;
    std::string m_title;
    std::string m_extension;
    int m_generation = 9;
    bool m_enabled = true;
    bool m_bulkMode = true;
    long m_lineLimit = 10;
    bool m_noRotation = false;
    std::vector<std::string> m_lines;
    CCriticalSection m_lock;
};
