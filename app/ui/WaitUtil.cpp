/*
 * Keeps a thread with windows painting while it waits for workers, and holds window and bitmap
 * helpers. Both waits sleep until a handle is signalled or a paint message arrives, and then
 * dispatch whatever is queued, not just the paint. Handlers can therefore run inside a wait, and
 * callers must be ready for re-entry. The control tests share one class-name comparison, and the
 * bitmap helpers work on bitmaps that the caller keeps.
 */
#include "WaitUtil.h"

#include "AppVersion.h"
#include "LogFile.h"

#include <cstdio>
#include <strings.h>
#include <string>
#include <vector>

namespace {

void DispatchQueued()
{
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

bool HasClass(HWND hwnd, const char* name)
{
    if (!hwnd || !::IsWindow(hwnd))
        return false;
    // Twelve characters, as the class tests always read: longer class names are compared cut.
    char className[12] = {};
    if (::GetClassName(hwnd, className, sizeof(className)) <= 0)
        return false;
    return strcasecmp(className, name) == 0;
}

} // namespace

BOOL WaitWithMessageLoop(HANDLE handle)
{
    for (;;) {
        CWaitCursor wait;
        const DWORD r = ::MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_PAINT);
        if (r == WAIT_OBJECT_0)
            return TRUE;
        // With one handle, WAIT_OBJECT_0 + 1 stands for a message. Anything else ends the wait
        // with FALSE, an abandoned mutex included.
        if (r != WAIT_OBJECT_0 + 1)
            return FALSE;
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
            // Tested after each message so that a full queue cannot delay the return; messages not
            // yet taken stay queued for the caller's own loop.
            if (::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0)
                return TRUE;
        }
    }
}

