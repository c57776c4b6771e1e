// The viewer's side of playback: its buttons, timers and slider, and what the playback state
// machine does to the panel's windows.
#include "ImageViewerDlg.h"

#include "AcquisitionServices.h"
#include "Settings.h"
#include "res/ViewerResourceIds.h"

#include <algorithm>
#include <string>

namespace {

// Feeds button clicks, timer ticks, slider moves and the go-to-time message into the playback
// state machine, and carries out what that machine asks of the windows. Input goes through
// m_playback; the way back is the PlaybackHost defined here, which runs timers, moves the slider,
// redraws and searches the mark tables. Both directions share the viewer's m_currentRound and
// m_markTables. OnCommand is also the entry for the viewer's other commands, which it offers to
// one handler after another until one takes the id.
constexpr int kMarkSearchLimit = 10000;
// The pane menu's command.
constexpr int kPaneMenuDelete = 32779;

// Holds only a reference to the viewer, so the viewer must outlive it.
class ViewerPlaybackHost : public PlaybackHost {
public:
    explicit ViewerPlaybackHost(CImageViewerDlg& viewer) : m_viewer(viewer) { }

    void StartTimer(UINT_PTR id, int periodMs) override
    {
        // CWnd::SetTimer needs a real window; a viewer without one simply gets no timer.
        if (m_viewer.m_hWnd)
            m_viewer.SetTimer(id, static_cast<UINT>(periodMs));
    }
    void StopTimer(UINT_PTR id) override
    {
        if (m_viewer.m_hWnd)
            m_viewer.KillTimer(id);
    }
    int SliderPos() override
    {
        CSliderCtrl* slider = Slider();
        // Slider positions are round numbers, so the current round can stand in when there is no
        // slider.
        return slider ? slider->GetPos() : m_viewer.m_currentRound;
    }
    void SetSliderPos(int pos) override
    {
        if (CSliderCtrl* slider = Slider())
            slider->SetPos(pos);
    }
    void RefreshSliderRange() override { m_viewer.RefreshSliderRange(); }
    void FocusSlider() override
    {
        if (CSliderCtrl* slider = Slider())
            slider->SetFocus();
    }
    void FollowRound(int round) override
    {
        // The cursor is rebuilt from m_currentRound, not from the argument, so m_currentRound must
        // already hold the new round when this is called.
        m_viewer.RebuildTimeCursor();
        m_viewer.SelectTimeGraphRound(round);
    }
    void RefreshDisplay() override { m_viewer.UpdateDisplay(-1); }
    void ShowSpeedBitmaps(int buttonId, int index) override
    {
        const viewer_playback::BitmapPair pair = viewer_playback::SpeedBitmaps(buttonId, index);
        if (CHoverButton* button = m_viewer.HoverButton(buttonId)) {
            // The button takes four pictures and the pair has two: the normal one fills every
            // place but the second.
            button->LoadBitmaps(pair.normal, pair.pressed, pair.normal, pair.normal);
            button->Invalidate();
        }
    }
    void ShowRangeMarkers(bool closed, int a, int b) override { m_viewer.ShowRangeMarkers(closed, a, b); }
    void DestroyRangeMarkers() override { m_viewer.DestroyRangeMarkers(); }
    bool HasMarkAt(int round) override
    {
        const CMarkTables& t = m_viewer.m_markTables;
        return std::any_of(t.marks.begin(), t.marks.end(),
                           [&](const ViewerMark& m) { return m.HasIcon() && m.round == round; }) ||
            std::any_of(t.stimulations.begin(), t.stimulations.end(),
                        [&](const ViewerStimulation& s) { return s.icon && s.round == round; });
    }
    // Returns the nearest later round with an icon, from marks and stimulations together. With
    // marks at 12 and 30 and a stimulation at 20, round 12 gives 20 and round 30 gives -1.
    int NextMarkAfter(int round) override
    {
        // The limit doubles as "nothing found yet", so only rounds below it can be returned.
        int best = kMarkSearchLimit;
        for (const ViewerMark& m : m_viewer.m_markTables.marks)
            if (m.HasIcon() && m.round > round && m.round < best)
                best = m.round;
        for (const ViewerStimulation& s : m_viewer.m_markTables.stimulations)
            if (s.icon && s.round > round && s.round < best)
                best = s.round;
        return best < kMarkSearchLimit ? best : -1;
    }
    int MarkPlayNumber() override { return g_settings->MARK_PLAY_NUMBER; }

private:
    CSliderCtrl* Slider()
    {
        // Looked up on each call, because MFC may return a temporary object from GetDlgItem that
        // must not be kept.
        return static_cast<CSliderCtrl*>(m_viewer.m_hWnd ? m_viewer.GetDlgItem(IDC_TIME_SLIDER) : nullptr);
    }
    CImageViewerDlg& m_viewer;
};

} // namespace

