/*
 * Shows the experiment's names in one list and the quadrant names in a second one, both with a
 * fixed number of rows. OnListCell supplies the text of both lists from the document and tells
 * them apart by the window handle in wParam. OnListOpenItem uses the same handle to pick the
 * editor; a confirmed change is written to the document, and the pane is then refreshed through
 * OnShowPanel. The dish drawing is a separate window owned by m_drawing, created in OnInitDialog
 * and destroyed in OnDestroy.
 */
#include "CellNamePaneDlg.h"

#include "AppMessages.h"
#include "DimensionWnd.h"
#include "LogFile.h"
#include "MainWindowServices.h"
#include "NameEditorDlg.h"

#include "model/ExperimentDoc.h"
#include "res/SetPanelResourceIds.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kNameRows = 3;
constexpr int kQuadrantRows = 4;
// The order is fixed by OnListCell, which picks the document field by row number: row 0 is
// info.experiment, row 1 info.cell and row 2 info.experimenter.
const char* const kNameItems[kNameRows] = {"Sample name", "Cell name", "User name"};
const char* const kQuadrantItems[kQuadrantRows] = {"First quadrant", "Second quadrant", "Third quadrant",
                                                   "Fourth quadrant"};
// The parts that belong to the divided dish.
const int kQuadrantParts[] = {IDC_NAMES_SEPARATOR, IDC_DIMENSION_LABEL, IDC_QUADRANT_LIST, IDC_DIMENSION_FRAME};

} // namespace

BEGIN_MESSAGE_MAP(CellNamePaneDlg, CBaseDialog)
ON_MESSAGE(WM_TEVOK_LIST_CELL, OnListCell)
ON_MESSAGE(WM_TEVOK_LIST_OPEN_ITEM, OnListOpenItem)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CellNamePaneDlg::CellNamePaneDlg(CWnd* parent) : CBaseDialog(IDD_CELL_NAME_PANE, parent), m_white(kWhite) { }

CellNamePaneDlg::~CellNamePaneDlg() = default;

bool CellNamePaneDlg::ShowsQuadrants(const CExperimentDoc* document)
{
    // A null document counts as having no quadrants, so the pane can be shown before a document is
    // set.
    return document && document->dishType == 0 && document->dividedDish.enabled != 0;
}

