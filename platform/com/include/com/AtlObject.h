// Counted object roots with their thread models, interface maps, and the object wrappers (plain,
// cached, never locking, contained, aggregated).
#pragma once

#include "com/AtlModule.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <new>
#include <utility>

// ---- Thread models --------------------------------------------------------------------------------
class CComAutoCriticalSection {
public:
    // The mutex is recursive, so a thread that already holds the section may lock it again, and
    // must then unlock it once for each lock.
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};
// Empty methods let code written against a lockable section compile unchanged under the
// single-thread model, at no cost.
class CComFakeCriticalSection {
public:
    void Lock() { }
    void Unlock() { }
};
struct CComMultiThreadModel {
    using AutoCriticalSection = CComAutoCriticalSection;
};
struct CComSingleThreadModel {
    using AutoCriticalSection = CComFakeCriticalSection;
};
using CComObjectThreadModel = CComMultiThreadModel;
using CComGlobalsThreadModel = CComMultiThreadModel;

template <class L> class CComCritSecLock {
public:
    // The guard keeps a reference to l, so l must outlive it.
    explicit CComCritSecLock(L& l) : l_(l) { l_.Lock(); }
    ~CComCritSecLock() { l_.Unlock(); }
    // A copy would unlock the same section a second time when it was destroyed.
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;

private:
    L& l_;
};

// ---- Object roots -------------------------------------------------------------------------------
namespace com::detail {
// An entry sets either cast or func. The map ends where piid and func are both null; a null piid
// with a func marks a chain entry, which is asked whatever the requested id is.
template <class T> struct ComMapEntry {
    const IID* piid; // null ends the map
    IUnknown* (*cast)(T*); // plain entry
    HRESULT (*func)(T*, REFIID, void**); // aggregate, chain or function entry
};

// Entries are tried in map order and the first match wins. A cast entry adds the reference here; a
// func entry leaves the counting to the function that produces the pointer.
template <class T> HRESULT InternalQI(T* self, const ComMapEntry<T>* entries, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IUnknown comes from the first entry whatever else the map holds, so repeated queries give
    // the same pointer and callers can compare identities. The first entry must therefore be a
    // cast entry, because aggregate and chain entries have a null cast.
    if (riid == IID_IUnknown) {
        IUnknown* p = entries[0].cast(self);
        // AddRef is virtual, so this reaches the count of the wrapper around the object, or the
        // owner's count when the object is contained.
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
            // A failure from an entry with an id is final, while a failed chain entry lets the
            // search go on. If a chained base answers E_NOINTERFACE, the entries after it still
            // get their turn.
            if (SUCCEEDED(hr) || e->piid)
                return hr;
        }
    }
    return E_NOINTERFACE;
}
} // namespace com::detail

class CComObjectRootBase {
public:
    // Neither this nor FinalRelease is virtual. The wrappers call them through the type Base, so a
    // class's own versions hide these defaults.
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() { }
    // Aggregation: the controlling unknown when this object is the inner part of an aggregate.
    IUnknown* m_pOuterUnknown = nullptr;
    // A new object starts at zero and belongs to nobody until its first AddRef.
    std::atomic<LONG> m_dwRef{0};
};

template <class ThreadModel> class CComObjectRootEx : public CComObjectRootBase {
public:
    using _ThreadModel = ThreadModel;
    // These two change the number and nothing else. Deleting at zero is left to the wrapper's
    // Release, which is why Construct can bring the count back to zero and keep the object.
    ULONG InternalAddRef() { return static_cast<ULONG>(++m_dwRef); }
    ULONG InternalRelease() { return static_cast<ULONG>(--m_dwRef); }
    // The thread model decides whether these take a real mutex or do nothing; the reference count
    // is atomic under both models.
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }
    using ObjectLock = CComCritSecLock<CComObjectRootEx>;

    typename ThreadModel::AutoCriticalSection m_critsec;
};

