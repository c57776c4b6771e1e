// Templates for writing COM objects and servers: counted object roots, interface maps, object
// wrappers (plain, cached, contained, aggregated), class factories, the per-module object map with
// registration data, IDispatch from a dispatch table, error information, connection points and
// dispatch event sinks, and small owning wrappers (CComPtr, CComBSTR, CComVariant).
#pragma once

#include "com/ComApi.h"
#include "com/DispArgs.h"
#include "com/ExceptionFence.h"

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#define COM_HIDDEN __attribute__((visibility("hidden")))

// ---- Owning wrappers ----------------------------------------------------------------------------
template <class T>
class CComPtr {
public:
    CComPtr() = default;
    CComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    CComPtr(const CComPtr& o) : CComPtr(o.p_) {}
    CComPtr(CComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~CComPtr() { Release(); }
    CComPtr& operator=(T* p)
    {
        if (p) p->AddRef();
        Release();
        p_ = p;
        return *this;
    }
    CComPtr& operator=(const CComPtr& o) { return *this = o.p_; }
    CComPtr& operator=(CComPtr&& o) noexcept
    {
        if (this != &o) {
            Release();
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    void Release()
    {
        if (T* p = p_) {
            p_ = nullptr;
            p->Release();
        }
    }
    T* operator->() const { return p_; }
    operator T*() const { return p_; }
    T** operator&() { return &p_; }
    T* Detach()
    {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void Attach(T* p)
    {
        Release();
        p_ = p;
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) const
    {
        return p_ ? p_->QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(pp)) : E_POINTER;
    }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD ctx = CLSCTX_ALL)
    {
        Release();
        return ::CoCreateInstance(clsid, outer, ctx, uuidof<T>(), reinterpret_cast<void**>(&p_));
    }
    T* p_ = nullptr;
};

template <class T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() = default;
    CComQIPtr(IUnknown* p)
    {
        if (p) p->QueryInterface(uuidof<T>(), reinterpret_cast<void**>(&this->p_));
    }
};

class CComBSTR {
public:
    CComBSTR() = default;
    CComBSTR(const OLECHAR* s) : m_str(s ? SysAllocString(s) : nullptr) {}
    CComBSTR(std::string_view utf8) : m_str(com::AllocBstr(utf8)) {}
    CComBSTR(const char* utf8) : m_str(utf8 ? com::AllocBstr(std::string_view(utf8)) : nullptr) {}
    CComBSTR(const CComBSTR& o) : m_str(o.Copy()) {}
    CComBSTR(CComBSTR&& o) noexcept : m_str(o.m_str) { o.m_str = nullptr; }
    ~CComBSTR() { SysFreeString(m_str); }
    CComBSTR& operator=(const CComBSTR& o)
    {
        if (this != &o) {
            SysFreeString(m_str);
            m_str = o.Copy();
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& o) noexcept
    {
        std::swap(m_str, o.m_str);
        return *this;
    }
    operator BSTR() const { return m_str; }
    BSTR* operator&() { return &m_str; }
    UINT Length() const { return SysStringLen(m_str); }
    BSTR Copy() const { return m_str ? SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), SysStringByteLen(m_str)) : nullptr; }
    BSTR Detach()
    {
        BSTR s = m_str;
        m_str = nullptr;
        return s;
    }
    void Attach(BSTR s)
    {
        SysFreeString(m_str);
        m_str = s;
    }
    void Empty()
    {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    std::string ToUtf8() const { return com::BstrToUtf8(m_str); }
    BSTR m_str = nullptr;
};

class CComVariant : public VARIANT {
public:
    CComVariant() : VARIANT() { VariantInit(this); }
    CComVariant(const VARIANT& v) : CComVariant() { VariantCopy(this, &v); }
    CComVariant(const CComVariant& v) : CComVariant() { VariantCopy(this, &v); }
    CComVariant(LONG v) : CComVariant() { vt = VT_I4; lVal = v; }
    CComVariant(double v) : CComVariant() { vt = VT_R8; dblVal = v; }
    CComVariant(bool v) : CComVariant() { vt = VT_BOOL; boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
    CComVariant(const char* utf8) : CComVariant() { vt = VT_BSTR; bstrVal = com::AllocBstr(std::string_view(utf8 ? utf8 : "")); }
    CComVariant(const OLECHAR* s) : CComVariant() { vt = VT_BSTR; bstrVal = SysAllocString(s); }
    CComVariant(IDispatch* p) : CComVariant() { vt = VT_DISPATCH; pdispVal = p; if (p) reinterpret_cast<IUnknown*>(p)->AddRef(); }
    ~CComVariant() { VariantClear(this); }
    CComVariant& operator=(const CComVariant& v)
    {
        if (this != &v) VariantCopy(this, &v);
        return *this;
    }
    CComVariant& operator=(const VARIANT& v)
    {
        if (this != &v) VariantCopy(this, &v);
        return *this;
    }
    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
    HRESULT Detach(VARIANT* dest)
    {
        HRESULT hr = VariantClear(dest);
        *dest = *this;
        vt = VT_EMPTY;
        return hr;
    }
    HRESULT ChangeType(VARTYPE t, const VARIANT* src = nullptr) { return VariantChangeType(this, src ? src : this, 0, t); }
};

// ---- Thread models --------------------------------------------------------------------------------
class CComAutoCriticalSection {
public:
    void Lock() { m_.lock(); }
    void Unlock() { m_.unlock(); }

private:
    std::recursive_mutex m_;
};
class CComFakeCriticalSection {
public:
    void Lock() {}
    void Unlock() {}
};
struct CComMultiThreadModel {
    using AutoCriticalSection = CComAutoCriticalSection;
};
struct CComSingleThreadModel {
    using AutoCriticalSection = CComFakeCriticalSection;
};
using CComObjectThreadModel = CComMultiThreadModel;
using CComGlobalsThreadModel = CComMultiThreadModel;

template <class L>
class CComCritSecLock {
public:
    explicit CComCritSecLock(L& l) : l_(l) { l_.Lock(); }
    ~CComCritSecLock() { l_.Unlock(); }
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;

private:
    L& l_;
};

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
    LONG Lock() { return ++lockCount_; }
    LONG Unlock() { return --lockCount_; }
    LONG GetLockCount() const { return lockCount_; }
    void AddObject(const ObjectMapEntry& e)
    {
        std::lock_guard g(mutex_);
        entries_.push_back(e);
    }
    void AddTypeLib(const TypeLibEntry& e)
    {
        std::lock_guard g(mutex_);
        typeLibs_.push_back(e);
    }
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        std::lock_guard g(mutex_);
        for (auto& e : entries_) {
            if (!(*e.pclsid == clsid)) continue;
            if (!e.createClassObject) return CLASS_E_CLASSNOTAVAILABLE;
            if (!e.cachedFactory) {
                HRESULT hr = e.createClassObject(IID_IUnknown, reinterpret_cast<void**>(&e.cachedFactory));
                if (FAILED(hr)) return hr;
            }
            return e.cachedFactory->QueryInterface(riid, ppv);
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    HRESULT CanUnloadNow() const { return lockCount_ == 0 ? S_OK : S_FALSE; }
    HRESULT RegisterServer(bool reg)
    {
        const std::string path = ModulePathOf(this);
        std::lock_guard g(mutex_);
        for (const auto& t : typeLibs_) {
            const TypeLibRegistration r{*t.plibid, t.name ? t.name : "", t.major, t.minor, path};
            HRESULT hr = reg ? RegisterTypeLibrary(r) : UnregisterTypeLibrary(r);
            if (FAILED(hr) && reg) return hr;
        }
        for (auto& e : entries_) {
            HRESULT hr = reg ? RegisterEntry(e, path) : UnregisterServerClass(*e.pclsid);
            if (FAILED(hr) && reg) return hr;
        }
        return S_OK;
    }
    void Term()
    {
        std::vector<IUnknown*> factories;
        {
            std::lock_guard g(mutex_);
            for (auto& e : entries_)
                if (e.cachedFactory) factories.push_back(std::exchange(e.cachedFactory, nullptr));
        }
        for (IUnknown* f : factories) f->Release();
    }

private:
    static HRESULT RegisterEntry(const ObjectMapEntry& e, const std::string& path)
    {
        const RegistryData* d = e.registryData();
        ClassRegistration r{*e.pclsid, d && d->description ? d->description : "",
                            d && d->progId ? d->progId : "",
                            d && d->versionIndependentProgId ? d->versionIndependentProgId : "",
                            d && d->threadingModel ? d->threadingModel : "Apartment", path,
                            d && d->typeLib ? *d->typeLib : GUID_NULL};
        return RegisterServerClass(r);
    }
    std::atomic<LONG> lockCount_{0};
    std::mutex mutex_;
    std::vector<ObjectMapEntry> entries_;
    std::vector<TypeLibEntry> typeLibs_;
};

// The module object of the shared object this code is compiled into.
COM_HIDDEN inline CComModule& ThisModule()
{
    static CComModule module;
    return module;
}

} // namespace com

// ---- Object roots -------------------------------------------------------------------------------
namespace com::detail {
template <class T>
struct ComMapEntry {
    const IID* piid;                             // null ends the map
    IUnknown* (*cast)(T*);                       // plain entry
    HRESULT (*func)(T*, REFIID, void**);         // aggregate, chain or function entry
};

template <class T>
HRESULT InternalQI(T* self, const ComMapEntry<T>* entries, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
        IUnknown* p = entries[0].cast(self);
        p->AddRef();
        *ppv = p;
        return S_OK;
    }
    for (const ComMapEntry<T>* e = entries; e->piid || e->func; ++e) {
        if (e->cast) {
            if (*e->piid == riid) {
                IUnknown* p = e->cast(self);
                p->AddRef();
                *ppv = p;
                return S_OK;
            }
        } else if (!e->piid || *e->piid == riid) {
            HRESULT hr = e->func(self, riid, ppv);
            if (SUCCEEDED(hr) || e->piid) return hr;
        }
    }
    return E_NOINTERFACE;
}
} // namespace com::detail

