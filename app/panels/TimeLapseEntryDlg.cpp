/*
 * Edits one schedule block as a cycle time and a total time and derives the number of rounds from
 * them. OnInitDialog turns the block's interval and rounds into amounts with units; after that, a
 * change to either time or its unit goes through Recalculate, which reads the controls, stores the
 * new interval and rounds and refreshes the warning. The opener fills the public fields before the
 * dialog runs and afterwards reads m_result to learn whether to save, delete or leave the block.
 */
#include "TimeLapseEntryDlg.h"

#include "ExperimentDoc.h"
#include "MainWindowServices.h"
#include "ScheduleRules.h"
#include "WaitUtil.h"
#include "res/ListResourceIds.h"
#include "res/SetPanelResourceIds.h"

namespace {

constexpr COLORREF kWarningBack = RGB(247, 252, 253);
constexpr COLORREF kWarningText = RGB(255, 0, 0);
constexpr int kStreamGroupHeight = 56;
constexpr int kDishTypeFourCompartments = 1;

struct Unit {
    const char* name;
    int multiplier;
};
// The multiplier is stored as item data in both unit combos, so SelectUnit and Multiplier work
// from it and not from the text or the position.
constexpr Unit kUnits[] = {{"seconds", kUnitSeconds}, {"minutes", kUnitMinutes}, {"hours", kUnitHours}};

} // namespace

BEGIN_MESSAGE_MAP(TimeLapseEntryDlg, CBaseDialog)
ON_BN_CLICKED(IDC_ENTRY_SAVE, OnSave)
ON_BN_CLICKED(IDC_ENTRY_DELETE, OnDelete)
ON_BN_CLICKED(IDC_ENTRY_STREAM, OnStreamSetting)
ON_CBN_SELCHANGE(IDC_ENTRY_CYCLE_UNIT, OnUnitChanged)
ON_CBN_SELCHANGE(IDC_ENTRY_TOTAL_UNIT, OnUnitChanged)
ON_EN_KILLFOCUS(IDC_ENTRY_CYCLE, OnValueKillFocus)
ON_EN_KILLFOCUS(IDC_ENTRY_TOTAL, OnValueKillFocus)
ON_EN_KILLFOCUS(IDC_ENTRY_STREAM_TIME, OnStreamTimeKillFocus)
END_MESSAGE_MAP()

TimeLapseEntryDlg::TimeLapseEntryDlg(CWnd* anchor) : CBaseDialog(IDD_TIME_LAPSE_ENTRY, anchor), m_anchor(anchor) { }

