// The window and message core: queues, posted and sent messages across threads, timers and
// message-aware waits.
#include "win/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Checks message delivery by what a window procedure returned, which thread it ran on and the
// order in which messages left the queue. A TestWindow belongs to the thread that constructs it
// and passes user messages to its handler. Start puts the other party on its own thread,
// DispatchUntil keeps the calling thread serving its queue until that thread ends, and ExitCode
// brings the outcome back as a number. Most timer checks install a ManualClock for their scope, so
// due times are reached only through Advance and can be stated to the millisecond.
constexpr UINT WM_TEST = WM_USER + 1;
constexpr UINT WM_ECHO = WM_USER + 2;

// A message-only window whose procedure is a std::function, recording the thread it ran on.
struct TestWindow {
    // Assigned after construction, so messages sent during creation cannot reach it; while it is
    // empty, everything goes to DefWindowProc.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> handler;
    // One entry per handled message, pushed without a lock by the thread running the procedure;
    // read it on that thread.
    std::vector<DWORD> threads;
    HWND hwnd = nullptr;

    static LRESULT CALLBACK_Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        // The object pointer passed to CreateWindowEx arrives here and is parked in the window's
        // user data for later messages. Returning TRUE lets the creation go on.
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
            SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            return TRUE;
        }
        auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
        // `self` is null for a message that comes before the pointer is stored. System messages
        // lie below WM_USER and skip the handler, so a test sees only what it sent or posted
        // itself.
        if (self && msg >= WM_USER && self->handler) {
            self->threads.push_back(GetCurrentThreadId());
            return self->handler(msg, wp, lp);
        }
        return DefWindowProc(hwnd, msg, wp, lp);
    }

    TestWindow()
    {
        // The static initialiser runs once per process, even if windows are first built on several
        // threads at once; registering the same class name again would fail.
        static const bool registered = [] {
            WNDCLASS wc{};
            wc.lpfnWndProc = &TestWindow::CALLBACK_Proc;
            wc.lpszClassName = "TevokTestWindow";
            return RegisterClass(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        hwnd = CreateWindowEx(0, "TevokTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, this);
    }
    ~TestWindow()
    {
        // A test may already have destroyed the window, and `hwnd` still holds the old handle
        // then.
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
    }
};

// Runs `fn` on a new thread and returns its handle, which the caller must close. The function
// moves to the heap because it has to outlive this call; the new thread takes ownership and frees
// it when done. Anything `fn` captures by reference must stay alive until the thread ends.
HANDLE Start(std::function<DWORD()> fn)
{
    auto* heap = new std::function<DWORD()>(std::move(fn));
    return CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            std::unique_ptr<std::function<DWORD()>> f(static_cast<std::function<DWORD()>*>(p));
            return (*f)();
        },
        heap, 0, nullptr);
}

// The dispatching wait of the interface thread: serve the queue until `h` is signalled.
void DispatchUntil(HANDLE h)
{
    for (;;) {
        // With one handle, WAIT_OBJECT_0 means `h` and WAIT_OBJECT_0 + 1 means queue input. The 10
        // s bound turns a hang into a failed assertion.
        const DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, 10000, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0)
            return;
        ASSERT_EQ(r, WAIT_OBJECT_0 + 1);
        MSG msg;
        // Empties the queue before waiting again; a wake that leaves nothing to dispatch just
        // leads to the next wait.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
}

// Meaningful only once the thread has ended; until then the system reports STILL_ACTIVE.
DWORD ExitCode(HANDLE t)
{
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    return code;
}

} // namespace

