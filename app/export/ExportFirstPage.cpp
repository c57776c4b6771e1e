/*
 * Runs the first page of the export wizard, where the user picks channels, pseudo colours and a
 * range of rounds before going on to the save page. The choices live in m_values, and
 * DoDataExchange carries them to and from the controls, so handlers read the controls before using
 * a choice and write them back after changing one. Edits and spin buttons change the time, round
 * and block rows through the time-range functions, and ShowRows then shows the outcome. OnNext
 * turns the choices into a round request and goes on only if it selects something.
 */
#include "ExportFirstPage.h"

#include "AcquisitionServices.h"
#include "AppMessages.h"
#include "ImageViewerDlg.h"
#include "TimeRangeControls.h"
#include "model/ExperimentDoc.h"
#include "res/ExportWizardResourceIds.h"

#include <algorithm>
#include <iterator>

namespace {

// The order is that of the channel index in m_values.channels and in the availability array, so
// entry 1 must stay FL1 in all three.
constexpr int kChannelIds[kExportChannels] = {IDC_CHANNEL_PH, IDC_CHANNEL_FL1, IDC_CHANNEL_FL2, IDC_CHANNEL_MULTI};
constexpr int kRangeControls[] = {IDC_TIME_FROM,       IDC_TIME_TO,       IDC_ROUND_FROM, IDC_ROUND_TO,
                                  IDC_ROUND_FROM_SPIN, IDC_ROUND_TO_SPIN, IDC_BLOCK_FROM, IDC_BLOCK_TO,
                                  IDC_BLOCK_FROM_SPIN, IDC_BLOCK_TO_SPIN};
// OnInitDialog subclasses one element of m_edits for each id here, so the two must keep the same
// size.
constexpr int kEditIds[] = {IDC_TIME_FROM, IDC_TIME_TO, IDC_ROUND_FROM, IDC_ROUND_TO, IDC_BLOCK_FROM, IDC_BLOCK_TO};
// LayOutBlockRow leaves these where they are while it moves the rows below, then shows them.
constexpr int kBlockRow[] = {IDC_BLOCK_ROW_LABEL, IDC_BLOCK_FROM, IDC_BLOCK_FROM_SPIN,
                             IDC_BLOCK_TO_LABEL,  IDC_BLOCK_TO,   IDC_BLOCK_TO_SPIN};

} // namespace

// One pair for the whole process, so a page opened later starts with the last choice. The
// reference lets OnNext assign to it.
ExportPseudoColors& RememberedPseudoColors()
{
    static ExportPseudoColors pair;
    return pair;
}

// Ranges with the same id at both ends are used because these macros pass the control id to the
// handler, which lets one handler serve several controls. The last spin entry is a true range: the
// two block spin ids must be in ascending order, with no other spin's id between them.
BEGIN_MESSAGE_MAP(CExportFirstPage, CBaseDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RANGE_ALL, IDC_RANGE_ALL, OnRange)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RANGE_ONE_SHOT, IDC_RANGE_ONE_SHOT, OnRange)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RANGE_NEIGHBORS, IDC_RANGE_NEIGHBORS, OnRange)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RANGE_MARKS, IDC_RANGE_MARKS, OnRange)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RANGE_INPUT, IDC_RANGE_INPUT, OnRange)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CHANNEL_FL1, IDC_CHANNEL_FL1, OnChannel)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CHANNEL_FL2, IDC_CHANNEL_FL2, OnChannel)
ON_BN_CLICKED(IDC_WIZARD_NEXT, OnNext)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_TIME_FROM, IDC_TIME_FROM, OnKillFocusEdit)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_TIME_TO, IDC_TIME_TO, OnKillFocusEdit)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_ROUND_FROM, IDC_ROUND_FROM, OnKillFocusEdit)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_ROUND_TO, IDC_ROUND_TO, OnKillFocusEdit)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_BLOCK_FROM, IDC_BLOCK_FROM, OnKillFocusEdit)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_BLOCK_TO, IDC_BLOCK_TO, OnKillFocusEdit)
ON_MESSAGE(WM_TEVOK_EDIT_ENTER, OnEditEnter)
ON_NOTIFY_RANGE(UDN_DELTAPOS, IDC_ROUND_TO_SPIN, IDC_ROUND_TO_SPIN, OnSpin)
ON_NOTIFY_RANGE(UDN_DELTAPOS, IDC_ROUND_FROM_SPIN, IDC_ROUND_FROM_SPIN, OnSpin)
ON_NOTIFY_RANGE(UDN_DELTAPOS, IDC_BLOCK_FROM_SPIN, IDC_BLOCK_TO_SPIN, OnSpin)
END_MESSAGE_MAP()

