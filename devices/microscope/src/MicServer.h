// What the classes of the microscope server share inside the module: its log, its error form,
// the process-wide simulated stand and the binding of the framework's templates.
#pragma once

#include "tevokmic/TevokMicPort.h"

#include "framework/LogWriter.h"
#include "framework/ServerProfile.h"

#include "win/ThreadSafety.h"

#include <atomic>
#include <string>

// The framework's templates instantiated for this server's interfaces.
struct MicBinding {
    using Device = ITevokDevice;
    using Link = _ITevokLink;
    static constexpr const IID* DeviceEvents = &DIID__ITevokDeviceEvents;
    static constexpr const ServerProfile* Profile = &kMicroscopeServerProfile;
};

// "TevokMic.txt", opened when the module is loaded.
CLogWriter& MicLog();

// The server's ReportError body: converts an internal code (0xE0000000 | low word) into the
// server's form with its text in `message` and raises the error information of the class.
HRESULT MicReportError(HRESULT code, const std::string& text, std::string& message, REFCLSID clsid, REFIID iid);
constexpr HRESULT MicError(long lowWord) { return static_cast<HRESULT>(0xE0000000u | (lowWord & 0xFFFF)); }

// The simulated stand: the record the accessories change while SimulationActive is set and the
// simulated port reads. The clients' threads and the port's status thread both change it: every
// read and write holds SimulatedStandLock, never across a call to the port or a client's sink.
struct SimulatedStand {
    int Nosepiece = 1; // objective position 1..3
    int ObservationMode = 1; // 1 Ph, 2 FL1, 3 FL2
    int LampOn = 1;
    int LampVoltage[3] = {255, 255, 255}; // by objective position
    int NdPosition[2][3] = {{6, 6, 6}, {6, 6, 6}}; // by mode 2/3 and objective position, as the user sees it
    LONG X = 3145;
    LONG Y = 3145;
    LONG Z = 0;
    int InternalShutterOpen = 0;
};
extern win::Mutex SimulatedStandLock;
extern SimulatedStand SimulatedStandState TEVOK_GUARDED_BY(SimulatedStandLock);

// One value of the simulated stand, read under its lock.
template <class T> T SimulatedStandValue(T SimulatedStand::*field)
{
    const win::LockGuard lock(SimulatedStandLock);
    return SimulatedStandState.*field;
}
// Sets one value of the simulated stand under its lock.
template <class T, class V> void SetSimulatedStandValue(T SimulatedStand::*field, V value)
{
    const win::LockGuard lock(SimulatedStandLock);
    SimulatedStandState.*field = static_cast<T>(value);
}
// Sets one value of the simulated stand under its lock; true when it was another value before.
template <class T, class V> bool ChangeSimulatedStandValue(T SimulatedStand::*field, V value)
{
    const win::LockGuard lock(SimulatedStandLock);
    if (SimulatedStandState.*field == value)
        return false;
    SimulatedStandState.*field = static_cast<T>(value);
    return true;
}
// Set while the last port opened is the simulated one.
extern std::atomic<bool> SimulationActive;

// Strings in and out of BSTRs.
std::string ToUtf8(BSTR text);
HRESULT CopyToBstr(const std::string& text, BSTR* out);

// The controller interface class the port list found controllers of (the first class unless only
// the second has any); every later enumeration and open uses it.
std::string CurrentInterfaceClass();
void SetCurrentInterfaceClass(const char* interfaceClass);

// Cleared after the first status block any port decoded; never set again.
extern std::atomic<bool> FirstStatusPending;
