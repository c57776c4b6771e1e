// The playback state machine driven tick by tick against a host that records what it was asked.
#include "ViewerPlayback.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Tests playback without a window or a clock: the fake host keeps timers, slider, bitmaps and
// markers as plain data, and Machine joins it to a round count, a current round and the playback
// under test. A test presses a button by calling the playback method, delivers time with Tick,
// then compares the round with what the host recorded. The playback works on Machine's own round,
// so a test can read it after a tick or set it before a press. Since no time passes by itself, a
// timer's period is only a recorded number here.
class FakeHost : public PlaybackHost {
public:
    std::map<UINT_PTR, int> running; // timer id -> period
    std::vector<std::string> log;
    int slider = 0;
    int displayRefreshes = 0;
    std::map<int, int> bitmapIndex; // button -> last index shown
    bool markersShown = false;
    bool markersClosed = false;
    int markerA = -1, markerB = -1;
    std::set<int> markRounds;
    int around = 5;

    // Starting an id that already runs replaces its period, as a window timer does, so the size of
    // the map is the number of different timers alive.
    void StartTimer(UINT_PTR id, int periodMs) override { running[id] = periodMs; }
    void StopTimer(UINT_PTR id) override { running.erase(id); }
    int SliderPos() override { return slider; }
    void SetSliderPos(int pos) override { slider = pos; }
    void RefreshSliderRange() override { }
    void FocusSlider() override { }
    void FollowRound(int) override { }
    void RefreshDisplay() override { ++displayRefreshes; }
    void ShowSpeedBitmaps(int buttonId, int index) override { bitmapIndex[buttonId] = index; }
    // Both ends are stored even for an open loop; the closed flag tells whether the second one
    // counts.
    void ShowRangeMarkers(bool closed, int a, int b) override
    {
        markersShown = true;
        markersClosed = closed;
        markerA = a;
        markerB = b;
    }
    void DestroyRangeMarkers() override { markersShown = false; }
    bool HasMarkAt(int round) override { return markRounds.count(round) != 0; }
    // Looks strictly after the given round, so a mark on that very round is found only when the
    // caller passes the round before it. Marks from 10000 up are treated as no mark and give -1,
    // the same answer as an empty set.
    int NextMarkAfter(int round) override
    {
        auto it = markRounds.upper_bound(round);
        return it == markRounds.end() || *it >= 10000 ? -1 : *it;
    }
    int MarkPlayNumber() override { return around; }
};

struct Machine {
    // The playback is built from host, count and round, so these three have to be declared before
    // it. The slider starts at the current round, since the playback reads the slider as well as
    // the round.
    explicit Machine(int rounds, int current = 0) : count(rounds), round(current), playback(host, count, round)
    {
        host.slider = current;
    }
    // One tick of the active timer, as the window would deliver it.
    void Tick() { playback.OnTimer(playback.m_timer); }
    // Gives 0 when the active timer is not running, which covers both a paused and a stopped
    // playback.
    int Period() const
    {
        auto it = host.running.find(playback.m_timer);
        return it == host.running.end() ? 0 : it->second;
    }
    FakeHost host;
    int count;
    int round;
    ViewerPlayback playback;
};

TEST(Playback, SlowSpeedsCycleAcrossBothDirections)
{
    Machine m(30, 10);
    std::vector<int> periods;
    // The fourth press shows the wrap: after 333, 500 and 1000 ms the cycle begins again at 333.
    for (int i = 0; i < 4; ++i) {
        m.playback.SlowPlay();
        periods.push_back(m.Period());
    }
    EXPECT_EQ(periods, (std::vector<int>{333, 500, 1000, 333}));
    EXPECT_EQ(m.playback.m_timer, IDT_VIEWER_PLAY_FORWARD);
    EXPECT_EQ(m.host.bitmapIndex[899], 0);

    Machine r(30, 10);
    r.playback.SlowPlay();
    r.playback.SlowPlay();
    // Both directions share one speed index. Two forward presses leave it at 500 ms, so the first
    // reverse press goes on to 1000 ms, index 2, instead of starting at 333.
    r.playback.SlowReverse();
    EXPECT_EQ(r.playback.m_timer, IDT_VIEWER_PLAY_BACK);
    EXPECT_EQ(r.Period(), 1000);
    EXPECT_EQ(r.playback.m_step, -1);
    EXPECT_EQ(r.host.running.size(), 1u) << "one timer at a time";
    EXPECT_EQ(r.host.bitmapIndex[900], 2);
}