// The order matters: the combos are filled before SelectUnit searches them, the stream state is
// settled before the label and hint that depend on it, and ShowValues runs once the members hold
// the converted amounts.
BOOL TimeLapseEntryDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    const int mode = m_pMainDlg->GetMode();
    if (mode == 2 || mode == 3) {
        m_pMainDlg->ViewerAbortCalculation();
        m_pMainDlg->ViewerTogglePlayback(TRUE);
    }
    m_warning.SubclassDlgItem(IDC_ENTRY_WARNING, this);
    m_warning.SetBkColor(kWarningBack);
    m_warning.SetTextColor(kWarningText);

    // Rows, then the stream group, then hint, warning and buttons below whatever is shown.
    const int rows[3][3] = {{IDC_ENTRY_CYCLE_LABEL, IDC_ENTRY_CYCLE, IDC_ENTRY_CYCLE_UNIT},
                            {IDC_ENTRY_TOTAL_LABEL, IDC_ENTRY_TOTAL, IDC_ENTRY_TOTAL_UNIT},
                            {IDC_ENTRY_ROUNDS_LABEL, IDC_ENTRY_ROUNDS, 0}};
    for (int r = 0; r < 3; ++r) {
        const int y = 12 + 28 * r;
        GetDlgItem(rows[r][0])->MoveWindow(46, y + 3, 110, 18);
        GetDlgItem(rows[r][1])->MoveWindow(160, y, 80, 22);
        if (rows[r][2])
            GetDlgItem(rows[r][2])->MoveWindow(248, y, 100, 120);
    }
    GetDlgItem(IDC_ENTRY_STREAM_GROUP)->MoveWindow(34, 96, 330, 48);
    GetDlgItem(IDC_ENTRY_STREAM)->MoveWindow(46, 108, 130, 22);
    GetDlgItem(IDC_ENTRY_STREAM_LABEL)->MoveWindow(184, 111, 80, 18);
    GetDlgItem(IDC_ENTRY_STREAM_TIME)->MoveWindow(264, 108, 50, 22);
    GetDlgItem(IDC_ENTRY_STREAM_UNIT)->MoveWindow(320, 111, 30, 18);
    // Without the stream group, the hint, warning and buttons close the gap: the buttons sit at y
    // 142, or at 142 + 56 = 198 when the group is shown, and the client height goes from 183 to
    // 239 in step.
    const int shift = m_streamAllowed ? kStreamGroupHeight : 0;
    GetDlgItem(IDC_ENTRY_HINT)->MoveWindow(46, 98 + shift, 320, 18);
    GetDlgItem(IDC_ENTRY_WARNING)->MoveWindow(20, 118 + shift, 358, 18);
    const LONG buttonsY = 142 + shift;
    SetUpHoverButtons(*this,
                      {
                          {&m_save,
                           IDC_ENTRY_SAVE,
                           m_newEntry ? IDB_ADD : IDB_CHANGE,
                           m_newEntry ? IDB_ADD_PRESSED : IDB_CHANGE_PRESSED,
                           m_newEntry ? "Add" : "Change",
                           {20, buttonsY}},
                          {&m_delete, IDC_ENTRY_DELETE, IDB_DELETE, IDB_DELETE_PRESSED, "Delete", {141, buttonsY}},
                          {&m_close, IDOK, IDB_CLOSE, IDB_CLOSE_PRESSED, "Close", {262, buttonsY}},
                      });
    SetClientSize(*this, 398, 183 + shift);
    if (m_anchor && m_anchor->m_hWnd) {
        CRect anchor;
        CRect own;
        m_anchor->GetWindowRect(anchor);
        GetWindowRect(own);
        SetWindowPos(nullptr, anchor.right - own.Width(), anchor.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

    // The caption names the action as the picture does.
    GetDlgItem(IDC_ENTRY_SAVE)->SetWindowText(m_newEntry ? "Add" : "Change");
    if (m_newEntry || m_readOnly)
        GetDlgItem(IDC_ENTRY_DELETE)->ShowWindow(SW_HIDE);
    if (m_readOnly) {
        GetDlgItem(IDC_ENTRY_SAVE)->ShowWindow(SW_HIDE);
        for (int id : {IDC_ENTRY_CYCLE, IDC_ENTRY_TOTAL, IDC_ENTRY_STREAM_TIME})
            static_cast<CEdit*>(GetDlgItem(id))->SetReadOnly(TRUE);
        GetDlgItem(IDC_ENTRY_CYCLE_UNIT)->EnableWindow(FALSE);
        GetDlgItem(IDC_ENTRY_TOTAL_UNIT)->EnableWindow(FALSE);
    }
    for (int id : {IDC_ENTRY_CYCLE_UNIT, IDC_ENTRY_TOTAL_UNIT}) {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(id));
        for (const Unit& unit : kUnits) {
            const int index = combo->AddString(unit.name);
            combo->SetItemData(index, static_cast<DWORD_PTR>(unit.multiplier));
        }
    }

    // A disallowed stream wins over a forced one: the flag is cleared even if the opener set it,
    // so the hint and the cycle check do not count a stream whose controls are hidden.
    if (!m_streamAllowed) {
        m_streamOn = FALSE;
        for (int id : {IDC_ENTRY_STREAM_GROUP, IDC_ENTRY_STREAM, IDC_ENTRY_STREAM_LABEL, IDC_ENTRY_STREAM_TIME,
                       IDC_ENTRY_STREAM_UNIT})
            GetDlgItem(id)->ShowWindow(SW_HIDE);
    } else if (m_streamForced) {
        m_streamOn = TRUE;
        GetDlgItem(IDC_ENTRY_STREAM)->EnableWindow(FALSE);
    }
    static_cast<CButton*>(GetDlgItem(IDC_ENTRY_STREAM))->SetCheck(m_streamOn ? BST_CHECKED : BST_UNCHECKED);
    UpdateRoundsLabel();

    const UnitAmount cycle = ChooseCycleUnit(m_interval);
    m_cycleValue = static_cast<unsigned>(cycle.value);
    SelectUnit(IDC_ENTRY_CYCLE_UNIT, cycle.multiplier);
    const UnitAmount total = ChooseTotalUnit(BlockSeconds(m_interval, m_rounds, m_firstBlock));
    m_totalValue = static_cast<unsigned>(total.value);
    SelectUnit(IDC_ENTRY_TOTAL_UNIT, total.multiplier);
    m_roundsText = std::to_string(m_rounds);
    ShowValues();

    if (mode == 3) {
        GetDlgItem(IDC_ENTRY_HINT)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_ENTRY_WARNING)->ShowWindow(SW_HIDE);
    }
    UpdateHint();
    UpdateWaterWarning();
    return TRUE;
}

