/*
 * Tests that message boxes are answered by a scripted answerer instead of a user, and that it
 * records the text, caption, owner and type of the requests. Only the first box has a scripted
 * answer; the other two, one of them raised on a worker thread, get their default button.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(MessageBoxes, AreAnsweredByTheTestAnswererWithTheApplicationTitle)
{
    uitest::App();
    uitest::ScopedTestResources resources;
    // The first box passes a null caption, which is replaced by this application name.
    CWinApp app("Olvanis QX");
    ui::ScopedTestAnswerer answerer;
    answerer->ScriptButton(IDNO);

    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    EXPECT_EQ(wnd.MessageBox("Overwrite the file?", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox(uitest::IDS_TEST), IDOK) << "unscripted: the default button";
    int fromWorker = 0;
    // MB_DEFBUTTON2 makes Cancel the default of the OK/Cancel pair, hence IDCANCEL. The join
    // completes the write to fromWorker before it is read.
    std::thread([&] { fromWorker = AfxMessageBox("Camera error occurred.", MB_OKCANCEL | MB_DEFBUTTON2); }).join();
    EXPECT_EQ(fromWorker, IDCANCEL);

    const auto requests = answerer->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].text, "Overwrite the file?");
    EXPECT_EQ(requests[0].caption, "Olvanis QX");
    EXPECT_EQ(requests[0].owner, wnd.m_hWnd);
    EXPECT_EQ(requests[1].text, "Stage moved.");
    EXPECT_EQ(requests[2].type, static_cast<UINT>(MB_OKCANCEL | MB_DEFBUTTON2));
}

} // namespace