class CComObjectRootBase {
public:
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    // Aggregation: the controlling unknown when this object is the inner part of an aggregate.
    IUnknown* m_pOuterUnknown = nullptr;
    std::atomic<LONG> m_dwRef{0};
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    using _ThreadModel = ThreadModel;
    ULONG InternalAddRef() { return static_cast<ULONG>(++m_dwRef); }
    ULONG InternalRelease() { return static_cast<ULONG>(--m_dwRef); }
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }
    using ObjectLock = CComCritSecLock<CComObjectRootEx>;

    typename ThreadModel::AutoCriticalSection m_critsec;
};

#define BEGIN_COM_MAP(x)                                                                                               \
public:                                                                                                                \
    using _ComMapClass = x;                                                                                            \
    static const ::com::detail::ComMapEntry<x>* _GetEntries()                                                          \
    {                                                                                                                  \
        static const ::com::detail::ComMapEntry<x> entries[] = {
#define COM_INTERFACE_ENTRY(I)                                                                                         \
    {&::uuidof<I>(), [](_ComMapClass* p) -> IUnknown* { return static_cast<I*>(p); }, nullptr},
#define COM_INTERFACE_ENTRY_IID(iid, I)                                                                                \
    {&(iid), [](_ComMapClass* p) -> IUnknown* { return static_cast<I*>(p); }, nullptr},
#define COM_INTERFACE_ENTRY2(I, Via)                                                                                   \
    {&::uuidof<I>(), [](_ComMapClass* p) -> IUnknown* { return static_cast<I*>(static_cast<Via*>(p)); }, nullptr},
#define COM_INTERFACE_ENTRY2_IID(iid, I, Via)                                                                          \
    {&(iid), [](_ComMapClass* p) -> IUnknown* { return static_cast<I*>(static_cast<Via*>(p)); }, nullptr},
// Hands the request to an aggregated inner object held in the member `punk`.
#define COM_INTERFACE_ENTRY_AGGREGATE(iid, punk)                                                                       \
    {&(iid), nullptr, [](_ComMapClass* p, REFIID r, void** ppv) -> HRESULT {                                           \
         return p->punk ? p->punk->QueryInterface(r, ppv) : E_NOINTERFACE;                                              \
     }},
// Asks the base class's map for whatever this map does not answer.
#define COM_INTERFACE_ENTRY_CHAIN(Base)                                                                                \
    {nullptr, nullptr, [](_ComMapClass* p, REFIID r, void** ppv) -> HRESULT {                                          \
         return static_cast<Base*>(p)->Base::_InternalQueryInterface(r, ppv);                                          \
     }},
#define END_COM_MAP()                                                                                                  \
    {nullptr, nullptr, nullptr}                                                                                        \
    }                                                                                                                  \
    ;                                                                                                                  \
    return entries;                                                                                                    \
    }                                                                                                                  \
    HRESULT _InternalQueryInterface(REFIID riid, void** ppv)                                                           \
    {                                                                                                                  \
        return ::com::detail::InternalQI(this, _GetEntries(), riid, ppv);                                              \
    }                                                                                                                  \
    IUnknown* GetUnknown() { return _GetEntries()[0].cast(this); }                                                     \
    IUnknown* GetControllingUnknown() { return m_pOuterUnknown ? m_pOuterUnknown : GetUnknown(); }

