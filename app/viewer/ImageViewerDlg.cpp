/*
 * Runs the image viewer panel: its buttons, four small panes, one large pane, time slider and the
 * round being looked at. OnInitDialog builds the controls once. After that, OnShowPanel resets the
 * view state from the document at each showing, and OnHidePanel stops running work and remembers
 * the main mode. The message handlers follow a common path: update the shared state (m_roundCount,
 * m_currentRound, m_displayedPoints, m_dirty), then call UpdateDisplay to redraw. Points are
 * stored 1-based in m_displayedPoints and m_selectedPoint but 0-based in the document's lists, so
 * conversions by one occur throughout.
 */
#include "ImageViewerDlg.h"

#include "AcquisitionServices.h"
#include "NameTables.h"
#include "Settings.h"
#include "ViewerFrameSource.h"
#include "res/ViewerResourceIds.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "win/Clock.h"

#include <cstdio>

BEGIN_MESSAGE_MAP(CImageViewerDlg, CBaseDialog)
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_TEVOK_STOP_PLAYBACK, OnStopPlayback)
ON_MESSAGE(WM_TEVOK_EXPERIMENT_UPDATED, OnExperimentUpdated)
ON_MESSAGE(WM_POINTS_CHANGED, OnPointsChanged)
ON_MESSAGE(WM_SELECT_POINT, OnSelectPoint)
ON_MESSAGE(WM_TEVOK_GOTO_TIME, OnGotoTime)
ON_MESSAGE(WM_TEVOK_CALCULATE_DONE, OnCalculateDone)
ON_WM_TIMER()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

namespace {

// Picture buttons of the panel: id, kind, bitmaps (normal, pressed or checked, hover, disabled or
// third) and tooltip.
struct ButtonSpec {
    int id;
    bool check;
    // Check buttons use entries 0, 1 and 3 only; entry 2, the hover picture, is read just for the
    // hover buttons.
    UINT bitmaps[4];
    // May be null. The objective buttons start without a tooltip because SetObjectiveButtons names
    // them once the nosepiece kind is known.
    const char* tooltip;
};

// The objective rows are only starting pictures, since SetObjectiveButtons reloads them by
// nosepiece kind. The spread rows count up from IDC_SPREAD0, so those four control ids must stay
// consecutive.
constexpr ButtonSpec kButtons[] = {
    {IDC_VIEW_CHANNELS, true, {472, 473, 0, 0}, "Channels"},
    {IDC_VIEW_POINTS, true, {474, 475, 0, 0}, "Points"},
    {IDC_ZOOM_MINUS, false, {476, 477, 476, 476}, "minus"},
    {IDC_ZOOM_PLUS, false, {478, 479, 478, 478}, "plus"},
    {IDC_MODE_CLIPPING, true, {481, 482, 0, 0}, "clipping"},
    {IDC_MODE_SCROLL, true, {670, 671, 0, 0}, "scroll image"},
    {IDC_OBJECTIVE1, true, {487, 488, 0, 0}, nullptr},
    {IDC_OBJECTIVE2, true, {483, 484, 0, 0}, nullptr},
    {IDC_OBJECTIVE3, true, {485, 486, 0, 0}, nullptr},
    {IDC_SPREAD0, false, {501, 502, 501, 501}, "spread"},
    {IDC_SPREAD0 + 1, false, {501, 502, 501, 501}, "spread"},
    {IDC_SPREAD0 + 2, false, {501, 502, 501, 501}, "spread"},
    {IDC_SPREAD0 + 3, false, {501, 502, 501, 501}, "spread"},
    {IDC_REDUCE, false, {586, 587, 586, 586}, "reduce"},
    {IDC_CALCULATE, false, {579, 580, 579, 581}, "Calculate"},
    {IDC_PLAY_PAUSE, false, {519, 520, 519, 519}, "Pause"},
    {IDC_PLAY_SLOW_REVERSE, false, {527, 528, 527, 527}, "Slow Reverse"},
    {IDC_PLAY_SLOW, false, {535, 536, 535, 535}, "Slow Play"},
    {IDC_PLAY, false, {537, 538, 537, 537}, "Play"},
    {IDC_PLAY_FAST, false, {551, 552, 551, 551}, "Play FF"},
    {IDC_PLAY_MARK, false, {553, 554, 553, 553}, "Play Mark"},
    {IDC_PLAY_AB, false, {555, 556, 555, 555}, "Play AB"},
    {IDC_MARK_REGISTER, false, {561, 562, 561, 561}, "Mark Reg"},
    {IDC_STIMULATE_MARK, false, {563, 564, 563, 563}, "Stimulate"},
    {IDC_ROUND_PREV, false, {761, 762, 761, 763}, "Prev"},
    {IDC_ROUND_NEXT, false, {764, 765, 764, 766}, "Next"},
    {IDC_BLOCK_PREV, false, {768, 769, 768, 763}, "PrevBlock"},
    {IDC_BLOCK_NEXT, false, {771, 772, 771, 773}, "NextBlock"},
    {IDC_Z_FOCUS_MARK, false, {701, 702, 701, 703}, "Z focus mark"},
    {IDC_Z_FOCUS_GRAPH, false, {716, 717, 716, 718}, "Z focus graph"},
    {IDC_Z_MULTI_CH, false, {699, 699, 699, 699}, "Zstack-MultiCh"},
    {IDC_MULTI_CH_Z, false, {700, 700, 700, 700}, "MultiCh-Zstack"},
};

// Check buttons whose pictures come from the channel-button states.
constexpr int kChannelCheckIds[] = {IDC_PH_C,
                                    IDC_FL1_C,
                                    IDC_FL2_C,
                                    IDC_RATIO_C,
                                    IDC_RATIO_DIR_C,
                                    IDC_PH_P,
                                    IDC_FL1_P,
                                    IDC_FL2_P,
                                    IDC_RATIO_P,
                                    IDC_RATIO_DIR_P,
                                    IDC_PH_L,
                                    IDC_FL1_L,
                                    IDC_FL2_L,
                                    IDC_RATIO_L,
                                    IDC_CHANNEL_NAME0,
                                    IDC_CHANNEL_NAME1,
                                    IDC_CHANNEL_NAME2,
                                    864,
                                    865,
                                    866,
                                    867,
                                    IDC_POINT_BUTTON_LARGE};

// SetupButtons gives these texts a white background to match the white panel.
constexpr int kColorTextIds[] = {IDC_FOV1,        IDC_FOV2,        IDC_FOV3,         IDC_ROUND_NUMBER,
                                 IDC_ROUND_LABEL, IDC_BLOCK_LABEL, IDC_BLOCK_NUMBER, IDC_Z_LABEL};

// The keys a stimulation mark may be bound to (KEY_STIMULATE: 0 Space, 1 Return, 2 Shift, 3 Tab).
int StimulationKeyCode(int vk)
{
    switch (vk) {
    case VK_SPACE: return 0;
    case VK_RETURN: return 1;
    case VK_SHIFT: return 2;
    case VK_TAB: return 3;
    // A negative result means the key is not one of the four, and PreTranslateMessage then goes on
    // to its other key tests.
    default: return -1;
    }
}

// Smallest size of the panel in pixels. OnInitDialog enlarges the window to it but does not shrink
// a larger one.
constexpr int kPanelWidth = 830;
constexpr int kPanelHeight = 860;

} // namespace

