// Shows the folder a saved image went to in the desktop's file manager.
#pragma once

#include <functional>
#include <string>

void OpenSavedFolder(const std::string& folder);

// Tests put a recorder in place of the file manager; returns the opener it replaced (an empty one
// stands for the file manager).
using SavedFolderOpener = std::function<void(const std::string&)>;
SavedFolderOpener SetSavedFolderOpener(SavedFolderOpener opener);
