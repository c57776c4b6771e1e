// The channel buttons, the Z-step list and the time-course panel on the viewer itself, shown over a
// fixture experiment in the Channels view.
#include "ViewerFixture.h"

#include "Settings.h"
#include "res/ResourceIds.h"
#include "res/ViewerResourceIds.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

using namespace viewertest;

namespace {

class ViewerButtonsPanel : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings are global to the test program, so the old rate is kept and put back in
        // TearDown. At 0.1 a stored height of 100 is listed as 10.00.
        m_rate = g_settings->RATE_Z;
        g_settings.Change([](AppSettings& s) { s.RATE_Z = 0.1; });
    }
    void TearDown() override
    {
        g_settings.Change([r = m_rate](AppSettings& s) { s.RATE_Z = r; });
    }
    // The pointer is dereferenced unchecked; both tests call host.Open before using it.
    CImageViewerDlg& V() { return *host.viewer; }
    std::string Text(int id)
    {
        CString text;
        V().GetDlgItemText(id, text);
        return text;
    }
    double m_rate = 0;
    ViewerHost host;
    CExperimentDoc doc;
};

TEST_F(ViewerButtonsPanel, ChannelsViewListsTheZStepsAndNamesTheChannels)
{
    BuildExperiment(doc, {"zlist", 1, 2});
    doc.filterSettings.name[1] = "GFP";
    doc.filterSettings.name[2] = "RFP";
    doc.filterSettings.color[1] = 2;
    doc.filterSettings.color[2] = 3;
    {
        // The block ends the life of the Lists() handle before the viewer opens the document. The
        // heights must be in place by then, as the list is read right after Open.
        auto lists = doc.Lists();
        CObCondition& ph = lists->points[0].conditions[0];
        ph.zStack.RemoveAll();
        for (int z : {100, 110, 120, 130, 140})
            ph.zStack.Add(CZStackEntry(z));
        // A zero-based index: step 2 is height 120, shown as a plain 12.00, and 140 becomes 14.00
        // with (140 - 120) * 0.1 = +2.00.
        ph.zstack_focus = 2;
    }
    host.Open(&doc);
    ASSERT_EQ(V().m_viewMode, 1);

    auto* list = static_cast<CComboBox*>(V().GetDlgItem(IDC_Z_COMBO));
    ASSERT_NE(list, nullptr);
    std::vector<std::string> entries;
    for (int i = 0; i < list->GetCount(); ++i) {
        CString text;
        list->GetLBText(i, text);
        entries.push_back(text);
    }
    EXPECT_EQ(
        entries,
        (std::vector<std::string>{"Focus", "14.00(+2.00)", "13.00(+1.00)", "12.00", "11.00(-1.00)", "10.00(-2.00)"}));
    EXPECT_TRUE(V().GetDlgItem(IDC_Z_SLIDER)->IsWindowVisible());

    EXPECT_EQ(Text(IDC_FL1_C), "GFP");
    EXPECT_EQ(Text(IDC_FL2_C), "RFP");
    EXPECT_EQ(Text(IDC_RATIO_C), "Ratio");
    EXPECT_EQ(Text(IDC_RATIO_DIR_C), "GFP/RFP");
}

TEST_F(ViewerButtonsPanel, TheTimeCoursePanelSitsUnderThePanes)
{
    BuildExperiment(doc, {"graph", 1, 3});
    host.Open(&doc);
    ASSERT_TRUE(V().m_pTimeGraph && V().m_pTimeGraph->m_hWnd);
    EXPECT_EQ(V().m_pTimeGraph->GetParent(), &V());
    CRect panel;
    V().m_pTimeGraph->GetWindowRect(&panel);
    // GetWindowRect gives screen coordinates; converted to the viewer's client area, the panel is
    // 700 wide and 200 high wherever the window stands.
    V().ScreenToClient(&panel);
    EXPECT_EQ(panel, CRect(28, 557, 728, 757));
    CWnd* graph = V().m_pTimeGraph->GetDlgItem(IDC_GRAPH_VIEW);
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->IsWindowVisible());
}

} // namespace
