/*
 * Runs the live camera view: starting attaches an event sink and has the stream render into a
 * buffer, and each new frame is read, reduced to 8 bits in m_frame and shown when a display is
 * due. The adjustment tools work on those bytes, change the current channel's transform parameters
 * and end in UpdateDisplaySettings, which brings buttons and camera in line. Showing the panel
 * arms a timer that starts the stream once the window is visible; hiding or destroying the panel
 * stops it. Two child windows turn clicks into stage moves and draw the scale bar.
 */
#include "LiveDlg.h"

#include "CameraControl.h"
#include "DeviceMessages.h"
#include "LogFile.h"
#include "MainWindowServices.h"
#include "MicroscopeControl.h"
#include "NameTables.h"
#include "RoiImageWnd.h"
#include "Settings.h"
#include "WaitUtil.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "model/TransformParam.h"
#include "imageops/ImageOps.h"
#include "tevokcam/TevokCam.h"
#include "win/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr UINT kWmHelp = 0x0053;
// Class styles: redraw the whole window on a horizontal or vertical resize.
constexpr UINT kRedrawOnResize = 0x0001 | 0x0002;
constexpr COLORREF kWhite = 0xFFFFFF;
// Shared top edge of the buttons and the scale bar below the picture, which ends at y 606.
constexpr int kToolRowY = 612;

enum : int {
    IDC_MARK_REGISTRATION = 1004,
    IDC_AUTO_ADJUSTMENT = 1005,
    IDC_CAPTURE = 1008,
    IDC_NO_ADJUSTMENT = 1032,
    IDC_MANUAL_ADJUSTMENT = 1034,
    IDC_INTENSITY_SCREENING = 1047,
    IDC_LIVE_PICTURE = 1227,
    IDC_LIVE_SCALE = 1228,
    IDC_PSEUDO_COLOR = 1303,
    IDC_SATURATION_CHECK = 1307,
};

// Writes the code as eight hex digits, so E_POINTER appears as hr=0x80004003.
void LogComError(const char* source, HRESULT hr)
{
    char text[32];
    std::snprintf(text, sizeof text, "hr=0x%08x", static_cast<unsigned>(hr));
    g_appLog.Write(source, text, 1);
}

// A control without a window is skipped, so the update methods may run before the dialog exists.
void ShowIf(CWnd& wnd, bool show)
{
    if (wnd.GetSafeHwnd())
        wnd.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Sets the check only on a change, so the frequent calls from UpdateDisplaySettings leave an
// unchanged button alone.
void SetCheckIfDiffers(CButton& button, bool checked)
{
    const int want = checked ? BST_CHECKED : BST_UNCHECKED;
    if (button.GetSafeHwnd() && button.GetCheck() != want)
        button.SetCheck(want);
}

} // namespace

// ---- LiveWnd -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(LiveWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

LiveWnd::LiveWnd(LiveDlg* owner) : m_pOwner(owner) { }

