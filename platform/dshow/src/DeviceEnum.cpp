// The system device enumerator: the video-input category (devices registered by the layer's
// users, individually or through providers) and categories of registered filters, as monikers
// that bind to the filter or to a property bag of texts.
#include "Graph.h"
#include "Internal.h"

#include "com/ComApi.h"
#include "dshow/Registration.h"

#include <map>
#include <mutex>

using dshow::detail::Wide;
using win::LockGuard;

namespace {

using Creator = std::function<HRESULT(REFIID, void**)>;

// Describes one device or filter by text properties, a function that makes the object and a
// display name. It holds copies of all three, so it stays usable after the device is unregistered.
class Moniker final : public dshow::detail::Counted<IMoniker> {
public:
    Moniker(std::vector<std::pair<std::string, std::string>> properties, Creator create, std::string displayName)
        : m_properties(std::move(properties)), m_create(std::move(create)), m_displayName(std::move(displayName))
    { }

    // Runs the stored function at every call and leaves the kind of object to it. A moniker
    // without such a function fails with E_FAIL but can still be read through its property bag.
    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        return m_create ? m_create(riid, ppv) : E_FAIL;
    }

    // Fills a new in-memory bag from the stored texts at each call, so changes a caller makes to
    // one bag do not reach the moniker or later bags.
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        IPropertyBag* bag = nullptr;
        HRESULT hr = com::CreateMemoryPropertyBag(&bag);
        if (FAILED(hr))
            return hr;
        for (const auto& [name, value] : m_properties) {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_BSTR;
            v.bstrVal = SysAllocString(Wide(value).c_str());
            bag->Write(Wide(name).c_str(), &v);
            // Frees the string allocated for this round.
            VariantClear(&v);
        }
        hr = bag->QueryInterface(riid, ppv);
        bag->Release();
        return hr;
    }

    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = dshow::detail::TaskText(Wide(m_displayName));
        return *name ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_properties;
    Creator m_create;
    std::string m_displayName;
};

// Builds the moniker for one listed device, returned with a reference that the caller must
// release. The index goes into the display name, which keeps devices with equal friendly names
// apart; the second of two named Cam is "@device:video:1:Cam".
IMoniker* MonikerOf(const dshow::VideoInputDevice& device, size_t index)
{
    std::vector<std::pair<std::string, std::string>> props{{"FriendlyName", device.friendlyName},
                                                           {"ProductID", device.productId}};
    for (const auto& extra : device.extraProperties)
        props.push_back(extra);
    return new Moniker(std::move(props), device.create,
                       "@device:video:" + std::to_string(index) + ":" + device.friendlyName);
}

// Both lists take their cookies from the same counter, so a device's cookie does not match a
// provider's entry. The lock guards the counter and both lists.
struct DeviceRegistry {
    win::Mutex lock;
    DWORD nextCookie TEVOK_GUARDED_BY(lock) = 1;
    std::vector<std::pair<DWORD, dshow::VideoInputDevice>> devices TEVOK_GUARDED_BY(lock);
    std::vector<std::pair<DWORD, dshow::VideoInputProvider>> providers TEVOK_GUARDED_BY(lock);
};

// The registry is created at first use, so registrations made while other static objects are being
// initialised already find it ready.
DeviceRegistry& Devices()
{
    static DeviceRegistry registry;
    return registry;
}

// Takes a snapshot: registered devices are copied under the lock, then each provider's devices are
// appended. The result is independent of later registrations.
std::vector<dshow::VideoInputDevice> CurrentDevices()
{
    std::vector<dshow::VideoInputDevice> list;
    std::vector<dshow::VideoInputProvider> providers;
    {
        DeviceRegistry& r = Devices();
        LockGuard lock(r.lock);
        for (const auto& [cookie, device] : r.devices)
            list.push_back(device);
        for (const auto& [cookie, provider] : r.providers)
            providers.push_back(provider);
    }
    // Providers run outside the lock: they may look at devices of their own.
    for (const auto& provider : providers)
        if (provider)
            for (auto& device : provider())
                list.push_back(std::move(device));
    return list;
}

