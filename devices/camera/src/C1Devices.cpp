/*
 * Finds the attached cameras through the system device enumerator and binds each new one to the
 * next free controller of the list. The first search and the later updates take the same lock and
 * run the same routine, which moves on an entry number held by the caller; the list's count comes
 * from that number. A camera already bound is recognised by its USB number, so a repeated search
 * passes over it.
 */
#include "C1Devices.h"

#include "com/Com.h"

namespace {

constexpr char kCameraFriendlyName[] = "Corvo_USB-BOX_CAM";
constexpr char kCameraProductId[] = "7322";
constexpr LONG kLastEntry = static_cast<LONG>(kCameraDeviceCount) - 1;

// A text property of a device's bag.
HRESULT ReadBagText(IPropertyBag* bag, LPCOLESTR name, std::string& text)
{
    VARIANT value;
    VariantInit(&value);
    // The preset type asks the bag to convert the property to a string. On failure the caller's
    // text stays as it was.
    value.vt = VT_BSTR;
    const HRESULT hr = bag->Read(name, &value, nullptr);
    if (SUCCEEDED(hr))
        text = value.vt == VT_BSTR ? ToAnsi(value.bstrVal) : std::string();
    VariantClear(&value);
    return hr;
}

} // namespace

HRESULT CC1Devices::FinalConstruct() { return BuildItems(); }

LONG CC1Devices::Discover(LONG start)
{
    win::LockGuard lock(m_searchLock);
    LONG next = start;
    // The result code is dropped: when nothing is found, the start entry comes back unchanged.
    FindCaptureDevice(&next);
    return next;
}

HRESULT CC1Devices::FindCaptureDevice(LONG* nextFree)
{
    CComPtr<ICreateDevEnum> enumerator;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                  reinterpret_cast<void**>(&enumerator));
    if (FAILED(hr))
        return hr;
    CComPtr<IEnumMoniker> monikers;
    hr = enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0);
    if (FAILED(hr))
        return hr;
    // An empty device category answers S_FALSE without an enumerator, which FAILED does not catch.
    if (hr != S_OK || !monikers)
        return E_FAIL;

    HRESULT last = S_OK;
    IMoniker* next = nullptr;
    // The entry limit is tested first, so that no moniker is fetched, and left unreleased, once
    // entry 100 is taken.
    while (*nextFree <= kLastEntry && monikers->Next(1, &next, nullptr) == S_OK) {
        CComPtr<IMoniker> moniker;
        moniker.Attach(next);
        CComPtr<IPropertyBag> bag;
        last = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
        if (FAILED(last))
            continue;
        std::string name;
        last = ReadBagText(bag, u"FriendlyName", name);
        if (FAILED(last))
            continue;
        CamLog().WriteLine("FriendlyName", name, 0);
        if (name != kCameraFriendlyName)
            continue;
        std::string product;
        last = ReadBagText(bag, u"ProductID", product);
        if (FAILED(last))
            continue;
        CamLog().WriteLine("ProductID", product, 0);
        if (product != kCameraProductId)
            continue;
        CComPtr<IBaseFilter> filter;
        // The filter has to be bound before the known-device test, because the USB number is read
        // through it.
        last = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        if (FAILED(last))
            continue;
        if (IsKnownDevice(filter))
            continue;
        CamLog().WriteLine("FindCaptureDevice", "I found it !", 0);
        CC1Device& device = m_data.items[static_cast<std::size_t>(*nextFree)];
        device.BindFilter(filter);
        device.Initialize();
        ++*nextFree;
    }
    return last;
}

bool CC1Devices::IsKnownDevice(IBaseFilter* filter)
{
    LONG number = 0;
    DWORD returned = 0;
    if (FAILED(GetFilterProperty(filter, camxfer::PROPSETID_CAMERA_TRANSFER, camxfer::GET_DEVICE_NUMBER, &number,
                                 sizeof number, &returned)))
        return false;
    // Goes through all entries and not just the counted ones: the count is raised only after a
    // search, so cameras bound earlier in the same search would be missed.
    for (LONG entry = 1; entry <= kLastEntry; ++entry)
        if (m_data.items[static_cast<std::size_t>(entry)].UsbNumberValue() == number)
            return true;
    return false;
}

HRESULT CC1Devices::_UpdateDevices()
{
    return com::Fenced(CLSID_C1Devices, IID_IC1Devices, [&] {
        win::LockGuard lock(m_searchLock);
        // The count includes entry 0, so it is also the next free entry: with 3 controllers
        // listed, the search starts at entry 3.
        LONG next = m_data.count;
        const HRESULT hr = FindCaptureDevice(&next);
        // Every camera bound in this search is offered, whatever the search's last step answered:
        // a bound camera left out of the count would be skipped as known by every later search.
        m_data.count = std::min(next, static_cast<LONG>(kCameraDeviceCount));
        return ReportError(hr, std::string());
    });
}

HRESULT CC1Devices::Refresh() { return _UpdateDevices(); }

HRESULT CC1Devices::ReportError(HRESULT code, const std::string& text)
{
    return CamReportError(code, text, m_statusText, CLSID_C1Devices, IID_IC1Devices);
}
