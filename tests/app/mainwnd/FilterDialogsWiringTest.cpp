// The filter settings and the detailed gain as the main window's panels and viewer open them: the
// dialogs get the main window, so its filter-block table and its camera count in them.
#include "MainWindowSupport.h"

#include "FilterDialogDriver.h"

#include "CameraControl.h"
#include "ConditionPanelDlg.h"
#include "ImageViewerDlg.h"
#include "ViewerFixture.h"

#include "res/ViewerResourceIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace mainwndtest {
namespace {

// Opens the filter settings and the detailed gain as a user would and checks where the chosen
// values end up: the global settings and the run document for the condition panel, the acquired
// document for the viewer, the camera state for the gain. Each test starts the window, queues an
// action for the dialog, then triggers the control that opens it. The action has to be queued
// first, because a modal dialog holds the caller until it closes.
constexpr int kGainEdit = 1150;
constexpr int kGainText = 1451;

TEST_F(MainWindowTest, TheConditionPanelsFilterMenuOffersTheMainWindowsBlocks)
{
    TevokDlg& window = Start({1});
    ConditionPanelDlg* panel = window.GetConditionPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsWindowVisible());
    const std::vector<CFilterBlock> table = window.GetFilterBlocks();
    ASSERT_FALSE(table.empty());

    const struct {
        int channel;
        const char* text;
    } cases[] = {{2, "Fl1"}, {3, "Fl2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The block's name must differ from the channel's current one, or the comparison after the
        // dialog would pass without any change.
        const std::optional<CFilterBlock> block = ChangingBlock(table, GetFilterName(c.channel));
        ASSERT_TRUE(block);
        FilterDialogSeen seen;
        ChooseBlockInNextDialog(seen, block->name);
        // Channels count from 1 and the arrays from 0, so channel 2 (Fl1) is button 1 and filter
        // name 1.
        CBitmapCheckButton& button = panel->m_channelButtons[c.channel - 1];
        ASSERT_TRUE(button.IsWindowVisible() && button.IsWindowEnabled());
        FilterSettingsFromMenu(*panel, button);

        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.channel, c.text);
        EXPECT_EQ(seen.listed, static_cast<int>(table.size()));
        EXPECT_EQ(GetFilterName(c.channel), block->name);
        // Taken after the dialog has closed, so that it holds the values stored by OK.
        const auto s = g_settings.Snapshot();
        const bool first = c.channel == 2;
        EXPECT_EQ(first ? s->FL1_DM : s->FL2_DM, block->dm);
        EXPECT_EQ(first ? s->FL1_EX : s->FL2_EX, block->ex);
        EXPECT_EQ(first ? s->FL1_BA : s->FL2_BA, block->ba);
        EXPECT_EQ(first ? s->FL1_COL : s->FL2_COL, block->colorIndex);
        EXPECT_EQ(window.m_docRun.filterSettings.name[c.channel - 1], block->name) << "the document follows";
    }
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

TEST_F(MainWindowTest, TheViewersFilterSettingsNameTheChannelAndOfferTheMainWindowsBlocks)
{
    TevokDlg& window = Start({1});
    // Built before the mode change, so that the viewer comes up on a document that already has an
    // experiment.
    viewertest::BuildExperiment(window.m_docAcquired, {"filterwiring", 1, 3, {{1, 2, 3}}, 0, 1});
    window.ChangeMode(kModeAcquired, 0);
    CImageViewerDlg* viewer = window.GetImageViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->m_viewMode, 1) << "the Channels view";
    const std::vector<CFilterBlock> table = window.GetFilterBlocks();

    const struct {
        int button;
        int channel;
        const char* text;
    } cases[] = {{IDC_FL1_C, 2, "Fl1"}, {IDC_FL2_C, 3, "Fl2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A reference into the document, not a copy: it gives the old name to avoid here and the
        // new values after OK.
        CFilterSettings& filters = window.m_docAcquired.filterSettings;
        const int k = c.channel - 1;
        const std::optional<CFilterBlock> block = ChangingBlock(table, filters.name[k]);
        ASSERT_TRUE(block);
        FilterDialogSeen seen;
        ChooseBlockInNextDialog(seen, block->name);
        FilterSettingsFromMenu(*viewer, *viewer->GetDlgItem(c.button));

        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.channel, c.text);
        EXPECT_EQ(seen.listed, static_cast<int>(table.size()));
        EXPECT_EQ(filters.name[k], block->name);
        EXPECT_EQ(filters.dm[k], block->dm);
        EXPECT_EQ(filters.ex[k], block->ex);
        EXPECT_EQ(filters.ba[k], block->ba);
        EXPECT_EQ(filters.color[k], block->colorIndex);
    }
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

TEST_F(MainWindowTest, TheDetailedGainFromTheConditionPanelReachesTheCamerasMaximum)
{
    // The simulated head: 7 an uncooled camera (models 8, 9), 21 the cooled one (models 12, 13).
    const struct {
        int head;
        bool cooled;
        double maximum;
    } cases[] = {{7, false, 45.99}, {21, true, 46.00}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        TevokDlg& window = Start(Station{1}, [&](const std::string&) {
            // This runs last in Configure, after Simulate was given 21, and before the window is
            // created, so the window starts with this head.
            WritePrivateProfileString("SIMULATION", "Model", std::to_string(c.head).c_str(),
                                      win::StationSettingsFile().c_str());
        });
        const int model = window.m_camera.m_state.cameraModel;
        ASSERT_EQ(model == 12 || model == 13, c.cooled) << model;
        // Together the two checks pin the model to its own pair: for head 7 it must not be 12 or
        // 13 and must be 8 or 9.
        ASSERT_EQ(model == 8 || model == 9, !c.cooled) << model;
        ConditionPanelDlg* panel = window.GetConditionPanel();
        ASSERT_NE(panel, nullptr);
        bool opened = false;
        ActInDialog("Edit detailed gain", [&opened](CWnd& dlg) {
            opened = true;
            // 50 lies above both maxima, so OK has to bring it down to 45.99 or 46.00.
            dlg.SetDlgItemText(kGainEdit, "50");
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        CWnd* gain = panel->GetDlgItem(kGainText);
        ASSERT_NE(gain, nullptr);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(kGainText, STN_CLICKED), reinterpret_cast<LPARAM>(gain->m_hWnd));

        ASSERT_TRUE(opened);
        // Compared in whole hundredths, 4599 against 4600, which keeps the two maxima apart
        // without needing exact floating-point equality.
        EXPECT_EQ(std::lround(window.m_camera.m_state.detailedGain * 100), std::lround(c.maximum * 100));
        CString shown;
        panel->GetDlgItemText(kGainText, shown);
        EXPECT_NEAR(std::atof(shown.c_str()), c.maximum, 0.001) << shown.c_str();
        EXPECT_TRUE(m_answers->MessageTexts().empty());
        // Start builds the new window before it drops the old one, so the old one is closed here
        // first.
        Stop();
    }
}

} // namespace
} // namespace mainwndtest
