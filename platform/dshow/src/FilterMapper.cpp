// The filter mapper: filters registered by category in the registry store, each with its merit
// and pins (HKEY_CLASSES_ROOT\CLSID\{category}\Instance\{filter}), and the helper filter modules
// call from DllRegisterServer.
#include "Graph.h"
#include "Internal.h"

#include "com/ComApi.h"
#include "dshow/Registration.h"
#include "win/Registry.h"

#include <algorithm>
#include <sstream>

using dshow::detail::Narrow;
using dshow::detail::Wide;

namespace {

// Path of the key holding a category's filters, relative to HKEY_CLASSES_ROOT. RegisterFilter,
// UnregisterFilter and RegisteredFilters all build on it, so what one writes the others find; a
// change of layout here moves all three together.
std::string InstanceKey(const CLSID& category) { return "CLSID\\" + com::GuidToString(category) + "\\Instance"; }

std::string ReadText(HKEY key, const char* name)
{
    // Queries twice: first with no buffer to learn type and byte size, then for the data. A
    // missing value, or one that is not REG_SZ, reads as empty text, so callers cannot tell absent
    // from empty.
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    std::string text(size, '\0');
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return {};
    // The size counts the stored terminator: "abc" comes back as 4 bytes, and the loop below trims
    // it to 3 characters. The min keeps the resize from growing the text past what was allocated.
    text.resize(std::min<size_t>(size, text.size()));
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

DWORD ReadDword(HKEY key, const char* name)
{
    // A value that is missing, of another type or too large for four bytes reads as 0, so a filter
    // without a merit sorts behind those with one.
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return value;
}

void WriteText(HKEY key, const char* name, const std::string& text)
{
    // The extra byte stores the terminating null, which REG_SZ data is expected to include.
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>(text.size() + 1));
}

void WriteDword(HKEY key, const char* name, DWORD value)
{
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Pins as text, one a line: output rendered zero many name, then "major minor" pairs.
std::string EncodePins(const REGFILTER2& reg)
{
    // An output pin with one media type and no other flag becomes "1 0 0 0 1 {major} {minor}
    // Name". DecodePins reads the fields back in this same order, so both must change together.
    std::ostringstream out;
    for (ULONG i = 0; i < reg.cPins; ++i) {
        const REGFILTERPINS& pin = reg.rgPins[i];
        out << (pin.bOutput ? 1 : 0) << ' ' << (pin.bRendered ? 1 : 0) << ' ' << (pin.bZero ? 1 : 0) << ' '
            << (pin.bMany ? 1 : 0) << ' ' << pin.nMediaTypes;
        for (UINT t = 0; t < pin.nMediaTypes; ++t) {
            const REGPINTYPES& type = pin.lpMediaType[t];
            // An absent type pointer is stored as GUID_NULL, which PinTakes treats as matching
            // anything.
            out << ' ' << com::GuidToString(type.clsMajorType ? *type.clsMajorType : GUID_NULL) << ' '
                << com::GuidToString(type.clsMinorType ? *type.clsMinorType : GUID_NULL);
        }
        // The name goes last because it may contain spaces; the reader takes the rest of the line
        // as the name.
        out << ' ' << Narrow(pin.strName ? std::u16string(pin.strName) : std::u16string()) << '\n';
    }
    return out.str();
}

std::vector<dshow::detail::MappedPin> DecodePins(const std::string& text)
{
    std::vector<dshow::detail::MappedPin> pins;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        int output = 0, rendered = 0, zero = 0, many = 0;
        unsigned count = 0;
        // A line that does not start with five numbers yields no pin, and decoding goes on with
        // the next. The zero and many flags are read only to get past them; MappedPin has no place
        // for them.
        if (!(in >> output >> rendered >> zero >> many >> count))
            continue;
        dshow::detail::MappedPin pin;
        pin.output = output != 0;
        pin.rendered = rendered != 0;
        for (unsigned t = 0; t < count; ++t) {
            std::string major, minor;
            GUID g1{}, g2{};
            // A missing or malformed pair ends the type list, but the pin is kept with the pairs
            // read so far.
            if (!(in >> major >> minor) || !com::GuidFromString(major, &g1) || !com::GuidFromString(minor, &g2))
                break;
            pin.types.emplace_back(g1, g2);
        }
        std::string name;
        // Skips the separating blank first, so that it does not become part of the name.
        std::getline(in >> std::ws, name);
        pin.name = Wide(name);
        pins.push_back(std::move(pin));
    }
    return pins;
}

} // namespace

