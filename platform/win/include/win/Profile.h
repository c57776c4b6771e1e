// Profile (INI) functions with the semantics callers rely on: sections and keys match without
// regard to case, a missing file reads as empty, comments (';') and blank lines are skipped, values
// keep their inner spaces. Files are UTF-8 text; every write replaces the file through a temporary
// file in the same folder, so a reader never sees half a file.
#pragma once

#include "win/WinTypes.h"

// The key's number: `def` when the key is absent; a leading sign and the decimal digits that follow
// (0 when the text does not start with a number); "0x" prefixed values are read as hexadecimal.
WINAPI_EXPORT UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT def, LPCSTR file);
// Copies the value (or `def` when the key is absent) into `buffer`, cut to size - 1 characters, and
// returns the number of characters copied. A null section lists the section names, a null key the
// keys of the section, each ending in a null character with one more at the end.
WINAPI_EXPORT DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, DWORD size,
                                            LPCSTR file);
// Writes key=value, creating the file and section when missing. A null value deletes the key, a
// null key the whole section.
WINAPI_EXPORT BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// Reads the "key=value" lines of a section, each ending in a null character, one more at the end.
WINAPI_EXPORT DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file);
