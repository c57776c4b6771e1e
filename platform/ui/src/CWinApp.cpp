// The application object and the interface thread's pump: the core's queue is drained from the
// toolkit's event loop, woken by the core whenever something is posted, sent or a timer changes.
#include "LayerCore.h"

#include "ui/CWinApp.h"
#include "win/Clock.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <mutex>

using namespace ui::detail;

namespace {

// The application object built last; the destructor clears it only if it still names the object
// being destroyed.
CWinApp* g_app = nullptr;
// A null brush means no dialog colours were set, and AppDialogColors then leaves the caller's
// brush untouched.
HBRUSH g_dialogBrush = nullptr;
COLORREF g_dialogText = RGB(0, 0, 0);
COLORREF g_dialogBk = RGB(0, 0, 0);

constexpr auto kDrainEvent = static_cast<QEvent::Type>(QEvent::User + 0x6A1);

// Held jointly by the pump and the wake hook, so either may go first. The mutex guards the pump
// pointer, and the flag folds many wakes into one queued event.
struct PumpShared {
    std::mutex mutex;
    QObject* pump = nullptr;
    std::atomic<bool> pending{false};
};

class Pump final : public QObject {
public:
    explicit Pump(std::shared_ptr<PumpShared> shared) : m_shared(std::move(shared))
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { Drain(); });
    }
    ~Pump() override
    {
        // Taking the lock lets a Wake already under way finish posting before the object goes;
        // later wakes find null.
        std::lock_guard lock(m_shared->mutex);
        m_shared->pump = nullptr;
    }

    void Drain()
    {
        // Cleared before draining, so that a message posted during the drain queues a fresh event.
        // Clearing it afterwards could swallow that wake.
        m_shared->pending = false;
        ui::PumpWaitingMessages();
        // Handlers run by the drain may have set or killed timers, so the delay is worked out
        // anew.
        Arm();
    }

    void Arm()
    {
        const DWORD delay = win::NextTimerDelay();
        if (delay == INFINITE) {
            m_timer.stop();
            return;
        }
        // A manual clock moves only when told; its timers are driven by the test that moves it.
        const auto real = win::CurrentClock()->RealWaitFor(delay);
        if (!real) {
            m_timer.stop();
            return;
        }
        // Rounded up so that the timer does not fire before the core's timer is due: a wait of 1.2
        // ms becomes 2 ms. The clamp below keeps the value within the int that QTimer takes.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*real).count();
        m_timer.start(static_cast<int>(std::clamp<long long>(ms, 0, 0x7FFFFFFF)));
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != kDrainEvent)
            return QObject::event(e);
        Drain();
        return true;
    }

private:
    std::shared_ptr<PumpShared> m_shared;
    QTimer m_timer;
};

thread_local Pump* t_pump = nullptr;

// May be called from other threads. Only the call that turns the flag from false to true posts an
// event: three wakes before a drain give one event.
void Wake(const std::shared_ptr<PumpShared>& shared)
{
    std::lock_guard lock(shared->mutex);
    if (shared->pump && !shared->pending.exchange(true))
        QCoreApplication::postEvent(shared->pump, new QEvent(kDrainEvent));
}

bool PreTranslate(MSG* msg)
{
    if (g_app)
        return g_app->PreTranslateMessage(msg) != FALSE;
    return CWnd::WalkPreTranslateTree(nullptr, msg) != FALSE;
}

} // namespace

