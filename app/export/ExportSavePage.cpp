/*
 * Runs the second page of an export wizard, where format, movie timing, Z range and folder are
 * chosen and the save is started. OnInitDialog fills the page from the settings and the first
 * page's values; after that, DoDataExchange moves the inputs between the controls and m_values.
 * Frame rate and total time depend on each other, and the setting AVI_INPUT_TIME decides which one
 * the user enters and which is calculated. EnableInputs closes and reopens the page around a run,
 * and SnapshotValues fixes the values for it in m_snapshot.
 */
#include "ExportSavePage.h"

#include "AcquisitionServices.h"
#include "AppMessages.h"
#include "PathUtil.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "res/ExportWizardResourceIds.h"

#include "ui/DialogService.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kTimingEdits[] = {IDC_AVI_RATE, IDC_AVI_TOTAL, IDC_AVI_FREQUENCY};
// Disabled while a run goes; the wizard's own inputs come on top.
constexpr int kBusyControls[] = {IDC_EXPORT_FORMAT,
                                 IDC_Z_SAVE,
                                 IDC_Z_BY_FOCUS,
                                 IDC_Z_BY_RANGE,
                                 IDC_Z_FROM_LABEL,
                                 IDC_Z_FROM,
                                 IDC_Z_TO_LABEL,
                                 IDC_Z_TO,
                                 IDC_EXPORT_ADVANCED,
                                 IDC_AVI_RATE,
                                 IDC_AVI_TOTAL,
                                 IDC_AVI_FREQUENCY,
                                 IDC_AVI_RATE_SPIN,
                                 IDC_AVI_TOTAL_SPIN,
                                 IDC_AVI_BY_RATE,
                                 IDC_AVI_BY_TOTAL,
                                 IDC_AVI_GROUP,
                                 IDC_AVI_RATE_LABEL,
                                 IDC_AVI_TOTAL_LABEL,
                                 IDC_AVI_FREQUENCY_ON,
                                 IDC_AVI_FREQUENCY_LABEL,
                                 IDC_EXPORT_FOLDER,
                                 IDC_EXPORT_BROWSE,
                                 IDC_EXPORT_SAVE,
                                 IDCANCEL};

CComboBox* Combo(CWnd* page, int id) { return static_cast<CComboBox*>(page->GetDlgItem(id)); }
CSpinButtonCtrl* Spin(CWnd* page, int id) { return static_cast<CSpinButtonCtrl*>(page->GetDlgItem(id)); }

} // namespace

// The ranges of a single id are deliberate in effect: these macros pass the control's id, so one
// handler can serve several spins or edits.
BEGIN_MESSAGE_MAP(CExportSavePage, CSaveWorkerDialog)
ON_BN_CLICKED(IDC_EXPORT_SAVE, OnSave)
ON_BN_CLICKED(IDC_EXPORT_BROWSE, OnBrowse)
ON_CBN_SELCHANGE(IDC_EXPORT_FORMAT, OnFormatChanged)
ON_BN_CLICKED(IDC_AVI_BY_RATE, OnByRate)
ON_BN_CLICKED(IDC_AVI_BY_TOTAL, OnByTotal)
ON_BN_CLICKED(IDC_Z_SAVE, OnZControls)
ON_BN_CLICKED(IDC_Z_BY_FOCUS, OnZControls)
ON_BN_CLICKED(IDC_Z_BY_RANGE, OnZControls)
ON_CBN_SELCHANGE(IDC_Z_FROM, OnZFromChanged)
ON_CBN_SELCHANGE(IDC_Z_TO, OnZToChanged)
ON_BN_CLICKED(IDC_EXPORT_ADVANCED, OnAdvanced)
ON_NOTIFY_RANGE(UDN_DELTAPOS, IDC_AVI_RATE_SPIN, IDC_AVI_RATE_SPIN, OnTimingSpin)
ON_NOTIFY_RANGE(UDN_DELTAPOS, IDC_AVI_TOTAL_SPIN, IDC_AVI_TOTAL_SPIN, OnTimingSpin)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_AVI_RATE, IDC_AVI_RATE, OnKillFocusTiming)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_AVI_TOTAL, IDC_AVI_TOTAL, OnKillFocusTiming)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_AVI_FREQUENCY, IDC_AVI_FREQUENCY, OnKillFocusTiming)
ON_MESSAGE(WM_TEVOK_EDIT_ENTER, OnEditEnter)
END_MESSAGE_MAP()

