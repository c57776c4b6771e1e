// The main window as the device wrappers see it: a message-only window that records what is
// posted or sent to it (with the receiving thread), and records the calls the wrappers make.
#pragma once

#include "DeviceOwner.h"
#include "MessagePump.h"
#include "ObCondition.h"

#include "win/Messages.h"
#include "win/Sync.h"
#include "win/WinThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace acqtest {

// One recorded message. `thread` is read inside the window procedure, so it names the thread on
// which the message was handled, not the one that sent it.
struct ReceivedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

// Tests set the public fields to decide what the wrappers are told and read the recorded vectors
// afterwards. The object must stay at one address while its window lives, because the window keeps
// a raw pointer to it; hence the deleted copies.
class RecordingOwner : public IDeviceOwner {
public:
    RecordingOwner()
    {
        // A window class name can be registered once per process, so the static keeps the first
        // result for the owners created later.
        static const bool registered = [] {
            WNDCLASS wc{};
            wc.lpfnWndProc = &RecordingOwner::Proc;
            wc.lpszClassName = "TevokRecordingOwner";
            return RegisterClass(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        // `this` travels through the create parameters to Proc, which stores it in the window.
        m_hwnd = CreateWindowEx(0, "TevokRecordingOwner", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, this);
        EXPECT_TRUE(m_hwnd);
    }
    ~RecordingOwner() override
    {
        // Skips a window already gone. Messages sent during destruction still find intact members,
        // since these are destroyed after this body.
        if (IsWindow(m_hwnd))
            DestroyWindow(m_hwnd);
    }
    RecordingOwner(const RecordingOwner&) = delete;
    RecordingOwner& operator=(const RecordingOwner&) = delete;

    HWND GetOwnerWindow() const override { return m_hwnd; }
    int GetMode() const override { return mode; }
    int GetWideFieldObjective() const override { return wideFieldObjective; }
    const CObCondition& GetRunPreset(int objective, int channel, int table) const override
    {
        // Objective and channel count from 1 and table from 0, so (2, 3, 1) reads
        // presets[1][2][1]. Valid ranges are 1 to 3, 1 to 3, and 0 to 1.
        return presets[objective - 1][channel - 1][table];
    }
    int GetCameraModel() const override { return cameraModel; }
    void ShowStatusMessage(int code, int value) override
    {
        calls.push_back("ShowStatusMessage " + std::to_string(code) + " " + std::to_string(value));
    }
    void HideStatusMessage() override { calls.push_back("HideStatusMessage"); }
    void RememberObservation() override { calls.push_back("RememberObservation"); }
    void RestoreObservation() override { calls.push_back("RestoreObservation"); }
    HRESULT DishAutoFocus(BOOL disableErgo) override
    {
        calls.push_back("DishAutoFocus " + std::to_string(disableErgo));
        // Set `autoFocusResult` to a failure code to drive the caller's error path; the call is
        // recorded either way.
        return autoFocusResult;
    }

    void OnStreamFrame(long frameNumber) override
    {
        streamFrames.push_back(frameNumber);
        // Pushed together with the number, so index i in both vectors describes the same frame.
        streamFrameThreads.push_back(GetCurrentThreadId());
    }

    // Serves the queue of the calling thread until nothing is left to dispatch.
    void Pump() { tevok::test::DispatchQueued(); }
    // Serves the queue until `count` messages of `message` arrived, at most `boundMs` of waiting.
    // The bound is real time, so it holds whatever clock the test installed.
    bool PumpUntil(UINT message, size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        // Counts everything recorded since `messages` was last cleared, so a leftover message
        // satisfies the wait early.
        return tevok::test::PumpUntil([&] { return Received(message).size() >= count; }, bound);
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        return tevok::test::PumpUntil(done, bound);
    }
    // Returns copies in order of arrival, which stay valid when `messages` is cleared.
    std::vector<ReceivedMessage> Received(UINT message) const
    {
        std::vector<ReceivedMessage> out;
        for (const ReceivedMessage& m : messages)
            if (m.message == message)
                out.push_back(m);
        return out;
    }
    std::vector<WPARAM> ReceivedIds(UINT message) const
    {
        std::vector<WPARAM> ids;
        for (const ReceivedMessage& m : Received(message))
            ids.push_back(m.wParam);
        return ids;
    }

    int mode = 0;
    int wideFieldObjective = 1;
    int cameraModel = 8;
    HRESULT autoFocusResult = S_OK;
    CObCondition presets[3][3][2];
    std::vector<std::string> calls;
    std::vector<long> streamFrames;
    std::vector<DWORD> streamFrameThreads;
    std::vector<ReceivedMessage> messages;

private:
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
            // Messages that come before WM_NCCREATE find a null pointer here and fall through to
            // DefWindowProc.
            SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            return TRUE;
        }
        auto* self = reinterpret_cast<RecordingOwner*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
        // Records application-defined messages and leaves system ones to the default handling. A
        // sender using SendMessage gets 0 back.
        if (self && msg >= WM_USER) {
            self->messages.push_back({msg, wp, lp, GetCurrentThreadId()});
            return 0;
        }
        return DefWindowProc(hwnd, msg, wp, lp);
    }

    HWND m_hwnd = nullptr;
};

} // namespace acqtest
