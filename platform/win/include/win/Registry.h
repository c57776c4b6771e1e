// The registry as a file-backed store. Each root key is one file below the registry folder
// (default $XDG_CONFIG_HOME/tevok/registry; the environment variable TEVOK_REGISTRY_DIR or
// win::SetRegistryFolder overrides it). Changes are written at once through a temporary file, or
// at the end of a RegistryBatch.
#pragma once

#include "win/RegistryBatch.h"
#include "win/WinTypes.h"

#include <string>

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

using REGSAM = DWORD;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Results are Win32 error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ...).
// Key paths use "\" between their parts and match without regard to case.
WINAPI_EXPORT LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM sam, HKEY* result);
WINAPI_EXPORT LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR cls, DWORD options, REGSAM sam,
                                  LPSECURITY_ATTRIBUTES sa, HKEY* result, DWORD* disposition);
WINAPI_EXPORT LONG RegCloseKey(HKEY key);
// A null `data` asks only for type and size; a too small buffer gives ERROR_MORE_DATA with the size.
WINAPI_EXPORT LONG RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
WINAPI_EXPORT LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
WINAPI_EXPORT LONG RegDeleteValue(HKEY key, LPCSTR valueName);
// Deletes a key with no subkeys.
WINAPI_EXPORT LONG RegDeleteKey(HKEY key, LPCSTR subKey);
// Deletes a key with all its subkeys and values.
WINAPI_EXPORT LONG RegDeleteTree(HKEY key, LPCSTR subKey);
WINAPI_EXPORT LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD* reserved, LPSTR cls,
                                DWORD* clsSize, FILETIME* lastWrite);
WINAPI_EXPORT LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                                BYTE* data, DWORD* dataSize);

namespace win {
// Points the store at another folder (tests use a temporary one) and drops what was loaded.
WINAPI_EXPORT void SetRegistryFolder(const std::string& folder);
WINAPI_EXPORT std::string GetRegistryFolder();
} // namespace win
