// The controller driver interface: enumeration by interface class, requests on device handles,
// the overlapped status read with its cancellation, unplugging, and private notifications.
#include "micusb/MicUsb.h"

#include "win/Sync.h"
#include "win/ThreadSafety.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <thread>

namespace {

// A controller that answers the device number and keeps status reads until told to complete one.
class FakeController final : public micusb::Device {
public:
    explicit FakeController(LONG number) : m_number(number) { }

    // Answers a single code, and needs room for a whole LONG. On refusal neither the output nor
    // the returned count is touched.
    DWORD Request(DWORD code, std::span<const BYTE>, std::span<BYTE> out, DWORD& returned) override
    {
        if (code != micusb::IOCTL_DEVICE_NUMBER || out.size() < sizeof m_number)
            return ERROR_INVALID_PARAMETER;
        std::memcpy(out.data(), &m_number, sizeof m_number);
        returned = sizeof m_number;
        return ERROR_SUCCESS;
    }
    // Queues the read without completing it, which is what leaves the caller's request pending.
    // The shared pointer keeps the read alive until CompleteOne or CancelStatusRead takes it out.
    void QueueStatusRead(std::shared_ptr<micusb::StatusRead> read) override
    {
        win::LockGuard lock(m_mutex);
        m_reads.push_back(std::move(read));
    }
    void CancelStatusRead(const micusb::StatusRead* read) override
    {
        win::LockGuard lock(m_mutex);
        // Matches by address. If CompleteOne has already taken the read, nothing matches and the
        // call has no effect, so a cancel may lose that race.
        std::erase_if(m_reads, [read](const auto& r) { return r.get() == read; });
    }
    // Finishes the oldest waiting read with a block full of the given byte. Returns false if none
    // is waiting, otherwise what Complete reports.
    bool CompleteOne(BYTE fill)
    {
        std::shared_ptr<micusb::StatusRead> read;
        {
            win::LockGuard lock(m_mutex);
            if (m_reads.empty())
                return false;
            // The read leaves the queue under the lock but is completed after the lock is
            // released, so Complete never runs with m_mutex held and a call back into this object
            // could not deadlock. The local pointer keeps the read alive meanwhile.
            read = m_reads.front();
            m_reads.pop_front();
        }
        BYTE block[micusb::kStatusBlockSize];
        std::memset(block, fill, sizeof block);
        return read->Complete(block);
    }
    std::size_t Waiting()
    {
        win::LockGuard lock(m_mutex);
        return m_reads.size();
    }

private:
    LONG m_number;
    win::Mutex m_mutex;
    std::deque<std::shared_ptr<micusb::StatusRead>> m_reads TEVOK_GUARDED_BY(m_mutex);
};

// Returns -2 on failure, a number no controller here is given. The error code stays in place for a
// caller that checks GetLastError next.
LONG ReadNumber(HANDLE h)
{
    LONG n = -2;
    DWORD returned = 0;
    if (!micusb::DeviceIoControl(h, micusb::IOCTL_DEVICE_NUMBER, nullptr, 0, &n, sizeof n, &returned, nullptr))
        return -2;
    return n;
}

// Keeps a fake controller plugged in for the lifetime of the object. The device member must stay
// declared before id, since members are initialised in that order and AttachDevice is given the
// finished pointer.
struct Attached {
    std::shared_ptr<FakeController> device;
    DWORD id;
    Attached(const char* cls, LONG number)
        : device(std::make_shared<FakeController>(number)), id(micusb::AttachDevice(cls, device))
    { }
    ~Attached() { micusb::DetachDevice(id); }
};

TEST(MicUsb, MembersOfAClassAreCountedAndOpenedInPlugOrder)
{
    Attached first(micusb::kControllerInterface, 7);
    // Plugged in between the two others to show that indexes count within a class: controller 8
    // arrives third but is index 1 of its own class.
    Attached other(micusb::kControllerInterfaceOld, 9);
    Attached second(micusb::kControllerInterface, 8);

    EXPECT_EQ(micusb::CountDeviceInterfaces(micusb::kControllerInterface), 2);
    EXPECT_EQ(micusb::CountDeviceInterfaces(micusb::kControllerInterfaceOld), 1);
    const struct {
        const char* cls;
        int index;
        LONG number;
    } cases[] = {{micusb::kControllerInterface, 0, 7},
                 {micusb::kControllerInterface, 1, 8},
                 {micusb::kControllerInterfaceOld, 0, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " #" + std::to_string(c.index));
        HANDLE h = micusb::OpenDeviceInterface(c.cls, c.index, false);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(ReadNumber(h), c.number);
        EXPECT_TRUE(micusb::CloseDevice(h));
        // The path found for an index must lead to the same controller as opening by index did.
        std::string path;
        ASSERT_TRUE(micusb::GetDeviceInterfacePath(c.cls, c.index, path));
        HANDLE byPath = micusb::OpenDevicePath(path, false);
        EXPECT_EQ(ReadNumber(byPath), c.number);
        micusb::CloseDevice(byPath);
    }
    std::string path;
    // Two members have indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(micusb::GetDeviceInterfacePath(micusb::kControllerInterface, 2, path));
    EXPECT_EQ(micusb::OpenDeviceInterface(micusb::kControllerInterface, 2, false), INVALID_HANDLE_VALUE);
}

TEST(MicUsb, UnpluggedControllerFailsItsOpenHandles)
{
    // Held by pointer so that reset() can unplug the controller in mid-test while the handle is
    // still open.
    auto attached = std::make_unique<Attached>(micusb::kControllerInterface, 3);
    HANDLE h = micusb::OpenDeviceInterface(micusb::kControllerInterface, 0, false);
    ASSERT_EQ(ReadNumber(h), 3);
    attached.reset();
    EXPECT_EQ(ReadNumber(h), -2);
    EXPECT_EQ(GetLastError(), micusb::ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(micusb::CountDeviceInterfaces(micusb::kControllerInterface), 0);
    // Unplugging does not close the handle. Its owner still has to, and that works once; the
    // second close is refused.
    EXPECT_TRUE(micusb::CloseDevice(h));
    EXPECT_FALSE(micusb::CloseDevice(h));
}

TEST(MicUsb, OverlappedStatusReadCompletesLaterAndCanBeCancelled)
{
    Attached a(micusb::kControllerInterface, 0);
    // The last argument opens the handle for overlapped requests, without which the read below
    // would be refused.
    HANDLE h = micusb::OpenDeviceInterface(micusb::kControllerInterface, 0, true);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Auto-reset and initially unsignalled, so the same event can serve the second read. The
    // event, ov and block must all outlive any read still pending on them.
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    micusb::OVERLAPPED ov{};
    ov.hEvent = event;
    BYTE block[micusb::kStatusBlockSize] = {};
    DWORD n = 0;

    EXPECT_FALSE(
        micusb::DeviceIoControl(h, micusb::IOCTL_STATUS_FROM_DEVICE, nullptr, 0, block, sizeof block, &n, &ov));
    EXPECT_EQ(GetLastError(), micusb::ERROR_IO_PENDING);
    // Without waiting, an unfinished read reports ERROR_IO_INCOMPLETE, distinct from the pending
    // code that started it.
    EXPECT_FALSE(micusb::GetOverlappedResult(h, &ov, &n, FALSE));
    EXPECT_EQ(GetLastError(), micusb::ERROR_IO_INCOMPLETE);
    // The read is already queued, so the thread is sure to find it. Whether it completes before or
    // after the wait below begins, the result must be the same.
    std::thread completer([&] { a.device->CompleteOne(0x5A); });
    EXPECT_TRUE(micusb::GetOverlappedResult(h, &ov, &n, TRUE));
    completer.join();
    EXPECT_EQ(n, micusb::kStatusBlockSize);
    // The block started as zeros, so 0x5A this far in can only have come from the completion.
    EXPECT_EQ(block[63], 0x5A);

    // A waiting reader is released by a cancel from another thread.
    EXPECT_FALSE(
        micusb::DeviceIoControl(h, micusb::IOCTL_STATUS_FROM_DEVICE, nullptr, 0, block, sizeof block, &n, &ov));
    std::thread canceller([&] { micusb::CancelIoEx(h, &ov); });
    EXPECT_FALSE(micusb::GetOverlappedResult(h, &ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), micusb::ERROR_OPERATION_ABORTED);
    // Joined before the queue is inspected, so that the cancel call has fully returned by then.
    canceller.join();
    // Cancelling must also remove the read from the controller; otherwise a later completion could
    // still reach a request its owner has given up.
    EXPECT_EQ(a.device->Waiting(), 0u);
    EXPECT_FALSE(a.device->CompleteOne(1));

    // An overlapped request on a handle opened for plain requests is refused.
    HANDLE plain = micusb::OpenDeviceInterface(micusb::kControllerInterface, 0, false);
    EXPECT_FALSE(
        micusb::DeviceIoControl(plain, micusb::IOCTL_STATUS_FROM_DEVICE, nullptr, 0, block, sizeof block, &n, &ov));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    micusb::CloseDevice(plain);
    micusb::CloseDevice(h);
    CloseHandle(event);
}

TEST(MicUsb, ClosingAHandleEndsItsPendingRead)
{
    Attached a(micusb::kControllerInterface, 0);
    HANDLE h = micusb::OpenDeviceInterface(micusb::kControllerInterface, 0, true);
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    micusb::OVERLAPPED ov{};
    ov.hEvent = event;
    BYTE block[micusb::kStatusBlockSize] = {};
    DWORD n = 0;
    micusb::DeviceIoControl(h, micusb::IOCTL_STATUS_FROM_DEVICE, nullptr, 0, block, sizeof block, &n, &ov);
    // The result is asked for after the close, through a handle that is no longer open. The wait
    // must end with an abort, not hang, because closing has finished the read.
    micusb::CloseDevice(h);
    EXPECT_FALSE(micusb::GetOverlappedResult(h, &ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), micusb::ERROR_OPERATION_ABORTED);
    CloseHandle(event);
}

TEST(MicUsb, NotificationsReachOnlyTheirOpenersAndHaveNoName)
{
    HANDLE status2 = micusb::OpenNotification(2, micusb::Notification::GetStatus);
    HANDLE connect2 = micusb::OpenNotification(2, micusb::Notification::Connected);
    HANDLE status3 = micusb::OpenNotification(3, micusb::Notification::GetStatus);
    // Negative numbers share one unnumbered notification: this is opened with -5 and is woken
    // further down by a signal for -1.
    HANDLE unnumbered = micusb::OpenNotification(-5, micusb::Notification::GetStatus);
    ASSERT_TRUE(status2 && connect2 && status3 && unnumbered);

    micusb::SignalNotification(2, micusb::Notification::GetStatus);
    EXPECT_EQ(WaitForSingleObject(status2, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(status2, 0), WAIT_TIMEOUT); // auto-reset
    // These two differ from the signalled one in a single respect each: same controller but
    // another kind, then same kind but another controller.
    EXPECT_EQ(WaitForSingleObject(connect2, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(status3, 0), WAIT_TIMEOUT);
    micusb::SignalNotification(-1, micusb::Notification::GetStatus);
    EXPECT_EQ(WaitForSingleObject(unnumbered, 0), WAIT_OBJECT_0);

    // No world-visible names another process (or module) could open and set.
    for (const char* name : {"Global\\TRELLIS_GET_STATUS2", "Global\\TRELLIS_CONNECTED2", "Global\\TRELLIS_GET_STATUS"})
        EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, name), nullptr) << name;

    for (HANDLE h : {status2, connect2, status3, unnumbered})
        EXPECT_TRUE(micusb::CloseNotification(h));
    // A notification that has been closed is no longer known, so closing it again fails.
    EXPECT_FALSE(micusb::CloseNotification(status2));
}

} // namespace