TEST(Playback, FastForwardCyclesStepsAndStopsAfterOvershooting)
{
    Machine m(100, 0);
    std::vector<int> steps;
    // Six steps make the cycle and the seventh press is back at 2. Speed comes from the size of
    // the step alone, as the period stays at 200 ms throughout.
    for (int i = 0; i < 7; ++i) {
        m.playback.PlayFast();
        steps.push_back(m.playback.m_step);
        EXPECT_EQ(m.Period(), 200);
    }
    EXPECT_EQ(steps, (std::vector<int>{2, 3, 5, 10, 20, 30, 2}));

    // Step 30 from N - 5: the last round, then the next tick stops and resets both indexes.
    Machine f(40, 35);
    // Starting at 2, it takes six presses to reach the step of 30.
    for (int i = 0; i < 6; ++i)
        f.playback.PlayFast();
    ASSERT_EQ(f.playback.m_step, 30);
    // Indexes left part-way by earlier presses, so that their reset shows.
    f.playback.m_fastIndex = 3;
    f.playback.m_speedIndex = 2;
    // 35 + 30 would be 65, so the round is held at 39, the last of 40. The timer has to survive
    // this tick, or the last round would be reached and left in one go; only a tick that finds the
    // round already there stops.
    f.Tick();
    EXPECT_EQ(f.round, 39);
    EXPECT_NE(f.playback.m_timer, 0u);
    f.Tick();
    EXPECT_EQ(f.round, 39);
    EXPECT_EQ(f.playback.m_timer, 0u);
    EXPECT_TRUE(f.host.running.empty());
    EXPECT_EQ(f.playback.m_speedIndex, 0);
    EXPECT_EQ(f.playback.m_fastIndex, 0);
    EXPECT_EQ(f.host.bitmapIndex[863], 0);
    EXPECT_EQ(f.host.bitmapIndex[899], 0);
}

