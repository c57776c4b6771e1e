/*
 * Runs the program's main window: it starts the camera and microscope, creates the panels, and
 * carries the program from its first mode to its close. Start-up goes from the settings file to
 * the devices, then to the panels, then to the first mode, and later steps use what earlier ones
 * filled in. Panels are owned by members and also entered as plain pointers in a slot table,
 * through which they are shown and hidden; a slot may hold a plain text placeholder instead. Two
 * documents are kept apart, one for the run and one for acquired images. Closing first asks, then
 * stops timers, writes the logs and stores the settings.
 */
#include "TevokDlg.h"
#include "WideFieldDlg.h"

#include "AcquiredPanelDlg.h"
#include "AnnotationFont.h"
#include "AppMessages.h"
#include "AnnotationFontUi.h"
#include "AppVersion.h"
#include "BlurProgressDlg.h"
#include "ConditionPanelDlg.h"
#include "GuideDlg.h"
#include "CaptureStripDlg.h"
#include "ImageViewerDlg.h"
#include "InProcessPanelDlg.h"
#include "LiveDlg.h"
#include "LogFile.h"
#include "MarkModePanelDlg.h"
#include "MarkRegistrationBar.h"
#include "ModeSwitchDlg.h"
#include "NameTables.h"
#include "PathUtil.h"
#include "PointTextListDlg.h"
#include "SaturationAlertDlg.h"
#include "Settings.h"
#include "SplashWnd.h"
#include "StatusMessageWnd.h"
#include "TemperatureDlg.h"
#include "TemperatureLogDlg.h"
#include "TimeLapseSettingDlg.h"

#include "com/ComApi.h"
#include "res/DialogResourceIds.h"
#include "res/InProcessResourceIds.h"
#include "res/ListResourceIds.h"
#include "res/ResourceIds.h"
#include "res/SetPanelResourceIds.h"
#include "res/ViewerResourceIds.h"

#include "ui/SystemMenu.h"
#include "ui/WindowPicture.h"
#include "win/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Ids of the 25 watcher statics, in member order (watcher ids 1..25).
constexpr int kWatcherControlIds[kWatcherCount] = {1444, 1418, 1416, 1470, 1501, 1400, 1468, 1419, 1461,
                                                   1441, 1449, 1425, 1422, 1508, 1480, 1527, 1405, 1421,
                                                   1473, 1460, 1533, 1532, 1531, 1479, 1476};

constexpr UINT WM_BLUR_CANCEL = 0x591;
// Posted by the "close" test hook; it ends the program without the questions of RequestClose.
constexpr UINT WM_TEST_CLOSE = WM_APP + 0x3A0;
constexpr UINT_PTR IDT_SCREENSHOT = 0x3A1;

constexpr int kMainWidth = 1280;
constexpr int kMainHeight = 994;
// Offset of the frame picture in the main window. It is added to the position of panels marked as
// inside the frame, because their parent is the main window and not the frame.
constexpr int kFrameX = 7;
constexpr int kFrameY = 81;

// Limit of the dish angle on both sides of zero: pi/4 as single precision rounds it.
constexpr double kMaxDishAngle = 0.7853981852531433;

// The places of the windows at start-up, in creation order.
const PanelPlace kPanelPlaces[kPanelSlotCount] = {
    {PanelSlot::Temperature, "Temperature panel", false, 880, 12, 382, 60},
    {PanelSlot::TemperatureLog, "Temperature log", false, 795, 100, 479, 266},
    {PanelSlot::SaturationAlert, "Saturation alert", false, 741, 461, 0, 0},
    {PanelSlot::Live, "Live image", true, 0, 0, 842, 653},
    {PanelSlot::CaptureStrip, "Captured images", true, 8, 684, 842, 174},
    {PanelSlot::ModeSwitch, "Mode switch", true, 8, 8, 511, 40},
    {PanelSlot::WideFieldBrowse, "Wide-field browse", true, 8, 50, 590, 144},
    {PanelSlot::WideField, "Wide field", true, 8, 198, 840, 666},
    {PanelSlot::WideFieldPanel, "Wide-field panel", true, 865, 295, 385, 570},
    {PanelSlot::Guide, "Guide map", true, 0, 0, 220, 190},
    {PanelSlot::Setting, "Time-lapse setting", true, 865, 4, 385, 290},
    {PanelSlot::Condition, "Observation condition", true, 865, 295, 385, 570},
    {PanelSlot::MarkMode, "Mark registration panel", true, 865, 295, 385, 570},
    {PanelSlot::InProcess, "In-process panel", true, 865, 224, 385, 642},
    {PanelSlot::Acquired, "Acquired panel", true, 865, 224, 385, 642},
    {PanelSlot::Viewer, "Image viewer", true, 8, 8, 844, 854},
    {PanelSlot::PointList, "Point list", true, 1090, 8, 162, 185},
    {PanelSlot::BlurProgress, "Blur correction progress", false, 945, 920, 312, 53},
    {PanelSlot::Status, "Status message", false, 480, 450, 420, 180},
    {PanelSlot::MarkBar, "Mark registration bar", true, 8, 684, 842, 174},
    {PanelSlot::WideFieldAF, "Marker seek", true, 8, 8, 842, 653},
    {PanelSlot::FocusGraph, "Focus graph", false, 805, 165, 0, 0},
};

// Windows that this version does not make at all (no placeholder either): calls to them are skipped.
bool NeverMade(PanelSlot slot)
{
    return slot == PanelSlot::MarkBar || slot == PanelSlot::WideFieldAF || slot == PanelSlot::FocusGraph;
}

// Reads a text key and tells a missing key from an empty one: an empty value comes back as "" with
// `present` true, a missing key as `def` with `present` false. The buffer holds at most 260
// characters; longer values are cut.
std::string ProfileText(const std::string& path, const char* section, const char* key, const char* def, bool& present)
{
    char buffer[261] = {};
    // Serves as the default value, so getting it back means the key was not there. The control
    // characters keep it from matching ordinary text.
    const char* marker = "\x01missing\x01";
    GetPrivateProfileString(section, key, marker, buffer, sizeof buffer, path.c_str());
    present = std::string(buffer) != marker;
    return present ? std::string(buffer) : std::string(def);
}

} // namespace

// Indexes the table by the slot's number, so the rows must stay in the order of the PanelSlot
// values. A row moved or inserted elsewhere would give panels each other's places.
const PanelPlace& PlaceOf(PanelSlot slot) { return kPanelPlaces[static_cast<int>(slot)]; }

std::string UnavailableText(const char* name) { return std::string(name) + " is not available in this version."; }

bool MainWindowTestHook(const char* word) { return AppTestHook(word); }

