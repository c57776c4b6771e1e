#include "SettingPanelHooks.h"

#include "MainWindowServices.h"

// HOOK: the setting panel's class comes with the setting panel itself; until its header is on
// this branch the calls reach no panel (the main window's member is null then anyway).
#if __has_include("TimeLapseSettingDlg.h")
#include "TimeLapseSettingDlg.h"
#define TEVOK_HAS_SETTING_PANEL 1
#endif

void CheckSettingDiskAndInterval(CMainWindowServices& main)
{
#ifdef TEVOK_HAS_SETTING_PANEL
    if (TimeLapseSettingDlg* setting = main.GetSettingPanel())
        setting->CheckDiskAndInterval();
#else
    (void)main;
#endif
}

void UpdateSettingRegisterState(CMainWindowServices& main)
{
#ifdef TEVOK_HAS_SETTING_PANEL
    if (TimeLapseSettingDlg* setting = main.GetSettingPanel())
        setting->UpdateRegisterState();
#else
    (void)main;
#endif
}