// Opens a static table that is shared by the objects of class x. The order of entries matters: the
// first one supplies IUnknown, and an earlier match hides a later one.
#define BEGIN_COM_MAP(x)                                      \
public:                                                       \
    using _ComMapClass = x;                                   \
    static const ::com::detail::ComMapEntry<x>* _GetEntries() \
    {                                                         \
        static const ::com::detail::ComMapEntry<x> entries[] = {
#define COM_INTERFACE_ENTRY(I) \
    {&::uuidof<I>(), [](_ComMapClass* p) -> IUnknown* { return static_cast<I*>(p); }, nullptr},
#define COM_INTERFACE_ENTRY_IID(iid, I) \
    {&(iid), [](_ComMapClass* p) -> IUnknown* { return static_cast<I*>(p); }, nullptr},
#define COM_INTERFACE_ENTRY2(I, Via) \
    {&::uuidof<I>(), [](_ComMapClass* p) -> IUnknown* { return static_cast<I*>(static_cast<Via*>(p)); }, nullptr},
#define COM_INTERFACE_ENTRY2_IID(iid, I, Via) \
    {&(iid), [](_ComMapClass* p) -> IUnknown* { return static_cast<I*>(static_cast<Via*>(p)); }, nullptr},
// Hands the request to an aggregated inner object held in the member `punk`.
#define COM_INTERFACE_ENTRY_AGGREGATE(iid, punk)                             \
    {&(iid), nullptr, [](_ComMapClass* p, REFIID r, void** ppv) -> HRESULT { \
         return p->punk ? p->punk->QueryInterface(r, ppv) : E_NOINTERFACE;   \
     }},
// Asks the base class's map for whatever this map does not answer.
#define COM_INTERFACE_ENTRY_CHAIN(Base)                                       \
    {nullptr, nullptr, [](_ComMapClass* p, REFIID r, void** ppv) -> HRESULT { \
         return static_cast<Base*>(p)->Base::_InternalQueryInterface(r, ppv); \
     }},
// Adds the all-null entry that stops the search, then the functions that use the table. GetUnknown
// and GetControllingUnknown return their pointer without adding a reference. The class needs
// m_pOuterUnknown, which CComObjectRootBase supplies.
#define END_COM_MAP()                                                     \
    {                                                                     \
        nullptr, nullptr, nullptr                                         \
    }                                                                     \
    }                                                                     \
    ;                                                                     \
    return entries;                                                       \
    }                                                                     \
    HRESULT _InternalQueryInterface(REFIID riid, void** ppv)              \
    {                                                                     \
        return ::com::detail::InternalQI(this, _GetEntries(), riid, ppv); \
    }                                                                     \
    IUnknown* GetUnknown() { return _GetEntries()[0].cast(this); }        \
    IUnknown* GetControllingUnknown() { return m_pOuterUnknown ? m_pOuterUnknown : GetUnknown(); }

// ---- Object wrappers ----------------------------------------------------------------------------
namespace com::detail {
template <class Base> HRESULT Construct(Base* p)
{
    p->InternalAddRef(); // a FinalConstruct that hands out and drops references must not delete us
    HRESULT hr = p->FinalConstruct();
    // InternalRelease, unlike Release, takes the count from 1 back to 0 without deleting the
    // object, so the caller can still act on hr.
    p->InternalRelease();
    return hr;
}
} // namespace com::detail

// The ordinary object: counts its references and keeps the module loaded while it lives.
template <class Base> class CComObject final : public Base {
public:
    // The body runs after Base is built, so a Base constructor that throws leaves the module's
    // lock count unchanged.
    template <class... A> explicit CComObject(A&&... a) : Base(std::forward<A>(a)...) { ::com::ThisModule().Lock(); }
    ~CComObject()
    {
        // The large negative count, -1073741823, keeps a paired AddRef and Release inside
        // FinalRelease from reaching zero and deleting the object a second time.
        this->m_dwRef = -(0x7FFFFFFF / 2);
        this->FinalRelease();
        ::com::ThisModule().Unlock();
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        // The result is kept in a local because the members are gone after the delete.
        ULONG n = this->InternalRelease();
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->_InternalQueryInterface(riid, ppv); }
    // A new object with no reference yet (FinalConstruct done).
    static HRESULT CreateInstance(CComObject** pp)
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) CComObject();
        if (!p)
            return E_OUTOFMEMORY;
        HRESULT hr = com::detail::Construct(p);
        if (FAILED(hr)) {
            // The delete runs the destructor, so FinalRelease is called even after a failed
            // FinalConstruct and must cope with a partly set up object.
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }
};

