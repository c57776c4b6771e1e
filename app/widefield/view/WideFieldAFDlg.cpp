/*
 * Photographs a small grid of fields at a series of focus heights on a worker thread and lets the
 * user page through the heights with a slider. OnShowPanel starts the run; the thread files each
 * image and cell state in a slot for its column, row and height, under m_imageMutex, and PaintView
 * draws the slots of height m_shown. m_captureState steers it all: setting it to kNotCaptured from
 * any thread ends the run at the next field. Hiding or destroying the panel must stop and join the
 * thread before going on.
 */
#include "WideFieldAFDlg.h"

#include "WideFieldAFHost.h"

#include "CameraControl.h"
#include "GuideDlg.h"
#include "LogFile.h"
#include "MainWindowServices.h"
#include "MicroscopeControl.h"
#include "Settings.h"
#include "WaitUtil.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "win/Clock.h"

#include <algorithm>
#include <cstdio>

using namespace markerseek;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kSelectedGrey = RGB(192, 192, 192);
constexpr COLORREF kMissingGrey = RGB(128, 128, 128);
constexpr COLORREF kStagePen = RGB(255, 217, 121);
// Class styles: double clicks, redraw on a horizontal or vertical resize.
constexpr UINT kViewClassStyle = 0x0008 | 0x0001 | 0x0002;
constexpr int kHeightBarX = 784;
constexpr int kHeightBarY = 8;
constexpr int kHeightBarWidth = 48;
constexpr int kHeightBarHeight = 192;
constexpr int kViewLeft = 8;
constexpr int kViewTop = 8;
constexpr int kStatusSeek = 6;

} // namespace

// ---- NavWndAF -------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(NavWndAF, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

NavWndAF::NavWndAF(WideFieldAFDlg& owner) : m_owner(owner) { }

