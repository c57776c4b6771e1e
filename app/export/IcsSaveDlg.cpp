/*
 * Runs the save dialog and the worker job behind it. The controls are exchanged with m_values;
 * pressing Save copies that into m_snapshot, from which RunSave derives the ticked points and
 * round flags. WriteCopy then builds a reduced copy of the document, settles conflicts with open
 * or existing files, exports images from the source document and finally adjusts and saves the
 * copy. m_ticked and m_roundFlags carry the selection between these steps, so RunSave has to fill
 * them before WriteCopy runs.
 */
#include "IcsSaveDlg.h"

#include "AcquisitionServices.h"
#include "AppMessages.h"
#include "CsvTables.h"
#include "ExportRounds.h"
#include "IcsCopy.h"
#include "NameTables.h"
#include "StatusMessageWnd.h"
#include "PathUtil.h"
#include "Settings.h"
#include "TimeRangeControls.h"
#include "model/ExperimentDoc.h"
#include "res/SaveResourceIds.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int kRadios[] = {IDC_RANGE_ALL, IDC_RANGE_ONE_SHOT, IDC_RANGE_NEIGHBORS, IDC_RANGE_MARKS, IDC_RANGE_INPUT};
// Enabled only while the typed-range radio is selected; see EnableInputs and OnRange.
constexpr int kRangeControls[] = {IDC_TIME_FROM,       IDC_TIME_TO,       IDC_ROUND_FROM, IDC_ROUND_TO,
                                  IDC_ROUND_FROM_SPIN, IDC_ROUND_TO_SPIN, IDC_BLOCK_FROM, IDC_BLOCK_TO,
                                  IDC_BLOCK_FROM_SPIN, IDC_BLOCK_TO_SPIN};
// Subclassed one for one into m_edits, so an added id needs a larger array there.
constexpr int kEditIds[] = {IDC_TIME_FROM, IDC_TIME_TO, IDC_ROUND_FROM, IDC_ROUND_TO, IDC_BLOCK_FROM, IDC_BLOCK_TO};
// Shown by LayOutBlockRow for stream experiments.
constexpr int kBlockRow[] = {IDC_BLOCK_ROW_LABEL, IDC_BLOCK_FROM, IDC_BLOCK_FROM_SPIN,
                             IDC_BLOCK_TO_LABEL,  IDC_BLOCK_TO,   IDC_BLOCK_TO_SPIN};
// From the Round row down: what moves when the Block row takes the Round row's place.
constexpr int kBelowBlockRow[] = {IDC_ROUND_ROW_LABEL,
                                  IDC_ROUND_FROM,
                                  IDC_ROUND_FROM_SPIN,
                                  IDC_ROUND_TO_LABEL,
                                  IDC_ROUND_TO,
                                  IDC_ROUND_TO_SPIN,
                                  IDC_TIME_ROW_LABEL,
                                  IDC_TIME_FROM,
                                  IDC_TIME_TO_LABEL,
                                  IDC_TIME_TO,
                                  IDC_SAVE_POINTS_GROUP,
                                  IDC_SAVE_ALL_POINTS,
                                  IDC_SAVE_POINT_LIST,
                                  IDC_SAVE_TONE_CURVE,
                                  IDC_SAVE_ROI,
                                  IDC_SAVE_START,
                                  IDCANCEL,
                                  IDOK};

} // namespace

// Most ranges hold a single id: the range macros are used because they pass the control id on to a
// shared handler. The block spins form a true range, so a control numbered between them would
// reach OnSpin as well.
BEGIN_MESSAGE_MAP(CIcsSaveDlg, CSaveWorkerDialog)
ON_BN_CLICKED(IDC_SAVE_START, OnSave)
ON_BN_CLICKED(IDC_SAVE_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_SAVE_ALL_POINTS, OnAllPoints)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RANGE_ALL, IDC_RANGE_ALL, OnRange)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RANGE_ONE_SHOT, IDC_RANGE_ONE_SHOT, OnRange)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RANGE_NEIGHBORS, IDC_RANGE_NEIGHBORS, OnRange)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RANGE_MARKS, IDC_RANGE_MARKS, OnRange)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RANGE_INPUT, IDC_RANGE_INPUT, OnRange)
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
ON_MESSAGE(WM_TEVOK_LIST_CELL, OnListCell)
ON_MESSAGE(WM_TEVOK_LIST_OPEN_ITEM, OnListOpenItem)
END_MESSAGE_MAP()

