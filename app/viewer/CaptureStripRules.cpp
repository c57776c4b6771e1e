/*
 * Decides which captured stills may be merged and turns still records into pictures, thumbnails
 * and label texts, keeping no state between calls. The two merge functions walk the same selection
 * with different strictness: IsMergeAllowed refuses the whole selection at one misfit, while
 * MergeSources passes over it. Pictures come from one chain, in which MakeStillImage checks the
 * record and builds the picture, and MakeThumbnail pads, shrinks and labels it.
 */
#include "CaptureStripRules.h"

#include "NameTables.h"

#include "imaging/CxImage.h"

#include <cstdio>

StillSize CaptureFrameSize(int resolutionCode)
{
    switch (resolutionCode) {
    case 2: return {1600, 1200};
    case 3:
    case 4: return {640, 480};
    case 5: return {1280, 960};
    default: return {800, 600};
    }
}

bool IsWholeFrame(int width, int height, std::size_t bytes)
{
    // The sign tests run before the casts, which would turn a negative side into a huge unsigned
    // number. At two bytes a pixel, 640 x 480 needs 614400 bytes; a longer buffer also passes.
    return width > 0 && height > 0 && bytes >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2;
}

int MergeCode(bool ph, bool fl1, bool fl2)
{
    // Index and code differ in two places: ph with fl1 is index 3 but code 4, and fl2 alone is
    // index 4 but code 3.
    static constexpr int codes[8] = {-1, 1, 2, 4, 3, 5, 6, 7}; // by ph + 2 fl1 + 4 fl2
    return codes[(ph ? 1 : 0) | (fl1 ? 2 : 0) | (fl2 ? 4 : 0)];
}

namespace {

bool SamePlace(const CCaptureImage& a, const CCaptureImage& b)
{
    // Pulses are compared exactly, so stills one pulse apart count as different places.
    return a.well == b.well && a.stageX == b.stageX && a.stageY == b.stageY;
}

bool ValidChannel(int channel) { return channel >= 1 && channel <= 3; }

} // namespace

bool IsMergeAllowed(const CCaptureImageArray& images)
{
    const CCaptureImage* reference = nullptr;
    bool taken[4] = {};
    int passed = 0;
    for (int i = 0; i < images.GetSize(); ++i) {
        const CCaptureImage& still = images[i];
        if (!still.selected)
            continue;
        const int channel = still.condition.filter;
        // The channel must be checked before it indexes `taken`, whose slots 1 to 3 are the ones
        // used.
        if (still.mergedChannels != 0 || !ValidChannel(channel))
            return false;
        if (!reference)
            reference = &still;
        else if (taken[channel] || !SamePlace(*reference, still))
            return false;
        taken[channel] = true;
        ++passed;
    }
    return passed >= 2;
}

std::vector<int> MergeSources(const CCaptureImageArray& images)
{
    std::vector<int> sources;
    bool taken[4] = {};
    for (int i = 0; i < images.GetSize(); ++i) {
        const CCaptureImage& still = images[i];
        const int channel = still.condition.filter;
        // Selected stills of channels 1, 1 and 2 at one place give the first and third here,
        // though IsMergeAllowed refuses that selection.
        if (!still.selected || still.mergedChannels != 0 || !ValidChannel(channel) || taken[channel])
            continue;
        if (!sources.empty() && !SamePlace(images[sources.front()], still))
            continue;
        // The channel is marked only after the place check, so a still elsewhere does not block a
        // later one of its channel at the reference's place.
        taken[channel] = true;
        sources.push_back(i);
    }
    return sources;
}

SquarePad PadToSquare(int width, int height)
{
    if (width <= height)
        return {0, 0};
    const int rows = width - height;
    // An odd count puts the extra row below: 7 rows split into 3 and 4.
    return {rows / 2, rows - rows / 2};
}

bool MakeStillImage(const CCaptureImage& still, CxImage& image)
{
    // Clearing first means that the early returns leave no old picture behind.
    image.Destroy();
    const int kind = still.bytesPerPixel;
    if (still.width <= 0 || still.height <= 0 || kind < kStillGrey8 || kind > kStillColour24)
        return false;
    // The kind doubles as the bytes per pixel, so 800 x 600 in 16-bit grey needs 960000 bytes.
    const std::size_t need =
        static_cast<std::size_t>(still.width) * static_cast<std::size_t>(still.height) * static_cast<std::size_t>(kind);
    if (still.frame.size() < need)
        return false;
    const DWORD w = static_cast<DWORD>(still.width);
    const DWORD h = static_cast<DWORD>(still.height);
    bool made = false;
    if (kind == kStillGrey8)
        made = image.CreateFromY8BottomToTop(w, h, still.frame.data());
    else if (kind == kStillGrey16)
        made = image.CreateFromY16TopToBottom(w, h, reinterpret_cast<const WORD*>(still.frame.data()));
    else
        made = image.CreateFromRGBBottomToTop(w, h, still.frame.data());
    if (made && kind != kStillColour24)
        image.SetPalette(still.palette, 256);
    return made;
}

bool MakeThumbnail(const CCaptureImage& still, bool labels, const LOGFONT* font, CxImage& thumbnail)
{
    thumbnail.Destroy();
    CxImage picture;
    if (!MakeStillImage(still, picture) || !picture.IncreaseBpp(24))
        return false;
    const SquarePad pad = PadToSquare(still.width, still.height);
    CxImage square;
    // Rows count from the bottom of the image, so the picture is raised by the bottom pad.
    if (!square.Create(static_cast<DWORD>(still.width), static_cast<DWORD>(still.height + pad.top + pad.bottom), 24) ||
        !square.Copy2(picture, 0, pad.bottom))
        return false;
    // Labels are drawn after shrinking, so their size does not depend on the frame's.
    if (!square.Resample(kThumbnailSize, kThumbnailSize, 1, &thumbnail))
        return false;
    if (labels) {
        const RGBQUAD white{255, 255, 255, 0};
        thumbnail.DrawStringF3(nullptr, (kThumbnailSize - 18) / 2, 141,
                               PositionLabel(still.stageX, still.stageY).c_str(), white, font);
        if (still.well > 0) {
            const std::string well = "Well:" + std::to_string(still.well);
            thumbnail.DrawStringF3(nullptr, kThumbnailSize / 2, 12, well.c_str(), white, font);
        }
    }
    return true;
}

std::string PositionLabel(int x, int y)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.2lf, %.2lf)", PulsesToMicronsXY(x), PulsesToMicronsXY(y));
    return text;
}

std::string CapturePositionText(int well, int x, int y, int z)
{
    char text[160];
    std::string caption = well > 0 ? "Well=" + std::to_string(well) + ", " : std::string();
    std::snprintf(text, sizeof text, "X=%.2lfum, Y=%.2lfum, Z=%.2lfum", PulsesToMicronsXY(x), PulsesToMicronsXY(y),
                  PulsesToMicronsZ(z));
    return caption + text;
}
