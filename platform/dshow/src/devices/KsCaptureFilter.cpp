/*
 * Streams frames from a kernel-host capture device into a filter graph and lists such devices as
 * video inputs. CreateKsCaptureFilter opens a device and gives it to a filter; the filter's pin
 * borrows that device for its formats and frames. While the pin is active, the device's reader
 * thread puts each frame into a one-frame slot and the streaming thread takes it out, both under
 * one lock with a condition variable. A frame not taken in time is replaced by the next, so a slow
 * graph loses frames instead of queuing them. A format must reach the device before the pin goes
 * active, because the device refuses changes while it streams.
 */
#include "KsCaptureFilter.h"

#include "KsCaptureDevice.h"
#include "dshow/Registration.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace dshow {

namespace {

// Lower bound for the allocator's buffer count: a request for 1 becomes 3, a request for 5 stays
// 5.
constexpr long kBuffers = 3;

// The two headers are distinct types of the same size, so the bytes are copied; reading one
// through a pointer to the other would break the aliasing rules. The assertion stops the build if
// the sizes ever differ.
VIDEOINFOHEADER VideoInfoOf(const KS_VIDEOINFOHEADER& ks)
{
    static_assert(sizeof(VIDEOINFOHEADER) == sizeof(KS_VIDEOINFOHEADER));
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, &ks, sizeof(vih));
    return vih;
}

// The range supplies the subtype and the two sample flags, while the caller supplies the header
// and sample size. That lets one function describe both a range's own default and the format
// currently set on the device.
CMediaType TypeOf(const KS_DATARANGE_VIDEO& range, const KS_VIDEOINFOHEADER& header, ULONG sampleSize)
{
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&range.DataRange.SubFormat);
    mt.SetFormatType(&FORMAT_VideoInfo);
    mt.bFixedSizeSamples = range.bFixedSizeSamples ? TRUE : FALSE;
    mt.bTemporalCompression = range.bTemporalCompression ? TRUE : FALSE;
    mt.lSampleSize = sampleSize;
    const VIDEOINFOHEADER vih = VideoInfoOf(header);
    // SetFormat copies the block into the media type, so the local header may go out of scope.
    mt.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih));
    return mt;
}

class KsCaptureFilter;

// Two threads meet here: OnFrame runs on the device's reader thread and FillBuffer on the
// streaming thread. Everything they share is guarded by m_frameLock; the format methods leave
// those members alone.
class KsCapturePin final : public CSourceStream, public IAMStreamConfig {
public:
    KsCapturePin(KsCaptureFilter* filter, KsCaptureDevice& device, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IAMStreamConfig)
            return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
        return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
    }

    // ---- Pin ----
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT FillBuffer(IMediaSample* sample) override;

    // ---- IAMStreamConfig ----
    HRESULT SetFormat(AM_MEDIA_TYPE* mt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

private:
    // The range a type names (subtype and size), or null.
    const KS_DATARANGE_VIDEO* RangeOf(const AM_MEDIA_TYPE& mt) const;
    CMediaType CurrentType() const;
    void OnFrame(const KsFrame& frame);
    // Waits for a notification with the held lock (released while waiting).
    void WaitForFrame() TEVOK_REQUIRES(m_frameLock) TEVOK_NO_THREAD_SAFETY_ANALYSIS
    {
        // The caller already holds the mutex, so it is adopted, not locked again. The release()
        // after the wait gives ownership back; without it the destructor would unlock a mutex the
        // caller still counts on. A wake-up proves nothing by itself, so callers test their
        // condition in a loop.
        std::unique_lock<win::Mutex> lock(m_frameLock, std::adopt_lock);
        m_frameReady.wait(lock);
        lock.release();
    }

    // Owned by the filter, which must outlive the pin's use of it.
    KsCaptureDevice& m_device;
    // Once true it stays true, also after a disconnect.
    bool m_formatChosen = false; // after SetFormat or a connection the pin offers that type only
    // The newest frame the reader thread handed over, waiting for the streaming thread.
    win::Mutex m_frameLock;
    std::condition_variable_any m_frameReady;
    std::vector<BYTE> m_frame TEVOK_GUARDED_BY(m_frameLock);
    KsFrame m_frameInfo TEVOK_GUARDED_BY(m_frameLock);
    bool m_hasFrame TEVOK_GUARDED_BY(m_frameLock) = false;
    bool m_missed TEVOK_GUARDED_BY(m_frameLock) = false; // a frame was replaced before it was taken
    bool m_stopping TEVOK_GUARDED_BY(m_frameLock) = false;
};

