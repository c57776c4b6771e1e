#include "framework/LogWriter.h"

#include "win/Clock.h"
#include "win/Files.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kGetFileExInfoStandard = 0;

// Rotation renames inside the folder only: the name must not reach elsewhere.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// Levels made here are the user's alone.
void CreatePrivateFolder(const std::string& folder)
{
    for (std::size_t pos = folder.find('/', 1);; pos = folder.find('/', pos + 1)) {
        const std::string level = folder.substr(0, pos);
        if (!level.empty()) ::mkdir(level.c_str(), 0700);
        if (pos == std::string::npos) return;
    }
}

// The size of the file itself; a symbolic link at the path counts as no file.
long long FileSize(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

bool LastWriteTime(const std::string& path, FILETIME& time)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesEx(path.c_str(), kGetFileExInfoStandard, &data)) return false;
    time = data.ftLastWriteTime;
    return true;
}

// One write per flush, to a file private to the user, never through a symbolic link.
void AppendToFile(const std::string& path, const std::string& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const char* next = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            break;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

} // namespace

CLogWriter::CLogWriter() = default;

CLogWriter::~CLogWriter()
{
    Flush();
}

void CLogWriter::Open(const std::string& fileName)
{
    if (!IsPlainFileName(fileName)) return;
    char documents[MAX_PATH * 4] = {};
    if (SHGetFolderPath(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, documents) < 0) return;
    CSyncLock lock(&m_lock, TRUE);
    m_folder = std::string(documents) + "/Corvo/Shared/Data/";
    CreatePrivateFolder(m_folder);
    m_logPath = m_folder + fileName;
    const std::size_t point = fileName.rfind('.');
    m_title = point == std::string::npos ? fileName : fileName.substr(0, point);
    m_extension = point == std::string::npos ? std::string() : fileName.substr(point);
    SelectBackup();
}

void CLogWriter::WriteLine(const std::string& label, const std::string& text, int level)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    const int length = std::snprintf(nullptr, 0, "%1d,%s.%03d,%20s,%s\n", level, stamp, now.wMilliseconds,
                                     label.c_str(), text.c_str());
    std::string line(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    std::snprintf(line.data(), line.size(), "%1d,%s.%03d,%20s,%s\n", level, stamp, now.wMilliseconds, label.c_str(),
                  text.c_str());
    line.pop_back();
    AddLine(line, level);
}

void CLogWriter::AddLine(const std::string& line, int level)
{
    if (!m_enabled) return;
    CSyncLock lock(&m_lock, TRUE);
    m_lines.push_back(line);
    if (level > 0 || (m_bulkMode && static_cast<long>(m_lines.size()) >= m_lineLimit)) Flush();
}

void CLogWriter::Flush()
{
    CSyncLock lock(&m_lock, TRUE);
    if (m_lines.empty()) return;
    if (!m_logPath.empty()) {
        if (!m_noRotation && FileSize(m_logPath) > kRotateAbove) {
            DeleteFile(m_backupPath.c_str());
            // A failed move keeps the generation for the next rotation, so none is skipped.
            if (MoveFile(m_logPath.c_str(), m_backupPath.c_str())) NextBackupName();
        }
        std::string data;
        for (const std::string& line : m_lines) data += line;
        AppendToFile(m_logPath, data);
    }
    m_lines.clear();
}

void CLogWriter::NextBackupName()
{
    m_backupPath = m_folder + m_title + "." + std::to_string(m_generation) + m_extension;
    m_generation = m_generation % 9 + 1;
}

void CLogWriter::SelectBackup()
{
    NextBackupName();
    FILETIME newest{};
    LastWriteTime(m_backupPath, newest);
    for (int step = 0; step < 10; ++step) {
        NextBackupName();
        FILETIME written{};
        if (!LastWriteTime(m_backupPath, written) || CompareFileTime(&written, &newest) <= 0) break;
        newest = written;
    }
}
