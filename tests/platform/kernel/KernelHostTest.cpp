// The kernel host with a small driver of the tests' own: loading and binding, numbering,
// publishing, the port's property checks, data intersection, the capture pin and its reads,
// notification events, power, unplugging and the host going away.
#include "KernelTestSupport.h"

#include "Core.h"
#include "kernel/Kernel.h"
#include "kernel/KernelHost.h"
#include "win/Clock.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <chrono>
#include <future>
#include <thread>

using kernel::KsDevice;
using kernel::KsPin;
using kernel::test::Eventually;
using kernel::test::TestModel;

// The set through which the tests reach the driver: id 1 returns the four-byte instance number, id
// 2 can only be set and pulses the notification event, and id 3 waits for data from the
// controller's endpoint 0x81.
TEVOK_DEFINE_GUID(KERNEL_TEST_PROPSET, 0x3E1C8D2A, 0x6F4B, 0x4C1D, 0x9A, 0x7E, 0x2B, 0x5D, 0x8F, 0x0C, 0x1A, 0x11);

namespace {

// The binding and the simulated controllers share this pair; a controller plugged with another
// product id is left unbound.
constexpr USHORT kVendor = 0x0A5C;
constexpr USHORT kProduct = 0x7322;

// What the test driver has recorded since it was loaded.
std::string DriverLog()
{
    // RTLD_NOLOAD yields a handle only if the module is already in the process, so asking for the
    // log cannot load the driver. A successful call still takes a reference, which dlclose gives
    // back.
    void* module = dlopen(KERNEL_TEST_DRIVER, RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return "(not loaded)";
    auto log = reinterpret_cast<std::size_t (*)(char*, std::size_t)>(dlsym(module, "KernelTestDriverLog"));
    // Zero-filled, so the result is an empty string if the module lacks the export.
    char text[4096] = {};
    if (log)
        log(text, sizeof(text));
    dlclose(module);
    return text;
}

// Calls a void function the test driver exports.
void CallDriver(const char* name)
{
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    void* module = dlopen(KERNEL_TEST_DRIVER, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr) << "(not loaded)";
    auto function = reinterpret_cast<void (*)()>(dlsym(module, name));
    ASSERT_NE(function, nullptr) << name;
    function();
    dlclose(module);
}

// Waits (bounded) until the driver's log holds `text`.
bool DriverLogged(const std::string& text, std::chrono::milliseconds limit)
{
    // The limit runs on the real steady clock, so it still expires while a test holds a manual
    // clock still. The log is read before the limit is checked, so even a zero limit gets one
    // look.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (DriverLog().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Gives each test a fresh bus and a host whose driver is loaded before any controller exists, so
// controllers reach the driver as arrivals. Tests plug one in, open it by position in the device
// list and create pins with the format the driver itself proposes.
class KernelHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host = std::make_unique<kernel::KernelHost>(m_bus);
        kernel::DriverBinding binding;
        binding.modulePath = KERNEL_TEST_DRIVER;
        binding.serviceName = "KernelTestDriver";
        binding.hardwareIds = {{kVendor, kProduct}};
        binding.properties = {{"FriendlyName", "Kernel test camera"}};
        ASSERT_EQ(m_host->LoadDriver(binding), STATUS_SUCCESS);
    }

    kernel::UsbPort& Plug(USHORT product = kProduct)
    {
        return m_bus.Attach(
            std::make_shared<TestModel>(kVendor, product, std::vector<TestModel::Endpoint>{{0x81, 64}}));
    }

    // The index is a position in the current list, not an instance number: after a replug,
    // position 2 can hold instance 3. Beyond the end the result is null.
    std::unique_ptr<KsDevice> Open(std::size_t index)
    {
        const auto devices = m_host->Devices();
        return index < devices.size() ? m_host->OpenDevice(devices[index].symbolicLink) : nullptr;
    }

    static ULONG Number(KsDevice& device)
    {
        // Starts at all ones, so a driver that wrote nothing could not pass for instance 0.
        ULONG number = ~0u, returned = 0;
        EXPECT_EQ(device.GetProperty(KERNEL_TEST_PROPSET, 1, &number, 4, &returned), STATUS_SUCCESS);
        return number;
    }

    // Asks the driver to turn its first data range into a complete format. A non-void helper
    // cannot use ASSERT, so at(0) throws if there is no range instead of reading past the end.
    static KS_DATAFORMAT_VIDEOINFOHEADER Format(KsDevice& device)
    {
        KS_DATAFORMAT_VIDEOINFOHEADER f{};
        const auto ranges = device.PinDataRanges(0);
        EXPECT_EQ(ranges.size(), 1u);
        ULONG returned = 0;
        EXPECT_EQ(device.DataIntersection(0, reinterpret_cast<const KSDATARANGE*>(ranges.at(0).data()), &f, sizeof(f),
                                          &returned),
                  STATUS_SUCCESS);
        return f;
    }

    std::unique_ptr<KsPin> CreatePin(KsDevice& device, NTSTATUS* status = nullptr)
    {
        KS_DATAFORMAT_VIDEOINFOHEADER f = Format(device);
        // The pointer is to the leading header, but the size covers the whole structure, including
        // the video part behind it.
        return device.CreatePin(0, &f.DataFormat, sizeof(f), status);
    }

    // Declared before the host, which is built on it, so that the host is destroyed first.
    kernel::UsbBus m_bus;
    std::unique_ptr<kernel::KernelHost> m_host;
};

TEST_F(KernelHostTest, ControllersAreBoundAndNumberedInOrderAndNumbersAreNotReused)
{
    kernel::UsbPort& first = Plug();
    Plug();
    Plug();
    Plug(0x1111); // not a controller the driver binds to
    auto devices = m_host->Devices();
    ASSERT_EQ(devices.size(), 3u);
    // Position and instance number agree here because nothing has been unplugged yet. Each device
    // is closed again at the end of its round, so no client is left holding instance 0 when it is
    // detached.
    for (ULONG i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(devices[i].instance, i);
        EXPECT_EQ(devices[i].properties.at("FriendlyName"), "Kernel test camera");
        EXPECT_EQ(devices[i].categories, (std::vector<GUID>{KSCATEGORY_VIDEO, KSCATEGORY_CAPTURE}));
        auto device = Open(i);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(Number(*device), i);
    }
    // The list goes from instances 0, 1, 2 to 1, 2 and then 1, 2, 3: the freed 0 is not handed out
    // again and the newcomer goes last.
    m_bus.Detach(first);
    kernel::UsbPort& again = Plug();
    devices = m_host->Devices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[2].instance, 3u);
    EXPECT_EQ(Number(*Open(2)), 3u) << "the replugged controller gets a new number";
    EXPECT_EQ(again.Configuration(), 1) << "the driver configured it";
    const std::string log = DriverLog();
    EXPECT_NE(log.find("init 0 usb ok;"), std::string::npos) << log;
    // With no client left, the removal notice is followed directly by the uninitialise.
    EXPECT_NE(log.find("surprise 0;uninit 0;"), std::string::npos) << log;
}

