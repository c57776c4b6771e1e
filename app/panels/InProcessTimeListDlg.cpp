/*
 * Shows the schedule's blocks in a list and edits those still pending. The list keeps no cell
 * contents of its own: OnListCell answers each request from the document's timeLapseSettings under
 * the lock. Additions go through AddBlock, replacements and deletions through ChangeBlock, and
 * both end in AfterScheduleChanged, which refreshes the rows, the planned finish and the panel's
 * times. The lock is held in short scopes that close before a dialog opens or the list is
 * refreshed, so ChangeBlock has to check a row again after a dialog.
 */
#include "InProcessTimeListDlg.h"

#include "AppMessages.h"
#include "ExperimentDoc.h"
#include "InProcessPanelDlg.h"
#include "ListPane.h"
#include "MainWindowServices.h"
#include "PathUtil.h"
#include "ProcessPaneRules.h"
#include "Settings.h"
#include "TimeLapseEntryDlg.h"
#include "res/InProcessResourceIds.h"
#include "res/ListResourceIds.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kStateColumn = 0;
constexpr int kDeleteColumn = 5;
constexpr int kImageDelete = 0;
constexpr int kImageLocked = 1;
constexpr int kImageDone = 2;
constexpr int kImageCurrent = 3;
constexpr int kImagePending = 4;
constexpr int kPending = 0;

// State 0 is pending and 1 is the block being run; any other value is shown as done.
int StateImage(int state)
{
    switch (state) {
    case kPending: return kImagePending;
    case 1: return kImageCurrent;
    default: return kImageDone;
    }
}

// Compares only the values the editor can change. The state is left out because ChangeBlock has
// already required it to be pending. Two blocks with equal values count as the same one.
bool SameBlock(const CTimeLapseSetting& a, const CTimeLapseSetting& b)
{
    return a.interval == b.interval && a.rounds == b.rounds && a.streamTime == b.streamTime;
}

} // namespace

BEGIN_MESSAGE_MAP(InProcessTimeListDlg, CBaseDialog)
ON_MESSAGE(WM_TEVOK_LIST_CELL, OnListCell)
ON_MESSAGE(WM_TEVOK_LIST_OPEN_ITEM, OnListOpenItem)
ON_BN_CLICKED(IDC_TIME_NEW, OnNew)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

InProcessTimeListDlg::InProcessTimeListDlg(CWnd* parent) : CBaseDialog(IDD_IN_PROCESS_TIME_LIST, parent)
{
    m_background.CreateSolidBrush(kWhite);
}

InProcessTimeListDlg::~InProcessTimeListDlg() = default;

BOOL InProcessTimeListDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_TIME_LIST, this);
    m_new.SubclassDlgItem(IDC_TIME_NEW, this);
    m_new.LoadBitmaps(IDB_NEW, IDB_NEW_PRESSED, IDB_NEW, IDB_NEW);
    m_new.SetToolTipText("New");
    m_new.SetWindowPos(nullptr, 7, 143, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_images.Create(54, 18, ILC_COLOR24 | ILC_MASK, 5, 0);
    // The loading order gives the image indexes 0 to 4 and must match the constants from
    // kImageDelete to kImagePending.
    for (UINT id : {IDB_LIST_DELETE, IDB_LIST_DELETE_LOCKED, IDB_BLOCK_DONE, IDB_BLOCK_CURRENT, IDB_BLOCK_PENDING}) {
        CBitmap face;
        face.LoadBitmap(id);
        m_images.Add(&face, kWhite);
    }
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.InsertColumn(0, "", LVCFMT_CENTER, 35);
    m_list.InsertColumn(1, "Acquisition cycle", LVCFMT_LEFT, 75);
    m_list.InsertColumn(2, "Total time", LVCFMT_RIGHT, 70);
    // These two headings are provisional: OnShowPanel calls UpdateColumns, which replaces them
    // according to the document's plan.
    m_list.InsertColumn(3, ScheduleRoundsHeader(false), LVCFMT_RIGHT, 55);
    m_list.InsertColumn(4, ScheduleStreamHeader(false), LVCFMT_RIGHT, 55);
    m_list.InsertColumn(5, "", LVCFMT_LEFT, 55);
    m_list.MoveWindow(0, 0, 366, 141);
    return TRUE;
}

