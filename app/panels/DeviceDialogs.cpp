/*
 * Runs four separate modal dialogs: a device table, a decoded view of three error bytes, the
 * preferences and the choice of what to print. Their controls are filled in OnInitDialog from the
 * settings, the device wrappers, the document or members set by the caller. The preferences and
 * print dialogs leave the user's answer in public members and store nothing themselves, so the
 * caller has to act on it after IDOK.
 */
#include "DeviceDialogs.h"

#include "DeviceInfoRules.h"
#include "MainWindowServices.h"
#include "Settings.h"
#include "WaitUtil.h"

#include "model/ExperimentDoc.h"
#include "res/DialogResourceIds.h"

#include <cstdio>
#include <string>
#include <vector>

// ---- Device information ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(DeviceInfoDlg, CBaseDialog)
ON_NOTIFY(NM_CLICK, IDC_DEVICE_LIST, OnClickList)
END_MESSAGE_MAP()

DeviceInfoDlg::DeviceInfoDlg(CWnd* parent) : CBaseDialog(IDD_DEVICE_INFO, parent) { }

void DeviceInfoDlg::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_DEVICE_LIST, m_list);
}

BOOL DeviceInfoDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetClientSize(*this, 455, 320);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_list.MoveWindow(0, 0, 455, 320);
    const struct {
        const char* name;
        int width;
    } columns[] = {{"Device", 80}, {"Groupe", 70}, {"Item", 150}, {"Value", 130}};
    for (int i = 0; i < 4; ++i)
        m_list.InsertColumn(i, columns[i].name, LVCFMT_LEFT, columns[i].width);

    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    CameraControl* camera = m_pMainDlg ? m_pMainDlg->GetCamera() : nullptr;
    // The devices are read once while the dialog opens, so the table shows that moment and does
    // not follow later changes.
    for (const DeviceInfoRow& row : BuildDeviceInfoRows(ReadDeviceInfo(microscope, camera))) {
        // The first column is the item's own text; the other three are subitems and need the index
        // returned here.
        const int item = m_list.InsertItem(m_list.GetItemCount(), row[0].c_str());
        for (int sub = 1; sub < 4; ++sub)
            m_list.SetItemText(item, sub, row[sub].c_str());
    }
    return TRUE;
}

void DeviceInfoDlg::OnClickList(NMHDR*, LRESULT* result)
{
    *result = 0;
    // The list sends NM_CLICK for a click on its empty area too, so a click anywhere in it closes
    // the dialog.
    EndDialog(IDOK);
}

// ---- Error information -------------------------------------------------------------------------

namespace {

// Ties one bit of one status byte to the check box that shows it.
struct ErrorBit {
    int byte; // 0 error, 1 initialize error, 2 running error
    BYTE mask;
    int id;
};
// An error byte of 0x21 ticks boxes 1080 and 1098. A bit without an entry, such as 0x04 of the
// error byte, shows only in the hexadecimal group caption.
constexpr ErrorBit kErrorBits[] = {
    {0, 0x01, 1080}, {0, 0x02, 1063}, {0, 0x20, 1098}, {1, 0x01, 1103}, {1, 0x02, 1104},
    {1, 0x04, 1105}, {1, 0x08, 1085}, {1, 0x10, 1071}, {1, 0x20, 1065}, {1, 0x40, 1099},
    {2, 0x01, 1070}, {2, 0x02, 1077}, {2, 0x04, 1100}, {2, 0x08, 1078}, {2, 0x10, 1083},
};
constexpr int kFourReamErrorCheck = 1065;

} // namespace

ErrorInfoDlg::ErrorInfoDlg(CWnd* parent) : CDialog(IDD_ERROR_INFO, parent) { }

