/*
 * Moves the viewer's shared, 0-based current round in response to buttons, the slider and timer
 * ticks. A button picks a mode through Start, which records its timer id, step and period; OnTimer
 * then advances the round until the mode ends or loops. m_timer names the active mode and is 0
 * when there is none, while a paused mode keeps its id with the timer stopped so that it can
 * resume. Changes of the round are passed to the host, which moves the slider and cursors and
 * redraws the panes.
 */
#include "ViewerPlayback.h"

#include <algorithm>

namespace viewer_playback {

// The index is clamped, and the numbers fall with it for 900 and 899 but rise for 863: index 2 on
// 900 gives 521 and 522, index 5 on 863 gives 549 and 550. An unknown button gives zeros.
BitmapPair SpeedBitmaps(int buttonId, int index)
{
    switch (buttonId) {
    case 900:
        return {static_cast<UINT>(525 - 2 * std::clamp(index, 0, 2)),
                static_cast<UINT>(526 - 2 * std::clamp(index, 0, 2))};
    case 899:
        return {static_cast<UINT>(533 - 2 * std::clamp(index, 0, 2)),
                static_cast<UINT>(534 - 2 * std::clamp(index, 0, 2))};
    case 863:
        return {static_cast<UINT>(539 + 2 * std::clamp(index, 0, 5)),
                static_cast<UINT>(540 + 2 * std::clamp(index, 0, 5))};
    default: return {0, 0};
    }
}

} // namespace viewer_playback

using namespace viewer_playback;

namespace {
constexpr int kSlowButton = 899;
constexpr int kReverseButton = 900;
constexpr int kFastButton = 863;
} // namespace

// The host and both integers are held by reference and must outlive this object. Changes the
// viewer makes to them are seen at once.
ViewerPlayback::ViewerPlayback(PlaybackHost& host, int& roundCount, int& currentRound)
    : m_host(host), m_count(roundCount), m_current(currentRound)
{ }

// Clears state only: the host is not told to stop a timer, remove markers or reload bitmaps. A
// tick that still arrives finds m_timer at 0 and is ignored.
void ViewerPlayback::Reset()
{
    m_timer = 0;
    m_paused = false;
    m_step = 0;
    m_interval = 0;
    m_speedIndex = 0;
    m_fastIndex = 0;
    m_segmentMode = m_segmentA = m_segmentB = 0;
}

void ViewerPlayback::ReloadSlow()
{
    m_host.ShowSpeedBitmaps(kSlowButton, m_speedIndex);
    m_host.ShowSpeedBitmaps(kReverseButton, m_speedIndex);
}

void ViewerPlayback::ReloadFast() { m_host.ShowSpeedBitmaps(kFastButton, m_fastIndex); }

// Does not redraw the panes; callers add RefreshDisplay when a different round has to be shown.
void ViewerPlayback::CommonRefresh()
{
    m_host.SetSliderPos(m_current);
    m_host.FollowRound(m_current);
}

void ViewerPlayback::ClearLoop()
{
    m_segmentMode = m_segmentA = m_segmentB = 0;
    m_host.DestroyRangeMarkers();
}

// Leaves m_timer set, so each caller must overwrite it afterwards. The loop is cleared only if it
// was the active mode.
void ViewerPlayback::KillActive()
{
    if (m_timer == 0)
        return;
    m_host.StopTimer(m_timer);
    if (m_timer == IDT_VIEWER_PLAY_SEGMENT)
        ClearLoop();
}

void ViewerPlayback::Start(UINT_PTR id, int step, int interval)
{
    // Must run before m_timer is replaced, since it needs the old id to stop the right timer and
    // to end a loop.
    KillActive();
    m_paused = false;
    m_timer = id;
    m_step = step;
    m_interval = interval;
    m_host.StartTimer(id, interval);
    m_host.RefreshSliderRange();
}

void ViewerPlayback::StopPlayback()
{
    // KillActive also ends the A-B loop, whose markers would otherwise stay over a stopped strip.
    KillActive();
    m_timer = 0;
    m_paused = false;
}

void ViewerPlayback::TogglePlayback(bool force)
{
    if (m_count == 0)
        return;
    m_host.FocusSlider();
    // With force this can only pause, never resume, which is what the single-step and block
    // buttons rely on. Without an active mode nothing changes.
    if (!m_paused || force) {
        if (m_timer != 0) {
            m_host.StopTimer(m_timer);
            m_paused = true;
        }
        return;
    }
    m_paused = false;
    // Resumes the same mode with its stored period, from wherever the slider stands now.
    if (m_timer != 0) {
        m_host.StartTimer(m_timer, m_interval);
        m_host.RefreshSliderRange();
        m_current = m_host.SliderPos();
    }
}

