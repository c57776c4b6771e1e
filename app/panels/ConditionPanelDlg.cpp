/*
 * Drives the microscope and camera from one panel and keeps the document's imaging presets in step
 * with them. Most setters take a flag: without it they only show a value, with it they also send
 * the value to the device and, for settings a preset holds, store it there. UpdateControls is the
 * reading path, which shows the device state with the flags off and, in live and setting mode,
 * copies it into the current preset. ApplyCondition is the opposite path, from preset to devices.
 * The current preset is chosen by m_nObjective, m_nChannel and the live or non-live table, so
 * these must be right before a value is stored.
 */
#include "ConditionPanelDlg.h"

#include "AppMessages.h"
#include "CameraControl.h"
#include "ConditionRules.h"
#include "DetailedGainDlg.h"
#include "FilterSettingsDlg.h"
#include "LiveDlg.h"
#include "LogFile.h"
#include "MainWindowServices.h"
#include "MicroscopeControl.h"
#include "NameTables.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "TimeLapseSettingDlg.h"
#include "WaitUtil.h"

#include "model/ExperimentDoc.h"
#include "model/XmlFileReader.h"
#include "ui/CMenu.h"
#include "ui/DialogService.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
// A COLORREF holds blue, green and red from high byte to low, so 0xF1E5D9 is red D9, green E5 and
// blue F1. For the same reason kRed is 0x0000FF.
constexpr COLORREF kLightBlue = 0xF1E5D9;
constexpr COLORREF kTargetGround = 0xD5C9B7;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlack = 0;
// The ground of background bitmap 753, behind the white texts.
constexpr COLORREF kGround = RGB(46, 62, 92);

constexpr DWORD kOfnOverwritePrompt = 0x2;
constexpr DWORD kOfnHideReadOnly = 0x4;

// Control ids of the template.
enum : int {
    IDC_TARGET_TEXT = 1511,
    IDC_POINT_SELECTOR = 1512,
    IDC_POINT_LIST = 1132,
    // The message map covers these check boxes with one range from 1072 to 1089, which also takes
    // in the objective boxes 1086 to 1088. OnUseCheck compares the id with the two tables and
    // ignores the others in the range.
    IDC_USE_PH = 1089,
    IDC_USE_FL1 = 1072,
    IDC_USE_FL2 = 1074,
    IDC_USE_OBJECTIVE1 = 1086,
    IDC_USE_OBJECTIVE2 = 1087,
    IDC_USE_OBJECTIVE3 = 1088,
    IDC_CHANNEL_PH = 1300,
    IDC_CHANNEL_FL1 = 1279,
    IDC_CHANNEL_FL2 = 1280,
    // The three objective ids must stay consecutive, because OnObjectiveButton computes the
    // objective from the distance to the first one.
    IDC_OBJECTIVE1 = 1287,
    IDC_OBJECTIVE2 = 1288,
    IDC_OBJECTIVE3 = 1289,
    // The texts for objectives 2 and 3 have no names of their own; SetUpTexts reaches them as
    // IDC_FIELD1 + 1 and + 2.
    IDC_FIELD1 = 1464,
    IDC_SIMPLE_MODE = 1310,
    IDC_MANUAL_MODE = 1290,
    IDC_AE_FOCUS = 1281,
    IDC_AE = 1002,
    IDC_LEVEL_BRIGHT = 1265,
    IDC_LEVEL_MIDDLE = 1293,
    IDC_LEVEL_DARK = 1273,
    IDC_LABEL_BRIGHT = 1399,
    IDC_LABEL_MIDDLE = 1469,
    IDC_LABEL_DARK = 1411,
    IDC_LOAD_SETTINGS = 1035,
    IDC_DIA_LABEL = 1413,
    IDC_DIA_TEXT = 1414,
    IDC_DIA_ON = 1274,
    IDC_DIA_SLIDER = 1348,
    IDC_DIA_DOWN = 1016,
    IDC_DIA_UP = 1017,
    IDC_EPI_LABEL = 1473,
    IDC_EPI_TEXT = 1474,
    IDC_EPI_OPEN = 1276,
    IDC_EPI_SLIDER = 1350,
    IDC_EPI_DOWN = 1039,
    IDC_EPI_UP = 1040,
    IDC_EXPOSURE_LABEL = 1424,
    IDC_EXPOSURE_LIST = 1116,
    IDC_EXPOSURE_MS = 1117,
    IDC_EXPOSURE_SPIN = 1363,
    IDC_GAIN_LABEL = 1449,
    IDC_GAIN_TEXT = 1451,
    IDC_GAIN_SLIDER = 1349,
    IDC_GAIN_DOWN = 1028,
    IDC_GAIN_UP = 1029,
    IDC_GAIN_HIDDEN = 1412,
    IDC_RESOLUTION_LABEL = 1489,
    IDC_RESOLUTION_LIST = 1125,
    IDC_Z_LABEL = 1433,
    IDC_Z_VALUE = 1434,
    IDC_FIX_Z = 1278,
    IDC_GO_FIXED_Z = 1031,
    IDC_SAVE_SETTINGS = 1046,
    IDC_WELL_LABEL = 1416,
    IDC_WELL_LIST = 1113,
    // Wells 2 and 3 lie between the two named ids. SetUpButtons and OnWellButton calculate with
    // them, so the four ids must be consecutive.
    IDC_WELL1 = 1321,
    IDC_WELL4 = 1324,
    IDC_AF_MODE_TEXT = 1514,
};

// In these tables position 0 stands for channel, objective or level number one. The order must
// match the arrays of controls that are walked with the same index.
constexpr int kChannelIds[3] = {IDC_CHANNEL_PH, IDC_CHANNEL_FL1, IDC_CHANNEL_FL2};
constexpr int kObjectiveIds[3] = {IDC_OBJECTIVE1, IDC_OBJECTIVE2, IDC_OBJECTIVE3};
constexpr int kChannelUseIds[3] = {IDC_USE_PH, IDC_USE_FL1, IDC_USE_FL2};
constexpr int kObjectiveUseIds[3] = {IDC_USE_OBJECTIVE1, IDC_USE_OBJECTIVE2, IDC_USE_OBJECTIVE3};
constexpr int kLevelIds[3] = {IDC_LEVEL_BRIGHT, IDC_LEVEL_MIDDLE, IDC_LEVEL_DARK};
constexpr int kLevelLabelIds[3] = {IDC_LABEL_BRIGHT, IDC_LABEL_MIDDLE, IDC_LABEL_DARK};

struct ZButtonPlace {
    int id;
    UINT bitmaps[4];
    int y;
};
// Up fast, up, down, down fast, top to bottom.
constexpr ZButtonPlace kZButtons[4] = {
    {IDC_Z_UP_FAST, {397, 398, 397, 397}, 360},
    {IDC_Z_UP, {399, 400, 399, 399}, 396},
    {IDC_Z_DOWN, {401, 402, 401, 401}, 492},
    {IDC_Z_DOWN_FAST, {403, 404, 403, 403}, 528},
};

// Objective pictures (normal, checked) by nosepiece.
constexpr UINT kLowObjectiveBitmaps[3][2] = {{346, 347}, {363, 364}, {365, 366}};
constexpr UINT kObjectiveBitmaps[3][2] = {{363, 364}, {365, 366}, {367, 368}};
constexpr UINT kWellBitmaps[4][2] = {{708, 709}, {710, 711}, {712, 713}, {714, 715}};

CString Format(const char* format, double value)
{
    // The format must contain one conversion for a double. Text beyond 63 characters is cut off by
    // snprintf rather than written past the buffer.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return CString(text);
}

CString FormatInt(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return CString(text);
}

