#include "ui/DialogService.h"

#include <gtest/gtest.h>

TEST(DialogService, DefaultButtonFollowsStyleAndDefaultMark)
{
    const struct {
        UINT type;
        int button;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ui::DefaultButton(c.type), c.button);
    }
}

TEST(DialogService, TestAnswererRecordsRequestsAndAnswersFromItsScript)
{
    ui::ScopedTestAnswerer answerer;
    answerer->ScriptButton(IDNO);
    ui::TestAnswerer::Answer folder;
    folder.accept = true;
    folder.path = "/data/run1/";
    answerer->Script(folder);

    EXPECT_EQ(MessageBox(nullptr, "Overwrite?", "Tevok", MB_YESNO), IDNO);
    std::string chosen = "/data/";
    EXPECT_TRUE(ui::Dialogs()->FolderDialog(nullptr, chosen));
    EXPECT_EQ(chosen, "/data/run1/");
    EXPECT_EQ(MessageBox(nullptr, "Done.", "Tevok", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL) << "unscripted: default";
    ui::FileDialogRequest file;
    EXPECT_FALSE(ui::Dialogs()->FileDialog(nullptr, file)) << "unscripted dialogs are cancelled";

    EXPECT_EQ(answerer->MessageTexts(), (std::vector<std::string>{"Overwrite?", "Done."}));
    const auto requests = answerer->Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].kind, ui::DialogKind::Folder);
    EXPECT_EQ(requests[1].text, "/data/");
    EXPECT_EQ(requests[0].caption, "Tevok");
}
