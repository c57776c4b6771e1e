/*
 * Shows a start-up picture until a timer, a key press or a mouse press removes it. g_current holds
 * the current splash: CreateWindowOf sets it, another creation is refused while it is set, and
 * hiding or destroying the splash clears it. Keys and clicks count only if the application passes
 * its messages to PreTranslateAppMessage.
 */
#include "SplashWnd.h"

#include "Settings.h"
#include "WaitUtil.h"
#include "res/ResourceIds.h"

#include <memory>

namespace {

SplashWnd* g_current = nullptr;
// Kept as a switch, always on.
bool g_showSplash = true;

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

BEGIN_MESSAGE_MAP(SplashWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

SplashWnd::~SplashWnd()
{
    if (g_current == this)
        g_current = nullptr;
}

SplashWnd* SplashWnd::Current() { return g_current; }

BOOL SplashWnd::ShowSplash(CWnd* mainWnd)
{
    if (!g_showSplash || g_current)
        return FALSE;
    // The window owns the object from here: it deletes itself once its window is destroyed.
    auto splash = std::make_unique<SplashWnd>();
    splash->m_deleteWhenDestroyed = true;
    if (!splash->Create(mainWnd))
        return FALSE;
    // UpdateWindow paints the picture now, without waiting for the message loop to run.
    splash.release()->UpdateWindow();
    return TRUE;
}

BOOL SplashWnd::PreTranslateAppMessage(MSG* msg)
{
    // The target window is not tested, so a press meant for another window also hides the splash.
    // TRUE reports the message as handled, so the press is used up.
    if (!g_current || !g_current->m_hWnd || !HidesSplash(msg->message))
        return FALSE;
    g_current->HideSplash();
    return TRUE;
}

BOOL SplashWnd::Create(CWnd* parent)
{
    if (g_current)
        return FALSE;
    const UINT id = g_settings->edition == 1 ? IDB_SPLASH_SECOND_EDITION : IDB_SPLASH_FIRST_EDITION;
    if (!m_bitmap.LoadBitmap(id))
        return FALSE;
    // The text goes into the bitmap itself before the window exists, so OnPaint only has to copy.
    DrawVersionText(m_bitmap);
    BITMAP info{};
    m_bitmap.GetBitmap(&info);
    return CreateWindowOf(parent, info.bmWidth, info.bmHeight);
}

BOOL SplashWnd::Create(CWnd* parent, int width, int height)
{
    if (g_current)
        return FALSE;
    return CreateWindowOf(parent, width, height);
}

BOOL SplashWnd::CreateWindowOf(CWnd* parent, int width, int height)
{
    // Set before CreateEx because OnCreate runs inside that call.
    g_current = this;
    if (!CreateEx(0, AfxRegisterWndClass(0, ::LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW))), "",
                  WS_POPUP | WS_VISIBLE, 0, 0, width, height, parent ? parent->GetSafeHwnd() : nullptr, 0)) {
        g_current = nullptr;
        return FALSE;
    }
    return TRUE;
}

int SplashWnd::OnCreate(CREATESTRUCT* create)
{
    if (CWnd::OnCreate(create) == -1)
        return -1;
    CenterWindow();
    // The timer ends with the window, so no KillTimer is needed.
    SetTimer(kHideTimer, kHideAfterMs);
    return 0;
}

void SplashWnd::OnPaint()
{
    CPaintDC dc(this);
    if (!m_bitmap.GetSafeHandle())
        return;
    CDC mem;
    if (!mem.CreateCompatibleDC(&dc))
        return;
    BITMAP info{};
    m_bitmap.GetBitmap(&info);
    CBitmap* old = mem.SelectObject(&m_bitmap);
    dc.BitBlt(0, 0, info.bmWidth, info.bmHeight, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

void SplashWnd::OnTimer(UINT_PTR id)
{
    if (id == kHideTimer)
        HideSplash();
}

void SplashWnd::HideSplash()
{
    if (g_current == this)
        g_current = nullptr;
    // Fetched before DestroyWindow, after which `this` may be deleted, so only this local is used
    // from there on. The final UpdateWindow repaints at once what the splash had covered.
    CWnd* mainWnd = AfxGetMainWnd();
    // A splash made by ShowSplash is gone after this.
    if (m_hWnd)
        DestroyWindow();
    if (mainWnd && mainWnd->GetSafeHwnd())
        mainWnd->UpdateWindow();
}

void SplashWnd::PostNcDestroy()
{
    if (g_current == this)
        g_current = nullptr;
    if (m_deleteWhenDestroyed)
        delete this;
}