TEST(Messages, PostedMessagesArriveInOrderAndDispatchToTheirWindow)
{
    TestWindow w;
    ASSERT_NE(w.hwnd, nullptr);
    std::vector<WPARAM> seen;
    w.handler = [&](UINT, WPARAM wp, LPARAM) -> LRESULT {
        seen.push_back(wp);
        return 0;
    };
    for (WPARAM i = 1; i <= 3; ++i)
        ASSERT_TRUE(PostMessage(w.hwnd, WM_TEST, i, 0));
    // Queued behind the three window messages, so the filtered peek below has to look past them.
    PostThreadMessage(GetCurrentThreadId(), WM_ECHO, 9, 0);
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_ECHO, WM_ECHO, PM_NOREMOVE)) << "filters skip other messages";
    EXPECT_EQ(msg.hwnd, nullptr);
    // The peek above removed nothing, so this loop meets WM_ECHO too; having no window, it reaches
    // no handler and `seen` stays 1, 2, 3.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2, 3}));

    PostQuitMessage(4);
    // GetMessage returns zero for WM_QUIT, which is what ends an ordinary message loop; the exit
    // code travels in wParam.
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 4u);

    const HWND gone = w.hwnd;
    DestroyWindow(gone);
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(PostMessage(gone, WM_TEST, 0, 0));
    EXPECT_EQ(SendMessage(gone, WM_TEST, 0, 0), 0);
}

TEST(Messages, SendWithinTheThreadCallsTheProcedureDirectly)
{
    TestWindow w;
    w.handler = [](UINT, WPARAM wp, LPARAM lp) -> LRESULT { return static_cast<LRESULT>(wp) + lp; };
    // No message loop runs here, so the send itself has to call the handler: 40 + 2 = 42.
    EXPECT_EQ(SendMessage(w.hwnd, WM_TEST, 40, 2), 42);
    EXPECT_EQ(w.threads, std::vector<DWORD>{GetCurrentThreadId()});
    EXPECT_FALSE(InSendMessage());
}

TEST(Messages, WorkersSendIsServedWhileTheOwnerSitsInADispatchingWait)
{
    TestWindow w;
    w.handler = [](UINT, WPARAM wp, LPARAM) -> LRESULT {
        // The added 1 makes the send visible in the result: 21 * 2 + 1 = 43 from another thread,
        // 42 if InSendMessage were false.
        return static_cast<LRESULT>(wp) * 2 + (InSendMessage() ? 1 : 0);
    };
    const HWND hwnd = w.hwnd;
    HANDLE worker = Start([hwnd] { return static_cast<DWORD>(SendMessage(hwnd, WM_TEST, 21, 0)); });
    DispatchUntil(worker);
    EXPECT_EQ(ExitCode(worker), 43u) << "handled on the owner, inside a send";
    EXPECT_EQ(w.threads, std::vector<DWORD>{GetCurrentThreadId()});
    CloseHandle(worker);
}

TEST(Messages, AThreadBlockedInSendServesMessagesSentToItsOwnWindows)
{
    // The owner answers a worker's send by sending back to a window of the worker: the worker,
    // blocked in its own send, must serve it or both would hang.
    TestWindow ownerWindow;
    std::atomic<HWND> workerWindow{nullptr};
    ownerWindow.handler = [&](UINT, WPARAM wp, LPARAM) -> LRESULT {
        // The worker sends 4, this sends back 5, the worker's window answers 50, and 50 + 100 =
        // 150 becomes the worker's exit code.
        return SendMessage(workerWindow.load(), WM_ECHO, wp + 1, 0) + 100;
    };
    const HWND ownerHwnd = ownerWindow.hwnd;
    HANDLE worker = Start([&, ownerHwnd] {
        TestWindow mine;
        mine.handler = [](UINT, WPARAM wp, LPARAM) -> LRESULT { return static_cast<LRESULT>(wp) * 10; };
        // Must be stored before the send, because the owner's handler loads it while serving that
        // send.
        workerWindow = mine.hwnd;
        const LRESULT r = SendMessage(ownerHwnd, WM_TEST, 4, 0);
        // Gives 0 unless the worker's handler ran exactly once and on the worker itself.
        return mine.threads == std::vector<DWORD>{GetCurrentThreadId()} ? static_cast<DWORD>(r) : 0u;
    });
    DispatchUntil(worker);
    EXPECT_EQ(ExitCode(worker), 150u);
    CloseHandle(worker);
}

