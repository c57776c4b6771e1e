// The image viewer in the main window: its place, the document of each mode, the main window's
// viewer operations that the panels call, and the panels' real dialogs opened from the viewer.
#include "MainWindowSupport.h"

#include "ImageViewerDlg.h"
#include "PanelHost.h"
#include "ViewerDialogRunner.h"
#include "ViewerFixture.h"

#include "OutsideTools.h"
#include "TestSandbox.h"

#include "res/DialogResourceIds.h"
#include "res/ViewerResourceIds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace mainwndtest {
namespace {

// Runs the image viewer inside a real main window, with generated experiments standing in the
// acquired and the running document. A test starts the window, changes its mode so that the viewer
// takes up that mode's document, and then works from one side and checks the other: a button
// pressed in the viewer is read back through the main window, and a call on the window is checked
// in the viewer. The mode change has to come first, because the viewer is hidden in the mode the
// window starts in. Dialogs opened from the viewer are modal, so the code that answers them is set
// up before the button is pressed.
class ViewerInMainWindow : public MainWindowTest {
protected:
    // The two documents get different round counts where a test has to tell them apart, such as 3
    // and 5. The running test's name plus A or R gives every experiment its own name, so tests and
    // documents do not share one.
    TevokDlg& StartWithExperiments(int acquiredRounds, int runRounds)
    {
        TevokDlg& window = Start({1});
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        viewertest::BuildExperiment(window.m_docAcquired, {name + "A", 1, acquiredRounds, {{1, 2, 3}}, 0, 1});
        viewertest::BuildExperiment(window.m_docRun, {name + "R", 1, runRounds, {{1, 2, 3}}, 0, 1});
        return window;
    }
    // Sends the command a click would send and returns when the viewer has handled it. The
    // button's enabled state is not looked at, and a missing button ends this helper but not the
    // calling test.
    static void Press(CImageViewerDlg& viewer, int id)
    {
        CWnd* button = viewer.GetDlgItem(id);
        ASSERT_NE(button, nullptr) << id;
        viewer.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
    }
};

TEST_F(ViewerInMainWindow, StandsInItsPlaceAndShowsTheDocumentOfEachMode)
{
    TevokDlg& window = StartWithExperiments(3, 5);
    CImageViewerDlg* viewer = window.GetImageViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(window.IsPlaceholder(PanelSlot::Viewer));
    EXPECT_EQ(window.PanelWindow(PanelSlot::Viewer), viewer);
    // The cast selects the AcquisitionServices part of the window, which is what the viewer holds.
    EXPECT_EQ(viewer->m_pMain, static_cast<AcquisitionServices*>(&window));
    EXPECT_NE(dynamic_cast<ViewerDialogRunner*>(viewer->m_pDialogs), nullptr);
    CRect rect;
    viewer->GetWindowRect(&rect);
    // GetWindowRect answers in screen coordinates; the expected place is relative to the main
    // window's client area.
    window.ScreenToClient(&rect);
    EXPECT_EQ(rect, CRect(15, 89, 15 + 844, 89 + 854)) << "(8, 8) on the frame at (7, 81)";
    EXPECT_FALSE(viewer->IsWindowVisible()) << "mode 0 has no viewer";

    struct Case {
        int mode;
        CExperimentDoc* document;
        int rounds;
        bool shown;
    };
    // The acquired document comes twice, so that the viewer is also seen to go back to it after
    // showing another one. Live observation is last and has no document to compare.
    const Case cases[] = {
        {kModeAcquired, &window.m_docAcquired, 3, true},
        {kModeInProcess, &window.m_docRun, 5, true},
        {kModeAcquired, &window.m_docAcquired, 3, true},
        {kModeLive, nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        window.ChangeMode(c.mode, 0);
        ASSERT_EQ(window.GetMode(), c.mode);
        EXPECT_EQ(viewer->IsWindowVisible() != FALSE, c.shown);
        // A hidden viewer is not expected to hold any particular document, so the remaining checks
        // would mean nothing here.
        if (!c.shown)
            continue;
        EXPECT_EQ(viewer->m_pDocument, c.document);
        EXPECT_EQ(viewer->m_roundCount, c.rounds);
        EXPECT_NE(viewer->GetPaneImage(0), nullptr) << "the first round is composed";
    }
    // None of the mode changes may have raised a message box.
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

// The steps run on one window and build on each other: a round is chosen, the view is switched,
// the frame is measured, and then playback and a calculation are stopped from outside.
TEST_F(ViewerInMainWindow, TheMainWindowsViewerOperationsReachTheViewer)
{
    TevokDlg& window = StartWithExperiments(30, 1);
    CImageViewerDlg& viewer = *window.GetImageViewer();
    window.ChangeMode(kModeAcquired, 0);

    viewer.SendMessage(WM_TEVOK_GOTO_TIME, 7, 0);
    EXPECT_EQ(window.GetViewerCurrentRound(), 7);

    // The presses below are a round trip, Channels to Points and back, so the starting view has to
    // be known.
    ASSERT_EQ(viewer.m_viewMode, 1) << "an experiment with rounds opens in the Channels view";
    EXPECT_EQ(window.GetViewerViewMode(), kViewChannels);
    Press(viewer, IDC_VIEW_POINTS);
    EXPECT_EQ(window.GetViewerViewMode(), kViewPoints);
    Press(viewer, IDC_VIEW_CHANNELS);
    EXPECT_EQ(window.GetViewerViewMode(), kViewChannels);

    CSize frame;
    int width = 0, height = 0;
    // The call needs both pointers as outputs; only the sizes are checked.
    const std::uint16_t* fl1 = nullptr;
    const std::uint16_t* fl2 = nullptr;
    ASSERT_TRUE(window.ViewerGetImageGeometry(frame, width, height, fl1, fl2));
    EXPECT_EQ(width, viewertest::kWidth);
    EXPECT_EQ(height, viewertest::kHeight);
    EXPECT_EQ(frame, CSize(800, 600)) << "resolution code 0";

    Press(viewer, IDC_PLAY);
    ASSERT_TRUE(viewer.m_playback->IsPlaying());
    window.ViewerTogglePlayback(TRUE);
    EXPECT_FALSE(viewer.m_playback->IsPlaying()) << "a forced pause";

    // A calculation whose end message has not been handled yet: the abort waits for the worker.
    {
        auto lists = window.m_docAcquired.Lists();
        CObROI roi;
        roi.left = 10;
        roi.top = 10;
        roi.right = 40;
        roi.bottom = 30;
        lists->points[0].rois[0].Add(roi);
        lists->points[0].currentRoi[0] = 0;
    }
    // The region was written straight into the document, so the viewer has to be told to look at
    // it again before Calculate is pressed.
    viewer.UpdateCalculateButton();
    Press(viewer, IDC_CALCULATE);
    ASSERT_TRUE(viewer.IsCalculationThreadAlive());
    // No messages are pumped between the press and this call, so the abort cannot rely on the
    // worker's end message having been handled.
    window.ViewerAbortCalculation();
    EXPECT_FALSE(viewer.IsCalculationThreadAlive());
    EXPECT_EQ(window.m_docAcquired.abortCalculation, 0) << "the next run starts whole";
    // Lets messages left in the queue be handled while the window still exists.
    ui::test::Flush();
}

// The direction starts at 0 and the dialog chooses 1, so the final check can pass only if the
// choice travelled from the dialog through the viewer to the main window.
TEST_F(ViewerInMainWindow, TheRatioButtonOpensThePanelsRatioDialog)
{
    TevokDlg& window = StartWithExperiments(4, 1);
    window.m_docAcquired.filterSettings.name[1] = "GFP";
    window.m_docAcquired.filterSettings.name[2] = "RFP";
    window.ChangeMode(kModeAcquired, 0);
    CImageViewerDlg& viewer = *window.GetImageViewer();
    ASSERT_EQ(window.GetViewerRatioDirection(), 0);

    std::string caption;
    // Must be set up before the press: the press does not return until the dialog is closed, so
    // the dialog has to be answered from inside its own modal loop.
    panelstest::ActInModalLoop([&] {
        ui::test::Flush();
        CWnd* dlg = CWnd::GetActiveWindow();
        ASSERT_NE(dlg, nullptr);
        CString title;
        dlg->GetWindowText(title);
        // Kept outside the lambda because the dialog is gone by the time the caption is compared.
        caption = title;
        ui::test::ChooseComboItem(dlg->GetDlgItem(IDC_RATIO_DIRECTION)->m_hWnd, 1);
        // OK both accepts the choice and ends the modal loop; without it the press below would
        // never return.
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Press(viewer, IDC_RATIO_DIR_C);
    EXPECT_EQ(caption, "Ratio Setting");
    EXPECT_EQ(window.GetViewerRatioDirection(), 1);
}

// The intensity table's picture is the viewer's time-course graph, an 800 x 200 JPEG.
TEST_F(ViewerInMainWindow, TheIntensityTablesPictureIsTheViewersGraph)
{
    // The picture's size is read by an outside decoder, so the test does not depend on the
    // program's own image code.
    ASSERT_TRUE(tevok::test::NeedTool("djpeg"));
    TevokDlg& window = StartWithExperiments(10, 1);
    window.ChangeMode(kModeAcquired, 0);
    const std::string folder = tevok::test::SandboxDir() + "/intensity/";
    std::filesystem::create_directories(folder);
    const std::string csv = folder + "intensity.csv";
    const std::string picture = folder + "intensity.jpg";
    ASSERT_TRUE(window.WriteIntensityCsv(&window.m_docAcquired, csv, picture));
    ASSERT_TRUE(std::filesystem::exists(picture));
    // The decoder writes a binary PNM whose header carries the size, so its first 16 bytes are
    // enough. The quotes keep a path with spaces in one piece.
    FILE* pipe = popen(("djpeg -pnm '" + picture + "' | head -c 16").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char header[17] = {};
    const std::size_t read = fread(header, 1, 16, pipe);
    pclose(pipe);
    // The header compared is 3 characters of "P6" and line end plus 8 of "800 200" and line end,
    // 11 in all; what follows in the buffer is ignored. P6 also says that the picture is in
    // colour.
    EXPECT_EQ(std::string(header, read).substr(0, 11), "P6\n800 200\n") << "djpeg reads an 800 x 200 picture";
}

} // namespace
} // namespace mainwndtest
