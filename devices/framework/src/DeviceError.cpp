/*
 * Turns a device's error code into a message text and the HRESULT a server returns. Codes from
 * 0xE0000000 to 0xEFFFFFFF are translated; zero gives 0, and other codes pass through with the
 * text as it stands. The entry points differ in the profile they use and in how they treat a
 * leftover "Connected." text.
 */
#include "framework/DeviceError.h"

#include "com/AtlCoClass.h"
#include "devmsg/DeviceMessages.h"

namespace {

// Only the installed catalogue is read, never one found by name on a search path.
std::string CatalogText(HRESULT code, const ServerProfile& profile)
{
    const std::string path = devmsg::CatalogPath();
    // An empty path, or one at or beyond the profile's limit, yields no text, so FallbackText gets
    // its turn.
    if (path.empty() || path.size() >= profile.catalogPathLimit)
        return {};
    return devmsg::LookupMessageIn(path, static_cast<DWORD>(code)).value_or(std::string());
}

std::string FallbackText(HRESULT code, const ServerProfile& profile)
{
    // Entries match by low word alone; the first match wins.
    const WORD low = LOWORD(static_cast<std::uint32_t>(code));
    for (const DeviceMessageText& entry : profile.fallbackTexts)
        if (entry.lowWord == low)
            return entry.text;
    return {};
}

} // namespace

HRESULT FormatDeviceError(HRESULT code, const std::string& text, std::string& message, HRESULT facility,
                          const ServerProfile& profile)
{
    if (code == 0)
        return 0;
    // With code 0xE0001234 and facility 0x80040000 the result is 0x80041234.
    const auto bits = static_cast<std::uint32_t>(code);
    if (bits < 0xE0000000u || bits > 0xEFFFFFFFu)
        return code;
    // The caller's text wins over the catalogue, and the catalogue over the fallback table.
    message = text.empty() ? CatalogText(code, profile) : text;
    if (message.empty())
        message = FallbackText(code, profile);
    // The low word is taken unsigned: sign extension would wipe out the facility.
    return static_cast<HRESULT>(static_cast<std::uint32_t>(facility) | LOWORD(bits));
}

HRESULT FormatCameraError(HRESULT code, const std::string& text, std::string& message)
{
    return FormatDeviceError(code, text, message, kCameraServerProfile.facility, kCameraServerProfile);
}

HRESULT FormatDeviceErrorText(HRESULT code, const std::string& text, std::string& message, HRESULT facility)
{
    if (message == "Connected.")
        message.clear();
    return FormatDeviceError(code, text, message, facility, kMicroscopeServerProfile);
}

HRESULT ReportDeviceError(HRESULT code, const std::string& text, std::string& message, HRESULT facility,
                          const ServerProfile& profile, REFCLSID clsid, REFIID iid)
{
    if (profile.emptiesConnectedText && message == "Connected.")
        message.clear();
    const HRESULT result = FormatDeviceError(code, text, message, facility, profile);
    // Codes that passed through are reported too, with whatever the message already held.
    if (result != 0)
        AtlReportError(clsid, message.c_str(), iid, result);
    return result;
}