CExportSavePage::CExportSavePage(UINT templateId, CExportFirstPage& firstPage)
    : CSaveWorkerDialog(templateId, &firstPage), m_firstPage(firstPage)
{
    m_startButtonId = IDC_EXPORT_SAVE;
    // These pointers are shared with the first page, which must outlive this page because
    // m_firstPage refers to it.
    m_pDocument = firstPage.m_pDocument;
    m_pMainDlg = firstPage.m_pMainDlg;
    m_pServices = firstPage.m_pServices;
}

CExportSavePage::~CExportSavePage() = default;

BOOL CExportSavePage::OnInitDialog()
{
    // m_edits and kTimingEdits are matched by index, so another timing edit needs an entry in
    // both.
    for (std::size_t i = 0; i < std::size(kTimingEdits); ++i)
        m_edits[i].SubclassDlgItem(kTimingEdits[i], this);
    CSaveWorkerDialog::OnInitDialog();
    // The folder reaches its field through the UpdateData(FALSE) in the timing update further
    // down.
    m_values.folder = g_settings->EXPORT;
    OpenWizard();

    const int frames = Frames();
    const int range = m_firstPage.Values().range;
    m_frequencyOffered = IsFrequencyOffered(range);
    CComboBox* formats = Combo(this, IDC_EXPORT_FORMAT);
    // The choice varies with the range, the frame count and the wizard, so an item's position says
    // nothing about its format. The id is therefore kept as item data.
    const std::vector<int> ids = ExportFormatIds(IsMovieAllowed(range, frames), LargeImage());
    for (int id : ids) {
        const int item = formats->AddString(FindExportFormat(id)->label);
        formats->SetItemData(item, static_cast<DWORD_PTR>(id));
    }
    const int preselect = PreselectedFormat(ids, g_settings->FILE_DEFAULT_EXPORT);
    // Uses the position in `ids` as list index, so the items must stay in that order. An id that
    // is not offered gives an index past the end, which clears the selection, and ReadFormat then
    // stores -1.
    formats->SetCurSel(static_cast<int>(std::find(ids.begin(), ids.end(), preselect) - ids.begin()));
    ReadFormat();

    const OpeningTiming opening = OpenMovieTiming(frames, g_settings->AVI_RATE, g_settings->AVI_TIME,
                                                  g_settings->AVI_INPUT_TIME, g_settings->AVI_FREQUENCY);
    // UpdateAviControls reads the mode from the settings, so a mode that the opening did not
    // accept is reset there as well; otherwise the radio buttons would contradict the values.
    if (opening.inputTime != g_settings->AVI_INPUT_TIME)
        g_settings.Change([](AppSettings& s) { s.AVI_INPUT_TIME = 0; });
    m_values.frameRate = opening.timing.frameRate;
    m_values.totalTime = opening.timing.totalTime;
    m_values.frequencyOn = opening.frequencyOn;
    m_values.frequency = opening.frequency;
    Spin(this, IDC_AVI_RATE_SPIN)->SetRange32(1, 60);
    // The total time ends at the frame count: with 120 frames the arrows stop at 120. OnTimingSpin
    // clamps to the same limits.
    Spin(this, IDC_AVI_TOTAL_SPIN)->SetRange32(1, frames);
    // The value the user enters is kept and the other one is derived from it.
    if (opening.inputTime)
        UpdateFrameRate();
    else
        UpdateTotalTime();
    SetBusyState(0);
    return TRUE;
}

BOOL CExportSavePage::PreTranslateMessage(MSG* msg)
{
    // In a timing edit, Enter is handed to that edit. Anywhere else it is swallowed, so it cannot
    // press the dialog's default button and start or close something by accident.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        for (CEnterEdit& edit : m_edits)
            if (edit.GetSafeHwnd() && msg->hwnd == edit.GetSafeHwnd())
                return edit.PreTranslateMessage(msg);
        return TRUE;
    }
    return CSaveWorkerDialog::PreTranslateMessage(msg);
}

