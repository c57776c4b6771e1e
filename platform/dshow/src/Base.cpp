// Counted objects, samples, allocators, media-type enumerators, text helpers and class factories.
#include "Internal.h"

#include "com/ComApi.h"
#include "win/Utf8.h"

#include <cstring>
#include <mutex>

using win::LockGuard;

namespace dshow::detail {

// Hands out up to `count` deep copies from the current position, each of which the caller frees
// with DeleteMediaType. With three types, position 2 and a count of 2, one copy is written,
// `fetched` becomes 1 and the result is S_FALSE.
HRESULT MediaTypeEnum::Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched)
{
    // Without `fetched` a caller asking for several could not tell how many entries of the array
    // were filled, so null is accepted only for a count of 0 or 1.
    if (!out || (count > 1 && !fetched))
        return E_POINTER;
    ULONG n = 0;
    while (n < count && m_pos < m_types.size()) {
        out[n] = CreateMediaType(&m_types[m_pos]);
        // A failed copy ends the loop before the position moves, so the copies already made stay
        // valid and a later call tries the same type again.
        if (!out[n])
            break;
        ++m_pos;
        ++n;
    }
    if (fetched)
        *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnum::Skip(ULONG count)
{
    m_pos = std::min(m_types.size(), m_pos + count);
    return m_pos < m_types.size() || count == 0 ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnum::Reset()
{
    m_pos = 0;
    return S_OK;
}

// The copy gets the same list and the current position, and moves on independently from there.
HRESULT MediaTypeEnum::Clone(IEnumMediaTypes** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = new MediaTypeEnum(m_types, m_pos);
    return S_OK;
}

std::u16string Wide(const char* text) { return text ? Wide(std::string(text)) : std::u16string(); }

// Decodes UTF-8 into UTF-16. The lead byte tells how many continuation bytes follow, and each of
// those adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
std::u16string Wide(const std::string& text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        int extra = 0;
        if (c >= 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        }
        ++i;
        // The check against the text size stops a sequence cut off at the end of the string from
        // reading past it.
        for (int k = 0; k < extra && i < text.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        // Code points above the 16-bit range become a surrogate pair: 0x1F600 less 0x10000 is
        // 0xF600, whose upper bits give 0xD83D and whose lower ten bits give 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// The reverse of Wide: joins surrogate pairs into one code point, then writes it as one to four
// UTF-8 bytes depending on its size.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
            // For 0xD83D 0xDE00 this gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0
            // 9F 98 80. The extra increment skips the second half, which is already used up.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string WideOrEmpty(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// Makes a terminated copy in task memory, which the receiver frees with CoTaskMemFree. The result
// is null when the allocation fails, so callers have to check it.
LPWSTR TaskText(const std::u16string& text)
{
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (p) {
        std::memcpy(p, text.data(), text.size() * sizeof(WCHAR));
        p[text.size()] = 0;
    }
    return p;
}

// Copies into a fixed array of `capacity` characters (not bytes), cutting the name where needed so
// that the terminator fits. A ten-character name in an array of eight keeps seven characters. The
// capacity must be at least 1, since one is subtracted from it unsigned.
void CopyName(WCHAR* target, size_t capacity, const std::u16string& name)
{
    const size_t n = std::min(capacity - 1, name.size());
    std::memcpy(target, name.data(), n * sizeof(WCHAR));
    target[n] = 0;
}

} // namespace dshow::detail

// Stores the pointer exactly as passed and adds the reference that the caller of QueryInterface
// will own. Callers must therefore pass the pointer already cast to the interface asked for, as
// the allocator does for IMemAllocator.
HRESULT GetInterface(IUnknown* unk, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = unk;
    unk->AddRef();
    return S_OK;
}

// ---- CUnknown ---------------------------------------------------------------------------------
CUnknown::CUnknown(const char*, IUnknown* outer) : m_owner(outer ? outer : &m_inner) { m_inner.self = this; }

CUnknown::~CUnknown() = default;

// The end of the chain: derived classes test their own interfaces first and pass the rest here.
// IUnknown is answered with the inner object and not the owner, so an outer object that aggregates
// this one gets hold of the part it controls.
HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown)
        return GetInterface(&m_inner, ppv);
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CUnknown::NonDelegatingRelease()
{
    // The decremented value is kept in a local, because another thread may change the counter
    // before it is tested or returned.
    const long n = --m_cRef;
    if (n == 0) {
        // Guards against a destructor that takes and drops a reference of its own.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(n);
}

// ---- CMediaSample -----------------------------------------------------------------------------
CMediaSample::CMediaSample(CBaseAllocator* allocator, BYTE* buffer, long length)
    : m_pAllocator(allocator), m_pBuffer(buffer), m_cbBuffer(length), m_lActual(length)
{ }

// Frees only the attached media type. The buffer belongs to whoever supplied it, which for
// allocator samples is the slot.
CMediaSample::~CMediaSample()
{
    if (m_pMediaType)
        DeleteMediaType(m_pMediaType);
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IMediaSample)
        return GetInterface(this, ppv);
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return static_cast<ULONG>(++m_cRef); }

// Reaching zero recycles the sample instead of deleting it: the allocator puts it back in its free
// list, or destroys it if it was retired meanwhile.
ULONG CMediaSample::Release()
{
    const long n = --m_cRef;
    if (n == 0) {
        // The reset has to come before the hand-back. Once ReleaseBuffer runs, the sample may be
        // in use by another thread or already destroyed, which is also why only the local `n` is
        // read afterwards.
        ResetProperties();
        if (m_pAllocator)
            m_pAllocator->ReleaseBuffer(this);
    }
    return static_cast<ULONG>(n);
}

// Returns the sample to its blank state, with the actual length equal to the full buffer size and
// no times, flags or type. It runs both when a sample comes back and when it is handed out again,
// so nothing carries over between uses.
void CMediaSample::ResetProperties()
{
    m_dwFlags = 0;
    m_syncPoint = false;
    m_lActual = m_cbBuffer;
    m_Start = m_End = 0;
    m_MediaStart = m_MediaEnd = 0;
    m_mediaTimeValid = false;
    if (m_pMediaType) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
}

HRESULT CMediaSample::GetPointer(BYTE** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = m_pBuffer;
    return S_OK;
}

long CMediaSample::GetSize() { return m_cbBuffer; }

// Fails until a start time has been set. When only the start is known, the stop is reported as one
// unit later, so a start of 500 gives 500 and 501.
HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (!start || !stop)
        return E_POINTER;
    if (!(m_dwFlags & AM_SAMPLE_TIMEVALID))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = m_Start;
    *stop = (m_dwFlags & AM_SAMPLE_STOPVALID) ? m_End : m_Start + 1;
    return S_OK;
}

// Null for both clears both times, and a start alone drops an earlier stop. A stop without a start
// is refused and changes nothing.
HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (!start) {
        if (stop)
            return E_POINTER;
        m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
        return S_OK;
    }
    m_Start = *start;
    m_dwFlags |= AM_SAMPLE_TIMEVALID;
    if (stop) {
        m_End = *stop;
        m_dwFlags |= AM_SAMPLE_STOPVALID;
    } else {
        m_dwFlags &= ~AM_SAMPLE_STOPVALID;
    }
    return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() { return m_syncPoint ? S_OK : S_FALSE; }

HRESULT CMediaSample::SetSyncPoint(BOOL sync)
{
    // The state is held twice, as the bool that IsSyncPoint reads and as a bit in the sample
    // flags, so both must change together.
    m_syncPoint = sync != FALSE;
    if (m_syncPoint)
        m_dwFlags |= AM_SAMPLE_SPLICEPOINT;
    else
        m_dwFlags &= ~AM_SAMPLE_SPLICEPOINT;
    return S_OK;
}

HRESULT CMediaSample::IsPreroll() { return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }

HRESULT CMediaSample::SetPreroll(BOOL preroll)
{
    if (preroll)
        m_dwFlags |= AM_SAMPLE_PREROLL;
    else
        m_dwFlags &= ~AM_SAMPLE_PREROLL;
    return S_OK;
}

long CMediaSample::GetActualDataLength() { return m_lActual; }

// The length must lie within the buffer, both ends included. A refused value leaves the old length
// in place.
HRESULT CMediaSample::SetActualDataLength(long length)
{
    if (length < 0 || length > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = length;
    return S_OK;
}

// S_FALSE with a null result means that the type did not change with this sample. Otherwise the
// caller receives its own copy and frees it with DeleteMediaType.
HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** mt)
{
    if (!mt)
        return E_POINTER;
    *mt = nullptr;
    if (!(m_dwFlags & AM_SAMPLE_TYPECHANGED) || !m_pMediaType)
        return S_FALSE;
    *mt = CreateMediaType(m_pMediaType);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

// Replaces the attached type with a copy of `mt`, so the caller keeps its own record. Null removes
// the type.
HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* mt)
{
    if (m_pMediaType) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
    if (!mt) {
        m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
        return S_OK;
    }
    m_pMediaType = CreateMediaType(mt);
    if (!m_pMediaType) {
        // The flag must not outlive the type: the old one is already gone, so a failed copy leaves
        // the sample with no type change at all.
        m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
        return E_OUTOFMEMORY;
    }
    m_dwFlags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

HRESULT CMediaSample::IsDiscontinuity() { return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE; }

HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity)
{
    if (discontinuity)
        m_dwFlags |= AM_SAMPLE_DATADISCONTINUITY;
    else
        m_dwFlags &= ~AM_SAMPLE_DATADISCONTINUITY;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end)
{
    if (!start || !end)
        return E_POINTER;
    if (!m_mediaTimeValid)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *start = m_MediaStart;
    *end = m_MediaEnd;
    return S_OK;
}

// Media times are set only as a pair. If either pointer is null, both are cleared and GetMediaTime
// fails again.
HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end)
{
    if (!start || !end) {
        m_MediaStart = m_MediaEnd = 0;
        m_mediaTimeValid = false;
        return S_OK;
    }
    m_MediaStart = *start;
    m_MediaEnd = *end;
    m_mediaTimeValid = true;
    return S_OK;
}