// ---- Object wrappers ----------------------------------------------------------------------------
namespace com::detail {
template <class Base>
HRESULT Construct(Base* p)
{
    p->InternalAddRef(); // a FinalConstruct that hands out and drops references must not delete us
    HRESULT hr = p->FinalConstruct();
    p->InternalRelease();
    return hr;
}
} // namespace com::detail

// The ordinary object: counts its references and keeps the module loaded while it lives.
template <class Base>
class CComObject final : public Base {
public:
    template <class... A>
    explicit CComObject(A&&... a) : Base(std::forward<A>(a)...) { ::com::ThisModule().Lock(); }
    ~CComObject()
    {
        this->m_dwRef = -(0x7FFFFFFF / 2);
        this->FinalRelease();
        ::com::ThisModule().Unlock();
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        ULONG n = this->InternalRelease();
        if (n == 0) delete this;
        return n;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->_InternalQueryInterface(riid, ppv); }
    // A new object with no reference yet (FinalConstruct done).
    static HRESULT CreateInstance(CComObject** pp)
    {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) CComObject();
        if (!p) return E_OUTOFMEMORY;
        HRESULT hr = com::detail::Construct(p);
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }
};

// An object the module itself holds (class factories, singletons): it keeps the module loaded
// only while somebody else holds it too.
template <class Base>
class CComObjectCached final : public Base {
public:
    ~CComObjectCached()
    {
        this->m_dwRef = -(0x7FFFFFFF / 2);
        this->FinalRelease();
    }
    ULONG AddRef() override
    {
        ULONG n = this->InternalAddRef();
        if (n == 2) ::com::ThisModule().Lock();
        return n;
    }
    ULONG Release() override
    {
        ULONG n = this->InternalRelease();
        if (n == 0) delete this;
        else if (n == 1) ::com::ThisModule().Unlock();
        return n;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->_InternalQueryInterface(riid, ppv); }
};

// An object that never locks the module.
template <class Base>
class CComObjectNoLock final : public Base {
public:
    ~CComObjectNoLock()
    {
        this->m_dwRef = -(0x7FFFFFFF / 2);
        this->FinalRelease();
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        ULONG n = this->InternalRelease();
        if (n == 0) delete this;
        return n;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->_InternalQueryInterface(riid, ppv); }
};

// A part of another object: its counts and queries go to the owner.
template <class Base>
class CComContainedObject final : public Base {
public:
    explicit CComContainedObject(IUnknown* owner) { this->m_pOuterUnknown = owner; }
    ULONG AddRef() override { return this->m_pOuterUnknown->AddRef(); }
    ULONG Release() override { return this->m_pOuterUnknown->Release(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return this->m_pOuterUnknown->QueryInterface(riid, ppv);
    }
};

// The inner object of an aggregate: its own IUnknown counts and answers; every other interface
// delegates to the controlling unknown.
template <class Contained>
class CComAggObject final : public IUnknown, public CComObjectRootEx<CComMultiThreadModel> {
public:
    explicit CComAggObject(IUnknown* outer) : m_contained(outer) { ::com::ThisModule().Lock(); }
    ~CComAggObject()
    {
        m_dwRef = -(0x7FFFFFFF / 2);
        m_contained.FinalRelease();
        ::com::ThisModule().Unlock();
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override
    {
        ULONG n = InternalRelease();
        if (n == 0) delete this;
        return n;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained._InternalQueryInterface(riid, ppv);
    }
    static HRESULT CreateInstance(IUnknown* outer, CComAggObject** pp)
    {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (!outer) return E_INVALIDARG;
        auto* p = new (std::nothrow) CComAggObject(outer);
        if (!p) return E_OUTOFMEMORY;
        p->InternalAddRef();
        HRESULT hr = p->m_contained.FinalConstruct();
        p->InternalRelease();
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }
    CComContainedObject<Contained> m_contained;
};

// ---- Creators and class factories ---------------------------------------------------------------
template <class T>
struct CComObjectCreator {
    static HRESULT CreateInstance(void* outer, REFIID riid, void** ppv)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        T* p = nullptr;
        HRESULT hr = T::CreateInstance(&p);
        if (FAILED(hr)) return hr;
        p->AddRef();
        hr = p->QueryInterface(riid, ppv);
        p->Release();
        return hr;
    }
};
template <class T>
struct CComAggCreator {
    static HRESULT CreateInstance(void* outer, REFIID riid, void** ppv)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        T* p = nullptr;
        HRESULT hr = T::CreateInstance(static_cast<IUnknown*>(outer), &p);
        if (FAILED(hr)) return hr;
        p->AddRef();
        hr = p->QueryInterface(riid, ppv);
        p->Release();
        return hr;
    }
};
template <HRESULT hr>
struct CComFailCreator {
    static HRESULT CreateInstance(void*, REFIID, void** ppv)
    {
        if (ppv) *ppv = nullptr;
        return hr;
    }
};
// The first creator without an outer unknown, the second with one.
template <class Plain, class Agg>
struct CComCreator2 {
    static HRESULT CreateInstance(void* outer, REFIID riid, void** ppv)
    {
        return outer ? Agg::CreateInstance(outer, riid, ppv) : Plain::CreateInstance(nullptr, riid, ppv);
    }
};

