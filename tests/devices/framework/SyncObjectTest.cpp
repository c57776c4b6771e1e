// The servers' lock classes and the parameter objects' reader/writer lock.
#include "framework/ReadWriteLock.h"
#include "framework/SyncObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// These tests take the locks themselves the ways the analysis rejects by design (recursively, and
// across threads of one test): the analysis is for the code that uses the locks.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

namespace {

// Records what a scoped lock asked of its object.
class CountingSync : public CSyncObject {
public:
    BOOL Lock(DWORD) override
    {
        ++locks;
        return TRUE;
    }
    BOOL Unlock() override
    {
        ++unlocks;
        return TRUE;
    }
    int locks = 0;
    int unlocks = 0;
};

} // namespace

TEST(SyncObject, CriticalSectionIgnoresTheTimeOutAndAlwaysSucceeds)
{
    CCriticalSection section;
    ASSERT_TRUE(section.Lock(0));
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EXPECT_TRUE(section.Lock(0)); // waits for the section although the time-out is 0
        entered = true;
        section.Unlock();
    });
    EXPECT_FALSE(entered.load());
    section.Unlock();
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(SyncObject, EventLockAnswersWhetherItWasSignalled)
{
    CEvent manual(FALSE, TRUE);
    EXPECT_FALSE(manual.Lock(0));
    manual.SetEvent();
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.Lock(0)); // manual reset stays signalled
    manual.ResetEvent();
    EXPECT_FALSE(manual.Lock(0));

    CEvent automatic;
    automatic.SetEvent();
    EXPECT_TRUE(automatic.Lock(0));
    EXPECT_FALSE(automatic.Lock(0));
}

TEST(SyncObject, ScopedLockUnlocksOnlyWhatItAcquired)
{
    CountingSync sync;
    {
        CSyncLock notTaken(&sync, FALSE);
        EXPECT_FALSE(notTaken.IsLocked());
    }
    EXPECT_EQ(sync.locks, 0);
    EXPECT_EQ(sync.unlocks, 0);
    {
        CSyncLock taken(&sync, TRUE);
        EXPECT_TRUE(taken.IsLocked());
        EXPECT_TRUE(taken.Unlock());
        EXPECT_TRUE(taken.Unlock()); // already released: nothing more
    }
    EXPECT_EQ(sync.locks, 1);
    EXPECT_EQ(sync.unlocks, 1);
}

TEST(ReadWriteLock, WriterWaitsForTheLastReader)
{
    CReadWriteLock lock;
    ASSERT_TRUE(lock.IsValid());
    CEvent readersIn(FALSE, TRUE), release(FALSE, TRUE);
    std::atomic<int> inside{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            lock.LockRead();
            if (++inside == 3)
                readersIn.SetEvent();
            release.Lock(INFINITE);
            --inside;
            lock.UnlockRead();
        });
    ASSERT_TRUE(readersIn.Lock(10000));
    std::atomic<int> readersSeenByWriter{-1};
    std::thread writer([&] {
        lock.LockWrite();
        readersSeenByWriter = inside.load();
        lock.UnlockWrite();
    });
    release.SetEvent();
    for (auto& r : readers)
        r.join();
    writer.join();
    EXPECT_EQ(readersSeenByWriter.load(), 0);
}

TEST(ReadWriteLock, WriterSideIsReentrantAndModesSelectTheSide)
{
    CReadWriteLock lock;
    lock.LockWrite();
    lock.LockWrite();
    lock.LockRead(); // a writer may read
    lock.UnlockRead();
    lock.UnlockWrite();
    lock.UnlockWrite();
    EXPECT_FALSE(lock.Lock(1));
    EXPECT_TRUE(lock.Lock(0));
    EXPECT_TRUE(lock.Unlock(0));
    EXPECT_TRUE(lock.Lock(2));
    std::atomic<bool> read{false};
    std::thread reader([&] {
        lock.LockRead(); // queued behind the writer
        read = true;
        lock.UnlockRead();
    });
    EXPECT_FALSE(read.load());
    EXPECT_TRUE(lock.Unlock(2));
    reader.join();
    EXPECT_TRUE(read.load());
}
