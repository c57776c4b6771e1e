/*
 * Forwards log lines to a rotating log in the station's log folder; WriteLine formats first and
 * then shares AddLine's path to Append.
 */
#include "framework/LogWriter.h"

#include "win/StationPaths.h"

void CLogWriter::Open(const std::string& fileName) { m_log.Open(win::StationLogFolder(), fileName); }

void CLogWriter::WriteLine(const std::string& label, const std::string& text, int level)
{
    AddLine(win::RotatingLog::FormatLine(label, text, level), level);
}

void CLogWriter::AddLine(const std::string& line, int level) { m_log.Append(line, level); }

void CLogWriter::Flush() { m_log.Flush(); }
