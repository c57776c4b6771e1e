// The main window's capture strip on the simulated station: a capture adds a still at the stage's
// place, the live keys select, save and delete, and a click on a label moves the stage back.
#include "MainWindowSupport.h"
#include "TestSandbox.h"

#include "AppMessages.h"
#include "CaptureStripDlg.h"
#include "LiveDlg.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using mainwndtest::MainWindowTest;

// Puts the main window in live mode and checks what a capture, the select, delete and save keys,
// and a click on a thumbnail do to the live document's still list, the stage and the disk. Stills
// come either from a made-up frame handed to AddCapturedImage or from the live panel's own button.
// Delete and save are sent only after select-all, because the tests have them act on the selected
// stills. The handle from Lists() is kept in a short scope and dropped before the next message
// goes to the window.
TEST_F(MainWindowTest, CaptureStripTakesStillsAndReturnsToTheirPlace)
{
    TevokDlg& window = Start({1});
    window.ChangeMode(kModeLive, 0);
    CCaptureStripDlg* strip = window.GetCaptureStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->IsWindowVisible());
    // x and y are taken before the capture, so the later checks compare with the place where the
    // still was taken.
    window.m_microscope.GetMicroscopeData(TRUE);
    const int x = window.m_microscope.m_state.x;
    const int y = window.m_microscope.m_state.y;

    // The length passed below is in bytes: 480000 pixels of 16 bits make 960000.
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
    // The target is the place just written into the list, so the stage gets there only if the
    // click reads the stored still. The state is polled, so the move need not be finished when the
    // click returns.
    strip->ClickThumbnail(0, 20, 130);
    EXPECT_TRUE(ui::test::WaitUntil(
        [&] { return window.m_microscope.m_state.x == x + 300 && window.m_microscope.m_state.y == y + 200; }));

    window.SendMessage(WM_KEY_SELECT_ALL, 0, 0);
    {
        auto lists = live->Lists();
        EXPECT_EQ(lists->captureImages[0].selected, 1);
    }
    m_answers->Clear();
    // The answer is scripted before the key is sent, because the question comes up while
    // SendMessage is still running.
    m_answers->ScriptButton(IDYES);
    window.SendMessage(WM_KEY_DELETE, 0, 0);
    ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
    EXPECT_EQ(m_answers->MessageTexts()[0], "Delete captured image?");
    auto lists = live->Lists();
    EXPECT_EQ(lists->captureImages.GetSize(), 0);
}

TEST_F(MainWindowTest, CtrlSSavesTheStillsWithOverlaysNamingTheChannelsAsSetNow)
{
    TevokDlg& window = Start({1});
    window.ChangeMode(kModeLive, 0);
    const std::vector<std::uint16_t> frame(800 * 600, 0x4000);
    window.AddCapturedImage(800, 600, frame.data(), frame.size() * 2);
    window.SendMessage(WM_KEY_SELECT_ALL, 0, 0);

    const std::string folder = tevok::test::SandboxDir() + "/stills/";
    // Files of an earlier run would let the check for cell_0000.tif pass without a save.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The channel names change after the still was captured, so finding them in the document later
    // shows that the save took the names in force at that moment.
    g_settings.Change([](AppSettings& s) {
        s.FL1 = "Venus";
        s.FL2 = "mCherry";
        s.FILE_DEFAULT_CAPTURE = 3;
        s.DRAW_SETTING_LIVE = 1;
        s.SHOW_CAPTURE_FOLDER = 1;
    });
    m_answers->Clear();
    ui::TestAnswerer::Answer answer;
    answer.accept = true;
    // The path has neither number nor extension; the save makes "cell" into "cell_0000.tif".
    answer.path = folder + "cell";
    m_answers->Script(answer);
    window.SendMessage(WM_KEY_SAVE, 0, 0);

    EXPECT_TRUE(m_answers->MessageTexts().empty());
    EXPECT_TRUE(std::filesystem::exists(folder + "cell_0000.tif"));
    CExperimentDoc* live = window.GetLiveDocument();
    EXPECT_EQ(live->filterSettings.GetName(2), "Venus");
    EXPECT_EQ(live->filterSettings.GetName(3), "mCherry");
    {
        auto lists = live->Lists();
        EXPECT_EQ(lists->captureImages[0].saved, 1);
    }
    const auto asked = m_answers->Requests();
    ASSERT_FALSE(asked.empty());
    // Showing the folder has to be the last request, after the one for the file name.
    EXPECT_EQ(asked.back().kind, ui::DialogKind::ShowFolder);
    EXPECT_EQ(asked.back().text, folder);
}

TEST_F(MainWindowTest, TheLivePanelsCaptureAddsAThumbnailAtTheStagesPlace)
{
    TevokDlg& window = Start({1});
    window.ChangeMode(kModeLive, 0);
    LiveDlg* live = window.GetLivePanel();
    ASSERT_NE(live, nullptr);
    CCaptureStripDlg* strip = window.GetCaptureStrip();
    ASSERT_NE(strip, nullptr);
    window.m_microscope.GetMicroscopeData(TRUE);
    const int x = window.m_microscope.m_state.x;

    // The click goes to the button itself, and pending events run before the list is read.
    live->m_captureButton.SendMessage(BM_CLICK, 0, 0);
    ui::test::Flush();
    CExperimentDoc* document = window.GetLiveDocument();
    {
        auto lists = document->Lists();
        ASSERT_EQ(lists->captureImages.GetSize(), 1);
        EXPECT_EQ(lists->captureImages[0].stageX, x);
        // The frame holds two bytes per pixel; the cast makes the multiplication run in size_t.
        EXPECT_EQ(lists->captureImages[0].frame.size(),
                  static_cast<std::size_t>(lists->captureImages[0].width) * lists->captureImages[0].height * 2);
    }
    // One still gives one column in the strip and one picture in its image list.
    EXPECT_EQ(strip->ColumnCount(), 1);
    EXPECT_EQ(strip->Images().GetImageCount(), 1);
}
