/*
 * Builds a private folder tree per test process and points the environment and the registry at it,
 * and offers small file helpers to the tests. EnterSandbox sets the root that SandboxDir and
 * LeaveSandbox use, so it has to run before them.
 */
#include "TestSandbox.h"

#include "win/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace tevok::test {

namespace {
std::string g_root;

void Make(const fs::path& p, fs::perms perms = fs::perms::owner_all)
{
    fs::create_directories(p);
    // Set explicitly because the mode of a newly created folder depends on the umask; the default
    // gives access to the owner alone.
    fs::permissions(p, perms);
}
} // namespace

const std::string& SandboxDir() { return g_root; }

void EnterSandbox()
{
    // Read before TMPDIR is redirected below, so the sandbox lands in the caller's temporary
    // folder.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tevok-test-XXXXXX";
    // mkdtemp replaces the six X characters in place, so the pattern holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make the test sandbox");
    g_root = pattern;
    const fs::path root(g_root);
    Make(root / "home" / "Documents");
    Make(root / "home" / ".config");
    Make(root / "home" / ".local" / "share");
    Make(root / "run");
    Make(root / "tmp");
    Make(root / "registry");
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home" / ".local" / "share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("TEVOK_REGISTRY_DIR", (root / "registry").c_str(), 1);
    win::SetRegistryFolder((root / "registry").string());
}

void LeaveSandbox()
{
    if (g_root.empty() || std::getenv("TEVOK_KEEP_TEST_DIR"))
        return;
    // With an error code remove_all reports a failure instead of throwing, so a failed removal
    // does not change the test program's exit code.
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileText(const std::string& path, const std::string& text)
{
    const fs::path p(path);
    // A bare file name has no parent, and so no folder to create.
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool FileExists(const std::string& path)
{
    // Folders count as existing too, and a symbolic link counts only when its target exists.
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace tevok::test
