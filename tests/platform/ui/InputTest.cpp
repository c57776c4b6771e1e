/*
 * Feeds Qt input events to widgets and checks the Windows messages they turn into. The first tests
 * look at them in the application's PreTranslateMessage hook, which records a message and may
 * consume it before the control gets it; the later ones look at the handlers of a window and at
 * the notifications sent to a parent. Input is queued, so a test flushes, or waits for timed
 * messages, before it checks.
 */
#include "UiTestSupport.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The key states are taken when the hook runs, not when the test compares them.
struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool ctrl;
    bool shift;
};

class HookApp : public CWinApp {
public:
    std::vector<Seen> seen;
    std::function<bool(const MSG&)> consume;
    BOOL PreTranslateMessage(MSG* msg) override
    {
        // This is used for WM_KEYDOWN alone, where wParam is a key code; in mouse messages it
        // carries flags. Leaving out the modifiers' own key presses makes Ctrl+S a single entry.
        const bool modifier = msg->wParam == VK_SHIFT || msg->wParam == VK_CONTROL || msg->wParam == VK_MENU;
        if ((msg->message == WM_KEYDOWN && !modifier) || msg->message == WM_MOUSEWHEEL ||
            msg->message == WM_LBUTTONDOWN) {
            // GetKeyState returns a negative value while the key is held. The entry is made before
            // consume is asked, so consumed messages are recorded too.
            seen.push_back({msg->hwnd, msg->message, msg->wParam, msg->lParam, ::GetKeyState(VK_CONTROL) < 0,
                            ::GetKeyState(VK_SHIFT) < 0});
            if (consume && consume(*msg))
                return TRUE;
        }
        // What is not consumed must still go through the base class, or its own handling of the
        // message would be lost.
        return CWinApp::PreTranslateMessage(msg);
    }
};

class PreTranslate : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        ASSERT_TRUE(
            frame.CreateEx(0, AfxRegisterWndClass(0), "frame", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
        ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_AUTOHSCROLL, CRect(5, 5, 150, 25), &frame, 10));
        ASSERT_TRUE(button.Create("Go", WS_VISIBLE, CRect(5, 40, 60, 60), &frame, 11));
        // The edit control is backed by a QLineEdit; the key test needs it to place the cursor and
        // to receive the keys.
        line = qobject_cast<QLineEdit*>(uitest::WidgetOf(edit.m_hWnd));
        ASSERT_NE(line, nullptr);
    }
    // Declared before the windows, so the application object exists first and is destroyed last.
    HookApp app;
    CWnd frame;
    CEdit edit;
    CButton button;
    QLineEdit* line = nullptr;
};

TEST_F(PreTranslate, SeesKeysWithTheKeyStateOfTheirMomentAndCanConsumeThem)
{
    // The cursor stands behind "xy", so a letter that is not consumed is appended and gives "xya".
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        WPARAM vk;
        bool ctrl;
        bool consumed;
        const char* textAfter;
    } cases[] = {
        {"Ctrl+S consumed", Qt::Key_S, Qt::ControlModifier, 'S', true, true, "xy"},
        {"Delete consumed inside the edit", Qt::Key_Delete, Qt::NoModifier, VK_DELETE, false, true, "xy"},
        {"plain letter goes on to the edit", Qt::Key_A, Qt::NoModifier, 'A', false, false, "xya"},
        {"Ctrl+Delete seen with Ctrl held", Qt::Key_Delete, Qt::ControlModifier, VK_DELETE, true, false, "xy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit.SetWindowText("xy");
        line->setFocus();
        line->setCursorPosition(2);
        uitest::Flush();
        // Cleared after the flush, so that messages caused by setting the text and the focus are
        // not counted.
        app.seen.clear();
        app.consume = [&](const MSG& m) { return m.message == WM_KEYDOWN && c.consumed; };
        QTest::keyClick(line, c.key, c.mods);
        // Ctrl is let go before the queue is drained: the hook must still see it held.
        QTest::keyRelease(line, Qt::Key_Control);
        uitest::Flush();
        ASSERT_EQ(app.seen.size(), 1u);
        EXPECT_EQ(app.seen[0].hwnd, edit.m_hWnd);
        EXPECT_EQ(app.seen[0].wParam, c.vk);
        EXPECT_EQ(app.seen[0].ctrl, c.ctrl);
        CString text;
        edit.GetWindowText(text);
        EXPECT_EQ(text, c.textAfter);
    }
}

