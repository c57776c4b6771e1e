#include "TimeLapseSettingDlg.h"

#include "CameraControl.h"
#include "CellNamePaneDlg.h"
#include "MainWindowServices.h"
#include "MicroscopeControl.h"
#include "PlanEdits.h"
#include "RegisterRules.h"
#include "SettingPointListDlg.h"
#include "SettingTimeListDlg.h"
#include "Settings.h"
#include "ZStackPaneDlg.h"

#include "model/ExperimentDoc.h"
#include "res/ListResourceIds.h"
#include "res/SetPanelResourceIds.h"

namespace {

constexpr int kTabIds[4] = {IDC_TAB_POINTS, IDC_TAB_TIME, IDC_TAB_CELL_NAME, IDC_TAB_ZSTACK};

} // namespace

BEGIN_MESSAGE_MAP(TimeLapseSettingDlg, CBaseDialog)
ON_BN_CLICKED(IDC_EXECUTE, OnExecute)
ON_STN_CLICKED(IDC_WARNING_ICON, OnWarningIcon)
ON_BN_CLICKED(IDC_TAB_POINTS, OnTabPoints)
ON_BN_CLICKED(IDC_TAB_TIME, OnTabTime)
ON_BN_CLICKED(IDC_TAB_CELL_NAME, OnTabCellName)
ON_BN_CLICKED(IDC_TAB_ZSTACK, OnTabZStack)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TimeLapseSettingDlg::TimeLapseSettingDlg(CWnd* parent)
    : CBaseDialog(IDD_TIMELAPSE_SETTING, parent), m_points(std::make_unique<SettingPointListDlg>()),
      m_time(std::make_unique<SettingTimeListDlg>()), m_cellName(std::make_unique<CellNamePaneDlg>()),
      m_zstack(std::make_unique<ZStackPaneDlg>()), m_background(RGB(233, 239, 240))
{ }

TimeLapseSettingDlg::~TimeLapseSettingDlg() = default;

