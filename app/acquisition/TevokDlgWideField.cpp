// The main window's side of the wide-field view and its browse and side panels: making them, what the
// view asks of the main window (stage moves, capture bracketing, the devices of the tiling capture)
// and the calls that reach them.
#include "TevokDlg.h"

#include "WideFieldBrowseDlg.h"
#include "WideFieldDlg.h"
#include "WideFieldHost.h"
#include "WideFieldPanelDlg.h"

#include "TileStore.h"

#include "res/WideFieldPanelResourceIds.h"

#include "win/Clock.h"

class TevokDlg::WideFieldBridge : public WideFieldHost, public widefield::TileDevices {
public:
    explicit WideFieldBridge(TevokDlg& main) : m_main(main) { }

    void MoveStageXY(int x, int y) override { m_main.MoveStageXY(x, y, 0); }
    void PreCapture() override { m_main.PreCapture(FALSE); }
    // One state with the round capture's: FinalCapture stops the stream the tiles kept running.
    int GetContinuousCapture() override { return m_main.m_nTriggeredStream.load(); }
    void SetContinuousCapture(int state) override { m_main.m_nTriggeredStream = state; }
    widefield::TileDevices& GetTileDevices() override { return *this; }
    void EnableSettingEditing(BOOL enable) override { m_main.EnableSettingEditing(enable); }
    BOOL IsWideFieldGuideShown() override { return m_main.m_nMode == kModeSetting && m_main.IsWideFieldShown(); }

    // The wrappers log their own failures; a refused move or setting is reported so that the tile
    // does not take a frame of another place.
    bool MoveToTile(int x, int y, int channel, bool first) override
    {
        const CObCondition& condition = m_main.Preset(m_main.m_nWideFieldObjective, channel, 0);
        const HRESULT moved = m_main.m_microscope.PutSetting(condition, x, y, first ? 1 : 0);
        const HRESULT set = m_main.m_camera.ApplySetting(condition, 1);
        return SUCCEEDED(moved) && SUCCEEDED(set);
    }
    bool CaptureImage(int channel, widefield::TileFrame& frame) override
    {
        const CObCondition& condition = m_main.Preset(m_main.m_nWideFieldObjective, channel, 0);
        if (m_main.m_wideFieldCaptureHookForTest)
            m_main.m_wideFieldCaptureHookForTest(m_main.m_nTriggeredStream.load());
        long size = 0;
        CIcsImageFile::Frame samples;
        if (FAILED(m_main.CaptureImage(&size, samples, condition)))
            return false;
        widefield::ConditionFrameSize(condition.width, condition.height, condition.resolution, frame.width,
                                      frame.height);
        frame.samples = std::move(samples);
        frame.bytes = size;
        return true;
    }

private:
    TevokDlg& m_main;
};

// Destroyed in reverse: the panels, then the view (its thread joined), then the bridge it calls.
struct TevokDlg::WideFieldParts {
    std::unique_ptr<WideFieldBridge> bridge;
    std::unique_ptr<WideFieldDlg> view;
    std::unique_ptr<WideFieldBrowseDlg> browse;
    std::unique_ptr<WideFieldPanelDlg> panel;
};

void TevokDlg::WideFieldPartsDeleter::operator()(WideFieldParts* parts) const { delete parts; }

TevokDlg::WideFieldParts& TevokDlg::WideFieldPartsOf()
{
    if (!m_wideField)
        m_wideField.reset(new WideFieldParts);
    return *m_wideField;
}

void TevokDlg::CreateWideFieldPanels()
{
    WideFieldParts& parts = WideFieldPartsOf();
    auto browse = std::make_unique<WideFieldBrowseDlg>();
    browse->m_pMainDlg = this;
    browse->m_pDocument = &m_docRun;
    if (browse->Create(IDD_WIDE_FIELD_BROWSE, this)) {
        Place(*browse, PlaceOf(PanelSlot::WideFieldBrowse));
        browse->ShowWindow(SW_HIDE);
        m_slots[static_cast<int>(PanelSlot::WideFieldBrowse)] = browse.get();
        m_pWideFieldBrowseDlg = browse.get();
        parts.browse = std::move(browse);
    }
    // The side panel edits the setting document: the run's, as the setting panel does.
    auto panel = std::make_unique<WideFieldPanelDlg>();
    panel->m_pMainDlg = this;
    panel->m_pDocument = &m_docRun;
    if (panel->Create(IDD_WIDE_FIELD_PANEL, this)) {
        Place(*panel, PlaceOf(PanelSlot::WideFieldPanel));
        panel->ShowWindow(SW_HIDE);
        m_slots[static_cast<int>(PanelSlot::WideFieldPanel)] = panel.get();
        m_pWideFieldPanelDlg = panel.get();
        parts.panel = std::move(panel);
    }
}