BOOL ErrorInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The order must match ErrorBit::byte and the groups array below, which both index into it.
    const BYTE bytes[3] = {m_errorStatus, m_initErrorStatus, m_runErrorStatus};
    for (const ErrorBit& bit : kErrorBits) {
        CWnd* check = GetDlgItem(bit.id);
        if (!check)
            continue;
        check->SendMessage(BM_SETCHECK, (bytes[bit.byte] & bit.mask) ? BST_CHECKED : BST_UNCHECKED);
        // Disabled because the boxes only display the status.
        check->EnableWindow(FALSE);
    }
    const int show = m_bFourReam ? SW_SHOW : SW_HIDE;
    // The table above has already set this box from bit 0x20 of the initialize byte; here it is
    // only shown or hidden, together with its label.
    if (CWnd* check = GetDlgItem(kFourReamErrorCheck))
        check->ShowWindow(show);
    if (CWnd* label = GetDlgItem(IDC_FOUR_REAM_ERROR_LABEL))
        label->ShowWindow(show);
    const struct {
        int id;
        const char* format;
    } groups[] = {{IDC_ERROR_GROUP, "Error (Status=0x%02X)"},
                  {IDC_INIT_ERROR_GROUP, "Initialize error (Status=0x%02X)"},
                  {IDC_RUN_ERROR_GROUP, "Running error (Status=0x%02X)"}};
    for (int i = 0; i < 3; ++i) {
        char caption[64];
        std::snprintf(caption, sizeof caption, groups[i].format, static_cast<unsigned>(bytes[i]));
        SetDlgItemText(groups[i].id, caption);
    }
    return TRUE;
}

// ---- Preferences -------------------------------------------------------------------------------

namespace {

// The control's rectangle in the dialog's client coordinates, the system SetWindowPos expects for
// child windows.
CRect RectIn(CWnd& dialog, int id)
{
    CRect rect;
    if (CWnd* wnd = dialog.GetDlgItem(id)) {
        wnd->GetWindowRect(rect);
        dialog.ScreenToClient(rect);
    }
    return rect;
}

void Show(CWnd& dialog, std::initializer_list<int> ids, bool show)
{
    for (int id : ids)
        if (CWnd* wnd = dialog.GetDlgItem(id))
            wnd->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Moves each control from where it stands now, so successive calls add up. Sizes and stacking
// order stay as they are.
void MoveUp(CWnd& dialog, std::initializer_list<int> ids, int by)
{
    for (int id : ids)
        if (CWnd* wnd = dialog.GetDlgItem(id)) {
            const CRect rect = RectIn(dialog, id);
            wnd->SetWindowPos(nullptr, rect.left, rect.top - by, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
}

} // namespace

BEGIN_MESSAGE_MAP(PreferencesDlg, CBaseDialog)
ON_BN_CLICKED(IDC_PREF_AF_MODE, OnClickAFMode)
END_MESSAGE_MAP()

PreferencesDlg::PreferencesDlg(CWnd* parent) : CBaseDialog(IDD_PREFERENCES, parent) { }

// DDX_Radio stores the index of the checked button within its group, counted from the id given
// here, and -1 when none is checked. The ids named are therefore the first buttons of their
// groups.
void PreferencesDlg::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_PREF_DATA_INPUT, m_bDataInput);
    DDX_Check(dx, IDC_PREF_EXPLORER_CAPTURE, m_bExplorerCapture);
    DDX_Check(dx, IDC_PREF_EXPLORER_EXPORT, m_bExplorerExport);
    DDX_Radio(dx, IDC_PREF_UNIT_MSEC, m_nExposureUnit);
    DDX_Radio(dx, IDC_PREF_EPI_TRANSMISSION, m_nEpiLampUnit);
    DDX_Radio(dx, IDC_PREF_DISH_NORMAL, m_nDish);
    DDX_Radio(dx, IDC_PREF_HEATER_ON, m_nHeater);
    DDX_Check(dx, IDC_PREF_AF_MODE, m_bAFMode);
    DDX_Check(dx, IDC_PREF_MARK_WINDOW, m_bMarkWindow);
}

BOOL PreferencesDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    const auto settings = g_settings.Snapshot();
    m_bDataInput = settings->DRAW_SETTING_LIVE ? 1 : 0;
    m_bExplorerCapture = settings->SHOW_CAPTURE_FOLDER ? 1 : 0;
    m_bExplorerExport = settings->SHOW_EXPORT_FOLDER ? 1 : 0;
    m_nExposureUnit = settings->UNIT_EXPOSURE;
    m_nEpiLampUnit = settings->UNIT_EPI_LAMP;
    m_nDish = m_pDocument && m_pDocument->dividedDish.enabled ? 1 : 0;
    // The flag is turned round because button 0 of the pair means on.
    m_nHeater = settings->HEATER_ON ? 0 : 1;
    m_bAFMode = settings->AF_MODE ? 1 : 0;
    m_bMarkWindow = settings->MARK_WINDOW ? 1 : 0;

