// The main window's 25 watchers: binding them to the two servers' parameter objects, letting go
// of them, and which cached field of the wrappers each watcher's change marks dirty.
#pragma once

#include "DeviceMessages.h"

#include "com/ComBase.h"

#include <array>
#include <atomic>
#include <cstdint>

class CameraControl;
class MicroscopeControl;
class ParameterWatchWnd;
struct IC1Camera;
struct IOrlan2s;

// The watchers by id: element id - 1.
using ParameterWatchers = std::array<ParameterWatchWnd*, kWatcherCount>;

// Gives every watcher the owner and its id, then binds the microscope's watchers and the camera's
// (either server may be missing; the other's are still bound). The detailed exposure time is
// watched only on the cooled camera models. The first failure ends the binding and is returned;
// what was bound stays bound.
HRESULT LinkParameterWatchers(const ParameterWatchers& watchers, HWND owner, IOrlan2s* microscope, IC1Camera* camera,
                              int cameraModel);
HRESULT LinkMicroscopeWatchers(const ParameterWatchers& watchers, IOrlan2s* microscope);
HRESULT LinkCameraWatchers(const ParameterWatchers& watchers, IC1Camera* camera, int cameraModel);
// Before the devices are released.
void DetachParameterWatchers(const ParameterWatchers& watchers);

// The dirty flag a change of watcher `id` sets; null for the trigger watchers (19, 20), whose
// changes the main window handles at once, and for ids outside 1..25.
std::atomic<std::int32_t>* DeviceDirtyFlag(int id, MicroscopeControl& microscope, CameraControl& camera);
