#include "UiTestSupport.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using namespace uitest;

constexpr UINT WM_START = WM_APP + 5;
constexpr UINT WM_ASK = WM_APP + 6;

class TestDialog : public CDialog {
public:
    TestDialog() : CDialog(IDD_TEST) {}
    std::function<void(TestDialog&)> onStart;
    CString m_name;
    int m_number = 12;
    CString seenEditText;
    BOOL seenOkEnabled = TRUE;

    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, IDC_EDIT, m_name);
        DDX_Text(dx, IDC_NUMBER, m_number);
        DDV_MinMaxInt(dx, m_number, 0, 99);
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // Acts once the modal loop runs, as a person would.
        PostMessage(WM_START);
        return TRUE;
    }
    void OnCancel() override
    {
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
    LRESULT OnAsk(WPARAM w, LPARAM) { return static_cast<LRESULT>(w + 1); }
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
    ui::ScopedTestAnswerer answerer;
    TestDialog dlg;
    dlg.onStart = [](TestDialog& d) {
        d.SetDlgItemText(IDC_NUMBER, "x12");
        QTest::mouseClick(d.Item(IDOK), Qt::LeftButton);
        Flush();
        d.SetDlgItemText(IDC_NUMBER, "120");
        QTest::mouseClick(d.Item(IDOK), Qt::LeftButton);
        Flush();
        QTest::mouseClick(d.Item(IDCANCEL), Qt::LeftButton);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(answerer->MessageTexts(),
              (std::vector<std::string>{"Please enter an integer.", "Please enter an integer between 0 and 99."}));
}

TEST_F(Dialogs, WorkerCallsAreServedWhileTheModalLoopRuns)
{
    std::thread worker;
    std::atomic<LRESULT> answer{0};
    TestDialog dlg;
    dlg.onStart = [&](TestDialog& d) {
        worker = std::thread([&, hwnd = d.m_hWnd, edit = ::GetDlgItem(d.m_hWnd, IDC_EDIT), ok = ::GetDlgItem(d.m_hWnd, IDOK)] {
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
    const QImage shot = WidgetOf(dlg.m_hWnd)->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(247, 252, 253));
    CWnd* edit = dlg.GetDlgItem(IDC_EDIT);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetDlgCtrlID(), IDC_EDIT);
    EXPECT_EQ(dlg.GetDlgItem(4711), nullptr);
    dlg.DestroyWindow();
}

} // namespace
