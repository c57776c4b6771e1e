// The main window's capture strip on the simulated station: a capture adds a still at the stage's
// place, the live keys select and delete, and a click on a label moves the stage back.
#include "MainWindowSupport.h"

#include "AppMessages.h"
#include "CaptureStripDlg.h"

#include <gtest/gtest.h>

#include <vector>

using mainwndtest::MainWindowTest;

TEST_F(MainWindowTest, CaptureStripTakesStillsAndReturnsToTheirPlace)
{
    TevokDlg& window = Start({1});
    window.ChangeMode(kModeLive, 0);
    CCaptureStripDlg* strip = window.GetCaptureStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->IsWindowVisible());
    window.m_microscope.GetMicroscopeData(TRUE);
    const int x = window.m_microscope.m_state.x;
    const int y = window.m_microscope.m_state.y;

    const std::vector<std::uint16_t> frame(800 * 600, 0x4000);
    window.AddCapturedImage(800, 600, frame.data(), frame.size() * 2);
    CExperimentDoc* live = window.GetLiveDocument();
    {
        auto lists = live->Lists();
        ASSERT_EQ(lists->captureImages.GetSize(), 1);
        EXPECT_EQ(lists->captureImages[0].stageX, x);
        EXPECT_EQ(lists->captureImages[0].stageY, y);
        EXPECT_EQ(lists->captureImages[0].condition.objective, window.m_microscope.m_state.objective.load());
        // As if taken elsewhere, so that returning moves the stage.
        lists->captureImages[0].stageX = x + 300;
        lists->captureImages[0].stageY = y + 200;
    }
    strip->ClickThumbnail(0, 20, 130);
    EXPECT_TRUE(ui::test::WaitUntil(
        [&] { return window.m_microscope.m_state.x == x + 300 && window.m_microscope.m_state.y == y + 200; }));

    window.SendMessage(WM_KEY_SELECT_ALL, 0, 0);
    {
        auto lists = live->Lists();
        EXPECT_EQ(lists->captureImages[0].selected, 1);
    }
    m_answers->Clear();
    m_answers->ScriptButton(IDYES);
    window.SendMessage(WM_KEY_DELETE, 0, 0);
    ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
    EXPECT_EQ(m_answers->MessageTexts()[0], "Delete captured image?");
    auto lists = live->Lists();
    EXPECT_EQ(lists->captureImages.GetSize(), 0);
}
