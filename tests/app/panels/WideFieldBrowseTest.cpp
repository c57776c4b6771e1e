// The browse panel: each button sends its command to the main window, and the view's state
// messages set the buttons, state by state.
#include "WideFieldBrowseDlg.h"

#include "PanelHost.h"

#include "res/WideFieldPanelResourceIds.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Call = PanelServicesDouble::Call;

// Hosts the browse panel in a main window whose services are a recording double. State goes in
// through OnWideFieldCommand and is read back with Buttons, while the commands the panel sends out
// are read from m_host.services.
class WideFieldBrowseTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_panel = std::make_unique<WideFieldBrowseDlg>(&m_host.main);
        // Set before Create, so that code run while the dialog is being created already finds the
        // double.
        m_panel->m_pMainDlg = &m_host.services;
        ASSERT_TRUE(m_panel->Create(IDD_WIDE_FIELD_BROWSE, &m_host.main));
        m_panel->MoveWindow(8, 50, 590, 144);
        m_panel->ShowWindow(SW_SHOW);
        ui::test::Flush();
    }
    void TearDown() override
    {
        // TearDown also runs when the ASSERT in SetUp has failed, so the panel may exist without a
        // window. The window goes before the object, and both go before the host.
        if (m_panel && m_panel->GetSafeHwnd())
            m_panel->DestroyWindow();
        m_panel.reset();
    }
    // The view's state messages, in the order the view sends them.
    void Apply(std::initializer_list<std::pair<WPARAM, LPARAM>> states)
    {
        // A handled state message returns 0. EXPECT rather than ASSERT lets the remaining states
        // still be applied after a failure.
        for (const auto& [w, l] : states)
            EXPECT_EQ(m_panel->OnWideFieldCommand(w, l), 0);
        ui::test::Flush();
    }
    // The fields are filled by position, both in Buttons and in the test table. As they are all
    // bool, a changed order would still compile and would swap the buttons' meanings without a
    // sign.
    struct Look {
        bool clear, browse, browseAll, browseChecked, browseAllChecked, regist, save;
        bool operator==(const Look&) const = default;
    };
    Look Buttons()
    {
        // The comparisons with FALSE and BST_CHECKED turn the Windows integers into real bools,
        // which the braces need because they refuse a narrowing conversion from int.
        return {
            m_panel->m_clearButton.IsWindowEnabled() != FALSE,     m_panel->m_browseButton.IsWindowEnabled() != FALSE,
            m_panel->m_browseAllButton.IsWindowEnabled() != FALSE, m_panel->m_browseButton.GetCheck() == BST_CHECKED,
            m_panel->m_browseAllButton.GetCheck() == BST_CHECKED,  m_panel->m_registButton.IsWindowEnabled() != FALSE,
            m_panel->m_saveButton.IsWindowEnabled() != FALSE};
    }

    // Declared before the panel, so that the parent window and the services outlive it when
    // members are destroyed in reverse order.
    panelstest::PanelHost m_host;
    std::unique_ptr<WideFieldBrowseDlg> m_panel;
};

