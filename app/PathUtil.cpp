/*
 * Finds the program's folders and files, edits path texts, and converts sizes, times and numbers
 * to and from text. The settings and CSV paths pass through LocationBelow, which creates their
 * folder before the path is returned. AppendBackslash, EnsureFolder and FindExistingFolder change
 * the caller's string in place and return a reference to it. The only state kept here is the
 * browse handler, guarded by its mutex; until one is set, BrowseForFolder reports false. The
 * formatting and parsing functions work on their arguments alone, apart from the time zone used
 * for dates.
 */
#include "PathUtil.h"

#include "win/Files.h"
#include "win/RotatingLog.h"
#include "win/StationPaths.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kSeparator = '/';

std::string KnownFolder(int csidl)
{
    char buffer[MAX_PATH] = {};
    // A negative result is a failure and yields an empty path.
    if (SHGetFolderPath(nullptr, csidl, nullptr, 0, buffer) < 0)
        return {};
    return buffer;
}

// The log folder is shared by all components of the station; levels made here are the user's alone.
void CreatePrivateLevels(const std::string& folder)
{
    // The search starts at 1 to pass over a leading separator: "/a/b/" makes "/a", then "/a/b",
    // then tries the full text. Failures of mkdir are ignored, since most levels normally exist
    // already; an existing level keeps its permissions.
    for (std::size_t pos = folder.find(kSeparator, 1);; pos = folder.find(kSeparator, pos + 1)) {
        const std::string level = folder.substr(0, pos);
        if (!level.empty())
            mkdir(level.c_str(), 0700);
        if (pos == std::string::npos)
            return;
    }
}

// Known locations below a root: the folder is made on every request, so a folder removed while the
// program runs comes back before the next file is written there. The program's settings and data
// are the user's alone, as the log folder is.
std::string LocationBelow(const std::string& root, const char* relative)
{
    // Plain joining: `relative` has to bring its own leading separator unless the root already
    // ends in one.
    std::string folder = root + relative;
    CreatePrivateLevels(folder);
    return folder;
}

// A file of that name does not count as a folder.
bool IsExistingFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributes(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string DocumentsFolderWithSeparator()
{
    std::string folder = KnownFolder(CSIDL_PERSONAL);
    return folder + kSeparator;
}

std::mutex g_browseMutex;
BrowseForFolderHandler g_browseHandler;

} // namespace

std::string GetAppDataFolder() { return KnownFolder(CSIDL_APPDATA); }

std::string GetCommonDocumentsFolder() { return KnownFolder(CSIDL_COMMON_DOCUMENTS); }

std::string GetIniFilePath()
{
    const std::string path = win::StationSettingsFile();
    // Called only to create the folder; the returned text is not needed.
    LocationBelow(GetFolderOfPath(path), "");
    return path;
}

std::string GetCsvFilePath()
{
    return LocationBelow(GetCommonDocumentsFolder(), "/Corvo/OlvanisQX/") + "OlvanisQX.csv";
}

std::string GetLogFolder()
{
    const win::StationFolder folder = win::StationLogFolder();
    // Only the path is returned, so the descriptor is closed at once. A failed open does not
    // change the result.
    if (const int fd = win::OpenPrivateFolder(folder); fd >= 0)
        ::close(fd);
    return folder.Path();
}

