// The registry of control classes and the core's calls into a window's control class.
#include "LayerCore.h"

#include "win/ThreadSafety.h"

#include <deque>
#include <strings.h>

namespace ui::detail {

namespace {

// Filled by the static registrations of the control units while the library loads; a deque keeps
// the records where they are, so the pointers handed out stay valid.
struct Registry {
    win::Mutex mutex;
    std::deque<ControlClass> classes TEVOK_GUARDED_BY(mutex);
};

// The registry is built on the first call, so a registration running during static initialization
// finds it ready whatever order the units start in.
Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

ControlRegistration::ControlRegistration(const ControlClass& control)
{
    Registry& r = TheRegistry();
    const win::LockGuard lock(r.mutex);
    // The record is copied in and duplicates are not checked. FindControlClass returns the first
    // match, so of two records with the same name the one registered earlier wins.
    r.classes.push_back(control);
}

const ControlClass* FindControlClass(const char* className)
{
    if (!className)
        return nullptr;
    Registry& r = TheRegistry();
    const win::LockGuard lock(r.mutex);
    // Case does not matter in the comparison: "BUTTON" and "Button" find the same record.
    for (const ControlClass& c : r.classes)
        if (strcasecmp(className, c.className) == 0)
            return &c;
    return nullptr;
}

std::vector<const ControlClass*> ControlClasses()
{
    Registry& r = TheRegistry();
    const win::LockGuard lock(r.mutex);
    std::vector<const ControlClass*> all;
    for (const ControlClass& c : r.classes)
        all.push_back(&c);
    return all;
}

QWidget* CreateControlWidget(WindowData& data, const CREATESTRUCT& cs, QWidget* parentWidget)
{
    if (data.control && data.control->create)
        return data.control->create(data, cs, parentWidget);
    return new QWidget(parentWidget);
}

// False tells the caller that no control class took the message, and result is then left as it
// was. Handlers run only while the widget exists.
bool ControlMessage(WindowData& data, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (!data.widget || !data.control || !data.control->message)
        return false;
    return data.control->message(data, msg, wParam, lParam, result);
}

void AfterCreate(WindowData& data)
{
    if (data.control && data.control->afterCreate)
        data.control->afterCreate(data);
}

int ControlHeight(const WindowData& data, int requested)
{
    return data.control && data.control->height ? data.control->height(data, requested) : requested;
}

void UpdateWidgetText(WindowData& data)
{
    QWidget* w = data.widget.data();
    if (!w)
        return;
    const QString text = FromUtf8(data.text);
    // A textChanged handler takes over completely: neither the window title nor the repaint below
    // happens after it.
    if (data.control && data.control->textChanged) {
        data.control->textChanged(data, text);
        return;
    }
    if ((data.kind == Kind::Dialog || data.kind == Kind::Window) && w->isWindow())
        w->setWindowTitle(text);
    RequestPaint(data.hwnd, nullptr);
}

void ApplyStyleChange(WindowData& data, DWORD oldStyle, DWORD newStyle)
{
    QWidget* w = data.widget.data();
    if (!w)
        return;
    // The exclusive or leaves just the bits that differ, so the widget is touched only on a real
    // change. Going from 0 to WS_VISIBLE shows it; setting WS_VISIBLE again does nothing here.
    if ((oldStyle ^ newStyle) & WS_VISIBLE)
        w->setVisible(newStyle & WS_VISIBLE);
    if (((oldStyle ^ newStyle) & WS_DISABLED) && (newStyle & WS_CHILD))
        w->setEnabled(!(newStyle & WS_DISABLED));
    // The control's own handler runs last, when visibility and enabled state already match
    // newStyle.
    if (data.control && data.control->styleChanged)
        data.control->styleChanged(data, oldStyle, newStyle);
    w->update();
}

} // namespace ui::detail