void ViewerPlayback::Play()
{
    if (m_count == 0 || (m_timer == IDT_VIEWER_PLAY && !m_paused))
        return;
    Start(IDT_VIEWER_PLAY, 1, kTickMs);
    // Starting on the last round wraps to the first; otherwise the first tick would find the end
    // reached and stop at once.
    if (m_current == m_count - 1) {
        m_current = 0;
        m_host.RefreshDisplay();
        CommonRefresh();
    } else {
        m_current = m_host.SliderPos();
    }
}

void ViewerPlayback::SlowPress(UINT_PTR id, int step)
{
    if (m_count == 0)
        return;
    // The index used is the one before the increment, so presses give 333, 500, 1000 and then 333
    // ms again. Both directions share it: forward at 333 ms followed by reverse plays back at 500
    // ms.
    const int index = m_speedIndex;
    m_speedIndex = (m_speedIndex + 1) % 3;
    if (m_timer == id && !m_paused) {
        // A press while it plays only changes the speed.
        m_interval = kSlowPeriods[index];
        m_host.ShowSpeedBitmaps(kSlowButton, index);
        m_host.ShowSpeedBitmaps(kReverseButton, index);
        m_host.StopTimer(id);
        m_host.StartTimer(id, m_interval);
        return;
    }
    Start(id, step, kSlowPeriods[index]);
    m_host.ShowSpeedBitmaps(kSlowButton, index);
    m_host.ShowSpeedBitmaps(kReverseButton, index);
    // The wrap depends on direction. With 50 rounds, forward from 49 starts at 0 and reverse from
    // 0 starts at 49.
    const int wrapFrom = step > 0 ? m_count - 1 : 0;
    if (m_current == wrapFrom) {
        m_current = step > 0 ? 0 : m_count - 1;
        m_host.RefreshDisplay();
        CommonRefresh();
    } else {
        m_current = m_host.SliderPos();
    }
}

void ViewerPlayback::SlowPlay() { SlowPress(IDT_VIEWER_PLAY_FORWARD, 1); }
void ViewerPlayback::SlowReverse() { SlowPress(IDT_VIEWER_PLAY_BACK, -1); }

void ViewerPlayback::PlayFast()
{
    if (m_count == 0)
        return;
    // Fast play keeps the 200 ms period and changes the step instead: successive presses advance
    // 2, 3, 5, 10, 20 and 30 rounds per tick, then 2 again.
    const int index = m_fastIndex;
    m_fastIndex = (m_fastIndex + 1) % 6;
    if (m_timer == IDT_VIEWER_PLAY_FAST && !m_paused) {
        m_step = kFastSteps[index];
        m_host.ShowSpeedBitmaps(kFastButton, index);
        m_host.StopTimer(IDT_VIEWER_PLAY_FAST);
        m_host.StartTimer(IDT_VIEWER_PLAY_FAST, kTickMs);
        return;
    }
    Start(IDT_VIEWER_PLAY_FAST, kFastSteps[index], kTickMs);
    m_host.ShowSpeedBitmaps(kFastButton, index);
    if (m_current == m_count - 1) {
        m_current = 0;
        m_host.RefreshDisplay();
        CommonRefresh();
    } else {
        m_current = m_host.SliderPos();
    }
}

void ViewerPlayback::PlayMark()
{
    const int around = m_host.MarkPlayNumber();
    if (m_count == 0 || around < 0 || (m_timer == IDT_VIEWER_PLAY_MARK && !m_paused))
        return;
    const bool wasLoop = m_timer == IDT_VIEWER_PLAY_SEGMENT;
    // The timer stops before a mark is known to exist, so the path that finds none has to restart
    // the loop or forget the mode.
    if (m_timer != 0)
        m_host.StopTimer(m_timer);
    m_paused = false;
    const int c = m_current;
    int start = std::max(c - around, 0);
    int stop = std::min(c + around, m_count);
    // Without a mark on the current round the window moves to the next one: with 5 rounds around,
    // at round 20 and the next mark at 40, it becomes 35 to 45.
    if (!m_host.HasMarkAt(c)) {
        const int t = m_host.NextMarkAfter(c);
        if (t < 0) {
            if (wasLoop) {
                m_step = 1;
                m_interval = kTickMs;
                m_host.StartTimer(IDT_VIEWER_PLAY_SEGMENT, kTickMs);
            } else {
                // The stopped timer is forgotten, so that pause does not need two presses.
                m_timer = 0;
            }
            return;
        }
        start = std::max(t - around, 0);
        stop = std::min(t + around, m_count);
    }
    m_markStart = start;
    m_markStop = stop;
    // The loop is cleared here because m_timer is zeroed next, which makes the KillActive inside
    // Start do nothing.
    if (wasLoop)
        ClearLoop();
    m_timer = 0;
    Start(IDT_VIEWER_PLAY_MARK, 1, kTickMs);
    if (c == m_markStop) {
        m_current = m_markStart;
    } else {
        m_host.SetSliderPos(m_markStart);
        m_current = m_host.SliderPos();
    }
}

