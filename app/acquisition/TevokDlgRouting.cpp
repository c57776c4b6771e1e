// The main window's message routing: the system menu, point broadcasts to the mode's panels,
// device changes, the mark and busy states, the wide-field commands and the keyboard commands.
#include "TevokDlg.h"
#include "WideFieldDlg.h"

#include "AboutDlg.h"
#include "CaptureStripDlg.h"
#include "AppMessages.h"
#include "AcquiredPanelDlg.h"
#include "ConditionPanelDlg.h"
#include "DeviceDialogs.h"
#include "GuideDlg.h"
#include "MarkRegistrationBar.h"
#include "InProcessPanelDlg.h"
#include "LiveDlg.h"
#include "LogFile.h"
#include "MarkModePanelDlg.h"
#include "PointTextListDlg.h"
#include "Settings.h"
#include "TemperatureDlg.h"
#include "TimeLapseSettingDlg.h"

#include "res/ResourceIds.h"
#include "res/SetPanelResourceIds.h"
#include "res/StringTable.h"
#include "ui/SystemMenu.h"

namespace {

// The two widths belong to the hidden and the shown control panel; the height is the same for
// both.
constexpr int kNarrowWidth = 882;
constexpr int kFullWidth = 1280;
constexpr int kMainHeight = 994;

// Sends to a window that may not exist.
void SendTo(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && window->GetSafeHwnd())
        window->SendMessage(message, wParam, lParam);
}

// The message is queued, so the caller goes on before the receiver has handled it, unlike with
// SendTo. What lParam refers to must therefore still be valid later.
void PostTo(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && window->GetSafeHwnd())
        window->PostMessage(message, wParam, lParam);
}

} // namespace

void TevokDlg::AppendSystemMenuItems()
{
    // With FALSE, GetSystemMenu gives this window its own copy of the menu, which can be changed
    // without affecting other windows. Each call of this method appends the items once more, so it
    // belongs to one-time setup.
    CMenu* menu = CMenu::FromHandle(::GetSystemMenu(m_hWnd, FALSE));
    if (!menu)
        return;
    menu->AppendMenu(MF_SEPARATOR);
    const std::string about = "&About " + GetEditionTitle() + "...";
    menu->AppendMenu(MF_STRING, kSysAbout, about.c_str());
    const std::pair<UINT, UINT> items[] = {
        {32784, kSysDeviceInfo}, {32786, kSysErrorInfo}, {32787, kSysPreferences}, {32785, kSysHideControlPanel}};
    for (const auto& [stringId, command] : items) {
        const std::string text = LoadResourceString(stringId);
        // A string that cannot be loaded leaves its item out instead of adding a blank line to the
        // menu.
        if (!text.empty())
            menu->AppendMenu(MF_STRING, command, text.c_str());
    }
}

