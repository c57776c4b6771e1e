// Shared by the wrapper tests: the application log's new lines, and the controller model plugged
// in behind the microscope driver so that the lines a call sends can be read.
#pragma once

#include "DeviceSimulationFixture.h"
#include "RecordingOwner.h"

#include "LogFile.h"
#include "PathUtil.h"
#include "TestSandbox.h"

#include "hardware/AccessoryCommands.h"
#include "hardware/MicroscopeModel.h"

#include <memory>
#include <string>
#include <vector>

namespace acqtest {

// The application log as start-up opens it; tests read what was written since they began.
class AppLogReader {
public:
    AppLogReader()
    {
        static const bool opened = [] {
            g_appLog.Open("TevokApp.txt");
            return true;
        }();
        (void)opened;
        m_start = Text().size();
    }
    std::string Since() const { return Text().substr(m_start); }

private:
    static std::string Text()
    {
        g_appLog.Flush();
        return tevok::test::ReadFileText(GetLogFolder() + "TevokApp.txt");
    }
    std::size_t m_start = 0;
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The whole log lines that hold `part`.
inline std::vector<std::string> LinesWith(const std::string& text, const std::string& part)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (Contains(line, part))
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The whole log lines written at `level` (the line's first field).
inline std::vector<std::string> LinesAtLevel(const std::string& text, int level)
{
    std::vector<std::string> lines;
    const std::string head = std::to_string(level) + ",";
    for (const std::string& line : LinesWith(text, ","))
        if (line.rfind(head, 0) == 0)
            lines.push_back(line);
    return lines;
}

// A controller model the wrapper binds to (the walk takes the last available entry first).
class PluggedModel {
public:
    PluggedModel()
    {
        hw::AddAccessoryCommands(*model);
        // The shutter mode and the internal shutter read back what was last written.
        for (const auto& [write, read] : {std::pair{"FM1", "FM2"}, std::pair{"FM3", "FM4"}}) {
            const std::string key = read;
            model->AddCommand(write, [key](hw::ControllerState& s, const hw::ControllerCommand& c) {
                s.values[key] = c.args;
                return hw::ControllerAnswer{};
            });
            model->AddCommand(read, [key](hw::ControllerState& s, const hw::ControllerCommand&) {
                const auto kept = s.values.find(key);
                return hw::ControllerAnswer::Data(kept == s.values.end() ? "0" : kept->second);
            });
        }
        model->Plug();
    }
    ~PluggedModel() { model->Unplug(); }
    // The set lines ("c...") received since the last call.
    std::vector<std::string> SetLines()
    {
        std::vector<std::string> lines;
        for (const std::string& line : model->ReceivedLines())
            if (!line.empty() && line[0] == 'c')
                lines.push_back(line);
        model->ClearReceived();
        return lines;
    }
    std::shared_ptr<hw::MicroscopeModel> model = std::make_shared<hw::MicroscopeModel>();
};

} // namespace acqtest