BOOL NavWndAF::Create(const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(kViewClassStyle), "NavWndAF", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

BOOL NavWndAF::OnEraseBkgnd(CDC*) { return TRUE; }

void NavWndAF::OnPaint()
{
    CPaintDC screen(this);
    CRect client;
    GetClientRect(client);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    // Compatible with the screen DC, since the fresh memory DC is still monochrome. It needs no
    // fill here because PaintView begins by painting the view white.
    bitmap.CreateCompatibleBitmap(&screen, client.Width(), client.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    m_owner.PaintView(memory);
    screen.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}

void NavWndAF::OnLButtonDown(UINT, CPoint point)
{
    // An atomic flag, because the capture thread switches it through SetIdle when a run ends while
    // this handler runs on the window's thread.
    if (m_bMouseInput.load())
        m_owner.OnViewLButtonDown(point);
}

void NavWndAF::OnLButtonUp(UINT, CPoint point)
{
    if (m_bMouseInput.load())
        m_owner.OnViewLButtonUp(point);
}

void NavWndAF::OnLButtonDblClk(UINT, CPoint point)
{
    if (m_bMouseInput.load())
        m_owner.OnViewLButtonDblClk(point);
}

// ---- WideFieldAFDlg -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(WideFieldAFDlg, CBaseDialog)
ON_WM_VSCROLL()
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

WideFieldAFDlg::WideFieldAFDlg(CWnd* parent)
    : CBaseDialog(IDD_WIDEFIELD_AF, parent), m_white(kWhite), m_threadEnded(::CreateEvent(nullptr, TRUE, TRUE, nullptr))
{
    {
        // State 1 is the light grey of a cell not yet taken; a capture turns it to 2 and
        // ClearGridImages turns it back.
        win::LockGuard<win::Mutex> guard(m_imageMutex);
        m_states.fill(1);
    }
    const int steps = ClampAdjustSteps(g_settings->ADJUST_STEPS);
    m_steps = steps;
    m_step = ClampAdjustStep(g_settings->ADJUST_STEP);
    // Height indices run from 0 to 2 * steps, so index steps is the middle one.
    m_shown = steps;
}

WideFieldAFDlg::~WideFieldAFDlg()
{
    // The thread uses this object and signals m_threadEnded last, so it has to be joined before
    // the handle is closed and the members go. The stop request stays set, which keeps the thread
    // from enabling the controls on its way out.
    m_stopRequest = 1;
    m_captureState = kNotCaptured;
    JoinThread();
    ::CloseHandle(m_threadEnded);
}

BOOL WideFieldAFDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // Has to come before the view window exists, because painting takes the stage frame from
    // m_grid.
    UpdateGrid();
    m_viewHost.SubclassDlgItem(IDC_WIDEFIELD_AF_VIEW, this);
    m_viewHost.SetWindowPos(nullptr, kViewLeft, kViewTop, kViewWidth, kViewHeight, SWP_NOZORDER);
    m_nav = std::make_unique<NavWndAF>(*this);
    if (!m_nav->Create(CRect(0, 0, kViewWidth, kViewHeight), &m_viewHost, IDC_WIDEFIELD_AF_VIEW)) {
        m_nav.reset();
        return FALSE;
    }
    m_height.SubclassDlgItem(IDC_WIDEFIELD_AF_HEIGHT, this);
    m_height.SetWindowPos(nullptr, kHeightBarX, kHeightBarY, kHeightBarWidth, kHeightBarHeight, SWP_NOZORDER);
    // One slider position for each height: with 3 steps the range is 0 to 6, seven heights, and
    // the slider starts at 3.
    m_height.SetRange(0, 2 * m_steps.load(), TRUE);
    m_height.SetPos(m_steps.load());
    return TRUE;
}

void WideFieldAFDlg::UpdateGrid()
{
    // Without a main window or a device the grid is still built, from camera model 0, a nosepiece
    // that is not low and a reference of 0, 0.
    CameraControl* camera = m_pMainDlg ? m_pMainDlg->GetCamera() : nullptr;
    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    const int cameraModel = camera ? camera->m_state.cameraModel.load() : 0;
    const bool low = microscope && microscope->IsNosepieceTypeLow();
    const int refX = microscope ? static_cast<int>(microscope->m_state.wellReferenceX) : 0;
    const int refY = microscope ? static_cast<int>(microscope->m_state.wellReferenceY) : 0;
    m_grid = MakeGrid(cameraModel, low, refX, refY);
}

void WideFieldAFDlg::SetAdjustSteps(int steps, int step)
{
    steps = ClampAdjustSteps(steps);
    m_steps = steps;
    m_step = ClampAdjustStep(step);
    m_shown = steps;
    if (m_height.GetSafeHwnd()) {
        m_height.SetRange(0, 2 * steps, TRUE);
        m_height.SetPos(steps);
    }
    InvalidateView();
}

// Before the slider exists this answers with the middle position, the one OnInitDialog will give
// it.
int WideFieldAFDlg::GetHeightPos() const { return m_height.GetSafeHwnd() ? m_height.GetPos() : m_steps.load(); }

void WideFieldAFDlg::SetHeightPos(int pos)
{
    if (m_height.GetSafeHwnd())
        m_height.SetPos(pos);
}

widefield::StagePos WideFieldAFDlg::GetCellStagePos(int column, int row) const
{
    return CellStagePos(m_grid, column, row);
}

int WideFieldAFDlg::GetCellState(int column, int row, int k) const
{
    win::LockGuard<win::Mutex> guard(m_imageMutex);
    return m_states[SlotIndex(column, row, k)];
}

void WideFieldAFDlg::SetCellState(int column, int row, int k, int state)
{
    win::LockGuard<win::Mutex> guard(m_imageMutex);
    m_states[SlotIndex(column, row, k)] = state;
}

std::shared_ptr<const CxImage> WideFieldAFDlg::GetGridImage(int column, int row) const
{
    win::LockGuard<win::Mutex> guard(m_imageMutex);
    // The caller shares ownership, so the image stays valid even if the slot is cleared or
    // refilled after the lock is released.
    return m_images[SlotIndex(column, row, m_shown.load())];
}

BOOL WideFieldAFDlg::IsMouseInputOn() const { return m_nav && m_nav->m_bMouseInput.load(); }

void WideFieldAFDlg::SendMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pMainDlg)
        m_pMainDlg->SendMainMessage(message, wParam, lParam);
}