CIcsSaveDlg::CIcsSaveDlg(CWnd* parent) : CSaveWorkerDialog(IDD_ICS_SAVE, parent) { }

CIcsSaveDlg::~CIcsSaveDlg() = default;

// Fills m_values before the first exchange with the controls, because UpdateData(FALSE) shows
// whatever is in it.
BOOL CIcsSaveDlg::OnInitDialog()
{
    m_values.folder = g_settings->TIMELAPSE;
    m_values.toneCurve = g_settings->APPLY_TONE_CURVE != 0;
    m_values.roi = g_settings->WRITE_ROI_TO_IMAGE != 0;
    // While the experiment runs, every point starts ticked whatever its own selection, and
    // OnListOpenItem refuses to toggle single points.
    m_documentRunning = m_pDocument && m_pDocument->statusRunning.load() != 0;
    if (m_pDocument) {
        m_rounds = ReadTimeRangeRounds(*m_pDocument);
        m_stream = IsStreamExperiment(*m_pDocument);
        // Taken after the two helper calls above and released at the end of this block, before any
        // window work.
        auto lists = m_pDocument->Lists();
        for (int i = 0; i < lists->points.GetSize(); ++i)
            m_values.points.push_back(m_documentRunning || lists->points[i].selected != 0);
    }
    m_values.rows = InitialTimeRange(m_rounds, m_stream);

    // The list and edits become their own classes before their first use below.
    for (std::size_t i = 0; i < std::size(kEditIds); ++i)
        m_edits[i].SubclassDlgItem(kEditIds[i], this);
    m_list.SubclassDlgItem(IDC_SAVE_POINT_LIST, this);
    CBaseDialog::OnInitDialog();

    SetWindowText(("Save into " + GetEditionTitle() + " format (ics/ids)").c_str());
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    m_list.InsertColumn(0, "Trim", LVCFMT_CENTER, 5);
    m_list.InsertColumn(1, "No.", LVCFMT_CENTER, 20);
    m_list.InsertColumn(2, "Points", LVCFMT_LEFT, 175);
    // The list gets only a row count; OnListCell supplies tick marks and names from
    // m_values.points when cells are drawn.
    m_list.SetItemCountEx(static_cast<int>(m_values.points.size()));

    const int count = m_rounds.Count();
    for (int id : {IDC_ROUND_FROM_SPIN, IDC_ROUND_TO_SPIN})
        static_cast<CSpinButtonCtrl*>(GetDlgItem(id))->SetRange32(1, count);
    // Done before the values are shown, so the block spins have their range by then.
    if (m_stream)
        LayOutBlockRow();
    static_cast<CEdit*>(GetDlgItem(IDC_TIME_FROM))->SetLimitText(9);
    static_cast<CEdit*>(GetDlgItem(IDC_TIME_TO))->SetLimitText(9);
    UpdateData(FALSE);
    ShowRows();
    SetBusyState(0);
    return TRUE;
}

