// Connecting both wrappers: the walk from the last controller down binds the simulated entry 0 when
// nothing else answers, which counts as connected only with the simulation switch on.
#include "AcquisitionTestSupport.h"

#include "CameraControl.h"
#include "MicroscopeControl.h"

#include "tevokcam/TevokCam.h"

#include <functional>

using namespace acqtest;

namespace {

template <class Device> std::string AddressOf(Device* device)
{
    if (!device)
        return "<none>";
    CComBSTR address;
    device->get_Address(&address);
    return com::BstrToUtf8(address);
}

// The bound controller's address and whether it is entry 0 of the wrapper's list.
struct Bound {
    std::string address;
    std::string entry0;
};

class DeviceConnectTest : public tevok::test::DeviceSimulationTest {
protected:
    RecordingOwner owner;
};

} // namespace

TEST_F(DeviceConnectTest, TheSimulatedEntryCountsAsConnectedOnlyWithTheSimulationSwitch)
{
    struct Wrapper {
        const char* name;
        const char* line;
        std::function<HRESULT(int& connected, Bound& bound)> connect;
    };
    const Wrapper wrappers[] = {
        {"camera", "CameraControl,Camera is connected.",
         [&](int& connected, Bound& bound) {
             // The wrapper lives for this one call, so each run connects from the start. Results
             // are copied out as an int and strings because the wrapper and its device pointers
             // are gone on return.
             CameraControl cam(&owner);
             HRESULT hr = cam.Create();
             // Connect runs only after a successful Create, so the HRESULT returned is that of the
             // first step to fail.
             if (SUCCEEDED(hr))
                 hr = cam.Connect();
             connected = cam.m_bConnected;
             CComPtr<IC1Device> device;
             CComPtr<IC1Devices> devices;
             CComPtr<IC1Device> first;
             if (cam.m_pCamera && SUCCEEDED(cam.m_pCamera->get_Device(&device)) &&
                 SUCCEEDED(cam.m_pCamera->get_Devices(&devices)) && SUCCEEDED(devices->get_Item(0, &first))) {
                 // A template parameter of type Device* cannot be deduced from a CComPtr, hence
                 // the explicit operator->.
                 bound = {AddressOf(device.operator->()), AddressOf(first.operator->())};
             }
             return hr;
         }},
        {"microscope", "MicroscopeControl,Microscope is connected.",
         [&](int& connected, Bound& bound) {
             MicroscopeControl mic(&owner);
             HRESULT hr = mic.Create();
             if (SUCCEEDED(hr))
                 hr = mic.Connect();
             connected = mic.m_bConnected;
             CComPtr<IOrlan2sDevice> device;
             CComPtr<IOrlan2sDevices> devices;
             CComPtr<IOrlan2sDevice> first;
             if (mic.m_pMicroscope && SUCCEEDED(mic.m_pMicroscope->get_Device(&device)) &&
                 SUCCEEDED(mic.m_pMicroscope->get_Devices(&devices)) && SUCCEEDED(devices->get_Item(0, &first))) {
                 bound = {AddressOf(device.operator->()), AddressOf(first.operator->())};
             }
             return hr;
         }},
    };
    for (const Wrapper& wrapper : wrappers) {
        for (int simulation : {1, 0}) {
            SCOPED_TRACE(std::string(wrapper.name) + (simulation ? " with" : " without") + " TEST_SIMULATION");
            Simulate({.testSimulation = simulation});
            AppLogReader rowLog;
            // Neither expected value is -1, so a flag that was not copied out fails the
            // comparison.
            int connected = -1;
            Bound bound;
            // Connect succeeds in both runs: without the switch the refusal shows in m_bConnected
            // and in the missing log line, not in the HRESULT.
            EXPECT_EQ(wrapper.connect(connected, bound), S_OK);
            // If a device lookup fails, both strings stay empty and would compare equal below, so
            // this check has to come with it.
            EXPECT_FALSE(bound.address.empty());
            EXPECT_EQ(bound.address, bound.entry0);
            EXPECT_EQ(connected, simulation);
            EXPECT_EQ(LinesWith(rowLog.Since(), wrapper.line).size(), simulation ? 1u : 0u);
            // Binding the simulated entry leaves the switch as it was set, on or off.
            EXPECT_EQ(g_settings->TEST_SIMULATION, simulation);
        }
    }
}