TEST(Messages, WindowCallsFromWorkersRunOnTheOwner)
{
    TestWindow w;
    const DWORD owner = GetCurrentThreadId();
    const HWND hwnd = w.hwnd;
    HANDLE worker = Start([hwnd, owner] {
        DWORD ranOn = 0;
        // `ranOn` is read right after the call, so the call has to finish the function on the
        // owner before it returns.
        const bool ok = win::RunOnWindowThread(hwnd, [&] { ranOn = GetCurrentThreadId(); });
        // Plain Windows refuses DestroyWindow from a thread that does not own the window; here it
        // is expected to succeed from the worker.
        return ok && ranOn == owner && DestroyWindow(hwnd) ? 1u : 0u;
    });
    DispatchUntil(worker);
    EXPECT_EQ(ExitCode(worker), 1u);
    EXPECT_FALSE(IsWindow(hwnd)) << "destroyed on its owner thread";
    CloseHandle(worker);
}

TEST(Messages, SendToAThreadThatEndsReturnsInsteadOfHanging)
{
    HANDLE created = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE quit = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> hwnd{nullptr};
    HANDLE owner = Start([&] {
        TestWindow w;
        w.handler = [](UINT, WPARAM, LPARAM) -> LRESULT { return 1; };
        hwnd = w.hwnd;
        SetEvent(created);
        WaitForSingleObject(quit, INFINITE); // never serves its queue
        return 0u;
    });
    ASSERT_EQ(WaitForSingleObject(created, 10000), WAIT_OBJECT_0);
    {
        // Only the timeout runs on the fast clock: under it the 10 s bounds below would be 10 ms.
        DWORD_PTR result = 7;
        // At a factor of 1000 the 5000 ms time-out passes in about 5 ms of real time.
        win::ScopedClock clock(std::make_shared<win::AcceleratedClock>(1000.0));
        EXPECT_EQ(SendMessageTimeout(hwnd, WM_TEST, 0, 0, SMTO_NORMAL, 5000, &result), 0) << "a busy owner times out";
        EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    }
    // The send may be pending when the owner ends or may start after its window is gone; both must
    // give 0. The handler would return 1, so 0 also shows that it never ran.
    HANDLE sender = Start([&] { return static_cast<DWORD>(SendMessage(hwnd, WM_TEST, 0, 0)); });
    SetEvent(quit);
    ASSERT_EQ(WaitForSingleObject(sender, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(sender), 0u);
    // The sender's return does not prove that the owner has finished, so wait for it before
    // looking at the window.
    ASSERT_EQ(WaitForSingleObject(owner, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(IsWindow(hwnd)) << "a thread's windows go with it";
    for (HANDLE h : {created, quit, owner, sender})
        CloseHandle(h);
}

TEST(Timers, FireInDueOrderUnderTheTestClock)
{
    auto manual = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(manual);
    TestWindow w;
    SetTimer(w.hwnd, 1, 300, nullptr);
    SetTimer(w.hwnd, 2, 100, nullptr);
    SetTimer(w.hwnd, 3, 200, nullptr);
    // Static because a timer procedure is a plain function pointer and its lambda cannot capture;
    // cleared so that a repeated run starts empty.
    static std::vector<UINT_PTR> procCalls;
    procCalls.clear();
    // Without a window the id passed in is ignored and the returned one identifies the timer, also
    // for KillTimer with a null window.
    const UINT_PTR threadTimer =
        SetTimer(nullptr, 0, 250, [](HWND, UINT, UINT_PTR id, DWORD) { procCalls.push_back(id); });
    ASSERT_NE(threadTimer, 0u);

    auto drain = [] {
        std::vector<UINT_PTR> fired;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER) {
                fired.push_back(msg.wParam);
                // Dispatching is what calls a timer's own procedure; without it `procCalls` would
                // stay empty.
                DispatchMessage(&msg);
            }
        }
        return fired;
    };
    EXPECT_TRUE(drain().empty()) << "nothing is due before the clock moves";
    EXPECT_EQ(win::NextTimerDelay(), 100u);
    manual->Advance(1000);
    // Due at 100, 200, 250 and 300. Timer 2 missed ten periods in this jump yet yields one
    // message, as missed periods do not pile up.
    EXPECT_EQ(drain(), (std::vector<UINT_PTR>{2, 3, threadTimer, 1})) << "earliest due first, each once";
    EXPECT_EQ(procCalls, std::vector<UINT_PTR>{threadTimer});
    manual->Advance(100);
    EXPECT_EQ(drain(), (std::vector<UINT_PTR>{2}));

    KillTimer(w.hwnd, 2);
    KillTimer(nullptr, threadTimer);
    manual->Advance(1000);
    // Counted from the firing at 1000, timer 3 falls due at 1200 and timer 1 at 1300, hence this
    // order.
    EXPECT_EQ(drain(), (std::vector<UINT_PTR>{3, 1}));
    KillTimer(w.hwnd, 1);
    KillTimer(w.hwnd, 3);
}

TEST(Timers, AThreadBlockedInGetMessageWakesWhenItsTimerComesDue)
{
    auto manual = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(manual);
    HANDLE armed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = Start([&] {
        SetTimer(nullptr, 0, 500, nullptr);
        // Signalled only after the timer is set, so its due time is fixed at 500 before the clock
        // is moved.
        SetEvent(armed);
        MSG msg;
        GetMessage(&msg, nullptr, 0, 0);
        return msg.message;
    });
    ASSERT_EQ(WaitForSingleObject(armed, 10000), WAIT_OBJECT_0);
    manual->Advance(499);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    // 499 + 1 reaches the period exactly, and moving the clock has to wake the thread by itself,
    // as nothing is posted to it.
    manual->Advance(1);
    ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(t), WM_TIMER);
    CloseHandle(t);
    CloseHandle(armed);
}

