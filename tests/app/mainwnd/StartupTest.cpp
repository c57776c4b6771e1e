// The main window's start-up on the simulated devices (or none), its refusal of an unsupported
// stand, the plan and divided-dish settings it reads, and its close.
#include "MainWindowSupport.h"
#include "res/ResourceIds.h"

#include "LiveDlg.h"
#include "model/CaptureImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

namespace mainwndtest {
namespace {

// Starts the window on differently equipped stations and checks what the user would meet: title,
// mode, enabled radios, icon and message boxes. Table rows that need a window start their own and
// stop it before the next row. Settings are written to the ini file before the window reads them.
// The refused station goes through DoModal instead of Start, because there the dialog ends by
// itself.
constexpr const char* kConnectedTitle = "Olvanis QX (Version:2.30 Build:150)";

// The station decides the first mode: without devices the window opens on acquired images,
// otherwise on live, or on mark registration when the dish needs it. The two dish rows differ only
// in the last number, which turns the mark window on. Size, filter blocks, cursor and icon must be
// the same in all rows.
TEST_F(MainWindowTest, StartUpFollowsTheDevicesFound)
{
    struct Case {
        const char* name;
        Station station;
        std::string title;
        int mode;
        bool live, setting, inProcess, acquired; // radios enabled
    };
    const Case cases[] = {
        // Without the simulation switch no controller answers: acquired images only.
        {"no devices",
         {0},
         std::string(kConnectedTitle) + " : not connected",
         kModeAcquired,
         false,
         false,
         false,
         true},
        {"simulated station", {1}, kConnectedTitle, kModeLive, true, true, false, true},
        // Mark registration: no radio until it is left.
        {"four-well dish with mark registration",
         {1, 0, 0, 1, 1},
         kConnectedTitle,
         kModeMarkRegistration,
         false,
         false,
         false,
         false},
        {"four-well dish without the mark window",
         {1, 0, 0, 1, 0},
         kConnectedTitle,
         kModeLive,
         true,
         true,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TevokDlg& window = Start(c.station);
        EXPECT_EQ(Title(window), c.title);
        EXPECT_EQ(window.GetMode(), c.mode);
        EXPECT_EQ(Enabled(window.ModeButton(kModeLive)), c.live);
        EXPECT_EQ(Enabled(window.ModeButton(kModeSetting)), c.setting);
        EXPECT_EQ(Enabled(window.ModeButton(kModeInProcess)), c.inProcess);
        EXPECT_EQ(Enabled(window.ModeButton(kModeAcquired)), c.acquired);
        if (c.mode != kModeMarkRegistration) {
            EXPECT_EQ(window.ModeButton(c.mode).GetCheck(), BST_CHECKED);
        }
        CRect rect;
        window.GetWindowRect(&rect);
        EXPECT_EQ(rect.Width(), 1280);
        EXPECT_EQ(rect.Height(), 994);
        EXPECT_EQ(window.GetFilterBlocks().size(), 28u);
        EXPECT_NE(window.GetStageCursor(), nullptr);
        EXPECT_NE(window.GetIcon(TRUE), nullptr);
        // LoadIcon returns the same shared handle when a resource is loaded again, so comparing
        // handles is enough to identify the icon.
        EXPECT_EQ(window.GetIcon(TRUE), ::LoadIcon(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME)))
            << "icon 128, big and small";
        EXPECT_EQ(window.GetIcon(FALSE), window.GetIcon(TRUE));
        EXPECT_TRUE(m_answers->MessageTexts().empty());
        Stop();
    }
}

// The parts follow in a fixed order: name and version, connection, running state, file. The
// running state appears only in the in-process mode, as the last row shows: live with running set
// gives the plain title. An empty file name adds no separator.
TEST(MainWindowTitle, NamesTheStateAndTheFileOfTheMode)
{
    struct Case {
        bool connected;
        int mode;
        bool running;
        const char* file;
        const char* want;
    };
    const Case cases[] = {
        {true, kModeLive, false, "", "QX (Version:2.30 Build:150)"},
        {false, kModeAcquired, false, "", "QX (Version:2.30 Build:150) : not connected"},
        {true, kModeInProcess, true, "abc", "QX (Version:2.30 Build:150) : Running Time-lapse : abc"},
        {true, kModeInProcess, false, "abc", "QX (Version:2.30 Build:150) : abc"},
        {false, kModeAcquired, false, "run 7", "QX (Version:2.30 Build:150) : not connected : run 7"},
        {true, kModeLive, true, "", "QX (Version:2.30 Build:150)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(FormatMainTitle("QX", c.connected, c.mode, c.running, c.file), c.want);
    }
}

// The worker's SendMessage returns only after the interface thread has handled it. If
// RunThreadAndWait waited without serving sent messages, both threads would block for good. The
// handler moves m_nBlurState from 1 to 2, and the worker turns that into exit code 42, which
// RunThreadAndWait hands back.
TEST_F(MainWindowTest, WorkerRunsWithTheWindowDisabledWhileItsCallsAreServed)
{
    TevokDlg& window = Start({0});
    struct Job {
        HWND main;
        HWND disabled;
        std::atomic<int>* blurState;
        // Starts as TRUE, so a FALSE afterwards proves that the worker ran and saw the button
        // disabled.
        BOOL enabledDuring = TRUE;
    } job{window.m_hWnd, window.ModeButton(kModeAcquired).m_hWnd, &window.m_nBlurState};
    window.m_nBlurState = 1;
    const DWORD code = window.RunThreadAndWait(
        &window.ModeButton(kModeAcquired),
        [](LPVOID param) -> DWORD {
            auto* j = static_cast<Job*>(param);
            j->enabledDuring = ::IsWindowEnabled(j->disabled);
            // The interface thread serves the call while it waits for this worker.
            ::SendMessage(j->main, 0x591, 0, 0); // the blur correction's cancel
            return j->blurState->load() == 2 ? 42 : 1;
        },
        &job);
    EXPECT_EQ(code, 42u);
    EXPECT_FALSE(job.enabledDuring);
    EXPECT_TRUE(window.ModeButton(kModeAcquired).IsWindowEnabled()) << "enabled again afterwards";
}

// The switch is set after the start, so the devices stay missing while the setting says
// simulation. TRUE then enables all four radios, where the same station without the switch enables
// only the acquired one. FALSE disables all four even with the switch on.
TEST_F(MainWindowTest, WithADeviceMissingTheRadiosFollowTheSimulationSwitch)
{
    TevokDlg& window = Start({0});
    g_settings.Change([](AppSettings& s) { s.TEST_SIMULATION = 1; });
    window.UpdateModeButtons(TRUE);
    for (int mode = kModeLive; mode <= kModeAcquired; ++mode)
        EXPECT_TRUE(Enabled(window.ModeButton(mode))) << mode;
    window.UpdateModeButtons(FALSE);
    for (int mode = kModeLive; mode <= kModeAcquired; ++mode)
        EXPECT_FALSE(Enabled(window.ModeButton(mode))) << mode;
}

// The refusal comes during the dialog's start: one message, a result of 0 and no panels. A window
// handle that is still there is destroyed before the object leaves scope.
TEST_F(MainWindowTest, FourWellDishOnTheLowNosepieceIsRefused)
{
    Configure({1, 0, 1});
    TevokDlg window;
    EXPECT_EQ(window.DoModal(), 0);
    ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
    EXPECT_EQ(m_answers->MessageTexts()[0], "This device not supported.");
    EXPECT_EQ(window.PanelWindow(PanelSlot::Live), nullptr) << "no panel exists after the refusal";
    if (window.GetSafeHwnd())
        window.DestroyWindow();
}

// Positions stay within 0 to 6290, so 7000 becomes 6290 while 6289 and 0 are kept. A negative
// position ends at the upper limit, not at 0: -5 gives 6290. A missing key gives the middle, 3145.
// Angles are held between -limit and limit, and text that is no number reads as 0.
TEST_F(MainWindowTest, PlanAndDividedDishSettingsAreClamped)
{
    struct Case {
        const char* name;
        const char* x; // null: no key
        const char* y;
        const char* angle;
        int wantX, wantY;
        double wantAngle;
    };
    const double limit = 0.7853981852531433;
    const Case cases[] = {
        {"above the range", "7000", "6289", "1.0", 6290, 6289, limit},
        {"zero and below", "0", "-5", "-2", 0, 6290, -limit},
        {"missing keys", nullptr, nullptr, nullptr, 3145, 3145, 0.0},
        {"angle no number", "100", "200", "abc", 100, 200, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TevokDlg& window = Start({0}, [&](const std::string& ini) {
            // A null key name deletes the whole section. Without this, values already in the file
            // would fill in for the keys a row leaves out.
            WritePrivateProfileString("DIVIDED_DISH", nullptr, nullptr, ini.c_str());
            WritePrivateProfileString("PLAN", nullptr, nullptr, ini.c_str());
            if (c.x)
                WritePrivateProfileString("DIVIDED_DISH", "X", c.x, ini.c_str());
            if (c.y)
                WritePrivateProfileString("DIVIDED_DISH", "Y", c.y, ini.c_str());
            if (c.angle)
                WritePrivateProfileString("DIVIDED_DISH", "ANGLE", c.angle, ini.c_str());
            WritePrivateProfileString("DIVIDED_DISH", "NAME2", "left", ini.c_str());
            WritePrivateProfileString("PLAN", "CELL", "HeLa", ini.c_str());
            WritePrivateProfileString("PLAN", "FILTER2", "0", ini.c_str());
        });
        const CDividedDish& dish = window.m_docRun.dividedDish;
        EXPECT_EQ(dish.pointX, c.wantX);
        EXPECT_EQ(dish.pointY, c.wantY);
        EXPECT_DOUBLE_EQ(dish.angle, c.wantAngle);
        // The file numbers the names from 1 and the array from 0, so NAME2 becomes name[1].
        EXPECT_EQ(dish.name[1], "left");
        EXPECT_EQ(window.m_docRun.info.cell, "HeLa");
        // No fibre illuminations without a microscope: only Ph is used whatever the file says.
        EXPECT_EQ(window.m_docRun.info.usePh, 1);
        EXPECT_EQ(window.m_docRun.info.useFL1, 0);
        Stop();
    }
}

} // namespace
} // namespace mainwndtest
