// The viewer's channel switches row by row, the objective buttons, the point buttons and when the
// two ratio scales show: each a table over fresh panels.
#include "ViewerFixture.h"

#include "res/ViewerResourceIds.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <set>

using namespace viewertest;

namespace {

// Presses the viewer's channel, objective and point buttons and checks the whole set of switches,
// check marks and scales that follow. Each table row gets its own panel, which builds an
// experiment, opens the viewer and reaches its layout by pressing buttons, as a person would. The
// switches are read and written by short names, so a row can state a complete state before and
// after a press. Because the layout's own presses may switch channels on, rows set their starting
// switches after the panel has been built.
enum class Layout { Channels, ChannelsPane3Enlarged, ChannelsPane0Enlarged, Points, PointsPane0Enlarged };

// One panel over its own experiment, arranged in a layout.
class Panel {
public:
    Panel(const std::string& name, Layout layout, int rounds = 3, std::vector<std::vector<int>> channels = {{1, 2, 3}},
          int points = 1, std::vector<int> objectives = {1})
    {
        ExperimentSpec spec;
        spec.name = name;
        spec.points = points;
        spec.rounds = rounds;
        spec.channels = std::move(channels);
        spec.framesFor = rounds > 0 ? 1 : 0;
        spec.objectives = std::move(objectives);
        BuildExperiment(doc, spec);
        host.Open(&doc);
        // The pane that should be enlarged once the layout is reached; -1 stands for the view with
        // four panes.
        const int enlarged = layout == Layout::ChannelsPane3Enlarged                           ? 3
            : layout == Layout::ChannelsPane0Enlarged || layout == Layout::PointsPane0Enlarged ? 0
                                                                                               : -1;
        switch (layout) {
        case Layout::Channels: break;
        case Layout::ChannelsPane3Enlarged:
            // The combined pane has an image only with a channel in it.
            Press(IDC_FL1_C);
            // The combined pane can only be enlarged while it has an image, so FL1 goes on before
            // this press. It stays on until a test resets the switches.
            Press(IDC_SPREAD0 + 3);
            break;
        case Layout::ChannelsPane0Enlarged: Press(IDC_SPREAD0); break;
        case Layout::Points: Press(IDC_VIEW_POINTS); break;
        case Layout::PointsPane0Enlarged:
            // The view is changed first, so that pane 0 is enlarged within the Points view.
            Press(IDC_VIEW_POINTS);
            Press(IDC_SPREAD0);
            break;
        }
        // Without rounds there is no image to enlarge, so the layout is not checked.
        if (rounds > 0) {
            EXPECT_EQ(V().m_enlargedPane, enlarged);
        }
    }
    CImageViewerDlg& V() { return *host.viewer; }
    void Press(int id)
    {
        CWnd* button = V().GetDlgItem(id);
        ASSERT_NE(button, nullptr) << id;
        // The message has the form a real button click sends to its parent, with the id and
        // notification in wParam and the button's window in lParam.
        V().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
    }
    // Every switch of the three rows and their remembered and extra twins, by name.
    std::map<std::string, bool*> Switches()
    {
        CImageViewerDlg& v = V();
        // The map holds pointers into the viewer, so writing through them changes it directly and
        // they are valid only while the panel lives. C is the Channels row, L the enlarged pane, P
        // the Points row and R its remembered switches.
        return {
            {"C.ph", &v.m_channelsSwitches.ph},
            {"C.fl1", &v.m_channelsSwitches.fl1},
            {"C.fl2", &v.m_channelsSwitches.fl2},
            {"C.ratio", &v.m_channelsSwitches.ratio},
            {"C.extraFl1", &v.m_channelsExtraFl1},
            {"C.extraFl2", &v.m_channelsExtraFl2},
            {"L.ph", &v.m_enlargedSwitches.ph},
            {"L.fl1", &v.m_enlargedSwitches.fl1},
            {"L.fl2", &v.m_enlargedSwitches.fl2},
            {"L.ratio", &v.m_enlargedSwitches.ratio},
            {"L.rememberedFl1", &v.m_enlargedRememberedFl1},
            {"L.rememberedFl2", &v.m_enlargedRememberedFl2},
            {"P.ph", &v.m_pointsSwitches.ph},
            {"P.fl1", &v.m_pointsSwitches.fl1},
            {"P.fl2", &v.m_pointsSwitches.fl2},
            {"P.ratio", &v.m_pointsSwitches.ratio},
            {"R.ph", &v.m_pointsRemembered.ph},
            {"R.fl1", &v.m_pointsRemembered.fl1},
            {"R.fl2", &v.m_pointsRemembered.fl2},
            {"R.ratio", &v.m_pointsRemembered.ratio},
        };
    }
    void SetSwitches(const std::set<std::string>& on)
    {
        // Every switch is written, not only the named ones, so an empty set turns all of them off.
        // A name that is not in the map is ignored without a message, so a typing error in a table
        // shows only as a switch that stays off.
        for (auto& [name, flag] : Switches())
            *flag = on.count(name) != 0;
    }
    std::set<std::string> SwitchesOn()
    {
        // Comparing the full set also catches a press that changes a switch the row does not
        // mention.
        std::set<std::string> on;
        for (auto& [name, flag] : Switches())
            if (*flag)
                on.insert(name);
        return on;
    }

