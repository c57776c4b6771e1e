// SAFEARRAY: one block holding the descriptor (preceded by its element type) and a data block.
#include "com/OleAuto.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
constexpr std::size_t kVtPrefix = 16; // keeps the descriptor aligned

// Doubles as the list of supported types: 0 makes SafeArrayCreate refuse the type.
ULONG ElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    case VT_DECIMAL: return sizeof(DECIMAL);
    default: return 0;
    }
}

// Reads the type stored in front of the descriptor, so it works only on arrays made by
// SafeArrayCreate.
VARTYPE& VtOf(SAFEARRAY* sa) { return *reinterpret_cast<VARTYPE*>(reinterpret_cast<char*>(sa) - kVtPrefix); }

std::size_t DescriptorSize(UINT dims) { return offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND); }

// Multiplies the dimensions into an element count. It fails when the count times cbElements would
// not fit size_t; otherwise a dimension of zero makes the total 0.
bool Count(const SAFEARRAY* sa, std::size_t* n)
{
    std::size_t total = 1;
    for (USHORT k = 0; k < sa->cDims; ++k) {
        const ULONG c = sa->rgsabound[k].cElements;
        // Dividing instead of multiplying keeps the test itself from overflowing.
        if (c && total > std::numeric_limits<std::size_t>::max() / c / (sa->cbElements ? sa->cbElements : 1))
            return false;
        total *= c;
    }
    *n = total;
    return true;
}

// Turns one index per dimension into an address, the last index moving fastest. With 2 by 3
// elements and lower bounds 0, indices {1, 2} give 1 * 3 + 2 = 5. A dimension without elements
// rejects every index.
void* ElementAt(SAFEARRAY* sa, const LONG* idx, HRESULT* hr)
{
    std::size_t offset = 0;
    for (USHORT k = 0; k < sa->cDims; ++k) {
        const SAFEARRAYBOUND& b = sa->rgsabound[k];
        // Widened because an index minus a negative lower bound can exceed a LONG.
        const long long rel = static_cast<long long>(idx[k]) - b.lLbound;
        if (rel < 0 || rel >= static_cast<long long>(b.cElements)) {
            *hr = DISP_E_BADINDEX;
            return nullptr;
        }
        offset = offset * b.cElements + static_cast<std::size_t>(rel);
    }
    *hr = S_OK;
    return static_cast<char*>(sa->pvData) + offset * sa->cbElements;
}

// Releases what an element owns. String and interface slots keep the stale pointer, so the slot
// must be overwritten or freed next.
void ClearElement(VARTYPE vt, void* p)
{
    if (vt == VT_BSTR)
        SysFreeString(*static_cast<BSTR*>(p));
    else if (vt == VT_VARIANT)
        VariantClear(static_cast<VARIANT*>(p));
    else if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && *static_cast<IUnknown**>(p))
        (*static_cast<IUnknown**>(p))->Release();
}

