// The mark comment editor: it shows the viewer's selected comment, OK writes the edit back and
// Cancel leaves it, and Enter makes a new line instead of closing.
#include "MarkCommentDlg.h"
#include "PanelHost.h"

#include "res/ListResourceIds.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using panelstest::ActInModalLoop;

// Stands in for the viewer. Besides the current comment it keeps a list of writes, so a test can
// tell no write at all from a write that repeats the old text.
class RecordingTarget : public MarkCommentTarget {
public:
    std::string GetSelectedComment() override { return comment; }
    void SetSelectedComment(const std::string& text) override
    {
        comment = text;
        writes.push_back(text);
    }
    std::string comment = "dividing cell";
    std::vector<std::string> writes;
};

std::string EditText(CWnd& dlg)
{
    CString text;
    dlg.GetDlgItemText(IDC_COMMENT, text);
    return text;
}

void Click(CWnd& dlg, int id)
{
    // SendMessage returns only after the dialog has handled the click, so what follows in the
    // modal action sees its effect.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                    reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
}

TEST(MarkComment, ShowsTheCommentAndOkWritesItBackCancelDoesNot)
{
    panelstest::PanelHost host;
    const struct {
        const char* name;
        int button;
        std::vector<std::string> writes;
    } cases[] = {{"OK", IDOK, {"dividing cell, then apoptosis"}}, {"Cancel", IDCANCEL, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTarget target;
        MarkCommentDlg dlg(&host.main, &target);
        std::string shown, caption;
        CSize client;
        // The action has to be handed over before DoModal, which blocks until the dialog closes.
        // It must end with a click on a closing button, or DoModal would not return.
        ActInModalLoop([&] {
            ui::test::Flush();
            // Text, caption and size are copied out while the window exists and are compared after
            // DoModal, when it is gone.
            shown = EditText(dlg);
            CString title;
            dlg.GetWindowText(title);
            caption = title;
            CRect rect;
            dlg.GetClientRect(rect);
            client = rect.Size();
            if (c.button == IDOK)
                panelstest::SaveScreenshot(dlg.m_hWnd, "mark-comment");
            // The text is changed in both cases, so Cancel has a real edit to discard.
            dlg.SetDlgItemText(IDC_COMMENT, "dividing cell, then apoptosis");
            Click(dlg, c.button);
        });
        EXPECT_EQ(dlg.DoModal(), c.button);
        EXPECT_EQ(shown, "dividing cell");
        EXPECT_EQ(caption, "Mark Comment Input");
        EXPECT_EQ(client, CSize(304, 195));
        // OK must write exactly once and Cancel not at all, which is why the whole list is
        // compared and not just the last comment.
        EXPECT_EQ(target.writes, c.writes);
    }
}

TEST(MarkComment, EnterInTheCommentMakesANewLine)
{
    panelstest::PanelHost host;
    RecordingTarget target;
    target.comment = "";
    MarkCommentDlg dlg(&host.main, &target);
    bool open = false;
    std::string typed;
    ActInModalLoop([&] {
        CWnd* edit = dlg.GetDlgItem(IDC_COMMENT);
        edit->SetFocus();
        ui::test::Type(edit->m_hWnd, "first");
        ui::test::KeyPress(edit->m_hWnd, VK_RETURN);
        ui::test::Type(edit->m_hWnd, "second");
        // This Enter goes to the OK button instead of the edit. The dialog is expected to stay
        // open here too, so only the click below ends it.
        ui::test::KeyPress(dlg.GetDlgItem(IDOK)->m_hWnd, VK_RETURN);
        ui::test::Flush();
        // Both conditions are read before the click on OK: the window is still visible, and the
        // modal result is still -1, so no close has been requested either.
        open = dlg.IsWindowVisible() != FALSE && dlg.m_nModalResult == -1;
        typed = EditText(dlg);
        Click(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(open) << "Enter never closes the dialog";
    EXPECT_NE(typed.find("first"), std::string::npos);
    EXPECT_NE(typed.find('\n'), std::string::npos) << typed;
    // The line break must lie between the two words, which shows that Enter went in at the caret.
    EXPECT_GT(typed.find("second"), typed.find('\n'));
    // The target gets the text just as the edit held it, line break included.
    EXPECT_EQ(target.comment, typed);
}

} // namespace
