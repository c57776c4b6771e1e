/*
 * Creates and destroys the host window through the UI toolkit and polls its picture until all
 * expected pixels match. A picture that is still null counts as not ready, so polling goes on.
 */
#include "RendererTestWindow.h"

#include "ui/Afx.h"
#include "ui/TestDriver.h"

#include <memory>

namespace dshow::test {

HWND MakeHostWindow(int width, int height)
{
    ui::test::StartToolkit();
    auto* host = new CWnd();
    if (!host->CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, 0)) {
        delete host;
        return nullptr;
    }
    ui::test::Flush();
    return host->m_hWnd;
}

void DestroyHostWindow(HWND hwnd)
{
    // Takes back the CWnd allocated in MakeHostWindow, so it is deleted after its window is
    // destroyed; an unknown handle gives null.
    std::unique_ptr<CWnd> host(CWnd::FromHandlePermanent(hwnd));
    if (host)
        host->DestroyWindow();
    ui::test::Flush();
}

bool WaitForPixels(HWND hwnd, const std::vector<ExpectedPixel>& pixels)
{
    return ui::test::WaitUntil([&] {
        const ui::test::Picture picture = ui::test::Grab(hwnd);
        for (const ExpectedPixel& p : pixels)
            if (picture.IsNull() || picture.Pixel(p.x, p.y) != RGB(p.red, p.green, p.blue))
                return false;
        return true;
    });
}

} // namespace dshow::test