// Packs the switches into one number: -1 for nothing chosen, 1 to 7 for a channel combination, and
// 8 to 23 once the ratio is on. The tests run from the largest combination to the smallest,
// because fl1 && fl2 also holds when all three are on and would hide code 7 if it came first.
int ChannelSelectionCode(const ChannelSwitches& s, int ratioDirection)
{
    int code = -1;
    if (s.ph && s.fl1 && s.fl2)
        code = 7;
    else if (s.fl1 && s.fl2)
        code = 6;
    else if (s.ph && s.fl2)
        code = 5;
    else if (s.ph && s.fl1)
        code = 4;
    else if (s.fl2)
        code = 3;
    else if (s.fl1)
        code = 2;
    else if (s.ph)
        code = 1;
    if (!s.ratio)
        return code;
    // Each combination takes two codes, one per ratio direction. fl1 with fl2 gives 6, so the
    // ratio codes are 8 + 12 = 20 and 21. With no channel, -1 counts as 0 and the result is 8 or
    // 9.
    return 8 + 2 * (code < 0 ? 0 : code) + (ratioDirection != 0 ? 1 : 0);
}

// Needs no window. Each pane learns its owner and its index here, before any pane window is
// created, so its handlers can find both from the first message on.
CImageViewerDlg::CImageViewerDlg(CWnd* parent) : CBaseDialog(IDD_IMAGE_VIEWER, parent), m_whiteBrush(RGB(255, 255, 255))
{
    for (int i = 0; i < 5; ++i) {
        m_panes[i].m_pViewer = this;
        m_panes[i].m_nPane = i;
    }
    // The host has to exist first, because the playback object is built on a reference to it.
    m_playbackHost = MakePlaybackHost(*this);
    m_playback = std::make_unique<ViewerPlayback>(*m_playbackHost, m_roundCount, m_currentRound);
    m_frameSource = MakeImageSetFrameSource();
    CreateTimeGraph();
}

CImageViewerDlg::~CImageViewerDlg()
{
    // The window goes while this object is still whole, so WM_DESTROY reaches OnDestroy of this
    // class and not just the base class.
    if (m_hWnd)
        DestroyWindow();
    // A std::thread that is still joinable when it is destroyed terminates the process, so the
    // calculation is joined before the members go.
    if (m_calcThread.joinable()) {
        // The abort flag is raised before the wait; set afterwards, it could no longer shorten it.
        if (m_pDocument)
            m_pDocument->abortCalculation = 1;
        JoinCalculation();
    }
    // Closed after the join, so the worker cannot still be using the handle.
    if (m_calcEnded)
        CloseHandle(m_calcEnded);
    ClearOwnedImages();
}

void CImageViewerDlg::DoDataExchange(CDataExchange* dx) { CBaseDialog::DoDataExchange(dx); }