    // Only the button is disabled; a stored choice of this unit stays in m_nExposureUnit.
    if (CWnd* msec = GetDlgItem(IDC_PREF_UNIT_MSEC))
        msec->EnableWindow(m_bMsecAllowed);

    // Heights are measured on the template's places before anything moves.
    const CRect dish = RectIn(*this, IDC_PREF_DISH_GROUP);
    const CRect heater = RectIn(*this, IDC_PREF_HEATER_GROUP);
    const CRect afMode = RectIn(*this, IDC_PREF_AF_MODE);
    const CRect markWindow = RectIn(*this, IDC_PREF_MARK_WINDOW);
    const std::initializer_list<int> heaterGroup = {IDC_PREF_HEATER_GROUP, IDC_PREF_HEATER_LABEL, IDC_PREF_HEATER_ON,
                                                    IDC_PREF_HEATER_OFF};
    // h1 is the height freed by the hidden heater group and h2 the height freed in or by the dish
    // group. OK, Cancel and the lower window edge move up by their sum.
    int h1 = 0;
    int h2 = 0;
    if (m_bDevicesConnected) {
        if (!g_settings->HEATER_ENABLE) {
            Show(*this, heaterGroup, false);
            h1 = heater.bottom - dish.bottom;
        }
        if (m_pDocument && m_pDocument->dishType == 1) {
            SetDlgItemText(IDC_PREF_DISH_GROUP, "OV-QX-MC MOT chamber");
            Show(*this, {IDC_PREF_DISH_TYPE_LABEL, IDC_PREF_DISH_NORMAL, IDC_PREF_DISH_DIVIDED}, false);
            Show(*this, {IDC_PREF_AF_MODE, IDC_PREF_MARK_WINDOW}, true);
            // The check boxes must be filled first, because EnableAFControls reads the tick from
            // the control and not from m_bAFMode.
            UpdateData(FALSE);
            EnableAFControls();
        } else {
            SetDlgItemText(IDC_PREF_DISH_GROUP, "Dish");
            Show(*this, {IDC_PREF_DISH_TYPE_LABEL, IDC_PREF_DISH_NORMAL, IDC_PREF_DISH_DIVIDED}, true);
            Show(*this, {IDC_PREF_AF_MODE, IDC_PREF_MARK_WINDOW}, false);
            // The hidden check boxes free one row: with tops at 100 and 120, the dish group
            // becomes 20 pixels lower in height and the heater group moves up by 20.
            h2 = markWindow.top - afMode.top;
            GetDlgItem(IDC_PREF_DISH_GROUP)
                ->SetWindowPos(nullptr, 0, 0, dish.Width(), dish.Height() - h2, SWP_NOMOVE | SWP_NOZORDER);
            MoveUp(*this, heaterGroup, h2);
        }
    } else {
        Show(*this,
             {IDC_PREF_DISH_GROUP, IDC_PREF_DISH_TYPE_LABEL, IDC_PREF_DISH_NORMAL, IDC_PREF_DISH_DIVIDED,
              IDC_PREF_AF_MODE, IDC_PREF_MARK_WINDOW},
             false);
        Show(*this, heaterGroup, false);
        // Both groups go, and the two differences cover their heights and the gaps. With the dish
        // at 10 to 110 and the heater at 120 to 170, h1 is 60 and h2 is 110, so the dialog loses
        // 170 pixels.
        h1 = heater.bottom - dish.bottom;
        h2 = heater.top - dish.top;
    }
    MoveUp(*this, {IDOK, IDCANCEL}, h1 + h2);
    CRect client;
    GetClientRect(client);
    SetClientSize(*this, client.Width(), client.Height() - (h1 + h2));
    UpdateData(FALSE);
    return TRUE;
}

