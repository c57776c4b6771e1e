/*
 * Lets the user pick a point, channels and a range of rounds, then writes the matching frames as
 * TIFF files and lists them in a .man index. The controls exchange their values with m_values;
 * SnapshotValues copies these to m_snapshot, and RunSave works from that copy. RunSave makes its
 * checks first and creates folders once they have passed, then WriteIndexAndImages writes index
 * and images in step, so an image gets its index lines after its file is written. The settled
 * folder goes back to m_values in OnExportDone. The document's lists are copied or read briefly
 * through Lists().
 */
#include "ManualStackDlg.h"

#include "AcquisitionServices.h"
#include "AppMessages.h"
#include "ExportRounds.h"
#include "ImageViewerDlg.h"
#include "ImageWriters.h"
#include "NameTables.h"
#include "PathUtil.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "TimeRangeControls.h"
#include "model/ExperimentDoc.h"
#include "res/ManualStackResourceIds.h"
#include "imaging/CxImage.h"
#include "win/Messages.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace {

constexpr int kRadios[] = {IDC_RANGE_ALL, IDC_RANGE_ONE_SHOT, IDC_RANGE_NEIGHBORS, IDC_RANGE_MARKS, IDC_RANGE_INPUT};
// Enabled together, and only while the typed range is the chosen one; EnableTimeRangeEdits and
// EnableInputs both walk this list.
constexpr int kRangeControls[] = {IDC_TIME_FROM,       IDC_TIME_TO,       IDC_ROUND_FROM, IDC_ROUND_TO,
                                  IDC_ROUND_FROM_SPIN, IDC_ROUND_TO_SPIN, IDC_BLOCK_FROM, IDC_BLOCK_TO,
                                  IDC_BLOCK_FROM_SPIN, IDC_BLOCK_TO_SPIN};
// The position here is the position in m_edits, which has six places; another edit needs a longer
// array too.
constexpr int kEditIds[] = {IDC_TIME_FROM, IDC_TIME_TO, IDC_ROUND_FROM, IDC_ROUND_TO, IDC_BLOCK_FROM, IDC_BLOCK_TO};
// LayOutBlockRow shows these and leaves them where they are while it moves their neighbours, so a
// control missing here would slide down with the Round row.
constexpr int kBlockRow[] = {IDC_BLOCK_ROW_LABEL, IDC_BLOCK_FROM, IDC_BLOCK_FROM_SPIN,
                             IDC_BLOCK_TO_LABEL,  IDC_BLOCK_TO,   IDC_BLOCK_TO_SPIN};
// In channel order: index 0 is channel 1 (Ph), 1 is FL1 and 2 is FL2, the same offset by one that
// the export loop uses for v.channels.
constexpr int kChannelIds[3] = {IDC_MAN_PH, IDC_MAN_FL1, IDC_MAN_FL2};

} // namespace

// Most range entries start and end on the same id, so those ids need not be consecutive. The Block
// spins share one entry from IDC_BLOCK_FROM_SPIN to IDC_BLOCK_TO_SPIN, which relies on the first
// id being no higher than the second and on no other spin's id lying between them.
BEGIN_MESSAGE_MAP(CManExportDlg, CSaveWorkerDialog)
ON_BN_CLICKED(IDC_MAN_SAVE, OnSave)
ON_BN_CLICKED(IDC_MAN_BROWSE, OnBrowse)
ON_CBN_SELCHANGE(IDC_MAN_POINT, OnPointChanged)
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
ON_MESSAGE(WM_TEVOK_SAVE_DONE, OnExportDone)
END_MESSAGE_MAP()

CManExportDlg::CManExportDlg(CWnd* parent) : CSaveWorkerDialog(IDD_MAN_EXPORT, parent)
{
    m_startButtonId = IDC_MAN_SAVE;
}

CManExportDlg::~CManExportDlg() = default;

BOOL CManExportDlg::OnInitDialog()
{
    // The members are filled before the base call, because the dialog's initialisation sends them
    // to the controls through DoDataExchange.
    m_values.folder = g_settings->MAN;
    if (m_pDocument) {
        m_rounds = ReadTimeRangeRounds(*m_pDocument);
        m_stream = IsStreamExperiment(*m_pDocument);
    }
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
    static_cast<CEdit*>(GetDlgItem(IDC_TIME_FROM))->SetLimitText(9);
    static_cast<CEdit*>(GetDlgItem(IDC_TIME_TO))->SetLimitText(9);
    // The controls must show m_values before inputs are enabled: EnableInputs(TRUE) reads them
    // back with UpdateData and would otherwise take over stale text.
    ShowRows();
    SetBusyState(0);
    return TRUE;
}

