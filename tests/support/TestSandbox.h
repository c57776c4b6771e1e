// Every test process runs with HOME, the XDG folders, TMPDIR and the registry pointed into a
// private temporary folder, made before the first test and removed after the last.
#pragma once

#include <string>

namespace tevok::test {

// The sandbox root of this process.
const std::string& SandboxDir();
// Creates the sandbox and points the environment at it (the test main calls it first).
void EnterSandbox();
// Removes the sandbox (kept when TEVOK_KEEP_TEST_DIR is set).
void LeaveSandbox();

// Reads a whole file; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
// Writes a whole file, creating missing folders.
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

} // namespace tevok::test
