// The marker-seek view offscreen: the simulated stage under the microscope wrapper, the main window's
// double for the panels' services, and a host double for the seek's devices and the mark bar that
// records what it is told, can deliver short frames and can hold a capture until the test lets it go.
#include "WideFieldAFDlg.h"
#include "WideFieldAFHost.h"
#include "WideFieldViewFixture.h"

#include "imaging/CxImage.h"

#include <thread>

using namespace wfviewtest;
using widefield::StagePos;

namespace {

// The view calls this double from the seek's thread while the test reads it from its own, so the
// recorded lists, captures and hold are guarded by m_mutex and the three plain counters are
// atomic. Settings such as shortAt and refuseMoveAt carry no lock and are set while no seek is
// running.
class SeekHostDouble : public WideFieldAFHost {
public:
    struct Status {
        int code, a, b, heightPos;
        bool operator==(const Status&) const = default;
    };

    void ApplyTransmittedObservation() override { ++observations; }
    void PreCapture() override { ++preCaptures; }
    int GetContinuousCapture() override { return continuous; }
    void SetContinuousCapture(int state) override { continuous = state; }
    // The move is recorded before the answer is worked out, so a refused move is in cellMoves too
    // and size() - 1 is the index of this call. With refuseMoveAt = 4 the fifth move returns
    // false; -1 matches no index.
    bool MoveToCell(int x, int y) override
    {
        std::lock_guard lock(m_mutex);
        cellMoves.push_back({x, y});
        return int(cellMoves.size()) - 1 != refuseMoveAt;
    }
    // Runs on the seek's thread. Call n, counted from 0 over the double's whole life, gives grey
    // 40 + n * 20 % 200 in the high byte: 40 for the first, 220 for the tenth, then 40 again, so
    // nine in a row differ.
    bool CaptureImage(std::vector<std::uint16_t>& frame, long& bytes) override
    {
        std::unique_lock lock(m_mutex);
        const int index = captures++;
        // Announced before the hold below, so WaitForCaptures wakes while this frame is still
        // being held; the wait then gives up the lock, which lets Release in.
        m_changed.notify_all();
        if (hold)
            m_changed.wait(lock, [this] { return !hold; });
        // Each frame a flat grey of its own, so that the nine cells differ.
        frame.assign(std::size_t(width) * height, std::uint16_t((40 + index * 20 % 200) << 8));
        bytes = long(frame.size() * 2);
        // At 160 x 120 a full frame is 19200 samples and 38400 bytes; the short one has 19199 and
        // 38398. The result stays true, so the length is the view's one sign of trouble.
        if (index == shortAt) {
            bytes -= 2;
            frame.pop_back();
        }
        return true;
    }
    void MoveStageXY(int x, int y) override
    {
        std::lock_guard lock(m_mutex);
        stageMoves.push_back({x, y});
    }
    void ShowMarkerSeekView(int view) override
    {
        std::lock_guard lock(m_mutex);
        shownViews.push_back(view);
    }
    void SetMarkStatus(int code, int a, int b) override
    {
        // The trackbar as the user sees it while this height is taken.
        const int pos = view ? view->GetHeightPos() : -1;
        // Locked after the trackbar has been read: that read can need the window's thread, and
        // holding the mutex across it would block both if that thread were waiting in Get.
        std::lock_guard lock(m_mutex);
        statuses.push_back({code, a, b, pos});
    }
    void ShowMarkProgress(BOOL show) override
    {
        std::lock_guard lock(m_mutex);
        progress.push_back(show != FALSE);
    }

    bool WaitForCaptures(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return captures >= count; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        hold = false;
        m_changed.notify_all();
    }
    // Takes one of this object's own members by reference and copies it inside the lock; a caller
    // that read a list directly could meet the seek's thread in the middle of a push_back.
    template <class T> T Get(const T& member)
    {
        std::lock_guard lock(m_mutex);
        return member;
    }

