// The layer's own objects, made by the sources of this folder.
#pragma once

#include "dshow/BaseClasses.h"

#include <string>
#include <vector>

namespace dshow::detail {

// A registered filter as the mapper keeps it.
struct MappedPin {
    std::u16string name;
    bool output = false;
    bool rendered = false;
    std::vector<std::pair<GUID, GUID>> types; // major, minor (GUID_NULL: any)
};
struct MappedFilter {
    CLSID clsid{};
    std::u16string name;
    DWORD merit = 0;
    std::vector<MappedPin> pins;
};
// The filters registered in a category (default: the legacy filter category), highest merit first.
std::vector<MappedFilter> RegisteredFilters(const CLSID& category);

// Monikers over registered filters (binding creates the filter by class id).
HRESULT MonikerEnumOfFilters(const std::vector<MappedFilter>& filters, IEnumMoniker** enumerator);

// The system clock over the platform clock (100-ns units of its monotonic milliseconds).
IReferenceClock* NewSystemClock();

} // namespace dshow::detail
