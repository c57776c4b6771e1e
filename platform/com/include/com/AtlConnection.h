// Enumerators over copies, connection points and their container, and dispatch event sinks.
#pragma once

#include "com/AtlObject.h"
#include "com/AtlWrappers.h"
#include "com/DispArgs.h"
#include "com/ExceptionFence.h"

#include <memory>
#include <mutex>
#include <vector>

// ---- Enumerators over copies --------------------------------------------------------------------
namespace com::detail {
// Three pieces of COM event plumbing work together here: copying enumerators, the connection
// points of an event source, and the sinks of an event receiver. A receiver's DispEventAdvise asks
// the source's container for a point, and the point's Advise stores the sink's interface under a
// cookie. FireDispatch later snapshots the stored sinks and calls Invoke on each, and the sink
// looks the event up in its owner's sink map and runs the handler. The source's sink list is
// guarded by the owner's lock, and each sink guards its owner pointer with its own mutex.
// DispEventUnadvise cuts that pointer before it removes the connection.
template <class T> struct EnumCopy;
template <> struct EnumCopy<VARIANT> {
    static HRESULT Copy(VARIANT* to, const VARIANT* from)
    {
        // VariantCopy clears its destination first, so an output slot holding garbage must be made
        // VT_EMPTY before it is passed.
        VariantInit(to);
        return VariantCopy(to, from);
    }
    static void Destroy(VARIANT* p) { VariantClear(p); }
};
template <> struct EnumCopy<CONNECTDATA> {
    static HRESULT Copy(CONNECTDATA* to, const CONNECTDATA* from)
    {
        *to = *from;
        // The struct assignment copies only the pointer value. The AddRef makes the copy an owner
        // in its own right, balanced by Destroy.
        if (to->pUnk)
            to->pUnk->AddRef();
        return S_OK;
    }
    static void Destroy(CONNECTDATA* p)
    {
        if (p->pUnk)
            p->pUnk->Release();
    }
};
template <class I> struct EnumCopy<I*> {
    static HRESULT Copy(I** to, I* const* from)
    {
        *to = *from;
        if (*to)
            (*to)->AddRef();
        return S_OK;
    }
    static void Destroy(I** p)
    {
        if (*p)
            (*p)->Release();
    }
};

// The items are shared between clones; each clone has its own position.
template <class Itf, class T> class CComEnum : public Itf, public CComObjectRootEx<CComMultiThreadModel> {
public:
    struct Items {
        // Filled in Create and not changed afterwards, so clones can read it together without a
        // lock. The last enumerator to go runs the destructor and gives up each item's reference
        // or value.
        std::vector<T> items;
        ~Items()
        {
            for (T& t : items)
                EnumCopy<T>::Destroy(&t);
        }
    };
    BEGIN_COM_MAP(CComEnum)
    COM_INTERFACE_ENTRY(Itf)
    END_COM_MAP()

    HRESULT Next(ULONG count, T* out, ULONG* fetched) override
    {
        // A null fetched is accepted only for a count of 0 or 1, where the return code alone tells
        // how many items were delivered.
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        // Stops at whichever ends first, the request or the items. With 3 items and the position
        // at 2, Next(2) copies one item, sets fetched to 1 and returns S_FALSE.
        while (n < count && m_pos < m_items->items.size()) {
            HRESULT hr = EnumCopy<T>::Copy(&out[n], &m_items->items[m_pos]);
            if (FAILED(hr)) {
                while (n > 0)
                    EnumCopy<T>::Destroy(&out[--n]);
                return hr;
            }
            ++n;
            ++m_pos;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        // Comparing count with what is left, instead of adding first, keeps the position within
        // the size without overflow. With 5 items at position 3, Skip(4) moves to 5 and returns
        // S_FALSE, while Skip(2) also moves to 5 but returns S_OK.
        const std::size_t left = m_items->items.size() - m_pos;
        m_pos += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(Itf** copy) override
    {
        if (!copy)
            return E_POINTER;
        *copy = nullptr;
        CComObject<CComEnum>* e = nullptr;
        HRESULT hr = CComObject<CComEnum>::CreateInstance(&e);
        if (FAILED(hr))
            return hr;
        // Only the shared pointer is copied, so cloning costs the same for any number of items.
        // The clone starts at the current position and then moves independently.
        e->m_items = m_items;
        e->m_pos = m_pos;
        e->AddRef();
        *copy = e;
        return S_OK;
    }
    // Takes copies of the items.
    static HRESULT Create(const T* items, std::size_t count, Itf** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The copies are built before the enumerator exists. Until the move into m_items, each
        // early return frees them through the Items destructor.
        auto shared = std::make_shared<Items>();
        shared->items.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            HRESULT hr = EnumCopy<T>::Copy(&shared->items[i], &items[i]);
            if (FAILED(hr)) {
                // Cuts the vector back to the entries that were copied, because the Items
                // destructor destroys whatever it finds. If the copy at index 2 of 5 fails, two
                // entries remain and exactly those two are destroyed.
                shared->items.resize(i);
                return hr;
            }
        }
        CComObject<CComEnum>* e = nullptr;
        HRESULT hr = CComObject<CComEnum>::CreateInstance(&e);
        if (FAILED(hr))
            return hr;
        e->m_items = std::move(shared);
        // This is the reference the caller receives and must release.
        e->AddRef();
        *out = e;
        return S_OK;
    }

private:
    std::shared_ptr<Items> m_items;
    std::size_t m_pos = 0;
};
} // namespace com::detail

// ---- Connection points --------------------------------------------------------------------------
// A connection point for the interface *piid inside the object T (which holds it as a base
// class); counts go to T, advises are guarded by T's lock, events are fired outside it to a
// snapshot of the sinks.
template <class T, const IID* piid> class IConnectionPointImpl {
public:
    // The point keeps the address of this object, which is why copying is deleted: a copied point
    // would still refer to the first object.
    IConnectionPointImpl() : m_point(this) { }
    IConnectionPointImpl(const IConnectionPointImpl&) = delete;
    IConnectionPointImpl& operator=(const IConnectionPointImpl&) = delete;
    ~IConnectionPointImpl()
    {
        // Gives back the references taken by Advise for sinks that were never unadvised.
        for (auto& s : m_sinks)
            s.pUnk->Release();
    }
    // The pointer is borrowed. FindConnectionPoint and the enumerator's copy step add the
    // reference that a client gets.
    IConnectionPoint* GetConnectionPoint() { return &m_point; }

    // The sinks at this moment, each with a reference the caller releases.
    std::vector<IUnknown*> SnapshotSinks()
    {
        std::vector<IUnknown*> out;
        Owner()->Lock();
        try {
            // Reserving up front is the only step here that can throw. Once references are being
            // added, push_back has room and cannot fail, so none can leak and the lock is certain
            // to be released.
            out.reserve(m_sinks.size());
        } catch (...) {
            Owner()->Unlock();
            throw;
        }
        for (auto& s : m_sinks) {
            s.pUnk->AddRef();
            out.push_back(s.pUnk);
        }
        Owner()->Unlock();
        return out;
    }
    // Invokes a dispinterface event on every sink (outside the lock). Never throws: events are
    // fired from destructors that collect a change's events.
    template <class... A> HRESULT FireDispatch(DISPID id, const A&... args) noexcept
    {
        std::vector<IUnknown*> sinks;
        try {
            // Each sink in the snapshot is kept alive by its own reference, so a handler may
            // advise or unadvise during the loop without disturbing it. A sink removed after the
            // snapshot can still get this event.
            sinks = SnapshotSinks();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        HRESULT last = S_OK;
        for (IUnknown* s : sinks) {
            // The arguments are packed anew for each sink, so what one sink does to its DISPPARAMS
            // does not reach the next.
            com::detail::ArgPack<A...> pack(args...);
            // The stored pointer came from QueryInterface for *piid in Advise, so the cast holds
            // only when that interface is a dispinterface, whose calls go through IDispatch.
            HRESULT hr = reinterpret_cast<IDispatch*>(s)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                                                 &pack.params, nullptr, nullptr, nullptr);
            // A failing sink does not stop the others. The result is the most recent failure, or
            // S_OK when all succeed or there are no sinks.
            if (FAILED(hr))
                last = hr;
            s->Release();
        }
        return last;
    }

private:
    // Relies on T deriving from this template with itself as the argument.
    T* Owner() { return static_cast<T*>(this); }

    // The point itself is a part of the owner: its counts go to the owner's controlling unknown.
    class Point final : public IConnectionPoint {
    public:
        explicit Point(IConnectionPointImpl* outer) : m_outer(outer) { }
        // Answers for the point's own two interfaces only. The owner's other interfaces are
        // reached through GetConnectionPointContainer, even though the two share one reference
        // count.
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            *ppv = nullptr;
            if (riid == IID_IConnectionPoint || riid == IID_IUnknown) {
                *ppv = static_cast<IConnectionPoint*>(this);
                AddRef();
                return S_OK;
            }
            return E_NOINTERFACE;
        }
        // A client holding just the point therefore keeps the whole owner alive, and with it
        // m_outer.
        ULONG AddRef() override { return m_outer->Owner()->GetControllingUnknown()->AddRef(); }
        ULONG Release() override { return m_outer->Owner()->GetControllingUnknown()->Release(); }
        HRESULT GetConnectionInterface(IID* iid) override
        {
            if (!iid)
                return E_POINTER;
            *iid = *piid;
            return S_OK;
        }
        HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override
        {
            if (!container)
                return E_POINTER;
            return m_outer->Owner()->GetControllingUnknown()->QueryInterface(IID_IConnectionPointContainer,
                                                                             reinterpret_cast<void**>(container));
        }
        HRESULT Advise(IUnknown* sink, DWORD* cookie) override
        {
            if (!cookie)
                return E_POINTER;
            *cookie = 0;
            if (!sink)
                return E_POINTER;
            // Asking for the event interface proves that the sink supports it, and the reference
            // returned is the one kept in m_sinks. The call runs the sink's code, so it is made
            // before the lock is taken.
            IUnknown* p = nullptr;
            if (FAILED(sink->QueryInterface(*piid, reinterpret_cast<void**>(&p))) || !p)
                return CONNECT_E_CANNOTCONNECT;
            T* owner = m_outer->Owner();
            owner->Lock();
            // Cookie 0 is reserved for "no connection", the value the caller sees on failure. When
            // the counter wraps from 0xFFFFFFFF to 0, a second increment yields 1.
            DWORD c = ++m_outer->m_nextCookie;
            if (c == 0)
                c = ++m_outer->m_nextCookie;
            try {
                m_outer->m_sinks.push_back({p, c});
            } catch (...) {
                // The lock goes first, then the reference, since Release may run the sink's own
                // code.
                owner->Unlock();
                p->Release();
                return E_OUTOFMEMORY;
            }
            owner->Unlock();
            *cookie = c;
            return S_OK;
        }
        HRESULT Unadvise(DWORD cookie) override
        {
            IUnknown* p = nullptr;
            T* owner = m_outer->Owner();
            owner->Lock();
            auto& sinks = m_outer->m_sinks;
            for (auto it = sinks.begin(); it != sinks.end(); ++it)
                if (it->dwCookie == cookie) {
                    // The stored reference moves to p, so that the final Release can happen after
                    // the lock is dropped. That Release may destroy the sink and call back into
                    // this object.
                    p = it->pUnk;
                    sinks.erase(it);
                    break;
                }
            owner->Unlock();
            // Reached for an unknown cookie, for one already unadvised and for 0, which Advise
            // never hands out.
            if (!p)
                return CONNECT_E_NOCONNECTION;
            p->Release();
            return S_OK;
        }
        HRESULT EnumConnections(IEnumConnections** out) override
        {
            if (!out)
                return E_POINTER;
            *out = nullptr;
            return com::Fenced(CLSID_NULL, IID_IConnectionPoint, [&] {
                T* owner = m_outer->Owner();
                std::vector<CONNECTDATA> copy;
                owner->Lock();
                try {
                    copy = m_outer->m_sinks;
                } catch (...) {
                    // The lock is not scope-bound, so it must be released by hand before the
                    // exception goes on to the surrounding com::Fenced.
                    owner->Unlock();
                    throw;
                }
                owner->Unlock();
                return com::detail::CComEnum<IEnumConnections, CONNECTDATA>::Create(copy.data(), copy.size(), out);
            });
        }

    private:
        IConnectionPointImpl* m_outer;
    };