std::string Format2(const char* format, const std::string& a, const std::string& b)
{
    // Holds 255 characters; a message with very long names is shortened, not overrun.
    char text[256];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

void Show(CWnd& wnd, bool show)
{
    // A control that has no window yet is skipped, so this and Enable can be called before the
    // controls are subclassed.
    if (wnd.GetSafeHwnd())
        wnd.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void Enable(CWnd& wnd, bool enable)
{
    if (wnd.GetSafeHwnd())
        wnd.EnableWindow(enable ? TRUE : FALSE);
}

// The one-push auto exposure, off the interface thread.
DWORD AeThread(LPVOID param)
{
    DebugTrace("### AeThread::start");
    // The parameter is the camera itself, not the panel, so the thread touches no window.
    // RunAutoExposure passes it and keeps polling off until its wait has ended.
    if (auto* camera = static_cast<CameraControl*>(param))
        camera->OnePushAutoExposure();
    DebugTrace("### AeThread::end");
    return 0;
}

} // namespace

// Several single controls are mapped as a range of one id because a range handler receives the id,
// which lets one handler serve controls whose ids are not adjacent. Phase contrast needs its own
// entry for that reason: 1300 lies outside 1279 to 1280.
BEGIN_MESSAGE_MAP(ConditionPanelDlg, CBaseDialog)
ON_COMMAND_RANGE(IDC_CHANNEL_FL1, IDC_CHANNEL_FL2, OnChannelButton)
ON_COMMAND_RANGE(IDC_CHANNEL_PH, IDC_CHANNEL_PH, OnChannelButton)
ON_COMMAND_RANGE(IDC_OBJECTIVE1, IDC_OBJECTIVE3, OnObjectiveButton)
ON_CBN_SELCHANGE(IDC_EXPOSURE_LIST, OnExposureChosen)
ON_CBN_SELCHANGE(IDC_EXPOSURE_MS, OnExposureMsChosen)
ON_CBN_KILLFOCUS(IDC_EXPOSURE_MS, OnExposureMsKillFocus)
ON_NOTIFY(UDN_DELTAPOS, IDC_EXPOSURE_SPIN, OnExposureSpin)
ON_CBN_SELCHANGE(IDC_RESOLUTION_LIST, OnResolutionChosen)
ON_BN_CLICKED(IDC_AE_FOCUS, OnAeFocus)
ON_BN_CLICKED(IDC_AE, OnAe)
ON_BN_CLICKED(IDC_SIMPLE_MODE, OnSimpleMode)
ON_BN_CLICKED(IDC_MANUAL_MODE, OnManualMode)
ON_COMMAND_RANGE(IDC_LEVEL_BRIGHT, IDC_LEVEL_BRIGHT, OnLevel)
ON_COMMAND_RANGE(IDC_LEVEL_MIDDLE, IDC_LEVEL_MIDDLE, OnLevel)
ON_COMMAND_RANGE(IDC_LEVEL_DARK, IDC_LEVEL_DARK, OnLevel)
ON_COMMAND_RANGE(IDC_LABEL_BRIGHT, IDC_LABEL_BRIGHT, OnLevel)
ON_COMMAND_RANGE(IDC_LABEL_MIDDLE, IDC_LABEL_MIDDLE, OnLevel)
ON_COMMAND_RANGE(IDC_LABEL_DARK, IDC_LABEL_DARK, OnLevel)
ON_COMMAND_RANGE(IDC_DIA_DOWN, IDC_DIA_UP, OnStepButton)
ON_COMMAND_RANGE(IDC_EPI_DOWN, IDC_EPI_UP, OnStepButton)
ON_COMMAND_RANGE(IDC_GAIN_DOWN, IDC_GAIN_UP, OnStepButton)
ON_COMMAND_RANGE(IDC_USE_FL1, IDC_USE_PH, OnUseCheck)
ON_BN_CLICKED(IDC_DIA_ON, OnDiaOn)
ON_BN_CLICKED(IDC_EPI_OPEN, OnEpiOpen)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_BN_CLICKED(IDC_UNDO_Z, OnUndo)
ON_BN_CLICKED(IDC_FIX_Z, OnFixZ)
ON_BN_CLICKED(IDC_GO_FIXED_Z, OnGoFixedZ)
ON_MESSAGE(WM_TEVOK_HOVER_PRESSED, OnZPressed)
ON_MESSAGE(WM_TEVOK_HOVER_RELEASED, OnZReleased)
ON_MESSAGE(WM_TEVOK_PAD_PRESSED, OnPadPressed)
ON_MESSAGE(WM_TEVOK_PAD_RELEASED, OnPadReleased)
ON_CBN_SELCHANGE(IDC_WELL_LIST, OnWellChosen)
ON_COMMAND_RANGE(IDC_WELL1, IDC_WELL4, OnWellButton)
ON_STN_CLICKED(IDC_POINT_SELECTOR, OnPointSelector)
ON_CBN_SELCHANGE(IDC_POINT_LIST, OnPointChosen)
ON_CONTROL(CBN_SELENDCANCEL, IDC_POINT_LIST, OnPointCancelled)
ON_STN_CLICKED(IDC_GAIN_TEXT, OnDetailedGain)
ON_STN_CLICKED(IDC_GAIN_HIDDEN, OnDetailedGain)
ON_BN_CLICKED(IDC_LOAD_SETTINGS, OnLoadSettings)
ON_BN_CLICKED(IDC_SAVE_SETTINGS, OnSaveSettings)
ON_WM_CONTEXTMENU()
ON_COMMAND(ID_FILTER_SETTINGS, OnFilterSettings)
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

ConditionPanelDlg::ConditionPanelDlg(CWnd* parent) : CBaseDialog(IDD_CONDITION_PANEL, parent), m_jogPad(this)
{
    m_background.LoadBitmap(753);
    m_whiteBrush.CreateSolidBrush(kWhite);
    m_lightBrush.CreateSolidBrush(kLightBlue);
}

ConditionPanelDlg::~ConditionPanelDlg() = default;

CameraControl* ConditionPanelDlg::Camera() { return m_pMainDlg ? m_pMainDlg->GetCamera() : nullptr; }

MicroscopeControl* ConditionPanelDlg::Microscope() { return m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr; }

// Without a main window the panel behaves as in live mode.
int ConditionPanelDlg::Mode() { return m_pMainDlg ? m_pMainDlg->GetMode() : kModeLive; }

// Table 1 holds the presets of live observation and table 0 those used otherwise. The same number
// indexes presets and presetLevel.
int ConditionPanelDlg::CurrentTable() { return m_pMainDlg && m_pMainDlg->IsLiveObservation() ? 1 : 0; }

// Returns a pointer into the document, so writing through it changes the preset directly, and null
// when there is no document. Objective 2 with channel 3 outside live observation is
// presets[1][2][0]. SetObjective and SetChannel replace numbers outside 1..3 by 1, which keeps
// these indexes in range.
CObCondition* ConditionPanelDlg::CurrentCondition()
{
    if (!m_pDocument)
        return nullptr;
    return &m_pDocument->presets[m_nObjective - 1][m_nChannel - 1][CurrentTable()];
}

// A new point, with a target of -1, stays editable during a run; only an existing target point
// locks the controls.
BOOL ConditionPanelDlg::IsEditable()
{
    // The points of a running experiment are edited in manual mode only, and never get another
    // resolution.
    return !(m_pDocument && m_pDocument->statusRunning && m_nTargetPoint >= 0);
}

BOOL ConditionPanelDlg::IsManual()
{
    if (!m_pDocument)
        return TRUE;
    // The two tables have separate modes, so live observation can be manual while the settings are
    // simple.
    return (CurrentTable() == 1 ? m_pDocument->modeLive : m_pDocument->mode) != 0;
}

// ---- Initialisation --------------------------------------------------------------------------

BOOL ConditionPanelDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    MicroscopeControl* mic = Microscope();
    // Decided first, because the pad position, the layout in PlaceControls and the visibility of
    // the well controls depend on it.
    m_bWellLayout = mic && mic->IsDishTypeFourReam();
    SetUpTexts();
    SetUpButtons();
    m_pointSelector.SubclassDlgItem(IDC_POINT_SELECTOR, this);
    // A static control reports clicks to its parent only with SS_NOTIFY; without it
    // OnPointSelector would not be called.
    m_pointSelector.ModifyStyle(0, SS_BITMAP | SS_NOTIFY);
    if (m_selectorBitmap.LoadBitmap(760))
        m_pointSelector.SetBitmap(static_cast<HBITMAP>(m_selectorBitmap.GetSafeHandle()));
    m_pointList.SubclassDlgItem(IDC_POINT_LIST, this);
    m_pointList.ShowWindow(SW_HIDE);
    for (int i = 0; i < 3; ++i) {
        m_channelUse[i].SubclassDlgItem(static_cast<UINT>(kChannelUseIds[i]), this);
        m_objectiveUse[i].SubclassDlgItem(static_cast<UINT>(kObjectiveUseIds[i]), this);
        m_levelRadios[i].SubclassDlgItem(static_cast<UINT>(kLevelIds[i]), this);
    }
    m_diaSlider.SubclassDlgItem(IDC_DIA_SLIDER, this);
    // The slider ranges are also the limits of the step buttons: OnStepButton reads them back and
    // ignores a step that would leave them.
    m_diaSlider.SetRange(0, 255);
    m_epiSlider.SubclassDlgItem(IDC_EPI_SLIDER, this);
    m_epiSlider.SetRange(1, 6);
    m_gainSlider.SubclassDlgItem(IDC_GAIN_SLIDER, this);
    m_gainSlider.SetRange(0, 22);
    m_exposureList.SubclassDlgItem(IDC_EXPOSURE_LIST, this);
    m_exposureMsBox.SubclassDlgItem(IDC_EXPOSURE_MS, this);
    m_exposureSpin.SubclassDlgItem(IDC_EXPOSURE_SPIN, this);
    m_resolutionList.SubclassDlgItem(IDC_RESOLUTION_LIST, this);
    m_wellList.SubclassDlgItem(IDC_WELL_LIST, this);
    m_wellList.ShowWindow(SW_HIDE);
    m_zScroll.SubclassDlgItem(IDC_Z_SCROLL, this);
    // A vertical scroll bar counts downwards while Z counts upwards, so positions are negated Z
    // values. With zMin 0 and zMax 1000 the range is -1000 to 0, and the top of the bar is the
    // highest focus position.
    if (mic)
        m_zScroll.SetScrollRange(-mic->m_state.zMax, -mic->m_state.zMin);
    // The lists must be subclassed by now, since their items are added through the member
    // controls. PlaceControls skips controls without a window, so it too has to follow the
    // subclassing.
    FillLists();
    PlaceControls();
    // The pad's x must equal padX in PlaceControls, which places the X and Y texts 67 pixels to
    // its right.
    m_jogPad.Create(m_bWellLayout ? 75 : 35, 362, 95);

    // The well controls belong to the four-compartment dish only.
    Show(m_wellLabel, m_bWellLayout);
    for (CBitmapCheckButton& well : m_wellButtons)
        Show(well, m_bWellLayout);
    Show(m_afModeText, false);
    Show(m_gainHiddenText, false);
    ClearUndoZ();
    return TRUE;
}

void ConditionPanelDlg::SetUpTexts()
{
    // Each row refers to the member control itself, so the loop below subclasses and colours the
    // members, not copies.
    const struct {
        CColorStatic& text;
        int id;
        COLORREF ink;
        COLORREF ground;
    } texts[] = {
        {m_targetText, IDC_TARGET_TEXT, kBlack, kTargetGround},
        {m_fieldTexts[0], IDC_FIELD1, kWhite, kGround},
        {m_fieldTexts[1], IDC_FIELD1 + 1, kWhite, kGround},
        {m_fieldTexts[2], IDC_FIELD1 + 2, kWhite, kGround},
        {m_levelLabels[0], IDC_LABEL_BRIGHT, kBlack, kLightBlue},
        {m_levelLabels[1], IDC_LABEL_MIDDLE, kBlack, kLightBlue},
        {m_levelLabels[2], IDC_LABEL_DARK, kBlack, kLightBlue},
        {m_diaLabel, IDC_DIA_LABEL, kBlack, kLightBlue},
        {m_diaText, IDC_DIA_TEXT, kBlack, kLightBlue},
        {m_epiLabel, IDC_EPI_LABEL, kBlack, kLightBlue},
        {m_epiText, IDC_EPI_TEXT, kBlack, kLightBlue},
        {m_exposureLabel, IDC_EXPOSURE_LABEL, kBlack, kLightBlue},
        {m_gainLabel, IDC_GAIN_LABEL, kBlack, kLightBlue},
        {m_gainText, IDC_GAIN_TEXT, kBlack, kLightBlue},
        {m_gainHiddenText, IDC_GAIN_HIDDEN, kWhite, kGround},
        {m_resolutionLabel, IDC_RESOLUTION_LABEL, kBlack, kLightBlue},
        {m_zLabel, IDC_Z_LABEL, kBlack, kLightBlue},
        {m_zValueText, IDC_Z_VALUE, kBlack, kLightBlue},
        {m_focusLabel, IDC_FOCUS_LABEL, kWhite, kGround},
        {m_zText, IDC_Z_TEXT, kWhite, kGround},
        {m_xText, IDC_X_TEXT, kWhite, kGround},
        {m_yText, IDC_Y_TEXT, kWhite, kGround},
        {m_wellLabel, IDC_WELL_LABEL, kWhite, kGround},
        {m_afModeText, IDC_AF_MODE_TEXT, kRed, kWhite},
    };
    for (const auto& t : texts) {
        t.text.SubclassDlgItem(static_cast<UINT>(t.id), this);
        t.text.SetTextColor(t.ink);
        t.text.SetBkColor(t.ground);
    }
    // With SS_NOTIFY a click on a label reaches OnLevel just as a click on its radio button does:
    // STN_CLICKED and BN_CLICKED are both 0, the code that ON_COMMAND_RANGE matches.
    m_levelLabels[0].ModifyStyle(0, SS_NOTIFY);
    m_levelLabels[1].ModifyStyle(0, SS_NOTIFY);
    m_levelLabels[2].ModifyStyle(0, SS_NOTIFY);
    m_gainText.ModifyStyle(0, SS_NOTIFY);
}