BOOL CellNamePaneDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_names.SubclassDlgItem(IDC_NAMES_LIST, this);
    m_quadrants.SubclassDlgItem(IDC_QUADRANT_LIST, this);
    m_names.SetExtendedStyle(m_names.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_quadrants.SetExtendedStyle(m_quadrants.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_names.InsertColumn(0, "Item", LVCFMT_CENTER, 90);
    m_names.InsertColumn(1, "Name", LVCFMT_LEFT, 150);
    m_names.MoveWindow(0, 0, 247, 50);
    m_quadrants.InsertColumn(0, "Item", LVCFMT_CENTER, 108);
    m_quadrants.InsertColumn(1, "Name", LVCFMT_LEFT, 120);
    m_quadrants.MoveWindow(12, 79, 235, 85);

    GetDlgItem(IDC_NAMES_SEPARATOR)->MoveWindow(4, 51, 358, 1);
    GetDlgItem(IDC_DIMENSION_LABEL)->MoveWindow(4, 63, 120, 14);
    CWnd* frame = GetDlgItem(IDC_DIMENSION_FRAME);
    frame->MoveWindow(248, 53, 118, 111);

    // The drawing moves into m_drawing only after Create succeeds. The other methods can therefore
    // take a null pointer to mean that there is no drawing.
    if (!m_drawing) {
        auto drawing = std::make_unique<DimensionWnd>(this);
        if (!drawing->Create(frame, IDC_DIMENSION_FRAME)) {
            DebugTrace("The dish drawing of the names pane could not be created.\n");
            return FALSE;
        }
        m_drawing = std::move(drawing);
    }
    return TRUE;
}

BOOL CellNamePaneDlg::PreTranslateMessage(MSG* msg)
{
    // Enter and Escape are swallowed here, so they do not reach the dialog's default handling.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    // The clicked list takes the focus first; the message then goes on to the base class, so the
    // click itself still works.
    if (msg->message == WM_LBUTTONDOWN && (msg->hwnd == m_names.m_hWnd || msg->hwnd == m_quadrants.m_hWnd)) {
        ::SetFocus(msg->hwnd);
        Invalidate();
    }
    return CBaseDialog::PreTranslateMessage(msg);
}

void CellNamePaneDlg::OnShowPanel()
{
    const int show = ShowsQuadrants(m_pDocument) ? SW_SHOW : SW_HIDE;
    // The separator, label, list and frame are switched together with the drawing, which is not a
    // template control and needs its own call.
    for (int id : kQuadrantParts)
        if (CWnd* part = GetDlgItem(id))
            part->ShowWindow(show);
    if (m_drawing)
        m_drawing->ShowWindow(show);
    RefreshList(m_names, kNameRows);
    RefreshList(m_quadrants, kQuadrantRows);
}

void CellNamePaneDlg::OnHidePanel() { }

void CellNamePaneDlg::RefreshList(CCellListCtrl& list, int rows)
{
    if (!list.GetSafeHwnd())
        return;
    // Drawing is held back while the count is set and the visible rows are marked, then turned on
    // again before one Invalidate repaints the list.
    list.SetRedraw(FALSE);
    list.SetItemCountEx(rows, LVSICF_NOINVALIDATEALL);
    const int top = list.GetTopIndex();
    list.RedrawItems(top, top + list.GetCountPerPage());
    list.SetRedraw(TRUE);
    list.Invalidate();
}

LRESULT CellNamePaneDlg::OnListCell(WPARAM wParam, LPARAM lParam)
{
    auto* info = reinterpret_cast<CListCellInfo*>(lParam);
    const HWND list = reinterpret_cast<HWND>(wParam);
    const int item = info->GetItem();
    const bool nameColumn = info->GetSubItem() == 1;
    info->plain = true;
    // The range check also guards the fixed item arrays, which are indexed by the row.
    if (list == m_names.m_hWnd && item >= 0 && item < kNameRows) {
        if (!nameColumn)
            info->text = kNameItems[item];
        else if (m_pDocument)
            info->text = item == 0 ? m_pDocument->info.experiment
                : item == 1        ? m_pDocument->info.cell
                                   : m_pDocument->info.experimenter;
    } else if (list == m_quadrants.m_hWnd && item >= 0 && item < kQuadrantRows) {
        if (!nameColumn)
            info->text = kQuadrantItems[item];
        else if (m_pDocument)
            info->text = m_pDocument->dividedDish.name[item];
    }
    return 0;
}

LRESULT CellNamePaneDlg::OnListOpenItem(WPARAM wParam, LPARAM)
{
    const HWND list = reinterpret_cast<HWND>(wParam);
    if (list == m_names.m_hWnd)
        EditNames();
    else if (list == m_quadrants.m_hWnd)
        EditQuadrants();
    return 0;
}

INT_PTR CellNamePaneDlg::RunEditor(NameEditorDlg& editor) { return editor.DoModal(); }

void CellNamePaneDlg::EditNames()
{
    CellNameDlg editor(this);
    editor.m_pMainDlg = m_pMainDlg;
    editor.m_pDocument = m_pDocument;
    // Both tests are needed: OK alone does not mean that a name was changed, which the editor
    // reports in m_result.
    if (RunEditor(editor) == IDOK && editor.m_result == kNameEditorChanged && m_pDocument) {
        editor.ApplyTo(*m_pDocument);
        // The acquired panel repeats the sample and cell names in its own labels, so they are
        // renewed in that mode.
        if (m_pMainDlg && m_pMainDlg->GetMode() == kModeAcquired)
            m_pMainDlg->SetAcquiredPanelNames();
    }
    // Runs after a cancelled edit too, so the lists show what the document holds in either case.
    OnShowPanel();
    Invalidate();
}

void CellNamePaneDlg::EditQuadrants()
{
    DimensionDlg editor(this);
    editor.m_pMainDlg = m_pMainDlg;
    editor.m_pDocument = m_pDocument;
    if (RunEditor(editor) == IDOK && editor.m_result == kNameEditorChanged && m_pDocument)
        editor.ApplyTo(*m_pDocument);
    OnShowPanel();
    Invalidate();
    if (m_drawing)
        m_drawing->Invalidate();
}

HBRUSH CellNamePaneDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_white.GetSafeHandle());
    if (wnd && wnd->GetDlgCtrlID() == IDC_DIMENSION_LABEL) {
        dc->SetBkColor(kWhite);
        return static_cast<HBRUSH>(m_white.GetSafeHandle());
    }
    return CBaseDialog::OnCtlColor(dc, wnd, ctlColor);
}

void CellNamePaneDlg::OnDestroy()
{
    // The window is destroyed before its object is released. Resetting the pointer also lets a
    // later OnInitDialog create a new drawing.
    if (m_drawing) {
        if (m_drawing->GetSafeHwnd())
            m_drawing->DestroyWindow();
        m_drawing.reset();
    }
    CBaseDialog::OnDestroy();
}
