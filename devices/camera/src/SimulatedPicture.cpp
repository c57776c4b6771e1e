/*
 * Renders a numbered caption into a memory bitmap, reads it back as 24-bit rows and repacks those
 * rows into the caller's frame. The steps share one buffer, bits, which starts zeroed and so
 * already is a black picture when the drawing step is skipped. An atomic process-wide counter
 * supplies the number and is advanced before drawing, so a call that fails later still uses one
 * up.
 */
#include "SimulatedPicture.h"

#include "FrameGeometry.h"

#include "ui/CDC.h"
#include "ui/WinGdi.h"

#include <QGuiApplication>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace capture {

namespace {

std::atomic<int> g_pictures{0};

} // namespace

int SimulationPictureCount() { return g_pictures.load(); }

bool DrawSimulationPicture(long width, long height, int frameCode, std::vector<BYTE>& frame)
{
    if (width <= 0 || height <= 0)
        return true;
    // Bitmap rows are padded to a multiple of four bytes: width 5 needs 15 bytes and gets a stride
    // of 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<BYTE> bits(stride * static_cast<size_t>(height));
    // fetch_add returns the count before the increment, so the first picture is #1 and concurrent
    // calls get different numbers.
    const int number = g_pictures.fetch_add(1) + 1;
    // Text needs the toolkit's fonts; a process without the toolkit gets the black picture.
    if (QGuiApplication::instance()) {
        HDC dc = ::CreateCompatibleDC(nullptr);
        HBITMAP bitmap = dc ? ::CreateCompatibleBitmap(dc, static_cast<int>(width), static_cast<int>(height)) : nullptr;
        if (!bitmap) {
            if (dc)
                ::DeleteDC(dc);
            return false;
        }
        HGDIOBJ previous = ::SelectObject(dc, bitmap);
        char text[96];
        std::snprintf(text, sizeof text, "Simulation Image %ldx%ld : #%d", width, height, number);
        ::SetTextColor(dc, RGB(255, 255, 255));
        ::SetBkMode(dc, TRANSPARENT);
        RECT r{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        // DT_VCENTER takes effect only together with DT_SINGLELINE; -1 means the text is
        // null-terminated.
        CDC::FromHandle(dc)->DrawText(text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::SelectObject(dc, previous);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A positive height asks for bottom-up rows, the order the copy loop below relies on.
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        info.bmiHeader.biSizeImage = static_cast<DWORD>(bits.size());
        const int lines = ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
        if (lines != height)
            return false;
    }

    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    const size_t bpp = static_cast<size_t>(BytesPerPixel(frameCode));
    // The size test precedes the first write, so a frame that is too small is left unchanged.
    if (bpp == 0 || frame.size() < w * h * bpp)
        return false;
    for (size_t line = 0; line < h; ++line) {
        const BYTE* in = bits.data() + line * stride;
        if (frameCode == kFrameRgb) {
            // Source rows advance by the padded stride but land packed: at width 5, row 1 is read
            // from byte 16 and written at byte 15.
            std::memcpy(frame.data() + line * w * 3, in, w * 3);
            continue;
        }
        // The bitmap is bottom-up; these frames are written from their last line upwards.
        BYTE* out = frame.data() + (h - 1 - line) * w * bpp;
        for (size_t x = 0; x < w; ++x) {
            if (bpp == 2) {
                // Low byte first, so a blue value of 0xFF becomes the 16-bit sample 0xFF00.
                out[2 * x] = 0;
                out[2 * x + 1] = in[3 * x];
            } else {
                out[x] = in[3 * x];
            }
        }
    }
    return true;
}

} // namespace capture