// Successive presses set A and start playing, close the loop at B, then end it. The button is
// ignored in reverse mode, even while that is paused.
void ViewerPlayback::PlaySegment()
{
    if (m_count == 0 || m_timer == IDT_VIEWER_PLAY_BACK)
        return;
    if (m_timer == IDT_VIEWER_PLAY_SEGMENT && m_segmentMode == 1) {
        CloseLoop();
        return;
    }
    if (m_timer == IDT_VIEWER_PLAY_SEGMENT && m_segmentMode == 2) {
        ClearLoop();
        m_host.StopTimer(IDT_VIEWER_PLAY_SEGMENT);
        m_timer = 0;
        m_paused = false;
        return;
    }
    m_segmentMode = 0;
    KillActive();
    m_timer = 0;
    m_paused = false;
    Start(IDT_VIEWER_PLAY_SEGMENT, 1, kTickMs);
    m_current = m_host.SliderPos();
    m_segmentA = m_current;
    // Go-to-time before the first tick keeps the round the loop starts from.
    m_savedRound = m_current;
    m_segmentMode = 1;
    // B is provisional until CloseLoop replaces it with the round reached.
    m_segmentB = m_segmentA + 1;
    m_host.DestroyRangeMarkers();
    m_host.ShowRangeMarkers(false, m_segmentA, m_segmentB);
}

// Takes the current round as B and jumps back to A. It runs on the second press, or from OnTimer
// when an open loop reaches the last round.
void ViewerPlayback::CloseLoop()
{
    m_segmentB = m_current;
    m_host.RefreshSliderRange();
    m_host.SetSliderPos(m_segmentA);
    m_current = m_segmentA;
    m_savedRound = m_segmentA;
    m_segmentMode = 2;
    m_host.DestroyRangeMarkers();
    // Closing on the starting round leaves nothing to repeat, so the loop is dropped and playback
    // stops.
    if (m_segmentA == m_segmentB) {
        m_segmentMode = m_segmentA = m_segmentB = 0;
        if (m_timer != 0)
            m_host.StopTimer(m_timer);
        m_timer = 0;
        m_paused = false;
        return;
    }
    m_host.ShowRangeMarkers(true, m_segmentA, m_segmentB);
    // A paused loop had its timer stopped and needs a restart; a running one simply goes on.
    if (m_paused) {
        m_paused = false;
        m_step = 1;
        m_interval = kTickMs;
        m_host.StartTimer(IDT_VIEWER_PLAY_SEGMENT, kTickMs);
    }
}

// Ends a mode and puts the slow buttons back to their first speed. The fast index is kept unless
// resetFast is set.
void ViewerPlayback::EndAt(UINT_PTR id, bool resetFast)
{
    m_host.StopTimer(id);
    m_step = 0;
    m_timer = 0;
    m_speedIndex = 0;
    ReloadSlow();
    if (resetFast) {
        m_fastIndex = 0;
        ReloadFast();
    }
}