void TevokDlg::CreateWideFieldView()
{
    WideFieldParts& parts = WideFieldPartsOf();
    auto bridge = std::make_unique<WideFieldBridge>(*this);
    auto view = std::make_unique<WideFieldDlg>();
    view->m_pMainDlg = this;
    view->m_pDocument = &m_docRun;
    view->m_pHost = bridge.get();
    if (!view->Create(IDD_WIDEFIELD, this))
        return;
    Place(*view, PlaceOf(PanelSlot::WideField));
    view->ShowWindow(SW_HIDE);
    m_slots[static_cast<int>(PanelSlot::WideField)] = view.get();
    m_pWideFieldDlg = view.get();
    parts.bridge = std::move(bridge);
    parts.view = std::move(view);
}

BOOL TevokDlg::IsWideFieldShown() { return m_pWideFieldDlg && m_pWideFieldDlg->IsWindowVisible(); }

WideFieldDlg* TevokDlg::GetWideFieldView() { return m_pWideFieldDlg; }

bool TevokDlg::IsWideFieldZoomed() const { return m_pWideFieldDlg && m_pWideFieldDlg->IsZoomed(); }

CWnd* TevokDlg::WideFieldView() const { return m_pWideFieldDlg; }

WideFieldPanelDlg* TevokDlg::GetWideFieldPanel() { return m_pWideFieldPanelDlg; }

BOOL TevokDlg::UpdateWideFieldRegisterState(BOOL noPanelRefresh)
{
    return m_pWideFieldDlg ? m_pWideFieldDlg->UpdateRegisterState(noPanelRefresh) : FALSE;
}

void TevokDlg::UpdateWideFieldPanel(bool onlyShown)
{
    if (m_pWideFieldPanelDlg && (!onlyShown || m_pWideFieldPanelDlg->IsWindowVisible()))
        m_pWideFieldPanelDlg->UpdateControls();
}

void TevokDlg::RouteToWideFieldBrowsePanel(WPARAM wParam, LPARAM lParam)
{
    if (m_pWideFieldBrowseDlg)
        m_pWideFieldBrowseDlg->OnWideFieldCommand(wParam, lParam);
}

void TevokDlg::SetWideFieldZoom(int percent)
{
    if (m_pWideFieldDlg)
        m_pWideFieldDlg->SetZoom(percent);
}

void TevokDlg::SetWideFieldChannelMask(int mask)
{
    if (m_pWideFieldDlg)
        m_pWideFieldDlg->SetChannelMask(mask, FALSE);
}

// Without a view: the fit zoom and Ph shown, as a new view starts.
int TevokDlg::GetWideFieldZoom() { return m_pWideFieldDlg ? m_pWideFieldDlg->GetZoom() : widefield::kFitZoom; }

int TevokDlg::GetWideFieldChannelMask() { return m_pWideFieldDlg ? m_pWideFieldDlg->GetChannelMask() : 0x001; }

// New filter colours: the shown channels' palettes are built again.
void TevokDlg::ReapplyWideFieldPalettes()
{
    if (m_pWideFieldDlg)
        m_pWideFieldDlg->SetChannelMask(m_pWideFieldDlg->GetChannelMask(), TRUE);
}

void TevokDlg::DiscardWideFieldTiles()
{
    if (m_pWideFieldDlg)
        m_pWideFieldDlg->DiscardTiles();
}

void TevokDlg::RefreshWideFieldView()
{
    if (m_pWideFieldDlg)
        m_pWideFieldDlg->RefreshView();
}

void TevokDlg::InvalidateWideFieldView()
{
    if (m_pWideFieldDlg)
        m_pWideFieldDlg->InvalidateView();
}

BOOL TevokDlg::IsWideFieldBrowsing() const { return m_pWideFieldDlg && m_pWideFieldDlg->GetCaptureKind() != 0; }

LRESULT TevokDlg::OnCaptureComplete(WPARAM, LPARAM)
{
    if (m_wideFieldCaptureHookForTest)
        m_wideFieldCaptureHookForTest(m_nTriggeredStream.load());
    ::Sleep(500);
    FinalCapture(FALSE);
    SetDeviceBusy(FALSE);
    return 0;
}
