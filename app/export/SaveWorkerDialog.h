// The pattern every save and export dialog follows: "Save" validates and copies the values on the
// interface thread, marks the main window busy and starts one worker, which runs the body with COM
// initialised, shows exactly one result box and posts WM_TEVOK_SAVE_DONE back. While the worker
// runs, Cancel, Back and closing the window only ask it to stop (SaveBusyState 2); the dialog ends
// only once the worker has gone, so nothing it reads goes away under it.
#pragma once

#include "ui/BaseDialog.h"

#include <atomic>
#include <string>
#include <thread>

class AcquisitionServices;

// The results of a save body; kSaveRefused ends it with a message of its own and no result box.
constexpr int kSaveSucceeded = 0;
constexpr int kSaveFailedResult = 1;
constexpr int kSaveCanceled = 2;
constexpr int kSaveRefused = -1;

class CSaveWorkerDialog : public CBaseDialog {
public:
    CSaveWorkerDialog(UINT templateId, CWnd* parent);
    ~CSaveWorkerDialog() override;

    // Set by the creator; not owned. Holds SaveBusyState and the status window.
    AcquisitionServices* m_pServices = nullptr;

    bool IsWorkerRunning() const { return m_running.load(); }
    int GetBusyState() const;

protected:
    // Interface thread: validates and copies everything the worker reads; false stays idle.
    virtual bool SnapshotValues() { return UpdateData(TRUE) != FALSE; }
    // The dialog's inputs other than the start button, which this class keeps off while a worker runs.
    virtual void EnableInputs(BOOL enable) = 0;
    // Worker thread: the body, returning one of the results above.
    virtual int RunSave() = 0;
    // Worker thread, after the box of a completed save.
    virtual void SaveSucceeded() { }

    // 1 disables the inputs, 0 and 2 enable them again; the start button stays off while a worker runs.
    void SetBusyState(int state);
    void StartSave();
    // The box of a result or refusal, shown from the worker through the dialog service.
    int ShowBox(const std::string& text, UINT type = MB_OK);

    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnClose();
    afx_msg LRESULT OnSaveDone(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    UINT m_startButtonId = 1046;
    // The round the viewer showed when "Save" was pressed: the current round of the time ranges
    // "One shot" and "Neighbors" (the run counter of the document is not a round of the viewer).
    int m_viewerRound = -1;
    std::atomic<bool> m_saved{false};

private:
    // False (and the cancel request made) while a worker runs.
    bool MayEnd();
    void JoinWorker();

    std::thread m_worker;
    std::atomic<bool> m_running{false};
};
