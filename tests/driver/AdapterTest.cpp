// Adapters, device numbers, the published pin and its states.
#include "CameraDriverFixture.h"

using namespace kscam;
using namespace kscam::test;

// Runs the camera driver against modelled controllers, from plugging one in to the data ranges,
// pin and power changes that follow. Plug yields a camera that pairs a published device, which the
// tests query as a client would, with the model behind it. Options given to Plug shape the
// descriptor or the product before the driver first sees it. A pin is opened from a format the
// device itself proposes, and its states, framing and reads are then checked.
TEST_F(CameraDriverTest, ControllersAreNumberedInOrderAndNumbersAreNotReused)
{
    Camera& a = Plug();
    Camera& b = Plug();
    Camera& c = Plug();
    EXPECT_EQ(GetU32(a, GET_DEVICE_NUMBER), 0u);
    EXPECT_EQ(GetU32(b, GET_DEVICE_NUMBER), 1u);
    EXPECT_EQ(GetU32(c, GET_DEVICE_NUMBER), 2u);

    // The test lets go of its own hold on the device before the unplug. The next camera gets 3,
    // not the freed 1, and the cameras still plugged in keep their numbers.
    b.device.reset();
    Unplug(b);
    Camera& d = Plug();
    EXPECT_EQ(GetU32(d, GET_DEVICE_NUMBER), 3u);
    EXPECT_EQ(GetU32(a, GET_DEVICE_NUMBER), 0u);
}

TEST_F(CameraDriverTest, DeviceIsPublishedAsVideoCapture)
{
    Camera& c = Plug();
    const kernel::PublishedDevice& info = c.device->Info();
    ASSERT_EQ(info.categories.size(), 2u);
    EXPECT_TRUE(info.categories[0] == KSCATEGORY_VIDEO);
    EXPECT_TRUE(info.categories[1] == KSCATEGORY_CAPTURE);
    ASSERT_EQ(c.device->PinCount(), 1u);
    EXPECT_EQ(c.device->PinDataFlow(0), KSPIN_DATAFLOW_OUT);
    EXPECT_TRUE(c.device->PinCategory(0) == PINNAME_VIDEO_CAPTURE);
}

TEST_F(CameraDriverTest, DescriptorBecomesThePinsDataRanges)
{
    camera::CameraControllerModel::Options options;
    // The ranges are the product of the three lists: two bits set in 0x21, two sizes and two rates
    // give 2 x 2 x 2 = 8. The last one, at index 7, is MJPG, whose samples vary in size.
    options.formats = {0x21, {{1280, 1024}, {640, 480}}, {15, 7}};
    Camera& c = Plug(options);
    const auto ranges = c.device->PinDataRanges(0);
    ASSERT_EQ(ranges.size(), 8u);
    const auto& last = *reinterpret_cast<const KS_DATARANGE_VIDEO*>(ranges[7].data());
    EXPECT_EQ(last.VideoInfoHeader.bmiHeader.biCompression, KsFourCC('M', 'J', 'P', 'G'));
    EXPECT_EQ(last.bFixedSizeSamples, FALSE);

    ULONG needed = 0, returned = 0;
    // A buffer of just one ULONG asks for the size instead of the format. 152 is the 64 bytes of
    // KSDATAFORMAT plus the 88 of the video info header.
    EXPECT_EQ(
        c.device->DataIntersection(0, reinterpret_cast<const KSDATARANGE*>(ranges[0].data()), &needed, 4, &returned),
        STATUS_SUCCESS);
    EXPECT_EQ(needed, 152u);
    // The device has the single pin 0, so pin 1 is refused.
    EXPECT_EQ(
        c.device->DataIntersection(1, reinterpret_cast<const KSDATARANGE*>(ranges[0].data()), &needed, 4, &returned),
        STATUS_NOT_IMPLEMENTED);
}

TEST_F(CameraDriverTest, UnreadableDescriptorGivesTheDefaultRange)
{
    camera::CameraControllerModel::Options options;
    // These values differ from the default range on purpose of the check: if the descriptor were
    // used after all, the width would be 320 and not 640.
    options.formats = {0x08, {{320, 240}}, {30}};
    options.answerFormatRequest = false;
    Camera& c = Plug(options);
    const auto ranges = c.device->PinDataRanges(0);
    ASSERT_EQ(ranges.size(), 1u);
    const auto& r = *reinterpret_cast<const KS_DATARANGE_VIDEO*>(ranges[0].data());
    EXPECT_TRUE(r.DataRange.SubFormat == KSDATAFORMAT_SUBTYPE_RGB24);
    EXPECT_EQ(r.VideoInfoHeader.bmiHeader.biWidth, 640);
    // Frame time is in units of 100 ns: 10,000,000 / 15 is 666666.67, cut to 666666, so the
    // default is 15 frames a second.
    EXPECT_EQ(r.VideoInfoHeader.AvgTimePerFrame, 666666);
}