BOOL CManExportDlg::PreTranslateMessage(MSG* msg)
{
    // Enter never presses a default button here; the number edits report it themselves.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        for (CEnterEdit& edit : m_edits)
            if (edit.GetSafeHwnd() && msg->hwnd == edit.GetSafeHwnd())
                return edit.PreTranslateMessage(msg);
        return TRUE;
    }
    return CSaveWorkerDialog::PreTranslateMessage(msg);
}

// Copies just what the selection rules need, so callers can compute and show message boxes without
// holding the lists. A point without conditions still gets an empty entry, which keeps the outer
// index equal to the point index.
std::vector<std::vector<ManualStackCondition>> CManExportDlg::ReadConditions() const
{
    std::vector<std::vector<ManualStackCondition>> points;
    if (!m_pDocument)
        return points;
    auto lists = m_pDocument->Lists();
    for (int p = 0; p < lists->points.GetSize(); ++p) {
        std::vector<ManualStackCondition> conditions;
        for (const CObCondition& c : lists->points[p].conditions)
            conditions.push_back({c.objective, c.filter, c.zStack.GetSize()});
        points.push_back(std::move(conditions));
    }
    return points;
}

void CManExportDlg::FillPointChoice()
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_MAN_POINT));
    if (!m_pDocument)
        return;
    const int nosepiece = m_pDocument->nosepieceType;
    // The 1-based number of the first selected point; 0 means none has been found yet and becomes
    // 1 below.
    int displayed = 0;
    // Counts the points that have each objective, indexed 1 to 3 with slot 0 unused. Two or more
    // are needed for an all-points item.
    int users[4] = {};
    {
        auto lists = m_pDocument->Lists();
        for (int p = 0; p < lists->points.GetSize(); ++p) {
            const CPointInfo& point = lists->points[p];
            bool seen[4] = {};
            for (const CObCondition& c : point.conditions) {
                const int o = c.objective;
                // Keeps the index inside both arrays, and gives a point one item per objective
                // even when several of its conditions use that objective with different filters.
                if (o < 1 || o > 3 || seen[o])
                    continue;
                seen[o] = true;
                ++users[o];
                const std::string text =
                    "Point " + m_pDocument->GetPointName(p, true) + " and " + GetObjectiveName(o, nosepiece);
                const int item = list->AddString(text.c_str());
                // Point and objective share one number: the third point (p = 2) with objective 2
                // gives 32. The all-points items below hold the bare objective, so 2 divided by 10
                // gives point 0, meaning all points. AddString's return value is used because a
                // sorted list may place the item elsewhere than at the end.
                list->SetItemData(item, static_cast<DWORD_PTR>((p + 1) * 10 + o));
            }
            if (displayed == 0 && point.selected)
                displayed = p + 1;
        }
    }
    for (int o = 1; o <= 3; ++o)
        if (users[o] > 1) {
            const int item = list->AddString(("Point All and " + GetObjectiveName(o, nosepiece)).c_str());
            list->SetItemData(item, static_cast<DWORD_PTR>(o));
        }
    if (displayed == 0)
        displayed = 1;
    // From the last item, so the all-points item of the viewer's objective wins when there is one.
    const int objective = ViewerObjective();
    // With no viewer the objective is 0, which matches no item since stored objectives start at 1.
    // Nothing is then selected here, and without a selection ReadPointChoice stores 0.
    for (int i = list->GetCount() - 1; i >= 0; --i) {
        const int data = static_cast<int>(list->GetItemData(i));
        if (data == displayed * 10 + objective || data == objective) {
            list->SetCurSel(i);
            break;
        }
    }
    ReadPointChoice();
}

void CManExportDlg::ReadPointChoice()
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_MAN_POINT));
    const int item = list->GetCurSel();
    m_values.pointChoice = item < 0 ? 0 : static_cast<int>(list->GetItemData(item));
}

int CManExportDlg::ViewerObjective()
{
    CImageViewerDlg* viewer = m_pServices ? m_pServices->GetImageViewer() : nullptr;
    return viewer ? viewer->GetCurrentObjective() : 0;
}