// Returns a borrowed pointer, or null when the id was never subclassed. The map keeps ownership,
// so callers test the result and do not delete it.
CBitmapCheckButton* CImageViewerDlg::CheckButton(int id) const
{
    auto it = m_checkButtons.find(id);
    return it == m_checkButtons.end() ? nullptr : it->second.get();
}

CHoverButton* CImageViewerDlg::HoverButton(int id) const
{
    auto it = m_hoverButtons.find(id);
    return it == m_hoverButtons.end() ? nullptr : it->second.get();
}

// Before the window exists every item counts as unchecked; asking the dialog without a window
// handle would assert.
bool CImageViewerDlg::IsChecked(int id) const { return m_hWnd && IsDlgButtonChecked(id) == BST_CHECKED; }

void CImageViewerDlg::ShowItem(int id, bool show)
{
    if (CWnd* item = m_hWnd ? GetDlgItem(id) : nullptr)
        item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CImageViewerDlg::CheckItem(int id, bool check)
{
    if (m_hWnd && GetDlgItem(id))
        CheckDlgButton(id, check ? BST_CHECKED : BST_UNCHECKED);
}

// Looks at the control's own style bit, so a shown item still counts as shown while the panel
// around it is hidden. IsWindowVisible would answer differently there.
bool CImageViewerDlg::IsShown(int id) const
{
    CWnd* item = m_hWnd ? GetDlgItem(id) : nullptr;
    return item && (item->GetStyle() & WS_VISIBLE) != 0;
}

// Attaches a wrapper object to each template control and files it by control id. A wrapper enters
// its map only after SubclassDlgItem succeeds; otherwise the unique_ptr frees it and later lookups
// return null. The controls must already exist, so this runs after the base OnInitDialog.
void CImageViewerDlg::SetupButtons()
{
    for (const ButtonSpec& b : kButtons) {
        if (b.check) {
            auto button = std::make_unique<CBitmapCheckButton>();
            if (!button->SubclassDlgItem(static_cast<UINT>(b.id), this))
                continue;
            button->LoadBitmaps(b.bitmaps[0], b.bitmaps[1], b.bitmaps[3]);
            if (b.tooltip)
                button->SetToolTipText(b.tooltip);
            m_checkButtons[b.id] = std::move(button);
        } else {
            auto button = std::make_unique<CHoverButton>();
            if (!button->SubclassDlgItem(static_cast<UINT>(b.id), this))
                continue;
            button->LoadBitmaps(b.bitmaps[0], b.bitmaps[1], b.bitmaps[2], b.bitmaps[3]);
            if (b.tooltip)
                button->SetToolTipText(b.tooltip);
            m_hoverButtons[b.id] = std::move(button);
        }
    }
    // No pictures are loaded here. OnInitDialog calls UpdateChannelButtons later, once these
    // wrappers are in the map.
    for (int id : kChannelCheckIds) {
        auto button = std::make_unique<CBitmapCheckButton>();
        if (button->SubclassDlgItem(static_cast<UINT>(id), this))
            m_checkButtons[id] = std::move(button);
    }
    // The pane tool columns (panes 0..3, then the large pane).
    for (int k = 0; k < 5; ++k) {
        struct Tool {
            int id;
            bool check;
            UINT a, b, c, d;
            const char* tip;
        };
        // Most ids are a base plus the column number, so each such group must be five consecutive
        // ids in pane order. IDC_TOOL_MIX_MANUAL is a table instead and is indexed by the column.
        // For column 2, the scale tool is IDC_TOOL_SCALE + 2 and the mixed manual tool is
        // IDC_TOOL_MIX_MANUAL[2].
        const Tool tools[] = {
            {IDC_TOOL_SCALE + k, true, 506, 508, 0, 0, "Display scale"},
            {IDC_TOOL_AUTO + k, false, 308, 310, 308, 312, "Auto adjustment"},
            {IDC_TOOL_MIX_AUTO + k, false, 308, 310, 308, 312, "Auto adjustment"},
            {IDC_TOOL_MANUAL + k, true, 314, 316, 0, 318, "Manual adjustment"},
            {IDC_TOOL_MIX_MANUAL[k], false, 314, 316, 314, 318, "Manual adjustment"},
            {IDC_TOOL_NONE + k, false, 320, 322, 320, 324, "No adjustment"},
            {IDC_TOOL_SATURATION + k, true, 326, 328, 0, 330, "Saturation check"},
            {IDC_TOOL_SCREENING + k, true, 332, 334, 0, 336, "Intensity screening"},
            {IDC_TOOL_PSEUDO + k, true, 672, 673, 0, 0, "Pseudo color"},
        };
        for (const Tool& t : tools) {
            if (t.check) {
                auto button = std::make_unique<CBitmapCheckButton>();
                if (!button->SubclassDlgItem(static_cast<UINT>(t.id), this))
                    continue;
                button->LoadBitmaps(t.a, t.b, t.d);
                button->SetToolTipText(t.tip);
                m_checkButtons[t.id] = std::move(button);
            } else {
                auto button = std::make_unique<CHoverButton>();
                if (!button->SubclassDlgItem(static_cast<UINT>(t.id), this))
                    continue;
                button->LoadBitmaps(t.a, t.b, t.c, t.d);
                button->SetToolTipText(t.tip);
                m_hoverButtons[t.id] = std::move(button);
            }
        }
    }
    for (int id : kColorTextIds) {
        auto text = std::make_unique<CColorStatic>();
        if (text->SubclassDlgItem(static_cast<UINT>(id), this)) {
            text->SetBkColor(RGB(255, 255, 255));
            m_colorTexts[id] = std::move(text);
        }
    }
}

// Builds the panel in dependency order: base class first, then the button wrappers, then the code
// that looks them up, then the panes, and last the first UpdateDisplay. Values that OnShowPanel
// sets again get a defined start here, so messages arriving before the first showing find a
// consistent state.
BOOL CImageViewerDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_playback->Reset();
    if (m_pDocument) {
        // The list object lives only for this block; the count is copied out and used afterwards.
        auto lists = m_pDocument->Lists();
        m_roundCount = lists->rounds.GetSize();
    }
    RefreshSliderRange();
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_TIME_SLIDER)))
        slider->SetPos(0);

    SetupButtons();
    // Comes after SetupButtons because it finds the objective buttons through CheckButton, which
    // would still return null before that.
    SetObjectiveButtons();
    LayoutControls();
    // The layout's pixels reach beyond the template's width; the panel covers all of them.
    CRect panel;
    GetWindowRect(panel);
    // Each side is widened on its own: a window 700 by 900 becomes 830 by 900.
    SetWindowPos(nullptr, 0, 0, std::max(panel.Width(), kPanelWidth), std::max(panel.Height(), kPanelHeight),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowItem(IDC_RATIO_SCALE_SMALL, false);
    ShowItem(IDC_RATIO_SCALE_LARGE, false);

    m_pointsSwitches.Clear();
    m_pointsRemembered.Clear();
    m_channelsSwitches.Clear();
    m_channelsExtraFl1 = m_channelsExtraFl2 = false;
    m_enlargedSwitches.Clear();
    m_enlargedRememberedFl1 = m_enlargedRememberedFl2 = false;
    m_ratioDirectionChannels = m_ratioDirectionPoints = m_ratioDirectionEnlarged = 0;
    CheckItem(IDC_RATIO_P, false);
    UpdateChannelButtons();
    RebuildStreamBlocks(false);
    m_dirty = false;
    m_slotColour = {0, 1, 2, 3};

    CreateTimeGraph();
    m_enlargedPane = -1;

    // Each ratio scale sits in its host static, sized to the scale's picture.
    for (int i = 0; i < 2; ++i) {
        const int hostId = i == 0 ? IDC_RATIO_SCALE_SMALL : IDC_RATIO_SCALE_LARGE;
        CWnd* host = GetDlgItem(hostId);
        auto scale = std::make_unique<CRatioScaleWnd>();
        if (!host ||
            !scale->Create(nullptr, "GraphView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 256), host,
                           static_cast<UINT>(hostId))) {
            // Left out: the panel goes on without this scale.
            continue;
        }
        host->SetWindowPos(nullptr, 0, 0, 60, 256, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        scale->SetSize(60, 256);
        scale->UpdateLabels(FALSE);
        // A slot is filled only after its window was created. A scale that failed stays null,
        // which is why OnShowPanel and OnDestroy test each one.
        m_ratioScales[i] = std::move(scale);
    }

    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_ZOOM_COMBO)))
        combo->ResetContent();
    for (int id : {IDC_SCROLL_H, IDC_SCROLL_V})
        if (auto* bar = static_cast<CScrollBar*>(GetDlgItem(id))) {
            // The range is symmetric about zero, so position 0 is the centre and the image can be
            // moved both ways from it.
            bar->SetScrollRange(-viewer_zoom::kScrollRange, viewer_zoom::kScrollRange, FALSE);
            bar->SetScrollPos(0, FALSE);
        }
    m_zoomIndex = -1;
    m_loadedStart = 0;
    m_lastRoundShown = 0;
    m_currentRound = 0;

    const int paneIds[5] = {IDC_PANE0, IDC_PANE1, IDC_PANE2, IDC_PANE3, IDC_PANE_LARGE};
    for (int i = 0; i < 5; ++i) {
        CWnd* host = GetDlgItem(paneIds[i]);
        const CRect area = GetPaneArea(i);
        if (host)
            m_panes[i].Create("", WS_CHILD | WS_VISIBLE, area, host, IDC_PANE_IMAGE);
    }
    ShowItem(IDC_PANE_LARGE, false);

    RebuildTimeCursor();
    for (int s = 0; s < 4; ++s)
        m_hasPh[s] = m_hasFl1[s] = m_hasFl2[s] = m_hasRatio[s] = false;
    // The view part of the switch to the Channels view.
    m_viewMode = 1;
    // The two view buttons are independent check boxes, so both are set by hand to leave exactly
    // one checked.
    CheckItem(IDC_VIEW_CHANNELS, true);
    CheckItem(IDC_VIEW_POINTS, false);
    FillZoomCombo();
    RefreshLayout(false);
    RefreshSliderRange();
    m_initialised = true;
    UpdateDisplay(-1);
    return TRUE;
}

