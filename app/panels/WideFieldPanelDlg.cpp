/*
 * Shows and changes the settings of the wide-field view, nearly all of which live elsewhere: use
 * flags in the document, channel mask and zoom in the main window, position and well in the
 * microscope state, the register flag in the settings. Handlers write to the owner and then set
 * the buttons from what it holds. OnShowPanel borrows the document's three objective flags and
 * OnHidePanel gives them back, so a show needs its hide. Main window, document and microscope may
 * each be absent, and the part that needs them is then skipped or uses a default.
 */
#include "WideFieldPanelDlg.h"

#include "ConditionPanelDlg.h"
#include "ConditionRules.h"
#include "FilterSettingsDlg.h"
#include "MainWindowServices.h"
#include "MicroscopeControl.h"
#include "NameTables.h"
#include "Settings.h"
#include "TimeLapseSettingDlg.h"

#include "model/ExperimentDoc.h"
#include "res/WideFieldPanelResourceIds.h"
#include "ui/CMenu.h"
#include "tevokmic/TevokMicPort.h"

#include <cstdio>
#include <string>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kNewPointGround = RGB(183, 201, 213);

// The channel tables run in parallel: index i means the same channel in each, and i + 1 is the
// number the filter functions take.
constexpr int kChannelIds[3] = {IDC_WFP_CHANNEL_PH, IDC_WFP_CHANNEL_FL1, IDC_WFP_CHANNEL_FL2};
// One hex digit per channel, so a mask of 0x101 lights the first and third buttons.
constexpr int kChannelBits[3] = {0x001, 0x010, 0x100};
constexpr int kUseIds[3] = {IDC_WFP_USE_PH, IDC_WFP_USE_FL1, IDC_WFP_USE_FL2};
constexpr int kObjectiveUseIds[3] = {IDC_WFP_USE_OBJECTIVE1, IDC_WFP_USE_OBJECTIVE2, IDC_WFP_USE_OBJECTIVE3};
constexpr int kObjectiveIds[3] = {IDC_WFP_OBJECTIVE1, IDC_WFP_OBJECTIVE2, IDC_WFP_OBJECTIVE3};
constexpr int kFieldIds[3] = {IDC_WFP_FIELD1, IDC_WFP_FIELD2, IDC_WFP_FIELD3};
// Full, 2x, 4x, then the three objective zooms.
constexpr int kZoomIds[6] = {IDC_WFP_ZOOM_FULL,       IDC_WFP_ZOOM_2X,         IDC_WFP_ZOOM_4X,
                             IDC_WFP_ZOOM_OBJECTIVE1, IDC_WFP_ZOOM_OBJECTIVE2, IDC_WFP_ZOOM_OBJECTIVE3};
constexpr int kZoomCaptionIds[6] = {IDC_WFP_ZOOM_CAPTION_FULL,       IDC_WFP_ZOOM_CAPTION_2X,
                                    IDC_WFP_ZOOM_CAPTION_4X,         IDC_WFP_ZOOM_CAPTION_OBJECTIVE1,
                                    IDC_WFP_ZOOM_CAPTION_OBJECTIVE2, IDC_WFP_ZOOM_CAPTION_OBJECTIVE3};
// Indexed like kZoomIds. The first three values are the same for both nosepiece types; only the
// objective zooms differ.
constexpr int kZooms[6] = {100, 200, 400, 2000, 4000, 8000};
constexpr int kLowZooms[6] = {100, 200, 400, 1200, 2400, 4800};
// One row per objective, with the faces in the order LoadBitmaps takes them. The first two are
// equal, so an objective button looks the same checked or unchecked.
constexpr UINT kLowObjectiveBitmaps[3][3] = {{347, 347, 346}, {364, 364, 363}, {366, 366, 365}};
constexpr UINT kObjectiveBitmaps[3][3] = {{364, 364, 363}, {366, 366, 365}, {368, 368, 367}};
constexpr UINT kWellBitmaps[4][2] = {{708, 709}, {710, 711}, {712, 713}, {714, 715}};