#define DECLARE_AGGREGATABLE(x)                                                                                        \
public:                                                                                                                \
    using _CreatorClass = CComCreator2<CComObjectCreator<CComObject<x>>, CComAggCreator<CComAggObject<x>>>;
#define DECLARE_NOT_AGGREGATABLE(x)                                                                                    \
public:                                                                                                                \
    using _CreatorClass = CComCreator2<CComObjectCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>>;
#define DECLARE_ONLY_AGGREGATABLE(x)                                                                                   \
public:                                                                                                                \
    using _CreatorClass = CComCreator2<CComFailCreator<E_FAIL>, CComAggCreator<CComAggObject<x>>>;

using _ATL_CREATORFUNC = HRESULT (*)(void* outer, REFIID riid, void** ppv);

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer && !(riid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        if (!m_pfnCreateInstance) return E_UNEXPECTED;
        // Constructors and FinalConstruct are server code.
        return com::Fenced(CLSID_NULL, IID_IClassFactory, [&] { return m_pfnCreateInstance(outer, riid, ppv); });
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock) ::com::ThisModule().Lock();
        else ::com::ThisModule().Unlock();
        return S_OK;
    }
    _ATL_CREATORFUNC m_pfnCreateInstance = nullptr;
};

// Hands out one object, made on first request and kept while the factory lives.
template <class T>
class CComClassFactorySingleton : public CComClassFactory {
public:
    void FinalRelease()
    {
        if (m_spObj) m_spObj->Release();
        m_spObj = nullptr;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        ObjectLock lock(*this);
        if (!m_spObj) {
            auto* p = new (std::nothrow) CComObjectCached<T>();
            if (!p) return E_OUTOFMEMORY;
            HRESULT hr = com::detail::Construct(p);
            if (FAILED(hr)) {
                delete p;
                return hr;
            }
            p->AddRef();
            m_spObj = p->GetUnknown();
        }
        return m_spObj->QueryInterface(riid, ppv);
    }
    IUnknown* m_spObj = nullptr;
};

#define DECLARE_CLASSFACTORY_EX(cf)                                                                                    \
public:                                                                                                                \
    using _ClassFactoryClass = cf;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(CComClassFactory)
#define DECLARE_CLASSFACTORY_SINGLETON(obj) DECLARE_CLASSFACTORY_EX(CComClassFactorySingleton<obj>)

// Registration data written by DllRegisterServer: ProgIDs, description, threading model.
#define DECLARE_REGISTRY_DATA(progId, viProgId, description, threading)                                               \
public:                                                                                                                \
    static const ::com::RegistryData* _RegistryData()                                                                  \
    {                                                                                                                  \
        static const ::com::RegistryData data{progId, viProgId, description, threading};                              \
        return &data;                                                                                                  \
    }
// The same for a class of the module's type library `libid` (see TYPELIB_ENTRY_AUTO).
#define DECLARE_REGISTRY_DATA_TYPELIB(progId, viProgId, description, threading, libid)                                 \
public:                                                                                                                \
    static const ::com::RegistryData* _RegistryData()                                                                  \
    {                                                                                                                  \
        static const ::com::RegistryData data{progId, viProgId, description, threading, &(libid)};                    \
        return &data;                                                                                                  \
    }

// Reports an error through the thread's error object: interface id, the class's ProgID as the
// source and the description. Answers hr.
COMAPI_EXPORT HRESULT AtlReportError(REFCLSID clsid, const char* description, REFIID iid, HRESULT hr);
COMAPI_EXPORT HRESULT AtlReportError(REFCLSID clsid, const OLECHAR* description, REFIID iid, HRESULT hr);

template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
public:
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)
    static const ::com::RegistryData* _RegistryData() { return nullptr; }
    static const CLSID& GetObjectCLSID() { return *pclsid; }
    static HRESULT Error(const char* description, REFIID iid = GUID_NULL, HRESULT hr = E_FAIL)
    {
        return AtlReportError(*pclsid, description, iid, hr);
    }
    static HRESULT Error(const OLECHAR* description, REFIID iid = GUID_NULL, HRESULT hr = E_FAIL)
    {
        return AtlReportError(*pclsid, description, iid, hr);
    }
    template <class Q>
    static HRESULT CreateInstance(Q** pp)
    {
        return T::_CreatorClass::CreateInstance(nullptr, uuidof<Q>(), reinterpret_cast<void**>(pp));
    }
};

