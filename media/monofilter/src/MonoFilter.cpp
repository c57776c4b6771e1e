/*
 * Turns 8-bit grey video into 24-bit colour and can crop it and draw a box on it. At connection
 * GetMediaType offers one output type, CheckTransform tests the pair, SetMediaType fixes how many
 * input rows to skip, and DecideBufferSize sizes the output buffer. Clients change m_settings
 * through the put methods and turn them into m_tables with UpdateTransformParam. Transform copies
 * both under m_settingsLock, then works on the copies, so client calls do not wait for a frame's
 * pixel work. The pixel, crop and box arithmetic lives in MonoTransform.
 */
#include "MonoFilter.h"

#include <cstdlib>
#include <new>

// Raised by the CMonoFilter constructor and lowered by its destructor, so an object deleted after
// a failed creation is balanced too.
std::atomic<long>& MonoModuleObjects()
{
    static std::atomic<long> count{0};
    return count;
}

namespace {

// Smallest buffer, in bytes, that DecideBufferSize asks for when the output type has no fixed
// sample size.
constexpr long kMinVariableBuffer = 100000;

// Returns null unless the block is a VideoInfo format long enough to be read as that header. The
// result points into the format block of mt, so it is valid only while mt lives and keeps that
// block.
const VIDEOINFOHEADER* VideoHeaderOf(const CMediaType& mt)
{
    if (*mt.FormatType() != FORMAT_VideoInfo || !mt.Format() || mt.FormatLength() < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
}

} // namespace

CMonoFilter::CMonoFilter(HRESULT* phr) : CTransformFilter("CvTevok8", nullptr, CLSID_CvTevok8)
{
    ++MonoModuleObjects();
    // Grey until the client's first UpdateTransformParam.
    m_tables = BuildMonoTables(m_settings);
    // This base constructor is not given phr, so success has to be reported here.
    if (phr)
        *phr = S_OK;
}

CMonoFilter::~CMonoFilter() { --MonoModuleObjects(); }

// Refuses aggregation, and reports lack of memory through phr instead of throwing, since the
// allocation is the nothrow form.
CUnknown* CMonoFilter::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    if (outer) {
        if (phr)
            *phr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    HRESULT hr = S_OK;
    auto* filter = new (std::nothrow) CMonoFilter(&hr);
    if (!filter) {
        hr = E_OUTOFMEMORY;
    } else if (FAILED(hr)) {
        delete filter;
        filter = nullptr;
    }
    if (phr)
        *phr = hr;
    return filter;
}

HRESULT CMonoFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // The cast picks the IMonoFilter part of the object, whose method table differs from that of
    // the filter base.
    if (riid == uuidof<IMonoFilter>())
        return GetInterface(static_cast<IMonoFilter*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// ---- Settings -----------------------------------------------------------------------------------
template <class T, class V> HRESULT CMonoFilter::Get(T MonoSettings::*field, V* out)
{
    if (!out)
        return E_POINTER;
    win::LockGuard guard(m_settingsLock);
    *out = static_cast<V>(m_settings.*field);
    return S_OK;
}

// Stores without a range check: 300 put into a byte setting becomes 44 (300 - 256). Only
// m_settings changes here; m_tables stays as it was until UpdateTransformParam.
template <class T> HRESULT CMonoFilter::Put(T MonoSettings::*field, LONG value)
{
    win::LockGuard guard(m_settingsLock);
    m_settings.*field = static_cast<T>(value); // a byte setting keeps the low byte
    return S_OK;
}

// Makes the get and put pair for one setting. Name has to be both the MonoSettings field and the
// suffix of the interface methods, and OutType the type the interface declares for the getter. A
// new setting therefore needs the field, the two interface methods, their overrides in the class
// and a line below.
#define MONO_SETTING(Name, OutType)                                                           \
    HRESULT CMonoFilter::get_##Name(OutType* pVal) { return Get(&MonoSettings::Name, pVal); } \
    HRESULT CMonoFilter::put_##Name(LONG newVal) { return Put(&MonoSettings::Name, newVal); }
MONO_SETTING(Saturation, LONG)
MONO_SETTING(Screening, LONG)
MONO_SETTING(Histogram, LONG)
MONO_SETTING(Pseudo, LONG)
MONO_SETTING(SaturationColor, LONG)
MONO_SETTING(ScreeningColor, LONG)
MONO_SETTING(PseudoColor, LONG)
MONO_SETTING(SaturationThreshold, BYTE)
MONO_SETTING(ScreeningLow, BYTE)
MONO_SETTING(ScreeningHigh, BYTE)
MONO_SETTING(HistogramLow, BYTE)
MONO_SETTING(HistogramHigh, BYTE)
MONO_SETTING(HistogramMin, BYTE)
MONO_SETTING(HistogramMax, BYTE)
MONO_SETTING(DrawBox, LONG)
MONO_SETTING(BoxLeft, LONG)
MONO_SETTING(BoxTop, LONG)
MONO_SETTING(BoxRight, LONG)
MONO_SETTING(BoxBottom, LONG)
MONO_SETTING(CropHeight, LONG)
#undef MONO_SETTING

HRESULT CMonoFilter::UpdateTransformParam()
{
    // Held through the whole rebuild, so no put lands halfway and Transform copies either the old
    // tables or the new ones, not a mix.
    win::LockGuard guard(m_settingsLock);
    m_tables = BuildMonoTables(m_settings);
    return S_OK;
}

// ---- Types and buffers --------------------------------------------------------------------------
HRESULT CMonoFilter::CheckInputType(const CMediaType* mtIn)
{
    if (!mtIn)
        return E_POINTER;
    // Checks only the identifiers; whether the format block is present and long enough is tested
    // in CheckTransform.
    if (*mtIn->Type() != MEDIATYPE_Video || *mtIn->Subtype() != MEDIASUBTYPE_Y8 ||
        *mtIn->FormatType() != FORMAT_VideoInfo)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CMonoFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut)
{
    if (!mtIn || !mtOut)
        return E_POINTER;
    if (CheckInputType(mtIn) != S_OK)
        return E_INVALIDARG;
    if (*mtOut->Type() != MEDIATYPE_Video || *mtOut->Subtype() != MEDIASUBTYPE_RGB24)
        return E_INVALIDARG;
    const VIDEOINFOHEADER* in = VideoHeaderOf(*mtIn);
    const VIDEOINFOHEADER* out = VideoHeaderOf(*mtOut);
    // Only the widths must agree. The heights may differ, because a crop makes the output lower
    // than the input.
    if (!in || !out || in->bmiHeader.biWidth != out->bmiHeader.biWidth)
        return E_INVALIDARG;
    return S_OK;
}

// Offers a single type, at position 0, derived from the connected input: same width, cropped
// height, 24 bits per pixel. It therefore needs the input pin connected first.
HRESULT CMonoFilter::GetMediaType(int position, CMediaType* mt)
{
    if (!mt)
        return E_POINTER;
    if (!InputPin()->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    // This is a success code, so a caller that lists types must test for it by value and not with
    // FAILED.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    const VIDEOINFOHEADER* in = VideoHeaderOf(InputPin()->CurrentMediaType());
    if (!in)
        return E_UNEXPECTED;
    // Read once, under the settings lock inside the getter; a later put affects the next type
    // offered, not this one.
    LONG cropHeight = 0;
    get_CropHeight(&cropHeight);
    const LONG inputHeight = in->bmiHeader.biHeight;
    const MonoCrop crop = ComputeMonoCrop(inputHeight, cropHeight);

    auto* vi = reinterpret_cast<VIDEOINFO*>(mt->AllocFormatBuffer(sizeof(VIDEOINFO)));
    if (!vi)
        return E_OUTOFMEMORY;
    BITMAPINFOHEADER& bi = vi->bmiHeader;
    bi.biSize = sizeof(BITMAPINFOHEADER);
    bi.biWidth = in->bmiHeader.biWidth;
    // An input height of 481 with a crop height of 240 drops 120 rows before and 121 after, which
    // leaves 240.
    bi.biHeight = inputHeight - crop.top - crop.bottom;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biCompression = BI_RGB;
    // Has to follow the width, height and bit count, because the size is worked out from this
    // header. The subtype below is derived from it in the same way.
    bi.biSizeImage = DibImageSize(bi);
    mt->SetType(&MEDIATYPE_Video);
    mt->SetFormatType(&FORMAT_VideoInfo);
    mt->SetTemporalCompression(FALSE);
    const GUID subtype = GetBitmapSubtype(&bi);
    mt->SetSubtype(&subtype);
    mt->SetSampleSize(bi.biSizeImage);
    return S_OK;
}

HRESULT CMonoFilter::SetMediaType(PIN_DIRECTION dir, const CMediaType* mt)
{
    if (dir == PINDIR_OUTPUT && mt) {
        // The skip follows the agreed output height, so that the rows read always lie in the input.
        const VIDEOINFOHEADER* in = VideoHeaderOf(InputPin()->CurrentMediaType());
        const VIDEOINFOHEADER* out = VideoHeaderOf(*mt);
        // An agreed height of 240 for an input of 480 gives a skip of 120; equal heights give 0.
        // Using the agreed type and not the CropHeight setting keeps a later put from shifting the
        // picture during streaming.
        if (in && out)
            m_topSkip = ComputeMonoCrop(in->bmiHeader.biHeight, out->bmiHeader.biHeight).top;
    }
    return CTransformFilter::SetMediaType(dir, mt);
}

HRESULT CMonoFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request)
        return E_POINTER;
    if (!InputPin()->IsConnected() || !OutputPin()->IsConnected())
        return E_UNEXPECTED;
    const CMediaType& out = OutputPin()->CurrentMediaType();
    request->cBuffers = 1;
    request->cbBuffer = static_cast<long>(out.GetSampleSize());
    if (!out.IsFixedSize() && request->cbBuffer < kMinVariableBuffer)
        request->cbBuffer = kMinVariableBuffer;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may report success and still grant less than was asked, so the granted values
    // are compared as well.
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer)
        return E_FAIL;
    return S_OK;
}

