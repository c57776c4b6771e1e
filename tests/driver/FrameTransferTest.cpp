// Frames from the controller: the single-frame read, streaming into the ring and the pin's reads,
// the switch, frame-size notifications, watchdogs and unplugging.
#include "CameraDriverFixture.h"

#include "camera/FrameGenerator.h"

using namespace kscam;
using namespace kscam::test;

namespace {

// Runs the loaded driver against a simulated controller and follows frames from the frame pipe to
// the client, either through GET_FRAME_DATA or through reads queued on the pin. The usual course
// is to plug in, switch the output on, start a read and then stop or send an end marker. A frame
// budget of 0 holds frames back until a waiter is armed or a request is pending, which makes the
// outcome independent of thread timing. Timeout tests replace the platform clock with a manual one
// before starting the request under test.
std::string EventName(const char* prefix, ULONG number)
{
    return std::string("Global\\") + prefix + std::to_string(number);
}

} // namespace

TEST_F(CameraDriverTest, SingleFrameIsReadWholeAndThePipeStaysBusyUntilTheEndMarker)
{
    Camera& c = Plug();
    c.model->SetFrameBudget(0);
    ASSERT_EQ(Start(c), STATUS_SUCCESS);
    EXPECT_TRUE(c.model->OutputOn());
    ASSERT_EQ(c.model->Switches().back().data, camera::Bytes()); // the vendor request

    struct Case {
        ULONG buffer;
        NTSTATUS status;
        ULONG camStatus;
    };
    // A frame has 640 * 480 * 3 = 921600 bytes, so the first buffer holds it and the second is too
    // short.
    const Case cases[] = {
        {1000000, STATUS_SUCCESS, CAM_STATUS_OK},
        {900000, STATUS_UNSUCCESSFUL, CAM_STATUS_FRAME_EXCEEDS_BUFFER},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.buffer);
        c.model->SetFrameBudget(2); // the frame read, and one read on and discarded
        std::vector<BYTE> frame(k.buffer);
        ULONG returned = 0;
        EXPECT_EQ(Get(c, GET_FRAME_DATA, frame, &returned), k.status);
        // The detailed status must be read before the next GET_FRAME_DATA, since the refused read
        // below replaces it with CAM_STATUS_BUSY.
        EXPECT_EQ(Status(c, GET_FRAME_DATA), k.camStatus);
        if (k.status == STATUS_SUCCESS) {
            ASSERT_EQ(returned, 921600u);
            EXPECT_TRUE(camera::FrameGenerator::Verify(c.model->Frames(), frame.data(), returned));
        }
        // The pipe is read on until the controller's end marker.
        EXPECT_EQ(GetByte(c, GET_BULK_TRANS_STATUS), 1);
        // A second read while the first pipe read runs is refused at once.
        std::vector<BYTE> other(1000000);
        EXPECT_EQ(Get(c, GET_FRAME_DATA, other), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(Status(c, GET_FRAME_DATA), CAM_STATUS_BUSY);
        // The marker ends the pipe read, and waiting for idle lets the next case start its own
        // instead of being refused as busy.
        c.model->SendEndMarker(camera::kMarkerStopped);
        EXPECT_TRUE(WaitIdle(c));
    }
}

TEST_F(CameraDriverTest, SecondStartIsRefusedAndAFailedStartStillCountsAsOn)
{
    Camera& c = Plug();
    ASSERT_EQ(Start(c), STATUS_SUCCESS);
    const std::size_t switches = c.model->Switches().size();
    EXPECT_EQ(Start(c), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Status(c, SET_FRAME_TRANSFER_START), CAM_STATUS_ALREADY_ON);
    // An unchanged switch count shows that the driver refused the second start by itself, without
    // asking the controller.
    EXPECT_EQ(c.model->Switches().size(), switches);
    ASSERT_EQ(Stop(c), STATUS_SUCCESS);
    EXPECT_TRUE(WaitIdle(c));

    // A start that gets no answer fails after 20 s, yet the driver keeps the requested state.
    {
        auto clock = std::make_shared<win::ManualClock>();
        // The manual clock applies to this block only, so the later waits run on the normal clock
        // again.
        win::ScopedClock scoped(clock);
        c.model->SetSilent(true);
        NTSTATUS started = 0;
        RunAdvancing(*clock, 20000, [&] { started = Start(c); });
        EXPECT_EQ(started, STATUS_UNSUCCESSFUL);
    }
    EXPECT_EQ(Status(c, SET_FRAME_TRANSFER_START), CAM_STATUS_TRANSFER_FAILED);
    const auto entries = EntriesWithCode(MSG_PROPERTY_ERROR);
    ASSERT_FALSE(entries.empty());
    // The client sees just STATUS_UNSUCCESSFUL; the actual cause, the timeout, is in the dump of
    // the error log entry.
    EXPECT_EQ(DumpStatus(entries.back()), STATUS_TIMEOUT);
    // The controller answers again from here on, so the refusal that follows can come only from
    // the state the driver kept.
    c.model->SetSilent(false);
    EXPECT_EQ(Start(c), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Status(c, SET_FRAME_TRANSFER_START), CAM_STATUS_ALREADY_ON);
}