TEST_F(PreTranslate, SeesWheelWithKeyFlagsAndTheWindowUnderThePointer)
{
    const struct {
        const char* name;
        QWidget* target;
        HWND hwnd;
        Qt::KeyboardModifiers mods;
        int delta;
        WPARAM flags;
    } cases[] = {
        {"down over the frame", uitest::WidgetOf(frame.m_hWnd), frame.m_hWnd, Qt::NoModifier, -120, 0},
        {"up with Shift", uitest::WidgetOf(frame.m_hWnd), frame.m_hWnd, Qt::ShiftModifier, 120, MK_SHIFT},
        {"with Ctrl over the edit", line, edit.m_hWnd, Qt::ControlModifier, -240, MK_CONTROL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.seen.clear();
        // Consuming the wheel keeps it from the controls; the test looks at the message alone.
        app.consume = [](const MSG& m) { return m.message == WM_MOUSEWHEEL; };
        // The rotation is passed as the angle delta, where one notch is 120; -240 is two notches
        // towards the user.
        QWheelEvent wheel(QPointF(10, 10), c.target->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, c.delta),
                          Qt::NoButton, c.mods, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(c.target, &wheel);
        uitest::Flush();
        ASSERT_EQ(app.seen.size(), 1u);
        EXPECT_EQ(app.seen[0].message, WM_MOUSEWHEEL);
        EXPECT_EQ(app.seen[0].hwnd, c.hwnd);
        // The low word can carry mouse button flags as well, so it is masked to the two keys of
        // interest. The delta sits in the high word and is signed.
        EXPECT_EQ(GET_KEYSTATE_WPARAM(app.seen[0].wParam) & (MK_SHIFT | MK_CONTROL), c.flags);
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(app.seen[0].wParam), c.delta);
    }
}

TEST_F(PreTranslate, MouseButtonsCarryClientPointAndButtonFlags)
{
    app.consume = [](const MSG&) { return false; };
    QWidget* w = uitest::WidgetOf(button.m_hWnd);
    QTest::mousePress(w, Qt::LeftButton, Qt::ControlModifier, QPoint(7, 9));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(7, 9));
    uitest::Flush();
    // The release is not in the list because the hook records presses only.
    ASSERT_EQ(app.seen.size(), 1u);
    EXPECT_EQ(app.seen[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(app.seen[0].hwnd, button.m_hWnd);
    EXPECT_EQ(app.seen[0].wParam & (MK_LBUTTON | MK_CONTROL), MK_LBUTTON | MK_CONTROL);
    // The point is relative to the button's own corner, not to the frame in which it sits at (5,
    // 40).
    EXPECT_EQ(GET_X_LPARAM(app.seen[0].lParam), 7);
    EXPECT_EQ(GET_Y_LPARAM(app.seen[0].lParam), 9);
}

// Hover and leave tracking and the mouse capture, as picture buttons use them.
class Tracker : public CWnd {
public:
    int hovers = 0;
    int leaves = 0;
    std::vector<UINT> buttons;
    void OnMouseMove(UINT, CPoint)
    {
        // Tracking ends once it has reported, so each move asks for it again. The hover time of 1
        // millisecond makes the hover message come almost at once.
        TRACKMOUSEEVENT t{sizeof(t), TME_HOVER | TME_LEAVE, m_hWnd, 1};
        ::TrackMouseEvent(&t);
    }
    LRESULT OnHover(WPARAM, LPARAM)
    {
        ++hovers;
        return 0;
    }
    LRESULT OnLeave(WPARAM, LPARAM)
    {
        ++leaves;
        return 0;
    }
    void OnLButtonDown(UINT, CPoint)
    {
        buttons.push_back(WM_LBUTTONDOWN);
        // Holding the capture from press to release brings the release here even when the pointer
        // has left the window; OnLButtonUp must let it go, or other windows would get no mouse
        // input.
        SetCapture();
    }
    void OnLButtonUp(UINT, CPoint)
    {
        buttons.push_back(WM_LBUTTONUP);
        ::ReleaseCapture();
    }
    void OnLButtonDblClk(UINT, CPoint) { buttons.push_back(WM_LBUTTONDBLCLK); }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Tracker, CWnd)
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_MOUSEHOVER, OnHover)
ON_MESSAGE(WM_MOUSELEAVE, OnLeave)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