// Sets the three boxes anew from the chosen point's conditions, in m_values and on screen alike,
// so ticks changed by hand do not outlive a new point choice or a re-enabling of the inputs.
// Choice 0 clears and disables all three.
void CManExportDlg::UpdateChannelChecks()
{
    const int choice = m_values.pointChoice;
    bool checked[3] = {}, enabled[3] = {};
    if (choice > 0)
        ManualStackChannelChecks(ReadConditions(), choice / 10, choice % 10, checked, enabled);
    for (int c = 0; c < 3; ++c) {
        m_values.channels[c] = checked[c];
        static_cast<CButton*>(GetDlgItem(kChannelIds[c]))->SetCheck(checked[c] ? BST_CHECKED : BST_UNCHECKED);
        GetDlgItem(kChannelIds[c])->EnableWindow(enabled[c]);
    }
}

// DDX has no exchange for std::string or bool, so those go through CString and int locals and are
// copied back only when reading. The combo box is read here as well, which keeps pointChoice
// current after a successful UpdateData(TRUE).
void CManExportDlg::DoDataExchange(CDataExchange* dx)
{
    CString folder(m_values.folder.c_str()), name(m_values.fileName.c_str());
    CString timeFrom(m_values.rows.timeFrom.c_str()), timeTo(m_values.rows.timeTo.c_str());
    int channels[3] = {m_values.channels[0], m_values.channels[1], m_values.channels[2]};
    // DDX_Radio stores the 0-based position of the button within its group, so the order of the
    // radio buttons must agree with the range codes such as kExportInputRange.
    DDX_Radio(dx, IDC_RANGE_ALL, m_values.range);
    DDX_Text(dx, IDC_ROUND_FROM, m_values.rows.roundFrom);
    DDX_Text(dx, IDC_ROUND_TO, m_values.rows.roundTo);
    DDX_Text(dx, IDC_BLOCK_FROM, m_values.rows.blockFrom);
    DDX_Text(dx, IDC_BLOCK_TO, m_values.rows.blockTo);
    DDX_Text(dx, IDC_TIME_FROM, timeFrom);
    DDX_Text(dx, IDC_TIME_TO, timeTo);
    for (int c = 0; c < 3; ++c)
        DDX_Check(dx, kChannelIds[c], channels[c]);
    DDX_Text(dx, IDC_MAN_FOLDER, folder);
    DDX_Text(dx, IDC_MAN_FILENAME, name);
    if (dx->m_bSaveAndValidate) {
        m_values.folder = std::string(folder);
        m_values.fileName = std::string(name);
        m_values.rows.timeFrom = std::string(timeFrom);
        m_values.rows.timeTo = std::string(timeTo);
        for (int c = 0; c < 3; ++c)
            m_values.channels[c] = channels[c] != 0;
        ReadPointChoice();
    }
}

bool CManExportDlg::HasMarks() const
{
    if (!m_pDocument)
        return false;
    auto lists = m_pDocument->Lists();
    return lists->marks.GetSize() > 0 || lists->stimulations.GetSize() > 0;
}

void CManExportDlg::EnableInputs(BOOL enable)
{
    for (int id : {IDC_MAN_POINT, IDC_MAN_FOLDER, IDC_MAN_BROWSE, IDC_MAN_FILENAME, IDCANCEL})
        GetDlgItem(id)->EnableWindow(enable);
    // The marks range stays disabled when the experiment has neither marks nor stimulations, even
    // if the other inputs are enabled.
    for (int id : kRadios)
        GetDlgItem(id)->EnableWindow(enable && (id != IDC_RANGE_MARKS || HasMarks()));
    if (!enable) {
        for (int id : kRangeControls)
            GetDlgItem(id)->EnableWindow(FALSE);
        for (int id : kChannelIds)
            GetDlgItem(id)->EnableWindow(FALSE);
        return;
    }
    // In this order, since the first call reads the controls, including the point choice that the
    // channel checks are worked out from.
    EnableTimeRangeEdits();
    UpdateChannelChecks();
}

void CManExportDlg::EnableTimeRangeEdits()
{
    if (!UpdateData(TRUE))
        return;
    const BOOL ranges = m_values.range == kExportInputRange;
    for (int id : kRangeControls)
        GetDlgItem(id)->EnableWindow(ranges);
}