namespace dshow::detail {

std::vector<MappedFilter> RegisteredFilters(const CLSID& category)
{
    std::vector<MappedFilter> filters;
    HKEY instances = nullptr;
    // A category without an Instance key simply has no filters; callers get an empty list, not an
    // error.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, InstanceKey(category).c_str(), 0, KEY_READ, &instances) != ERROR_SUCCESS)
        return filters;
    for (DWORD i = 0;; ++i) {
        char name[128];
        // Must be set anew on each pass, since RegEnumKeyEx replaces the buffer size with the
        // length of the name it returned.
        DWORD size = sizeof name;
        if (RegEnumKeyEx(instances, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY key = nullptr;
        if (RegOpenKeyEx(instances, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        MappedFilter f;
        // The class id comes from the value, not from the key name, because RegisterFilter may
        // have named the key after a caller's instance text. An entry whose CLSID value does not
        // parse is left out.
        if (com::GuidFromString(ReadText(key, "CLSID"), &f.clsid)) {
            f.name = Wide(ReadText(key, "FriendlyName"));
            f.merit = ReadDword(key, "Merit");
            f.pins = DecodePins(ReadText(key, "Pins"));
            filters.push_back(std::move(f));
        }
        RegCloseKey(key);
    }
    RegCloseKey(instances);
    // Stable, so equal merits keep registry order: merits 5, 9, 5 come out as 9, then the first 5,
    // then the second.
    std::stable_sort(filters.begin(), filters.end(),
                     [](const MappedFilter& a, const MappedFilter& b) { return a.merit > b.merit; });
    return filters;
}

} // namespace dshow::detail

namespace {

class FilterMapper final : public dshow::detail::Counted<IFilterMapper2> {
public:
    HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) override
    {
        HKEY key = nullptr;
        const std::string path = "CLSID\\" + com::GuidToString(category);
        // Opens the key if it already exists, so a repeated call updates the name and merit and
        // leaves filters registered below it alone.
        if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return REGDB_E_WRITEREGDB;
        WriteText(key, "FriendlyName", Narrow(dshow::detail::WideOrEmpty(description)));
        WriteDword(key, "Merit", merit);
        RegCloseKey(key);
        return S_OK;
    }

    HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) override
    {
        // Has to resolve null arguments as RegisterFilter does: no category means the legacy one,
        // no instance means the filter's class id as key name. A filter registered under an
        // instance name is found only by passing that name again.
        const std::string path = InstanceKey(category ? *category : CLSID_LegacyAmFilterCategory) + "\\" +
            (instance ? Narrow(instance) : com::GuidToString(filter));
        // Removes the key with everything under it. Failure, including a key that is not there,
        // gives S_FALSE, which still passes SUCCEEDED, so unregistering twice is no error.
        return RegDeleteTree(HKEY_CLASSES_ROOT, path.c_str()) == ERROR_SUCCESS ? S_OK : S_FALSE;
    }

    HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category, LPCOLESTR instance,
                           const REGFILTER2* reg) override
    {
        if (!name || !reg)
            return E_POINTER;
        // EncodePins walks rgPins, the version 1 pin array, so other versions are refused, as is a
        // pin count without an array.
        if (reg->dwVersion != 1 || (reg->cPins && !reg->rgPins))
            return E_INVALIDARG;
        // No moniker is produced here; a caller that asked for one gets null even on success.
        if (moniker)
            *moniker = nullptr;
        const std::string path = InstanceKey(category ? *category : CLSID_LegacyAmFilterCategory) + "\\" +
            (instance ? Narrow(instance) : com::GuidToString(filter));
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return REGDB_E_WRITEREGDB;
        WriteText(key, "FriendlyName", Narrow(name));
        WriteText(key, "CLSID", com::GuidToString(filter));
        // The "none given" marker is replaced before storing, so that sorting and the merit
        // threshold work on a real merit.
        WriteDword(key, "Merit", reg->dwMerit == MERIT_NONE_GIVEN ? MERIT_NORMAL : reg->dwMerit);
        WriteText(key, "Pins", EncodePins(*reg));
        RegCloseKey(key);
        return S_OK;
    }

    HRESULT EnumMatchingFilters(IEnumMoniker** enumerator, DWORD, BOOL, DWORD merit, BOOL inputNeeded,
                                DWORD inputTypeCount, const GUID* inputTypes, const REGPINMEDIUM*, const CLSID*,
                                BOOL render, BOOL outputNeeded, DWORD outputTypeCount, const GUID* outputTypes,
                                const REGPINMEDIUM*, const CLSID*) override;
};

} // namespace

namespace {

bool PinTakes(const dshow::detail::MappedPin& pin, DWORD count, const GUID* types)
{
    // No types asked for means no restriction. Otherwise count is in pairs, so the array holds 2 *
    // count GUIDs: pair 1 is types[2] and types[3]. One matching pair is enough, with GUID_NULL on
    // either side matching anything; a pin that lists no types matches none.
    if (count == 0 || !types)
        return true;
    for (DWORD i = 0; i < count; ++i) {
        const GUID& major = types[2 * i];
        const GUID& minor = types[2 * i + 1];
        for (const auto& [m, s] : pin.types)
            if ((major == GUID_NULL || m == GUID_NULL || m == major) &&
                (minor == GUID_NULL || s == GUID_NULL || s == minor))
                return true;
    }
    return false;
}

HRESULT FilterMapper::EnumMatchingFilters(IEnumMoniker** enumerator, DWORD, BOOL, DWORD merit, BOOL inputNeeded,
                                          DWORD inputTypeCount, const GUID* inputTypes, const REGPINMEDIUM*,
                                          const CLSID*, BOOL render, BOOL outputNeeded, DWORD outputTypeCount,
                                          const GUID* outputTypes, const REGPINMEDIUM*, const CLSID*)
{
    if (!enumerator)
        return E_POINTER;
    std::vector<dshow::detail::MappedFilter> matching;
    // Only the legacy category is searched. The list arrives sorted by merit and is filtered in
    // order, so the enumerator offers the highest merit first.
    for (auto& f : dshow::detail::RegisteredFilters(CLSID_LegacyAmFilterCategory)) {
        // The threshold is inclusive: asking for 0x200001 drops a filter at 0x200000 and keeps one
        // at 0x200001.
        if (f.merit < merit)
            continue;
        // A side that is not needed starts out satisfied, so its pins' types are not compared; a
        // needed side must find at least one fitting pin below.
        bool inputOk = !inputNeeded, outputOk = !outputNeeded;
        bool anyInput = false, anyOutput = false;
        for (const auto& pin : f.pins) {
            if (pin.output) {
                anyOutput = true;
                outputOk = outputOk || PinTakes(pin, outputTypeCount, outputTypes);
            } else {
                anyInput = true;
                // With render set, the same input pin has to both take the type and be marked as
                // rendered; two pins each meeting one condition do not count.
                inputOk = inputOk || (PinTakes(pin, inputTypeCount, inputTypes) && (!render || pin.rendered));
            }
        }
        // Passing types implies a pin of that direction, so a filter without one is ruled out even
        // where the side was not marked as needed.
        if (inputTypeCount && !anyInput)
            inputOk = false;
        if (outputTypeCount && !anyOutput)
            outputOk = false;
        if (inputOk && outputOk)
            matching.push_back(std::move(f));
    }
    return dshow::detail::MonikerEnumOfFilters(matching, enumerator);
}

} // namespace

namespace dshow {

HRESULT CreateFilterMapper(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    auto* mapper = new FilterMapper();
    // The new object starts with one reference and QueryInterface adds the caller's. The Release
    // below drops the first, leaving the caller as sole owner, or deleting the object if the
    // interface was refused.
    const HRESULT hr = mapper->QueryInterface(riid, ppv);
    mapper->Release();
    return hr;
}

HRESULT RegisterFilters(const AMOVIESETUP_FILTER* filters, int count, bool reg)
{
    if (!filters && count > 0)
        return E_POINTER;
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CreateFilterMapper(IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
    if (FAILED(hr))
        return hr;
    // Stops at the first failed registration and returns its error; entries handled before it stay
    // registered. Results of unregistering are not looked at, so that direction always runs
    // through the whole array.
    for (int i = 0; i < count && SUCCEEDED(hr); ++i) {
        const AMOVIESETUP_FILTER& f = filters[i];
        if (reg) {
            // Version 1 is what RegisterFilter accepts. A local is enough, since the pins are
            // written out as text before that call returns.
            const REGFILTER2 rf{1, f.dwMerit, f.nPins, f.lpPin};
            hr = mapper->RegisterFilter(*f.clsID, f.strName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr, &rf);
        } else {
            mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *f.clsID);
        }
    }
    mapper->Release();
    return hr;
}

} // namespace dshow
