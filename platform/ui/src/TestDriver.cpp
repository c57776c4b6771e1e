// Test helpers by window handle: toolkit events made as the windowing system would deliver them.
#include "ui/TestDriver.h"

#include "LayerCore.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cctype>

namespace ui::test {

namespace {

using detail::WidgetOf;

Qt::MouseButton QtButton(Button button)
{
    switch (button) {
    case Button::Right: return Qt::RightButton;
    case Button::Middle: return Qt::MiddleButton;
    default: return Qt::LeftButton;
    }
}

Qt::KeyboardModifiers Modifiers(UINT keys)
{
    Qt::KeyboardModifiers mods;
    if (keys & MK_CONTROL)
        mods |= Qt::ControlModifier;
    if (keys & MK_SHIFT)
        mods |= Qt::ShiftModifier;
    return mods;
}

// The part of the window under a client point, as the windowing system would pick it.
struct Target {
    QWidget* widget = nullptr;
    QPointF local;
    QPointF global;
};

// Picks the child under the point, or the window itself when the point lies outside it or on no
// child. `local` is in the target's own coordinates: (30,40) over a direct child placed at (10,20)
// gives (20,20). An unknown handle gives a null widget, which callers must test.
Target TargetAt(HWND hwnd, POINT at)
{
    QWidget* w = WidgetOf(hwnd);
    if (!w)
        return {};
    const QPoint p(at.x, at.y);
    QWidget* child = w->rect().contains(p) ? w->childAt(p) : nullptr;
    QWidget* target = child ? child : w;
    return {target, QPointF(target->mapFrom(w, p)), QPointF(w->mapToGlobal(p))};
}

// `held` is the button state after the event, as the toolkit reports it: a press includes its own
// button, a release does not. The event is sent, not posted, so its handlers have run on return.
void SendMouse(HWND hwnd, POINT at, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, UINT keys)
{
    StartToolkit();
    const Target t = TargetAt(hwnd, at);
    if (!t.widget)
        return;
    QMouseEvent e(type, t.local, t.global, button, held, Modifiers(keys));
    QCoreApplication::sendEvent(t.widget, &e);
}

// Ctrl gives no text, so a shortcut does not also type a letter. Virtual keys of letters are the
// upper-case codes: 'A' is 65, and without Shift 65 + 32 = 97 gives 'a'.
QString KeyText(int vk, UINT keys)
{
    if (keys & MK_CONTROL)
        return {};
    if (vk >= 'A' && vk <= 'Z')
        return QChar((keys & MK_SHIFT) ? vk : vk + 32);
    if ((vk >= '0' && vk <= '9') || vk == VK_SPACE)
        return QChar(vk);
    switch (vk) {
    case VK_RETURN: return QStringLiteral("\r");
    case VK_ESCAPE: return QStringLiteral("\x1b");
    case VK_TAB: return QStringLiteral("\t");
    case VK_BACK: return QStringLiteral("\b");
    default: return {};
    }
}

void SendKey(HWND hwnd, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    StartToolkit();
    // The key goes to the widget that KeyboardTarget names, which need not be the one behind the
    // handle. A virtual key mapped to 0 is dropped.
    QWidget* w = detail::KeyboardTarget(WidgetOf(hwnd));
    if (!w || key == 0)
        return;
    QKeyEvent e(type, key, mods, text);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// The static initializer runs once, so each helper can call this first at little cost. An
// application object that exists already is kept.
void StartToolkit()
{
    static QApplication* app = [] {
        // The platform plugin is chosen while QApplication is constructed, so this has to be set
        // before.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        ui::PrepareToolkit();
        // QApplication keeps references to argc and argv, so both must live as long as it does.
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        // Never destroyed: widgets of finished tests may still wait for deferred deletion.
        auto* a = qApp ? nullptr : new QApplication(argc, argv);
        ui::AttachThreadToEventLoop();
        return a;
    }();
    (void)app;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    StartToolkit();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The thread sleeps until an event comes; `done` may turn true on another thread without one,
    // so a timer wakes it now and then to look. (Processing with a time limit would never sleep.)
    QTimer look;
    look.start(10);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // bound of 0. With the timer at 10 ms, a timeout is noticed soon after the deadline.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void Flush()
{
    StartToolkit();
    // Handling an event can post another one, so a single pass may leave work behind. Three passes
    // follow a short chain of such posts.
    for (int i = 0; i < 3; ++i)
        ui::ProcessEvents();
}

void MouseDown(HWND hwnd, POINT at, Button button, UINT keys)
{
    SendMouse(hwnd, at, QEvent::MouseButtonPress, QtButton(button), QtButton(button), keys);
}

void MouseUp(HWND hwnd, POINT at, Button button, UINT keys)
{
    SendMouse(hwnd, at, QEvent::MouseButtonRelease, QtButton(button), Qt::NoButton, keys);
}

void Click(HWND hwnd, POINT at, Button button, UINT keys)
{
    MouseDown(hwnd, at, button, keys);
    MouseUp(hwnd, at, button, keys);
}

// Leaves the button down, so a test can look at the state before the release. With the Click
// before it and the MouseUp after it, DoubleClick sends press, release, press, double-click,
// release.
void DoubleClickPress(HWND hwnd, POINT at, Button button)
{
    SendMouse(hwnd, at, QEvent::MouseButtonPress, QtButton(button), QtButton(button), 0);
    SendMouse(hwnd, at, QEvent::MouseButtonDblClick, QtButton(button), QtButton(button), 0);
}

void DoubleClick(HWND hwnd, POINT at, Button button)
{
    Click(hwnd, at, button);
    DoubleClickPress(hwnd, at, button);
    MouseUp(hwnd, at, button);
}

void MoveMouse(HWND hwnd, POINT at)
{
    StartToolkit();
    const Target t = TargetAt(hwnd, at);
    if (!t.widget)
        return;
    // A sent move does not make the toolkit produce an Enter event, so hover code would miss it.
    // It is sent once, until a Leave clears underMouse().
    if (!t.widget->underMouse()) {
        QEnterEvent enter(t.local, t.local, t.global);
        QCoreApplication::sendEvent(t.widget, &enter);
    }
    QMouseEvent e(QEvent::MouseMove, t.local, t.global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(t.widget, &e);
}

void MouseLeave(HWND hwnd)
{
    StartToolkit();
    if (QWidget* w = WidgetOf(hwnd)) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }
}

void Wheel(HWND hwnd, POINT at, int delta, UINT keys)
{
    StartToolkit();
    const Target t = TargetAt(hwnd, at);
    if (!t.widget)
        return;
    // `delta` is the toolkit's angle delta, where a usual wheel notch is 120 and a positive value
    // turns away from the user.
    QWheelEvent e(t.local, t.global, QPoint(), QPoint(0, delta), Qt::NoButton, Modifiers(keys), Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(t.widget, &e);
}

void KeyDown(HWND hwnd, int vk, UINT keys)
{
    SendKey(hwnd, QEvent::KeyPress, detail::QtKeyFromVk(vk), Modifiers(keys), KeyText(vk, keys));
}

void KeyUp(HWND hwnd, int vk, UINT keys)
{
    SendKey(hwnd, QEvent::KeyRelease, detail::QtKeyFromVk(vk), Modifiers(keys), KeyText(vk, keys));
}

void KeyPress(HWND hwnd, int vk, UINT keys)
{
    // The modifiers are pressed around the key, as on a keyboard.
    if (keys & MK_CONTROL)
        KeyDown(hwnd, VK_CONTROL, MK_CONTROL);
    if (keys & MK_SHIFT)
        KeyDown(hwnd, VK_SHIFT, keys);
    KeyDown(hwnd, vk, keys);
    KeyUp(hwnd, vk, keys);
    // The modifiers are released in reverse order, and each release carries what is still held:
    // for Ctrl+Shift+A, Shift goes up with MK_CONTROL, then Ctrl with 0.
    if (keys & MK_SHIFT)
        KeyUp(hwnd, VK_SHIFT, keys & ~MK_SHIFT);
    if (keys & MK_CONTROL)
        KeyUp(hwnd, VK_CONTROL, 0);
}

void Type(HWND hwnd, const std::string& text)
{
    for (const QChar c : QString::fromUtf8(text)) {
        // The toolkit's key of a Latin-1 character is its upper-case code.
        const int key = c.unicode() < 0x80 ? std::toupper(static_cast<unsigned char>(c.unicode())) : Qt::Key_unknown;
        // Shift is set for upper-case letters alone, so '!' arrives as text without a modifier.
        const Qt::KeyboardModifiers mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        SendKey(hwnd, QEvent::KeyPress, key, mods, QString(c));
        SendKey(hwnd, QEvent::KeyRelease, key, mods, QString(c));
    }
}

void DragFrame(HWND hwnd, const RECT& rect)
{
    StartToolkit();
    if (QWidget* w = WidgetOf(hwnd))
        w->window()->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    // Lets the move and size handlers run before the test looks at the result.
    Flush();
}

void Activate(HWND hwnd)
{
    StartToolkit();
    if (QWidget* w = WidgetOf(hwnd))
        w->window()->activateWindow();
}

void ChooseComboItem(HWND comboBox, int index)
{
    StartToolkit();
    auto* c = qobject_cast<QComboBox*>(WidgetOf(comboBox));
    if (!c || index < 0 || index >= c->count())
        return;
    c->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which stands for a user's choice and is what
    // ComboWidget reports to the parent.
    Q_EMIT c->activated(index);
}

void ChooseListItem(HWND listBox, int index)
{
    StartToolkit();
    auto* l = qobject_cast<QListWidget*>(WidgetOf(listBox));
    if (!l || index < 0 || index >= l->count())
        return;
    // Changing the current row also selects it, so the selection signal is emitted without help
    // here.
    l->setCurrentRow(index);
}

void DropDown(HWND comboBox, bool show)
{
    StartToolkit();
    auto* c = qobject_cast<QComboBox*>(WidgetOf(comboBox));
    if (!c)
        return;
    if (show)
        c->showPopup();
    else
        c->hidePopup();
}

Picture::Picture(int width, int height, std::vector<uint32_t> pixels)
    : m_width(width), m_height(height), m_pixels(std::move(pixels))
{ }

// Pixels lie row by row as 0xAARRGGBB: at width 100, (3,2) is entry 203. A COLORREF has red
// lowest, so the parts are taken out and reordered, and alpha is dropped.
COLORREF Picture::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return CLR_INVALID;
    const uint32_t p = m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool Picture::SavePng(const std::string& path) const
{
    if (IsNull())
        return false;
    QImage image(m_width, m_height, QImage::Format_ARGB32);
    // Copied by scan line, since the image decides where each of its rows starts.
    for (int y = 0; y < m_height; ++y)
        std::copy_n(m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width), m_width,
                    reinterpret_cast<uint32_t*>(image.scanLine(y)));
    return image.save(QString::fromStdString(path), "PNG");
}

Picture Grab(HWND hwnd)
{
    StartToolkit();
    QWidget* w = WidgetOf(hwnd);
    if (!w)
        return {};
    // The format fixes one 32-bit value per pixel, the layout Pixel() takes apart. Sizes come from
    // the image, which on a scaled display is larger than the widget.
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(reinterpret_cast<const uint32_t*>(image.constScanLine(y)), image.width(),
                    pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width()));
    return Picture(image.width(), image.height(), std::move(pixels));
}

} // namespace ui::test
