// The picture the simulated camera shows: its size and a running number as white text on black.
#pragma once

#include "win/WinTypes.h"

#include <vector>

namespace capture {

// Draws "Simulation Image <w>x<h> : #<n>" (n the process-wide picture counter + 1, which the
// drawing advances) centred on a w x h picture and stores it in `frame` in the layout of the frame
// code: RGB as the bottom-up 24-bit bitmap, Y8 and Y16/RAW top-down from the blue channel (Y16 in
// the high byte). `frame` must hold w x h x bytes per pixel. An empty picture draws nothing.
// False when the bitmap could not be made.
bool DrawSimulationPicture(long width, long height, int frameCode, std::vector<BYTE>& frame);

// The number the next picture will carry, less one (for tests).
int SimulationPictureCount();

} // namespace capture
