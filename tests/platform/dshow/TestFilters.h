// Small filters for the graph tests: a paced source of numbered frames, a renderer that records
// what it draws, an in-place filter with a callback and a copying transform.
#pragma once

#include "dshow/DShow.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace dshow_test {

inline CMediaType VideoType(LONG width, LONG height, WORD bits, const GUID& subtype)
{
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    // In units of 100 ns: half a second per frame.
    vih->AvgTimePerFrame = 5000000;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = bits;
    // For subtypes built from a FourCC, the first GUID field is that code, which is also what the
    // bitmap header expects as compression. RGB24 is uncompressed and has no such code.
    if (subtype != MEDIASUBTYPE_RGB24)
        vih->bmiHeader.biCompression = subtype.Data1;
    // Must follow the fields above, since the size is computed from the header.
    vih->bmiHeader.biSizeImage = DibImageSize(vih->bmiHeader);
    mt.SetSampleSize(vih->bmiHeader.biSizeImage);
    return mt;
}

// The type must already hold a VIDEOINFOHEADER block; neither its presence nor the format type is
// checked here.
inline LONG WidthOf(const CMediaType& mt) { return reinterpret_cast<VIDEOINFOHEADER*>(mt.Format())->bmiHeader.biWidth; }

// Waits (bounded, in real time) until `done` holds.
template <class F>
bool WaitUntil(std::mutex& m, std::condition_variable& cv, F done,
               std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    // The predicate runs with the mutex held, so other threads must change the state it reads
    // under the same mutex and then notify. The result is false if it still does not hold when the
    // bound passes.
    std::unique_lock lock(m);
    return cv.wait_for(lock, bound, done);
}

inline const CLSID CLSID_TestSource = GuidFromText("0E5E7A01-0000-4000-8000-000000000001");
inline const CLSID CLSID_TestRenderer = GuidFromText("0E5E7A01-0000-4000-8000-000000000002");
inline const CLSID CLSID_TestInPlace = GuidFromText("0E5E7A01-0000-4000-8000-000000000003");
inline const CLSID CLSID_TestTransform = GuidFromText("0E5E7A01-0000-4000-8000-000000000004");

// Frames of `type`, stamped n*interval..(n+1)*interval (100 ns), first byte = frame number.
class TestSource : public CSource {
public:
    struct Options {
        CMediaType type = VideoType(64, 48, 24, MEDIASUBTYPE_RGB24);
        REFERENCE_TIME interval = 1000 * MILLISECONDS;
        long buffers = 1;
        // Frame numbers start at 0, so -1 never matches and switches an option off. A limit of 3
        // sends frames 0, 1 and 2.
        int frameLimit = -1; // then end of stream
        int failAt = -1; // FillBuffer fails at this frame
        int changeTypeAt = -1; // this frame carries `changedType`
        CMediaType changedType;
    };

    explicit TestSource(Options options)
        : CSource("test source", nullptr, CLSID_TestSource), m_options(std::move(options))
    {
        HRESULT hr = S_OK;
        // The filter owns the pin; m_pin is a borrowed pointer kept for OutputPin.
        m_pin = static_cast<Pin*>(AddPin(std::make_unique<Pin>(this, &hr)));
    }

