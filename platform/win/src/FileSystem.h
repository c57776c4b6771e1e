// Internal: helpers shared by the file, profile and registry functions.
#pragma once

#include "win/WinTypes.h"

#include <ctime>
#include <string>
#include <sys/types.h>

namespace win::detail {

constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_BADDB = 1009;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// The Win32 error for an errno value. ENOENT is told apart by whether the folder of `path` exists
// (ERROR_FILE_NOT_FOUND) or not (ERROR_PATH_NOT_FOUND).
DWORD ErrorFromErrno(int e, const std::string& path = {});
// Sets the last error from errno and returns FALSE, for the common failure path.
BOOL FailErrno(const std::string& path = {});

// A path argument: "\" taken as "/", a null pointer as "".
std::string PathArg(LPCSTR path);
std::string ParentFolder(const std::string& path);

// Creates `path` and every missing folder above it; errno is kept on failure.
bool MakeDirectories(const std::string& path, mode_t mode);

// Reads the whole file into `text`; false with errno kept when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text);

FILETIME FileTimeFromTimespec(const timespec& ts);
timespec TimespecFromFileTime(const FILETIME& ft);

// Copies `text` into a caller's buffer of `size` characters, cut to size - 1, always terminated.
// Returns the characters copied.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size);

// Win32 string-list output (names each ending in a null character, one more at the end). When
// the list does not fit, it is cut to size - 2 characters followed by two nulls and size - 2 is
// returned.
DWORD CopyOutList(const std::string* items, std::size_t count, LPSTR buffer, DWORD size);

} // namespace win::detail
