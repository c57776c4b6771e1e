// Test helpers that act on windows by handle as a user would: mouse, keys, choices in lists and
// combo boxes, and a picture of a window as it paints. Tests of the windows built on the layer use
// these and never the toolkit's widgets behind the handles. Interface thread only.
#pragma once

#include "ui/Afx.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui::test {

// The offscreen toolkit application of the test process, made on first use and never destroyed.
void StartToolkit();

// Runs the event loop (and so the window queue) until `done` holds; false when the bound passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10));
// Lets pending events and queued messages run.
void Flush();

enum class Button { Left, Right, Middle };

// Mouse input at a point in the window's client coordinates, given to whatever part of the window
// (or child window) lies under it. `keys` takes MK_CONTROL and MK_SHIFT.
void MouseDown(HWND hwnd, POINT at, Button button = Button::Left, UINT keys = 0);
void MouseUp(HWND hwnd, POINT at, Button button = Button::Left, UINT keys = 0);
void Click(HWND hwnd, POINT at, Button button = Button::Left, UINT keys = 0);
// The second press of a double click as the toolkit reports it (a press and the double click in
// one go); a whole double click is Click, then DoubleClickPress, then MouseUp.
void DoubleClickPress(HWND hwnd, POINT at, Button button = Button::Left);
void DoubleClick(HWND hwnd, POINT at, Button button = Button::Left);
// The pointer enters (when it was outside) and moves to the point; Leave takes it out of the window.
void MoveMouse(HWND hwnd, POINT at);
void MouseLeave(HWND hwnd);
// One wheel turn of `delta` (120 a notch, negative towards the user) at a point of the window.
void Wheel(HWND hwnd, POINT at, int delta, UINT keys = 0);

// Keys to the window: virtual-key codes; `keys` takes MK_CONTROL and MK_SHIFT.
void KeyDown(HWND hwnd, int vk, UINT keys = 0);
void KeyUp(HWND hwnd, int vk, UINT keys = 0);
void KeyPress(HWND hwnd, int vk, UINT keys = 0); // down and up, inside the modifiers' own down and up
// Types the text character by character, as the keyboard would.
void Type(HWND hwnd, const std::string& text);

// The window manager gives the (shown) top-level window of `hwnd` this rectangle, as a drag of its
// frame or a move ends.
void DragFrame(HWND hwnd, const RECT& rect);

// Makes the top-level window of `hwnd` the active window.
void Activate(HWND hwnd);

// Choices as the user makes them, with the notifications the parent gets for them.
void ChooseComboItem(HWND comboBox, int index);
void ChooseListItem(HWND listBox, int index);
// Drops the list of a combo box down or closes it, as a click on its arrow would.
void DropDown(HWND comboBox, bool show);

// A picture of the window (with its children) as it paints now.
class Picture {
public:
    Picture() = default;
    Picture(int width, int height, std::vector<uint32_t> pixels);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsNull() const { return m_width <= 0 || m_height <= 0; }
    COLORREF Pixel(int x, int y) const;
    // Writes a PNG file; false when it could not be written.
    bool SavePng(const std::string& path) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels; // 0xAARRGGBB, rows top down
};
Picture Grab(HWND hwnd);

} // namespace ui::test