namespace com::detail {
template <class T>
HRESULT CreateClassObject(REFIID riid, void** ppv)
{
    auto* f = new (std::nothrow) CComObjectCached<typename T::_ClassFactoryClass>();
    if (!f) return E_OUTOFMEMORY;
    f->m_pfnCreateInstance = &T::_CreatorClass::CreateInstance;
    f->AddRef();
    HRESULT hr = f->QueryInterface(riid, ppv);
    f->Release();
    return hr;
}
template <class T>
struct ObjectMapRegistrar {
    explicit ObjectMapRegistrar(const CLSID* clsid)
    {
        ThisModule().AddObject({clsid, &CreateClassObject<T>, &T::_RegistryData, nullptr});
    }
};
template <class T>
struct NonCreatableRegistrar {
    explicit NonCreatableRegistrar(const CLSID* clsid)
    {
        ThisModule().AddObject({clsid, nullptr, &T::_RegistryData, nullptr});
    }
};
struct TypeLibRegistrar {
    TypeLibRegistrar(const GUID* libid, const char* name, WORD major, WORD minor)
    {
        ThisModule().AddTypeLib({libid, name, major, minor});
    }
};
} // namespace com::detail

// Puts a class into this module's object map.
#define OBJECT_ENTRY_AUTO(clsid, cls)                                                                                  \
    namespace {                                                                                                        \
    const ::com::detail::ObjectMapRegistrar<cls> _objmap_##cls(&(clsid));                                              \
    }
// Registers a class whose objects others make (no class object): `cls` need only declare its
// registry data.
#define OBJECT_ENTRY_NON_CREATEABLE_EX_AUTO(clsid, cls)                                                                \
    namespace {                                                                                                        \
    const ::com::detail::NonCreatableRegistrar<cls> _objmap_##cls(&(clsid));                                           \
    }
// Registers the module as the file of a type library: TypeLib\{libid}\major.minor.
#define TYPELIB_ENTRY_AUTO(libid, name, major, minor)                                                                  \
    namespace {                                                                                                        \
    const ::com::detail::TypeLibRegistrar _typelib_##libid(&(libid), name, major, minor);                              \
    }

