// The two ends of a display-filter graph for tests: a source that streams given Y8 frames (where
// the camera's capture filter stands) and a renderer that keeps copies of what reaches it.
#pragma once

#include "GraphTestKit.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace tevok::test {

class Y8Stream;

// Holds the picture size and the frames that its single pin streams. The pin reads them through
// its back pointer at call time, also from the streaming thread, so set them up before the graph
// runs and leave them alone after.
class Y8Source final : public CSource {
public:
    Y8Source(LONG width, LONG height, std::vector<std::vector<BYTE>> frames);
    LONG m_width, m_height;
    std::vector<std::vector<BYTE>> m_frames;
};

class Y8Stream final : public CSourceStream {
public:
    Y8Stream(HRESULT* phr, Y8Source* source) : CSourceStream("Y8Stream", phr, source, u"Out"), m_source(source) { }

    HRESULT GetMediaType(CMediaType* mt) override
    {
        *mt = VideoType(MEDIASUBTYPE_Y8, m_source->m_width, m_source->m_height, 8);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        request->cBuffers = 1;
        // Y8 takes one byte a pixel and the rows have no padding, so 640 x 480 asks for 307200
        // bytes. FillBuffer copies a frame whole, so no frame given to the constructor may be
        // longer than this.
        request->cbBuffer = m_source->m_width * m_source->m_height;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT OnThreadCreate() override
    {
        // Each start of the streaming thread begins again at the first frame, so a graph that is
        // stopped and run again streams the whole list.
        m_next = 0;
        return S_OK;
    }
    // Ends the stream after the last frame.
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        // S_FALSE makes the base class's loop deliver end of stream and stop filling; an empty
        // list ends this way on the first call.
        if (m_next >= m_source->m_frames.size())
            return S_FALSE;
        const std::vector<BYTE>& frame = m_source->m_frames[m_next++];
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        std::copy(frame.begin(), frame.end(), p);
        sample->SetActualDataLength(static_cast<long>(frame.size()));
        return S_OK;
    }

private:
    Y8Source* m_source;
    size_t m_next = 0;
};

// Defined after Y8Stream because creating the pin needs the complete type.
inline Y8Source::Y8Source(LONG width, LONG height, std::vector<std::vector<BYTE>> frames)
    : CSource("Y8Source", nullptr, CLSID_NULL), m_width(width), m_height(height), m_frames(std::move(frames))
{
    HRESULT hr = S_OK;
    AddPin(std::make_unique<Y8Stream>(&hr, this));
}

class RecordingRenderer final : public CBaseRenderer {
public:
    explicit RecordingRenderer(HRESULT* phr) : CBaseRenderer(CLSID_NULL, "RecordingRenderer", nullptr, phr) { }

    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        // A Y8 source cannot connect here directly, so the graph needs a filter between them that
        // turns Y8 into RGB24.
        return *mt->Type() == MEDIATYPE_Video && *mt->Subtype() == MEDIASUBTYPE_RGB24 ? S_OK : E_INVALIDARG;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        std::lock_guard lock(m_mutex);
        // The bytes are copied because the sample's buffer goes back to its allocator for reuse
        // once rendering returns.
        m_frames.emplace_back(p, p + sample->GetActualDataLength());
        m_changed.notify_all();
        return S_OK;
    }
    // Called from the test's thread while samples arrive on the streaming thread. It returns as
    // soon as n frames are there, or after kWaitBound with what has come so far, so callers must
    // check the count.
    std::vector<std::vector<BYTE>> WaitForFrames(size_t n)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kWaitBound, [&] { return m_frames.size() >= n; });
        return m_frames;
    }
    // The type the connection agreed on.
    CMediaType Type() { return InputPin()->CurrentMediaType(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<BYTE>> m_frames;
};

} // namespace tevok::test
