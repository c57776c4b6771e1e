// The main window's display editors: the tone curve and the screening band come back only on
// "Change", and a mode change forgets the screening dialog's remembered ROI.
#include "MainWindowSupport.h"

#include "PanelHost.h"
#include "RoiImageWnd.h"
#include "ScreeningDlg.h"
#include "ToneCurveDlg.h"

#include "res/EditorResourceIds.h"

#include <gtest/gtest.h>

#include <vector>

namespace mainwndtest {
namespace {

// Opens the two display editors through the main window on a flat 64 x 48 frame and checks what
// comes back in the choice. EditToneCurve and EditScreening return only when their dialog ends, so
// the user's part is queued with ActInModalLoop beforehand and finds the dialog as the active
// window. The screening ROI is remembered statically by its dialog class, not by a window, so the
// second test clears it before it begins.
TEST_F(MainWindowTest, ToneCurveEditsComeBackOnlyOnChange)
{
    TevokDlg& window = Start({1});
    std::vector<BYTE> frame(64 * 48, 90);
    TransformParam tone;
    tone.HistogramLow = 50;
    tone.HistogramHigh = 200;
    tone.HistogramMin = 20;
    tone.HistogramMax = 230;
    for (const int button : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(button == IDOK ? "Change" : "Close");
        std::string caption;
        panelstest::ActInModalLoop([&] {
            // The cast is unchecked: the editor must be the active window when this runs.
            auto* dlg = static_cast<CToneCurveDlg*>(CWnd::GetActiveWindow());
            ASSERT_NE(dlg, nullptr);
            caption = Title(*dlg);
            const HWND editor = dlg->Editor()->m_hWnd;
            // The lower knee from (76, 257) to (96, 237).
            ui::test::MouseDown(editor, CPoint(76, 257));
            // The press is handled before the release arrives, so the two make a drag.
            ui::test::Flush();
            ui::test::MouseUp(editor, CPoint(96, 237));
            ui::test::Flush();
            dlg->SendMessage(WM_COMMAND, button, 0);
        });
        ToneCurveChoice choice;
        const BOOL changed = window.EditToneCurve(tone, 64, 48, frame.data(), choice);
        EXPECT_EQ(caption, "Tone curve correction");
        EXPECT_EQ(changed != FALSE, button == IDOK);
        if (button == IDOK) {
            EXPECT_TRUE(choice.histogram);
            // The drag goes 20 pixels right and 20 up, one level per pixel: low rises from 50 to
            // 70 and min from 20 to 40, while the upper knee keeps 200 and 230.
            EXPECT_EQ(choice.low, 70);
            EXPECT_EQ(choice.min, 40);
            EXPECT_EQ(choice.high, 200);
            EXPECT_EQ(choice.max, 230);
        } else {
            // After Close the choice is untouched: low is neither the dragged 70 nor the original
            // 50.
            EXPECT_EQ(choice.low, 0);
        }
    }
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

TEST_F(MainWindowTest, AModeChangeForgetsTheScreeningRoi)
{
    TevokDlg& window = Start({1});
    CIntensityScreeningDlg::ForgetRoi();
    std::vector<BYTE> frame(64 * 48, 90);
    TransformParam tone;
    tone.ScreeningLow = 10;
    tone.ScreeningHigh = 20;
    panelstest::ActInModalLoop([&] {
        auto* dlg = static_cast<CIntensityScreeningDlg*>(CWnd::GetActiveWindow());
        ASSERT_NE(dlg, nullptr);
        // Setting the members does not tell the dialog about the ROI, so the change message
        // follows.
        dlg->Preview()->m_roi = CRect(10, 10, 60, 60);
        dlg->Preview()->m_bRoiExists = TRUE;
        dlg->SendMessage(editors::kRoiChangedMessage, 0, 0);
        // CheckDlgButton sets the mark without notifying the dialog, so the click notification is
        // sent by hand.
        dlg->CheckDlgButton(IDC_EDITOR_ENABLE, BST_CHECKED);
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EDITOR_ENABLE, BN_CLICKED),
                         reinterpret_cast<LPARAM>(dlg->GetDlgItem(IDC_EDITOR_ENABLE)->m_hWnd));
        dlg->SendMessage(WM_COMMAND, IDOK, 0);
    });
    ScreeningChoice choice;
    ASSERT_TRUE(window.EditScreening(tone, 64, 48, frame.data(), choice));
    EXPECT_TRUE(choice.screening);
    EXPECT_EQ(choice.low, 10);
    EXPECT_EQ(choice.high, 20);
    // The ROI must be remembered at this point, or its absence after the mode change would prove
    // nothing.
    EXPECT_TRUE(CIntensityScreeningDlg::RememberedRoi().exists);

    window.ChangeMode(kModeAcquired, 1);
    EXPECT_FALSE(CIntensityScreeningDlg::RememberedRoi().exists);
    EXPECT_EQ(CIntensityScreeningDlg::RememberedRoi().lastContext, -1);
}

} // namespace
} // namespace mainwndtest