LRESULT TevokDlg::OnSysCommand(WPARAM wParam, LPARAM lParam)
{
    // Windows uses the low four bits of a system command internally, so they are masked off before
    // the comparison. The kSys ids must have those bits clear to match here.
    const UINT command = static_cast<UINT>(wParam) & 0xFFF0;
    switch (command) {
    case kSysAbout: {
        AboutDlg about(this);
        about.DoModal();
        return 0;
    }
    case kSysDeviceInfo:
    case kSysErrorInfo:
        // OnInitMenuPopup greys these two items by the same flag; the test here covers a command
        // that arrives after the run has become busy.
        if (m_docRun.statusBusy) {
            AfxMessageBox("Now Time-Lapse is busy.", MB_OK);
            return 0;
        }
        if (command == kSysDeviceInfo) {
            DeviceInfoDlg info(this);
            info.m_pMainDlg = this;
            info.DoModal();
        } else {
            ErrorInfoDlg errors(this);
            // The dialog works on copies of the three status values, taken when it opens.
            errors.m_errorStatus = m_microscope.m_state.errorStatus;
            errors.m_initErrorStatus = m_microscope.m_state.initErrorStatus;
            errors.m_runErrorStatus = m_microscope.m_state.runErrorStatus;
            errors.m_bFourReam = m_microscope.IsDishTypeFourReam();
            errors.DoModal();
        }
        return 0;
    case kSysPreferences: RunPreferences(); return 0;
    case kSysHideControlPanel: {
        CMenu* menu = CMenu::FromHandle(::GetSystemMenu(m_hWnd, FALSE));
        // The item's check mark holds the state: unchecked means the panel is shown, so this
        // command hides it. Without a menu, hide is false and the full width is set.
        const bool hide = menu && !(menu->GetMenuState(kSysHideControlPanel, MF_BYCOMMAND) & MF_CHECKED);
        if (menu)
            menu->CheckMenuItem(kSysHideControlPanel, MF_BYCOMMAND | (hide ? MF_CHECKED : MF_UNCHECKED));
        m_frame.SetBitmap(static_cast<HBITMAP>((hide ? m_bmpFrameNarrow : m_bmpFrameFull).GetSafeHandle()));
        SetWindowPos(nullptr, 0, 0, hide ? kNarrowWidth : kFullWidth, kMainHeight, SWP_NOMOVE | SWP_NOZORDER);
        return 0;
    }
    default: return DefWindowProc(WM_SYSCOMMAND, wParam, lParam);
    }
}

// Shows the preferences, works out what differs from the stored settings, stores the new values
// and then refreshes only what the differences touch. Cancel leaves everything as it was.
void TevokDlg::RunPreferences()
{
    PreferencesDlg preferences(this);
    preferences.m_pMainDlg = this;
    preferences.m_pDocument = &m_docRun;
    const bool connected = IsCameraConnected() && IsMicroscopeConnected();
    preferences.m_bDevicesConnected = connected;
    // The camera model is asked for only while both devices are connected; otherwise
    // m_bMsecAllowed keeps the dialog's own initial value.
    if (connected)
        preferences.m_bMsecAllowed = GetCameraModel() == 12 || GetCameraModel() == 13;
    if (preferences.DoModal() != IDOK)
        return;

    // The old settings are captured before Change below overwrites them, as the flags that follow
    // compare the dialog with them.
    const auto before = g_settings.Snapshot();
    const bool unitChange =
        preferences.m_nExposureUnit != before->UNIT_EXPOSURE || preferences.m_nEpiLampUnit != before->UNIT_EPI_LAMP;
    // Both sides are reduced to true or false first, so a stored value of 2 against a new 1 does
    // not count as a change.
    const bool enableChange = (preferences.m_nDish == 1) != (m_docRun.dividedDish.enabled != 0);
    const bool afChange = (preferences.m_bAFMode != 0) != (before->AF_MODE != 0) ||
        (preferences.m_bMarkWindow != 0) != (before->MARK_WINDOW != 0);
    // The heater choice is an index in which 0 means on. Choice 0 gives heaterOn 1, and with a
    // stored HEATER_ON of 1 heaterChange stays false, so nothing is sent to the microscope.
    const int heaterOn = preferences.m_nHeater == 0 ? 1 : 0;
    const bool heaterChange = heaterOn != (before->HEATER_ON != 0 ? 1 : 0);
    // All values go in with one Change, before the refreshes below, so code that reads g_settings
    // while it redraws gets the new units and modes.
    g_settings.Change([&](AppSettings& s) {
        s.DRAW_SETTING_LIVE = preferences.m_bDataInput;
        s.SHOW_CAPTURE_FOLDER = preferences.m_bExplorerCapture;
        s.SHOW_EXPORT_FOLDER = preferences.m_bExplorerExport;
        s.UNIT_EXPOSURE = preferences.m_nExposureUnit;
        s.UNIT_EPI_LAMP = preferences.m_nEpiLampUnit;
        s.AF_MODE = preferences.m_bAFMode;
        s.MARK_WINDOW = preferences.m_bMarkWindow;
        s.HEATER_ON = heaterOn;
    });
    if (enableChange)
        m_docRun.dividedDish.enabled = preferences.m_nDish == 1 ? 1 : 0;

    if (heaterChange) {
        m_microscope.SendTemperatureControl();
        ShowPanelOf(PanelSlot::Temperature);
    }
    if (unitChange) {
        // Only the panels of the current mode are redrawn for a new unit. Live and setting mode
        // share the condition panel, and setting mode also has its own list to repaint.
        switch (m_nMode) {
        case kModeLive:
        case kModeSetting:
            if (m_pConditionDlg) {
                m_pConditionDlg->ShowExposureUnit(TRUE);
                m_pConditionDlg->UpdateControls();
            }
            if (m_nMode == kModeSetting && m_pSettingDlg)
                m_pSettingDlg->Invalidate();
            break;
        case kModeInProcess:
            if (m_pInProcessDlg)
                m_pInProcessDlg->Invalidate();
            break;
        case kModeAcquired:
            if (m_pAcquiredDlg)
                m_pAcquiredDlg->Invalidate();
            break;
        case kModeMarkRegistration:
            if (m_pMarkModeDlg)
                m_pMarkModeDlg->UpdateControls();
            break;
        default: break;
        }
    }
    if (enableChange) {
        if (m_nMode == kModeSetting)
            ShowPanelOf(PanelSlot::Setting);
        ShowPanelOf(PanelSlot::Guide);
    }
    // The mark button and the mode buttons depend on AF_MODE and MARK_WINDOW; outside live mode
    // nothing is redrawn for them here.
    if (afChange && m_nMode == kModeLive) {
        if (m_pLiveDlg)
            m_pLiveDlg->UpdateMarkButton();
        UpdateModeButtons(TRUE);
    }
}

