// CSource and CSourceStream: output pins that stream from their own thread.
#include "Internal.h"

using win::LockGuard;

CSource::CSource(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* phr)
    : CBaseFilter(name, outer, &m_cStateLock, clsid)
{
    if (phr)
        *phr = S_OK;
}

CSource::~CSource()
{
    // Threads end before the pins go.
    for (auto& stream : m_streams)
        if (stream->ThreadExists())
            stream->Inactive();
    m_streams.clear();
}

int CSource::GetPinCount()
{
    LockGuard lock(m_cStateLock);
    return static_cast<int>(m_streams.size());
}

CBasePin* CSource::GetPin(int n)
{
    LockGuard lock(m_cStateLock);
    return n >= 0 && n < static_cast<int>(m_streams.size()) ? m_streams[static_cast<size_t>(n)].get() : nullptr;
}

HRESULT CSource::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    *pin = nullptr;
    LockGuard lock(m_cStateLock);
    const std::u16string wanted(id);
    for (size_t i = 0; i < m_streams.size(); ++i) {
        // Also by number ("1" is the first pin).
        if (m_streams[i]->Name() == wanted || wanted == dshow::detail::Wide(std::to_string(i + 1)))
            return GetInterface(static_cast<IPin*>(m_streams[i].get()), reinterpret_cast<void**>(pin));
    }
    return VFW_E_NOT_FOUND;
}

// Gathers the connected streams under the state lock but stops them without it. Inactive joins the
// stream's thread, and a thread that needs this lock to finish would otherwise never end. The
// state becomes stopped only once the threads are through.
HRESULT CSource::Stop()
{
    std::vector<CSourceStream*> streams;
    {
        LockGuard lock(m_cStateLock);
        if (m_State.load() == State_Stopped)
            return S_OK;
        for (auto& stream : m_streams)
            if (stream->IsConnected())
                streams.push_back(stream.get());
    }
    HRESULT result = S_OK;
    for (CSourceStream* stream : streams) {
        const HRESULT hr = stream->Inactive();
        // The first failure is kept, and the remaining streams are stopped all the same.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    LockGuard lock(m_cStateLock);
    m_State = State_Stopped;
    return result;
}

// The filter takes ownership and the caller gets a borrowed pointer. It stays valid as more pins
// are added, because the vector moves the unique_ptr and not the pin.
CSourceStream* CSource::AddPin(std::unique_ptr<CSourceStream> pin)
{
    LockGuard lock(m_cStateLock);
    m_streams.push_back(std::move(pin));
    return m_streams.back().get();
}

CSourceStream::CSourceStream(const char* objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, filter->pStateLock(), phr, pinName), m_pFilter(filter)
{ }

CSourceStream::~CSourceStream()
{
    // Destroying a joinable std::thread would end the process, so a thread still there is joined.
    // Streams with a FillBuffer of their own need Inactive called earlier, as the derived part is
    // already gone here; the filter's destructor does that.
    m_stopRequested = true;
    if (m_thread.joinable())
        m_thread.join();
}

HRESULT CSourceStream::OnThreadCreate() { return S_OK; }
HRESULT CSourceStream::OnThreadDestroy() { return S_OK; }
HRESULT CSourceStream::OnThreadStartPlay() { return S_OK; }

HRESULT CSourceStream::Active()
{
    LockGuard lock(*m_pFilter->pStateLock());
    // A thread that ended by itself (end of stream, refused delivery) is collected first.
    if (m_thread.joinable()) {
        // A thread that is still working is kept, so going from running back to paused does not
        // start a second one.
        if (!m_stopRequested.load() && !m_threadDone.load())
            return S_FALSE;
        m_thread.join();
    }
    if (!IsConnected())
        return S_OK;
    // The base call comes before the thread starts, because the loop asks for a delivery buffer
    // straight away.
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    hr = OnThreadCreate();
    if (FAILED(hr))
        return hr;
    // Both flags still hold the values of the last run. If the stop request were not cleared
    // before the thread starts, its loop would end without a sample.
    m_stopRequested = false;
    m_threadDone = false;
    m_thread = std::thread([this] {
        DoBufferProcessingLoop();
        OnThreadDestroy();
        // Set last, after OnThreadDestroy, so that Active then joins a thread with no work left.
        m_threadDone = true;
    });
    return S_OK;
}

HRESULT CSourceStream::Inactive()
{
    // The request comes before the wake-up, so that the thread takes what follows as a stop and
    // neither reports an error nor sends an end of stream.
    m_stopRequested = true;
    // Wakes a thread waiting for a buffer; the thread sees the request and ends.
    const HRESULT hr = CBaseOutputPin::Inactive();
    // The stream's own thread may get here through a callback, and a thread cannot join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    return hr;
}

// Takes an empty buffer, has FillBuffer fill it and delivers it, until something other than S_OK
// comes back. S_FALSE from FillBuffer is a normal end of stream; a failure also sends
// EC_ERRORABORT first. The sample is released on each way out.
HRESULT CSourceStream::DoBufferProcessingLoop()
{
    OnThreadStartPlay();
    while (!m_stopRequested.load()) {
        IMediaSample* sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr))
            break; // decommitted: the filter is stopping
        // A stop may have been requested while the thread waited for the buffer, so nothing more
        // is filled.
        if (m_stopRequested.load()) {
            sample->Release();
            break;
        }
        hr = FillBuffer(sample);
        if (hr == S_OK) {
            hr = Deliver(sample);
            sample->Release();
            if (hr != S_OK)
                break; // downstream refused: it is stopping or has failed
        } else {
            sample->Release();
            if (FAILED(hr) && !m_stopRequested.load())
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
            if (!m_stopRequested.load())
                DeliverEndOfStream();
            break;
        }
    }
    return S_OK;
}

// Accepts just the one type that the single-argument GetMediaType gives. A stream with several
// types has to override this as well as the form with a position.
HRESULT CSourceStream::CheckMediaType(const CMediaType* mt)
{
    CMediaType own;
    if (GetMediaType(&own) != S_OK)
        return E_INVALIDARG;
    return own == *mt ? S_OK : E_INVALIDARG;
}

HRESULT CSourceStream::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(mt);
}

// A stream with one type overrides this; until then CheckMediaType refuses whatever is proposed.
HRESULT CSourceStream::GetMediaType(CMediaType*) { return E_UNEXPECTED; }
