// The three-channel tone-curve dialog: the composite follows the curves one second after the last
// change, frames of other sizes are mixed at the first one's, and a missing channel stays out.
#include "MixedToneCurveDlg.h"
#include "RoiImageWnd.h"

#include "PanelHost.h"
#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "res/EditorResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/TestDriver.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace {

// A frame of 16-bit samples, top row first; `level` is the 8-bit display level of every pixel.
std::vector<WORD> Frame(int width, int height, int level)
{
    // The level goes into the high byte, so 100 is stored as 0x6400; it must stay within 0 to 255
    // to fit a WORD. The width is widened before the multiplication, so the product is formed in
    // size_t.
    return std::vector<WORD>(static_cast<std::size_t>(width) * height, static_cast<WORD>(level << 8));
}

// A frame with a bright disc on a dim ground, for pictures.
std::vector<WORD> Disc(int width, int height, int cx, int cy, int radius)
{
    std::vector<WORD> frame(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // Inside the disc the level falls with the squared distance, from 200 at the centre to
            // just above 80 at the rim: with radius 70, d2 = 4899 gives 200 - 119 = 81. The ground
            // runs diagonally through 20 to 35, so it stays darker than any disc pixel.
            const int level = d2 < radius * radius ? 200 - d2 * 120 / (radius * radius) : 20 + (x + y) % 16;
            frame[static_cast<std::size_t>(y) * width + x] = static_cast<WORD>(level << 8);
        }
    return frame;
}

class MixedToneCurve : public testing::Test {
protected:
    void SetUp() override
    {
        // The toolkit is started and the program's resources installed before a test constructs
        // its dialog, whose template and controls come from them.
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        doc.filterSettings.name[0] = "Ph";
        doc.filterSettings.name[1] = "GFP";
        doc.filterSettings.name[2] = "RFP";
        // Codes 0, 2 and 3 make Ph grey, FL1 green and FL2 red; the checks on single colour
        // components below depend on this choice.
        doc.filterSettings.color[0] = 0;
        doc.filterSettings.color[1] = 2;
        doc.filterSettings.color[2] = 3;
        doc.filterSettings.useCustom[0] = doc.filterSettings.useCustom[1] = doc.filterSettings.useCustom[2] = 0;
    }
    // DoModal blocks until the dialog ends, so the action is queued first and runs inside the
    // modal loop. The action has to call EndDialog itself, otherwise Run does not return.
    INT_PTR Run(CChannelToneCurveDlg& dlg, std::function<void()> act)
    {
        panelstest::ActInModalLoop([act] {
            ui::test::Flush();
            act();
        });
        return dlg.DoModal();
    }
    CExperimentDoc doc;
};

} // namespace

TEST_F(MixedToneCurve, OneCompositeASecondAfterTheLastDrag)
{
    // Time moves only when the test advances this clock. It is installed before the dialog is
    // constructed and, being declared earlier, is also released after it.
    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(clock);
    const auto ph = Frame(64, 48, 100);
    const auto fl1 = Frame(64, 48, 100);
    CChannelToneCurveDlg dlg;
    dlg.SetDocument(&doc);
    for (int channel : {1, 2})
        dlg.SetChannelToneRange(channel, TransformParam());
    ASSERT_TRUE(dlg.SetChannelImage(1, 64, 48, ph.data(), ph.size()));
    ASSERT_TRUE(dlg.SetChannelImage(2, 64, 48, fl1.data(), fl1.size()));

    std::vector<int> counts;
    int previewLevel = -1;
    std::string status = "?";
    Run(dlg, [&] {
        // One step of simulated time: advance the clock, let the due messages run, then note how
        // many composites have been built so far.
        auto pump = [&](std::uint64_t ms) {
            clock->Advance(ms);
            ui::test::Flush();
            counts.push_back(dlg.SynthesisCount());
        };
        counts.push_back(dlg.SynthesisCount());
        const HWND editor = dlg.ChannelEditor(2)->m_hWnd;
        // The upper knee of the identity curve sits at (282, 22): drag it left in steps.
        ui::test::MouseDown(editor, CPoint(281, 22));
        ui::test::Flush();
        // The three steps add up to 1800 ms, but no gap between moves exceeds 600 ms. A wait that
        // ran on from the first move would have built a composite here; one restarted by each move
        // does not.
        for (int x : {260, 240, 220}) {
            ui::test::MoveMouse(editor, CPoint(x, 22));
            pump(600);
        }
        // Read while the button is still down. The pointer has gone 61 pixels, from 281 to 220,
        // and 255 - 61 = 194 is the upper level that the expected value below divides by.
        previewLevel = dlg.ChannelImage(2)->GetPaletteColor(100).rgbGreen;
        ui::test::MouseUp(editor, CPoint(200, 22));
        ui::test::Flush();
        // The last move is already 600 ms old, so a wait counted from it would end during these
        // 999 ms. The count must stay at 1 here and rise with the next single millisecond, which
        // shows that the release restarts the wait.
        pump(999);
        pump(1);
        status = [&] {
            CString text;
            dlg.GetDlgItemText(IDC_MIX_STATUS, text);
            return std::string(text.c_str());
        }();
        // Five idle seconds must not build anything more: the wait fires once and does not repeat.
        pump(5000);
        dlg.EndDialog(IDCANCEL);
    });
    // Built once at the start; each step within the second restarts the wait; then exactly one more.
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 1, 1, 2, 2}));
    EXPECT_EQ(previewLevel, 131) << "the channel's preview follows at once: round(100 x 255 / 194)";
    EXPECT_EQ(status, "");
}

