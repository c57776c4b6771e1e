/*
 * Drives a template dialog the way a person or another thread would and checks how its run ends.
 * In the modal tests, DoModal starts the loop, OnInitDialog posts WM_START, and the handler calls
 * the test's onStart, which works on the controls from inside that loop. Results are checked after
 * DoModal returns, so whatever must be read from live controls is copied out before the window
 * goes. Flush lets pending messages take effect between steps. The last test creates the dialog
 * modeless and needs no onStart.
 */
#include "UiTestSupport.h"

#include "ui/TestDriver.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using namespace uitest;

// Both lie in the WM_APP range, which is left to applications, so they cannot clash with system
// messages.
constexpr UINT WM_START = WM_APP + 5;
constexpr UINT WM_ASK = WM_APP + 6;

// A test's onStart, or something it sets going, has to end the dialog, because otherwise DoModal
// does not return.
class TestDialog : public CDialog {
public:
    explicit TestDialog(CWnd* owner = nullptr) : CDialog(IDD_TEST, owner) { }
    std::function<void(TestDialog&)> onStart;
    int okCalls = 0;
    CString m_name;
    int m_number = 12;
    // Both are filled in by OnCancel. TRUE is the opposite of what the worker test expects, so
    // that test cannot pass on the initial value.
    CString seenEditText;
    BOOL seenOkEnabled = TRUE;

    void DoDataExchange(CDataExchange* dx) override
    {
        // The same code moves data both ways. The range check belongs right after the exchange of
        // its own field, since it tests the value just transferred.
        DDX_Text(dx, IDC_EDIT, m_name);
        DDX_Text(dx, IDC_NUMBER, m_number);
        DDV_MinMaxInt(dx, m_number, 0, 99);
    }
    BOOL OnInitDialog() override
    {
        // The base call comes first because it fills the controls from the members; the number
        // field thus starts at 12.
        CDialog::OnInitDialog();
        // Acts once the modal loop runs, as a person would.
        PostMessage(WM_START);
        return TRUE;
    }
    void OnOK() override
    {
        // Counted before the base call, which may refuse to close: a failed validation still
        // raises okCalls while the dialog stays open.
        ++okCalls;
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        // The controls have to be read before the base call ends the dialog, as they are gone once
        // DoModal has returned.
        GetDlgItemText(IDC_EDIT, seenEditText);
        seenOkEnabled = GetDlgItem(IDOK)->IsWindowEnabled();
        CDialog::OnCancel();
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        if (onStart)
            onStart(*this);
        return 0;
    }
    // Returning w + 1 shows that the handler's own result travels back to the sender: 41 gives 42.
    LRESULT OnAsk(WPARAM w, LPARAM) { return static_cast<LRESULT>(w + 1); }
    // Gives the Qt widget behind a control, so that QTest input enters through the toolkit and not
    // as a ready-made message.
    QWidget* Item(int id) { return WidgetOf(::GetDlgItem(m_hWnd, id)); }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestDialog, CDialog)
ON_MESSAGE(WM_START, OnStart)
ON_MESSAGE(WM_ASK, OnAsk)
END_MESSAGE_MAP()

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    ScopedTestResources resources;
};

