// The tiling capture of WideFieldDlg: Browse, Browse all, the capture thread, Clear, and the
// discard before a time-lapse run.
#include "WideFieldDlg.h"

#include "NavWnd.h"
#include "WideFieldHost.h"

#include "GuideDlg.h"
#include "LogFile.h"
#include "MainWindowServices.h"
#include "Settings.h"
#include "StatusMessageWnd.h"

#include "com/ComApi.h"

#include <cstdio>

using namespace widefield;

namespace {

constexpr int kStatusMoveToBrowsePoint = 9;
// WM_WIDEFIELD_COMMAND's wParam that set the browse panel's buttons (lParam the flag).
constexpr WPARAM kClearEnable = 3;
constexpr WPARAM kBrowseEnable = 4;
constexpr WPARAM kBrowseAllEnable = 5;
constexpr WPARAM kBrowseCheck = 6;
constexpr WPARAM kBrowseAllCheck = 7;
constexpr WPARAM kRegisterEnable = 10;
constexpr WPARAM kSaveEnable = 11;

} // namespace

void WideFieldDlg::SendMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pMainDlg)
        m_pMainDlg->SendMainMessage(message, wParam, lParam);
}

void WideFieldDlg::PostMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pMainDlg)
        m_pMainDlg->PostMainMessage(message, wParam, lParam);
}

void WideFieldDlg::OnBrowse() { StartCapture(1); }

void WideFieldDlg::OnBrowseAll() { StartCapture(2); }

void WideFieldDlg::StartCapture(int kind)
{
    if (m_captureKind.load() != 0) {
        m_captureKind = 0;
        SendMain(WM_WIDEFIELD_COMMAND, kind == 1 ? kBrowseEnable : kBrowseAllEnable, 0);
        return;
    }
    // A stopped run still finishing: its buttons stay disabled until it ends.
    if (m_threadAlive.load() != 0)
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_captureKind = kind;
    SetIdleControls(FALSE);
    if (kind == 2)
        SelectAll();
    const Selection selection = GetSelection();
    m_store->SetSelection(selection);
    m_store->DeleteSelectionTiles();
    for (int c = selection.firstColumn; c <= selection.lastColumn; ++c)
        for (int r = selection.firstRow; r <= selection.lastRow; ++r)
            m_store->SetCellState(c, r, 1);
    InvalidateView();
    m_threadAlive = 1;
    ::ResetEvent(m_threadEnded);
    m_thread = std::thread([this] { CaptureThread(); });
}

bool WideFieldDlg::MoveToTile(int x, int y, int channel, bool first)
{
    bool ok = true;
    if (!g_settings->TEST_SIMULATION && m_pHost)
        ok = m_pHost->GetTileDevices().MoveToTile(x, y, channel, first);
    if (m_moveStatus.exchange(0) != 0 && m_pMainDlg)
        if (CStatusMessageDlg* status = m_pMainDlg->GetStatusWindow())
            status->HideMessage();
    return ok;
}

void WideFieldDlg::AcquireTileChannel(int column, int row, int channel, const widefield::ChannelPalettes& palettes)
{
    if (g_settings->TEST_SIMULATION && m_store->LoadTestFrame(column, row, channel, palettes))
        return;
    if (!m_pHost)
        return;
    // One channel: the camera stream is kept running between tiles from the second frame on.
    if (m_singleChannel.load()) {
        const int state = m_pHost->GetContinuousCapture();
        if (state < 2)
            m_pHost->SetContinuousCapture(state + 1);
    }
    const CaptureResult result =
        m_store->CaptureTileChannel(m_pHost->GetTileDevices(), column, row, channel, palettes.display[channel - 1]);
    if (result == CaptureResult::ImageFailed)
        m_captureKind = 0;
}