LRESULT TevokDlg::OnInitMenuPopup(WPARAM wParam, LPARAM lParam)
{
    // The high word of lParam is nonzero when the window's system menu opens; other popups are
    // left alone.
    if (!HIWORD(lParam))
        return 0;
    CMenu* menu = CMenu::FromHandle(reinterpret_cast<HMENU>(wParam));
    if (!menu)
        return 0;
    auto enable = [menu](UINT item, bool on) {
        menu->EnableMenuItem(item, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    // While the window is minimized all four added items are greyed, whatever the state of the
    // run.
    if (::IsIconic(m_hWnd)) {
        for (UINT item : {kSysDeviceInfo, kSysErrorInfo, kSysPreferences, kSysHideControlPanel})
            enable(item, false);
        return 0;
    }
    if (m_docRun.statusBusy) {
        enable(kSysDeviceInfo, false);
        enable(kSysErrorInfo, false);
    } else {
        enable(kSysDeviceInfo, true);
        // The error dialog is offered only when a connected microscope reports a nonzero status.
        // IsMicroscopeConnected comes first, so the status is not asked for without a connection.
        enable(kSysErrorInfo, IsMicroscopeConnected() && m_microscope.GetErrorStatus() != 0);
    }
    enable(kSysPreferences, true);
    enable(kSysHideControlPanel, true);
    return 0;
}

void TevokDlg::OnRButtonUp(UINT, CPoint point)
{
    // The main window's own area, outside every panel: its system menu, as the window manager's
    // own menu cannot carry the program's items.
    ClientToScreen(&point);
    ui::ShowSystemMenu(m_hWnd, point);
}

// ---- Point broadcasts ---------------------------------------------------------------------------

CWnd* TevokDlg::ModePointPanel()
{
    if (m_nMode == kModeInProcess)
        return PanelWindowIfReal(PanelSlot::InProcess);
    if (m_nMode == kModeAcquired)
        return PanelWindowIfReal(PanelSlot::Acquired);
    return nullptr;
}

// A panel slot may hold a placeholder instead of its real panel. Such a slot counts as empty here,
// so broadcasts skip it.
CWnd* TevokDlg::PanelWindowIfReal(PanelSlot slot) { return IsPlaceholder(slot) ? nullptr : PanelWindow(slot); }

// A wParam of 0 addresses the points shown by the mode's panel, anything else those of the viewer.
// The point list and the guide get both kinds, with wParam passed on so they can tell them apart.
LRESULT TevokDlg::OnPointsChanged(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0)
        SendTo(ModePointPanel(), WM_POINTS_CHANGED, 0, lParam);
    else
        SendTo(PanelWindowIfReal(PanelSlot::Viewer), WM_POINTS_CHANGED, 1, lParam);
    SendTo(PanelWindowIfReal(PanelSlot::PointList), WM_POINTS_CHANGED, wParam, lParam);
    SendTo(PanelWindowIfReal(PanelSlot::Guide), WM_POINTS_CHANGED, wParam, lParam);
    return 0;
}

// Routed like OnPointsChanged, except that the point list is not told about a selection.
LRESULT TevokDlg::OnSelectPoint(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0)
        SendTo(ModePointPanel(), WM_SELECT_POINT, 0, lParam);
    else
        SendTo(PanelWindowIfReal(PanelSlot::Viewer), WM_SELECT_POINT, 1, lParam);
    SendTo(PanelWindowIfReal(PanelSlot::Guide), WM_SELECT_POINT, wParam, lParam);
    return 0;
}

