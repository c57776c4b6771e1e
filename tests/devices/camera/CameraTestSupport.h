// The camera server loaded by class id in a test: the server and the media modules its graphs are
// made of registered into the test's registry, the settings it reads written, and, on demand, a
// camera controller model plugged onto the simulated USB bus with the camera driver loaded, so
// that the system device enumerator lists it as a video-input device. A sink records the events
// a controller fires and the threads they arrive on.
#pragma once

#include "CaptureTestSupport.h"
#include "tevokcam/TevokCam.h"

#include "ComRegistration.h"
#include "MessagePump.h"
#include "RecordingDispatch.h"
#include "TestSandbox.h"

#include "com/Com.h"
#include "win/Clock.h"
#include "win/Messages.h"
#include "win/Profile.h"
#include "win/StationPaths.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace camtest {

inline std::string TakeText(BSTR s)
{
    std::string t = s ? com::BstrToUtf8(s) : std::string();
    SysFreeString(s);
    return t;
}

using tevok::test::PumpUntil;

// The server's log as written so far.
inline std::string ServerLogText()
{
    return tevok::test::ReadFileText(win::StationLogFolder().Path() + "TevokCam.txt");
}

// Records every event of a controller's _IDeviceEvents with the thread it arrived on.
class DeviceEventSink final : public tevok::test::RecordingDispatch {
public:
    struct Event {
        DISPID id;
        std::string text; // OnStatusChanged
        LONG number = 0; // OnNewImage, OnStreamStop
        DWORD thread = 0;
    };

    DeviceEventSink()
    {
        AlsoAnswer(DIID__IDeviceEvents);
        for (DISPID id : {DISPID_TEVOKCAM_ONSTATUSCHANGED, DISPID_TEVOKCAM_ONNEWIMAGE, DISPID_TEVOKCAM_ONSTREAMSTOP})
            On(id, [this, id](const Call& call, VARIANT*, EXCEPINFO*) {
                Event event{id, std::string(), 0, GetCurrentThreadId()};
                if (!call.args.empty()) {
                    if (call.args[0].vt == VT_BSTR)
                        event.text = com::BstrToUtf8(call.args[0].bstrVal);
                    else if (call.args[0].vt == VT_I4)
                        event.number = call.args[0].lVal;
                }
                win::LockGuard lock(m_mutex);
                m_events.push_back(std::move(event));
                return S_OK;
            });
    }
    ~DeviceEventSink() override { Unadvise(); }

    HRESULT Advise(IUnknown* device)
    {
        CComPtr<IConnectionPointContainer> container;
        HRESULT hr = device->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        if (FAILED(hr))
            return hr;
        hr = container->FindConnectionPoint(DIID__IDeviceEvents, &m_point);
        if (FAILED(hr))
            return hr;
        return m_point->Advise(static_cast<IDispatch*>(this), &m_cookie);
    }
    void Unadvise()
    {
        if (m_point)
            m_point->Unadvise(m_cookie);
        m_point.Release();
    }
    std::vector<Event> Events() const
    {
        win::LockGuard lock(m_mutex);
        return m_events;
    }
    std::vector<Event> EventsOf(DISPID id) const
    {
        std::vector<Event> of;
        for (const Event& e : Events())
            if (e.id == id)
                of.push_back(e);
        return of;
    }
    std::size_t CountOf(DISPID id) const { return EventsOf(id).size(); }
    void Reset()
    {
        win::LockGuard lock(m_mutex);
        m_events.clear();
    }

private:
    mutable win::Mutex m_mutex;
    std::vector<Event> m_events TEVOK_GUARDED_BY(m_mutex);
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

inline void WriteSetting(const char* section, const char* key, const std::string& value)
{
    std::filesystem::create_directories(win::StationSettingsFolder().Path());
    WritePrivateProfileString(section, key, value.c_str(), win::StationSettingsFile().c_str());
}

// Camera controller models on one simulated USB bus with the camera driver bound by one kernel
// host, so that each gets a device number of its own; the system device enumerator lists them in
// the order they were plugged in.
class CameraBus {
public:
    CameraBus()
    {
        m_host = std::make_unique<kernel::KernelHost>(m_bus);
        kernel::DriverBinding binding;
        binding.modulePath = KSCAMUSB_MODULE;
        binding.serviceName = "KsCamUsb";
        binding.hardwareIds = {{camera::kVendorId, camera::kProductId}};
        binding.properties = {{"FriendlyName", "Corvo_USB-BOX_CAM"}, {"ProductID", "7322"}};
        EXPECT_EQ(m_host->LoadDriver(binding), STATUS_SUCCESS);
    }
    // The host goes while the cameras stay plugged in, as when the program ends.
    ~CameraBus() { m_host.reset(); }
    CameraBus(const CameraBus&) = delete;
    CameraBus& operator=(const CameraBus&) = delete;

