// The fixed device collection: N device objects built in place inside the collection object (one
// allocation, no allocation per item access), with Count, Item and an IEnumVARIANT enumerator.
#pragma once

#include "com/AtlDispatch.h"
#include "com/AtlWrappers.h"

#include <atomic>
#include <new>

#include <array>
#include <cstddef>

// A device object T embedded in another object: its counts go to the owner, its queries are
// answered from T's own interface map.
template <class T> class CContainedItem final : public T {
public:
    void SetContainer(IUnknown* owner) { m_owner = owner; }
    ULONG AddRef() override { return m_owner ? m_owner->AddRef() : this->InternalAddRef(); }
    ULONG Release() override { return m_owner ? m_owner->Release() : this->InternalRelease(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->_InternalQueryInterface(riid, ppv); }

private:
    IUnknown* m_owner = nullptr;
};

// The same arrangement for a T embedded in any other owner given at construction.
template <class T> class CComMemberObject final : public T {
public:
    explicit CComMemberObject(IUnknown* owner) : m_owner(owner) { }
    ULONG AddRef() override { return m_owner->AddRef(); }
    ULONG Release() override { return m_owner->Release(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->_InternalQueryInterface(riid, ppv); }

private:
    IUnknown* m_owner;
};

template <std::size_t N, class T> struct CContainedArrayData {
    std::array<CContainedItem<T>, N> items;
    LONG count = 0;
};

// The enumerator holds a reference on the collection, which keeps its data alive.
template <std::size_t N, class T, class I> class CContainedArrayEnum final : public IEnumVARIANT {
public:
    CContainedArrayEnum(IUnknown* collection, CContainedArrayData<N, T>& data, std::size_t position)
        : m_collection(collection), m_data(data), m_position(position)
    { }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IEnumVARIANT) {
            *ppv = static_cast<IEnumVARIANT*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override
    {
        if (count == 0)
            return E_FAIL;
        if (!items)
            return E_POINTER;
        if (fetched)
            *fetched = 0;
        for (ULONG i = 0; i < count; ++i) {
            if (m_position >= static_cast<std::size_t>(m_data.count))
                return S_FALSE;
            I* device = static_cast<I*>(&m_data.items[m_position]);
            device->AddRef();
            VariantInit(&items[i]);
            items[i].vt = VT_DISPATCH;
            items[i].pdispVal = device;
            ++m_position;
            if (fetched)
                ++*fetched;
        }
        return S_OK;
    }
    HRESULT Skip(ULONG count) override
    {
        m_position += count;
        return m_position > static_cast<std::size_t>(m_data.count) ? S_FALSE : S_OK;
    }
    HRESULT Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override
    {
        if (!copy)
            return E_POINTER;
        *copy = nullptr;
        auto* e = new (std::nothrow) CContainedArrayEnum(m_collection, m_data, m_position);
        if (!e)
            return E_OUTOFMEMORY;
        e->AddRef();
        *copy = e;
        return S_OK;
    }

private:
    ~CContainedArrayEnum() = default;

    CComPtr<IUnknown> m_collection;
    CContainedArrayData<N, T>& m_data;
    std::size_t m_position;
    std::atomic<ULONG> m_refs{0};
};

// Base of a collection class Owner (a COM object) over N devices of class T with interface I;
// CollectionItf is the collection's dual interface (Count, Item, _NewEnum). T provides
// SetDeviceIndex(LONG) (index 0 is the simulated device) and FinalConstruct; Owner provides
// Discover(LONG startCount), answering the number of entries in use.
template <class Owner, std::size_t N, class T, class I, class CollectionItf>
class IContainedArrayImpl : public IDispatchImpl<CollectionItf> {
public:
    HRESULT get_Count(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_data.count;
        return S_OK;
    }
    HRESULT get_Item(LONG index, I** device) override
    {
        if (!device)
            return E_POINTER;
        *device = nullptr;
        if (index < 0 || index >= m_data.count)
            return E_FAIL;
        *device = static_cast<I*>(&m_data.items[static_cast<std::size_t>(index)]);
        (*device)->AddRef();
        return S_OK;
    }
    HRESULT get__NewEnum(IUnknown** enumerator) override
    {
        if (!enumerator)
            return E_POINTER;
        *enumerator = nullptr;
        auto* e = new (std::nothrow) CContainedArrayEnum<N, T, I>(Self()->GetUnknown(), m_data, 0);
        if (!e)
            return E_OUTOFMEMORY;
        e->AddRef();
        *enumerator = static_cast<IEnumVARIANT*>(e);
        return S_OK;
    }

protected:
    // Called from the collection's FinalConstruct.
    HRESULT BuildItems()
    {
        m_data.count = static_cast<LONG>(N);
        for (std::size_t i = 0; i < N; ++i) {
            CContainedItem<T>& item = m_data.items[i];
            item.SetContainer(Self()->GetUnknown());
            item.SetDeviceIndex(static_cast<LONG>(i));
            item.InternalAddRef();
            const HRESULT hr = item.FinalConstruct();
            item.InternalRelease();
            if (FAILED(hr))
                return hr;
        }
        const LONG found = Self()->Discover(1);
        m_data.count = found < 0 ? 0 : (found > static_cast<LONG>(N) ? static_cast<LONG>(N) : found);
        return S_OK;
    }

    CContainedArrayData<N, T> m_data;

private:
    Owner* Self() { return static_cast<Owner*>(this); }
};
