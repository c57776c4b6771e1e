/*
 * Streams captioned frames from a worker thread, with the filter holding the wanted size, the stop
 * event and the stream clock, and its pin holding the surface the frames are drawn on. A
 * connection offers the wanted size as a media type, checks it, sizes the surface from the agreed
 * type and then asks for a buffer that fits. While streaming, FillBuffer waits briefly, draws the
 * next caption, copies the rows into the sample and stamps it from the shared clock. Stop wakes
 * that wait, lets the base end the thread and only then resets the clock.
 */
#include "QuarrowSource.h"

#include "win/Sync.h"

#include <cstring>
#include <new>

std::atomic<long>& QuarrowModuleObjects()
{
    // A local static is initialised on first use, and the language makes that initialisation
    // thread-safe, so the count is ready whichever caller comes first.
    static std::atomic<long> count{0};
    return count;
}

namespace {

constexpr LONG kMinWidth = 320;
constexpr LONG kMinHeight = 240;
constexpr LONG kMinFormatSide = 20;
constexpr DWORD kFillWaitMs = 30;

// Returns null when the format block is absent or shorter than a VIDEOINFOHEADER, so callers must
// test the result before reading sizes. The pointer leads into the media type's own buffer and
// must not outlive it.
const VIDEOINFOHEADER* VideoHeaderOf(const CMediaType& mt)
{
    if (!mt.Format() || mt.FormatLength() < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
}

} // namespace

// ---- CQuarrowSource -----------------------------------------------------------------------------
CQuarrowSource::CQuarrowSource(HRESULT* phr) : CSource("QuarrowSource", nullptr, CLSID_QuarrowSource, phr)
{
    // Counted before any step that can fail, because the destructor subtracts one even for a
    // source that CreateInstance deletes half built.
    ++QuarrowModuleObjects();
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HRESULT hr = m_stopEvent ? S_OK : E_FAIL;
    if (SUCCEEDED(hr)) {
        // The pin's constructor can report failure through hr while the allocation succeeds, so
        // both the pointer and hr are tested. A rejected pin is freed by the unique_ptr.
        auto pin = std::unique_ptr<CQuarrowStream>(new (std::nothrow) CQuarrowStream(&hr, this));
        if (!pin || FAILED(hr))
            hr = E_FAIL;
        else
            AddPin(std::move(pin));
    }
    // Only a failure is written, so an error the base constructor already stored in *phr is not
    // replaced by S_OK.
    if (phr && FAILED(hr))
        *phr = hr;
}

CQuarrowSource::~CQuarrowSource()
{
    // The pins go first: a streaming thread must not outlive the event it waits on.
    m_streams.clear();
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
    --QuarrowModuleObjects();
}

CUnknown* CQuarrowSource::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    if (outer) {
        if (phr)
            *phr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    HRESULT hr = S_OK;
    auto* source = new (std::nothrow) CQuarrowSource(&hr);
    if (!source) {
        hr = E_OUTOFMEMORY;
    } else if (FAILED(hr)) {
        // No reference has been handed out yet, so the failed object is deleted directly and the
        // caller gets null together with the error in *phr.
        delete source;
        source = nullptr;
    }
    if (phr)
        *phr = hr;
    return source;
}

HRESULT CQuarrowSource::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // IDispatch is answered through the IQuarrowSource base, so both ids lead to the same dispatch
    // interface.
    if (riid == uuidof<IQuarrowSource>() || riid == uuidof<IDispatch>())
        return GetInterface(static_cast<IQuarrowSource*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CQuarrowSource::put_lWidth(LONG newVal)
{
    // The limit itself is accepted: 320 is stored, while 319 is refused and leaves the old width
    // in place.
    if (newVal < kMinWidth)
        return E_INVALIDARG;
    win::LockGuard guard(m_settingsLock);
    m_width = newVal;
    return S_OK;
}

HRESULT CQuarrowSource::put_lHeight(LONG newVal)
{
    if (newVal < kMinHeight)
        return E_INVALIDARG;
    win::LockGuard guard(m_settingsLock);
    m_height = newVal;
    return S_OK;
}

HRESULT CQuarrowSource::get_lBitCount(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = 24;
    return S_OK;
}

// Frames are drawn and copied as 24-bit rows; no other depth would match the buffers.
HRESULT CQuarrowSource::put_lBitCount(LONG newVal) { return newVal == 24 ? S_OK : E_INVALIDARG; }

CQuarrowSource::Size CQuarrowSource::WantedSize()
{
    win::LockGuard guard(m_settingsLock);
    return {m_width, m_height};
}

HRESULT CQuarrowSource::Stop()
{
    // Set before the base stops, so a FillBuffer call in its wait returns at once and the join is
    // not held up by it.
    SetEvent(m_stopEvent);
    // The base joins the streaming thread, so no frame is stamped after the restart below.
    const HRESULT hr = CSource::Stop();
    m_streamTime = 0;
    return hr;
}

// ---- CQuarrowStream -----------------------------------------------------------------------------
CQuarrowStream::CQuarrowStream(HRESULT* phr, CQuarrowSource* filter)
    : CSourceStream("QuarrowStream", phr, filter, u"Quarrow Source"), m_source(filter)
{ }

HRESULT CQuarrowStream::GetMediaType(int position, CMediaType* mt)
{
    if (!mt)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    // The settings lock is taken inside the state lock here, by WantedSize. The setters hold the
    // settings lock alone, which keeps the two from being taken in opposite orders.
    win::LockGuard lock(*m_pFilter->pStateLock());
    const CQuarrowSource::Size size = m_source->WantedSize();
    auto* vi = reinterpret_cast<VIDEOINFO*>(mt->AllocFormatBuffer(sizeof(VIDEOINFO)));
    if (!vi)
        return E_OUTOFMEMORY;
    vi->AvgTimePerFrame = 5000000;
    BITMAPINFOHEADER& bi = vi->bmiHeader;
    bi.biSize = sizeof(BITMAPINFOHEADER);
    bi.biWidth = size.width ? size.width : 640;
    bi.biHeight = size.height ? size.height : 480;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biCompression = BI_RGB;
    // Computed from the header, so the size, depth and compression must be filled in first. For
    // 640 x 480 at 24 bits it gives 640 * 3 * 480 = 921600 bytes.
    bi.biSizeImage = DibImageSize(bi);
    mt->SetType(&MEDIATYPE_Video);
    mt->SetFormatType(&FORMAT_VideoInfo);
    mt->SetTemporalCompression(FALSE);
    const GUID subtype = GetBitmapSubtype(&bi);
    mt->SetSubtype(&subtype);
    mt->SetSampleSize(bi.biSizeImage);
    return S_OK;
}

HRESULT CQuarrowStream::CheckMediaType(const CMediaType* mt)
{
    if (!mt)
        return E_POINTER;
    win::LockGuard lock(*m_pFilter->pStateLock());
    if (*mt->Type() != MEDIATYPE_Video || !mt->IsFixedSize() || *mt->Subtype() != MEDIASUBTYPE_RGB24)
        return E_INVALIDARG;
    // The format minimum of 20 is separate from the 320 x 240 limit of the setters. A negative
    // height, which marks a top-down picture, also falls below it and is refused; the surface is
    // bottom-up only.
    const VIDEOINFOHEADER* vih = VideoHeaderOf(*mt);
    if (!vih || vih->bmiHeader.biWidth < kMinFormatSide || vih->bmiHeader.biHeight < kMinFormatSide)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CQuarrowStream::SetMediaType(const CMediaType* mt)
{
    win::LockGuard lock(*m_pFilter->pStateLock());
    // The base must accept the type first; on failure the surface keeps its earlier size.
    const HRESULT hr = CSourceStream::SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    if (const VIDEOINFOHEADER* vih = VideoHeaderOf(*mt))
        m_surface.Recreate(vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
    return S_OK;
}

HRESULT CQuarrowStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request)
        return E_POINTER;
    win::LockGuard lock(*m_pFilter->pStateLock());
    const VIDEOINFOHEADER* vih = VideoHeaderOf(m_mt);
    if (!vih)
        return E_UNEXPECTED;
    request->cBuffers = 1;
    request->cbBuffer = static_cast<long>(vih->bmiHeader.biSizeImage);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties can succeed and still grant less than was asked, and a smaller buffer would
    // not hold a whole frame.
    if (actual.cBuffers < 1 || actual.cbBuffer < request->cbBuffer)
        return E_FAIL;
    return S_OK;
}

HRESULT CQuarrowStream::OnThreadCreate()
{
    // FillBuffer counts up before it draws, so each run of the thread starts with caption #1.
    m_frameNumber = 0;
    return CSourceStream::OnThreadCreate();
}

void CQuarrowStream::AdoptSampleType(IMediaSample* sample)
{
    AM_MEDIA_TYPE* changed = nullptr;
    // S_OK means the sample carries a new type; S_FALSE means the format is unchanged, and the
    // surface stays as it is.
    if (sample->GetMediaType(&changed) != S_OK || !changed)
        return;
    // The caller owns the structure GetMediaType returns, so it is copied and then freed before
    // the checks, whose early returns would otherwise leak it.
    const CMediaType type(*changed);
    DeleteMediaType(changed);
    const VIDEOINFOHEADER* vih = VideoHeaderOf(type);
    if (!vih || CheckMediaType(&type) != S_OK)
        return;
    // The cast comes first so that the whole product is formed in 64 bits; large sides would
    // overflow a LONG.
    const LONGLONG frameBytes = static_cast<LONGLONG>(vih->bmiHeader.biWidth) * 3 * vih->bmiHeader.biHeight;
    if (frameBytes > sample->GetSize())
        return;
    m_surface.Recreate(vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
}

HRESULT CQuarrowStream::FillBuffer(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    // Paces the thread by up to 30 ms a frame. The result is not needed, as a frame is made
    // whether the wait timed out or the event was set.
    WaitForSingleObject(m_source->m_stopEvent, kFillWaitMs);
    BYTE* buffer = nullptr;
    const HRESULT hr = sample->GetPointer(&buffer);
    if (FAILED(hr))
        return hr;
    const long size = sample->GetSize();
    // CopyRows leaves bytes after the last whole row untouched, so the first buffer is zeroed. The
    // flag is not set again when the thread restarts.
    if (m_firstFrame) {
        std::memset(buffer, 0, static_cast<std::size_t>(size));
        m_firstFrame = false;
    }
    if (m_surface.Exists()) {
        // A new type is adopted before drawing, so the caption text and the pixels of this frame
        // already use the new size.
        AdoptSampleType(sample);
        ++m_frameNumber;
        m_surface.Draw(SimulationCaption(m_surface.Width(), m_surface.Height(), m_frameNumber));
    }
    m_surface.CopyRows(buffer, static_cast<std::size_t>(size));
    // Each frame starts where the last one ended: the first runs from 0 to 10000000, the second
    // from 10000000 to 20000000, in 100-ns units.
    REFERENCE_TIME start = m_source->m_streamTime.load();
    REFERENCE_TIME end = start + kQuarrowFrameInterval;
    sample->SetTime(&start, &end);
    m_source->m_streamTime = end;
    sample->SetSyncPoint(TRUE);
    return S_OK;
}
