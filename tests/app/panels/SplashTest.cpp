// The start-up picture: one at a time, the edition's picture with the version text, gone 750 ms
// after it was made or at the first key or button press.
#include "PanelHost.h"
#include "SplashWnd.h"

#include "Settings.h"
#include "WaitUtil.h"
#include "res/ResourceIds.h"
#include "ui/CWinApp.h"
#include "ui/TestDriver.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Fixture for the splash, which exists at most once in the process and takes its time from the
// installed clock. Tests move that clock by hand, and the settings they change are put back
// afterwards.
class Splash : public ::testing::Test {
protected:
    void SetUp() override { saved = *g_settings.Snapshot(); }
    void TearDown() override
    {
        // A splash left standing would make the next test's ShowSplash return false. The 750 ms
        // test ends with one on purpose. The host's window still exists here, as members are
        // destroyed after TearDown.
        if (SplashWnd* splash = SplashWnd::Current())
            splash->HideSplash();
        g_settings.Replace(saved);
    }

    // Declared before the host so that the manual clock is in place when the windows are made, and
    // is removed only after the host is gone.
    std::shared_ptr<win::ManualClock> clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scopedClock{clock};
    panelstest::PanelHost host;
    AppSettings saved;
};

TEST_F(Splash, ShowsTheEditionsPictureWithTheVersionOnce)
{
    for (int edition : {0, 1}) {
        SCOPED_TRACE("edition " + std::to_string(edition));
        g_settings.Change([&](AppSettings& s) { s.edition = edition; });
        ASSERT_TRUE(SplashWnd::ShowSplash(&host.main));
        SplashWnd* splash = SplashWnd::Current();
        ASSERT_NE(splash, nullptr);
        EXPECT_FALSE(SplashWnd::ShowSplash(&host.main)) << "a second call makes no second splash";
        EXPECT_EQ(SplashWnd::Current(), splash);
        ui::test::Flush();

        CRect client, window, main;
        splash->GetClientRect(client);
        EXPECT_EQ(client.Size(), CSize(500, 318));
        splash->GetWindowRect(window);
        host.main.GetWindowRect(main);
        EXPECT_EQ(window.CenterPoint(), main.CenterPoint()) << "centred on the main window";

        // The window shows the edition's picture with the version written on it, pixel for pixel;
        // the two editions' pictures differ.
        const ui::test::Picture shot = ui::test::Grab(splash->m_hWnd);
        CClientDC screen(nullptr);
        CDC mem;
        ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
        int differentFromOther = 0;
        int versionPixels = 0;
        // Both pictures are compared with the same screenshot. The edition's own picture, with the
        // version drawn on it, must match; the other must differ somewhere, which proves that the
        // match says something about the edition.
        for (UINT id : {IDB_SPLASH_FIRST_EDITION, IDB_SPLASH_SECOND_EDITION}) {
            const bool shown = id == (edition ? IDB_SPLASH_SECOND_EDITION : IDB_SPLASH_FIRST_EDITION);
            CBitmap picture;
            ASSERT_TRUE(picture.LoadBitmap(id));
            if (shown) {
                // A second, untouched copy, since DrawVersionText writes into the first. Comparing
                // the two shows where the text went.
                CBitmap plain;
                ASSERT_TRUE(plain.LoadBitmap(id));
                DrawVersionText(picture);
                CDC other;
                ASSERT_TRUE(other.CreateCompatibleDC(&screen));
                CBitmap* oldOther = other.SelectObject(&plain);
                CBitmap* old = mem.SelectObject(&picture);
                // Looks at a strip of 280 by 30 pixels. Each pixel that differs adds one, so a
                // count of 0 would mean no text was drawn there.
                for (int y = 270; y < 300; ++y)
                    for (int x = 20; x < 300; ++x)
                        versionPixels += mem.GetPixel(x, y) != other.GetPixel(x, y);
                // A bitmap can be selected into only one device context at a time and should be
                // out of it before it is deleted, so the old ones go back in.
                mem.SelectObject(old);
                other.SelectObject(oldOther);
            }
            CBitmap* old = mem.SelectObject(&picture);
            int mismatches = 0;
            // Every second pixel in both directions: 250 by 159, or 39750 samples over the 500 by
            // 318 picture.
            for (int y = 0; y < 318; y += 2)
                for (int x = 0; x < 500; x += 2)
                    mismatches += mem.GetPixel(x, y) != shot.Pixel(x, y);
            mem.SelectObject(old);
            if (shown)
                EXPECT_EQ(mismatches, 0);
            else
                differentFromOther = mismatches;
        }
        EXPECT_GT(differentFromOther, 0) << "the other edition's picture is not shown";
        EXPECT_GT(versionPixels, 0) << "the version text is on the picture";
        panelstest::SaveScreenshot(splash->m_hWnd, "splash-edition-" + std::to_string(edition + 1));
        // Needed before the next edition, as ShowSplash makes nothing while a splash exists.
        splash->HideSplash();
        EXPECT_EQ(SplashWnd::Current(), nullptr);
    }
}

