/*
 * Runs the first page of the large-image export: the user picks a point with an objective and a
 * tile grid, and "Next" turns the two into a list of points to stitch. A target item packs point
 * and objective into one number, which ReadTarget caches in m_target for the channel checks, the
 * grid detection and the point check. A new target makes DetectTiling propose a grid again, while
 * a changed grid only redraws the preview. PointArguments builds m_tiles, and the save page then
 * runs on top of this page with a reference to it.
 */
#include "ExportLargeDlg.h"

#include "NameTables.h"
#include "SaveLargeDlg.h"
#include "model/ExperimentDoc.h"
#include "res/ExportWizardResourceIds.h"

namespace {

CComboBox* Combo(CWnd* page, int id) { return static_cast<CComboBox*>(page->GetDlgItem(id)); }

// 0 stands for "nothing selected"; it cannot clash with an item, because the numbers stored here
// start at 1 and the targets at 11.
int ItemValue(CComboBox* list)
{
    const int item = list->GetCurSel();
    return item < 0 ? 0 : static_cast<int>(list->GetItemData(item));
}

// ShowTiling selects by number minus one, so these lists must keep the order of insertion; a
// sorting list would put "10" before "2".
void FillNumbers(CComboBox* list, const char* format, int last)
{
    for (int i = 1; i <= last; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, format, i);
        list->SetItemData(list->AddString(text), static_cast<DWORD_PTR>(i));
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CExportLargeDlg, CExportFirstPage)
ON_CBN_SELCHANGE(IDC_LARGE_TARGET, OnTargetChanged)
ON_CBN_SELCHANGE(IDC_LARGE_ORDER, OnGridChanged)
ON_CBN_SELCHANGE(IDC_LARGE_COLUMNS, OnGridChanged)
ON_CBN_SELCHANGE(IDC_LARGE_ROWS, OnGridChanged)
END_MESSAGE_MAP()

CExportLargeDlg::CExportLargeDlg(CWnd* parent) : CExportFirstPage(IDD_EXPORT_LARGE, parent) { }

CExportLargeDlg::~CExportLargeDlg() = default;

BOOL CExportLargeDlg::OnInitDialog()
{
    // Comes before the base opening, so that the preview has its window when FillPointChoice shows
    // the first grid in it.
    m_preview.SubclassDlgItem(IDC_LARGE_PREVIEW, this);
    return CExportFirstPage::OnInitDialog();
}

void CExportLargeDlg::FillPointChoice()
{
    CComboBox* list = Combo(this, IDC_LARGE_TARGET);
    if (m_pDocument) {
        const int objective = ViewerObjective();
        int preselect = 0;
        {
            auto lists = m_pDocument->Lists();
            for (int p = 0; p < lists->points.GetSize(); ++p) {
                const CPointInfo& point = lists->points[p];
                // A point has a condition per objective and filter; this keeps one item per
                // objective. Indices 1 to 3 are used, and the range check before the lookup guards
                // the array.
                bool seen[4] = {};
                for (int c = 0; c < point.conditions.GetSize(); ++c) {
                    const int o = point.conditions[c].objective;
                    if (o < 1 || o > 3 || seen[o])
                        continue;
                    seen[o] = true;
                    const std::string text = "Point " + m_pDocument->GetPointName(p, false) + " and " +
                        GetObjectiveName(o, m_pDocument->nosepieceType);
                    // Point index 2 with objective 3 is stored as (2 + 1) * 10 + 3 = 33, which
                    // TargetPoint and TargetObjective split into 3 and 3 again.
                    list->SetItemData(list->AddString(text.c_str()), static_cast<DWORD_PTR>((p + 1) * 10 + o));
                }
                // The first selected point wins; without one, point 1 is tried.
                if (preselect == 0 && point.selected)
                    preselect = p + 1;
            }
        }
        if (preselect == 0)
            preselect = 1;
        // Only the preselected point under the viewer's objective matches. Without a match the
        // list stays unselected and ReadTarget yields 0.
        for (int i = 0; i < list->GetCount(); ++i)
            if (static_cast<int>(list->GetItemData(i)) == preselect * 10 + objective)
                list->SetCurSel(i);
    }
    // Must precede DetectTiling, which works from m_target and not from the list.
    ReadTarget();

    FillNumbers(Combo(this, IDC_LARGE_ORDER), "Type%d", 4);
    FillNumbers(Combo(this, IDC_LARGE_COLUMNS), "%d", kMaxTileColumns);
    FillNumbers(Combo(this, IDC_LARGE_ROWS), "%d", kMaxTileRows);
    // These start values stay in force when there is no document or no target.
    m_tiling = DetectTiling(TilingProposal{4, 4, 1});
    ShowTiling();
}

void CExportLargeDlg::ReadTarget() { m_target = ItemValue(Combo(this, IDC_LARGE_TARGET)); }

TilingProposal CExportLargeDlg::DetectTiling(TilingProposal current)
{
    const int target = TargetPoint() - 1;
    if (!m_pDocument || target < 0)
        return current;
    // The positions are copied so that the detection itself runs after the document's lists are
    // released.
    std::vector<StagePoint> points;
    {
        auto lists = m_pDocument->Lists();
        for (int p = 0; p < lists->points.GetSize(); ++p)
            points.push_back({lists->points[p].pointX, lists->points[p].pointY});
    }
    int width = 0, height = 0;
    // The size of one field follows from the camera and the target's magnification, so the same
    // positions can suggest another grid under another objective.
    GetFieldOfView(m_pDocument->ccdModel, GetObjectiveMagnification(TargetObjective(), m_pDocument->nosepieceType),
                   width, height);
    return ::DetectTiling(points, target, width, height, current);
}

void CExportLargeDlg::ShowTiling()
{
    Combo(this, IDC_LARGE_ORDER)->SetCurSel(m_tiling.type - 1);
    Combo(this, IDC_LARGE_COLUMNS)->SetCurSel(m_tiling.columns - 1);
    Combo(this, IDC_LARGE_ROWS)->SetCurSel(m_tiling.rows - 1);
    m_preview.SetOrder(m_tiling.type, m_tiling.columns, m_tiling.rows);
}

void CExportLargeDlg::ReadTiling()
{
    m_tiling.type = ItemValue(Combo(this, IDC_LARGE_ORDER));
    m_tiling.columns = ItemValue(Combo(this, IDC_LARGE_COLUMNS));
    m_tiling.rows = ItemValue(Combo(this, IDC_LARGE_ROWS));
}

// Only turns entries on. The early returns leave the array as the caller passed it, the "Multi
// ch." entry included.
void CExportLargeDlg::ChannelAvailability(bool available[kExportChannels])
{
    const int p = TargetPoint() - 1, o = TargetObjective();
    if (!m_pDocument || p < 0)
        return;
    {
        auto lists = m_pDocument->Lists();
        // m_target is a cached number, so it is checked against the list as it is now.
        if (p >= lists->points.GetSize())
            return;
        const CPointInfo& point = lists->points[p];
        for (int c = 0; c < point.conditions.GetSize(); ++c) {
            const CObCondition& condition = point.conditions[c];
            if (condition.objective == o && condition.filter >= 1 && condition.filter <= 3)
                available[condition.filter - 1] = true;
        }
    }
    available[3] = ViewerChannelCode() > 3;
}

bool CExportLargeDlg::AnyOptionChosen() const
{
    // Without a target no channel is offered; the missing target is what "Next" reports then.
    return TargetPoint() == 0 || CExportFirstPage::AnyOptionChosen();
}

bool CExportLargeDlg::PointArguments(ExportRoundRequest& request)
{
    const int point = TargetPoint(), objective = TargetObjective();
    int points = 0;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        points = lists->points.GetSize();
    }
    // Also catches the target 0 of an empty selection, which gives point 0 and objective 0.
    if (objective < 1 || objective > 3 || point < 1 || point > points) {
        MessageBox("A point has not been selected.", nullptr, MB_OK);
        return false;
    }
    ReadTiling();
    // The limit applies to the product: each side can be within its own list and the grid still be
    // too large.
    if (m_tiling.columns * m_tiling.rows > kMaxTiles) {
        MessageBox("Up to 99 tiles can be exported.", nullptr, MB_OK);
        return false;
    }
    // Only the target itself was checked against the point count; a tile index beyond a round's
    // points makes PointsQualify reject that round.
    m_tiles = BuildTileList(point - 1, m_tiling.columns, m_tiling.rows, m_tiling.type);
    request.pointArg = static_cast<int>(m_tiles.size());
    // The request borrows the vector's storage, so m_tiles must not change until the round
    // selection is done.
    request.pointList = m_tiles.data();
    request.objective = objective;
    return true;
}

INT_PTR CExportLargeDlg::RunSavePage(bool& completed)
{
    CSaveLargeDlg page(*this);
    const INT_PTR result = page.DoModal();
    completed = page.Completed();
    return result;
}

void CExportLargeDlg::OnTargetChanged()
{
    ReadTarget();
    UpdateChannelChecks();
    // The grid now on the page is the starting point of the new proposal, so it is kept where the
    // detection finds nothing better to say.
    ReadTiling();
    m_tiling = DetectTiling(m_tiling);
    ShowTiling();
}

void CExportLargeDlg::OnGridChanged()
{
    ReadTiling();
    m_preview.SetOrder(m_tiling.type, m_tiling.columns, m_tiling.rows);
}
