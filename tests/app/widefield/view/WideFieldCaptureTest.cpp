// The tiling capture on the simulation: test frames whose bands code column, row and channel fill
// their own cells; stops by the button and by hiding; failed moves and captures leave a channel
// empty.
#include "WideFieldViewFixture.h"

#include "imaging/CxImage.h"

#include <thread>

using namespace wfviewtest;
using namespace widefield;

namespace {

void SaveShot(HWND hwnd, const std::string& name)
{
    ui::test::Flush();
    const ui::test::Picture shot = ui::test::Grab(hwnd);
    ASSERT_FALSE(shot.IsNull());
    std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/" + name + ".png"));
}

} // namespace

TEST_F(WideFieldViewTest, BrowseAllFillsEachCellWithItsOwnFrameAndCachesEveryUsedFrame)
{
    m_doc.info.useFL2 = 1; // Ph and FL2
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 8; ++r)
            for (int channel : {1, 3})
                WriteBandedFrame(channel, c, r);
    Open(12, true);
    ASSERT_EQ(m_dlg->Layout().columns, 6);
    ASSERT_EQ(m_dlg->Layout().rows, 8);

    m_dlg->OnBrowseAll();
    ASSERT_TRUE(WaitIdle());
    m_dlg->Store().JoinCacheCopy();
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 8; ++r) {
            SCOPED_TRACE(testing::Message() << c << "," << r);
            EXPECT_EQ(m_dlg->Store().GetCellState(c, r), 2);
            for (int channel : {1, 3}) {
                const auto image = m_dlg->Store().GetSlotImage(c, r, channel - 1);
                ASSERT_TRUE(image && image->IsValid()) << channel;
                // Rows are stored bottom-up: the frame's first band is at the top.
                const int h = static_cast<int>(image->GetHeight());
                EXPECT_EQ(image->GetPixelIndex(10, h - 10), c * 16);
                EXPECT_EQ(image->GetPixelIndex(10, h / 2), r * 8);
                EXPECT_EQ(image->GetPixelIndex(10, 10), channel * 40);
            }
            EXPECT_FALSE(m_dlg->Store().GetSlotImage(c, r, 1)) << "FL1 is not in use";
        }
    EXPECT_EQ(CacheFiles().size(), 6u * 8u * 2u);
    EXPECT_EQ(m_hostDouble->captures, 0) << "every frame came from a test file";
    EXPECT_EQ(m_hostDouble->preCaptures, 1);
    EXPECT_EQ(m_services.CallsOf("PostMainMessage").size(), 1u);
    // The idle look: Clear, both browse buttons enabled and released, Save enabled.
    const auto commands = PanelCommands();
    const std::vector<std::pair<long long, long long>> idle = {{3, 1}, {4, 1}, {6, 0}, {5, 1}, {7, 0}, {11, 1}};
    ASSERT_GE(commands.size(), idle.size());
    EXPECT_EQ(std::vector(commands.end() - 6, commands.end()), idle);

    m_dlg->SetZoom(100);
    SaveShot(m_dlg->m_hWnd, "widefield_fit_browse_all");
    m_dlg->SetZoom(400);
    SaveShot(m_dlg->m_hWnd, "widefield_zoom_400");
}

