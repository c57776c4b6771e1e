// The marker-seek grid view: nine fields around the stage at the shown height. The main window makes
// it, switches between it and the live panel inside mark registration, and gives it the devices and
// the mark bar through a bridge.
#include "TevokDlg.h"

#include "LiveDlg.h"
#include "MarkSeekBar.h"
#include "Settings.h"
#include "WideFieldAFDlg.h"
#include "WideFieldAFHost.h"

namespace {

// Neither live observation nor mark registration while marker seek is left.
constexpr int kModeLeavingMarkerSeek = 5;

} // namespace

// Gives the grid view the main window's devices and mark bar without the view knowing either
// class. Calls that touch windows go through RunOnWindowThread, as they may come from the capture
// thread.
class TevokDlg::MarkerSeekBridge : public WideFieldAFHost {
public:
    explicit MarkerSeekBridge(TevokDlg& main) : m_main(main) { }

    // Work on the main window's objects from the capture thread runs on the interface thread; the
    // view's hide wait serves it.
    void ApplyTransmittedObservation() override
    {
        win::RunOnWindowThread(m_main.m_hWnd, [this] { m_main.ApplyAutofocusCondition(TRUE); });
    }
    void PreCapture() override { m_main.PreCapture(FALSE); }
    int GetContinuousCapture() override { return m_continuousCapture.load(); }
    void SetContinuousCapture(int state) override { m_continuousCapture = state; }
    // Stage and camera are both set even if the first fails, and only success of both counts.
    // CaptureImage uses the same afCondition, so the frame matches what was applied here.
    bool MoveToCell(int x, int y) override
    {
        const CObCondition& condition = m_main.m_docRun.afCondition;
        const HRESULT moved = m_main.m_microscope.PutSetting(condition, x, y, 0);
        const HRESULT set = m_main.m_camera.ApplySetting(condition, 1);
        return SUCCEEDED(moved) && SUCCEEDED(set);
    }
    bool CaptureImage(std::vector<std::uint16_t>& frame, long& bytes) override
    {
        return SUCCEEDED(m_main.CaptureImage(&bytes, frame, m_main.m_docRun.afCondition));
    }
    void MoveStageXY(int x, int y) override { m_main.MoveStageXY(x, y, 0); }
    void ShowMarkerSeekView(int view) override { m_main.ShowMarkerSeekView(view); }
    void SetMarkStatus(int code, int a, int b) override
    {
        // The values are copied into the closure, so it does not depend on this call's stack; the
        // bar is looked up only when the closure runs.
        win::RunOnWindowThread(m_main.m_hWnd, [=, this] {
            if (MarkSeekBar* bar = m_main.MarkBar())
                bar->SetStatus(code, a, b);
        });
    }
    void ShowMarkProgress(BOOL show) override
    {
        win::RunOnWindowThread(m_main.m_hWnd, [=, this] {
            if (MarkSeekBar* bar = m_main.MarkBar())
                bar->ShowProgress(show);
        });
    }

private:
    TevokDlg& m_main;
    // Atomic, so one thread can set the state while another polls it without a lock.
    std::atomic<int> m_continuousCapture{0};
};

// Members are destroyed in reverse order: the view goes first, while the bridge its m_pHost points
// to still exists. Keep this order.
struct TevokDlg::MarkerSeekParts {
    std::unique_ptr<MarkerSeekBridge> bridge;
    std::unique_ptr<WideFieldAFDlg> view;
};

// Defined here because deleting needs the full type, which is known only in this file.
void TevokDlg::MarkerSeekPartsDeleter::operator()(MarkerSeekParts* parts) const { delete parts; }

void TevokDlg::CreateMarkerSeekView()
{
    auto parts = std::unique_ptr<MarkerSeekParts, MarkerSeekPartsDeleter>(new MarkerSeekParts);
    parts->bridge = std::make_unique<MarkerSeekBridge>(*this);
    parts->view = std::make_unique<WideFieldAFDlg>();
    WideFieldAFDlg& view = *parts->view;
    view.m_pMainDlg = this;
    view.m_pDocument = &m_docRun;
    view.m_pHost = parts->bridge.get();
    // If the window cannot be made, view and bridge are both dropped and m_pWideFieldAFDlg is not
    // set, which is why the methods below test it.
    if (!view.Create(IDD_WIDEFIELD_AF, this))
        return;
    Place(view, PlaceOf(PanelSlot::WideFieldAF));
    view.ShowWindow(SW_HIDE);
    m_slots[static_cast<int>(PanelSlot::WideFieldAF)] = &view;
    // A borrowed pointer; m_markerSeek owns the view.
    m_pWideFieldAFDlg = &view;
    m_markerSeek = std::move(parts);
}

