/*
 * Builds the names for saved stills and writes each file without replacing an existing one. A path
 * chosen by the user is split into folder and base, FirstCaptureNumber scans the folder for where
 * the numbering continues, and NumberedCaptureName forms each name. WriteFileExclusively then
 * makes the file through the caller's function.
 */
#include "CapturedImageSave.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const CaptureSaveType kCaptureSaveTypes[kCaptureSaveTypeCount] = {
    {1, "BMP files (*.bmp)|*.bmp|", "bmp"},
    {3, "JPG files (*.jpg;*.jpeg)|*.jpg;*.jpeg|", "jpg"},
    {4, "PNG files (*.png)|*.png|", "png"},
    {6, "TIF files (*.tif;*.tiff)|*.tif;*.tiff|", "tif"},
};

std::string CaptureSaveFilter()
{
    std::string filter;
    for (const CaptureSaveType& type : kCaptureSaveTypes)
        filter += type.filter;
    return filter + "|";
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

CaptureSaveName SplitCaptureSavePath(const std::string& path)
{
    CaptureSaveName name;
    const std::size_t slash = path.rfind('/');
    name.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    if (dot != std::string::npos && file.size() - dot >= 2) {
        const std::string extension = file.substr(dot + 1);
        if (extension == "bmp" || extension == "jpg" || extension == "png" || extension == "tif")
            file.erase(dot);
    }
    const std::size_t n = file.size();
    // Runs after the extension is gone: "/a/b_0012.tif" becomes "b_0012" and then "b", with folder
    // "/a/".
    if (n >= 5 && file[n - 5] == '_' && IsDigit(file[n - 4]) && IsDigit(file[n - 3]) && IsDigit(file[n - 2]) &&
        IsDigit(file[n - 1]))
        file.erase(n - 5);
    name.base = file;
    return name;
}

std::string NumberedCaptureName(const std::string& base, int number, const std::string& extension)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "_%04d.", number);
    return base + digits + extension;
}

int FirstCaptureNumber(const std::string& folder, const std::string& base, const std::string& extension)
{
    struct stat info { };
    // Counting down finds the highest number first and leaves gaps unused: with 0000 and 0007
    // present the result is 8. If 9999 exists the result is 10000, above the limit.
    for (int n = kCaptureNumberLimit; n >= 0; --n)
        if (::lstat((folder + NumberedCaptureName(base, n, extension)).c_str(), &info) == 0)
            return n + 1;
    return 0;
}

ExclusiveWrite WriteFileExclusively(const std::string& path, const std::function<bool(const std::string&)>& write)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) == 0)
        return ExclusiveWrite::Exists;
    // Cleared so that an EEXIST left by an earlier call cannot turn another failure into Exists.
    errno = 0;
    if (write(path))
        return ExclusiveWrite::Written;
    return errno == EEXIST ? ExclusiveWrite::Exists : ExclusiveWrite::Failed;
}