TEST(Playback, PlayFromTheEndsAndWithOneRound)
{
    struct Case {
        const char* name;
        int rounds;
        int start;
        void (ViewerPlayback::*press)();
        int expectedRound;
    };
    const Case cases[] = {
        {"play at the last round jumps to 0", 10, 9, &ViewerPlayback::Play, 0},
        {"slow play at the last round jumps to 0", 10, 9, &ViewerPlayback::SlowPlay, 0},
        {"slow reverse at 0 jumps to the last", 10, 0, &ViewerPlayback::SlowReverse, 9},
        {"play with one round", 1, 0, &ViewerPlayback::Play, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(c.rounds, c.start);
        (m.playback.*c.press)();
        EXPECT_EQ(m.round, c.expectedRound);
        EXPECT_EQ(m.host.slider, c.expectedRound);
        // One refresh is expected even where the round does not change, as with a single round:
        // the press itself shows the starting round.
        EXPECT_EQ(m.host.displayRefreshes, 1);
    }
    // With one round the first tick stops the playback.
    Machine one(1, 0);
    one.playback.Play();
    // Round 0 is already the last one, so there is nothing to advance to.
    one.Tick();
    EXPECT_EQ(one.playback.m_timer, 0u);
    EXPECT_TRUE(one.host.running.empty());
}

TEST(Playback, MarkPlaybackPlaysAroundTheNextMark)
{
    Machine m(30, 3);
    // With the mark at 20 and five rounds around it, playback jumps from 3 to 20 - 5 = 15 and runs
    // up to 20 + 5 = 25.
    m.host.markRounds = {20};
    m.playback.PlayMark();
    EXPECT_EQ(m.playback.m_timer, IDT_VIEWER_PLAY_MARK);
    EXPECT_EQ(m.host.slider, 15);
    EXPECT_EQ(m.round, 15);
    std::vector<int> shown;
    // The limit of 20 ticks keeps a playback that fails to stop from hanging the test; 11 are
    // needed, ten that move and one that stops.
    for (int i = 0; i < 20 && m.playback.m_timer != 0; ++i) {
        m.Tick();
        shown.push_back(m.round);
    }
    std::vector<int> expected;
    for (int r = 16; r <= 25; ++r)
        expected.push_back(r);
    expected.push_back(25); // the tick that stops
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(m.host.running.empty());

    // No mark at or after the round: nothing plays, and the stopped playback is forgotten.
    Machine none(30, 21);
    none.host.markRounds = {20};
    none.playback.Play();
    // Play is running when this is pressed, and it is stopped although no mark is found, so a
    // failed press does not leave the earlier playback going.
    none.playback.PlayMark();
    EXPECT_EQ(none.playback.m_timer, 0u);
    EXPECT_TRUE(none.host.running.empty());
    // A negative number of rounds disables it.
    Machine off(30, 3);
    off.host.markRounds = {20};
    off.host.around = -1;
    off.playback.PlayMark();
    EXPECT_EQ(off.playback.m_timer, 0u);
}

TEST(Playback, LoopBetweenTwoPressesAndItsEnd)
{
    Machine m(30, 10);
    // The first press sets A at the current round and plays on with an open end; the second sets B
    // and closes the loop.
    m.playback.PlaySegment();
    EXPECT_EQ(m.playback.m_segmentMode, 1);
    EXPECT_TRUE(m.host.markersShown);
    EXPECT_FALSE(m.host.markersClosed) << "the open loop shows only A";
    for (int i = 0; i < 4; ++i)
        m.Tick();
    ASSERT_EQ(m.round, 14);
    m.playback.PlaySegment();
    EXPECT_EQ(m.playback.m_segmentMode, 2);
    EXPECT_TRUE(m.host.markersClosed);
    EXPECT_EQ(m.host.markerA, 10);
    EXPECT_EQ(m.host.markerB, 14);
    // Closing the loop jumps back to A at once, without waiting for a tick.
    EXPECT_EQ(m.round, 10);
    std::vector<int> shown;
    // Ten ticks are two full laps of the five rounds from 10 to 14, both ends included, so the
    // return to A takes a tick of its own.
    for (int i = 0; i < 10; ++i) {
        m.Tick();
        shown.push_back(m.round);
    }
    EXPECT_EQ(shown, (std::vector<int>{11, 12, 13, 14, 10, 11, 12, 13, 14, 10}));

    // Go-to-time is ignored while the loop plays; a drag never leaves [A, B].
    m.playback.GotoTime(25);
    EXPECT_EQ(m.round, m.playback.m_savedRound);
    // One position below the loop, one inside it and one above. The slider is written back as
    // well, so that it cannot stay at a place the round was not allowed to go.
    for (int pos : {2, 12, 28}) {
        SCOPED_TRACE(pos);
        m.host.slider = pos;
        m.playback.OnSlider(false);
        EXPECT_GE(m.round, 10);
        EXPECT_LE(m.round, 14);
        EXPECT_EQ(m.host.slider, m.round);
    }

    // Sets a round in the middle of the loop, so that staying put can be told from a jump to A or
    // B.
    m.round = 12;
    m.playback.PlaySegment();
    EXPECT_EQ(m.playback.m_timer, 0u);
    EXPECT_EQ(m.playback.m_segmentMode, 0);
    EXPECT_FALSE(m.host.markersShown);
    EXPECT_EQ(m.round, 12) << "the round stays where the loop ended";

    // Two presses at one round cancel the loop.
    Machine same(30, 7);
    same.playback.PlaySegment();
    // No tick came between the presses, so A and B would both be 7. The press ends the playback
    // instead of leaving a timer running over one round.
    same.playback.PlaySegment();
    EXPECT_EQ(same.playback.m_timer, 0u);
    EXPECT_EQ(same.playback.m_segmentMode, 0);
    EXPECT_FALSE(same.host.markersShown);
    EXPECT_TRUE(same.host.running.empty());

    // Stopping (a round capture starts) ends the loop with its markers.
    Machine stopped(30, 4);
    stopped.playback.PlaySegment();
    stopped.playback.StopPlayback();
    EXPECT_EQ(stopped.playback.m_segmentMode, 0);
    EXPECT_FALSE(stopped.host.markersShown);
    EXPECT_TRUE(stopped.host.running.empty());

    // The open loop closes by itself at the last round.
    Machine end(6, 3);
    end.playback.PlaySegment();
    end.Tick();
    end.Tick();
    ASSERT_EQ(end.round, 5);
    // The round is 5, the last of six, so this tick has nowhere to go: it takes 5 as B and returns
    // to A at 3, just as a second press would.
    end.Tick();
    EXPECT_EQ(end.playback.m_segmentMode, 2);
    EXPECT_EQ(end.playback.m_segmentB, 5);
    EXPECT_EQ(end.round, 3);
}

TEST(Playback, DragDuringSlowReverseTurnsItForward)
{
    Machine m(10, 5);
    m.playback.SlowReverse();
    // The drag moves forward from 5 to 7 while the step is still -1. The step then becomes 1, so
    // playback goes on from 7 upwards.
    m.host.slider = 7;
    m.playback.OnSlider(false);
    EXPECT_EQ(m.playback.m_step, 1);
    std::vector<int> shown;
    for (int i = 0; i < 5 && m.playback.m_timer != 0; ++i) {
        m.Tick();
        shown.push_back(m.round);
    }
    // 8 and 9 are moves; the second 9 is the tick that finds the last round and stops.
    EXPECT_EQ(shown, (std::vector<int>{8, 9, 9}));
    EXPECT_EQ(m.playback.m_timer, 0u);
}

// One table per state: what each press does there.
TEST(Playback, StoppedStateRefusesNothingButInertWithoutRounds)
{
    Machine empty(0, 0);
    // With no rounds there is no valid index to show, so every command has to leave the round at 0
    // and start no timer.
    empty.playback.Play();
    empty.playback.SlowPlay();
    empty.playback.SlowReverse();
    empty.playback.PlayFast();
    empty.playback.PlayMark();
    empty.playback.PlaySegment();
    empty.playback.TogglePlayback(false);
    empty.playback.GotoTime(3);
    EXPECT_TRUE(empty.host.running.empty());
    EXPECT_EQ(empty.playback.m_timer, 0u);
    EXPECT_EQ(empty.round, 0);

    struct Case {
        const char* name;
        void (ViewerPlayback::*press)();
        UINT_PTR timer;
    };
    const Case starts[] = {
        {"play", &ViewerPlayback::Play, IDT_VIEWER_PLAY},
        {"slow play", &ViewerPlayback::SlowPlay, IDT_VIEWER_PLAY_FORWARD},
        {"slow reverse", &ViewerPlayback::SlowReverse, IDT_VIEWER_PLAY_BACK},
        {"fast", &ViewerPlayback::PlayFast, IDT_VIEWER_PLAY_FAST},
        {"loop", &ViewerPlayback::PlaySegment, IDT_VIEWER_PLAY_SEGMENT},
    };
    for (const Case& c : starts) {
        SCOPED_TRACE(c.name);
        Machine m(30, 4);
        (m.playback.*c.press)();
        EXPECT_EQ(m.playback.m_timer, c.timer);
        EXPECT_FALSE(m.playback.m_paused);
        // Checks the host's timers as well as the playback's own id, since the two could disagree:
        // exactly one timer runs and it is the one named in the table.
        EXPECT_EQ(m.host.running.size(), 1u);
        EXPECT_EQ(m.host.running.count(c.timer), 1u);
    }
}

TEST(Playback, PlayingState)
{
    struct Case {
        const char* name;
        void (ViewerPlayback::*press)();
        UINT_PTR timerAfter;
        bool refused; // the press changed nothing
    };
    const Case cases[] = {
        {"play again is refused", &ViewerPlayback::Play, IDT_VIEWER_PLAY, true},
        {"slow play replaces it", &ViewerPlayback::SlowPlay, IDT_VIEWER_PLAY_FORWARD, false},
        {"fast replaces it", &ViewerPlayback::PlayFast, IDT_VIEWER_PLAY_FAST, false},
        {"loop replaces it", &ViewerPlayback::PlaySegment, IDT_VIEWER_PLAY_SEGMENT, false},
        {"prev pauses", &ViewerPlayback::PrevRound, IDT_VIEWER_PLAY, false},
        {"next pauses", &ViewerPlayback::NextRound, IDT_VIEWER_PLAY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(30, 4);
        m.playback.Play();
        // Moves off the starting round, so that a refused press can be told from one that starts
        // again at 4.
        m.Tick();
        const int before = m.round;
        (m.playback.*c.press)();
        EXPECT_EQ(m.playback.m_timer, c.timerAfter);
        // Previous and next leave no timer running and a replacement leaves one; two would mean
        // that the old timer was not stopped.
        EXPECT_LE(m.host.running.size(), 1u);
        if (c.refused) {
            EXPECT_EQ(m.round, before);
            EXPECT_FALSE(m.playback.m_paused);
        }
    }
    // Prev and next are a forced pause: the timer stays the active one, stopped.
    Machine m(30, 4);
    m.playback.Play();
    m.playback.NextRound();
    EXPECT_TRUE(m.playback.m_paused);
    EXPECT_TRUE(m.host.running.empty());
    EXPECT_EQ(m.round, 5);
    // Slow reverse refuses the loop.
    Machine r(30, 4);
    r.playback.SlowReverse();
    r.playback.PlaySegment();
    EXPECT_EQ(r.playback.m_timer, IDT_VIEWER_PLAY_BACK);
    // The stop message ends any playback.
    m.playback.StopPlayback();
    EXPECT_EQ(m.playback.m_timer, 0u);
    EXPECT_FALSE(m.playback.m_paused);
}

TEST(Playback, PausedState)
{
    Machine m(30, 4);
    m.playback.Play();
    // The argument tells a press from a forced pause: false switches between paused and playing,
    // true can only pause.
    m.playback.TogglePlayback(false);
    ASSERT_TRUE(m.playback.m_paused);
    EXPECT_TRUE(m.host.running.empty());
    // A tick of a paused timer (queued before the pause) moves nothing.
    m.playback.OnTimer(IDT_VIEWER_PLAY);
    EXPECT_EQ(m.round, 4);
    // A forced pause keeps it paused; "||" resumes where the slider is.
    m.playback.TogglePlayback(true);
    EXPECT_TRUE(m.playback.m_paused);
    // Stands for the user moving the slider during the pause; resuming takes 9 from it and not the
    // old round 4.
    m.host.slider = 9;
    m.playback.TogglePlayback(false);
    EXPECT_FALSE(m.playback.m_paused);
    EXPECT_EQ(m.round, 9);
    EXPECT_EQ(m.host.running.count(IDT_VIEWER_PLAY), 1u);
    // Play while paused starts again (not refused as while playing).
    m.playback.TogglePlayback(false);
    m.playback.Play();
    EXPECT_FALSE(m.playback.m_paused);
    EXPECT_EQ(m.host.running.count(IDT_VIEWER_PLAY), 1u);
    // A paused open loop closed by the second press plays again.
    Machine loop(30, 2);
    loop.playback.PlaySegment();
    loop.Tick();
    loop.Tick();
    // The loop has run from 2 to 4 when it is paused, so the next press closes it over rounds 2 to
    // 4 and has to start the timer again.
    loop.playback.TogglePlayback(false);
    loop.playback.PlaySegment();
    EXPECT_FALSE(loop.playback.m_paused);
    EXPECT_EQ(loop.playback.m_segmentMode, 2);
    EXPECT_EQ(loop.host.running.count(IDT_VIEWER_PLAY_SEGMENT), 1u);
}

TEST(Playback, StepsAndBlocks)
{
    Machine m(20, 0);
    m.playback.PrevRound();
    EXPECT_EQ(m.round, 0);
    // At round 0 there is no earlier round, so nothing is redrawn either.
    EXPECT_EQ(m.host.displayRefreshes, 0);
    m.playback.m_blockStarts = {0, 5, 12};
    m.playback.NextBlock();
    EXPECT_EQ(m.round, 5);
    m.playback.NextBlock();
    EXPECT_EQ(m.round, 12);
    m.playback.NextBlock();
    EXPECT_EQ(m.round, 19) << "past the last block start: the last round";
    // Goes to the nearest block start before the current round: from 19 and from 13 alike that is
    // 12, the start of the block being shown.
    m.playback.PrevBlock();
    EXPECT_EQ(m.round, 12);
    m.round = 13;
    m.playback.PrevBlock();
    EXPECT_EQ(m.round, 12);
    m.playback.GotoTime(3);
    EXPECT_EQ(m.round, 3);
    EXPECT_EQ(m.host.slider, 3);
    m.playback.GotoTime(400);
    EXPECT_EQ(m.round, 19) << "a round past the end is held to the last";
}

} // namespace
