// The camera server module: start-up with its log and settings, the object map of the controller
// classes and the helpers the server's classes share.
#include "C1Devices.h"
#include "CamServer.h"

#include "framework/DeviceError.h"
#include "framework/ServerModule.h"

namespace {

CServerModule g_module(kCameraServerProfile);

} // namespace

SimulatedCamera SimulatedCameraState;
std::atomic<bool> CaptureSimulationActive{false};

CLogWriter& CamLog() { return g_module.Log(); }

HRESULT CamReportError(HRESULT code, const std::string& text, std::string& message, REFCLSID clsid, REFIID iid)
{
    return ReportDeviceError(code, text, message, kCameraServerProfile.facility, kCameraServerProfile, clsid, iid);
}

TYPELIB_ENTRY_AUTO(LIBID_TEVOKCAMLib, "TEVOKCAMLib", 1, 0)
OBJECT_ENTRY_NON_CREATEABLE_EX_AUTO(CLSID_C1Device, CC1Device)
OBJECT_ENTRY_AUTO(CLSID_C1Devices, CC1Devices)

TEVOK_COM_MODULE_EXPORTS()