// Points the sample at other memory without freeing the former buffer or taking over the new one.
// The actual length is reset to the whole new size.
HRESULT CMediaSample::SetPointer(BYTE* buffer, long length)
{
    if (length < 0)
        return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = buffer;
    m_cbBuffer = length;
    m_lActual = length;
    return S_OK;
}

// ---- Allocators -------------------------------------------------------------------------------
CBaseAllocator::CBaseAllocator(const char* name, IUnknown* outer, HRESULT* phr) : CUnknown(name, outer)
{
    if (phr)
        *phr = S_OK;
}

CBaseAllocator::~CBaseAllocator()
{
    LockGuard lock(m_lock);
    Free();
}

HRESULT CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMemAllocator)
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Checks and rounds the request, then stores it for the next Commit; no memory is allocated here.
// It is refused while committed and also after Decommit for as long as any sample is still out.
HRESULT CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (!request || !actual)
        return E_POINTER;
    LockGuard lock(m_lock);
    if (m_committed)
        return VFW_E_ALREADY_COMMITTED;
    if (m_outstanding > 0)
        return VFW_E_BUFFERS_OUTSTANDING;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    const long align = request->cbAlign == 0 ? 1 : request->cbAlign;
    // A power of two has a single bit set, so ANDing it with itself less one gives zero: 16 & 15
    // is 0, while 12 & 11 is 8 and is refused.
    if (align < 0 || (align & (align - 1)) != 0)
        return VFW_E_BADALIGN;
    // Prefix and buffer together are rounded up to the alignment and the prefix is taken off
    // again. With a buffer of 100, a prefix of 4 and an alignment of 16, 104 rounds up to 112 and
    // the buffer becomes 108. The caller learns the result through `actual`.
    ALLOCATOR_PROPERTIES p = *request;
    p.cbAlign = align;
    // Buffers are whole multiples of the alignment.
    p.cbBuffer =
        static_cast<long>(((static_cast<long long>(p.cbBuffer) + p.cbPrefix + align - 1) / align) * align - p.cbPrefix);
    if (p.cBuffers == 0)
        p.cBuffers = 1;
    m_props = p;
    m_propsSet = true;
    *actual = p;
    return S_OK;
}