void ConditionPanelDlg::SetUpButtons()
{
    MicroscopeControl* mic = Microscope();
    const bool low = mic && mic->IsNosepieceTypeLow();
    for (int i = 0; i < 3; ++i) {
        m_channelButtons[i].SubclassDlgItem(static_cast<UINT>(kChannelIds[i]), this);
        CBitmapCheckButton& objective = m_objectiveButtons[i];
        objective.SubclassDlgItem(static_cast<UINT>(kObjectiveIds[i]), this);
        // The picture set depends on the nosepiece type the microscope reports; without a
        // microscope the ordinary set is used.
        const UINT* ids = low ? kLowObjectiveBitmaps[i] : kObjectiveBitmaps[i];
        objective.LoadBitmaps(ids[0], ids[1], ids[0]);
        const std::string name = GetObjectiveName(i + 1, -1);
        objective.SetWindowText(name.c_str());
        objective.SetToolTipText(name.c_str());
    }
    // Has to come after the loop, because channel buttons that are not yet subclassed are skipped.
    RebuildChannelButtons();

    const struct {
        CBitmapCheckButton& button;
        int id;
        UINT normal, checked, pushed;
        const char* tip;
    } checks[] = {
        {m_simpleButton, IDC_SIMPLE_MODE, 375, 376, 377, "Simple mode"},
        {m_manualButton, IDC_MANUAL_MODE, 378, 380, 378, "Manual mode"},
        {m_aeFocusButton, IDC_AE_FOCUS, 381, 382, 381, "AE(Focus)"},
        {m_diaOnButton, IDC_DIA_ON, 387, 386, 388, "On/Off"},
        {m_epiOpenButton, IDC_EPI_OPEN, 373, 372, 374, "Open/Close"},
        {m_fixZButton, IDC_FIX_Z, 662, 663, 664, "Fix Z position"},
    };
    for (const auto& c : checks) {
        c.button.SubclassDlgItem(static_cast<UINT>(c.id), this);
        c.button.LoadBitmaps(c.normal, c.checked, c.pushed);
        c.button.SetToolTipText(c.tip);
    }
    for (int i = 0; i < 4; ++i) {
        CBitmapCheckButton& well = m_wellButtons[i];
        well.SubclassDlgItem(static_cast<UINT>(IDC_WELL1 + i), this);
        well.LoadBitmaps(kWellBitmaps[i][0], kWellBitmaps[i][1], kWellBitmaps[i][0]);
        well.SetToolTipText(FormatInt("Well %d", i + 1));
    }

    const struct {
        CHoverButton& button;
        int id;
        UINT normal, pressed, hover, disabled;
        const char* tip;
    } hovers[] = {
        {m_aeButton, IDC_AE, 383, 384, 383, 385, "AE"},
        {m_loadButton, IDC_LOAD_SETTINGS, 624, 624, 624, 624, "Load settings"},
        {m_saveButton, IDC_SAVE_SETTINGS, 391, 392, 391, 393, "Save settings"},
        {m_diaDown, IDC_DIA_DOWN, 761, 762, 761, 763, "Down"},
        {m_diaUp, IDC_DIA_UP, 764, 765, 764, 766, "Up"},
        {m_epiDown, IDC_EPI_DOWN, 761, 762, 761, 763, "Down"},
        {m_epiUp, IDC_EPI_UP, 764, 765, 764, 766, "Up"},
        {m_gainDown, IDC_GAIN_DOWN, 761, 762, 761, 763, "Down"},
        {m_gainUp, IDC_GAIN_UP, 764, 765, 764, 766, "Up"},
        {m_goButton, IDC_GO_FIXED_Z, 665, 666, 665, 667, "Go fixed Z position"},
        {m_undoButton, IDC_UNDO_Z, 394, 395, 394, 396, "Undo"},
    };
    for (const auto& h : hovers) {
        h.button.SubclassDlgItem(static_cast<UINT>(h.id), this);
        h.button.LoadBitmaps(h.normal, h.pressed, h.hover, h.disabled);
        h.button.SetToolTipText(h.tip);
    }
    for (int i = 0; i < 4; ++i) {
        ZMoveButton& button = m_zButtons[i];
        button.SubclassDlgItem(static_cast<UINT>(kZButtons[i].id), this);
        button.LoadBitmaps(kZButtons[i].bitmaps[0], kZButtons[i].bitmaps[1], kZButtons[i].bitmaps[2],
                           kZButtons[i].bitmaps[3]);
        button.m_nNotifyId = kZButtons[i].id;
    }
}

// Loads the pictures and names of the channel buttons again. It runs at creation, at each showing
// of the panel and after the filter settings were edited, since both come from settings that can
// change in between.
void ConditionPanelDlg::RebuildChannelButtons()
{
    for (int i = 0; i < 3; ++i) {
        CBitmapCheckButton& button = m_channelButtons[i];
        if (!button.GetSafeHwnd())
            continue;
        UINT normal = 0;
        UINT checked = 0;
        UINT pushed = 0;
        GetChannelButtonBitmaps(i + 1, normal, checked, pushed);
        if (button.LoadBitmaps(normal, checked, pushed))
            button.Invalidate();
        const std::string name = GetFilterName(i + 1);
        button.SetWindowText(name.c_str());
        button.SetToolTipText(name.c_str());
        button.Invalidate();
    }
}

void ConditionPanelDlg::FillLists()
{
    // Runs from index 39 down to 9, which gives 31 entries: the first added is 39 and the last 9.
    // The index is kept as item data, so the handlers do not have to derive it from the position.
    for (int index = 39; index >= 9; --index) {
        const int item = m_exposureList.AddString(GetExposureName(index).c_str());
        m_exposureList.SetItemData(item, static_cast<DWORD_PTR>(index));
        const int msItem = m_exposureMsBox.AddString(GetExposureNameMs(index).c_str());
        // Here the item data is the time in milliseconds, not the index as in the other list.
        m_exposureMsBox.SetItemData(msItem, static_cast<DWORD_PTR>(GetExposureMsAlt(index)));
    }
    CameraControl* camera = Camera();
    const bool cooled = camera && IsCooledCameraModel(camera->m_state.cameraModel);
    // A cooled camera offers resolutions 3 to 5, other models and a missing camera 0 to 2. The
    // stored index is what SetResolution searches for, because position 0 means 3 in one case and
    // 0 in the other.
    for (int index = cooled ? 3 : 0, last = index + 2; index <= last; ++index) {
        const int item = m_resolutionList.AddString(GetResolutionName(index).c_str());
        m_resolutionList.SetItemData(item, static_cast<DWORD_PTR>(index));
    }
    for (int well = 1; well <= 4; ++well) {
        const int item = m_wellList.AddString(FormatInt("%d", well));
        m_wellList.SetItemData(item, static_cast<DWORD_PTR>(well));
    }
    // The field of view of each objective on the setting document's camera.
    for (int i = 0; i < 3; ++i) {
        double width = 0;
        double height = 0;
        // Without a document the size is computed for camera model 0.
        const int model = m_pDocument ? m_pDocument->ccdModel : 0;
        GetFieldOfViewScaled(model, GetObjectiveMagnification(i + 1, -1), width, height);
        char text[64];
        std::snprintf(text, sizeof text, "%.0lfx%.0lfum", width, height);
        m_fieldTexts[i].SetWindowText(text);
    }
}

