/*
 * Shows the document's timeLapseSettings as list rows and edits them. The pane holds no copy of
 * the blocks: RefreshList hands the control a row count, and OnListCell answers with the text or
 * image of one cell read from the document. User input arrives in OnListOpenItem or OnNew, which
 * run the block editor and pass the outcome to AddBlock, ReplaceBlock or DeleteBlock. Those three
 * and ClearSchedule change the array first, then call Refresh and last AfterScheduleChanged, so
 * the list and the dependent checks see the new schedule. m_pDocument and m_pMainDlg must be set
 * before any of this runs.
 */
#include "SettingTimeListDlg.h"

#include "AppMessages.h"
#include "ListPane.h"
#include "ExperimentDoc.h"
#include "MainWindowServices.h"
#include "PathUtil.h"
#include "PointListRules.h"
#include "ScheduleRules.h"
#include "TimeLapseSettingDlg.h"
#include "Settings.h"
#include "TimeLapseEntryDlg.h"
#include "res/ListResourceIds.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kImageDeletable = 0;
constexpr int kImageLocked = 1;
// UpdateColumns relies on this index: the delete image must stay in the fifth column, behind the
// two columns that are swapped.
constexpr int kDeleteColumn = 4;

} // namespace

BEGIN_MESSAGE_MAP(SettingTimeListDlg, CBaseDialog)
ON_MESSAGE(WM_TEVOK_LIST_CELL, OnListCell)
ON_MESSAGE(WM_TEVOK_LIST_OPEN_ITEM, OnListOpenItem)
ON_NOTIFY(NM_DBLCLK, IDC_TIME_LIST, OnListDoubleClick)
ON_BN_CLICKED(IDC_TIME_NEW, OnNew)
ON_BN_CLICKED(IDC_LIST_CLEAR, OnClear)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

SettingTimeListDlg::SettingTimeListDlg(CWnd* parent) : CBaseDialog(IDD_SETTING_TIME_LIST, parent)
{
    m_background.CreateSolidBrush(kWhite);
}

SettingTimeListDlg::~SettingTimeListDlg() = default;

// The base call comes first because the child controls must exist before they can be subclassed.
// Columns 2 and 3 get provisional headings here; UpdateColumns replaces them whenever the pane is
// refreshed.
BOOL SettingTimeListDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_TIME_LIST, this);
    m_new.SubclassDlgItem(IDC_TIME_NEW, this);
    m_clear.SubclassDlgItem(IDC_LIST_CLEAR, this);

    SetUpListPaneList(m_list, m_images);
    m_list.InsertColumn(0, "Acquisition cycle", LVCFMT_LEFT, 105);
    m_list.InsertColumn(1, "Total time", LVCFMT_RIGHT, 70);
    m_list.InsertColumn(2, "Rounds", LVCFMT_RIGHT, 55);
    m_list.InsertColumn(3, "", LVCFMT_RIGHT, 55);
    m_list.InsertColumn(4, "", LVCFMT_LEFT, 60);

    m_new.LoadBitmaps(IDB_NEW, IDB_NEW_PRESSED, IDB_NEW, IDB_NEW);
    m_new.SetToolTipText("New");
    m_new.SetWindowPos(nullptr, 7, 143, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetUpListPaneClear(m_clear);
    return TRUE;
}