LRESULT TevokDlg::OnPanelUpdate(WPARAM wParam, LPARAM lParam)
{
    SendTo(PanelWindowIfReal(PanelSlot::InProcess), WM_PANEL_UPDATE, wParam, lParam);
    return 0;
}

// Posts instead of sending, so it returns before the panels have refreshed and a sender does not
// wait for their work.
LRESULT TevokDlg::OnPointsChangedAsync(WPARAM wParam, LPARAM lParam)
{
    PostTo(ModePointPanel(), WM_POINTS_CHANGED, wParam, lParam);
    PostTo(PanelWindowIfReal(PanelSlot::PointList), WM_POINTS_CHANGED, wParam, lParam);
    PostTo(PanelWindowIfReal(PanelSlot::Guide), WM_POINTS_CHANGED, wParam, lParam);
    return 0;
}

// ---- Device changes -----------------------------------------------------------------------------

LRESULT TevokDlg::OnDeviceChanged(WPARAM wParam, LPARAM)
{
    const int id = static_cast<int>(wParam);
    // Ids 19 and 20 are trigger events, not state changes: they press a button of the setting or
    // live panel and return without marking or reading any device data. In other modes they do
    // nothing.
    if (id == 19) {
        if (m_nMode == kModeSetting && m_microscope.IsMemorizeTrigger())
            PostTo(m_pSettingDlg.get(), WM_COMMAND, IDC_REGISTER, 0);
        return 0;
    }
    if (id == 20) {
        if (m_nMode == kModeLive && m_microscope.IsCapturingTrigger())
            PostTo(m_pLiveDlg.get(), WM_COMMAND, 1008, 0);
        return 0;
    }
    // The flag is set before the busy test, so a change reported while the devices are busy is
    // still marked even though nothing is read or redrawn now. An id without a flag gives null.
    if (std::atomic<std::int32_t>* dirty = DeviceDirtyFlag(id, m_microscope, m_camera))
        *dirty = 1;
    if (m_bDeviceBusy)
        return 0;
    // Both states are read before the refresh, because the panels draw from m_state.
    m_microscope.GetMicroscopeData(FALSE);
    m_camera.GetCameraData(FALSE);
    RefreshForDevice(id);
    return 0;
}

void TevokDlg::UpdateConditionPanel()
{
    if (m_pConditionDlg)
        m_pConditionDlg->UpdateControls();
}

void TevokDlg::SetConditionTarget(int point)
{
    if (m_pConditionDlg)
        m_pConditionDlg->SetTargetPoint(point);
}

