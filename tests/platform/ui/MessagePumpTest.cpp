/*
 * Tests how messages reach window handlers: by id ranges in message maps, by posts and sends from
 * worker threads, by timers and by painting. Small window classes count or record what arrives.
 * Where a worker depends on the interface thread, that thread waits in a loop that keeps
 * dispatching, since a plain blocking wait would leave the worker stuck. Timer tests replace the
 * clock, so they don't depend on real time.
 */
#include "UiTestSupport.h"

#include "win/Clock.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr UINT WM_PING = WM_APP + 1;
constexpr UINT WM_ASK = WM_APP + 2;

class Receiver : public CWnd {
public:
    std::atomic<int> pings{0};
    int timers = 0;
    LRESULT OnPing(WPARAM w, LPARAM)
    {
        // Adds the payload and not one per message, so the posts 1, 2 and 3 must total 6.
        pings += static_cast<int>(w);
        return 0;
    }
    // The result travels back to the sending thread as the return value of SendMessage: 21 gives
    // 42.
    LRESULT OnAsk(WPARAM w, LPARAM) { return static_cast<LRESULT>(w * 2); }
    void OnTimer(UINT_PTR) { ++timers; }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Receiver, CWnd)
ON_MESSAGE(WM_PING, OnPing)
ON_MESSAGE(WM_ASK, OnAsk)
ON_WM_TIMER()
END_MESSAGE_MAP()

// A button that notes the thread each text change runs on.
class ThreadNotingButton : public CButton {
public:
    std::atomic<DWORD> textThread{0};
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // A text change made through the window API arrives as WM_SETTEXT, so this shows which
        // thread really runs it. A later change overwrites the noted thread.
        if (message == WM_SETTEXT)
            textThread = ::GetCurrentThreadId();
        return CButton::WindowProc(message, wParam, lParam);
    }
};

// Command ids 200..204 go to one handler, control notification 7 from 300..302 to another.
class RangeReceiver : public CWnd {
public:
    std::vector<UINT> commands;
    std::vector<UINT> controls;
    void OnCommandRange(UINT id) { commands.push_back(id); }
    void OnControlRange(UINT id) { controls.push_back(id); }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RangeReceiver, CWnd)
ON_COMMAND_RANGE(200, 204, OnCommandRange)
ON_CONTROL_RANGE(7, 300, 302, OnControlRange)
END_MESSAGE_MAP()

TEST(MessageMaps, ARangeEntryMatchesEveryIdOfItsRangeAndNoOther)
{
    uitest::App();
    RangeReceiver r;
    ASSERT_TRUE(r.CreateEx(0, AfxRegisterWndClass(0), "ranges", WS_POPUP, 0, 0, 40, 40, nullptr, 0));
    // Runs past both ends of the range: 195 to 199 and 205 to 210 must find no entry.
    for (UINT id = 195; id <= 210; ++id)
        r.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    EXPECT_EQ(r.commands, (std::vector<UINT>{200, 201, 202, 203, 204}));
    // Here too the loop passes both ends. An id inside the range must be recorded once, because
    // the message with code 8 may not match.
    for (UINT id = 298; id <= 304; ++id) {
        r.SendMessage(WM_COMMAND, MAKEWPARAM(id, 7), 0);
        r.SendMessage(WM_COMMAND, MAKEWPARAM(id, 8), 0); // another notification code
    }
    EXPECT_EQ(r.controls, (std::vector<UINT>{300, 301, 302}));
    r.DestroyWindow();
}

// Gives each test a shown window with a child button. Both are created on the test's thread, which
// therefore owns them and has to dispatch their messages.
class MessagePump : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        ASSERT_TRUE(receiver.CreateEx(0, AfxRegisterWndClass(0), "receiver", WS_POPUP, 0, 0, 40, 40, nullptr, 0));
        ASSERT_TRUE(button.Create("Idle", WS_VISIBLE | BS_PUSHBUTTON, CRect(2, 2, 60, 22), &receiver, 100));
        receiver.ShowWindow(SW_SHOW);
    }
    Receiver receiver;
    ThreadNotingButton button;
};

TEST_F(MessagePump, PostFromWorkerReachesHandlerThroughTheEventLoop)
{
    std::thread worker([hwnd = receiver.m_hWnd] {
        for (int i = 1; i <= 3; ++i)
            ::PostMessage(hwnd, WM_PING, static_cast<WPARAM>(i), 0);
    });
    // Joining before any dispatch works because PostMessage doesn't wait for the receiver; the
    // three messages stay queued until WaitUntil runs the loop.
    worker.join();
    EXPECT_TRUE(uitest::WaitUntil([&] { return receiver.pings == 6; }));
}