namespace ui::detail {

bool AppDialogColors(HDC hdc, UINT, HBRUSH& brush)
{
    if (!g_dialogBrush)
        return false;
    ::SetTextColor(hdc, g_dialogText);
    ::SetBkColor(hdc, g_dialogBk);
    brush = g_dialogBrush;
    return true;
}

// Input is retargeted before BeginInputMessage sees it, and each begin is matched by an end, on
// the absorbed path too. Absorbed input is neither translated nor dispatched, and the same holds
// for a message that PreTranslate claims.
void PumpOne(MSG& msg)
{
    const bool input = IsInputMessage(msg.message);
    if (input) {
        RetargetCapturedMouse(msg);
        BeginInputMessage(msg);
    }
    if (input && AbsorbedInput(msg)) {
        EndInputMessage(msg);
        return;
    }
    if (!PreTranslate(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    if (input)
        EndInputMessage(msg);
}

// Runs a nested event loop until `done` holds; the queue is drained by the loop as always.
void RunNestedLoop(const std::function<bool()>& done, void** loopSlot)
{
    ui::AttachThreadToEventLoop();
    // Messages already waiting may satisfy the condition, in which case no loop is started.
    ui::PumpWaitingMessages();
    if (done())
        return;
    QEventLoop loop;
    // The slot is filled before the loop runs, so that a handler inside it can pass the pointer to
    // ExitNestedLoop. It is emptied again before the loop object leaves scope.
    if (loopSlot)
        *loopSlot = &loop;
    // Making the condition true does not by itself end exec; the loop must be exited too. An exit
    // while the condition is still false just starts the loop again.
    while (!done())
        loop.exec(QEventLoop::AllEvents);
    if (loopSlot)
        *loopSlot = nullptr;
}

void ExitNestedLoop(void* loop)
{
    if (loop)
        static_cast<QEventLoop*>(loop)->exit(0);
}

} // namespace ui::detail

namespace ui {

// Has to run before the QApplication is built, because Qt reads these settings while constructing
// it.
void PrepareToolkit()
{
    // Geometry is in pixels as the panels give it.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", "1");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

void EnsureToolkit(bool offscreen)
{
    // An application that already exists is kept as it is, and the offscreen argument then has no
    // effect.
    if (!QCoreApplication::instance()) {
        if (offscreen)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        PrepareToolkit();
        // QApplication keeps references to argc and argv, so these must last as long as it does.
        static int argc = 1;
        static char name[] = "tevok";
        static char* argv[] = {name, nullptr};
        // Kept for the process: windows may outlive the caller's scope.
        new QApplication(argc, argv);
    }
    AttachThreadToEventLoop();
}

// Can be called repeatedly: it does nothing once the pump exists, before there is an application
// object, or on a thread other than the application's.
void AttachThreadToEventLoop()
{
    if (t_pump || !QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    InstallInputFilter();
    static const char* const faces[] = {"Arial",         "Arial Narrow",    "MS Shell Dlg", "MS Shell Dlg 2",
                                        "MS Sans Serif", "Times New Roman", "Courier New",  "Tahoma",
                                        "Verdana",       "Segoe UI"};
    for (const char* face : faces)
        QFont::insertSubstitution(QString::fromLatin1(face), MapFaceName(face));
    auto shared = std::make_shared<PumpShared>();
    t_pump = new Pump(shared);
    // The application owns the pump, so the pump dies with it and the destroyed handler below
    // removes the hook.
    t_pump->setParent(QCoreApplication::instance());
    {
        std::lock_guard lock(shared->mutex);
        shared->pump = t_pump;
    }
    QObject::connect(t_pump, &QObject::destroyed, [] {
        t_pump = nullptr;
        win::SetQueueWakeHook(nullptr);
    });
    // The hook holds its own reference to the shared state, so a late call meets a null pump
    // pointer instead of a dangling one. The wake that follows picks up messages queued before the
    // hook was set.
    win::SetQueueWakeHook([shared] { Wake(shared); });
    Wake(shared);
}

void PumpWaitingMessages()
{
    MSG msg;
    // One turn handles at most 1000 messages, so a steady stream cannot starve the toolkit. With
    // 2500 waiting, the turns take 1000, 1000 and 500.
    for (int budget = 1000; budget > 0; --budget) {
        if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            return;
        if (msg.message == WM_QUIT) {
            // The quit code becomes the result of QApplication::exec, and messages behind it stay
            // in the queue.
            QCoreApplication::exit(static_cast<int>(msg.wParam));
            return;
        }
        PumpOne(msg);
    }
    // Leave the toolkit a turn before the rest.
    if (t_pump)
        QCoreApplication::postEvent(t_pump, new QEvent(kDrainEvent));
}

void ProcessEvents()
{
    AttachThreadToEventLoop();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Drained between two toolkit passes: the first may queue messages, and the second delivers
    // toolkit events that handling them produced.
    PumpWaitingMessages();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace ui

CWinApp::CWinApp(LPCSTR appName) : m_appName(appName ? appName : "")
{
    g_app = this;
    // Points into m_appName, so changing that string can leave this pointer stale.
    m_pszAppName = m_appName.c_str();
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }

int CWinApp::RunApp()
{
    ui::AttachThreadToEventLoop();
    return QApplication::exec();
}

BOOL CWinApp::PreTranslateMessage(MSG* msg)
{
    // The walk ends at the main window once that has been asked; without one it climbs the whole
    // parent chain.
    HWND stop = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    return CWnd::WalkPreTranslateTree(stop, msg);
}

int CWinApp::DoMessageBox(LPCSTR text, UINT type, UINT)
{
    CWnd* main = AfxGetMainWnd();
    return ::MessageBox(main ? main->m_hWnd : nullptr, text, m_pszAppName ? m_pszAppName : "", type);
}

void CWinApp::SetDialogBkColor(COLORREF background, COLORREF text)
{
    if (g_dialogBrush)
        ::DeleteObject(g_dialogBrush);
    g_dialogBrush = ::CreateSolidBrush(background);
    g_dialogBk = background;
    g_dialogText = text;
}

HCURSOR CWinApp::LoadCursor(UINT id) const { return ::LoadCursor(nullptr, MAKEINTRESOURCE(id)); }
HCURSOR CWinApp::LoadStandardCursor(UINT id) const { return ::LoadCursor(nullptr, MAKEINTRESOURCE(id)); }
HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIcon(nullptr, MAKEINTRESOURCE(id)); }

void CWinApp::BeginWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

void CWinApp::EndWaitCursor()
{
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void CWinApp::OnHelp() { }

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
HINSTANCE AfxGetInstanceHandle() { return nullptr; }
HINSTANCE AfxGetResourceHandle() { return nullptr; }

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId)
{
    // The application object supplies the main window as owner and its name as title; without it
    // the box has no owner and an empty title.
    if (g_app)
        return g_app->DoMessageBox(text, type, helpId);
    return ::MessageBox(nullptr, text, "", type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId)
{
    CString text;
    text.LoadString(stringId);
    return AfxMessageBox(text, type, helpId);
}

void AfxEnableControlContainer() { }
BOOL AfxOleInit() { return TRUE; }

int AfxWinMain(int argc, char** argv)
{
    ui::PrepareToolkit();
    QApplication app(argc, argv);
    ui::InstallInteractiveDialogs();
    ui::AttachThreadToEventLoop();
    // The application object must have been constructed before this point, for instance as a
    // global; otherwise the program returns 1.
    CWinApp* theApp = AfxGetApp();
    if (!theApp)
        return 1;
    int code = 0;
    if (theApp->InitInstance())
        code = theApp->RunApp();
    // Runs even when InitInstance refused and the loop was skipped. A non-zero loop code wins: 2
    // and 3 give 2, while 0 and 3 give 3.
    const int exitCode = theApp->ExitInstance();
    return code ? code : exitCode;
}

CWaitCursor::CWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

CWaitCursor::~CWaitCursor()
{
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

// Replaces the top of Qt's cursor stack without pushing, so the destructor's single restore still
// balances the constructor.
void CWaitCursor::Restore() { QGuiApplication::changeOverrideCursor(Qt::WaitCursor); }
