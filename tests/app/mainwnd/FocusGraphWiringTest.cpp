// The Z focus graph in the main window: made hidden at start, shown by the viewer's button on the
// document of the mode, hidden with the viewer; and a pane's manual tool opening the real editor.
#include "MainWindowSupport.h"

#include "FocusGraphDlg.h"
#include "ImageViewerDlg.h"
#include "PanelHost.h"
#include "ToneCurveDlg.h"
#include "ViewerFixture.h"

#include "res/ViewerResourceIds.h"

#include <gtest/gtest.h>

namespace mainwndtest {
namespace {

// Presses the viewer's buttons in the real main window and checks what they reach: the focus
// graph's document, target list and visibility, and the tone settings stored in the acquired
// document. The fixture fills both documents before any mode change, with names taken from the
// running test so that different tests do not share an experiment name. Press sends the command
// that a button click would send; its ASSERT leaves Press itself, not the calling test.
class FocusGraphInMainWindow : public MainWindowTest {
protected:
    TevokDlg& StartWithExperiments()
    {
        TevokDlg& window = Start({1});
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The second figures, 2 and 1, match the numbers of entries that the graph's target list
        // is expected to show for the two documents.
        viewertest::BuildExperiment(window.m_docAcquired, {name + "A", 2, 3, {{1, 2, 3}}, 0, 1});
        viewertest::BuildExperiment(window.m_docRun, {name + "R", 1, 2, {{1, 2, 3}}, 0, 1});
        return window;
    }
    static void Press(CImageViewerDlg& viewer, int id)
    {
        CWnd* button = viewer.GetDlgItem(id);
        ASSERT_NE(button, nullptr) << id;
        viewer.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
    }
};

TEST_F(FocusGraphInMainWindow, TheViewersButtonShowsTheGraphOnTheModesDocument)
{
    TevokDlg& window = StartWithExperiments();
    // The same graph window is used in both modes: this pointer stays in use while the document
    // behind it changes.
    CFocusGraphDlg* graph = window.GetFocusGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_FALSE(graph->IsWindowVisible());

    struct Case {
        int mode;
        CExperimentDoc* document;
        int items;
    };
    const Case cases[] = {{kModeAcquired, &window.m_docAcquired, 2}, {kModeInProcess, &window.m_docRun, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        window.ChangeMode(c.mode, 0);
        CImageViewerDlg* viewer = window.GetImageViewer();
        ASSERT_TRUE(viewer && viewer->IsWindowVisible());
        Press(*viewer, IDC_Z_FOCUS_GRAPH);
        EXPECT_TRUE(graph->IsWindowVisible());
        EXPECT_EQ(graph->m_pDocument, c.document);
        EXPECT_EQ(graph->Targets().GetCount(), c.items);
        EXPECT_EQ(graph->Targets().GetItemData(graph->Targets().GetCurSel()), focus_graph::TargetData(1, 1));
        // Leaving the mode hides the viewer, and the graph with it.
        window.ChangeMode(kModeLive, 0);
        EXPECT_FALSE(graph->IsWindowVisible());
    }
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

TEST_F(FocusGraphInMainWindow, APanesManualToolOpensTheRealToneCurveDialog)
{
    TevokDlg& window = StartWithExperiments();
    window.ChangeMode(kModeAcquired, 0);
    CImageViewerDlg* viewer = window.GetImageViewer();
    ASSERT_TRUE(viewer && viewer->IsWindowVisible());
    ASSERT_TRUE(viewer->IsPaneImageValid(1));
    std::string caption;
    // Queued before the button is pressed, since Press does not return until the dialog is closed.
    // If another window is active, the ASSERT leaves just this lambda, and the empty caption fails
    // the check below.
    panelstest::ActInModalLoop([&] {
        auto* dlg = dynamic_cast<CToneCurveDlg*>(CWnd::GetActiveWindow());
        ASSERT_NE(dlg, nullptr);
        caption = Title(*dlg);
        dlg->m_param.Histogram = 1;
        dlg->m_param.HistogramLow = 12;
        dlg->SendMessage(WM_COMMAND, IDOK, 0);
    });
    // Offset 1 is pane 1, whose curve is read back below from tones[1] of the first point.
    Press(*viewer, IDC_TOOL_MANUAL + 1);
    EXPECT_EQ(caption, "Tone curve correction");
    auto lists = window.m_docAcquired.Lists();
    EXPECT_EQ(lists->points[0].tones[1].Histogram, 1);
    EXPECT_EQ(lists->points[0].tones[1].HistogramLow, 12);
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

} // namespace
} // namespace mainwndtest
