/*
 * Builds a pane's picture from raw frames: ComposeSlot decides whether the inputs are shown alone
 * or mixed, has ChannelImage turn each usable frame into a palettised image, and either returns
 * that image or averages the parts with the ratio. ComposeSlot does not call RatioImage; a ratio
 * is made beforehand and handed in with the slot. The functions keep no state of their own, but
 * ChannelPalette writes to the caller's tone records.
 */
#include "PaneComposition.h"

#include "ImageOps.h"
#include "Settings.h"
#include "model/FilterSettings.h"
#include "model/TransformParam.h"

namespace pane_composition {

int SaturationLevel(int resolutionCode) { return resolutionCode == 0 || resolutionCode == 2 ? 247 : 255; }

COLORREF DisplayColour(const CFilterSettings& filters, int channel)
{
    if (channel < 1 || channel > 3)
        return RGB(255, 255, 255);
    if (filters.useCustom[channel - 1] == 1)
        return filters.colorCustom[channel - 1];
    // COLORREF holds blue in its high byte, so 0xFF0000 is blue and 0x0000FF is red.
    switch (filters.color[channel - 1]) {
    case 0: return GetPhaseGrey();
    case 1: return 0xFF0000;
    case 2: return 0x00FF00;
    case 3: return 0x0000FF;
    default: return 0xFFFFFF;
    }
}

const RGBQUAD* ChannelPalette(TransformParam& param, int channel, const CFilterSettings& filters, bool single,
                              int saturationLevel)
{
    // In a mix the record keeps whatever threshold it had before; a channel shown alone is given
    // the caller's level.
    if (single)
        param.SaturationThreshold = saturationLevel;
    if (channel == 1)
        return param.BuildPalette(false);
    param.PseudoColor = DisplayColour(filters, channel);
    return param.BuildTintPalette(false);
}

std::unique_ptr<CxImage> ChannelImage(const Frame& frame, TransformParam* param, int channel,
                                      const CFilterSettings& filters, bool single, int saturationLevel)
{
    if (!frame.Fits())
        return nullptr;
    auto image = std::make_unique<CxImage>();
    if (!image->CreateFromY16TopToBottom(static_cast<DWORD>(frame.width), static_cast<DWORD>(frame.height),
                                         frame.samples) ||
        !image->IsValid())
        return nullptr;
    if (param)
        if (const RGBQUAD* palette = ChannelPalette(*param, channel, filters, single, saturationLevel))
            image->SetPalette(palette, 256);
    return image;
}

// Thresholds are narrowed to 16 bits on the way to the ratio, so they are expected within
// 0..65535.
std::unique_ptr<CxImage> RatioImage(const Frame& fl1, const Frame& fl2, int direction, int threshold1, int threshold2)
{
    if ((direction != 0 && direction != 1) || !fl1.Fits() || !fl2.Fits() || fl1.width != fl2.width ||
        fl1.height != fl2.height)
        return nullptr;
    auto image = std::make_unique<CxImage>();
    const auto w = static_cast<DWORD>(fl1.width);
    const auto h = static_cast<DWORD>(fl1.height);
    // The denominator goes first.
    const bool ok = direction == 0 ? CreateRatioImage(w, h, fl2.samples, static_cast<WORD>(threshold2), fl1.samples,
                                                      static_cast<WORD>(threshold1), image.get())
                                   : CreateRatioImage(w, h, fl1.samples, static_cast<WORD>(threshold1), fl2.samples,
                                                      static_cast<WORD>(threshold2), image.get());
    if (!ok || !image->IsValid())
        return nullptr;
    return image;
}

SlotResult ComposeSlot(const SlotInput& input, const CFilterSettings& filters)
{
    bool on[3];
    int count = 0;
    for (int c = 0; c < 3; ++c) {
        on[c] = input.on[c] && input.frames[c].Fits();
        count += on[c];
    }
    const bool withRatio = input.ratio && input.ratio->IsValid();
    // FL1 with a ratio counts 1 + 1 = 2 and is mixed; Ph alone counts 1 and keeps its own image; a
    // ratio alone also counts 1 but reaches the mixer through the second test.
    const bool mixing = count + (withRatio ? 1 : 0) >= 2 || (count == 0 && withRatio);
    SlotResult result;
    std::unique_ptr<CxImage> parts[3];
    int width = 0, height = 0;
    for (int c = 0; c < 3; ++c) {
        if (!on[c])
            continue;
        const bool single = !mixing;
        parts[c] = ChannelImage(input.frames[c], input.params[c], c + 1, filters, single, input.saturationLevel[c]);
        if (!parts[c])
            continue;
        width = input.frames[c].width;
        height = input.frames[c].height;
        // Set after the image exists, so a channel whose conversion failed is not reported.
        result.word |= c == 0 ? 0x001 : c == 1 ? 0x010 : 0x100;
    }
    if (!mixing) {
        // At most one channel is on here, so at most one part is moved; with none the result stays
        // empty.
        for (auto& part : parts)
            if (part)
                result.image = std::move(part);
        return result;
    }
    // No channel image has set a size, so the ratio supplies it.
    if (width == 0 && withRatio) {
        width = static_cast<int>(input.ratio->GetWidth());
        height = static_cast<int>(input.ratio->GetHeight());
    }
    auto mix = std::make_unique<CxImage>();
    // When mixing fails the image stays null although `word` keeps its channel bits, so callers
    // have to test the image.
    if (MixChannelsAveraged(static_cast<DWORD>(width), static_cast<DWORD>(height), parts[0].get(), parts[1].get(),
                            parts[2].get(), withRatio ? input.ratio : nullptr, mix.get(), filters, false) &&
        mix->IsValid())
        result.image = std::move(mix);
    return result;
}

} // namespace pane_composition