// Maps a device id to the panels that show its value. Panels are created on demand, so each call
// is guarded against null, and an unknown id refreshes nothing. A new id needs a case here to
// become visible.
void TevokDlg::RefreshForDevice(int id)
{
    auto markMode = [this] {
        if (m_pMarkModeDlg)
            m_pMarkModeDlg->UpdateControls();
    };
    auto liveButtons = [this] {
        if (m_pLiveDlg)
            m_pLiveDlg->UpdateToolButtons();
    };
    switch (id) {
    case 1:
        if (m_pGuideDlg)
            m_pGuideDlg->SetFieldOfView(GetCameraModel(), m_microscope.m_state.objective);
        if (m_pLiveDlg)
            m_pLiveDlg->UpdateDisplaySettings();
        UpdateConditionPanel();
        liveButtons();
        break;
    case 2:
        UpdateConditionPanel();
        liveButtons();
        break;
    // Both stage axes share one case, since each view takes x and y together. A move also shifts
    // what the wide-field and marker views show.
    case 3:
    case 4:
        if (m_pGuideDlg)
            m_pGuideDlg->SetStagePosition(m_microscope.m_state.x, m_microscope.m_state.y);
        UpdateConditionPanel();
        markMode();
        RefreshWideFieldView();
        RefreshMarkerSeekView();
        UpdateWideFieldPanel(false);
        break;
    case 5:
        UpdateConditionPanel();
        markMode();
        if (m_pSettingDlg)
            m_pSettingDlg->UpdateRegisterState();
        break;
    case 6:
    case 7:
    case 8:
    case 16:
        UpdateConditionPanel();
        markMode();
        break;
    // These four ids go to the temperature panel alone; no other panel is refreshed for them.
    case 9:
    case 10:
    case 11:
    case 12: ShowPanelOf(PanelSlot::Temperature); break;
    case 13:
    case 14:
    case 18:
    case 21:
    case 22:
    case 24:
        UpdateConditionPanel();
        markMode();
        liveButtons();
        break;
    case 15:
        UpdateConditionPanel();
        if (m_pSettingDlg)
            m_pSettingDlg->UpdateRegisterState();
        break;
    case 17:
        UpdateConditionPanel();
        UpdateWideFieldPanel(false);
        break;
    // Besides the wide-field view, the guide has to follow to the well that is now current.
    case 23:
        UpdateConditionPanel();
        UpdateWideFieldPanel(false);
        RefreshWideFieldView();
        if (m_pGuideDlg)
            m_pGuideDlg->SyncWell();
        break;
    default: break;
    }
}

// ---- Busy and mark states, wide field, blur, temperature ----------------------------------------

LRESULT TevokDlg::OnBusyState(WPARAM wParam, LPARAM lParam)
{
    // A wParam of 0 means busy, and the guide is locked for that time; any other value unlocks it.
    if (m_pGuideDlg)
        m_pGuideDlg->SetLocked(wParam == 0);
    SendTo(m_pMarkBar.get(), WM_BUSY_STATE, wParam, lParam);
    SendTo(m_pMarkModeDlg.get(), WM_BUSY_STATE, wParam, lParam);
    return 0;
}

// A wParam of 0 starts a mark registration and any other value ends it. During it the guide is
// locked, camera polling is off and the devices count as busy, so OnDeviceChanged only marks
// changes. The end call must follow, or all three stay that way.
LRESULT TevokDlg::OnMarkRegistration(WPARAM wParam, LPARAM lParam)
{
    const BOOL done = wParam != 0;
    if (m_pGuideDlg)
        m_pGuideDlg->SetLocked(!done);
    // At the start the first overlay box is emptied, so no old box lies over the live image.
    if (!done && m_pLiveDlg)
        m_pLiveDlg->SetOverlayBox(0, CRect());
    SendTo(m_pMarkModeDlg.get(), WM_BUSY_STATE, wParam, lParam);
    m_camera.EnabledPolling(done);
    SetDeviceBusy(!done);
    return 0;
}

