// Media-type records: the free, copy and create helpers (format blocks in task memory) and
// CMediaType, a record that owns its format block.
#pragma once

#include "dshow/DShowTypes.h"

// Frees the format block (and pUnk) and clears them; the record itself stays.
DSHOW_EXPORT void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a record made by CreateMediaType (or handed out in task memory) and its format block.
DSHOW_EXPORT void DeleteMediaType(AM_MEDIA_TYPE* mt);
// Deep copy into `target` (whose old contents are not freed); E_OUTOFMEMORY when the block cannot be made.
DSHOW_EXPORT HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A deep copy in task memory, or null.
DSHOW_EXPORT AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
// The uncompressed video subtype the bitmap header describes (RGB1/4/8/555/565/24/32), else
// a FOURCC subtype from biCompression.
DSHOW_EXPORT GUID GetBitmapSubtype(const BITMAPINFOHEADER* header);
// The FOURCC subtype {XXXXXXXX-0000-0010-8000-00AA00389B71}.
DSHOW_EXPORT GUID FourccSubtype(DWORD fourcc);

class DSHOW_EXPORT CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    CMediaType(const AM_MEDIA_TYPE& type);
    CMediaType(const CMediaType& type);
    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& type);
    ~CMediaType();

    // Same major type, subtype and format type and an equal format block.
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    HRESULT Set(const CMediaType& type);
    HRESULT Set(const AM_MEDIA_TYPE& type);
    BOOL IsValid() const; // a major type is set

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }

    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
    // A size of 0 makes samples variable-sized.
    void SetSampleSize(ULONG size);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Copies the block; false when it cannot be allocated.
    BOOL SetFormat(const BYTE* format, ULONG length);
    // A zeroed block of `length` bytes replacing the old one (null on failure).
    BYTE* AllocFormatBuffer(ULONG length);
    // Keeps the first min(old, length) bytes, zero-fills the rest.
    BYTE* ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();
    void InitMediaType();

    // GUID_NULL major type, subtype or (format type) leave the type partly specified.
    BOOL IsPartiallySpecified() const;
    // Matches `partial` where it is specified.
    BOOL MatchesPartial(const CMediaType* partial) const;
};
