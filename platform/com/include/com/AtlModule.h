// The per-module object map behind DllGetClassObject, DllCanUnloadNow and registration: classes
// with their registration data, type libraries, and the module's lock count.
#pragma once

#include "com/ComApi.h"
#include "win/RegistryBatch.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#define COM_HIDDEN __attribute__((visibility("hidden")))

// ---- The module ---------------------------------------------------------------------------------
namespace com {

struct RegistryData {
    const char* progId;
    const char* versionIndependentProgId;
    const char* description;
    const char* threadingModel;
    const GUID* typeLib = nullptr; // the module's type library the class belongs to
};

struct ObjectMapEntry {
    const CLSID* pclsid;
    // Null for a class that is registered but not creatable (its objects are made by others).
    HRESULT (*createClassObject)(REFIID riid, void** ppv);
    const RegistryData* (*registryData)();
    IUnknown* cachedFactory; // held by the module until it is unloaded
};

struct TypeLibEntry {
    const GUID* plibid;
    const char* name;
    WORD major;
    WORD minor;
};

// One per shared object (hidden, so that modules never share it): the lock count behind
// DllCanUnloadNow and the object map behind DllGetClassObject and registration.
class CComModule {
public:
    ~CComModule() { Term(); }
    LONG Lock() { return ++m_lockCount; }
    LONG Unlock() { return --m_lockCount; }
    LONG GetLockCount() const { return m_lockCount; }
    void AddObject(const ObjectMapEntry& e)
    {
        std::lock_guard g(m_mutex);
        m_entries.push_back(e);
    }
    void AddTypeLib(const TypeLibEntry& e)
    {
        std::lock_guard g(m_mutex);
        m_typeLibs.push_back(e);
    }
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        std::lock_guard g(m_mutex);
        for (auto& e : m_entries) {
            if (!(*e.pclsid == clsid))
                continue;
            if (!e.createClassObject)
                return CLASS_E_CLASSNOTAVAILABLE;
            if (!e.cachedFactory) {
                HRESULT hr = e.createClassObject(IID_IUnknown, reinterpret_cast<void**>(&e.cachedFactory));
                if (FAILED(hr))
                    return hr;
            }
            return e.cachedFactory->QueryInterface(riid, ppv);
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    HRESULT CanUnloadNow() const { return m_lockCount == 0 ? S_OK : S_FALSE; }
    HRESULT RegisterServer(bool reg)
    {
        const std::string path = ModulePathOf(this);
        std::lock_guard g(m_mutex);
        // The module's keys go to the registry files in one write each.
        win::RegistryBatch batch;
        HRESULT hr = RegisterAll(reg, path);
        const LONG written = batch.End();
        return SUCCEEDED(hr) && written != ERROR_SUCCESS ? HRESULT_FROM_WIN32(written) : hr;
    }
    void Term()
    {
        std::vector<IUnknown*> factories;
        {
            std::lock_guard g(m_mutex);
            for (auto& e : m_entries)
                if (e.cachedFactory)
                    factories.push_back(std::exchange(e.cachedFactory, nullptr));
        }
        for (IUnknown* f : factories)
            f->Release();
    }

private:
    HRESULT RegisterAll(bool reg, const std::string& path)
    {
        for (const auto& t : m_typeLibs) {
            const TypeLibRegistration r{*t.plibid, t.name ? t.name : "", t.major, t.minor, path};
            HRESULT hr = reg ? RegisterTypeLibrary(r) : UnregisterTypeLibrary(r);
            if (FAILED(hr) && reg)
                return hr;
        }
        for (auto& e : m_entries) {
            HRESULT hr = reg ? RegisterEntry(e, path) : UnregisterServerClass(*e.pclsid);
            if (FAILED(hr) && reg)
                return hr;
        }
        return S_OK;
    }
    static HRESULT RegisterEntry(const ObjectMapEntry& e, const std::string& path)
    {
        const RegistryData* d = e.registryData();
        ClassRegistration r{*e.pclsid,
                            d && d->description ? d->description : "",
                            d && d->progId ? d->progId : "",
                            d && d->versionIndependentProgId ? d->versionIndependentProgId : "",
                            d && d->threadingModel ? d->threadingModel : "Apartment",
                            path,
                            d && d->typeLib ? *d->typeLib : GUID_NULL};
        return RegisterServerClass(r);
    }
    std::atomic<LONG> m_lockCount{0};
    std::mutex m_mutex;
    std::vector<ObjectMapEntry> m_entries;
    std::vector<TypeLibEntry> m_typeLibs;
};

// The module object of the shared object this code is compiled into.
COM_HIDDEN inline CComModule& ThisModule()
{
    static CComModule module;
    return module;
}

} // namespace com