// Both boxes need the main window in mode 0, and the mark window box also needs the AF box ticked.
// Without a main window both are disabled.
void PreferencesDlg::EnableAFControls()
{
    const bool live = m_pMainDlg && m_pMainDlg->GetMode() == 0;
    if (CWnd* af = GetDlgItem(IDC_PREF_AF_MODE))
        af->EnableWindow(live);
    const bool afChecked =
        GetDlgItem(IDC_PREF_AF_MODE) && GetDlgItem(IDC_PREF_AF_MODE)->SendMessage(BM_GETCHECK) == BST_CHECKED;
    if (CWnd* mark = GetDlgItem(IDC_PREF_MARK_WINDOW))
        mark->EnableWindow(live && afChecked);
}

void PreferencesDlg::OnClickAFMode()
{
    if (UpdateData(TRUE))
        EnableAFControls();
}

// ---- Print -------------------------------------------------------------------------------------

PrintChannelDlg::PrintChannelDlg(CWnd* parent) : CBaseDialog(IDD_PRINT_CHANNEL, parent) { }

// Works out what can be printed, then offers exactly that, already ticked. Flags set by the caller
// beforehand are discarded.
BOOL PrintChannelDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    for (int& flag : m_nFlags)
        flag = 0;
    std::vector<std::string> pointNames;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        // The last flag depends on the document alone: the graph is offered once there are ratio
        // values.
        m_nFlags[4] = lists->ratioValues.GetSize() > 0 ? 1 : 0;
        // Collects the names of the first four selected points in document order, one for each
        // pane.
        for (int i = 0; i < lists->points.GetSize() && pointNames.size() < 4; ++i)
            if (lists->points[i].selected)
                pointNames.push_back(m_pDocument->GetPointName(i, true));
    }
    if (m_pViewer) {
        if (m_pViewer->GetPrintViewMode() == kViewChannels) {
            for (int channel = 1; channel <= 3; ++channel) {
                const std::string name = m_pDocument ? m_pDocument->filterSettings.GetName(channel) : std::string();
                // The pane number is added to the first id, so the five check box ids must be
                // consecutive.
                SetDlgItemText(IDC_PRINT_PANE1 + channel - 1, name.c_str());
            }
            SetDlgItemText(IDC_PRINT_PANE1 + 3, "Multi ch");
        } else {
            for (int i = 0; i < 4; ++i) {
                // With two selected points, panes 1 and 2 get their names and panes 3 and 4 an
                // empty text.
                const std::string text = i < static_cast<int>(pointNames.size()) ? "Point " + pointNames[i] : "";
                SetDlgItemText(IDC_PRINT_PANE1 + i, text.c_str());
            }
        }
        // Without a viewer the four pane flags stay 0 and their boxes end up disabled.
        for (int pane = 1; pane <= 4; ++pane)
            m_nFlags[pane - 1] = m_pViewer->HasValidPaneImage(pane) ? 1 : 0;
    }
    for (int i = 0; i < 5; ++i) {
        CWnd* check = GetDlgItem(IDC_PRINT_PANE1 + i);
        if (!check)
            continue;
        // An unavailable entry is disabled and unticked, so OnOK reads it back as 0.
        check->EnableWindow(m_nFlags[i] != 0);
        check->SendMessage(BM_SETCHECK, m_nFlags[i] ? BST_CHECKED : BST_UNCHECKED);
    }
    return TRUE;
}

// Returning TRUE marks the key as handled, so the dialog manager does not turn Enter into IDOK.
BOOL PrintChannelDlg::PreTranslateMessage(MSG* msg)
{
    // Only the Print button prints.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

// Replaces the availability flags with the user's ticks. After Cancel m_nFlags still holds the
// values from OnInitDialog, so it is an answer only together with IDOK.
void PrintChannelDlg::OnOK()
{
    for (int i = 0; i < 5; ++i) {
        CWnd* check = GetDlgItem(IDC_PRINT_PANE1 + i);
        m_nFlags[i] = check && check->SendMessage(BM_GETCHECK) == BST_CHECKED ? 1 : 0;
    }
    EndDialog(IDOK);
}
