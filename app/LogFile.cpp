/*
 * Formats text for the two global logs and for the debugger output. Write, WriteBanner and Printf
 * each build a piece of text and hand it to Append, which passes it to the rotating log inside the
 * object. DebugTrace uses none of that and goes straight to the debugger.
 */
#include "LogFile.h"

#include "PathUtil.h"
#include "Settings.h"

#include "win/Clock.h"
#include "win/Debug.h"
#include "win/StationPaths.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

CLogFile g_appLog;
CLogFile g_afLog;

namespace {

constexpr std::size_t kFreeFormLimit = 1024; // 1023 characters and the terminator

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // One extra character gives vsnprintf room for its terminator; the second resize removes
        // it again.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}

} // namespace

CLogFile::CLogFile() = default;

CLogFile::~CLogFile() = default;

void CLogFile::Open(const std::string& fileName)
{
    if (!win::RotatingLog::IsPlainFileName(fileName))
        return;
    // Settings are loaded before the logs open; the last flush at exit must not read them.
    m_log.SetRotation(!g_settings->LOG_NOT_DELETE);
    m_log.Open(win::StationLogFolder(), fileName);
}

void CLogFile::Write(const std::string& source, const std::string& message, int level)
{
    Append(win::RotatingLog::FormatLine(source, message, level), level);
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
    // The text goes on as formatted, cut to 1023 characters, with no time stamp, source or newline
    // added here.
    Append(text, 0);
}

void CLogFile::Append(const std::string& line, int level) { m_log.Append(line, level); }

void CLogFile::Flush() { m_log.Flush(); }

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
    // The message starts right behind the prefix, overwriting its terminator. The offset is held
    // to 63 at most, so 63 + 1024 bytes stay within the 1088 of the buffer.
    std::vsnprintf(text + std::min<std::size_t>(static_cast<std::size_t>(prefix), kPrefixLimit - 1), kFreeFormLimit,
                   format, args);
    va_end(args);
    OutputDebugString(text);
}