// Makes room for the Block row by shifting controls down and enlarging the group box and the
// dialog by the same amount. It must run once per dialog: a second call would measure the same row
// distance and shift everything again.
void CManExportDlg::LayOutBlockRow()
{
    const int blocks = BlockCount(m_rounds);
    for (int id : {IDC_BLOCK_FROM_SPIN, IDC_BLOCK_TO_SPIN})
        static_cast<CSpinButtonCtrl*>(GetDlgItem(id))->SetRange32(1, blocks);
    for (int id : kBlockRow)
        GetDlgItem(id)->ShowWindow(SW_SHOW);
    CRect round, time;
    GetDlgItem(IDC_ROUND_FROM)->GetWindowRect(round);
    GetDlgItem(IDC_TIME_FROM)->GetWindowRect(time);
    // The distance between two rows in pixels. With the Round edit at 100 and the Time edit at
    // 126, controls move by 26 and the dialog grows by 26.
    const int d = time.top - round.top;
    // Everything from the Round row down moves one row; the Block row takes its place.
    for (CWnd* item = GetWindow(GW_CHILD); item; item = item->GetWindow(GW_HWNDNEXT)) {
        const int id = item->GetDlgCtrlID();
        if (std::find(std::begin(kBlockRow), std::end(kBlockRow), id) != std::end(kBlockRow) || id == IDC_RANGE_GROUP)
            continue;
        CRect r;
        item->GetWindowRect(r);
        // Two pixels of slack take in controls of the Round row that start slightly above its
        // edit: with the edit at 100, a top of 98 moves and 97 stays. Both values are screen
        // coordinates, so the conversion to client coordinates comes after this test.
        if (r.top < round.top - 2)
            continue;
        ScreenToClient(r);
        // SWP_NOZORDER matters here, because the loop follows the window order and a move that
        // changed it could skip or repeat controls.
        item->SetWindowPos(nullptr, r.left, r.top + d, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    CWnd* group = GetDlgItem(IDC_RANGE_GROUP);
    CRect g;
    group->GetWindowRect(g);
    group->SetWindowPos(nullptr, 0, 0, g.Width(), g.Height() + d, SWP_NOMOVE | SWP_NOZORDER);
    CRect w;
    GetWindowRect(w);
    SetWindowPos(nullptr, 0, 0, w.Width(), w.Height() + d, SWP_NOMOVE | SWP_NOZORDER);
}

// UpdateData(FALSE) rewrites every exchanged control from m_values, not just the range rows.
void CManExportDlg::ShowRows()
{
    ShowTimeRangeSpins(*this, m_values.rows);
    UpdateData(FALSE);
}

// UpdateData overwrites the rows with the typed text, so the earlier rows are saved first and put
// back. ApplyTypedTimeRange then gets both the old and the typed values, with the id telling which
// edit changed. The other controls have been read by then, so ShowRows writes back their current
// contents.
void CManExportDlg::EditChanged(int id)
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

void CManExportDlg::OnKillFocusEdit(UINT id) { EditChanged(static_cast<int>(id)); }

LRESULT CManExportDlg::OnEditEnter(WPARAM id, LPARAM)
{
    EditChanged(static_cast<int>(id));
    return 0;
}

void CManExportDlg::OnSpin(UINT id, NMHDR* header, LRESULT* result)
{
    const int delta = reinterpret_cast<NMUPDOWN*>(header)->iDelta;
    StepTimeRange(m_values.rows, m_rounds, static_cast<int>(id), delta);
    ShowRows();
    *result = 0;
}

void CManExportDlg::OnRange(UINT) { EnableTimeRangeEdits(); }

void CManExportDlg::OnPointChanged()
{
    ReadPointChoice();
    UpdateChannelChecks();
}

void CManExportDlg::OnBrowse()
{
    UpdateData(TRUE);
    std::string folder = m_values.folder;
    if (!BrowseForFolder(folder))
        return;
    AppendBackslash(folder);
    m_values.folder = folder;
    SetDlgItemText(IDC_MAN_FOLDER, folder.c_str());
}

void CManExportDlg::OnSave() { StartSave(); }

// Clearing the resolved folder means that a run refused before the folder is settled leaves the
// displayed folder alone in OnExportDone.
bool CManExportDlg::SnapshotValues()
{
    if (!UpdateData(TRUE))
        return false;
    m_snapshot = m_values;
    m_resolvedFolder.clear();
    return true;
}

LRESULT CManExportDlg::OnExportDone(WPARAM w, LPARAM l)
{
    // The worker has posted this after its last write of the settled folder.
    if (!m_resolvedFolder.empty())
        m_values.folder = m_resolvedFolder;
    return OnSaveDone(w, l);
}

std::FILE* CManExportDlg::OpenIndex(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

int CManExportDlg::RunSave()
{
    const ManualStackValues& v = m_snapshot;
    if (!v.channels[0] && !v.channels[1] && !v.channels[2]) {
        ShowBox("There is no object.");
        return kSaveRefused;
    }
    const std::vector<std::vector<ManualStackCondition>> conditions = ReadConditions();
    const int pointPart = v.pointChoice / 10, objective = v.pointChoice % 10;
    // Choice 0 gives objective 0 and is refused here. The size test refuses a point number beyond
    // the points just read, for example 3 when two are left; point 0 passes as all points.
    if (objective < 1 || objective > 3 || pointPart > static_cast<int>(conditions.size())) {
        ShowBox("A point has not been selected.");
        return kSaveRefused;
    }
    const std::vector<ManualStackPoint> points = SelectManualStackPoints(conditions, pointPart, objective, v.channels);
    int planes = 0;
    for (const ManualStackPoint& p : points)
        planes += p.zCount;
    if (planes == 0) {
        ShowBox("There is no points.");
        return kSaveRefused;
    }

    // The rounds of the points that are written: a point without the objective or a channel must
    // not empty the selection for the others.
    std::vector<int> list;
    // The request receives a pointer into this vector, so it must stay alive and unchanged until
    // SelectExportRounds has returned.
    for (const ManualStackPoint& p : points)
        list.push_back(p.index);
    ExportRoundRequest request = ExportRoundRequestFromSettings();
    request.range = v.range;
    request.firstRound = v.rows.roundFrom;
    request.lastRound = v.rows.roundTo;
    request.pointArg = static_cast<int>(list.size());
    request.pointList = list.data();
    request.objective = objective;
    request.everyN = 1;
    request.currentRound = m_viewerRound;
    std::vector<unsigned> flags;
    // Past this test the document is known to be non-null and at least one round is selected; the
    // code below and WriteIndexAndImages dereference the document without asking again.
    if (!m_pDocument || SelectExportRounds(*m_pDocument, flags, request) == 0) {
        ShowBox("There is no data to be saved.");
        return kSaveRefused;
    }
    if (v.fileName.empty()) {
        ShowBox("Filename is null.");
        return kSaveRefused;
    }

    // An empty folder is the documents folder, settled before any path is built from it.
    std::string folder = v.folder;
    EnsureFolder(folder);
    m_resolvedFolder = folder;
    g_settings.Change([&folder](AppSettings& s) { s.MAN = folder; });
    // Subfolder and index share this name: file name "run" and an objective name of "10x" give
    // run_10x/run_10x.man under the chosen folder.
    const std::string name = v.fileName + "_" + GetObjectiveName(objective, m_pDocument->nosepieceType);
    std::string target = folder + name + "/";
    EnsureFolder(target);
    return WriteIndexAndImages(points, flags, objective, target, name);
}

int CManExportDlg::WriteIndexAndImages(const std::vector<ManualStackPoint>& points, const std::vector<unsigned>& flags,
                                       int objective, const std::string& folder, const std::string& name)
{
    const std::string indexPath = folder + name + ".man";
    std::error_code error;
    // The error_code overload does not throw; a failed lookup counts as not existing. The question
    // comes before OpenIndex because opening with "wb" empties an existing file.
    if (std::filesystem::exists(indexPath, error) && ShowBox("The file exists. Overwrite?", MB_OKCANCEL) != IDOK)
        return kSaveRefused;
    std::FILE* index = OpenIndex(indexPath);
    if (!index) {
        ShowBox("File write error.");
        return kSaveRefused;
    }
    // The file is open in binary mode, so the explicit line ends are stored as they are. The
    // stream's error flag stays set, so a failure on an earlier line is still reported after the
    // last one.
    const auto write = [index](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            std::fputs(line.c_str(), index);
            std::fputs("\r\n", index);
        }
        return std::ferror(index) == 0;
    };

    CStatusMessageDlg* status = m_pServices ? m_pServices->GetStatusWindow() : nullptr;
    bool written = write(ManualStackIndexHead());
    if (status)
        status->ShowMessage(5, -1, -1);

    const ManualStackValues& v = m_snapshot;
    int checked = 0;
    for (bool c : v.channels)
        checked += c;
    int planes = 0;
    for (const ManualStackPoint& p : points)
        planes += p.zCount;
    const int rounds = static_cast<int>(flags.size());
    // The progress total includes rounds that are not selected, as does k. Two channels, points
    // with 3 and 1 planes and 10 rounds give 2 x 4 x 10 = 80 steps.
    const int total = checked * planes * rounds;
    const TimeRangeRounds starts = ReadTimeRangeRounds(*m_pDocument);
    const auto first = std::find_if(flags.begin(), flags.end(), [](unsigned f) { return f != 0; });
    const std::size_t firstIndex = static_cast<std::size_t>(first - flags.begin());
    // Times in the index count from the first selected round. With starts 0, 60, 120 and 180 and
    // rounds 3 and 4 selected, the origin is 120 and the images get 0 and 60. A round without a
    // start gets 0.
    const int origin = firstIndex < starts.starts.size() ? starts.starts[firstIndex] : 0;

    int result = kSaveSucceeded;
    if (m_pServices) {
        ImageWriters writers(*m_pServices);
        int k = 0;
        for (std::size_t n = 0; n < points.size() && result == kSaveSucceeded && written; ++n) {
            const ManualStackPoint& point = points[n];
            char row = 'A';
            int column = 1;
            // The plate position follows n, the place among the written points, not the point's
            // own index: points 5 and 10 take the first two positions. Running out of positions
            // ends the loop with the result still successful, so the images written so far are
            // kept and the index gets its tail.
            if (!ManualStackPlate(static_cast<int>(n), row, column)) {
                ShowBox("The point that can be output is up to 96 points.\nIt is not output since point " +
                        std::to_string(point.index + 1) + ".");
                break;
            }
            for (int channel = 1; channel <= 3 && result == kSaveSucceeded && written; ++channel) {
                if (!v.channels[channel - 1])
                    continue;
                for (int z = 1; z <= point.zCount && result == kSaveSucceeded && written; ++z) {
                    // Starts over for each plane and counts selected rounds: rounds 3, 5 and 7
                    // become 1, 2 and 3. It advances before the export, so a missing frame leaves
                    // a gap and a given round keeps the same number across channels and planes.
                    int sequence = 0;
                    for (int r = 1; r <= rounds; ++r) {
                        // State 2 is a cancel request, looked at before each round. The break
                        // leaves the round loop alone; the outer loops stop because their
                        // conditions test result, and written works the same way.
                        if (GetBusyState() == 2) {
                            result = kSaveCanceled;
                            break;
                        }
                        if (status)
                            status->SetMessage(5, k, total);
                        ++k;
                        const std::size_t ri = static_cast<std::size_t>(r - 1);
                        if (!flags[ri])
                            continue;
                        ++sequence;
                        const std::string path =
                            ManualStackImagePath(folder, name, static_cast<int>(n) + 1, channel, z, sequence);
                        // Planes start at 1 because 0 is the focus step. Tone, ROI, overlay and
                        // colour are all off, so the 16-bit values go out unprocessed, and 16 bits
                        // require the TIFF format.
                        const int exported = writers.ExportImage(path, CXIMAGE_FORMAT_TIF, 16, r, point.index + 1, z,
                                                                 objective, channel, false, false, false, false);
                        if (exported == kExportSaveFailed) {
                            result = kSaveFailedResult;
                            break;
                        }
                        // No frame for this round is not an error: it gets no index lines and the
                        // export goes on.
                        if (exported != kExportWritten)
                            continue;
                        const int seconds = ri < starts.starts.size() ? starts.starts[ri] - origin : 0;
                        if (!write(ManualStackImageLines(path, row, column, channel, sequence, seconds, z))) {
                            written = false;
                            break;
                        }
                    }
                }
            }
        }
    }
    // A cancelled or failed export leaves an index without its tail.
    if (result == kSaveSucceeded && written)
        written = write(ManualStackIndexTail());
    // Closing flushes what is still buffered, so a full disk may show up only here. The file is
    // closed on every path through the loop, and a failed index write takes precedence over a
    // cancel in the result.
    if (std::fclose(index) != 0)
        written = false;
    if (status)
        status->HideMessage();
    if (!written) {
        ShowBox("File write error.");
        return kSaveFailedResult;
    }
    return result;
}
