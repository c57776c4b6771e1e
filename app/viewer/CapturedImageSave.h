// Names, numbering and exclusive writing of the capture strip's saved stills.
#pragma once

#include "win/WinTypes.h"

#include <functional>
#include <string>

struct CaptureSaveType {
    DWORD format; // the imaging kit's format code
    const char* filter;
    const char* extension;
};
constexpr int kCaptureSaveTypeCount = 4;
constexpr int kCaptureSaveTiff = 3;
constexpr int kCaptureNumberLimit = 9999;
extern const CaptureSaveType kCaptureSaveTypes[kCaptureSaveTypeCount];

// The save dialog's filter: the four types in order, then "|".
std::string CaptureSaveFilter();

// The folder (with its closing "/", empty for none) and the base name of a chosen path: a typed
// ".bmp", ".jpg", ".png" or ".tif" is dropped, any other extension stays in the name, and a closing
// "_" with four digits is cut so that a proposed numbered name can be picked again.
struct CaptureSaveName {
    std::string folder;
    std::string base;
};
CaptureSaveName SplitCaptureSavePath(const std::string& path);

// "<base>_<nnnn>.<extension>".
std::string NumberedCaptureName(const std::string& base, int number, const std::string& extension);

// One above the highest number of an existing "<base>_<nnnn>.<extension>" in the folder; 0 when
// there is none.
int FirstCaptureNumber(const std::string& folder, const std::string& base, const std::string& extension);

enum class ExclusiveWrite { Written, Exists, Failed };
// Writes a new file at `path` through `write`, which must create the file only while the name is
// free (the imaging kit's SaveMode::CreateNew) and fail with errno EEXIST when it is taken, so that
// a file made since the caller looked is never replaced.
ExclusiveWrite WriteFileExclusively(const std::string& path, const std::function<bool(const std::string&)>& write);
