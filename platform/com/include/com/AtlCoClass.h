// Creatable classes: creators, class factories (plain and singleton), CComCoClass with its error
// reporting, registration data, the object-map entries and the module's entry points, and
// ISupportErrorInfo.
#pragma once

#include "com/AtlObject.h"
#include "com/ExceptionFence.h"

#include <memory>

// ---- Creators and class factories ---------------------------------------------------------------
template <class T> struct CComObjectCreator {
    // Makes a stand-alone object and asks it for the requested interface. *ppv is cleared before
    // anything can fail, so a caller that passed a valid pointer never sees a stale one after an
    // error.
    static HRESULT CreateInstance(void* outer, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        T* p = nullptr;
        HRESULT hr = T::CreateInstance(&p);
        if (FAILED(hr))
            return hr;
        // The new object starts without a reference, so one is held across QueryInterface.
        // Releasing it afterwards leaves the caller's reference as the only one, or destroys the
        // object if the interface was refused.
        p->AddRef();
        hr = p->QueryInterface(riid, ppv);
        p->Release();
        return hr;
    }
};
// The counterpart for aggregation: the outer unknown is passed into the object's creation. The
// temporary reference around QueryInterface serves the same purpose as in CComObjectCreator.
template <class T> struct CComAggCreator {
    static HRESULT CreateInstance(void* outer, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        T* p = nullptr;
        HRESULT hr = T::CreateInstance(static_cast<IUnknown*>(outer), &p);
        if (FAILED(hr))
            return hr;
        p->AddRef();
        hr = p->QueryInterface(riid, ppv);
        p->Release();
        return hr;
    }
};
// Stands in for a creator where a way of creation is not allowed. It makes no object and answers
// the error fixed at compile time, clearing ppv if there is one.
template <HRESULT hr> struct CComFailCreator {
    static HRESULT CreateInstance(void*, REFIID, void** ppv)
    {
        if (ppv)
            *ppv = nullptr;
        return hr;
    }
};
// The first creator without an outer unknown, the second with one.
template <class Plain, class Agg> struct CComCreator2 {
    static HRESULT CreateInstance(void* outer, REFIID riid, void** ppv)
    {
        // Only the presence of an outer unknown decides, so the class needs no test of its own;
        // each side applies its own rule for null ppv.
        return outer ? Agg::CreateInstance(outer, riid, ppv) : Plain::CreateInstance(nullptr, riid, ppv);
    }
};

// Defines the _CreatorClass that factories and CComCoClass::CreateInstance look up through the
// class. Placed in a class derived from CComCoClass, it hides the inherited default.
#define DECLARE_AGGREGATABLE(x) \
public:                         \
    using _CreatorClass = CComCreator2<CComObjectCreator<CComObject<x>>, CComAggCreator<CComAggObject<x>>>;
// Requests with an outer unknown end in CLASS_E_NOAGGREGATION without an object being constructed.
#define DECLARE_NOT_AGGREGATABLE(x) \
public:                             \
    using _CreatorClass = CComCreator2<CComObjectCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>>;
// The reverse case: creation without an outer unknown fails with E_FAIL.
#define DECLARE_ONLY_AGGREGATABLE(x) \
public:                              \
    using _CreatorClass = CComCreator2<CComFailCreator<E_FAIL>, CComAggCreator<CComAggObject<x>>>;

using _ATL_CREATORFUNC = HRESULT (*)(void* outer, REFIID riid, void** ppv);

// One factory class serves every ordinary coclass: what it makes depends only on the function
// pointer that CreateClassObject stores in it.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // COM requires an aggregating caller to ask for IUnknown, since the outer object needs the
        // inner object's own unknown to control its lifetime. Other interface ids are refused
        // before any object is made.
        if (outer && !(riid == IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        if (!m_pfnCreateInstance)
            return E_UNEXPECTED;
        // Constructors and FinalConstruct are server code.
        return com::Fenced(CLSID_NULL, IID_IClassFactory, [&] { return m_pfnCreateInstance(outer, riid, ppv); });
    }
    // Lock and unlock act on the whole module, not on this factory, so each call with TRUE needs a
    // matching call with FALSE.
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            ::com::ThisModule().Lock();
        else
            ::com::ThisModule().Unlock();
        return S_OK;
    }
    // Must be set before CreateInstance is used; while it is null the plain factory answers
    // E_UNEXPECTED. The singleton factory does not read it.
    _ATL_CREATORFUNC m_pfnCreateInstance = nullptr;
};