TEST_F(PreTranslate, TrackMouseEventReportsHoverAndLeaveAndCaptureKeepsTheRelease)
{
    Tracker tracker;
    ASSERT_TRUE(
        tracker.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 70, 40, 40, 30, frame.m_hWnd, 12));
    QWidget* w = uitest::WidgetOf(tracker.m_hWnd);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    // Hover depends on a timer, so the test waits for the count and does not rely on one flush.
    EXPECT_TRUE(uitest::WaitUntil([&] { return tracker.hovers == 1; }));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
    EXPECT_TRUE(uitest::WaitUntil([&] { return tracker.leaves == 1; }));

    // Pressed on the tracker, released over the button: the capture keeps the release.
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // This event is sent to the button's widget, yet the tracker has to record it.
    QTest::mouseRelease(uitest::WidgetOf(button.m_hWnd), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    uitest::Flush();
    EXPECT_EQ(tracker.buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(::GetCapture(), nullptr);
}

// The toolkit delivers the second press of a double click as a press and a double click in one go.
void DoubleClick(QWidget* w, QPoint at)
{
    // held is the button state after the event, which is why a release passes NoButton.
    const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // The first click is fully handled before the second starts. The second press and the double
    // click are then sent with no flush between them, so they are still together when the queue is
    // drained.
    uitest::Flush();
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    uitest::Flush();
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    uitest::Flush();
}

// A parent window that notes the notification code of each WM_COMMAND, found in the high word of
// wParam, before passing it on.
class CommandSink : public CWnd {
public:
    std::vector<UINT> codes;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        codes.push_back(HIWORD(wParam));
        return CWnd::OnCommand(wParam, lParam);
    }
};

TEST_F(PreTranslate, TheSecondPressOfADoubleClickIsTheDoubleClickMessageAlone)
{
    Tracker tracker;
    ASSERT_TRUE(
        tracker.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 70, 40, 40, 30, frame.m_hWnd, 12));
    DoubleClick(uitest::WidgetOf(tracker.m_hWnd), QPoint(5, 5));
    // Four messages, with no second WM_LBUTTONDOWN: the double click replaces it.
    EXPECT_EQ(tracker.buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

    // Default processing gives the control the press with the double click: a list box still reports it.
    CommandSink sink;
    ASSERT_TRUE(sink.CreateEx(0, AfxRegisterWndClass(0), "sink", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, 0));
    CListBox list;
    // Without LBS_NOTIFY a list box does not tell its parent about double clicks.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(0, 0, 150, 150), &sink, 30));
    list.AddString("one");
    list.AddString("two");
    // The list is a scroll area in Qt, and its mouse input goes to the viewport, not to the outer
    // widget.
    auto* view = qobject_cast<QAbstractScrollArea*>(uitest::WidgetOf(list.m_hWnd));
    ASSERT_NE(view, nullptr);
    DoubleClick(view->viewport(), QPoint(10, 5));
    EXPECT_EQ(list.GetCurSel(), 0);
    // Only this code is counted, since the sink records any other notification of the list as
    // well.
    EXPECT_EQ(std::count(sink.codes.begin(), sink.codes.end(), UINT(LBN_DBLCLK)), 1);
}

} // namespace
