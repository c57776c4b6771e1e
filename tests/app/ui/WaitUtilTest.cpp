// Waits with dispatch against real worker threads, the queue utilities, window geometry, class
// tests and the bitmap helpers.
#include "AppTestResources.h"
#include "AppVersion.h"
#include "WaitUtil.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>

namespace {

constexpr UINT WM_ASK = WM_APP + 1;
constexpr UINT WM_NOTE = WM_APP + 2;

// Answers WM_ASK with twice its wParam, so 21 gives 42, and counts what reaches it. A count that
// is still zero after a wait shows that the message was not dispatched during it.
class Target : public CWnd {
public:
    std::atomic<int> asked{0};
    std::atomic<int> notes{0};
    std::vector<UINT> mouse;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ASK) {
            // WM_ASK is answered here and does not reach the base class, whereas a WM_NOTE is
            // counted and then passed on.
            ++asked;
            return static_cast<LRESULT>(wParam) * 2;
        }
        if (message == WM_NOTE)
            ++notes;
        // The range covers moves and the left, right and middle buttons; the wheel message lies
        // just above it.
        if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK)
            mouse.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class Waits : public ::testing::Test {
protected:
    // The edit control needs the target's handle as its parent, so the order is fixed. The flush
    // delivers messages left from creation, which keeps them out of the tests' own waits.
    void SetUp() override
    {
        ui::test::StartToolkit();
        ASSERT_TRUE(target.CreateEx(0, AfxRegisterWndClass(0), "t", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
        ASSERT_TRUE(edit.Create(WS_VISIBLE, CRect(5, 5, 150, 25), &target, 10));
        ui::test::Flush();
    }
    Target target;
    CEdit edit;
};

// Lives on the test's stack and is handed to the worker by address, so the test has to wait for
// the worker before it returns.
struct WorkerJob {
    HWND target;
    HWND edit;
    LRESULT answer = 0;
};

// The worker's SendMessage blocks until the interface thread runs the window procedure. A plain
// wait on the thread handle would leave both threads waiting for each other; the wait under test
// must serve such calls.
TEST_F(Waits, WorkerSendsAndWindowCallsAreServedWhileTheInterfaceThreadWaits)
{
    WorkerJob job{target.m_hWnd, edit.m_hWnd};
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* j = static_cast<WorkerJob*>(p);
            j->answer = ::SendMessage(j->target, WM_ASK, 21, 0);
            ::SetWindowText(j->edit, "from the worker");
            ::EnableWindow(j->edit, FALSE);
            return 0;
        },
        &job, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(WaitWithMessageLoop(worker));
    CloseHandle(worker);
    // Read after the worker has ended, so this field needs no atomic type.
    EXPECT_EQ(job.answer, 42);
    EXPECT_EQ(target.asked, 1);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, "from the worker");
    EXPECT_FALSE(edit.IsWindowEnabled());
}

// A posted message, unlike a sent one, does not hold up its sender. The worker can end while the
// message is still queued, and the count moves from 0 to 1 at the flush.
TEST_F(Waits, PostedMessagesStayQueuedUntilTheWaitEnds)
{
    WorkerJob job{target.m_hWnd, edit.m_hWnd};
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            ::PostMessage(static_cast<WorkerJob*>(p)->target, WM_NOTE, 0, 0);
            return 0;
        },
        &job, 0, nullptr);
    EXPECT_TRUE(WaitWithMessageLoop(worker));
    CloseHandle(worker);
    EXPECT_EQ(target.notes, 0) << "a posted message does not wake the paint-only wait";
    ui::test::Flush();
    EXPECT_EQ(target.notes, 1);
}

// Event go[i] releases threads[i]. The events are manual-reset and start unsignalled, so each
// thread blocks until the conductor picks it.
struct Ordered {
    HWND target = nullptr;
    HANDLE go[3] = {CreateEvent(nullptr, TRUE, FALSE, nullptr), CreateEvent(nullptr, TRUE, FALSE, nullptr),
                    CreateEvent(nullptr, TRUE, FALSE, nullptr)};
    HANDLE threads[3]{};
};

