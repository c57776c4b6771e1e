/*
 * Offers four colour swatches that behave as one exclusive choice. The caller sets
 * m_nInitialChoice before opening the dialog; OnInitDialog copies it to m_nChoice and checks that
 * swatch, and OnColour moves both at a click.
 */
#include "AssignmentColorDlg.h"

#include "WaitUtil.h"

namespace {
constexpr UINT kWmHelp = 0x0053;
// The first of four consecutive ids: swatch i has id 1268 + i, and the message map, DoDataExchange
// and OnColour rely on it.
constexpr int IDC_FIRST_COLOUR = 1268;
constexpr int IDC_COLOR_LABEL = 1407;
// Light red, light blue, light green, light yellow swatches: normal, checked, disabled.
constexpr UINT kSwatches[4][3] = {{592, 593, 592}, {588, 589, 588}, {590, 591, 590}, {594, 595, 594}};
} // namespace

BEGIN_MESSAGE_MAP(AssignmentColorDlg, CDialog)
ON_COMMAND_RANGE(IDC_FIRST_COLOUR, IDC_FIRST_COLOUR + 3, OnColour)
ON_MESSAGE(kWmHelp, OnHelpRequest)
END_MESSAGE_MAP()

AssignmentColorDlg::AssignmentColorDlg(CWnd* parent) : CDialog(IDD, parent) { }

void AssignmentColorDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDCANCEL, m_cancel);
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, IDC_FIRST_COLOUR + i, m_buttons[i]);
}

BOOL AssignmentColorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CRect client;
    GetClientRect(client);
    SetWindowPos(nullptr, client.Width() - 180, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_ok.LoadBitmaps(610, 611, 610, 610);
    m_cancel.LoadBitmaps(606, 607, 606, 606);
    if (CWnd* label = GetDlgItem(IDC_COLOR_LABEL))
        label->MoveWindow(20, 20, 60, 25);
    for (int i = 0; i < 4; ++i) {
        m_buttons[i].LoadBitmaps(kSwatches[i][0], kSwatches[i][1], kSwatches[i][2]);
        m_buttons[i].SetWindowPos(nullptr, 88 + 37 * i, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    m_ok.SetWindowPos(nullptr, 20, 65, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_cancel.SetWindowPos(nullptr, 162, 65, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetClientSize(*this, 304, 116);
    // m_nChoice follows the clicks at once, not at OK, so the caller must look at the dialog's
    // result before using it.
    m_nChoice = m_nInitialChoice;
    // An initial choice outside 0..3 leaves the four swatches unchecked.
    for (int i = 0; i < 4; ++i)
        m_buttons[i].SetCheck(i == m_nChoice ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void AssignmentColorDlg::OnColour(UINT id)
{
    // Id 1270, for example, gives swatch 2.
    const int i = static_cast<int>(id) - IDC_FIRST_COLOUR;
    if (i < 0 || i > 3)
        return;
    // A click toggles the picture button; the chosen one stays checked and is the only one.
    m_nChoice = i;
    for (int k = 0; k < 4; ++k)
        m_buttons[k].SetCheck(k == i ? BST_CHECKED : BST_UNCHECKED);
}