BOOL TevokWaitWithMessageLoop(int count, const HANDLE* handles)
{
    if (count <= 0 || !handles)
        return TRUE; // nothing to wait for; waiting on no handle would never end
    // A copy, because signalled handles are struck off below and the caller's array must stay as
    // it is.
    std::vector<HANDLE> left(handles, handles + count);
    for (;;) {
        CWaitCursor wait;
        std::string trace = "### TevokWaitWithMessageLoop : count=" + std::to_string(left.size());
        for (HANDLE h : left) {
            char item[32];
            std::snprintf(item, sizeof(item), ",0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(h)));
            trace += item;
        }
        DebugTrace("%s\n", trace.c_str());
        const DWORD n = static_cast<DWORD>(left.size());
        const DWORD r = ::MsgWaitForMultipleObjects(n, left.data(), FALSE, INFINITE, QS_PAINT);
        if (r < WAIT_OBJECT_0 + n) {
            if (n == 1) {
                DebugTrace("### TevokWaitWithMessageLoop : return\n");
                return TRUE;
            }
            // A handle that stays signalled, such as an ended thread's, would wake every further
            // wait at once, so it is struck off. With three handles, r = WAIT_OBJECT_0 + 1 removes
            // the second and the next wait covers the other two.
            left.erase(left.begin() + (r - WAIT_OBJECT_0));
        } else if (r == WAIT_OBJECT_0 + n) {
            DispatchQueued();
        } else {
            DebugTrace("### TevokWaitWithMessageLoop : Something else happened\n");
            return FALSE;
        }
    }
}

void DiscardMouseMessages(HWND hwnd)
{
    MSG msg;
    // The range takes in moves and the left, right and middle buttons; wheel messages lie above it
    // and stay queued.
    while (::PeekMessage(&msg, hwnd, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_REMOVE)) { }
}

void DiscardPaintMessages(HWND hwnd)
{
    MSG msg;
    while (::PeekMessage(&msg, hwnd, WM_PAINT, WM_PAINT, PM_REMOVE)) { }
}

int PumpPaintMessages()
{
    MSG msg;
    // Dispatching ends the loop: the system keeps producing WM_PAINT for a window until its update
    // region has been validated by painting.
    while (::PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        ::DispatchMessage(&msg);
    return 0;
}

void SetClientSize(CWnd& wnd, int width, int height, UINT extraFlags)
{
    CRect window;
    CRect client;
    wnd.GetWindowRect(window);
    wnd.GetClientRect(client);
    // Window size minus client size is the frame. A window of 316 x 239 with a client of 300 x
    // 200, asked for 400 x 300, becomes 416 x 339.
    wnd.SetWindowPos(nullptr, 0, 0, width + window.Width() - client.Width(), height + window.Height() - client.Height(),
                     SWP_NOMOVE | SWP_NOZORDER | extraFlags);
}

void GrowWindow(CWnd& wnd, int dx, int dy, UINT extraFlags)
{
    CRect window;
    wnd.GetWindowRect(window);
    wnd.SetWindowPos(nullptr, 0, 0, window.Width() + dx, window.Height() + dy, SWP_NOMOVE | SWP_NOZORDER | extraFlags);
}

void OffsetWindowTop(CWnd& child, int dy)
{
    CRect rect;
    child.GetWindowRect(rect);
    // GetWindowRect answers in screen coordinates, but a child is placed in its parent's client
    // coordinates.
    if (CWnd* parent = child.GetParent())
        parent->ScreenToClient(rect);
    child.SetWindowPos(nullptr, rect.left, rect.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

bool IsEditControl(HWND hwnd) { return HasClass(hwnd, "edit"); }
bool IsEditControl(const CWnd* wnd) { return wnd && IsEditControl(wnd->GetSafeHwnd()); }
// HasClass sees at most eleven characters, so the system's "SysListView32" arrives as
// "SysListView"; the full name given here would never match.
bool IsListViewControl(HWND hwnd) { return HasClass(hwnd, "SysListView"); }
bool IsListViewControl(const CWnd* wnd) { return wnd && IsListViewControl(wnd->GetSafeHwnd()); }
bool IsComboBoxControl(HWND hwnd) { return HasClass(hwnd, "ComboBox"); }
bool IsComboBoxControl(const CWnd* wnd) { return wnd && IsComboBoxControl(wnd->GetSafeHwnd()); }

void DrawTransparentBitmap(CDC& target, int x, int y, int width, int height, CDC& source, int xSrc, int ySrc,
                           COLORREF key)
{
    target.TransparentBlt(x, y, width, height, &source, xSrc, ySrc, width, height, key);
}

std::unique_ptr<CRgn> CreateRegionFromBitmap(CBitmap& bitmap, COLORREF key)
{
    BITMAP bm{};
    if (!bitmap.GetSafeHandle() || !bitmap.GetBitmap(&bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return nullptr;
    CDC mem;
    if (!mem.CreateCompatibleDC(nullptr))
        return nullptr;
    const int width = bm.bmWidth;
    const int height = bm.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    auto region = std::make_unique<CRgn>();
    // CombineRgn needs a region that exists already, so the result starts as an empty one.
    region->CreateRectRgn(0, 0, 0, 0);
    if (!::GetDIBits(mem.GetSafeHdc(), static_cast<HBITMAP>(bitmap.GetSafeHandle()), 0, static_cast<UINT>(height),
                     pixels.data(), &info, DIB_RGB_COLORS))
        return region;
    // Rows of the device-independent bitmap hold 0x00RRGGBB; the key is a COLORREF (0x00BBGGRR).
    const DWORD keyRgb = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
    for (int row = 0; row < height; ++row) {
        const DWORD* line = pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
        // The first row in memory is the bottom one: with a height of 10, row 0 is y = 9.
        const int y = height - 1 - row;
        for (int j = 0; j < width;) {
            if ((line[j] & 0xFFFFFF) == keyRgb) {
                ++j;
                continue;
            }
            // Neighbouring pixels are joined into one rectangle, which saves a CombineRgn call per
            // pixel. In a row of key, A, A, key, A the runs are 1 to 3 and 4 to 5, the right end
            // being exclusive.
            int k = j;
            while (k < width && (line[k] & 0xFFFFFF) != keyRgb)
                ++k;
            CRgn run;
            run.CreateRectRgn(j, y, k, y + 1);
            region->CombineRgn(region.get(), &run, RGN_OR);
            j = k;
        }
    }
    return region;
}

void DrawVersionText(CBitmap& bitmap)
{
    CClientDC desktop(nullptr);
    CDC mem;
    if (!mem.CreateCompatibleDC(&desktop))
        return;
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    CFont font;
    // The size is in tenths of a point: 80 is 8 points.
    font.CreatePointFont(80, "Arial");
    CFont* oldFont = mem.SelectObject(&font);
    mem.SetTextColor(RGB(255, 255, 255));
    mem.SetBkMode(TRANSPARENT);
    CString text;
    text.Format("Version : %s  Build : %s", kAppVersionText, kAppBuildText);
    mem.TextOut(30, 280, text);
    // Font and bitmap are selected out before the font is destroyed. The caller needs the bitmap
    // free as well, since a bitmap can be selected into one device context at a time.
    mem.SelectObject(oldFont);
    mem.SelectObject(oldBitmap);
}
