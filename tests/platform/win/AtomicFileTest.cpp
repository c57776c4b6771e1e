/*
 * Checks that a save replaces a file in one step or leaves the old one as it was, and that no
 * temporary file stays in the folder. Saves go through win::AtomicFile step by step (Open, Write,
 * Commit) or through win::WriteFileAtomically. A commit hook stands in for a failure just before
 * the rename, and a forked child that ends without clean-up stands in for a killed save. The hook
 * belongs to the class, not to an object, so a test that sets it must clear it again.
 */
#include "win/AtomicFile.h"
#include "win/Files.h"

#include "TestSandbox.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using tevok::test::ReadFileText;
using tevok::test::SandboxDir;
using tevok::test::WriteFileText;

namespace {

// Counts hidden names too, because the temporaries begin with a dot. A folder that cannot be
// opened counts as 0.
int CountEntries(const std::string& folder)
{
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                ++n;
        closedir(d);
    }
    return n;
}

// Clears the hook in its destructor, so it is gone even when an ASSERT leaves the test early.
struct HookReset {
    ~HookReset() { win::AtomicFile::SetCommitHookForTest(nullptr); }
};

} // namespace

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaryBehind)
{
    const std::string folder = SandboxDir() + "/atomic-ok";
    // The old text is longer than the new one, so writing over it in place would leave a tail
    // behind.
    WriteFileText(folder + "/f.cex", "old content that is longer than the new one");
    win::AtomicFile file;
    ASSERT_TRUE(file.Open(folder + "/f.cex") && file.Write("<?head?>") && file.Write("<new/>") && file.Commit());
    EXPECT_EQ(ReadFileText(folder + "/f.cex"), "<?head?><new/>");
    EXPECT_EQ(CountEntries(folder), 1);
}

TEST(AtomicFile, AFailureBeforeTheRenameKeepsTheOldFile)
{
    HookReset reset;
    const std::string folder = SandboxDir() + "/atomic-fail";
    WriteFileText(folder + "/f.cex", "previous");
    std::string seenTemp;
    // The hook gets the temporary's path before the rename, and returning false makes the commit
    // fail.
    win::AtomicFile::SetCommitHookForTest([&](const std::string& temp) {
        seenTemp = ReadFileText(temp);
        return false;
    });
    EXPECT_FALSE(win::WriteFileAtomically(folder + "/f.cex", "next"));
    EXPECT_EQ(seenTemp, "next") << "the data was complete on disk before the rename";
    EXPECT_EQ(ReadFileText(folder + "/f.cex"), "previous");
    EXPECT_EQ(CountEntries(folder), 1);
}

TEST(AtomicFile, ReportsAFolderThatCannotBeWritten)
{
    win::AtomicFile file;
    EXPECT_FALSE(file.Open(SandboxDir() + "/missing folder/f.cex"));
    EXPECT_NE(file.LastError(), 0);
    // After a failed Open, the later steps fail as well instead of touching anything.
    EXPECT_FALSE(file.Write("x"));
    EXPECT_FALSE(file.Commit());
}

TEST(AtomicFile, TheNextSaveRemovesTemporariesOfKilledSavesOnly)
{
    const std::string folder = SandboxDir() + "/atomic-killed";
    const std::string target = folder + "/f.cex";
    WriteFileText(target, "first");
    // A save killed between its writes and its rename: the process ends without any clean-up.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        win::AtomicFile file;
        file.Open(target);
        file.Write(std::string(1 << 16, 'x'));
        // _exit runs no destructors, so the AtomicFile cannot remove its temporary.
        _exit(0);
    }
    // Until it is reaped, the ended child is a zombie whose process id still exists. The save
    // below must find that id gone, so the wait comes first.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    std::string stale;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".f.cex.tmp" + std::to_string(child) + "-"))
            stale = entry.path().string();
    ASSERT_FALSE(stale.empty()) << "the killed save's temporary";

    // Temporaries of live processes (this one's own concurrent save among them), of other files,
    // and names that only look alike are kept.
    const std::vector<std::string> kept = {
        folder + "/.f.cex.tmp" + std::to_string(getpid()) + "-99",
        folder + "/.f.cex.tmp" + std::to_string(getppid()) + "-0",
        folder + "/.g.cex.tmp" + std::to_string(child) + "-0",
        folder + "/.f.cex.tmp" + std::to_string(child) + "-0.bak",
        folder + "/.f.cex.tmpx-0",
    };
    for (const std::string& path : kept)
        WriteFileText(path, "keep");

    EXPECT_TRUE(win::WriteFileAtomically(target, "second"));
    EXPECT_EQ(ReadFileText(target), "second");
    EXPECT_FALSE(std::filesystem::exists(stale));
    for (const std::string& path : kept)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    // The target and the five kept files, so 6 entries: neither the stale temporary nor one from
    // this save is left.
    EXPECT_EQ(CountEntries(folder), 1 + static_cast<int>(kept.size()));
}