TEST_F(CameraDriverTest, SwitchPipeProductGetsTheClientsDataUnchanged)
{
    camera::CameraControllerModel::Options options;
    options.productId = camera::kSwitchPipeProductId;
    Camera& c = Plug(options);
    ASSERT_EQ(Start(c, "r_DU"), STATUS_SUCCESS);
    EXPECT_TRUE(c.model->OutputOn());
    EXPECT_EQ(c.model->Switches().back().data, camera::Bytes({'r', '_', 'D', 'U'}));
    EXPECT_EQ(Stop(c), STATUS_SUCCESS);
    EXPECT_FALSE(c.model->OutputOn());
    // Stop sends the ULONG 3, which arrives as four bytes, lowest first.
    EXPECT_EQ(c.model->Switches().back().data, camera::Bytes({3, 0, 0, 0}));
    EXPECT_TRUE(WaitIdle(c));
}

TEST_F(CameraDriverTest, StopReachesAWaitingClient)
{
    Camera& c = Plug();
    HANDLE stop = c.device->OpenEvent(EventName(kStopEventName, 0).c_str());
    ASSERT_NE(stop, nullptr);
    // The events are the device's own: a name of another device does not open.
    EXPECT_EQ(c.device->OpenEvent(EventName(kStopEventName, 1).c_str()), nullptr);
    ASSERT_EQ(Start(c), STATUS_SUCCESS);
    EventWaiter waiter(stop);
    // The waiter must be asleep before Stop is called, because a pulse sent earlier would release
    // nobody and be lost.
    waiter.Arm();
    // Switching off with no read running drains the pipe; the end marker raises STOP.
    ASSERT_EQ(Stop(c), STATUS_SUCCESS);
    EXPECT_TRUE(waiter.Signalled());
    EXPECT_TRUE(WaitIdle(c));
    CloseHandle(stop);
}

TEST_F(CameraDriverTest, ChangeMarkerReachesRegisteredHandles)
{
    Camera& c = Plug();
    HANDLE events[5];
    for (HANDLE& e : events)
        e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ULONGLONG handles[5];
    for (int i = 0; i < 5; ++i)
        handles[i] = reinterpret_cast<ULONGLONG>(events[i]);
    ASSERT_EQ(Set(c, SET_EVENT_HANDLES, handles, sizeof handles), STATUS_SUCCESS);
    // The handles are registered before the mode is switched, so the driver has events to signal
    // once it uses registered ones.
    const ULONG mode = kEventModeRegistered;
    ASSERT_EQ(Set(c, SET_EVENT_MODE, &mode, 4), STATUS_SUCCESS);

    c.model->SetFrameBudget(0);
    ASSERT_EQ(Start(c), STATUS_SUCCESS);
    std::vector<BYTE> frame(1000000);
    auto read = c.device->BeginGetProperty(PROPSETID_CAMERA_TRANSFER, GET_FRAME_DATA, frame.size());
    // Only when the read is pending at the frame endpoint does the marker meet this read and make
    // it fail.
    ASSERT_TRUE(c.port->WaitForPendingRequests(camera::kFrameEndpoint, 1, kWaitMs));
    // The slot order differs from the kind numbers that MakeEventName takes, where CHANGE is 0.
    EventWaiter change(events[1]); // CHANGE is the second slot
    change.Arm();
    c.model->SendEndMarker(camera::kMarkerChanged);
    EXPECT_TRUE(change.Signalled());
    ASSERT_TRUE(read->Wait(kWaitMs));
    EXPECT_EQ(read->Status(), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Status(c, GET_FRAME_DATA), CAM_STATUS_TRANSFER_FAILED);
    // The pipe is idle at once, with no WaitIdle, because the marker itself ended the read;
    // nothing is left to drain.
    EXPECT_EQ(GetByte(c, GET_BULK_TRANS_STATUS), 0);

    // A handle that is not an event fails the registration and leaves no slot filled.
    handles[3] = 0x7777;
    EXPECT_EQ(Set(c, SET_EVENT_HANDLES, handles, sizeof handles), STATUS_UNSUCCESSFUL);
    for (HANDLE e : events)
        CloseHandle(e);
}

