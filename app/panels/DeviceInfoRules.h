// What the device information lists: the readings taken from the devices, and the rows they make in
// the order the dialog shows them. A reading that failed is absent and its row is left out, never
// filled with a made-up value.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

struct DeviceInfoReadings {
    bool microscopeConnected = false;
    bool ergoMounted = false;
    std::optional<std::string> mainVersion;
    std::optional<std::string> temperatureVersion;
    std::optional<std::string> fiberVersion;
    bool fourCompartmentChamber = false;
    bool chamberCoverOpen = false;
    bool filterCoverOpen = false;
    std::string errorText;
    bool cameraConnected = false;
    std::optional<std::string> controllerName;
    std::optional<std::string> cameraName;
    std::optional<std::string> cameraVersion;
};

// Device, group, item, value.
using DeviceInfoRow = std::array<std::string, 4>;
std::vector<DeviceInfoRow> BuildDeviceInfoRows(const DeviceInfoReadings& readings);

class MicroscopeControl;
class CameraControl;
// Reads what the list shows through the wrappers; either may be null (not connected).
DeviceInfoReadings ReadDeviceInfo(MicroscopeControl* microscope, CameraControl* camera);
