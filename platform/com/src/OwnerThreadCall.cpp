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

OwnerThreadCall::OwnerThreadCall() : ownerTid_(GetCurrentThreadId())
{
    RegisterOwnerClass();
    hwnd_ = CreateWindowEx(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

OwnerThreadCall::~OwnerThreadCall()
{
    if (hwnd_) DestroyWindow(hwnd_);
}

bool OwnerThreadCall::IsOwnerThread() const { return GetCurrentThreadId() == ownerTid_; }

HRESULT OwnerThreadCall::Call(const std::function<HRESULT()>& work) const
{
    if (!work) return E_POINTER;
    HRESULT result = RPC_E_DISCONNECTED;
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
    if (!hwnd_ || !win::RunOnWindowThread(hwnd_, guarded)) return RPC_E_DISCONNECTED;
    return result;
}

} // namespace com