void WideFieldAFDlg::PostMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pMainDlg)
        m_pMainDlg->PostMainMessage(message, wParam, lParam);
}

// ---- Show and hide --------------------------------------------------------------------------------

void WideFieldAFDlg::OnShowPanel()
{
    // The capture thread reads the grid: it changes only while no capture runs.
    if (!IsCaptureThreadRunning())
        UpdateGrid();
    // A finished grid is kept, so showing the panel again starts a new run only after a stop, a
    // failure or the first opening.
    if (m_captureState.load() == kNotCaptured) {
        StartCapture();
        return;
    }
    if (m_pMainDlg)
        m_pMainDlg->SetDeviceBusy(FALSE);
    if (m_pHost)
        m_pHost->ShowMarkProgress(FALSE);
}

void WideFieldAFDlg::OnHidePanel()
{
    if (m_captureState.load() != kCapturing)
        return;
    // The stop request is set before the state: once the thread sees kNotCaptured it winds up and
    // reads the request, and in the other order it could still enable the controls of a panel
    // being hidden.
    m_stopRequest = 1;
    m_captureState = kNotCaptured;
    JoinThread();
    // Cleared only after the join, or the next run would finish without enabling the controls.
    m_stopRequest = 0;
}

// The thread's window calls are carried out on this thread: they are served while it waits.
void WideFieldAFDlg::JoinThread()
{
    if (!m_thread.joinable())
        return;
    // A plain join would deadlock if the thread sent a window message, as this thread could not
    // answer it. The event is the thread's last act, so the join that follows is brief.
    while (::WaitForSingleObject(m_threadEnded, 0) != WAIT_OBJECT_0)
        ::MsgWaitForMultipleObjects(1, &m_threadEnded, FALSE, INFINITE, 0);
    m_thread.join();
}

void WideFieldAFDlg::StartCapture()
{
    // A run that ended by itself leaves a joinable thread object, and assigning a new thread over
    // it would terminate the program.
    JoinThread();
    // Set before the thread starts, because its loop stops after one field if it finds
    // kNotCaptured.
    m_captureState = kCapturing;
    SetIdle(FALSE);
    ClearGridImages();
    InvalidateView();
    m_threadAlive = 1;
    ::ResetEvent(m_threadEnded);
    // The event is already reset here; resetting it later could wipe out the signal of a thread
    // that had ended quickly, and JoinThread would wait for ever.
    m_thread = std::thread([this] { GridCaptureThreadProc(); });
}

void WideFieldAFDlg::OnDestroy()
{
    m_stopRequest = 1;
    m_captureState = kNotCaptured;
    JoinThread();
    m_stopRequest = 0;
    {
        // Only the images are released. Their states stay at 2 until the next StartCapture, which
        // is due on the next show since the state is now kNotCaptured, resets them.
        win::LockGuard<win::Mutex> guard(m_imageMutex);
        for (auto& image : m_images)
            image.reset();
    }
    m_shown = m_steps.load();
    if (m_nav && m_nav->GetSafeHwnd())
        m_nav->DestroyWindow();
    CBaseDialog::OnDestroy();
}

// ---- Capture --------------------------------------------------------------------------------------

void WideFieldAFDlg::ClearGridImages()
{
    win::LockGuard<win::Mutex> guard(m_imageMutex);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // A captured cell whose image could not be made is reset too, or the next seek would show
        // it as taken.
        if (m_images[slot] || m_states[slot] == 2)
            m_states[slot] = 1;
        m_images[slot].reset();
    }
}

bool WideFieldAFDlg::MoveToCell(const widefield::StagePos& pos)
{
    // Without a host the move counts as done, so the loop can run with no stage.
    return !m_pHost || m_pHost->MoveToCell(pos.x, pos.y);
}

