// What a panel test stands on: the offscreen toolkit with the program's resources, a main window
// for the panels to sit in, the main-window double over it, and a way to act inside a modal run.
#pragma once

#include "PanelServicesDouble.h"

#include <functional>
#include <string>

namespace panelstest {

class PanelHost {
public:
    PanelHost();
    ~PanelHost();
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    CWnd main;
    PanelServicesDouble services;
};

// Runs `act` once the modal loop that is about to start dispatches messages: posted now, it is
// handled inside that loop, as a person acting on the dialog would.
void ActInModalLoop(std::function<void()> act);

// Writes a picture of the window into the screenshot folder as <name>.png.
bool SaveScreenshot(HWND hwnd, const std::string& name);

} // namespace panelstest