// Leaves the selection as it was when no item carries the multiplier.
void TimeLapseEntryDlg::SelectUnit(int comboId, int multiplier)
{
    auto* combo = static_cast<CComboBox*>(GetDlgItem(comboId));
    for (int i = 0; i < combo->GetCount(); ++i)
        if (static_cast<int>(combo->GetItemData(i)) == multiplier)
            combo->SetCurSel(i);
}

// With nothing selected the amount counts as seconds.
int TimeLapseEntryDlg::Multiplier(int comboId) const
{
    auto* combo = static_cast<CComboBox*>(GetDlgItem(comboId));
    const int index = combo->GetCurSel();
    return index < 0 ? kUnitSeconds : static_cast<int>(combo->GetItemData(index));
}

void TimeLapseEntryDlg::ShowValues()
{
    SetDlgItemText(IDC_ENTRY_CYCLE, std::to_string(m_cycleValue).c_str());
    SetDlgItemText(IDC_ENTRY_TOTAL, std::to_string(m_totalValue).c_str());
    SetDlgItemText(IDC_ENTRY_STREAM_TIME, std::to_string(m_streamTime).c_str());
    SetDlgItemText(IDC_ENTRY_ROUNDS, m_roundsText.c_str());
}

// Each DDV call follows the DDX call of its own control, because MFC returns the focus to the
// control exchanged last when a check fails. A cycle must be at least 1, while a total of 0
// passes.
void TimeLapseEntryDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_ENTRY_CYCLE, m_cycleValue);
    DDV_MinMaxUInt(dx, m_cycleValue, 1, static_cast<UINT>(kMaxUnitValue));
    DDX_Text(dx, IDC_ENTRY_TOTAL, m_totalValue);
    DDV_MinMaxUInt(dx, m_totalValue, 0, static_cast<UINT>(kMaxUnitValue));
    DDX_Text(dx, IDC_ENTRY_STREAM_TIME, m_streamTime);
    DDV_MinMaxUInt(dx, m_streamTime, 1, 3600);
}

bool TimeLapseEntryDlg::ReadControls()
{
    // The exchange writes members as it goes: if the cycle passes and the total is refused,
    // m_cycleValue has already changed. Restoring all three keeps the members and the edits in
    // agreement.
    const unsigned cycle = m_cycleValue;
    const unsigned total = m_totalValue;
    const unsigned stream = m_streamTime;
    // The exchange tells the user what it refused; the previous values come back.
    if (UpdateData(TRUE))
        return true;
    m_cycleValue = cycle;
    m_totalValue = total;
    m_streamTime = stream;
    ShowValues();
    return false;
}

// Refused input leaves interval and rounds untouched. Otherwise both are stored, even when the
// answer is kCycleTooShort, so that answer holds back saving but not the display. A cycle of 5
// with a multiplier of 60 gives an interval of 300 seconds.
int TimeLapseEntryDlg::Recalculate()
{
    if (!ReadControls())
        return kInvalidInput;
    m_interval = std::max<int>(1, static_cast<int>(m_cycleValue) * Multiplier(IDC_ENTRY_CYCLE_UNIT));
    const int rounds = RoundsFromTotal(m_totalValue, Multiplier(IDC_ENTRY_TOTAL_UNIT), m_interval, m_firstBlock);
    if (rounds != m_rounds || m_roundsText.empty()) {
        m_rounds = rounds;
        m_roundsText = std::to_string(rounds);
        SetDlgItemText(IDC_ENTRY_ROUNDS, m_roundsText.c_str());
    }
    UpdateWaterWarning();
    return IsStreamCycleShort(m_streamOn, m_rounds, m_interval, static_cast<int>(m_streamTime)) ? kCycleTooShort
                                                                                                : kValid;
}

