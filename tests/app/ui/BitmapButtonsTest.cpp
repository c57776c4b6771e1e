// Picture buttons driven by real input: bitmaps by state, press and release notifications with the
// capture, a double click counted as a second click, the check button.
#include "AppMessages.h"
#include "AppTestResources.h"
#include "BitmapButtons.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace apptest;

// A plain copy of a message's numbers. Pointers and handles in it are compared as values and not
// followed.
struct Note {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Parent window of both buttons that logs what they send it. Just three messages are logged, so a
// test can compare the length and order of notes exactly without noise from painting or
// activation.
class Panel : public CWnd {
public:
    std::vector<Note> notes;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TEVOK_HOVER_PRESSED || message == WM_TEVOK_HOVER_RELEASED || message == WM_COMMAND)
            notes.push_back({message, wParam, lParam});
        // Logged messages still go on to the base class, so recording does not alter how they are
        // handled.
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int Count(UINT message) const
    {
        int n = 0;
        for (const Note& note : notes)
            n += note.message == message;
        return n;
    }
};

class Buttons : public ::testing::Test {
protected:
    // The order matters: the toolkit starts before the first window, the panel exists before its
    // children, and each button is subclassed before its bitmaps are loaded. The hover button
    // starts at x = 10 and grows to 40 pixels wide, so it ends at 50 and stays clear of the check
    // button at 100.
    void SetUp() override
    {
        ui::test::StartToolkit();
        ASSERT_TRUE(
            panel.CreateEx(0, AfxRegisterWndClass(0), "panel", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0));
        ASSERT_TRUE(hover.SubclassWindow(MakeButton(21, "", BS_PUSHBUTTON, 10)));
        hover.LoadBitmaps(IDB_NORMAL, IDB_PRESSED, IDB_HOVER, IDB_DISABLED);
        ASSERT_TRUE(check.SubclassWindow(MakeButton(22, "Live", BS_AUTORADIOBUTTON | BS_PUSHLIKE, 100)));
        check.LoadBitmaps(IDB_NORMAL, IDB_CHECKED, IDB_DISABLED);
        ui::test::Flush();
    }
    // For a child window the menu argument carries the control id, hence the cast. The window
    // starts at 20 x 20, smaller than the test bitmaps, so a later size of 40 x 30 can only come
    // from loading them.
    HWND MakeButton(int id, const char* text, DWORD style, int x)
    {
        return ::CreateWindowEx(0, WC_BUTTON, text, WS_CHILD | WS_VISIBLE | style, x, 10, 20, 20, panel.m_hWnd,
                                reinterpret_cast<void*>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    // Reads a pixel close to the top left corner. Tests compare it with the same pixel of a
    // bitmap, so the expected colour is not written out twice.
    static COLORREF Shown(CWnd& button) { return ui::test::Grab(button.m_hWnd).Pixel(3, 3); }

    // Members are destroyed in reverse order, so the resource tables declared first outlast the
    // buttons and the panel.
    ScopedAppTestResources resources;
    Panel panel;
    CHoverButton hover;
    CBitmapCheckButton check{0};
};

// Walks up the order of precedence by adding one condition at a time without clearing the earlier
// ones: hover, then pressed while hovering, then disabled while both hold. The conditions are then
// cleared again to show that the normal bitmap returns.
TEST_F(Buttons, HoverButtonShowsTheBitmapOfItsState)
{
    CRect rect;
    hover.GetWindowRect(rect);
    EXPECT_EQ(rect.Size(), CSize(40, 30)) << "sized to the normal bitmap";
    EXPECT_EQ(hover.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);

    EXPECT_EQ(Shown(hover), BitmapPixel(IDB_NORMAL, 3, 3));
    // A sent message is handled before the call returns, so the picture can be checked without
    // waiting.
    hover.SendMessage(WM_MOUSEHOVER);
    EXPECT_EQ(Shown(hover), BitmapPixel(IDB_HOVER, 3, 3));
    hover.SetState(TRUE);
    EXPECT_EQ(Shown(hover), BitmapPixel(IDB_PRESSED, 3, 3)) << "pressed wins over hover";
    hover.EnableWindow(FALSE);
    EXPECT_EQ(Shown(hover), BitmapPixel(IDB_DISABLED, 3, 3)) << "disabled wins over pressed and hover";
    hover.EnableWindow(TRUE);
    hover.SetState(FALSE);
    hover.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(Shown(hover), BitmapPixel(IDB_NORMAL, 3, 3));
}

// Here the hover state comes from pointer movement instead of a sent message. It is reported after
// the pointer has rested for a while, so the test polls for it.
TEST_F(Buttons, PointerRestingOnTheButtonHoversUntilItLeaves)
{
    ui::test::MoveMouse(hover.m_hWnd, {5, 5});
    ASSERT_TRUE(ui::test::WaitUntil([&] { return hover.IsHovering() != FALSE; }));
    ui::test::MouseLeave(hover.m_hWnd);
    EXPECT_TRUE(ui::test::WaitUntil([&] { return hover.IsHovering() == FALSE; }));
}

TEST_F(Buttons, LoadingTheSameIdsAgainChangesNothing)
{
    // 25 x 25 matches no bitmap, so a reload that fits the button to its picture would be noticed.
    hover.SetWindowPos(nullptr, 0, 0, 25, 25, SWP_NOMOVE | SWP_NOZORDER);
    hover.LoadBitmaps(IDB_NORMAL, IDB_PRESSED, IDB_HOVER, IDB_DISABLED);
    CRect rect;
    hover.GetWindowRect(rect);
    EXPECT_EQ(rect.Size(), CSize(25, 25)) << "no reload, no resize";
    // One changed id out of four is enough to load again and take the new size.
    hover.LoadBitmaps(IDB_WIDE, IDB_PRESSED, IDB_HOVER, IDB_DISABLED);
    hover.GetWindowRect(rect);
    EXPECT_EQ(rect.Size(), CSize(64, 24));
    // The check button reports through its return value whether anything was loaded: false for the
    // ids given in SetUp, true once the third one differs.
    EXPECT_FALSE(check.LoadBitmaps(IDB_NORMAL, IDB_CHECKED, IDB_DISABLED));
    EXPECT_TRUE(check.LoadBitmaps(IDB_NORMAL, IDB_CHECKED, IDB_WIDE));
}

TEST_F(Buttons, PressAndReleaseAreNotifiedWithTheCaptureOnlyWithANotifyId)
{
    const HWND w = hover.m_hWnd;
    ui::test::Click(w, {5, 5});
    ui::test::Flush();
    EXPECT_EQ(panel.Count(WM_TEVOK_HOVER_PRESSED), 0);
    EXPECT_EQ(panel.Count(WM_TEVOK_HOVER_RELEASED), 0);
    EXPECT_EQ(panel.Count(WM_COMMAND), 1) << "an ordinary click";

    // The first click left a WM_COMMAND in the log; clearing it lets the indexes below start at
    // the press.
    panel.notes.clear();
    hover.m_nNotifyId = 7;
    ui::test::MouseDown(w, {5, 5});
    ui::test::Flush();
    // A single note here also shows that no WM_COMMAND is sent while the button is still down.
    ASSERT_EQ(panel.notes.size(), 1u);
    EXPECT_EQ(panel.notes[0].message, WM_TEVOK_HOVER_PRESSED);
    EXPECT_EQ(panel.notes[0].wParam, reinterpret_cast<WPARAM>(hover.m_hWnd));
    EXPECT_EQ(panel.notes[0].lParam, 7);
    EXPECT_EQ(::GetCapture(), hover.m_hWnd);
    // Dragged off the button and released there: the release still comes.
    ui::test::MouseUp(w, {150, 120});
    ui::test::Flush();
    ASSERT_EQ(panel.Count(WM_TEVOK_HOVER_RELEASED), 1);
    // Index 1 pins the order: the release is the very next logged message after the press.
    EXPECT_EQ(panel.notes[1].message, WM_TEVOK_HOVER_RELEASED);
    EXPECT_EQ(panel.notes[1].lParam, 7);
    EXPECT_EQ(::GetCapture(), nullptr);
}

// The sequence is a full click, a second press that arrives as a double click, and its release.
// Without handling of the double click the second press would be lost and one WM_COMMAND would
// come instead of two.
TEST_F(Buttons, DoubleClickCountsAsASecondClick)
{
    const HWND w = hover.m_hWnd;
    ui::test::Click(w, {5, 5});
    ui::test::DoubleClickPress(w, {5, 5});
    ui::test::Flush();
    EXPECT_EQ(Shown(hover), BitmapPixel(IDB_PRESSED, 3, 3)) << "shown pressed until the release";
    ui::test::MouseUp(w, {5, 5});
    ui::test::Flush();
    ASSERT_EQ(panel.Count(WM_COMMAND), 2);
    // Checking each note as a click of button 21 also shows that nothing else was logged, since no
    // notify id is set.
    for (const Note& note : panel.notes) {
        EXPECT_EQ(LOWORD(note.wParam), 21);
        EXPECT_EQ(HIWORD(note.wParam), BN_CLICKED);
        EXPECT_EQ(note.lParam, reinterpret_cast<LPARAM>(hover.m_hWnd));
    }
    EXPECT_EQ(Shown(hover), BitmapPixel(IDB_NORMAL, 3, 3));
}

TEST_F(Buttons, CheckButtonTogglesOnEveryClickAndShowsItsState)
{
    EXPECT_EQ(check.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    const HWND w = check.m_hWnd;
    EXPECT_EQ(check.GetCheck(), 0);
    // An automatic radio button would stay at 1 after the first click; the run 1, 0, 1 shows that
    // the class toggles by itself.
    for (const int expected : {1, 0, 1}) {
        ui::test::Click(w, {5, 5});
        ui::test::Flush();
        EXPECT_EQ(check.GetCheck(), expected);
    }
    EXPECT_EQ(panel.Count(WM_COMMAND), 3) << "the parent sees every click";
    EXPECT_EQ(Shown(check), BitmapPixel(IDB_CHECKED, 3, 3));
    check.SetCheck(0);
    EXPECT_EQ(Shown(check), BitmapPixel(IDB_NORMAL, 3, 3));
    check.SetCheck(1);
    EXPECT_EQ(check.GetCheck(), 1);
    EXPECT_EQ(Shown(check), BitmapPixel(IDB_CHECKED, 3, 3)) << "checked without a click";
    // The button is still checked at this point, so this also shows that disabled wins over
    // checked.
    check.EnableWindow(FALSE);
    EXPECT_EQ(Shown(check), BitmapPixel(IDB_DISABLED, 3, 3));
}

// Tells the caption's inks apart by brightness. The order of the checks matters: the enabled
// picture has a white glyph that would fall into the 240 to 255 band, so the white shadow is
// looked for only after disabling. The disabled face of 170 and its glyph of 230 lie outside the
// bands used.
TEST_F(Buttons, CaptionIsInkWhenEnabledAndEmbossedGreyWhenDisabled)
{
    // Text is smoothed: pixels are counted by band. The test faces hold none of these bands.
    const auto count = [](CWnd& button, int low, int high) {
        const ui::test::Picture shot = ui::test::Grab(button.m_hWnd);
        int n = 0;
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x) {
                const COLORREF p = shot.Pixel(x, y);
                const int r = GetRValue(p), g = GetGValue(p), b = GetBValue(p);
                const int lo = std::min({r, g, b}), hi = std::max({r, g, b});
                // Counts a pixel when its channels lie within the band and differ by less than 8,
                // which means near grey. The face (60, 120, 200) has a spread of 140 and is left
                // out.
                n += lo >= low && hi <= high && hi - lo < 8;
            }
        return n;
    };
    EXPECT_GT(count(check, 0, 50), 0) << "black caption";
    check.EnableWindow(FALSE);
    EXPECT_EQ(count(check, 0, 50), 0);
    EXPECT_GT(count(check, 120, 150), 0) << "grey caption";
    EXPECT_GT(count(check, 240, 255), 0) << "its white shadow";
}

TEST_F(Buttons, DoubleClickAsTheToolkitDeliversItNotifiesLikeThePlatform)
{
    // The toolkit reports the second press as a press followed by a double click; the platform
    // reports the double click alone, so the press is notified once and the release after the
    // double click is the second and last click.
    hover.m_nNotifyId = 7;
    ui::test::DoubleClick(hover.m_hWnd, {5, 5});
    ui::test::Flush();
    // Five notes and not six: the second press is missing, while each release comes just before
    // the WM_COMMAND of its click.
    const UINT expected[] = {WM_TEVOK_HOVER_PRESSED, WM_TEVOK_HOVER_RELEASED, WM_COMMAND, WM_TEVOK_HOVER_RELEASED,
                             WM_COMMAND};
    // The length is asserted first so that the loop cannot read past the end of notes.
    ASSERT_EQ(panel.notes.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panel.notes[i].message, expected[i]);
    }
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(Shown(hover), BitmapPixel(IDB_NORMAL, 3, 3));
}

TEST_F(Buttons, HoverButtonShowsItsBackgroundColourInTheKeyedCornersAndAroundThePicture)
{
    // A round picture whose corners are the key colour, as the program's tables draw them.
    static const ui::BitmapTemplate kRound[] = {{9590, 20, 20, ui::Glyph::Dot, ui::BitmapState::Normal,
                                                 ui::BitmapShape::Circle, RGB(60, 120, 200), RGB(255, 255, 255),
                                                 nullptr}};
    // Built by a lambda so that only the fields that matter are set and the others keep their
    // defaults. The key colour is what marks the corners outside the circle as see-through.
    static const ui::ResourceTables kTables = [] {
        ui::ResourceTables t;
        t.bitmaps = kRound;
        t.bitmapCount = 1;
        t.keyColour = kButtonKeyColor;
        return t;
    }();
    ui::InstallResources(&kTables);
    hover.LoadBitmaps(9590, 9590, 9590, 9590);
    // Must follow LoadBitmaps, which fits the button to the picture. At 30 x 24 around a 20 x 20
    // picture, part of the button is left for the background to fill.
    hover.SetWindowPos(nullptr, 0, 0, 30, 24, SWP_NOMOVE | SWP_NOZORDER);
    // A COLORREF holds red in its lowest byte, so RGB(0xE9, 0xEF, 0xF0) is the number 0xF0EFE9.
    const COLORREF panelColour = RGB(0xE9, 0xEF, 0xF0); // a panel of 0xF0EFE9
    hover.SetBackgroundColor(panelColour);
    ui::test::Flush();
    const auto shot = ui::test::Grab(hover.m_hWnd);
    EXPECT_EQ(shot.Pixel(0, 0), panelColour) << "a keyed corner";
    EXPECT_EQ(shot.Pixel(27, 21), panelColour) << "beside the picture";
    EXPECT_NE(shot.Pixel(10, 10), panelColour) << "the picture itself";

    // CLR_INVALID is no real colour and serves to take the set background away again.
    hover.SetBackgroundColor(CLR_INVALID);
    ui::test::Flush();
    EXPECT_NE(ui::test::Grab(hover.m_hWnd).Pixel(0, 0), panelColour) << "back to the button's own background";
    // The checks above are EXPECTs, which carry on after a failure, so this removal is still
    // reached.
    ui::RemoveResources(&kTables);
}

} // namespace