TEST_F(Waits, AllThreadsEndingOutOfOrderShrinkTheListAndEachRoundIsTraced)
{
    Ordered o;
    o.target = target.m_hWnd;
    auto waitOn = [](LPVOID e) -> DWORD {
        WaitForSingleObject(static_cast<HANDLE>(e), INFINITE);
        return 0;
    };
    for (int i = 0; i < 3; ++i)
        o.threads[i] = CreateThread(nullptr, 0, waitOn, o.go[i], 0, nullptr);
    // Ends threads 2, 3 and 1 in turn, each only once the waiting interface thread has served a
    // message sent after the previous one ended, so every end is seen by a wait of its own.
    HANDLE conductor = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* s = static_cast<Ordered*>(p);
            // Indexes, not thread numbers: 1, 2, 0 stands for threads 2, 3 and 1. Ending the
            // middle one first checks that the list closes the gap and keeps its order.
            for (const int next : {1, 2, 0}) {
                ::SendMessage(s->target, WM_ASK, 0, 0);
                SetEvent(s->go[next]);
                // The thread must really have ended before the next message is sent; setting its
                // event alone would let two ends fall into the same round of the wait.
                WaitForSingleObject(s->threads[next], INFINITE);
            }
            return 0;
        },
        &o, 0, nullptr);

    // Capture covers just the wait, since its trace on standard error is what the test compares.
    testing::internal::CaptureStderr();
    const BOOL all = TevokWaitWithMessageLoop(3, o.threads);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(all);
    char h[3][24];
    // The handle texts are built from the array after the wait, so the first expected line also
    // requires that the caller's array was not shortened or reordered.
    for (int i = 0; i < 3; ++i)
        std::snprintf(h[i], sizeof(h[i]), "0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(o.threads[i])));
    std::vector<std::string> lines;
    std::istringstream in(trace);
    // Keeps the text from the marker onwards, dropping any prefix on the line, and ignores lines
    // from other sources.
    for (std::string line; std::getline(in, line);)
        if (auto at = line.find("### TevokWaitWithMessageLoop"); at != std::string::npos)
            lines.push_back(line.substr(at));
    // With handles h0, h1 and h2, the end of index 1 leaves h0 and h2, then the end of index 2
    // leaves h0, and the last end gives the return line.
    const std::vector<std::string> expected = {
        std::string("### TevokWaitWithMessageLoop : count=3,") + h[0] + "," + h[1] + "," + h[2],
        std::string("### TevokWaitWithMessageLoop : count=2,") + h[0] + "," + h[2],
        std::string("### TevokWaitWithMessageLoop : count=1,") + h[0],
        "### TevokWaitWithMessageLoop : return",
    };
    EXPECT_EQ(lines, expected) << trace;

    // The conductor is not among the awaited threads and may still be finishing its last step. It
    // uses the local struct and the handles, so it has to end before they go.
    WaitForSingleObject(conductor, 10000);
    for (HANDLE t : o.threads)
        CloseHandle(t);
    CloseHandle(conductor);
    for (HANDLE e : o.go)
        CloseHandle(e);
}

TEST_F(Waits, AWaitOnNoHandleReturnsAtOnceAndDispatchesNothing)
{
    // Waiting for all of no handles is done before it starts; a wait for the queue alone would never end.
    target.PostMessage(WM_NOTE, 0, 0);
    // Leaves a paint pending beside the posted message, so both kinds of work are there for a wait
    // that would wrongly dispatch.
    target.Invalidate();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(TevokWaitWithMessageLoop(0, nullptr));
    // A valid array with a count of zero must behave like the null pointer: the count decides.
    HANDLE none[1] = {nullptr};
    EXPECT_TRUE(TevokWaitWithMessageLoop(0, none));
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("TevokWaitWithMessageLoop"), std::string::npos);
    EXPECT_EQ(target.notes, 0);
    ui::test::Flush();
    EXPECT_EQ(target.notes, 1);
}