BOOL LiveWnd::Create(const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(kRedrawOnResize), "LiveWnd", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void LiveWnd::OnPaint()
{
    // Nothing is drawn: the picture beneath shows through.
    CPaintDC paint(this);
}

// Reporting the background as erased keeps Windows from wiping the picture under this window.
BOOL LiveWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// The window class is registered without a cursor, so the mouse handlers set it themselves.
// Without an owner, a main window or a stage cursor, the pointer keeps its present shape.
void LiveWnd::SetStageCursor()
{
    if (m_pOwner && m_pOwner->m_pMainDlg)
        if (HCURSOR cursor = m_pOwner->m_pMainDlg->GetStageCursor())
            ::SetCursor(cursor);
}

void LiveWnd::OnLButtonDown(UINT flags, CPoint point)
{
    SetStageCursor();
    CWnd::OnLButtonDown(flags, point);
}

void LiveWnd::OnLButtonDblClk(UINT flags, CPoint point)
{
    SetStageCursor();
    CWnd::OnLButtonDblClk(flags, point);
}

void LiveWnd::OnMouseMove(UINT flags, CPoint point)
{
    SetStageCursor();
    CWnd::OnMouseMove(flags, point);
}

void LiveWnd::OnRButtonDown(UINT flags, CPoint point)
{
    SetStageCursor();
    CWnd::OnRButtonDown(flags, point);
}

void LiveWnd::OnRButtonUp(UINT flags, CPoint point)
{
    SetStageCursor();
    CWnd::OnRButtonUp(flags, point);
}

void LiveWnd::OnLButtonUp(UINT flags, CPoint point)
{
    // The stage moves on release, not on press, and only while m_bEnabled is 1. The client size
    // goes along because the click position means nothing without it.
    if (m_bEnabled == 1 && m_pOwner) {
        CRect client;
        GetClientRect(client);
        m_pOwner->MoveStageToClick(point.x, point.y, client.Width(), client.Height());
        // Mouse input that queued up during the move is dropped, so impatient clicks do not start
        // further moves.
        DiscardMouseMessages(GetSafeHwnd());
        POINT cursor{};
        // The pointer may have left the window in the meantime, so the stage cursor comes back
        // only if it is still inside the client area.
        if (::GetCursorPos(&cursor)) {
            ScreenToClient(&cursor);
            if (::PtInRect(&client, cursor))
                SetStageCursor();
        }
    }
    CWnd::OnLButtonUp(flags, point);
}

// ---- ScaleWnd ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ScaleWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

ScaleWnd::ScaleWnd(LiveDlg* owner) : m_pOwner(owner) { m_font.CreatePointFont(80, "Arial"); }

BOOL ScaleWnd::Create(const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(kRedrawOnResize), "ScaleWnd", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

BOOL ScaleWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// Draws into a memory bitmap and copies it to the screen in one step, so the white fill never
// shows as flicker.
void ScaleWnd::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(client);
    m_lastClient = client;
    CDC memory;
    memory.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    PaintInto(memory, client);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC, and GDI cannot delete a bitmap that is still
    // selected, so the old one goes back first.
    memory.SelectObject(old);
}

void ScaleWnd::PaintInto(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(client, kWhite);
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    // An objective outside 1 to 3 is drawn as the nearest valid one, so the lookup below always
    // gets a known number.
    const int n = std::clamp(m_nObjective, 1, 3);
    double fw = 0, fh = 0;
    GetFieldOfViewScaled(m_nCameraModel, GetObjectiveMagnification(n, m_nNosepieceKind), fw, fh);
    // Length of the whole bar in pixels, derived from the field width; the labels below call it 10
    // um.
    const int c = ScaleBarPixels(fw);
    const int L = client.left;
    const int B = client.bottom;
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&black);
    auto line = [&](int x0, int y0, int x1, int y1) {
        dc.MoveTo(x0, y0);
        dc.LineTo(x1, y1);
    };
    // With L = 0, B = 50 and c = 60 the base line runs from x 10 to 70 at y 45. The end ticks rise
    // to y 35, and the shorter middle tick at x 40 rises to y 37.
    line(L + 10, B - 5, L + 10 + c, B - 5);
    line(L + 10, B - 5, L + 10, B - 15);
    line(L + 10 + c, B - 5, L + 10 + c, B - 15);
    line(L + 10 + c / 2, B - 5, L + 10 + c / 2, B - 13);
    const int textHeight = dc.GetTextExtent("0", 1).cy;
    const int y = B - (textHeight + 15);
    // Centres the text on x and returns the x just past its right edge, where more text can
    // follow. A text 12 pixels wide centred on 71 starts at 65 and returns 77.
    auto centred = [&](int x, const char* text) {
        const int len = static_cast<int>(std::strlen(text));
        const int w = dc.GetTextExtent(text, len).cx;
        dc.TextOut(x - w / 2, y, text, len);
        return x - w / 2 + w;
    };
    centred(L + 10, "0");
    // On a bar shorter than 20 pixels the middle label would run into the outer ones, so it is
    // left out.
    if (c >= 20)
        centred(L + 11 + c / 2, "5");
    const int end = centred(L + 11 + c, "10");
    // The unit is drawn separately so that "10" alone is centred on the end tick.
    dc.TextOut(end, y, "um", 2);
    // The pen is a local object and must leave the DC before it is destroyed; the caller also gets
    // its DC back with the objects it came with.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldFont);
}

// ---- LiveDlg -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(LiveDlg, CBaseDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_SATURATION_CHECK, OnSaturationCheck)
ON_BN_CLICKED(IDC_INTENSITY_SCREENING, OnIntensityScreening)
ON_BN_CLICKED(IDC_MANUAL_ADJUSTMENT, OnManualAdjustment)
ON_MESSAGE(kWmHelp, OnHelpRequest)
ON_WM_TIMER()
ON_BN_CLICKED(IDC_CAPTURE, OnCapture)
ON_BN_CLICKED(IDC_AUTO_ADJUSTMENT, OnAutoAdjustment)
ON_BN_CLICKED(IDC_NO_ADJUSTMENT, OnNoAdjustment)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_PSEUDO_COLOR, OnPseudoColor)
ON_BN_CLICKED(IDC_MARK_REGISTRATION, OnMarkRegistration)
ON_MESSAGE(WM_TEVOK_STREAM_STOPPED, OnStreamStop)
END_MESSAGE_MAP()

LiveDlg::LiveDlg(CWnd* parent) : CBaseDialog(IDD, parent) { m_backgroundBrush.CreateSolidBrush(kWhite); }