// Gives null when the slot's window is not a mark bar, so callers must test the result.
MarkSeekBar* TevokDlg::MarkBar() { return dynamic_cast<MarkSeekBar*>(PanelWindow(PanelSlot::MarkBar)); }

int TevokDlg::GetMarkerSeekState() const
{
    return m_pWideFieldAFDlg ? m_pWideFieldAFDlg->GetCaptureState() : WideFieldAFDlg::kNotCaptured;
}

void TevokDlg::RefreshMarkerSeekView()
{
    if (m_pWideFieldAFDlg && m_pWideFieldAFDlg->IsWindowVisible())
        m_pWideFieldAFDlg->RefreshView();
}

// View 1 shows the grid, any other value the live panel. Both panels are told to hide before
// either is shown, and the bar's mode follows the view.
void TevokDlg::ShowMarkerSeekView(int nView)
{
    CWaitCursor wait;
    if (nView == 1)
        SetDeviceBusy(TRUE);
    HidePanelOf(PanelSlot::Live);
    HidePanelOf(PanelSlot::WideFieldAF);
    if (MarkSeekBar* bar = MarkBar())
        bar->SetMode(nView == 1 ? 1 : 0);
    auto show = [this](PanelSlot slot, bool shown) {
        if (CWnd* window = PanelWindow(slot))
            window->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    };
    if (nView == 1) {
        show(PanelSlot::Live, false);
        show(PanelSlot::WideFieldAF, true);
        ShowPanelOf(PanelSlot::WideFieldAF);
        return;
    }
    show(PanelSlot::Live, true);
    show(PanelSlot::WideFieldAF, false);
    // The bar's seek flag is the view's finished capture.
    if (m_pWideFieldAFDlg && m_pWideFieldAFDlg->GetCaptureState() == WideFieldAFDlg::kCaptured) {
        // The finished grid's height is taken over for live: first the autofocus condition, then
        // the move, and only then is the live panel told it is shown.
        ApplyAutofocusCondition(TRUE);
        m_pWideFieldAFDlg->MoveToShownZ();
    }
    ShowPanelOf(PanelSlot::Live);
}

// Leaves mark registration for live observation. The order matters: the grid is emptied, the live
// stream stopped, the devices set to the phase contrast preset, and the mode changed last.
void TevokDlg::EndMarkerSeek()
{
    m_nMode = kModeLeavingMarkerSeek;
    HidePanelOf(PanelSlot::WideFieldAF);
    if (m_pWideFieldAFDlg) {
        m_pWideFieldAFDlg->ClearGridImages();
        m_pWideFieldAFDlg->SetAdjustSteps(g_settings->ADJUST_STEPS, g_settings->ADJUST_STEP);
    }
    m_microscope.InitializeSetting(m_docRun.presets, TRUE);
    // Remembered before StopLive, so that the stream is restarted only if it was running and its
    // panel is visible.
    const bool streaming = m_pLiveDlg && m_pLiveDlg->m_bLive;
    if (streaming)
        m_pLiveDlg->StopLive();
    if (m_pLiveDlg)
        m_pLiveDlg->SetOverlayBox(0, CRect());
    const CObCondition& ph = Preset(m_nWideFieldObjective, 1, 1);
    m_microscope.ApplyChannelSetting(ph, TRUE);
    m_camera.ApplySetting(ph, 0);
    if (streaming && m_pLiveDlg->IsWindowVisible())
        m_pLiveDlg->StartLive();
    m_microscope.MoveToWellPosition();
    UpdateModeButtons(TRUE);
    ChangeMode(kModeLive, 1);
}

// Prepares the grid for a new session. Unlike EndMarkerSeek it also resets the capture state, and
// it leaves the devices and the mode alone.
void TevokDlg::ResetMarkerSeek()
{
    if (!m_pWideFieldAFDlg)
        return;
    m_pWideFieldAFDlg->ClearGridImages();
    m_pWideFieldAFDlg->SetAdjustSteps(g_settings->ADJUST_STEPS, g_settings->ADJUST_STEP);
    m_pWideFieldAFDlg->ResetCaptureState();
}
