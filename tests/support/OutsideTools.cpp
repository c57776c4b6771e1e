/*
 * Finds and runs the outside programs that tests depend on. FindTool searches the PATH folders in
 * order, NeedTool turns its answer into a test assertion, and RunTool collects a command's output
 * through a pipe.
 */
#include "OutsideTools.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace tevok::test {

std::string FindTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry means the current folder to a shell; here it is passed over.
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

testing::AssertionResult NeedTool(const std::string& name)
{
    if (!FindTool(name).empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << name << " is not installed (tools/setup.sh installs it)";
}

ToolRun RunTool(const std::string& commandLine)
{
    ToolRun run;
    FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    // The output has been read to its end by now, so the command cannot block on a full pipe while
    // this waits for it. A command ended by a signal does not count as ok.
    const int status = ::pclose(pipe);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace tevok::test