// Builds the start-up list of filter blocks from a constant table and returns a fresh copy on each
// call. With the colours in BGR order, 0x00C0FF for "Yellow" means red 255, green 192 and blue 0.
std::vector<CFilterBlock> BuiltInFilterBlocks()
{
    struct Entry {
        const char* name;
        int colorIndex;
        COLORREF color;
        int dm, ex, ba;
    };
    // The stand's own blocks by band, then common dyes; colours are BGR COLORREFs.
    static const Entry kEntries[] = {
        {"UV wide", 1, 0xFF0000, 400, 365, 420},
        {"UV narrow", 1, 0xFF2000, 400, 360, 460},
        {"Violet wide", 1, 0xFF4040, 455, 420, 475},
        {"Violet narrow", 1, 0xFF4020, 455, 425, 480},
        {"Cyan", 2, 0xFFFF00, 455, 436, 480},
        {"Blue wide", 2, 0x00FF00, 505, 470, 515},
        {"Blue narrow", 2, 0x00FF40, 505, 480, 535},
        {"Blue long-pass", 2, 0x20FF20, 510, 485, 520},
        {"Green wide", 3, 0x0000FF, 565, 530, 575},
        {"Green narrow", 3, 0x0020FF, 570, 545, 590},
        {"Green long-pass", 3, 0x2020FF, 570, 540, 580},
        {"Yellow", 3, 0x00C0FF, 530, 500, 535},
        {"Red", 3, 0x0000C0, 595, 580, 630},
        {"Far red", 3, 0x400080, 660, 620, 700},
        {"DAPI", 1, 0xFF0000, 400, 360, 460},
        {"Hoechst 33342", 1, 0xFF2000, 400, 350, 461},
        {"CFP", 1, 0xFFC000, 455, 436, 480},
        {"GFP", 2, 0x00FF00, 495, 470, 525},
        {"FITC", 2, 0x00FF20, 505, 490, 525},
        {"YFP", 2, 0x00FFC0, 515, 500, 535},
        {"Alexa Fluor 488", 2, 0x20FF00, 505, 495, 519},
        {"Cy3", 3, 0x0080FF, 565, 550, 570},
        {"TRITC", 3, 0x0060FF, 565, 545, 590},
        {"Rhodamine", 3, 0x0040FF, 570, 540, 590},
        {"mCherry", 3, 0x0000FF, 585, 587, 610},
        {"Texas Red", 3, 0x0000E0, 595, 595, 615},
        {"Propidium iodide", 3, 0x2000FF, 595, 535, 617},
        {"Cy5", 3, 0x400080, 660, 649, 670},
    };
    std::vector<CFilterBlock> blocks;
    for (const Entry& e : kEntries) {
        CFilterBlock block;
        block.name = e.name;
        block.colorIndex = e.colorIndex;
        block.colorCustom = e.color;
        // The table's colour is stored in the custom field, but the custom flag stays off, leaving
        // colorIndex set beside it.
        block.useCustom = 0;
        block.dm = e.dm;
        block.ex = e.ex;
        block.ba = e.ba;
        blocks.push_back(block);
    }
    return blocks;
}

// Appends the parts in a fixed order, each with " : " in front. An unconnected program showing the
// file "exp1" ends in " : not connected : exp1". A run is mentioned only in the in-process mode,
// even if it goes on while another mode is shown.
std::string FormatMainTitle(const std::string& edition, bool connected, int mode, bool running,
                            const std::string& fileTitle)
{
    std::string title = edition + " (Version:" + kAppVersionText + " Build:" + kAppBuildText + ")";
    if (!connected)
        title += " : not connected";
    if (mode == kModeInProcess && running)
        title += " : Running Time-lapse";
    if (!fileTitle.empty())
        title += " : " + fileTitle;
    return title;
}

int ClampDishCentre(long long value)
{
    // The stored comparison is unsigned: a negative value counts as very large.
    const auto unsignedValue = static_cast<unsigned long long>(value);
    // Values from 0 to 6289 pass unchanged and everything else becomes 6290. So 3145 stays 3145
    // and 7000 gives 6290, but -1 also gives 6290 and not 0.
    return unsignedValue > 6289 ? 6290 : static_cast<int>(value);
}

double ClampDishAngle(const std::string& text)
{
    // Text that does not start with a number reads as 0, which is inside the limits. "2.0" is cut
    // to about 0.785, "-2.0" to about -0.785.
    const double angle = std::atof(text.c_str());
    return std::clamp(angle, -kMaxDishAngle, kMaxDishAngle);
}

// Chooses the mode at start-up. Without both devices only the acquired images are offered; mark
// registration needs the four-well dish and both settings switched on; anything else starts with
// the live image.
int FirstMode(bool cameraConnected, bool microscopeConnected, bool fourWellDish, bool afMode, bool markWindow)
{
    if (!cameraConnected || !microscopeConnected)
        return kModeAcquired;
    if (fourWellDish && afMode && markWindow)
        return kModeMarkRegistration;
    return kModeLive;
}

// Routes window messages to their handlers. Beside the usual dialog messages these are the
// program's own ones, which reach the same handler whether they were sent and waited for or posted
// to the queue.
BEGIN_MESSAGE_MAP(TevokDlg, CBaseDialog)
ON_WM_CLOSE()
ON_WM_PAINT()
ON_MESSAGE(WM_ACTIVATE, OnActivate)
ON_WM_TIMER()
ON_BN_CLICKED(IDC_MODE_LIVE, OnModeLive)
ON_BN_CLICKED(IDC_MODE_SETTING, OnModeSetting)
ON_BN_CLICKED(IDC_MODE_IN_PROCESS, OnModeInProcess)
ON_BN_CLICKED(IDC_MODE_ACQUIRED, OnModeAcquired)
ON_BN_CLICKED(IDC_OPEN, OnOpen)
ON_MESSAGE(WM_SYSCOMMAND, OnSysCommand)
ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopup)
ON_WM_RBUTTONUP()
ON_MESSAGE(WM_POINTS_CHANGED, OnPointsChanged)
ON_MESSAGE(WM_SELECT_POINT, OnSelectPoint)
ON_MESSAGE(WM_PANEL_UPDATE, OnPanelUpdate)
ON_MESSAGE(WM_POINTS_CHANGED_ASYNC, OnPointsChangedAsync)
ON_MESSAGE(WM_DEVICE_CHANGED, OnDeviceChanged)
ON_MESSAGE(WM_BLUR_CANCEL, OnBlurCancel)
ON_MESSAGE(WM_START_TEMPERATURE_LOG, OnStartTemperatureLog)
ON_MESSAGE(WM_ROUND_CAPTURE_START, OnRoundCaptureStart)
ON_MESSAGE(WM_ROUND_CAPTURE_FINISH, OnRoundCaptureFinish)
ON_MESSAGE(WM_ROUND_CAPTURE_ERROR, OnRoundCaptureError)
ON_MESSAGE(WM_WIDEFIELD_COMMAND, OnWideFieldCommand)
ON_MESSAGE(WM_WIDEFIELD_CAPTURE_COMPLETE, OnCaptureComplete)
ON_MESSAGE(WM_BUSY_STATE, OnBusyState)
ON_MESSAGE(WM_MARK_REGISTRATION, OnMarkRegistration)
ON_MESSAGE(WM_KEY_SAVE, OnKeySave)
ON_MESSAGE(WM_KEY_OPEN, OnKeyOpen)
ON_MESSAGE(WM_KEY_NEW, OnKeyNew)
ON_MESSAGE(WM_KEY_SELECT_ALL, OnKeySelectAll)
ON_MESSAGE(WM_KEY_CTRL_R, OnKeyDeselectAll)
ON_MESSAGE(WM_KEY_DELETE, OnKeyDelete)
ON_MESSAGE(WM_TEST_CLOSE, OnTestClose)
END_MESSAGE_MAP()