TEST_F(Dialogs, ModalDialogFromTemplateEndsWithTheButtonTheUserChose)
{
    // Typed text reaches m_name when the dialog ends with OK, hence "cell A" in the Enter case.
    // The other cases type nothing and leave it empty.
    const struct {
        const char* name;
        std::function<void(TestDialog&)> act;
        INT_PTR result;
        const char* name_after;
    } cases[] = {
        {"OK clicked", [](TestDialog& d) { QTest::mouseClick(d.Item(IDOK), Qt::LeftButton); }, IDOK, ""},
        {"Cancel clicked", [](TestDialog& d) { QTest::mouseClick(d.Item(IDCANCEL), Qt::LeftButton); }, IDCANCEL, ""},
        {"Enter in the edit presses the default button",
         [](TestDialog& d) {
             QTest::keyClicks(d.Item(IDC_EDIT), "cell A");
             QTest::keyClick(d.Item(IDC_EDIT), Qt::Key_Return);
         },
         IDOK, "cell A"},
        {"Escape cancels", [](TestDialog& d) { QTest::keyClick(d.Item(IDC_EDIT), Qt::Key_Escape); }, IDCANCEL, ""},
        {"closing the window cancels", [](TestDialog& d) { d.SendMessage(WM_CLOSE); }, IDCANCEL, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dlg;
        dlg.onStart = c.act;
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(dlg.m_name, c.name_after);
        EXPECT_EQ(dlg.m_hWnd, nullptr) << "the window is gone after the modal run";
    }
}

TEST_F(Dialogs, FailedValidationKeepsTheDialogOpenAndSaysWhy)
{
    // Validation reports its failures in message boxes; the answerer takes them, so the run does
    // not wait for a person and the texts can be compared afterwards.
    ui::ScopedTestAnswerer answerer;
    TestDialog dlg;
    dlg.onStart = [](TestDialog& d) {
        d.SetDlgItemText(IDC_NUMBER, "x12");
        QTest::mouseClick(d.Item(IDOK), Qt::LeftButton);
        Flush();
        EXPECT_EQ(d.okCalls, 1);
        // m_nModalResult stays at -1 until something ends the dialog, so it tells an open dialog
        // from a closing one.
        EXPECT_EQ(d.m_nModalResult, -1) << "still open after a text that is no number";
        EXPECT_TRUE(d.IsWindowVisible());
        d.SetDlgItemText(IDC_NUMBER, "120");
        QTest::mouseClick(d.Item(IDOK), Qt::LeftButton);
        Flush();
        EXPECT_EQ(d.okCalls, 2);
        EXPECT_EQ(d.m_nModalResult, -1) << "still open after a number out of range";
        EXPECT_TRUE(d.IsWindowVisible());
        // Cancel skips validation: the dialog closes with the out-of-range 120 still in the field,
        // and no third message appears.
        QTest::mouseClick(d.Item(IDCANCEL), Qt::LeftButton);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(answerer->MessageTexts(),
              (std::vector<std::string>{"Please enter an integer.", "Please enter an integer between 0 and 99."}));
}

TEST_F(Dialogs, EnterDoesNotPressADisabledDefaultButton)
{
    TestDialog dlg;
    dlg.onStart = [](TestDialog& d) {
        d.GetDlgItem(IDOK)->EnableWindow(FALSE);
        d.GetDlgItem(IDC_EDIT)->SetFocus();
        ui::test::KeyPress(::GetDlgItem(d.m_hWnd, IDC_EDIT), VK_RETURN);
        Flush();
        EXPECT_EQ(d.okCalls, 0);
        EXPECT_EQ(d.m_nModalResult, -1);
        // The same key on the same control now works, which shows that the disabled button, and
        // not a lost key press, kept the dialog open before.
        d.GetDlgItem(IDOK)->EnableWindow(TRUE);
        ui::test::KeyPress(::GetDlgItem(d.m_hWnd, IDC_EDIT), VK_RETURN);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK) << "once enabled, Enter presses it";
    EXPECT_EQ(dlg.okCalls, 1);
}

TEST_F(Dialogs, ModalRunDisablesTheOwnerAndLeavesItAsItWas)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0));
    // The disabled case shows that the earlier state is restored and the owner is not simply
    // enabled at the end.
    for (const bool enabledBefore : {true, false}) {
        SCOPED_TRACE(enabledBefore ? "enabled owner" : "disabled owner");
        owner.EnableWindow(enabledBefore);
        TestDialog dlg(&owner);
        // Starts as TRUE so that the check below fails if onStart did not run.
        BOOL enabledDuring = TRUE;
        dlg.onStart = [&](TestDialog& d) {
            enabledDuring = owner.IsWindowEnabled();
            d.EndDialog(IDCANCEL);
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_FALSE(enabledDuring);
        EXPECT_EQ(owner.IsWindowEnabled() != FALSE, enabledBefore);
    }
    owner.DestroyWindow();
}

