// Outside programs some tests run (xmllint, ffprobe, tiffinfo, strace). tools/setup.sh installs
// them; a test that needs one fails naming it when it is missing, so a check is never skipped.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tevok::test {

// The program's path through PATH; empty when it is not installed.
std::string FindTool(const std::string& name);

// Success when the program is installed; otherwise a failure that names it:
//   ASSERT_TRUE(NeedTool("xmllint"));
testing::AssertionResult NeedTool(const std::string& name);

// What a command printed (standard output and error together) and whether it exited with 0.
struct ToolRun {
    std::string output;
    bool ok = false;
};
// Runs a command line through the shell; the test builds it from its own quoted paths.
ToolRun RunTool(const std::string& commandLine);

} // namespace tevok::test