TevokDlg::TevokDlg(CWnd* parent) : CBaseDialog(IDD_TEVOK_DIALOG, parent), m_camera(this), m_microscope(this)
{
    // The window sets for itself the same two pointers that CreatePanel sets on the panels. The
    // run's document is the starting one.
    m_pMainDlg = this;
    m_pDocument = &m_docRun;
    // The program's own resources, also when no application object runs (tests).
    m_hIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME));
}

// Takes the window apart in dependency order: first the workers, which may still use panels, then
// the panels, which hold plain pointers to the documents and to this window. Leaving the order to
// the member declarations would make it depend on how the header is arranged.
TevokDlg::~TevokDlg()
{
    // The run's workers update the panels: they end first.
    m_runWorkers.StopAll();
    m_blurWorker.StopAll();
    // Panels go before the documents and wrappers they point at.
    for (auto& placeholder : m_placeholders)
        placeholder.reset();
    // Resetting is harmless for panels that were never created, as happens when OnInitDialog
    // leaves early.
    m_pStatusDlg.reset();
    m_pPointListDlg.reset();
    m_pViewerDlg.reset();
    m_pMarkModeDlg.reset();
    m_pSettingDlg.reset();
    m_pGuideDlg.reset();
    m_pModeSwitchDlg.reset();
    m_pLiveDlg.reset();
    // A splash still up goes with the main window (it deletes itself).
    if (SplashWnd* splash = SplashWnd::Current(); splash && splash->m_hWnd)
        splash->HideSplash();
}

// Binds the dialog's controls to the members. This has to happen before SetUpControls, which sets
// pictures, tooltips and positions through those members.
void TevokDlg::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    // The position in the id table decides which watcher a control becomes, and OnInitDialog and
    // SaveStateOnClose pass the watchers on in the same order. Swapping two ids would connect two
    // controls to each other's parameters.
    for (int i = 0; i < kWatcherCount; ++i)
        DDX_Control(dx, kWatcherControlIds[i], m_watchers[static_cast<std::size_t>(i)]);
    DDX_Control(dx, IDC_OPEN, m_btnLoad);
    DDX_Control(dx, IDC_PANEL_FRAME, m_frame);
    DDX_Control(dx, IDC_MESSAGE_LABEL, m_msgLabel);
    DDX_Control(dx, IDC_MODE_ACQUIRED, m_btnModeAcquired);
    DDX_Control(dx, IDC_MODE_IN_PROCESS, m_btnModeInProcess);
    DDX_Control(dx, IDC_MODE_SETTING, m_btnModeNewSetting);
    DDX_Control(dx, IDC_MODE_LIVE, m_btnModeLive);
}

// Brings the program up in numbered steps whose order matters: the settings file fills the
// document, the devices then report their kinds, the panels are created on that state, and only
// then is a mode chosen. Moving the panels forward would let them start on a document without
// device kinds.
BOOL TevokDlg::OnInitDialog()
{
    const std::string settingsPath = GetIniFilePath();

    // 1. Splash, then the dialog's own initialisation.
    SplashWnd::ShowSplash(this);
    CBaseDialog::OnInitDialog();

    // 2. The program's items of the system menu.
    AppendSystemMenuItems();

    // 3. Icons, size, cursor, annotation font.
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // The zeros are not a position: SWP_NOMOVE leaves the window where it is and only the size
    // changes.
    SetWindowPos(nullptr, 0, 0, kMainWidth, kMainHeight, SWP_NOMOVE | SWP_NOZORDER);
    m_hCursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(IDC_STAGE_CURSOR));
    InitAnnotationFont(*this);

    // 4. Radios, open button, frame.
    SetUpControls();

    // 5..8. Presets and the plan of the settings file.
    m_docRun.LoadPresets(settingsPath);
    // Comes before step 15, which may override the channels read here.
    ReadPlanSettings(settingsPath);
    ReadDividedDishSettings(settingsPath);
    LoadAnnotationFont(settingsPath, *this);

    // 9. Camera.
    m_camera.Create();
    m_camera.Connect();
    m_camera.GetCameraInfo();
    m_camera.EnabledPolling(TRUE);

    // 10. Microscope.
    m_microscope.Create();
    // The same order as for the camera: the nosepiece and dish types are used from step 11 on, for
    // the support check, the objective table and the first mode.
    m_microscope.Connect();
    m_microscope.SendTemperatureControl();
    m_microscope.SendTimelapseMode(0);
    m_microscope.GetMicroscopeInfo();
    m_microscope.SendRepositionCount(g_settings->REPOSITION_COUNT);
    m_microscope.ControlHeater(0);

    // 11. Device kinds of this start.
    m_docRun.nosepieceType = m_microscope.m_state.nosepieceType;
    m_docRun.dishType = m_microscope.m_state.dishType;
    m_docRun.ccdModel = m_camera.m_state.cameraModel;
    m_docRun.afCondition.light = m_microscope.GetDiaAF();

    // 12. The one combination the program does not support.
    if (IsMicroscopeConnected() && m_microscope.IsDishTypeFourReam() && m_microscope.IsNosepieceTypeLow()) {
        // EndDialog only marks the dialog as ending and returns here, so the function has to leave
        // by itself. No panels exist at this point and no mode has been entered.
        AfxMessageBox("This device not supported.", MB_OK);
        EndDialog(0);
        return FALSE;
    }

    // 13. First settings of the devices.
    AdaptResolutionsToCamera();
    m_camera.ApplySetting(Preset(m_nWideFieldObjective, 1, 1), 0);
    m_camera.GetCameraData(TRUE);
    m_microscope.InitializeSetting(m_docRun.presets, TRUE);
    m_microscope.InitializeControl();
    m_microscope.GetMicroscopeData(TRUE);

    // 14.
    BackupObservationPresets();
    // The linking function takes an array of pointers, in watcher order, to the control members
    // bound in DoDataExchange.
    ParameterWatchers watchers{};
    for (int i = 0; i < kWatcherCount; ++i)
        watchers[static_cast<std::size_t>(i)] = &m_watchers[static_cast<std::size_t>(i)];
    const HRESULT linked =
        LinkParameterWatchers(watchers, m_hWnd, m_microscope.m_pMicroscope, m_camera.m_pCamera, GetCameraModel());
    // A failure is logged and does not stop the start. The text looks like "hr=0x80004005", 13
    // characters, well inside the buffer.
    if (FAILED(linked)) {
        char text[32];
        std::snprintf(text, sizeof text, "hr=0x%08x", static_cast<unsigned>(linked));
        g_appLog.Write("LinkParameterWatchers", text, 1);
    }
    InitObjectiveTable(m_microscope.m_state.nosepieceType);
    InitFilterBlockTable();

    // 15. Without fibre illuminations only Ph can be used.
    if (m_microscope.m_state.fiberMounted != 1) {
        // Overrides the channel choices just read from the settings file. It must stay after
        // ReadPlanSettings, and before the panels are created so that they start with the forced
        // values.
        m_docRun.info.usePh = 1;
        m_docRun.info.useFL1 = 0;
        m_docRun.info.useFL2 = 0;
    }

    // 16. Panels.
    CreatePanels();

    // 17.
    if (CWnd* temperature = PanelWindow(PanelSlot::Temperature); temperature && !IsPlaceholder(PanelSlot::Temperature))
        static_cast<CBaseDialog*>(temperature)->OnShowPanel();
    // Needs the connection state of both devices, so it follows their start; it also sets the
    // picture of the setting button.
    UpdateModeButtons(TRUE);

    // 18. First mode.
    ChangeMode(FirstMode(IsCameraConnected(), IsMicroscopeConnected(), m_microscope.IsDishTypeFourReam(),
                         g_settings->AF_MODE != 0, g_settings->MARK_WINDOW != 0),
               1);

    RunReadyHooks(*this, false);
    if (AppTestHook("screenshot")) {
        // TEVOK_SCREENSHOT_MODE shows another mode first, without the questions of a user's switch.
        if (const char* shotMode = std::getenv("TEVOK_SCREENSHOT_MODE"); shotMode && *shotMode) {
            // A number outside the range of the four modes is ignored, as is the mode already
            // shown.
            const int wanted = std::atoi(shotMode);
            if (wanted >= kModeLive && wanted <= kModeAcquired && wanted != m_nMode)
                ChangeMode(wanted, 0);
        }
        // Asks again every 100 ms until there is something to photograph. When "close" is wanted
        // too, CheckScreenshotHook posts it after saving, so the window does not go before its
        // picture is taken.
        m_hScreenshotTimer = SetTimer(IDT_SCREENSHOT, 100, nullptr);
    } else if (AppTestHook("close"))
        PostMessage(WM_TEST_CLOSE, 0, 0);
    // FALSE tells the dialog manager not to set the keyboard focus to its default control.
    return FALSE;
}

