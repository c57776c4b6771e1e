// The application object: start-up of the toolkit, the interface thread's message pump with its
// application-wide pre-translate hook, dialog colours, cursors and message boxes.
#pragma once

#include "ui/CWnd.h"
#include "win/WinThread.h"

class CWinApp : public CWinThread, public CCmdTarget {
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Runs the toolkit's event loop until the application quits.
    virtual int RunApp();
    // Sees every message the interface thread's pumps fetch before it is dispatched; TRUE consumes it.
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual int DoMessageBox(LPCSTR text, UINT type, UINT helpId);

    void SetDialogBkColor(COLORREF background = RGB(192, 192, 192), COLORREF text = RGB(0, 0, 0));
    BOOL Enable3dControls() { return TRUE; }
    HCURSOR LoadCursor(UINT id) const;
    HCURSOR LoadStandardCursor(UINT id) const;
    HICON LoadIcon(UINT id) const;
    void BeginWaitCursor();
    void EndWaitCursor();
    afx_msg void OnHelp();

    const char* m_pszAppName = nullptr;
    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::string m_appName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
int AfxMessageBox(LPCSTR text, UINT type = 0, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = 0, UINT helpId = 0);
void AfxEnableControlContainer();
BOOL AfxOleInit();
// The program's entry: makes the toolkit application and runs InitInstance (and the loop when it
// returns TRUE) of the one CWinApp object.
int AfxWinMain(int argc, char** argv);

// Shows the wait cursor for its lifetime.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};

namespace ui {
// Makes the calling thread's window queue drained by the toolkit's event loop (done on first use;
// tests that make their own toolkit application may call it up front).
void AttachThreadToEventLoop();
// Drains the calling thread's queue once as the event loop would (pre-translate, dispatch).
void PumpWaitingMessages();
// Gives the toolkit's pending events (painting, input, deferred calls) and the queue a turn.
void ProcessEvents();
// Applies the layer's process-wide toolkit settings (fonts, no high-DPI scaling); called before the
// toolkit application is made.
void PrepareToolkit();
// Makes the toolkit application when there is none yet (kept for the process), offscreen when asked;
// for tools and benchmarks that run windows without AfxWinMain.
void EnsureToolkit(bool offscreen);
// Installs the toolkit-backed dialog service (message boxes and standard dialogs for a person).
void InstallInteractiveDialogs();
} // namespace ui
