/*
 * Derives the paths of an experiment's side files from the stored experiment file path, and tests
 * whether the experiment has left files on disk. Both CSV getters differ only in the suffix they
 * pass on.
 */
#include "ExperimentInfo.h"

#include "PathUtil.h"

#include "win/Files.h"

void CExperimentInfo::Reset()
{
    experimenter.clear();
    experiment.clear();
    cell.clear();
    filePath.clear();
    useExperimentFolder = 1;
}

std::string CExperimentInfo::SideFileName(bool withFolder, const char* suffix) const
{
    const std::string path = win::NativePath(filePath);
    const std::string title = RemoveExtension(path, true);
    // Without an experiment file there is no side file; "/.csv" must never be named.
    if (withFolder && title.empty())
        return std::string();
    // With title "run" and suffix "_points.csv" this gives "run\run_points.csv" when
    // useExperimentFolder is set, else "run_points.csv".
    std::string relative = title;
    if (useExperimentFolder)
        relative += "\\" + title;
    relative += suffix;
    if (!withFolder)
        return relative;
    return GetFolderOfPath(path) + win::NativePath(relative);
}

std::string CExperimentInfo::GetPointsCsvPath(bool withFolder) const { return SideFileName(withFolder, "_points.csv"); }

std::string CExperimentInfo::GetTemperatureLogPath(bool withFolder) const { return SideFileName(withFolder, ".csv"); }

bool CExperimentInfo::FilesExist() const
{
    auto exists = [](const std::string& p) {
        // A directory of that name also counts as existing, since only failure to read attributes
        // means absence.
        return !p.empty() && GetFileAttributes(p.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    return exists(win::NativePath(filePath)) || exists(GetTemperatureLogPath(true));
}