void ConditionPanelDlg::PlaceControls()
{
    struct Place {
        CWnd& wnd;
        int x, y, cx, cy; // cx 0: the window keeps its size
    };
    // The stage controls move right in the four-compartment layout, where the pad sits right of the
    // well buttons.
    const int padX = m_bWellLayout ? 75 : 35;
    // In the four-compartment layout the focus controls move 10 pixels right: the focus label goes
    // from x 261 to 271. The Z scroll bar has its own offset of 6.
    const int shift = m_bWellLayout ? 10 : 0;
    // Some controls share a place on purpose, because they are not shown together. The lamp rows
    // alternate by channel in SetChannel, the two exposure boxes by unit in ShowExposureUnit, and
    // the level radios with the AE and load buttons by mode in SetManualMode. A change to one of
    // these visibility rules can make them overlap.
    const Place places[] = {
        {m_targetText, 14, 6, 150, 18},
        {m_pointSelector, 168, 5, 20, 20},
        {m_pointList, 14, 26, 174, 200},
        {m_channelButtons[0], 14, 30, 0, 0},
        {m_channelButtons[1], 90, 30, 0, 0},
        {m_channelButtons[2], 166, 30, 0, 0},
        {m_channelUse[0], 14, 58, 16, 16},
        {m_channelUse[1], 90, 58, 16, 16},
        {m_channelUse[2], 166, 58, 16, 16},
        {m_objectiveButtons[0], 14, 78, 0, 0},
        {m_objectiveButtons[1], 90, 78, 0, 0},
        {m_objectiveButtons[2], 166, 78, 0, 0},
        {m_objectiveUse[0], 14, 106, 16, 16},
        {m_objectiveUse[1], 90, 106, 16, 16},
        {m_objectiveUse[2], 166, 106, 16, 16},
        {m_fieldTexts[0], 32, 106, 56, 16},
        {m_fieldTexts[1], 108, 106, 56, 16},
        {m_fieldTexts[2], 184, 106, 56, 16},
        {m_simpleButton, 250, 30, 0, 0},
        {m_manualButton, 250, 56, 0, 0},
        {m_aeFocusButton, 250, 82, 0, 0},
        {m_aeButton, 314, 82, 0, 0},
        {m_levelRadios[0], 250, 84, 16, 16},
        {m_levelRadios[1], 250, 102, 16, 16},
        {m_levelRadios[2], 250, 120, 16, 16},
        {m_levelLabels[0], 268, 84, 60, 16},
        {m_levelLabels[1], 268, 102, 60, 16},
        {m_levelLabels[2], 268, 120, 60, 16},
        {m_loadButton, 250, 108, 0, 0},
        {m_saveButton, 304, 108, 0, 0},
        {m_diaLabel, 14, 138, 64, 18},
        {m_diaText, 82, 138, 40, 18},
        {m_diaOnButton, 130, 137, 0, 0},
        {m_diaSlider, 14, 160, 230, 24},
        {m_diaDown, 252, 162, 0, 0},
        {m_diaUp, 282, 162, 0, 0},
        {m_epiLabel, 14, 138, 64, 18},
        {m_epiText, 82, 138, 40, 18},
        {m_epiOpenButton, 130, 136, 0, 0},
        {m_epiSlider, 14, 160, 230, 24},
        {m_epiDown, 252, 162, 0, 0},
        {m_epiUp, 282, 162, 0, 0},
        {m_exposureLabel, 14, 194, 90, 18},
        {m_exposureList, 110, 192, 130, 220},
        {m_exposureMsBox, 110, 192, 130, 220},
        {m_exposureSpin, 242, 192, 16, 22},
        {m_gainLabel, 14, 222, 90, 18},
        {m_gainText, 110, 222, 60, 18},
        {m_gainHiddenText, 176, 222, 20, 18},
        {m_gainSlider, 14, 242, 230, 24},
        {m_gainDown, 252, 244, 0, 0},
        {m_gainUp, 282, 244, 0, 0},
        {m_resolutionLabel, 14, 276, 90, 18},
        {m_resolutionList, 110, 274, 130, 120},
        {m_zLabel, 14, 304, 80, 18},
        {m_zValueText, 98, 304, 80, 18},
        {m_fixZButton, 186, 303, 0, 0},
        {m_goButton, 290, 303, 0, 0},
        {m_wellLabel, 14, 336, 50, 18},
        {m_wellList, 14, 360, 54, 120},
        {m_wellButtons[0], 14, 360, 0, 0},
        {m_wellButtons[1], 14, 378, 0, 0},
        {m_wellButtons[2], 14, 396, 0, 0},
        {m_wellButtons[3], 14, 414, 0, 0},
        {m_afModeText, 14, 540, 58, 34},
        {m_focusLabel, 261 + shift, 336, 50, 18},
        {m_zText, 257 + shift, 444, 63, 30},
        {m_undoButton, 310 + shift, 330, 0, 0},
        {m_zButtons[0], 266 + shift, kZButtons[0].y, 0, 0},
        {m_zButtons[1], 266 + shift, kZButtons[1].y, 0, 0},
        {m_zButtons[2], 266 + shift, kZButtons[2].y, 0, 0},
        {m_zButtons[3], 266 + shift, kZButtons[3].y, 0, 0},
        {m_zScroll, 332 + (m_bWellLayout ? 6 : 0), 360, 21, 198},
        {m_xText, padX + 67, 440, 56, 18},
        {m_yText, padX + 67, 458, 56, 18},
    };
    for (const Place& p : places) {
        if (!p.wnd.GetSafeHwnd())
            continue;
        if (p.cx > 0)
            p.wnd.MoveWindow(p.x, p.y, p.cx, p.cy);
        else
            p.wnd.SetWindowPos(nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
}

BOOL ConditionPanelDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        // Enter in the millisecond box commits it as leaving the box does.
        const HWND box = m_exposureMsBox.GetSafeHwnd();
        // The focus is usually in the edit control inside the combo box, so the message may carry
        // the child's handle instead of the box's.
        if (msg->wParam == VK_RETURN && box && (msg->hwnd == box || ::IsChild(box, msg->hwnd)))
            CommitTypedExposure();
        // Enter and Escape stop here in any case, so neither closes the panel.
        return TRUE;
    }
    return CBaseDialog::PreTranslateMessage(msg);
}

// ---- Show and refresh ------------------------------------------------------------------------

void ConditionPanelDlg::OnShowPanel()
{
    // A height remembered before the panel was hidden is not offered for undo.
    ClearUndoZ();
    RebuildChannelButtons();
    const bool live = Mode() == kModeLive;
    Show(m_targetText, !live);
    Show(m_pointSelector, !live);
    Show(m_channelUse[0], !live);
    for (CButton& use : m_objectiveUse)
        Show(use, !live);
    Show(m_afModeText, !live && m_bWellLayout && g_settings->AF_MODE == 0);
    if (live)
        Show(m_pointList, false);
    ShowExposureUnit(FALSE);
    // Only shows the stored mode. With the apply flag set, each showing in simple mode would copy
    // the level presets over the current ones.
    SetManualMode(IsManual() ? 1 : 0, FALSE);
    ShowChosenLevel();
    UpdateControls();
    // Comes last, so that its enabling of the simple button and the resolution list has the final
    // word. Each showing starts again with a new point as target.
    SetTargetPoint(-1);
}

void ConditionPanelDlg::UpdateControls()
{
    MicroscopeControl* mic = Microscope();
    CameraControl* camera = Camera();
    // Without a microscope nothing is refreshed, the camera values included.
    if (!mic)
        return;
    // Channel and objective are taken over first, because the code below stores device values in
    // the preset these two select.
    SetChannel(mic->m_state.observationMode, FALSE);
    SetObjective(mic->m_state.objective, FALSE);
    // When a channel change was flagged, the new channel's preset is applied to the devices and
    // the refresh ends here. Going on would store the values left from the previous channel in the
    // new channel's preset. The flag is cleared before applying, so another refresh does not apply
    // it again.
    if (m_pMainDlg && m_pMainDlg->GetChannelChanged()) {
        m_pMainDlg->SetChannelChanged(FALSE);
        SetChannel(mic->m_state.observationMode, TRUE);
        return;
    }
    // Works as for the channel. If both flags are set, this one stays set and is handled by the
    // next call.
    if (m_pMainDlg && m_pMainDlg->GetObjectiveChanged()) {
        m_pMainDlg->SetObjectiveChanged(FALSE);
        SetObjective(mic->m_state.objective, TRUE);
        return;
    }
    SetDia(mic->m_state.diaVoltage, FALSE);
    SetDiaOn(mic->m_state.lampOn, FALSE);
    SetEpi(mic->m_state.ndPosition, FALSE);
    SetEpiOpen(mic->m_state.epiShutter, FALSE);
    SetXY(mic->m_state.x, mic->m_state.y, FALSE);
    // The limits are read again before the position is set, since the position has to fit the
    // present range.
    m_zScroll.SetScrollRange(-mic->m_state.zMax, -mic->m_state.zMin);
    SetZ(mic->m_state.z, FALSE);
    SetWell(mic->m_state.well, FALSE);
    // Channels 2 and 3 can be chosen only while the microscope reports the fibre as mounted; their
    // use boxes are also hidden in live mode.
    const bool epiMounted = mic->m_state.fiberMounted == StatusTrue;
    const bool live = Mode() == kModeLive;
    for (int i = 1; i < 3; ++i) {
        Show(m_channelButtons[i], epiMounted);
        Show(m_channelUse[i], epiMounted && !live);
    }
    Show(m_epiOpenButton, epiMounted && m_nChannel != 1);
    if (camera) {
        SetExposure(camera->m_state.exposureTime, FALSE);
        SetDetailedExposure(camera->m_state.detailedTime, FALSE);
        SetGain(camera->m_state.gain, FALSE);
        SetDetailedGain(camera->m_state.detailedGain, FALSE);
        SetResolution(camera->m_state.resolution, FALSE);
        SetExposureMode(camera->m_state.exposureMode, FALSE);
    }
    const int mode = Mode();
    // Only in these two modes does the device state flow into the preset. In other modes the
    // values are shown and the presets stay as they are.
    if (mode == kModeLive || mode == kModeSetting) {
        if (CObCondition* condition = CurrentCondition()) {
            if (camera) {
                condition->expTime = camera->m_state.exposureTime;
                condition->detailedTime = camera->m_state.detailedTime;
                condition->gain = camera->m_state.gain;
                condition->detailedgain = camera->m_state.detailedGain;
                condition->resolution = camera->m_state.resolution;
                condition->exposureMode = camera->m_state.exposureMode;
            }
            // The field light has two meanings: the lamp voltage for channel 1 and the ND position
            // for the other channels.
            if (m_nChannel == 1) {
                // A lamp switched off keeps the level the condition had.
                if (mic->m_state.diaVoltage > 0)
                    condition->light = mic->m_state.diaVoltage;
            } else {
                condition->light = mic->m_state.ndPosition;
            }
        }
        // Reads the fixed height from the preset and so replaces the height text that SetZ wrote
        // above when Z is fixed.
        UpdateFixZ();
    }
    RefreshRegisterState();
}

void ConditionPanelDlg::RefreshRegisterState()
{
    if (!m_pMainDlg)
        return;
    if (TimeLapseSettingDlg* setting = m_pMainDlg->GetSettingPanel(); setting && setting->GetSafeHwnd())
        setting->UpdateRegisterState();
    m_pMainDlg->UpdateWideFieldRegisterState(FALSE);
}

// ---- Target point and use flags --------------------------------------------------------------

void ConditionPanelDlg::SetTargetPoint(int point)
{
    // Stored before anything else, because IsEditable, called further down directly and through
    // ShowUseChecks, reads it.
    m_nTargetPoint = point;
    int count = 0;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        count = lists->points.GetSize();
        if (point >= 0 && point < count) {
            CExperimentInfo& info = m_pDocument->info;
            // The flags are cleared and then rebuilt from the point's conditions. Conditions with
            // filter 1 and objective 2, and filter 3 and objective 2, leave usePh, useFL2 and
            // useNosepieceM set. For a new point the block is skipped and the previous flags
            // remain.
            info.usePh = info.useFL1 = info.useFL2 = 0;
            info.useNosepieceL = info.useNosepieceM = info.useNosepieceH = 0;
            std::int32_t* const channels[3] = {&info.usePh, &info.useFL1, &info.useFL2};
            std::int32_t* const objectives[3] = {&info.useNosepieceL, &info.useNosepieceM, &info.useNosepieceH};
            const CPointInfo& p = lists->points[point];
            for (int k = 0; k < p.conditions.GetSize(); ++k) {
                const CObCondition& c = p.conditions[k];
                // Numbers outside 1..3 are left out, since they would index past the pointer
                // arrays.
                if (c.filter >= 1 && c.filter <= 3)
                    *channels[c.filter - 1] = 1;
                if (c.objective >= 1 && c.objective <= 3)
                    *objectives[c.objective - 1] = 1;
            }
        }
    }
    // An index beyond the last point is labelled like a new one.
    if (point < 0 || point >= count)
        m_targetText.SetWindowText("New point");
    else
        m_targetText.SetWindowText(FormatInt("For point %d", point + 1));
    ShowUseChecks();
    const BOOL editable = IsEditable();
    // A locked point cannot stay in simple mode, whose levels would replace whole presets.
    // Switching to manual stores the mode but sends nothing to the devices.
    if (!editable && !IsManual())
        SetManualMode(1, TRUE);
    Enable(m_simpleButton, editable);
    Enable(m_resolutionList, editable && IsManual());
}

