/*
 * Runs the modal name editors: the base dialog does layout, data exchange and closing for any
 * number of rows, while each derived dialog supplies the control ids and moves the names between
 * the document and row order. At initialisation the names go from ReadDocument into m_names and on
 * to the edits; Change brings the edited text back into m_names. The document is written only in
 * ApplyTo, which OnOK and OnChange do not call, so it is the caller's step after the modal run.
 * m_pDocument has to be set before that run, or the edits start empty.
 */
#include "NameEditorDlg.h"

#include "MainWindowServices.h"
#include "WaitUtil.h"

#include "model/ExperimentDoc.h"
#include "res/SetPanelResourceIds.h"

// Three rows give a frame 14 + 90 = 104 high, buttons at y = 8 + 104 + 16 = 128 and a client area
// of 394 x 171; four rows move the buttons to 158 and the height to 201.
NameEditorLayout ComputeNameEditorLayout(int rows)
{
    NameEditorLayout layout;
    // The frame holds the rows at 30 pixels apart; the buttons sit 16 pixels under it.
    const int frameHeight = 14 + 30 * rows;
    layout.frame = CRect(CPoint(8, 8), CSize(378, frameHeight));
    // Entry i of both lists belongs to row i; OnInitDialog relies on this when it indexes them
    // with its own row number.
    for (int i = 0; i < rows; ++i) {
        layout.labels.emplace_back(CPoint(20, 18 + 30 * i), CSize(98, 24));
        layout.edits.emplace_back(CPoint(122, 18 + 30 * i), CSize(252, 24));
    }
    const int buttonsY = 8 + frameHeight + 16;
    layout.change = CPoint(8, buttonsY);
    layout.close = CPoint(264, buttonsY);
    layout.client = CSize(394, buttonsY + 43);
    return layout;
}

BEGIN_MESSAGE_MAP(NameEditorDlg, CBaseDialog)
ON_BN_CLICKED(IDC_CHANGE, OnChange)
END_MESSAGE_MAP()

NameEditorDlg::NameEditorDlg(UINT templateId, CWnd* parent, std::vector<Row> rows)
    : CBaseDialog(templateId, parent), m_parent(parent), m_rows(std::move(rows)), m_names(m_rows.size())
{ }

NameEditorDlg::~NameEditorDlg() = default;