HRESULT CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* props)
{
    if (!props)
        return E_POINTER;
    LockGuard lock(m_lock);
    *props = m_props;
    return S_OK;
}

// Needs an earlier SetProperties. The committed state is set only once all buffers exist, so a
// failed allocation leaves GetBuffer refusing; committing again is harmless.
HRESULT CBaseAllocator::Commit()
{
    LockGuard lock(m_lock);
    if (m_committed)
        return S_OK;
    if (!m_propsSet)
        return VFW_E_SIZENOTSET;
    const HRESULT hr = Alloc();
    if (FAILED(hr))
        return hr;
    m_committed = true;
    return S_OK;
}

HRESULT CBaseAllocator::Decommit()
{
    {
        LockGuard lock(m_lock);
        if (!m_committed)
            return S_OK;
        m_committed = false;
        Free();
    }
    // Threads waiting in GetBuffer have to be woken here, since they would otherwise sleep on with
    // no buffer coming. They then find the allocator decommitted and return VFW_E_NOT_COMMITTED.
    m_freed.notify_all();
    return S_OK;
}

// Builds one slot per buffer, each owning its memory and its sample. The caller must hold the
// lock.
HRESULT CBaseAllocator::Alloc()
{
    const auto wanted = static_cast<size_t>(m_props.cBuffers);
    if (m_slots.size() == wanted && !m_slots.empty() && m_slots.front().sample->GetSize() == m_props.cbBuffer)
        return S_OK;
    Free();
    for (size_t i = 0; i < wanted; ++i) {
        Slot slot;
        // The extra `cbAlign` bytes leave room for moving the start up to a boundary, which costs
        // at most `cbAlign` - 1 bytes.
        const size_t bytes = static_cast<size_t>(m_props.cbPrefix) + static_cast<size_t>(m_props.cbBuffer) +
            static_cast<size_t>(m_props.cbAlign);
        slot.memory.reset(new (std::nothrow) BYTE[bytes]);
        if (!slot.memory) {
            Free();
            return E_OUTOFMEMORY;
        }
        // The prefix is skipped before rounding, so the sample's pointer is aligned and the prefix
        // bytes lie directly in front of it. Memory at 0x1004 with a prefix of 4 and an alignment
        // of 16 gives 0x1008, rounded up to 0x1010.
        auto base = reinterpret_cast<std::uintptr_t>(slot.memory.get()) + static_cast<std::uintptr_t>(m_props.cbPrefix);
        const auto align = static_cast<std::uintptr_t>(m_props.cbAlign);
        base = (base + align - 1) / align * align;
        slot.sample = std::make_unique<CMediaSample>(this, reinterpret_cast<BYTE*>(base), m_props.cbBuffer);
        m_free.push_back(slot.sample.get());
        m_slots.push_back(std::move(slot));
    }
    return S_OK;
}

