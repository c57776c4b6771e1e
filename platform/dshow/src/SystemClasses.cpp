// The layer's classes by class id: registered in the process when the layer loads, so that
// CoCreateInstance finds them without a registry entry.
#include "Internal.h"

#include "com/ClassObjects.h"
#include "com/ComApi.h"
#include "dshow/Registration.h"

#include <vector>

using win::LockGuard;

namespace {

class SystemClassFactory final : public dshow::detail::Counted<IClassFactory> {
public:
    explicit SystemClassFactory(dshow::SystemClassCreator create) : m_create(create) { }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return m_create(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    dshow::SystemClassCreator m_create;
};

struct ClassTable {
    ClassTable()
    {
        // Makes the run time's table first, so that it is still there when this one revokes its
        // registrations at exit.
        void* none = nullptr;
        com::GetProcessClassObject(GUID_NULL, IID_IUnknown, &none);
    }
    ~ClassTable()
    {
        LockGuard guard(lock);
        for (DWORD cookie : cookies)
            CoRevokeClassObject(cookie);
    }
    win::Mutex lock;
    std::vector<CLSID> registered TEVOK_GUARDED_BY(lock);
    std::vector<DWORD> cookies TEVOK_GUARDED_BY(lock);
};

ClassTable& Table()
{
    static ClassTable table;
    return table;
}

HRESULT RegisterOne(ClassTable& t, const CLSID& clsid, dshow::SystemClassCreator create) TEVOK_REQUIRES(t.lock)
{
    auto* factory = new SystemClassFactory(create);
    DWORD cookie = 0;
    const HRESULT hr = CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
    if (SUCCEEDED(hr)) {
        t.registered.push_back(clsid);
        t.cookies.push_back(cookie);
    }
    return hr;
}

// The layer's own classes are there as soon as it is loaded.
const bool g_registeredAtLoad = [] { return SUCCEEDED(dshow::RegisterSystemClasses()); }();

} // namespace

namespace dshow {

HRESULT AddSystemClass(REFCLSID clsid, SystemClassCreator create)
{
    if (!create)
        return E_POINTER;
    ClassTable& t = Table();
    LockGuard lock(t.lock);
    return RegisterOne(t, clsid, create);
}

HRESULT RegisterSystemClasses()
{
    static const std::pair<CLSID, SystemClassCreator> own[] = {
        {CLSID_FilterGraph, CreateFilterGraph},
        {CLSID_CaptureGraphBuilder2, CreateCaptureGraphBuilder},
        {CLSID_SystemDeviceEnum, CreateSystemDeviceEnum},
        {CLSID_FilterMapper2, CreateFilterMapper},
        {CLSID_SmartTee, CreateSmartTee},
        {CLSID_SystemClock, CreateSystemClock},
    };
    ClassTable& t = Table();
    LockGuard lock(t.lock);
    HRESULT result = S_OK;
    for (const auto& [clsid, create] : own) {
        if (std::find(t.registered.begin(), t.registered.end(), clsid) != t.registered.end())
            continue;
        const HRESULT hr = RegisterOne(t, clsid, create);
        if (FAILED(hr))
            result = hr;
    }
    return result;
}

} // namespace dshow