TEST_F(MixedToneCurve, FramesOfAnotherSizeAreMixedAtTheFirstOnesSize)
{
    const auto ph = Frame(64, 48, 0);
    const auto fl1 = Frame(32, 24, 200);
    // One row short: 64 x 47 = 3008 samples against the 3072 that the call below claims. The
    // dialog must refuse such a frame and hold no image for the channel.
    const auto shortFrame = Frame(64, 47, 200);
    CChannelToneCurveDlg dlg;
    dlg.SetDocument(&doc);
    // Channel 1 is set first, so its 64 x 48 becomes the size of the composite.
    ASSERT_TRUE(dlg.SetChannelImage(1, 64, 48, ph.data(), ph.size()));
    ASSERT_TRUE(dlg.SetChannelImage(2, 32, 24, fl1.data(), fl1.size()));
    EXPECT_FALSE(dlg.SetChannelImage(3, 64, 48, shortFrame.data(), shortFrame.size()));
    EXPECT_EQ(dlg.ChannelImage(3), nullptr);

    // The values are copied out while the dialog is open and compared after it has closed.
    long width = 0, height = 0;
    RGBQUAD farCorner{}, nearCorner{};
    Run(dlg, [&] {
        const CxImage* composite = dlg.Composite();
        ASSERT_NE(composite, nullptr);
        width = static_cast<long>(composite->GetWidth());
        height = static_cast<long>(composite->GetHeight());
        // CxImage counts rows from the bottom, so (63, 0) is the bottom right pixel and (0, 47)
        // the top left one. Column 63 lies outside an FL1 image left at its own width of 32.
        farCorner = composite->GetPixelColor(63, 0);
        nearCorner = composite->GetPixelColor(0, 47);
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    // FL1 (green) covers the whole composite, not just its own 32 x 24 corner.
    EXPECT_EQ(farCorner.rgbGreen, 100);
    // Ph is 0 and FL1 is 200 everywhere, so the average of the two is (0 + 200) / 2 = 100 in
    // green.
    EXPECT_EQ(nearCorner.rgbGreen, 100);
}

TEST_F(MixedToneCurve, AMissingChannelIsDisabledAndLeftOut)
{
    const auto ph = Disc(320, 240, 150, 110, 70);
    const auto fl1 = Disc(320, 240, 180, 130, 40);
    CChannelToneCurveDlg dlg;
    dlg.SetDocument(&doc);
    // The curve is switched off here but has limits that differ from the identity, so the test can
    // tell a curve that is merely stored from one that is applied.
    TransformParam off;
    off.Histogram = 0;
    off.HistogramLow = 30;
    off.HistogramHigh = 180;
    dlg.SetChannelToneRange(1, off);
    dlg.SetChannelToneRange(2, off);
    // Only channels 1 to 3 are used by these tests; a range for channel 7 must neither fail nor
    // disturb the two set above.
    dlg.SetChannelToneRange(7, off);
    ASSERT_TRUE(dlg.SetChannelImage(1, 320, 240, ph.data(), ph.size()));
    ASSERT_TRUE(dlg.SetChannelImage(2, 320, 240, fl1.data(), fl1.size()));

    Run(dlg, [&] {
        EXPECT_EQ(dlg.ChannelParam(1).Histogram, 1) << "a channel opens with its curve applied";
        // With the limits 30 and 180 applied, level 30 maps to (30 - 30) x 255 / 150 = 0. Without
        // the curve the palette entry would still be 30.
        EXPECT_EQ(dlg.ChannelImage(1)->GetPaletteColor(30).rgbGreen, 0);
        for (int channel : {1, 2, 3}) {
            SCOPED_TRACE(channel);
            const bool present = channel != 3;
            const int buttonId = channel == 1 ? IDC_MIX_PH_BUTTON
                : channel == 2                ? IDC_MIX_FL1_BUTTON
                                              : IDC_MIX_FL2_BUTTON;
            // IsWindowEnabled returns a BOOL, so it is turned into a real bool before it is
            // compared with one.
            EXPECT_EQ(dlg.GetDlgItem(buttonId)->IsWindowEnabled() != FALSE, present);
            EXPECT_EQ(dlg.ChannelEditor(channel)->IsWindowEnabled() != FALSE, present);
        }
        CString caption;
        dlg.GetDlgItem(IDC_MIX_FL1_BUTTON)->GetWindowText(caption);
        EXPECT_EQ(std::string(caption.c_str()), "GFP");
        ASSERT_NE(dlg.Composite(), nullptr);
        // No red from the missing FL2 in the composite.
        EXPECT_EQ(dlg.Composite()->GetPixelColor(180, 110).rgbRed, dlg.Composite()->GetPixelColor(180, 110).rgbBlue);

        std::filesystem::create_directories(VIEWER_SCREENSHOT_DIR);
        // The dialog has to be painted in full before it is grabbed, or the picture would show an
        // earlier state.
        dlg.UpdateWindow();
        ui::test::Flush();
        EXPECT_TRUE(ui::test::Grab(dlg.m_hWnd)
                        .SavePng(std::string(VIEWER_SCREENSHOT_DIR) + "/three_channel_tone_curve_missing_fl2.png"));
        dlg.EndDialog(IDCANCEL);
    });
}
