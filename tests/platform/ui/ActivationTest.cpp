// WM_ACTIVATE follows the toolkit's activation of top-level windows: the window losing it hears
// WA_INACTIVE, the one gaining it WA_ACTIVE, each naming the other when it is one of ours.
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The other window is kept as a handle, so an entry can be compared later without relying on the
// CWnd object the handler was given.
struct Heard {
    UINT state;
    HWND other;
};

class Activated : public CWnd {
public:
    std::vector<Heard> heard;

protected:
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized)
    {
        heard.push_back({state, other ? other->m_hWnd : nullptr});
        CWnd::OnActivate(state, other, minimized);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Activated, CWnd)
ON_WM_ACTIVATE()
END_MESSAGE_MAP()

bool Create(Activated& w, int x)
{
    // A popup without a parent is a top-level window, which can be activated on its own.
    return w.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_CAPTION | WS_VISIBLE, x, 0, 120, 80, nullptr, 0) !=
        FALSE;
}

// Looks at the newest entry only, so activations heard during creation do not matter. A window
// that has heard nothing gives false.
bool Last(const Activated& w, UINT state, HWND other)
{
    return !w.heard.empty() && w.heard.back().state == state && w.heard.back().other == other;
}

TEST(Activation, ActivatingTwoWindowsInTurnTellsBothSides)
{
    uitest::App();
    Activated a;
    Activated b;
    ASSERT_TRUE(Create(a, 0));
    ASSERT_TRUE(Create(b, 200));

    uitest::WidgetOf(a.m_hWnd)->activateWindow();
    // Either partner is accepted, because b may or may not have been active after its creation.
    ASSERT_TRUE(uitest::WaitUntil([&] { return Last(a, WA_ACTIVE, b.m_hWnd) || Last(a, WA_ACTIVE, nullptr); }));
    // From here both windows' state is known, and the cleared lists let the next switch be counted
    // exactly.
    a.heard.clear();
    b.heard.clear();

    uitest::WidgetOf(b.m_hWnd)->activateWindow();
    ASSERT_TRUE(uitest::WaitUntil([&] { return Last(b, WA_ACTIVE, a.m_hWnd); }));
    // The wait watched b alone. This assertion also guards the index below.
    ASSERT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(a.heard[0].state, WA_INACTIVE);
    EXPECT_EQ(a.heard[0].other, b.m_hWnd);
    EXPECT_EQ(b.heard.size(), 1u) << "one activation, told once";

    a.heard.clear();
    b.heard.clear();
    uitest::WidgetOf(a.m_hWnd)->activateWindow();
    ASSERT_TRUE(uitest::WaitUntil([&] { return Last(a, WA_ACTIVE, b.m_hWnd); }));
    ASSERT_EQ(b.heard.size(), 1u);
    EXPECT_EQ(b.heard[0].state, WA_INACTIVE);
    EXPECT_EQ(b.heard[0].other, a.m_hWnd);

    a.DestroyWindow();
    b.DestroyWindow();
}

} // namespace
