// The main program's use of the camera, call for call: the camera object created by class id, its
// controller connected, 16-bit format and a size, a time-lapse still into the buffer and read,
// the saturation flag, exposure, gain and tone puts, time-lapse mode and a raw command, first on
// the simulated controller, then on a camera controller model through the driver.
#include "CameraSettingSupport.h"

#include <algorithm>

using namespace camtest;

namespace {

// What the sequence needs to know of the camera it runs on.
struct SequenceCase {
    LONG size; // EnumSize the program sets
    LONG width;
    LONG height; // of the still read back
};

class MainProgramSequence : public CameraServerTest {
protected:
    void TearDown() override
    {
        m_stream.Release();
        m_exposure.Release();
        m_levels.Release();
        if (m_controller)
            m_controller->Disconnect();
        m_controller.Release();
        m_cameraObject.Release();
        CameraServerTest::TearDown();
    }

    void Create()
    {
        ASSERT_EQ(CoCreateInstance(CLSID_C1Camera, nullptr, CLSCTX_INPROC_SERVER, IID_IC1Camera,
                                   reinterpret_cast<void**>(&m_cameraObject)),
                  S_OK);
        CComPtr<IC1Devices> devices;
        ASSERT_EQ(m_cameraObject->get_Devices(&devices), S_OK);
        LONG count = 0;
        ASSERT_EQ(devices->get_Count(&count), S_OK);
        ASSERT_GE(count, 1);
        ASSERT_EQ(m_cameraObject->get_Device(&m_controller), S_OK);
        LONG available = 0;
        ASSERT_EQ(m_controller->get_IsAvailable(&available), S_OK);
        ASSERT_NE(available, 0);
        ASSERT_EQ(m_controller->Connect(), S_OK);
        ASSERT_EQ(m_cameraObject->get_Exposure(&m_exposure), S_OK);
        ASSERT_EQ(m_cameraObject->get_Levels(&m_levels), S_OK);
        ASSERT_EQ(m_cameraObject->get_ImageStream(&m_stream), S_OK);
    }

    void Run(const SequenceCase& c)
    {
        ASSERT_EQ(m_controller->EnabledPolling(0), S_OK);
        EXPECT_EQ(m_stream->put__Format(FormatY16), S_OK);
        EXPECT_EQ(m_stream->put__Resolution(c.size), S_OK);
        EXPECT_EQ(m_stream->put__TriggerMode(TriggerModeOff), S_OK);

        EXPECT_EQ(m_exposure->put__Mode(ExposureManual), S_OK);
        EXPECT_EQ(m_exposure->put__MeteringMode(MeteringModeAverage), S_OK);
        EXPECT_EQ(m_exposure->put__Time(26), S_OK);
        EXPECT_EQ(m_exposure->put__Gain(4), S_OK);
        EXPECT_EQ(m_exposure->put__DetailedGain(1.5), S_OK);
        EXPECT_EQ(m_exposure->put__IsSuspended(StatusFalse), S_OK);
        EXPECT_EQ(m_levels->put__Tone(8), S_OK);

        EXPECT_EQ(m_stream->TimelapseSnapshot(RenderBuffer), S_OK);
        LONG size = 0;
        BSTR data = nullptr;
        EXPECT_EQ(m_stream->ReadBuffer(&size, &data), S_OK);
        EXPECT_EQ(size, c.width * c.height * 2);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(static_cast<LONG>(SysStringByteLen(data)), size);
        SysFreeString(data);
        LONG saturated = -1;
        EXPECT_EQ(m_stream->get_IsSaturation(&saturated), S_OK);

        for (LONG on : {1, 0}) {
            SCOPED_TRACE(on);
            EXPECT_EQ(m_controller->SetTimelapseMode(on), S_OK);
        }
        BSTR command = com::AllocBstr(std::string_view("s_FAR R 560,344,160,272/1280,960"));
        EXPECT_EQ(m_cameraObject->SendData(command), S_OK);
        SysFreeString(command);
        LONG contrast = -1;
        EXPECT_EQ(m_stream->get_Contrast(&contrast), S_OK);
        ASSERT_EQ(m_controller->EnabledPolling(1), S_OK);
    }