BOOL TimeLapseSettingDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    const struct {
        CHoverButton* button;
        int id;
        UINT bitmaps[4];
        const char* tip;
        CPoint at;
    } buttons[] = {
        {&m_execute, IDC_EXECUTE, {442, 443, 442, 442}, "Start time-lapse", CPoint(16, 6)},
        {&m_load, IDC_LOAD, {445, 446, 445, 445}, "Load", CPoint(7, 248)},
        {&m_save, IDC_SAVE, {450, 451, 450, 450}, "Save", CPoint(297, 248)},
        {&m_register, IDC_REGISTER, {727, 728, 727, 729}, "Register", CPoint(144, 256)},
    };
    for (const auto& b : buttons) {
        b.button->SubclassDlgItem(b.id, this);
        b.button->LoadBitmaps(b.bitmaps[0], b.bitmaps[1], b.bitmaps[2], b.bitmaps[3]);
        b.button->SetToolTipText(b.tip);
        b.button->SetWindowPos(nullptr, b.at.x, b.at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    const struct {
        UINT bitmaps[3];
        const char* tip;
        CPoint at;
    } tabs[] = {
        {{614, 613, 614}, "Points", CPoint(7, 54)},
        {{616, 615, 616}, "Time", CPoint(68, 54)},
        {{618, 617, 618}, "Cell name etc...", CPoint(123, 54)},
        {{677, 676, 677}, "Z Stack", CPoint(256, 54)},
    };
    for (int i = 0; i < 4; ++i) {
        m_tabs[i].SubclassDlgItem(kTabIds[i], this);
        m_tabs[i].LoadBitmaps(tabs[i].bitmaps[0], tabs[i].bitmaps[1], tabs[i].bitmaps[2]);
        m_tabs[i].SetToolTipText(tabs[i].tip);
        m_tabs[i].SetWindowPos(nullptr, tabs[i].at.x, tabs[i].at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    m_warningBitmap.LoadBitmap(IDB_WARNING_ICON);
    m_frameBitmap.LoadBitmap(IDB_PANE_FRAME);
    auto* warning = static_cast<CStatic*>(GetDlgItem(IDC_WARNING_ICON));
    warning->SetBitmap(static_cast<HBITMAP>(m_warningBitmap.GetSafeHandle()));
    warning->SetWindowPos(nullptr, 350, 48, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    auto* frame = static_cast<CStatic*>(GetDlgItem(IDC_PANE_FRAME));
    frame->SetBitmap(static_cast<HBITMAP>(m_frameBitmap.GetSafeHandle()));
    frame->SetWindowPos(nullptr, 7, 77, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    GetDlgItem(IDC_TAB_ZSTACK)->ShowWindow(g_settings->USE ? SW_SHOW : SW_HIDE);

    CRect frameRect;
    frame->GetWindowRect(&frameRect);
    ScreenToClient(&frameRect);
    const CPoint paneAt = frameRect.TopLeft() + CPoint(3, 3);
    const struct {
        CBaseDialog* pane;
        UINT templateId;
    } panes[] = {{m_points.get(), IDD_SETTING_POINT_LIST},
                 {m_time.get(), IDD_SETTING_TIME_LIST},
                 {m_cellName.get(), IDD_CELL_NAME_PANE},
                 {m_zstack.get(), IDD_ZSTACK_PANE}};
    for (const auto& p : panes) {
        p.pane->m_pMainDlg = m_pMainDlg;
        p.pane->m_pDocument = m_pDocument;
        p.pane->Create(p.templateId, this);
        p.pane->SetWindowPos(nullptr, paneAt.x, paneAt.y, 366, 164, SWP_NOZORDER);
    }
    SelectTab(m_tab);
    return TRUE;
}

void TimeLapseSettingDlg::OnShowPanel()
{
    // The document keeps no flag of its own for a run that began: a running run or captured
    // rounds tell it.
    bool started = false;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        started = m_pDocument->statusRunning != 0 || lists->rounds.GetSize() > 0;
    }
    m_execute.LoadBitmaps(started ? 733 : 442, started ? 734 : 443, started ? 733 : 442, started ? 733 : 442);
    m_execute.SetToolTipText(started ? "Restart time-lapse" : "Start time-lapse");
    m_load.EnableWindow(!started);
    m_editing = TRUE;
    m_points->OnShowPanel();
    m_time->OnShowPanel();
    m_cellName->OnShowPanel();
    SelectPoint(-1);
    CheckDiskAndInterval();
}

void TimeLapseSettingDlg::RefreshPanes()
{
    m_points->OnShowPanel();
    m_time->OnShowPanel();
    m_cellName->OnShowPanel();
    m_zstack->OnShowPanel();
}

void TimeLapseSettingDlg::SelectPoint(int row)
{
    m_points->SelectRow(row);
    UpdateRegisterState();
    m_zstack->OnShowPanel();
}

CPoint TimeLapseSettingDlg::GetTopLeft() const
{
    CRect rect;
    m_points->GetWindowRect(&rect);
    return rect.TopLeft();
}

CWnd* TimeLapseSettingDlg::Pane(int tab) const
{
    switch (tab) {
    case 0: return m_points.get();
    case 1: return m_time.get();
    case 2: return m_cellName.get();
    case 3: return m_zstack.get();
    default: return nullptr;
    }
}

void TimeLapseSettingDlg::SelectTab(int tab)
{
    m_tab = tab;
    for (int i = 0; i < 4; ++i) {
        m_tabs[i].SetCheck(i == tab ? BST_CHECKED : BST_UNCHECKED);
        if (CWnd* pane = Pane(i); pane && pane->GetSafeHwnd())
            pane->ShowWindow(i == tab ? SW_SHOW : SW_HIDE);
    }
}

void TimeLapseSettingDlg::OnTabPoints() { m_tab == 0 ? m_tabs[0].SetCheck(BST_CHECKED) : SelectTab(0); }
void TimeLapseSettingDlg::OnTabTime() { m_tab == 1 ? m_tabs[1].SetCheck(BST_CHECKED) : SelectTab(1); }
void TimeLapseSettingDlg::OnTabCellName() { m_tab == 2 ? m_tabs[2].SetCheck(BST_CHECKED) : SelectTab(2); }
void TimeLapseSettingDlg::OnTabZStack() { m_tab == 3 ? m_tabs[3].SetCheck(BST_CHECKED) : SelectTab(3); }

void TimeLapseSettingDlg::EnableEditing(BOOL editing)
{
    m_editing = editing;
    m_execute.EnableWindow(editing);
    m_load.EnableWindow(editing);
    UpdateRegisterState();
}

void TimeLapseSettingDlg::UpdateRegisterState()
{
    const auto settings = g_settings.Snapshot();
    RegisterInputs in;
    in.editingAllowed = m_editing != FALSE;
    CameraControl* camera = m_pMainDlg ? m_pMainDlg->GetCamera() : nullptr;
    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    if (camera)
        in.exposureMode = camera->m_state.exposureMode;
    in.pointSelected = false;
    if (m_pMainDlg) {
        const int row = m_pMainDlg->GetSelectedRow();
        in.pointSelected = row >= 0;
    }
    in.zstackAdd = settings->ADD != 0;
    if (microscope) {
        in.z = microscope->m_state.z;
        in.zLower = microscope->m_state.zMin;
        in.zUpper = microscope->m_state.zMax;
    }
    in.step = settings->STEP;
    in.down = settings->DOWN_STEPS;
    in.up = settings->UP_STEPS;
    in.unitExposure = settings->UNIT_EXPOSURE;
    if (m_pDocument) {
        {
            auto lists = m_pDocument->Lists();
            in.points = lists->points.GetSize();
            in.pointSelected = in.pointSelected && m_pMainDlg->GetSelectedRow() < in.points;
            in.stream = CExperimentDoc::IsStreamPlan(*lists);
        }
        const CExperimentInfo& info = m_pDocument->info;
        in.channels = info.CountChannels();
        in.objectives = info.CountObjectives();
        // The preset of the first used objective and channel decides the stream's exposure.
        const int objective = info.useNosepieceL ? 0 : info.useNosepieceM ? 1 : 2;
        const int channel = info.usePh ? 0 : info.useFL1 ? 1 : 2;
        const CObCondition& preset = m_pDocument->presets[objective][channel][0];
        in.detailedMs = preset.detailedTime;
        in.exposureIndex = preset.expTime;
    }
    in.registWideField = settings->REGIST_WIDE_FIELD != 0;
    in.wideFieldShown = m_pMainDlg && m_pMainDlg->IsWideFieldShown();
    if (in.registWideField && in.wideFieldShown)
        in.wideFieldRegistrable = m_pMainDlg->UpdateWideFieldRegisterState(FALSE) != FALSE;

    m_registerState = ComputeRegisterState(in);
    m_register.EnableWindow(m_registerState == 0);
    if (m_zstack->GetSafeHwnd())
        m_zstack->SetRegisterState(m_registerState);

    // Stream plans have a "Stream" tab and no Z-stack tab.
    m_tabs[1].LoadBitmaps(in.stream ? 720 : 616, in.stream ? 719 : 615, in.stream ? 720 : 616);
    m_tabs[1].SetToolTipText(in.stream ? "Stream" : "Time");
    m_tabs[2].SetWindowPos(nullptr, in.stream ? 131 : 123, 54, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_tabs[3].ShowWindow(!in.stream && settings->USE ? SW_SHOW : SW_HIDE);
    m_tabs[3].LoadBitmaps(in.zstackAdd ? 679 : 677, 676, in.zstackAdd ? 679 : 677);
}

void TimeLapseSettingDlg::CheckDiskAndInterval()
{
    if (!m_pDocument)
        return;
    m_check = CheckPlan(*m_pDocument, g_settings->TIMELAPSE);
    if (CWnd* icon = GetDlgItem(IDC_WARNING_ICON))
        icon->ShowWindow(m_check.HasWarning() ? SW_SHOW : SW_HIDE);
}

void TimeLapseSettingDlg::DropUnavailableChannels()
{
    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    if (m_pDocument)
        ::DropUnavailableChannels(*m_pDocument, microscope && microscope->m_state.fiberMounted != 0);
}

void TimeLapseSettingDlg::NormaliseWells()
{
    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    if (m_pDocument)
        ::NormaliseWells(*m_pDocument, microscope && microscope->IsDishTypeFourReam());
}

void TimeLapseSettingDlg::OnWarningIcon() { MessageBox(FormatCheckMessage().c_str(), nullptr, MB_OK); }

void TimeLapseSettingDlg::OnExecute()
{
    if (m_pMainDlg)
        m_pMainDlg->StartTimeLapse();
}

HBRUSH TimeLapseSettingDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_background.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, ctlColor);
}