// Puts the Block row where the Round row was, pushes what is below down by one row and lets the
// group box and window grow by the same amount.
void CIcsSaveDlg::LayOutBlockRow()
{
    const int blocks = BlockCount(m_rounds);
    for (int id : {IDC_BLOCK_FROM_SPIN, IDC_BLOCK_TO_SPIN})
        static_cast<CSpinButtonCtrl*>(GetDlgItem(id))->SetRange32(1, blocks);
    for (int id : kBlockRow)
        GetDlgItem(id)->ShowWindow(SW_SHOW);
    CRect round, time;
    GetDlgItem(IDC_ROUND_FROM)->GetWindowRect(round);
    GetDlgItem(IDC_TIME_FROM)->GetWindowRect(time);
    // One row's height, taken from two edits. Both tops are screen coordinates, so the difference
    // also holds in client coordinates: tops of 300 and 326 move the controls down by 26.
    const int d = time.top - round.top;
    for (int id : kBelowBlockRow) {
        CWnd* item = GetDlgItem(id);
        CRect r;
        item->GetWindowRect(r);
        // GetWindowRect gives screen coordinates, while a child window is positioned in its
        // parent's client coordinates.
        ScreenToClient(r);
        item->SetWindowPos(nullptr, r.left, r.top + d, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    CWnd* group = GetDlgItem(IDC_RANGE_GROUP);
    CRect g;
    group->GetWindowRect(g);
    // Only the height grows; SWP_NOMOVE makes the zero position irrelevant.
    group->SetWindowPos(nullptr, 0, 0, g.Width(), g.Height() + d, SWP_NOMOVE | SWP_NOZORDER);
    CRect w;
    GetWindowRect(w);
    SetWindowPos(nullptr, 0, 0, w.Width(), w.Height() + d, SWP_NOMOVE | SWP_NOZORDER);
}

// DDX works on CString and int, so the std::string and bool members go through locals that are
// copied back only when reading the controls. Range, round and block numbers are exchanged
// directly. Text that is no number makes the exchange fail before the copying back, and UpdateData
// then returns FALSE.
void CIcsSaveDlg::DoDataExchange(CDataExchange* dx)
{
    CString folder(m_values.folder.c_str()), name(m_values.fileName.c_str());
    CString timeFrom(m_values.rows.timeFrom.c_str()), timeTo(m_values.rows.timeTo.c_str());
    int tone = m_values.toneCurve, roi = m_values.roi;
    DDX_Text(dx, IDC_SAVE_FOLDER, folder);
    DDX_Text(dx, IDC_SAVE_FILENAME, name);
    // Stores the zero-based position of the checked button in its radio group, so the button order
    // in the dialog must match the export range constants that m_values.range is compared with.
    DDX_Radio(dx, IDC_RANGE_ALL, m_values.range);
    DDX_Text(dx, IDC_ROUND_FROM, m_values.rows.roundFrom);
    DDX_Text(dx, IDC_ROUND_TO, m_values.rows.roundTo);
    DDX_Text(dx, IDC_BLOCK_FROM, m_values.rows.blockFrom);
    DDX_Text(dx, IDC_BLOCK_TO, m_values.rows.blockTo);
    DDX_Text(dx, IDC_TIME_FROM, timeFrom);
    DDX_Text(dx, IDC_TIME_TO, timeTo);
    DDX_Check(dx, IDC_SAVE_TONE_CURVE, tone);
    DDX_Check(dx, IDC_SAVE_ROI, roi);
    if (dx->m_bSaveAndValidate) {
        m_values.folder = std::string(folder);
        m_values.fileName = std::string(name);
        m_values.rows.timeFrom = std::string(timeFrom);
        m_values.rows.timeTo = std::string(timeTo);
        m_values.toneCurve = tone != 0;
        m_values.roi = roi != 0;
    }
}

// Stimulations count as well as marks; without a document there are none.
bool CIcsSaveDlg::HasMarks() const
{
    if (!m_pDocument)
        return false;
    auto lists = m_pDocument->Lists();
    return lists->marks.GetSize() > 0 || lists->stimulations.GetSize() > 0;
}

// Locks or unlocks the dialog around a save. Two groups need more than the flag: the marks radio
// stays disabled when there is nothing to select by, and the range fields follow the selected
// radio. m_enabled is set first because OnListCell picks the row background from it.
void CIcsSaveDlg::EnableInputs(BOOL enable)
{
    m_enabled = enable != FALSE;
    for (int id : {IDC_SAVE_FOLDER, IDC_SAVE_BROWSE, IDC_SAVE_FILENAME, IDC_SAVE_ALL_POINTS, IDC_SAVE_POINT_LIST,
                   IDC_SAVE_TONE_CURVE, IDC_SAVE_ROI, IDCANCEL})
        GetDlgItem(id)->EnableWindow(enable);
    for (int id : kRadios)
        GetDlgItem(id)->EnableWindow(enable && (id != IDC_RANGE_MARKS || HasMarks()));
    const BOOL ranges = enable && m_values.range == kExportInputRange;
    for (int id : kRangeControls)
        GetDlgItem(id)->EnableWindow(ranges);
    if (enable)
        UpdateAllPointsCheck();
    RedrawPoints();
}

void CIcsSaveDlg::OnSave() { StartSave(); }

// Gives the worker its own copy of the values, so that RunSave reads no controls. False when a
// field cannot be read.
bool CIcsSaveDlg::SnapshotValues()
{
    if (!UpdateData(TRUE))
        return false;
    m_snapshot = m_values;
    return true;
}

void CIcsSaveDlg::OnBrowse()
{
    // Takes over what was typed so far, so browsing starts from the folder shown in the field.
    UpdateData(TRUE);
    std::string folder = m_values.folder;
    if (!BrowseForFolder(folder))
        return;
    // The other paths are made by appending to the folder, hence the closing slash.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    m_values.folder = folder;
    // Writes this one field only, leaving the other controls as the user left them.
    SetDlgItemText(IDC_SAVE_FOLDER, folder.c_str());
}

void CIcsSaveDlg::OnRange(UINT)
{
    // Brings the newly clicked radio into m_values.range, which the next test depends on.
    if (!UpdateData(TRUE))
        return;
    const BOOL ranges = m_values.range == kExportInputRange;
    for (int id : kRangeControls)
        GetDlgItem(id)->EnableWindow(ranges);
}

void CIcsSaveDlg::UpdateAllPointsCheck()
{
    // With 5 points, 5 ticks show checked, 2 indeterminate and 0 unchecked. With no points both
    // counts are 0, which shows checked.
    const auto ticked = std::count(m_values.points.begin(), m_values.points.end(), true);
    const int state = ticked == static_cast<long>(m_values.points.size()) ? BST_CHECKED
        : ticked                                                          ? BST_INDETERMINATE
                                                                          : BST_UNCHECKED;
    static_cast<CButton*>(GetDlgItem(IDC_SAVE_ALL_POINTS))->SetCheck(state);
}

void CIcsSaveDlg::RedrawPoints()
{
    if (m_list.GetSafeHwnd())
        m_list.Invalidate();
}

void CIcsSaveDlg::OnAllPoints()
{
    auto* check = static_cast<CButton*>(GetDlgItem(IDC_SAVE_ALL_POINTS));
    // An indeterminate box counts as clear.
    const bool on = check->GetCheck() == BST_CHECKED;
    // The box has to be read before this point, since UpdateAllPointsCheck sets it again from the
    // points.
    std::fill(m_values.points.begin(), m_values.points.end(), on);
    RedrawPoints();
    UpdateAllPointsCheck();
}

// Answers the list's request for one cell: column 1 carries the tick box and column 2 the point's
// name. Rows beyond the points are left untouched.
LRESULT CIcsSaveDlg::OnListCell(WPARAM, LPARAM lParam)
{
    auto& info = *reinterpret_cast<CListCellInfo*>(lParam);
    const int item = info.GetItem();
    if (item < 0 || item >= static_cast<int>(m_values.points.size()))
        return 0;
    if (info.GetSubItem() == 1) {
        info.hasCheckBox = true;
        info.centreCheckBox = true;
        info.checkState = m_values.points[static_cast<std::size_t>(item)] ? DFCS_CHECKED : 0;
    } else if (info.GetSubItem() == 2 && m_pDocument) {
        info.text = "Point " + m_pDocument->GetPointName(item, false);
    }
    // Set for every column of a valid row, so the whole row greys while a save has the inputs
    // disabled.
    info.backColor = m_enabled ? RGB(255, 255, 255) : ::GetSysColor(COLOR_BTNFACE);
    return 0;
}

// Flips the tick of the row that was hit, then refreshes the list and the box for all points,
// which both depend on m_values.points.
LRESULT CIcsSaveDlg::OnListOpenItem(WPARAM, LPARAM lParam)
{
    const auto& hit = *reinterpret_cast<const CellHit*>(lParam);
    if (m_documentRunning || hit.item < 0 || hit.item >= static_cast<int>(m_values.points.size()))
        return 0;
    const auto index = static_cast<std::size_t>(hit.item);
    m_values.points[index] = !m_values.points[index];
    RedrawPoints();
    UpdateAllPointsCheck();
    return 0;
}

void CIcsSaveDlg::ShowRows()
{
    ShowTimeRangeSpins(*this, m_values.rows);
    UpdateData(FALSE);
}

// Settles the linked time, round and block fields after one of them was edited. UpdateData
// overwrites m_values.rows with the typed text, so the earlier rows are saved and put back;
// ApplyTypedTimeRange then gets both states and the id of the edited field. When it returns false
// the earlier rows stay and the controls are not rewritten.
void CIcsSaveDlg::EditChanged(int id)
{
    const TimeRangeValues before = m_values.rows;
    if (!UpdateData(TRUE))
        return;
    TimeRangeValues typed = m_values.rows;
    m_values.rows = before;
    if (!ApplyTypedTimeRange(m_values.rows, typed, m_rounds, id))
        return;
    ShowRows();
}

void CIcsSaveDlg::OnKillFocusEdit(UINT id) { EditChanged(static_cast<int>(id)); }

LRESULT CIcsSaveDlg::OnEditEnter(WPARAM id, LPARAM)
{
    EditChanged(static_cast<int>(id));
    return 0;
}

void CIcsSaveDlg::OnSpin(UINT id, NMHDR* header, LRESULT* result)
{
    // The step and its sign come from the spin's notification; the rows are stepped in m_values
    // and then shown, without reading the edits first.
    const int delta = reinterpret_cast<NMUPDOWN*>(header)->iDelta;
    StepTimeRange(m_values.rows, m_rounds, static_cast<int>(id), delta);
    ShowRows();
    *result = 0;
}

// Checks the request on the worker in a fixed order: points, then rounds, then the file name. Each
// refusal shows its message and returns before anything is written.
int CIcsSaveDlg::RunSave()
{
    const IcsSaveValues& v = m_snapshot;
    std::vector<int> ticked;
    // Zero-based and ascending, the order that the later steps rely on to match points with their
    // new numbers.
    for (std::size_t i = 0; i < v.points.size(); ++i)
        if (v.points[i])
            ticked.push_back(static_cast<int>(i));
    if (ticked.empty()) {
        ShowBox("A point has not been selected.");
        return kSaveRefused;
    }
    ExportRoundRequest request = ExportRoundRequestFromSettings();
    request.range = v.range;
    request.firstRound = v.rows.roundFrom;
    request.lastRound = v.rows.roundTo;
    request.pointArg = static_cast<int>(ticked.size());
    // Points into the local vector, so the request may not outlive this call.
    request.pointList = ticked.data();
    request.objective = 0;
    request.everyN = 1;
    request.currentRound = m_viewerRound;
    // A reference to the member, so that the selection made here is what WriteCopy uses.
    std::vector<unsigned>& flags = m_roundFlags;
    flags.clear();
    m_ticked = ticked;
    if (!m_pDocument || SelectExportRounds(*m_pDocument, flags, request) == 0) {
        ShowBox("There is no data to be saved.");
        return kSaveRefused;
    }
    if (v.fileName.empty()) {
        ShowBox("Filename is null.");
        return kSaveRefused;
    }
    return WriteCopy(v);
}

namespace {

// The error_code overload does not throw on a bad path or a denied access; such a path counts as
// not existing.
bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// A missing file is no error here, and a file that cannot be removed is passed over in silence.
void Remove(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
}

} // namespace

// Refusals come first, then the removal of old files, then the images and last the experiment
// file, so a new experiment file is written only after every image export succeeded.
int CIcsSaveDlg::WriteCopy(const IcsSaveValues& values)
{
    // The folder is settled before any path is built from it, so the overwrite question looks
    // where the files will be written.
    std::string folder = values.folder;
    if (folder.empty())
        EnsureFolder(folder);
    else
        AppendBackslash(folder);
    const std::string& name = values.fileName;

    auto copy = std::make_unique<CExperimentDoc>();
    // The cuts are made on this copy; the open document keeps its points and rounds.
    copy->CopyFrom(*m_pDocument);
    // Set before any image name is asked for, as AdjustExperimentCopy also expects the target path
    // to be in place.
    copy->info.filePath = folder + name + ".cex";
    copy->info.useExperimentFolder = 1;
    {
        auto lists = copy->Lists();
        // Runs backwards because RemoveAt shifts the later entries. With 0 and 2 ticked out of 4,
        // it removes 3 and then 1, and the old point 2 becomes index 1.
        for (int p = lists->points.GetSize() - 1; p >= 0; --p)
            if (std::find(m_ticked.begin(), m_ticked.end(), p) == m_ticked.end())
                lists->points.RemoveAt(p);
    }

    if (m_pServices && m_pServices->IsOpenInProcessView(copy->info.filePath)) {
        ShowBox("This file is opened in 'Time-lapse images <in process>' window.");
        return kSaveRefused;
    }
    if (m_pServices && m_pServices->IsOpenInAcquiredView(copy->info.filePath)) {
        ShowBox("This file is opened in 'Time-lapse images <Acquired>' window.");
        return kSaveRefused;
    }

    // Each condition of the remaining points stands for a header and a data file. The names use
    // the new point numbers, because the unticked points are already gone.
    std::vector<std::string> images;
    {
        auto lists = copy->Lists();
        for (int p = 0; p < lists->points.GetSize(); ++p)
            for (int c = 0; c < lists->points[p].conditions.GetSize(); ++c) {
                std::string base = folder + copy->GetImageBaseName(p + 1, lists->points[p].conditions[c]);
                std::replace(base.begin(), base.end(), '\\', '/');
                images.push_back(base + ".ics");
                images.push_back(base + ".ids");
            }
    }
    // One existing file is enough to ask, whether it belongs to the experiment or to its images.
    const bool exists =
        copy->info.FilesExist() || std::any_of(images.begin(), images.end(), [](const auto& p) { return Exists(p); });
    if (exists) {
        if (ShowBox("The file exists. Overwrite?", MB_OKCANCEL) != IDOK)
            return kSaveRefused;
        // Old files are removed up front, so none that this save does not write again stays beside
        // the new experiment.
        Remove(copy->info.filePath);
        Remove(copy->info.GetTemperatureLogPath(true));
        Remove(copy->info.GetPointsCsvPath(true));
        for (const std::string& path : images)
            Remove(path);
    }

    CStatusMessageDlg* status = m_pServices ? m_pServices->GetStatusWindow() : nullptr;
    if (status)
        status->ShowMessage(5, -1, -1);

    EnsureFolder(folder);
    // Remembered before the images are written, so the next dialog opens on this folder even if
    // the save is canceled or fails.
    g_settings.Change([&folder](AppSettings& s) { s.TIMELAPSE = folder; });
    // The images get a folder of their own beside the experiment file: for D:/data/ and the name
    // run, the file is D:/data/run.cex and the image names start with D:/data/run/run.
    std::string target = folder + name + "/";
    EnsureFolder(target);

    int result = WriteImages(m_ticked, m_roundFlags, values, target + name);
    if (result == kSaveSucceeded) {
        // Comes after the export, which works from the source document and its numbering. It has
        // to precede saving, so that the experiment and the temperature table both hold the
        // shortened data.
        AdjustExperimentCopy(*copy, m_ticked, m_roundFlags, values.toneCurve, values.roi);
        result = copy->SaveExperiment(copy->info.filePath, 1) &&
                WriteTemperatureCsv(copy.get(), copy->info.GetTemperatureLogPath(true))
            ? kSaveSucceeded
            : kSaveFailedResult;
        // Unlike the folder, the two switches are remembered only after a complete save.
        if (result == kSaveSucceeded)
            g_settings.Change([&values](AppSettings& s) {
                s.APPLY_TONE_CURVE = values.toneCurve;
                s.WRITE_ROI_TO_IMAGE = values.roi;
            });
    }
    // Reached on success, cancel and failure alike, so the message does not stay up.
    if (status)
        status->HideMessage();
    return result;
}

// Writes one file for each ticked point and each objective it uses, reading the source document.
// Stops at the first export that does not succeed and leaves the files already written.
int CIcsSaveDlg::WriteImages(const std::vector<int>& ticked, const std::vector<unsigned>& flags,
                             const IcsSaveValues& values, const std::string& target)
{
    std::vector<std::uint8_t> selection(flags.begin(), flags.end());
    int roundCount = 0;
    std::vector<std::vector<bool>> objectives;
    int nosepiece = 0;
    {
        // What the loop needs is copied in this block, so the list lock is not held here during
        // the long exports.
        auto lists = m_pDocument->Lists();
        roundCount = lists->rounds.GetSize();
        nosepiece = m_pDocument->nosepieceType;
        for (int p : ticked) {
            // Entry n belongs to ticked[n]. Objectives are numbered from 1, the flags from 0;
            // numbers outside 1 to 3 are ignored.
            std::vector<bool> used(3, false);
            const CPointInfo& point = lists->points[p];
            for (int c = 0; c < point.conditions.GetSize(); ++c) {
                const int o = point.conditions[c].objective;
                if (o >= 1 && o <= 3)
                    used[static_cast<std::size_t>(o - 1)] = true;
            }
            objectives.push_back(used);
        }
    }
    const int channels[3] = {1, 1, 1};
    for (std::size_t n = 0; n < ticked.size(); ++n)
        for (int o = 1; o <= 3; ++o) {
            if (!objectives[n][static_cast<std::size_t>(o - 1)])
                continue;
            char path[1024];
            // The file carries the new point number, while ExportPoint gets the source's. With
            // indices 1 and 4 ticked, the second file is numbered 2 but read from point 5.
            std::snprintf(path, sizeof path, "%s_%d_%d.ics", target.c_str(), static_cast<int>(n) + 1,
                          GetObjectiveMagnification(o, nosepiece));
            CIcsImageFile file(m_pDocument);
            // Makes the dialog the export's owner, through which its busy state can be asked for
            // during the export.
            file.owner = this;
            const int result =
                file.ExportPoint(roundCount, ticked[n] + 1, o, channels, selection, values.toneCurve, values.roi, path);
            // An export result of 2 means canceled, any other nonzero result a failure.
            if (result != 0)
                return result == 2 ? kSaveCanceled : kSaveFailedResult;
        }
    return kSaveSucceeded;
}
