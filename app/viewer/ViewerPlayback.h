// The viewer's playback and time navigation as a plain state machine: the six playback modes driven
// by window timers, the A-B loop, mark playback, single steps and stream blocks, the slider and
// go-to-time. What it does to windows goes through PlaybackHost, so its ticks can be driven directly.
#pragma once

#include "ui/Afx.h"

#include <vector>

constexpr UINT_PTR IDT_VIEWER_PLAY = 2;
constexpr UINT_PTR IDT_VIEWER_PLAY_MARK = 5;
constexpr UINT_PTR IDT_VIEWER_PLAY_FAST = 6;
constexpr UINT_PTR IDT_VIEWER_PLAY_SEGMENT = 7;
constexpr UINT_PTR IDT_VIEWER_PLAY_FORWARD = 8;
constexpr UINT_PTR IDT_VIEWER_PLAY_BACK = 9;

namespace viewer_playback {

constexpr int kSlowPeriods[3] = {333, 500, 1000};
constexpr int kFastSteps[6] = {2, 3, 5, 10, 20, 30};
constexpr int kTickMs = 200;

// The normal and pressed bitmaps of "<" (900), ">" (899) and ">>" (863) for an index.
struct BitmapPair {
    UINT normal;
    UINT pressed;
};
BitmapPair SpeedBitmaps(int buttonId, int index);

} // namespace viewer_playback

// What the playback does outside its own state.
class PlaybackHost {
public:
    virtual ~PlaybackHost() = default;
    virtual void StartTimer(UINT_PTR id, int periodMs) = 0;
    virtual void StopTimer(UINT_PTR id) = 0;
    virtual int SliderPos() = 0;
    virtual void SetSliderPos(int pos) = 0;
    virtual void RefreshSliderRange() = 0;
    virtual void FocusSlider() = 0;
    // The time cursor and the time-course panel's round cursor follow the current round.
    virtual void FollowRound(int round) = 0;
    // The panes show the current round.
    virtual void RefreshDisplay() = 0;
    virtual void ShowSpeedBitmaps(int buttonId, int index) = 0;
    // The A-B markers: open shows only "A" at a; closed spans a..b.
    virtual void ShowRangeMarkers(bool closed, int a, int b) = 0;
    virtual void DestroyRangeMarkers() = 0;
    // Marks with an icon on the strip: whether one sits at the round; the first after it (-1: none).
    virtual bool HasMarkAt(int round) = 0;
    virtual int NextMarkAfter(int round) = 0;
    // Rounds played on each side of a mark; negative disables mark playback.
    virtual int MarkPlayNumber() = 0;
};

class ViewerPlayback {
public:
    // The round count and the current round are the viewer's, shared.
    ViewerPlayback(PlaybackHost& host, int& roundCount, int& currentRound);

    UINT_PTR m_timer = 0;
    bool m_paused = false;
    int m_step = 0;
    int m_interval = 0;
    int m_speedIndex = 0;
    int m_fastIndex = 0;
    int m_segmentMode = 0;
    int m_segmentA = 0;
    int m_segmentB = 0;
    int m_savedRound = 0;
    int m_markStart = 0;
    int m_markStop = 0;
    std::vector<unsigned> m_blockStarts;

    bool IsPlaying() const { return m_timer != 0 && !m_paused; }
    bool InLoop() const { return m_timer == IDT_VIEWER_PLAY_SEGMENT; }

    void Reset();
    void OnTimer(UINT_PTR id);
    void TogglePlayback(bool force);
    void StopPlayback();
    void Play();
    void SlowPlay();
    void SlowReverse();
    void PlayFast();
    void PlayMark();
    void PlaySegment();
    void PrevRound();
    void NextRound();
    void PrevBlock();
    void NextBlock();
    // The slider moved (any notification but end-of-track).
    void OnSlider(bool endTrack);
    void GotoTime(int round);
    // The round a mark icon names, clamped into the loop while it plays.
    void GotoMark(int round);

private:
    void Start(UINT_PTR id, int step, int interval);
    void KillActive();
    void EndAt(UINT_PTR id, bool resetFast);
    void CloseLoop();
    void ClearLoop();
    void CommonRefresh();
    void ReloadSlow();
    void ReloadFast();
    void SlowPress(UINT_PTR id, int step);

    PlaybackHost& m_host;
    int& m_count;
    int& m_current;
};
