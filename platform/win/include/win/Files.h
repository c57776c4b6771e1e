// Files and folders: handles with Win32 sharing rules, 64-bit sizes and positions, attributes,
// times, find handles, copy/move/delete, free disk space, known folders and temporary files.
// Paths use "/"; a "\" in a path given to these functions is taken as a separator too.
#pragma once

#include "win/WinTypes.h"

#include <string>

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_APPEND_DATA = 0x0004u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;

// Opening with a share mode that conflicts with an open handle (in this process or, through
// flock(), another one) fails with ERROR_SHARING_VIOLATION; share mode 0 is an exclusive open.
// Symbolic links are followed unless the flag below is given.
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000u;
WINAPI_EXPORT HANDLE CreateFile(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                                DWORD flags, HANDLE templateFile);
WINAPI_EXPORT BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, DWORD* read, void* overlapped);
WINAPI_EXPORT BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, DWORD* written, void* overlapped);
WINAPI_EXPORT BOOL FlushFileBuffers(HANDLE h);
WINAPI_EXPORT BOOL SetEndOfFile(HANDLE h);
WINAPI_EXPORT DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distanceHigh, DWORD method);
WINAPI_EXPORT BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method);
WINAPI_EXPORT DWORD GetFileSize(HANDLE h, DWORD* sizeHigh);
WINAPI_EXPORT BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size);
WINAPI_EXPORT BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
WINAPI_EXPORT BOOL SetFileTime(HANDLE h, const FILETIME* creation, const FILETIME* lastAccess,
                               const FILETIME* lastWrite);

WINAPI_EXPORT DWORD GetFileAttributes(LPCSTR path);
struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
WINAPI_EXPORT BOOL GetFileAttributesEx(LPCSTR path, int infoLevel, WIN32_FILE_ATTRIBUTE_DATA* data);
WINAPI_EXPORT BOOL DeleteFile(LPCSTR path);
WINAPI_EXPORT BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists);
WINAPI_EXPORT BOOL MoveFile(LPCSTR from, LPCSTR to);
WINAPI_EXPORT BOOL MoveFileEx(LPCSTR from, LPCSTR to, DWORD flags);
WINAPI_EXPORT BOOL CreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES sa);
WINAPI_EXPORT BOOL RemoveDirectory(LPCSTR path);
// Creates the folder with every missing level: ERROR_SUCCESS, ERROR_ALREADY_EXISTS, or the failure.
WINAPI_EXPORT int SHCreateDirectoryEx(HWND hwnd, LPCSTR path, const SECURITY_ATTRIBUTES* sa);
WINAPI_EXPORT BOOL GetDiskFreeSpaceEx(LPCSTR folder, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                                      ULARGE_INTEGER* totalFree);

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    char cFileName[MAX_PATH];
};
// Patterns are a folder followed by a file pattern with '*' and '?'.
WINAPI_EXPORT HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATA* data);
WINAPI_EXPORT BOOL FindNextFile(HANDLE h, WIN32_FIND_DATA* data);
WINAPI_EXPORT BOOL FindClose(HANDLE h);

WINAPI_EXPORT DWORD GetTempPath(DWORD size, LPSTR buffer);
WINAPI_EXPORT UINT GetTempFileName(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR buffer);
WINAPI_EXPORT DWORD GetCurrentDirectory(DWORD size, LPSTR buffer);
WINAPI_EXPORT DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);

// Known folders.
constexpr int CSIDL_PERSONAL = 0x0005; // ~/Documents
constexpr int CSIDL_APPDATA = 0x001A; // $XDG_CONFIG_HOME or ~/.config
constexpr int CSIDL_LOCAL_APPDATA = 0x001C; // $XDG_CONFIG_HOME or ~/.config
constexpr int CSIDL_COMMON_APPDATA = 0x0023; // $XDG_DATA_HOME or ~/.local/share
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E; // $XDG_DATA_HOME or ~/.local/share
constexpr int CSIDL_PROGRAM_FILES = 0x0026; // the installation folder (see win::GetProgramFolder)
constexpr int CSIDL_FLAG_CREATE = 0x8000;
// Gives the folder without a trailing separator; E_FAIL (as a negative number) when it cannot be had.
WINAPI_EXPORT LONG SHGetFolderPath(HWND hwnd, int csidl, HANDLE token, DWORD flags, LPSTR path);
WINAPI_EXPORT BOOL SHGetSpecialFolderPath(HWND hwnd, LPSTR path, int csidl, BOOL create);

namespace win {
// Converts "\" to "/" (names stored in the system's files keep their own form until a path is built).
WINAPI_EXPORT std::string NativePath(const std::string& path);
// The folder the program's files are installed in (TEVOK_PROGRAM_DIR, else the executable's folder).
WINAPI_EXPORT std::string GetProgramFolder();
// Writes `data` to `path` through a temporary file in the same folder and a rename.
WINAPI_EXPORT bool WriteFileAtomically(const std::string& path, const std::string& data);
} // namespace win