TEST_F(WideFieldBrowseTest, EachButtonSendsItsCommandToTheMainWindow)
{
    const struct {
        CWnd& button;
        long long command;
    } rows[] = {
        {m_panel->m_clearButton, 0},
        {m_panel->m_browseButton, 1},
        {m_panel->m_browseAllButton, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        // The log is emptied for each row, so the comparison below sees the calls of this one
        // click.
        m_host.services.Clear();
        CRect r;
        row.button.GetWindowRect(r);
        // The rectangle comes in screen coordinates, but the click is given to the main window and
        // so needs that window's client coordinates.
        m_host.main.ScreenToClient(r);
        ui::test::Click(m_host.main.GetSafeHwnd(), r.CenterPoint());
        ui::test::Flush();
        // The whole list is compared, so a command sent twice fails as well as a wrong one. The
        // arguments are the message 0x659, the button's command and 0.
        EXPECT_EQ(m_host.services.CallsOf("SendMainMessage"),
                  (std::vector<Call>{{"SendMainMessage", {0x659, row.command, 0}}}));
    }
    // Save and Regist are hidden; their commands are 9 and 8 when they come.
    EXPECT_FALSE(m_panel->m_saveButton.IsWindowVisible());
    EXPECT_FALSE(m_panel->m_registButton.IsWindowVisible());
    const struct {
        int id;
        long long command;
    } hidden[] = {{IDC_WFB_SAVE, 9}, {IDC_WFB_REGIST, 8}};
    for (const auto& row : hidden) {
        SCOPED_TRACE(row.id);
        m_host.services.Clear();
        // A hidden button cannot be reached with the mouse, so its click notification goes
        // straight to the panel: the control id in the low word and BN_CLICKED in the high word.
        m_panel->SendMessage(WM_COMMAND, MAKEWPARAM(row.id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(m_panel->GetDlgItem(row.id)->GetSafeHwnd()));
        EXPECT_EQ(m_host.services.CallsOf("SendMainMessage"),
                  (std::vector<Call>{{"SendMainMessage", {0x659, row.command, 0}}}));
    }
}

TEST_F(WideFieldBrowseTest, TheViewsStatesSetTheButtons)
{
    // Rows build on each other: a row lists just the messages sent since the one before. Messages
    // 3, 4, 5, 10 and 11 enable Clear, Browse, Browse All, Regist and Save; 6 and 7 check Browse
    // and Browse All. While browsing runs, its own button stays enabled and checked, and message 4
    // with 0 disables it without clearing the check.
    const struct {
        const char* state;
        std::vector<std::pair<WPARAM, LPARAM>> messages;
        Look look;
    } rows[] = {
        {"idle, nothing registrable",
         {{3, 1}, {4, 1}, {5, 1}, {6, 0}, {7, 0}, {10, 0}, {11, 1}},
         {true, true, true, false, false, false, true}},
        {"idle, registrable", {{10, 1}}, {true, true, true, false, false, true, true}},
        {"browse running", {{3, 0}, {5, 0}, {10, 0}, {11, 0}, {6, 1}}, {false, true, false, true, false, false, false}},
        {"browse stopping", {{4, 0}}, {false, false, false, true, false, false, false}},
        {"browse ended",
         {{6, 0}, {3, 1}, {4, 1}, {5, 1}, {10, 1}, {11, 1}},
         {true, true, true, false, false, true, true}},
        {"browse all running",
         {{3, 0}, {4, 0}, {10, 0}, {11, 0}, {7, 1}},
         {false, false, true, false, true, false, false}},
        {"browse all stopping", {{5, 0}}, {false, false, false, false, true, false, false}},
        {"browse all ended",
         {{7, 0}, {3, 1}, {4, 1}, {5, 1}, {10, 1}, {11, 1}},
         {true, true, true, false, false, true, true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        for (const auto& [w, l] : row.messages)
            EXPECT_EQ(m_panel->OnWideFieldCommand(w, l), 0);
        ui::test::Flush();
        const Look look = Buttons();
        // Compared field by field, so that a failure names the button that is wrong.
        EXPECT_EQ(look.clear, row.look.clear);
        EXPECT_EQ(look.browse, row.look.browse);
        EXPECT_EQ(look.browseAll, row.look.browseAll);
        EXPECT_EQ(look.browseChecked, row.look.browseChecked);
        EXPECT_EQ(look.browseAllChecked, row.look.browseAllChecked);
        EXPECT_EQ(look.regist, row.look.regist);
        EXPECT_EQ(look.save, row.look.save);
    }
}

TEST_F(WideFieldBrowseTest, AnyNonZeroLParamIsTrueAndCommandsChangeNothing)
{
    // Everything is turned off first, so that a true read below must come from the unusual values.
    // 0x100 would be lost if the parameter were cut to a byte, and -1 would fail a test for
    // greater than zero.
    Apply({{3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {10, 0}, {11, 0}});
    Apply({{3, 2}, {6, -1}, {10, 0x100}});
    const Look set = Buttons();
    EXPECT_TRUE(set.clear);
    EXPECT_TRUE(set.browseChecked);
    EXPECT_TRUE(set.regist);

    // Commands, the setting panel's 12 and unknown values leave every button as it is.
    const Look before = Buttons();
    m_host.services.Clear();
    Apply({{0, 1}, {1, 1}, {2, 1}, {8, 1}, {9, 1}, {12, 1}, {13, 1}, {0x7FFF, 1}});
    EXPECT_TRUE(Buttons() == before);
    // The command numbers 0, 1, 2, 8 and 9 also come in here as messages; the empty log shows that
    // they are not sent back to the main window.
    EXPECT_TRUE(m_host.services.Calls().empty());
}

TEST_F(WideFieldBrowseTest, Screenshot)
{
    // One picture covers several looks: Clear enabled, Browse enabled and checked, Browse All
    // disabled.
    Apply({{3, 1}, {4, 1}, {5, 0}, {6, 1}, {7, 0}});
    EXPECT_TRUE(panelstest::SaveScreenshot(m_panel->GetSafeHwnd(), "widefield_browse_panel"));
}

} // namespace
