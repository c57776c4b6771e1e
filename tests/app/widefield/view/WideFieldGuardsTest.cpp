// The tiling capture's and the palette change's guards on the simulation: the memory guard before a
// tile makes room anywhere in the grid, the palette change on the workers keeps the interface alive
// under the wait cursor and "Please wait...", and a tile whose stage position cannot be reached does
// not keep the run waiting for its test frame.
#include "WideFieldViewFixture.h"

#include "PathUtil.h"
#include "StatusMessageWnd.h"

#include "imaging/CxImage.h"
#include "res/ResourceIds.h"
#include "win/Profile.h"

#include <QCursor>
#include <QGuiApplication>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace wfviewtest;
using namespace widefield;

namespace {

// A bound for a hang only.
constexpr auto kBound = std::chrono::seconds(120);

constexpr UINT kProbeMessage = WM_APP + 0x57;

// Drags a selection on the view from one tile to another, as the user does.
void DragSelection(WideFieldDlg& view, Cell from, Cell to)
{
    auto centre = [&](Cell cell) {
        const RECT rect = view.View().TileToView(cell.column, cell.row);
        return MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    };
    NavWnd* nav = view.GetNavWnd();
    nav->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, centre(from));
    nav->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, centre(to));
    nav->SendMessage(WM_LBUTTONUP, 0, centre(to));
}

// What the interface thread saw when it dispatched the probe message.
struct Probe {
    std::mutex mutex;
    std::condition_variable changed;
    bool seen = false;
    bool transformRunning = false;
    bool waitCursor = false;
    bool statusShown = false;
    std::string statusText;
    bool mainEnabled = true;
};
Probe* g_probe = nullptr;
CStatusMessageDlg* g_status = nullptr;
HWND g_main = nullptr;
WideFieldDlg* g_view = nullptr;
WNDPROC g_hostProc = nullptr;

LRESULT ProbeSpy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kProbeMessage && g_probe) {
        CString text;
        g_status->GetDlgItem(IDC_MESSAGE_LABEL)->GetWindowText(text);
        const QCursor* cursor = QGuiApplication::overrideCursor();
        std::lock_guard lock(g_probe->mutex);
        g_probe->seen = true;
        g_probe->transformRunning = g_view->Store().IsTransformRunning();
        g_probe->waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
        g_probe->statusShown = g_status->IsWindowVisible() != FALSE;
        g_probe->statusText = text.c_str();
        g_probe->mainEnabled = ::IsWindowEnabled(g_main) != FALSE;
        g_probe->changed.notify_all();
        return 0;
    }
    return ::CallWindowProc(g_hostProc, hwnd, message, wParam, lParam);
}

} // namespace

TEST_F(WideFieldViewTest, TheMemoryGuardBeforeATileFreesMixesAnywhereInTheGrid)
{
    m_doc.info.useFL1 = 1; // Ph and FL1
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 8; ++r)
            for (int channel : {1, 2})
                WriteBandedFrame(channel, c, r);
    Open(12, true);
    // Every tile with its Ph and FL1 mix, then Ph shown with the mixes kept (the panel's channel button).
    m_dlg->SetChannelMask(0x011, FALSE);
    m_dlg->OnBrowseAll();
    ASSERT_TRUE(WaitIdle());
    m_dlg->Store().JoinCacheCopy();
    m_dlg->SetChannelMask(0x001, FALSE);
    ASSERT_TRUE(m_dlg->Store().GetSlotImage(0, 0, 3));

    // Short of memory from now on: the browse of two tiles of the last column must make room.
    m_dlg->Store().SetMemoryBudget(0x1400000);
    DragSelection(*m_dlg, {5, 6}, {5, 7});
    m_dlg->OnBrowse();
    ASSERT_TRUE(WaitIdle());

    for (const Cell cell : {Cell{0, 0}, Cell{2, 3}, Cell{4, 7}}) {
        SCOPED_TRACE(testing::Message() << cell.column << "," << cell.row);
        EXPECT_FALSE(m_dlg->Store().GetSlotImage(cell.column, cell.row, 3)) << "the mix of another mask is freed";
        EXPECT_TRUE(m_dlg->Store().GetSlotImage(cell.column, cell.row, 0)) << "channel images are kept";
        EXPECT_TRUE(m_dlg->Store().GetSlotImage(cell.column, cell.row, 1));
    }
    EXPECT_TRUE(m_dlg->Store().GetSlotImage(5, 7, 0)) << "the browsed tiles are taken";
}