// Pixel places in the panel (385 x 570).
constexpr int kChannelX[3] = {24, 144, 264};
constexpr int kZoomX[6] = {12, 74, 136, 198, 260, 322};
constexpr int kPadX = 94;
constexpr int kPadY = 212;
constexpr int kPadOffset = 95;

// `format` must hold exactly one conversion for a double. Text beyond 63 characters is cut off.
CString Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return CString(text);
}

// Show, Enable and Check skip a control that has no window yet, so the refresh methods can run
// before OnInitDialog has subclassed the controls.
void Show(CWnd& wnd, bool show)
{
    if (wnd.GetSafeHwnd())
        wnd.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void Enable(CWnd& wnd, bool enable)
{
    if (wnd.GetSafeHwnd())
        wnd.EnableWindow(enable ? TRUE : FALSE);
}

void Check(CButton& button, bool checked)
{
    if (!button.GetSafeHwnd())
        return;
    button.SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
    button.Invalidate();
}

} // namespace

// Radio 4 gives 4000, or 2400 with the low nosepiece. An index outside 0 to 5 gives -1.
int WideFieldZoomOfRadio(int radio, bool lowNosepiece)
{
    if (radio < 0 || radio >= 6)
        return -1;
    return lowNosepiece ? kLowZooms[radio] : kZooms[radio];
}

int WideFieldRadioOfZoom(int zoom)
{
    // Both tables can be searched without knowing the nosepiece because no value stands at
    // different places in them: 4000 and 2400 both give 4. A zoom in neither table gives -1.
    for (int i = 0; i < 6; ++i)
        if (kZooms[i] == zoom || kLowZooms[i] == zoom)
            return i;
    return -1;
}

// Some ranges cover a single id: the range macro passes the id to the handler, which lets several
// buttons share one method. The four well ids must be consecutive, since OnInitDialog and OnWell
// count from IDC_WFP_WELL1.
BEGIN_MESSAGE_MAP(WideFieldPanelDlg, CBaseDialog)
ON_COMMAND_RANGE(IDC_WFP_CHANNEL_FL1, IDC_WFP_CHANNEL_FL2, OnChannelButton)
ON_COMMAND_RANGE(IDC_WFP_CHANNEL_PH, IDC_WFP_CHANNEL_PH, OnChannelButton)
ON_COMMAND_RANGE(IDC_WFP_USE_PH, IDC_WFP_USE_PH, OnUseCheck)
ON_COMMAND_RANGE(IDC_WFP_USE_FL1, IDC_WFP_USE_FL1, OnUseCheck)
ON_COMMAND_RANGE(IDC_WFP_USE_FL2, IDC_WFP_USE_FL2, OnUseCheck)
ON_COMMAND_RANGE(IDC_WFP_ZOOM_OBJECTIVE1, IDC_WFP_ZOOM_OBJECTIVE3, OnZoom)
ON_COMMAND_RANGE(IDC_WFP_ZOOM_FULL, IDC_WFP_ZOOM_FULL, OnZoom)
ON_COMMAND_RANGE(IDC_WFP_WELL1, IDC_WFP_WELL1 + 3, OnWell)
ON_BN_CLICKED(IDC_WFP_REGIST_WIDE_FIELD, OnRegistWideField)
ON_MESSAGE(WM_TEVOK_PAD_PRESSED, OnPadPressed)
ON_MESSAGE(WM_TEVOK_PAD_RELEASED, OnPadReleased)
ON_WM_CONTEXTMENU()
ON_COMMAND(ID_FILTER_SETTINGS, OnFilterSettings)
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

WideFieldPanelDlg::WideFieldPanelDlg(CWnd* parent) : CBaseDialog(IDD_WIDE_FIELD_PANEL, parent), m_jogPad(this)
{
    m_background.LoadBitmap(IDB_WFP_BACKGROUND);
    m_whiteBrush.CreateSolidBrush(kWhite);
}

WideFieldPanelDlg::~WideFieldPanelDlg() = default;