class KsCaptureFilter final : public CSource, public IKsPropertySet, public IKsDeviceEvents {
public:
    KsCaptureFilter(std::unique_ptr<KsCaptureDevice> device, HRESULT* phr)
        : CSource("capture filter", nullptr, CLSID_KsCaptureProxy, phr), m_device(std::move(device))
    {
        // The pin keeps a reference to the device, so it is made in the body, after m_device has
        // taken ownership.
        AddPin(std::make_unique<KsCapturePin>(this, *m_device, phr));
    }
    // m_device belongs to this class and would be destroyed before the base class's pin list,
    // leaving the pins with a dangling reference; clearing the list here reverses that order.
    ~KsCaptureFilter() override
    {
        // The pins go before the device they stream from.
        m_streams.clear();
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IKsPropertySet)
            return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
        if (riid == IID_IKsDeviceEvents)
            return GetInterface(static_cast<IKsDeviceEvents*>(this), ppv);
        return CSource::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT OpenDeviceEvent(const char* name, HANDLE* event) override
    {
        if (!name || !event)
            return E_POINTER;
        *event = m_device->OpenEvent(name);
        return *event ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }

    // Instance data is not part of the driver's property requests; the device's properties take none.
    HRESULT Set(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD length) override
    {
        return m_device->SetProperty(set, id, data, length);
    }
    HRESULT Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD length, DWORD* returned) override
    {
        ULONG bytes = 0;
        const HRESULT hr = m_device->GetProperty(set, id, data, length, &bytes);
        // The count is passed on even when the call fails: a size query answers with an error code
        // and the needed size together.
        if (returned)
            *returned = bytes;
        return hr;
    }
    // The client API has no support query; the driver's tables are what it answers to Get and Set.
    HRESULT QuerySupported(REFGUID, DWORD, DWORD*) override { return E_NOTIMPL; }

private:
    std::unique_ptr<KsCaptureDevice> m_device;
};

KsCapturePin::KsCapturePin(KsCaptureFilter* filter, KsCaptureDevice& device, HRESULT* phr)
    : CSourceStream("capture pin", phr, filter, u"Capture"), m_device(device)
{ }

// Matches on subtype, width and height only, so a type with another frame time still finds its
// range. The pointer leads into the device's constant range list and stays valid as long as the
// device.
const KS_DATARANGE_VIDEO* KsCapturePin::RangeOf(const AM_MEDIA_TYPE& mt) const
{
    // The block's presence and length are checked before the header is copied out of it.
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo || !mt.pbFormat ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt.pbFormat, sizeof(vih));
    for (const KS_DATARANGE_VIDEO& range : m_device.Ranges()) {
        const KS_BITMAPINFOHEADER& bmi = range.VideoInfoHeader.bmiHeader;
        // A negative height marks a top-down picture, so a type of 640 by -480 matches a range of
        // 640 by 480.
        if (range.DataRange.SubFormat == mt.subtype && bmi.biWidth == vih.bmiHeader.biWidth &&
            bmi.biHeight == std::abs(vih.bmiHeader.biHeight))
            return &range;
    }
    return nullptr;
}

// The device stores the format without the range's sample flags, so the range is looked up again
// to fill them in.
CMediaType KsCapturePin::CurrentType() const
{
    const KS_DATAFORMAT_VIDEOINFOHEADER format = m_device.Format();
    for (const KS_DATARANGE_VIDEO& range : m_device.Ranges()) {
        const KS_BITMAPINFOHEADER& bmi = range.VideoInfoHeader.bmiHeader;
        if (range.DataRange.SubFormat == format.DataFormat.SubFormat &&
            bmi.biWidth == format.VideoInfoHeader.bmiHeader.biWidth &&
            bmi.biHeight == format.VideoInfoHeader.bmiHeader.biHeight)
            return TypeOf(range, format.VideoInfoHeader, format.DataFormat.SampleSize);
    }
    return TypeOf(m_device.Ranges().front(), format.VideoInfoHeader, format.DataFormat.SampleSize);
}