void ConditionPanelDlg::ShowUseChecks()
{
    if (!m_pDocument)
        return;
    const CExperimentInfo& info = m_pDocument->info;
    // Channels fill positions 0 to 2 and objectives 3 to 5, which is why the loop reads the
    // objective flag at 3 + i.
    const std::int32_t flags[6] = {info.usePh,         info.useFL1,        info.useFL2,
                                   info.useNosepieceL, info.useNosepieceM, info.useNosepieceH};
    const BOOL editable = IsEditable();
    for (int i = 0; i < 3; ++i) {
        m_channelUse[i].SetCheck(flags[i] ? BST_CHECKED : BST_UNCHECKED);
        m_channelUse[i].EnableWindow(editable);
        m_objectiveUse[i].SetCheck(flags[3 + i] ? BST_CHECKED : BST_UNCHECKED);
        m_objectiveUse[i].EnableWindow(editable);
    }
}

void ConditionPanelDlg::OnUseCheck(UINT id)
{
    if (!m_pDocument)
        return;
    CExperimentInfo& info = m_pDocument->info;
    // Pointers into the document, so ChangeUseFlag works on the stored flags and sees the whole
    // group of three at once.
    std::int32_t* const channels[3] = {&info.usePh, &info.useFL1, &info.useFL2};
    std::int32_t* const objectives[3] = {&info.useNosepieceL, &info.useNosepieceM, &info.useNosepieceH};
    for (int i = 0; i < 3; ++i) {
        if (static_cast<int>(id) == kChannelUseIds[i])
            ChangeUseFlag(channels, i, m_channelUse[i].GetCheck() == BST_CHECKED);
        else if (static_cast<int>(id) == kObjectiveUseIds[i])
            ChangeUseFlag(objectives, i, m_objectiveUse[i].GetCheck() == BST_CHECKED);
        else
            continue;
        // The boxes are set again from the stored flags, so they show what ChangeUseFlag left
        // there even if that differs from the click.
        ShowUseChecks();
        RefreshRegisterState();
        return;
    }
}

void ConditionPanelDlg::OnPointSelector()
{
    // The list is filled anew at each opening, so it matches the points the document has at that
    // moment. Entry 0 is the new point and entry n is point index n - 1.
    m_pointList.ResetContent();
    m_pointList.AddString("New point");
    int count = 0;
    if (m_pDocument) {
        {
            // Only the count is read under this accessor; it is released before GetPointName is
            // called for the rows.
            auto lists = m_pDocument->Lists();
            count = lists->points.GetSize();
        }
        for (int i = 0; i < count; ++i) {
            const std::string text = "For point " + m_pDocument->GetPointName(i, true);
            m_pointList.AddString(text.c_str());
        }
    }
    // With target 2 among 5 points entry 3 is selected. A target that no longer exists selects
    // entry 0.
    m_pointList.SetCurSel(m_nTargetPoint >= 0 && m_nTargetPoint < count ? m_nTargetPoint + 1 : 0);
    m_pointList.ShowWindow(SW_SHOW);
    m_pointList.ShowDropDown(TRUE);
}

void ConditionPanelDlg::OnPointChosen()
{
    const int choice = m_pointList.GetCurSel();
    m_pointList.ShowWindow(SW_HIDE);
    // Puts the target into list positions for the comparison. Choosing the current entry again
    // does nothing, and entry 0 is passed on as point -1.
    const int current = m_nTargetPoint >= 0 ? m_nTargetPoint + 1 : 0;
    if (choice >= 0 && choice != current && m_pMainDlg)
        m_pMainDlg->SelectPoint(choice - 1, TRUE);
}

void ConditionPanelDlg::OnPointCancelled() { m_pointList.ShowWindow(SW_HIDE); }

// ---- Channel, objective, modes and levels ----------------------------------------------------

void ConditionPanelDlg::SetChannel(int channel, BOOL apply)
{
    // An unknown channel counts as channel 1, so m_nChannel - 1 stays a valid index into the
    // presets.
    if (channel < 1 || channel > 3)
        channel = 1;
    m_nChannel = channel;
    for (int i = 0; i < 3; ++i)
        m_channelButtons[i].SetCheck(i + 1 == channel ? BST_CHECKED : BST_UNCHECKED);
    const bool phase = channel == 1;
    for (CWnd* wnd :
         {static_cast<CWnd*>(&m_diaLabel), static_cast<CWnd*>(&m_diaText), static_cast<CWnd*>(&m_diaOnButton),
          static_cast<CWnd*>(&m_diaSlider), static_cast<CWnd*>(&m_diaDown), static_cast<CWnd*>(&m_diaUp)})
        Show(*wnd, phase);
    for (CWnd* wnd : {static_cast<CWnd*>(&m_epiLabel), static_cast<CWnd*>(&m_epiText), static_cast<CWnd*>(&m_epiSlider),
                      static_cast<CWnd*>(&m_epiDown), static_cast<CWnd*>(&m_epiUp)})
        Show(*wnd, !phase);
    MicroscopeControl* mic = Microscope();
    // The open button depends on the fibre as well as on the channel, which is why it is not part
    // of the list above.
    Show(m_epiOpenButton, !phase && mic && mic->m_state.fiberMounted == StatusTrue);
    Enable(m_epiOpenButton, !phase);
    // ApplyCondition finds the channel from the checked buttons, so the checks above have to be
    // set before it runs.
    if (apply)
        ApplyCondition(FALSE);
    ShowChosenLevel();
}

void ConditionPanelDlg::SetObjective(int objective, BOOL apply)
{
    // The same fallback as for the channel keeps m_nObjective - 1 within the presets.
    if (objective < 1 || objective > 3)
        objective = 1;
    m_nObjective = objective;
    for (int i = 0; i < 3; ++i)
        m_objectiveButtons[i].SetCheck(i + 1 == objective ? BST_CHECKED : BST_UNCHECKED);
    if (apply)
        ApplyCondition(FALSE);
    ShowChosenLevel();
}

// Moves the radios without applying the level, so a preset changed by hand is not replaced when
// the panel is refreshed.
void ConditionPanelDlg::ShowChosenLevel()
{
    // The level radios follow the condition shown, also on a refresh.
    if (m_pDocument)
        SelectLevel(m_pDocument->presetLevel[m_nObjective - 1][m_nChannel - 1][CurrentTable()], FALSE);
}

void ConditionPanelDlg::OnChannelButton(UINT id)
{
    for (int i = 0; i < 3; ++i)
        if (static_cast<int>(id) == kChannelIds[i])
            SetChannel(i + 1, TRUE);
}

// Id 1288, for instance, gives 1288 - 1287 + 1, objective 2.
void ConditionPanelDlg::OnObjectiveButton(UINT id) { SetObjective(static_cast<int>(id) - IDC_OBJECTIVE1 + 1, TRUE); }

void ConditionPanelDlg::ApplyCondition(BOOL flag)
{
    // The checked buttons name the condition; none checked counts as the first.
    int objective = 1;
    int channel = 1;
    for (int i = 0; i < 3; ++i) {
        if (m_objectiveButtons[i].GetSafeHwnd() && m_objectiveButtons[i].GetCheck() == BST_CHECKED)
            objective = i + 1;
        if (m_channelButtons[i].GetSafeHwnd() && m_channelButtons[i].GetCheck() == BST_CHECKED)
            channel = i + 1;
    }
    if (!m_pDocument)
        return;
    // A copy, so what is sent stays the same even if the document's preset is written while the
    // devices are being set. The microscope is set before the camera and also when there is no
    // camera.
    const CObCondition condition = m_pDocument->presets[objective - 1][channel - 1][CurrentTable()];
    if (MicroscopeControl* mic = Microscope())
        mic->ApplyChannelSetting(condition, flag);
    CameraControl* camera = Camera();
    if (!camera)
        return;
    // Compared before ApplySetting, which can change the camera's state. The live view is
    // interrupted only when the resolution really differs.
    const bool otherResolution = condition.resolution != camera->m_state.resolution;
    if (otherResolution)
        StopLive();
    camera->ApplySetting(condition, FALSE);
    if (otherResolution)
        RestartLiveIfShown();
}

void ConditionPanelDlg::StopLive()
{
    if (LiveDlg* live = m_pMainDlg ? m_pMainDlg->GetLivePanel() : nullptr; live && live->GetSafeHwnd())
        live->StopLive();
}

void ConditionPanelDlg::RestartLiveIfShown()
{
    // A live panel that is hidden is not started, although StopLive stops it whether it is visible
    // or not.
    if (LiveDlg* live = m_pMainDlg ? m_pMainDlg->GetLivePanel() : nullptr;
        live && live->GetSafeHwnd() && live->IsWindowVisible())
        live->StartLive();
}

void ConditionPanelDlg::SendPresetsToStand()
{
    // Hands over the whole preset array; the second argument tells whether the live table is the
    // current one.
    if (MicroscopeControl* mic = Microscope(); mic && m_pDocument)
        mic->InitializeSetting(m_pDocument->presets, CurrentTable() == 1);
}

void ConditionPanelDlg::SetManualMode(int manual, BOOL apply)
{
    // The mode is stored before the controls are set, because IsManual, used through
    // ShowExposureModeState at the end, reads it from the document.
    if (apply && m_pDocument) {
        const int table = CurrentTable();
        (table == 1 ? m_pDocument->modeLive : m_pDocument->mode) = manual;
        if (!manual) {
            // Simple mode: every condition of the table takes its chosen level again.
            for (int o = 0; o < 3; ++o)
                for (int c = 0; c < 3; ++c) {
                    // The stored level is limited before it is used as an index: 5 would be taken
                    // as 2 and -1 as 0.
                    const int level = std::clamp(m_pDocument->presetLevel[o][c][table], 0, 2);
                    // The whole condition is replaced, so manual changes in this table are lost, a
                    // fixed Z included. The other table is left alone.
                    m_pDocument->presets[o][c][table] = m_pDocument->levelPresets[o][c][level];
                    if (m_pMainDlg)
                        m_pMainDlg->SyncPresetResolutions(m_pDocument->presets[o][c][table].resolution, o + 1);
                }
            // The microscope gets the complete set of presets first, and then the current one is
            // applied to the devices.
            SendPresetsToStand();
            ApplyCondition(TRUE);
        }
    }
    const bool isManual = manual != 0;
    m_simpleButton.SetCheck(isManual ? BST_UNCHECKED : BST_CHECKED);
    m_manualButton.SetCheck(isManual ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < 3; ++i) {
        Show(m_levelRadios[i], !isManual);
        Show(m_levelLabels[i], !isManual);
    }
    Show(m_loadButton, isManual);
    Show(m_aeFocusButton, isManual);
    Show(m_aeButton, isManual);
    for (CWnd* wnd : {static_cast<CWnd*>(&m_diaText), static_cast<CWnd*>(&m_diaSlider), static_cast<CWnd*>(&m_diaDown),
                      static_cast<CWnd*>(&m_diaUp), static_cast<CWnd*>(&m_diaOnButton), static_cast<CWnd*>(&m_epiText),
                      static_cast<CWnd*>(&m_epiSlider), static_cast<CWnd*>(&m_epiDown), static_cast<CWnd*>(&m_epiUp)})
        Enable(*wnd, isManual);
    Enable(m_resolutionList, isManual && IsEditable());
    // The exposure mode also decides which controls are enabled, so it is evaluated again after
    // the mode change. Without a camera it counts as manual exposure.
    CameraControl* camera = Camera();
    ShowExposureModeState(camera ? static_cast<int>(camera->m_state.exposureMode) : ExposureManual);
}