// May return null, so callers test the result before each use.
MicroscopeControl* WideFieldPanelDlg::Microscope() { return m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr; }

// ---- Set-up ------------------------------------------------------------------------------------

BOOL WideFieldPanelDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    MicroscopeControl* mic = Microscope();
    // Without a microscope the panel is laid out for the nosepiece that is not low.
    const bool low = mic && mic->IsNosepieceTypeLow();
    // Objectives count from 1 here, while the arrays below count from 0. The first one is the
    // default without a main window.
    const int wideObjective = m_pMainDlg ? m_pMainDlg->GetWideFieldObjective() : 1;

    // Subclassing comes first because MoveWindow needs the control's window.
    auto text = [this](CColorStatic& t, int id, COLORREF ground, int x, int y, int cx, int cy) {
        t.SubclassDlgItem(static_cast<UINT>(id), this);
        t.SetTextColor(RGB(0, 0, 0));
        t.SetBkColor(ground);
        t.MoveWindow(x, y, cx, cy);
    };

    for (int i = 0; i < 3; ++i) {
        m_channelButtons[i].SubclassDlgItem(static_cast<UINT>(kChannelIds[i]), this);
        m_channelButtons[i].MoveWindow(kChannelX[i], 12, 96, 24);
        m_channelUse[i].SubclassDlgItem(static_cast<UINT>(kUseIds[i]), this);
        m_channelUse[i].MoveWindow(kChannelX[i], 42, 16, 16);

        // Only the wide-field objective's controls show; they share one place.
        m_objectiveUse[i].SubclassDlgItem(static_cast<UINT>(kObjectiveUseIds[i]), this);
        m_objectiveUse[i].MoveWindow(24, 76, 16, 16);
        m_objectiveUse[i].EnableWindow(FALSE);
        CBitmapCheckButton& objective = m_objectiveButtons[i];
        objective.SubclassDlgItem(static_cast<UINT>(kObjectiveIds[i]), this);
        const UINT* ids = low ? kLowObjectiveBitmaps[i] : kObjectiveBitmaps[i];
        objective.LoadBitmaps(ids[0], ids[1], ids[2]);
        const std::string name = GetObjectiveName(i + 1, -1);
        objective.SetWindowText(name.c_str());
        objective.SetToolTipText(name.c_str());
        objective.MoveWindow(46, 72, 64, 24);
        text(m_fieldTexts[i], kFieldIds[i], kWhite, 116, 76, 110, 16);
        double width = 0;
        double height = 0;
        GetFieldOfViewScaled(m_pDocument ? m_pDocument->ccdModel : 0, GetObjectiveMagnification(i + 1, -1), width,
                             height);
        char fov[64];
        // Rounded to whole numbers: a width of 870.4 and a height of 660.2 read "870x660um".
        std::snprintf(fov, sizeof fov, "%.0lfx%.0lfum", width, height);
        m_fieldTexts[i].SetWindowText(fov);
        // With wide-field objective 2 only the controls at index 1 are shown.
        const bool shown = i + 1 == wideObjective;
        Show(m_objectiveUse[i], shown);
        Show(objective, shown);
        Show(m_fieldTexts[i], shown);
    }

    m_registFace.SubclassDlgItem(IDC_WFP_REGIST_FACE, this);
    // All faces use one bitmap, so this button never changes its look. The click is handled by the
    // check box beside it, m_registCheck.
    m_registFace.LoadBitmaps(IDB_WFP_REGIST_FACE, IDB_WFP_REGIST_FACE, IDB_WFP_REGIST_FACE);
    m_registFace.SetToolTipText("Register WideField");
    m_registFace.MoveWindow(46, 106, 84, 24);
    m_registCheck.SubclassDlgItem(IDC_WFP_REGIST_WIDE_FIELD, this);
    m_registCheck.MoveWindow(24, 110, 16, 16);
    text(m_wideFieldText, IDC_WFP_WIDE_FIELD_TEXT, kWhite, 136, 110, 70, 16);
    text(m_newPointOnly, IDC_WFP_NEW_POINT_ONLY, kNewPointGround, 212, 110, 100, 16);

    for (int i = 0; i < 6; ++i) {
        CBitmapCheckButton& zoom = m_zoomButtons[i];
        zoom.SubclassDlgItem(static_cast<UINT>(kZoomIds[i]), this);
        if (i == 0)
            zoom.LoadBitmaps(IDB_WFP_ZOOM_FULL, IDB_WFP_ZOOM_FULL_CHECKED, IDB_WFP_ZOOM_FULL);
        else
            zoom.LoadBitmaps(IDB_WFP_ZOOM, IDB_WFP_ZOOM_CHECKED, IDB_WFP_ZOOM);
        // Places 3 to 5 map to objectives 1 to 3, hence i - 2.
        const std::string tip = i == 0 ? "Full" : i == 1 ? "2x" : i == 2 ? "4x" : GetObjectiveName(i - 2, -1);
        zoom.SetToolTipText(tip.c_str());
        if (i >= 3)
            zoom.SetWindowText(tip.c_str());
        zoom.MoveWindow(kZoomX[i], 150, 52, 24);
        text(m_zoomCaptions[i], kZoomCaptionIds[i], kWhite, kZoomX[i], 178, 52, 16);
        if (i >= 3)
            m_zoomCaptions[i].SetWindowText(tip.c_str());
    }

    // EnableChannels leaves the pad alone until this call has given its buttons windows.
    m_jogPad.Create(kPadX, kPadY, kPadOffset);

    // The well buttons are created in every case but shown only for a four-well dish; without a
    // microscope they stay hidden.
    const bool fourWells = mic && mic->IsDishTypeFourReam();
    text(m_wellLabel, IDC_WFP_WELL_LABEL, kWhite, 24, 430, 40, 16);
    for (int i = 0; i < 4; ++i) {
        CBitmapCheckButton& well = m_wellButtons[i];
        well.SubclassDlgItem(static_cast<UINT>(IDC_WFP_WELL1 + i), this);
        well.LoadBitmaps(kWellBitmaps[i][0], kWellBitmaps[i][1], kWellBitmaps[i][0]);
        char tip[16];
        std::snprintf(tip, sizeof tip, "Well %d", i + 1);
        well.SetToolTipText(tip);
        // The buttons stand 60 pixels apart, at x = 70, 130, 190 and 250.
        well.MoveWindow(70 + i * 60, 428, 54, 16);
        Show(well, fourWells);
    }
    Show(m_wellLabel, fourWells);

    text(m_xText, IDC_WFP_X_TEXT, kWhite, 24, 470, 120, 16);
    text(m_yText, IDC_WFP_Y_TEXT, kWhite, 24, 490, 120, 16);

    UpdateChannelFaces();
    return TRUE;
}