// Hands out one object, made on first request and kept while the factory lives.
template <class T> class CComClassFactorySingleton : public CComClassFactory {
public:
    void FinalRelease()
    {
        // Gives up only the factory's own reference. Clients that still hold the shared object
        // keep it alive after the factory is gone.
        if (m_spObj)
            m_spObj->Release();
        m_spObj = nullptr;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // The object is shared among callers, so it cannot belong to one caller's outer unknown.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Constructors and FinalConstruct are server code.
        return com::Fenced(CLSID_NULL, IID_IClassFactory, [&] {
            // Held from the test to the end of QueryInterface, so two simultaneous first requests
            // cannot each make an object.
            ObjectLock lock(*this);
            if (!m_spObj) {
                // The unique_ptr deletes the object if construction fails or throws. m_spObj is
                // still null then, so the next request tries again.
                std::unique_ptr<CComObjectCached<T>> p(new CComObjectCached<T>());
                HRESULT hr = com::detail::Construct(p.get());
                if (FAILED(hr))
                    return hr;
                // This reference belongs to the factory and is dropped in FinalRelease. Ownership
                // leaves the unique_ptr only once it has been taken.
                p->AddRef();
                m_spObj = p.release()->GetUnknown();
            }
            // Adds the client's own reference. If the interface is refused, the shared object
            // stays cached for later requests.
            return m_spObj->QueryInterface(riid, ppv);
        });
    }
    // An owned reference, null until the first successful request.
    IUnknown* m_spObj = nullptr;
};

// Sets the factory type that CreateClassObject instantiates. A class that uses it after deriving
// from CComCoClass replaces the default CComClassFactory.
#define DECLARE_CLASSFACTORY_EX(cf) \
public:                             \
    using _ClassFactoryClass = cf;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(CComClassFactory)
// The shared object lasts as long as the factory holds it, so a class object made anew has its own
// instance.
#define DECLARE_CLASSFACTORY_SINGLETON(obj) DECLARE_CLASSFACTORY_EX(CComClassFactorySingleton<obj>)

// Registration data written by DllRegisterServer: ProgIDs, description, threading model.
#define DECLARE_REGISTRY_DATA(progId, viProgId, description, threading)                  \
public:                                                                                  \
    static const ::com::RegistryData* _RegistryData()                                    \
    {                                                                                    \
        static const ::com::RegistryData data{progId, viProgId, description, threading}; \
        return &data;                                                                    \
    }
// The same for a class of the module's type library `libid` (see TYPELIB_ENTRY_AUTO).
#define DECLARE_REGISTRY_DATA_TYPELIB(progId, viProgId, description, threading, libid)             \
public:                                                                                            \
    static const ::com::RegistryData* _RegistryData()                                              \
    {                                                                                              \
        static const ::com::RegistryData data{progId, viProgId, description, threading, &(libid)}; \
        return &data;                                                                              \
    }

// Reports an error through the thread's error object: interface id, the class's ProgID as the
// source and the description. Answers hr.
COMAPI_EXPORT HRESULT AtlReportError(REFCLSID clsid, const char* description, REFIID iid, HRESULT hr);
COMAPI_EXPORT HRESULT AtlReportError(REFCLSID clsid, const OLECHAR* description, REFIID iid, HRESULT hr);

// Supplies the static parts a creatable class T needs: factory type, creator, registry data, class
// id and error helpers. Code that needs the first three names them through T, so a declaration in
// T hides the default here without any virtual call. The class id is a template argument taken by
// address, so it must name an object with static storage.
template <class T, const CLSID* pclsid = &CLSID_NULL> class CComCoClass {
public:
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)
    static const ::com::RegistryData* _RegistryData() { return nullptr; }
    static const CLSID& GetObjectCLSID() { return *pclsid; }
    // Returns what AtlReportError answers, so a method can report and leave in one statement.
    // Without further arguments the code is E_FAIL and the interface id GUID_NULL.
    static HRESULT Error(const char* description, REFIID iid = GUID_NULL, HRESULT hr = E_FAIL)
    {
        return AtlReportError(*pclsid, description, iid, hr);
    }
    static HRESULT Error(const OLECHAR* description, REFIID iid = GUID_NULL, HRESULT hr = E_FAIL)
    {
        return AtlReportError(*pclsid, description, iid, hr);
    }
    template <class Q> static HRESULT CreateInstance(Q** pp)
    {
        // Goes straight to the creator and not through the class factory, so even a class declared
        // with the singleton factory gets a new object here. The interface id is taken from the
        // type of pp.
        return T::_CreatorClass::CreateInstance(nullptr, uuidof<Q>(), reinterpret_cast<void**>(pp));
    }
};