    CComPtr<IC1Camera> m_cameraObject;
    CComPtr<IC1Device> m_controller;
    CComPtr<IExposure> m_exposure;
    CComPtr<ILevels> m_levels;
    CComPtr<IImageStream> m_stream;
};

TEST_F(MainProgramSequence, RunsOnTheSimulatedController)
{
    Create();
    // The simulated still is as high as three quarters of its width.
    Run({Size1280x1024, 1280, 960});
    EXPECT_EQ(m_exposure->OnePushAutoExposure(), S_OK);
    LONG index = -1;
    EXPECT_EQ(m_exposure->get__Time(&index), S_OK);
    EXPECT_EQ(index, 35);
}

// The camera model through the driver: a cooled head whose status follows the commands; it sends
// 16-bit pictures of 640 x 480, as the program sets them.
TEST_F(MainProgramSequence, RunsOnTheCameraModelThroughTheDriver)
{
    camera::CameraControllerModel::Options options;
    options.formats.flags = camera::kFormatY160;
    options.formats.sizes = {{640, 480}};
    options.frames.format = camera::FrameFormat::Y160;
    options.frames.width = 640;
    options.frames.height = 480;
    camera::CameraControllerModel& model = PlugCamera(options);
    model.SetStatusField(33, 21);
    Create();
    BSTR address = nullptr;
    ASSERT_EQ(m_controller->get_Address(&address), S_OK);
    EXPECT_NE(TakeText(address), "C2 DEMO");
    Run({Size640x480, 640, 480});

    EXPECT_EQ(model.StatusField(27), 6);
    EXPECT_EQ(model.StatusField(49), 640);
    EXPECT_EQ(model.StatusField(32), 26);
    EXPECT_EQ(model.StatusField(45), 150);
    const std::vector<std::string> sent = model.Protocol().Commands();
    for (const char* command : {"t_UOY16", "t_UH640X480", "s_CSPD 19", "s_CANG 4", "s_CAGS 150", "s_TONE R ",
                                "s_TLPSON", "s_FZON", "s_TLPSOFF", "s_FAR R 560,344,160,272/1280,960", "r_FCV2"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(std::find(sent.begin(), sent.end(), command), sent.end());
    }
    EXPECT_NE(ServerLogText().find("Send[t_UOY16]"), std::string::npos);
}

// The model's picture brightness follows exposure time and gain; one-push exposure brings it to
// the camera's target through the driver.
TEST_F(MainProgramSequence, OnePushExposureConvergesOnTheCameraModel)
{
    // The exposure waits (up to 1.5 s a round) cost nothing.
    auto clock = std::make_shared<win::ManualClock>();
    clock->SetAutoAdvanceOnSleep(true);
    win::ScopedClock scopedClock(clock);
    camera::CameraControllerModel& model = PlugCamera();
    constexpr int kTarget = 1000;
    model.SetStatusField(42, kTarget);
    // 400 at one second and gain 1.00, at most 4095.
    model.SetStatusHook([](camera::StatusFields& f) {
        const long long ms = camera::StatusBlockModel::TimeIndexMilliseconds(f.Get(32));
        f.Set(41, static_cast<int>(std::min<long long>(4095, ms * f.Get(45) * 4 / 1000)));
    });
    Create();
    ParameterEvents time(ParameterOf(m_exposure, "Time"));
    ASSERT_EQ(m_exposure->OnePushAutoExposure(), S_OK);
    const int brightness = model.StatusField(41);
    EXPECT_GE(brightness, kTarget * 95 / 100);
    EXPECT_LE(brightness, kTarget * 105 / 100);
    LONG status = -1;
    EXPECT_EQ(m_exposure->get__Status(&status), S_OK);
    EXPECT_EQ(status, ExposureStatusCorrect);
    EXPECT_EQ(time.values, 1);
}

} // namespace
