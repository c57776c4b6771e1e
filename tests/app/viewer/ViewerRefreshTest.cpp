// What the refresh shows and hides for a state of the panel, as control ids.
#include "ViewerFixture.h"

#include "res/ViewerResourceIds.h"

#include <gtest/gtest.h>

#include <functional>

using namespace viewertest;

// Builds a small experiment for each table row, opens a viewer on it, puts the viewer into the
// row's state and refreshes it once. It then asks the controls themselves whether they are shown
// and checked. A setup function changes members directly, so the display is marked dirty and its
// load state reset before the update. Further tests look at the texts without rounds and at the
// zoom list for several image resolutions.
TEST(ViewerRefresh, ShownAndHiddenControlsPerState)
{
    struct Case {
        const char* what;
        ExperimentSpec spec;
        std::function<void(CImageViewerDlg&)> setup;
        // Only the listed controls are examined; one that is in neither list may be in either
        // state.
        std::vector<int> shown;
        std::vector<int> hidden;
        // The defaults let a row leave out the check marks when it is about visibility alone.
        std::vector<int> checked = {};
        std::vector<int> unchecked = {};
    };
    // The inner lists give the channels of each point in turn; without them the experiment's
    // default channels apply. The numbers 864 to 867 are the four point buttons. The ratio
    // controls need a point holding both channel 2 and channel 3: in the Points view one such slot
    // out of four is enough, whereas {1, 2} beside {1, 3} is not, since no single slot has both.
    const Case cases[] = {
        {"Channels view, four panes",
         {"refresh_channels", 1, 2},
         [](CImageViewerDlg&) {},
         {IDC_CHANNEL_NAME0, IDC_CHANNEL_NAME1, IDC_CHANNEL_NAME2, IDC_PH_C, IDC_FL1_C, IDC_FL2_C, IDC_RATIO_C,
          IDC_RATIO_DIR_C, IDC_MULTI_LABEL, IDC_PANE0, IDC_PANE3, IDC_SPREAD0, IDC_SPREAD0 + 2},
         {864, 865, 866, 867, IDC_POINT_BUTTON_LARGE, IDC_PH_P, IDC_FL1_P, IDC_RATIO_P, IDC_RATIO_DIR_P, IDC_PANE_LARGE,
          IDC_REDUCE, IDC_SCROLL_H, IDC_SCROLL_V, IDC_PH_L, IDC_SPREAD0 + 3}},
        {"Channels view without FL2: no ratio",
         {"refresh_noratio", 1, 1, {{1, 2}}},
         [](CImageViewerDlg&) {},
         {IDC_PH_C, IDC_FL1_C},
         {IDC_FL2_C, IDC_RATIO_C, IDC_RATIO_DIR_C, IDC_SPREAD0 + 2}},
        {"Points view, only the fourth slot has FL1 and FL2",
         {"refresh_ratio_p", 4, 1, {{1}, {1}, {1}, {1, 2, 3}}},
         [](CImageViewerDlg& v) { v.SwitchToPointsView(); },
         {IDC_PH_P, IDC_FL1_P, IDC_FL2_P, IDC_RATIO_P, IDC_RATIO_DIR_P, 864, 865, 866, 867},
         {IDC_CHANNEL_NAME0, IDC_PH_C, IDC_RATIO_C, IDC_MULTI_LABEL, IDC_POINT_BUTTON_LARGE}},
        {"Points view, no slot has FL1 and FL2",
         {"refresh_no_ratio_p", 3, 1, {{1, 2}, {1, 3}, {1}}},
         [](CImageViewerDlg& v) { v.SwitchToPointsView(); },
         {IDC_PH_P, IDC_FL1_P, IDC_FL2_P, 864, 865, 866},
         {IDC_RATIO_P, IDC_RATIO_DIR_P, 867}},
        {"Points view, a pane enlarged",
         {"refresh_enlarged_p", 2, 1},
         [](CImageViewerDlg& v) {
             v.SwitchToPointsView();
             // The pane and its channel are set before the layout is refreshed, because the layout
             // is worked out from them.
             v.m_enlargedPane = 1;
             v.m_enlargedChannel = 2;
             v.RefreshLayout(true);
         },
         {IDC_PANE_LARGE, IDC_REDUCE, IDC_POINT_BUTTON_LARGE, IDC_PH_P},
         {IDC_PANE0, IDC_PANE1, IDC_SPREAD0, IDC_SPREAD0 + 1, 864, 865, IDC_CHANNEL_NAME0}},
        {"Points view, remembered FL1 and Ratio with a slot holding FL1 and FL2",
         {"refresh_checked_p", 2, 1, {{1}, {1, 2, 3}}},
         [](CImageViewerDlg& v) {
             v.SwitchToPointsView();
             // Only the remembered switches are set. The refresh must take the check marks from
             // them, so a tick on FL1 and Ratio shows that they were carried over.
             v.m_pointsRemembered.fl1 = v.m_pointsRemembered.ratio = true;
         },
         {IDC_RATIO_P, IDC_RATIO_SCALE_SMALL},
         {},
         {IDC_FL1_P, IDC_RATIO_P},
         {IDC_PH_P, IDC_FL2_P}},
        {"Channels view, the extra FL1 switch",
         {"refresh_checked_c", 1, 1},
         [](CImageViewerDlg& v) { v.m_channelsExtraFl1 = true; },
         {IDC_FL1_C},
         {},
         {IDC_FL1_C},
         {IDC_PH_C, IDC_FL2_C, IDC_RATIO_C}},
        {"no rounds",
         {"refresh_empty", 1, 0},
         [](CImageViewerDlg&) {},
         {IDC_PANE0},
         {IDC_SPREAD0, IDC_SPREAD0 + 1, IDC_RATIO_C, IDC_TOOL_SCALE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The document is declared before the host, so it is destroyed after the viewer that uses
        // it.
        CExperimentDoc doc;
        BuildExperiment(doc, c.spec);
        ViewerHost host;
        host.Open(&doc);
        CImageViewerDlg& v = *host.viewer;
        // The setup comes before the reset below, so that its changes are part of the one refresh
        // that is checked.
        c.setup(v);
        v.m_dirty = true;
        v.m_loadedStart = 0;
        v.UpdateDisplay(-1);
        for (int id : c.shown)
            EXPECT_TRUE(v.IsShown(id)) << "shown: " << id;
        for (int id : c.hidden)
            EXPECT_FALSE(v.IsShown(id)) << "hidden: " << id;
        for (int id : c.checked)
            EXPECT_TRUE(v.IsChecked(id)) << "checked: " << id;
        for (int id : c.unchecked)
            EXPECT_FALSE(v.IsChecked(id)) << "unchecked: " << id;
    }
}

TEST(ViewerRefresh, NoRoundsLeaveTheTextsAndTheZoomListEmpty)
{
    CExperimentDoc doc;
    // Two points but no round: there is no image from which a round number, an objective or a zoom
    // could come.
    BuildExperiment(doc, {"refresh_none", 2, 0});
    ViewerHost host;
    host.Open(&doc);
    CImageViewerDlg& v = *host.viewer;
    CString text;
    v.GetDlgItemText(IDC_ROUND_NUMBER, text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(static_cast<CComboBox*>(v.GetDlgItem(IDC_ZOOM_COMBO))->GetCount(), 0);
    EXPECT_EQ(v.m_viewMode, 1) << "set-up leaves the Channels view";
    // -1 means that no objective is chosen, so none of the three buttons may be checked either.
    EXPECT_EQ(v.m_objective, -1);
    for (int id : {IDC_OBJECTIVE1, IDC_OBJECTIVE2, IDC_OBJECTIVE3})
        EXPECT_FALSE(v.IsChecked(id));
}

TEST(ViewerRefresh, TheZoomComboListsTheShownResolutionsEntries)
{
    struct Case {
        int resolution;
        std::size_t entries;
        const char* fit;
    };
    // The first entry is the zoom at which the image fits, padded to three digits. The smaller
    // that zoom, the more entries follow: 77 at 19 % against 72 at 47 %.
    const Case cases[] = {{0, 74, " 38%"}, {2, 77, " 19%"}, {3, 72, " 47%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        CExperimentDoc doc;
        // The resolution is part of the name, so each row gets an experiment of its own.
        ExperimentSpec spec{"refresh_zoom" + std::to_string(c.resolution), 1, 1};
        spec.resolution = c.resolution;
        BuildExperiment(doc, spec);
        ViewerHost host;
        host.Open(&doc);
        auto* combo = static_cast<CComboBox*>(host.viewer->GetDlgItem(IDC_ZOOM_COMBO));
        EXPECT_EQ(static_cast<std::size_t>(combo->GetCount()), c.entries);
        CString first;
        combo->GetLBText(0, first);
        EXPECT_EQ(std::string(first.c_str()), c.fit);
        // Index 0 is the fit entry, so a newly opened viewer starts with the whole image in view.
        EXPECT_EQ(combo->GetCurSel(), 0) << "fit is chosen";
    }
}
