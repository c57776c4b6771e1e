// Helpers of the list and schedule tests: acting on a modal dialog from inside its loop, and
// reading and pressing its controls by id.
#pragma once

#include "ui/Afx.h"

#include <functional>
#include <string>
#include <vector>

namespace listtest {

constexpr UINT WM_ACT_ON_MODAL = WM_APP + 72;

// Acts on the modal dialog from inside its loop: a posted message comes back until the active
// window is a dialog holding `marker` (a control only that dialog has), then the act runs on it.
class ModalActor : public CWnd {
public:
    struct Act {
        int marker;
        std::function<void(HWND)> act;
    };
    std::vector<Act> acts;
    int retries = 0;
    ModalActor() { CreateEx(0, AfxRegisterWndClass(0), "actor", WS_POPUP, 0, 0, 1, 1, nullptr, 0); }
    ModalActor(const ModalActor&) = delete;
    ModalActor& operator=(const ModalActor&) = delete;
    ~ModalActor() override { DestroyWindow(); }
    void Queue(int marker, std::function<void(HWND)> act)
    {
        acts.push_back({marker, std::move(act)});
        PostMessage(WM_ACT_ON_MODAL, 0, 0);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ACT_ON_MODAL && !acts.empty()) {
            HWND active = ::GetActiveWindow();
            if (!active || !::GetDlgItem(active, acts.front().marker)) {
                // The dialog is not up yet; a bounded number of turns of the loop.
                if (++retries < 100000)
                    PostMessage(WM_ACT_ON_MODAL, 0, 0);
                return 0;
            }
            retries = 0;
            Act act = std::move(acts.front());
            acts.erase(acts.begin());
            act.act(active);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

inline std::string Text(HWND dialog, int id)
{
    CString text;
    CWnd::FromHandle(dialog)->GetDlgItemText(id, text);
    return static_cast<const char*>(text);
}

inline bool Visible(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }

inline void Press(HWND dialog, int id)
{
    ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

} // namespace listtest