BOOL WideFieldPanelDlg::PreTranslateMessage(MSG* msg)
{
    // Keeps Enter and Escape from reaching the dialog's OK and Cancel handling, which would end
    // the panel.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

// Runs at set-up, at each show and after the filter settings were edited, so that names and
// bitmaps follow the current filters.
void WideFieldPanelDlg::UpdateChannelFaces()
{
    for (int i = 0; i < 3; ++i) {
        CBitmapCheckButton& button = m_channelButtons[i];
        if (!button.GetSafeHwnd())
            continue;
        UINT normal = 0;
        UINT checked = 0;
        UINT pushed = 0;
        GetChannelButtonBitmaps(i + 1, normal, checked, pushed);
        button.LoadBitmaps(normal, checked, pushed);
        const std::string name = GetFilterName(i + 1);
        button.SetWindowText(name.c_str());
        button.SetToolTipText(name.c_str());
        button.Invalidate();
    }
}

// ---- Show and hide -------------------------------------------------------------------------------

void WideFieldPanelDlg::OnShowPanel()
{
    // Showing the panel lifts an earlier editing lock. TakeOverObjectives must come before
    // ShowUseChecks, because it rewrites the objective flags that the checks display.
    m_bEditing = TRUE;
    UpdateChannelFaces();
    TakeOverObjectives();
    ShowUseChecks();
    UpdateControls();
    CheckZoomRadios();
    CheckChannelRadios();
    Check(m_registCheck, g_settings->REGIST_WIDE_FIELD != 0);
}

void WideFieldPanelDlg::OnHidePanel()
{
    // Restores only what a show has saved. Clearing the mark afterwards keeps a second hide from
    // writing the old flags over later changes.
    if (m_bObjectivesTaken && m_pDocument) {
        CExperimentInfo& info = m_pDocument->info;
        info.useNosepieceL = m_savedObjectiveUse[0];
        info.useNosepieceM = m_savedObjectiveUse[1];
        info.useNosepieceH = m_savedObjectiveUse[2];
    }
    m_bObjectivesTaken = false;
}

void WideFieldPanelDlg::TakeOverObjectives()
{
    // Without a document nothing is marked as taken, so the next hide restores nothing.
    if (!m_pDocument)
        return;
    CExperimentInfo& info = m_pDocument->info;
    std::int32_t* const flags[3] = {&info.useNosepieceL, &info.useNosepieceM, &info.useNosepieceH};
    // A second show without a hide keeps the flags saved the first time.
    if (!m_bObjectivesTaken)
        for (int i = 0; i < 3; ++i)
            m_savedObjectiveUse[i] = *flags[i];
    m_bObjectivesTaken = true;
    const int wideObjective = m_pMainDlg ? m_pMainDlg->GetWideFieldObjective() : 1;
    // Leaves exactly the wide-field objective in use: objective 2 gives the flags 0, 1, 0. The
    // document holds these values until OnHidePanel.
    for (int i = 0; i < 3; ++i)
        *flags[i] = i + 1 == wideObjective ? 1 : 0;
}

// ---- Refresh -------------------------------------------------------------------------------------

void WideFieldPanelDlg::UpdateControls()
{
    // Comes before the microscope test so that the buttons are brought up to date even without
    // one.
    EnableChannels();
    MicroscopeControl* mic = Microscope();
    if (!mic)
        return;
    // The state holds the position in pulses; a converted value of 12.5 is shown as "X=12.50".
    m_xText.SetWindowText(Format("X=%.2lf", PulsesToMicronsXY(mic->m_state.x)));
    m_yText.SetWindowText(Format("Y=%.2lf", PulsesToMicronsXY(mic->m_state.y)));
    SelectWellRadio(mic->m_state.well);
}

void WideFieldPanelDlg::EnableEditing(BOOL enable)
{
    // The value is kept so that later refreshes through UpdateControls respect the lock.
    m_bEditing = enable;
    EnableChannels();
}

void WideFieldPanelDlg::EnableChannels()
{
    MicroscopeControl* mic = Microscope();
    // The fluorescence controls depend on a mounted fiber; without a microscope it counts as not
    // mounted and they are hidden.
    const bool flMounted = mic && mic->m_state.fiberMounted == StatusTrue;
    const bool editing = m_bEditing != FALSE;
    // Without a document no channel counts as used, which disables the three channel buttons.
    std::int32_t use[3] = {0, 0, 0};
    if (m_pDocument) {
        use[0] = m_pDocument->info.usePh;
        use[1] = m_pDocument->info.useFL1;
        use[2] = m_pDocument->info.useFL2;
    }
    Enable(m_channelButtons[0], editing && use[0]);
    for (int i = 1; i < 3; ++i) {
        Show(m_channelButtons[i], flMounted);
        Enable(m_channelButtons[i], editing && flMounted && use[i]);
        Show(m_channelUse[i], flMounted);
        // The use check does not depend on its own flag, unlike the channel button; otherwise an
        // unused channel could not be switched on again.
        Enable(m_channelUse[i], editing && flMounted);
    }
    Enable(m_channelUse[0], editing);
    for (CBitmapCheckButton& objective : m_objectiveButtons)
        Enable(objective, editing);
    // EnableEditing can be called before the pad has been created, so its first button is tested
    // for a window.
    if (m_jogPad.Button(0).GetSafeHwnd())
        m_jogPad.EnableAll(editing ? TRUE : FALSE);
}

void WideFieldPanelDlg::ShowUseChecks()
{
    if (!m_pDocument)
        return;
    const CExperimentInfo& info = m_pDocument->info;
    // Entries 0 to 2 are the channels and 3 to 5 the objectives, which is why the loop reads
    // flags[3 + i].
    const std::int32_t flags[6] = {info.usePh,         info.useFL1,        info.useFL2,
                                   info.useNosepieceL, info.useNosepieceM, info.useNosepieceH};
    for (int i = 0; i < 3; ++i) {
        Check(m_channelUse[i], flags[i] != 0);
        Check(m_objectiveUse[i], flags[3 + i] != 0);
    }
}

void WideFieldPanelDlg::CheckZoomRadios()
{
    // A zoom that matches no radio, or a missing main window, gives -1 and leaves all six
    // unchecked.
    const int radio = m_pMainDlg ? WideFieldRadioOfZoom(m_pMainDlg->GetWideFieldZoom()) : -1;
    for (int i = 0; i < 6; ++i)
        Check(m_zoomButtons[i], i == radio);
}

void WideFieldPanelDlg::CheckChannelRadios()
{
    const int mask = m_pMainDlg ? m_pMainDlg->GetWideFieldChannelMask() : 0;
    // Channels are independent, so several buttons can be lit at once, unlike the zoom radios.
    for (int i = 0; i < 3; ++i)
        Check(m_channelButtons[i], (mask & kChannelBits[i]) != 0);
}

void WideFieldPanelDlg::SelectWellRadio(int well)
{
    // Wells count from 1; a value outside 1 to 4 leaves all the buttons unchecked.
    for (int i = 0; i < 4; ++i)
        Check(m_wellButtons[i], i + 1 == well);
}

// ---- Actions -------------------------------------------------------------------------------------

void WideFieldPanelDlg::OnChannelButton(UINT id)
{
    if (!m_pMainDlg)
        return;
    for (int i = 0; i < 3; ++i)
        if (static_cast<int>(id) == kChannelIds[i]) {
            // Toggles one channel and leaves the others: 0x011 with the second button becomes
            // 0x001.
            m_pMainDlg->SetWideFieldChannelMask(m_pMainDlg->GetWideFieldChannelMask() ^ kChannelBits[i]);
            break;
        }
    // Sets the buttons from the main window's mask rather than from the click, so they show what
    // is really stored there.
    CheckChannelRadios();
}

void WideFieldPanelDlg::OnUseCheck(UINT id)
{
    if (!m_pDocument)
        return;
    CExperimentInfo& info = m_pDocument->info;
    std::int32_t* const channels[3] = {&info.usePh, &info.useFL1, &info.useFL2};
    for (int i = 0; i < 3; ++i) {
        if (static_cast<int>(id) != kUseIds[i])
            continue;
        const bool checked = m_channelUse[i].GetCheck() == BST_CHECKED;
        // A channel no longer used is no longer shown either.
        if (ChangeUseFlag(channels, i, checked) && !checked && m_pMainDlg) {
            const int mask = m_pMainDlg->GetWideFieldChannelMask();
            // The mask is written only when the channel was being shown: dropping the third
            // channel turns 0x101 into 0x001, while 0x001 is left alone.
            if (mask & kChannelBits[i])
                m_pMainDlg->SetWideFieldChannelMask(mask & ~kChannelBits[i]);
            CheckChannelRadios();
        }
        break;
    }
    // The boxes are set again from the document, so they match its flags whatever ChangeUseFlag
    // did with the click. UpdateControls then enables the channel buttons to suit.
    ShowUseChecks();
    UpdateControls();
}

void WideFieldPanelDlg::OnZoom(UINT id)
{
    MicroscopeControl* mic = Microscope();
    const bool low = mic && mic->IsNosepieceTypeLow();
    for (int i = 0; i < 6; ++i)
        if (static_cast<int>(id) == kZoomIds[i] && m_pMainDlg) {
            // The same radio means a different zoom per nosepiece: the first objective gives 2000,
            // or 1200 with the low one.
            m_pMainDlg->SetWideFieldZoom(WideFieldZoomOfRadio(i, low));
            break;
        }
    CheckZoomRadios();
}

void WideFieldPanelDlg::OnWell(UINT id)
{
    // Turns the id into a well number from 1: IDC_WFP_WELL1 + 2 is well 3.
    const int well = static_cast<int>(id) - IDC_WFP_WELL1 + 1;
    SelectWellRadio(well);
    if (!m_pMainDlg)
        return;
    // The point selection is cleared (-1) before the well is sent, since the target is then a well
    // and not a registered point.
    m_pMainDlg->SelectPoint(-1, TRUE);
    m_pMainDlg->SendDish(well, 0, 0, 0);
}

void WideFieldPanelDlg::OnRegistWideField()
{
    const int regist = m_registCheck.GetCheck() == BST_CHECKED ? 1 : 0;
    // The setting is stored first, even without a main window, so that the refreshes below run
    // with the new value already in place.
    g_settings.Change([regist](AppSettings& s) { s.REGIST_WIDE_FIELD = regist; });
    if (!m_pMainDlg)
        return;
    if (TimeLapseSettingDlg* setting = m_pMainDlg->GetSettingPanel())
        setting->UpdateRegisterState();
    m_pMainDlg->UpdateWideFieldRegisterState(FALSE);
}

LRESULT WideFieldPanelDlg::OnPadPressed(WPARAM, LPARAM id)
{
    // A pad message without a microscope does nothing but still counts as handled.
    if (MicroscopeControl* mic = Microscope())
        HandleJogPadPressed(*mic, id);
    return 0;
}

LRESULT WideFieldPanelDlg::OnPadReleased(WPARAM, LPARAM id)
{
    if (MicroscopeControl* mic = Microscope())
        HandleJogPadReleased(*mic, id);
    return 0;
}

// ---- Fluorescence channel menu -----------------------------------------------------------------

void WideFieldPanelDlg::OnContextMenu(CWnd*, CPoint point)
{
    // The channel is remembered because the menu's command arrives later in OnFilterSettings
    // without saying which button was clicked. A negative index means the point was on no channel
    // button, and no menu opens.
    m_nMenuChannel = ChannelButtonAt(&m_channelButtons[0], point);
    if (m_nMenuChannel >= 0)
        TrackChannelMenu(*this, point);
}

void WideFieldPanelDlg::OnFilterSettings()
{
    // A false result ends here, with document, faces and palettes left as they are.
    if (!EditChannelFilterSettings(*this, m_nMenuChannel, [this](CDialog& dialog) { return RunDialog(dialog); }))
        return;
    // The document has its own filter settings, so they are loaded again before the buttons and
    // the view's palettes are refreshed.
    if (m_pDocument)
        m_pDocument->filterSettings.LoadFromSettings();
    UpdateChannelFaces();
    if (m_pMainDlg)
        m_pMainDlg->ReapplyWideFieldPalettes();
}

// ---- Painting ------------------------------------------------------------------------------------

BOOL WideFieldPanelDlg::OnEraseBkgnd(CDC* dc)
{
    BITMAP bm{};
    // If the bitmap was not loaded, the base class paints the background.
    if (!m_background.GetSafeHandle() || !m_background.GetBitmap(&bm))
        return CBaseDialog::OnEraseBkgnd(dc);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&m_background);
    dc->BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
    // The old bitmap goes back before `mem` is destroyed, so that m_background is free to be
    // selected again at the next erase.
    mem.SelectObject(old);
    return TRUE;
}

HBRUSH WideFieldPanelDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    // Buttons and the dialog itself get the white brush, which matches the white ground of most
    // texts; other controls keep the base class's colours.
    if (kind == CTLCOLOR_BTN || kind == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_whiteBrush.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, kind);
}
