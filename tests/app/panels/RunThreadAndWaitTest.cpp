// The worker run of the panels' registrations: the window is disabled while the worker runs, the
// interface thread keeps serving the worker's window calls, and the exit code comes back.
#include "PanelServicesDouble.h"

#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr UINT WM_ASK = WM_APP + 1;

class Target : public CWnd {
public:
    std::atomic<int> asked{0};
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ASK) {
            ++asked;
            return static_cast<LRESULT>(wParam) + 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct Job {
    HWND window = nullptr;
    std::atomic<BOOL> enabledDuring{TRUE};
    std::atomic<LRESULT> answer{0};
};

DWORD Worker(LPVOID param)
{
    auto* job = static_cast<Job*>(param);
    job->enabledDuring = IsWindowEnabled(job->window);
    // Served only when the interface thread pumps while it waits.
    job->answer = SendMessage(job->window, WM_ASK, 41, 0);
    return 42;
}

TEST(RunThreadAndWait, DisablesTheWindowPumpsAndRestoresItsState)
{
    ui::test::StartToolkit();
    struct Case {
        const char* name;
        BOOL enabledBefore;
    };
    for (const Case& c : {Case{"enabled window", TRUE}, Case{"window already disabled", FALSE}}) {
        SCOPED_TRACE(c.name);
        Target target;
        ASSERT_TRUE(target.CreateEx(0, AfxRegisterWndClass(0), "t", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, 0));
        target.EnableWindow(c.enabledBefore);
        PanelServicesDouble services;
        Job job;
        job.window = target.m_hWnd;

        EXPECT_EQ(services.RunThreadAndWait(&target, &Worker, &job), 42u);

        EXPECT_FALSE(job.enabledDuring);
        EXPECT_EQ(job.answer, 42);
        EXPECT_EQ(target.asked, 1);
        EXPECT_EQ(target.IsWindowEnabled(), c.enabledBefore);
        const auto calls = services.CallsOf("RunThreadAndWait.end");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, std::vector<long long>{42});
        target.DestroyWindow();
    }
}

} // namespace