TEST_F(WideFieldViewTest, PaletteChangeOnTheWorkersKeepsTheInterfaceAliveUnderPleaseWait)
{
    m_doc.info.useFL1 = 1;
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 8; ++r)
            for (int channel : {1, 2})
                WriteBandedFrame(channel, c, r);
    CStatusMessageDlg status{nullptr};
    ASSERT_TRUE(status.Create(IDD_STATUS_MESSAGE, m_host.get()));
    m_services.statusWindow = &status;
    Probe probe;
    // The first worker holds its list until the interface thread has dispatched a posted message.
    m_trace = [&](const char* text) {
        if (std::string(text).rfind("### TransformUpdated start[thread:0,", 0) != 0)
            return;
        ::PostMessage(m_host->m_hWnd, kProbeMessage, 0, 0);
        std::unique_lock lock(probe.mutex);
        probe.changed.wait_for(lock, kBound, [&] { return probe.seen; });
    };
    Open(12, true);
    m_dlg->OnBrowseAll();
    ASSERT_TRUE(WaitIdle());
    m_dlg->Store().JoinCacheCopy();

    g_probe = &probe;
    g_status = &status;
    g_main = m_host->m_hWnd;
    g_view = m_dlg.get();
    g_hostProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(m_host->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProbeSpy)));
    // Every tile needs its Ph and FL1 mix: the workers build them.
    m_dlg->SetChannelMask(0x011, FALSE);
    ui::test::Flush();
    ::SetWindowLongPtr(m_host->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_hostProc));
    g_probe = nullptr;
    m_trace = nullptr;

    {
        std::lock_guard lock(probe.mutex);
        ASSERT_TRUE(probe.seen);
        EXPECT_TRUE(probe.transformRunning) << "dispatched while the workers ran";
        EXPECT_TRUE(probe.waitCursor);
        EXPECT_TRUE(probe.statusShown);
        EXPECT_EQ(probe.statusText, "Please wait...");
        EXPECT_FALSE(probe.mainEnabled) << "no command reaches the view meanwhile";
    }
    EXPECT_FALSE(status.IsWindowVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(m_host->IsWindowEnabled());
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 8; ++r) {
            SCOPED_TRACE(testing::Message() << c << "," << r);
            EXPECT_TRUE(m_dlg->Store().GetSlotImage(c, r, 3));
        }
    m_services.statusWindow = nullptr;
    status.DestroyWindow();
}

TEST_F(WideFieldViewTest, ATileOutOfTheStageRangeIsSkippedAndTheSimulatedRunEnds)
{
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 8; ++r)
            WriteBandedFrame(1, c, r);
    // Tile (5, 7), the first taken, sits past what a 32-bit position holds.
    WritePrivateProfileString("WIDEFIELD_OFFSET_LOW_RM4", "X06Y08_X", "2147483000", GetIniFilePath().c_str());
    Open(12, true);
    ASSERT_FALSE(m_dlg->GetTileStagePos(5, 7, true));

    m_dlg->OnBrowseAll();
    ASSERT_TRUE(WaitIdle());
    m_dlg->Store().JoinCacheCopy();

    EXPECT_FALSE(m_dlg->Store().GetSlotImage(5, 7, 0));
    for (const Cell cell : {Cell{5, 6}, Cell{0, 0}}) {
        SCOPED_TRACE(testing::Message() << cell.column << "," << cell.row);
        EXPECT_TRUE(m_dlg->Store().GetSlotImage(cell.column, cell.row, 0));
        EXPECT_EQ(m_dlg->Store().GetCellState(cell.column, cell.row), 2);
    }
    EXPECT_EQ(CacheFiles().size(), 6u * 8u - 1u) << "no cache file for the tile not taken";
}
