// The application object: brings the process up (settings, title, single instance, logs, crash
// marker), runs the main window modally, takes the process down again, and filters every message
// of the interface thread before dispatch (shortcut keys, wheel forwarding, splash dismissal).
#pragma once

#include "ui/Afx.h"

#include <memory>

// What the message filter asks of the main window; the main window implements it.
class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;
    // Mode 1 showing the wide field at a zoom other than the fitted one.
    virtual bool IsWideFieldZoomed() const = 0;
    // The wide-field view's window, or null when there is none.
    virtual CWnd* WideFieldView() const = 0;
};

class TevokApp : public CWinApp {
public:
    TevokApp();

    // The whole life of the program happens here; always FALSE, so the platform ends afterwards.
    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    bool ForwardWheel(const MSG& msg);
};

// Fills the folder-browser seam of BrowseForFolder with the dialog service's folder dialog, owned by
// the application's main window at the time of the call.
void InstallFolderBrowser();

// Makes the main window the application runs; without one, an empty window of the main window's
// template stands in.
using MainWindowFactory = std::unique_ptr<CDialog> (*)();
void SetMainWindowFactory(MainWindowFactory factory);

// Start-up hooks for tests that run the real program as a child process, given as words in
// TEVOK_TEST_HOOKS: "ready" prints "ready:<window title>" once the main window runs, "close" ends
// its modal run, "nodialogs" answers message boxes unseen (texts go to standard error),
// "screenshot" writes the main window to a PNG once the first mode shows its first live frame.
bool AppTestHook(const char* word);
// The "ready" and "close" hooks of a main window that has come up.
void RunReadyHooks(CWnd& mainWindow, bool close);

// EXEC_FLAG as found at start-up: 1 when the previous run did not reach its clean exit.
extern int g_previousExecFlag;

// The machine-wide name of the single-instance mutex.
constexpr const char* kTevokInstanceMutexName = "Global\\8437D079-F28C-4913-9903-06DBF8295D3E";
