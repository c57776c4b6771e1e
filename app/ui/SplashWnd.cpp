#include "SplashWnd.h"

namespace {

SplashWnd* g_current = nullptr;

bool HidesSplash(UINT message)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: return true;
    default: return false;
    }
}

} // namespace

SplashWnd::~SplashWnd()
{
    if (g_current == this)
        g_current = nullptr;
}

SplashWnd* SplashWnd::Current() { return g_current; }

BOOL SplashWnd::PreTranslateAppMessage(MSG* msg)
{
    if (!g_current || !g_current->m_hWnd || !HidesSplash(msg->message))
        return FALSE;
    g_current->HideSplash();
    return TRUE;
}

BOOL SplashWnd::Create(CWnd* parent, int width, int height)
{
    if (g_current)
        return FALSE;
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, width,
                  height, parent ? parent->GetSafeHwnd() : nullptr, 0))
        return FALSE;
    CenterWindow(parent);
    g_current = this;
    return TRUE;
}

void SplashWnd::HideSplash()
{
    if (g_current == this)
        g_current = nullptr;
    if (m_hWnd)
        DestroyWindow();
}
