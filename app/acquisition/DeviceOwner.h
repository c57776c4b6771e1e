// What the device wrappers need of the main window that holds them. The main window implements it;
// tests put a recording stand-in in its place.
#pragma once

#include "com/ComBase.h"

class CObCondition;

class IDeviceOwner {
public:
    virtual ~IDeviceOwner() = default;

    // The window that receives the wrappers' posted messages.
    virtual HWND GetOwnerWindow() const = 0;
    // m_nMode: 0 live, 1 new time-lapse setting, 2 in process, 3 acquired, 4 mark registration.
    virtual int GetMode() const = 0;
    // m_nWideFieldObjective (1..3).
    virtual int GetWideFieldObjective() const = 0;
    // The running document's observation preset (objective and channel 1..3, table 0 setting, 1 live).
    virtual const CObCondition& GetRunPreset(int objective, int channel, int table) const = 0;
    // EnumModel of the connected camera.
    virtual int GetCameraModel() const = 0;
    // The status window: a coded message with its number argument, and hiding it.
    virtual void ShowStatusMessage(int code, int value) = 0;
    virtual void HideStatusMessage() = 0;
    virtual void RememberObservation() = 0;
    virtual void RestoreObservation() = 0;
    // The contrast autofocus after a dish move; `disableErgo` switches the hand controller off
    // for its duration.
    virtual HRESULT DishAutoFocus(BOOL disableErgo) = 0;
    // A frame of the stream round came (the camera event sink with the main window as owner).
    virtual void OnStreamFrame(long frameNumber) = 0;
};
