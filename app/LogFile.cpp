#include "LogFile.h"

#include "PathUtil.h"
#include "Settings.h"

#include "win/Clock.h"
#include "win/Debug.h"
#include "win/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

CLogFile g_appLog;
CLogFile g_afLog;

namespace {

constexpr std::int64_t kRotateAbove = 0x200000;
constexpr std::size_t kFreeFormLimit = 1024;  // 1023 characters and the terminator
constexpr int kGetFileExInfoStandard = 0;

// A name that stays inside the log folder: the layer takes "\" as a separator too.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}

// Size of the file itself; a symbolic link at the path counts as no file.
std::int64_t CurrentFileSize(const std::string& path)
{
    HANDLE file = CreateFile(path.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size{};
    const BOOL ok = GetFileSizeEx(file, &size);
    CloseHandle(file);
    return ok ? size.QuadPart : 0;
}

bool LastWriteTime(const std::string& path, FILETIME& time)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesEx(path.c_str(), kGetFileExInfoStandard, &data))
        return false;
    time = data.ftLastWriteTime;
    return true;
}

// Private to the user, and never through a symbolic link planted at the path.
void AppendToFile(const std::string& path, const std::string& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char* next = data.data();
    std::size_t left = data.size();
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

} // namespace

CLogFile::CLogFile()
{
    InitializeCriticalSection(&m_lock);
}

CLogFile::~CLogFile()
{
    Flush();
    DeleteCriticalSection(&m_lock);
}

void CLogFile::Open(const std::string& fileName)
{
    if (!IsPlainFileName(fileName))
        return;
    // Settings are loaded before the logs open; the last flush at exit must not read them.
    m_notDelete = g_settings->LOG_NOT_DELETE;
    m_drive.clear();
    m_folder = GetLogFolder();
    m_path = m_folder + fileName;
    const std::size_t point = fileName.rfind('.');
    m_title = point == std::string::npos ? fileName : fileName.substr(0, point);
    m_extension = point == std::string::npos ? std::string() : fileName.substr(point);
    PickBackupIndex();
}

void CLogFile::Write(const std::string& source, const std::string& message, int level)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::string stamp = FormatText("%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                                         now.wMinute, now.wSecond);
    Append(FormatText("%1d,%s.%03d,%20s,%s\n", level, stamp.c_str(), now.wMilliseconds, source.c_str(),
                      message.c_str()),
           level);
}

void CLogFile::WriteBanner(const std::string& title)
{
    const std::string when = FormatDateTime(win::UnixTimeNow(), true);
    Append(FormatText("### %s : %s ###\n", title.c_str(), when.c_str()), 0);
}

void CLogFile::Printf(const char* format, ...)
{
    char text[kFreeFormLimit];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Append(text, 0);
}

void CLogFile::Append(const std::string& line, int level)
{
    if (!m_enabled)
        return;
    EnterCriticalSection(&m_lock);
    m_lines.push_back(line);
    if (level > 0 || (m_bulkFlush && static_cast<long>(m_lines.size()) >= m_flushThreshold))
        Flush();
    LeaveCriticalSection(&m_lock);
}

void CLogFile::Flush()
{
    EnterCriticalSection(&m_lock);
    if (m_lines.empty()) {
        LeaveCriticalSection(&m_lock);
        return;
    }
    if (!m_path.empty()) {
        if (!m_notDelete && CurrentFileSize(m_path) > kRotateAbove) {
            DeleteFile(m_nextBackupPath.c_str());
            // A failed move leaves the generation to be used by the next rotation.
            if (MoveFile(m_path.c_str(), m_nextBackupPath.c_str()))
                NextBackupName();
        }
        std::string data;
        for (const std::string& line : m_lines)
            data += line;
        AppendToFile(m_path, data);
    }
    m_lines.clear();
    LeaveCriticalSection(&m_lock);
}

void CLogFile::NextBackupName()
{
    m_backupTitle = m_title + "." + std::to_string(m_backupIndex);
    m_nextBackupPath = m_drive + m_folder + m_backupTitle + m_extension;
    m_backupIndex = m_backupIndex % 9 + 1;
}

void CLogFile::PickBackupIndex()
{
    NextBackupName();
    FILETIME newest{};
    LastWriteTime(m_nextBackupPath, newest);
    for (int step = 0; step < 10; ++step) {
        NextBackupName();
        FILETIME written{};
        if (!LastWriteTime(m_nextBackupPath, written) || CompareFileTime(&written, &newest) <= 0)
            break;
        newest = written;
    }
}

void DebugTrace(const char* format, ...)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    constexpr std::size_t kPrefixLimit = 64;
    char text[kPrefixLimit + kFreeFormLimit];
    const int prefix = std::snprintf(text, kPrefixLimit, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", now.wYear, now.wMonth,
                                     now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + std::min<std::size_t>(static_cast<std::size_t>(prefix), kPrefixLimit - 1), kFreeFormLimit,
                   format, args);
    va_end(args);
    OutputDebugString(text);
}