void ConditionPanelDlg::OnSimpleMode() { SetManualMode(0, TRUE); }

void ConditionPanelDlg::OnManualMode() { SetManualMode(1, TRUE); }

void ConditionPanelDlg::SelectLevel(int level, BOOL apply)
{
    // Keeps the level usable as an index into levelPresets and as the number of a radio button.
    level = std::clamp(level, 0, 2);
    if (apply && m_pDocument) {
        const int o = m_nObjective - 1;
        const int c = m_nChannel - 1;
        const int table = CurrentTable();
        m_pDocument->presets[o][c][table] = m_pDocument->levelPresets[o][c][level];
        // The level is remembered per objective, channel and table, so ShowChosenLevel finds it
        // again after a change of channel, and simple mode can restore it.
        m_pDocument->presetLevel[o][c][table] = level;
        // The level preset may bring another resolution, so SyncPresetResolutions gets it together
        // with the objective before the presets are sent.
        if (m_pMainDlg)
            m_pMainDlg->SyncPresetResolutions(m_pDocument->presets[o][c][table].resolution, m_nObjective);
        SendPresetsToStand();
        ApplyCondition(TRUE);
    }
    for (int i = 0; i < 3; ++i)
        m_levelRadios[i].SetCheck(i == level ? BST_CHECKED : BST_UNCHECKED);
}

void ConditionPanelDlg::OnLevel(UINT id)
{
    // A label and its radio stand at the same index in the two tables, so both select the same
    // level.
    for (int i = 0; i < 3; ++i)
        if (static_cast<int>(id) == kLevelIds[i] || static_cast<int>(id) == kLevelLabelIds[i])
            SelectLevel(i, TRUE);
}

// ---- Lamps -----------------------------------------------------------------------------------

void ConditionPanelDlg::SetDia(int voltage, BOOL send)
{
    m_diaText.SetWindowText(FormatInt("%d", voltage));
    m_diaSlider.SetPos(voltage);
    if (!send)
        return;
    if (MicroscopeControl* mic = Microscope())
        mic->SendDia(voltage, FALSE);
    // A voltage of 0 is sent but not stored. With a preset of 120, moving the slider to 0 darkens
    // the lamp and leaves 120 in the preset, the same rule UpdateControls follows.
    if (CObCondition* condition = CurrentCondition(); condition && voltage > 0)
        condition->light = voltage;
}

void ConditionPanelDlg::SetDiaOn(int on, BOOL send)
{
    m_diaOnButton.SetCheck(on == 1 ? BST_CHECKED : BST_UNCHECKED);
    if (send)
        if (MicroscopeControl* mic = Microscope())
            mic->SendDiaIsOn(on);
}

void ConditionPanelDlg::SetEpi(int level, BOOL send)
{
    m_epiText.SetWindowText(GetEpiLampLevelName(level).c_str());
    m_epiSlider.SetPos(level);
    if (!send)
        return;
    if (MicroscopeControl* mic = Microscope())
        mic->SendND(level);
    if (CObCondition* condition = CurrentCondition())
        condition->light = level;
}

void ConditionPanelDlg::SetEpiOpen(int open, BOOL send)
{
    m_epiOpenButton.SetCheck(open == 1 ? BST_CHECKED : BST_UNCHECKED);
    if (send)
        if (MicroscopeControl* mic = Microscope())
            mic->SendEpi(open);
}

void ConditionPanelDlg::OnDiaOn()
{
    // The new state is the opposite of what the microscope reports, not of the button's check,
    // which the click may already have changed.
    if (MicroscopeControl* mic = Microscope())
        SetDiaOn(mic->m_state.lampOn ? 0 : 1, TRUE);
}

void ConditionPanelDlg::OnEpiOpen()
{
    if (MicroscopeControl* mic = Microscope())
        SetEpiOpen(mic->m_state.epiShutter ? 0 : 1, TRUE);
}

void ConditionPanelDlg::OnHScroll(UINT code, UINT, CScrollBar* bar)
{
    const HWND source = bar ? bar->GetSafeHwnd() : nullptr;
    CSliderCtrl* slider = nullptr;
    if (source == m_diaSlider.GetSafeHwnd())
        slider = &m_diaSlider;
    else if (source == m_epiSlider.GetSafeHwnd())
        slider = &m_epiSlider;
    else if (source == m_gainSlider.GetSafeHwnd())
        slider = &m_gainSlider;
    // The end-of-scroll message brings no new value; the codes before it have already been
    // handled, so acting on it would send the value again.
    if (!slider || code == SB_ENDSCROLL)
        return;
    const int pos = slider->GetPos();
    // Dragging produces many messages, and sending each would flood the device. The value goes out
    // with the code that follows when the thumb is released.
    if (code == SB_THUMBTRACK) {
        // While the thumb is dragged only the texts follow.
        if (slider == &m_diaSlider) {
            m_diaText.SetWindowText(FormatInt("%d", pos));
        } else if (slider == &m_epiSlider) {
            m_epiText.SetWindowText(GetEpiLampLevelName(pos).c_str());
        } else {
            // The gain text needs the camera model to turn a step into a gain value; without a
            // camera model 0 is assumed.
            CameraControl* camera = Camera();
            m_gainText.SetWindowText(
                Format("%.2lf", DetailedGainOfStep(camera ? static_cast<int>(camera->m_state.cameraModel) : 0, pos)));
        }
        return;
    }
    if (slider == &m_diaSlider)
        SetDia(pos, TRUE);
    else if (slider == &m_epiSlider)
        SetEpi(pos, TRUE);
    else
        SetGain(pos, TRUE);
}

void ConditionPanelDlg::OnStepButton(UINT id)
{
    const bool up = id == IDC_DIA_UP || id == IDC_EPI_UP || id == IDC_GAIN_UP;
    CSliderCtrl& slider = (id == IDC_DIA_DOWN || id == IDC_DIA_UP) ? m_diaSlider
        : (id == IDC_EPI_DOWN || id == IDC_EPI_UP)                 ? m_epiSlider
                                                                   : m_gainSlider;
    const int next = slider.GetPos() + (up ? 1 : -1);
    // A step past the end is dropped: with the gain slider at 22, up gives 23 and nothing is sent.
    if (next < slider.GetRangeMin() || next > slider.GetRangeMax())
        return;
    slider.SetPos(next);
    if (&slider == &m_diaSlider)
        SetDia(next, TRUE);
    else if (&slider == &m_epiSlider)
        SetEpi(next, TRUE);
    else
        SetGain(next, TRUE);
}

// ---- Camera ----------------------------------------------------------------------------------

void ConditionPanelDlg::ShowExposureUnit(BOOL resend)
{
    const bool listUnits = g_settings->UNIT_EXPOSURE == 1;
    Show(m_exposureList, listUnits);
    Show(m_exposureMsBox, !listUnits);
    CameraControl* camera = Camera();
    if (!resend || !camera)
        return;
    if (listUnits) {
        const int index = camera->m_state.exposureTime;
        // Another value goes out first, so the wanted one arrives as a change: index 39 is sent as
        // 38 and then 39, index 20 as 39 and then 20.
        camera->SendExposure(index == 39 ? 38 : 39, TRUE);
        camera->SendExposure(index, TRUE);
    } else {
        const int ms = camera->m_state.detailedTime;
        // The same detour in milliseconds: 1 is sent as 2 and then 1, and 50 as 1 and then 50.
        camera->SendDetailedExposure(ms == 1 ? 2 : 1, TRUE);
        camera->SendDetailedExposure(ms, TRUE);
    }
}

void ConditionPanelDlg::SetExposure(int index, BOOL send)
{
    m_exposureList.SetCurSel(ExposureListItem(index));
    if (!send)
        return;
    if (CameraControl* camera = Camera())
        camera->SendExposure(index, FALSE);
    // Stored even when there is no camera, so the preset still takes the user's choice.
    if (CObCondition* condition = CurrentCondition())
        condition->expTime = index;
}

void ConditionPanelDlg::SetDetailedExposure(int ms, BOOL send)
{
    // The text replaces whatever the box's edit holds, a selection included.
    m_exposureMsBox.SetWindowText(FormatInt("%dms", ms));
    if (!send)
        return;
    if (CameraControl* camera = Camera())
        camera->SendDetailedExposure(ms, FALSE);
    if (CObCondition* condition = CurrentCondition())
        condition->detailedTime = ms;
}

void ConditionPanelDlg::OnExposureChosen()
{
    const int item = m_exposureList.GetCurSel();
    // The exposure index comes from the item data, since the position in the list runs the other
    // way.
    if (item >= 0)
        SetExposure(static_cast<int>(m_exposureList.GetItemData(item)), TRUE);
}

void ConditionPanelDlg::OnExposureMsChosen()
{
    const int item = m_exposureMsBox.GetCurSel();
    if (item >= 0)
        SetDetailedExposure(static_cast<int>(m_exposureMsBox.GetItemData(item)), TRUE);
}

void ConditionPanelDlg::OnExposureMsKillFocus() { CommitTypedExposure(); }

void ConditionPanelDlg::CommitTypedExposure()
{
    CString text;
    m_exposureMsBox.GetWindowText(text);
    // The text may be one this panel wrote, such as "50ms", so the parser gets it with its unit.
    // SetDetailedExposure then puts the accepted value back in the same form. Both Enter and
    // leaving the box end up here.
    SetDetailedExposure(TypedExposureMs(std::string(text)), TRUE);
}

void ConditionPanelDlg::OnExposureSpin(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const int delta = reinterpret_cast<NMUPDOWN*>(header)->iDelta;
    if (g_settings->UNIT_EXPOSURE == 1) {
        // A positive delta moves one entry down the list, which was filled from index 39
        // downwards, so it normally leads to the next lower index. Steps past either end are
        // ignored.
        const int item = m_exposureList.GetCurSel() + (delta > 0 ? 1 : -1);
        if (item < 0 || item >= m_exposureList.GetCount())
            return;
        m_exposureList.SetCurSel(item);
        SetExposure(static_cast<int>(m_exposureList.GetItemData(item)), TRUE);
        return;
    }
    // Steps from the time the camera reports, not from text being typed in the box.
    if (CameraControl* camera = Camera())
        SetDetailedExposure(SteppedExposureMs(camera->m_state.detailedTime, delta), TRUE);
}