TEST(Messages, DispatchingWaitReturnsForQueuedInputAndWakesTheQueueHook)
{
    std::atomic<int> wakes{0};
    win::SetQueueWakeHook([&] { ++wakes; });
    HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const DWORD me = GetCurrentThreadId();
    HANDLE poster = Start([me] { return PostThreadMessage(me, WM_TEST, 1, 2) ? 0u : 1u; });
    // The post may land before or during this wait; either way the result must report queue input.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TEST);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    // The count is read only after the poster has ended, so its wake has been counted by then.
    WaitForSingleObject(poster, 10000);
    EXPECT_EQ(wakes.load(), 1) << "the poster woke the queue's owner";
    // The hook refers to the local `wakes` and must not outlive this test.
    win::SetQueueWakeHook(nullptr);
    CloseHandle(poster);
    CloseHandle(never);
}

TEST(Messages, DispatchingWaitWakesOnlyForInputOfItsMask)
{
    constexpr UINT kPaint = 0x000F, kKeyDown = 0x0100, kMouseMove = 0x0200, kLButtonDown = 0x0201;
    // The message number decides the class, though all are posted the same way: a posted paint
    // counts as QS_PAINT and not as QS_POSTMESSAGE, and a button press does not count as movement.
    const struct {
        UINT message;
        DWORD mask;
        bool wakes;
    } cases[] = {
        {WM_TEST, QS_PAINT, false},
        {kPaint, QS_PAINT, true},
        {WM_TEST, QS_POSTMESSAGE, true},
        {kPaint, QS_POSTMESSAGE, false},
        {kKeyDown, QS_KEY, true},
        {kKeyDown, QS_MOUSE, false},
        {kMouseMove, QS_MOUSEMOVE, true},
        {kLButtonDown, QS_MOUSEMOVE, false},
        {kLButtonDown, QS_MOUSEBUTTON, true},
        {WM_TEST, QS_ALLINPUT, true},
    };
    HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    MSG msg;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.message << " mask " << c.mask);
        PostThreadMessage(GetCurrentThreadId(), c.message, 0, 0);
        EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 0, c.mask), c.wakes ? WAIT_OBJECT_0 + 1 : WAIT_TIMEOUT);
        // Leaves the queue empty, or this case's message could satisfy the next case's mask.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) { }
    }
    CloseHandle(never);
}

