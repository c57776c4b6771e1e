// The point text panel: the points the viewer shows, by name, at the position of the viewer's round.
#include "PanelServicesDouble.h"
#include "PointTextListDlg.h"

#include "AcquisitionServices.h"
#include "ExperimentDoc.h"
#include "Settings.h"
#include "res/ListResourceIds.h"
#include "res/ResourceTables.h"

#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Three points on dishes 1, 1 and 2, the middle one not selected, and one captured round that has
// other positions for the two selected ones. Each position thus tells whether it came from the
// round or from the point.
class PointTextList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At a rate of 1.0 the stored positions print unchanged.
        g_settings.Change([](AppSettings& s) { s.RATE_XY = 1.0; });
        auto lists = doc.Lists();
        const int dishes[] = {1, 1, 2};
        for (int i = 0; i < 3; ++i) {
            CPointInfo p;
            p.pointDish = dishes[i];
            p.pointX = 100 * (i + 1);
            p.pointY = 10 * (i + 1);
            // Leaves out index 1, so the shown names are 1-1 and 2-1: the dish, then the number
            // within the dish.
            p.selected = i != 1;
            lists->points.Add(p);
        }
        // Round 0 recorded the first point elsewhere.
        CRoundInfo round;
        // Entries pair with points by index, so the hidden point needs its place too; it keeps
        // default values.
        round.points.SetSize(3);
        round.points[0].pointX = 5000;
        round.points[0].pointY = 6000;
        round.points[2].pointX = 3000;
        round.points[2].pointY = 800;
        lists->rounds.Add(round);
    }
    // The settings are shared by the whole program, so the rate must not outlive the test.
    void TearDown() override { g_settings.Replace(saved); }

    AppSettings saved = *g_settings.Snapshot();
    CExperimentDoc doc;
};

} // namespace

// Round 0 exists and supplies the positions. Round 4 lies past the single captured round and -1
// names none, so both fall back to the points' own 100, 10 and 300, 30. Numbers are padded to
// seven characters, which is why 800.00 has an extra space before it.
TEST_F(PointTextList, LinesOfTheShownPointsAtTheRoundsPositions)
{
    struct Case {
        const char* name;
        int round;
        std::vector<std::string> lines;
    } cases[] = {
        {"round recorded", 0, {"1-1 (5000.00, 6000.00) um", "2-1 (3000.00,  800.00) um"}},
        {"round beyond the captured ones", 4, {"1-1 ( 100.00,   10.00) um", "2-1 ( 300.00,   30.00) um"}},
        {"no round", -1, {"1-1 ( 100.00,   10.00) um", "2-1 ( 300.00,   30.00) um"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatPointTextLines(doc, c.round), c.lines);
    }
}

TEST_F(PointTextList, ScreenshotOfThePanel)
{
    ui::test::StartToolkit();
    ui::InstallResources(&ProgramResources());
    PanelServicesDouble services;
    // The panel asks the services for the viewer's round; 0 picks the captured one.
    services.answers["GetViewerCurrentRound"] = 0;
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 260, 140, nullptr, 0));
    PointTextListDlg panel(&parent);
    // Both pointers refer to objects that outlive the panel's window, and they are set before the
    // window is created.
    panel.m_pMainDlg = &services;
    panel.m_pDocument = &doc;
    ASSERT_TRUE(panel.Create(IDD_POINT_TEXT_LIST, &parent));
    panel.MoveWindow(0, 0, 240, 120);
    panel.ShowWindow(SW_SHOW);
    panel.OnShowPanel();
    ui::test::Flush();
    const ui::test::Picture picture = ui::test::Grab(panel.m_hWnd);
    // Stops here without a picture, since the checks below read its pixels.
    ASSERT_FALSE(picture.IsNull());
    // A corner pixel fixes the background colour that the ink count below compares with.
    EXPECT_EQ(picture.Pixel(2, 2), RGB(233, 239, 240));
    // Two lines of text from y 18 on; nothing below them.
    auto inked = [&](int top, int bottom) {
        // Counts the pixels that differ from the background in rows top to bottom - 1; the height
        // bound keeps the rows inside the picture.
        int count = 0;
        for (int y = top; y < bottom && y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x)
                count += picture.Pixel(x, y) != RGB(233, 239, 240);
        return count;
    };
    // Each band of 20 rows must hold some text. The empty part starts at 64, so a third line
    // following at the same distance would show up there.
    EXPECT_GT(inked(18, 38), 0);
    EXPECT_GT(inked(38, 58), 0);
    EXPECT_EQ(inked(64, 120), 0);
    std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
    EXPECT_TRUE(picture.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/point_text_list.png"));
    // Child before parent, and the resources after both windows are gone.
    panel.DestroyWindow();
    parent.DestroyWindow();
    ui::RemoveResources(&ProgramResources());
}