BOOL SettingTimeListDlg::PreTranslateMessage(MSG* msg)
{
    if (ListPaneKeepsMessage(*this, m_list, msg))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

bool SettingTimeListDlg::Started() const { return IsTimeLapseStarted(*m_pDocument); }

void SettingTimeListDlg::OnShowPanel()
{
    // Once the time lapse has started the whole schedule can no longer be cleared from here,
    // though single blocks may still be deletable.
    m_clear.ShowWindow(Started() ? SW_HIDE : SW_SHOW);
    Refresh();
}

// Swaps the headings of columns 2 and 3 to suit a stream plan or a plan in rounds.
void SettingTimeListDlg::UpdateColumns()
{
    if (!m_list.m_hWnd)
        return;
    bool stream = false;
    {
        auto lists = m_pDocument->Lists();
        stream = CExperimentDoc::IsStreamPlan(*lists);
    }
    m_streamColumns = stream;
    // Column 3 goes before column 2 so that the second index is still right after the first
    // removal. The delete column slides from 4 to 2 meanwhile, and the two insertions push it back
    // to 4, where kDeleteColumn expects it.
    m_list.DeleteColumn(3);
    m_list.DeleteColumn(2);
    m_list.InsertColumn(2, stream ? "Blocks" : "Rounds", LVCFMT_RIGHT, 55);
    m_list.InsertColumn(3, stream ? "Stream" : "", LVCFMT_RIGHT, 55);
}

void SettingTimeListDlg::RefreshList()
{
    // The schedule can change while the pane has no window; the document is then updated alone and
    // OnShowPanel catches up later.
    if (!m_list.m_hWnd)
        return;
    int count = 0;
    {
        auto lists = m_pDocument->Lists();
        count = lists->timeLapseSettings.GetSize();
    }
    m_list.SetRedraw(FALSE);
    m_list.SetItemCountEx(count);
    const int top = m_list.GetTopIndex();
    // The page count covers whole rows, so top plus that count also takes in a row cut off at the
    // bottom. With 3 blocks, top 0 and 8 rows a page, last is min(2, 8) = 2. An empty schedule
    // gives last = -1, below top, and nothing is redrawn.
    const int last = std::min(count - 1, top + m_list.GetCountPerPage());
    if (last >= top)
        m_list.RedrawItems(top, last);
    // Painting was held back during the update, so the control is invalidated once it may draw
    // again.
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
}

void SettingTimeListDlg::Refresh()
{
    UpdateColumns();
    RefreshList();
}

// Brings the rest of the program in line with the schedule. Without a setting panel its disk,
// interval and register checks are skipped, but the wide-field register state is still updated.
void SettingTimeListDlg::AfterScheduleChanged()
{
    if (TimeLapseSettingDlg* setting = m_pMainDlg->GetSettingPanel()) {
        setting->CheckDiskAndInterval();
        setting->UpdateRegisterState();
    }
    m_pMainDlg->UpdateWideFieldRegisterState(FALSE);
}

void SettingTimeListDlg::AddBlock(const CTimeLapseSetting& block)
{
    int row = 0;
    {
        auto lists = m_pDocument->Lists();
        // Add returns the index of the new last row, which is used below to scroll it into view.
        row = lists->timeLapseSettings.Add(block);
    }
    Refresh();
    if (m_list.m_hWnd)
        m_list.EnsureVisible(row, FALSE);
    AfterScheduleChanged();
}

void SettingTimeListDlg::ReplaceBlock(int row, const CTimeLapseSetting& block)
{
    {
        auto lists = m_pDocument->Lists();
        // A row outside the schedule is ignored without refreshing anything. The callers run a
        // modal editor or message box first, so the index is tested again here against the current
        // array.
        if (row < 0 || row >= lists->timeLapseSettings.GetSize())
            return;
        lists->timeLapseSettings[row] = block;
    }
    Refresh();
    AfterScheduleChanged();
}

void SettingTimeListDlg::DeleteBlock(int row)
{
    {
        auto lists = m_pDocument->Lists();
        if (row < 0 || row >= lists->timeLapseSettings.GetSize())
            return;
        // Later blocks move up by one. Deleting row 0 makes the old row 1 the first block, and its
        // total time is from then on computed with GetDuration(true).
        lists->timeLapseSettings.RemoveAt(row);
    }
    Refresh();
    AfterScheduleChanged();
}

void SettingTimeListDlg::ClearSchedule()
{
    {
        auto lists = m_pDocument->Lists();
        lists->timeLapseSettings.RemoveAll();
    }
    Refresh();
    AfterScheduleChanged();
}

// Fills in one cell on request of the list. The cell object comes by pointer in lParam and is
// answered in place.
LRESULT SettingTimeListDlg::OnListCell(WPARAM, LPARAM lParam)
{
    CListCellInfo& cell = *reinterpret_cast<CListCellInfo*>(lParam);
    const int i = cell.GetItem();
    const bool started = Started();
    auto lists = m_pDocument->Lists();
    // The list may ask for a row that the array has just lost; such a cell is left as it came.
    if (i < 0 || i >= lists->timeLapseSettings.GetSize())
        return 0;
    const CTimeLapseSetting& block = lists->timeLapseSettings[i];
    switch (cell.GetSubItem()) {
    case 0: cell.text = FormatElapsedTime(block.interval, true, true); break;
    // The first block's duration is computed differently from that of the others, so the row
    // position is passed along.
    case 1: cell.text = FormatElapsedTime(block.GetDuration(i == 0), true, true); break;
    case 2: cell.text = std::to_string(block.rounds); break;
    case 3: cell.text = block.streamTime > 0 ? std::to_string(block.streamTime) + "sec" : std::string(); break;
    // The locked image needs both a started time lapse and a roundState other than 0. A block
    // still at 0 stays deletable during the run, the same test OnListOpenItem uses.
    case kDeleteColumn: cell.imageIndex = started && block.roundState != 0 ? kImageLocked : kImageDeletable; break;
    default: break;
    }
    return 0;
}

// Decides from the plan, the number of blocks and the points. An existing block of a stream plan
// is always allowed, so that its stream values stay visible; a new block (-1) has to pass the
// rules below.
bool SettingTimeListDlg::StreamAllowed(int row) const
{
    const int unitExposure = g_settings->UNIT_EXPOSURE;
    auto lists = m_pDocument->Lists();
    if (row >= 0 && CExperimentDoc::IsStreamPlan(*lists))
        return true;
    const CTimeLapseSettingArray& blocks = lists->timeLapseSettings;
    const int count = blocks.GetSize();
    // Asks whether there will be other blocks beside this one. Row 0 of a single-block schedule
    // gives 1 > 1, false; a new block beside that same one gives 1 > 0, true.
    const bool manyBlocks = row >= 0 ? count > 1 : count > 0;
    const bool firstStreams = count > 0 && blocks[0].streamTime > 0;
    const CPointInfoArray& points = lists->points;
    // With other blocks present the first block sets the mode: if blocks[0].streamTime is 10, a
    // new second block may stream, if it is 0 it may not. A lone block depends on the exposure
    // instead, taken from the presets while there are no points.
    if (points.GetSize() == 0)
        return manyBlocks ? firstStreams : CanStreamWithPresets(*m_pDocument);
    // Streaming with points needs exactly one point with one condition and one z position;
    // anything more ends in false.
    if (points.GetSize() == 1 && points[0].conditions.GetSize() == 1 && points[0].conditions[0].zStack.GetSize() == 1)
        return manyBlocks ? firstStreams : IsStreamExposure(points[0].conditions[0], unitExposure);
    return false;
}

void SettingTimeListDlg::PrepareEditor(TimeLapseEntryDlg& editor) const
{
    editor.m_pMainDlg = m_pMainDlg;
    editor.m_pDocument = m_pDocument;
    editor.SetRoundSeconds(m_pDocument->EstimateRoundSeconds());
}

// Handles a click that opens a row: on the delete image it asks and deletes, anywhere else it
// opens the editor. The block is copied out of the document first, so no reference into the array
// is held while a dialog is open.
LRESULT SettingTimeListDlg::OnListOpenItem(WPARAM, LPARAM lParam)
{
    const CellHit& hit = *reinterpret_cast<CellHit*>(lParam);
    const bool started = Started();
    CTimeLapseSetting block;
    bool streamMode = false;
    int count = 0;
    {
        auto lists = m_pDocument->Lists();
        count = lists->timeLapseSettings.GetSize();
        if (hit.item < 0 || hit.item >= count)
            return 0;
        block = lists->timeLapseSettings[hit.item];
        streamMode = CExperimentDoc::IsStreamPlan(*lists);
    }
    const bool locked = started && block.roundState != 0;
    // A click in the delete column but beside the image falls through to the editor. On the image
    // of a locked block nothing happens.
    if (hit.subItem == kDeleteColumn && hit.onImage) {
        if (!locked && ::MessageBox(m_hWnd, "Delete ok?", nullptr, MB_OKCANCEL) == IDOK)
            DeleteBlock(hit.item);
        return 0;
    }

    TimeLapseEntryDlg editor(this);
    PrepareEditor(editor);
    editor.SetInterval(block.interval);
    editor.m_rounds = block.rounds;
    editor.m_firstBlock = hit.item == 0;
    // A block without streaming still hands the editor a time of 1, a usable start value if the
    // user turns streaming on.
    editor.m_streamTime = block.streamTime > 0 ? static_cast<unsigned>(block.streamTime) : 1;
    editor.m_streamOn = block.streamTime > 0;
    editor.m_blockIndex = hit.item;
    editor.m_streamAllowed = StreamAllowed(hit.item);
    // A single block may leave stream mode; with two or more the plan's mode holds for all of
    // them.
    editor.m_streamForced = streamMode && count > 1;
    editor.m_readOnly = locked;
    if (editor.DoModal() == IDOK) {
        if (editor.m_result == TimeLapseEntryDlg::kResultDelete) {
            DeleteBlock(hit.item);
        } else if (editor.m_result == TimeLapseEntryDlg::kResultSave) {
            CTimeLapseSetting changed;
            changed.interval = editor.GetInterval();
            changed.rounds = editor.m_rounds;
            changed.streamTime = editor.m_streamOn ? static_cast<int>(editor.m_streamTime) : 0;
            // The state is carried over from the old block, since a fresh CTimeLapseSetting would
            // lose it and with it the lock.
            changed.roundState = block.roundState;
            ReplaceBlock(hit.item, changed);
        }
    }
    m_list.Invalidate();
    return 0;
}

void SettingTimeListDlg::OnNew()
{
    bool streamMode = false;
    bool firstBlock = true;
    {
        auto lists = m_pDocument->Lists();
        streamMode = CExperimentDoc::IsStreamPlan(*lists);
        firstBlock = lists->timeLapseSettings.GetSize() == 0;
    }
    TimeLapseEntryDlg editor(this);
    PrepareEditor(editor);
    editor.m_newEntry = TRUE;
    editor.m_firstBlock = firstBlock;
    editor.m_streamAllowed = StreamAllowed(-1);
    // No count is needed here, unlike in OnListOpenItem: the new block joins those already in the
    // stream plan.
    editor.m_streamForced = streamMode;
    if (editor.DoModal() != IDOK || editor.m_result != TimeLapseEntryDlg::kResultSave)
        return;
    CTimeLapseSetting block;
    block.interval = editor.GetInterval();
    block.rounds = editor.m_rounds;
    block.streamTime = editor.m_streamOn ? static_cast<int>(editor.m_streamTime) : 0;
    block.roundState = 0;
    AddBlock(block);
}

// Opening a row comes through WM_TEVOK_LIST_OPEN_ITEM, so the double click has nothing left to do.
void SettingTimeListDlg::OnListDoubleClick(NMHDR*, LRESULT* result) { *result = 0; }

// Leaves the clearing to the parent, which receives the request synchronously; the pane does not
// touch the schedule here.
void SettingTimeListDlg::OnClear()
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_TEVOK_CLEAR_SETTING, 1, 0);
}

// The brush is a member because Windows goes on using the returned handle after the call.
HBRUSH SettingTimeListDlg::OnCtlColor(CDC*, CWnd*, UINT) { return static_cast<HBRUSH>(m_background.GetSafeHandle()); }

void SettingTimeListDlg::OnDestroy()
{
    m_images.DeleteImageList();
    CBaseDialog::OnDestroy();
}