    WideFieldAFDlg* view = nullptr;
    int width = 160;
    int height = 120;
    int shortAt = -1;
    int refuseMoveAt = -1;
    bool hold = false;
    std::atomic<int> observations{0};
    std::atomic<int> preCaptures{0};
    std::atomic<int> continuous{0};
    int captures = 0;
    std::vector<StagePos> cellMoves;
    std::vector<StagePos> stageMoves;
    std::vector<int> shownViews;
    std::vector<Status> statuses;
    std::vector<bool> progress;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Owns the simulated microscope, the doubles and a visible host window; Open then puts the view in
// it. The view is given plain pointers to the services, the document and the host double, which
// therefore have to outlive it.
class MarkerSeekViewTest : public tevok::test::DeviceSimulationTest {
protected:
    void SetUp() override
    {
        DeviceSimulationTest::SetUp();
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        ui::InstallResources(&HostTables());
        m_mic = std::make_unique<MicroscopeControl>(&m_deviceOwner);
        ASSERT_EQ(m_mic->Create(), S_OK);
        ASSERT_EQ(m_mic->Connect(), S_OK);
        ASSERT_EQ(m_mic->GetMicroscopeData(TRUE), S_OK);
        m_mic->m_state.wellReferenceX = 3145;
        m_mic->m_state.wellReferenceY = 3100;
        m_doc.afCondition.width = m_seek.width;
        m_doc.afCondition.height = m_seek.height;
        m_services.microscope = m_mic.get();
        m_services.camera = &m_camera;
        m_services.settingDocument = &m_doc;
        m_host = std::make_unique<HostWnd>();
        ASSERT_TRUE(m_host->Create(IDD_WF_HOST, nullptr));
        m_host->SetWindowPos(nullptr, 0, 0, 900, 720, SWP_NOMOVE | SWP_NOZORDER);
        m_host->ShowWindow(SW_SHOW);
        m_services.mainWnd = m_host.get();
    }
    // Children go before their parent and users before what they use: view, host, microscope, then
    // the resources in the reverse order of SetUp. The checks are needed because googletest also
    // runs this after a SetUp that stopped half way, and because a test may have destroyed the
    // window itself.
    void TearDown() override
    {
        if (m_dlg && m_dlg->GetSafeHwnd())
            m_dlg->DestroyWindow();
        m_dlg.reset();
        if (m_host && m_host->GetSafeHwnd())
            m_host->DestroyWindow();
        m_host.reset();
        m_mic.reset();
        ui::RemoveResources(&HostTables());
        ui::RemoveResources(&ProgramResources());
        DeviceSimulationTest::TearDown();
    }