// The four entry points of a server module.
#define TEVOK_COM_MODULE_EXPORTS()                                                                                     \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** p)        \
    {                                                                                                                  \
        return ::com::ThisModule().GetClassObject(c, i, p);                                                            \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()                                        \
    {                                                                                                                  \
        return ::com::ThisModule().CanUnloadNow();                                                                     \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()                                      \
    {                                                                                                                  \
        return ::com::ThisModule().RegisterServer(true);                                                               \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()                                    \
    {                                                                                                                  \
        return ::com::ThisModule().RegisterServer(false);                                                              \
    }

// ---- ISupportErrorInfo --------------------------------------------------------------------------
template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }
};

// ---- IDispatch from a dispatch table --------------------------------------------------------------
// One table per interface (at global scope), shared by every class that implements it:
//   BEGIN_DISPATCH_MAP(IFoo)
//     DISP_PROPGET(1, "Value", &IFoo::get_Value)
//     DISP_PROPPUT(1, "Value", &IFoo::put_Value)
//     DISP_METHOD(2, "Start", &IFoo::Start)
//     DISP_METHOD_RET(3, "Find", &IFoo::Find)     // last parameter is the result
//   END_DISPATCH_MAP()
template <class I>
struct DispatchEntry {
    DISPID id;
    const char* name;
    WORD kind; // one DISPATCH_* flag
    HRESULT (*invoke)(I*, DISPPARAMS*, VARIANT*, UINT*);
    VARTYPE resultType; // VT_EMPTY: the natural type of the result
};
template <class I>
struct DispatchMap; // specialised by BEGIN_DISPATCH_MAP

#define BEGIN_DISPATCH_MAP(I)                                                                                          \
    template <>                                                                                                        \
    struct DispatchMap<I> {                                                                                            \
        using _Itf = I;                                                                                                \
        static std::span<const DispatchEntry<I>> Entries()                                                             \
        {                                                                                                              \
            static const DispatchEntry<I> entries[] = {
#define DISP_ENTRY_(id, name, kind, fn, hasRet, vt)                                                                    \
    {id, name, kind,                                                                                                   \
     [](_Itf* o, DISPPARAMS* d, VARIANT* r, UINT* e) -> HRESULT {                                                      \
         return ::com::detail::InvokeMember<fn, hasRet>(o, d, r, e);                                                   \
     },                                                                                                                \
     vt},
#define DISP_PROPGET(id, name, fn) DISP_ENTRY_(id, name, DISPATCH_PROPERTYGET, fn, true, VT_EMPTY)
// A get whose VARIANT_BOOL result travels as VT_BOOL.
#define DISP_PROPGET_BOOL(id, name, fn) DISP_ENTRY_(id, name, DISPATCH_PROPERTYGET, fn, true, VT_BOOL)
#define DISP_PROPPUT(id, name, fn) DISP_ENTRY_(id, name, DISPATCH_PROPERTYPUT, fn, false, VT_EMPTY)
#define DISP_PROPPUTREF(id, name, fn) DISP_ENTRY_(id, name, DISPATCH_PROPERTYPUTREF, fn, false, VT_EMPTY)
#define DISP_METHOD(id, name, fn) DISP_ENTRY_(id, name, DISPATCH_METHOD, fn, false, VT_EMPTY)
#define DISP_METHOD_RET(id, name, fn) DISP_ENTRY_(id, name, DISPATCH_METHOD, fn, true, VT_EMPTY)
#define END_DISPATCH_MAP()                                                                                             \
    }                                                                                                                  \
    ;                                                                                                                  \
    return entries;                                                                                                    \
    }                                                                                                                  \
    }                                                                                                                  \
    ;

namespace com::detail {
COMAPI_EXPORT bool NameEquals(const OLECHAR* name, const char* ascii);

template <class I>
const DispatchEntry<I>* FindDispatchEntry(DISPID id, WORD flags)
{
    const DispatchEntry<I>* byKind[9] = {};
    bool any = false;
    for (const auto& e : DispatchMap<I>::Entries())
        if (e.id == id) {
            byKind[e.kind] = &e;
            any = true;
        }
    if (!any) return nullptr;
    if ((flags & DISPATCH_METHOD) && byKind[DISPATCH_METHOD]) return byKind[DISPATCH_METHOD];
    if ((flags & DISPATCH_PROPERTYGET) && byKind[DISPATCH_PROPERTYGET]) return byKind[DISPATCH_PROPERTYGET];
    if (flags & DISPATCH_PROPERTYPUT)
        return byKind[DISPATCH_PROPERTYPUT] ? byKind[DISPATCH_PROPERTYPUT] : byKind[DISPATCH_PROPERTYPUTREF];
    if (flags & DISPATCH_PROPERTYPUTREF)
        return byKind[DISPATCH_PROPERTYPUTREF] ? byKind[DISPATCH_PROPERTYPUTREF] : byKind[DISPATCH_PROPERTYPUT];
    return nullptr;
}

template <class I>
HRESULT DispatchInvoke(I* self, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                       EXCEPINFO* excep, UINT* argErr)
{
    if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const DispatchEntry<I>* e = FindDispatchEntry<I>(id, flags);
    if (!e) return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{};
    if (!params) params = &none;
    if (e->kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTOPTIONAL;
    } else if (params->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    if (result) VariantInit(result);
    SetErrorInfo(0, nullptr); // no stale explanation rides on this call's failure
    HRESULT hr = com::Fenced(CLSID_NULL, uuidof<I>(), [&] { return e->invoke(self, params, result, argErr); });
    if (SUCCEEDED(hr) && result && e->resultType != VT_EMPTY && result->vt == VT_I2 && e->resultType == VT_BOOL) {
        result->vt = VT_BOOL;
        result->boolVal = result->iVal ? VARIANT_TRUE : VARIANT_FALSE;
    }
    if (FAILED(hr) && hr != DISP_E_BADPARAMCOUNT && hr != DISP_E_TYPEMISMATCH && excep) {
        ExcepInfoFromErrorInfo(hr, excep);
        return DISP_E_EXCEPTION;
    }
    return hr;
}

template <class I>
HRESULT DispatchIdsOfNames(LPOLESTR* names, UINT count, DISPID* ids)
{
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (count == 0) return S_OK;
    for (const auto& e : DispatchMap<I>::Entries())
        if (NameEquals(names[0], e.name)) {
            ids[0] = e.id;
            break;
        }
    if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
}
} // namespace com::detail

template <class I, const IID* piid = &uuidof<I>()>
class IDispatchImpl : public I {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return com::detail::DispatchIdsOfNames<I>(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   UINT* argErr) override
    {
        return com::detail::DispatchInvoke<I>(static_cast<I*>(this), id, riid, flags, params, result, excep, argErr);
    }
};

// ---- Enumerators over copies --------------------------------------------------------------------
namespace com::detail {
template <class T>
struct EnumCopy;
template <>
struct EnumCopy<VARIANT> {
    static HRESULT Copy(VARIANT* to, const VARIANT* from) { VariantInit(to); return VariantCopy(to, from); }
    static void Destroy(VARIANT* p) { VariantClear(p); }
};
template <>
struct EnumCopy<CONNECTDATA> {
    static HRESULT Copy(CONNECTDATA* to, const CONNECTDATA* from)
    {
        *to = *from;
        if (to->pUnk) to->pUnk->AddRef();
        return S_OK;
    }
    static void Destroy(CONNECTDATA* p) { if (p->pUnk) p->pUnk->Release(); }
};
template <class I>
struct EnumCopy<I*> {
    static HRESULT Copy(I** to, I* const* from)
    {
        *to = *from;
        if (*to) (*to)->AddRef();
        return S_OK;
    }
    static void Destroy(I** p) { if (*p) (*p)->Release(); }
};

// The items are shared between clones; each clone has its own position.
template <class Itf, class T>
class CComEnum : public Itf, public CComObjectRootEx<CComMultiThreadModel> {
public:
    struct Items {
        std::vector<T> items;
        ~Items() { for (T& t : items) EnumCopy<T>::Destroy(&t); }
    };
    BEGIN_COM_MAP(CComEnum)
    COM_INTERFACE_ENTRY(Itf)
    END_COM_MAP()

    HRESULT Next(ULONG count, T* out, ULONG* fetched) override
    {
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        while (n < count && pos_ < items_->items.size()) {
            HRESULT hr = EnumCopy<T>::Copy(&out[n], &items_->items[pos_]);
            if (FAILED(hr)) {
                while (n > 0) EnumCopy<T>::Destroy(&out[--n]);
                return hr;
            }
            ++n;
            ++pos_;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        const std::size_t left = items_->items.size() - pos_;
        pos_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        pos_ = 0;
        return S_OK;
    }
    HRESULT Clone(Itf** copy) override
    {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        CComObject<CComEnum>* e = nullptr;
        HRESULT hr = CComObject<CComEnum>::CreateInstance(&e);
        if (FAILED(hr)) return hr;
        e->items_ = items_;
        e->pos_ = pos_;
        e->AddRef();
        *copy = e;
        return S_OK;
    }
    // Takes copies of the items.
    static HRESULT Create(const T* items, std::size_t count, Itf** out)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto shared = std::make_shared<Items>();
        shared->items.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            HRESULT hr = EnumCopy<T>::Copy(&shared->items[i], &items[i]);
            if (FAILED(hr)) {
                shared->items.resize(i);
                return hr;
            }
        }
        CComObject<CComEnum>* e = nullptr;
        HRESULT hr = CComObject<CComEnum>::CreateInstance(&e);
        if (FAILED(hr)) return hr;
        e->items_ = std::move(shared);
        e->AddRef();
        *out = e;
        return S_OK;
    }

private:
    std::shared_ptr<Items> items_;
    std::size_t pos_ = 0;
};
} // namespace com::detail

// ---- Connection points --------------------------------------------------------------------------
// A connection point for the interface *piid inside the object T (which holds it as a base
// class); counts go to T, advises are guarded by T's lock, events are fired outside it to a
// snapshot of the sinks.
template <class T, const IID* piid>
class IConnectionPointImpl {
public:
    IConnectionPointImpl() : point_(this) {}
    IConnectionPointImpl(const IConnectionPointImpl&) = delete;
    IConnectionPointImpl& operator=(const IConnectionPointImpl&) = delete;
    ~IConnectionPointImpl()
    {
        for (auto& s : sinks_) s.pUnk->Release();
    }
    IConnectionPoint* GetConnectionPoint() { return &point_; }

    // The sinks at this moment, each with a reference the caller releases.
    std::vector<IUnknown*> SnapshotSinks()
    {
        Owner()->Lock();
        std::vector<IUnknown*> out;
        out.reserve(sinks_.size());
        for (auto& s : sinks_) {
            s.pUnk->AddRef();
            out.push_back(s.pUnk);
        }
        Owner()->Unlock();
        return out;
    }
    // Invokes a dispinterface event on every sink (outside the lock).
    template <class... A>
    HRESULT FireDispatch(DISPID id, const A&... args)
    {
        HRESULT last = S_OK;
        for (IUnknown* s : SnapshotSinks()) {
            com::detail::ArgPack<A...> pack(args...);
            HRESULT hr = reinterpret_cast<IDispatch*>(s)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                                                 &pack.params, nullptr, nullptr, nullptr);
            if (FAILED(hr)) last = hr;
            s->Release();
        }
        return last;
    }

private:
    T* Owner() { return static_cast<T*>(this); }

    // The point itself is a part of the owner: its counts go to the owner's controlling unknown.
    class Point final : public IConnectionPoint {
    public:
        explicit Point(IConnectionPointImpl* outer) : outer_(outer) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv) return E_POINTER;
            *ppv = nullptr;
            if (riid == IID_IConnectionPoint || riid == IID_IUnknown) {
                *ppv = static_cast<IConnectionPoint*>(this);
                AddRef();
                return S_OK;
            }
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return outer_->Owner()->GetControllingUnknown()->AddRef(); }
        ULONG Release() override { return outer_->Owner()->GetControllingUnknown()->Release(); }
        HRESULT GetConnectionInterface(IID* iid) override
        {
            if (!iid) return E_POINTER;
            *iid = *piid;
            return S_OK;
        }
        HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override
        {
            if (!container) return E_POINTER;
            return outer_->Owner()->GetControllingUnknown()->QueryInterface(IID_IConnectionPointContainer,
                                                                            reinterpret_cast<void**>(container));
        }
        HRESULT Advise(IUnknown* sink, DWORD* cookie) override
        {
            if (!cookie) return E_POINTER;
            *cookie = 0;
            if (!sink) return E_POINTER;
            IUnknown* p = nullptr;
            if (FAILED(sink->QueryInterface(*piid, reinterpret_cast<void**>(&p))) || !p)
                return CONNECT_E_CANNOTCONNECT;
            T* owner = outer_->Owner();
            owner->Lock();
            DWORD c = ++outer_->nextCookie_;
            if (c == 0) c = ++outer_->nextCookie_;
            outer_->sinks_.push_back({p, c});
            owner->Unlock();
            *cookie = c;
            return S_OK;
        }
        HRESULT Unadvise(DWORD cookie) override
        {
            IUnknown* p = nullptr;
            T* owner = outer_->Owner();
            owner->Lock();
            auto& sinks = outer_->sinks_;
            for (auto it = sinks.begin(); it != sinks.end(); ++it)
                if (it->dwCookie == cookie) {
                    p = it->pUnk;
                    sinks.erase(it);
                    break;
                }
            owner->Unlock();
            if (!p) return CONNECT_E_NOCONNECTION;
            p->Release();
            return S_OK;
        }
        HRESULT EnumConnections(IEnumConnections** out) override
        {
            if (!out) return E_POINTER;
            T* owner = outer_->Owner();
            owner->Lock();
            std::vector<CONNECTDATA> copy = outer_->sinks_;
            owner->Unlock();
            return com::detail::CComEnum<IEnumConnections, CONNECTDATA>::Create(copy.data(), copy.size(), out);
        }

    private:
        IConnectionPointImpl* outer_;
    };

    Point point_;
    std::vector<CONNECTDATA> sinks_;
    DWORD nextCookie_ = 0;
};

