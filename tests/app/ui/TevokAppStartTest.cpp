// The real program started as child processes, offscreen: title, single instance, crash marker.
#include "PathUtil.h"
#include "Settings.h"
#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One running child with its output pipes.
class Child {
public:
    Child(const std::string& hooks, const std::vector<std::string>& extraEnv = {})
    {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("TEVOK_TEST_HOOKS", hooks.c_str(), 1);
            for (const std::string& e : extraEnv)
                putenv(const_cast<char*>(e.c_str()));
            execl(TEVOK_EXE, TEVOK_EXE, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Child()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
        if (err_ >= 0)
            close(err_);
    }

    // Reads output until `text` shows on standard output or the child closes it; false when the
    // bound passed first.
    bool WaitForOutput(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (stdout_.find(text) == std::string::npos) {
            if (!ReadSome(deadline))
                return false;
        }
        return true;
    }

    // Reads both pipes to their end and reaps the child; the exit status, or -1 past the bound.
    int Finish(std::chrono::seconds bound = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (out_ >= 0 || err_ >= 0) {
            if (!ReadSome(deadline))
                return -1;
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Kill()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }

    const std::string& Out() const { return stdout_; }
    const std::string& Err() const { return stderr_; }

private:
    bool ReadSome(std::chrono::steady_clock::time_point deadline)
    {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (out_ < 0 && err_ < 0))
            return false;
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0)
            return false;
        Drain(fds[0], out_, stdout_);
        Drain(fds[1], err_, stderr_);
        return true;
    }
    static void Drain(const pollfd& p, int& fd, std::string& into)
    {
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
            return;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
        } else {
            close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool reaped_ = false;
    std::string stdout_;
    std::string stderr_;
};

constexpr const char* kAlreadyStarted = "The Olvanis QX application has already started.";

TEST(TevokStart, FirstStartShowsTheEditionTitleAndEndsWithTheMarkerCleared)
{
    Child run("ready,close,nodialogs");
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_NE(run.Out().find("ready:Olvanis QX\n"), std::string::npos) << run.Out();
    EXPECT_EQ(GetExecFlag(GetIniFilePath()), 0);
}

TEST(TevokStart, SecondStartOnlyReportsAndAKilledRunLeavesTheMarkerSet)
{
    Child first("ready,nodialogs");
    ASSERT_TRUE(first.WaitForOutput("ready:")) << first.Err();
    EXPECT_EQ(GetExecFlag(GetIniFilePath()), 1) << "set while the main window runs";

    Child second("ready,close,nodialogs");
    EXPECT_EQ(second.Finish(), 0);
    EXPECT_NE(second.Err().find(kAlreadyStarted), std::string::npos) << second.Err();
    EXPECT_EQ(second.Out().find("ready:"), std::string::npos) << "no main window in a second instance";
    EXPECT_EQ(GetExecFlag(GetIniFilePath()), 1) << "the second instance leaves EXEC_FLAG alone";

    first.Kill();
    EXPECT_EQ(GetExecFlag(GetIniFilePath()), 1) << "a killed run leaves the marker";

    // The dead instance's lock counts as free.
    Child third("ready,close,nodialogs");
    EXPECT_EQ(third.Finish(), 0);
    EXPECT_NE(third.Out().find("ready:"), std::string::npos) << third.Err();
    EXPECT_EQ(third.Err().find(kAlreadyStarted), std::string::npos);
    EXPECT_EQ(GetExecFlag(GetIniFilePath()), 0);
}

TEST(TevokStart, InstanceLockOfAnotherUserIsReportedAndStartUpEnds)
{
    // A lock folder others may write is not the user's: the program must say so and end, not wait.
    const std::string runtime = tevok::test::SandboxDir() + "/foreign-run";
    mkdir(runtime.c_str(), 0700);
    const std::string lockDir = runtime + "/tevok-" + std::to_string(getuid());
    mkdir(lockDir.c_str(), 0700);
    chmod(lockDir.c_str(), 0777);
    SetExecFlag(GetIniFilePath(), 1);

    Child run("ready,close,nodialogs", {"XDG_RUNTIME_DIR=" + runtime});
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_NE(run.Err().find("instance lock belongs to another user"), std::string::npos) << run.Err();
    EXPECT_EQ(run.Out().find("ready:"), std::string::npos);
    EXPECT_EQ(GetExecFlag(GetIniFilePath()), 1);
    chmod(lockDir.c_str(), 0700);
}

} // namespace