bool WideFieldAFDlg::CaptureGridImage(int column, int row, int k)
{
    if (m_pHost) {
        // Each call raises the host's value by one until it is 2. If the host keeps what it is
        // given, a run that starts at 0 sets 1 for the first field and 2 for the second, and later
        // fields leave it alone.
        const int continuous = m_pHost->GetContinuousCapture();
        if (continuous == 0 || continuous == 1)
            m_pHost->SetContinuousCapture(continuous + 1);
    }
    const CObCondition condition = m_pDocument ? m_pDocument->afCondition : CObCondition();
    const int width = condition.GetWidth();
    const int height = condition.GetHeight();
    // Negative sizes count as 0 and the product is taken in 64 bits. A 1000 x 800 condition gives
    // 800,000 samples, so the camera must deliver at least 1,600,000 bytes.
    const std::uint64_t samples = static_cast<std::uint64_t>(std::max(width, 0)) * std::max(height, 0);
    std::vector<std::uint16_t> frame;
    if (g_settings->TEST_SIMULATION) {
        ::Sleep(50);
        frame.assign(samples, 0);
    } else {
        long bytes = 0;
        if (!m_pHost || !m_pHost->CaptureImage(frame, bytes))
            return false;
        // A frame shorter than the condition's image would be read past its end.
        if (bytes < 0 || static_cast<std::uint64_t>(bytes) < samples * 2 || frame.size() < samples) {
            g_appLog.Write("WidefieldAF", "short frame.", 1);
            return false;
        }
    }
    auto image = std::make_shared<CxImage>();
    if (samples == 0 ||
        !image->CreateFromY16TopToBottom(static_cast<DWORD>(width), static_cast<DWORD>(height), frame.data())) {
        // Returns true but ends the run all the same, because the caller checks the state after
        // each field. No image is stored, so the cell is drawn as missing.
        m_captureState = kNotCaptured;
        return true;
    }
    // The lock is taken only for the store, after the slow conversion, so painting is not held up.
    win::LockGuard<win::Mutex> guard(m_imageMutex);
    m_images[SlotIndex(column, row, k)] = std::move(image);
    return true;
}

