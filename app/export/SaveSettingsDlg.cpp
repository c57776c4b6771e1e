/*
 * Shows one acquisition condition from the document and saves it either to a settings file or into
 * one of three sample presets. Shown picks the condition from the objective, the channel and the
 * live state, and both the display and the preset save go through it. The creator has to set the
 * document, objective and channel before the dialog opens, since OnInitDialog reads them at once.
 * OnMode keeps the sample buttons in step with the mode, and OnOK branches on it.
 */
#include "SaveSettingsDlg.h"

#include "AcquisitionServices.h"
#include "NameTables.h"
#include "PathUtil.h"
#include "Settings.h"
#include "model/ExperimentDoc.h"
#include "res/SaveResourceIds.h"
#include "ui/DialogService.h"

#include <algorithm>
#include <cstdio>

namespace {

// File dialog flags (the platform's values).
constexpr DWORD kOfnOverwritePrompt = 0x2;
constexpr DWORD kOfnHideReadOnly = 0x4;

struct Place {
    int id;
    int x, y, cx, cy;
};

// Pixels: six label and value rows, the two modes, the three samples, Save and Close.
constexpr Place kLayout[] = {
    {IDC_SETTINGS_OBJECTIVE_LABEL, 16, 12, 102, 24},
    {IDC_SETTINGS_OBJECTIVE, 118, 12, 140, 24},
    {IDC_SETTINGS_FILTER_LABEL, 16, 36, 102, 24},
    {IDC_SETTINGS_FILTER, 118, 36, 140, 24},
    {IDC_SETTINGS_LIGHT_LABEL, 16, 60, 102, 24},
    {IDC_SETTINGS_LIGHT, 118, 60, 140, 24},
    {IDC_SETTINGS_EXPOSURE_LABEL, 16, 84, 102, 24},
    {IDC_SETTINGS_EXPOSURE, 118, 84, 140, 24},
    {IDC_SETTINGS_GAIN_LABEL, 16, 108, 102, 24},
    {IDC_SETTINGS_GAIN, 118, 108, 140, 24},
    {IDC_SETTINGS_RESOLUTION_LABEL, 16, 132, 102, 24},
    {IDC_SETTINGS_RESOLUTION, 118, 132, 140, 24},
    {IDC_SETTINGS_TO_FILE, 16, 156, 245, 24},
    {IDC_SETTINGS_TO_SIMPLE, 16, 188, 245, 24},
    {IDC_SETTINGS_BRIGHT, 49, 212, 210, 24},
    {IDC_SETTINGS_MIDDLE, 49, 236, 210, 24},
    {IDC_SETTINGS_DARK, 49, 260, 210, 24},
};

// Indexed by the sample number, so the order must match the radio buttons and the last index of
// levelPresets.
constexpr const char* kSampleNames[] = {"Bright sample", "Middle sample", "Dark sample"};

} // namespace

BEGIN_MESSAGE_MAP(CSaveSettingsDlg, CBaseDialog)
ON_BN_CLICKED(IDC_SETTINGS_TO_FILE, OnMode)
ON_BN_CLICKED(IDC_SETTINGS_TO_SIMPLE, OnMode)
END_MESSAGE_MAP()

CSaveSettingsDlg::CSaveSettingsDlg(CWnd* parent) : CBaseDialog(IDD_SAVE_SETTINGS, parent) { }

CSaveSettingsDlg::~CSaveSettingsDlg() = default;

// Without services the answer is false, which selects the preset at index 0.
bool CSaveSettingsDlg::Live() const { return m_pServices && m_pServices->IsLiveObservation(); }

// Returns a reference into the document, not a copy. Objective and channel count from 1 and are
// not range-checked here: objective 2, channel 3 and live give presets[1][2][1].
CObCondition& CSaveSettingsDlg::Shown() const
{
    return m_pDocument->presets[m_nObjective - 1][m_nChannel - 1][Live() ? 1 : 0];
}