    // Opens a view that takes the given number of heights above Z 0 and as many below, 2000 apart.
    // The settings and the view's pointers are in place before Create. A failed ASSERT leaves just
    // this function, not the test that called it.
    void Open(int steps, bool simulation)
    {
        g_settings.Change([&](AppSettings& s) {
            s.ADJUST_STEPS = steps; // the view clamps what the settings file would
            s.ADJUST_STEP = 2000;
            s.TEST_SIMULATION = simulation ? 1 : 0;
        });
        m_dlg = std::make_unique<WideFieldAFDlg>();
        m_dlg->m_pMainDlg = &m_services;
        m_dlg->m_pDocument = &m_doc;
        m_dlg->m_pHost = &m_seek;
        m_seek.view = m_dlg.get();
        ASSERT_TRUE(m_dlg->Create(IDD_WIDEFIELD_AF, m_host.get()));
        m_dlg->SetWindowPos(nullptr, 0, 0, 842, 653, SWP_NOZORDER);
        m_dlg->ShowWindow(SW_SHOW);
        ui::test::Flush();
    }
    bool WaitEnded()
    {
        return ui::test::WaitUntil([&] { return !m_dlg->IsCaptureThreadRunning(); });
    }
    // The (wParam, lParam) of every WM_BUSY_STATE the view sent the main window.
    std::vector<std::pair<long long, long long>> BusyStates()
    {
        std::vector<std::pair<long long, long long>> out;
        for (const auto& call : m_services.CallsOf("SendMainMessage"))
            if (call.args.size() == 3 && call.args[0] == WM_BUSY_STATE)
                out.emplace_back(call.args[1], call.args[2]);
        return out;
    }
    // Looks through 3 x 3 cells with room for five heights and counts those in state 2: 27 after a
    // full seek of three heights.
    int CapturedCells()
    {
        int count = 0;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 5; ++k)
                    count += m_dlg->GetCellState(c, r, k) == 2;
        return count;
    }
    void SaveShot(const std::string& name)
    {
        ui::test::Flush();
        const ui::test::Picture shot = ui::test::Grab(m_dlg->m_hWnd);
        ASSERT_FALSE(shot.IsNull());
        std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
        EXPECT_TRUE(shot.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/" + name + ".png"));
    }
    CPoint CellCentre(int column, int row)
    {
        const RECT rect = markerseek::CellRect(column, row);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    acqtest::RecordingOwner m_deviceOwner;
    std::unique_ptr<MicroscopeControl> m_mic;
    CameraControl m_camera;
    CExperimentDoc m_doc;
    PanelServicesDouble m_services;
    SeekHostDouble m_seek;
    std::unique_ptr<HostWnd> m_host;
    std::unique_ptr<WideFieldAFDlg> m_dlg;
};

} // namespace

// Goes through three step settings with one fixture. The view has at most two steps either way, so
// 5 gives 2 * 2 + 1 = 5 heights, while 1 gives 3 and 0 gives just Z 0.
TEST_F(MarkerSeekViewTest, SimulatedSeekTakesEveryHeightWithTheTrackbarFollowing)
{
    struct Case {
        int setting;
        int heights;
    };
    for (const Case c : {Case{0, 1}, Case{1, 3}, Case{5, 5}}) {
        SCOPED_TRACE(testing::Message() << "ADJUST_STEPS " << c.setting);
        m_seek.statuses.clear();
        m_seek.cellMoves.clear();
        m_services.Clear();
        Open(c.setting, true);
        const int n = (c.heights - 1) / 2;
        CSliderCtrl* bar = static_cast<CSliderCtrl*>(m_dlg->GetDlgItem(IDC_WIDEFIELD_AF_HEIGHT));
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->GetRangeMin(), 0);
        EXPECT_EQ(bar->GetRangeMax(), 2 * n);
        EXPECT_EQ(bar->GetPos(), n);

        m_dlg->OnShowPanel();
        EXPECT_FALSE(m_dlg->IsMouseInputOn());
        ASSERT_TRUE(WaitEnded());
        EXPECT_EQ(m_dlg->GetCaptureState(), WideFieldAFDlg::kCaptured);
        EXPECT_EQ(CapturedCells(), 9 * c.heights);
        EXPECT_EQ(m_seek.captures, 0) << "the simulation takes no frame from the camera";

        // One progress step per field, the trackbar on the height being taken (its top the highest Z).
        std::vector<SeekHostDouble::Status> expected;
        // For three heights, n = 1: k = 0, the lowest, is reported nine times at position 2, k = 1
        // at 1 and k = 2 at 0. The closing entry with -1, -1 follows when the trackbar is back at
        // 1, which makes 28 entries.
        for (int k = 0; k < c.heights; ++k)
            for (int image = 1; image <= 9; ++image)
                expected.push_back({6, k + 1, image, 2 * n - k});
        expected.push_back({6, -1, -1, n});
        EXPECT_EQ(m_seek.Get(m_seek.statuses), expected);
        // Back at Z 0 on the centre cell, height N shown.
        EXPECT_EQ(m_dlg->GetHeightPos(), n);
        EXPECT_EQ(m_dlg->GetShownIndex(), n);
        EXPECT_EQ(m_seek.Get(m_seek.cellMoves).back(), m_dlg->GetCellStagePos(1, 1));
        m_mic->GetMicroscopeData(FALSE);
        EXPECT_EQ(m_mic->m_state.z.load(), 0);
        // The pair 0, 0 reports busy; 1, 0 reports idle again after success, where a failed seek
        // sends 1, 1.
        EXPECT_EQ(BusyStates(), (std::vector<std::pair<long long, long long>>{{0, 0}, {1, 0}}));
        EXPECT_EQ(m_services.CallsOf("PostMainMessage").size(), 1u);
        EXPECT_TRUE(m_dlg->IsMouseInputOn());
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) {
                const auto image = m_dlg->GetGridImage(col, row);
                ASSERT_TRUE(image && image->IsValid());
                EXPECT_EQ(image->GetWidth(), 160u);
                EXPECT_EQ(image->GetHeight(), 120u);
            }