// Matches the three objective buttons and their field-of-view texts to the document's nosepiece
// and camera. Without a document both count as type 0. Objectives are numbered from 1, hence n + 1
// beside the 0-based tables. OnShowPanel runs it again because the document's hardware settings
// may differ by then.
void CImageViewerDlg::SetObjectiveButtons()
{
    const int kind = m_pDocument ? m_pDocument->nosepieceType : 0;
    const int camera = m_pDocument ? m_pDocument->ccdModel : 0;
    static constexpr UINT kKindOne[3][2] = {{470, 471}, {483, 484}, {485, 486}};
    static constexpr UINT kOther[3][2] = {{483, 484}, {485, 486}, {487, 488}};
    const int ids[3] = {IDC_OBJECTIVE1, IDC_OBJECTIVE2, IDC_OBJECTIVE3};
    const int texts[3] = {IDC_FOV1, IDC_FOV2, IDC_FOV3};
    for (int n = 0; n < 3; ++n) {
        if (CBitmapCheckButton* b = CheckButton(ids[n])) {
            const auto& bitmaps = kind == 1 ? kKindOne[n] : kOther[n];
            b->LoadBitmaps(bitmaps[0], bitmaps[1], 0);
            b->SetToolTipText(GetObjectiveName(n + 1, kind).c_str());
        }
        double width = 0, height = 0;
        GetFieldOfViewScaled(camera, GetObjectiveMagnification(n + 1, kind), width, height);
        char text[64];
        // Rounded to whole units: 448.6 by 336.4 reads "449x336um".
        std::snprintf(text, sizeof text, "%.0lfx%.0lfum", width, height);
        if (GetDlgItem(texts[n]))
            SetDlgItemText(texts[n], text);
    }
}

