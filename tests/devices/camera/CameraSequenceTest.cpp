// The main program's use of the camera, call for call: the camera object created by class id, its
// controller connected, 16-bit format and a size, a time-lapse still into the buffer and read,
// the saturation flag, exposure, gain and tone puts, time-lapse mode and a raw command, first on
// the simulated controller, then on a camera controller model through the driver.
#include "CameraSettingSupport.h"

using namespace camtest;

namespace {

// What the sequence needs to know of the camera it runs on.
struct SequenceCase {
    LONG size; // EnumSize the program sets
    LONG width;
    LONG height; // of the still read back
};

class MainProgramSequence : public CameraProtocolTest {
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
        CameraProtocolTest::TearDown();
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
        EXPECT_EQ(m_exposure->put__Gain(2), S_OK);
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

} // namespace
