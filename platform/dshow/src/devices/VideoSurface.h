// The video renderer's window: a child of its owner, made and destroyed on the owner's thread,
// painting the newest frame stretched over its client area and passing mouse and key input to
// a drain window. Only this file of the layer includes the window layer.
#pragma once

#include "win/GdiRecords.h"
#include "win/Messages.h"

#include <memory>
#include <vector>

namespace dshow {

class VideoSurface {
public:
    // nullptr when the window cannot be made (no such parent).
    static std::unique_ptr<VideoSurface> Create(HWND parent, const RECT& rect, bool visible, HWND drain);
    virtual ~VideoSurface() = default;

    virtual HWND Hwnd() const = 0;
    // Keeps the frame (bottom-up rows as the header says) and asks for a repaint; any thread.
    virtual void SetFrame(const BITMAPINFOHEADER& header, const BYTE* bits, std::size_t size) = 0;
    virtual void Show(bool visible) = 0;
    virtual void Move(const RECT& rect) = 0;
    virtual void SetDrain(HWND drain) = 0;
};

} // namespace dshow