void ConditionPanelDlg::SetGain(int gain, BOOL send)
{
    m_gainSlider.SetPos(gain);
    // When only showing, the gain text is left alone; UpdateControls calls SetDetailedGain right
    // afterwards for that.
    if (!send)
        return;
    if (CameraControl* camera = Camera()) {
        camera->SendGain(gain);
        // The detailed gain that belongs to the step is put into the camera's state here. The text
        // and a detailed gain dialog opened next therefore start from the new value.
        camera->m_state.detailedGain = DetailedGainOfStep(camera->m_state.cameraModel, gain);
        m_gainText.SetWindowText(Format("%.2lf", camera->m_state.detailedGain));
    }
    if (CObCondition* condition = CurrentCondition())
        condition->gain = gain;
}

void ConditionPanelDlg::SetDetailedGain(double gain, BOOL send)
{
    m_gainText.SetWindowText(Format("%.2lf", gain));
    if (!send)
        return;
    if (CameraControl* camera = Camera())
        camera->SendDetailedGain(gain);
    if (CObCondition* condition = CurrentCondition())
        condition->detailedgain = gain;
}

void ConditionPanelDlg::OnDetailedGain()
{
    CameraControl* camera = Camera();
    if (!camera)
        return;
    DetailedGainDlg dialog(this);
    dialog.m_pMainDlg = m_pMainDlg;
    dialog.m_pDocument = m_pDocument;
    // The dialog works in hundredths. Rounding matters because 1.15 * 100.0 comes out slightly
    // below 115 in binary floating point, and cutting it off would give 114.
    dialog.SetValue(static_cast<int>(std::lround(camera->m_state.detailedGain * 100.0)));
    if (RunDialog(dialog) == IDOK)
        SetDetailedGain(dialog.m_nValue * 0.01, TRUE);
}

void ConditionPanelDlg::SetResolution(int index, BOOL send)
{
    // Searches by the stored index, as the list starts at 0 or 3 depending on the camera. An index
    // that is not in the list leaves the selection unchanged.
    for (int item = 0; item < m_resolutionList.GetCount(); ++item)
        if (static_cast<int>(m_resolutionList.GetItemData(item)) == index)
            m_resolutionList.SetCurSel(item);
    if (!send)
        return;
    // The live view is stopped before the resolution is sent and started again only after the
    // controls were refreshed.
    StopLive();
    if (CameraControl* camera = Camera()) {
        camera->SendResolution(index, FALSE);
        camera->GetCameraData(TRUE);
    }
    // Calls this method again, but with the send flag off, so it does not repeat itself.
    UpdateControls();
    RestartLiveIfShown();
    // Follows the refresh, which may itself have stored the camera's resolution in this preset, so
    // the requested index is what remains.
    if (CObCondition* condition = CurrentCondition())
        condition->resolution = index;
    if (m_pMainDlg)
        m_pMainDlg->SyncPresetResolutions(index, m_nObjective);
}

void ConditionPanelDlg::OnResolutionChosen()
{
    const int item = m_resolutionList.GetCurSel();
    if (item >= 0)
        SetResolution(static_cast<int>(m_resolutionList.GetItemData(item)), TRUE);
}

void ConditionPanelDlg::SetExposureMode(int mode, BOOL send)
{
    m_aeFocusButton.SetCheck(mode == ExposureFocusAuto ? BST_CHECKED : BST_UNCHECKED);
    ShowExposureModeState(mode);
    if (!send)
        return;
    if (CameraControl* camera = Camera())
        camera->SendFocus(mode);
    if (CObCondition* condition = CurrentCondition())
        condition->exposureMode = mode;
}

void ConditionPanelDlg::ShowExposureModeState(int mode)
{
    const bool manual = IsManual() != FALSE;
    // In this mode the camera controls exposure and gain itself, so the manual controls for them
    // and the load and save buttons are disabled.
    const bool automatic = mode == ExposureFocusAuto;
    Enable(m_exposureLabel, !automatic);
    Enable(m_gainLabel, !automatic);
    for (CWnd* wnd : {static_cast<CWnd*>(&m_exposureList), static_cast<CWnd*>(&m_exposureMsBox),
                      static_cast<CWnd*>(&m_exposureSpin), static_cast<CWnd*>(&m_gainText),
                      static_cast<CWnd*>(&m_gainSlider), static_cast<CWnd*>(&m_gainDown), static_cast<CWnd*>(&m_gainUp),
                      static_cast<CWnd*>(&m_loadButton), static_cast<CWnd*>(&m_saveButton)})
        Enable(*wnd, !automatic && manual);
    // The AE button has the additional condition that the target is editable, since a locked point
    // must not be changed by a search.
    Enable(m_aeButton, !automatic && manual && IsEditable());
    Enable(m_gainHiddenText, manual);
}

void ConditionPanelDlg::OnAeFocus()
{
    // Any mode other than manual leads back to manual, so the button always leaves one of these
    // two modes.
    if (CameraControl* camera = Camera())
        SetExposureMode(camera->m_state.exposureMode == ExposureManual ? ExposureFocusAuto : ExposureManual, TRUE);
}

void ConditionPanelDlg::OnAe() { RunAutoExposure(); }

void ConditionPanelDlg::RunAutoExposure()
{
    CameraControl* camera = Camera();
    if (!camera || !m_pMainDlg)
        return;
    CWaitCursor wait;
    // The search starts from manual exposure. Going through SetExposureMode keeps the button and
    // the preset in step with the camera.
    if (camera->m_state.exposureMode != ExposureManual)
        SetExposureMode(ExposureManual, TRUE);
    CStatusMessageDlg* status = m_pMainDlg->GetStatusWindow();
    if (status && status->GetSafeHwnd())
        status->ShowMessage(14, 0, 0);
    DebugTrace("### AfxBeginThread::AeThread start");
    // The camera's status polling would interleave with the exposure search.
    camera->EnabledPolling(FALSE);
    m_pMainDlg->RunThreadAndWait(m_pMainDlg->GetMainWnd(), AeThread, camera);
    // Has to stay after the wait: turned on earlier, polling would run during the search, and left
    // out, it would stay off.
    camera->EnabledPolling(TRUE);
    DebugTrace("### AfxBeginThread::AeThread end");
    if (status && status->GetSafeHwnd())
        status->HideMessage();
    // Clicks on the live image made while waiting would move the stage afterwards.
    if (LiveDlg* live = m_pMainDlg->GetLivePanel(); live && live->GetSafeHwnd()) {
        DiscardMouseMessages(live->GetSafeHwnd());
        // Messages are addressed to single windows, so the panel's direct children have to be
        // cleared one by one. Their pending paint messages are dropped as well.
        for (CWnd* child = live->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
            DiscardMouseMessages(child->GetSafeHwnd());
            DiscardPaintMessages(child->GetSafeHwnd());
        }
    }
}

// ---- Stage and focus -------------------------------------------------------------------------

void ConditionPanelDlg::SetXY(int x, int y, BOOL send)
{
    m_xText.SetWindowText(Format("X=%.2lf", PulsesToMicronsXY(x)));
    m_yText.SetWindowText(Format("Y=%.2lf", PulsesToMicronsXY(y)));
    if (send)
        if (MicroscopeControl* mic = Microscope())
            mic->MoveAbsoluteXY(x, y, FALSE, -1);
}

void ConditionPanelDlg::ShowZText(int z)
{
    const CString text = Format("%.2lf um", PulsesToMicronsZ(z));
    m_zText.SetWindowText(text);
    // While Z is fixed the value text shows the fixed height, so only the other text follows the
    // stage.
    if (m_fixZButton.GetCheck() != BST_CHECKED)
        m_zValueText.SetWindowText(text);
}

void ConditionPanelDlg::SetZ(int z, BOOL send)
{
    // Negated, as the scroll range is; OnVScroll and OnMouseWheel turn the position back the same
    // way.
    m_zScroll.SetScrollPos(-z);
    ShowZText(z);
    if (!send)
        return;
    if (MicroscopeControl* mic = Microscope()) {
        // Must come before the move, while the microscope still reports the height to return to.
        RememberUndoZ();
        mic->MoveAbsoluteZ(z, FALSE, -1);
    }
}

void ConditionPanelDlg::RememberUndoZ()
{
    if (MicroscopeControl* mic = Microscope()) {
        m_nUndoZ = mic->m_state.z;
        m_undoButton.EnableWindow(TRUE);
    }
}

void ConditionPanelDlg::ClearUndoZ()
{
    // A reserved value marks that there is nothing to undo; OnUndo tests it, and the button is
    // disabled with it.
    m_nUndoZ = kNoUndoZ;
    Enable(m_undoButton, false);
}

void ConditionPanelDlg::OnUndo()
{
    // SetZ remembers the present height before moving, so undo can itself be undone. After a move
    // from 100 to 300, the first click goes to 100 and remembers 300, and the next one returns to
    // 300.
    if (m_nUndoZ != kNoUndoZ)
        SetZ(m_nUndoZ, TRUE);
}

void ConditionPanelDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    // Scroll messages that do not come from the Z bar go to the base class.
    if (!bar || bar->GetSafeHwnd() != m_zScroll.GetSafeHwnd()) {
        CBaseDialog::OnVScroll(code, pos, bar);
        return;
    }
    if (code == SB_ENDSCROLL) {
        // Only the end of a scroll moves the stage; the wheel then follows the focus taken here.
        SetFocus();
        // Asked for again instead of assuming this window, because a dialog may pass the focus on
        // to one of its controls.
        m_hWheelWnd = ::GetFocus();
        SetZ(-m_zScroll.GetScrollPos(), TRUE);
        return;
    }
    int minPos = 0;
    int maxPos = 0;
    m_zScroll.GetScrollRange(SB_CTL, &minPos, &maxPos);
    // Works out the new position from the scroll code, the present range and the Z rate setting.
    // Until the scroll ends, only the bar and the texts follow it.
    const int next =
        ZScrollPosition(code, static_cast<int>(pos), m_zScroll.GetScrollPos(), minPos, maxPos, g_settings->RATE_Z);
    m_zScroll.SetScrollPos(next);
    ShowZText(-next);
}

BOOL ConditionPanelDlg::OnMouseWheel(UINT, short delta, CPoint)
{
    // The wheel moves the focus only while the window that had the focus after the last scroll
    // still has it. Clicking into another control therefore ends wheel focusing.
    if (!m_hWheelWnd || ::GetFocus() != m_hWheelWnd)
        return FALSE;
    int minPos = 0;
    int maxPos = 0;
    m_zScroll.GetScrollRange(SB_CTL, &minPos, &maxPos);
    // Wheel up counts as line up, towards smaller bar positions and so towards higher Z. Unlike
    // dragging, each wheel message moves the stage at once.
    const int next = ZScrollPosition(delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0, m_zScroll.GetScrollPos(), minPos, maxPos,
                                     g_settings->RATE_Z);
    SetZ(-next, TRUE);
    return TRUE;
}

