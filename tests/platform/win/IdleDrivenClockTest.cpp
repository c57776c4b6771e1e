// The tests' idle-driven clock: it jumps to the next deadline only while no other thread of the
// process has work, so a wait's time-out never runs out under a thread that is still busy.
#include "IdleDrivenClock.h"

#include "win/Clock.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(IdleDrivenClock, SleepsCostNoTimeAndTheClockStandsWhileAThreadWorks)
{
    auto clock = std::make_shared<tevok::test::IdleDrivenClock>();
    win::ScopedClock scoped(clock);

    // Alone, an hour's sleep ends at once, on the hour.
    const std::uint64_t start = clock->NowMs();
    Sleep(3'600'000);
    EXPECT_EQ(clock->NowMs() - start, 3'600'000u);

    // A time-out of 10 ms cannot run out while another thread computes, however long it takes.
    HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> waiting{false};
    std::atomic<bool> timedOut{false};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        waiting = true;
        timedOut = WaitForSingleObject(never, 10) == WAIT_TIMEOUT;
        done = true;
    });
    while (!waiting) { }
    const std::uint64_t before = clock->NowMs();
    volatile std::uint64_t work = 0;
    for (int i = 0; i < 2'000'000 && !done; ++i)
        work = work + i;
    EXPECT_FALSE(done) << "the wait ended while this thread was still working";
    EXPECT_EQ(clock->NowMs(), before);
    waiter.join();
    EXPECT_TRUE(timedOut);
    CloseHandle(never);
}

} // namespace
