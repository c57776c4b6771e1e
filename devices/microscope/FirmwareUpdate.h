// The controller firmware update behind the port's `UpdateFirmware`: a file of Motorola
// S-records, checked whole before the controller is switched into its firmware-write mode, then
// sent in batches of ten records per line.
#pragma once

#include <string>
#include <vector>

namespace tevokmic {

// The records of a firmware file in order, or the first fault with its line number (1-based) in
// `error`. Lines that are empty, shorter than 10 characters or not beginning with "S" are no
// records and are skipped.
struct FirmwareRecords {
    std::vector<std::string> records;
    std::string error;
    bool opened = false;
};
FirmwareRecords ReadFirmwareRecords(const std::string& fileName);

// How often a batch refused as busy is sent again, and the pause before each repeat.
inline constexpr int kFirmwareBusyRetries = 50;
inline constexpr unsigned kFirmwareBusyPauseMs = 100;

} // namespace tevokmic
