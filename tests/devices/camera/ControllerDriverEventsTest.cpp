// The driver's named events reach the server through the capture filter of the camera's device,
// not through names that any process could open.
#include "CameraTestSupport.h"

#include "CamServer.h"

using namespace camtest;

namespace {

// The capture filter of the first video-input device, as the device list binds it.
CComPtr<IBaseFilter> FirstCaptureFilter()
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

using ControllerDriverEvents = CameraServerTest;

TEST_F(ControllerDriverEvents, AreOpenedThroughTheCaptureFilterOnly)
{
    PlugCamera();
    CComPtr<IBaseFilter> filter = FirstCaptureFilter();
    ASSERT_TRUE(filter);
    LONG usb = -1;
    DWORD returned = 0;
    ASSERT_EQ(GetFilterProperty(filter, camxfer::PROPSETID_CAMERA_TRANSFER, camxfer::GET_DEVICE_NUMBER, &usb,
                                sizeof usb, &returned),
              S_OK);
    for (const char* name : {camxfer::kStopEvent, camxfer::kChangeEvent, camxfer::kLargeEvent, camxfer::kSmallEvent}) {
        SCOPED_TRACE(name);
        // The driver makes its events when the device starts; wait for them with a bound.
        HANDLE event = nullptr;
        EXPECT_TRUE(PumpUntil([&] { return (event = OpenDriverEvent(filter, name, usb)) != nullptr; }));
        if (event)
            CloseHandle(event);
        const std::string global = std::string("Global\\") + name + std::to_string(usb);
        HANDLE world = OpenEvent(SYNCHRONIZE, FALSE, global.c_str());
        EXPECT_EQ(world, nullptr) << "visible to every process";
        if (world)
            CloseHandle(world);
    }
    EXPECT_EQ(OpenDriverEvent(filter, camxfer::kStopEvent, usb + 1), nullptr) << "another device's number";
    EXPECT_EQ(OpenDriverEvent(nullptr, camxfer::kStopEvent, usb), nullptr);
}

} // namespace
