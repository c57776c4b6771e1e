// The driver's named events reach the server through the capture filter of the camera's device,
// not through names that any process could open.
#include "CameraTestSupport.h"

#include "CamServer.h"

using namespace camtest;

namespace {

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
