#include "OutsideTools.h"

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

} // namespace tevok::test
