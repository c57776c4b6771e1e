// Saves run in a process of their own, for what one process cannot see of itself: the system calls
// a save makes (under strace) and the file a save leaves when it is killed. The test program runs
// itself again with one test selected and a variable naming the child's job; that test does the job
// when the variable is set.
#pragma once

#include "win/AtomicFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <limits.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tevok::test {

// The tool's full path, or empty when it is not on PATH.
inline std::string FindTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t end = std::min(all.find(':', start), all.size());
        const std::string candidate = all.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

inline std::string SelfExe()
{
    char buffer[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

inline std::string CurrentTestFilter()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
}

// The descriptor on which a child reports its progress to the test.
constexpr int kChildReportFd = 3;

// Starts `argv` with `variable=value` added to the environment and its standard output discarded;
// `reportFd`, when not -1, becomes the child's kChildReportFd. Returns the process id, or -1.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::string& variable, const std::string& value,
                   int reportFd = -1)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind(variable + "=", 0) != 0)
            env.emplace_back(*e);
    env.push_back(variable + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (reportFd != -1)
        posix_spawn_file_actions_adddup2(&actions, reportFd, kChildReportFd);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

inline int WaitExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the current test again in a child under strace and returns the target of every rename the
// child made (the last path of each traced rename call). Fails the test when strace is missing.
inline std::vector<std::string> TracedRenameTargets(const std::string& variable, const std::string& value)
{
    const std::string strace = FindTool("strace");
    if (strace.empty()) {
        ADD_FAILURE() << "strace is needed to count the renames of a save (tools/setup.sh installs it)";
        return {};
    }
    const std::string log = value + ".strace";
    // The leak checker of a sanitized build cannot run under ptrace; the traced child does without it.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck =
        std::string("ASAN_OPTIONS=") + (sanitizer ? std::string(sanitizer) + ":" : std::string()) + "detect_leaks=0";
    const pid_t pid = Spawn({strace, "-f", "-qq", "-e", "trace=rename,renameat,renameat2", "-E", noLeakCheck, "-o", log,
                             SelfExe(), CurrentTestFilter()},
                            variable, value);
    EXPECT_NE(pid, -1);
    if (pid == -1)
        return {};
    EXPECT_EQ(WaitExit(pid), 0) << "the traced save";
    std::vector<std::string> targets;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find("rename") == std::string::npos)
            continue;
        std::vector<std::string> quoted;
        for (std::size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open + 1)) {
            const std::size_t close = line.find('"', open + 1);
            if (close == std::string::npos)
                break;
            quoted.push_back(line.substr(open + 1, close - open - 1));
            open = close;
        }
        if (!quoted.empty())
            targets.push_back(quoted.back());
    }
    return targets;
}

// In a saving child: reports each replacement of a file just before it happens ('c').
inline void ReportReplacements()
{
    win::AtomicFile::SetCommitHookForTest([](const std::string&) { return write(kChildReportFd, "c", 1) == 1; });
}

// In a saving child: reports a save done ('s').
inline bool ReportSaved() { return write(kChildReportFd, "s", 1) == 1; }

// Runs the current test again in a child that saves over and over (with `variable` set to `path`),
// and kills it after its first whole save at the `replacement`-th replacement of the next one, or when
// that one ends. False when the child ended before its first save.
inline bool KillDuringSave(const std::string& variable, const std::string& path, int replacement)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = Spawn({SelfExe(), CurrentTestFilter()}, variable, path, fds[1]);
    close(fds[1]);
    if (pid == -1) {
        close(fds[0]);
        return false;
    }
    bool firstSaved = false;
    int seen = 0;
    char mark = 0;
    while (read(fds[0], &mark, 1) == 1) {
        if (!firstSaved) {
            firstSaved = mark == 's';
            continue;
        }
        if (mark == 's' || ++seen == replacement)
            break;
    }
    kill(pid, SIGKILL);
    WaitExit(pid);
    close(fds[0]);
    return firstSaved;
}

} // namespace tevok::test
