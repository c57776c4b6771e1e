// Files, folders, sharing, known folders, temporary files and debug output.
#include "TestSandbox.h"

#include "win/Debug.h"
#include "win/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using tevok::test::FileExists;
using tevok::test::ReadFileText;
using tevok::test::SandboxDir;
using tevok::test::WriteFileText;

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own, named after the test, so tests cannot see each
// other's files or open handles.
class FilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = SandboxDir() + "/files/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an earlier run left behind, since the folder is not removed after a test.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    std::string P(const std::string& name) const { return m_dir + "/" + name; }
    // Shortens CreateFile to what the tests vary. By default the file is created when missing.
    static HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition = OPEN_ALWAYS,
                       DWORD flags = 0)
    {
        return CreateFile(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    }
    // Sorted, because a directory listing has no fixed order, so results can be compared as whole
    // lists.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string m_dir;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied at once, since the pointer from getenv may be invalid after
        // setenv.
        if (const char* old = std::getenv(name))
            m_old = old;
        // A null value removes the variable for the test.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // No stored value means the variable was not set before, which is different from set but
        // empty.
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Two opens go together only if each one's access is covered by the other's sharing. Example: a
// writer that shares reads admits a reader, but only if that reader shares writing, because the
// writer is already there.
TEST_F(FilesTest, SecondOpenFollowsTheSharingRules)
{
    constexpr DWORD R = GENERIC_READ;
    constexpr DWORD W = GENERIC_WRITE;
    constexpr DWORD SR = FILE_SHARE_READ;
    constexpr DWORD SW = FILE_SHARE_WRITE;
    const struct {
        const char* what;
        DWORD access1, share1, access2, share2;
        bool allowed;
    } cases[] = {
        {"exclusive writer refuses a reader", R | W, 0, R, SR | SW, false},
        {"exclusive reader refuses a reader", R, 0, R, SR | SW, false},
        {"readers sharing reads", R, SR, R, SR, true},
        {"writer sharing reads admits a reader", W, SR, R, SR | SW, true},
        {"reader must share the writer's write", W, SR, R, SR, false},
        {"writer sharing reads refuses a writer", W, SR, W, SR | SW, false},
        {"full sharing admits a writer", R | W, SR | SW, R | W, SR | SW, true},
        {"new exclusive open refused by an open reader", R, SR | SW, R, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = P("shared.dat");
        HANDLE first = Open(path, c.access1, c.share1);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        // OPEN_EXISTING, so the result depends only on the sharing rules and not on the file being
        // created.
        HANDLE second = Open(path, c.access2, c.share2, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
        // The error is read right after the failed open, before another call can replace it.
        if (second == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        else
            CloseHandle(second);
        CloseHandle(first);
        // Closing the handles frees the file again.
        HANDLE again = Open(path, R | W, 0, OPEN_EXISTING);
        // An open that shares nothing succeeds only if neither of the two handles left a claim
        // behind.
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        CloseHandle(again);
    }
}

TEST_F(FilesTest, RefusedOpenLeavesTheHoldersDataAlone)
{
    const std::string path = P("experiment.dat");
    WriteFileText(path, "precious frames");
    HANDLE holder = Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Both dispositions empty the file when they succeed. The sharing check must come before that,
    // or a refused open would already have destroyed the data.
    for (DWORD disposition : {CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_EQ(Open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    EXPECT_FALSE(DeleteFile(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    WriteFileText(P("other"), "x");
    // Replacing a file removes the old one, so an exclusive holder blocks it just as it blocks
    // DeleteFile.
    EXPECT_FALSE(MoveFileEx(P("other").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(holder);
    EXPECT_EQ(ReadFileText(path), "precious frames");

    // With FILE_SHARE_DELETE the file may be deleted while this handle is still open.
    HANDLE deletable = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    EXPECT_TRUE(DeleteFile(path.c_str()));
    CloseHandle(deletable);
}

// Runs `body` in a forked child and returns its exit code; the pipes let parent and child take
// turns without sleeping.
int ForkAndRun(int& toChild, int& fromChild, void (*body)(int in, int out, const std::string&), const std::string& path)
{
    // `down` carries bytes from parent to child and `up` carries them back; index 0 is the reading
    // end, index 1 the writing end.
    int down[2];
    int up[2];
    if (pipe(down) != 0 || pipe(up) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // Each side closes the ends it does not use. Otherwise a read would not see the end of the
        // pipe when the other process dies, and would wait forever.
        close(down[1]);
        close(up[0]);
        body(down[0], up[1], path);
        // Ends the child here, so it does not return into the test and run the rest of it a second
        // time.
        _exit(0);
    }
    close(down[0]);
    close(up[1]);
    toChild = down[1];
    fromChild = up[0];
    // The caller gets the child's process id and has to reap it with waitpid. A failed pipe or
    // fork gives -1.
    return pid;
}

TEST_F(FilesTest, ExclusiveOpenHoldsAgainstAnotherProcess)
{
    const std::string path = P("locked.dat");
    // The child holds the file: only flock() can tell this process about it.
    int toChild = -1;
    int fromChild = -1;
    // The lambda captures nothing, as it must to become a plain function pointer; the path travels
    // as an argument instead.
    const int pid = ForkAndRun(
        toChild, fromChild,
        [](int in, int out, const std::string& file) {
            HANDLE h = CreateFile(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
            // The first byte tells the parent how the open went, and that it is over.
            const char opened = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
            (void)!write(out, &opened, 1);
            // Keeps the file open until the parent has made its attempt and sends a byte.
            char go = 0;
            (void)!read(in, &go, 1);
            CloseHandle(h);
            (void)!write(out, &opened, 1);
        },
        path);
    ASSERT_GT(pid, 0);
    char reply = 0;
    // Blocks until the child has opened the file, so the refusal below cannot come too early.
    ASSERT_EQ(read(fromChild, &reply, 1), 1);
    ASSERT_EQ(reply, 'y');
    EXPECT_EQ(Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    ASSERT_EQ(write(toChild, "c", 1), 1);
    // The child's second byte comes after its CloseHandle, so the file is free by now.
    ASSERT_EQ(read(fromChild, &reply, 1), 1);
    HANDLE h = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    int status = 0;
    // Reaps the child, so no zombie is left behind.
    waitpid(pid, &status, 0);
    close(toChild);
    close(fromChild);

    // And the other way round: a child cannot open what this process holds exclusively.
    HANDLE held = Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child inherits this process's memory, with its record of the open handle, and still has
    // to be refused. It reports by exit code, because a failed expectation in the child would not
    // reach this process.
    if (child == 0) {
        HANDLE h2 = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        // 0 means refused for the right reason; an open that succeeds, or another error, gives 1.
        _exit(h2 == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1);
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    CloseHandle(held);
}

// Each row names a disposition, whether it opens, the last error afterwards and what is left in
// the existing file.
TEST_F(FilesTest, DispositionsAndTheirErrors)
{
    const std::string existing = P("existing.txt");
    const struct {
        const char* what;
        std::string path;
        DWORD disposition;
        bool opens;
        DWORD error;
        const char* contentAfter; // of `existing`
    } cases[] = {
        {"create new on existing", existing, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        {"create new", P("new1"), CREATE_NEW, true, ERROR_SUCCESS, "old"},
        {"open existing on missing", P("missing"), OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "old"},
        {"open in missing folder", P("nofolder/x"), OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, "old"},
        {"open always on existing", existing, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        {"open always creates", P("new2"), OPEN_ALWAYS, true, ERROR_SUCCESS, "old"},
        {"create always on existing", existing, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"truncate existing", existing, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        {"truncate missing", P("missing"), TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each row, because two of the rows empty the file.
        WriteFileText(existing, "old");
        HANDLE h = Open(c.path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        // The last error counts on success too: OPEN_ALWAYS and CREATE_ALWAYS report
        // ERROR_ALREADY_EXISTS when they open a file that was there. It is read before CloseHandle
        // can change it.
        EXPECT_EQ(GetLastError(), c.error);
        CloseHandle(h);
        EXPECT_EQ(ReadFileText(existing), c.contentAfter);
    }
}

TEST_F(FilesTest, ReadWriteAndPositionsBeyondFourGigabytes)
{
    const std::string path = P("big.dat");
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 5368709243 bytes: past 4 GiB, so both halves of a split size are in use. The high half is 1
    // and the low half is 5368709243 - 4294967296 = 1073741947.
    constexpr LONGLONG kSize = (5LL << 30) + 123;
    LARGE_INTEGER to{};
    to.QuadPart = kSize;
    // A position beyond the end is allowed. SetEndOfFile then makes the file that long without any
    // data being written.
    ASSERT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, kSize);
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(h, &high), static_cast<DWORD>(kSize & 0xFFFFFFFF));
    EXPECT_EQ(high, 1u);

    // The old split form of the position: low half returned, high half through the pointer.
    LONG moveHigh = 1;
    // High half 1 and low half 16 mean 4294967296 + 16. The new high half comes back through the
    // same variable.
    EXPECT_EQ(SetFilePointer(h, 16, &moveHigh, FILE_BEGIN), 16u);
    EXPECT_EQ(moveHigh, 1);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "frame", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    // Without the high half the position must fit 32 bits.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    // The end lies at 5368709243, which does not fit. INVALID_SET_FILE_POINTER can also be a valid
    // low half, so the last error is what tells a failure apart.
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);

    // The same place as the split position above, now as one 64-bit number, so reading "frame"
    // there shows that both forms agree.
    to.QuadPart = (4LL << 30) + 16;
    LARGE_INTEGER at{};
    ASSERT_TRUE(SetFilePointerEx(h, to, &at, FILE_BEGIN));
    EXPECT_EQ(at.QuadPart, to.QuadPart);
    char buf[8] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(h, buf, 5, &read, nullptr));
    EXPECT_EQ(std::string(buf, read), "frame");
    to.QuadPart = -2;
    ASSERT_TRUE(SetFilePointerEx(h, to, &at, FILE_END));
    // Asks for 8 bytes two bytes before the end. A short read is a success that reports 2.
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(read, 2u);
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(read, 0u) << "end of file reads nothing and succeeds";
    to.QuadPart = -1;
    // A position before the start of the file is refused.
    EXPECT_FALSE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);

    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesEx(path.c_str(), 0, &data));
    // The size read by path has to match the one read through the handle, split in the same way.
    EXPECT_EQ(data.nFileSizeHigh, 1u);
    EXPECT_EQ(data.nFileSizeLow, static_cast<DWORD>(kSize & 0xFFFFFFFF));
}

// A handle permits only the access it was opened with, whatever the file's own permissions would
// allow.
TEST_F(FilesTest, HandleAccessIsEnforced)
{
    const std::string path = P("ro.txt");
    WriteFileText(path, "abc");
    HANDLE h = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    DWORD n = 0;
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
    h = Open(path, GENERIC_WRITE, 0, OPEN_EXISTING);
    char c = 0;
    EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
    // A handle value that was never given out gets an error of its own, distinct from missing
    // access.
    EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x7ff0), &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FilesTest, LastWriteTimesRoundTripAndShowEverywhere)
{
    const std::string path = P("timed.dat");
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 2020-01-01 00:00:00 UTC plus 1.2345678 s, in 100 ns since 1601.
    const ULONGLONG stamp = 132223104000000000ULL + 12345678ULL;
    // A FILETIME is one 64-bit count split into two 32-bit halves.
    const FILETIME ft{static_cast<DWORD>(stamp & 0xFFFFFFFF), static_cast<DWORD>(stamp >> 32)};
    // The null pointers leave the creation and last-access times out of the call; only the last
    // write is set.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    FILETIME got{};
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &got));
    CloseHandle(h);
    EXPECT_EQ(got.dwLowDateTime, ft.dwLowDateTime);
    EXPECT_EQ(got.dwHighDateTime, ft.dwHighDateTime);

    struct stat st { };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The same instant in Unix time: 1577836800 for the start of 2020 plus 1 second, and the
    // remaining 0.2345678 s is 234567800 ns. The 100 ns steps must survive without rounding.
    EXPECT_EQ(st.st_mtim.tv_sec, 1577836801);
    EXPECT_EQ(st.st_mtim.tv_nsec, 234567800);

    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesEx(path.c_str(), 0, &data));
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, ft.dwLowDateTime);
    WIN32_FIND_DATA found{};
    // A path without wildcards finds just that one file, so the search data can be compared
    // directly.
    HANDLE find = FindFirstFile(path.c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(found.ftLastWriteTime.dwLowDateTime, ft.dwLowDateTime);
    FindClose(find);

    // A copy keeps the last-write time.
    ASSERT_TRUE(CopyFile(path.c_str(), P("copy.dat").c_str(), TRUE));
    // Compares both halves, since a copy stamped with the present time would differ.
    ASSERT_TRUE(GetFileAttributesEx(P("copy.dat").c_str(), 0, &data));
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, ft.dwLowDateTime);
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, ft.dwHighDateTime);
}

TEST_F(FilesTest, CopyMoveAndDelete)
{
    WriteFileText(P("a"), "alpha");
    WriteFileText(P("b"), "beta");

    // The last argument TRUE forbids overwriting, so the target must keep its text.
    EXPECT_FALSE(CopyFile(P("a").c_str(), P("b").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadFileText(P("b")), "beta");
    EXPECT_TRUE(CopyFile(P("a").c_str(), P("b").c_str(), FALSE));
    EXPECT_EQ(ReadFileText(P("b")), "alpha");
    EXPECT_FALSE(CopyFile(P("none").c_str(), P("c").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // The copy above overwrote b, so its own text is put back to make a wrong replacement visible.
    WriteFileText(P("b"), "beta");
    EXPECT_FALSE(MoveFileEx(P("a").c_str(), P("b").c_str(), 0));
    // An existing target gives a different error here than in CopyFile, which reports
    // ERROR_FILE_EXISTS.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(MoveFile(P("a").c_str(), P("b").c_str()));
    EXPECT_EQ(ReadFileText(P("a")), "alpha");
    EXPECT_EQ(ReadFileText(P("b")), "beta");
    EXPECT_TRUE(MoveFileEx(P("a").c_str(), P("b").c_str(), MOVEFILE_REPLACE_EXISTING));
    // A move takes the source away; the copy above left it in place.
    EXPECT_FALSE(FileExists(P("a")));
    EXPECT_EQ(ReadFileText(P("b")), "alpha");
    EXPECT_TRUE(MoveFile(P("b").c_str(), P("c").c_str()));
    EXPECT_EQ(ReadFileText(P("c")), "alpha");

    EXPECT_TRUE(DeleteFile(P("c").c_str()));
    EXPECT_FALSE(DeleteFile(P("c").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFile(P("nofolder/c").c_str()));
    // A missing file and a missing folder on the way to it are told apart by their errors.
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Entries(), std::vector<std::string>{}) << "no temporary file is left behind";
}

TEST_F(FilesTest, MoveToAnotherFileSystemCopiesOnlyWhenAllowed)
{
    // /dev/shm is a separate file system on most machines; skip where it is not.
    const std::string other = "/dev/shm/tevok-move-" + std::to_string(getpid());
    struct stat a { };
    struct stat b { };
    // On the same device a plain rename would succeed and the test would prove nothing.
    if (stat(m_dir.c_str(), &a) != 0 || stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    WriteFileText(P("frames"), "data");
    // A rename cannot cross file systems, so without MOVEFILE_COPY_ALLOWED the move fails and the
    // source stays.
    EXPECT_FALSE(MoveFileEx(P("frames").c_str(), other.c_str(), 0));
    EXPECT_EQ(GetLastError(), 17u) << "ERROR_NOT_SAME_DEVICE";
    EXPECT_TRUE(FileExists(P("frames")));
    EXPECT_TRUE(MoveFileEx(P("frames").c_str(), other.c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_FALSE(FileExists(P("frames")));
    EXPECT_EQ(ReadFileText(other), "data");
    // This file lies outside the test's own folder, so the fixture would never clear it.
    unlink(other.c_str());
}

TEST_F(FilesTest, FoldersAreCreatedAtEveryLevelAndRemovedWhenEmpty)
{
    // Mixes both separators. The backslash has to divide folders and not become part of a name, as
    // the check with plain slashes shows.
    const std::string deep = P("one\\two/three");
    EXPECT_EQ(SHCreateDirectoryEx(nullptr, deep.c_str(), nullptr), static_cast<int>(ERROR_SUCCESS));
    EXPECT_EQ(GetFileAttributes(P("one/two/three").c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    // This function returns its error code directly, and reports folders that already exist as an
    // error.
    EXPECT_EQ(SHCreateDirectoryEx(nullptr, deep.c_str(), nullptr), static_cast<int>(ERROR_ALREADY_EXISTS));

    EXPECT_FALSE(CreateDirectory(P("one").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // CreateDirectory makes only the last level, so the missing "x" is an error here, unlike with
    // SHCreateDirectoryEx.
    EXPECT_FALSE(CreateDirectory(P("x/y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // "one" still holds "two", and only empty folders are removed.
    EXPECT_FALSE(RemoveDirectory(P("one").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(RemoveDirectory(P("one/two/three").c_str()));
    EXPECT_EQ(GetFileAttributes(P("one/two/three").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, FreeDiskSpaceOfAFolder)
{
    ULARGE_INTEGER caller{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    ASSERT_TRUE(GetDiskFreeSpaceEx(m_dir.c_str(), &caller, &total, &free));
    EXPECT_GT(caller.QuadPart, 0u);
    // The share open to the caller can be smaller than the free space, as file systems may hold
    // back blocks for the administrator.
    EXPECT_LE(caller.QuadPart, free.QuadPart);
    EXPECT_LE(free.QuadPart, total.QuadPart);
    // The totals may be null when only the caller's share is wanted; here the folder itself is
    // missing.
    EXPECT_FALSE(GetDiskFreeSpaceEx(P("missing").c_str(), &caller, nullptr, nullptr));
}

TEST_F(FilesTest, FindMatchesPatternsAndSkipsDotEntries)
{
    // "[x].txt" is there because brackets are ordinary characters in these patterns, while Unix
    // globbing would read them as a set.
    for (const char* name : {"a.txt", "b.TXT", "c.dat", "noext", "[x].txt"})
        WriteFileText(P(name), "1");
    fs::create_directory(P("sub"));
    // Collects the names for one pattern. If the search cannot start, the result is empty and the
    // last error stays readable for the caller.
    auto find = [&](const std::string& pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATA data{};
        HANDLE h = FindFirstFile((m_dir + "\\" + pattern).c_str(), &data);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do
            names.emplace_back(data.cFileName);
        while (FindNextFile(h, &data));
        // The loop ends on any false result; this error shows that it was the end of the list and
        // not a failure.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        std::sort(names.begin(), names.end());
        return names;
    };
    using V = std::vector<std::string>;
    // Matching ignores case, so b.TXT belongs here. The bracket sorts before the letters in byte
    // order.
    EXPECT_EQ(find("*.txt"), (V{"[x].txt", "a.txt", "b.TXT"}));
    EXPECT_EQ(find("?.dat"), (V{"c.dat"}));
    EXPECT_EQ(find("*"), (V{"[x].txt", "a.txt", "b.TXT", "c.dat", "noext", "sub"}));
    // By the Windows rule, "*.*" also matches names without a dot, such as noext and sub.
    EXPECT_EQ(find("*.*"), (V{"[x].txt", "a.txt", "b.TXT", "c.dat", "noext", "sub"}));
    EXPECT_EQ(find("[x].txt"), (V{"[x].txt"}));
    EXPECT_EQ(find("*.none"), V{});
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    WIN32_FIND_DATA data{};
    EXPECT_EQ(FindFirstFile(P("nofolder/*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A folder's own path, without a wildcard, yields the folder itself and not its contents.
    HANDLE h = FindFirstFile(P("sub").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
}

TEST_F(FilesTest, ReparsePointFlagDoesNotFollowLinks)
{
    WriteFileText(P("target"), "t");
    ASSERT_EQ(symlink(P("target").c_str(), P("link").c_str()), 0);
    // Without the flag the link is followed and its target is opened.
    HANDLE h = Open(P("link"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // With the flag the link itself is meant, so the open fails instead of reaching the target.
    EXPECT_EQ(Open(P("link"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT),
              INVALID_HANDLE_VALUE);
}

TEST_F(FilesTest, WriteFileAtomicallyReplacesKeepsModeAndLeavesNoTemporary)
{
    const std::string path = P("settings.ini");
    ASSERT_TRUE(win::WriteFileAtomically(path, "first"));
    // Narrows the mode after the first save. The replacing file is a new one, so its mode has to
    // be carried over from the old file.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // The length is given because the text holds a zero byte, where a plain C string would end: 6
    // + 1 + 6 = 13.
    ASSERT_TRUE(win::WriteFileAtomically(path, std::string("second\0binary", 13)));
    EXPECT_EQ(ReadFileText(path), std::string("second\0binary", 13));
    struct stat st { };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type and keeps only the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"settings.ini"});

    EXPECT_FALSE(win::WriteFileAtomically(P("missing/settings.ini"), "x"));
    fs::create_directory(P("folder"));
    // A file cannot take the place of a folder. This save and the one before it must fail without
    // leaving a temporary, as the listing below shows.
    EXPECT_FALSE(win::WriteFileAtomically(P("folder"), "x"));
    EXPECT_EQ((Entries()), (std::vector<std::string>{"folder", "settings.ini"}));
}

// The same fixture under a separate suite name.
class KnownFolderTest : public FilesTest { };

TEST_F(KnownFolderTest, FoldersFollowTheXdgVariables)
{
    const std::string home = SandboxDir() + "/home";
    const std::string config = P("config");
    const std::string data = P("data");
    ScopedEnv c("XDG_CONFIG_HOME", config.c_str());
    ScopedEnv d("XDG_DATA_HOME", data.c_str());
    // Given with a trailing slash, which the result for CSIDL_PROGRAM_FILES must not have.
    ScopedEnv prog("TEVOK_PROGRAM_DIR", "/opt/tevok/");
    // Both per-user data folders lead to the configuration folder and both common ones to the data
    // folder; the documents folder depends on HOME alone.
    const struct {
        int csidl;
        std::string expected;
    } cases[] = {
        {CSIDL_APPDATA, config},        {CSIDL_LOCAL_APPDATA, config},         {CSIDL_COMMON_APPDATA, data},
        {CSIDL_COMMON_DOCUMENTS, data}, {CSIDL_PERSONAL, home + "/Documents"}, {CSIDL_PROGRAM_FILES, "/opt/tevok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csidl);
        char path[MAX_PATH] = {};
        ASSERT_EQ(SHGetFolderPath(nullptr, c.csidl, nullptr, 0, path), 0);
        EXPECT_EQ(std::string(path), c.expected);
    }
    // Asking for a path creates nothing. Only the create flag, or TRUE in SHGetSpecialFolderPath,
    // makes the folder.
    EXPECT_FALSE(FileExists(config));
    char path[MAX_PATH];
    // The flag is joined to the folder's id in the same argument, so the id has to be separated
    // from it again.
    ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), 0);
    EXPECT_TRUE(FileExists(config));
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_COMMON_APPDATA, TRUE));
    EXPECT_TRUE(FileExists(data));
}

TEST_F(KnownFolderTest, HomeStandsInForMissingOrRelativeXdgVariables)
{
    const std::string home = SandboxDir() + "/home";
    char path[MAX_PATH];
    {
        ScopedEnv c("XDG_CONFIG_HOME", nullptr);
        // A relative value counts as if it were not set, so the default below HOME is used.
        ScopedEnv d("XDG_DATA_HOME", "relative/data");
        ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_APPDATA, nullptr, 0, path), 0);
        EXPECT_EQ(std::string(path), home + "/.config");
        ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), 0);
        EXPECT_EQ(std::string(path), home + "/.local/share");
    }
    // Without HOME and XDG_CONFIG_HOME nothing is left to build a path from, so the calls report
    // an error rather than make up a folder.
    ScopedEnv h("HOME", nullptr);
    ScopedEnv c("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_APPDATA, nullptr, 0, path), static_cast<LONG>(0x80004005u));
    EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_PERSONAL, nullptr, 0, path), static_cast<LONG>(0x80004005u));
    EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, CSIDL_APPDATA, FALSE));
}

TEST_F(KnownFolderTest, ProgramFolderDefaultsToTheExecutablesFolder)
{
    ScopedEnv prog("TEVOK_PROGRAM_DIR", nullptr);
    char exe[PATH_MAX] = {};
    ASSERT_GT(GetModuleFileName(nullptr, exe, sizeof exe), 0u);
    // The kernel's own link to the running program serves as the reference.
    EXPECT_EQ(fs::path(exe), fs::read_symlink("/proc/self/exe"));
    EXPECT_EQ(win::GetProgramFolder(), fs::path(exe).parent_path().string());

    char small[4];
    // A buffer that is too small is filled with a cut-off path that still ends in a zero. The
    // return value is then the buffer's size, 4, and the last error tells this apart from a path
    // that fits.
    EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small[3], '\0');

    // A loaded library's handle names the library's file.
    Dl_info info{};
    // dladdr finds the loaded file that holds the function's address, so the test needs no library
    // name of its own.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&GetModuleFileName), &info), 0);
    // RTLD_NOLOAD gives a handle only if the library is already loaded. It still adds a reference,
    // which the dlclose below returns.
    void* lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    char name[PATH_MAX] = {};
    ASSERT_GT(GetModuleFileName(static_cast<HMODULE>(lib), name, sizeof name), 0u);
    // Only the file names are compared, since the two paths may be spelled differently.
    EXPECT_EQ(fs::path(name).filename(), fs::path(info.dli_fname).filename());
    dlclose(lib);
}

TEST_F(KnownFolderTest, TempFolderIsPrivateAndRefusedWhenNotOurs)
{
    char path[MAX_PATH] = {};
    // On success the result is the length without the closing zero, so the string can be built
    // from it directly.
    const DWORD n = GetTempPath(sizeof path, path);
    ASSERT_GT(n, 0u);
    const std::string temp(path, n);
    EXPECT_EQ(temp.back(), '/');
    struct stat st { };
    ASSERT_EQ(lstat(temp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the owner may enter, read or write the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // When the buffer is too short the result counts the closing zero as well, so it is one more
    // than the length above.
    EXPECT_EQ(GetTempPath(3, path), n + 1) << "a short buffer gets the size it needs";

    char name[MAX_PATH];
    // A unique number of 0 lets the function pick a free name and create the file. Only the first
    // three letters of the prefix are used, so "tevok" gives a name beginning with "tev".
    const UINT first = GetTempFileName(temp.c_str(), "tevok", 0, name);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(fs::path(name).filename().string().rfind("tev", 0), 0u);
    char other[MAX_PATH];
    ASSERT_NE(GetTempFileName(temp.c_str(), "tevok", 0, other), 0u);
    // The first file still exists, so the same request has to give a different name.
    EXPECT_STRNE(name, other);

    const std::string planted = P("tmp");
    // The place the temporary folder will have below TMPDIR: "tevok-" and the user's id. Each case
    // puts something unsuitable there beforehand.
    const std::string ours = planted + "/tevok-" + std::to_string(geteuid());
    ScopedEnv tmp("TMPDIR", planted.c_str());
    fs::create_directories(P("elsewhere"));
    const struct {
        const char* what;
        void (*plant)(const std::string& at, const std::string& target);
    } cases[] = {
        {"symbolic link",
         [](const std::string& at, const std::string& target) { fs::create_directory_symlink(target, at); }},
        {"someone else's folder",
         [](const std::string& at, const std::string&) {
             fs::create_directory(at);
             // Giving a folder to another user needs privileges that an ordinary test run lacks,
             // hence the skip.
             if (chown(at.c_str(), geteuid() + 4242, static_cast<gid_t>(-1)) != 0)
                 GTEST_SKIP() << "cannot hand a folder to another user here";
         }},
        {"a file", [](const std::string& at, const std::string&) { WriteFileText(at, "x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with an empty TMPDIR, so the object from the last case is gone.
        fs::remove_all(planted);
        fs::create_directories(planted);
        c.plant(ours, P("elsewhere"));
        // GTEST_SKIP only returns from the lambda, so the test has to check for it and leave on
        // its own.
        if (IsSkipped())
            return;
        // The call neither uses nor replaces what it finds there; it returns 0 with an access
        // error.
        EXPECT_EQ(GetTempPath(sizeof path, path), 0u);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
}

TEST(DebugOutput, WritesTheTextAsItStandsToStandardError)
{
    testing::internal::CaptureStderr();
    OutputDebugString("acquisition started\n");
    OutputDebugString("no line end");
    // A null text is accepted and writes nothing.
    OutputDebugString(nullptr);
    // Nothing is added to the texts: no line end after the second, and no prefix before either.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "acquisition started\nno line end");
}

} // namespace