CExportFirstPage::CExportFirstPage(UINT templateId, CWnd* parent) : CBaseDialog(templateId, parent) { }

CExportFirstPage::~CExportFirstPage() = default;

BOOL CExportFirstPage::OnInitDialog()
{
    if (m_pDocument) {
        m_rounds = ReadTimeRangeRounds(*m_pDocument);
        m_stream = IsStreamExperiment(*m_pDocument);
    }
    // The rows are set before the base call because MFC's OnInitDialog loads the controls from the
    // members through DoDataExchange.
    m_values.rows = InitialTimeRange(m_rounds, m_stream);
    for (std::size_t i = 0; i < std::size(kEditIds); ++i)
        m_edits[i].SubclassDlgItem(kEditIds[i], this);
    CBaseDialog::OnInitDialog();
    FillPointChoice();

    const int count = m_rounds.Count();
    for (int id : {IDC_ROUND_FROM_SPIN, IDC_ROUND_TO_SPIN})
        static_cast<CSpinButtonCtrl*>(GetDlgItem(id))->SetRange32(1, count);
    if (m_stream)
        LayOutBlockRow();
    GetDlgItem(IDC_RANGE_MARKS)->EnableWindow(HasMarks());
    m_values.pseudo[0] = RememberedPseudoColors().fl1;
    m_values.pseudo[1] = RememberedPseudoColors().fl2;
    // The controls must be loaded first. EnableTimeRangeEdits reads them back into m_values, and
    // in the other order it would overwrite the pseudo colours just set with the old state of the
    // check boxes.
    ShowRows();
    EnableTimeRangeEdits();
    UpdateChannelChecks();
    UpdateFinishButton();
    return TRUE;
}

BOOL CExportFirstPage::PreTranslateMessage(MSG* msg)
{
    // Enter never presses a default button here; the number edits report it themselves.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        for (CEnterEdit& edit : m_edits)
            if (edit.GetSafeHwnd() && msg->hwnd == edit.GetSafeHwnd())
                return edit.PreTranslateMessage(msg);
        // Enter in any other control is swallowed, so it does not press a focused button either.
        return TRUE;
    }
    return CBaseDialog::PreTranslateMessage(msg);
}

