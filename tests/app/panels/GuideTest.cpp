// The position guide on the simulated microscope: its items and labels from the document, the
// wells and the wide-field grid it draws, and the drag that moves the stage.
#include "GuideDlg.h"
#include "PanelServicesDouble.h"

#include "DeviceSimulationFixture.h"
#include "ExperimentDoc.h"
#include "MicroscopeControl.h"
#include "res/ListResourceIds.h"
#include "res/ResourceTables.h"

#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Runs the guide dialog against a simulated microscope and a document held in memory. SetUp
// connects the microscope and reads its data before the dialog is created, then gives the dialog
// its services and document. Tests add points to the document and call OnShowPanel, which makes
// the dialog take them up as labelled items. The drag test sends mouse events to the map window
// and reads the stage position back from the microscope. TearDown destroys the guide and its
// parent before the microscope, which the services know only by a raw pointer.
class Guide : public tevok::test::DeviceSimulationTest {
protected:
    void SetUp() override
    {
        DeviceSimulationTest::SetUp();
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        mic = std::make_unique<MicroscopeControl>();
        ASSERT_EQ(mic->Create(), S_OK);
        ASSERT_EQ(mic->Connect(), S_OK);
        ASSERT_EQ(mic->GetMicroscopeData(TRUE), S_OK);
        services.microscope = mic.get();
        services.answers["GetMode"] = 1;
        ASSERT_TRUE(
            parent.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 260, 220, nullptr, 0));
        guide.m_pMainDlg = &services;
        guide.m_pDocument = &doc;
        ASSERT_TRUE(guide.Create(IDD_GUIDE, &parent));
        guide.ShowWindow(SW_SHOW);
        ui::test::Flush();
    }
    void TearDown() override
    {
        guide.DestroyWindow();
        parent.DestroyWindow();
        mic.reset();
        ui::RemoveResources(&ProgramResources());
        DeviceSimulationTest::TearDown();
    }
    void AddPoint(int x, int y, int dish)
    {
        CPointInfo p;
        p.pointX = x;
        p.pointY = y;
        p.pointDish = dish;
        auto lists = doc.Lists();
        lists->points.Add(p);
    }
    HWND Map() { return guide.GetMap()->m_hWnd; }

    std::unique_ptr<MicroscopeControl> mic;
    CExperimentDoc doc;
    PanelServicesDouble services;
    CWnd parent;
    GuideDlg guide;
};

} // namespace

TEST_F(Guide, ItemsFollowTheDocumentAndItsWells)
{
    doc.dishType = 1;
    // The map's current well comes from this answer, so it has to be in place before OnShowPanel.
    services.answers["GetCurrentWell"] = 2;
    AddPoint(3000, 3000, 1);
    AddPoint(3000, 2960, 1);
    AddPoint(3000, 2920, 1);
    AddPoint(1000, 5000, 2);
    AddPoint(5000, 1000, 2);
    guide.OnShowPanel();
    ASSERT_EQ(guide.m_items.size(), 5u);
    EXPECT_EQ(guide.GetMap()->m_well, 2);
    // Three crowded points of well 1 share one label; well 2 numbers its own from 1.
    EXPECT_EQ(guide.m_items[0].label, "1...");
    EXPECT_EQ(guide.m_items[0].labelTip, "1, 2, 3");
    EXPECT_EQ(guide.m_items[3].label, "1");
    EXPECT_EQ(guide.m_items[4].label, "2");
    // The stage position comes from the microscope.
    EXPECT_EQ(guide.GetMap()->m_currentX, mic->m_state.x.load());
}

TEST_F(Guide, ScreenshotWithLabelsWellsAndAGrid)
{
    doc.dishType = 1;
    services.answers["GetCurrentWell"] = 1;
    AddPoint(3000, 3000, 1);
    AddPoint(3000, 2960, 1);
    AddPoint(1500, 4500, 1);
    AddPoint(4800, 1200, 1);
    guide.OnShowPanel();
    BYTE cells[15][20] = {};
    cells[0][0] = 1;
    cells[1][0] = 2;
    cells[2][1] = 1;
    // The area is 3 cells of 740 along x and 2 of 556 along y. The marked cells fit that with the
    // first index running along x, 0 to 2, and the second along y, 0 to 1.
    guide.SetWideFieldArea(1200, 1200, 1200 + 3 * 740, 1200 + 2 * 556, 3, 2, cells);
    ui::test::Flush();
    const ui::test::Picture picture = ui::test::Grab(guide.m_hWnd);
    ASSERT_FALSE(picture.IsNull());
    std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
    EXPECT_TRUE(picture.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/guide.png"));
}

TEST_F(Guide, ADragMovesTheStageAndStopsAtTheBorder)
{
    guide.OnShowPanel();
    GuideWnd& map = *guide.GetMap();
    const GuideMapping& m = map.m_map;
    // The checks at the end compare the stage with the map's limits, which is only meaningful if
    // both have the same range.
    ASSERT_EQ(mic->m_state.xMax.load(), m.xLimit);

    // While the stage is busy a press starts no drag.
    guide.SetLocked(TRUE);
    ui::test::MouseDown(Map(), CPoint(m.ToPixelX(4000), m.ToPixelY(4000)));
    ui::test::Flush();
    EXPECT_FALSE(map.m_dragging);
    ui::test::MouseUp(Map(), CPoint(m.ToPixelX(4000), m.ToPixelY(4000)));
    ui::test::Flush();
    guide.SetLocked(FALSE);

    ui::test::MouseDown(Map(), CPoint(m.ToPixelX(1000), m.ToPixelY(1000)));
    ui::test::Flush();
    EXPECT_TRUE(map.m_dragging);
    ui::test::MoveMouse(Map(), CPoint(m.ToPixelX(2000), m.ToPixelY(3000)));
    ui::test::Flush();
    // A map pixel covers many stage steps: with the default mapping 150 pixels stand for 6290,
    // about 42 each. The target is therefore the position of the pixel, not exactly 2000, and the
    // expected value takes the same way through the mapping.
    EXPECT_EQ(map.m_targetX, m.ToStageX(m.ToPixelX(2000)));
    // The release lies 40 pixels right of the map and 30 above it. Stage y grows upwards on the
    // map, so both axes stop at their upper limit.
    ui::test::MouseUp(Map(), CPoint(m.left + m.size + 40, m.top - 30));
    ui::test::Flush();
    EXPECT_FALSE(map.m_dragging);
    // The position is read from the microscope again, so the checks see where the stage went and
    // not the state from before the drag.
    ASSERT_EQ(mic->GetMicroscopeData(TRUE), S_OK);
    EXPECT_EQ(mic->m_state.x.load(), m.xLimit);
    EXPECT_EQ(mic->m_state.y.load(), m.yLimit);
    EXPECT_EQ(map.m_currentX, m.xLimit);
}
