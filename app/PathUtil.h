#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Small stateless helpers for folders, file names, sizes and value texts.
// Folder texts end in "/" once they passed AppendBackslash, EnsureFolder or
// FindExistingFolder.

std::string GetAppDataFolder();
std::string GetCommonDocumentsFolder();
std::string GetIniFilePath();
std::string GetCsvFilePath();
std::string GetLogFolder();

std::string GetFolderOfPath(const std::string& path);
std::string RemoveExtension(const std::string& path, bool titleOnly);
std::string& AppendBackslash(std::string& text);
std::string& EnsureFolder(std::string& text);
std::string& FindExistingFolder(std::string& text);

// The folder browser belongs to the user interface, which installs it.
using BrowseForFolderHandler = std::function<bool(std::string& path)>;
void SetBrowseForFolderHandler(BrowseForFolderHandler handler);
bool BrowseForFolder(std::string& path);

std::string BuildNumberedFileName(const std::string& base, int zIndex, int serial, bool noNumber);

std::uint64_t GetDiskFreeBytes(const std::string& folder);
std::uint64_t GetFileSize64(const std::string& path);
std::string FormatByteSize(std::uint64_t bytes);
std::string FormatNumberWithSeparators(std::uint64_t value, int groupSize, char separator);
std::string InsertThousandsSeparators(const std::string& text, int groupSize, char separator);

std::string FormatElapsedTime(int seconds, bool minutesForm, bool hoursForm);
std::string FormatHms(int seconds);
int ParseTimeText(const std::string& text);
std::string NormalizeTimeText(const std::string& text);
std::string FormatDateTime(std::int64_t time, bool longForm);

std::string FormatPositiveTenths(int tenths);
int ParseTenths(const std::string& text);
std::string FormatWavelength(int nanometres, bool zeroForm);
std::string FormatTrimmedNumber(double value, int decimals);