    // Embedded rather than allocated, so it exists exactly as long as the owner.
    Point m_point;
    // Each pUnk holds one reference and is already the *piid interface. Read and change the list
    // under the owner's lock while the object is in use.
    std::vector<CONNECTDATA> m_sinks;
    DWORD m_nextCookie = 0;
};

template <class T> struct ConnectionPointEntry {
    const IID* piid; // null ends the map
    // Converts the object to the base class for this interface and returns its point without
    // adding a reference.
    IConnectionPoint* (*get)(T*);
};
// Opens a function and a static array that END_CONNECTION_POINT_MAP closes, so only entries may
// stand between the two. The alias lets each entry name the class without repeating it.
#define BEGIN_CONNECTION_POINT_MAP(x)                   \
public:                                                 \
    using _CPMapClass = x;                              \
    static const ConnectionPointEntry<x>* _GetConnMap() \
    {                                                   \
        static const ConnectionPointEntry<x> entries[] = {
// The cast compiles only if the class derives from IConnectionPointImpl for this same IID, so an
// entry without its base is caught at build time.
#define CONNECTION_POINT_ENTRY(iid)                                                               \
    {&(iid), [](_CPMapClass* p) -> IConnectionPoint* {                                            \
         return static_cast<IConnectionPointImpl<_CPMapClass, &(iid)>*>(p)->GetConnectionPoint(); \
     }},
#define END_CONNECTION_POINT_MAP() \
    {                              \
        nullptr, nullptr           \
    }                              \
    }                              \
    ;                              \
    return entries;                \
    }

