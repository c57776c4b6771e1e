// Where the station keeps what the main program and every device server share: the settings file
// (written by the main program, read by all) and the log folder. Only this file names them.
#pragma once

#include "win/WinTypes.h"

#include <string>

namespace win {

// A folder made of a known folder of the user and levels below it that belong to the station.
// The known folder is taken as the user set it up; the levels are the station's to check.
struct StationFolder {
    std::string base; // no trailing "/"
    std::string levels; // "A/B/C": no leading or trailing "/"

    // base + "/" + levels + "/"; empty when the known folder is not available.
    std::string Path() const;
};

// "<roaming application data>/Corvo/OlvanisQX/"
WINAPI_EXPORT StationFolder StationSettingsFolder();
// The settings file in that folder ("OlvanisQX.ini"); empty when the folder is not available.
WINAPI_EXPORT std::string StationSettingsFile();
// "<common documents>/Corvo/Shared/Data/", shared by the logs of every component.
WINAPI_EXPORT StationFolder StationLogFolder();

} // namespace win