BOOL NameEditorDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (m_pMainDlg) {
        const int mode = m_pMainDlg->GetMode();
        // The viewer must not read the document while its names change.
        if (mode == kModeInProcess || mode == kModeAcquired) {
            m_pMainDlg->ViewerAbortCalculation();
            m_pMainDlg->ViewerTogglePlayback(TRUE);
        }
    }

    m_close.SubclassDlgItem(IDOK, this);
    m_close.LoadBitmaps(IDB_CLOSE, IDB_CLOSE_PRESSED, IDB_CLOSE, IDB_CLOSE);
    m_close.SetToolTipText("Close");
    m_change.SubclassDlgItem(IDC_CHANGE, this);
    m_change.LoadBitmaps(IDB_CHANGE, IDB_CHANGE_PRESSED, IDB_CHANGE, IDB_CHANGE);
    m_change.SetToolTipText("Change");

    const NameEditorLayout layout = ComputeNameEditorLayout(static_cast<int>(m_rows.size()));
    if (CWnd* frame = GetDlgItem(IDC_EDITOR_FRAME))
        frame->MoveWindow(layout.frame);
    // A control missing from the template is skipped, and the other rows keep their places.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (CWnd* label = GetDlgItem(m_rows[i].labelId))
            label->MoveWindow(layout.labels[i]);
        if (CWnd* edit = GetDlgItem(m_rows[i].editId))
            edit->MoveWindow(layout.edits[i]);
    }
    m_change.SetWindowPos(nullptr, layout.change.x, layout.change.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_close.SetWindowPos(nullptr, layout.close.x, layout.close.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetClientSize(*this, layout.client.cx, layout.client.cy);

    // Aligns the right edges and the tops of the two windows. This has to follow SetClientSize,
    // because the left position is computed from the final outer width.
    if (m_parent && m_parent->GetSafeHwnd()) {
        CRect parent;
        m_parent->GetWindowRect(&parent);
        CRect self;
        GetWindowRect(&self);
        SetWindowPos(nullptr, parent.right - self.Width(), parent.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    if (m_readOnly)
        m_change.ShowWindow(SW_HIDE);

    // Without a document the list is empty, so both sizes bound the loop and the names stay empty.
    const std::vector<std::string> names = ReadDocument();
    for (std::size_t i = 0; i < m_names.size() && i < names.size(); ++i)
        m_names[i] = names[i].c_str();
    UpdateData(FALSE);
    return TRUE;
}

// Runs in both directions: UpdateData(FALSE) fills the edits and UpdateData(TRUE) reads them. Each
// length check directly follows the exchange of its own edit, since MFC returns the focus to the
// control exchanged last when a check fails.
void NameEditorDlg::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        DDX_Text(dx, m_rows[i].editId, m_names[i]);
        DDV_MaxChars(dx, m_names[i], kNameMaxChars);
    }
}

// Skips UpdateData, so text typed before Close stays in the edits and never reaches m_names.
void NameEditorDlg::OnOK()
{
    m_result = 0;
    EndDialog(IDOK);
}

void NameEditorDlg::OnChange()
{
    // A name over the limit is refused by the check and the dialog stays open.
    if (!UpdateData(TRUE))
        return;
    // Set only after the exchange succeeded, so a refused name leaves the result at 0.
    m_result = kNameEditorChanged;
    EndDialog(IDOK);
}

// Returns one entry per row, empty names included, which lets ApplyTo index by row without
// checking the size.
std::vector<std::string> NameEditorDlg::Names() const
{
    std::vector<std::string> out;
    for (const CString& name : m_names)
        out.emplace_back(static_cast<const char*>(name));
    return out;
}

CellNameDlg::CellNameDlg(CWnd* parent)
    : NameEditorDlg(
          IDD_CELL_NAME, parent,
          {{IDC_SAMPLE_LABEL, IDC_SAMPLE_NAME}, {IDC_CELL_LABEL, IDC_CELL_NAME}, {IDC_USER_LABEL, IDC_USER_NAME}})
{ }

std::vector<std::string> CellNameDlg::ReadDocument() const
{
    if (!m_pDocument)
        return {};
    // Same order as the constructor's rows and the indices in ApplyTo; change all three together.
    return {m_pDocument->info.experiment, m_pDocument->info.cell, m_pDocument->info.experimenter};
}

void CellNameDlg::ApplyTo(CExperimentDoc& document) const
{
    const std::vector<std::string> names = Names();
    // A run's worker reads the names for every image-set header and experiment save: under the lock.
    auto lists = document.Lists();
    document.info.experiment = names[0];
    document.info.cell = names[1];
    document.info.experimenter = names[2];
}

// Label ids advance by two and edit ids by one: the fourth row pairs label FIRST + 6 with edit
// FIRST + 3.
DimensionDlg::DimensionDlg(CWnd* parent)
    : NameEditorDlg(IDD_DIMENSION, parent,
                    {{IDC_QUADRANT_LABEL_FIRST, IDC_QUADRANT_NAME_FIRST},
                     {IDC_QUADRANT_LABEL_FIRST + 2, IDC_QUADRANT_NAME_FIRST + 1},
                     {IDC_QUADRANT_LABEL_FIRST + 4, IDC_QUADRANT_NAME_FIRST + 2},
                     {IDC_QUADRANT_LABEL_FIRST + 6, IDC_QUADRANT_NAME_FIRST + 3}})
{ }

std::vector<std::string> DimensionDlg::ReadDocument() const
{
    if (!m_pDocument)
        return {};
    const CDividedDish& dish = m_pDocument->dividedDish;
    return {dish.name[0], dish.name[1], dish.name[2], dish.name[3]};
}

void DimensionDlg::ApplyTo(CExperimentDoc& document) const
{
    // Collected before the lock is taken, so the lock covers just the four assignments.
    const std::vector<std::string> names = Names();
    // Read with the rest of the experiment by a run's saves: under the lock.
    auto lists = document.Lists();
    for (int i = 0; i < 4; ++i)
        document.dividedDish.name[i] = names[i];
}
