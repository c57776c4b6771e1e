// Replaces a file as a whole: the new content goes to a temporary file in the same folder, is
// flushed to disk and checked, and only then renamed over the old file. A crash or a full disk at
// any point leaves either the old file or the new one, never a mix. A temporary left by a save that
// was killed is removed by the next save of the same file, once its process is gone.
#pragma once

#include "win/WinTypes.h"

#include <functional>
#include <string>
#include <string_view>

namespace win {

class WINAPI_EXPORT AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open(const std::string& path);
    bool Write(std::string_view data);
    // Flushes, renames over the target and syncs the folder; false leaves the old file as it was
    // (or, when only the folder could not be synced, the new file in place but not known to be on disk).
    bool Commit();
    // Removes the temporary file; called by the destructor when Commit did not succeed.
    void Abandon();
    // errno of the first failure, 0 when none.
    int LastError() const { return m_error; }

    // Called after the data reached the disk and before the rename; false fails the commit.
    // For tests that stand for a crash or a failing disk at the last moment.
    using CommitHook = std::function<bool(const std::string& tempPath)>;
    static void SetCommitHookForTest(CommitHook hook);

private:
    bool Fail(int error);

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    int m_error = 0;
};

} // namespace win
