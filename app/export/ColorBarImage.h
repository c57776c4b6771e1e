// The ratio image widened by a gap of a hundredth and the ratio colour bar of a tenth of its width,
// on the background colour. Rendered in a memory device context of the calling thread, so the save
// workers and the main window make the same pixels without touching a window.
#pragma once

#include "imaging/CxImage.h"

// False, leaving `out` as it was, for a missing image or output.
bool AppendColorBarImage(const CxImage& image, CxImage* out, COLORREF background);
