// The camera event sink on the simulated camera controller: frames to its owner on the thread
// that created the controller, the end of a stream to the live panel, nothing once it is gone.
#include "AcquisitionTestSupport.h"

#include "CameraEventSink.h"
#include "DeviceMessages.h"

#include "tevokcam/TevokCam.h"

using namespace acqtest;

namespace {

// Checks where CameraEventSink sends a controller's events, using a main-window owner and a live
// panel that record what reaches them. The fixture connects the first simulated device, and
// constructing a sink on it is enough to receive its frames, as the stream test shows;
// AdviseResult lets a test confirm that. Frames arrive as direct calls on the owner, while the end
// of a stream arrives as a window message, so it is seen only after pumping. Destroying a sink
// ends its deliveries.
class LivePanel : public ILiveFrameOwner {
public:
    void OnNewFrame(long frameNumber) override { frames.push_back(frameNumber); }
    // Hands out the inner recorder's window, so messages posted to the panel end up in that
    // recorder's list.
    HWND GetLiveWindow() const override { return window.GetOwnerWindow(); }
    RecordingOwner window;
    std::vector<long> frames;
};

class CameraEventSinkTest : public tevok::test::DeviceSimulationTest {
protected:
    void SetUp() override
    {
        // The simulation has to be in place before the device list is created.
        DeviceSimulationTest::SetUp();
        CComPtr<IC1Devices> devices;
        ASSERT_EQ(
            CoCreateInstance(CLSID_C1Devices, nullptr, CLSCTX_ALL, IID_IC1Devices, reinterpret_cast<void**>(&devices)),
            S_OK);
        ASSERT_EQ(devices->get_Item(0, &device), S_OK);
        ASSERT_EQ(device->Connect(), S_OK);
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, when no device may have been
        // obtained.
        if (device)
            device->Disconnect();
        device = nullptr;
        DeviceSimulationTest::TearDown();
    }

    RecordingOwner owner;
    CComPtr<IC1Device> device;
};

} // namespace

TEST_F(CameraEventSinkTest, FramesGoToTheOwnerAndNothingAfterTheSinkIsGone)
{
    LivePanel live;
    // Held by pointer so that each sink can be destroyed in the middle of the test.
    auto mainSink = std::make_unique<CameraEventSink>(device, &owner);
    auto liveSink = std::make_unique<CameraEventSink>(device, &live);
    ASSERT_EQ(mainSink->AdviseResult(), S_OK);
    ASSERT_EQ(liveSink->AdviseResult(), S_OK);

    ASSERT_EQ(device->_OnFireNewImage(7), S_OK);
    // Checked without pumping: a frame fired from this thread has reached both owners by the time
    // the call returns.
    EXPECT_EQ(owner.streamFrames, std::vector<long>{7});
    EXPECT_EQ(live.frames, std::vector<long>{7});

    // Only this sink's link ends. Frame 8 still reaches the panel, and firing 9 with both sinks
    // gone still succeeds.
    mainSink.reset();
    ASSERT_EQ(device->_OnFireNewImage(8), S_OK);
    EXPECT_EQ(owner.streamFrames, std::vector<long>{7});
    EXPECT_EQ(live.frames, (std::vector<long>{7, 8}));
    liveSink.reset();
    ASSERT_EQ(device->_OnFireNewImage(9), S_OK);
    EXPECT_EQ(live.frames, (std::vector<long>{7, 8}));
}

TEST_F(CameraEventSinkTest, TheEndOfAStreamIsPostedToTheLivePanelOnly)
{
    LivePanel live;
    CameraEventSink mainSink(device, &owner);
    CameraEventSink liveSink(device, &live);
    // Called directly with different codes, so the 4 found below can only have come from the live
    // sink.
    mainSink.OnStreamStop(3);
    liveSink.OnStreamStop(4);
    live.window.Pump();
    // The main owner is pumped as well; otherwise its empty list could just mean a message still
    // waiting in the queue.
    owner.Pump();
    const std::vector<ReceivedMessage> stopped = live.window.Received(WM_TEVOK_STREAM_STOPPED);
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].wParam, 0u);
    EXPECT_EQ(stopped[0].lParam, 4);
    EXPECT_TRUE(owner.messages.empty());
}

// The stream's frames are handed over on the controller's own thread, which here is the test's.
TEST_F(CameraEventSinkTest, AStreamsFramesArriveOnTheCreatingThreadWhileItPumps)
{
    CameraEventSink sink(device, &owner);
    ASSERT_EQ(device->Start(RenderBuffer), S_OK);
    // The frames need this thread's message loop, so a plain wait would see none. At least two are
    // asked for, since more may arrive in one round of pumping.
    EXPECT_TRUE(owner.PumpUntil([&] { return owner.streamFrames.size() >= 2; }));
    EXPECT_EQ(device->Stop(), S_OK);
    for (DWORD thread : owner.streamFrameThreads)
        EXPECT_EQ(thread, GetCurrentThreadId());
}
