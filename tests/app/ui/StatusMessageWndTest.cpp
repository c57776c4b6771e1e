// The status window's coded texts, sizes and places, and a worker showing it while the interface
// thread waits with dispatch.
#include "StatusMessageText.h"
#include "StatusMessageWnd.h"
#include "WaitUtil.h"
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

namespace {

// Shows coded status messages in the real dialog and compares the label text, position, size and
// redraw interval with tables of expected values. The fixture builds a 1000 x 800 main window,
// creates the status dialog under it and hands over the two anchor points that some codes use as
// their place. Text and Place read the result back from the windows and not from the dialog's own
// fields. One test calls the dialog from a worker thread, and the last one checks the text
// function alone, without a window.
class StatusWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        ASSERT_TRUE(
            main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 800, nullptr, 0));
        ASSERT_TRUE(status.Create(IDD_STATUS_MESSAGE, &main));
        status.SetAnchors(kAnchorA, kAnchorB);
    }
    void TearDown() override
    {
        status.DestroyWindow();
        ui::RemoveResources(&ProgramResources());
    }
    CString Text() const
    {
        CString text;
        status.GetDlgItem(IDC_MESSAGE_LABEL)->GetWindowText(text);
        return text;
    }
    CRect Place() const
    {
        CRect rect;
        status.GetWindowRect(rect);
        // The window rectangle comes in screen coordinates; the anchors and centres are relative
        // to the main window's client area.
        main.ScreenToClient(rect);
        return rect;
    }
    const CPoint kAnchorA{20, 90};
    const CPoint kAnchorB{606, 250};
    CWnd main;
    // Declared after main, so it is destroyed before the window it was created under.
    CStatusMessageDlg status{nullptr};
};

TEST_F(StatusWindow, HiddenAfterCreationOnYellow)
{
    EXPECT_FALSE(status.IsWindowVisible());
    status.ShowMessage(12, -1, -1);
    const ui::test::Picture shot = ui::test::Grab(status.m_hWnd);
    EXPECT_EQ(shot.Pixel(3, 3), RGB(0xFF, 0xFF, 0xBF));
}

TEST_F(StatusWindow, CodesGiveTheirTextSizeAndPlace)
{
    const CPoint centre200x50((1000 - 200) / 2, (800 - 50) / 2);
    // Integer division rounds down: (1000 - 367) / 2 is 316 and (800 - 165) / 2 is 317.
    const CPoint centreDefault((1000 - 367) / 2, (800 - 165) / 2);
    // Most numbers arrive counted from 0 and are shown from 1, so 2 of 10 reads (3/10) and point
    // 1, 2 reads 2-3. The well number of code 10 is shown as given. The cases run on one dialog
    // without hiding it, so each must also replace the size, place and interval left by the case
    // before.
    const struct {
        int code, a, b;
        const char* text;
        CPoint at;
        CSize size;
        UINT interval;
    } cases[] = {
        {7, -1, -1, "Move to point...", kAnchorA, {367, 165}, 500},
        {5, 2, 10, "Writing (3/10)...", centre200x50, {200, 50}, 500},
        {10, 3, -1, "Moving well 3 ...", kAnchorA, {367, 165}, 500},
        {15, -1, -1, "Please wait...", kAnchorA, {367, 165}, 10},
        {8, 0, 0, "Please wait...", centreDefault, {367, 165}, 500},
        {14, -1, -1, "Please wait...", kAnchorB, {373, 168}, 500},
        {3, 1, 0, "Camera error occurred. Abort Time-lapse...", centreDefault, {367, 165}, 500},
        {6, 1, 2, "Registration of point 2-3 ...", kAnchorA, {367, 165}, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const UINT_PTR timer = status.ShowMessage(c.code, c.a, c.b);
        EXPECT_NE(timer, 0u);
        EXPECT_TRUE(status.IsWindowVisible());
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(Place(), CRect(c.at, c.size));
        CRect label;
        status.GetDlgItem(IDC_MESSAGE_LABEL)->GetWindowRect(label);
        // The label has to be resized with the window, or a change between 200 x 50 and 367 x 165
        // would cut off the text or leave a margin.
        EXPECT_EQ(label.Size(), c.size);
        EXPECT_EQ(status.RedrawInterval(), c.interval);
    }
    status.SetMessageWithName(5, 0, 4, "A1");
    EXPECT_EQ(Text(), "Writing A1 (1/4)...");
    status.HideMessage();
    EXPECT_FALSE(status.IsWindowVisible());
    // A timer id of 0 means that none is running.
    EXPECT_EQ(status.RedrawTimer(), 0u);
    status.HideMessage();
    EXPECT_FALSE(status.IsWindowVisible()) << "hiding twice only hides";
}

TEST_F(StatusWindow, WorkerShowsItsProgressWhileTheInterfaceThreadWaits)
{
    // Messages for a window are handled on the thread that created it, here the one running the
    // test. It must go on dispatching while it waits, or calls from the worker that send to the
    // dialog could block both threads.
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* dlg = static_cast<CStatusMessageDlg*>(p);
            dlg->ShowMessage(4, -1, -1);
            for (int step = 0; step < 3; ++step)
                dlg->SetMessage(4, step, 3);
            return 0;
        },
        &status, 0, nullptr);
    EXPECT_TRUE(WaitWithMessageLoop(worker));
    CloseHandle(worker);
    EXPECT_TRUE(status.IsWindowVisible());
    // The last step passed is 2 of 3, shown as (3/3).
    EXPECT_EQ(Text(), "Calculate (3/3)...");
    EXPECT_NE(status.RedrawTimer(), 0u);
}

TEST(StatusTexts, ArgumentRules)
{
    // Code 3 reads its two arguments as flags, a for the camera and b for the microscope. For the
    // other codes a negative index drops the number, and so does a total of 0, as in {5, 1, 0,
    // "A1"}, where the name is dropped with it. Codes without a text of their own, such as 0 and
    // 16, fall back to the waiting text.
    const struct {
        int code, a, b;
        const char* name;
        const char* text;
    } cases[] = {
        {1, 0, 0, nullptr, "Waiting a round..."},
        {2, 0, 0, nullptr, "Abort Time-lapse..."},
        {3, 1, 1, nullptr, "Camera and Microscope error occurred. Abort Time-lapse..."},
        {3, 0, 1, nullptr, "Microscope error occurred. Abort Time-lapse..."},
        {3, 0, 0, nullptr, "Error occurred. Abort Time-lapse..."},
        {4, 0, 0, nullptr, "Calculating..."},
        {5, -1, 3, nullptr, "Writing..."},
        {5, 1, 0, "A1", "Writing..."},
        {6, 4, -1, nullptr, "Registration of point 5 ..."},
        {6, -1, -1, nullptr, "Registration of new point..."},
        {7, 2, -1, nullptr, "Move to point 3 ..."},
        {9, 0, 0, nullptr, "Move to browse point..."},
        {10, 0, 0, nullptr, "Adjust multi-well focus..."},
        {11, 0, 0, nullptr, "Move to reference mark position..."},
        {13, 0, 2, nullptr, "Repair ids file (1/2)..."},
        {13, 1, 2, "P3", "Repair ids file of point P3 (2/2)..."},
        {13, -1, 0, nullptr, "Repair ids file..."},
        {0, 0, 0, nullptr, "Please wait..."},
        {16, 0, 0, nullptr, "Please wait..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StatusMessageText(c.code, c.a, c.b, c.name), c.text);
    }
}

} // namespace