BOOL InProcessTimeListDlg::PreTranslateMessage(MSG* msg)
{
    if (ListPaneKeepsMessage(*this, m_list, msg))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

bool InProcessTimeListDlg::StreamMode() const
{
    auto lists = m_pDocument->Lists();
    return CExperimentDoc::IsStreamPlan(*lists);
}

void InProcessTimeListDlg::OnShowPanel()
{
    UpdateColumns();
    RefreshRows();
}

void InProcessTimeListDlg::UpdateColumns()
{
    if (!m_list.m_hWnd)
        return;
    const bool stream = StreamMode();
    // Column 4 goes first, since deleting 3 would renumber it. The picture column slides from 5 to
    // 3 and the two inserts push it back to 5, so kDeleteColumn still holds afterwards.
    m_list.DeleteColumn(4);
    m_list.DeleteColumn(3);
    m_list.InsertColumn(3, ScheduleRoundsHeader(stream), LVCFMT_RIGHT, 55);
    m_list.InsertColumn(4, ScheduleStreamHeader(stream), LVCFMT_RIGHT, 55);
}

void InProcessTimeListDlg::RefreshRows()
{
    int count = 0;
    {
        auto lists = m_pDocument->Lists();
        count = lists->timeLapseSettings.GetSize();
    }
    // Only the count leaves the locked scope. Drawing the rows leads back to OnListCell, which
    // takes the lock for itself.
    RefreshOwnerDataList(m_list, count);
}

LRESULT InProcessTimeListDlg::OnListCell(WPARAM, LPARAM lParam)
{
    CListCellInfo& cell = *reinterpret_cast<CListCellInfo*>(lParam);
    const int i = cell.GetItem();
    auto lists = m_pDocument->Lists();
    // The list may still ask for a row that has been deleted since it was last given its count;
    // such a cell is left as it came.
    if (i < 0 || i >= lists->timeLapseSettings.GetSize())
        return 0;
    const CTimeLapseSetting& block = lists->timeLapseSettings[i];
    switch (cell.GetSubItem()) {
    case kStateColumn: cell.imageIndex = StateImage(block.roundState); break;
    case kDeleteColumn: cell.imageIndex = block.roundState == kPending ? kImageDelete : kImageLocked; break;
    default:
        cell.text = ScheduleCellText(block, i, cell.GetSubItem());
        cell.plain = false;
        break;
    }
    return 0;
}

void InProcessTimeListDlg::AfterScheduleChanged()
{
    RefreshRows();
    // The drive is queried before the lock is taken, so a slow answer does not hold up other users
    // of the lists.
    const std::uint64_t freeBytes = GetDiskFreeBytes(g_settings->TIMELAPSE);
    {
        auto lists = m_pDocument->Lists();
        m_pDocument->diskFreeAtStart = freeBytes;
        m_pDocument->timeTimelapseFinish = PlannedFinishTime(m_pDocument->timeTimelapseStart, lists->timeLapseSettings);
    }
    // UpdateTimes must be called without the document lock, which is why the scope above has
    // closed.
    if (InProcessPanelDlg* panel = m_pMainDlg->GetInProcessPanel())
        panel->UpdateTimes();
}

void InProcessTimeListDlg::AddBlock(const CTimeLapseSetting& block)
{
    // The state is set on a copy, whatever the caller passed. A block handed in with state 2 would
    // otherwise appear as done and could be neither changed nor deleted.
    CTimeLapseSetting pending = block;
    pending.roundState = kPending;
    int row = 0;
    {
        auto lists = m_pDocument->Lists();
        row = lists->timeLapseSettings.Add(pending);
    }
    UpdateColumns();
    AfterScheduleChanged();
    // Scrolling comes after AfterScheduleChanged because the list must know its new count first.
    // With three blocks present, Add returns row 3, which exists for the list only once its count
    // is 4.
    if (m_list.m_hWnd)
        m_list.EnsureVisible(row, FALSE);
}

bool InProcessTimeListDlg::ChangeBlock(int index, const CTimeLapseSetting* seen, const CTimeLapseSetting* replacement)
{
    {
        // The checks and the write share one hold of the lock, so the block cannot start between
        // them.
        auto lists = m_pDocument->Lists();
        CTimeLapseSettingArray& blocks = lists->timeLapseSettings;
        if (index < 0 || index >= blocks.GetSize() || blocks[index].roundState != kPending)
            return false;
        // ReplaceBlock and DeleteBlock pass no `seen` and act on whichever pending block is at the
        // index. After a dialog this comparison catches a row that now holds a different block,
        // for instance because an earlier one was removed.
        if (seen && !SameBlock(blocks[index], *seen))
            return false;
        if (replacement) {
            blocks[index].interval = replacement->interval;
            blocks[index].rounds = replacement->rounds;
            blocks[index].streamTime = replacement->streamTime;
        } else {
            blocks.RemoveAt(index);
        }
    }
    if (!replacement)
        UpdateColumns();
    AfterScheduleChanged();
    return true;
}

bool InProcessTimeListDlg::ReplaceBlock(int index, const CTimeLapseSetting& block)
{
    return ChangeBlock(index, nullptr, &block);
}

bool InProcessTimeListDlg::DeleteBlock(int index) { return ChangeBlock(index, nullptr, nullptr); }

void InProcessTimeListDlg::ChangeAfterModal(int index, const CTimeLapseSetting& seen,
                                            const CTimeLapseSetting* replacement)
{
    if (!ChangeBlock(index, &seen, replacement))
        ::MessageBox(m_hWnd, kBlockStartedText, nullptr, MB_OK);
}

LRESULT InProcessTimeListDlg::OnListOpenItem(WPARAM, LPARAM lParam)
{
    const CellHit& hit = *reinterpret_cast<CellHit*>(lParam);
    CTimeLapseSetting seen;
    bool stream = false;
    {
        auto lists = m_pDocument->Lists();
        if (hit.item < 0 || hit.item >= lists->timeLapseSettings.GetSize())
            return 0;
        // A copy is needed, as the lock ends with this scope and the array may change while a
        // dialog is open.
        seen = lists->timeLapseSettings[hit.item];
        stream = CExperimentDoc::IsStreamPlan(*lists);
    }
    const bool pending = seen.roundState == kPending;
    // A click on the picture never opens the editor. For a block that has started it does nothing
    // at all.
    if (hit.subItem == kDeleteColumn && hit.onImage) {
        if (pending && ::MessageBox(m_hWnd, "Delete ok?", nullptr, MB_OKCANCEL) == IDOK)
            ChangeAfterModal(hit.item, seen, nullptr);
        return 0;
    }

    TimeLapseEntryDlg editor(this);
    editor.m_pMainDlg = m_pMainDlg;
    editor.m_pDocument = m_pDocument;
    editor.m_readOnly = pending ? FALSE : TRUE;
    editor.SetInterval(seen.interval);
    editor.m_rounds = seen.rounds;
    editor.m_firstBlock = hit.item == 0;
    // A block without stream time gives the editor 1 as a starting value, with the stream switched
    // off. If it is saved still off, 0 is written back; a block with 30 opens as 30, switched on.
    editor.m_streamTime = seen.streamTime > 0 ? static_cast<unsigned>(seen.streamTime) : 1;
    editor.m_streamOn = seen.streamTime > 0;
    editor.m_streamAllowed = stream;
    editor.m_streamForced = stream;
    editor.m_blockIndex = hit.item;
    // `pending` is the state from when the editor opened, so a read-only view changes nothing even
    // on IDOK. A block that started since then is refused later, in ChangeBlock.
    if (editor.DoModal() == IDOK && pending) {
        if (editor.m_result == TimeLapseEntryDlg::kResultDelete) {
            ChangeAfterModal(hit.item, seen, nullptr);
        } else if (editor.m_result == TimeLapseEntryDlg::kResultSave) {
            CTimeLapseSetting changed;
            changed.interval = editor.GetInterval();
            changed.rounds = editor.m_rounds;
            changed.streamTime = editor.m_streamOn ? static_cast<int>(editor.m_streamTime) : 0;
            ChangeAfterModal(hit.item, seen, &changed);
        }
    }
    Invalidate();
    return 0;
}

void InProcessTimeListDlg::OnNew()
{
    bool stream = false;
    bool first = true;
    {
        auto lists = m_pDocument->Lists();
        stream = CExperimentDoc::IsStreamPlan(*lists);
        first = lists->timeLapseSettings.GetSize() == 0;
    }
    TimeLapseEntryDlg editor(this);
    editor.m_pMainDlg = m_pMainDlg;
    editor.m_pDocument = m_pDocument;
    editor.m_newEntry = TRUE;
    editor.m_firstBlock = first ? TRUE : FALSE;
    editor.m_streamAllowed = stream;
    editor.m_streamForced = stream;
    // No recheck is needed here as it is after editing a block: appending touches no existing row,
    // so a block that started meanwhile does not matter.
    if (editor.DoModal() == IDOK && editor.m_result == TimeLapseEntryDlg::kResultSave) {
        CTimeLapseSetting block;
        block.interval = editor.GetInterval();
        block.rounds = editor.m_rounds;
        block.streamTime = editor.m_streamOn ? static_cast<int>(editor.m_streamTime) : 0;
        AddBlock(block);
    }
    Invalidate();
}

HBRUSH InProcessTimeListDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    // The brush still belongs to m_background, so that member has to live as long as the window
    // paints with it.
    if (kind == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_background.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, kind);
}

void InProcessTimeListDlg::OnDestroy()
{
    m_images.DeleteImageList();
    CBaseDialog::OnDestroy();
}