// Makes an independent owner in the target, which is treated as raw memory: whatever it held
// before is not released.
HRESULT CopyElement(VARTYPE vt, void* to, const void* from, ULONG size)
{
    if (vt == VT_BSTR) {
        BSTR s = *static_cast<BSTR const*>(from);
        // Copied by byte length, so embedded nulls and odd lengths survive; a null BSTR stays
        // null.
        BSTR c = s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : nullptr;
        if (s && !c)
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(to) = c;
    } else if (vt == VT_VARIANT) {
        VariantInit(static_cast<VARIANT*>(to));
        return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    } else {
        std::memcpy(to, from, size);
        if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && *static_cast<IUnknown**>(to))
            (*static_cast<IUnknown**>(to))->AddRef();
    }
    return S_OK;
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds)
{
    const ULONG size = ElementSize(vt);
    if (!size || dims == 0 || dims > 60 || !bounds)
        return nullptr;
    auto* block = static_cast<char*>(std::calloc(1, kVtPrefix + DescriptorSize(dims)));
    if (!block)
        return nullptr;
    auto* sa = reinterpret_cast<SAFEARRAY*>(block + kVtPrefix);
    VtOf(sa) = vt;
    sa->cDims = static_cast<USHORT>(dims);
    sa->cbElements = size;
    sa->fFeatures = FADF_HAVEVARTYPE |
        (vt == VT_BSTR           ? FADF_BSTR
             : vt == VT_VARIANT  ? FADF_VARIANT
             : vt == VT_DISPATCH ? FADF_DISPATCH
             : vt == VT_UNKNOWN  ? FADF_UNKNOWN
                                 : 0);
    for (UINT k = 0; k < dims; ++k)
        sa->rgsabound[k] = bounds[k];
    std::size_t n = 0;
    if (!Count(sa, &n)) {
        std::free(block);
        return nullptr;
    }
    // Zeroed memory is a valid empty state for every supported type (null pointers, VT_EMPTY), so
    // a fresh array can be destroyed at once. An empty array still gets one element's space, since
    // calloc of nothing may return null and look like a failure.
    sa->pvData = std::calloc(n ? n : 1, size);
    if (!sa->pvData) {
        std::free(block);
        return nullptr;
    }
    return sa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count)
{
    const SAFEARRAYBOUND b{count, lowerBound};
    return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* sa)
{
    if (!sa)
        return S_OK;
    if (sa->cLocks)
        return DISP_E_ARRAYISLOCKED;
    std::size_t n = 0;
    // Count cannot fail here, as SafeArrayCreate already checked the same bounds.
    Count(sa, &n);
    const VARTYPE vt = VtOf(sa);
    for (std::size_t k = 0; k < n; ++k)
        ClearElement(vt, static_cast<char*>(sa->pvData) + k * sa->cbElements);
    std::free(sa->pvData);
    // The allocation starts at the prefix, not at the descriptor.
    std::free(reinterpret_cast<char*>(sa) - kVtPrefix);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* sa) { return sa ? sa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* sa) { return sa ? sa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* sa, UINT dim, LONG* bound)
{
    if (!sa || !bound)
        return E_INVALIDARG;
    // Dimensions are numbered from 1 here, rgsabound from 0.
    if (dim < 1 || dim > sa->cDims)
        return DISP_E_BADINDEX;
    *bound = sa->rgsabound[dim - 1].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* sa, UINT dim, LONG* bound)
{
    if (!sa || !bound)
        return E_INVALIDARG;
    if (dim < 1 || dim > sa->cDims)
        return DISP_E_BADINDEX;
    // An empty dimension gives a bound one below the lower one: lower bound 0 with no elements
    // yields -1.
    const SAFEARRAYBOUND& b = sa->rgsabound[dim - 1];
    *bound = static_cast<LONG>(static_cast<long long>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* sa, VARTYPE* vt)
{
    if (!sa || !vt)
        return E_INVALIDARG;
    *vt = VtOf(sa);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* sa)
{
    if (!sa)
        return E_INVALIDARG;
    ++sa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* sa)
{
    if (!sa)
        return E_INVALIDARG;
    // An unmatched unlock would wrap the count and block SafeArrayDestroy.
    if (!sa->cLocks)
        return E_UNEXPECTED;
    --sa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* sa, void** data)
{
    if (!sa || !data)
        return E_INVALIDARG;
    // The lock keeps SafeArrayDestroy from freeing the data until SafeArrayUnaccessData.
    ++sa->cLocks;
    *data = sa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* sa) { return SafeArrayUnlock(sa); }

HRESULT SafeArrayGetElement(SAFEARRAY* sa, const LONG* indices, void* value)
{
    if (!sa || !indices || !value)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    void* p = ElementAt(sa, indices, &hr);
    // The caller receives its own copy and must release a string, an interface or the content of a
    // VARIANT.
    return p ? CopyElement(VtOf(sa), value, p, sa->cbElements) : hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* sa, const LONG* indices, const void* value)
{
    if (!sa || !indices)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    void* p = ElementAt(sa, indices, &hr);
    if (!p)
        return hr;
    const VARTYPE vt = VtOf(sa);
    // Strings and interfaces come as themselves, everything else through a pointer.
    const bool direct = vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN;
    if (!value && !direct)
        return E_INVALIDARG;
    // Copying into a temporary first leaves the old element intact on failure and lets an element
    // be stored over itself.
    alignas(16) unsigned char fresh[sizeof(VARIANT)];
    // A direct value is itself the pointer to store, so its address is passed where CopyElement
    // expects the slot.
    hr = CopyElement(vt, fresh, direct ? static_cast<const void*>(&value) : value, sa->cbElements);
    if (FAILED(hr))
        return hr;
    ClearElement(vt, p);
    // Moves ownership into the slot, so the temporary must not be cleared.
    std::memcpy(p, fresh, sa->cbElements);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* sa, SAFEARRAY** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!sa)
        return S_OK;
    SAFEARRAY* c = SafeArrayCreate(VtOf(sa), sa->cDims, sa->rgsabound);
    if (!c)
        return E_OUTOFMEMORY;
    std::size_t n = 0;
    Count(sa, &n);
    for (std::size_t k = 0; k < n; ++k) {
        HRESULT hr = CopyElement(VtOf(sa), static_cast<char*>(c->pvData) + k * sa->cbElements,
                                 static_cast<char*>(sa->pvData) + k * sa->cbElements, sa->cbElements);
        if (FAILED(hr)) {
            // Elements not reached yet are still zero, so the partial copy can be destroyed as a
            // whole.
            SafeArrayDestroy(c);
            return hr;
        }
    }
    *out = c;
    return S_OK;
}
