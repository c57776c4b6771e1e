/*
 * Offers the save and export routes and runs the chosen one as a modal dialog on top of itself.
 * Each handler calls a virtual Run method, which hands the services, document and main dialog
 * pointers to the new dialog. An IDOK from there closes this dialog too, while any other result
 * leaves it open for another choice. OnInitDialog first fits the buttons to the edition and to the
 * state of the document.
 */
#include "SaveImageDlg.h"

#include "AcquisitionServices.h"
#include "ExportLargeDlg.h"
#include "ExportMultiDlg.h"
#include "ExportSingleDlg.h"
#include "IcsSaveDlg.h"
#include "ManualStackDlg.h"
#include "Settings.h"
#include "model/ExperimentDoc.h"
#include "res/SaveResourceIds.h"

#include <memory>
#include <string>

// The large-image id has a range entry of its own, so that OnExportWizard receives the id for it
// as well.
BEGIN_MESSAGE_MAP(CSaveImageDlg, CBaseDialog)
ON_BN_CLICKED(IDC_CHOOSER_ICS, OnIcsSave)
ON_BN_CLICKED(IDC_CHOOSER_MAN, OnManualStack)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CHOOSER_SINGLE, IDC_CHOOSER_MULTI, OnExportWizard)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CHOOSER_LARGE, IDC_CHOOSER_LARGE, OnExportWizard)
END_MESSAGE_MAP()

CSaveImageDlg::CSaveImageDlg(CWnd* parent) : CBaseDialog(IDD_SAVE_IMAGE, parent) { }

CSaveImageDlg::~CSaveImageDlg() = default;

BOOL CSaveImageDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetDlgItemText(IDC_CHOOSER_ICS, ("Save as... (" + GetEditionTitle() + " format)").c_str());
    // A running document blocks this save unless it is the acquired one. With no document set the
    // button stays enabled.
    const bool acquiredView = m_pServices && m_pServices->GetAcquiredDocument() == m_pDocument;
    const bool running = m_pDocument && m_pDocument->statusRunning.load() != 0;
    GetDlgItem(IDC_CHOOSER_ICS)->EnableWindow(acquiredView || !running);

    if (g_settings->edition == 1) {
        SetDlgItemText(IDC_CHOOSER_SINGLE, "Export to other image format (Single point)");
        SetDlgItemText(IDC_CHOOSER_MULTI, "Export to other image format (Multi points)");
        SetDlgItemText(IDC_CHOOSER_LARGE, "Export to other image format (Large image)");
    } else {
        // Each export button takes the place of the one above it.
        const int order[] = {IDC_CHOOSER_MAN, IDC_CHOOSER_SINGLE, IDC_CHOOSER_MULTI, IDC_CHOOSER_LARGE};
        // All places are read before a button moves, otherwise a later button would take an
        // already changed place. GetWindowRect gives screen coordinates, while SetWindowPos on a
        // child expects those of the parent's client area.
        CRect places[4];
        for (int i = 0; i < 4; ++i) {
            GetDlgItem(order[i])->GetWindowRect(places[i]);
            ScreenToClient(places[i]);
        }
        GetDlgItem(IDC_CHOOSER_MAN)->ShowWindow(SW_HIDE);
        for (int i = 1; i < 4; ++i)
            GetDlgItem(order[i])->SetWindowPos(nullptr, places[i - 1].left, places[i - 1].top, 0, 0,
                                               SWP_NOSIZE | SWP_NOZORDER);
    }
    return TRUE;
}

INT_PTR CSaveImageDlg::RunIcsSave()
{
    CIcsSaveDlg dlg(this);
    dlg.m_pServices = m_pServices;
    dlg.m_pDocument = m_pDocument;
    dlg.m_pMainDlg = m_pMainDlg;
    return dlg.DoModal();
}

void CSaveImageDlg::OnIcsSave()
{
    if (RunIcsSave() == IDOK)
        EndDialog(IDOK);
}

INT_PTR CSaveImageDlg::RunManualStack()
{
    CManExportDlg dlg(this);
    dlg.m_pServices = m_pServices;
    dlg.m_pDocument = m_pDocument;
    dlg.m_pMainDlg = m_pMainDlg;
    return dlg.DoModal();
}

void CSaveImageDlg::OnManualStack()
{
    // Its "Cancel" and a completed export close the chooser as well; its Back returns here.
    if (RunManualStack() == IDOK)
        EndDialog(IDOK);
}

INT_PTR CSaveImageDlg::RunExportWizard(UINT id)
{
    std::unique_ptr<CExportFirstPage> dlg;
    if (id == IDC_CHOOSER_MULTI)
        dlg = std::make_unique<CExportMultiDlg>(this);
    else if (id == IDC_CHOOSER_LARGE)
        dlg = std::make_unique<CExportLargeDlg>(this);
    else
        dlg = std::make_unique<CExportSingleDlg>(this);
    // Set through the common base before DoModal, which returns only once the page has closed. An
    // id other than multi or large gets the single-point page.
    dlg->m_pServices = m_pServices;
    dlg->m_pDocument = m_pDocument;
    dlg->m_pMainDlg = m_pMainDlg;
    return dlg->DoModal();
}

void CSaveImageDlg::OnExportWizard(UINT id)
{
    // The wizard's closing button closes the chooser as well; its Back returns here.
    if (RunExportWizard(id) == IDOK)
        EndDialog(IDOK);
}