TEST_F(WideFieldViewTest, BrowseAgainStopsTheRunAndLeavesNoCacheFile)
{
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 8; ++r)
            if (c != 5 || r != 7)
                WriteBandedFrame(1, c, r);
    Open(12, true);
    // The first tile has no test file: the camera takes it, and is held there.
    m_hostDouble->hold = true;
    m_hostDouble->failCaptures = true;
    m_dlg->OnBrowse();
    ASSERT_TRUE(m_hostDouble->WaitForCaptures(1));
    // The capturing look: Clear, Browse all, Regist and Save disabled.
    const std::vector<std::pair<long long, long long>> capturing = {{3, 0}, {5, 0}, {10, 0}, {11, 0}};
    EXPECT_EQ(PanelCommands(), capturing);

    m_dlg->OnBrowse();
    EXPECT_EQ(m_dlg->GetCaptureKind(), 0);
    EXPECT_EQ(PanelCommands().back(), (std::pair<long long, long long>{4, 0})) << "Browse disabled until the end";
    m_dlg->OnBrowse(); // pressed again while stopping: nothing starts
    EXPECT_TRUE(m_dlg->IsCaptureRunning());
    m_hostDouble->Release();
    ASSERT_TRUE(WaitIdle());
    m_dlg->Store().JoinCacheCopy();
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_EQ(m_dlg->Store().GetCellState(5, 7), 1) << "the tile in progress stays selected";
    EXPECT_EQ(m_dlg->Store().GetCellState(5, 6), 1);
    EXPECT_EQ(PanelCommands().back(), (std::pair<long long, long long>{11, 1}));
    EXPECT_EQ(m_hostDouble->Editing().back(), true);
}

TEST_F(WideFieldViewTest, HidingTheViewMidRunStopsItWithoutDeadlockOrIdleLook)
{
    Open(12, true);
    m_hostDouble->hold = true;
    m_dlg->OnBrowseAll();
    ASSERT_TRUE(m_hostDouble->WaitForCaptures(1));
    // Let the held capture go once the hide has asked for the stop.
    std::thread release([&] {
        if (ui::test::WaitUntil([&] { return m_dlg->GetCaptureKind() == 0; }))
            m_hostDouble->Release();
    });
    m_dlg->OnHidePanel();
    release.join();
    EXPECT_FALSE(m_dlg->IsCaptureRunning());
    EXPECT_EQ(m_hostDouble->Editing(), std::vector<bool>{false}) << "the thread restored no idle look";
    // The next show does.
    m_dlg->OnShowPanel();
    EXPECT_EQ(m_hostDouble->Editing(), (std::vector<bool>{false, true}));
}

TEST_F(WideFieldViewTest, ARefusedMoveOrFailedCaptureLeavesThatChannelEmpty)
{
    Simulate({0});
    m_doc.info.useFL1 = 1; // Ph and FL1
    Open(12, true);
    const StagePos pos = *m_dlg->GetTileStagePos(5, 7, true);
    m_hostDouble->refusedMoves.insert({pos.x, pos.y, 1});
    // Browse the last column's top two tiles only.
    NavWnd* nav = m_dlg->GetNavWnd();
    auto centre = [&](int c, int r) {
        const RECT rect = m_dlg->View().TileToView(c, r);
        return MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    };
    nav->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, centre(5, 6));
    nav->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, centre(5, 7));
    nav->SendMessage(WM_LBUTTONUP, 0, centre(5, 7));
    m_dlg->OnBrowse();
    ASSERT_TRUE(WaitIdle());
    // Order (5, 7) then (5, 6); at (5, 7) Ph was refused, so only FL1 was captured there.
    const std::vector<HostDouble::Move> expected = {{pos.x, pos.y, 1},
                                                    {pos.x, pos.y, 2},
                                                    {pos.x, m_dlg->GetTileStagePos(5, 6, true)->y, 1},
                                                    {pos.x, m_dlg->GetTileStagePos(5, 6, true)->y, 2}};
    EXPECT_EQ(m_hostDouble->moves, expected);
    EXPECT_EQ(m_hostDouble->captures, 3);
    EXPECT_FALSE(m_dlg->Store().GetSlotImage(5, 7, 0));
    EXPECT_TRUE(m_dlg->Store().GetSlotImage(5, 7, 1));
    EXPECT_TRUE(m_dlg->Store().GetSlotImage(5, 6, 0));
    EXPECT_EQ(m_dlg->Store().GetCellState(5, 7), 2);
    EXPECT_EQ(m_hostDouble->preCaptures, 1);
}
