/*
 * Names the folders and the settings file of the station. Each folder is a system folder as base
 * plus fixed levels, kept apart so that code creating them can treat the two differently.
 */
#include "win/StationPaths.h"

#include "win/Files.h"

namespace win {

namespace {

constexpr const char* kSettingsLevels = "Corvo/OlvanisQX";
constexpr const char* kSettingsFileName = "OlvanisQX.ini";
constexpr const char* kLogLevels = "Corvo/Shared/Data";

StationFolder Below(int csidl, const char* levels)
{
    char folder[MAX_PATH * 4] = {};
    // A failed lookup gives an empty base, which Path and StationSettingsFile pass on as an empty
    // string.
    if (SHGetFolderPath(nullptr, csidl, nullptr, 0, folder) < 0)
        return {};
    return StationFolder{folder, levels};
}

} // namespace

// The trailing slash lets callers append a file name directly.
std::string StationFolder::Path() const { return base.empty() ? std::string() : base + "/" + levels + "/"; }

StationFolder StationSettingsFolder() { return Below(CSIDL_APPDATA, kSettingsLevels); }

std::string StationSettingsFile()
{
    const std::string folder = StationSettingsFolder().Path();
    return folder.empty() ? std::string() : folder + kSettingsFileName;
}

StationFolder StationLogFolder() { return Below(CSIDL_COMMON_DOCUMENTS, kLogLevels); }

} // namespace win