void CExportSavePage::DoDataExchange(CDataExchange* dx)
{
    // The DDX functions work on CString and int, so these values pass through locals and are
    // copied back only when reading.
    CString folder(m_values.folder.c_str()), rate(m_rateText.c_str());
    int frequencyOn = m_values.frequencyOn, saveZ = m_values.saveZStack;
    DDX_Text(dx, IDC_EXPORT_FOLDER, folder);
    DDX_Text(dx, IDC_AVI_RATE, m_values.frameRate);
    // A failed range check leaves the exchange by an exception and makes UpdateData return FALSE.
    // The number itself is already in m_values by then, which is why TimingEdited keeps a copy.
    // Each check has to follow its own DDX call directly, so that the message refers to the right
    // field.
    DDV_MinMaxInt(dx, m_values.frameRate, 1, 60);
    DDX_Text(dx, IDC_AVI_TOTAL, m_values.totalTime);
    DDV_MinMaxInt(dx, m_values.totalTime, 1, 99999);
    DDX_Text(dx, IDC_AVI_FREQUENCY, m_values.frequency);
    DDV_MinMaxInt(dx, m_values.frequency, 2, 99);
    DDX_Check(dx, IDC_AVI_FREQUENCY_ON, frequencyOn);
    DDX_Text(dx, IDC_AVI_RATE_TEXT, rate);
    DDX_Check(dx, IDC_Z_SAVE, saveZ);
    DDX_Radio(dx, IDC_Z_BY_FOCUS, m_values.zMode);
    // Reached only when all range checks passed, so after a refused number the folder, the two
    // check states, the format and the Z lists keep their former values.
    if (dx->m_bSaveAndValidate) {
        m_values.folder = std::string(folder);
        m_values.frequencyOn = frequencyOn != 0;
        m_values.saveZStack = saveZ != 0;
        ReadFormat();
        ReadZLists();
    }
}

void CExportSavePage::ReadFormat()
{
    CComboBox* formats = Combo(this, IDC_EXPORT_FORMAT);
    const int item = formats->GetCurSel();
    // -1 means that no format is selected.
    m_values.formatId = item < 0 ? -1 : static_cast<int>(formats->GetItemData(item));
}

void CExportSavePage::ReadZLists()
{
    CComboBox* from = Combo(this, IDC_Z_FROM);
    CComboBox* to = Combo(this, IDC_Z_TO);
    // The item data are signed offsets widened to pointer size; the cast to int brings a negative
    // one back unchanged. An empty list reads as 0.
    m_values.zFrom = from->GetCurSel() < 0 ? 0 : static_cast<int>(from->GetItemData(from->GetCurSel()));
    m_values.zTo = to->GetCurSel() < 0 ? 0 : static_cast<int>(to->GetItemData(to->GetCurSel()));
}

void CExportSavePage::UpdateAdvancedButton()
{
    const ExportFormat* format = ChosenFormat();
    // Stays closed without a format and for formats with 16 grey bits. The movie controls are
    // refreshed in the same call, as they depend on the format too.
    GetDlgItem(IDC_EXPORT_ADVANCED)->EnableWindow(format && format->greyBits != 16);
    UpdateAviControls();
}