// A number outside 1 to 3, such as the -1 that stands for no objective, clears all three buttons.
void CImageViewerDlg::CheckObjectiveButton(int objective)
{
    CheckItem(IDC_OBJECTIVE1, objective == 1);
    CheckItem(IDC_OBJECTIVE2, objective == 2);
    CheckItem(IDC_OBJECTIVE3, objective == 3);
}

// Brings the panel up afresh: view state and channel switches are cleared, counts are read from
// the document, the round for the current main mode is restored, and only then is the display
// drawn. It does nothing before the window exists.
void CImageViewerDlg::OnShowPanel()
{
    if (!m_hWnd)
        return;
    for (auto& scale : m_ratioScales)
        if (scale)
            scale->UpdateLabels(TRUE);
    SetObjectiveButtons();
    CheckMixedToneCurve();

    if (m_roundCount != 0) {
        SwitchToChannelsView();
    } else {
        CheckItem(IDC_VIEW_CHANNELS, m_viewMode == 1);
        CheckItem(IDC_VIEW_POINTS, m_viewMode == 0);
    }

    m_enlargedPane = -1;
    m_zoomIndex = -1;
    m_enlargedChannel = 0;
    RefreshLayout(false);
    // One word per pane in the Channels view. GetPaneImage treats a zero word as a pane without an
    // image.
    m_channelWords = {kWordPh, kWordFl1, kWordFl2, 0x011};
    FreeRawFrames();
    m_pointsSwitches.Clear();
    m_pointsRemembered.Clear();
    m_channelsSwitches.Clear();
    m_channelsExtraFl1 = m_channelsExtraFl2 = false;
    m_enlargedSwitches.Clear();
    m_enlargedRememberedFl1 = m_enlargedRememberedFl2 = false;
    m_ratioDirectionChannels = m_ratioDirectionPoints = m_ratioDirectionEnlarged = 0;
    ShowItem(IDC_RATIO_SCALE_SMALL, false);
    ShowItem(IDC_RATIO_SCALE_LARGE, false);
    CheckItem(IDC_RATIO_P, false);
    UpdateChannelButtons();
    RebuildStreamBlocks(false);
    for (int s = 0; s < 4; ++s)
        m_hasPh[s] = m_hasFl1[s] = m_hasFl2[s] = m_hasRatio[s] = false;
    int firstChannel = 0;
    int firstImages = 0;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        m_roundCount = lists->rounds.GetSize();
        // Each level is checked before its first entry is read, as a round may have no points and
        // a point no images. In those cases firstChannel stays 0 and no channel is switched on
        // below.
        if (m_roundCount > 0 && lists->rounds[0].points.GetSize() > 0) {
            const CRoundPoint& first = lists->rounds[0].points[0];
            firstImages = first.images.GetSize();
            if (firstImages > 0)
                firstChannel = first.images[0].condition.filter;
        }
    } else {
        m_roundCount = 0;
    }
    RefreshSliderRange();
    RebuildMarkIcons();

    RebuildDisplayedPoints();
    m_objective = FirstObjectiveOfDisplayed();
    CheckObjectiveButton(m_objective);

    // With nothing chosen in the Points view, the channel of the very first image is switched on:
    // filter 1 is ph, 2 is fl1 and 3 is fl2. The current, remembered and enlarged switches are set
    // together so that they agree.
    if (m_viewMode == 0 && m_roundCount > 0 && !m_pointsSwitches.AnyChannel() && !m_pointsSwitches.ratio) {
        if (firstChannel == 1) {
            m_pointsSwitches.ph = m_pointsRemembered.ph = m_enlargedSwitches.ph = true;
            CheckItem(IDC_PH_P, true);
        } else if (firstChannel == 2) {
            m_pointsSwitches.fl1 = m_pointsRemembered.fl1 = m_enlargedSwitches.fl1 = true;
            CheckItem(IDC_FL1_P, true);
        } else if (firstChannel == 3) {
            m_pointsSwitches.fl2 = m_pointsRemembered.fl2 = m_enlargedSwitches.fl2 = true;
            CheckItem(IDC_FL2_P, true);
        }
    }
    DestroyRangeMarkers();
    if (m_viewMode == 1 && m_roundCount > 0 && firstImages == 1 && !m_channelsSwitches.AnyChannel() &&
        !m_channelsSwitches.ratio)
        RefreshLayout(false);

    const int mode = m_pMain ? m_pMain->GetMode() : kModeAcquired;
    // Each main mode has its own saved round. Hidden in the acquired mode on round 12 and shown
    // again in process with 3 saved there, the viewer stores 12 for the acquired mode and moves to
    // 3. When no such change took place, the last two branches load the saved round of the present
    // mode.
    if (m_lastMainMode == kModeAcquired && mode == kModeInProcess) {
        m_savedRoundAcquired = m_currentRound;
        m_currentRound = m_savedRoundInProcess;
    } else if (m_lastMainMode == kModeInProcess && mode == kModeAcquired) {
        m_savedRoundInProcess = m_currentRound;
        m_currentRound = m_savedRoundAcquired;
    } else if (mode == kModeAcquired) {
        m_currentRound = m_savedRoundAcquired;
    } else if (mode == kModeInProcess) {
        m_currentRound = m_savedRoundInProcess;
    }
    // A saved round may belong to a longer experiment: 12 is out of range when only 5 rounds
    // exist, so the viewer starts at 0. An empty experiment also ends at 0.
    if (m_currentRound < 0 || m_currentRound >= m_roundCount)
        m_currentRound = 0;
    m_dirty = true;
    m_loadedStart = 0;
    m_lastRoundShown = 0;
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_TIME_SLIDER)))
        slider->SetPos(m_currentRound);

    RebuildTimeCursor();
    UpdateZStackControls();
    UpdateDisplay(-1);
    ShowTimeGraph();
    UpdateCalculateButton();
}