LRESULT ConditionPanelDlg::OnZPressed(WPARAM, LPARAM notifyId)
{
    // The undo height is recorded through the callback, so it is left to the drive code whether
    // and when a press counts as a move to be undone.
    StartZButtonDrive(Microscope(), notifyId, [this] { RememberUndoZ(); });
    return 0;
}

LRESULT ConditionPanelDlg::OnZReleased(WPARAM, LPARAM notifyId)
{
    StopZButtonDrive(Microscope(), notifyId);
    return 0;
}

LRESULT ConditionPanelDlg::OnPadPressed(WPARAM, LPARAM id)
{
    if (MicroscopeControl* mic = Microscope())
        HandleJogPadPressed(*mic, id);
    return 0;
}

LRESULT ConditionPanelDlg::OnPadReleased(WPARAM, LPARAM id)
{
    if (MicroscopeControl* mic = Microscope())
        HandleJogPadReleased(*mic, id);
    return 0;
}

void ConditionPanelDlg::OnFixZ()
{
    MicroscopeControl* mic = Microscope();
    if (!mic || !m_pDocument)
        return;
    // The button has already changed its check when the click arrives, so this is the new state,
    // not the old one.
    const bool fixed = m_fixZButton.GetCheck() == BST_CHECKED;
    const int z = mic->m_state.z;
    // Fixing Z holds for the channel on every objective of both tables.
    for (int o = 0; o < 3; ++o)
        for (int t = 0; t < 2; ++t) {
            // Objective and table run through all their values while the channel stays the current
            // one, which makes six conditions. Releasing clears the flag but leaves the stored
            // height.
            CObCondition& condition = m_pDocument->presets[o][m_nChannel - 1][t];
            condition.fixedZ = fixed ? 1 : 0;
            if (fixed)
                condition.pointZ = z;
        }
    if (fixed) {
        CameraControl* camera = Camera();
        if (camera)
            camera->SendSuspended(1);
        // The target is the position the microscope reports now. Image taking on the camera is
        // suspended just before this call and resumed just after it.
        mic->MoveAbsoluteXYZ(mic->m_state.x, mic->m_state.y, z, 1);
        if (camera)
            camera->SendSuspended(0);
        // The earlier undo height belongs to the time before Z was fixed, so it is dropped.
        ClearUndoZ();
    } else {
        SetZ(z, FALSE);
    }
    // Runs after the presets were written, since the button, the colour and the value text are
    // taken from them.
    UpdateFixZ();
}

void ConditionPanelDlg::UpdateFixZ()
{
    // Without a document there is no condition, which is shown as Z not being fixed.
    const CObCondition* condition = CurrentCondition();
    const bool fixed = condition && condition->fixedZ != 0;
    m_fixZButton.SetCheck(fixed ? BST_CHECKED : BST_UNCHECKED);
    m_zValueText.SetTextColor(fixed ? kRed : kBlack);
    Enable(m_goButton, fixed);
    // The fixed height comes from the preset, so it stays the same on display while the stage
    // moves.
    if (fixed)
        m_zValueText.SetWindowText(Format("%.2lf um", PulsesToMicronsZ(condition->pointZ)));
    else if (MicroscopeControl* mic = Microscope())
        m_zValueText.SetWindowText(Format("%.2lf um", PulsesToMicronsZ(mic->m_state.z)));
}

void ConditionPanelDlg::OnGoFixedZ()
{
    MicroscopeControl* mic = Microscope();
    const CObCondition* condition = CurrentCondition();
    if (!mic || !condition)
        return;
    // Bypasses SetZ so that no undo height is recorded, and the one held so far is cleared as
    // well.
    mic->MoveAbsoluteZ(condition->pointZ, FALSE, -1);
    ClearUndoZ();
}

// ---- Wells -----------------------------------------------------------------------------------

void ConditionPanelDlg::SetWell(int well, BOOL send)
{
    m_wellList.SetCurSel(WellListItem(well));
    for (int i = 0; i < 4; ++i)
        m_wellButtons[i].SetCheck(i + 1 == well ? BST_CHECKED : BST_UNCHECKED);
    if (!send || !m_pMainDlg)
        return;
    // In setting mode the target goes back to a new point before the dish moves, because the
    // selected point does not belong to the newly chosen well.
    if (Mode() == kModeSetting)
        m_pMainDlg->SelectPoint(-1, TRUE);
    m_pMainDlg->SendDish(well, 0, 0, 0);
}

void ConditionPanelDlg::OnWellChosen()
{
    const int item = m_wellList.GetCurSel();
    if (item >= 0)
        SetWell(static_cast<int>(m_wellList.GetItemData(item)), TRUE);
}

// Id 1323 gives well 3; the ids run without gaps from IDC_WELL1.
void ConditionPanelDlg::OnWellButton(UINT id) { SetWell(static_cast<int>(id) - IDC_WELL1 + 1, TRUE); }

// ---- Settings files --------------------------------------------------------------------------

void ConditionPanelDlg::OnLoadSettings()
{
    if (!m_pDocument)
        return;
    ui::FileDialogRequest request;
    request.open = true;
    request.filter = GetEditionTitle() + " settings files (*.xml)|*.xml||";
    request.defaultExtension = "xml";
    request.flags = kOfnHideReadOnly | kOfnOverwritePrompt;
    request.initialFolder = g_settings->SETTINGS;
    if (!ui::Dialogs()->FileDialog(m_hWnd, request))
        return;
    // Nine entries are enough for three objectives with three channels. The same limit is passed
    // to the loader, and only the first count entries are looked at.
    CObCondition read[9];
    const int count = CXmlFileReader::LoadChannelSettings(request.fileName, read, 9, *m_pDocument);
    const CObCondition* found = nullptr;
    // The first entry for the current objective and channel wins; later duplicates are not
    // considered.
    for (int i = 0; i < count; ++i)
        if (read[i].objective == m_nObjective && read[i].filter == m_nChannel) {
            found = &read[i];
            break;
        }
    const std::string objectiveName = GetObjectiveName(m_nObjective, -1);
    const std::string filterName = GetFilterName(m_nChannel);
    if (!found) {
        ::MessageBox(m_hWnd,
                     Format2("The setting of objective=%s and filter=%s is not included in this file.", objectiveName,
                             filterName)
                         .c_str(),
                     nullptr, MB_OK);
        return;
    }
    CameraControl* camera = Camera();
    // The resolution of an existing point must not change during a run, so such a file entry is
    // refused before anything is written to the document.
    if (m_pDocument->statusRunning && m_nTargetPoint >= 0 && camera &&
        found->resolution != camera->m_state.resolution) {
        ::MessageBox(m_hWnd,
                     Format2("A Resolution of the setting of objective=%s and filter=%s is different.", objectiveName,
                             filterName)
                         .c_str(),
                     nullptr, MB_OK);
        return;
    }
    // Can be dereferenced because the document was checked at the top, and that is the only case
    // in which CurrentCondition returns null.
    CObCondition& condition = *CurrentCondition();
    condition = *found;
    if (m_pMainDlg)
        m_pMainDlg->SyncPresetResolutions(condition.resolution, m_nObjective);
    // The presets have to be in their final state here, including the resolution passed on above,
    // because the whole set is sent and then applied.
    SendPresetsToStand();
    ApplyCondition(TRUE);
    // Clicks queued up while the settings were being sent are dropped, so they do not act on the
    // panel afterwards.
    DiscardMouseMessages(nullptr);
}

void ConditionPanelDlg::OnSaveSettings()
{
    if (m_pMainDlg)
        m_pMainDlg->RunSaveSettingsDialog(this, m_pDocument, m_nObjective, m_nChannel);
}

// ---- Fluorescence channel menu ---------------------------------------------------------------

void ConditionPanelDlg::OnContextMenu(CWnd*, CPoint point)
{
    // The menu command carries no channel, so the button under the pointer is remembered here for
    // OnFilterSettings. A negative value means that no button was hit, and no menu opens.
    m_nMenuChannel = ChannelButtonAt(&m_channelButtons[0], point);
    if (m_nMenuChannel >= 0)
        TrackChannelMenu(*this, point);
}

void ConditionPanelDlg::OnFilterSettings()
{
    // When the editing reports no change, the document, the buttons and the live panel stay as
    // they are.
    if (!EditChannelFilterSettings(*this, m_nMenuChannel, [this](CDialog& dialog) { return RunDialog(dialog); }))
        return;
    // The document keeps its own filter settings and must load them again from the stored ones.
    // After that the button names and pictures and the live panel's tool buttons are renewed.
    if (m_pDocument)
        m_pDocument->filterSettings.LoadFromSettings();
    RebuildChannelButtons();
    if (LiveDlg* live = m_pMainDlg ? m_pMainDlg->GetLivePanel() : nullptr; live && live->GetSafeHwnd())
        live->UpdateToolButtons();
}

// ---- Painting --------------------------------------------------------------------------------

BOOL ConditionPanelDlg::OnEraseBkgnd(CDC* dc)
{
    BITMAP bm{};
    // If the bitmap could not be loaded, the base class paints the background instead.
    if (!m_background.GetSafeHandle() || !m_background.GetBitmap(&bm))
        return CBaseDialog::OnEraseBkgnd(dc);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&m_background);
    dc->BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
    // The bitmap has to be taken out of the memory context before that is destroyed, since it
    // belongs to the panel and is selected again at the next painting.
    mem.SelectObject(old);
    return TRUE;
}

HBRUSH ConditionPanelDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    if (kind == CTLCOLOR_BTN || kind == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_whiteBrush.GetSafeHandle());
    if (kind == CTLCOLOR_SCROLLBAR)
        return static_cast<HBRUSH>(m_lightBrush.GetSafeHandle());
    if (kind == CTLCOLOR_STATIC && wnd) {
        const HWND hwnd = wnd->GetSafeHwnd();
        // Sliders and radio buttons ask for their background as static controls, so they are found
        // by window handle. They get the light brush to match the labels around them; other
        // statics go to the base class.
        for (CWnd* light : {static_cast<CWnd*>(&m_diaSlider), static_cast<CWnd*>(&m_epiSlider),
                            static_cast<CWnd*>(&m_gainSlider), static_cast<CWnd*>(&m_levelRadios[0]),
                            static_cast<CWnd*>(&m_levelRadios[1]), static_cast<CWnd*>(&m_levelRadios[2])})
            if (hwnd == light->GetSafeHwnd())
                return static_cast<HBRUSH>(m_lightBrush.GetSafeHandle());
    }
    return CBaseDialog::OnCtlColor(dc, wnd, kind);
}