TEST_F(CameraDriverTest, FramesStreamIntoQueuedReadsInOrder)
{
    Camera& c = Plug();
    auto pin = OpenPin(c);
    ASSERT_TRUE(pin);
    ASSERT_EQ(Start(c), STATUS_SUCCESS);
    ASSERT_EQ(pin->SetState(KSSTATE_ACQUIRE), STATUS_SUCCESS);
    ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    // All four reads are queued while the pin is paused, so they are waiting in a known order when
    // RUN starts the stream.
    std::vector<std::shared_ptr<kernel::KsRead>> reads;
    for (int i = 0; i < 4; ++i)
        reads.push_back(pin->QueueRead(921600));
    ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(reads[i]->Wait(kWaitMs));
        ASSERT_EQ(reads[i]->Status(), STATUS_SUCCESS);
        const std::vector<BYTE> data = reads[i]->Data();
        ASSERT_EQ(data.size(), 921600u);
        EXPECT_TRUE(camera::FrameGenerator::Verify(c.model->Frames(), data.data(), data.size()));
        const std::uint32_t sequence = camera::FrameGenerator::SequenceOf(data.data());
        EXPECT_GE(sequence, last); // without a master clock a frame may come twice
        last = sequence;
        // The picture number counts completed reads from 1, so it rises even when the same frame
        // is delivered twice.
        EXPECT_EQ(reads[i]->FrameInfo().PictureNumber, static_cast<LONGLONG>(i + 1));
    }
    // A read whose buffer cannot hold the frame is refused instead of overrun.
    auto small = pin->QueueRead(1000);
    ASSERT_TRUE(small->Wait(kWaitMs));
    EXPECT_NE(small->Status(), STATUS_SUCCESS);
    EXPECT_EQ(small->Header().DataUsed, 0u);

    ASSERT_EQ(pin->SetState(KSSTATE_STOP), STATUS_SUCCESS);
    ASSERT_EQ(Stop(c), STATUS_SUCCESS);
    EXPECT_TRUE(WaitIdle(c));
}

TEST_F(CameraDriverTest, WrongFrameSizesAreReportedOncePerRun)
{
    struct Case {
        std::int32_t delta;
        NTSTATUS code;
        const char* event;
    };
    // Measured against 921600 bytes, the frames have 921590, 925696 and 17698816 bytes.
    const Case cases[] = {
        {-10, MSG_FRAME_SIZE_SMALL, kSmallEventName},
        {4096, MSG_FRAME_SIZE_LARGE, kLargeEventName},
        {0x1000000, MSG_FRAME_SIZE_LARGE, kLargeEventName}, // more than a ring slot
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.delta);
        // The log is shared by all cases, so it is emptied to let the count of one entry below
        // hold for this case alone.
        kernel::ErrorLog::Clear();
        Camera& c = Plug();
        camera::FrameSettings frames = c.model->Frames();
        frames.sizeDelta = k.delta;
        c.model->SetFrameSettings(frames);
        c.model->SetFrameBudget(0);
        // Cameras of earlier cases stay plugged in, so the number is asked for rather than assumed
        // to be 0; it selects the event to open.
        const ULONG number = GetU32(c, GET_DEVICE_NUMBER);
        HANDLE event = c.device->OpenEvent(EventName(k.event, number).c_str());
        ASSERT_NE(event, nullptr);
        auto pin = OpenPin(c);
        ASSERT_TRUE(pin);
        ASSERT_EQ(Start(c), STATUS_SUCCESS);
        ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
        // The driver's own read must be pending before frames are released, and the waiter must be
        // armed before the first wrong one arrives.
        ASSERT_TRUE(c.port->WaitForPendingRequests(camera::kFrameEndpoint, 1, kWaitMs));
        EventWaiter waiter(event);
        waiter.Arm();
        c.model->SetFrameBudget(3);
        EXPECT_TRUE(waiter.Signalled());
        ASSERT_TRUE(kernel::ErrorLog::WaitForEntries(1, kWaitMs));
        // The other frames are wrong too but reported no more; the end marker ends the run.
        c.model->SendEndMarker(camera::kMarkerStopped);
        // Entries are counted only once the pipe is idle, so a second report for the later frames
        // would not be missed.
        EXPECT_TRUE(WaitIdle(c));
        const auto entries = EntriesWithCode(k.code);
        ASSERT_EQ(entries.size(), 1u);
        ASSERT_EQ(entries[0].dump.size(), 4u);
        ULONG dumped = 99;
        std::memcpy(&dumped, entries[0].dump.data(), 4);
        EXPECT_EQ(dumped, number);
        ASSERT_EQ(pin->SetState(KSSTATE_STOP), STATUS_SUCCESS);
        CloseHandle(event);
    }
}