// Ends the work that depends on a visible panel. Without a main window the mode is stored as -1,
// which matches neither change of mode in OnShowPanel, so that method simply loads the saved round
// of the mode it finds.
void CImageViewerDlg::OnHidePanel()
{
    AbortCalculation();
    StopPlayback();
    // The mode the panel was hidden in decides, at the next showing, which saved round it restores.
    m_lastMainMode = m_pMain ? m_pMain->GetMode() : -1;
    HideTimeGraph();
    if (m_pMain)
        m_pMain->ShowFocusGraph(0, 0, 0);
}

// Sees messages before the child controls do, so the keys work whichever control has the focus.
// Returning TRUE consumes a message; the rest go on to the base class.
BOOL CImageViewerDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN) {
        const int vk = static_cast<int>(msg->wParam);
        const int key = StimulationKeyCode(vk);
        // All four keys are consumed, not just the configured one. Otherwise Space or Return could
        // press the focused button and Tab would move the focus.
        if (key >= 0) {
            if (g_settings->KEY_STIMULATE == key)
                ToggleStimulationMark();
            return TRUE;
        }
        // The dialog would turn Escape into a cancel command, which by default closes it.
        if (vk == VK_ESCAPE)
            return TRUE;
        // Arrow and Delete keys are acted on but not consumed, so the focused control still
        // receives them.
        if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN)
            NudgeSelection(vk);
        else if (vk == VK_DELETE)
            DeleteSelection();
    } else if (RouteViewerMouse(*msg)) {
        return TRUE;
    } else if (msg->message == WM_LBUTTONDOWN && msg->wParam == MK_LBUTTON) {
        // The mouse flags must equal MK_LBUTTON exactly, so a click with Ctrl, Shift or another
        // button held does not reach the mark strip.
        if (OnMarkStripClick(*msg))
            return TRUE;
    } else if (msg->message == WM_RBUTTONDOWN && msg->wParam == MK_RBUTTON) {
        if (OnMarkStripRightClick(*msg))
            return TRUE;
    }
    return CBaseDialog::PreTranslateMessage(msg);
}