std::unique_ptr<PlaybackHost> CImageViewerDlg::MakePlaybackHost(CImageViewerDlg& viewer)
{
    return std::make_unique<ViewerPlaybackHost>(viewer);
}

void CImageViewerDlg::StopPlayback() { m_playback->StopPlayback(); }

void CImageViewerDlg::TogglePlayback(BOOL force) { m_playback->TogglePlayback(force != FALSE); }

BOOL CImageViewerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Comes before the BN_CLICKED test because this handler is also given the notification code.
    if (OnViewControl(id, HIWORD(wParam)))
        return TRUE;
    // BN_CLICKED is 0, and so is the high word of a menu command, so menu choices such as the pane
    // menu's Delete pass this test too.
    if (HIWORD(wParam) != BN_CLICKED)
        return CBaseDialog::OnCommand(wParam, lParam);
    ViewerPlayback& p = *m_playback;
    switch (id) {
    case IDC_PLAY_PAUSE: p.TogglePlayback(false); return TRUE;
    case IDC_PLAY: p.Play(); return TRUE;
    case IDC_PLAY_SLOW: p.SlowPlay(); return TRUE;
    case IDC_PLAY_SLOW_REVERSE: p.SlowReverse(); return TRUE;
    case IDC_PLAY_FAST: p.PlayFast(); return TRUE;
    case IDC_PLAY_MARK: p.PlayMark(); return TRUE;
    case IDC_PLAY_AB: p.PlaySegment(); return TRUE;
    case IDC_ROUND_PREV: p.PrevRound(); return TRUE;
    case IDC_ROUND_NEXT: p.NextRound(); return TRUE;
    case IDC_BLOCK_PREV:
        // The state machine steps through its own list, so it gets the viewer's current block
        // starts before each block step.
        p.m_blockStarts = m_streamBlockStarts;
        p.PrevBlock();
        return TRUE;
    case IDC_BLOCK_NEXT:
        p.m_blockStarts = m_streamBlockStarts;
        p.NextBlock();
        return TRUE;
    case IDC_STIMULATE_MARK: ToggleStimulationMark(); return TRUE;
    case IDC_MARK_REGISTER: OnMarkRegister(); return TRUE;
    case IDC_CALCULATE: OnCalculate(); return TRUE;
    case IDC_MODE_CLIPPING: OnClipping(); return TRUE;
    case IDC_MODE_SCROLL: OnScrollImage(); return TRUE;
    case kPaneMenuDelete: DeleteSelection(); return TRUE;
    default: break;
    }
    if (OnMarkCommand(id) || OnMenuCommand(id))
        return TRUE;
    if (OnPaneTool(id))
        return TRUE;
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CImageViewerDlg::OnTimer(UINT_PTR id)
{
    switch (id) {
    // A new playback timer must be listed here; an unlisted id goes to the base class and never
    // reaches the state machine.
    case IDT_VIEWER_PLAY:
    case IDT_VIEWER_PLAY_MARK:
    case IDT_VIEWER_PLAY_FAST:
    case IDT_VIEWER_PLAY_SEGMENT:
    case IDT_VIEWER_PLAY_FORWARD:
    case IDT_VIEWER_PLAY_BACK: m_playback->OnTimer(id); break;
    default: CBaseDialog::OnTimer(id); break;
    }
}

void CImageViewerDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    // A trackbar reports through WM_HSCROLL with itself as the bar; the bar is null for the
    // window's own scroll bar. TB_ENDTRACK marks the end of the user's move.
    if (bar && bar->GetDlgCtrlID() == IDC_TIME_SLIDER) {
        m_playback->OnSlider(code == TB_ENDTRACK);
        return;
    }
    if (bar && bar->GetDlgCtrlID() == IDC_SCROLL_H) {
        ScrollLargePane(IDC_SCROLL_H, code, pos);
        return;
    }
    CBaseDialog::OnHScroll(code, pos, bar);
}

LRESULT CImageViewerDlg::OnGotoTime(WPARAM wParam, LPARAM)
{
    m_playback->GotoTime(static_cast<int>(wParam));
    return 0;
}
