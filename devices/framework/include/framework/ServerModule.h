// Start-up of a device server module: its log opened with the two log settings of the shared
// settings file, and the simulation settings the simulated devices read. The settings file is the
// main program's; the servers never write it.
#pragma once

#include "framework/FrameworkExport.h"
#include "framework/LogWriter.h"
#include "framework/ServerProfile.h"

#include <string>

// The station's settings file (win::StationSettingsFile).
FRAMEWORK_EXPORT std::string ServerSettingsPath();
// The integer of the key in section SIMULATION, or the default.
FRAMEWORK_EXPORT int ReadSimulationValue(const char* key, int defaultValue);

// One static instance per server module: constructed when the module is loaded (it reads
// LOG_NOT_DELETE and LOG_BULK_LINE of section SETTING and opens the server's log), flushed when
// it is unloaded.
class FRAMEWORK_EXPORT CServerModule {
public:
    explicit CServerModule(const ServerProfile& profile);
    ~CServerModule();
    CServerModule(const CServerModule&) = delete;
    CServerModule& operator=(const CServerModule&) = delete;

    const ServerProfile& Profile() const { return m_profile; }
    CLogWriter& Log() { return m_log; }

private:
    const ServerProfile& m_profile;
    CLogWriter m_log;
};
