// Printing from the acquired-images panel of the main window: the panel's Print button prints what
// the viewer shows through the choice and print dialogs.
#include "MainWindowSupport.h"

#include "AcquiredPanelDlg.h"
#include "ImageViewerDlg.h"
#include "ViewerFixture.h"

#include "OutsideTools.h"
#include "TestSandbox.h"

#include "res/DialogResourceIds.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace mainwndtest {
namespace {

// Two dialogs follow one another inside a single click: the choice dialog is worked by the timer
// below, the print dialog by the scripted answer.
TEST_F(MainWindowTest, PrintOfTheAcquiredPanelWritesThePages)
{
    TevokDlg& window = Start({1});
    viewertest::BuildExperiment(window.m_docAcquired, {"printwiring", 1, 3, {{1, 2, 3}}, 0, 1});
    {
        auto lists = window.m_docAcquired.Lists();
        lists->ratioValues.SetSize(3);
    }
    window.ChangeMode(kModeAcquired, 0);
    ASSERT_EQ(window.GetMode(), kModeAcquired);

    const std::string pdf = tevok::test::SandboxDir() + "/printwiring.pdf";
    // A file left by an earlier run could otherwise pass the page check.
    std::remove(pdf.c_str());
    m_answers->Clear();
    ui::TestAnswerer::Answer answer;
    // Accepts the print dialog with a file as its target, so no printer is needed.
    answer.accept = true;
    answer.print.outputFile = pdf;
    m_answers->Script(answer);
    // In the choice dialog's loop: Ph and the graph, then "Print".
    bool seen = false;
    QTimer::singleShot(0, [&seen] {
        HWND active = ::GetActiveWindow();
        char title[64] = {};
        if (!active || ::GetWindowText(active, title, sizeof title) <= 0 || std::string(title) != "Print")
            return;
        seen = true;
        CWnd* dialog = CWnd::FromHandle(active);
        // Counts through the ids, which relies on them being consecutive from the first pane to
        // the graph. Each box is set one way or the other, so the dialog's defaults do not matter.
        for (int id = IDC_PRINT_PANE1; id <= IDC_PRINT_GRAPH; ++id)
            dialog->SendDlgItemMessage(id, BM_SETCHECK,
                                       id == IDC_PRINT_PANE1 || id == IDC_PRINT_GRAPH ? BST_CHECKED : BST_UNCHECKED);
        ::PostMessage(active, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    AcquiredPanelDlg* panel = window.GetAcquiredPanel();
    ASSERT_NE(panel, nullptr);
    CWnd* print = panel->GetDlgItem(IDC_ACQ_PRINT);
    ASSERT_NE(print, nullptr);
    // Returns only after both dialogs have ended, so the checks below see the finished print.
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ACQ_PRINT, BN_CLICKED), reinterpret_cast<LPARAM>(print->m_hWnd));

    EXPECT_TRUE(seen);
    EXPECT_TRUE(m_answers->MessageTexts().empty()) << "no box, in particular no \"not available\" one";
    ASSERT_EQ(m_answers->Requests().size(), 1u);
    EXPECT_EQ(m_answers->Requests()[0].kind, ui::DialogKind::Print);
    ASSERT_TRUE(tevok::test::NeedTool("pdfinfo"));
    const std::string out = tevok::test::SandboxDir() + "/printwiring.out";
    // Error output goes to the same file, so a failing pdfinfo explains itself in the message
    // below.
    std::system(("pdfinfo '" + pdf + "' >'" + out + "' 2>&1").c_str());
    const std::string info = tevok::test::ReadFileText(out);
    // Two boxes were checked, one page each. The line break after the 2 keeps counts such as 20
    // from matching.
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
}

// With no experiment loaded, neither a mode number nor -1 may bring up a dialog or a message.
TEST_F(MainWindowTest, PrintWithoutAnExperimentSaysNothing)
{
    TevokDlg& window = Start({1});
    m_answers->Clear();
    window.PrintImages(3);
    window.PrintImages(-1);
    EXPECT_TRUE(m_answers->Requests().empty());
}

} // namespace
} // namespace mainwndtest