// ---- Streaming ----------------------------------------------------------------------------------
HRESULT CMonoFilter::Transform(IMediaSample* in, IMediaSample* out)
{
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    HRESULT hr = in->GetPointer(&src);
    if (SUCCEEDED(hr))
        hr = out->GetPointer(&dst);
    if (FAILED(hr))
        return hr;
    // A local copy that must stay alive to the end of the method, because vih points into its
    // format block.
    CMediaType outType = OutputPin()->CurrentMediaType();
    out->SetMediaType(&outType);
    const VIDEOINFOHEADER* vih = VideoHeaderOf(outType);
    if (!vih)
        return E_UNEXPECTED;
    const LONG width = vih->bmiHeader.biWidth;
    // A negative height marks a top-down bitmap; its magnitude is the row count.
    const LONG rows = std::abs(vih->bmiHeader.biHeight);

    // One snapshot per sample: the tables cannot change between two rows of a frame.
    MonoTables tables;
    MonoSettings settings;
    {
        // Held for the two copies only, so that a put on the client's thread does not wait for the
        // frame.
        win::LockGuard guard(m_settingsLock);
        settings = m_settings;
        tables = m_tables;
    }
    // Both buffer sizes go along, and the row count is cut to what fits in each, so a short input
    // sample gives fewer rows and not a read past its end.
    TransformMonoFrame(src, static_cast<std::size_t>(in->GetActualDataLength()), dst,
                       static_cast<std::size_t>(out->GetSize()), width, rows, m_topSkip.load(), settings.UsesTables(),
                       tables);
    if (settings.DrawBox) {
        // Copies of the edges, because DrawMonoBox clamps its arguments in place while settings
        // must keep the values seen at the snapshot for the comparison below.
        LONG left = settings.BoxLeft, top = settings.BoxTop, right = settings.BoxRight, bottom = settings.BoxBottom;
        DrawMonoBox(dst, static_cast<std::size_t>(out->GetSize()), width, rows, left, top, right, bottom);
        // Keeps the clamped edges, unless the client has set an edge since the snapshot.
        win::LockGuard guard(m_settingsLock);
        // If left was -5 at the snapshot and is clamped to 0, the setting becomes 0. If the client
        // has put 50 meanwhile, the setting no longer equals -5 and the 50 stays.
        auto keep = [](LONG& setting, LONG seen, LONG clamped) {
            if (setting == seen)
                setting = clamped;
        };
        keep(m_settings.BoxLeft, settings.BoxLeft, left);
        keep(m_settings.BoxTop, settings.BoxTop, top);
        keep(m_settings.BoxRight, settings.BoxRight, right);
        keep(m_settings.BoxBottom, settings.BoxBottom, bottom);
    }
    // The length is the image size of the agreed type, not the buffer's capacity, which may be
    // larger.
    out->SetActualDataLength(static_cast<long>(vih->bmiHeader.biSizeImage));
    return S_OK;
}