TEST_F(KernelHostTest, PropertyRequestsPassThePortsChecksBeforeTheDriverSeesThem)
{
    Plug();
    auto device = Open(0);
    ASSERT_NE(device, nullptr);
    const GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // One request and its expected outcome; set chooses between SetProperty and GetProperty.
    struct Case {
        const char* what;
        bool set;
        GUID propertySet;
        ULONG id;
        ULONG size;
        NTSTATUS status;
        ULONG returned;
    };
    // An empty query reports the 4 bytes needed along with an overflow status. An id that exists
    // only for the other direction is answered like an unknown one, and 3 bytes fall short of what
    // id 2 requires.
    const Case cases[] = {
        {"size query", false, KERNEL_TEST_PROPSET, 1, 0, STATUS_BUFFER_OVERFLOW, 4},
        {"get with room", false, KERNEL_TEST_PROPSET, 1, 4, STATUS_SUCCESS, 4},
        {"get of a set-only id", false, KERNEL_TEST_PROPSET, 2, 4, STATUS_NOT_FOUND, 0},
        {"set of a get-only id", true, KERNEL_TEST_PROPSET, 1, 4, STATUS_NOT_FOUND, 0},
        {"set shorter than the item's minimum", true, KERNEL_TEST_PROPSET, 2, 3, STATUS_BUFFER_TOO_SMALL, 0},
        {"id the set does not declare", false, KERNEL_TEST_PROPSET, 9, 4, STATUS_NOT_FOUND, 0},
        {"set the driver does not declare", false, other, 1, 4, STATUS_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 99 matches no expected count, so each case proves that the returned size is written, on
        // refusals too.
        ULONG data = 0, returned = 99;
        const NTSTATUS status = c.set
            ? device->SetProperty(c.propertySet, c.id, &data, c.size, &returned)
            : device->GetProperty(c.propertySet, c.id, c.size ? &data : nullptr, c.size, &returned);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(returned, c.returned);
    }
}

TEST_F(KernelHostTest, DriverReadsTheControllerUnderALimitOnTheInstalledClock)
{
    kernel::UsbPort& port = Plug();
    auto device = Open(0);
    ASSERT_NE(device, nullptr);
    const UCHAR reply[] = {'2', '0', '0', 0};
    // The reply is queued before the request is made, so the blocking read below finds its data.
    // Its four bytes include the terminating zero, hence a returned size of 4 for the text "200".
    port.PushIn(0x81, reply);
    UCHAR buffer[64] = {};
    ULONG returned = 0;
    ASSERT_EQ(device->GetProperty(KERNEL_TEST_PROPSET, 3, buffer, sizeof(buffer), &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer), "200");

    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scope(clock);
    // The earlier reply has been consumed, so this request finds nothing to read. It is begun
    // without waiting, because this thread still has to move the clock.
    auto silent = device->BeginGetProperty(KERNEL_TEST_PROPSET, 3, 64);
    // The clock may move only once the transfer is pending. Advanced earlier, the 1000 ms could
    // pass before the driver's limit began to count, and the request would not time out.
    ASSERT_TRUE(port.WaitForPendingRequests(0x81, 1, 5000));
    clock->Advance(1000);
    ASSERT_TRUE(silent->Wait(5000));
    EXPECT_EQ(silent->Status(), STATUS_TIMEOUT);
}

TEST_F(KernelHostTest, DataIntersectionFollowsTheSizeConventionAndKnowsOnlyItsPins)
{
    Plug();
    auto device = Open(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->PinCount(), 1u);
    EXPECT_EQ(device->PinCategory(0), PINNAME_VIDEO_CAPTURE);
    const auto ranges = device->PinDataRanges(0);
    ASSERT_EQ(ranges.size(), 1u);
    ASSERT_EQ(ranges[0].size(), sizeof(KS_DATARANGE_VIDEO));
    const auto* range = reinterpret_cast<const KSDATARANGE*>(ranges[0].data());
    ULONG needed = 0, returned = 0;
    // A buffer of exactly 4 bytes asks for the size: 64 for the data format plus 88 for the video
    // header makes 152. A buffer of 100 bytes is neither that query nor large enough, so it is
    // refused.
    EXPECT_EQ(device->DataIntersection(0, range, &needed, 4, &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(needed, 152u);
    KS_DATAFORMAT_VIDEOINFOHEADER f{};
    EXPECT_EQ(device->DataIntersection(0, range, &f, 100, &returned), STATUS_BUFFER_TOO_SMALL);
    // There is a single pin, number 0, so 1 is the first number out of range.
    EXPECT_EQ(device->DataIntersection(1, range, &f, sizeof(f), &returned), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(device->DataIntersection(0, range, &f, sizeof(f), &returned), STATUS_SUCCESS);
    EXPECT_EQ(f.VideoInfoHeader.bmiHeader.biWidth, 8);
}

TEST_F(KernelHostTest, PinDeliversReadsInOrderOnItsStreamTimerWithItsOwnClock)
{
    Plug();
    auto device = Open(0);
    ASSERT_NE(device, nullptr);
    auto clock = std::make_shared<win::ManualClock>();
    // Installed before the pin is created, so its timer and stream time follow the manual clock
    // and each Advance below gives an exact result.
    win::ScopedClock scope(clock);
    NTSTATUS status = 0;
    auto pin = CreatePin(*device, &status);
    ASSERT_NE(pin, nullptr) << std::hex << status;
    // The first pin is still open, so a second one is refused.
    EXPECT_EQ(CreatePin(*device, &status), nullptr) << "one instance";
    EXPECT_EQ(status, STATUS_INVALID_DEVICE_REQUEST);
    KSDATAFORMAT audio{};
    audio.FormatSize = sizeof(audio);
    // FormatSize claims one byte more than the size passed in.
    EXPECT_EQ(device->CreatePin(0, &audio, sizeof(audio) - 1, &status), nullptr);
    EXPECT_EQ(status, STATUS_INVALID_PARAMETER) << "a format longer than what was given never reaches the driver";

    ASSERT_EQ(pin->SetMasterClock(true), STATUS_SUCCESS);
    ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    KSSTATE state = KSSTATE_STOP;
    // For a paused capture pin this status comes with a valid state, so both are checked.
    EXPECT_EQ(pin->GetState(&state), STATUS_NO_DATA_DETECTED);
    EXPECT_EQ(state, KSSTATE_PAUSE);
    ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    std::vector<std::shared_ptr<kernel::KsRead>> reads;
    for (int i = 0; i < 3; ++i)
        reads.push_back(pin->QueueRead(48));
    // Queued behind the three reads and cancelled before the clock moves, so it takes none of
    // their frames. The second cancel returns false because the read has already ended.
    auto cancelled = pin->QueueRead(48);
    EXPECT_TRUE(pin->CancelRead(*cancelled));
    ASSERT_TRUE(cancelled->Wait(5000));
    EXPECT_EQ(cancelled->Status(), STATUS_CANCELLED);
    EXPECT_FALSE(pin->CancelRead(*cancelled));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Each 100 ms step should complete exactly one read. The flush after the wait matters
        // because the read completes before the timer is re-armed; an Advance in between could
        // miss the next tick.
        clock->Advance(100);
        ASSERT_TRUE(reads[i]->Wait(5000));
        KeFlushQueuedDpcs(); // the timer routine has re-armed itself
        EXPECT_EQ(reads[i]->Status(), STATUS_SUCCESS);
        EXPECT_EQ(reads[i]->Data(), std::vector<BYTE>(4, BYTE(i + 1)));
        EXPECT_EQ(reads[i]->FrameInfo().PictureNumber, i + 1);
        const KSSTREAM_HEADER h = reads[i]->Header();
        EXPECT_TRUE(h.OptionsFlags & KSSTREAM_HEADER_OPTIONSF_TIMEVALID);
        // 100 ms is 1,000,000 units of 100 ns, so the second read (i = 1) carries 2,000,000.
        EXPECT_EQ(h.PresentationTime.Time, (i + 1) * 100 * 10'000LL) << "stream time since RUN, 100 ns";
    }
    pin.reset();
    // The test never stops the pin itself: closing it takes the stream from RUN (3) to STOP (0)
    // before the driver sees the close.
    EXPECT_NE(DriverLog().find("state 3;state 0;close;"), std::string::npos) << DriverLog();
}

// A stream timer routine still running when the pin closes finishes before the driver sees the
// close, and none runs after it: the driver frees the stream's data in its close.
TEST_F(KernelHostTest, ClosingAPinWaitsForItsTimerRoutineInFlight)
{
    Plug();
    auto device = Open(0);
    ASSERT_NE(device, nullptr);
    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scope(clock);
    auto pin = CreatePin(*device);
    ASSERT_NE(pin, nullptr);
    ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    // The hold has to be in place before the clock moves, so that the routine started by the
    // Advance stays inside the driver.
    CallDriver("KernelTestDriverHoldTimer");
    clock->Advance(100);
    ASSERT_TRUE(DriverLogged("timer in;", std::chrono::seconds(5))) << DriverLog();
    // Closing blocks until the routine is done, so it runs on another thread while this one keeps
    // the means to release it.
    auto closing = std::async(std::launch::async, [&] { pin.reset(); });
    // Without the wait the close would be logged while the routine is held; give it the chance.
    const bool closedUnderRoutine = DriverLogged("close;", std::chrono::milliseconds(200));
    // The routine is released before get(), which would otherwise wait for ever, and before the
    // stored result is checked.
    CallDriver("KernelTestDriverReleaseTimer");
    closing.get();
    EXPECT_FALSE(closedUnderRoutine) << DriverLog();
    const std::string log = DriverLog();
    const auto out = log.find("timer out;");
    const auto close = log.find("close;");
    ASSERT_NE(out, std::string::npos) << log;
    ASSERT_NE(close, std::string::npos) << log;
    EXPECT_LT(out, close) << log;
    // Time enough for ten more 100 ms ticks. The search below starts at the logged close, so the
    // routine from before it is not counted.
    clock->Advance(1000);
    KeFlushQueuedDpcs();
    EXPECT_EQ(DriverLog().find("timer in;", close), std::string::npos) << "no routine after the close: " << DriverLog();
}

TEST_F(KernelHostTest, NotificationEventReachesOnlyClientsOfItsDevice)
{
    Plug();
    Plug();
    auto first = Open(0);
    auto second = Open(1);
    ASSERT_TRUE(first && second);
    HANDLE event = nullptr;
    // The driver's relay thread names the event after it starts.
    ASSERT_TRUE(Eventually([&] { return (event = first->OpenEvent("Global\\KERNEL_TEST_EVENT0")) != nullptr; }));
    // It is created signalled and cleared by the relay thread at once.
    ASSERT_TRUE(Eventually([&] { return WaitForSingleObject(event, 0) == WAIT_TIMEOUT; }));
    // The name is found only through its own device: neither the other device nor the process-wide
    // OpenEvent knows it.
    EXPECT_EQ(second->OpenEvent("Global\\KERNEL_TEST_EVENT0"), nullptr);
    EXPECT_EQ(OpenEvent(SYNCHRONIZE, FALSE, "Global\\KERNEL_TEST_EVENT0"), nullptr);
    auto waiter = std::async(std::launch::async, [&] { return WaitForSingleObject(event, 10'000); });
    // The pulse is brief, so the other thread must already be waiting when it comes; otherwise the
    // set and clear could both pass before the wait starts.
    ASSERT_TRUE(Eventually([&] { return win::detail::WaiterCount(event) == 1; }));
    const ULONG any = 1;
    ASSERT_EQ(first->SetProperty(KERNEL_TEST_PROPSET, 2, &any, 4, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(waiter.get(), WAIT_OBJECT_0);
    EXPECT_TRUE(Eventually([&] { return WaitForSingleObject(event, 0) == WAIT_TIMEOUT; }))
        << "a pulse: set, then clear";
    CloseHandle(event);
}

TEST_F(KernelHostTest, PowerChangesReachTheAdapter)
{
    Plug();
    const std::string link = m_host->Devices().at(0).symbolicLink;
    EXPECT_EQ(m_host->SetDevicePower(link, PowerDeviceD3), STATUS_SUCCESS);
    EXPECT_EQ(m_host->SetDevicePower(link, PowerDeviceD0), STATUS_SUCCESS);
    EXPECT_EQ(m_host->SetDevicePower("no such device", PowerDeviceD0), STATUS_OBJECT_NAME_NOT_FOUND);
    // The driver logs the numeric power states, in which D0 is 1 and D3 is 4. The two entries are
    // adjacent, so the unknown name left none between them.
    EXPECT_NE(DriverLog().find("power 4;power 1;"), std::string::npos) << DriverLog();
}

// After an unplug the pin and the device refuse new work; the adapter stays until the last
// client closes, then it is uninitialised.
TEST_F(KernelHostTest, UnpluggedDeviceRefusesWorkAndGoesWithItsLastClient)
{
    kernel::UsbPort& port = Plug();
    auto device = Open(0);
    ASSERT_NE(device, nullptr);
    auto pin = CreatePin(*device);
    ASSERT_NE(pin, nullptr);
    ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    auto read = pin->QueueRead(48);
    std::vector<std::pair<const char*, bool>> removedEvents;
    // Added after the plug, so the single event recorded is the removal, reported with arrived =
    // false.
    const int cookie = m_host->AddDeviceListener([&](const kernel::PublishedDevice& d, bool arrived) {
        removedEvents.push_back({d.serviceName.c_str(), arrived});
    });
    m_bus.Detach(port);
    m_host->RemoveDeviceListener(cookie);
    ASSERT_EQ(removedEvents.size(), 1u);
    EXPECT_FALSE(removedEvents[0].second);
    EXPECT_FALSE(device->IsPresent());
    EXPECT_TRUE(m_host->Devices().empty());

    struct Call {
        const char* what;
        std::function<NTSTATUS()> call;
    };
    ULONG data = 0;
    // A refused read still comes back as an object, and the refusal is found in its status; that
    // is why this case waits before reading it.
    const Call refused[] = {
        {"device property", [&] { return device->GetProperty(KERNEL_TEST_PROPSET, 1, &data, 4, nullptr); }},
        {"pin state", [&] { return pin->SetState(KSSTATE_PAUSE); }},
        {"pin read",
         [&] {
             auto r = pin->QueueRead(48);
             r->Wait(5000);
             return r->Status();
         }},
    };
    for (const Call& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), STATUS_DEVICE_REMOVED);
    }
    EXPECT_EQ(DriverLog().find("uninit"), std::string::npos) << "the adapter stays while clients hold it";
    // The read queued before the unplug is still pending at this point; closing the pin is what
    // ends it. The device is released after the pin, and only then does the uninitialise appear in
    // the log.
    pin.reset();
    ASSERT_TRUE(read->Wait(5000));
    EXPECT_EQ(read->Status(), STATUS_CANCELLED) << "the queued read ends with the pin";
    device.reset();
    EXPECT_NE(DriverLog().find("surprise 0;state 0;close;uninit 0;"), std::string::npos) << DriverLog();
}

TEST_F(KernelHostTest, HostGoingAwayUninitialisesItsDevicesAndLeavesClientsARefusal)
{
    Plug();
    auto device = Open(0);
    ASSERT_NE(device, nullptr);
    auto pin = CreatePin(*device);
    ASSERT_NE(pin, nullptr);
    // Unlike an unplug, this does not wait for clients to close: the pin is closed and the adapter
    // uninitialised while both client objects exist. They remain usable afterwards, but only to be
    // refused.
    m_host.reset();
    // The adapter's teardown waited for its relay thread (the log line is written after).
    EXPECT_NE(DriverLog().find("close;uninit 0;"), std::string::npos) << DriverLog();
    ULONG data = 0;
    EXPECT_EQ(device->GetProperty(KERNEL_TEST_PROPSET, 1, &data, 4, nullptr), STATUS_DEVICE_REMOVED);
    EXPECT_EQ(pin->SetState(KSSTATE_RUN), STATUS_DEVICE_REMOVED);
}

// The adapter is not uninitialised under a request the driver still works on.
TEST_F(KernelHostTest, TeardownWaitsForTheRequestsTheDriverHolds)
{
    kernel::UsbPort& port = Plug();
    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scope(clock);
    std::shared_ptr<kernel::KsRequest> silent;
    {
        // The device closes at the end of this block, so the pending request alone can hold up the
        // teardown.
        auto device = Open(0);
        ASSERT_NE(device, nullptr);
        silent = device->BeginGetProperty(KERNEL_TEST_PROPSET, 3, 64);
    }
    ASSERT_TRUE(port.WaitForPendingRequests(0x81, 1, 5000));
    // Destroying the host blocks until the request ends, so it runs on another thread while this
    // one moves the clock. The 50 ms of real time below shows that it is indeed waiting.
    auto teardown = std::async(std::launch::async, [&] { m_host.reset(); });
    EXPECT_EQ(teardown.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(DriverLog().find("uninit"), std::string::npos) << DriverLog();
    clock->Advance(1000); // the driver's limit on its transfer
    teardown.get();
    // The request object is shared with the test, so its status can still be read after the host
    // has gone.
    EXPECT_EQ(silent->Status(), STATUS_TIMEOUT);
    EXPECT_NE(DriverLog().find("uninit 0;"), std::string::npos) << DriverLog();
}

TEST(KernelHostLoad, ControllersPresentBeforeTheLoadAreBoundAndTheHostLeavesNoPoolBehind)
{
    const ULONG tags[] = {MakePoolTag('K', 'i', 't', ' '), MakePoolTag('T', 'd', 'r', 'v'),
                          MakePoolTag('U', 's', 'b', 'd')};
    std::vector<std::size_t> before;
    // Earlier tests in the process may have left blocks under these tags, so the counts are
    // compared with this snapshot instead of zero.
    for (ULONG tag : tags)
        before.push_back(kernel::PoolMonitor::OutstandingBlocks(tag));
    kernel::UsbBus bus;
    // Attached before the driver is loaded, the reverse of the fixture's order, so the load itself
    // has to find and bind it.
    bus.Attach(std::make_shared<TestModel>(kVendor, kProduct, std::vector<TestModel::Endpoint>{{0x81, 64}}));
    {
        // The inner block destroys the device and then the host before the pool is counted again,
        // while the bus stays alive.
        kernel::KernelHost host(bus);
        kernel::DriverBinding binding;
        binding.modulePath = KERNEL_TEST_DRIVER;
        binding.serviceName = "KernelTestDriver";
        binding.hardwareIds = {{kVendor, kProduct}};
        ASSERT_EQ(host.LoadDriver(binding), STATUS_SUCCESS);
        ASSERT_EQ(host.Devices().size(), 1u);
        auto device = host.OpenDevice(host.Devices()[0].symbolicLink);
        ASSERT_NE(device, nullptr);
        ULONG number = 0;
        EXPECT_EQ(device->GetProperty(KERNEL_TEST_PROPSET, 1, &number, 4, nullptr), STATUS_SUCCESS);
        EXPECT_EQ(number, 0u);
    }
    for (std::size_t i = 0; i < std::size(tags); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kernel::PoolMonitor::OutstandingBlocks(tags[i]), before[i]);
    }
}

TEST(KernelHostLoad, ModuleThatCannotBeLoadedIsReported)
{
    kernel::UsbBus bus;
    kernel::KernelHost host(bus);
    kernel::DriverBinding binding;
    binding.modulePath = "/nonexistent/KsNothing.so";
    binding.serviceName = "KsNothing";
    // The path leads to no file, so loading fails with a not-found status and the host is left
    // without devices.
    EXPECT_EQ(host.LoadDriver(binding), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_TRUE(host.Devices().empty());
}

} // namespace