// An object the module itself holds (class factories, singletons): it keeps the module loaded
// only while somebody else holds it too.
template <class Base> class CComObjectCached final : public Base {
public:
    ~CComObjectCached()
    {
        this->m_dwRef = -(0x7FFFFFFF / 2);
        this->FinalRelease();
    }
    ULONG AddRef() override
    {
        ULONG n = this->InternalAddRef();
        // The holder's own reference makes the count 1 and locks nothing. The first outside
        // reference makes it 2 and locks the module, a further one makes it 3 and changes nothing,
        // and the Release that returns to 1 unlocks it.
        if (n == 2)
            ::com::ThisModule().Lock();
        return n;
    }
    ULONG Release() override
    {
        ULONG n = this->InternalRelease();
        if (n == 0)
            delete this;
        else if (n == 1)
            ::com::ThisModule().Unlock();
        return n;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->_InternalQueryInterface(riid, ppv); }
};

// An object that never locks the module.
template <class Base> class CComObjectNoLock final : public Base {
public:
    ~CComObjectNoLock()
    {
        // Guards against a second delete in the same way as CComObject.
        this->m_dwRef = -(0x7FFFFFFF / 2);
        this->FinalRelease();
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        ULONG n = this->InternalRelease();
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->_InternalQueryInterface(riid, ppv); }
};

// A part of another object: its counts and queries go to the owner.
template <class Base> class CComContainedObject final : public Base {
public:
    // The owner is stored without a reference, since counting it would form a cycle with an owner
    // that holds this part. It must not be null and must outlive this object, because the methods
    // below call through it unchecked.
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
template <class Contained> class CComAggObject final : public IUnknown, public CComObjectRootEx<CComMultiThreadModel> {
public:
    explicit CComAggObject(IUnknown* outer) : m_contained(outer) { ::com::ThisModule().Lock(); }
    ~CComAggObject()
    {
        m_dwRef = -(0x7FFFFFFF / 2);
        m_contained.FinalRelease();
        ::com::ThisModule().Unlock();
    }
    // This count covers references to the inner IUnknown and is separate from the controlling
    // unknown's count.
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override
    {
        ULONG n = InternalRelease();
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // This has to be answered here. The contained object's map would give a pointer whose
        // counts go to the controlling unknown, leaving the outer object no way to control the
        // inner one's lifetime.
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // Asks the map directly, because the contained object's QueryInterface would send the
        // request back to the controlling unknown. A pointer found by a cast entry is counted on
        // the controlling unknown.
        return m_contained._InternalQueryInterface(riid, ppv);
    }
    static HRESULT CreateInstance(IUnknown* outer, CComAggObject** pp)
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        // The contained object forwards its calls to outer without a check, so a null one is
        // refused before anything is built.
        if (!outer)
            return E_INVALIDARG;
        auto* p = new (std::nothrow) CComAggObject(outer);
        if (!p)
            return E_OUTOFMEMORY;
        // The same protection as in Construct, written out because the count belongs to the
        // aggregate while FinalConstruct belongs to the contained object.
        p->InternalAddRef();
        HRESULT hr = p->m_contained.FinalConstruct();
        p->InternalRelease();
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        // The object is handed over with a count of zero, so the caller must take the first
        // reference.
        return S_OK;
    }
    CComContainedObject<Contained> m_contained;
};
