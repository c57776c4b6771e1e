// The Video Renderer: draws each uncompressed RGB frame, stretched, into its video window. The
// window is a child of the owner given through IVideoWindow, made on the owner's thread; frames
// arrive on the streaming thread, which keeps the newest one and asks the window to repaint.
#include "dshow/DShow.h"
#include "dshow/Registration.h"

#include "VideoSurface.h"

#include <cstring>
#include <vector>

using win::LockGuard;

namespace {

// Window settings and picture format have separate locks because different threads use them.
// DoRenderSample copies the format and lets go of the image lock before it takes the window lock,
// so the two are never held in the reverse order.
class VideoRenderer final : public CBaseRenderer, public IVideoWindow {
public:
    explicit VideoRenderer(HRESULT* phr) : CBaseRenderer(CLSID_VideoRenderer, "Video Renderer", nullptr, phr) { }
    ~VideoRenderer() override { DestroyVideoWindow(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IVideoWindow)
            return GetInterface(static_cast<IVideoWindow*>(this), ppv);
        return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
    }

    // ---- Renderer ----
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        // The length is checked before the format block is read as a VIDEOINFOHEADER.
        if (*mt->Type() != MEDIATYPE_Video || *mt->FormatType() != FORMAT_VideoInfo ||
            mt->FormatLength() < sizeof(VIDEOINFOHEADER))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format());
        const BITMAPINFOHEADER& bmi = vih->bmiHeader;
        const bool rgb = bmi.biCompression == 0 && (bmi.biBitCount == 24 || bmi.biBitCount == 32);
        // Height may be negative, which means a top-down picture, but not zero. Width must be
        // positive, as the stride is computed from it.
        return rgb && bmi.biWidth > 0 && bmi.biHeight != 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT SetMediaType(const CMediaType* mt) override
    {
        LockGuard lock(m_imageLock);
        // Relies on CheckMediaType having accepted the type, since the block is read without
        // another length check.
        m_header = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format())->bmiHeader;
        return CBaseRenderer::SetMediaType(mt);
    }
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        BITMAPINFOHEADER header;
        {
            LockGuard lock(m_imageLock);
            header = m_header;
        }
        // Rows are padded to a multiple of four bytes. A width of 5 at 24 bits is 120 bits; (120 +
        // 31) / 32 gives 4 units, so 16 bytes for 15 bytes of pixels.
        const std::size_t stride = ((header.biWidth * header.biBitCount + 31) / 32) * 4;
        // The sign of the height gives only the row order, so it is dropped here: 16 bytes by -2
        // rows is 32 bytes.
        const std::size_t size = stride * static_cast<std::size_t>(std::abs(header.biHeight));
        // A short sample is not drawn: the picture would read past it.
        if (!data || static_cast<std::size_t>(sample->GetActualDataLength()) < size)
            return S_OK;
        // Held during SetFrame so that put_Owner on another thread cannot destroy the window in
        // the middle of the call. Without a window the frame is dropped and the stream goes on.
        LockGuard lock(m_windowLock);
        if (m_window)
            m_window->SetFrame(header, data, size);
        return S_OK;
    }

    // ---- IDispatch: the interface is used by its vtable only ----
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    // ---- IVideoWindow ----
    HRESULT put_Caption(BSTR) override { return S_OK; }
    // The caller owns the returned string and frees it with SysFreeString.
    HRESULT get_Caption(BSTR* caption) override
    {
        if (!caption)
            return E_POINTER;
        *caption = SysAllocString(u"");
        return S_OK;
    }
    HRESULT put_WindowStyle(long style) override
    {
        LockGuard lock(m_windowLock);
        m_style = style;
        return S_OK;
    }
    HRESULT get_WindowStyle(long* style) override
    {
        if (!style)
            return E_POINTER;
        LockGuard lock(m_windowLock);
        *style = m_style;
        return S_OK;
    }
    // This and the similar pairs below accept a value without storing it and read back as zero:
    // after put_AutoShow(-1), get_AutoShow still gives 0.
    HRESULT put_WindowStyleEx(long) override { return S_OK; }
    HRESULT get_WindowStyleEx(long* style) override { return Zero(style); }
    HRESULT put_AutoShow(long) override { return S_OK; }
    HRESULT get_AutoShow(long* value) override { return Zero(value); }
    HRESULT put_WindowState(long) override { return S_OK; }
    HRESULT get_WindowState(long* value) override { return Zero(value); }
    HRESULT put_BackgroundPalette(long) override { return S_OK; }
    HRESULT get_BackgroundPalette(long* value) override { return Zero(value); }
    HRESULT put_Visible(long visible) override
    {
        LockGuard lock(m_windowLock);
        // Any nonzero value shows the window, so both -1 and 1 work; get_Visible answers -1 for
        // either. With no window yet, the value is kept and used when put_Owner creates one.
        m_visible = visible != 0;
        if (m_window)
            m_window->Show(m_visible);
        return S_OK;
    }
    HRESULT get_Visible(long* visible) override
    {
        if (!visible)
            return E_POINTER;
        LockGuard lock(m_windowLock);
        *visible = m_visible ? -1 : 0; // OATRUE
        return S_OK;
    }
    // The four single-value setters go through Move with null for what stays as it is, so they
    // share its checks and its update of the window.
    HRESULT put_Left(long left) override { return Move(&left, nullptr, nullptr, nullptr); }
    HRESULT get_Left(long* left) override { return Position(left, nullptr, nullptr, nullptr); }
    HRESULT put_Width(long width) override { return Move(nullptr, nullptr, &width, nullptr); }
    HRESULT get_Width(long* width) override { return Position(nullptr, nullptr, width, nullptr); }
    HRESULT put_Top(long top) override { return Move(nullptr, &top, nullptr, nullptr); }
    HRESULT get_Top(long* top) override { return Position(nullptr, top, nullptr, nullptr); }
    HRESULT put_Height(long height) override { return Move(nullptr, nullptr, nullptr, &height); }
    HRESULT get_Height(long* height) override { return Position(nullptr, nullptr, nullptr, height); }

    // The old window goes first, whatever follows: a null owner just detaches, and an invalid one
    // returns an error with no window left.
    HRESULT put_Owner(OAHWND owner) override
    {
        // Takes the window lock itself, so it is called before the lock below is acquired.
        DestroyVideoWindow();
        const HWND parent = reinterpret_cast<HWND>(owner);
        if (!parent)
            return S_OK;
        if (!::IsWindow(parent))
            return E_INVALIDARG;
        LockGuard lock(m_windowLock);
        // Position, visibility and drain set before there was an owner take effect here.
        m_window = dshow::VideoSurface::Create(parent, m_rect, m_visible, m_drain);
        if (!m_window)
            return E_FAIL;
        // Recorded only once the window exists, so get_Owner gives zero after a failed creation.
        m_owner = parent;
        return S_OK;
    }
    HRESULT get_Owner(OAHWND* owner) override
    {
        if (!owner)
            return E_POINTER;
        LockGuard lock(m_windowLock);
        *owner = reinterpret_cast<OAHWND>(m_owner);
        return S_OK;
    }
    HRESULT put_MessageDrain(OAHWND drain) override
    {
        LockGuard lock(m_windowLock);
        m_drain = reinterpret_cast<HWND>(drain);
        // An existing window is told at once; otherwise put_Owner passes the drain on.
        if (m_window)
            m_window->SetDrain(m_drain);
        return S_OK;
    }
    HRESULT get_MessageDrain(OAHWND* drain) override
    {
        if (!drain)
            return E_POINTER;
        LockGuard lock(m_windowLock);
        *drain = reinterpret_cast<OAHWND>(m_drain);
        return S_OK;
    }
    HRESULT get_BorderColor(long* color) override { return Zero(color); }
    HRESULT put_BorderColor(long) override { return S_OK; }
    HRESULT get_FullScreenMode(long* mode) override { return Zero(mode); }
    HRESULT put_FullScreenMode(long) override { return E_NOTIMPL; }
    HRESULT SetWindowForeground(long) override { return S_OK; }
    HRESULT NotifyOwnerMessage(OAHWND, long, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT SetWindowPosition(long left, long top, long width, long height) override
    {
        return Move(&left, &top, &width, &height);
    }
    HRESULT GetWindowPosition(long* left, long* top, long* width, long* height) override
    {
        return Position(left, top, width, height);
    }
    // The smallest and largest ideal sizes are the same: the picture's own size.
    HRESULT GetMinIdealImageSize(long* width, long* height) override { return GetMaxIdealImageSize(width, height); }
    HRESULT GetMaxIdealImageSize(long* width, long* height) override
    {
        if (!width || !height)
            return E_POINTER;
        // The header starts zeroed, so the answer is 0 by 0 until a type has been set.
        LockGuard lock(m_imageLock);
        *width = m_header.biWidth;
        *height = std::abs(m_header.biHeight);
        return S_OK;
    }
    HRESULT GetRestorePosition(long* left, long* top, long* width, long* height) override
    {
        // No minimized or maximized state is kept, so the place to restore to is the current one.
        return Position(left, top, width, height);
    }
    HRESULT HideCursor(long) override { return S_OK; }
    HRESULT IsCursorHidden(long* hidden) override { return Zero(hidden); }

private:
    static HRESULT Zero(long* value)
    {
        if (!value)
            return E_POINTER;
        *value = 0;
        return S_OK;
    }

    // A null argument leaves that value unchanged. The size is worked out before the corner moves,
    // so a new left edge shifts the window without resizing it: from 0, 0, 320, 240, put_Left(100)
    // gives left 100 and right 420.
    HRESULT Move(const long* left, const long* top, const long* width, const long* height)
    {
        LockGuard lock(m_windowLock);
        RECT& r = m_rect;
        const long w = width ? *width : r.right - r.left;
        const long h = height ? *height : r.bottom - r.top;
        // Checked before m_rect is touched, so a refused call changes nothing. A size of zero is
        // allowed.
        if (w < 0 || h < 0)
            return E_INVALIDARG;
        if (left)
            r.left = *left;
        if (top)
            r.top = *top;
        r.right = r.left + w;
        r.bottom = r.top + h;
        // Without a window the rectangle is just remembered for the next one.
        if (m_window)
            m_window->Move(r);
        return S_OK;
    }

    // Null pointers are skipped, which lets the single-value getters ask for one number. Width and
    // height are derived from the edges, as the rectangle stores no size.
    HRESULT Position(long* left, long* top, long* width, long* height)
    {
        LockGuard lock(m_windowLock);
        if (left)
            *left = m_rect.left;
        if (top)
            *top = m_rect.top;
        if (width)
            *width = m_rect.right - m_rect.left;
        if (height)
            *height = m_rect.bottom - m_rect.top;
        return S_OK;
    }

    void DestroyVideoWindow()
    {
        // Declared outside the locked block so that the surface is destroyed after the lock is
        // released; its teardown then does not hold up other threads that want the window lock.
        // With no window, nothing is destroyed.
        std::unique_ptr<dshow::VideoSurface> window;
        {
            LockGuard lock(m_windowLock);
            window = std::move(m_window);
            m_owner = nullptr;
        }
    }

    // Window settings; taken before the image lock when both are needed.
    win::Mutex m_windowLock;
    std::unique_ptr<dshow::VideoSurface> m_window TEVOK_GUARDED_BY(m_windowLock);
    HWND m_owner TEVOK_GUARDED_BY(m_windowLock) = nullptr;
    HWND m_drain TEVOK_GUARDED_BY(m_windowLock) = nullptr;
    long m_style TEVOK_GUARDED_BY(m_windowLock) = 0x00CF0000; // WS_OVERLAPPEDWINDOW
    bool m_visible TEVOK_GUARDED_BY(m_windowLock) = true;
    RECT m_rect TEVOK_GUARDED_BY(m_windowLock){0, 0, 320, 240};
    // The connection's picture format, read by the streaming thread.
    win::Mutex m_imageLock;
    BITMAPINFOHEADER m_header TEVOK_GUARDED_BY(m_imageLock){};
};

HRESULT CreateVideoRenderer(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    HRESULT hr = S_OK;
    auto* filter = new VideoRenderer(&hr);
    // The count is raised before the query so that the release below leaves just the caller's
    // reference on success, and destroys the filter on failure.
    filter->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = filter->NonDelegatingQueryInterface(riid, ppv);
    filter->NonDelegatingRelease();
    return hr;
}

// Registers the class during static initialization, so CreateVideoRenderer is reached through the
// class ID and not called by name.
const HRESULT g_registered = dshow::AddSystemClass(CLSID_VideoRenderer, CreateVideoRenderer);

} // namespace
