/*
 * Pure calculations on their arguments, with no state kept between calls. Bad sizes and short
 * frames are refused before a buffer is touched.
 */
#include "LiveFrame.h"

#include <algorithm>
#include <cmath>

LiveFrameSize LiveFrameSizeOfResolution(int resolutionIndex)
{
    switch (resolutionIndex) {
    case 2: return {1600, 1200};
    case 3:
    case 4: return {640, 480};
    case 5: return {1280, 960};
    default: return {800, 600};
    }
}

bool ConvertLiveFrame(const BYTE* frame, std::size_t length, LiveFrameSize size, BYTE* out)
{
    if (!frame || !out || size.width <= 0 || size.height <= 0)
        return false;
    const std::size_t w = static_cast<std::size_t>(size.width);
    const std::size_t h = static_cast<std::size_t>(size.height);
    if (length < w * h * 2)
        return false;
    for (std::size_t r = 0; r < h; ++r) {
        // The +1 picks the high byte of each sample. At 800 x 600, output row 0 starts at byte 599
        // * 1600 + 1 = 958401.
        const BYTE* in = frame + (h - 1 - r) * w * 2 + 1;
        BYTE* row = out + r * w;
        for (std::size_t x = 0; x < w; ++x)
            row[x] = in[2 * x];
    }
    return true;
}

int ScaleBarPixels(double fieldWidthUm)
{
    // Written as a negation so that NaN gives 0 too. A field 400 um wide gives 8000 / 400 = 20
    // pixels.
    if (!(fieldWidthUm > 0))
        return 0;
    return static_cast<int>(std::lround(8000.0 / fieldWidthUm));
}

void StageTargetOfClick(int x, int y, int w, int h, long fieldWidth, long fieldHeight, long stageX, long stageY,
                        const StageLimits& limits, long& targetX, long& targetY)
{
    targetX = stageX;
    targetY = stageY;
    if (w <= 0 || h <= 0)
        return;
    // Multiplied before dividing to keep the fraction: x = 600, w = 800, fieldWidth = 4000 gives
    // 200 * 4000 / 800 = 1000 pulses.
    targetX = stageX + (x - w / 2) * fieldWidth / w;
    targetY = stageY + (h / 2 - y) * fieldHeight / h;
    targetX = std::clamp(targetX, limits.minX, limits.maxX);
    targetY = std::clamp(targetY, limits.minY, limits.maxY);
}