void WideFieldDlg::CaptureThread()
{
    g_appLog.Write("Widefield", "tiling capture is started.", 0);
    // The camera's image stream and the microscope are COM objects this thread calls; without the
    // library on the thread the camera cannot build its still graph and no tile gets a frame.
    const HRESULT com = CoInitialize(nullptr);
    CStatusMessageDlg* status = m_pMainDlg ? m_pMainDlg->GetStatusWindow() : nullptr;
    if (status) {
        status->ShowMessage(kStatusMoveToBrowsePoint, 0, 0);
        m_moveStatus = 1;
    }
    if (m_pMainDlg)
        m_pMainDlg->SetDeviceBusy(TRUE);
    if (m_pHost)
        m_pHost->PreCapture();

    const Selection selection = m_store->GetSelection();
    const widefield::ChannelPalettes palettes = ChannelPalettes(false);
    const int inUse = ChannelsInUse();
    // The use boxes may have changed since the view was shown: the test-frame queue and the mixes
    // follow what this run takes, or the converter would wait for a channel no one loads.
    m_store->SetChannelsInUse(inUse);
    const int channels = (inUse & 0x001 ? 1 : 0) + (inUse & 0x010 ? 1 : 0) + (inUse & 0x100 ? 1 : 0);
    m_singleChannel = channels == 1 ? 1 : 0;
    if (m_pHost)
        m_pHost->SetContinuousCapture(0);
    const bool simulation = g_settings->TEST_SIMULATION != 0;
    if (simulation) {
        m_store->QueueTestFrames();
        m_store->StartConverter();
    }

    GuideDlg* guide = m_pMainDlg ? m_pMainDlg->GetGuidePanel() : nullptr;
    bool stopped = false;
    for (const Cell& cell : CaptureOrder(selection)) {
        // The tile's own mixes were deleted when the browse began: the room is made in the whole grid.
        m_store->EnsureFreeMemory(-1, -1);
        const std::optional<StagePos> pos = GetTileStagePos(cell.column, cell.row, true);
        char line[96];
        std::snprintf(line, sizeof line, "Grid=[%d,%d], x=%d, y=%d", cell.column + 1, cell.row + 1, pos ? pos->x : 0,
                      pos ? pos->y : 0);
        g_appLog.Write("Move", line, 0);
        bool first = true;
        for (int channel = 1; channel <= kChannelCount && !stopped; ++channel) {
            if (inUse & ChannelMask(channel - 1)) {
                // A refused or impossible move would file a frame of the wrong place as this tile:
                // the channel stays empty, as a failed capture (the wrapper has logged why).
                bool taken = false;
                if (!pos)
                    g_appLog.Write("Widefield", "tile position out of range.", 1);
                else if (MoveToTile(pos->x, pos->y, channel, first)) {
                    AcquireTileChannel(cell.column, cell.row, channel, palettes);
                    taken = true;
                }
                // A queued test frame that is not loaded would keep the converter waiting for it.
                if (!taken && simulation)
                    m_store->DropTestFrame(cell.column, cell.row, channel);
                first = false;
            }
            stopped = m_captureKind.load() == 0;
        }
        if (stopped)
            break;
        m_store->SetCellState(cell.column, cell.row, 2);
        m_store->DeleteTileMixes(cell.column, cell.row);
        if (!m_store->BuildMixedImage(cell.column, cell.row))
            m_captureKind = 0;
        m_store->ApplyPalettes(cell.column, cell.row, palettes, false);
        InvalidateView();
        if (guide && pos)
            guide->SetStagePosition(pos->x, pos->y);
        if (!m_stopByHide.load())
            win::RunOnWindowThread(m_hWnd, [this] { UpdateGuideBrowseArea(); });
        if (m_captureKind.load() == 0) {
            stopped = true;
            break;
        }
    }

    if (simulation) {
        if (stopped)
            m_store->ClearQueue();
        m_store->WaitConverter();
        // The copy is joined by the store before the next browse, clear, reload and destruction.
        m_store->StartCacheCopy();
    }
    if (m_singleChannel.load() && m_pHost && m_pHost->GetContinuousCapture() == 1)
        m_pHost->SetContinuousCapture(2);
    PostMain(WM_WIDEFIELD_CAPTURE_COMPLETE, 0, 0);
    m_captureKind = 0;
    if (!m_stopByHide.load())
        win::RunOnWindowThread(m_hWnd, [this] { SetIdleControls(TRUE); });
    if (SUCCEEDED(com))
        CoUninitialize();
    m_threadAlive = 0;
    ::SetEvent(m_threadEnded);
}

void WideFieldDlg::SetIdleControls(BOOL idle)
{
    UpdateAdjustButtons(idle);
    EnableMagnifierControls(idle);
    SendMain(WM_WIDEFIELD_COMMAND, kClearEnable, idle);
    if (m_pHost)
        m_pHost->EnableSettingEditing(idle);
    m_mouseInput = idle;
    if (idle) {
        SendMain(WM_WIDEFIELD_COMMAND, kBrowseEnable, 1);
        SendMain(WM_WIDEFIELD_COMMAND, kBrowseCheck, 0);
        SendMain(WM_WIDEFIELD_COMMAND, kBrowseAllEnable, 1);
        SendMain(WM_WIDEFIELD_COMMAND, kBrowseAllCheck, 0);
        if (m_pMainDlg)
            m_pMainDlg->UpdateWideFieldRegisterState(FALSE);
        SendMain(WM_WIDEFIELD_COMMAND, kSaveEnable, 1);
        return;
    }
    SendMain(WM_WIDEFIELD_COMMAND, m_captureKind.load() == 1 ? kBrowseAllEnable : kBrowseEnable, 0);
    SendMain(WM_WIDEFIELD_COMMAND, kRegisterEnable, 0);
    SendMain(WM_WIDEFIELD_COMMAND, kSaveEnable, 0);
    if (m_magnifier.GetSafeHwnd())
        m_magnifier.SetCheck(BST_UNCHECKED);
    if (m_nav)
        m_nav->m_bMagnifierMode = FALSE;
    ShowNavZoom(SW_HIDE);
}

void WideFieldDlg::OnClear()
{
    SelectAll();
    m_store->DeleteSelectionTiles();
    ApplySelectionStates(true);
    if (m_pMainDlg)
        m_pMainDlg->UpdateWideFieldRegisterState(FALSE);
    InvalidateView();
}

void WideFieldDlg::DiscardTiles()
{
    SelectAll();
    ApplySelectionStates(true);
    m_store->DeleteAllTileFiles();
    InvalidateView();
}
