/*
 * Manages DirectShow media types, whose format block is COM task memory and whose pUnk is a
 * counted reference. The free functions do the raw work: CopyMediaType duplicates the block and
 * adds a reference, FreeMediaType gives both up. CMediaType builds on them: its constructors start
 * from an empty state, copying and assignment end in Set, and the destructor frees. Its methods
 * change pbFormat and cbFormat together, because comparing and copying trust the length to
 * describe the block.
 */
#include "dshow/MediaType.h"

#include "com/ComApi.h"

#include <algorithm>
#include <cstring>

// Releases what the structure holds but not the structure itself, which may be on the stack or a
// base class. The fields are cleared so that a second call finds nothing left to release.
void FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.cbFormat != 0 || mt.pbFormat)
        CoTaskMemFree(mt.pbFormat);
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return;
    FreeMediaType(*mt);
    CoTaskMemFree(mt);
}

// Overwrites the target without freeing it, so the target must not own a block or a reference;
// CMediaType::Set frees first for this reason.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source)
{
    if (!target || !source)
        return E_POINTER;
    if (target == source)
        return S_OK;
    *target = *source;
    if (source->cbFormat != 0 && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            // The structure copy above also brought over the source's pUnk. No reference was added
            // for it yet, so it is dropped here, or a later FreeMediaType would release one that
            // the source owns.
            target->cbFormat = 0;
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        target->cbFormat = 0;
        target->pbFormat = nullptr;
    }
    if (target->pUnk)
        target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source)
{
    if (!source)
        return nullptr;
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt)
        return nullptr;
    // A failed copy leaves nothing owned in the new structure, so freeing the outer block is
    // enough.
    if (FAILED(CopyMediaType(mt, source))) {
        CoTaskMemFree(mt);
        return nullptr;
    }
    return mt;
}

GUID FourccSubtype(DWORD fourcc)
{
    // FourCC subtypes differ only in Data1 and share the rest of the GUID, which is borrowed from
    // YUY2. Passing the code of YUY2 therefore gives MEDIASUBTYPE_YUY2 itself.
    GUID g = MEDIASUBTYPE_YUY2;
    g.Data1 = fourcc;
    return g;
}

GUID GetBitmapSubtype(const BITMAPINFOHEADER* header)
{
    if (!header)
        return GUID_NULL;
    if (header->biCompression == BI_RGB) {
        switch (header->biBitCount) {
        case 1: return MEDIASUBTYPE_RGB1;
        case 4: return MEDIASUBTYPE_RGB4;
        case 8: return MEDIASUBTYPE_RGB8;
        case 16: return MEDIASUBTYPE_RGB555;
        case 24: return MEDIASUBTYPE_RGB24;
        case 32: return MEDIASUBTYPE_RGB32;
        default: return GUID_NULL;
        }
    }
    constexpr DWORD kBitfields = 3;
    // The colour masks are not read: 16 bits with masks counts as RGB565, while 16 bits with
    // BI_RGB gave RGB555 above.
    if (header->biCompression == kBitfields)
        return header->biBitCount == 16 ? MEDIASUBTYPE_RGB565 : MEDIASUBTYPE_RGB32;
    return FourccSubtype(header->biCompression);
}

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID* majorType)
{
    InitMediaType();
    majortype = *majorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& type)
{
    // Set frees the old contents first, so the fields must hold nulls rather than garbage before
    // it runs.
    InitMediaType();
    Set(type);
}

CMediaType::CMediaType(const CMediaType& type) : AM_MEDIA_TYPE()
{
    InitMediaType();
    Set(type);
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type)
{
    Set(type);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type)
{
    Set(type);
    return *this;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

bool CMediaType::operator==(const CMediaType& other) const
{
    // Sample size, the sample flags and pUnk take no part. Lengths are compared before the bytes,
    // so memcmp never reads past the shorter block.
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
        cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType& type) { return Set(static_cast<const AM_MEDIA_TYPE&>(type)); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type)
{
    // Without this test, assigning an object to itself would free the block it is about to copy.
    if (&type == this)
        return S_OK;
    FreeMediaType(*this);
    const HRESULT hr = CopyMediaType(this, &type);
    // A failed copy leaves an empty type, for which IsValid is false, instead of half of the
    // source.
    if (FAILED(hr))
        InitMediaType();
    return hr;
}

BOOL CMediaType::IsValid() const { return majortype != GUID_NULL; }

void CMediaType::SetSampleSize(ULONG size)
{
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length)
{
    // A null result means either failure or a request for zero bytes; the latter has cleared the
    // format and counts as success.
    if (!AllocFormatBuffer(length))
        return length == 0;
    std::memcpy(pbFormat, format, length);
    return TRUE;
}

// Gives a zeroed block and does not keep the old contents. If allocation fails, the old block and
// its length stay as they were.
BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    if (cbFormat == length) {
        std::memset(pbFormat, 0, length);
        return pbFormat;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block)
        return nullptr;
    std::memset(block, 0, length);
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return pbFormat;
}

// Keeps as much of the old block as fits: growing from 8 to 12 bytes copies 8 and leaves 4 zeros,
// shrinking from 12 to 8 cuts the last 4.
BYTE* CMediaType::ReallocFormatBuffer(ULONG length)
{
    if (length == cbFormat)
        return pbFormat;
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block)
        return nullptr;
    std::memset(block, 0, length);
    if (pbFormat)
        std::memcpy(block, pbFormat, std::min(length, cbFormat));
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer()
{
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

// Frees nothing, so it may run only when the object owns no block or reference.
void CMediaType::InitMediaType()
{
    std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
    bFixedSizeSamples = TRUE;
    lSampleSize = 1;
}

BOOL CMediaType::IsPartiallySpecified() const
{
    return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

BOOL CMediaType::MatchesPartial(const CMediaType* partial) const
{
    if (partial->majortype != GUID_NULL && majortype != partial->majortype)
        return FALSE;
    if (partial->subtype != GUID_NULL && subtype != partial->subtype)
        return FALSE;
    if (partial->formattype != GUID_NULL) {
        // The format block counts only when the partial type names a format type; otherwise its
        // length and bytes are ignored.
        if (formattype != partial->formattype || cbFormat != partial->cbFormat)
            return FALSE;
        if (cbFormat != 0 && std::memcmp(pbFormat, partial->pbFormat, cbFormat) != 0)
            return FALSE;
    }
    return TRUE;
}
