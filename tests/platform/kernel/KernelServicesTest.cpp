// Kernel services of the host: timers and waits on the installed clock, event pulses, system
// threads, object references, named events and the error log.
#include "KernelInternal.h"
#include "KernelTestSupport.h"

#include "Core.h"
#include "kernel/KStreamKit.h"
#include "kernel/KernelHost.h"
#include "win/Clock.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using kernel::test::Eventually;
using kernel::test::Flag;

namespace {

// Kernel times count units of 100 ns, 10,000 to the millisecond. A negative value is relative to
// the moment of the call, so -200'000'000 means 20 seconds from now, and zero as a wait limit
// means a poll that does not block.
LARGE_INTEGER Relative100ns(LONGLONG v)
{
    LARGE_INTEGER t;
    t.QuadPart = v;
    return t;
}

// The timer and its DPC live inside the probe, and the DPC carries the probe's own address as
// context. A probe must therefore stay at its address and outlive any timer it has armed.
struct DpcProbe {
    KTIMER timer;
    KDPC dpc;
    Flag fired;
    // Static because a KDPC stores a plain function pointer; the context argument leads back to
    // the probe.
    static void Routine(PKDPC, PVOID context, PVOID, PVOID) { static_cast<DpcProbe*>(context)->fired.Raise(); }
    DpcProbe()
    {
        KeInitializeTimer(&timer);
        KeInitializeDpc(&dpc, &Routine, this);
    }
};

class KernelServices : public ::testing::Test {
protected:
    // Declared before m_scope, which is initialised from it and is destroyed first, so the fixture
    // still holds the clock while the scope ends.
    std::shared_ptr<win::ManualClock> m_clock = std::make_shared<win::ManualClock>();
    win::ScopedClock m_scope{m_clock};
};

TEST_F(KernelServices, TimerDpcRunsAtItsRelativeDueTimeOnTheInstalledClock)
{
    DpcProbe watchdog, earlier;
    // The 20-second due time of a switch watchdog, and a probe one millisecond before it.
    KeSetTimer(&watchdog.timer, Relative100ns(-200'000'000), &watchdog.dpc);
    // Due at 19,999 ms. Its firing proves that expired timers have been handled up to that point.
    KeSetTimer(&earlier.timer, Relative100ns(-199'990'000), &earlier.dpc);
    // Advance counts milliseconds. This reaches the due time of the earlier probe exactly and
    // leaves the watchdog one millisecond short.
    m_clock->Advance(19'999);
    ASSERT_TRUE(earlier.fired.WaitFor());
    // Returns after the queued DPCs have run, so a count of zero on the next line means the
    // watchdog was not queued, not that the test looked too soon.
    KeFlushQueuedDpcs();
    EXPECT_EQ(watchdog.fired.Count(), 0);
    EXPECT_TRUE(KeReadStateTimer(&earlier.timer));
    // 19,999 + 1 = 20,000 ms, the watchdog's exact due time.
    m_clock->Advance(1);
    EXPECT_TRUE(watchdog.fired.WaitFor());
}

TEST_F(KernelServices, CancelledTimerDoesNotRunAndReportsThatItWasArmed)
{
    DpcProbe watchdog, later;
    KeSetTimer(&watchdog.timer, Relative100ns(-100'000'000), &watchdog.dpc);
    // The first cancel finds the timer armed and returns TRUE; the second finds nothing to cancel.
    EXPECT_TRUE(KeCancelTimer(&watchdog.timer));
    EXPECT_FALSE(KeCancelTimer(&watchdog.timer));
    // Due at 10,001 ms, one millisecond after the cancelled timer would have run. Once this probe
    // fires, the clock has certainly passed the cancelled due time, and the zero count below means
    // something.
    KeSetTimer(&later.timer, Relative100ns(-100'010'000), &later.dpc);
    m_clock->Advance(10'001);
    ASSERT_TRUE(later.fired.WaitFor());
    EXPECT_EQ(watchdog.fired.Count(), 0);
}

TEST_F(KernelServices, WaitTimesOutOnTheInstalledClockAndReturnsTheIndexOfTheSignalledObject)
{
    KEVENT a, b;
    KeInitializeEvent(&a, NotificationEvent, FALSE);
    KeInitializeEvent(&b, SynchronizationEvent, FALSE);
    // The wait blocks until the clock moves, and this thread is the one that moves it, so the wait
    // needs a thread of its own.
    auto timedOut = std::async(std::launch::async, [&] {
        LARGE_INTEGER limit = Relative100ns(-50'000'000);
        return KeWaitForSingleObject(&a, Executive, KernelMode, FALSE, &limit);
    });
    // A relative limit counts from the start of the wait. If the clock moved before the waiter was
    // registered, that advance would not count towards the limit and get() below would block.
    ASSERT_TRUE(Eventually([&] { return kernel::detail::WaiterCount(&a) == 1; }));
    // 50,000,000 units of 100 ns are 5,000 ms, the whole limit.
    m_clock->Advance(5'000);
    EXPECT_EQ(timedOut.get(), STATUS_TIMEOUT);

    auto any = std::async(std::launch::async, [&] {
        // Event a is still clear, so b at index 1 is the one object that can end this wait, and
        // the expected status is STATUS_WAIT_0 + 1.
        PVOID objects[] = {&a, &b};
        return KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
    });
    ASSERT_TRUE(Eventually([&] { return kernel::detail::WaiterCount(&b) == 1; }));
    KeSetEvent(&b, 0, FALSE);
    EXPECT_EQ(any.get(), STATUS_WAIT_0 + 1);
    // Waiting on b has reset it. A notification event would still read as set here.
    EXPECT_EQ(KeReadStateEvent(&b), 0) << "a synchronization event is taken by the wait it satisfies";
}

TEST_F(KernelServices, SetThenClearReleasesExactlyTheThreadsWaitingAtThatMoment)
{
    KEVENT ev;
    KeInitializeEvent(&ev, NotificationEvent, FALSE);
    auto wait = [&] { return KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, nullptr); };
    auto first = std::async(std::launch::async, wait);
    auto second = std::async(std::launch::async, wait);
    // Both threads must be waiting before the pulse. One that arrived after KeClearEvent would
    // find the event clear and, having no limit, block for good.
    ASSERT_TRUE(Eventually([&] { return kernel::detail::WaiterCount(&ev) == 2; }));
    KeSetEvent(&ev, 0, FALSE);
    // Clearing directly after setting must not take the release back from the two waiters, even if
    // neither thread has run again yet.
    KeClearEvent(&ev);
    EXPECT_EQ(first.get(), STATUS_SUCCESS);
    EXPECT_EQ(second.get(), STATUS_SUCCESS);
    LARGE_INTEGER poll = Relative100ns(0);
    EXPECT_EQ(KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT)
        << "a later waiter is not released";
}

// Shared between a system thread, which runs Main, and the test. The thread fills in device and
// priority and then raises started; the test sets release to let it end.
struct ThreadProbe {
    Flag started;
    // Atomic because the thread polls it while the test writes it.
    std::atomic<bool> release{false};
    kernel::detail::DeviceContext* device = nullptr;
    KPRIORITY priority = 0;
    static void Main(PVOID context)
    {
        auto* self = static_cast<ThreadProbe*>(context);
        self->device = kernel::detail::CurrentDevice();
        KeSetPriorityThread(KeGetCurrentThread(), 16);
        self->priority = KeQueryPriorityThread(KeGetCurrentThread());
        // Raised after device and priority are stored. The mutex inside Flag makes both visible to
        // the test once WaitFor returns, so they need no locking of their own.
        self->started.Raise();
        // Nothing sets this event, so waiting on it with a limit is a one-second sleep on the
        // installed clock.
        KEVENT never;
        KeInitializeEvent(&never, NotificationEvent, FALSE);
        LARGE_INTEGER second = Relative100ns(-10'000'000);
        while (!self->release)
            KeWaitForSingleObject(&never, Executive, KernelMode, FALSE, &second);
        // Ends the thread at this point, which signals the thread object that Wait watches.
        PsTerminateSystemThread(STATUS_SUCCESS);
    }
};

TEST_F(KernelServices, SystemThreadRunsInItsCreatorsDeviceAndItsObjectIsSignalledAtTheEnd)
{
    m_clock->SetAutoAdvanceOnSleep(true);
    kernel::detail::DeviceContext device;
    ThreadProbe probe;
    KSystemThread thread;
    {
        // The device is current just for the call to Start. The probe reads its current device
        // from the new thread, so a match with &device shows that it was handed over from the
        // creator.
        kernel::detail::ScopedDevice scope(&device);
        ASSERT_EQ(thread.Start(&ThreadProbe::Main, &probe), STATUS_SUCCESS);
    }
    ASSERT_TRUE(probe.started.WaitFor());
    EXPECT_EQ(probe.device, &device);
    EXPECT_EQ(probe.priority, 16);
    LARGE_INTEGER poll = Relative100ns(0);
    // A zero limit polls: the thread is still looping, so its object is not yet signalled.
    EXPECT_EQ(thread.Wait(&poll), STATUS_TIMEOUT);
    probe.release = true;
    std::atomic<bool> ended{false};
    // An unlimited wait would block the thread that has to advance the clock, so it runs beside
    // it.
    auto waiter = std::async(std::launch::async, [&] {
        const NTSTATUS s = thread.Wait(nullptr);
        ended = true;
        return s;
    });
    // The thread looks at its flag once per second of the installed clock.
    ASSERT_TRUE(Eventually([&] {
        // A single advance could fall before the thread has begun its next one-second wait, so the
        // clock moves on with each poll until the waiter reports the end.
        m_clock->Advance(1'000);
        return ended.load();
    }));
    EXPECT_EQ(waiter.get(), STATUS_SUCCESS);
}

TEST(KernelObjects, ClientHandlesAreReferencedOnlyWhenTheyNameEvents)
{
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
    struct Case {
        const char* what;
        HANDLE handle;
        KPROCESSOR_MODE mode;
        NTSTATUS status;
    };
    // The first and last rows pass the same handle value: it names an event in user mode and is
    // invalid in kernel mode. A null handle counts as a type mismatch, while an unknown value
    // counts as invalid.
    const Case cases[] = {
        {"an event of the client", event, UserMode, STATUS_SUCCESS},
        {"a mutex of the client", mutex, UserMode, STATUS_OBJECT_TYPE_MISMATCH},
        {"no handle", nullptr, UserMode, STATUS_OBJECT_TYPE_MISMATCH},
        {"a value that is no handle", reinterpret_cast<HANDLE>(0x7777770), UserMode, STATUS_INVALID_HANDLE},
        {"a client handle taken as a kernel handle", event, KernelMode, STATUS_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as a non-null value, so the null check below proves that a failing call writes
        // null itself.
        PVOID object = reinterpret_cast<PVOID>(1);
        EXPECT_EQ(ObReferenceObjectByHandle(c.handle, SYNCHRONIZE, ExEventObjectType, c.mode, &object, nullptr),
                  c.status);
        // A reference is taken on success alone, so that is the one case with something to give
        // back.
        if (NT_SUCCESS(c.status))
            ObDereferenceObject(object);
        else
            EXPECT_EQ(object, nullptr);
    }
    CloseHandle(mutex);
    CloseHandle(event);
}

TEST(KernelObjects, ReferencedClientEventIsPulsedForItsWaitersAndOutlivesTheClientsHandle)
{
    HANDLE client = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    PVOID object = nullptr;
    ASSERT_EQ(ObReferenceObjectByHandle(client, SYNCHRONIZE, ExEventObjectType, UserMode, &object, nullptr),
              STATUS_SUCCESS);
    // The waiter gets its own handle to the same event, so the client's handle can be closed
    // before the pulse.
    HANDLE waiterHandle = nullptr;
    ASSERT_TRUE(
        DuplicateHandle(GetCurrentProcess(), client, GetCurrentProcess(), &waiterHandle, SYNCHRONIZE, FALSE, 0));
    CloseHandle(client);
    auto waiter = std::async(std::launch::async, [&] { return WaitForSingleObject(waiterHandle, 10'000); });
    // The pulse leaves no trace on the event, so the waiter must be counted before it comes.
    ASSERT_TRUE(Eventually([&] { return win::detail::WaiterCount(waiterHandle) == 1; }));
    auto* event = static_cast<PKEVENT>(object);
    KeSetEvent(event, 0, FALSE);
    KeClearEvent(event);
    EXPECT_EQ(waiter.get(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(waiterHandle, 0), WAIT_TIMEOUT) << "the pulse leaves the event clear";
    ObDereferenceObject(object);
    CloseHandle(waiterHandle);
}

TEST(KernelObjects, NamedEventReachesOnlyClientsOfTheDeviceThatMadeIt)
{
    kernel::detail::DeviceContext owner, other;
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\BaseNamedObjects\\KERNEL_TEST_STOP_EVENT0");
    HANDLE kernelHandle = nullptr;
    PKEVENT event = nullptr;
    {
        // The name is registered for the device that is current during the call, here owner.
        kernel::detail::ScopedDevice scope(&owner);
        event = IoCreateNotificationEvent(&name, &kernelHandle);
    }
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(OpenEvent(SYNCHRONIZE, FALSE, "Global\\KERNEL_TEST_STOP_EVENT0"), nullptr) << "not a world-visible name";
    EXPECT_EQ(kernel::detail::OpenDeviceEvent("Global\\KERNEL_TEST_STOP_EVENT0", &other), nullptr);
    {
        kernel::detail::ScopedDevice scope(&other);
        HANDLE h = nullptr;
        EXPECT_EQ(IoCreateNotificationEvent(&name, &h), nullptr) << "another device cannot take the name over";
    }
    // The three spellings lead to the same event when asked for on behalf of the owner.
    for (const char* form : {"Global\\KERNEL_TEST_STOP_EVENT0", "\\BaseNamedObjects\\KERNEL_TEST_STOP_EVENT0",
                             "KERNEL_TEST_STOP_EVENT0"}) {
        SCOPED_TRACE(form);
        HANDLE h = kernel::detail::OpenDeviceEvent(form, &owner);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "created signalled";
        CloseHandle(h);
    }
    // Clearing through the kernel pointer shows up in a client handle opened afterwards, so both
    // refer to one object.
    KeClearEvent(event);
    HANDLE h = kernel::detail::OpenDeviceEvent("Global\\KERNEL_TEST_STOP_EVENT0", &owner);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    CloseHandle(h);
    // The client handles are closed by now, which makes this the last one and lets the name go.
    EXPECT_EQ(ZwClose(kernelHandle), STATUS_SUCCESS);
    EXPECT_EQ(kernel::detail::OpenDeviceEvent("KERNEL_TEST_STOP_EVENT0", &owner), nullptr)
        << "the name goes with its last handle";
}

TEST(KernelErrorLog, EntriesKeepTheirCodesAndDumpAndOversizedOnesAreNotMade)
{
    // The log is shared by the whole process; without this, entries from other tests would upset
    // the count of two below.
    kernel::ErrorLog::Clear();
    const ULONG deviceNumber = 7;
    EXPECT_TRUE(KErrorLogEntry::Write(nullptr, NTSTATUS(0x80070003), 3, STATUS_UNSUCCESSFUL, &deviceNumber, 4));
    EXPECT_FALSE(KErrorLogEntry::Write(nullptr, NTSTATUS(0xC0070001), 1, STATUS_UNSUCCESSFUL, nullptr, 201))
        << "40 + 201 bytes pass the 240-byte limit";
    EXPECT_EQ(IoAllocateErrorLogEntry(nullptr, 241), nullptr);
    // A dump size that claims more than the entry holds is cut to the entry.
    auto* packet = static_cast<PIO_ERROR_LOG_PACKET>(IoAllocateErrorLogEntry(nullptr, 48));
    ASSERT_NE(packet, nullptr);
    packet->ErrorCode = NTSTATUS(0x80070002);
    packet->DumpDataSize = 200;
    // Writing hands the packet over to the log, so the test does not free it.
    IoWriteErrorLogEntry(packet);

    const auto entries = kernel::ErrorLog::Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(ULONG(entries[0].errorCode), 0x80070003u);
    EXPECT_EQ(entries[0].uniqueErrorValue, 3u);
    EXPECT_EQ(ULONG(entries[0].finalStatus), 0xC0000001u);
    // The strings follow the dump: 40 header bytes + 4 dump bytes = 44.
    EXPECT_EQ(entries[0].stringOffset, 44);
    EXPECT_EQ(entries[0].dump, (std::vector<BYTE>{7, 0, 0, 0}));
    EXPECT_EQ(entries[1].dump.size(), 8u);
}

TEST(KernelPool, AllocationsAreCountedByTagAndTheFailureFilterRefusesThem)
{
    const ULONG tag = MakePoolTag('T', 'e', 's', 't');
    PVOID a = ExAllocatePoolWithTag(NonPagedPool, 100, tag);
    PVOID b = ExAllocatePoolWithTag(NonPagedPool, 28, tag);
    EXPECT_EQ(kernel::PoolMonitor::OutstandingBytes(tag), 128u);
    EXPECT_EQ(kernel::PoolMonitor::OutstandingBlocks(tag), 2u);
    // Returning true refuses the allocation. Matching on the tag leaves other users of the pool
    // alone, and since the lambda refers to a local variable it must be removed before the test
    // ends.
    kernel::PoolMonitor::SetFailureFilter([&](SIZE_T, ULONG t) { return t == tag; });
    EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 1, tag), nullptr);
    kernel::PoolMonitor::SetFailureFilter(nullptr);
    // Freed without naming the tag, yet the bytes must still come off this tag's total: 128 - 100
    // - 28 = 0.
    ExFreePool(a);
    ExFreePoolWithTag(b, tag);
    EXPECT_EQ(kernel::PoolMonitor::OutstandingBytes(tag), 0u);
}

TEST(KernelRegistryKeys, OnlyKeysTheHostKnowsOpen)
{
    KRegistryKey present(u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class");
    // Differs from the first path in one component, Services in place of Control, so the lookup
    // has to compare the whole path.
    KRegistryKey absent(u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Class");
    EXPECT_EQ(present.LastError(), STATUS_SUCCESS);
    EXPECT_EQ(absent.LastError(), STATUS_OBJECT_NAME_NOT_FOUND);
}

} // namespace
