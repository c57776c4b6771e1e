// The Z-stack page on the settings it edits: pairing, typed values, the independent switch, the
// sequence notice and the refusal line.
#include "PanelHost.h"
#include "ZStackPaneDlg.h"

#include "Settings.h"

#include "model/ExperimentDoc.h"
#include "res/SetPanelResourceIds.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

namespace {

// Runs the pane on the global settings it really edits. SetUp puts known values there and TearDown
// brings the old ones back. The tests act through Commit and Click, which send the notifications a
// control would send, and then compare the settings with the texts shown.
class ZStackPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A full copy, so the changes made below and by the tests do not reach it.
        saved = *g_settings.Snapshot();
        // The counts are deliberately out of order: 60 below is too many and 3 above does not
        // match, so showing the pane has to bound and pair them. With RATE_Z at 0.05, a STEP of 10
        // shows as 0.50.
        g_settings.Change([](AppSettings& s) {
            s.RATE_Z = 0.05;
            s.ADD = 1;
            s.INDEPENDENT = 0;
            s.STEP = 10;
            s.DOWN_STEPS = 60;
            s.UP_STEPS = 3;
            s.ZSTACK_SEQUENCE = 0;
        });
        pane.m_pMainDlg = &host.services;
        pane.m_pDocument = &doc;
        ASSERT_TRUE(pane.Create(IDD_ZSTACK_PANE, &host.main));
        pane.SetWindowPos(nullptr, 10, 10, 366, 164, SWP_NOZORDER);
        pane.ShowWindow(SW_SHOW);
        pane.OnShowPanel();
        // The host is made active so that the edits can take the keyboard focus, which the Enter
        // test depends on.
        ui::test::Activate(host.main.m_hWnd);
        ui::test::Flush();
    }
    void TearDown() override
    {
        // The window goes first, so whatever the pane might still write while closing is
        // overwritten by the saved settings.
        pane.DestroyWindow();
        g_settings.Replace(saved);
    }
    std::string Text(int id)
    {
        CString text;
        pane.GetDlgItemText(id, text);
        return text;
    }
    // Types into an edit and leaves it: the edit tells the pane it lost the focus.
    void Commit(int id, const char* text)
    {
        CWnd* edit = pane.GetDlgItem(id);
        edit->SetWindowText(text);
        // Setting the text does not move the focus, so the notification is sent by hand, and
        // SendMessage returns after the pane has handled it.
        pane.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit->m_hWnd));
    }
    void Click(int id)
    {
        // Sends the notification alone and does not toggle the control. For the independent box
        // the tests therefore set the check themselves before calling this.
        pane.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(pane.GetDlgItem(id)->m_hWnd));
    }

    AppSettings saved;
    // The host and the document come before the pane, which points into both, so they are
    // destroyed after it.
    panelstest::PanelHost host;
    CExperimentDoc doc;
    ZStackPaneDlg pane;
};

TEST_F(ZStackPane, PairedPlanesShowTheBoundedCountOnBothSides)
{
    // 60 below is cut to 49 and copied above. The ends follow from the counts: 49 steps of 0.50
    // give -24.50 and +24.50.
    EXPECT_EQ(Text(IDC_ZSTACK_DOWN), "49");
    EXPECT_EQ(Text(IDC_ZSTACK_UP), "49");
    EXPECT_EQ(Text(IDC_ZSTACK_STEP), "0.50");
    EXPECT_EQ(Text(IDC_ZSTACK_LOWEST), "-24.50");
    EXPECT_EQ(Text(IDC_ZSTACK_HIGHEST), "+24.50");
    EXPECT_FALSE(pane.GetDlgItem(IDC_ZSTACK_UP)->IsWindowEnabled()) << "above follows below";
    // The count above is written to the settings too, replacing the 3 from SetUp, and is not just
    // displayed.
    EXPECT_EQ(g_settings->UP_STEPS, 49);
    EXPECT_TRUE(pane.IsDlgButtonChecked(IDC_ZSTACK_ADD));
}

TEST_F(ZStackPane, TypedValuesAreBoundedAndPaired)
{
    pane.CheckDlgButton(IDC_ZSTACK_INDEPENDENT, BST_CHECKED);
    Click(IDC_ZSTACK_INDEPENDENT);
    EXPECT_TRUE(pane.GetDlgItem(IDC_ZSTACK_UP)->IsWindowEnabled());
    // Rows build on each other. Below and above may total 98 steps, and the side just typed gives
    // way: 60 below with 50 above becomes 48. A typed step is divided by 0.05 and rounded, so 0.53
    // gives 10.6 and then 11; it is held between 1 and 1999, so 200, which would be 4000, shows as
    // 99.95.
    const struct {
        int id;
        const char* typed;
        int step, down, up;
    } steps[] = {
        {IDC_ZSTACK_UP, "50", 10, 49, 49}, // 49 below + 50 above: above gives way
        {IDC_ZSTACK_DOWN, "10", 10, 10, 49},    {IDC_ZSTACK_UP, "50", 10, 10, 50},
        {IDC_ZSTACK_DOWN, "60", 10, 48, 50}, // 60 below with 50 above: below gives way
        {IDC_ZSTACK_STEP, "0.53", 11, 48, 50},  {IDC_ZSTACK_STEP, "0", 1, 48, 50},
        {IDC_ZSTACK_STEP, "200", 1999, 48, 50}, {IDC_ZSTACK_DOWN, "0", 1999, 0, 50},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string("typed ") + s.typed + " into " + std::to_string(s.id));
        Commit(s.id, s.typed);
        EXPECT_EQ(g_settings->STEP, s.step);
        EXPECT_EQ(g_settings->DOWN_STEPS, s.down);
        EXPECT_EQ(g_settings->UP_STEPS, s.up);
    }
    EXPECT_EQ(Text(IDC_ZSTACK_STEP), "99.95");

    // Switching independence off copies below to above.
    Commit(IDC_ZSTACK_DOWN, "7");
    pane.CheckDlgButton(IDC_ZSTACK_INDEPENDENT, BST_UNCHECKED);
    Click(IDC_ZSTACK_INDEPENDENT);
    EXPECT_EQ(g_settings->UP_STEPS, 7);
    EXPECT_EQ(Text(IDC_ZSTACK_UP), "7");
}