TEST_F(CameraDriverTest, SilentControllerTripsTheFrameWatchdog)
{
    Camera& c = Plug();
    c.model->SetFrameBudget(0);
    ASSERT_EQ(Start(c), STATUS_SUCCESS);
    // The clock is replaced before the read starts, so that the driver computes the read's
    // deadline from it.
    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(clock);
    NTSTATUS read = 0;
    std::thread reader([&] {
        std::vector<BYTE> frame(1000000);
        read = Get(c, GET_FRAME_DATA, frame);
    });
    // This wait runs on real time, since the manual clock stands still and a wait based on it
    // would not expire.
    EXPECT_TRUE(WaitUntil([&] { return c.port->PendingRequests(camera::kFrameEndpoint) == 1; }));
    // The limit is 10 s: after 9999 ms the read still runs, and one more millisecond ends it.
    clock->Advance(9999);
    EXPECT_EQ(GetByte(c, GET_BULK_TRANS_STATUS), 1);
    clock->Advance(1);
    reader.join();
    EXPECT_EQ(read, STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Status(c, GET_FRAME_DATA), CAM_STATUS_TRANSFER_FAILED);
    EXPECT_EQ(GetByte(c, GET_BULK_TRANS_STATUS), 0);
    // The timeout must also abort the pipe, or the request would stay pending at the controller.
    const auto aborted = c.model->PipesAborted();
    EXPECT_NE(std::find(aborted.begin(), aborted.end(), camera::kFrameEndpoint), aborted.end());
}

TEST_F(CameraDriverTest, SilentSwitchPipeTripsTheSwitchWatchdog)
{
    camera::CameraControllerModel::Options options;
    options.productId = camera::kSwitchPipeProductId;
    Camera& c = Plug(options);
    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(clock);
    c.model->SetSilent(true);
    NTSTATUS started = 0;
    // One step already covers the 20 s limit; further steps follow if the driver sets its deadline
    // after the first.
    RunAdvancing(*clock, 20000, [&] { started = Start(c); });
    EXPECT_EQ(started, STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Status(c, SET_FRAME_TRANSFER_START), CAM_STATUS_TRANSFER_FAILED);
    const auto aborted = c.model->PipesAborted();
    EXPECT_NE(std::find(aborted.begin(), aborted.end(), camera::kSwitchEndpoint), aborted.end());
}

