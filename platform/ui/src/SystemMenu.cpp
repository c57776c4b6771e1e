/*
 * Keeps a CMenu per window handle to serve as its system menu, built on first request, and holds
 * the one window whose painting is locked. ShowSystemMenu climbs to the top-level window, fetches
 * its menu, announces it with WM_INITMENUPOPUP and sends the choice back as WM_SYSCOMMAND.
 * g_menusMutex guards the map. ForgetSystemMenu has to run when a handle dies, or a later window
 * with the same handle value would inherit the old menu or lock.
 */
#include "ui/SystemMenu.h"

#include "LayerCore.h"

#include <QWidget>

#include <map>
#include <memory>
#include <mutex>

namespace {

std::mutex g_menusMutex;
std::map<HWND, std::unique_ptr<CMenu>>& Menus()
{
    static std::map<HWND, std::unique_ptr<CMenu>> menus;
    return menus;
}
HWND g_locked = nullptr;

HWND TopLevelOf(HWND hwnd)
{
    while (hwnd && (ui::detail::StyleOf(hwnd) & WS_CHILD) && ::GetParent(hwnd))
        hwnd = ::GetParent(hwnd);
    return hwnd;
}

std::unique_ptr<CMenu> DefaultMenu()
{
    auto menu = std::make_unique<CMenu>();
    menu->CreatePopupMenu();
    menu->AppendMenu(MF_STRING, SC_MINIMIZE, "Mi&nimize");
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, SC_CLOSE, "&Close");
    return menu;
}

} // namespace

HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    if (!ui::detail::Data(hwnd))
        return nullptr;
    std::lock_guard lock(g_menusMutex);
    auto& slot = Menus()[hwnd];
    // Replacing the slot destroys the old CMenu, so a handle fetched earlier must not be used
    // after a revert.
    if (revert) {
        slot = DefaultMenu();
        return nullptr;
    }
    if (!slot)
        slot = DefaultMenu();
    return slot->GetSafeHmenu();
}

BOOL LockWindowUpdate(HWND hwnd)
{
    // One window can be locked at a time. Locking it again succeeds, another window is refused
    // until a null handle unlocks.
    if (hwnd && g_locked && g_locked != hwnd)
        return FALSE;
    if (!hwnd) {
        if (QWidget* widget = ui::detail::WidgetOf(g_locked)) {
            widget->setUpdatesEnabled(true);
            widget->update();
        }
        g_locked = nullptr;
        return TRUE;
    }
    QWidget* widget = ui::detail::WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    widget->setUpdatesEnabled(false);
    g_locked = hwnd;
    return TRUE;
}

BOOL IsIconic(HWND hwnd)
{
    QWidget* widget = ui::detail::WidgetOf(hwnd);
    return widget && widget->isMinimized();
}

namespace ui {

bool ShowSystemMenu(HWND hwnd, POINT screen)
{
    const HWND top = TopLevelOf(hwnd);
    const HMENU menu = GetSystemMenu(top, FALSE);
    if (!menu)
        return false;
    ::SendMessage(top, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
    const UINT command = static_cast<UINT>(CMenu::FromHandle(menu)->TrackPopupMenu(
        TPM_RETURNCMD | TPM_NONOTIFY, screen.x, screen.y, CWnd::FromHandle(top)));
    // TPM_RETURNCMD gives the chosen command as the result, 0 when the menu is dismissed.
    if (command)
        ::SendMessage(top, WM_SYSCOMMAND, command, 0);
    return true;
}

namespace detail {

void ForgetSystemMenu(HWND hwnd)
{
    std::lock_guard lock(g_menusMutex);
    Menus().erase(hwnd);
    if (g_locked == hwnd)
        g_locked = nullptr;
}

bool SystemMenuKey(HWND hwnd)
{
    RECT rect{};
    const HWND top = TopLevelOf(hwnd);
    ::GetWindowRect(top, &rect);
    return ShowSystemMenu(top, POINT{rect.left, rect.top});
}

} // namespace detail
} // namespace ui