// Destroys the idle slots and moves those whose sample is not in the free list to the retired
// list. The sample is held by pointer, so its address survives the move and ReleaseBuffer can
// still find it. The caller must hold the lock.
void CBaseAllocator::Free()
{
    // Samples still out are kept until they come back.
    for (Slot& slot : m_slots) {
        CMediaSample* s = slot.sample.get();
        if (std::find(m_free.begin(), m_free.end(), s) == m_free.end())
            m_retired.push_back(std::move(slot));
    }
    m_slots.clear();
    m_free.clear();
}

// Takes a free sample, or waits for one unless AM_GBF_NOWAIT is given, in which case an empty list
// gives VFW_E_TIMEOUT. The caller receives the sample with one reference, and its last Release
// brings it back through ReleaseBuffer.
HRESULT CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    CMediaSample* s = nullptr;
    {
        LockGuard lock(m_lock);
        // Both conditions are tested afresh after every wake-up, because another thread may have
        // taken the returned sample or the allocator may have been decommitted.
        for (;;) {
            if (!m_committed)
                return VFW_E_NOT_COMMITTED;
            if (!m_free.empty())
                break;
            if (flags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            m_freed.wait(m_lock);
        }
        s = m_free.back();
        m_free.pop_back();
        ++m_outstanding;
    }
    // A sample out holds its allocator.
    NonDelegatingAddRef();
    s->ResetProperties();
    // The count is set directly because an idle sample rests at zero. This must follow the reset,
    // and times are set after it since the reset would wipe them.
    s->m_cRef = 1;
    if (start && end)
        s->SetTime(start, end);
    *sample = s;
    return S_OK;
}