namespace com::detail {
// Makes a new factory for T on each call and hands out the interface asked for. This is the
// function the object map stores for a creatable class.
template <class T> HRESULT CreateClassObject(REFIID riid, void** ppv)
{
    auto* f = new (std::nothrow) CComObjectCached<typename T::_ClassFactoryClass>();
    if (!f)
        return E_OUTOFMEMORY;
    // Set before QueryInterface can hand the factory out, so no client sees it without its
    // creator.
    f->m_pfnCreateInstance = &T::_CreatorClass::CreateInstance;
    // The temporary reference keeps the factory alive during QueryInterface; if that fails, the
    // Release below destroys it.
    f->AddRef();
    HRESULT hr = f->QueryInterface(riid, ppv);
    f->Release();
    return hr;
}
// Its constructor does the work: a namespace-scope object made by OBJECT_ENTRY_AUTO adds the class
// while the module's static objects are initialised. Only addresses are stored, so no factory or T
// is created at that time.
template <class T> struct ObjectMapRegistrar {
    explicit ObjectMapRegistrar(const CLSID* clsid)
    {
        // The class id is kept as a pointer and must therefore outlive the registrar's
        // constructor; the macro passes the address of a named id.
        ThisModule().AddObject({clsid, &CreateClassObject<T>, &T::_RegistryData, nullptr});
    }
};
// Adds an entry with a null creator function, so the class contributes registry data but offers no
// class object.
template <class T> struct NonCreatableRegistrar {
    explicit NonCreatableRegistrar(const CLSID* clsid)
    {
        ThisModule().AddObject({clsid, nullptr, &T::_RegistryData, nullptr});
    }
};
// Works the same way for a type library: one static object per library adds its id, name and
// version to the module's data.
struct TypeLibRegistrar {
    TypeLibRegistrar(const GUID* libid, const char* name, WORD major, WORD minor)
    {
        ThisModule().AddTypeLib({libid, name, major, minor});
    }
};
} // namespace com::detail

// Puts a class into this module's object map.
#define OBJECT_ENTRY_AUTO(clsid, cls)                                     \
    namespace {                                                           \
    const ::com::detail::ObjectMapRegistrar<cls> _objmap_##cls(&(clsid)); \
    }
// Registers a class whose objects others make (no class object): `cls` need only declare its
// registry data.
#define OBJECT_ENTRY_NON_CREATEABLE_EX_AUTO(clsid, cls)                      \
    namespace {                                                              \
    const ::com::detail::NonCreatableRegistrar<cls> _objmap_##cls(&(clsid)); \
    }
// Registers the module as the file of a type library: TypeLib\{libid}\major.minor.
#define TYPELIB_ENTRY_AUTO(libid, name, major, minor)                                     \
    namespace {                                                                           \
    const ::com::detail::TypeLibRegistrar _typelib_##libid(&(libid), name, major, minor); \
    }

// The four entry points of a server module.
#define TEVOK_COM_MODULE_EXPORTS()                                                                              \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** p) \
    {                                                                                                           \
        return ::com::ThisModule().GetClassObject(c, i, p);                                                     \
    }                                                                                                           \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()                                 \
    {                                                                                                           \
        return ::com::ThisModule().CanUnloadNow();                                                              \
    }                                                                                                           \
    extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()                               \
    {                                                                                                           \
        return ::com::ThisModule().RegisterServer(true);                                                        \
    }                                                                                                           \
    extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()                             \
    {                                                                                                           \
        return ::com::ThisModule().RegisterServer(false);                                                       \
    }

// ---- ISupportErrorInfo --------------------------------------------------------------------------
template <const IID* piid> class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    // Exactly one interface is reported as supporting error information. S_FALSE is also a success
    // code, so callers must compare with S_OK and not use SUCCEEDED.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }
};