    // Declared before the host so that the document outlives the viewer when the panel is
    // destroyed.
    CExperimentDoc doc;
    ViewerHost host;
};

std::string RowName(const char* name)
{
    std::string folder = testing::UnitTest::GetInstance()->current_test_info()->name();
    folder += "_";
    // Characters other than letters and digits become underscores, each for itself: "850 Ph, pane"
    // ends as "850_Ph__pane". The test's name in front keeps equal row names of two tests apart.
    // The cast is needed because isalnum is undefined for negative char values.
    for (const char* c = name; *c; ++c)
        folder += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return folder;
}

TEST(ViewerSwitches, EachChannelSwitchTogglesItsRowOfSwitchesAndButtons)
{
    const std::vector<std::vector<int>> all{{1, 2, 3}};
    struct Row {
        const char* name;
        Layout layout;
        std::vector<std::vector<int>> channels;
        int id;
        // Switches on before the press; a press that cannot switch on clears them.
        std::set<std::string> before;
        // Switches on after the first press (an empty set: the press cannot switch on).
        std::set<std::string> on;
        // The pressed button and, where there is one, its twin in the other row; both must show
        // the same check mark.
        std::vector<int> buttons;
        int rounds = 3;
    };
    // A switch goes on only if its channel has an image: with {2, 3} there is no Ph, so a Ph press
    // leaves everything off. In the rows lacking FL1 or FL2, the set that was on before is cleared
    // by the press. FL1 and FL2 of the Channels row also set their extra and remembered twins,
    // which Ph and Ratio do not have. The Ratio of the Points row leaves the enlarged pane's
    // switch alone, unlike the other three.
    const Row rows[] = {
        {"850 Ph", Layout::Channels, all, IDC_PH_C, {}, {"C.ph", "L.ph"}, {IDC_PH_C, IDC_PH_L}},
        {"850 Ph, pane 0 without image", Layout::Channels, {{2, 3}}, IDC_PH_C, {}, {}, {IDC_PH_C, IDC_PH_L}},
        {"828 FL1",
         Layout::Channels,
         all,
         IDC_FL1_C,
         {},
         {"C.fl1", "L.fl1", "C.extraFl1", "L.rememberedFl1"},
         {IDC_FL1_C, IDC_FL1_L}},
        {"828 FL1, pane 1 without image",
         Layout::Channels,
         {{1, 3}},
         IDC_FL1_C,
         {"C.fl1", "L.fl1", "C.extraFl1", "L.rememberedFl1"},
         {},
         {IDC_FL1_C, IDC_FL1_L}},
        {"831 FL2",
         Layout::Channels,
         all,
         IDC_FL2_C,
         {},
         {"C.fl2", "L.fl2", "C.extraFl2", "L.rememberedFl2"},
         {IDC_FL2_C, IDC_FL2_L}},
        {"831 FL2, pane 2 without image",
         Layout::Channels,
         {{1, 2}},
         IDC_FL2_C,
         {"C.fl2", "L.fl2", "C.extraFl2", "L.rememberedFl2"},
         {},
         {IDC_FL2_C, IDC_FL2_L}},
        {"876 Ratio", Layout::Channels, all, IDC_RATIO_C, {}, {"C.ratio", "L.ratio"}, {IDC_RATIO_C, IDC_RATIO_L}},
        {"876 Ratio without rounds", Layout::Channels, all, IDC_RATIO_C, {}, {}, {IDC_RATIO_C, IDC_RATIO_L}, 0},
        {"851 Ph_P", Layout::Points, all, IDC_PH_P, {}, {"P.ph", "L.ph", "R.ph"}, {IDC_PH_P, IDC_PH_L}},
        {"829 FL1_P", Layout::Points, all, IDC_FL1_P, {}, {"P.fl1", "L.fl1", "R.fl1"}, {IDC_FL1_P, IDC_FL1_L}},
        {"832 FL2_P", Layout::Points, all, IDC_FL2_P, {}, {"P.fl2", "L.fl2", "R.fl2"}, {IDC_FL2_P, IDC_FL2_L}},
        {"877 Ratio_P", Layout::Points, all, IDC_RATIO_P, {}, {"P.ratio", "R.ratio"}, {IDC_RATIO_P}},
        {"852 Ph of the large pane",
         Layout::ChannelsPane3Enlarged,
         all,
         IDC_PH_L,
         {},
         {"L.ph", "C.ph"},
         {IDC_PH_L, IDC_PH_C}},
        {"830 FL1 of the large pane",
         Layout::ChannelsPane3Enlarged,
         all,
         IDC_FL1_L,
         {},
         {"L.fl1", "C.fl1", "L.rememberedFl1", "C.extraFl1"},
         {IDC_FL1_L, IDC_FL1_C}},
        {"833 FL2 of the large pane",
         Layout::ChannelsPane3Enlarged,
         all,
         IDC_FL2_L,
         {},
         {"L.fl2", "C.fl2", "L.rememberedFl2", "C.extraFl2"},
         {IDC_FL2_L, IDC_FL2_C}},
        {"878 Ratio of the large pane",
         Layout::ChannelsPane3Enlarged,
         all,
         IDC_RATIO_L,
         {},
         {"L.ratio", "C.ratio"},
         {IDC_RATIO_L, IDC_RATIO_C}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Panel panel(RowName(row.name), row.layout, row.rounds, row.channels);
        // Also clears the FL1 that was pressed to reach the layout with pane 3 enlarged; otherwise
        // it would be counted among the results.
        panel.SetSwitches(row.before);
        panel.Press(row.id);
        EXPECT_EQ(panel.SwitchesOn(), row.on);
        // An empty expected set means the press was refused, so both buttons must then be
        // unchecked.
        for (int id : row.buttons)
            EXPECT_EQ(panel.V().IsChecked(id), !row.on.empty()) << id;
        // A refused press has nothing to turn off again, so the second press is left out.
        if (row.on.empty())
            continue;
        panel.Press(row.id);
        EXPECT_EQ(panel.SwitchesOn(), std::set<std::string>{}) << "the second press turns the row off";
        for (int id : row.buttons)
            EXPECT_FALSE(panel.V().IsChecked(id)) << id;
    }
}

TEST(ViewerSwitches, PhOfTheCombinedPaneHidesItsFluorescenceTools)
{
    Panel panel(RowName("Ph"), Layout::Channels);
    // The offset 3 picks the tools of the combined pane.
    const int tools[] = {IDC_TOOL_SATURATION + 3, IDC_TOOL_SCREENING + 3, IDC_TOOL_PSEUDO + 3};
    // The combined pane shows FL1: its fluorescence tools are there.
    panel.Press(IDC_FL1_C);
    for (int id : tools)
        ASSERT_TRUE(panel.V().IsShown(id)) << id;
    // FL1 is still on underneath; adding Ph is enough to hide the tools.
    panel.Press(IDC_PH_C);
    for (int id : tools)
        EXPECT_FALSE(panel.V().IsShown(id)) << id;
    // The second press takes Ph out again, and the tools come back because FL1 never went off.
    panel.Press(IDC_PH_C);
    for (int id : tools)
        EXPECT_TRUE(panel.V().IsShown(id)) << id;
}

TEST(ViewerSwitches, RatioScalesShowForTheRatioOfTheLayout)
{
    const std::vector<std::vector<int>> all{{1, 2, 3}};
    struct Row {
        const char* name;
        Layout layout;
        std::vector<std::vector<int>> channels;
        std::set<std::string> before;
        // Pressed in this order on one panel, so listing a button twice turns it on and off again.
        std::vector<int> presses;
        // An empty value means that the small scale is not compared for that row, not that it
        // should be hidden.
        std::optional<bool> small; // 1408; none: the row's rule leaves it alone
        bool large; // 1409
    };
    // The small scale belongs to the four panes and the large one to an enlarged pane that can
    // show a ratio. With channels {1, 2} there is no ratio to show, so neither scale appears even
    // though the switch is on. The last two rows change the view with the ratio already on, to
    // check that a view change applies the same rule as a press.
    const Row rows[] = {
        {"876 on, four panes", Layout::Channels, all, {}, {IDC_RATIO_C}, true, false},
        {"876 on, pane 3 enlarged", Layout::ChannelsPane3Enlarged, all, {}, {IDC_RATIO_C}, false, false},
        {"876 on and off", Layout::Channels, all, {}, {IDC_RATIO_C, IDC_RATIO_C}, false, false},
        {"877 on, four panes", Layout::Points, all, {}, {IDC_RATIO_P}, true, false},
        {"877 on, pane 0 enlarged with a ratio", Layout::PointsPane0Enlarged, all, {}, {IDC_RATIO_P}, false, true},
        {"877 on, pane 0 enlarged without FL2", Layout::PointsPane0Enlarged, {{1, 2}}, {}, {IDC_RATIO_P}, false, false},
        {"877 on and off", Layout::Points, all, {}, {IDC_RATIO_P, IDC_RATIO_P}, false, false},
        {"878 on, pane 3 enlarged", Layout::ChannelsPane3Enlarged, all, {}, {IDC_RATIO_L}, std::nullopt, true},
        {"878 on, pane 0 enlarged", Layout::ChannelsPane0Enlarged, all, {}, {IDC_RATIO_L}, std::nullopt, false},
        {"878 on and off, pane 3 enlarged",
         Layout::ChannelsPane3Enlarged,
         all,
         {},
         {IDC_RATIO_L, IDC_RATIO_L},
         std::nullopt,
         false},
        {"Channels from Points with its ratio on",
         Layout::Points,
         all,
         {"C.ratio", "L.ratio"},
         {IDC_VIEW_CHANNELS},
         true,
         false},
        {"Points from Channels with its ratio on",
         Layout::Channels,
         all,
         {"P.ratio", "R.ratio"},
         {IDC_VIEW_POINTS},
         true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Panel panel(RowName(row.name), row.layout, 3, row.channels);
        // The ratio switches of the target view must be on before its button is pressed, as the
        // view change reads them.
        panel.SetSwitches(row.before);
        // The opposite of what is expected, so that a rule that leaves a scale alone shows.
        panel.V().ShowItem(IDC_RATIO_SCALE_SMALL, !row.small.value_or(false));
        // A large scale expected to be visible starts hidden and the other way round, so the press
        // itself must produce the result.
        panel.V().ShowItem(IDC_RATIO_SCALE_LARGE, !row.large);
        for (int id : row.presses)
            panel.Press(id);
        if (row.small) {
            EXPECT_EQ(panel.V().IsShown(IDC_RATIO_SCALE_SMALL), *row.small);
        }
        EXPECT_EQ(panel.V().IsShown(IDC_RATIO_SCALE_LARGE), row.large);
    }
}

TEST(ViewerSwitches, ObjectiveButtons)
{
    struct Row {
        const char* name;
        int rounds;
        int pressed;
        int objective; // afterwards
        bool imageShown;
    };
    // Pressing the third button finds no images, so the viewer stays with objective 1 and that
    // button must be checked again. Without rounds the objective stays -1 whichever button is
    // pressed.
    const Row rows[] = {
        {"the current objective", 3, 1, 1, true},
        {"an objective with images", 3, 2, 2, true},
        {"an objective without images", 3, 3, 1, true},
        {"no rounds", 0, 2, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The last argument gives the experiment images for objectives 1 and 2 only.
        Panel panel(RowName(row.name), Layout::Channels, row.rounds, {{1, 2, 3}}, 1, {1, 2});
        CImageViewerDlg& v = panel.V();
        ASSERT_EQ(v.m_objective, row.rounds > 0 ? 1 : -1);
        // Set by hand, so that clearing it can be seen after a change of objective.
        v.m_roiSelected = true;
        panel.Press(IDC_OBJECTIVE1 + row.pressed - 1);
        EXPECT_EQ(v.m_objective, row.objective);
        // Exactly the current objective's button is checked; with -1 no k matches, so all three
        // must be off.
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(v.IsChecked(IDC_OBJECTIVE1 + k - 1), k == row.objective) << "button " << k;
        EXPECT_EQ(v.GetPaneImage(0) != nullptr, row.imageShown);
        // The selection is examined only where the objective really changed from 1 to another one.
        if (row.objective != 1 && row.objective != -1) {
            EXPECT_FALSE(v.m_roiSelected) << "a new objective clears the ROI selection";
        }
    }
}

TEST(ViewerSwitches, PointButtonsSelectTheirPointAndCheckOnlyThemselves)
{
    struct Row {
        const char* name;
        Layout layout;
        int id;
        // Counted from 1, so the second point button sends 2.
        long long selected; // lParam of WM_SELECT_POINT
        std::vector<int> checked;
        std::vector<int> unchecked;
        bool calculate;
    };
    const Row rows[] = {
        {"864", Layout::Points, IDC_POINT_BUTTON0, 1, {864}, {865, 866, 867}, false},
        {"865, the point with the ROI", Layout::Points, IDC_POINT_BUTTON0 + 1, 2, {865}, {864, 866, 867}, true},
        {"866", Layout::Points, IDC_POINT_BUTTON0 + 2, 3, {866}, {864, 865, 867}, false},
        {"867", Layout::Points, IDC_POINT_BUTTON0 + 3, 4, {867}, {864, 865, 866}, false},
        {"868, pane 0 enlarged", Layout::PointsPane0Enlarged, IDC_POINT_BUTTON_LARGE, 1, {868}, {}, false},
    };
    // One channel list for each of the four points, so that every slot has images.
    const std::vector<std::vector<int>> four{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Panel panel(RowName(row.name), row.layout, 3, four, 4);
        CImageViewerDlg& v = panel.V();
        {
            auto lists = panel.doc.Lists();
            CObROI roi;
            roi.left = 10;
            roi.top = 10;
            roi.right = 40;
            roi.bottom = 30;
            // Only the second point gets a region. It alone can be calculated, so the Calculate
            // button must be enabled for it and disabled for the others.
            lists->points[1].rois[0].Add(roi);
            lists->points[1].currentRoi[0] = 0;
        }
        // The main window follows the viewer's choice into its point list.
        panel.host.services.answers["GetSelectedPointIndex"] = row.selected - 1;
        // All four start checked, so the press has to uncheck the other three itself.
        for (int k = 0; k < 4; ++k)
            v.CheckItem(IDC_POINT_BUTTON0 + k, true);
        v.CheckItem(IDC_POINT_BUTTON_LARGE, false);
        // Forgets the messages from opening and arranging the panel; the expected one must come
        // from the press.
        panel.host.services.Clear();
        panel.Press(row.id);
        const auto messages = panel.host.services.Messages();
        ASSERT_FALSE(messages.empty());
        // Only the last message is compared, so others may go out before it.
        EXPECT_EQ(messages.back().args, (std::vector<long long>{WM_SELECT_POINT, 0, row.selected}));
        for (int id : row.checked)
            EXPECT_TRUE(v.IsChecked(id)) << id;
        for (int id : row.unchecked)
            EXPECT_FALSE(v.IsChecked(id)) << id;
        // The Calculate button is not examined with a pane enlarged.
        if (row.layout == Layout::Points) {
            EXPECT_EQ(v.GetDlgItem(IDC_CALCULATE)->IsWindowEnabled() != FALSE, row.calculate);
        }
    }
}

} // namespace
