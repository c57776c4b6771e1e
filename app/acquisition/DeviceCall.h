// The client side of a device call: a failed call (its HRESULT and the error information the
// server left) becomes one log line naming the operation, and its HRESULT goes back to the caller.
// Every wrapper operation reports through here.
#pragma once

#include "com/ComBase.h"

#include <memory>

namespace acq {

// Logs `failureText` at level 2 with "hr=0x%08x" and drops the thread's error information;
// returns hr unchanged. S_OK and other success codes pass without a line.
HRESULT ReportDeviceFailure(const char* failureText, HRESULT hr);
// An information line (level 0) under `source`.
void ReportDeviceInfo(const char* source, const char* text);

// True on the toolkit's own thread (message boxes and the wait cursor are shown only there).
bool OnInterfaceThread();

// The application's wait cursor while a device write runs, shown only on the interface thread.
class DeviceWaitCursor {
public:
    DeviceWaitCursor();
    ~DeviceWaitCursor();
    DeviceWaitCursor(const DeviceWaitCursor&) = delete;
    DeviceWaitCursor& operator=(const DeviceWaitCursor&) = delete;

private:
    bool m_shown = false;
};

} // namespace acq

// Inside an operation's body: a failed call ends the body with its HRESULT.
#define DEVICE_CHECK(call)              \
    do {                                \
        const HRESULT hrCall_ = (call); \
        if (FAILED(hrCall_))            \
            return hrCall_;             \
    } while (0)