    CSourceStream* OutputPin() { return m_pin; }
    // Gives the count since streaming last started, and can be read from another thread while
    // frames are being filled.
    int FramesFilled() const { return m_frame.load(); }

private:
    class Pin : public CSourceStream {
    public:
        Pin(TestSource* source, HRESULT* phr) : CSourceStream("test source pin", phr, source, u"Out"), m_source(source)
        { }
        HRESULT GetMediaType(CMediaType* mt) override
        {
            *mt = m_source->m_options.type;
            return S_OK;
        }
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
        {
            request->cBuffers = m_source->m_options.buffers;
            request->cbBuffer = static_cast<long>(m_source->m_options.type.GetSampleSize());
            ALLOCATOR_PROPERTIES actual{};
            const HRESULT hr = allocator->SetProperties(request, &actual);
            // An allocator may grant other values than those requested, so success alone is not
            // enough: a buffer too small for a frame is refused here.
            return FAILED(hr) ? hr : (actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK);
        }
        HRESULT OnThreadStartPlay() override
        {
            // Numbering and time stamps start again from 0 each time the stream starts to play.
            m_source->m_frame = 0;
            return S_OK;
        }
        HRESULT FillBuffer(IMediaSample* sample) override
        {
            const Options& o = m_source->m_options;
            const int n = m_source->m_frame.load();
            // The limit is tested before the failure, so if both name the same frame the stream
            // ends normally.
            if (n == o.frameLimit)
                return S_FALSE;
            if (n == o.failAt)
                return E_FAIL;
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            // Only the low eight bits fit, so frame 256 is marked 0 again.
            data[0] = static_cast<BYTE>(n);
            // With an interval of 100, frame 2 runs from 200 to 300, so each frame starts where
            // the one before it stops.
            REFERENCE_TIME start = n * o.interval, stop = (n + 1) * o.interval;
            sample->SetTime(&start, &stop);
            sample->SetSyncPoint(TRUE);
            // Reporting half the buffer keeps the data length distinct from the buffer size, so a
            // test can tell which of the two was passed on: a 9216-byte buffer reports 4608.
            sample->SetActualDataLength(sample->GetSize() / 2);
            if (n == o.changeTypeAt)
                sample->SetMediaType(const_cast<CMediaType*>(&o.changedType));
            // Advanced only once the frame is complete, so a call that ends the stream or fails is
            // not counted.
            m_source->m_frame = n + 1;
            return S_OK;
        }

    private:
        TestSource* m_source;
    };

    Options m_options;
    Pin* m_pin = nullptr;
    std::atomic<int> m_frame{0};
};

// Records every sample it draws: its number, times, buffer, sizes and the clock when drawn.
class RecordingRenderer : public CBaseRenderer {
public:
    struct Drawn {
        int number;
        REFERENCE_TIME start;
        // Kept as an address to compare, for example to see whether buffers are shared or reused;
        // the memory may hold another frame by the time a test looks at it.
        BYTE* buffer;
        long size;
        long actual;
        std::uint64_t clockMs;
    };

    explicit RecordingRenderer(GUID acceptedSubtype = GUID_NULL)
        : CBaseRenderer(CLSID_TestRenderer, "recording renderer", nullptr, nullptr), m_subtype(acceptedSubtype)
    { }

    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        if (mt->majortype != MEDIATYPE_Video)
            return E_INVALIDARG;
        // A null subtype, the default, accepts all video subtypes.
        return m_subtype == GUID_NULL || mt->subtype == m_subtype ? S_OK : E_INVALIDARG;
    }

    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        REFERENCE_TIME start = -1, stop = -1;
        sample->GetTime(&start, &stop);
        {
            // The record is added under the mutex that the waiting methods use, and the lock is
            // dropped before notifying so that a woken thread can take it at once.
            std::lock_guard lock(m_mutex);
            m_drawn.push_back(
                {data[0], start, data, sample->GetSize(), sample->GetActualDataLength(), win::CurrentClock()->NowMs()});
        }
        m_cv.notify_all();
        return S_OK;
    }

    HRESULT Stop() override
    {
        {
            std::lock_guard lock(m_mutex);
            // Set before the base class stops, so WaitForStopping can return while that call is
            // still in progress. It is never cleared, so it stays true if the filter runs again.
            m_stopping = true;
        }
        m_cv.notify_all();
        return CBaseRenderer::Stop();
    }

    bool WaitForDrawn(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        return WaitUntil(
            m_mutex, m_cv, [&] { return m_drawn.size() >= count; }, bound);
    }
    // Moves a manual clock in steps until `count` samples are drawn (a renderer that read the
    // clock just before a step waits one step longer).
    bool AdvanceUntilDrawn(win::ManualClock& clock, size_t count, std::uint64_t stepMs = 1000)
    {
        // Each round waits up to 2 ms before moving the clock, so the loop gives up after roughly
        // 10 seconds of real time. The clock does not move if enough samples are already drawn.
        for (int i = 0; i < 5000; ++i) {
            if (WaitForDrawn(count, std::chrono::milliseconds(2)))
                return true;
            clock.Advance(stepMs);
        }
        return false;
    }
    bool WaitForStopping()
    {
        return WaitUntil(m_mutex, m_cv, [&] { return m_stopping; });
    }
    std::vector<Drawn> DrawnSamples()
    {
        // Returns a copy made under the lock, which the caller can read while drawing goes on.
        std::lock_guard lock(m_mutex);
        return m_drawn;
    }

