/*
 * Runs the whole program inside InitInstance: settings and title are loaded first, then a named
 * mutex decides whether logs, exec flag and modal main window follow, or just a message box. The
 * main window comes from the registered factory, so SetMainWindowFactory has to be called before
 * InitInstance. While the modal loop runs, PreTranslateMessage offers a message to the splash
 * first, then to the shortcut keys or the wheel forwarding, and last to the base class.
 */
#include "TevokApp.h"

#include "AppMessageFilter.h"
#include "BaseDialog.h"
#include "LogFile.h"
#include "PathUtil.h"
#include "Settings.h"
#include "SplashWnd.h"
#include "WaitUtil.h"
#include "com/ComApi.h"
#include "res/ResourceIds.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int g_previousExecFlag = 0;

namespace {

// Stands in for the main window when the program has none: the main window's template with
// nothing in it.
class MainWindowShell : public CBaseDialog {
public:
    MainWindowShell() : CBaseDialog(IDD_TEVOK_DIALOG) { }
    BOOL OnInitDialog() override
    {
        CBaseDialog::OnInitDialog();
        SplashWnd::ShowSplash(this);
        SetWindowText(AfxGetApp()->m_pszAppName);
        RunReadyHooks(*this, AppTestHook("close"));
        return TRUE;
    }
};

MainWindowFactory g_mainWindowFactory = nullptr;

// Static because m_pszAppName keeps a bare pointer into this string; changing the title after
// InitInstance has set that pointer could leave it dangling.
std::string& AppTitle()
{
    static std::string title;
    return title;
}

} // namespace

bool AppTestHook(const char* word)
{
    const char* hooks = std::getenv("TEVOK_TEST_HOOKS");
    if (!hooks)
        return false;
    // Commas at both ends make whole words match: "ready,close" becomes ",ready,close,", where
    // ",close," is found but ",clos," is not.
    const std::string list = std::string(",") + hooks + ",";
    return list.find(std::string(",") + word + ",") != std::string::npos;
}

void RunReadyHooks(CWnd& mainWindow, bool close)
{
    if (AppTestHook("ready")) {
        CString title;
        mainWindow.GetWindowText(title);
        std::printf("ready:%s\n", title.c_str());
        // Output to a pipe is normally buffered in blocks, so without the flush a waiting parent
        // process would not see the line yet.
        std::fflush(stdout);
    }
    // Posted, not sent, so that OnInitDialog can finish and the modal loop picks the command up
    // afterwards.
    if (close)
        mainWindow.PostMessage(WM_COMMAND, IDCANCEL, 0);
}

void SetMainWindowFactory(MainWindowFactory factory) { g_mainWindowFactory = factory; }

BEGIN_MESSAGE_MAP(TevokApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

void InstallFolderBrowser()
{
    SetBrowseForFolderHandler([](std::string& path) {
        CWnd* main = AfxGetMainWnd();
        return ui::Dialogs()->FolderDialog(main ? main->GetSafeHwnd() : nullptr, path);
    });
}

TevokApp::TevokApp() = default;

BOOL TevokApp::InitInstance()
{
    if (AppTestHook("nodialogs"))
        ui::InstallDialogService(nullptr);
    AfxEnableControlContainer();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Enable3dControls();

    const std::string iniPath = GetIniFilePath();
    LoadSettings(iniPath);
    AppTitle() = GetEditionTitle();
    m_pszAppName = AppTitle().c_str();

    HANDLE instanceMutex = ::CreateMutex(nullptr, FALSE, kTevokInstanceMutexName);
    // Read at once, before a later call can overwrite it, and only on failure, since a successful
    // open of an existing mutex sets an error code too.
    const DWORD lockError = instanceMutex ? 0 : ::GetLastError();
    const DWORD wait = instanceMutex ? ::WaitForSingleObject(instanceMutex, 0) : WAIT_FAILED;
    // Creating the mutex did not take it; the wait of zero length does. An abandoned mutex counts
    // as taken as well: its last owner ended without releasing it, and ownership has passed to
    // this process.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        g_appLog.Open("TevokApp.txt");
        g_appLog.SetFlushThreshold(g_settings->LOG_BULK_LINE);
        g_afLog.Open("TevokAF.txt");
        g_afLog.SetFlushThreshold(g_settings->LOG_BULK_LINE);
        g_afLog.SetBulkFlush(FALSE);
        g_afLog.SetEnabled(g_settings->AF_LOG);

        // The old flag must be read before it is overwritten with 1. It goes back to 0 once
        // DoModal has returned, so a run that dies in between leaves 1 for the next start.
        g_previousExecFlag = GetExecFlag(iniPath);
        SetExecFlag(iniPath, 1);

        SetDialogBkColor(RGB(247, 252, 253), RGB(0, 0, 0));

        std::unique_ptr<CDialog> mainWindow;
        if (g_mainWindowFactory)
            mainWindow = g_mainWindowFactory();
        else
            mainWindow = std::make_unique<MainWindowShell>();
        m_pMainWnd = mainWindow.get();
        mainWindow->DoModal();

        SetExecFlag(iniPath, 0);
        // Cleared before the window object is destroyed, so that the message filter and
        // AfxGetMainWnd do not meet a dangling pointer.
        m_pMainWnd = nullptr;
        mainWindow.reset();
    } else {
        CString text;
        if (lockError == ERROR_ACCESS_DENIED) {
            // The lock folder or file belongs to someone else: say so instead of claiming a running
            // instance that the user cannot find.
            text.Format("The %s application cannot check whether it is already running: its instance lock "
                        "belongs to another user.",
                        m_pszAppName);
        } else {
            text.Format("The %s application has already started.", m_pszAppName);
        }
        AfxMessageBox(text, MB_OK);
    }

    if (instanceMutex)
        ::ReleaseMutex(instanceMutex);
    CoUninitialize();
    return FALSE;
}

BOOL TevokApp::PreTranslateMessage(MSG* msg)
{
    if (SplashWnd::PreTranslateAppMessage(msg))
        return TRUE;
    if (msg->message == WM_KEYDOWN && m_pMainWnd) {
        // A negative key state means that Ctrl is down. A result of 0 means the key is no
        // shortcut, and the message goes on to the base class.
        if (const UINT post = KeyFilterMessage(msg->wParam, ::GetKeyState(VK_CONTROL) < 0)) {
            m_pMainWnd->PostMessage(post, 0, 0);
            return TRUE;
        }
    } else if (msg->message == WM_MOUSEWHEEL && ForwardWheel(*msg)) {
        return TRUE;
    }
    return CWinApp::PreTranslateMessage(msg);
}

bool TevokApp::ForwardWheel(const MSG& msg)
{
    if (IsEditControl(msg.hwnd) || IsComboBoxControl(msg.hwnd))
        return false;
    // The cast gives null both for a missing main window and for one that does not implement the
    // interface, so m_pMainWnd may be used after the test.
    const auto* services = dynamic_cast<const MainWindowServices*>(m_pMainWnd);
    if (!services || ::GetActiveWindow() != m_pMainWnd->GetSafeHwnd() || !services->IsWideFieldZoomed())
        return false;
    CWnd* view = services->WideFieldView();
    if (!view)
        return false;
    const WheelScroll scroll = WheelScrollFor(msg.wParam);
    view->PostMessage(scroll.message, scroll.code, 0);
    return true;
}
