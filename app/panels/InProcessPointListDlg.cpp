/*
 * Adds one clickable picture column to the point list that ProcessPointListPane provides.
 * OnInitDialog loads the pictures, FillExtraCell chooses one from a point's pointExec, and
 * ClickExtraCell flips that flag. The flag lives in the document's lists and is read and written
 * under their lock, which is never held while the question box is open.
 */
#include "InProcessPointListDlg.h"

#include "ExperimentDoc.h"
#include "res/InProcessResourceIds.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kDeleteColumn = 2;
constexpr int kImageStop = 0;
constexpr int kImageResume = 1;

} // namespace

BEGIN_MESSAGE_MAP(InProcessPointListDlg, ProcessPointListPane)
ON_WM_DESTROY()
END_MESSAGE_MAP()

InProcessPointListDlg::InProcessPointListDlg(CWnd* parent) : ProcessPointListPane(IDD_IN_PROCESS_POINT_LIST, parent) { }

InProcessPointListDlg::~InProcessPointListDlg() = default;

BOOL InProcessPointListDlg::OnInitDialog()
{
    ProcessPointListPane::OnInitDialog();
    m_images.Create(54, 18, ILC_COLOR24 | ILC_MASK, 3, 0);
    // Image indexes follow this loading order, so the first two ids must stay in step with
    // kImageStop (0) and kImageResume (1).
    for (UINT id : {IDB_POINT_STOP, IDB_POINT_RESUME, IDB_POINT_SPARE}) {
        CBitmap face;
        face.LoadBitmap(id);
        m_images.Add(&face, kWhite);
    }
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    return TRUE;
}

void InProcessPointListDlg::AddColumns() { m_list.InsertColumn(kDeleteColumn, "Delete", LVCFMT_LEFT, 60); }

void InProcessPointListDlg::FillExtraCell(const CExperimentLists& lists, int point, CListCellInfo& cell)
{
    if (cell.GetSubItem() == kDeleteColumn)
        cell.imageIndex = lists.points[point].pointExec ? kImageStop : kImageResume;
}

bool InProcessPointListDlg::ClickExtraCell(const CellHit& hit)
{
    if (hit.subItem != kDeleteColumn)
        return false;
    if (!hit.onImage)
        return false;
    bool acquired = false;
    {
        auto lists = m_pDocument->Lists();
        if (hit.item >= lists->points.GetSize())
            return true;
        acquired = lists->points[hit.item].pointExec != 0;
    }
    // A skipped point is taken again from the next round without asking; stopping one asks first.
    if (acquired && ::MessageBox(m_hWnd, "Stop ok?", nullptr, MB_OKCANCEL) != IDOK)
        return true;
    {
        // The lock was free while the question stood open, so the row is checked again. The value
        // written is the opposite of the one the user was asked about, not of what the flag holds
        // by now.
        auto lists = m_pDocument->Lists();
        if (hit.item >= lists->points.GetSize())
            return true;
        lists->points[hit.item].pointExec = acquired ? 0 : 1;
    }
    m_list.RedrawCellImages(hit.item, hit.item, kDeleteColumn, FALSE);
    return true;
}

void InProcessPointListDlg::OnDestroy()
{
    m_images.DeleteImageList();
    ProcessPointListPane::OnDestroy();
}
