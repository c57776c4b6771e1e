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
    // The parent keeps the read ends of two pipes and the forked child gets the write ends as its
    // standard output and error. The hooks string reaches the program through TEVOK_TEST_HOOKS, so
    // each test picks its behaviour without arguments.
    Child(const std::string& hooks, const std::vector<std::string>& extraEnv = {})
    {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("TEVOK_TEST_HOOKS", hooks.c_str(), 1);
            // putenv keeps the pointer it is given instead of copying; the strings live in the
            // child's own memory until execl replaces it.
            for (const std::string& e : extraEnv)
                putenv(const_cast<char*>(e.c_str()));
            execl(TEVOK_EXE, TEVOK_EXE, static_cast<char*>(nullptr));
            // Reached when execl fails. _exit skips the exit handlers and buffered output
            // inherited from the test process, and Finish then returns 127.
            _exit(127);
        }
        // The parent must give up its write ends, or read would not report end of file after the
        // child exits and Finish would run into its bound.
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Child()
    {
        // A reaped process id may be given to another process, so the signal goes out just while
        // the child is still unreaped.
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
        if (m_err >= 0)
            close(m_err);
    }

    // Reads output until `text` shows on standard output or the child closes it; false when the
    // bound passed first.
    bool WaitForOutput(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(30))
    {
        // Fixed once, so a child that keeps printing small pieces cannot stretch the bound.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (m_stdout.find(text) == std::string::npos) {
            if (!ReadSome(deadline))
                return false;
        }
        return true;
    }

    // Reads both pipes to their end and reaps the child; the exit status, or -1 past the bound.
    int Finish(std::chrono::seconds bound = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        // Both pipes are drained together; a child blocked on a full error pipe would otherwise
        // stall while the test waited on its output.
        while (m_out >= 0 || m_err >= 0) {
            if (!ReadSome(deadline))
                return -1;
        }
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // SIGKILL cannot be caught, so the child gets no chance to clean up, as in a crash. Waiting
    // for it here means later checks see the state it left.
    void Kill()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_reaped = true;
    }

    const std::string& Out() const { return m_stdout; }
    const std::string& Err() const { return m_stderr; }

private:
    bool ReadSome(std::chrono::steady_clock::time_point deadline)
    {
        // poll skips a negative descriptor and reports no events for it, so a pipe already at its
        // end can stay in the array.
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (m_out < 0 && m_err < 0))
            return false;
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0)
            return false;
        Drain(fds[0], m_out, m_stdout);
        Drain(fds[1], m_err, m_stderr);
        return true;
    }
    static void Drain(const pollfd& p, int& fd, std::string& into)
    {
        // A hang-up must lead to a read as well, because that read returns the remaining bytes and
        // then the end of file.
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
            return;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
        } else {
            // The -1 is what ends the loop in Finish and keeps the destructor from closing the
            // descriptor twice.
            close(fd);
            fd = -1;
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_reaped = false;
    std::string m_stdout;
    std::string m_stderr;
};

constexpr const char* kAlreadyStarted = "The Olvanis QX application has already started.";

TEST(TevokStart, FirstStartShowsTheEditionTitleAndEndsWithTheMarkerCleared)
{
    Child run("ready,close,nodialogs");
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_NE(run.Out().find("ready:Olvanis QX (Version:2.30 Build:150) : not connected\n"), std::string::npos)
        << run.Out();
    EXPECT_EQ(GetExecFlag(GetIniFilePath()), 0);
}

TEST(TevokStart, SecondStartOnlyReportsAndAKilledRunLeavesTheMarkerSet)
{
    // Without "close" in the hooks this child stays up, holding the instance while the second one
    // starts.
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
    // mkdir's mode is cut down by the umask, so the write permission for others needs its own
    // chmod.
    chmod(lockDir.c_str(), 0777);
    // Set beforehand, so the final check can tell a marker left alone from one cleared by this
    // start.
    SetExecFlag(GetIniFilePath(), 1);

    Child run("ready,close,nodialogs", {"XDG_RUNTIME_DIR=" + runtime});
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_NE(run.Err().find("instance lock belongs to another user"), std::string::npos) << run.Err();
    EXPECT_EQ(run.Out().find("ready:"), std::string::npos);
    EXPECT_EQ(GetExecFlag(GetIniFilePath()), 1);
    chmod(lockDir.c_str(), 0700);
}

} // namespace