template <class T> class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override
    {
        if (!out)
            return E_POINTER;
        // Holds borrowed pointers. Create adds a reference to each one it copies, so this vector
        // needs no cleanup.
        std::vector<IConnectionPoint*> points;
        for (auto* e = T::_GetConnMap(); e->piid; ++e)
            points.push_back(e->get(static_cast<T*>(this)));
        return com::detail::CComEnum<IEnumConnectionPoints, IConnectionPoint*>::Create(points.data(), points.size(),
                                                                                       out);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // A linear search in map order that ends at the null piid. Should an interface be listed
        // twice, the first entry is returned.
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
template <class T> struct SinkEntry {
    // Compared with the nID of the advising base, so a class with several IDispEventSimpleImpl
    // bases can keep all handlers in one map.
    UINT id;
    const IID* piid;
    DISPID dispid;
    HRESULT (*invoke)(T*, DISPPARAMS*); // null ends the map
};
#define BEGIN_SINK_MAP(x)                    \
public:                                      \
    using _SinkMapClass = x;                 \
    static const SinkEntry<x>* _GetSinkMap() \
    {                                        \
        static const SinkEntry<x> entries[] = {
// The handler is a template argument, which leaves the lambda without captures and lets it become
// a plain function pointer. Events return no value, so the result and argument-error pointers are
// null.
#define SINK_ENTRY_EX(id, iid, dispid, fn)                                      \
    {id, &(iid), dispid, [](_SinkMapClass* o, DISPPARAMS* d) -> HRESULT {       \
         return ::com::detail::InvokeMember<fn, false>(o, d, nullptr, nullptr); \
     }},
#define END_SINK_MAP()         \
    {                          \
        0, nullptr, 0, nullptr \
    }                          \
    }                          \
    ;                          \
    return entries;            \
    }

// Manages one connection to one source at a time. A class listening to several sources derives
// from it once per source, with a different nID each.
template <UINT nID, class T, const IID* pdiid> class IDispEventSimpleImpl {
public:
    IDispEventSimpleImpl() = default;
    IDispEventSimpleImpl(const IDispEventSimpleImpl&) = delete;
    IDispEventSimpleImpl& operator=(const IDispEventSimpleImpl&) = delete;
    ~IDispEventSimpleImpl() { DispEventUnadvise(); }

    HRESULT DispEventAdvise(IUnknown* source, const IID* piid = pdiid)
    {
        if (!source)
            return E_POINTER;
        // A second advise is refused until DispEventUnadvise, since the fields can remember only
        // one connection.
        if (m_cp)
            return CONNECT_E_ADVISELIMIT;
        CComPtr<IConnectionPointContainer> cpc;
        HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc));
        if (FAILED(hr))
            return hr;
        CComPtr<IConnectionPoint> cp;
        hr = cpc->FindConnectionPoint(*piid, &cp);
        if (FAILED(hr))
            return hr;
        // The sink starts with a count of 1, which belongs to this object; the source adds its own
        // during Advise. The sink remembers *piid, so only map entries naming that interface will
        // match.
        auto* sink = new (std::nothrow) Sink(static_cast<T*>(this), *piid);
        if (!sink)
            return E_OUTOFMEMORY;
        DWORD cookie = 0;
        hr = cp->Advise(sink, &cookie);
        if (FAILED(hr)) {
            // The source may have kept a reference despite failing, so the sink is cut from the
            // owner before this object's reference is dropped.
            sink->Detach();
            sink->Release();
            return hr;
        }
        // The three fields are set together and only after success, so a failed attempt leaves the
        // object unadvised and able to try again.
        m_sink = sink;
        m_cp = cp;
        m_cookie = cookie;
        return S_OK;
    }
    // After this no handler of the owner runs (a handler running on another thread is waited for).
    HRESULT DispEventUnadvise()
    {
        // Makes repeated calls harmless, which the destructor relies on when the owner has already
        // unadvised.
        if (!m_sink)
            return S_FALSE;
        // Must come before Unadvise: a source may already have taken the sink into a snapshot, and
        // that late call then finds no owner. The fields below are cleared even if Unadvise fails.
        m_sink->Detach();
        HRESULT hr = m_cp->Unadvise(m_cookie);
        m_cp.Release();
        m_sink->Release();
        m_sink = nullptr;
        m_cookie = 0;
        return hr;
    }
    bool IsAdvised() const { return m_sink != nullptr; }