void ViewerPlayback::OnTimer(UINT_PTR id)
{
    // A tick of a timer that is no longer the active one (queued before it was killed) does nothing.
    if (id != m_timer || m_count == 0)
        return;
    const int c = m_current;
    const int last = m_count - 1;
    if (id == IDT_VIEWER_PLAY_SEGMENT) {
        m_savedRound = c;
        // Tested before the general end check, which would stop playback when B is the last round.
        // With A at 10 and B at 20, the tick after round 20 returns to 10.
        if (m_segmentMode == 2 && c == m_segmentB) {
            m_current = m_segmentA;
            m_host.RefreshDisplay();
            CommonRefresh();
            return;
        }
        if (m_segmentMode == 1 && c >= last) {
            CloseLoop();
            CommonRefresh();
            return;
        }
    }
    if (id == IDT_VIEWER_PLAY_MARK && c >= m_markStop) {
        m_host.StopTimer(id);
        m_step = 0;
        m_timer = 0;
        CommonRefresh();
        return;
    }
    if (id != IDT_VIEWER_PLAY_BACK && c >= last) {
        EndAt(id, true);
        CommonRefresh();
        return;
    }
    if (id == IDT_VIEWER_PLAY_BACK && c <= 0) {
        EndAt(id, false);
        CommonRefresh();
        return;
    }
    // A tick queued before a pause still matches m_timer, so it must not advance the round.
    if (!m_paused) {
        const bool forward = m_step > 0;
        // The end follows the sign of the step, not the timer id, because OnSlider can reverse
        // m_step. Forward play dragged backwards runs down to 0 and ends here.
        const bool atEnd = forward ? c >= last : c <= 0;
        // The step is cut at the ends: with 100 rounds, round 95 and step 10 give 99, and the next
        // tick ends playback.
        m_current = forward ? std::min(c + m_step, last) : std::max(c + m_step, 0);
        if (atEnd)
            EndAt(id, true);
        m_host.RefreshDisplay();
    }
    CommonRefresh();
}

void ViewerPlayback::OnSlider(bool endTrack)
{
    if (m_count == 0) {
        m_host.SetSliderPos(0);
        return;
    }
    if (!endTrack) {
        if (m_timer == IDT_VIEWER_PLAY_SEGMENT) {
            // The inner max keeps the upper bound from falling below A, since std::clamp requires
            // ordered bounds.
            const int pos = std::clamp(m_host.SliderPos(), m_segmentA, std::max(m_segmentA, m_segmentB));
            m_host.SetSliderPos(pos);
            m_current = pos;
        } else {
            m_host.RefreshSliderRange();
            const int old = m_current;
            m_current = std::clamp(m_host.SliderPos(), 0, m_count - 1);
            // A drag also sets how a running mode continues: a fast step of 10 becomes 1, or -1
            // after a move back.
            m_step = m_current < old ? -1 : 1;
        }
    }
    m_host.FollowRound(m_current);
    m_host.RefreshDisplay();
}

void ViewerPlayback::PrevRound()
{
    TogglePlayback(true);
    m_host.FocusSlider();
    if (m_current > 0) {
        --m_current;
        CommonRefresh();
        m_host.RefreshDisplay();
    }
}

void ViewerPlayback::NextRound()
{
    TogglePlayback(true);
    m_host.FocusSlider();
    if (m_current < m_count - 1) {
        ++m_current;
        CommonRefresh();
        m_host.RefreshDisplay();
    }
}

void ViewerPlayback::PrevBlock()
{
    TogglePlayback(true);
    m_host.FocusSlider();
    int target = 0;
    // Keeps the last start below the current round, so m_blockStarts must be ascending. With
    // starts 0, 100 and 200, round 150 goes to 100 and round 100 goes to 0.
    for (unsigned start : m_blockStarts)
        if (static_cast<int>(start) < m_current)
            target = static_cast<int>(start);
    if (target != m_current) {
        m_current = target;
        CommonRefresh();
        m_host.RefreshDisplay();
    }
}

void ViewerPlayback::NextBlock()
{
    TogglePlayback(true);
    m_host.FocusSlider();
    // Past the last start the target is the final round. With no rounds it is -1, which the later
    // check rejects.
    int target = m_count - 1;
    for (unsigned start : m_blockStarts)
        if (static_cast<int>(start) > m_current) {
            target = static_cast<int>(start);
            break;
        }
    if (target >= 0 && target != m_current) {
        m_current = target;
        CommonRefresh();
        m_host.RefreshDisplay();
    }
}

void ViewerPlayback::GotoTime(int round)
{
    if (m_count == 0)
        return;
    // In loop mode the requested round is ignored and the view returns to the round saved at the
    // last tick or when the loop was set.
    if (m_timer == IDT_VIEWER_PLAY_SEGMENT) {
        m_current = m_savedRound;
    } else {
        m_current = std::clamp(round, 0, m_count - 1);
        m_host.RefreshSliderRange();
    }
    CommonRefresh();
    m_host.RefreshDisplay();
}

void ViewerPlayback::GotoMark(int round)
{
    if (m_count == 0)
        return;
    m_current = std::clamp(round, 0, m_count - 1);
    // Only a running loop confines the jump; a paused one lets the mark be shown outside A to B.
    if (m_timer == IDT_VIEWER_PLAY_SEGMENT && !m_paused)
        m_current = std::clamp(m_current, m_segmentA, std::max(m_segmentA, m_segmentB));
    CommonRefresh();
    m_host.RefreshDisplay();
}