LRESULT TevokDlg::OnWideFieldCommand(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case kWideFieldClear:
        if (m_pWideFieldDlg)
            m_pWideFieldDlg->OnClear();
        break;
    case kWideFieldBrowse:
        if (m_pWideFieldDlg)
            m_pWideFieldDlg->OnBrowse();
        break;
    case kWideFieldBrowseAll:
        if (m_pWideFieldDlg)
            m_pWideFieldDlg->OnBrowseAll();
        break;
    case kWideFieldRegisterCells:
        if (m_pWideFieldDlg)
            m_pWideFieldDlg->OnRegisterPoints();
        break;
    case kWideFieldSave:
        if (m_pWideFieldDlg)
            m_pWideFieldDlg->OnSaveImage();
        break;
    // Code 12 carries no wide-field action; it only has the setting panel check its register
    // button again.
    case 12:
        if (m_pSettingDlg)
            m_pSettingDlg->UpdateRegisterState();
        break;
    default:
        // The view's button states; anything above 12 is nobody's.
        if (wParam < 12)
            RouteToWideFieldBrowsePanel(wParam, lParam);
        break;
    }
    return 0;
}

LRESULT TevokDlg::OnBlurCancel(WPARAM, LPARAM)
{
    int running = 1;
    // Only a running blur, state 1, can move to the cancelled state 2. The exchange is atomic, so
    // a cancel that arrives when the state is 0 leaves it at 0 and cannot stop the next blur.
    m_nBlurState.compare_exchange_strong(running, 2);
    return 0;
}

// ---- Keyboard commands --------------------------------------------------------------------------

LRESULT TevokDlg::OnKeySave(WPARAM, LPARAM)
{
    if (m_nMode == kModeLive && m_pCaptureStrip)
        m_pCaptureStrip->SaveImages();
    else if (m_nMode == kModeSetting)
        PostTo(m_pSettingDlg.get(), WM_COMMAND, IDC_SAVE, 0);
    else if (m_nMode == kModeInProcess && m_pInProcessDlg)
        m_pInProcessDlg->OnSave();
    else if (m_nMode == kModeAcquired && m_pAcquiredDlg)
        m_pAcquiredDlg->OnSave();
    return 0;
}

LRESULT TevokDlg::OnKeyOpen(WPARAM, LPARAM)
{
    if (m_nMode == kModeSetting)
        PostTo(m_pSettingDlg.get(), WM_COMMAND, IDC_LOAD, 0);
    else if (m_nMode == kModeAcquired)
        OnOpen();
    return 0;
}

LRESULT TevokDlg::OnKeyNew(WPARAM, LPARAM)
{
    // Both lists of the setting panel are emptied, list 0 first; in other modes the key does
    // nothing.
    if (m_nMode == kModeSetting && m_pSettingDlg) {
        m_pSettingDlg->OnClearList(0, 0);
        m_pSettingDlg->OnClearList(1, 0);
    }
    return 0;
}

LRESULT TevokDlg::OnActivate(WPARAM wParam, LPARAM)
{
    SetFocus();
    if (LOWORD(wParam) == 0) // deactivated
        return 0;
    if (m_nMode == kModeSetting && m_pSettingDlg)
        m_pSettingDlg->RefreshPanes();
    else if (m_nMode == kModeInProcess && m_pInProcessDlg)
        m_pInProcessDlg->RefreshPanes();
    else if (m_nMode == kModeAcquired && m_pAcquiredDlg)
        m_pAcquiredDlg->RefreshPanes();
    return 0;
}

LRESULT TevokDlg::OnKeySelectAll(WPARAM, LPARAM)
{
    if (m_nMode == kModeLive && m_pCaptureStrip)
        m_pCaptureStrip->SelectAll();
    return 0;
}

LRESULT TevokDlg::OnKeyDeselectAll(WPARAM, LPARAM)
{
    if (m_nMode == kModeLive && m_pCaptureStrip)
        m_pCaptureStrip->DeselectAll();
    return 0;
}

LRESULT TevokDlg::OnKeyDelete(WPARAM, LPARAM)
{
    if (m_nMode == kModeLive && m_pCaptureStrip)
        m_pCaptureStrip->DeleteSelected(TRUE);
    return 0;
}
