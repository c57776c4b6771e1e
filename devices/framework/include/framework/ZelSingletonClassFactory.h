// The class factory of a server's device collection: every creation hands out the one living
// collection; after its last release the next creation builds a new one.
#pragma once

#include "framework/SyncObject.h"

#include "com/AtlCoClass.h"
#include "com/AtlWrappers.h"
#include "com/ExceptionFence.h"

class CZelSingletonClassFactory : public CComClassFactory {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The collection's construction discovers devices: server code that may throw.
        return com::Fenced(CLSID_NULL, IID_IClassFactory, [&] {
            CCriticalSectionGuard lock(m_lock);
            CComPtr<IUnknown> object;
            GetInstance(&object);
            if (!object) {
                if (!m_pfnCreateInstance)
                    return E_UNEXPECTED;
                // The factory itself is the creation argument: the object clears it again at its end.
                HRESULT hr = m_pfnCreateInstance(this, IID_IUnknown, reinterpret_cast<void**>(&object));
                if (FAILED(hr))
                    return hr;
                SetInstance(object);
            }
            return object->QueryInterface(riid, ppv);
        });
    }
    virtual HRESULT GetInstance(IUnknown** object) TEVOK_REQUIRES(m_lock)
    {
        *object = m_held;
        if (m_held)
            m_held->AddRef();
        return S_OK;
    }
    virtual HRESULT SetInstance(IUnknown* object) TEVOK_REQUIRES(m_lock)
    {
        m_held = object;
        return S_OK;
    }
    virtual HRESULT ClearInstance() TEVOK_REQUIRES(m_lock)
    {
        m_held = nullptr;
        return S_OK;
    }
    IUnknown* HeldInstance() const TEVOK_REQUIRES(m_lock) { return m_held; }

    CCriticalSection m_lock;

private:
    IUnknown* m_held TEVOK_GUARDED_BY(m_lock) = nullptr; // no reference: the object clears it at its final release
};

// The outer object of a singleton around the collection class T. It keeps the module loaded while
// it lives; its final release, under the factory's lock, lets go only when no creation picked the
// object up in between.
template <class T> class CZelSingletonObject final : public T {
public:
    explicit CZelSingletonObject(CZelSingletonClassFactory* factory) : m_factory(factory)
    {
        ::com::ThisModule().Lock();
    }
    ~CZelSingletonObject()
    {
        this->m_dwRef = -(0x7FFFFFFF / 2);
        this->FinalRelease();
        ::com::ThisModule().Unlock();
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        const ULONG n = this->InternalRelease();
        if (n != 0)
            return n;
        CZelSingletonClassFactory* factory = m_factory;
        if (!factory) {
            delete this;
            return 0;
        }
        bool last = false;
        {
            CCriticalSectionGuard lock(factory->m_lock);
            // Another thread may have picked the object up (and even released it) meanwhile.
            if (factory->HeldInstance() == this->GetUnknown() && this->m_dwRef == 0) {
                factory->ClearInstance();
                last = true;
            }
        }
        if (last)
            delete this;
        return 0;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->_InternalQueryInterface(riid, ppv); }

private:
    CZelSingletonClassFactory* m_factory;
};

// The creator the singleton factory calls: its first argument is the factory, not an outer object.
template <class T> struct CZelSingletonCreator {
    static HRESULT CreateInstance(void* factory, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        auto* p = new (std::nothrow) CZelSingletonObject<T>(static_cast<CZelSingletonClassFactory*>(factory));
        if (!p)
            return E_OUTOFMEMORY;
        HRESULT hr = com::detail::Construct(p);
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        p->AddRef();
        hr = p->QueryInterface(riid, ppv);
        p->Release();
        return hr;
    }
};

#define DECLARE_ZEL_SINGLETON(x)                          \
public:                                                   \
    using _ClassFactoryClass = CZelSingletonClassFactory; \
    using _CreatorClass = CZelSingletonCreator<x>;