TEST_F(ZStackPane, SequenceNoticeWhenPointsHavePlanesEvenForTheSameOrder)
{
    // Takes the message boxes while it lives and keeps their texts, so the test can count the
    // notices.
    ui::ScopedTestAnswerer answerer;
    Click(IDC_ZSTACK_SEQUENCE_ZFIRST);
    EXPECT_TRUE(answerer->MessageTexts().empty()) << "no point has planes";
    {
        CPointInfo point;
        CObCondition condition;
        condition.zStack.Add(CZStackEntry(990));
        condition.zStack.Add(CZStackEntry(1000));
        point.AddCondition(condition, TransformParam(), TransformParam());
        // The block drops the handle on the document's lists before the clicks, so the pane's
        // handler runs while the test holds none.
        auto lists = doc.Lists();
        lists->points.Add(point);
    }
    // Z first is already the order, as SetUp stored 0. The notice must come all the same, which is
    // why two texts are expected for one real change.
    Click(IDC_ZSTACK_SEQUENCE_ZFIRST);
    Click(IDC_ZSTACK_SEQUENCE_CHFIRST);
    EXPECT_EQ(answerer->MessageTexts(),
              (std::vector<std::string>{"Z-stack sequence of all the registered points is changed.",
                                        "Z-stack sequence of all the registered points is changed."}));
    EXPECT_EQ(g_settings->ZSTACK_SEQUENCE, 1);
    EXPECT_EQ(pane.IsDlgButtonChecked(IDC_ZSTACK_SEQUENCE_CHFIRST), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(pane.IsDlgButtonChecked(IDC_ZSTACK_SEQUENCE_ZFIRST), static_cast<UINT>(BST_UNCHECKED));
}

TEST_F(ZStackPane, RefusalLineAndScreenshot)
{
    // State 4 is the refusal for the Z range, and state 0 below empties the line again.
    pane.SetRegisterState(4);
    EXPECT_EQ(Text(IDC_ZSTACK_MESSAGE), "Impossible registration. The range of Z is illegal.");
    ui::test::Flush();
    EXPECT_TRUE(panelstest::SaveScreenshot(pane.m_hWnd, "zstack-pane"));
    pane.SetRegisterState(0);
    EXPECT_EQ(Text(IDC_ZSTACK_MESSAGE), "");
}

// Enter in an edit takes its value at once (the edit keeps the focus and the pane stays); Enter
// elsewhere and Escape do nothing.
TEST_F(ZStackPane, EnterCommitsTheEditThatHasTheFocus)
{
    // Made independent so that the rows can change below and above separately; while paired, the
    // edit for above is disabled.
    pane.CheckDlgButton(IDC_ZSTACK_INDEPENDENT, BST_CHECKED);
    Click(IDC_ZSTACK_INDEPENDENT);
    // Focus and edit are separate so that one row can type 7 below while the check box has the
    // focus; Enter there must leave 12. The last row types 5 and presses Escape, which must not
    // take the value either. Rows build on each other.
    const struct {
        int focus;
        int id;
        const char* typed;
        int key;
        int step, down, up;
    } rows[] = {
        {IDC_ZSTACK_STEP, IDC_ZSTACK_STEP, "0.53", VK_RETURN, 11, 49, 49},
        {IDC_ZSTACK_DOWN, IDC_ZSTACK_DOWN, "12", VK_RETURN, 11, 12, 49},
        {IDC_ZSTACK_UP, IDC_ZSTACK_UP, "30", VK_RETURN, 11, 12, 30},
        {IDC_ZSTACK_INDEPENDENT, IDC_ZSTACK_DOWN, "7", VK_RETURN, 11, 12, 30},
        {IDC_ZSTACK_DOWN, IDC_ZSTACK_DOWN, "5", VK_ESCAPE, 11, 12, 30},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.typed) + " then key " + std::to_string(row.key));
        CWnd* edit = pane.GetDlgItem(row.id);
        CWnd* focus = pane.GetDlgItem(row.focus);
        // The focus moves before the text is written, so the edit that loses it can commit nothing
        // of this row's text.
        focus->SetFocus();
        edit->SetWindowText(row.typed);
        ui::test::KeyPress(focus->m_hWnd, row.key);
        ui::test::Flush();
        EXPECT_EQ(g_settings->STEP, row.step);
        EXPECT_EQ(g_settings->DOWN_STEPS, row.down);
        EXPECT_EQ(g_settings->UP_STEPS, row.up);
        // The focus has not moved, so the value was taken by the key and not by leaving the edit.
        // The pane must also still be visible, because Enter and Escape would by default close a
        // dialog.
        EXPECT_EQ(::GetFocus(), focus->m_hWnd);
        EXPECT_TRUE(pane.IsWindowVisible());
    }
    // The edit shows the rounded step, 11 x 0.05, and not the 0.53 that was typed.
    EXPECT_EQ(Text(IDC_ZSTACK_STEP), "0.55");
}

} // namespace