void TimeLapseEntryDlg::UpdateRoundsLabel()
{
    SetDlgItemText(IDC_ENTRY_ROUNDS_LABEL, m_streamOn ? "Stream blocks" : "Rounds");
}

void TimeLapseEntryDlg::UpdateHint()
{
    m_hintText = FormatScheduleHint(m_streamOn, static_cast<int>(m_streamTime), m_roundSeconds);
    SetDlgItemText(IDC_ENTRY_HINT, m_hintText.c_str());
}

void TimeLapseEntryDlg::UpdateWaterWarning()
{
    std::int64_t total = 0;
    {
        // The list access ends with this block, before the window text is set. A new entry has no
        // index in the list yet, so -1 goes in its place.
        auto lists = m_pDocument->Lists();
        total =
            ScheduleSecondsWithEntry(lists->timeLapseSettings, m_newEntry ? -1 : m_blockIndex, m_interval, m_rounds);
    }
    m_warningText = WaterWarningFor(m_pDocument->dishType == kDishTypeFourCompartments, total);
    SetDlgItemText(IDC_ENTRY_WARNING, m_warningText.c_str());
}

BOOL TimeLapseEntryDlg::PreTranslateMessage(MSG* msg)
{
    // Return is consumed here whichever control has the focus, so it cannot press the default
    // button and close the dialog. In the two time edits it recalculates at once instead of
    // waiting for the focus to leave.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        CWnd* cycle = GetDlgItem(IDC_ENTRY_CYCLE);
        CWnd* total = GetDlgItem(IDC_ENTRY_TOTAL);
        if ((cycle && msg->hwnd == cycle->m_hWnd) || (total && msg->hwnd == total->m_hWnd))
            Recalculate();
        return TRUE;
    }
    return CBaseDialog::PreTranslateMessage(msg);
}

void TimeLapseEntryDlg::OnSave()
{
    // Recalculating here makes the stored values match what the edits hold at the moment of
    // saving. After kInvalidInput no further message is needed, as the exchange has already shown
    // one; the dialog stays open.
    switch (Recalculate()) {
    case kValid:
        m_result = kResultSave;
        EndDialog(IDOK);
        break;
    case kCycleTooShort: ::MessageBox(m_hWnd, "Acquisition cycle is short.", nullptr, MB_OK); break;
    default: break;
    }
}

void TimeLapseEntryDlg::OnDelete()
{
    if (::MessageBox(m_hWnd, "Delete from timelapse list", nullptr, MB_OKCANCEL) != IDOK)
        return;
    m_result = kResultDelete;
    EndDialog(IDOK);
}

// The Close button has the id IDOK and lands here. Save and delete also end with IDOK, so the
// opener must tell the three apart by m_result.
void TimeLapseEntryDlg::OnOK()
{
    m_result = kResultClose;
    EndDialog(IDOK);
}

void TimeLapseEntryDlg::OnCancel()
{
    m_result = kResultClose;
    EndDialog(IDCANCEL);
}

// The typed numbers stay and take the new unit, so the interval and rounds change while the edits
// do not.
void TimeLapseEntryDlg::OnUnitChanged() { Recalculate(); }

void TimeLapseEntryDlg::OnValueKillFocus()
{
    // A read-only block is shown, not recalculated.
    if (!m_readOnly)
        Recalculate();
}

void TimeLapseEntryDlg::OnStreamTimeKillFocus()
{
    if (m_readOnly)
        return;
    // The hint uses the stream time read here, or the restored one if the edit was refused. The
    // cycle is not tested against it until Recalculate runs.
    ReadControls();
    UpdateHint();
}

void TimeLapseEntryDlg::OnStreamSetting()
{
    // A refused edit does not stop the switch: the old numbers come back and the check box is
    // still taken over.
    ReadControls();
    m_streamOn = static_cast<CButton*>(GetDlgItem(IDC_ENTRY_STREAM))->GetCheck() == BST_CHECKED;
    UpdateRoundsLabel();
    UpdateHint();
}
