#include "win/AtomicFile.h"
#include "win/Files.h"

#include "TestSandbox.h"

#include <dirent.h>
#include <gtest/gtest.h>

using tevok::test::ReadFileText;
using tevok::test::SandboxDir;
using tevok::test::WriteFileText;

namespace {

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

struct HookReset {
    ~HookReset() { win::AtomicFile::SetCommitHookForTest(nullptr); }
};

} // namespace

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaryBehind)
{
    const std::string folder = SandboxDir() + "/atomic-ok";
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
    EXPECT_FALSE(file.Write("x"));
    EXPECT_FALSE(file.Commit());
}