TEST(Timers, TimersDueAtTheSameMomentComeInTheOrderTheyWereSet)
{
    auto manual = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(manual);
    TestWindow w;
    // Ids against the order of setting, and one timer set later with a shorter period that falls
    // due at the same moment.
    SetTimer(w.hwnd, 9, 200, nullptr);
    const UINT_PTR threadTimer = SetTimer(nullptr, 0, 200, nullptr);
    SetTimer(w.hwnd, 4, 200, nullptr);
    manual->Advance(100);
    // Set at 100 with a period of 100, it falls due at 200 together with the three set at 0.
    SetTimer(w.hwnd, 1, 100, nullptr);

    auto drain = [] {
        std::vector<UINT_PTR> fired;
        MSG msg;
        // Taking the message out is enough to rearm the timer; nothing here is dispatched, yet the
        // timers come round again.
        while (PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
            fired.push_back(msg.wParam);
        return fired;
    };
    manual->Advance(100);
    EXPECT_EQ(drain(), (std::vector<UINT_PTR>{9, threadTimer, 4, 1}));
    // At 300 only timer 1 is due; at 400 its second repeat meets the first repeat of the other
    // three.
    manual->Advance(100);
    EXPECT_EQ(drain(), (std::vector<UINT_PTR>{1}));
    manual->Advance(100);
    EXPECT_EQ(drain(), (std::vector<UINT_PTR>{9, threadTimer, 4, 1})) << "and again after they were rearmed";
    for (UINT_PTR id : {9, 4, 1})
        KillTimer(w.hwnd, id);
    KillTimer(nullptr, threadTimer);
}

TEST(Timers, PeriodsBelowTenMillisecondsAreTenMilliseconds)
{
    auto manual = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(manual);
    TestWindow w;
    // 10 is a floor and not a step: 0, 1 and 9 are raised to 10, while 11 stays 11.
    const struct {
        UINT asked;
        DWORD period;
    } cases[] = {{0, 10}, {1, 10}, {9, 10}, {10, 10}, {11, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        SetTimer(w.hwnd, 1, c.asked, nullptr);
        EXPECT_EQ(win::NextTimerDelay(), c.period);
        MSG msg;
        // For a period of 10 this moves 9 ms, one short of due; the next millisecond completes it.
        manual->Advance(c.period - 1);
        EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) << "not due yet";
        manual->Advance(1);
        EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
        KillTimer(w.hwnd, 1);
    }
}

TEST(Messages, PeekWithoutRemoveLeavesTheMessageQueued)
{
    auto manual = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(manual);
    TestWindow w;
    PostMessage(w.hwnd, WM_TEST, 1, 0);
    PostMessage(w.hwnd, WM_TEST, 2, 0);
    SetTimer(w.hwnd, 7, 100, nullptr);
    manual->Advance(100);

    MSG msg;
    // The second look must find the same messages, which shows that the first took nothing out and
    // did not rearm the timer.
    for (int look = 0; look < 2; ++look) {
        ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_TEST, WM_TEST, PM_NOREMOVE));
        EXPECT_EQ(msg.wParam, 1u) << "still the first";
        ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
        EXPECT_EQ(msg.wParam, 7u);
    }
    std::vector<std::pair<UINT, WPARAM>> removed;
    // The loop ends because the clock stands still: once removed, the timer is not due again until
    // another 100 ms pass.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        removed.emplace_back(msg.message, msg.wParam);
    EXPECT_EQ(removed, (std::vector<std::pair<UINT, WPARAM>>{{WM_TEST, 1}, {WM_TEST, 2}, {WM_TIMER, 7}}));
    KillTimer(w.hwnd, 7);

    PostQuitMessage(3);
    // Unlike GetMessage, PeekMessage returns true for WM_QUIT, so the message itself has to be
    // checked. Removing it uses up the quit request, and the last peek finds nothing.
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}
