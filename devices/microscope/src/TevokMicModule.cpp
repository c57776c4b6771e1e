// The microscope server module: start-up with its log and settings, the object map and the
// helpers its classes share.
#include "MicServer.h"
#include "Orlan2sDevices.h"

#include "framework/DeviceError.h"
#include "framework/ServerModule.h"

#include <mutex>

namespace {

CServerModule g_module(kMicroscopeServerProfile);

std::mutex g_interfaceClassLock;
// Guarded by g_interfaceClassLock; holds the default until the port list picks a class at
// construction.
std::string g_interfaceClass = micusb::kControllerInterface;

} // namespace

win::Mutex SimulatedStandLock;
SimulatedStand SimulatedStandState;
std::atomic<bool> SimulationActive{false};
// Starts true so that the first block decoded yields every value; OnStatusBlockReady clears it as
// it takes it.
std::atomic<bool> FirstStatusPending{true};

CLogWriter& MicLog() { return g_module.Log(); }

// Adds this server's facility and profile, so its classes pass only the error, their message
// string and their own ids.
HRESULT MicReportError(HRESULT code, const std::string& text, std::string& message, REFCLSID clsid, REFIID iid)
{
    return ReportDeviceError(code, text, message, kMicroscopeServerProfile.facility, kMicroscopeServerProfile, clsid,
                             iid);
}

// A null BSTR stands for an empty string in COM, so it is converted rather than rejected.
std::string ToUtf8(BSTR text) { return text ? com::BstrToUtf8(text) : std::string(); }

HRESULT CopyToBstr(const std::string& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = com::AllocBstr(text);
    // A null result from the allocation is reported as out of memory; on success the caller owns
    // the string.
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Returns a copy made under the lock, so a later change of class cannot alter the text a caller is
// still using.
std::string CurrentInterfaceClass()
{
    std::lock_guard lock(g_interfaceClassLock);
    return g_interfaceClass;
}

void SetCurrentInterfaceClass(const char* interfaceClass)
{
    std::lock_guard lock(g_interfaceClassLock);
    g_interfaceClass = interfaceClass;
}

TYPELIB_ENTRY_AUTO(LIBID_TevokMicLib, "TevokMicLib", 1, 0)
OBJECT_ENTRY_AUTO(CLSID_Orlan2sDevices, COrlan2sDevices)
OBJECT_ENTRY_NON_CREATEABLE_EX_AUTO(CLSID_Orlan2sDevice, COrlan2sDevice)

TEVOK_COM_MODULE_EXPORTS()
