// The incubation temperature log: samples, the shared and the experiment's CSV files.
#include "TevokDlg.h"

#include "DeviceMessages.h"
#include "PathUtil.h"
#include "TemperatureLogDlg.h"
#include "TemperatureLogLines.h"

#include "win/AtomicFile.h"
#include "win/Clock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The whole file; false when it cannot be read.
bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return false;
    text = content.str();
    return true;
}

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReplaceFile(const std::string& path, const std::string& text)
{
    win::AtomicFile file;
    return file.Open(path) && file.Write(text) && file.Commit();
}

} // namespace

LRESULT TevokDlg::OnStartTemperatureLog(WPARAM, LPARAM)
{
    // Every complete read of the microscope may post this; logging starts at the first.
    if (m_bTemperatureLogStarted.exchange(1))
        return 0;
    const std::int64_t now = win::UnixTimeNow();
    m_docRun.timeLoggingStart = now;
    m_nextTemperatureSample = now + 60;
    SampleTemperatures();
    m_hTemperatureTimer = SetTimer(TIMER_TEMPERATURE_LOG, 1000, nullptr);
    return 0;
}

void TevokDlg::OnTemperatureLogTimer()
{
    if (win::UnixTimeNow() < m_nextTemperatureSample)
        return;
    // Advanced by exactly a minute, so that sample i stays i minutes after the logging start.
    m_nextTemperatureSample += 60;
    SampleTemperatures();
    if (m_pTemperatureLogDlg && m_pTemperatureLogDlg->GetSafeHwnd())
        m_pTemperatureLogDlg->UpdateScrollRange(0);
}

void TevokDlg::SampleTemperatures()
{
    const MicroscopeState& state = m_microscope.m_state;
    CTemperatureSample sample;
    sample.chamberA = state.chamberTemperatureA;
    sample.water = state.waterTemperature;
    sample.outside = state.outsideTemperature;
    sample.chamberB = state.chamberTemperatureB;
    sample.stable = state.temperatureStable != 0 ? 1 : 0;
    sample.timelapse = m_docRun.statusRunning != 0 ? 1 : 0;
    const int index = m_docRun.AppendTemperatureSample(sample);
    if (index % 60 == 0)
        AppendTemperatureLog(0);
}

void TevokDlg::AppendTemperatureLog(int target)
{
    if (!IsCameraConnected() || !IsMicroscopeConnected())
        return;
    // Taken before the document lock: no caller holds that lock here, as no file is written under it.
    win::LockGuard fileLock(m_temperatureFileMutex);
    int& lastWritten = target == 0 ? m_nTemperatureLogIndex : m_nTemperatureRunIndex;
    const std::string path = target == 0 ? GetCsvFilePath() : m_docRun.info.GetTemperatureLogPath(true);
    if (path.empty())
        return;

    // The lines are made under the document lock and written after it is released.
    std::vector<std::string> lines;
    {
        auto lists = m_docRun.Lists();
        const CTemperatureSampleArray& samples = lists->temperatureSamples;
        for (int i = lastWritten + 1; i < samples.GetSize(); ++i)
            lines.push_back(FormatTemperatureLine(m_docRun.timeLoggingStart + 60LL * i, samples[i]));
    }
    if (lines.empty())
        return;

    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // The index follows the lines that reached the file; the rest are written next time.
    for (const std::string& line : lines) {
        if (!WriteAll(fd, line))
            break;
        ++lastWritten;
    }
    ::close(fd);
}

void TevokDlg::RotateTemperatureLog()
{
    const std::string path = GetCsvFilePath();
    std::string text;
    if (!ReadText(path, text))
        return;
    const std::vector<std::string> lines = SplitTemperatureLogLines(text);
    const std::size_t expired = CountExpiredTemperatureLines(lines, win::UnixTimeNow() - kTemperatureLogKeepSeconds);
    if (expired == 0)
        return;
    std::string kept;
    for (std::size_t i = expired; i < lines.size(); ++i)
        kept += lines[i] + "\n";
    // The backup is complete before the log loses a line, and each file is replaced whole.
    if (!ReplaceFile(path + ".bak", text))
        return;
    ReplaceFile(path, kept);
}

void TevokDlg::LoadTemperatureLog()
{
    std::string text;
    const bool read = ReadText(m_docAcquired.info.GetTemperatureLogPath(true), text);
    const TemperatureLogContent content = read ? ParseTemperatureLog(text) : TemperatureLogContent();
    if (content.found)
        m_docAcquired.timeLoggingStart = content.loggingStart;
    auto lists = m_docAcquired.Lists();
    lists->temperatureSamples.RemoveAll();
    for (const CTemperatureSample& sample : content.samples)
        lists->temperatureSamples.Add(sample);
}