        // Shown again while captured: nothing is taken again.
        m_dlg->OnShowPanel();
        EXPECT_FALSE(m_dlg->IsThreadAlive());
        EXPECT_EQ(CapturedCells(), 9 * c.heights);
        m_dlg->DestroyWindow();
    }
}

TEST_F(MarkerSeekViewTest, ClickMovesTheStageAndTheChosenHeightIsWhereZGoes)
{
    Open(1, false);
    m_dlg->OnShowPanel();
    ASSERT_TRUE(WaitEnded());
    ASSERT_EQ(m_seek.captures, 27);
    SaveShot("marker_seek_grid");

    NavWndAF* nav = m_dlg->GetNavWnd();
    const CPoint target = CellCentre(2, 0);
    nav->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(target.x, target.y));
    nav->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(target.x, target.y));
    EXPECT_EQ(m_seek.Get(m_seek.stageMoves), std::vector<StagePos>{m_dlg->GetCellStagePos(2, 0)});
    // Released outside every cell: no move.
    nav->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(target.x, target.y));
    nav->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(target.x, 0));
    EXPECT_EQ(m_seek.Get(m_seek.stageMoves).size(), 1u);

    // The trackbar's top is the highest Z; the view shows that height's images.
    m_dlg->SendMessage(WM_VSCROLL, MAKEWPARAM(TB_THUMBTRACK, 0),
                       reinterpret_cast<LPARAM>(m_dlg->GetDlgItem(IDC_WIDEFIELD_AF_HEIGHT)->m_hWnd));
    EXPECT_EQ(m_dlg->GetShownIndex(), 2);
    // TB_ENDTRACK is sent with position 2, which would select index 0 if the view took it.
    m_dlg->SendMessage(WM_VSCROLL, MAKEWPARAM(TB_ENDTRACK, 2),
                       reinterpret_cast<LPARAM>(m_dlg->GetDlgItem(IDC_WIDEFIELD_AF_HEIGHT)->m_hWnd));
    EXPECT_EQ(m_dlg->GetShownIndex(), 2) << "the end of a scroll changes nothing";

    nav->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(target.x, target.y));
    EXPECT_EQ(m_seek.Get(m_seek.shownViews), std::vector<int>{0});
    m_dlg->MoveToShownZ();
    // Reads the microscope's state again before Z is checked. Index 2 lies one step above the
    // middle index 1, so Z is (2 - 1) * 2000 = 2000.
    m_mic->GetMicroscopeData(FALSE);
    EXPECT_EQ(m_mic->m_state.z.load(), 2000);
}