class DeviceEnum final : public dshow::detail::Counted<ICreateDevEnum> {
public:
    // Lists either the video-input devices of this moment or the registered filters of the
    // category. When there are none, it returns S_FALSE with a null enumerator, so callers must
    // not rely on a success code alone.
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD) override
    {
        if (!enumerator)
            return E_POINTER;
        *enumerator = nullptr;
        if (category == CLSID_VideoInputDeviceCategory) {
            std::vector<IMoniker*> monikers;
            const auto devices = CurrentDevices();
            for (size_t i = 0; i < devices.size(); ++i)
                monikers.push_back(MonikerOf(devices[i], i));
            if (monikers.empty())
                return S_FALSE;
            *enumerator = new dshow::detail::PointerEnum<IEnumMoniker, IMoniker>(monikers);
            // Drops the creation references; from here on the enumerator's own references keep the
            // monikers alive.
            for (IMoniker* m : monikers)
                m->Release();
            return S_OK;
        }
        const auto filters = dshow::detail::RegisteredFilters(category);
        if (filters.empty())
            return S_FALSE;
        return dshow::detail::MonikerEnumOfFilters(filters, enumerator);
    }
};

} // namespace

namespace dshow::detail {
// Makes one moniker per filter, named by its class id. It is given a list that is not empty by
// CreateClassEnumerator, which has already answered the empty case.
HRESULT MonikerEnumOfFilters(const std::vector<MappedFilter>& filters, IEnumMoniker** enumerator)
{
    std::vector<IMoniker*> monikers;
    for (const MappedFilter& f : filters) {
        const CLSID clsid = f.clsid;
        // The class id is captured by value because the function is stored in the moniker and runs
        // long after this loop has ended. No filter object is created until someone binds.
        Creator create = [clsid](REFIID riid, void** ppv) {
            return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
        };
        monikers.push_back(new Moniker({{"FriendlyName", Narrow(f.name)}, {"CLSID", com::GuidToString(clsid)}},
                                       std::move(create), "@device:sw:" + com::GuidToString(clsid)));
    }
    *enumerator = new PointerEnum<IEnumMoniker, IMoniker>(monikers);
    for (IMoniker* m : monikers)
        m->Release();
    return S_OK;
}
} // namespace dshow::detail

namespace dshow {

// Enumerators made earlier hold their own snapshot, so the device shows up from the next
// enumeration on.
DWORD RegisterVideoInputDevice(VideoInputDevice device)
{
    DeviceRegistry& r = Devices();
    LockGuard lock(r.lock);
    const DWORD cookie = r.nextCookie++;
    r.devices.emplace_back(cookie, std::move(device));
    return cookie;
}

// An unknown cookie removes nothing. Monikers already handed out keep their copy of the creation
// function and can still be bound.
void UnregisterVideoInputDevice(DWORD cookie)
{
    DeviceRegistry& r = Devices();
    LockGuard lock(r.lock);
    std::erase_if(r.devices, [cookie](const auto& entry) { return entry.first == cookie; });
}

DWORD RegisterVideoInputProvider(VideoInputProvider provider)
{
    DeviceRegistry& r = Devices();
    LockGuard lock(r.lock);
    const DWORD cookie = r.nextCookie++;
    r.providers.emplace_back(cookie, std::move(provider));
    return cookie;
}

// An enumeration already under way works on copies of the providers, so this one may still be
// called once after its removal, possibly on another thread. What it captures has to allow for
// that.
void UnregisterVideoInputProvider(DWORD cookie)
{
    DeviceRegistry& r = Devices();
    LockGuard lock(r.lock);
    std::erase_if(r.providers, [cookie](const auto& entry) { return entry.first == cookie; });
}

HRESULT CreateSystemDeviceEnum(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    auto* e = new DeviceEnum();
    const HRESULT hr = e->QueryInterface(riid, ppv);
    // Leaves the caller's reference as the only one, or destroys the object when the interface is
    // not supported.
    e->Release();
    return hr;
}

} // namespace dshow