// The sink goes first, so no frame event can reach the panel while its buffer is being freed.
LiveDlg::~LiveDlg()
{
    m_pEventSink.reset();
    FreeFrame();
}

CameraControl* LiveDlg::Camera() const { return m_pMainDlg ? m_pMainDlg->GetCamera() : nullptr; }

MicroscopeControl* LiveDlg::Microscope() const { return m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr; }

// Gives E_POINTER when there is no main window, camera or camera object. On success the caller
// owns a reference, which is why callers here hold it in a CComPtr.
HRESULT LiveDlg::GetImageStream(IImageStream** stream) const
{
    CameraControl* camera = Camera();
    if (!camera || !camera->m_pCamera)
        return E_POINTER;
    return camera->m_pCamera->get_ImageStream(stream);
}

// SysFreeString accepts null, so repeated calls do no harm. The null pointer and zero length also
// make CanAdjust refuse until another frame is read.
void LiveDlg::FreeFrame()
{
    SysFreeString(m_frame);
    m_frame = nullptr;
    m_frameLength = 0;
}

void LiveDlg::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_MARK_REGISTRATION, m_markButton);
    DDX_Control(dx, IDC_PSEUDO_COLOR, m_pseudoButton);
    DDX_Control(dx, IDC_LIVE_SCALE, m_scaleFrame);
    DDX_Control(dx, IDC_NO_ADJUSTMENT, m_noAdjustButton);
    DDX_Control(dx, IDC_AUTO_ADJUSTMENT, m_autoAdjustButton);
    DDX_Control(dx, IDC_CAPTURE, m_captureButton);
    DDX_Control(dx, IDC_MANUAL_ADJUSTMENT, m_manualAdjustButton);
    DDX_Control(dx, IDC_INTENSITY_SCREENING, m_screeningButton);
    DDX_Control(dx, IDC_SATURATION_CHECK, m_saturationButton);
}