// Returns a borrowed pointer that may be null. Only the four small panes have an answer here; the
// large pane, index 4, gives null.
CxImage* CImageViewerDlg::GetPaneImage(int pane) const
{
    if (pane < 0 || pane > 3)
        return nullptr;
    // The first index is the point slot and the second the image within it. The Channels view
    // spreads slot 0 over the panes, so pane 2 shows [0][2]; the Points view gives each pane its
    // own slot, so pane 2 shows [2][0].
    if (m_viewMode == 1)
        return m_channelWords[static_cast<std::size_t>(pane)] != 0 ? m_shownImages[0][pane] : nullptr;
    return m_shownImages[pane][0];
}

// The two views keep separate switches and ratio directions, so the answer follows the view now
// shown.
void CImageViewerDlg::GetChannelFlags(int& ph, int& fl1, int& fl2, int& ratio, int& direction) const
{
    const ChannelSwitches& s = m_viewMode == 1 ? m_channelsSwitches : m_pointsSwitches;
    ph = s.ph;
    fl1 = s.fl1;
    fl2 = s.fl2;
    ratio = s.ratio;
    direction = m_viewMode == 1 ? m_ratioDirectionChannels : m_ratioDirectionPoints;
}

int CImageViewerDlg::GetChannelSelectionCode() const
{
    return m_viewMode == 1 ? ChannelSelectionCode(m_channelsSwitches, m_ratioDirectionChannels)
                           : ChannelSelectionCode(m_pointsSwitches, m_ratioDirectionPoints);
}

// Counts from 1 in the Channels view, so m_zIndex 4 is reported as 5; 0 is left to mean the Points
// view.
int CImageViewerDlg::GetZIndex() const { return m_viewMode == 1 ? m_zIndex + 1 : 0; }

// On FALSE none of the outputs has been written. On TRUE the frame pointers refer to this object's
// own buffers, so they hold only until the raw frames are freed or replaced. Width and height keep
// the caller's values if no condition matches the objective and no frame is loaded.
BOOL CImageViewerDlg::GetImageGeometry(CSize& fullSize, int& width, int& height, const std::uint16_t*& fl1Frame,
                                       const std::uint16_t*& fl2Frame) const
{
    int slot = 0;
    int point = -1;
    if (m_viewMode == 0 && m_pMain) {
        // The main window's index is 0-based and the slots are 1-based: selected point 2 is looked
        // for as 3. A negative index means no selection.
        const int selected = m_pMain->GetSelectedPointIndex();
        for (int s = 0; s < 4; ++s)
            if (selected >= 0 && m_displayedPoints[static_cast<std::size_t>(s)] == selected + 1) {
                slot = s;
                point = selected;
            }
    }
    // In the Channels view, or when the selected point is in no slot, the first slot is used. An
    // empty first slot holding 0 becomes -1 and the call fails just below.
    if (point < 0) {
        slot = 0;
        point = m_displayedPoints[0] - 1;
    }
    if (point < 0 || !m_pDocument)
        return FALSE;
    int code = 0;
    {
        auto lists = m_pDocument->Lists();
        // The slots can outlive a change to the point list, so the index is checked before it is
        // used.
        if (point >= lists->points.GetSize())
            return FALSE;
        const CPointInfo& info = lists->points[point];
        for (int k = 0; k < info.conditions.GetSize(); ++k)
            if (info.conditions[k].objective == m_objective) {
                code = info.conditions[k].resolution;
                width = info.conditions[k].GetWidth();
                height = info.conditions[k].GetHeight();
                break;
            }
    }
    fullSize = CSize(GetResolutionWidth(code), GetResolutionHeight(code));
    // When both frames are present, the size of fl1 is the one reported.
    const RawFrame& fl1 = m_rawFl1[slot];
    const RawFrame& fl2 = m_rawFl2[slot];
    // The frames as delivered: their size is the one reported, whatever the records say.
    if (!fl1.samples.empty()) {
        width = fl1.width;
        height = fl1.height;
    } else if (!fl2.samples.empty()) {
        width = fl2.width;
        height = fl2.height;
    }
    // An empty vector's data() need not be null, so null is passed explicitly to mean that there
    // is no frame.
    fl1Frame = fl1.samples.empty() ? nullptr : fl1.samples.data();
    fl2Frame = fl2.samples.empty() ? nullptr : fl2.samples.data();
    return TRUE;
}

// The calculation is stopped first, before the frames and windows are released. Child windows are
// destroyed explicitly and their wrappers reset, so a null pointer marks each as gone. The owned
// images go last, after the base class has handled the message.
void CImageViewerDlg::OnDestroy()
{
    AbortCalculation();
    FreeRawFrames();
    for (auto& scale : m_ratioScales)
        if (scale) {
            scale->DestroyWindow();
            scale.reset();
        }
    DestroyRangeMarkers();
    if (m_timeCursor) {
        m_timeCursor->DestroyWindow();
        m_timeCursor.reset();
    }
    for (auto& strip : m_markStrips)
        if (strip) {
            strip->DestroyWindow();
            strip.reset();
        }
    CBaseDialog::OnDestroy();
    ClearOwnedImages();
}

