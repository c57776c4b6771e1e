// The device message catalogue: texts for the device servers' internal error codes, kept in a
// small text file installed beside the program. A missing catalogue or entry is not an error.
#pragma once

#include "win/WinTypes.h"

#include <optional>
#include <string>

#if defined(PLATFORM_DEVMSG_BUILD)
#define DEVMSG_EXPORT __attribute__((visibility("default")))
#else
#define DEVMSG_EXPORT
#endif

namespace devmsg {

inline constexpr char kCatalogFileName[] = "ZelDeviceMsg.txt";

// The catalogue of this installation: the program folder and the file name, never a name looked
// up through a search path. Empty when the program folder is unknown.
DEVMSG_EXPORT std::string CatalogPath();

// The text for the low word of `code` from the installation's catalogue (read on every call).
DEVMSG_EXPORT std::optional<std::string> LookupMessage(DWORD code);
// The same from a given catalogue file.
DEVMSG_EXPORT std::optional<std::string> LookupMessageIn(const std::string& catalogPath, DWORD code);

} // namespace devmsg