HRESULT KsCapturePin::CheckMediaType(const CMediaType* mt)
{
    return mt && RangeOf(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT KsCapturePin::GetMediaType(int position, CMediaType* mt)
{
    // Tested before the cast to an unsigned type below, where -1 would become a huge position and
    // look like the end of the list.
    if (position < 0)
        return E_INVALIDARG;
    if (m_formatChosen) {
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *mt = CurrentType();
        return S_OK;
    }
    const auto& ranges = m_device.Ranges();
    if (static_cast<std::size_t>(position) >= ranges.size())
        return VFW_S_NO_MORE_ITEMS;
    const KS_DATARANGE_VIDEO& range = ranges[position];
    *mt = TypeOf(range, range.VideoInfoHeader, range.DataRange.SampleSize);
    return S_OK;
}

// Expects a type that CheckMediaType has accepted, since the format block is copied without
// another check. The device is asked first; if it refuses, neither the flag nor the base class's
// type changes.
HRESULT KsCapturePin::SetMediaType(const CMediaType* mt)
{
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt->pbFormat, sizeof(vih));
    KS_VIDEOINFOHEADER ks;
    std::memcpy(&ks, &vih, sizeof(ks));
    const HRESULT hr = m_device.SetFormat(mt->subtype, ks);
    if (FAILED(hr))
        return hr;
    m_formatChosen = true;
    return CSourceStream::SetMediaType(mt);
}

HRESULT KsCapturePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    const KS_DATAFORMAT_VIDEOINFOHEADER format = m_device.Format();
    request->cBuffers = std::max(request->cBuffers, kBuffers);
    // Takes the larger of the two sizes the format states, so a buffer holds a frame by either
    // measure.
    request->cbBuffer =
        static_cast<long>(std::max(format.DataFormat.SampleSize, format.VideoInfoHeader.bmiHeader.biSizeImage));
    request->cbAlign = std::max(request->cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may settle for less than was asked; smaller buffers would cut frames short, so
    // the connection fails instead.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT KsCapturePin::Active()
{
    {
        // Clears what the last run left. A stop flag still set would make FillBuffer return at
        // once, and an old frame would be delivered as new.
        win::LockGuard lock(m_frameLock);
        m_hasFrame = false;
        m_missed = false;
        m_stopping = false;
    }
    // The device starts before the streaming thread, so a device that fails leaves no thread to
    // undo. A frame arriving in between waits in the slot. The sink holds a plain pointer to this
    // pin, which is valid because Stop joins the reader.
    HRESULT hr = m_device.Start([this](const KsFrame& frame) { OnFrame(frame); });
    if (FAILED(hr))
        return hr;
    hr = CSourceStream::Active();
    if (FAILED(hr))
        m_device.Stop();
    return hr;
}

HRESULT KsCapturePin::Inactive()
{
    {
        // Set under the lock so the change cannot fall between FillBuffer's test and its wait,
        // where the notification would be lost. The lock is released before the join below, as the
        // streaming thread needs it to leave its wait.
        win::LockGuard lock(m_frameLock);
        m_stopping = true;
    }
    m_frameReady.notify_all();
    // The streaming thread is joined first, then the reader: no frame is handed over afterwards.
    const HRESULT hr = CSourceStream::Inactive();
    m_device.Stop();
    return hr;
}

void KsCapturePin::OnFrame(const KsFrame& frame)
{
    {
        win::LockGuard lock(m_frameLock);
        // Stays set until a sample is delivered. If frames 1, 2 and 3 arrive before a take, frame
        // 3 is delivered and marked as a discontinuity.
        m_missed = m_missed || m_hasFrame;
        m_frame.assign(frame.data, frame.data + frame.size);
        m_frameInfo = frame;
        // The pixels now live in m_frame; the source pointer is dead once this call returns, so it
        // is not kept.
        m_frameInfo.data = nullptr;
        m_hasFrame = true;
    }
    m_frameReady.notify_all();
}

HRESULT KsCapturePin::FillBuffer(IMediaSample* sample)
{
    // Held through the copy as well, so the reader cannot replace the frame halfway; it waits in
    // OnFrame meanwhile.
    win::LockGuard lock(m_frameLock);
    while (!m_hasFrame && !m_stopping)
        WaitForFrame();
    // A frame already in the slot when the stop comes is still delivered; only an empty slot ends
    // the loop.
    if (!m_hasFrame)
        return S_FALSE; // stopping: the loop ends without an end of stream
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    // A frame larger than the sample is cut to the sample's size.
    const long size = std::min<long>(sample->GetSize(), static_cast<long>(m_frame.size()));
    std::memcpy(buffer, m_frame.data(), static_cast<std::size_t>(size));
    sample->SetActualDataLength(size);
    // Samples carry the graph's stream time when it has a clock, else the pin's own.
    REFERENCE_TIME start = m_frameInfo.time;
    REFERENCE_TIME now = 0;
    if (m_pFilter->StreamTime(now) == S_OK)
        start = now;
    // The stop time must lie after the start: start 1000000 with duration 333333 gives 1333333,
    // and an unknown duration of 0 gives 1000001.
    REFERENCE_TIME stop = start + (m_frameInfo.duration > 0 ? m_frameInfo.duration : 1);
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(m_frameInfo.discontinuity || m_missed ? TRUE : FALSE);
    // Empties the slot so the next call waits for a new frame instead of sending this one twice.
    m_hasFrame = false;
    m_missed = false;
    return S_OK;
}

HRESULT KsCapturePin::SetFormat(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    // The format can change only while the filter is stopped and the pin unconnected; a connected
    // peer has already agreed to a type.
    if (!IsStopped())
        return VFW_E_WRONG_STATE;
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    if (!RangeOf(*mt))
        return VFW_E_INVALIDMEDIATYPE;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt->pbFormat, sizeof(vih));
    KS_VIDEOINFOHEADER ks;
    std::memcpy(&ks, &vih, sizeof(ks));
    const HRESULT hr = m_device.SetFormat(mt->subtype, ks);
    if (SUCCEEDED(hr))
        m_formatChosen = true;
    return hr;
}

HRESULT KsCapturePin::GetFormat(AM_MEDIA_TYPE** mt)
{
    if (!mt)
        return E_POINTER;
    // CreateMediaType makes a separate copy, which the caller owns and must free.
    const CMediaType current = CurrentType();
    *mt = CreateMediaType(&current);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT KsCapturePin::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    *count = static_cast<int>(m_device.Ranges().size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

// Lists the ranges with their own default headers, whatever format has been chosen; GetMediaType
// narrows its list, this method does not. The caller's caps buffer must hold the size that
// GetNumberOfCapabilities reports.
HRESULT KsCapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps)
{
    if (!mt || !caps)
        return E_POINTER;
    const auto& ranges = m_device.Ranges();
    if (index < 0)
        return E_INVALIDARG;
    // Past the end is S_FALSE, a success code, so a caller looping on SUCCEEDED alone would not
    // stop.
    if (static_cast<std::size_t>(index) >= ranges.size())
        return S_FALSE;
    const KS_DATARANGE_VIDEO& range = ranges[index];
    const CMediaType type = TypeOf(range, range.VideoInfoHeader, range.DataRange.SampleSize);
    *mt = CreateMediaType(&type);
    if (!*mt)
        return E_OUTOFMEMORY;
    static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == sizeof(range.ConfigCaps));
    std::memcpy(caps, &range.ConfigCaps, sizeof(VIDEO_STREAM_CONFIG_CAPS));
    return S_OK;
}

// The video-capture devices of every kernel host, in the hosts' order of binding.
std::vector<VideoInputDevice> KernelCaptureDevices()
{
    std::vector<VideoInputDevice> list;
    for (kernel::KernelHost* host : kernel::KernelHost::Hosts()) {
        for (const kernel::PublishedDevice& device : host->Devices()) {
            // A device may be in several categories; one match is enough, and it is listed once.
            bool video = false;
            for (const GUID& category : device.categories)
                video = video || category == KSCATEGORY_VIDEO;
            if (!video)
                continue;
            VideoInputDevice entry;
            auto text = [&](const char* name) {
                const auto it = device.properties.find(name);
                return it == device.properties.end() ? std::string() : it->second;
            };
            entry.friendlyName = text("FriendlyName");
            entry.productId = text("ProductID");
            for (const auto& [name, value] : device.properties)
                if (name != "FriendlyName" && name != "ProductID")
                    entry.extraProperties[name] = value;
            // The link is copied into the closure because the entry can outlive the published
            // device's record. The device itself is opened only when the entry is created, and
            // that fails if it has gone by then.
            const std::string link = device.symbolicLink;
            entry.create = [link](REFIID riid, void** ppv) { return CreateKsCaptureFilter(link, riid, ppv); };
            list.push_back(std::move(entry));
        }
    }
    return list;
}

// Runs at static initialization and hands over the function, not a finished list.
const DWORD g_providerCookie = RegisterVideoInputProvider(KernelCaptureDevices);

} // namespace

HRESULT CreateKsCaptureFilter(const std::string& symbolicLink, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    HRESULT hr = S_OK;
    std::unique_ptr<KsCaptureDevice> device = KsCaptureDevice::Open(symbolicLink, &hr);
    if (!device)
        return FAILED(hr) ? hr : E_FAIL;
    auto* filter = new KsCaptureFilter(std::move(device), &hr);
    // This reference keeps the filter alive through the query. On success the caller's own
    // reference remains after the release; on failure the release destroys the filter and, with
    // it, the device.
    filter->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = filter->NonDelegatingQueryInterface(riid, ppv);
    filter->NonDelegatingRelease();
    return hr;
}

} // namespace dshow
