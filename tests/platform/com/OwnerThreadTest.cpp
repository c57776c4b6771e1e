/*
 * Runs functions on the thread that created the call object, whichever thread asks. A worker's
 * call is served while the owner waits and dispatches messages; a call from the owner itself runs
 * directly, and one to an ended owner fails. The owner must therefore keep pumping messages until
 * the worker is done.
 */
#include "com/Com.h"

#include "win/Messages.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

TEST(OwnerThreadCall, WorkerCallRunsOnTheOwnerWhileItSitsInADispatchingWait)
{
    std::unique_ptr<com::OwnerThreadCall> call;
    // Both events are manual-reset, so once set they stay set for a wait that starts later.
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DWORD ownerTid = 0;
    std::thread owner([&] {
        call = std::make_unique<com::OwnerThreadCall>();
        ownerTid = GetCurrentThreadId();
        SetEvent(ready);
        // The owner waits for the worker and serves calls meanwhile.
        for (;;) {
            // With one handle, WAIT_OBJECT_0 means the worker is done and WAIT_OBJECT_0 + 1 means
            // messages are waiting. A timeout also leaves the loop, and the check inside reports
            // it.
            const DWORD r = MsgWaitForMultipleObjects(1, &done, FALSE, 10000, QS_ALLINPUT);
            if (r != WAIT_OBJECT_0 + 1) {
                EXPECT_EQ(r, WAIT_OBJECT_0);
                break;
            }
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&msg);
        }
        // The object is destroyed on the thread that created it.
        call.reset();
    });
    // The owner fills in the call object and its thread id before it sets this event, so the
    // worker may use both afterwards.
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);

    std::thread worker([&] {
        DWORD ranOn = 0;
        const HRESULT hr = call->Call([&] {
            ranOn = GetCurrentThreadId();
            return S_FALSE;
        });
        EXPECT_EQ(hr, S_FALSE);
        EXPECT_EQ(ranOn, ownerTid);
        // An exception thrown on the owner's thread reaches the worker as a result code.
        EXPECT_EQ(call->Call([]() -> HRESULT { throw 1; }), E_UNEXPECTED);
        SetEvent(done);
    });
    worker.join();
    owner.join();
    CloseHandle(ready);
    CloseHandle(done);
}

TEST(OwnerThreadCall, RunsAtOnceOnTheOwnerAndReportsAGoneOwner)
{
    com::OwnerThreadCall here;
    EXPECT_TRUE(here.IsOwnerThread());
    EXPECT_EQ(here.Call([] { return S_OK; }), S_OK);

    std::unique_ptr<com::OwnerThreadCall> orphan;
    std::thread([&] { orphan = std::make_unique<com::OwnerThreadCall>(); }).join();
    // Its thread ended and took its window along.
    EXPECT_EQ(orphan->Call([] { return S_OK; }), RPC_E_DISCONNECTED);
}