TEST_F(CameraDriverTest, PinStatesAndTheirAnswers)
{
    Camera& c = Plug();
    auto pin = OpenPin(c);
    ASSERT_TRUE(pin);
    struct Step {
        KSSTATE state;
        NTSTATUS getStatus;
    };
    // PAUSE is entered once from below and once from RUN. Both times GetState answers with
    // STATUS_NO_DATA_DETECTED yet still fills in the state, so callers must not take that status
    // as a missing result.
    const Step steps[] = {
        {KSSTATE_ACQUIRE, STATUS_SUCCESS}, {KSSTATE_PAUSE, STATUS_NO_DATA_DETECTED},
        {KSSTATE_RUN, STATUS_SUCCESS},     {KSSTATE_PAUSE, STATUS_NO_DATA_DETECTED},
        {KSSTATE_STOP, STATUS_SUCCESS},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.state);
        EXPECT_EQ(pin->SetState(s.state), STATUS_SUCCESS);
        KSSTATE got = KSSTATE_STOP;
        EXPECT_EQ(pin->GetState(&got), s.getStatus);
        EXPECT_EQ(got, s.state);
    }
    // A read in STOP is cancelled at once.
    auto read = pin->QueueRead(921600);
    ASSERT_TRUE(read->Wait(kWaitMs));
    EXPECT_EQ(read->Status(), STATUS_CANCELLED);
}

TEST_F(CameraDriverTest, AllocatorFramingNeedsAnOpenFormat)
{
    Camera& c = Plug();
    auto pin = OpenPin(c);
    ASSERT_TRUE(pin);
    KSALLOCATOR_FRAMING framing{};
    ULONG returned = 0;
    ASSERT_EQ(pin->GetProperty(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_ALLOCATORFRAMING, &framing, sizeof framing,
                               &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(framing.OptionsFlags, 0x80000003u);
    EXPECT_EQ(framing.Frames, 3u);
    // 921600 is 640 x 480 x 3 bytes, one RGB24 frame. The device reports the same size through its
    // own property once the pin is open.
    EXPECT_EQ(framing.FrameSize, 921600u);
    EXPECT_EQ(GetU32(c, GET_FRAME_SIZE), 921600u);
}

TEST_F(CameraDriverTest, OpenFormatMustMatchARange)
{
    Camera& c = Plug();
    const auto ranges = c.device->PinDataRanges(0);
    std::vector<BYTE> format(sizeof(KS_DATAFORMAT_VIDEOINFOHEADER));
    ULONG returned = 0;
    // The device fills in a complete valid format, and the test then changes the image size alone.
    // The refusal, and the success after 921600 is put back, therefore both depend on that field.
    ASSERT_EQ(c.device->DataIntersection(0, reinterpret_cast<const KSDATARANGE*>(ranges[0].data()), format.data(),
                                         format.size(), &returned),
              STATUS_SUCCESS);
    auto* f = reinterpret_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(format.data());
    f->VideoInfoHeader.bmiHeader.biSizeImage = 0x2000000; // more than a ring slot holds
    NTSTATUS status = 0;
    EXPECT_FALSE(c.device->CreatePin(0, &f->DataFormat, format.size(), &status));
    EXPECT_EQ(status, STATUS_INVALID_PARAMETER);
    f->VideoInfoHeader.bmiHeader.biSizeImage = 921600;
    EXPECT_TRUE(c.device->CreatePin(0, &f->DataFormat, format.size(), &status));
}

TEST_F(CameraDriverTest, PowerUpRestoresFrameOutputThatWasOn)
{
    struct Case {
        USHORT product;
        std::vector<camera::Bytes> switchData; // after the client's start: off, then on again
    };
    const Case cases[] = {
        {camera::kProductId, {{}, {}}},
        {camera::kSwitchPipeProductId, {{3}, {'x', '_', 'V', 'W'}}},
    };
    // Each product gets its own camera, and the loop stops it and waits for it to be idle before
    // the next is plugged in.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.product);
        camera::CameraControllerModel::Options options;
        options.productId = k.product;
        Camera& c = Plug(options);
        c.model->SetFrameBudget(0);
        ASSERT_EQ(Start(c), STATUS_SUCCESS);
        ASSERT_EQ(m_host->SetDevicePower(c.link, PowerDeviceD3), STATUS_SUCCESS);
        ASSERT_EQ(m_host->SetDevicePower(c.link, PowerDeviceD0), STATUS_SUCCESS);
        const auto switches = c.model->Switches();
        // Start gives switch 0, the drop to D3 turns output off as switch 1, and the return to D0
        // turns it on again as switch 2. The client makes no call between the power changes, so
        // the driver has to remember that output was on.
        ASSERT_EQ(switches.size(), 3u);
        EXPECT_FALSE(switches[1].on);
        EXPECT_TRUE(switches[2].on);
        // The first product's switches carry no data. The other sends one byte for off and four
        // for on, so the restore must use the form that fits the product.
        EXPECT_EQ(switches[1].data, k.switchData[0]);
        EXPECT_EQ(switches[2].data, k.switchData[1]);
        EXPECT_TRUE(c.model->OutputOn());
        ASSERT_EQ(Stop(c), STATUS_SUCCESS);
        EXPECT_TRUE(WaitIdle(c));
    }
}
