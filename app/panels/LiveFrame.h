// The live panel's frame path and small rules, apart from the window: frame size by resolution,
// the 16-to-8-bit flip, the display throttle, the scale bar and the stage target of a click.
#pragma once

#include "win/WinTypes.h"

#include <cstddef>

struct LiveFrameSize {
    int width;
    int height;
};

// Index 2 1600 x 1200, 3 and 4 640 x 480, 5 1280 x 960, any other 800 x 600.
LiveFrameSize LiveFrameSizeOfResolution(int resolutionIndex);

// The 8-bit picture of a little-endian 16-bit frame: the high byte of each sample, rows upside
// down (output row r is input row height - 1 - r). `out` holds width x height bytes. False, and
// nothing written, when `length` is shorter than the frame (no frame yet, or fewer rows after a
// resolution change).
bool ConvertLiveFrame(const BYTE* frame, std::size_t length, LiveFrameSize size, BYTE* out);

// Pictures are rebuilt at most five times a second.
constexpr DWORD kLiveDisplayIntervalMs = 200;
inline bool IsLiveDisplayDue(DWORD now, DWORD lastDisplay) { return now - lastDisplay > kLiveDisplayIntervalMs; }

// Pixels that 10 um take on the 800-pixel picture, `fieldWidthUm` the field's width.
int ScaleBarPixels(double fieldWidthUm);

struct StageLimits {
    long minX, maxX, minY, maxY;
};

// Where the stage goes so that the clicked point (x, y) of a w x h picture becomes the centre:
// fieldWidth x fieldHeight stage pulses are seen, the stage is at (stageX, stageY).
void StageTargetOfClick(int x, int y, int w, int h, long fieldWidth, long fieldHeight, long stageX, long stageY,
                        const StageLimits& limits, long& targetX, long& targetY);
