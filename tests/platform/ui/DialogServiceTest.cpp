/*
 * Runs dialog calls against scripted answers and checks both what the caller gets back and what
 * was recorded about the request. A test queues its answers first, makes the dialog call, then
 * reads the requests. ScopedTestAnswerer takes the place of the person for plain MessageBox and
 * ui::Dialogs() calls, while a local TestAnswerer is called directly. The two pure helpers, the
 * default button of a message box style and the URL of a folder, are checked from tables.
 */
#include "ui/DialogService.h"

#include <gtest/gtest.h>

TEST(DialogService, DefaultButtonFollowsStyleAndDefaultMark)
{
    // The default mark counts positions within the style's own buttons, so MB_DEFBUTTON2 is Cancel
    // for OK/Cancel but Retry for Abort/Retry/Ignore. The icon bits must not change the result.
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
    // Answers are used up in script order: IDNO goes to the first message box, the folder to the
    // next call. Once the script is empty, a message box gives its default button and a file
    // dialog is cancelled.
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
    // Unscripted calls are recorded too, which makes four. The folder request keeps the path
    // passed in, "/data/", although chosen was overwritten with the answer.
    const auto requests = answerer->Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].kind, ui::DialogKind::Folder);
    EXPECT_EQ(requests[1].text, "/data/");
    EXPECT_EQ(requests[0].caption, "Tevok");
}

TEST(DialogService, TheBitDepthPairAnswersAsAPersonCan)
{
    // Depth 1 is 8 bits, 2 is 16 bits, and 0 means no pair offered or no click. A final depth of 2
    // forces filter 4: with 1 offered, 2 clicked and filter 3 clicked, the result is depth 2 and
    // filter 4.
    const struct {
        const char* name;
        int offeredDepth;
        bool allowSixteen;
        int offeredFilter;
        int clickedDepth;
        int clickedFilter;
        int depth;
        int filter;
    } cases[] = {
        {"8 bits kept, a type chosen", 1, true, 2, 0, 3, 1, 3},
        {"16 bits clicked: the locked type", 1, true, 2, 2, 3, 2, 4},
        {"16 bits offered: the type list is locked", 2, true, 4, 0, 1, 2, 4},
        {"back to 8 bits frees the type list", 2, true, 4, 1, 2, 1, 2},
        {"a disabled 16 bits cannot be clicked", 1, false, 1, 2, 3, 1, 3},
        {"no pair offered: no depth comes back", 0, true, 1, 2, 2, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::TestAnswerer answerer;
        ui::TestAnswerer::Answer answer;
        answer.accept = true;
        answer.path = "/tmp/cell.tif";
        answer.bitDepth = c.clickedDepth;
        answer.filterIndex = c.clickedFilter;
        answerer.Script(answer);
        ui::FileDialogRequest request;
        request.open = false;
        request.filterIndex = c.offeredFilter;
        request.bitDepth = c.offeredDepth;
        request.allowSixteenBits = c.allowSixteen;
        request.sixteenBitFilter = 4;
        ASSERT_TRUE(answerer.FileDialog(nullptr, request));
        EXPECT_EQ(request.bitDepth, c.depth);
        EXPECT_EQ(request.filterIndex, c.filter);
        // The call writes its results into request, so the record must hold the values as they
        // were offered.
        const auto asked = answerer.Requests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].bitDepth, c.offeredDepth);
        EXPECT_EQ(asked[0].allowSixteenBits, c.allowSixteen);
        EXPECT_EQ(asked[0].filterIndex, c.offeredFilter);
    }
}

TEST(DialogService, AShownFolderIsRecordedAndItsUrlKeepsEveryByteOfThePath)
{
    ui::TestAnswerer answerer;
    EXPECT_TRUE(answerer.ShowFolder(nullptr, "/data/run 1;x/"));
    const auto asked = answerer.Requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, ui::DialogKind::ShowFolder);
    EXPECT_EQ(asked[0].text, "/data/run 1;x/");

    // Slashes stay, other special characters become percent codes, and a non-ASCII letter is
    // encoded byte by byte.
    const struct {
        const char* folder;
        const char* url;
    } cases[] = {
        {"/data/cells/", "file:///data/cells/"},
        {"/data/run 1;x/", "file:///data/run%201%3Bx/"},
        {"/a#b?c%d'e\"f$(g)", "file:///a%23b%3Fc%25d%27e%22f%24%28g%29"},
        {"/Zellen/\xC3\xA4", "file:///Zellen/%C3%A4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(ui::FolderUrl(c.folder), c.url);
    }
}