void CExportSavePage::UpdateAviControls()
{
    // The mode lives in the settings and not in m_values, so DoDataExchange does not cover these
    // two radio buttons and they are set by hand.
    const int inputTime = g_settings->AVI_INPUT_TIME;
    static_cast<CButton*>(GetDlgItem(IDC_AVI_BY_RATE))->SetCheck(inputTime == 0 ? BST_CHECKED : BST_UNCHECKED);
    static_cast<CButton*>(GetDlgItem(IDC_AVI_BY_TOTAL))->SetCheck(inputTime == 1 ? BST_CHECKED : BST_UNCHECKED);
    // m_enabled keeps the movie controls closed during a run, even when a movie format is chosen.
    const bool movie = MovieChosen() && m_enabled;
    for (int id : {IDC_AVI_RATE, IDC_AVI_RATE_SPIN})
        GetDlgItem(id)->EnableWindow(movie && inputTime == 0);
    for (int id : {IDC_AVI_TOTAL, IDC_AVI_TOTAL_SPIN})
        GetDlgItem(id)->EnableWindow(movie && inputTime == 1);
    for (int id : {IDC_AVI_FREQUENCY, IDC_AVI_FREQUENCY_ON, IDC_AVI_FREQUENCY_LABEL})
        GetDlgItem(id)->EnableWindow(movie && m_frequencyOffered);
    for (int id : {IDC_AVI_BY_RATE, IDC_AVI_BY_TOTAL, IDC_AVI_GROUP, IDC_AVI_RATE_LABEL, IDC_AVI_TOTAL_LABEL})
        GetDlgItem(id)->EnableWindow(movie);
    // When the total time is entered, the calculated rate appears as plain text in the place of
    // the rate edit.
    GetDlgItem(IDC_AVI_RATE)->ShowWindow(inputTime == 0 ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_AVI_RATE_TEXT)->ShowWindow(inputTime == 1 ? SW_SHOW : SW_HIDE);
}

// The frame rate leads and the total time follows. UpdateData(FALSE) rewrites all bound fields
// from m_values, not just the timing, so read the controls first if their present content must
// survive.
void CExportSavePage::UpdateTotalTime()
{
    const MovieTiming timing = TimingFromRate(Frames(), m_values.frameRate);
    m_values.totalTime = timing.totalTime;
    m_rateText = timing.rateText;
    Spin(this, IDC_AVI_RATE_SPIN)->SetPos(m_values.frameRate);
    Spin(this, IDC_AVI_TOTAL_SPIN)->SetPos(m_values.totalTime);
    UpdateData(FALSE);
}

// The counterpart of UpdateTotalTime: the total time leads, and the rate and its text follow.
void CExportSavePage::UpdateFrameRate()
{
    const MovieTiming timing = TimingFromTotal(Frames(), m_values.totalTime);
    m_values.frameRate = timing.frameRate;
    m_rateText = timing.rateText;
    Spin(this, IDC_AVI_RATE_SPIN)->SetPos(m_values.frameRate);
    Spin(this, IDC_AVI_TOTAL_SPIN)->SetPos(m_values.totalTime);
    UpdateData(FALSE);
}

void CExportSavePage::FillZRangeLists()
{
    CComboBox* from = Combo(this, IDC_Z_FROM);
    CComboBox* to = Combo(this, IDC_Z_TO);
    // The lists are rebuilt whenever the inputs are reopened, so the Z range returns to the full
    // stack after a run.
    from->ResetContent();
    to->ResetContent();
    const std::vector<int> offsets = ZListOffsets();
    // A range needs two different planes; with fewer, the stack option is closed.
    if (offsets.size() >= 2) {
        for (int offset : offsets)
            for (CComboBox* list : {from, to}) {
                const int item = list->AddString(ZOffsetText(offset).c_str());
                list->SetItemData(item, static_cast<DWORD_PTR>(static_cast<std::intptr_t>(offset)));
            }
        // The full range is preselected: with five offsets, "From" gets index 4 and "To" index 0.
        from->SetCurSel(from->GetCount() - 1);
        to->SetCurSel(0);
        GetDlgItem(IDC_Z_SAVE)->EnableWindow(m_enabled);
    } else {
        GetDlgItem(IDC_Z_SAVE)->EnableWindow(FALSE);
        // Both the value and the box are cleared, since no exchange follows here:
        // EnableZRangeControls looks at the value, and the next UpdateData(TRUE) would read the
        // box.
        if (m_values.saveZStack) {
            m_values.saveZStack = false;
            static_cast<CButton*>(GetDlgItem(IDC_Z_SAVE))->SetCheck(BST_UNCHECKED);
        }
    }
    ReadZLists();
    EnableZRangeControls();
}