// Heights are the outer loop and fields the inner one, so the focus moves once per height and a
// whole height can be viewed as soon as its fields are done. Ended, stopped or failed, a run
// passes through the same closing steps: focus and stage go back, the controls are released and
// the event is signalled.
void WideFieldAFDlg::GridCaptureThreadProc()
{
    g_appLog.Write("WidefieldAF", "Multi-well AF adjustment capture is started.", 0);
    // The camera's image stream and the microscope are COM objects this thread calls; without the
    // library on the thread a cooled head's still capture cannot build its graph.
    const HRESULT com = CoInitialize(nullptr);
    m_threadAlive = 1;
    if (m_pHost) {
        m_pHost->ApplyTransmittedObservation();
        m_pHost->PreCapture();
        m_pHost->SetContinuousCapture(0);
    }
    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    GuideDlg* guide = m_pMainDlg ? m_pMainDlg->GetGuidePanel() : nullptr;
    // Read once, so a change through SetAdjustSteps during the run alters neither the number of
    // heights nor their spacing.
    const int steps = m_steps.load();
    const int step = m_step.load();

    bool ended = false;
    for (int k = 0; k <= 2 * steps && !ended; ++k) {
        if (microscope)
            microscope->MoveAbsoluteZ(HeightZ(k, steps, step), 0, -1);
        int done = 0;
        for (int column = 0; column < kColumns && !ended; ++column)
            for (int row = 0; row < kRows && !ended; ++row) {
                const widefield::StagePos pos = GetCellStagePos(column, row);
                char line[96];
                std::snprintf(line, sizeof line, "Grid=[%d,%d], x=%d, y=%d", column + 1, row + 1, pos.x, pos.y);
                g_appLog.Write("Move", line, 0);
                // A refused move would file a frame of another place as this field.
                if (!MoveToCell(pos)) {
                    // The state is changed as well as the local flag, so the exchange after the
                    // loop cannot declare the grid captured.
                    m_captureState = kNotCaptured;
                    ended = true;
                    break;
                }
                // A failed field is still marked 2 below; having no image it shows dark grey, and
                // the check at the end of the loop body then stops the run.
                if (!CaptureGridImage(column, row, k))
                    m_captureState = kNotCaptured;
                SetCellState(column, row, k, 2);
                // The first field of a height switches the view to it. The slider runs opposite to
                // the index: with 3 steps, k = 0 puts it at 6 and k = 6 at 0.
                if (column == 0 && row == 0) {
                    m_shown = k;
                    SetHeightPos(2 * steps - k);
                }
                InvalidateView();
                if (guide)
                    guide->SetStagePosition(pos.x, pos.y);
                // The field count starts again at 1 for each height, next to the height's number k
                // + 1.
                if (m_pHost)
                    m_pHost->SetMarkStatus(kStatusSeek, k + 1, ++done);
                // This is where a stop from the window's thread is noticed, so a stop waits for
                // the field in progress to finish.
                ended = m_captureState.load() == kNotCaptured;
            }
        ended = ended || m_captureState.load() == kNotCaptured;
    }

    // Done after a stop or failure too: the view returns to the middle height, the focus to 0 and
    // the stage to the cell in the second column and second row.
    m_shown = steps;
    SetHeightPos(steps);
    if (microscope)
        microscope->MoveAbsoluteZ(0, 0, -1);
    MoveToCell(GetCellStagePos(1, 1));
    InvalidateView();
    // Still 1 means just one field was taken, so the step to 2 that a second field would have made
    // is made here.
    if (m_pHost && m_pHost->GetContinuousCapture() == 1)
        m_pHost->SetContinuousCapture(2);
    int capturing = kCapturing;
    // The exchange succeeds only from kCapturing, so a stop that arrives after the last field is
    // not overwritten with kCaptured.
    if (m_captureState.compare_exchange_strong(capturing, kCaptured) && m_pHost)
        m_pHost->SetMarkStatus(kStatusSeek, -1, -1);
    // Posted for stopped and failed runs as well, so the message alone does not mean the grid is
    // complete.
    PostMain(WM_CAPTURE_COMPLETE, 0, 0);
    if (m_pHost)
        m_pHost->ShowMarkProgress(FALSE);
    m_threadAlive = 0;
    // After a stop request the thread that hides or destroys the panel is waiting, and the
    // controls stay disabled until a later run ends.
    if (!m_stopRequest.load())
        SetIdle(TRUE);
    // CoUninitialize pairs only with a successful CoInitialize. No window call may follow the
    // event, since the waiting thread then goes into the join and serves no more of them.
    if (SUCCEEDED(com))
        CoUninitialize();
    ::SetEvent(m_threadEnded);
}

void WideFieldAFDlg::SetIdle(BOOL idle)
{
    if (m_height.GetSafeHwnd())
        m_height.EnableWindow(idle);
    if (m_nav)
        m_nav->m_bMouseInput = idle ? 1 : 0;
    // The second value is 1 only when idle without a complete grid: a busy panel sends 0, 0, a
    // finished run 1, 0 and a failed one 1, 1.
    SendMain(WM_BUSY_STATE, idle ? 1 : 0, idle && m_captureState.load() != kCaptured ? 1 : 0);
}

void WideFieldAFDlg::MoveToShownZ()
{
    if (MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr)
        microscope->MoveAbsoluteZ(HeightZ(m_shown.load(), m_steps.load(), m_step.load()), 0, -1);
}

// ---- View -----------------------------------------------------------------------------------------

void WideFieldAFDlg::InvalidateView()
{
    if (m_nav && m_nav->GetSafeHwnd())
        m_nav->Invalidate(FALSE);
}

void WideFieldAFDlg::RefreshView()
{
    // During a capture the thread invalidates the view after each field, so an extra repaint is
    // left out.
    if (m_captureState.load() != kCapturing)
        InvalidateView();
}

