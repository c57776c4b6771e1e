// The viewer's context menus on its buttons and their commands, with the panels' real filter and
// assignment colour dialogs run through the viewer's dialog seam (and answers scripted where a test
// is about what the viewer does with them).
#include "ViewerFixture.h"

#include "PanelHost.h"
#include "Settings.h"
#include "ViewerDialogRunner.h"

#include "res/ViewerResourceIds.h"
#include "ui/CMenu.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace viewertest;

namespace {

// Sends the viewer real right clicks and checks which menu entries it offers and what the chosen
// command changes in the document. The scripted runner stands behind the viewer's dialog pointer:
// it counts each request, queues the pending act, then either hands back a prepared answer or lets
// the base class run the dialog. The fixture sets that pointer right after opening the viewer, so
// it must be in place before a command is chosen. A menu's answer comes from a chooser that is
// installed for one click only.
class ScriptedDialogs : public ViewerDialogRunner {
public:
    std::optional<FilterDialogFields> filterAnswer;
    std::optional<int> colourAnswer;
    int filterRuns = 0;
    int colourRuns = 0;
    // What the person does in the next real dialog; queued as it opens, it runs in its modal loop.
    std::function<void()> act;
    // An act serves one dialog: it is moved out and the member is set to null, because a
    // moved-from std::function has an unspecified state. Both runners call this before looking for
    // an answer, so an act left over beside an answer is queued all the same.
    void QueueAct()
    {
        if (act)
            panelstest::ActInModalLoop(std::move(act));
        act = nullptr;
    }
    bool RunFilterSettings(CWnd* parent, FilterDialogFields& fields) override
    {
        ++filterRuns;
        QueueAct();
        if (!filterAnswer)
            return ViewerDialogRunner::RunFilterSettings(parent, fields);
        fields = *filterAnswer;
        return true;
    }
    bool RunAssignmentColor(CWnd* parent, int& code) override
    {
        ++colourRuns;
        QueueAct();
        if (!colourAnswer)
            return ViewerDialogRunner::RunAssignmentColor(parent, code);
        code = *colourAnswer;
        return true;
    }
};

class ViewerMenus : public testing::Test {
protected:
    // Every point gets channels 1, 2 and 3. The filter names and colours are set before the viewer
    // opens, so it reads them from the start.
    void Open(int points)
    {
        ExperimentSpec spec;
        spec.name = testing::UnitTest::GetInstance()->current_test_info()->name();
        spec.points = points;
        spec.rounds = 6;
        spec.channels.assign(static_cast<std::size_t>(points), {1, 2, 3});
        BuildExperiment(doc, spec);
        doc.filterSettings.name[1] = "GFP";
        doc.filterSettings.name[2] = "RFP";
        doc.filterSettings.color[1] = 2;
        doc.filterSettings.color[2] = 3;
        host.Open(&doc);
        V().m_pDialogs = &dialogs;
        // One point stays in the view the viewer opens with, mode 1; several points need the
        // Points view, where the point buttons are.
        if (points > 1)
            V().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIEW_POINTS, BN_CLICKED), 0);
    }
    CImageViewerDlg& V() { return *host.viewer; }
    // A right click on the button; the menu offered, answered with `choose` (0: none).
    std::vector<ui::MenuChoiceItem> RightClick(int id, UINT choose = 0)
    {
        std::vector<ui::MenuChoiceItem> offered;
        // The chooser captures locals by reference, so it is removed before the return; a menu
        // opened later would otherwise write to a dead vector.
        ui::SetPopupMenuChooser([&](const std::vector<ui::MenuChoiceItem>& items) -> UINT {
            offered = items;
            return choose;
        });
        CRect rect;
        V().GetDlgItem(id)->GetWindowRect(rect);
        const CPoint at = rect.CenterPoint();
        // WM_CONTEXTMENU carries the clicked window and a screen position, which is why the
        // GetWindowRect centre goes in unconverted.
        V().SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(V().GetDlgItem(id)->m_hWnd), MAKELPARAM(at.x, at.y));
        ui::test::Flush();
        ui::SetPopupMenuChooser(nullptr);
        return offered;
    }
    static std::vector<std::string> Texts(const std::vector<ui::MenuChoiceItem>& items)
    {
        std::vector<std::string> out;
        for (const auto& item : items)
            out.push_back(item.text);
        return out;
    }

    // Members are destroyed in reverse order, so the host goes first and its viewer does not
    // outlive the dialogs and document it points to.
    ScriptedDialogs dialogs;
    CExperimentDoc doc;
    ViewerHost host;
};

TEST(ViewerWavelength, OutsideTheRangeIsStoredAsItsEnd)
{
    // Text on the left, stored number on the right: 950 is cut to 900, while 900 itself is kept.
    // Below the range the stored end is 0, so 250 gives 0, as does empty text.
    const std::pair<const char*, int> cases[] = {{"250", 0}, {"950", 900}, {"488", 488}, {"900", 900}, {"", 0}};
    for (const auto& [text, stored] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ViewerStoredWavelength(text), stored);
    }
}

