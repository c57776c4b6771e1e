// A window with its children as it paints now, written to a PNG file (the program's screenshot hook).
#pragma once

#include "ui/Afx.h"

#include <string>

namespace ui {

// False when the window is unknown or the file could not be written.
bool SaveWindowPng(HWND hwnd, const std::string& path);

} // namespace ui