// Dresses the mode buttons, the open button and the frame, whose positions come from the code and
// not from the dialog template.
void TevokDlg::SetUpControls()
{
    struct Radio {
        CBitmapCheckButton* button;
        UINT normal, checked, disabled;
        const char* tip;
        int x;
    };
    // One row per mode button. The x positions are 189 pixels apart: 14, 203, 392, 581. A wider
    // picture needs a wider step here.
    const Radio radios[] = {
        {&m_btnModeLive, IDB_MODE_LIVE, IDB_MODE_LIVE_CHECKED, IDB_MODE_LIVE_DISABLED, "Live observation", 14},
        {&m_btnModeNewSetting, IDB_MODE_SETTING, IDB_MODE_SETTING_CHECKED, IDB_MODE_SETTING_DISABLED,
         "New time-lapse setting", 203},
        {&m_btnModeInProcess, IDB_MODE_IN_PROCESS, IDB_MODE_IN_PROCESS_CHECKED, IDB_MODE_IN_PROCESS_DISABLED,
         "Time-lapse images <in process>", 392},
        {&m_btnModeAcquired, IDB_MODE_ACQUIRED, IDB_MODE_ACQUIRED_CHECKED, IDB_MODE_ACQUIRED_DISABLED,
         "Time-lapse images <Acquired>", 581},
    };
    for (const Radio& r : radios) {
        // The pictures carry the caption.
        r.button->SetWindowText("");
        r.button->LoadBitmaps(r.normal, r.checked, r.disabled);
        r.button->SetToolTipText(r.tip);
        r.button->SetWindowPos(nullptr, r.x, 12, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    // The plain picture also stands for the focused and the disabled state; only the pressed one
    // differs.
    m_btnLoad.LoadBitmaps(IDB_OPEN, IDB_OPEN_PRESSED, IDB_OPEN, IDB_OPEN);
    m_btnLoad.SetToolTipText("Load");
    m_btnLoad.SetBackgroundColor(RGB(0xE9, 0xEF, 0xF0));
    m_btnLoad.SetWindowPos(nullptr, 784, 24, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Both frame pictures are loaded into members because the static control only refers to the
    // bitmap it is given. The bitmap has to live as long as the control shows it.
    m_bmpFrameFull.LoadBitmap(IDB_FRAME_FULL);
    m_bmpFrameNarrow.LoadBitmap(IDB_FRAME_NARROW);
    m_frame.SetBitmap(static_cast<HBITMAP>(m_bmpFrameFull.GetSafeHandle()));
    m_frame.SetWindowPos(nullptr, kFrameX, kFrameY, 1266, 906, SWP_NOZORDER);
    m_msgLabel.ShowWindow(SW_HIDE);
}

// Fills the run's plan from the settings file. A missing text key leaves the document's value as
// it was, while an empty one clears it. The key names must match those in WritePlanSettings.
void TevokDlg::ReadPlanSettings(const std::string& path)
{
    bool present = false;
    std::string value = ProfileText(path, "PLAN", "EXPERIMENTER", "", present);
    if (present)
        m_docRun.info.experimenter = value;
    value = ProfileText(path, "PLAN", "EXPERIMENT", "", present);
    if (present)
        m_docRun.info.experiment = value;
    value = ProfileText(path, "PLAN", "CELL", "", present);
    if (present)
        m_docRun.info.cell = value;
    // The arrays pair the key numbers with the members: FILTER1 is usePh, FILTER2 is useFL1,
    // FILTER3 is useFL2, and NOSEPIECE1 to 3 follow L, M, H. WritePlanSettings uses the same
    // order; changing one side alone would mix up stored choices.
    std::int32_t* channels[3] = {&m_docRun.info.usePh, &m_docRun.info.useFL1, &m_docRun.info.useFL2};
    std::int32_t* objectives[3] = {&m_docRun.info.useNosepieceL, &m_docRun.info.useNosepieceM,
                                   &m_docRun.info.useNosepieceH};
    for (int i = 0; i < 3; ++i) {
        const std::string filterKey = "FILTER" + std::to_string(i + 1);
        const std::string nosepieceKey = "NOSEPIECE" + std::to_string(i + 1);
        *channels[i] = static_cast<std::int32_t>(GetPrivateProfileInt("PLAN", filterKey.c_str(), 1, path.c_str()));
        *objectives[i] = static_cast<std::int32_t>(GetPrivateProfileInt("PLAN", nosepieceKey.c_str(), 1, path.c_str()));
    }
}

void TevokDlg::ReadDividedDishSettings(const std::string& path)
{
    CDividedDish& dish = m_docRun.dividedDish;
    dish.enabled = GetPrivateProfileInt("DIVIDED_DISH", "ENABLE", 0, path.c_str()) != 0;
    dish.drawWideField = GetPrivateProfileInt("DIVIDED_DISH", "DRAW", 1, path.c_str()) != 0;
    // The default 3145 is the middle of the allowed range 0 to 6290. Out-of-range values from an
    // edited file are clamped before the dish sees them.
    dish.pointX = ClampDishCentre(static_cast<int>(GetPrivateProfileInt("DIVIDED_DISH", "X", 3145, path.c_str())));
    dish.pointY = ClampDishCentre(static_cast<int>(GetPrivateProfileInt("DIVIDED_DISH", "Y", 3145, path.c_str())));
    bool present = false;
    // `present` is not looked at here, since a missing key already gives the angle 0.
    dish.angle = ClampDishAngle(ProfileText(path, "DIVIDED_DISH", "ANGLE", "0.0", present));
    for (int i = 0; i < 4; ++i) {
        const std::string key = "NAME" + std::to_string(i + 1);
        // NAME1 goes to name[0] and so on to NAME4. A missing key keeps the name the document
        // already has.
        const std::string name = ProfileText(path, "DIVIDED_DISH", key.c_str(), "", present);
        if (present)
            dish.name[i] = name;
    }
}

// Writes the keys that ReadPlanSettings and ReadDividedDishSettings read at the next start. It
// changes nothing in the document.
void TevokDlg::WritePlanSettings(const std::string& path) const
{
    const char* file = path.c_str();
    WritePrivateProfileString("PLAN", "EXPERIMENTER", m_docRun.info.experimenter.c_str(), file);
    WritePrivateProfileString("PLAN", "EXPERIMENT", m_docRun.info.experiment.c_str(), file);
    WritePrivateProfileString("PLAN", "CELL", m_docRun.info.cell.c_str(), file);
    const std::int32_t channels[3] = {m_docRun.info.usePh, m_docRun.info.useFL1, m_docRun.info.useFL2};
    const std::int32_t objectives[3] = {m_docRun.info.useNosepieceL, m_docRun.info.useNosepieceM,
                                        m_docRun.info.useNosepieceH};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        // Any nonzero choice is stored as 1, so the file holds plain 0 or 1 whatever the member
        // contains.
        WritePrivateProfileString("PLAN", ("FILTER" + n).c_str(), std::to_string(channels[i] ? 1 : 0).c_str(), file);
        WritePrivateProfileString("PLAN", ("NOSEPIECE" + n).c_str(), std::to_string(objectives[i] ? 1 : 0).c_str(),
                                  file);
    }
    const CDividedDish& dish = m_docRun.dividedDish;
    WritePrivateProfileString("DIVIDED_DISH", "ENABLE", dish.enabled ? "1" : "0", file);
    WritePrivateProfileString("DIVIDED_DISH", "DRAW", dish.drawWideField ? "1" : "0", file);
    WritePrivateProfileString("DIVIDED_DISH", "X", std::to_string(dish.pointX).c_str(), file);
    WritePrivateProfileString("DIVIDED_DISH", "Y", std::to_string(dish.pointY).c_str(), file);
    char angle[64];
    // Six decimals are kept: the limit 0.78539818... is stored as "0.785398", which reads back
    // just inside the limit.
    std::snprintf(angle, sizeof angle, "%lf", dish.angle);
    WritePrivateProfileString("DIVIDED_DISH", "ANGLE", angle, file);
    for (int i = 0; i < 4; ++i)
        WritePrivateProfileString("DIVIDED_DISH", ("NAME" + std::to_string(i + 1)).c_str(), dish.name[i].c_str(), file);
}

// Appends to the table without clearing it, so a second call would list the built-in blocks twice.
void TevokDlg::InitFilterBlockTable()
{
    const std::vector<CFilterBlock> blocks = BuiltInFilterBlocks();
    m_filterBlocks.insert(m_filterBlocks.end(), blocks.begin(), blocks.end());
}

// ---- Panels -------------------------------------------------------------------------------------

CWnd* TevokDlg::ParentOf(const PanelPlace& place) { return place.inFrame ? static_cast<CWnd*>(&m_frame) : this; }

// Moves a window to its row's place in the coordinates its style asks for. A child in the frame
// gets the frame's offset: the setting panel at (865, 4) lands at (872, 85) of the main window's
// client area.
void TevokDlg::Place(CWnd& window, const PanelPlace& place)
{
    // Frame positions are inside the frame; the frame is a plain picture, so the panels are made
    // the main window's children at the frame's offset.
    CPoint at(place.x + (place.inFrame ? kFrameX : 0), place.y + (place.inFrame ? kFrameY : 0));
    // Pop-up windows (the temperature log, the saturation alert) are placed on the screen.
    if (!(window.GetStyle() & WS_CHILD))
        ClientToScreen(&at);
    const int x = at.x;
    const int y = at.y;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // A width of 0 in the table means that the window keeps the size it was created with, as for
    // the saturation alert.
    if (place.width == 0)
        flags |= SWP_NOSIZE;
    window.SetWindowPos(nullptr, x, y, place.width, place.height, flags);
}

bool TevokDlg::IsPlaceholder(PanelSlot slot) const
{
    const auto& placeholder = m_placeholders[static_cast<int>(slot)];
    return placeholder && PanelWindow(slot) == placeholder.get();
}

void TevokDlg::CreatePlaceholder(PanelSlot slot)
{
    const PanelPlace& place = PlaceOf(slot);
    auto placeholder = std::make_unique<CStatic>();
    // Rows without a size get 300 by 100, since a static control has no template to take a size
    // from.
    const int width = place.width ? place.width : 300;
    const int height = place.height ? place.height : 100;
    const int x = place.x + (place.inFrame ? kFrameX : 0);
    const int y = place.y + (place.inFrame ? kFrameY : 0);
    placeholder->Create(UnavailableText(place.name).c_str(), WS_CHILD | SS_CENTER | WS_BORDER,
                        CRect(x, y, x + width, y + height), this, 0xFFFF);
    // Shown by the mode arrangement, or at once for the windows that are always there.
    placeholder->ShowWindow(slot == PanelSlot::Temperature ? SW_SHOW : SW_HIDE);
    // The slot keeps a plain pointer while m_placeholders owns the control. The pointer must be
    // taken before the move on the next line; afterwards `placeholder` is empty and would give
    // null.
    m_slots[static_cast<int>(slot)] = placeholder.get();
    m_placeholders[static_cast<int>(slot)] = std::move(placeholder);
}

// Creates the windows row by row and then gives the status window its anchor points. A panel that
// cannot be created does not stop the others.
void TevokDlg::CreatePanels()
{
    // In the order of the places table; one function per panel, a placeholder where the panel is
    // not made by this version, nothing for the windows that are never made.
    for (const PanelPlace& place : kPanelPlaces) {
        switch (place.slot) {
        case PanelSlot::Temperature: CreateTemperaturePanel(); break;
        case PanelSlot::TemperatureLog: CreateTemperatureLog(); break;
        case PanelSlot::SaturationAlert: CreateSaturationAlert(); break;
        case PanelSlot::Live: CreateLivePanel(); break;
        case PanelSlot::ModeSwitch: CreateModeSwitch(); break;
        case PanelSlot::Guide: CreateGuidePanel(); break;
        case PanelSlot::Setting: CreateSettingPanel(); break;
        case PanelSlot::Condition: CreateConditionPanel(); break;
        case PanelSlot::MarkMode: CreateMarkModePanel(); break;
        case PanelSlot::InProcess: CreateInProcessPanel(); break;
        case PanelSlot::Acquired: CreateAcquiredPanel(); break;
        case PanelSlot::Viewer: CreateViewer(); break;
        case PanelSlot::WideField: CreateWideFieldView(); break;
        case PanelSlot::CaptureStrip: CreateCaptureStrip(); break;
        case PanelSlot::PointList: CreatePointList(); break;
        case PanelSlot::Status: CreateStatusWindow(); break;
        case PanelSlot::BlurProgress: CreateBlurProgress(); break;
        case PanelSlot::WideFieldBrowse: CreateWideFieldPanels(); break;
        case PanelSlot::WideFieldPanel: break; // made with the browse panel
        case PanelSlot::MarkBar: CreateMarkBar(); break;
        case PanelSlot::WideFieldAF: CreateMarkerSeekView(); break;
        case PanelSlot::FocusGraph: CreateFocusGraph(); break;
        default:
            if (!NeverMade(place.slot))
                CreatePlaceholder(place.slot);
            break;
        }
    }
    if (m_pStatusDlg) {
        // Anchors: the setting panel's top-left, and the condition panel's moved by (+6, +150).
        const PanelPlace& setting = PlaceOf(PanelSlot::Setting);
        const PanelPlace& condition = PlaceOf(PanelSlot::Condition);
        // With the table's values the anchors are (872, 85) and (878, 526): 865 + 7 and 4 + 81,
        // then 865 + 7 + 6 and 295 + 81 + 150. Moving those two panels in the table moves the
        // anchors with them.
        m_pStatusDlg->SetAnchors(CPoint(setting.x + kFrameX, setting.y + kFrameY),
                                 CPoint(condition.x + kFrameX + 6, condition.y + kFrameY + 150));
    }
}

// Sets the panel's two pointers before creating its window, because the panel's initialisation
// runs inside Create and may already use them. The document must outlive the panel, which keeps
// only the pointer. Returns false when no window was made.
template <class Panel> static bool CreatePanel(TevokDlg& main, Panel& panel, CExperimentDoc* document, UINT id)
{
    panel.m_pMainDlg = &main;
    panel.m_pDocument = document;
    return panel.Create(id, &main) != FALSE;
}

// Shows the pattern of the panel functions below: build, create, place, enter in the slot table,
// then hand ownership to the member. If creation fails, the local pointer deletes the panel and
// the slot is not set. This panel is shown at once, whatever the mode.
void TevokDlg::CreateTemperaturePanel()
{
    auto panel = std::make_unique<TemperatureDlg>();
    if (!CreatePanel(*this, *panel, &m_docRun, IDD_TEMPERATURE_PANEL))
        return;
    Place(*panel, PlaceOf(PanelSlot::Temperature));
    panel->ShowWindow(SW_SHOW);
    // Taken before the move, which empties `panel`; the same order is kept in the functions below.
    m_slots[static_cast<int>(PanelSlot::Temperature)] = panel.get();
    m_pTemperatureDlg = std::move(panel);
}

// The log window is created at start-up but kept hidden. As a pop-up it gets a screen position
// from Place.
void TevokDlg::CreateTemperatureLog()
{
    auto panel = std::make_unique<TemperatureLogDlg>();
    if (!CreatePanel(*this, *panel, &m_docRun, IDD_TEMPERATURE_LOG))
        return;
    Place(*panel, PlaceOf(PanelSlot::TemperatureLog));
    panel->ShowWindow(SW_HIDE);
    m_slots[static_cast<int>(PanelSlot::TemperatureLog)] = panel.get();
    m_pTemperatureLogDlg = std::move(panel);
}

// Also created hidden, so that an alert has only to be shown. Its row has no size, so the
// template's size stays.
void TevokDlg::CreateSaturationAlert()
{
    auto panel = std::make_unique<SaturationAlertDlg>();
    if (!CreatePanel(*this, *panel, &m_docRun, IDD_SATURATION_ALERT))
        return;
    Place(*panel, PlaceOf(PanelSlot::SaturationAlert));
    panel->ShowWindow(SW_HIDE);
    m_slots[static_cast<int>(PanelSlot::SaturationAlert)] = panel.get();
    m_pSaturationDlg = std::move(panel);
}

// Placed but not shown here; the mode change at the end of start-up comes after all panels exist.
void TevokDlg::CreateLivePanel()
{
    auto panel = std::make_unique<LiveDlg>();
    if (!CreatePanel(*this, *panel, &m_docRun, LiveDlg::IDD))
        return;
    Place(*panel, PlaceOf(PanelSlot::Live));
    m_slots[static_cast<int>(PanelSlot::Live)] = panel.get();
    m_pLiveDlg = std::move(panel);
}

// Works on the run's document, like the live image beside which it is created.
void TevokDlg::CreateModeSwitch()
{
    auto panel = std::make_unique<ModeSwitchDlg>();
    if (!CreatePanel(*this, *panel, &m_docRun, IDD_MODE_SWITCH))
        return;
    Place(*panel, PlaceOf(PanelSlot::ModeSwitch));
    m_slots[static_cast<int>(PanelSlot::ModeSwitch)] = panel.get();
    m_pModeSwitchDlg = std::move(panel);
}

// Its row has the same frame position as the live image, (0, 0), but a smaller size.
void TevokDlg::CreateGuidePanel()
{
    auto panel = std::make_unique<GuideDlg>();
    if (!CreatePanel(*this, *panel, &m_docRun, IDD_GUIDE))
        return;
    Place(*panel, PlaceOf(PanelSlot::Guide));
    m_slots[static_cast<int>(PanelSlot::Guide)] = panel.get();
    m_pGuideDlg = std::move(panel);
}

// The place of this panel is also the status window's first anchor.
void TevokDlg::CreateSettingPanel()
{
    auto panel = std::make_unique<TimeLapseSettingDlg>();
    if (!CreatePanel(*this, *panel, &m_docRun, IDD_TIMELAPSE_SETTING))
        return;
    Place(*panel, PlaceOf(PanelSlot::Setting));
    m_slots[static_cast<int>(PanelSlot::Setting)] = panel.get();
    m_pSettingDlg = std::move(panel);
}

// Shares its place with the mark registration panel, so the two are not meant to be seen together.
void TevokDlg::CreateConditionPanel()
{
    auto panel = std::make_unique<ConditionPanelDlg>();
    if (!CreatePanel(*this, *panel, &m_docRun, IDD_CONDITION_PANEL))
        return;
    Place(*panel, PlaceOf(PanelSlot::Condition));
    m_slots[static_cast<int>(PanelSlot::Condition)] = panel.get();
    m_pConditionDlg = std::move(panel);
}

// Shows the run's document; its counterpart for finished images is created at the same place on
// the other document.
void TevokDlg::CreateInProcessPanel()
{
    auto panel = std::make_unique<InProcessPanelDlg>();
    if (!CreatePanel(*this, *panel, &m_docRun, IDD_IN_PROCESS_PANEL))
        return;
    Place(*panel, PlaceOf(PanelSlot::InProcess));
    m_slots[static_cast<int>(PanelSlot::InProcess)] = panel.get();
    m_pInProcessDlg = std::move(panel);
}

void TevokDlg::CreateAcquiredPanel()
{
    auto panel = std::make_unique<AcquiredPanelDlg>();
    // Gets the acquired document and not the run's, so that opening an old experiment leaves the
    // run's data alone.
    if (!CreatePanel(*this, *panel, &m_docAcquired, IDD_ACQUIRED_PANEL))
        return;
    Place(*panel, PlaceOf(PanelSlot::Acquired));
    m_slots[static_cast<int>(PanelSlot::Acquired)] = panel.get();
    m_pAcquiredDlg = std::move(panel);
}

// Uses the dialog template of the condition panel with a class of its own. A control added to or
// removed from that template therefore affects both panels.
void TevokDlg::CreateMarkModePanel()
{
    auto panel = std::make_unique<MarkModePanelDlg>();
    if (!CreatePanel(*this, *panel, &m_docRun, IDD_CONDITION_PANEL))
        return;
    Place(*panel, PlaceOf(PanelSlot::MarkMode));
    m_slots[static_cast<int>(PanelSlot::MarkMode)] = panel.get();
    m_pMarkModeDlg = std::move(panel);
}

void TevokDlg::CreateViewer()
{
    // Made on the acquired document; each of modes 2 and 3 hands it that mode's document.
    auto viewer = std::make_unique<CImageViewerDlg>(this);
    // The viewer needs its main window and dialog provider before its window exists, so both are
    // set ahead of CreatePanel.
    viewer->m_pMain = this;
    viewer->m_pDialogs = &m_viewerDialogs;
    if (!CreatePanel(*this, *viewer, &m_docAcquired, IDD_IMAGE_VIEWER))
        return;
    Place(*viewer, PlaceOf(PanelSlot::Viewer));
    m_slots[static_cast<int>(PanelSlot::Viewer)] = viewer.get();
    m_pViewerDlg = std::move(viewer);
}

// Placed inside the frame by its table row and left for later code to show.
void TevokDlg::CreatePointList()
{
    auto panel = std::make_unique<PointTextListDlg>();
    if (!CreatePanel(*this, *panel, &m_docRun, IDD_POINT_TEXT_LIST))
        return;
    Place(*panel, PlaceOf(PanelSlot::PointList));
    m_slots[static_cast<int>(PanelSlot::PointList)] = panel.get();
    m_pPointListDlg = std::move(panel);
}

// Does not go through CreatePanel or Place: the window takes no document, and its position rests
// on the anchors that CreatePanels sets once all rows are done.
void TevokDlg::CreateStatusWindow()
{
    auto window = std::make_unique<CStatusMessageDlg>(this);
    if (!window->Create(IDD_STATUS_MESSAGE, this))
        return;
    window->ShowWindow(SW_HIDE);
    m_slots[static_cast<int>(PanelSlot::Status)] = window.get();
    m_pStatusDlg = std::move(window);
}

// Calls the panel's own show step and does nothing for an empty slot or a placeholder. The
// placeholder test protects the cast, as a slot is typed only as a window.
void TevokDlg::ShowPanelOf(PanelSlot slot)
{
    CWnd* window = PanelWindow(slot);
    if (window && !IsPlaceholder(slot))
        static_cast<CBaseDialog*>(window)->OnShowPanel();
}

// The counterpart of ShowPanelOf with the same guard, so closing can call it without knowing which
// panels were really created.
void TevokDlg::HidePanelOf(PanelSlot slot)
{
    CWnd* window = PanelWindow(slot);
    if (window && !IsPlaceholder(slot))
        static_cast<CBaseDialog*>(window)->OnHidePanel();
}

// ---- Radios and title ---------------------------------------------------------------------------

CBitmapCheckButton& TevokDlg::ModeButton(int mode)
{
    switch (mode) {
    case kModeLive: return m_btnModeLive;
    case kModeSetting: return m_btnModeNewSetting;
    case kModeInProcess: return m_btnModeInProcess;
    // A mode without a button of its own also ends here. The loops below therefore run only from
    // kModeLive to kModeAcquired.
    default: return m_btnModeAcquired;
    }
}

// Sets which modes can be chosen. FALSE switches all four buttons off; TRUE does not switch all
// on, but works the choice out from the connection, the run and its pause.
void TevokDlg::UpdateModeButtons(BOOL enable)
{
    if (!enable) {
        for (int mode = kModeLive; mode <= kModeAcquired; ++mode)
            ModeButton(mode).EnableWindow(FALSE);
        return;
    }
    if (IsCameraConnected() && IsMicroscopeConnected()) {
        if (m_docRun.statusRunning) {
            // During a run the live mode stays closed and the in-process mode open. Setting and
            // acquired images open only while the run is paused, so the setting cannot be changed
            // under a capture in progress.
            const BOOL paused = m_docRun.statusPause != 0;
            m_btnModeLive.EnableWindow(FALSE);
            m_btnModeInProcess.EnableWindow(TRUE);
            m_btnModeNewSetting.EnableWindow(paused);
            m_btnModeAcquired.EnableWindow(paused);
            // The same button now changes the current run instead of planning a new one, so its
            // pictures and tooltip are swapped. The branch without a run puts them back.
            m_btnModeNewSetting.LoadBitmaps(645, 646, IDB_MODE_SETTING_DISABLED);
            m_btnModeNewSetting.SetToolTipText("Modify time-lapse setting");
        } else {
            m_btnModeLive.EnableWindow(TRUE);
            m_btnModeNewSetting.EnableWindow(TRUE);
            m_btnModeAcquired.EnableWindow(TRUE);
            m_btnModeInProcess.EnableWindow(FALSE);
            m_btnModeNewSetting.LoadBitmaps(IDB_MODE_SETTING, IDB_MODE_SETTING_CHECKED, IDB_MODE_SETTING_DISABLED);
            m_btnModeNewSetting.SetToolTipText("New time-lapse setting");
        }
        m_btnModeNewSetting.Invalidate();
        return;
    }
    // Without both devices the acquired images stay reachable, and the other modes open only in
    // simulation.
    const BOOL simulation = g_settings->TEST_SIMULATION != 0;
    m_btnModeLive.EnableWindow(simulation);
    m_btnModeNewSetting.EnableWindow(simulation);
    m_btnModeInProcess.EnableWindow(simulation);
    m_btnModeAcquired.EnableWindow(TRUE);
}

void TevokDlg::SyncModeButtons()
{
    // Only a button whose state differs is touched: no needless repaint or notification.
    for (int mode = kModeLive; mode <= kModeAcquired; ++mode) {
        // At most one button ends up checked. If the current mode is none of these four, all are
        // cleared.
        const int wanted = mode == m_nMode ? BST_CHECKED : BST_UNCHECKED;
        if (ModeButton(mode).GetCheck() != wanted)
            ModeButton(mode).SetCheck(wanted);
    }
}

// Has to be called again when the mode, the connection, the run or the file changes, since the
// title is built anew from their current values and nothing is remembered.
void TevokDlg::UpdateTitle()
{
    std::string fileTitle;
    // Only the name without folder and extension is shown: "exp1.dat" gives "exp1". An empty path
    // gives an empty name, and the title then leaves that part out.
    if (m_nMode == kModeInProcess)
        fileTitle = std::filesystem::path(m_docRun.info.filePath).stem().string();
    else if (m_nMode == kModeAcquired)
        fileTitle = std::filesystem::path(m_docAcquired.info.filePath).stem().string();
    SetWindowText(FormatMainTitle(GetEditionTitle(), IsCameraConnected() && IsMicroscopeConnected(), m_nMode,
                                  m_docRun.statusRunning != 0, fileTitle)
                      .c_str());
}

// ---- Close --------------------------------------------------------------------------------------

BOOL TevokDlg::RequestClose()
{
    // The first activity found decides the message, and the user is told of one at a time. Nothing
    // has been changed or saved yet, so a refusal leaves the program as it was.
    const char* refusal = nullptr;
    if (m_nBlurState > 0)
        refusal = "The blur correction has not finished.";
    else if (m_docRun.statusRunning)
        refusal = "Time-lapse is running.";
    else if (IsWideFieldBrowsing())
        refusal = "Browse is running.";
    else if (m_pMarkBar && m_pMarkBar->IsRunning())
        refusal = "Mark registration is running.";
    else if (GetMarkerSeekState() == 1)
        refusal = "Marker seek is running.";
    if (refusal) {
        AfxMessageBox(refusal, MB_OK);
        return FALSE;
    }
    bool unsaved = false;
    {
        // The block limits the life of the list access: it ends before the question opens, so the
        // lists are not held while the user thinks.
        auto lists = m_docRun.Lists();
        for (int i = 0; i < lists->captureImages.GetSize(); ++i)
            unsaved = unsaved || lists->captureImages[i].saved == 0;
    }
    const std::string question =
        std::string(unsaved ? "Not saved images remains. Close " : "Close ") + GetEditionTitle() + " ?";
    // With unsaved images No is the default button, so a hasty Enter does not close the program.
    const UINT type = unsaved ? (MB_YESNO | MB_DEFBUTTON2) : MB_YESNO;
    if (AfxMessageBox(question.c_str(), type) != IDYES)
        return FALSE;
    CWaitCursor wait;
    // The temperature log can be a pop-up beside the main window, so it is hidden before the
    // saving starts.
    if (CWnd* log = PanelWindow(PanelSlot::TemperatureLog))
        log->ShowWindow(SW_HIDE);
    // Runs only after the user has agreed. The acquired experiment is saved while its document and
    // panels still exist.
    SaveAcquiredExperiment();
    SaveStateOnClose();
    return TRUE;
}

// The dialog ends only when RequestClose has agreed and finished saving; otherwise the close
// message has no effect.
void TevokDlg::OnClose()
{
    if (RequestClose())
        EndDialog(IDCANCEL);
}

// Does the part of closing that asks nothing, shared by RequestClose and OnTestClose. The timers
// stop first, so that no tick adds to the log or drives the devices while the state is being
// written.
void TevokDlg::SaveStateOnClose()
{
    if (m_hStreamRoundTimer)
        KillTimer(m_hStreamRoundTimer);
    if (m_hTemperatureTimer)
        KillTimer(m_hTemperatureTimer);
    // Zero means that no timer runs; OnTimer checks for it.
    m_hStreamRoundTimer = 0;
    m_hTemperatureTimer = 0;
    // The last entry is added before the old lines are trimmed, so the trimmed file already
    // contains it.
    AppendTemperatureLog(0);
    RotateTemperatureLog();
    ParameterWatchers watchers{};
    for (int i = 0; i < kWatcherCount; ++i)
        watchers[static_cast<std::size_t>(i)] = &m_watchers[static_cast<std::size_t>(i)];
    // The watchers are built in the same order as at linking and are released while their controls
    // and the device wrappers still exist.
    DetachParameterWatchers(watchers);
    m_microscope.UpdateInitialTemperature();
    m_microscope.UpdateZDriveOrigin();
    m_microscope.ControlHeater(1);
    // These panels get their own hide step before the settings are written; placeholders among
    // them are skipped.
    HidePanelOf(PanelSlot::Live);
    HidePanelOf(PanelSlot::ModeSwitch);
    HidePanelOf(PanelSlot::Viewer);
    HidePanelOf(PanelSlot::WideField);

    const std::string settingsPath = GetIniFilePath();
    // Presets and plan are stored only after a session with both real devices. A start without
    // them, or a simulation, leaves the stored values alone.
    if (!g_settings->TEST_SIMULATION && IsCameraConnected() && IsMicroscopeConnected()) {
        if (m_nMode != kModeMarkRegistration) {
            // The height is copied first, so the change function works on a plain number. In mark
            // registration mode the stored start height is kept.
            const int z = m_microscope.m_state.z;
            g_settings.Change([z](AppSettings& s) { s.INITIAL_Z_POS = z; });
        }
        m_docRun.SavePresets(settingsPath);
        WritePlanSettings(settingsPath);
    }
    // Must follow the change of INITIAL_Z_POS above, or the new height would miss the file. These
    // settings are saved even without devices.
    SaveSettings(settingsPath);
    SaveAnnotationFont(settingsPath);
    g_appLog.Flush();
}

BOOL TevokDlg::PreTranslateMessage(MSG* msg)
{
    // Enter and Escape are swallowed, because a dialog would otherwise take them as OK and Cancel
    // and could close the main window.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

// Sends a tick to its job. The screenshot timer has a fixed id; the other two are known by the
// handle stored when they were started, and the test against 0 keeps a stopped timer from
// matching.
void TevokDlg::OnTimer(UINT_PTR id)
{
    if (id == IDT_SCREENSHOT) {
        CheckScreenshotHook();
        return;
    }
    if (id != 0 && id == m_hTemperatureTimer) {
        OnTemperatureLogTimer();
        return;
    }
    if (id != 0 && id == m_hStreamRoundTimer) {
        OnStreamRoundEndTimer();
        return;
    }
    CBaseDialog::OnTimer(id);
}

void TevokDlg::CheckScreenshotHook()
{
    // The first live frame, or at once when the first mode shows no live image.
    const bool liveShown = m_pLiveDlg && m_pLiveDlg->IsWindowVisible();
    if (liveShown && !m_pLiveDlg->HasShownFrame())
        return;
    // Stops the timer before saving, so that the picture is taken once even if saving takes longer
    // than a tick.
    KillTimer(m_hScreenshotTimer);
    m_hScreenshotTimer = 0;
    const char* file = std::getenv("TEVOK_SCREENSHOT_FILE");
    const std::string path = file && *file ? file : "Tevok.png";
    const bool saved = ui::SaveWindowPng(m_hWnd, path);
    // Reports the result as one line, such as "screenshot:ok:Tevok.png". The flush makes it
    // readable at once for a program waiting on the output.
    std::printf("screenshot:%s:%s\n", saved ? "ok" : "failed", path.c_str());
    std::fflush(stdout);
    if (AppTestHook("close"))
        PostMessage(WM_TEST_CLOSE, 0, 0);
}

// The normal window leaves painting to the base class; only the minimised one draws its icon.
// Creating the paint DC also marks the area as painted, without which Windows would keep sending
// paint messages.
void TevokDlg::OnPaint()
{
    if (!::IsIconic(m_hWnd)) {
        CBaseDialog::OnPaint();
        return;
    }
    // Minimised: the icon centred in the client area.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The added 1 rounds an odd remainder up: a client width of 35 and an icon of 32 give (35 - 32
    // + 1) / 2 = 2.
    const int x = (client.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

// Closes for tests: the state is saved as usual, but the refusals, the question and the saving of
// the acquired experiment in RequestClose are passed over.
LRESULT TevokDlg::OnTestClose(WPARAM, LPARAM)
{
    SaveStateOnClose();
    EndDialog(IDCANCEL);
    return 0;
}

// Waits until the handler has finished and returns its result. Called from a worker, it blocks
// that worker until the window's thread handles the message.
LRESULT TevokDlg::SendMainMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessage(message, wParam, lParam);
}

// Only queues the message and returns at once, so data passed by pointer must stay valid until the
// handler has run. The result tells whether it was queued, not what the handler did.
BOOL TevokDlg::PostMainMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(message, wParam, lParam);
}
