/*
 * Runs a dialog's save body on a second thread and returns its end to the interface thread.
 * StartSave raises m_running and the shared busy state; the thread finishes by posting a message,
 * and OnSaveDone joins it, clears both and closes the dialog after a success. In the other
 * direction, MayEnd turns a close into busy state 2, which the save body can read as a request to
 * stop.
 */
#include "SaveWorkerDialog.h"

#include "AcquisitionServices.h"
#include "ImageViewerDlg.h"

#include "com/ComApi.h"
#include "win/Messages.h"

BEGIN_MESSAGE_MAP(CSaveWorkerDialog, CBaseDialog)
ON_WM_CLOSE()
ON_MESSAGE(WM_TEVOK_SAVE_DONE, OnSaveDone)
END_MESSAGE_MAP()

CSaveWorkerDialog::CSaveWorkerDialog(UINT templateId, CWnd* parent) : CBaseDialog(templateId, parent) { }

CSaveWorkerDialog::~CSaveWorkerDialog() { JoinWorker(); }

int CSaveWorkerDialog::GetBusyState() const { return m_pServices ? m_pServices->SaveBusyState.load() : 0; }

void CSaveWorkerDialog::SetBusyState(int state)
{
    if (m_pServices)
        m_pServices->SaveBusyState = state;
    EnableInputs(state != 1);
    if (CWnd* start = GetDlgItem(static_cast<int>(m_startButtonId)))
        start->EnableWindow(state == 0 && !m_running);
}

void CSaveWorkerDialog::StartSave()
{
    // SnapshotValues comes last, so nothing overwrites the copied values while a worker may still
    // be reading them.
    if (m_running || GetBusyState() != 0 || !SnapshotValues())
        return;
    m_saved = false;
    CImageViewerDlg* viewer = m_pServices ? m_pServices->GetImageViewer() : nullptr;
    m_viewerRound = viewer ? viewer->m_currentRound : -1;
    // Busy before the worker exists, so a cancel or close that comes first finds it running.
    m_running = true;
    SetBusyState(1);
    // Assigning to a std::thread that is still joinable would terminate the program.
    JoinWorker();
    const HWND dialog = m_hWnd;
    m_worker = std::thread([this, dialog] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        const int result = RunSave();
        if (result == kSaveSucceeded) {
            ShowBox("Save succeeded.");
            SaveSucceeded();
        } else if (result == kSaveCanceled)
            ShowBox("Save canceled.");
        else if (result == kSaveFailedResult)
            ShowBox("Save failed.");
        // Set before the post, because OnSaveDone reads it to decide whether the dialog closes.
        m_saved = result == kSaveSucceeded;
        ::PostMessage(dialog, WM_TEVOK_SAVE_DONE, 0, 0);
        CoUninitialize();
    });
}

int CSaveWorkerDialog::ShowBox(const std::string& text, UINT type) { return MessageBox(text.c_str(), nullptr, type); }

LRESULT CSaveWorkerDialog::OnSaveDone(WPARAM, LPARAM)
{
    // The message is posted before the thread's last statements, so this still waits for
    // CoUninitialize.
    JoinWorker();
    // Cleared before SetBusyState(0), which would otherwise keep the start button off.
    m_running = false;
    UpdateData(FALSE);
    SetBusyState(0);
    if (m_saved)
        EndDialog(IDOK);
    return 0;
}

bool CSaveWorkerDialog::MayEnd()
{
    if (!m_running && GetBusyState() == 0)
        return true;
    // Also reached without a worker here when the shared state is not 0.
    SetBusyState(2);
    return false;
}

void CSaveWorkerDialog::OnOK()
{
    if (MayEnd())
        EndDialog(IDOK);
}

void CSaveWorkerDialog::OnCancel()
{
    if (MayEnd())
        EndDialog(IDCANCEL);
}

void CSaveWorkerDialog::OnClose()
{
    if (MayEnd())
        EndDialog(IDCANCEL);
}

void CSaveWorkerDialog::JoinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}
