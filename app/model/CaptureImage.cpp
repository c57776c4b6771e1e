/*
 * Stores a capture frame and its palette, which starts as a grey ramp that SetFrame restores
 * before it copies any palette given.
 */
#include "CaptureImage.h"

#include <algorithm>

CCaptureImage::CCaptureImage() { GreyRamp(); }

void CCaptureImage::GreyRamp()
{
    for (int i = 0; i < 256; ++i) {
        const BYTE b = static_cast<BYTE>(i);
        palette[i] = RGBQUAD{b, b, b, 0};
    }
}

void CCaptureImage::SetFrame(int frameWidth, int frameHeight, int depth, const BYTE* bytes, const RGBQUAD* newPalette)
{
    width = std::max(frameWidth, 0);
    height = std::max(frameHeight, 0);
    bytesPerPixel = depth;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
        static_cast<std::size_t>(std::max(depth, 0));
    // A null `bytes` gives an all-zero frame of the requested size; otherwise it must hold `size`
    // bytes.
    frame.assign(bytes, bytes ? bytes + size : bytes);
    if (!bytes)
        frame.assign(size, 0);
    GreyRamp();
    if (newPalette)
        std::copy(newPalette, newPalette + 256, palette);
}
