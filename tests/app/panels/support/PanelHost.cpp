/*
 * Sets up the toolkit, resources and main window for a panel test, and queues actions to run
 * inside a modal loop. An action is stored in a process-wide hidden window and its index is
 * posted, so whichever loop dispatches next runs it. Screenshots are grabbed from a live window
 * handle.
 */
#include "PanelHost.h"

#include "res/ResourceTables.h"
#include "ui/TestDriver.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace panelstest {

namespace {

constexpr UINT WM_ACT = WM_APP + 0x71;

// A hidden window whose posted messages run the acts in order.
class Actor : public CWnd {
public:
    std::vector<std::function<void()>> acts;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ACT) {
            // The act leaves its slot before it runs, so an act that queues another may grow the
            // vector without destroying itself. Slots are not erased, which keeps posted indexes
            // valid.
            auto act = std::move(acts[static_cast<std::size_t>(wParam)]);
            if (act)
                act();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Never destroyed, like the toolkit application it lives in.
Actor& TheActor()
{
    static Actor* actor = [] {
        auto* made = std::make_unique<Actor>().release();
        made->CreateEx(0, AfxRegisterWndClass(0), "actor", WS_POPUP, 0, 0, 1, 1, nullptr, 0);
        return made;
    }();
    return *actor;
}

} // namespace

PanelHost::PanelHost()
{
    ui::test::StartToolkit();
    ui::InstallResources(&ProgramResources());
    main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, nullptr, 0);
    services.mainWnd = &main;
}

PanelHost::~PanelHost()
{
    // Done here because the member is destroyed after this body, when the resources are already
    // removed.
    main.DestroyWindow();
    ui::RemoveResources(&ProgramResources());
}

void ActInModalLoop(std::function<void()> act)
{
    Actor& actor = TheActor();
    actor.acts.push_back(std::move(act));
    actor.PostMessage(WM_ACT, actor.acts.size() - 1, 0);
}

bool SaveScreenshot(HWND hwnd, const std::string& name)
{
    std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
    return ui::test::Grab(hwnd).SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/" + name + ".png");
}

} // namespace panelstest