TEST_F(Dialogs, EscapeOnADroppedDownComboClosesTheListNotTheDialog)
{
    const struct {
        const char* name;
        std::function<void(HWND combo)> escape;
    } cases[] = {
        {"from the keyboard", [](HWND combo) { ui::test::KeyPress(combo, VK_ESCAPE); }},
        {"as a key message to the combo box", [](HWND combo) { ::PostMessage(combo, WM_KEYDOWN, VK_ESCAPE, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dlg;
        BOOL droppedBefore = FALSE;
        // The flags start at the values that fail, so a step that is not reached cannot look like
        // a success.
        BOOL droppedAfter = TRUE;
        bool openAfter = false;
        bool secondEscapeCancelled = false;
        dlg.onStart = [&](TestDialog& d) {
            const HWND combo = ::GetDlgItem(d.m_hWnd, IDC_COMBO);
            ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Phase"));
            ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Fluorescence"));
            ::SetFocus(combo);
            ui::test::DropDown(combo, true);
            Flush();
            droppedBefore = static_cast<BOOL>(::SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
            c.escape(combo);
            Flush();
            droppedAfter = static_cast<BOOL>(::SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
            openAfter = d.m_nModalResult == -1 && d.IsWindowVisible();
            // If the first Escape already ended the dialog, there is nothing left to try; DoModal
            // returns and the checks report it.
            if (!openAfter)
                return;
            // With the list closed, Escape is the dialog's.
            c.escape(combo);
            Flush();
            secondEscapeCancelled = d.m_nModalResult == IDCANCEL;
            // Ends the run even when the second Escape did nothing, so a failure shows up in the
            // flags and not as a hang.
            d.EndDialog(IDCANCEL);
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(droppedBefore);
        EXPECT_FALSE(droppedAfter);
        EXPECT_TRUE(openAfter);
        EXPECT_TRUE(secondEscapeCancelled);
    }
}

TEST_F(Dialogs, WorkerCallsAreServedWhileTheModalLoopRuns)
{
    // The thread starts inside the modal loop and is joined after it. Joining in onStart would
    // deadlock: the worker's SendMessage waits for this thread to handle the message, and this
    // thread would be waiting for the worker.
    std::thread worker;
    std::atomic<LRESULT> answer{0};
    TestDialog dlg;
    dlg.onStart = [&](TestDialog& d) {
        worker = std::thread(
            [&, hwnd = d.m_hWnd, edit = ::GetDlgItem(d.m_hWnd, IDC_EDIT), ok = ::GetDlgItem(d.m_hWnd, IDOK)] {
                // The cancel command is posted last, so OnCancel finds the new text and the
                // disabled OK button when it copies them.
                answer = ::SendMessage(hwnd, WM_ASK, 41, 0);
                ::SetWindowText(edit, "from worker");
                ::EnableWindow(ok, FALSE);
                ::PostMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
            });
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(dlg.seenEditText, "from worker");
    EXPECT_FALSE(dlg.seenOkEnabled);
}

TEST_F(Dialogs, ModelessDialogTakesTheApplicationDialogColours)
{
    CWinApp app;
    app.SetDialogBkColor(RGB(247, 252, 253), RGB(0, 0, 0));
    TestDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    dlg.ShowWindow(SW_SHOW);
    Flush();
    // Pixel (2, 2) lies in the corner of the dialog, clear of the controls, so it shows the
    // background colour.
    const QImage shot = WidgetOf(dlg.m_hWnd)->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(247, 252, 253));
    CWnd* edit = dlg.GetDlgItem(IDC_EDIT);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetDlgCtrlID(), IDC_EDIT);
    // An id that no control in the dialog has gives null.
    EXPECT_EQ(dlg.GetDlgItem(4711), nullptr);
    dlg.DestroyWindow();
}

} // namespace
