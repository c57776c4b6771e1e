// Helpers shared by the layer's sources: small counted objects, enumerators over snapshots,
// wide-text conversions.
#pragma once

#include "dshow/BaseClasses.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace dshow::detail {

// A counted object answering IUnknown and the interfaces listed.
template <class... Is> class Counted : public Is... {
public:
    // Virtual because Release deletes through this base: the derived destructor must run, as
    // PointerEnum relies on it to release its items.
    virtual ~Counted() = default;
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        void* found = nullptr;
        // Each listed interface has its own IUnknown base, so a direct cast would be ambiguous
        // with several. Going through the first one gives the same IUnknown pointer on each query,
        // which COM uses to compare identity. The interfaces are then tried in order.
        if (riid == IID_IUnknown)
            found = static_cast<IUnknown*>(static_cast<First*>(this));
        ((found == nullptr && riid == uuidof<Is>() ? (void)(found = static_cast<Is*>(this)) : (void)0), ...);
        *ppv = found;
        if (!found)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is kept in a local because m_refs must not be read once the object has deleted
        // itself.
        const ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

private:
    template <class T, class...> struct Head {
        using type = T;
    };
    using First = typename Head<Is...>::type;
    // Starts at 1: whoever creates the object owns that reference and must release it or pass it
    // on.
    std::atomic<ULONG> m_refs{1};
};

// An enumerator over counted interface pointers taken at creation.
template <class E, class T> class PointerEnum final : public Counted<E> {
public:
    explicit PointerEnum(std::vector<T*> items, size_t pos = 0) : m_items(std::move(items)), m_pos(pos)
    {
        // Takes a reference of its own on each item, so the caller keeps its references and still
        // has to release them. Items must not be null.
        for (T* t : m_items)
            t->AddRef();
    }
    ~PointerEnum() override
    {
        for (T* t : m_items)
            t->Release();
    }
    HRESULT Next(ULONG count, T** out, ULONG* fetched) override
    {
        // Only a request for at most one item may omit fetched; with more, the caller could not
        // tell how many pointers it received.
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && m_pos < m_items.size()) {
            out[n] = m_items[m_pos++];
            out[n]->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        // With three items and the position at 2, asking for two hands out one, sets fetched to 1
        // and returns S_FALSE. Each pointer handed out carries a reference the caller must
        // release.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        m_pos = std::min(m_items.size(), m_pos + count);
        return m_pos < m_items.size() || count == 0 ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(E** copy) override
    {
        // The copy continues from the current position and then moves independently; its
        // constructor takes further references on the same items.
        if (!copy)
            return E_POINTER;
        *copy = new PointerEnum(m_items, m_pos);
        return S_OK;
    }

private:
    std::vector<T*> m_items;
    size_t m_pos;
};

// Media types taken at creation, handed out as task-memory copies.
class MediaTypeEnum final : public Counted<IEnumMediaTypes> {
public:
    explicit MediaTypeEnum(std::vector<CMediaType> types, size_t pos = 0) : m_types(std::move(types)), m_pos(pos) { }
    HRESULT Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumMediaTypes** copy) override;

private:
    std::vector<CMediaType> m_types;
    size_t m_pos;
};

std::u16string Wide(const char* text);
std::u16string Wide(const std::string& text);
std::string Narrow(const std::u16string& text);
std::u16string WideOrEmpty(LPCWSTR text);
// A copy in task memory.
LPWSTR TaskText(const std::u16string& text);
void CopyName(WCHAR* target, size_t capacity, const std::u16string& name);

} // namespace dshow::detail