BOOL LiveDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches the button members to their controls;
    // before it they have no window to load pictures into or to move.
    CBaseDialog::OnInitDialog();

    struct Hover {
        CHoverButton& button;
        int x;
        UINT normal, pressed, hover, disabled;
        const char* tip;
    };
    const Hover hovers[] = {
        {m_autoAdjustButton, 7, 307, 309, 307, 311, "Auto adjustment"},
        {m_manualAdjustButton, 56, 313, 315, 313, 317, "Manual adjustment"},
        {m_noAdjustButton, 105, 319, 321, 319, 323, "No adjustment"},
        {m_screeningButton, 252, 331, 333, 331, 335, "Intensity screening"},
        {m_markButton, 721, 682, 683, 682, 682, "Mark registration"},
        {m_captureButton, 770, 337, 338, 337, 337, "Capture"},
    };
    for (const Hover& h : hovers) {
        h.button.LoadBitmaps(h.normal, h.pressed, h.hover, h.disabled);
        h.button.SetToolTipText(h.tip, TRUE);
        h.button.SetWindowPos(nullptr, h.x, kToolRowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    m_saturationButton.LoadBitmaps(325, 327, 329);
    m_saturationButton.SetToolTipText("Saturation check", TRUE);
    m_saturationButton.SetWindowPos(nullptr, 203, kToolRowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pseudoButton.LoadBitmaps(674, 675, 674);
    m_pseudoButton.SetToolTipText("Pseudo color", TRUE);
    m_pseudoButton.SetWindowPos(nullptr, 301, kToolRowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_scaleFrame.SetWindowPos(nullptr, 588, kToolRowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    // The picture area takes the placeholder's place and id.
    const CRect picture(7, 6, 7 + 800, 6 + 600);
    // The placeholder must be gone before its id is used again, or a lookup by id could still find
    // it. Its position is not read; the fixed rectangle above applies.
    if (CWnd* placeholder = GetDlgItem(IDC_LIVE_PICTURE))
        placeholder->DestroyWindow();
    m_pPicture = std::make_unique<CRoiImageWnd>(this);
    m_pPicture->Create("LiveImage", picture, this, IDC_LIVE_PICTURE);

    // Clicks on the picture reach the stage only when the camera takes the window for its stream.
    auto live = std::make_unique<LiveWnd>(this);
    if (live->Create(CRect(0, 0, picture.Width(), picture.Height()), m_pPicture.get(), IDC_LIVE_PICTURE)) {
        // Window handles have only 32 significant bits even in 64-bit Windows, so the narrowing to
        // LONG loses nothing. If there is no stream or it refuses the handle, the window is
        // destroyed and m_pLiveWnd stays null.
        CComPtr<IImageStream> stream;
        if (SUCCEEDED(GetImageStream(&stream)) && stream &&
            SUCCEEDED(stream->put_Window(static_cast<LONG>(reinterpret_cast<LONG_PTR>(live->GetSafeHwnd())))))
            m_pLiveWnd = std::move(live);
        else
            live->DestroyWindow();
    }

    CRect scale;
    m_scaleFrame.GetClientRect(scale);
    m_pScaleWnd = std::make_unique<ScaleWnd>(this);
    m_pScaleWnd->Create(scale, &m_scaleFrame, IDC_LIVE_SCALE);
    return TRUE;
}

// Enter is swallowed here so that it cannot press a button. Other keys go on to the base class;
// closing by Escape is stopped by the empty OnCancel.
BOOL LiveDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

LRESULT LiveDlg::OnHelpRequest(WPARAM, LPARAM) { return 0; }

// Windows does not take ownership of the returned brush, so one member brush serves every call and
// must live as long as the dialog.
HBRUSH LiveDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_BTN || ctlColor == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_backgroundBrush.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, ctlColor);
}

void LiveDlg::OnDestroy()
{
    // The stream is stopped while the window it was given still exists; only then are the child
    // windows destroyed and the frame freed.
    OnHidePanel();
    if (m_pLiveWnd && m_pLiveWnd->GetSafeHwnd())
        m_pLiveWnd->DestroyWindow();
    m_pLiveWnd.reset();
    if (m_pScaleWnd && m_pScaleWnd->GetSafeHwnd())
        m_pScaleWnd->DestroyWindow();
    m_pScaleWnd.reset();
    FreeFrame();
    CBaseDialog::OnDestroy();
}

// ---- Stream ------------------------------------------------------------------------------------

void LiveDlg::StartLive()
{
    CameraControl* camera = Camera();
    if (!camera || !camera->m_bConnected)
        return;
    CWaitCursor wait;
    // Resetting both makes the first frame of the new stream appear at once, whatever the time
    // since the last display.
    m_dwLastDisplay = 0;
    m_bShownSinceStart = false;
    HRESULT hr = camera->SendFomat(16);
    CComPtr<IImageStream> stream;
    if (SUCCEEDED(hr))
        hr = GetImageStream(&stream);
    // The sink is advised before the stream starts, so that the first frame is not missed. One
    // left from an earlier attempt is kept, since a second would be advised on the same device;
    // one that cannot be advised is dropped, so the next start tries again.
    if (SUCCEEDED(hr) && !m_pEventSink) {
        CComPtr<IC1Device> device;
        hr = camera->m_pCamera->get_Device(&device);
        if (SUCCEEDED(hr)) {
            m_pEventSink = std::make_unique<CameraEventSink>(device, this);
            hr = m_pEventSink->AdviseResult();
            if (FAILED(hr))
                m_pEventSink.reset();
        }
    }
    if (SUCCEEDED(hr))
        hr = stream->Start(RenderBuffer);
    if (FAILED(hr)) {
        LogComError("Live start error.", hr);
        return;
    }
    // Set only after every step succeeded, because OnNewFrame ignores frames and StopLive does
    // nothing unless this is 1.
    m_bLive = 1;
    if (m_pMainDlg)
        m_pMainDlg->ClearMessageText();
}

void LiveDlg::StopLive()
{
    // Does nothing unless a stream runs, so the hide, restart and capture paths can call it
    // without asking first.
    if (m_bLive != 1)
        return;
    CWaitCursor wait;
    CComPtr<IImageStream> stream;
    HRESULT hr = GetImageStream(&stream);
    if (SUCCEEDED(hr))
        hr = stream->Stop();
    // After a failed stop the flag, the sink and the frame stay as they were, so a later call
    // tries again.
    if (FAILED(hr)) {
        LogComError("Live stop error.", hr);
        return;
    }
    m_bLive = 0;
    // With the frame gone the adjustment tools do nothing until a stream delivers the next one.
    FreeFrame();
    m_pEventSink.reset();
    if (m_pMainDlg)
        m_pMainDlg->ClearMessageText();
}

void LiveDlg::RestartLive()
{
    // A hidden panel is left alone; its stream is started by the timer that OnShowPanel sets.
    if (!GetSafeHwnd() || !IsWindowVisible())
        return;
    StopLive();
    StartLive();
}

HRESULT LiveDlg::ReadFrame()
{
    CComPtr<IImageStream> stream;
    HRESULT hr = GetImageStream(&stream);
    if (SUCCEEDED(hr))
        hr = stream->ReadBuffer2(&m_frameLength, &m_frame);
    // A failed read or an empty buffer leaves length 0. OnNewFrame and OnCapture test that length
    // and ignore the returned result.
    if (FAILED(hr) || !m_frame)
        m_frameLength = 0;
    return hr;
}

void LiveDlg::OnNewFrame(long)
{
    // A frame event that was still queued when the stream stopped ends here.
    if (m_bLive != 1)
        return;
    ReadFrame();
    CameraControl* camera = Camera();
    const LiveFrameSize size = LiveFrameSizeOfResolution(camera ? camera->m_state.resolution.load() : 0);
    const std::size_t pixels = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    // The conversion reads m_frame, so its output goes to a separate buffer first.
    std::vector<BYTE> converted(pixels);
    if (m_frameLength <= 0 ||
        !ConvertLiveFrame(reinterpret_cast<const BYTE*>(m_frame), static_cast<std::size_t>(m_frameLength), size,
                          converted.data())) {
        // No frame, or fewer rows than the resolution has: nothing here is a picture for the tools.
        m_frameLength = 0;
        return;
    }
    // The picture has one byte per pixel where the raw frame has two, so it fits back into the
    // same buffer. At 800 by 600, 960,000 raw bytes become 480,000, and from here on m_frameLength
    // counts pixels.
    std::memcpy(m_frame, converted.data(), pixels);
    m_frameLength = static_cast<LONG>(pixels);

    const DWORD now = GetTickCount();
    // Only the display is held back. Every frame is converted, so the tools work on the newest one
    // even if it was never drawn.
    if (!m_bShownSinceStart || IsLiveDisplayDue(now, m_dwLastDisplay)) {
        ShowFrame(size.width, size.height, reinterpret_cast<const BYTE*>(m_frame));
        m_dwLastDisplay = now;
        m_bShownSinceStart = true;
    }
}

void LiveDlg::ShowFrame(int width, int height, const BYTE* pixels)
{
    // The new image is built aside, so a failure leaves the picture on screen and its size
    // untouched.
    auto image = std::make_unique<CxImage>();
    if (!image->CreateFromY8BottomToTop(static_cast<DWORD>(width), static_cast<DWORD>(height), pixels))
        return;
    m_pDisplayImage = std::move(image);
    m_frameSize = CSize(width, height);
    if (!m_pPicture)
        return;
    TransformParam* param = m_pMainDlg ? m_pMainDlg->GetCurrentTransformParam(nullptr, nullptr) : nullptr;
    // The picture window gets a bare pointer; the panel keeps ownership of the image. The main
    // window supplies the transform parameters of the current channel, or null if there are none.
    m_pPicture->SetImage(m_frameSize, m_pDisplayImage.get(), param);
    m_pPicture->ApplyTone(param && param->Pseudo == 1);
    // Painting at once matters because Windows delivers WM_PAINT only when the queue is otherwise
    // empty, and a steady flow of frame messages could delay it.
    if (m_pPicture->GetSafeHwnd())
        m_pPicture->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

LRESULT LiveDlg::OnStreamStop(WPARAM, LPARAM reason)
{
    DebugTrace("### OnStreamStop : %d", static_cast<int>(reason));
    // The stream has already ended, so Stop is not called. Dropping the sink and clearing the flag
    // lets StartLive begin afresh with a new sink, but only if the panel is visible.
    m_pEventSink.reset();
    m_bLive = 0;
    if (IsWindowVisible())
        StartLive();
    return 0;
}

// ---- Display tools -----------------------------------------------------------------------------

bool LiveDlg::CanAdjust() const
{
    // The adjustment handlers rely on this before they use m_pMainDlg unchecked: Camera() is null
    // without a main window, so a true result proves that one exists.
    const CameraControl* camera = Camera();
    return camera && camera->m_bConnected && m_frameLength != 0 && m_frame;
}

void LiveDlg::OnAutoAdjustment()
{
    if (!CanAdjust())
        return;
    if (TransformParam* param = m_pMainDlg->GetCurrentTransformParam(nullptr, nullptr)) {
        // Counts how often each of the 256 grey values occurs. The bytes are already 8-bit here,
        // so every value is a valid index.
        DWORD bins[256] = {};
        const BYTE* pixels = reinterpret_cast<const BYTE*>(m_frame);
        for (LONG i = 0; i < m_frameLength; ++i)
            ++bins[pixels[i]];
        int low = 0, high = 255;
        FindAutoLevels(bins, low, high);
        // A picture without a usable range, such as one of a single grey value, leaves the
        // parameters as they were. With low 30 and high 200, that input range is set against the
        // full output range of 0 to 255.
        if (low < high) {
            param->Histogram = 1;
            param->HistogramLow = low;
            param->HistogramHigh = high;
            param->HistogramMin = 0;
            param->HistogramMax = 255;
        }
    }
    UpdateDisplaySettings();
}

void LiveDlg::OnNoAdjustment()
{
    if (!CanAdjust())
        return;
    // Only the switch is cleared; the low, high, min and max values stay stored.
    if (TransformParam* param = m_pMainDlg->GetCurrentTransformParam(nullptr, nullptr))
        param->Histogram = 0;
    UpdateDisplaySettings();
}

void LiveDlg::OnManualAdjustment()
{
    if (!CanAdjust())
        return;
    // The editor works on a separate choice, and the channel's parameters change only when it
    // returns true, so a refused edit leaves no trace.
    if (TransformParam* param = m_pMainDlg->GetCurrentTransformParam(nullptr, nullptr)) {
        ToneCurveChoice chosen;
        if (m_pMainDlg->EditToneCurve(*param, m_frameSize.cx, m_frameSize.cy, reinterpret_cast<const BYTE*>(m_frame),
                                      chosen)) {
            param->Histogram = chosen.histogram ? 1 : 0;
            param->HistogramLow = chosen.low;
            param->HistogramHigh = chosen.high;
            param->HistogramMin = chosen.min;
            param->HistogramMax = chosen.max;
        }
    }
    UpdateDisplaySettings();
}

void LiveDlg::OnIntensityScreening()
{
    if (!CanAdjust())
        return;
    // Follows the same pattern as the manual adjustment: the switch and both limits are taken over
    // together or not at all.
    if (TransformParam* param = m_pMainDlg->GetCurrentTransformParam(nullptr, nullptr)) {
        ScreeningChoice chosen;
        if (m_pMainDlg->EditScreening(*param, m_frameSize.cx, m_frameSize.cy, reinterpret_cast<const BYTE*>(m_frame),
                                      chosen)) {
            param->Screening = chosen.screening ? 1 : 0;
            param->ScreeningLow = chosen.low;
            param->ScreeningHigh = chosen.high;
        }
    }
    UpdateDisplaySettings();
}

void LiveDlg::OnSaturationCheck()
{
    // Unlike the adjustments, this toggle needs no frame or connected camera, only parameters to
    // store it in. The update at the end then hides the pseudo colour button while the check is
    // on.
    TransformParam* param = m_pMainDlg ? m_pMainDlg->GetCurrentTransformParam(nullptr, nullptr) : nullptr;
    if (param) {
        param->Saturation = param->Saturation ? 0 : 1;
        m_saturationButton.SetCheck(param->Saturation ? BST_CHECKED : BST_UNCHECKED);
    }
    UpdateDisplaySettings();
}

void LiveDlg::OnPseudoColor()
{
    // The counterpart of the saturation toggle: switching this on hides the saturation and
    // screening buttons in the update below.
    TransformParam* param = m_pMainDlg ? m_pMainDlg->GetCurrentTransformParam(nullptr, nullptr) : nullptr;
    if (param) {
        param->Pseudo = param->Pseudo ? 0 : 1;
        m_pseudoButton.SetCheck(param->Pseudo ? BST_CHECKED : BST_UNCHECKED);
    }
    UpdateDisplaySettings();
}

// The common last step of every tool handler. It reads the channel's parameters afresh, makes the
// buttons match and passes the result to the camera; without parameters it changes nothing.
void LiveDlg::UpdateDisplaySettings()
{
    if (!m_pMainDlg)
        return;
    int objective = 1;
    int mode = 1;
    TransformParam* param = m_pMainDlg->GetCurrentTransformParam(&objective, &mode);
    if (!param)
        return;
    // In mode 1 the saturation, pseudo colour and screening buttons look switched off, yet the
    // stored parameters are not changed.
    const bool phase = mode == 1;
    SetCheckIfDiffers(m_saturationButton, !phase && param->Saturation == 1);
    SetCheckIfDiffers(m_pseudoButton, !phase && param->Pseudo == 1);

    // One snapshot serves both the flag and the colour, so the two cannot come from different
    // states of the settings.
    const auto settings = g_settings.Snapshot();
    // Only modes 2 and 3 can have a colour of their own. With mode 2 and FL1_CUSTOM_USE set,
    // FL1_CUSTOM_COL is taken; otherwise the mode's standard colour is.
    const bool custom = (mode == 2 && settings->FL1_CUSTOM_USE) || (mode == 3 && settings->FL2_CUSTOM_USE);
    param->PseudoColor =
        custom ? (mode == 2 ? settings->FL1_CUSTOM_COL : settings->FL2_CUSTOM_COL) : GetChannelColor(mode);

    // While the adjustment is on, the normal and pressed pictures change places, so the button
    // looks held down although it keeps no check state.
    if (m_manualAdjustButton.GetSafeHwnd()) {
        if (param->Histogram == 1)
            m_manualAdjustButton.LoadBitmaps(315, 313, 315, 317);
        else
            m_manualAdjustButton.LoadBitmaps(313, 315, 313, 317);
        m_manualAdjustButton.RedrawWindow();
    }
    if (m_screeningButton.GetSafeHwnd()) {
        if (!phase && param->Screening == 1)
            m_screeningButton.LoadBitmaps(333, 331, 333, 335);
        else
            m_screeningButton.LoadBitmaps(331, 333, 331, 335);
        m_screeningButton.RedrawWindow();
    }
    // Pseudo colour excludes saturation and screening, and either of those excludes pseudo colour,
    // so a button is hidden while its rival is on. In mode 1 UpdateToolButtons has already decided
    // what is visible.
    if (!phase) {
        ShowIf(m_saturationButton, param->Pseudo != 1);
        ShowIf(m_screeningButton, param->Pseudo != 1);
        ShowIf(m_pseudoButton, param->Saturation != 1 && param->Screening != 1);
    }

    CameraControl* camera = Camera();
    if (!camera)
        return;
    // Mode 4 is the one OnMarkRegistration switches to; there the camera gets its initial
    // parameters instead of the channel's.
    if (m_pMainDlg->GetMode() == 4)
        camera->InitTransformParam();
    else
        camera->UpdateTransformParam(objective, mode, m_pMainDlg->IsLiveObservation());
}

void LiveDlg::UpdateToolButtons()
{
    const MicroscopeControl* microscope = Microscope();
    // Without a microscope this is false, so the tools are shown.
    const bool phase = microscope && microscope->m_state.observationMode == 1;
    for (CWnd* tool : {static_cast<CWnd*>(&m_saturationButton), static_cast<CWnd*>(&m_screeningButton),
                       static_cast<CWnd*>(&m_pseudoButton)}) {
        if (!tool->GetSafeHwnd())
            continue;
        tool->EnableWindow(!phase);
        tool->ShowWindow(phase ? SW_HIDE : SW_SHOW);
    }
    // This must come after the loop, which shows all three buttons outside phase; the update then
    // hides those excluded by an active tool.
    UpdateDisplaySettings();
}

void LiveDlg::UpdateMarkButton()
{
    const MicroscopeControl* microscope = Microscope();
    // Everything must hold at once: mode 0, the matching dish, a document with no run in progress
    // and a nonzero AF_MODE. Anything missing hides the button.
    const bool show = m_pMainDlg && m_pMainDlg->GetMode() == 0 && microscope && microscope->IsDishTypeFourReam() &&
        m_pDocument && m_pDocument->statusRunning == 0 && g_settings->AF_MODE != 0;
    ShowIf(m_markButton, show);
}

void LiveDlg::OnMarkRegistration()
{
    if (m_pMainDlg)
        m_pMainDlg->ChangeMode(4, 1);
}

// ---- Capture -----------------------------------------------------------------------------------

void LiveDlg::CaptureSnapshot(int timelapse)
{
    // Takes the picture but does not fetch it; OnCapture calls ReadFrame afterwards for that.
    // Failures are only logged, so a caller learns of them from the frame it reads.
    CameraControl* camera = Camera();
    if (!camera || !camera->m_bConnected)
        return;
    CWaitCursor wait;
    HRESULT hr = camera->SendFomat(16);
    CComPtr<IImageStream> stream;
    if (SUCCEEDED(hr))
        hr = GetImageStream(&stream);
    if (SUCCEEDED(hr))
        hr = timelapse ? stream->TimelapseSnapshot(RenderBuffer) : stream->Snapshot(RenderBuffer);
    if (FAILED(hr))
        LogComError("Capture error.", hr);
}

void LiveDlg::OnCapture()
{
    // Stopping first frees the last live frame and makes OnNewFrame ignore events, so the raw
    // 16-bit snapshot is not turned into 8 bits before it is handed on.
    StopLive();
    CaptureSnapshot(0);
    ReadFrame();
    const CameraControl* camera = Camera();
    const LiveFrameSize size = LiveFrameSizeOfResolution(camera ? camera->m_state.resolution.load() : 0);
    // The capture strip reads a whole frame of the resolution's size.
    const LONG full = size.width * size.height * 2;
    // At two bytes per pixel an 800 by 600 picture needs 960,000 bytes; a shorter or empty read
    // adds nothing to the strip. The length passed on is in bytes, not pixels.
    if (m_frameLength >= full && m_pMainDlg)
        m_pMainDlg->AddCapturedImage(size.width, size.height, reinterpret_cast<const std::uint16_t*>(m_frame),
                                     static_cast<std::size_t>(m_frameLength));
    // Live view resumes whether or not the capture succeeded.
    StartLive();
}

// ---- Overlay box and stage ---------------------------------------------------------------------

HRESULT LiveDlg::SetOverlayBox(int flag, const RECT& rect)
{
    // Hiding a box that is already hidden costs no call to the camera.
    if (m_bOverlayBox == 0 && flag == 0)
        return S_OK;
    m_bOverlayBox = flag;
    m_overlayBox = rect;
    // A rectangle without width or height, such as left and right both 480, counts as a request to
    // hide the box.
    if (rect.left == rect.right || rect.top == rect.bottom)
        m_bOverlayBox = 0;
    CComPtr<IImageStream> stream;
    HRESULT hr = GetImageStream(&stream);
    if (FAILED(hr))
        return hr;
    // The edges are sent only for a visible box. UpdateBoxParam comes last, once edges and flag
    // are all set, and the first failure ends the sequence.
    if (m_bOverlayBox == 1) {
        if (FAILED(hr = stream->put__BoxLeft(m_overlayBox.left)) ||
            FAILED(hr = stream->put__BoxTop(m_overlayBox.top)) ||
            FAILED(hr = stream->put__BoxRight(m_overlayBox.right)) ||
            FAILED(hr = stream->put__BoxBottom(m_overlayBox.bottom)))
            return hr;
    }
    if (FAILED(hr = stream->put__DrawBox(m_bOverlayBox)))
        return hr;
    return stream->UpdateBoxParam();
}

HRESULT LiveDlg::MoveStageToClick(int x, int y, int w, int h)
{
    MicroscopeControl* microscope = Microscope();
    if (!microscope)
        return E_FAIL;
    const int n = microscope->m_state.objective;
    // The scale bar clamps a bad objective, but here it is refused: the distance to move depends
    // on the magnification, and a wrong one would send the stage to the wrong place.
    if (n < 1 || n > 3)
        return E_FAIL;
    int fw = 0, fh = 0;
    const int cameraKind = m_pDocument ? static_cast<int>(m_pDocument->ccdModel) : 0;
    GetFieldOfView(cameraKind, GetObjectiveMagnification(n, microscope->m_state.nosepieceType), fw, fh);
    const MicroscopeState& s = microscope->m_state;
    // The target is worked out from the click, the window size, the field of view and the present
    // position, together with the stage's own limits.
    const StageLimits limits{s.xMin, s.xMax, s.yMin, s.yMax};
    long tx = 0, ty = 0;
    StageTargetOfClick(x, y, w, h, fw, fh, s.x, s.y, limits, tx, ty);
    return microscope->MoveAbsoluteXY(static_cast<int>(tx), static_cast<int>(ty), 0, -1);
}

// ---- Show and hide -----------------------------------------------------------------------------

void LiveDlg::OnShowPanel()
{
    if (!m_pMainDlg)
        return;
    m_pMainDlg->TurnLightOn();
    const int mode = m_pMainDlg->GetMode();
    // Capture is offered in mode 0 only, while the adjustment buttons and the scale bar are hidden
    // just in mode 4.
    ShowIf(m_captureButton, mode == 0);
    for (CWnd* tool : {static_cast<CWnd*>(&m_autoAdjustButton), static_cast<CWnd*>(&m_manualAdjustButton),
                       static_cast<CWnd*>(&m_noAdjustButton), static_cast<CWnd*>(&m_scaleFrame)})
        ShowIf(*tool, mode != 4);
    UpdateMarkButton();
    UpdateToolButtons();
    if (m_pScaleWnd && m_pScaleWnd->GetSafeHwnd()) {
        // Without a microscope or camera the scale bar keeps the values it had.
        if (const MicroscopeControl* microscope = Microscope()) {
            m_pScaleWnd->m_nObjective = microscope->m_state.objective;
            m_pScaleWnd->m_nNosepieceKind = microscope->m_state.nosepieceType;
        }
        if (const CameraControl* camera = Camera())
            m_pScaleWnd->m_nCameraModel = camera->m_state.cameraModel;
        // No erase is needed because the paint covers the whole client area.
        m_pScaleWnd->Invalidate(FALSE);
    }
    // The start is left to a timer because the panel may not be visible yet; OnTimer checks that.
    if (GetSafeHwnd())
        m_nStartTimer = SetTimer(IDT_LIVE_START, 10);
}

void LiveDlg::OnHidePanel()
{
    // The pending start is cancelled before the stream stops, or the timer could start it again on
    // a hidden panel.
    if (m_nStartTimer && GetSafeHwnd())
        KillTimer(IDT_LIVE_START);
    m_nStartTimer = 0;
    StopLive();
    if (m_pMainDlg)
        m_pMainDlg->TurnLightOff();
}

void LiveDlg::OnTimer(UINT_PTR id)
{
    if (id != IDT_LIVE_START) {
        CBaseDialog::OnTimer(id);
        return;
    }
    // The timer is left running, so the check repeats every 10 ms until the panel is visible.
    if (!IsWindowVisible())
        return;
    // Killed before the start, which makes it fire once per showing.
    KillTimer(IDT_LIVE_START);
    m_nStartTimer = 0;
    if (m_bExecFlag) {
        // A camera left streaming by a run that did not end cleanly is brought to a known state.
        StartLive();
        StopLive();
        m_bExecFlag = 0;
    }
    StartLive();
}
