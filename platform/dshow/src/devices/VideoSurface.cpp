/*
 * A child window that shows the newest frame handed to it. SetFrame stores a copy under a mutex
 * and posts a message, WindowProc turns that message into an invalidation, and OnPaint later draws
 * whatever frame is stored by then, so frames arriving faster than they are painted replace one
 * another. Creation and destruction both go through RunOnWindowThread, while the drain handle is
 * atomic and is read without the frame lock.
 */
#include "VideoSurface.h"

#include "ui/Afx.h"
#include "win/ThreadSafety.h"

#include <atomic>
#include <cstring>

namespace dshow {

namespace {

constexpr UINT kFrameMessage = WM_APP + 0x2F1;

class VideoSurfaceWindow final : public CWnd, public VideoSurface {
public:
    HWND Hwnd() const override { return m_hWnd; }

    void SetFrame(const BITMAPINFOHEADER& header, const BYTE* bits, std::size_t size) override
    {
        {
            // Header and bits change under one lock, so a paint cannot pair one frame's size with
            // another's pixels.
            win::LockGuard lock(m_frameLock);
            m_header = header;
            m_bits.assign(bits, bits + size);
        }
        // Posted, not sent: the streaming thread must never wait for the window's thread, which
        // may itself be waiting for the graph to stop.
        ::PostMessage(m_hWnd, kFrameMessage, 0, 0);
    }
    void Show(bool visible) override { ::ShowWindow(m_hWnd, visible ? SW_SHOW : SW_HIDE); }
    void Move(const RECT& r) override { ::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE); }
    void SetDrain(HWND drain) override { m_drain = drain; }

    ~VideoSurfaceWindow() override
    {
        // The window goes while the members still exist, as messages sent during its destruction
        // may use them.
        if (::IsWindow(m_hWnd)) {
            HWND hwnd = m_hWnd;
            win::RunOnWindowThread(hwnd, [this] { DestroyWindow(); });
        }
    }

    void OnPaint()
    {
        CPaintDC dc(this);
        RECT client{};
        GetClientRect(&client);
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        // Held through the blit, since StretchDIBits reads m_bits directly; a SetFrame call made
        // meanwhile waits.
        win::LockGuard lock(m_frameLock);
        if (m_bits.empty()) {
            dc.FillSolidRect(0, 0, width, height, RGB(0, 0, 0));
            return;
        }
        BITMAPINFO info{};
        info.bmiHeader = m_header;
        // info has room for the basic header only, whatever size the caller's header gives.
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biSizeImage = 0;
        dc.SetStretchBltMode(COLORONCOLOR);
        // A negative biHeight marks top-down rows: -480 gives 480 source rows here, while info
        // keeps the sign.
        StretchDIBits(dc.m_hDC, 0, 0, width, height, 0, 0, m_header.biWidth, std::abs(m_header.biHeight), m_bits.data(),
                      &info, DIB_RGB_COLORS, SRCCOPY);
    }

    // Mouse and key input goes to the drain, as if it had been given there.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kFrameMessage) {
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
            return 0;
        }
        // Loaded once, so the test and the post use the same handle even if SetDrain runs in
        // between.
        const HWND drain = m_drain.load();
        const bool input =
            (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_KEYFIRST && message <= WM_KEYLAST);
        if (input && drain && ::IsWindow(drain)) {
            ::PostMessage(drain, message, wParam, lParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::atomic<HWND> m_drain{nullptr};
    win::Mutex m_frameLock;
    BITMAPINFOHEADER m_header TEVOK_GUARDED_BY(m_frameLock){};
    std::vector<BYTE> m_bits TEVOK_GUARDED_BY(m_frameLock);
};

BEGIN_MESSAGE_MAP(VideoSurfaceWindow, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

} // namespace

std::unique_ptr<VideoSurface> VideoSurface::Create(HWND parent, const RECT& r, bool visible, HWND drain)
{
    auto window = std::make_unique<VideoSurfaceWindow>();
    // Set before the window exists, so its first input message already finds the drain.
    window->SetDrain(drain);
    BOOL created = FALSE;
    // Windows are made on the thread that owns their parent.
    const bool ran = win::RunOnWindowThread(parent, [&] {
        created = window->CreateEx(0, AfxRegisterWndClass(0), "ActiveMovie Window",
                                   WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0), r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, parent, 0);
    });
    if (!ran || !created)
        return nullptr;
    return window;
}

} // namespace dshow