template <class T>
struct ConnectionPointEntry {
    const IID* piid; // null ends the map
    IConnectionPoint* (*get)(T*);
};
#define BEGIN_CONNECTION_POINT_MAP(x)                                                                                  \
public:                                                                                                                \
    using _CPMapClass = x;                                                                                             \
    static const ConnectionPointEntry<x>* _GetConnMap()                                                                \
    {                                                                                                                  \
        static const ConnectionPointEntry<x> entries[] = {
#define CONNECTION_POINT_ENTRY(iid)                                                                                    \
    {&(iid), [](_CPMapClass* p) -> IConnectionPoint* {                                                                 \
         return static_cast<IConnectionPointImpl<_CPMapClass, &(iid)>*>(p)->GetConnectionPoint();                      \
     }},
#define END_CONNECTION_POINT_MAP()                                                                                     \
    {nullptr, nullptr}                                                                                                 \
    }                                                                                                                  \
    ;                                                                                                                  \
    return entries;                                                                                                    \
    }

template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override
    {
        if (!out) return E_POINTER;
        std::vector<IConnectionPoint*> points;
        for (auto* e = T::_GetConnMap(); e->piid; ++e) points.push_back(e->get(static_cast<T*>(this)));
        return com::detail::CComEnum<IEnumConnectionPoints, IConnectionPoint*>::Create(points.data(), points.size(),
                                                                                        out);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        for (auto* e = T::_GetConnMap(); e->piid; ++e)
            if (*e->piid == riid) {
                *out = e->get(static_cast<T*>(this));
                (*out)->AddRef();
                return S_OK;
            }
        return CONNECT_E_NOCONNECTION;
    }
};

