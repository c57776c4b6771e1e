// The window side of the video renderer's tests: a host window on the test thread and a bounded
// wait for pixels of its picture.
#pragma once

#include "win/GdiRecords.h"
#include "win/Messages.h"

#include <vector>

namespace dshow::test {

struct ExpectedPixel {
    int x, y;
    BYTE red, green, blue;
};

// A visible top-level window of the given client size, owned by the calling thread.
HWND MakeHostWindow(int width, int height);
void DestroyHostWindow(HWND hwnd);
// Runs the window queue until the window's picture shows every pixel, or a bound passes.
bool WaitForPixels(HWND hwnd, const std::vector<ExpectedPixel>& pixels);

} // namespace dshow::test
