// How the viewer turns a point's 16-bit frames into the images its panes show: one channel alone as
// its 8-bit image (the high byte of each sample) whose palette carries the channel's display
// settings, several channels averaged into one colour image, and the ratio image of FL1 and FL2.
// Plain functions over frames and records, so every rule is checked without a window.
#pragma once

#include "imaging/CxImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CFilterSettings;
class TransformParam;

namespace pane_composition {

// A delivered frame: its samples, top row first, and the size the reader gave it.
struct Frame {
    const std::uint16_t* samples = nullptr;
    std::size_t count = 0;
    int width = 0;
    int height = 0;
    // The samples fill the frame; a frame that does not is never read.
    bool Fits() const
    {
        return samples && width > 0 && height > 0 &&
            count >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
};

// Saturation threshold of a resolution code: 247 for codes 0 and 2, else 255.
int SaturationLevel(int resolutionCode);
// A channel's display colour (1 Ph, 2 FL1, 3 FL2): the custom colour when set, else by colour
// code 0 the phase grey, 1 blue, 2 green, 3 red, other white.
COLORREF DisplayColour(const CFilterSettings& filters, int channel);

// The palette of a channel's 8-bit image, or null for the plain grey ramp. Writes the record: the
// pseudo colour of FL1 and FL2 becomes the display colour, and shown alone (`single`) the
// saturation threshold becomes `saturationLevel`. Ph is never tinted.
const RGBQUAD* ChannelPalette(TransformParam& param, int channel, const CFilterSettings& filters, bool single,
                              int saturationLevel);

// The 8-bit image of a frame with the channel's palette; null when the frame does not fit.
std::unique_ptr<CxImage> ChannelImage(const Frame& frame, TransformParam* param, int channel,
                                      const CFilterSettings& filters, bool single, int saturationLevel);

// Direction 0 FL1/FL2, 1 FL2/FL1, anything else none. Null when there is no ratio to make: a
// direction outside 0..1, a frame that does not fit, or frames of different sizes.
std::unique_ptr<CxImage> RatioImage(const Frame& fl1, const Frame& fl2, int direction, int threshold1, int threshold2);

// One pane's image from the channels switched on (index 0 Ph, 1 FL1, 2 FL2) and a ratio image.
struct SlotInput {
    Frame frames[3];
    TransformParam* params[3] = {nullptr, nullptr, nullptr};
    int saturationLevel[3] = {255, 255, 255};
    bool on[3] = {false, false, false};
    // Counted only when given.
    const CxImage* ratio = nullptr;
};
struct SlotResult {
    std::unique_ptr<CxImage> image;
    // The channels it holds: 0x001 Ph, 0x010 FL1, 0x100 FL2.
    int word = 0;
};
// A channel whose frame does not fit counts as switched off. One channel alone keeps its palettised
// image; two or more inputs, or the ratio alone, are averaged into a 24-bit image.
SlotResult ComposeSlot(const SlotInput& input, const CFilterSettings& filters);

} // namespace pane_composition