void CExportSavePage::EnableZRangeControls()
{
    // The state of the check box itself counts, so it has to be enabled or disabled before this
    // call, as FillZRangeLists does.
    const bool on = m_enabled && m_values.saveZStack && GetDlgItem(IDC_Z_SAVE)->IsWindowEnabled();
    GetDlgItem(IDC_Z_BY_FOCUS)->EnableWindow(on);
    // Large images offer no choice by range.
    GetDlgItem(IDC_Z_BY_RANGE)->EnableWindow(on && !LargeImage());
    // zMode is the 0-based position in the radio group, so 1 is its second button.
    for (int id : {IDC_Z_FROM_LABEL, IDC_Z_FROM, IDC_Z_TO_LABEL, IDC_Z_TO})
        GetDlgItem(id)->EnableWindow(on && m_values.zMode == 1);
}

void CExportSavePage::EnableInputs(BOOL enable)
{
    // Set first, because the update methods called below test it.
    m_enabled = enable != FALSE;
    if (!m_enabled) {
        // Closing is unconditional, while reopening enables just the three controls without
        // further conditions directly. The others are left to the methods that know their rules,
        // so a control added to kBusyControls also needs a place on the way back.
        for (int id : kBusyControls)
            GetDlgItem(id)->EnableWindow(FALSE);
        EnableWizardInputs(false);
        return;
    }
    for (int id : {IDC_EXPORT_FOLDER, IDC_EXPORT_BROWSE, IDCANCEL})
        GetDlgItem(id)->EnableWindow(TRUE);
    GetDlgItem(IDC_EXPORT_FORMAT)->EnableWindow(HasImageOutput());
    EnableWizardInputs(true);
    FillZRangeLists();
    UpdateAdvancedButton();
}

bool CExportSavePage::SnapshotValues()
{
    if (!UpdateData(TRUE))
        return false;
    // A separate copy, so that later changes of m_values do not reach a run. It is taken only
    // after the range checks passed.
    m_snapshot = m_values;
    return true;
}

void CExportSavePage::StoreTimingSettings(const ExportSaveValues& values) const
{
    g_settings.Change([&values](AppSettings& s) {
        s.AVI_RATE = values.frameRate;
        s.AVI_TIME = values.totalTime;
        // "Off" is stored as 1. The edit accepts 2 to 99, so 1 cannot be mistaken for a chosen
        // frequency.
        s.AVI_FREQUENCY = values.frequencyOn ? values.frequency : 1;
    });
}

// A given folder only gets its closing backslash; an empty one is passed by reference to
// EnsureFolder, and whatever that leaves in it is the result.
std::string CExportSavePage::ResolveFolder(const std::string& folder)
{
    std::string resolved = folder;
    if (resolved.empty())
        EnsureFolder(resolved);
    else
        AppendBackslash(resolved);
    return resolved;
}

// Borrows the shared status window for this page and returns null when there is none. The result
// belongs in LeaveStatusWindow, which gives the window back.
CStatusMessageDlg* CExportSavePage::JoinStatusWindow()
{
    CStatusMessageDlg* status = m_pServices ? m_pServices->GetStatusWindow() : nullptr;
    if (!status || !status->GetSafeHwnd())
        return nullptr;
    const CWnd* previous = status->SetParent(this);
    // The handle is kept and not the CWnd pointer, because MFC may return a temporary object that
    // does not last beyond the current message.
    m_statusParent = previous ? previous->GetSafeHwnd() : nullptr;
    status->ShowMessage(5, -1, -1);
    return status;
}

// Accepts the null of a failed JoinStatusWindow. It must run before this page's window is
// destroyed, as Windows destroys child windows along with their parent. With no former parent, the
// null handle makes the desktop the parent.
void CExportSavePage::LeaveStatusWindow(CStatusMessageDlg* status)
{
    if (!status)
        return;
    status->HideMessage();
    ::SetParent(status->GetSafeHwnd(), m_statusParent);
    m_statusParent = nullptr;
}

void CExportSavePage::SaveSucceeded()
{
    // The folder shown is the one in the settings, not the text on the page.
    if (g_settings->SHOW_EXPORT_FOLDER)
        ui::Dialogs()->ShowFolder(m_hWnd, g_settings->EXPORT);
}

void CExportSavePage::OnSave() { StartSave(); }

