/*
 * Builds a server's log from the station settings file and reads simulation values from the same
 * file.
 */
#include "framework/ServerModule.h"

#include "win/Files.h"
#include "win/Profile.h"
#include "win/StationPaths.h"

std::string ServerSettingsPath() { return win::StationSettingsFile(); }

int ReadSimulationValue(const char* key, int defaultValue)
{
    return static_cast<int>(GetPrivateProfileInt("SIMULATION", key, defaultValue, ServerSettingsPath().c_str()));
}

CServerModule::CServerModule(const ServerProfile& profile) : m_profile(profile)
{
    const std::string settings = ServerSettingsPath();
    m_log.SetNoRotation(GetPrivateProfileInt("SETTING", "LOG_NOT_DELETE", 0, settings.c_str()) != 0);
    m_log.Open(profile.logFileName);
    // The inner cast to INT keeps a negative entry negative where long is wider than 32 bits.
    m_log.SetLineLimit(
        static_cast<long>(static_cast<INT>(GetPrivateProfileInt("SETTING", "LOG_BULK_LINE", 50, settings.c_str()))));
}

CServerModule::~CServerModule() = default;
