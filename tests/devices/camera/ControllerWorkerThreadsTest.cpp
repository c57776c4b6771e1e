// The controller's worker threads hand every event to the thread that owns the controller, which
// serves them while it pumps; stopping a thread waits for it while pumping, so a call it has in
// flight completes.
#include "CameraTestSupport.h"

#include "CamServer.h"
#include "WorkerThreads.h"

#include <thread>

using namespace camtest;

namespace {

// Records what the threads call, and on which thread; calls reach it through an owner-thread call
// made on the test thread.
class RecordingOwner final : public CWorkerOwner {
public:
    struct Call {
        std::string what;
        LONG value;
        DWORD thread;
    };

    HRESULT CallOnOwner(const std::function<HRESULT()>& work) const override { return m_owner.Call(work); }
    HRESULT _OnPollingTimer() override { return Record("poll", 0); }
    HRESULT _OnCameraEvent(LONG ObjectNo) override { return Record("camera event", ObjectNo); }
    HRESULT _OnFireNewImage(LONG FrameNumber) override { return Record("new image", FrameNumber); }
    HRESULT _OnFireStreamStop(LONG lReason) override { return Record("stream stop", lReason); }

    std::vector<Call> Calls() const
    {
        win::LockGuard lock(m_mutex);
        return m_calls;
    }
    std::size_t Count() const { return Calls().size(); }

private:
    HRESULT Record(const char* what, LONG value)
    {
        win::LockGuard lock(m_mutex);
        m_calls.push_back({what, value, GetCurrentThreadId()});
        return S_OK;
    }

    com::OwnerThreadCall m_owner;
    mutable win::Mutex m_mutex;
    std::vector<Call> m_calls TEVOK_GUARDED_BY(m_mutex);
};

// Waits, without serving it, until another thread has a call queued to this thread.
bool WaitForQueuedCall()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetQueueStatus(QS_ALLINPUT) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class WorkerThreads : public CameraServerTest {
protected:
    RecordingOwner m_owner;
};

TEST_F(WorkerThreads, FireThreadDeliversNewImagesAndStreamStopsOnTheOwnerThread)
{
    std::unique_ptr<CFireThread> fire = CFireThread::Create(&m_owner);
    ASSERT_TRUE(fire->IsRunning());
    std::thread streaming([&] { fire->SignalNewImage(0); });
    streaming.join();
    ASSERT_TRUE(PumpUntil([&] { return m_owner.Count() == 1; }));
    std::thread([&] { fire->SignalNewImage(1); }).join();
    ASSERT_TRUE(PumpUntil([&] { return m_owner.Count() == 2; }));
    fire->SignalStreamStop(5);
    ASSERT_TRUE(PumpUntil([&] { return m_owner.Count() == 3; }));
    fire->Stop();
    EXPECT_FALSE(fire->IsRunning());

    const std::vector<RecordingOwner::Call> calls = m_owner.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].what, "new image");
    EXPECT_EQ(calls[0].value, 0);
    EXPECT_EQ(calls[1].value, 1);
    EXPECT_EQ(calls[2].what, "stream stop");
    EXPECT_EQ(calls[2].value, 5);
    for (const auto& call : calls)
        EXPECT_EQ(call.thread, GetCurrentThreadId());
}

TEST_F(WorkerThreads, StoppingServesTheCallTheThreadHasInFlight)
{
    std::unique_ptr<CFireThread> fire = CFireThread::Create(&m_owner);
    std::thread([&] { fire->SignalNewImage(7); }).join();
    ASSERT_TRUE(WaitForQueuedCall());
    fire->Stop();
    ASSERT_EQ(m_owner.Count(), 1u);
    EXPECT_EQ(m_owner.Calls()[0].value, 7);
    EXPECT_FALSE(fire->IsRunning());
}

class PollingThread : public WorkerThreads {
protected:
    PollingThread() : m_clock(std::make_shared<win::ManualClock>())
    {
        m_clock->SetAutoAdvanceOnSleep(true);
        m_scopedClock.emplace(m_clock);
    }
    // Serves the test thread's messages and moves test time on in small steps until `done` holds
    // (10 s of real time at most).
    bool PumpAdvancing(const std::function<bool()>& done)
    {
        return PumpUntil(done, std::chrono::seconds(10), [this] {
            m_clock->Advance(10);
            std::this_thread::yield();
        });
    }

    std::shared_ptr<win::ManualClock> m_clock;
    std::optional<win::ScopedClock> m_scopedClock;
};

TEST_F(PollingThread, PollsOnTheOwnerThreadOncePerPeriod)
{
    const std::uint64_t start = m_clock->NowMs();
    CPollingEventManager polling(&m_owner, 1000);
    ASSERT_TRUE(PumpAdvancing([&] { return m_owner.Count() >= 3; }));
    polling.Stop();
    EXPECT_GE(m_clock->NowMs() - start, 3000u) << "a pause and a wait of a period before each poll";
    for (const auto& call : m_owner.Calls()) {
        EXPECT_EQ(call.what, "poll");
        EXPECT_EQ(call.thread, GetCurrentThreadId());
    }
}

TEST_F(PollingThread, StopEndsTheWaitAtOnceWithoutPolling)
{
    CPollingEventManager polling(&m_owner, 1000);
    EXPECT_TRUE(polling.IsRunning());
    polling.Stop();
    EXPECT_FALSE(polling.IsRunning());
    EXPECT_EQ(m_owner.Count(), 0u);
}

TEST_F(WorkerThreads, DriverEventThreadEndsAtOnceWithoutTheDriversEvents)
{
    CDSEventManager events(&m_owner, nullptr, 0, nullptr);
    events.Stop();
    EXPECT_EQ(m_owner.Count(), 0u);
}

} // namespace