// ---- Dispatch event sinks -----------------------------------------------------------------------
// The owner T derives from IDispEventSimpleImpl<id, T, &DIID_Events> and lists its handlers:
//   BEGIN_SINK_MAP(T)
//     SINK_ENTRY_EX(1, DIID_Events, 2, &T::OnNewImage)   // handler parameters as the event's
//   END_SINK_MAP()
// The sink itself is a small counted object that the source holds; the owner unadvises (or is
// destroyed) and from then on no handler runs, even when a source still fires.
template <class T>
struct SinkEntry {
    UINT id;
    const IID* piid;
    DISPID dispid;
    HRESULT (*invoke)(T*, DISPPARAMS*); // null ends the map
};
#define BEGIN_SINK_MAP(x)                                                                                              \
public:                                                                                                                \
    using _SinkMapClass = x;                                                                                           \
    static const SinkEntry<x>* _GetSinkMap()                                                                           \
    {                                                                                                                  \
        static const SinkEntry<x> entries[] = {
#define SINK_ENTRY_EX(id, iid, dispid, fn)                                                                             \
    {id, &(iid), dispid, [](_SinkMapClass* o, DISPPARAMS* d) -> HRESULT {                                              \
         return ::com::detail::InvokeMember<fn, false>(o, d, nullptr, nullptr);                                        \
     }},
#define END_SINK_MAP()                                                                                                 \
    {0, nullptr, 0, nullptr}                                                                                           \
    }                                                                                                                  \
    ;                                                                                                                  \
    return entries;                                                                                                    \
    }

template <UINT nID, class T, const IID* pdiid>
class IDispEventSimpleImpl {
public:
    IDispEventSimpleImpl() = default;
    IDispEventSimpleImpl(const IDispEventSimpleImpl&) = delete;
    IDispEventSimpleImpl& operator=(const IDispEventSimpleImpl&) = delete;
    ~IDispEventSimpleImpl() { DispEventUnadvise(); }

    HRESULT DispEventAdvise(IUnknown* source, const IID* piid = pdiid)
    {
        if (!source) return E_POINTER;
        if (cp_) return CONNECT_E_ADVISELIMIT;
        CComPtr<IConnectionPointContainer> cpc;
        HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc));
        if (FAILED(hr)) return hr;
        CComPtr<IConnectionPoint> cp;
        hr = cpc->FindConnectionPoint(*piid, &cp);
        if (FAILED(hr)) return hr;
        auto* sink = new (std::nothrow) Sink(static_cast<T*>(this), *piid);
        if (!sink) return E_OUTOFMEMORY;
        DWORD cookie = 0;
        hr = cp->Advise(sink, &cookie);
        if (FAILED(hr)) {
            sink->Detach();
            sink->Release();
            return hr;
        }
        sink_ = sink;
        cp_ = cp;
        cookie_ = cookie;
        return S_OK;
    }
    // After this no handler of the owner runs (a handler running on another thread is waited for).
    HRESULT DispEventUnadvise()
    {
        if (!sink_) return S_FALSE;
        sink_->Detach();
        HRESULT hr = cp_->Unadvise(cookie_);
        cp_.Release();
        sink_->Release();
        sink_ = nullptr;
        cookie_ = 0;
        return hr;
    }
    bool IsAdvised() const { return sink_ != nullptr; }

private:
    class Sink final : public IDispatch {
    public:
        Sink(T* owner, REFIID iid) : owner_(owner), iid_(iid) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv) return E_POINTER;
            *ppv = nullptr;
            if (riid == IID_IUnknown || riid == IID_IDispatch || riid == iid_) {
                *ppv = static_cast<IDispatch*>(this);
                AddRef();
                return S_OK;
            }
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return ++ref_; }
        ULONG Release() override
        {
            ULONG n = --ref_;
            if (n == 0) delete this;
            return n;
        }
        HRESULT GetTypeInfoCount(UINT* count) override
        {
            if (!count) return E_POINTER;
            *count = 0;
            return S_OK;
        }
        HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                       UINT*) override
        {
            if (result) VariantInit(result);
            std::lock_guard g(mutex_);
            if (!owner_) return S_OK;
            for (const SinkEntry<T>* e = T::_GetSinkMap(); e->invoke; ++e)
                if (e->id == nID && e->dispid == id && *e->piid == iid_) {
                    DISPPARAMS none{};
                    return com::Fenced(CLSID_NULL, iid_, [&] { return e->invoke(owner_, params ? params : &none); });
                }
            return S_OK; // events the owner does not handle are accepted
        }
        void Detach()
        {
            std::lock_guard g(mutex_);
            owner_ = nullptr;
        }

    private:
        std::atomic<ULONG> ref_{1};
        std::recursive_mutex mutex_;
        T* owner_;
        IID iid_;
    };
    Sink* sink_ = nullptr;
    CComPtr<IConnectionPoint> cp_;
    DWORD cookie_ = 0;
};