HBRUSH CImageViewerDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    const int id = wnd ? wnd->GetDlgCtrlID() : 0;
    // Sliders are matched by id because they ask for their colour as static controls and ctlColor
    // alone would not single them out. The brush is a member because Windows keeps using the
    // handle after this returns and does not free it.
    if (id == IDC_TIME_SLIDER || id == IDC_Z_SLIDER || ctlColor == CTLCOLOR_BTN || ctlColor == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_whiteBrush.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, ctlColor);
}

// Marks the start of a capture: m_captureBusy stays set until OnExperimentUpdated clears it, and
// the Calculate button is refreshed at both ends.
LRESULT CImageViewerDlg::OnStopPlayback(WPARAM, LPARAM)
{
    StopPlayback();
    m_captureBusy = true;
    UpdateCalculateButton();
    return 0;
}

// Takes in new data from the experiment, redraws and then clears the busy mark set by
// OnStopPlayback. The round count has to be renewed before the display, the slider and the marks
// are rebuilt from it.
LRESULT CImageViewerDlg::OnExperimentUpdated(WPARAM, LPARAM)
{
    m_channelWords = {kWordPh, kWordFl1, kWordFl2, 0x011};
    UpdateChannelButtons();
    CheckMixedToneCurve();
    RebuildStreamBlocks(true);
    int rounds = 0;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        rounds = lists->rounds.GetSize();
    }
    // The follow rule below works on this new count. Going from 10 to 11 rounds, a viewer on index
    // 9 matches 11 - 2 and moves to 10, while one on index 4 stays where it is.
    m_roundCount = rounds;
    // -1 means that no objective has been found yet. Once there is one, later updates keep it, so
    // the user's choice survives.
    if (m_objective == -1) {
        m_objective = FirstObjectiveOfDisplayed();
        CheckObjectiveButton(m_objective);
        UpdateZStackControls();
    }
    m_dirty = true;
    m_loadedStart = rounds > 0 ? rounds - 1 : 0;
    // A viewer on the newest round follows the capture.
    if (m_currentRound == rounds - 2)
        m_currentRound = rounds - 1;
    UpdateDisplay(-1);
    RefreshSliderRange();
    // A slider limits a position to its current range. The range is refreshed first, or the newest
    // round would be cut back to the old end.
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_TIME_SLIDER)))
        slider->SetPos(m_currentRound);
    RebuildMarkIcons();
    RebuildTimeCursor();
    ShowTimeGraph();
    m_captureBusy = false;
    UpdateCalculateButton();
    return 0;
}

// Only a wParam of 1 has an effect. Both views rebuild the displayed points and redraw; the Points
// view also looks up the selected point again, since it may have moved to another pane or left
// them all.
LRESULT CImageViewerDlg::OnPointsChanged(WPARAM wParam, LPARAM)
{
    if (wParam != 1)
        return 0;
    CWaitCursor wait;
    ClearRoiSelection();
    UpdateCalculateButton();
    if (m_viewMode == 0) {
        RebuildDisplayedPoints();
        m_selectedPane = -1;
        // Points count from 1, so the test for a positive value keeps an unset selection from
        // matching a slot that holds 0.
        for (int s = 0; s < 4; ++s)
            if (m_selectedPoint > 0 && m_displayedPoints[static_cast<std::size_t>(s)] == m_selectedPoint)
                m_selectedPane = s;
        HighlightPane(m_selectedPane);
        m_dirty = true;
        if (m_loadedStart > 0)
            --m_loadedStart;
        UpdateDisplay(-1);
    } else if (m_roundCount > 0) {
        RebuildDisplayedPoints();
        m_dirty = true;
        if (m_loadedStart > 0)
            --m_loadedStart;
        ObjectiveFallback();
        UpdateZStackControls();
        UpdateDisplay(-1);
    }
    if (CWnd* combo = GetDlgItem(IDC_ZOOM_COMBO))
        combo->SetFocus();
    return 0;
}

// lParam is a 0-based point index and wParam 1 selects it; other values clear the highlighted pane
// but leave m_selectedPoint as it was.
LRESULT CImageViewerDlg::OnSelectPoint(WPARAM wParam, LPARAM lParam)
{
    int points = 0;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        points = lists->points.GetSize();
    }
    if (lParam < 0 || lParam >= points) {
        // Walks the ids as a range, so the point buttons must be numbered without gaps up to the
        // large one. The selection itself is not changed on this path.
        for (int id = IDC_POINT_BUTTON0; id <= IDC_POINT_BUTTON_LARGE; ++id)
            CheckItem(id, false);
        return 0;
    }
    ClearRoiSelection();
    UpdateCalculateButton();
    // The Channels view has no pane per point, so only the region selection is cleared there.
    if (m_viewMode == 1)
        return 0;
    m_selectedPane = -1;
    if (wParam == 1) {
        // An lParam of 2 is stored as point 3. With slots 1, 3, 5 and 7 that is pane 1; a point in
        // no slot leaves the pane at -1 and nothing highlighted.
        m_selectedPoint = static_cast<int>(lParam) + 1;
        for (int s = 0; s < 4; ++s)
            if (m_displayedPoints[static_cast<std::size_t>(s)] == m_selectedPoint)
                m_selectedPane = s;
    }
    HighlightPane(m_selectedPane);
    return 0;
}
