// The time-lapse setting panel's checks that the point and schedule panes run after a change.
#pragma once

class CMainWindowServices;

// TimeLapseSettingDlg::CheckDiskAndInterval of the main window's setting panel, when there is one.
void CheckSettingDiskAndInterval(CMainWindowServices& main);
// TimeLapseSettingDlg::UpdateRegisterState of the main window's setting panel, when there is one.
void UpdateSettingRegisterState(CMainWindowServices& main);