// Keeps the trailing separator: "/a/b.txt" gives "/a/", and a bare file name gives an empty text.
std::string GetFolderOfPath(const std::string& path)
{
    const std::size_t last = path.rfind(kSeparator);
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// Cuts at the last point only: "/a/b.c.tif" gives "/a/b.c", or "b.c" with titleOnly.
std::string RemoveExtension(const std::string& path, bool titleOnly)
{
    const std::size_t last = path.rfind(kSeparator);
    const std::size_t nameStart = last == std::string::npos ? 0 : last + 1;
    // Only a point inside the file name starts an extension; one in a folder name does not.
    const std::size_t point = path.rfind('.');
    const std::size_t nameEnd = (point != std::string::npos && point >= nameStart) ? point : path.size();
    if (titleOnly)
        return path.substr(nameStart, nameEnd - nameStart);
    return path.substr(0, nameEnd);
}

// The character added is kSeparator, a forward slash. Empty text stays empty; otherwise it would
// turn into the root folder.
std::string& AppendBackslash(std::string& text)
{
    if (!text.empty() && text.back() != kSeparator)
        text += kSeparator;
    return text;
}

// Empty text becomes the documents folder. Any other path gets its separator and is created if
// absent, missing parents included; the path comes back whether or not creation succeeded.
std::string& EnsureFolder(std::string& text)
{
    if (text.empty()) {
        text = DocumentsFolderWithSeparator();
        return text;
    }
    AppendBackslash(text);
    if (!IsExistingFolder(text))
        SHCreateDirectoryEx(nullptr, text.c_str(), nullptr);
    return text;
}

// Climbs towards the root until a folder exists: if only "/a/" is there, "/a/b/c/" becomes "/a/b/"
// and then "/a/". When no separator is left, the documents folder takes over.
std::string& FindExistingFolder(std::string& text)
{
    if (!text.empty()) {
        AppendBackslash(text);
        while (!IsExistingFolder(text)) {
            // The trailing separator has to go first, or rfind would find it again and the loop
            // would never move up.
            text.pop_back();
            const std::size_t last = text.rfind(kSeparator);
            if (last == std::string::npos) {
                text.clear();
                break;
            }
            text.erase(last + 1);
        }
    }
    if (text.empty())
        text = DocumentsFolderWithSeparator();
    return text;
}

void SetBrowseForFolderHandler(BrowseForFolderHandler handler)
{
    std::lock_guard lock(g_browseMutex);
    g_browseHandler = std::move(handler);
}

bool BrowseForFolder(std::string& path)
{
    // The handler is copied under the lock and called after its release, so a dialog left open
    // does not block SetBrowseForFolderHandler, and a handler may call that function itself.
    BrowseForFolderHandler handler;
    {
        std::lock_guard lock(g_browseMutex);
        handler = g_browseHandler;
    }
    return handler ? handler(path) : false;
}

// The Z part is added before the marker is looked up, so it follows the whole base. Base "cell&r"
// with zIndex 3 and serial 7 gives "cell00007_Z3"; base "cell" gives "cell_Z3_00007", or "cell_Z3"
// with noNumber.
std::string BuildNumberedFileName(const std::string& base, int zIndex, int serial, bool noNumber)
{
    std::string name = base;
    if (zIndex > 0)
        name += "_Z" + std::to_string(zIndex);

    char number[32];
    std::snprintf(number, sizeof number, "%05d", serial);

    const std::size_t marker = name.find("&r");
    if (marker == std::string::npos)
        return noNumber ? name : name + "_" + number;

    std::string result = name.substr(0, marker);
    if (!noNumber)
        result += number;
    // Only the first marker takes the number; further ones are removed.
    const std::string rest = name.substr(marker + 2);
    for (std::size_t pos = 0; pos < rest.size();) {
        if (rest.compare(pos, 2, "&r") == 0) {
            pos += 2;
        } else {
            result += rest[pos];
            ++pos;
        }
    }
    return result;
}

std::uint64_t GetDiskFreeBytes(const std::string& folder)
{
    // This is the space available to the calling user, which a quota can make smaller than the
    // free space of the disk. Failure gives 0, the same as a full disk.
    ULARGE_INTEGER freeToCaller{};
    if (!GetDiskFreeSpaceEx(folder.c_str(), &freeToCaller, nullptr, nullptr))
        return 0;
    return freeToCaller.QuadPart;
}

std::uint64_t GetFileSize64(const std::string& path)
{
    // Access 0 is enough to query the size and needs no right to read the contents.
    HANDLE file = CreateFile(path.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size{};
    const BOOL ok = GetFileSizeEx(file, &size);
    CloseHandle(file);
    // A failed query and an empty file both give 0.
    return ok && size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

// Short size text: below 1 KB the exact count ("%d bytes"); above, the largest unit of KB, MB, GB
// (powers of 1024) that keeps the value at 1 or more, cut (never rounded) to three significant
// digits: 1.50 KB, 15.5 MB, 155 GB. Values of 1000 and more of a unit keep their integer digits.
std::string FormatByteSize(std::uint64_t bytes)
{
    char text[64];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%d bytes", static_cast<int>(bytes));
        return text;
    }
    static const char* const kUnits[] = {"KB", "MB", "GB"};
    int unit = 0;
    std::uint64_t divisor = 1024;
    // Stops at GB, the last entry of kUnits, so larger sizes remain in GB.
    while (unit < 2 && bytes / divisor >= 1024) {
        divisor *= 1024;
        ++unit;
    }
    const unsigned long long whole = bytes / divisor;
    const std::uint64_t rest = bytes % divisor;
    // Integer division does the cutting: 1536 bytes leave a rest of 512, and 512 * 100 / 1024 = 50
    // gives "1.50 KB".
    if (whole < 10)
        std::snprintf(text, sizeof text, "%llu.%02llu %s", whole, static_cast<unsigned long long>(rest * 100 / divisor),
                      kUnits[unit]);
    else if (whole < 100)
        std::snprintf(text, sizeof text, "%llu.%llu %s", whole, static_cast<unsigned long long>(rest * 10 / divisor),
                      kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%llu %s", whole, kUnits[unit]);
    return text;
}

std::string FormatNumberWithSeparators(std::uint64_t value, int groupSize, char separator)
{
    return InsertThousandsSeparators(std::to_string(value), groupSize, separator);
}

std::string InsertThousandsSeparators(const std::string& text, int groupSize, char separator)
{
    std::string result = text;
    if (groupSize <= 0)
        return result;
    const std::size_t point = result.find('.');
    const long start = static_cast<long>(point == std::string::npos ? result.size() : point);
    // Works from right to left, so an insertion does not shift the positions still to come:
    // "1234567.89" in groups of 3 is split at 4, then at 1, giving "1,234,567.89" with a comma.
    // Stopping above 0 avoids a leading separator.
    for (long pos = start - groupSize; pos > 0; pos -= groupSize)
        result.insert(static_cast<std::size_t>(pos), 1, separator);
    return result;
}

// hoursForm takes precedence over minutesForm. 3725 seconds give "1h 02m 05s", "62m 05s" or, with
// neither, "3725s".
std::string FormatElapsedTime(int seconds, bool minutesForm, bool hoursForm)
{
    char text[64];
    if (hoursForm)
        std::snprintf(text, sizeof text, "%dh %02dm %02ds", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else if (minutesForm)
        std::snprintf(text, sizeof text, "%dm %02ds", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%ds", seconds);
    return text;
}

std::string FormatHms(int seconds)
{
    char text[64];
    // Hours run on past a day: 90000 seconds give "25:00:00".
    std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Everything but digits is dropped, and the rest is read from the right: two digits of seconds,
// two of minutes, then hours. "1:30" is read as 130, one minute and 30 seconds, and gives 90. Text
// without digits gives 0.
int ParseTimeText(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    const std::size_t n = digits.size();

    auto number = [&](std::size_t from, std::size_t to) {
        int value = 0;
        for (std::size_t i = from; i < to; ++i)
            value = value * 10 + (digits[i] - '0');
        return value;
    };

    // Hours may have any number of digits; only their remainder of a day and the (capped) day
    // count matter, so both are kept without overflowing.
    std::uint64_t hours = 0;
    int hoursOfDay = 0;
    int minutes = 0;
    int seconds = 0;
    if (n >= 5) {
        for (std::size_t i = 0; i + 4 < n; ++i) {
            const int d = digits[i] - '0';
            hoursOfDay = (hoursOfDay * 10 + d) % 24;
            // The cap lies far above the 40 days counted below, so it cannot change the result.
            hours = std::min<std::uint64_t>(hours * 10 + static_cast<std::uint64_t>(d), 1000000000);
        }
        minutes = number(n - 4, n - 2);
        seconds = number(n - 2, n);
    } else if (n >= 3) {
        minutes = number(0, n - 2);
        seconds = number(n - 2, n);
    } else if (n >= 1) {
        seconds = number(0, n);
    }

    // Seconds and minutes above 59 carry over: "1:90" gives 2 minutes 30 seconds, 150.
    minutes += seconds / 60;
    const int carry = minutes / 60;
    hours += static_cast<std::uint64_t>(carry);
    hoursOfDay = (hoursOfDay + carry) % 24;
    // Days stop at 40 while the hour of the day is kept, so the total fits an int: "1000:00:00" is
    // 41 days and 16 hours and comes out as 40 days and 16 hours.
    const int days = static_cast<int>(std::min<std::uint64_t>(hours / 24, 40));
    return seconds % 60 + (minutes % 60) * 60 + hoursOfDay * 3600 + days * 86400;
}

std::string NormalizeTimeText(const std::string& text) { return FormatHms(ParseTimeText(text)); }

std::string FormatDateTime(std::int64_t time, bool longForm)
{
    const std::time_t value = static_cast<std::time_t>(time);
    std::tm local{};
    // The result is in local time; a time that cannot be converted gives an empty text.
    if (!localtime_r(&value, &local))
        return {};
    char text[128];
    const char* format = longForm ? "%A, %B %d, %Y %H:%M:%S" : "%b/%d %I:%M %p";
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

std::string FormatPositiveTenths(int tenths)
{
    // Zero and negative values show as blank; 125 gives "12.5".
    if (tenths <= 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d", tenths / 10, tenths % 10);
    return text;
}

int ParseTenths(const std::string& text)
{
    std::size_t pos = text.find_first_not_of(" \t");
    if (pos == std::string::npos)
        return 0;
    // The sign is kept apart because a whole part of 0 cannot carry it: "-0.5" gives -5.
    bool negative = false;
    if (text[pos] == '-' || text[pos] == '+') {
        negative = text[pos] == '-';
        ++pos;
    }
    int whole = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        whole = whole * 10 + (text[pos] - '0');
    int tenth = 0;
    // Only the first decimal counts, and the rest is cut: "12.57" gives 125. A point without a
    // digit after it adds nothing, so "3." gives 30.
    if (pos + 1 < text.size() && text[pos] == '.' && text[pos + 1] >= '0' && text[pos + 1] <= '9')
        tenth = text[pos + 1] - '0';
    const int value = whole * 10 + tenth;
    return negative ? -value : value;
}

std::string FormatWavelength(int nanometres, bool zeroForm)
{
    // Both limits are included; anything outside is shown as "0" or blank.
    if (nanometres >= 300 && nanometres <= 900)
        return std::to_string(nanometres);
    return zeroForm ? "0" : "";
}

std::string FormatTrimmedNumber(double value, int decimals)
{
    char format[32];
    // Builds the real format first: 3 decimals give "%.3lf", so 1.5 prints as "1.500" and is
    // trimmed back to "1.5", and 2 ends up as "2".
    std::snprintf(format, sizeof format, "%%.%dlf", decimals);
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    std::string result = text;
    // Without a point the zeros are digits of the integer part and stay.
    if (result.find('.') != std::string::npos) {
        while (!result.empty() && result.back() == '0')
            result.pop_back();
        if (!result.empty() && result.back() == '.')
            result.pop_back();
    }
    return result;
}