TEST_F(MarkerSeekViewTest, AShortFrameEndsTheSeekAsFailed)
{
    // Fields are taken column by column, three rows each, so capture 3 is column 1, row 0, and
    // capture 2 before it is column 0, row 2.
    m_seek.shortAt = 3;
    Open(1, false);
    m_dlg->OnShowPanel();
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(m_seek.captures, 4);
    EXPECT_EQ(m_dlg->GetCaptureState(), WideFieldAFDlg::kNotCaptured);
    EXPECT_EQ(BusyStates().back(), (std::pair<long long, long long>{1, 1}));
    const auto statuses = m_seek.Get(m_seek.statuses);
    ASSERT_FALSE(statuses.empty());
    // A finished seek ends its status list with -1, -1, as the first test shows; here the last
    // entry is still that of a field.
    EXPECT_NE(statuses.back().a, -1) << "\"Marker seek finished.\" is not shown";
    EXPECT_EQ(m_seek.Get(m_seek.progress), std::vector<bool>{false});
    EXPECT_EQ(m_seek.Get(m_seek.cellMoves).back(), m_dlg->GetCellStagePos(1, 1));
    // Field (1, 0) of the lowest height got the short frame: no image is made of it.
    m_dlg->SendMessage(WM_VSCROLL, MAKEWPARAM(TB_THUMBTRACK, 2),
                       reinterpret_cast<LPARAM>(m_dlg->GetDlgItem(IDC_WIDEFIELD_AF_HEIGHT)->m_hWnd));
    ASSERT_EQ(m_dlg->GetShownIndex(), 0);
    EXPECT_FALSE(m_dlg->GetGridImage(1, 0));
    EXPECT_TRUE(m_dlg->GetGridImage(0, 2));
    // Shown again, it seeks again.
    m_seek.shortAt = -1;
    m_dlg->OnShowPanel();
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(m_dlg->GetCaptureState(), WideFieldAFDlg::kCaptured);
}

TEST_F(MarkerSeekViewTest, ARefusedMoveEndsTheSeekWithoutAFrameOfAnotherPlace)
{
    m_seek.refuseMoveAt = 4; // field (1, 1) of the lowest height
    Open(1, false);
    m_dlg->OnShowPanel();
    ASSERT_TRUE(WaitEnded());
    // Captures 0 to 3 belong to the four moves that worked; nothing is taken after the fifth was
    // refused. With the way back that makes six recorded moves.
    EXPECT_EQ(m_seek.captures, 4);
    EXPECT_EQ(CapturedCells(), 4);
    EXPECT_EQ(m_dlg->GetCaptureState(), WideFieldAFDlg::kNotCaptured);
    EXPECT_EQ(BusyStates().back(), (std::pair<long long, long long>{1, 1}));
    // The refused move, then only the way back to the centre.
    EXPECT_EQ(m_seek.Get(m_seek.cellMoves).size(), 6u);
    EXPECT_EQ(m_seek.Get(m_seek.cellMoves).back(), m_dlg->GetCellStagePos(1, 1));
}

TEST_F(MarkerSeekViewTest, HidingWhileTheThreadIsInAWindowCallReturns)
{
    m_seek.hold = true;
    Open(1, false);
    m_dlg->OnShowPanel();
    ASSERT_TRUE(m_seek.WaitForCaptures(1));
    // Let the capture go once the hide has asked for the stop: the thread then sets the trackbar and
    // reads it back, both carried out on this thread while it waits.
    std::thread release([&] {
        // Has to happen on another thread: the test's own is inside OnHidePanel, which returns
        // after the seek's thread has ended, and that thread is held in CaptureImage until
        // Release.
        if (ui::test::WaitUntil([&] { return m_dlg->GetCaptureState() == WideFieldAFDlg::kNotCaptured; }))
            m_seek.Release();
    });
    m_dlg->OnHidePanel();
    release.join();
    EXPECT_FALSE(m_dlg->IsThreadAlive());
    EXPECT_EQ(m_dlg->GetCaptureState(), WideFieldAFDlg::kNotCaptured);
    EXPECT_EQ(m_seek.captures, 1);
    EXPECT_EQ(m_seek.Get(m_seek.statuses).size(), 1u);
    EXPECT_EQ(BusyStates(), (std::vector<std::pair<long long, long long>>{{0, 0}})) << "no idle look after a stop";
}