TEST_F(Splash, GoesAway750MillisecondsAfterItWasMade)
{
    ASSERT_TRUE(SplashWnd::ShowSplash(&host.main));
    // The handle is kept because the splash object must not be used once its window is gone;
    // IsWindow can still be asked about a plain handle.
    const HWND hwnd = SplashWnd::Current()->m_hWnd;
    // Stops one millisecond short, so the two checks pin the limit exactly. Moving the clock is
    // not enough by itself: the messages have to be pumped for the window to act.
    clock->Advance(SplashWnd::kHideAfterMs - 1);
    ui::PumpWaitingMessages();
    EXPECT_TRUE(::IsWindow(hwnd));
    clock->Advance(1);
    ui::PumpWaitingMessages();
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(SplashWnd::Current(), nullptr);
    EXPECT_TRUE(SplashWnd::ShowSplash(&host.main)) << "a new one may come afterwards";
}

TEST_F(Splash, KeysAndButtonPressesRemoveItAndAreSwallowed)
{
    // Presses hide the splash, in the client area or outside it; mouse moves, releases and
    // characters leave it up.
    const struct {
        UINT message;
        bool hides;
    } cases[] = {{WM_KEYDOWN, true},     {WM_SYSKEYDOWN, true},    {WM_LBUTTONDOWN, true},   {WM_RBUTTONDOWN, true},
                 {WM_MBUTTONDOWN, true}, {WM_NCLBUTTONDOWN, true}, {WM_NCRBUTTONDOWN, true}, {WM_NCMBUTTONDOWN, true},
                 {WM_MOUSEMOVE, false},  {WM_KEYUP, false},        {WM_LBUTTONUP, false},    {WM_CHAR, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(SplashWnd::ShowSplash(&host.main));
        const HWND hwnd = SplashWnd::Current()->m_hWnd;
        MSG msg{};
        // The message is addressed to the main window, not the splash: a press anywhere in the
        // application counts.
        msg.hwnd = host.main.m_hWnd;
        msg.message = c.message;
        // A nonzero result means the message is swallowed, so the press that removes the splash
        // does not also reach the main window.
        EXPECT_EQ(SplashWnd::PreTranslateAppMessage(&msg) != FALSE, c.hides);
        EXPECT_EQ(::IsWindow(hwnd) != FALSE, !c.hides);
        EXPECT_EQ(SplashWnd::Current() == nullptr, c.hides);
        // For the rows that leave it up; otherwise the next row's ShowSplash would fail.
        if (SplashWnd* splash = SplashWnd::Current())
            splash->HideSplash();
    }
    MSG key{};
    key.message = WM_KEYDOWN;
    EXPECT_FALSE(SplashWnd::PreTranslateAppMessage(&key)) << "with no splash every message goes on";
}

} // namespace