// SendMessage from another thread returns only after the owner thread has handled it. Joining the
// worker right away would deadlock, so the join comes after the dispatch loop.
TEST_F(MessagePump, WorkerSendAndWindowCallsAreServedWhileTheInterfaceWaitsWithDispatch)
{
    // Manual reset and initially unset: once the worker sets it, it stays set however often it is
    // waited on.
    HANDLE done = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<LRESULT> answer{0};
    const DWORD uiThread = ::GetCurrentThreadId();
    std::thread worker([&, hwnd = receiver.m_hWnd, ctl = button.m_hWnd] {
        answer = ::SendMessage(hwnd, WM_ASK, 21, 0);
        ::SetWindowText(ctl, "Busy");
        ::EnableWindow(ctl, FALSE);
        ::ShowWindow(ctl, SW_HIDE);
        ::SetEvent(done);
    });
    int wakes = 0;
    for (;;) {
        // With one handle, WAIT_OBJECT_0 means the worker is done and WAIT_OBJECT_0 + 1 means that
        // messages are waiting. The 10000 ms bound turns a hang into a failed assertion.
        const DWORD r = ::MsgWaitForMultipleObjects(1, &done, FALSE, 10000, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0)
            break;
        ASSERT_EQ(r, WAIT_OBJECT_0 + 1) << "the wait failed or ran into its bound";
        ++wakes;
        MSG msg;
        // Empties the queue before waiting again, since the wait reports new input and may not
        // wake for messages that an earlier peek left behind.
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessage(&msg);
    }
    worker.join();
    ::CloseHandle(done);

    EXPECT_EQ(answer.load(), 42);
    CString text;
    button.GetWindowText(text);
    EXPECT_EQ(text, "Busy");
    EXPECT_EQ(button.textThread.load(), uiThread) << "window calls run on the owner thread";
    EXPECT_FALSE(button.IsWindowEnabled());
    EXPECT_FALSE(button.IsWindowVisible());
    // Checks the Qt widget as well, so that the window API's answers and the real widget state
    // can't drift apart unnoticed.
    QWidget* w = uitest::WidgetOf(button.m_hWnd);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isEnabled());
}

TEST_F(MessagePump, TimersFollowTheInstalledClock)
{
    auto clock = std::make_shared<win::ManualClock>();
    // Installed before SetTimer, so that the 500 ms period is measured on the manual clock.
    win::ScopedClock scoped(clock);
    receiver.SetTimer(7, 500);
    uitest::Flush();
    EXPECT_EQ(receiver.timers, 0);
    // Stops one millisecond short of the period; the next step of 1 reaches exactly 500 and must
    // fire once.
    clock->Advance(499);
    ui::PumpWaitingMessages();
    EXPECT_EQ(receiver.timers, 0);
    clock->Advance(1);
    ui::PumpWaitingMessages();
    EXPECT_EQ(receiver.timers, 1);
    receiver.KillTimer(7);
    // Two full periods pass after KillTimer, so a surviving timer would raise the count above 1.
    clock->Advance(1000);
    ui::PumpWaitingMessages();
    EXPECT_EQ(receiver.timers, 1);
}

} // namespace

namespace {

class Painted : public CWnd {
public:
    // Atomic because the worker polls it while the interface thread counts up.
    std::atomic<int> paints{0};
    void OnPaint()
    {
        // CPaintDC validates the update region. Without it the window would stay invalid and
        // WM_PAINT would keep coming.
        CPaintDC dc(this);
        dc.FillSolidRect(0, 0, 10, 10, RGB(0, 90, 0));
        ++paints;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Painted, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(Painting, InvalidatedWindowIsPaintedByAWaitThatDispatches)
{
    uitest::App();
    Painted wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 30, 30, nullptr, 0));
    // Uses up the paints caused by creating the window, so that only the Invalidate below can
    // raise the count.
    uitest::Flush();
    const int before = wnd.paints;
    HANDLE done = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    wnd.Invalidate();
    std::thread worker([&] {
        // Signals once the waiting interface thread has painted (or after a bound).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (wnd.paints == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ::SetEvent(done);
    });
    for (;;) {
        // The 20 s bound is longer than the worker's 10 s, so a missing paint normally ends
        // through the event and is reported by the final expectation.
        const DWORD r = ::MsgWaitForMultipleObjects(1, &done, FALSE, 20000, QS_PAINT);
        // The event, a timeout and a failed wait all leave the loop; the paint count alone decides
        // the test.
        if (r != WAIT_OBJECT_0 + 1)
            break;
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessage(&msg);
    }
    worker.join();
    ::CloseHandle(done);
    EXPECT_GT(wnd.paints.load(), before);
}

} // namespace