// The harmless message is posted between two mouse messages, so the test shows that the discard
// picks by kind and does not empty the queue up to a certain point.
TEST_F(Waits, DiscardedMouseMessagesAreNeverDispatched)
{
    target.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    target.PostMessage(WM_NOTE);
    target.PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(4, 4));
    DiscardMouseMessages(target.m_hWnd);
    ui::test::Flush();
    EXPECT_TRUE(target.mouse.empty());
    EXPECT_EQ(target.notes, 1);
}

TEST(WindowUtil, ClassTestsCompareElevenCharactersWithoutCase)
{
    ui::test::StartToolkit();
    apptest::ScopedAppTestResources resources;
    CDialog dlg(apptest::IDD_FORM);
    ASSERT_TRUE(dlg.Create(apptest::IDD_FORM));
    // The class is registered by hand with the default procedure, because the test needs its name
    // and no behaviour. That name shares its first eight characters with ComboBox, so a bare
    // prefix comparison would accept it.
    WNDCLASS wc{};
    wc.lpfnWndProc = ::DefWindowProc;
    wc.lpszClassName = "ComboBoxEx32";
    ::RegisterClass(&wc);
    HWND extended =
        ::CreateWindowEx(0, "ComboBoxEx32", "", WS_CHILD, 0, 0, 10, 10, dlg.m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_NE(extended, nullptr);

    const HWND edit = dlg.GetDlgItem(apptest::IDC_FORM_EDIT)->m_hWnd;
    const HWND list = dlg.GetDlgItem(apptest::IDC_FORM_LIST)->m_hWnd;
    const HWND combo = dlg.GetDlgItem(apptest::IDC_FORM_COMBO)->m_hWnd;
    EXPECT_TRUE(IsEditControl(edit));
    EXPECT_FALSE(IsEditControl(combo));
    EXPECT_TRUE(IsListViewControl(list));
    EXPECT_TRUE(IsComboBoxControl(combo));
    EXPECT_FALSE(IsComboBoxControl(extended)) << "the extended combo box is another class";
    EXPECT_FALSE(IsEditControl(static_cast<const CWnd*>(nullptr)));
    // A window object without a window has no class to ask for; the test expects false, as for a
    // null pointer.
    CWnd unattached;
    EXPECT_FALSE(IsListViewControl(&unattached));
    EXPECT_TRUE(IsListViewControl(dlg.GetDlgItem(apptest::IDC_FORM_LIST)));
    ::DestroyWindow(extended);
}

TEST(WindowUtil, ClientSizeGrowAndOffset)
{
    ui::test::StartToolkit();
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "captioned", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 100,
                               100, nullptr, 0));
    CWnd child;
    ASSERT_TRUE(child.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 5, 7, 20, 20, frame.m_hWnd, 0));
    // The frame has a caption, so its outer size has to exceed 256 for the client area to measure
    // exactly that.
    SetClientSize(frame, 256, 256);
    CRect client;
    frame.GetClientRect(client);
    EXPECT_EQ(client.Width(), 256);
    EXPECT_EQ(client.Height(), 256);
    CRect before;
    frame.GetWindowRect(before);
    GrowWindow(frame, 10, -6);
    CRect after;
    frame.GetWindowRect(after);
    EXPECT_EQ(after.TopLeft(), before.TopLeft());
    EXPECT_EQ(after.Width(), before.Width() + 10);
    EXPECT_EQ(after.Height(), before.Height() - 6);
    // The child starts at (5, 7) and is 20 by 20. Moving its top by 30 gives (5, 37) to (25, 57),
    // with the size and left edge kept.
    OffsetWindowTop(child, 30);
    CRect moved;
    child.GetWindowRect(moved);
    // GetWindowRect gives screen coordinates; the expected rectangle is relative to the frame's
    // client area.
    frame.ScreenToClient(moved);
    EXPECT_EQ(moved, CRect(5, 37, 25, 57));
}