    camera::CameraControllerModel& Attach(camera::CameraControllerModel::Options options)
    {
        auto model = std::make_shared<camera::CameraControllerModel>(std::move(options));
        m_bus.Attach(model);
        m_models.push_back(model);
        return *model;
    }
    // The first camera, or a later one.
    camera::CameraControllerModel& Model(std::size_t index = 0) { return *m_models.at(index); }
    kernel::KernelHost& Host() { return *m_host; }
    std::string Link() const
    {
        const auto devices = m_host->Devices();
        return devices.empty() ? std::string() : devices.front().symbolicLink;
    }

private:
    kernel::UsbBus m_bus;
    std::vector<std::shared_ptr<camera::CameraControllerModel>> m_models;
    std::unique_ptr<kernel::KernelHost> m_host;
};

// The capture filter of the first video-input device, as the device list binds it.
inline CComPtr<IBaseFilter> FirstCaptureFilter()
{
    CComPtr<ICreateDevEnum> enumerator;
    CComPtr<IEnumMoniker> monikers;
    CComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&enumerator))) ||
        enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK)
        return filter;
    CComPtr<IMoniker> moniker;
    if (monikers->Next(1, &moniker, nullptr) == S_OK)
        moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    return filter;
}

// The settings the server reads when its module is loaded: every log line written at once, the
// simulated head of the settings' default.
struct ServerSettings {
    ServerSettings()
    {
        WriteSetting("SETTING", "LOG_BULK_LINE", "1");
        WriteSetting("SIMULATION", "Model", "21");
    }
};

// The settings written, the server and the media modules registered, COM initialised on the test
// thread.
class CameraServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const auto* registration : {&m_server, &m_param, &m_grabber, &m_mono, &m_quarrow})
            ASSERT_EQ(registration->Result(), S_OK);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override
    {
        m_sink.Unadvise();
        m_device.Release();
        m_list.Release();
        // The controllers hold the capture filters of the cameras: they go first.
        m_camera.reset();
        CoFreeUnusedLibrariesEx(0, 0);
        CoUninitialize();
    }

    // A camera controller model on the simulated bus with the driver bound, listed after the
    // cameras plugged before it; plug it in before the device list is made (or refreshed) for the
    // list to find it.
    camera::CameraControllerModel& PlugCamera(camera::CameraControllerModel::Options options = {})
    {
        if (!m_camera)
            m_camera = std::make_unique<CameraBus>();
        return m_camera->Attach(std::move(options));
    }
    // The first camera plugged, or a later one.
    camera::CameraControllerModel& Model(std::size_t camera = 0) { return m_camera->Model(camera); }

    // Creates the device list and takes entry `index`, with the sink advised on it.
    void OpenList(LONG index = 0)
    {
        ASSERT_EQ(CoCreateInstance(CLSID_C1Devices, nullptr, CLSCTX_INPROC_SERVER, IID_IC1Devices,
                                   reinterpret_cast<void**>(&m_list)),
                  S_OK);
        ASSERT_EQ(m_list->get_Item(index, &m_device), S_OK);
        ASSERT_EQ(m_sink.Advise(m_device), S_OK);
    }
    LONG Count()
    {
        LONG count = -1;
        EXPECT_EQ(m_list->get_Count(&count), S_OK);
        return count;
    }

    HRESULT Get(const std::string& command, std::string& answer)
    {
        BSTR cmd = com::AllocBstr(command);
        BSTR value = com::AllocBstr(answer);
        const HRESULT hr = m_device->GetStringData(nullptr, cmd, &value);
        SysFreeString(cmd);
        answer = TakeText(value);
        return hr;
    }
    HRESULT Send(const std::string& command, const std::string& argument = std::string())
    {
        BSTR cmd = com::AllocBstr(command);
        BSTR arg = com::AllocBstr(argument);
        const HRESULT hr = m_device->SendStringData(nullptr, cmd, arg);
        SysFreeString(cmd);
        SysFreeString(arg);
        return hr;
    }
    std::string LastResponse()
    {
        BSTR text = nullptr;
        m_device->get_LastResponse(&text);
        return TakeText(text);
    }
    std::string Address()
    {
        BSTR text = nullptr;
        m_device->get_Address(&text);
        return TakeText(text);
    }

    ServerSettings m_settings; // before the module is loaded
    tevok::test::ScopedModuleRegistration m_server{TEVOKCAM_MODULE};
    tevok::test::ScopedModuleRegistration m_param{PARAM_MODULE};
    tevok::test::ScopedModuleRegistration m_grabber{TEVOK_GRABBER_MODULE};
    tevok::test::ScopedModuleRegistration m_mono{TEVOK_CVTEVOK8_MODULE};
    tevok::test::ScopedModuleRegistration m_quarrow{TEVOK_QUARROW_MODULE};
    std::unique_ptr<CameraBus> m_camera;
    CComPtr<IC1Devices> m_list;
    CComPtr<IC1Device> m_device;
    DeviceEventSink m_sink;
};

// Device waits (reply pauses, pending time-outs) cost nothing: a manual clock advanced by sleeps.
class CameraProtocolTest : public CameraServerTest {
protected:
    CameraProtocolTest() : m_clock(std::make_shared<win::ManualClock>())
    {
        m_clock->SetAutoAdvanceOnSleep(true);
        m_scopedClock.emplace(m_clock);
    }
    std::shared_ptr<win::ManualClock> m_clock;
    std::optional<win::ScopedClock> m_scopedClock;
};

} // namespace camtest
