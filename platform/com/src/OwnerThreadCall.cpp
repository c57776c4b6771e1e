/*
 * Runs work on the thread that constructed the object and hands its HRESULT back. The constructor
 * records the thread id and creates a message-only window there. Call runs the work directly on
 * that thread and otherwise sends it through the window.
 */
#include "com/ComApi.h"

#include "win/Messages.h"
#include "win/Sync.h"

#include <mutex>

namespace {

constexpr char kClassName[] = "TevokComOwnerThread";

LRESULT OwnerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterOwnerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = &OwnerWndProc;
        wc.lpszClassName = kClassName;
        RegisterClass(&wc);
    });
}

} // namespace

namespace com {

OwnerThreadCall::OwnerThreadCall() : m_ownerTid(GetCurrentThreadId())
{
    RegisterOwnerClass();
    m_hwnd = CreateWindowEx(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

OwnerThreadCall::~OwnerThreadCall()
{
    // DestroyWindow works only on the thread that created the window, so destruction belongs on
    // the owner thread.
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

bool OwnerThreadCall::IsOwnerThread() const { return GetCurrentThreadId() == m_ownerTid; }

HRESULT OwnerThreadCall::Call(const std::function<HRESULT()>& work) const
{
    if (!work)
        return E_POINTER;
    HRESULT result = RPC_E_DISCONNECTED;
    // Captures result and work by reference, so it must finish before Call returns.
    auto guarded = [&] {
        try {
            result = work();
        } catch (...) {
            result = E_UNEXPECTED; // nothing may be thrown across the call
        }
    };
    if (IsOwnerThread()) {
        guarded();
        return result;
    }
    if (!m_hwnd || !win::RunOnWindowThread(m_hwnd, guarded))
        return RPC_E_DISCONNECTED;
    return result;
}

} // namespace com
