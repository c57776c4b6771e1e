// Profile (INI) functions with the semantics callers rely on: sections and keys match without
// regard to case, a missing file reads as empty, comments (';') and blank lines are skipped, values
// keep their inner spaces. Files are UTF-8 text (a leading byte-order mark is skipped and kept); a
// line ends at LF, CR LF or a lone CR. Section and key names are trimmed of blanks by reads and
// writes alike. A value is read trimmed and without one pair of enclosing quotes, so a value that
// would lose blanks or quotes that way is written quoted. Every write replaces the file through a
// temporary file in the same folder, so a reader never sees half a file.
#pragma once

#include "win/WinTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

namespace win {

// A profile held in memory: read once, looked up and edited many times, written back as a whole.
// Lookups and edits cost a hash lookup each; lines that are not edited are written back as they were.
class WINAPI_EXPORT ProfileData {
public:
    ProfileData();
    ~ProfileData();
    ProfileData(ProfileData&&) noexcept;
    ProfileData& operator=(ProfileData&&) noexcept;
    ProfileData(const ProfileData&) = delete;
    ProfileData& operator=(const ProfileData&) = delete;

    static ProfileData Parse(std::string_view text);
    std::string Serialise() const;
    // True once an edit changed the content.
    bool Changed() const;

    // The value as read (trimmed, one pair of enclosing quotes removed); nullopt when absent.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // GetPrivateProfileString's value: `def` without its trailing blanks when the key is absent.
    std::string GetString(std::string_view section, std::string_view key, std::string_view def) const;
    // GetPrivateProfileInt's number.
    UINT GetInt(std::string_view section, std::string_view key, INT def) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> Keys(std::string_view section) const;
    // The section's "key=value" lines (value as stored).
    std::vector<std::string> SectionLines(std::string_view section) const;

    // False, changing nothing, for a name or value that would change the file's structure (a line
    // break, a ']' in a section name, '=' in a key, a key starting with '[' or ';', an empty name).
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    void RemoveKey(std::string_view section, std::string_view key);
    void RemoveSection(std::string_view section);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Reads a whole profile. A missing file reads as empty; false, with the last error set, when the
// file exists but cannot be read.
WINAPI_EXPORT bool ReadProfile(const std::string& path, ProfileData& data);

// One read, the caller's edits, one atomic replacement of the file, as one step for every thread of
// the process. `edit` returns false to write nothing (EditProfile then fails with
// ERROR_INVALID_PARAMETER unless `edit` set another error). Nothing is written when the edits changed
// nothing. False, with the last error set, when the file could not be read or replaced; the old
// file is then left as it was.
WINAPI_EXPORT bool EditProfile(const std::string& path, const std::function<bool(ProfileData&)>& edit);

} // namespace win
