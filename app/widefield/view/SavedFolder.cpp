/*
 * Opens a folder through a replaceable opener if one is set, else by starting the desktop's file
 * manager as a child process; a mutex guards the opener.
 */
#include "SavedFolder.h"

#include "LogFile.h"

#include "win/ThreadSafety.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

extern char** environ;

namespace {

win::Mutex g_openerMutex;
SavedFolderOpener g_opener TEVOK_GUARDED_BY(g_openerMutex);

void OpenInFileManager(const std::string& folder)
{
    // The folder is one argument of the desktop's opener; no shell reads it.
    const std::string opener = "xdg-open";
    std::vector<char*> argv{const_cast<char*>(opener.c_str()), const_cast<char*>(folder.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        g_appLog.Write("WideField", "The folder " + folder + " could not be opened.", 1);
        return;
    }
    // An ended child stays a zombie until it is waited for; a detached thread does that without
    // holding up the caller.
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
}

} // namespace

void OpenSavedFolder(const std::string& folder)
{
    SavedFolderOpener opener;
    {
        // Only the copy is made under the lock, so the opener may itself call SetSavedFolderOpener
        // without deadlock.
        win::LockGuard lock(g_openerMutex);
        opener = g_opener;
    }
    if (opener)
        opener(folder);
    else
        OpenInFileManager(folder);
}

SavedFolderOpener SetSavedFolderOpener(SavedFolderOpener opener)
{
    win::LockGuard lock(g_openerMutex);
    std::swap(g_opener, opener);
    return opener;
}