// Reached from CMediaSample::Release when the count drops to zero. A sample retired by a Decommit
// is destroyed together with its memory; any other becomes available again.
HRESULT CBaseAllocator::ReleaseBuffer(IMediaSample* sample)
{
    auto* s = static_cast<CMediaSample*>(sample);
    {
        LockGuard lock(m_lock);
        --m_outstanding;
        auto retired =
            std::find_if(m_retired.begin(), m_retired.end(), [s](const Slot& slot) { return slot.sample.get() == s; });
        if (retired != m_retired.end())
            m_retired.erase(retired);
        else
            m_free.push_back(s);
    }
    m_freed.notify_all();
    // Drops the reference taken in GetBuffer. It may be the last one and delete the allocator, so
    // it comes after the lock is released and no member is touched later.
    NonDelegatingRelease();
    return S_OK;
}

long CBaseAllocator::OutstandingCount()
{
    LockGuard lock(m_lock);
    return m_outstanding;
}

CMemAllocator::CMemAllocator(const char* name, IUnknown* outer, HRESULT* phr) : CBaseAllocator(name, outer, phr) { }

// ---- Class factories --------------------------------------------------------------------------
namespace {
// Adapts a factory template to IClassFactory. It keeps its own copy of the template, so the one
// passed in need not outlive it.
class TemplateFactory final : public dshow::detail::Counted<IClassFactory> {
public:
    TemplateFactory(const CFactoryTemplate& tmpl, bool aggregation) : m_tmpl(tmpl), m_aggregation(aggregation) { }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // An outer object must ask for IUnknown, as COM requires: that is the one interface
        // through which it controls the inner object's lifetime.
        if (outer && (!m_aggregation || riid != IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        HRESULT hr = S_OK;
        CUnknown* object = m_tmpl.m_lpfnNew(outer, &hr);
        if (!object)
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        if (FAILED(hr)) {
            // Raising the count and dropping it again destroys the half-made object through its
            // normal release path.
            object->NonDelegatingAddRef();
            object->NonDelegatingRelease();
            return hr;
        }
        // This temporary reference keeps the object alive during the query. If the interface is
        // missing, the release below destroys the object; otherwise the caller's reference keeps
        // it.
        object->NonDelegatingAddRef();
        hr = object->NonDelegatingQueryInterface(riid, ppv);
        object->NonDelegatingRelease();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    CFactoryTemplate m_tmpl;
    bool m_aggregation;
};
} // namespace

namespace dshow {
HRESULT CreateClassFactory(const CFactoryTemplate& tmpl, REFIID riid, void** ppv, bool allowAggregation)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!tmpl.m_lpfnNew)
        return E_INVALIDARG;
    auto* factory = new TemplateFactory(tmpl, allowAggregation);
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    // Drops the creation reference, so the factory lives on only through the interface handed out
    // and is destroyed when the query failed.
    factory->Release();
    return hr;
}
} // namespace dshow