private:
    // Has its own count and lifetime because a source may hold it longer than the owner lives.
    class Sink final : public IDispatch {
    public:
        Sink(T* owner, REFIID iid) : m_owner(owner), m_iid(iid) { }
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            *ppv = nullptr;
            // A dispinterface has no methods beyond those of IDispatch, so the same pointer serves
            // for the event IID. This is the pointer a source stores and later calls Invoke on.
            if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_iid) {
                *ppv = static_cast<IDispatch*>(this);
                AddRef();
                return S_OK;
            }
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return ++m_ref; }
        ULONG Release() override
        {
            ULONG n = --m_ref;
            if (n == 0)
                delete this;
            return n;
        }
        HRESULT GetTypeInfoCount(UINT* count) override
        {
            if (!count)
                return E_POINTER;
            *count = 0;
            return S_OK;
        }
        HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
        {
            if (result)
                VariantInit(result);
            // Held while the handler runs, which is what makes Detach on another thread wait. Two
            // events arriving on different threads are therefore handled one after the other.
            std::lock_guard g(m_mutex);
            if (!m_owner)
                return S_OK;
            for (const SinkEntry<T>* e = T::_GetSinkMap(); e->invoke; ++e)
                if (e->id == nID && e->dispid == id && *e->piid == m_iid) {
                    // Lets handlers without parameters work with a source that passes null for the
                    // arguments.
                    DISPPARAMS none{};
                    return com::Fenced(CLSID_NULL, m_iid, [&] { return e->invoke(m_owner, params ? params : &none); });
                }
            return S_OK; // events the owner does not handle are accepted
        }
        void Detach()
        {
            std::lock_guard g(m_mutex);
            m_owner = nullptr;
        }

    private:
        std::atomic<ULONG> m_ref{1};
        // Recursive so that a handler can unadvise its own connection: Detach then takes the mutex
        // again on the same thread, where a plain mutex would deadlock.
        std::recursive_mutex m_mutex;
        // Not counted, so the sink does not keep its owner alive. Null once detached; read and
        // written under m_mutex.
        T* m_owner;
        IID m_iid;
    };
    Sink* m_sink = nullptr;
    CComPtr<IConnectionPoint> m_cp;
    DWORD m_cookie = 0;
};