// Makes room for the Block row, which only stream experiments use. Run it once per dialog, as each
// call would move the controls and enlarge the window again.
void CExportFirstPage::LayOutBlockRow()
{
    const int blocks = BlockCount(m_rounds);
    for (int id : {IDC_BLOCK_FROM_SPIN, IDC_BLOCK_TO_SPIN})
        static_cast<CSpinButtonCtrl*>(GetDlgItem(id))->SetRange32(1, blocks);
    CRect round, time;
    GetDlgItem(IDC_ROUND_FROM)->GetWindowRect(round);
    GetDlgItem(IDC_TIME_FROM)->GetWindowRect(time);
    // The distance between two rows, taken from the Time row lying below the Round row: tops at 96
    // and 120 give 24.
    const int d = time.top - round.top;
    // Everything from the Round row down moves one row; the Block row takes its place.
    for (CWnd* item = GetWindow(GW_CHILD); item; item = item->GetWindow(GW_HWNDNEXT)) {
        const int id = item->GetDlgCtrlID();
        // The block controls already sit at their place, and the group box is enlarged further
        // down instead of moved.
        if (std::find(std::begin(kBlockRow), std::end(kBlockRow), id) != std::end(kBlockRow) || id == IDC_RANGE_GROUP)
            continue;
        CRect r;
        item->GetWindowRect(r);
        // Both tops are screen coordinates here. The conversion comes after the test, because
        // SetWindowPos places a child in client coordinates.
        if (r.top < round.top)
            continue;
        ScreenToClient(r);
        item->SetWindowPos(nullptr, r.left, r.top + d, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    for (int id : kBlockRow)
        GetDlgItem(id)->ShowWindow(SW_SHOW);
    CWnd* group = GetDlgItem(IDC_RANGE_GROUP);
    CRect g;
    group->GetWindowRect(g);
    // The group box and then the dialog grow by the same row height, so the controls moved down
    // still fit.
    group->SetWindowPos(nullptr, 0, 0, g.Width(), g.Height() + d, SWP_NOMOVE | SWP_NOZORDER);
    CRect w;
    GetWindowRect(w);
    SetWindowPos(nullptr, 0, 0, w.Width(), w.Height() + d, SWP_NOMOVE | SWP_NOZORDER);
}

void CExportFirstPage::DoDataExchange(CDataExchange* dx)
{
    // DDX_Check works on int, so the bool choices pass through local copies. They start from the
    // members for loading the controls and are stored back only when saving.
    int checks[kExportChannels], pseudo[2] = {m_values.pseudo[0], m_values.pseudo[1]};
    for (int c = 0; c < kExportChannels; ++c)
        checks[c] = m_values.channels[c];
    CString timeFrom(m_values.rows.timeFrom.c_str()), timeTo(m_values.rows.timeTo.c_str());
    for (int c = 0; c < kExportChannels; ++c)
        DDX_Check(dx, kChannelIds[c], checks[c]);
    DDX_Check(dx, IDC_PSEUDO_FL1, pseudo[0]);
    DDX_Check(dx, IDC_PSEUDO_FL2, pseudo[1]);
    // DDX_Radio gives the zero-based position of the chosen button in the group that starts at
    // IDC_RANGE_ALL, so the order of the radio buttons must match the range codes.
    DDX_Radio(dx, IDC_RANGE_ALL, m_values.range);
    DDX_Text(dx, IDC_ROUND_FROM, m_values.rows.roundFrom);
    DDX_Text(dx, IDC_ROUND_TO, m_values.rows.roundTo);
    DDX_Text(dx, IDC_BLOCK_FROM, m_values.rows.blockFrom);
    DDX_Text(dx, IDC_BLOCK_TO, m_values.rows.blockTo);
    DDX_Text(dx, IDC_TIME_FROM, timeFrom);
    DDX_Text(dx, IDC_TIME_TO, timeTo);
    if (dx->m_bSaveAndValidate) {
        for (int c = 0; c < kExportChannels; ++c)
            m_values.channels[c] = checks[c] != 0;
        m_values.pseudo[0] = pseudo[0] != 0;
        m_values.pseudo[1] = pseudo[1] != 0;
        m_values.rows.timeFrom = std::string(timeFrom);
        m_values.rows.timeTo = std::string(timeTo);
    }
}

bool CExportFirstPage::HasMarks() const
{
    if (!m_pDocument)
        return false;
    auto lists = m_pDocument->Lists();
    // Stimulation events count as marks here, so either kind makes the marks range available.
    return lists->marks.GetSize() > 0 || lists->stimulations.GetSize() > 0;
}

int CExportFirstPage::ViewerObjective()
{
    CImageViewerDlg* viewer = m_pServices ? m_pServices->GetImageViewer() : nullptr;
    // Falls back to 0 without a viewer, as ViewerChannelCode does.
    return viewer ? viewer->GetCurrentObjective() : 0;
}

int CExportFirstPage::ViewerChannelCode()
{
    CImageViewerDlg* viewer = m_pServices ? m_pServices->GetImageViewer() : nullptr;
    return viewer ? viewer->GetChannelSelectionCode() : 0;
}

bool CExportFirstPage::AnyOptionChosen() const
{
    // Only channels count; a ticked pseudo colour alone gives nothing to export.
    return std::any_of(std::begin(m_values.channels), std::end(m_values.channels), [](bool c) { return c; });
}

void CExportFirstPage::EnableTimeRangeEdits()
{
    // The radio choice is read from the controls first; if that fails, the fields keep their
    // present state.
    if (!UpdateData(TRUE))
        return;
    const BOOL ranges = m_values.range == kExportInputRange;
    for (int id : kRangeControls)
        GetDlgItem(id)->EnableWindow(ranges);
}

void CExportFirstPage::UpdatePseudoOptions()
{
    const int pairs[2][3] = {{IDC_CHANNEL_FL1, IDC_PSEUDO_FL1_LABEL, IDC_PSEUDO_FL1},
                             {IDC_CHANNEL_FL2, IDC_PSEUDO_FL2_LABEL, IDC_PSEUDO_FL2}};
    for (const auto& pair : pairs) {
        CWnd* channel = GetDlgItem(pair[0]);
        // Being ticked is not enough: a channel that is unavailable but still ticked must not
        // enable its pseudo colour. The state comes from the control, not from m_values.
        const BOOL on =
            channel->IsWindowEnabled() && static_cast<CButton*>(channel)->GetCheck() == BST_CHECKED ? TRUE : FALSE;
        GetDlgItem(pair[1])->EnableWindow(on);
        GetDlgItem(pair[2])->EnableWindow(on);
    }
}

void CExportFirstPage::UpdateChannelChecks()
{
    bool available[kExportChannels] = {};
    ChannelAvailability(available);
    for (int c = 0; c < kExportChannels; ++c) {
        // Every available channel is ticked again, so a call discards the user's own channel
        // ticks.
        m_values.channels[c] = available[c];
        GetDlgItem(kChannelIds[c])->EnableWindow(available[c]);
    }
    UpdateOptionChecks();
    // The ticks must reach the controls before UpdatePseudoOptions, which reads them there.
    UpdateData(FALSE);
    UpdatePseudoOptions();
}

// IDOK closes the page in both cases; it reads "Finish" only once a save has completed.
void CExportFirstPage::UpdateFinishButton() { SetDlgItemText(IDOK, m_finished ? "Finish" : "Cancel"); }

void CExportFirstPage::OnRange(UINT) { EnableTimeRangeEdits(); }

void CExportFirstPage::OnChannel(UINT)
{
    if (UpdateData(TRUE))
        UpdatePseudoOptions();
}

void CExportFirstPage::OnNext()
{
    if (!UpdateData(TRUE))
        return;
    // Remembered before the checks below, so the choice is kept even when nothing gets exported.
    RememberedPseudoColors() = {m_values.pseudo[0], m_values.pseudo[1]};
    if (!AnyOptionChosen()) {
        MessageBox("There is no object.", nullptr, MB_OK);
        return;
    }
    // The request starts from the stored settings; the fields set below replace their values with
    // the choices on the page.
    ExportRoundRequest request = ExportRoundRequestFromSettings();
    if (!PointArguments(request))
        return;
    request.range = m_values.range;
    request.firstRound = m_values.rows.roundFrom;
    request.lastRound = m_values.rows.roundTo;
    request.everyN = 1;
    // The round the viewer shows, whichever document is exported.
    CImageViewerDlg* viewer = m_pServices ? m_pServices->GetImageViewer() : nullptr;
    // Without a viewer there is no current round, which -1 stands for.
    request.currentRound = viewer ? viewer->m_currentRound : -1;
    std::vector<unsigned> flags;
    // A page without a document selects nothing and so ends in the message below.
    m_values.selectedCount = m_pDocument ? SelectExportRounds(*m_pDocument, flags, request) : 0;
    if (m_values.selectedCount == 0) {
        MessageBox("There is no data to be saved.", nullptr, MB_OK);
        return;
    }
    bool completed = false;
    // Three outcomes: anything but IDOK returns to this page with the choices intact; IDOK with a
    // completed save stays here and offers "Finish"; IDOK without one closes the wizard page.
    if (RunSavePage(completed) != IDOK)
        return;
    m_finished = completed;
    if (completed)
        UpdateFinishButton();
    else
        EndDialog(IDOK);
}

void CExportFirstPage::ShowRows()
{
    ShowTimeRangeSpins(*this, m_values.rows);
    UpdateData(FALSE);
}

void CExportFirstPage::EditChanged(int id)
{
    // UpdateData overwrites the rows with the typed text, so the earlier rows are kept and put
    // back. ApplyTypedTimeRange then has both the old rows and the typed ones, with the id telling
    // which field was edited. If it returns false, the controls are not rewritten.
    const TimeRangeValues before = m_values.rows;
    if (!UpdateData(TRUE))
        return;
    TimeRangeValues typed = m_values.rows;
    m_values.rows = before;
    if (!ApplyTypedTimeRange(m_values.rows, typed, m_rounds, id))
        return;
    ShowRows();
}

void CExportFirstPage::OnKillFocusEdit(UINT id) { EditChanged(static_cast<int>(id)); }

LRESULT CExportFirstPage::OnEditEnter(WPARAM id, LPARAM)
{
    // The message carries the control id in its first parameter, so Enter applies the text just as
    // leaving the field does.
    EditChanged(static_cast<int>(id));
    return 0;
}

void CExportFirstPage::OnSpin(UINT id, NMHDR* header, LRESULT* result)
{
    // Only the signed step is used, not the position the control proposes. The rows are changed
    // first, and ShowRows then brings edits and spins into line with them.
    const int delta = reinterpret_cast<NMUPDOWN*>(header)->iDelta;
    StepTimeRange(m_values.rows, m_rounds, static_cast<int>(id), delta);
    ShowRows();
    *result = 0;
}