private:
    GUID m_subtype;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Drawn> m_drawn;
    bool m_stopping = false;
};

// An in-place filter that reads every sample through a callback (as a frame grabber does).
class CallbackFilter : public CTransInPlaceFilter {
public:
    // The final false tells the base class that samples are only read, not modified.
    CallbackFilter() : CTransInPlaceFilter("callback filter", nullptr, CLSID_TestInPlace, nullptr, false) { }
    HRESULT CheckInputType(const CMediaType* mt) override
    {
        return mt->majortype == MEDIATYPE_Video && mt->formattype == FORMAT_VideoInfo ? S_OK : E_INVALIDARG;
    }
    HRESULT Transform(IMediaSample* sample) override
    {
        // Runs inside the streaming call without a lock, so the callback should be set before the
        // graph runs, and a slow one holds up the stream.
        if (m_callback)
            m_callback(sample);
        return S_OK;
    }
    std::function<void(IMediaSample*)> m_callback;
};

// RGB24 in, Y8 out of the same size: each output byte is the first byte of the input pixel.
class ToGreyTransform : public CTransformFilter {
public:
    ToGreyTransform() : CTransformFilter("to grey", nullptr, CLSID_TestTransform) { }
    HRESULT CheckInputType(const CMediaType* mt) override
    {
        return mt->majortype == MEDIATYPE_Video && mt->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_INVALIDARG;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override
    {
        // Reuses the input check, so a pair of types is accepted only if the input would also be
        // accepted alone.
        if (CheckInputType(in) != S_OK || out->subtype != MEDIASUBTYPE_Y8 || out->formattype != FORMAT_VideoInfo)
            return E_INVALIDARG;
        return WidthOf(*in) == WidthOf(*out) ? S_OK : E_INVALIDARG;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        // Position 0 is the single type on offer; higher positions end the enumeration and
        // negative ones are errors.
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        // The output type takes its dimensions from the input pin's current type, so the input
        // must be connected first.
        const auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(m_pInput->CurrentMediaType().Format());
        *mt = VideoType(vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, 8, MEDIASUBTYPE_Y8);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        request->cBuffers = 2;
        request->cbBuffer = static_cast<long>(m_pOutput->CurrentMediaType().GetSampleSize());
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override
    {
        BYTE *src = nullptr, *dst = nullptr;
        in->GetPointer(&src);
        out->GetPointer(&dst);
        // Carries over the first byte, where TestSource puts the frame number and where
        // RecordingRenderer reads it.
        dst[0] = src[0];
        out->SetActualDataLength(out->GetSize());
        return S_OK;
    }
};

// Creates a filter and hands out its IBaseFilter (count 1).
template <class F, class... A> IBaseFilter* Make(F** raw, A&&... args)
{
    auto* f = new F(std::forward<A>(args)...);
    IBaseFilter* base = nullptr;
    // A new object starts with no references, so a temporary one protects it during the query. The
    // count goes 0, 1, 2 and back to 1, and the remaining reference belongs to the caller.
    f->NonDelegatingAddRef();
    f->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base));
    f->NonDelegatingRelease();
    if (raw)
        *raw = f;
    return base;
}

inline IPin* PinOf(IBaseFilter* filter, const char16_t* name)
{
    // Stays null if no pin has that name; otherwise the caller must release the reference that
    // FindPin added.
    IPin* pin = nullptr;
    filter->FindPin(name, &pin);
    return pin;
}

} // namespace dshow_test