TEST(BitmapUtil, TransparentDrawRegionAndVersion)
{
    ui::test::StartToolkit();
    constexpr COLORREF key = RGB(0xF1, 0xD6, 0xD2);
    CDC source;
    ASSERT_TRUE(source.CreateCompatibleDC(nullptr));
    CBitmap picture;
    ASSERT_TRUE(picture.CreateBitmap(8, 4, 1, 32, nullptr));
    CBitmap* old = source.SelectObject(&picture);
    source.FillSolidRect(0, 0, 8, 4, key);
    // Position and size, not corners: the red block covers columns 2 to 4 and rows 1 to 2, so (5,
    // 1) is the first key pixel to its right.
    source.FillSolidRect(2, 1, 3, 2, RGB(200, 0, 0));

    CDC target;
    ASSERT_TRUE(target.CreateCompatibleDC(nullptr));
    CBitmap canvas;
    ASSERT_TRUE(canvas.CreateBitmap(8, 4, 1, 32, nullptr));
    CBitmap* oldCanvas = target.SelectObject(&canvas);
    target.FillSolidRect(0, 0, 8, 4, RGB(0, 0, 255));
    DrawTransparentBitmap(target, 0, 0, 8, 4, source, 0, 0, key);
    EXPECT_EQ(target.GetPixel(3, 2), RGB(200, 0, 0));
    EXPECT_EQ(target.GetPixel(0, 0), RGB(0, 0, 255)) << "key pixels leave the target as it was";
    EXPECT_EQ(target.GetPixel(5, 1), RGB(0, 0, 255));
    // GDI lets a bitmap be selected into one device context at a time, so the picture is released
    // before the region function reads it.
    target.SelectObject(oldCanvas);
    source.SelectObject(old);

    auto region = CreateRegionFromBitmap(picture, key);
    ASSERT_TRUE(region);
    CRect box;
    EXPECT_NE(region->GetRgnBox(box), NULLREGION);
    // The right and bottom edges are exclusive: (4, 2) is the last pixel inside and (5, 2) is
    // already out.
    EXPECT_EQ(box, CRect(2, 1, 5, 3));
    EXPECT_TRUE(region->PtInRegion(4, 2));
    EXPECT_FALSE(region->PtInRegion(5, 2));

    CBitmap allKey;
    allKey.CreateBitmap(6, 6, 1, 32, nullptr);
    source.SelectObject(&allKey);
    source.FillSolidRect(0, 0, 6, 6, key);
    source.SelectObject(old);
    // A readable bitmap of nothing but key pixels gives an empty region, which is distinct from
    // the null result for a bitmap that cannot be read.
    auto none = CreateRegionFromBitmap(allKey, key);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetRgnBox(box), NULLREGION);
    CBitmap empty;
    EXPECT_FALSE(CreateRegionFromBitmap(empty, key)) << "an unreadable bitmap gives no region";

    CBitmap splash;
    splash.CreateBitmap(400, 300, 1, 32, nullptr);
    DrawVersionText(splash);
    source.SelectObject(&splash);
    // Counts pixels whose red part, the low byte of a COLORREF, exceeds 128 in the strip where the
    // text belongs. A threshold of 20 pixels shows that text is there without depending on exact
    // glyph shapes.
    int white = 0;
    for (int y = 280; y < 300; ++y)
        for (int x = 30; x < 250; ++x)
            white += (source.GetPixel(x, y) & 0xFF) > 128;
    EXPECT_GT(white, 20) << "the version line is written at (30, 280)";
    EXPECT_EQ(source.GetPixel(10, 10), RGB(0, 0, 0));
    source.SelectObject(old);
    // Version 2.30 and build 150 combine as 230 * 10000 + 150.
    EXPECT_EQ(GetAppVersionNumber(), 2300150);
}

} // namespace