void CExportSavePage::OnBrowse()
{
    // Reads the page first, so that browsing starts from the folder as typed. An out-of-range
    // number ends the call here, after its message.
    if (!UpdateData(TRUE))
        return;
    std::string folder = m_values.folder;
    if (!BrowseForFolder(folder))
        return;
    AppendBackslash(folder);
    m_values.folder = folder;
    // Writes this one field only and leaves the others alone.
    SetDlgItemText(IDC_EXPORT_FOLDER, folder.c_str());
}

void CExportSavePage::OnFormatChanged()
{
    ReadFormat();
    UpdateAdvancedButton();
}

void CExportSavePage::OnByRate()
{
    g_settings.Change([](AppSettings& s) { s.AVI_INPUT_TIME = 0; });
    // The rate leads from now on, so the total time is calculated from it again.
    UpdateTotalTime();
    UpdateAviControls();
}

void CExportSavePage::OnByTotal()
{
    // The setting changes before the controls are refreshed from it. Rate and total time stay as
    // they are; the rate is recalculated once the total time is edited.
    g_settings.Change([](AppSettings& s) { s.AVI_INPUT_TIME = 1; });
    UpdateAviControls();
}

void CExportSavePage::OnZControls()
{
    if (UpdateData(TRUE))
        EnableZRangeControls();
}

void CExportSavePage::OnZFromChanged()
{
    // "From" never lies above "To" in the lists.
    CComboBox* from = Combo(this, IDC_Z_FROM);
    CComboBox* to = Combo(this, IDC_Z_TO);
    // A smaller index lies higher in the stack. With "From" moved to index 1 and "To" at 3, "To"
    // follows to 1.
    if (from->GetCurSel() < to->GetCurSel())
        to->SetCurSel(from->GetCurSel());
    ReadZLists();
}

void CExportSavePage::OnZToChanged()
{
    CComboBox* from = Combo(this, IDC_Z_FROM);
    CComboBox* to = Combo(this, IDC_Z_TO);
    // The same rule from the other side: the list just changed keeps its choice and the other one
    // follows.
    if (to->GetCurSel() > from->GetCurSel())
        from->SetCurSel(to->GetCurSel());
    ReadZLists();
}

void CExportSavePage::OnAdvanced() { RunAdvancedSettings(); }

void CExportSavePage::OnTimingSpin(UINT id, NMHDR* header, LRESULT* result)
{
    *result = 0;
    // Takes in a number that was typed but not yet confirmed, so the step starts from what the
    // user sees.
    if (!UpdateData(TRUE))
        return;
    const int delta = reinterpret_cast<NMUPDOWN*>(header)->iDelta;
    if (id == static_cast<UINT>(IDC_AVI_RATE_SPIN)) {
        // The notification comes before the spin moves and carries the proposed step, so the new
        // value is calculated here: 60 plus 1 stays 60.
        m_values.frameRate = std::clamp(m_values.frameRate + delta, 1, 60);
        UpdateTotalTime();
    } else {
        // The inner maximum keeps the upper bound from falling below 1, for which std::clamp is
        // undefined.
        m_values.totalTime = std::clamp(m_values.totalTime + delta, 1, std::max(Frames(), 1));
        UpdateFrameRate();
    }
}

void CExportSavePage::TimingEdited(int id)
{
    // A refused number has already overwritten its field: after typing 75 as the rate, m_values
    // holds 75 when the check fails. The copy undoes that.
    const ExportSaveValues before = m_values;
    if (!UpdateData(TRUE)) {
        // The range message was shown: the value before comes back.
        m_values = before;
        UpdateData(FALSE);
        return;
    }
    // The frequency affects neither of the two values, so an edit there only needs the reading
    // above.
    if (id == IDC_AVI_RATE)
        UpdateTotalTime();
    else if (id == IDC_AVI_TOTAL)
        UpdateFrameRate();
}

void CExportSavePage::OnKillFocusTiming(UINT id)
{
    // A run's disabled edits lose focus too; their values are the snapshot's.
    if (m_enabled)
        TimingEdited(static_cast<int>(id));
}

// Enter applies a typed value while the focus stays in the edit, by the same path as leaving it.
LRESULT CExportSavePage::OnEditEnter(WPARAM id, LPARAM)
{
    if (m_enabled)
        TimingEdited(static_cast<int>(id));
    return 0;
}