void WideFieldAFDlg::PaintView(CDC& dc)
{
    const CRect view(0, 0, kViewWidth, kViewHeight);
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(view);
    dc.FillSolidRect(view, kWhite);
    std::array<std::shared_ptr<const CxImage>, kColumns * kRows> images;
    std::array<int, kColumns * kRows> states{};
    // Read once, so all the cells drawn belong to one height even if the capture moves on
    // meanwhile.
    const int k = m_shown.load();
    {
        // Only pointers and states are copied under the lock. Drawing happens after it is
        // released, and the shared pointers keep the images alive if the slots are cleared in the
        // meantime.
        win::LockGuard<win::Mutex> guard(m_imageMutex);
        for (int c = 0; c < kColumns; ++c)
            for (int r = 0; r < kRows; ++r) {
                images[c * kRows + r] = m_images[SlotIndex(c, r, k)];
                states[c * kRows + r] = m_states[SlotIndex(c, r, k)];
            }
    }
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&black);
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r) {
            const RECT rect = CellRect(c, r);
            const int state = states[c * kRows + r];
            const auto& image = images[c * kRows + r];
            // State 2 without a usable image is dark grey, state 1 light grey and other states
            // white.
            if (state == 2 && image && image->IsValid())
                image->Draw2(dc.GetSafeHdc(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0,
                             static_cast<long>(image->GetWidth()), static_cast<long>(image->GetHeight()));
            else
                dc.FillSolidRect(&rect, state == 2 ? kMissingGrey : state == 1 ? kSelectedGrey : kWhite);
            // The null brush makes this an outline only, so the image beneath stays visible.
            dc.Rectangle(&rect);
        }
    if (MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr) {
        CPen stage(PS_SOLID, 3, kStagePen);
        dc.SelectObject(&stage);
        const RECT rect = StageRect(m_grid, microscope->m_state.x.load(), microscope->m_state.y.load());
        dc.Rectangle(&rect);
        // The stage pen is destroyed at the end of this block and must not still be selected then.
        dc.SelectObject(&black);
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    dc.RestoreDC(saved);
}

void WideFieldAFDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    if (code == TB_ENDTRACK)
        return;
    // Scroll messages of another control are ignored; one that names no control is taken as the
    // slider's.
    if (bar && m_height.GetSafeHwnd() && bar->m_hWnd != m_height.m_hWnd)
        return;
    // Only the two thumb codes carry a position in the message; for line, page and end keys the
    // slider itself is asked.
    const int position = code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? static_cast<int>(pos) : GetHeightPos();
    // Mirrors the position back to an index: with 3 steps, position 0 gives 6 and position 6 gives
    // 0. The clamp keeps the slot index in range. Only the picture changes; the focus moves in
    // MoveToShownZ.
    m_shown = std::clamp(2 * m_steps.load() - position, 0, 2 * m_steps.load());
    InvalidateView();
}

HBRUSH WideFieldAFDlg::OnCtlColor(CDC* dc, CWnd*, UINT)
{
    dc->SetBkColor(kWhite);
    // The brush belongs to the dialog and outlives the call, as the system uses it after the
    // return and does not delete it.
    return static_cast<HBRUSH>(m_white.GetSafeHandle());
}

BOOL WideFieldAFDlg::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(client);
    dc->FillSolidRect(client, kWhite);
    return TRUE;
}

// ---- Mouse ----------------------------------------------------------------------------------------

void WideFieldAFDlg::OnViewLButtonDown(CPoint point)
{
    if (HitTestCell(point.x, point.y))
        m_pressed = true;
}

void WideFieldAFDlg::OnViewLButtonUp(CPoint point)
{
    const std::optional<widefield::Cell> cell = HitTestCell(point.x, point.y);
    // Both the press and the release must fall on a cell, and the stage goes to the cell under the
    // release.
    if (m_pressed && cell && m_pHost) {
        const widefield::StagePos pos = GetCellStagePos(cell->column, cell->row);
        m_pHost->MoveStageXY(pos.x, pos.y);
    }
    // Cleared even when nothing moved, so a press that ended outside the grid cannot pair with a
    // later release.
    m_pressed = false;
}

void WideFieldAFDlg::OnViewLButtonDblClk(CPoint point)
{
    // The second press of a double click arrives here and not in OnViewLButtonDown, so m_pressed
    // stays false and the release after it does not move the stage again.
    if (!HitTestCell(point.x, point.y))
        return;
    if (m_pHost)
        m_pHost->ShowMarkerSeekView(0);
    if (m_nav && m_nav->GetSafeHwnd())
        DiscardMouseMessages(m_nav->m_hWnd);
}