BOOL CSaveSettingsDlg::OnInitDialog()
{
    // The buttons must be attached to their windows before the bitmap, tooltip and position calls
    // below.
    m_save.SubclassDlgItem(IDOK, this);
    m_close.SubclassDlgItem(IDCANCEL, this);
    CBaseDialog::OnInitDialog();

    if (CWnd* parent = GetParent()) {
        CRect r;
        parent->GetWindowRect(r);
        SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    m_close.LoadBitmaps(606, 607, 606, 606);
    m_close.SetToolTipText("Close");
    m_save.LoadBitmaps(IDB_SAVE_SETTINGS, IDB_SAVE_SETTINGS_PRESSED, IDB_SAVE_SETTINGS, IDB_SAVE_SETTINGS);
    m_save.SetToolTipText("Save");
    for (const Place& p : kLayout)
        GetDlgItem(p.id)->SetWindowPos(nullptr, p.x, p.y, p.cx, p.cy, SWP_NOZORDER);
    m_save.SetWindowPos(nullptr, 8, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_close.SetWindowPos(nullptr, 138, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The difference between window and client size is the frame, added so that the client area
    // becomes 268 by 343. A 300 by 400 window with a 284 by 361 client has a frame of 16 by 39 and
    // is resized to 284 by 382.
    CRect window, client;
    GetWindowRect(window);
    GetClientRect(client);
    SetWindowPos(nullptr, 0, 0, 268 + window.Width() - client.Width(), 343 + window.Height() - client.Height(),
                 SWP_NOMOVE | SWP_NOZORDER);

    const CObCondition& shown = Shown();
    SetDlgItemText(IDC_SETTINGS_LIGHT_LABEL, m_nChannel == 1 ? "DIA" : "EPI");
    SetDlgItemText(IDC_SETTINGS_OBJECTIVE, GetObjectiveName(m_nObjective, m_pDocument->nosepieceType).c_str());
    SetDlgItemText(IDC_SETTINGS_FILTER, m_pDocument->filterSettings.GetName(m_nChannel).c_str());
    SetDlgItemText(IDC_SETTINGS_LIGHT, shown.GetLightText().c_str());
    SetDlgItemText(IDC_SETTINGS_EXPOSURE, shown.GetExposureText().c_str());
    char gain[32];
    std::snprintf(gain, sizeof gain, "%.2lf", shown.detailedgain);
    SetDlgItemText(IDC_SETTINGS_GAIN, gain);
    SetDlgItemText(IDC_SETTINGS_RESOLUTION, GetResolutionName(shown.resolution).c_str());
    // Sets the radio buttons from the members; the samples are enabled afterwards from the same
    // m_nMode.
    UpdateData(FALSE);
    EnableSamples();
    return TRUE;
}

void CSaveSettingsDlg::DoDataExchange(CDataExchange* dx)
{
    // DDX_Radio stores the zero-based position within the group that starts at the given button,
    // or -1 if none is checked.
    DDX_Radio(dx, IDC_SETTINGS_TO_FILE, m_nMode);
    DDX_Radio(dx, IDC_SETTINGS_BRIGHT, m_nSample);
}

void CSaveSettingsDlg::EnableSamples()
{
    for (int id : {IDC_SETTINGS_BRIGHT, IDC_SETTINGS_MIDDLE, IDC_SETTINGS_DARK})
        GetDlgItem(id)->EnableWindow(m_nMode == 1);
}

void CSaveSettingsDlg::OnMode()
{
    // m_nMode still holds the old choice on a click, so the controls are read before the samples
    // are switched.
    if (UpdateData(TRUE))
        EnableSamples();
}

void CSaveSettingsDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_nMode == 1) {
        // A group with nothing checked yields -1, which becomes 0 here and keeps both array
        // accesses in range.
        const int sample = std::clamp(m_nSample, 0, 2);
        const std::string question = std::string("Save as \"Simple Setting\" for \"") + kSampleNames[sample] + "\".";
        // Declining leaves the dialog open and the preset untouched.
        if (MessageBox(question.c_str(), nullptr, MB_OKCANCEL) != IDOK)
            return;
        // Changes the preset in the document in memory; this branch writes no file.
        m_pDocument->levelPresets[m_nObjective - 1][m_nChannel - 1][sample] = Shown();
        EndDialog(IDOK);
        return;
    }
    ui::FileDialogRequest request;
    request.open = false;
    request.filter = GetEditionTitle() + " settings files (*.xml)|*.xml||";
    request.defaultExtension = "xml";
    request.flags = kOfnHideReadOnly | kOfnOverwritePrompt;
    request.initialFolder = g_settings->SETTINGS;
    // Leaving the file dialog without a choice returns to this dialog with nothing saved.
    if (!ui::Dialogs()->FileDialog(m_hWnd, request))
        return;
    // A refused write keeps the dialog and the remembered folder, so the user can choose another place.
    if (!m_pDocument->SaveChannelSettings(request.fileName, m_nObjective, m_nChannel, Live() ? 1 : 0)) {
        MessageBox("Save failed.", nullptr, MB_OK);
        return;
    }
    const std::string folder = GetFolderOfPath(request.fileName);
    g_settings.Change([&folder](AppSettings& s) { s.SETTINGS = folder; });
    EndDialog(IDOK);
}