TEST_F(ViewerMenus, EachButtonOffersItsMenuAndPhButtonsNone)
{
    Open(1);
    ASSERT_EQ(V().m_viewMode, 1);
    EXPECT_EQ(Texts(RightClick(IDC_FL1_C)), (std::vector<std::string>{"&Filter settings"}));
    EXPECT_EQ(V().m_contextKind, 2);
    // The context channel counts from 1, so FL1 is 2 here but index 1 in the filter settings.
    EXPECT_EQ(V().m_contextChannel, 2);
    EXPECT_TRUE(RightClick(IDC_PH_C).empty());
    EXPECT_EQ(V().m_contextKind, 11);

    // The settings are global to the test program, so the old key is put back below.
    const int saved = g_settings->KEY_STIMULATE;
    g_settings.Change([](AppSettings& s) { s.KEY_STIMULATE = 1; });
    const auto offered = RightClick(IDC_STIMULATE_MARK, 32777);
    // The setting is the entry's position from 0: 1 ticks "&Return", and choosing the fourth entry
    // stores 3.
    ASSERT_EQ(Texts(offered), (std::vector<std::string>{"&Space", "&Return", "&Shift", "&Tab", "&None"}));
    EXPECT_TRUE(offered[1].checked);
    EXPECT_FALSE(offered[0].checked);
    EXPECT_EQ(g_settings->KEY_STIMULATE, 3) << "\"&Tab\" chosen";
    g_settings.Change([saved](AppSettings& s) { s.KEY_STIMULATE = saved; });

    V().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY, BN_CLICKED), 0);
    ASSERT_TRUE(V().m_playback->IsPlaying());
    EXPECT_TRUE(RightClick(IDC_FL1_C).empty()) << "no menu while playing";
}

TEST_F(ViewerMenus, FilterSettingsRunsTheDialogAndAColourOfTheOtherChannelSwaps)
{
    Open(1);
    std::string caption;
    dialogs.act = [&] {
        ui::test::Flush();
        CWnd* dlg = CWnd::GetActiveWindow();
        ASSERT_NE(dlg, nullptr);
        CString title;
        dlg->GetWindowText(title);
        caption = title;
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    // OK without edits must leave the name and colour as they were.
    RightClick(IDC_FL1_C, 32771);
    EXPECT_EQ(dialogs.filterRuns, 1);
    EXPECT_EQ(caption, "Filter settings");
    EXPECT_EQ(doc.filterSettings.name[1], "GFP");
    EXPECT_EQ(doc.filterSettings.color[1], 2);

    FilterDialogFields answer;
    answer.name = "YFP";
    answer.excitation = "250";
    answer.dichroic = "950";
    answer.barrier = "488";
    answer.colorCode = 3; // FL2's
    // From here no dialog opens; the viewer receives these fields as if they had been entered.
    dialogs.filterAnswer = answer;
    RightClick(IDC_FL1_C, 32771);
    EXPECT_EQ(doc.filterSettings.name[1], "YFP");
    EXPECT_EQ(doc.filterSettings.ex[1], 0);
    EXPECT_EQ(doc.filterSettings.dm[1], 900);
    EXPECT_EQ(doc.filterSettings.ba[1], 488);
    // FL1 had colour 2 and FL2 had 3. FL1 takes 3, so FL2 gets 2 and the two stay distinct.
    EXPECT_EQ(doc.filterSettings.color[1], 3);
    EXPECT_EQ(doc.filterSettings.color[2], 2) << "FL2 took FL1's former colour";
    CString text;
    V().GetDlgItemText(IDC_FL1_C, text);
    EXPECT_EQ(text, "YFP");
}

TEST_F(ViewerMenus, AssignmentColourRunsTheDialogAndSwapsSlotColours)
{
    Open(4);
    ASSERT_EQ(V().m_viewMode, 0);
    std::string caption;
    dialogs.act = [&] {
        ui::test::Flush();
        CWnd* dlg = CWnd::GetActiveWindow();
        ASSERT_NE(dlg, nullptr);
        CString title;
        dlg->GetWindowText(title);
        caption = title;
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    EXPECT_EQ(Texts(RightClick(IDC_POINT_BUTTON0 + 1, 32772)), (std::vector<std::string>{"&Assignment Color"}));
    EXPECT_EQ(dialogs.colourRuns, 1);
    EXPECT_EQ(caption, "Assignment color");
    EXPECT_EQ(V().m_slotColour, (std::array<int, 4>{0, 1, 2, 3}));

    dialogs.colourAnswer = 3;
    RightClick(IDC_POINT_BUTTON0 + 1, 32772);
    // Slot 1 takes colour 3 from slot 3, which receives slot 1's old colour 1; slots 0 and 2 are
    // untouched.
    EXPECT_EQ(V().m_slotColour, (std::array<int, 4>{0, 3, 2, 1}));
}

} // namespace