TEST_F(CameraDriverTest, StalledFramePipeIsRecovered)
{
    Camera& c = Plug();
    ASSERT_EQ(Start(c), STATUS_SUCCESS);
    c.model->StallEndpoint(camera::kFrameEndpoint);
    std::vector<BYTE> frame(1000000);
    EXPECT_EQ(Get(c, GET_FRAME_DATA, frame), STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(WaitIdle(c));
    // The client's read may fail before the recovery is done, so the port must be idle before the
    // cleared halts are looked at.
    ASSERT_TRUE(c.port->WaitIdle(kWaitMs));
    const auto halts = c.model->HaltsCleared();
    EXPECT_NE(std::find(halts.begin(), halts.end(), camera::kFrameEndpoint), halts.end());
    // The second read succeeds without another Start: clearing the halt is enough to get frames
    // again.
    ULONG returned = 0;
    EXPECT_EQ(Get(c, GET_FRAME_DATA, frame, &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, 921600u);
}

TEST_F(CameraDriverTest, UnpluggedControllerEndsTheStreamCleanly)
{
    Camera& c = Plug();
    auto pin = OpenPin(c);
    ASSERT_TRUE(pin);
    ASSERT_EQ(Start(c), STATUS_SUCCESS);
    ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    auto first = pin->QueueRead(921600);
    ASSERT_TRUE(first->Wait(kWaitMs));
    EXPECT_EQ(first->Status(), STATUS_SUCCESS);
    // This read races with the unplugging and may end with a frame or an error, so only its
    // completion is checked.
    auto pending = pin->QueueRead(921600);
    Unplug(c);
    // Whatever the read got before the controller went, it completes; nothing is left hanging.
    ASSERT_TRUE(pending->Wait(kWaitMs));
    EXPECT_FALSE(c.device->IsPresent());
    // Pin and device are closed after the removal, the pin first because it was opened on the
    // device.
    pin.reset();
    c.device.reset();
}

TEST_F(CameraDriverTest, MjpegFramesAreCheckedForTheirJpegShape)
{
    struct Case {
        camera::MjpegFault fault;
        bool delivered;
    };
    const Case cases[] = {
        {camera::MjpegFault::None, true},
        {camera::MjpegFault::NotJpeg, false},
        {camera::MjpegFault::OddSofOffset, false}, // a marker at an odd offset is not found
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.fault));
        kernel::ErrorLog::Clear();
        camera::CameraControllerModel::Options options;
        options.formats = {camera::kFormatMjpg, {{640, 480}}, {15}};
        options.frames.format = camera::FrameFormat::Mjpg;
        options.frames.mjpegFault = k.fault;
        Camera& c = Plug(options);
        c.model->SetFrameBudget(0);
        const ULONG number = GetU32(c, GET_DEVICE_NUMBER);
        HANDLE event = c.device->OpenEvent(EventName(kFormatErrorEventName, number).c_str());
        ASSERT_NE(event, nullptr);
        auto pin = OpenPin(c);
        ASSERT_TRUE(pin);
        ASSERT_EQ(Start(c), STATUS_SUCCESS);
        ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        auto read = pin->QueueRead(921600);
        ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
        ASSERT_TRUE(c.port->WaitForPendingRequests(camera::kFrameEndpoint, 1, kWaitMs));
        EventWaiter waiter(event);
        // A frame that is delivered raises no format error, so an armed waiter would hold up the
        // end of the case for the full kWaitMs when its destructor joins the thread.
        if (!k.delivered)
            waiter.Arm();
        c.model->SetFrameBudget(2);
        if (k.delivered) {
            ASSERT_TRUE(read->Wait(kWaitMs));
            EXPECT_EQ(read->Status(), STATUS_SUCCESS);
            // The size reported is that of the decoded picture, 640 * 480 * 3, as MjpegFrameSize
            // computes it.
            EXPECT_EQ(read->Header().DataUsed, 921600u);
        } else {
            EXPECT_TRUE(waiter.Signalled());
            ASSERT_TRUE(kernel::ErrorLog::WaitForEntries(1, kWaitMs));
        }
        c.model->SendEndMarker(camera::kMarkerStopped);
        EXPECT_TRUE(WaitIdle(c));
        const auto entries = EntriesWithCode(MSG_MJPEG_FORMAT_ERROR);
        // Both released frames carry the fault, yet one entry is expected: the error is reported
        // once in a run.
        EXPECT_EQ(entries.size(), k.delivered ? 0u : 1u);
        if (!entries.empty()) {
            EXPECT_EQ(entries[0].uniqueErrorValue, 2u);
            ASSERT_EQ(entries[0].dump.size(), 4u);
        }
        ASSERT_EQ(pin->SetState(KSSTATE_STOP), STATUS_SUCCESS);
        CloseHandle(event);
    }
}
