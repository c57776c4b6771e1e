// CBaseRenderer: one input pin, pacing by the samples' times on the graph's clock.
#include "Internal.h"

#include "win/Sync.h"

#include <limits>

using win::LockGuard;

// ---- CRendererInputPin ------------------------------------------------------------------------
CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* phr, LPCWSTR pinName)
    : CBaseInputPin("renderer input", renderer, &renderer->m_InterfaceLock, phr, pinName), m_pRenderer(renderer)
{ }

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* mt) { return m_pRenderer->CheckMediaType(mt); }

HRESULT CRendererInputPin::SetMediaType(const CMediaType* mt)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(mt);
    return FAILED(hr) ? hr : m_pRenderer->SetMediaType(mt);
}

// The renderer's result is ignored, so the pin's own disconnection runs in either case.
HRESULT CRendererInputPin::BreakConnect()
{
    m_pRenderer->BreakConnect();
    return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receivePin)
{
    const HRESULT hr = m_pRenderer->CompleteConnect(receivePin);
    return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CRendererInputPin::Receive(IMediaSample* sample) { return m_pRenderer->Receive(sample); }

HRESULT CRendererInputPin::EndOfStream()
{
    const HRESULT hr = CheckStreaming();
    return hr == S_OK ? m_pRenderer->EndOfStream() : hr;
}

HRESULT CRendererInputPin::BeginFlush()
{
    // The pin enters the flush before the renderer wakes its waiting thread, so that thread finds
    // IsFlushing set when Receive checks it before drawing. EndFlush goes the other way round.
    CBaseInputPin::BeginFlush();
    return m_pRenderer->BeginFlush();
}

HRESULT CRendererInputPin::EndFlush()
{
    const HRESULT hr = m_pRenderer->EndFlush();
    CBaseInputPin::EndFlush();
    return hr;
}

// ---- CBaseRenderer ----------------------------------------------------------------------------
CBaseRenderer::CBaseRenderer(REFCLSID clsid, const char* name, IUnknown* outer, HRESULT* phr)
    : CBaseFilter(name, outer, &m_InterfaceLock, clsid)
{
    // Both events are manual-reset, so they stay set until cleared. They start in the stopped
    // state, run clear and abort set, in which WaitForRenderTime returns at once.
    m_evRun = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_evAbort = ::CreateEvent(nullptr, TRUE, TRUE, nullptr);
    HRESULT hr = (m_evRun && m_evAbort) ? S_OK : E_OUTOFMEMORY;
    m_pInputPin = std::make_unique<CRendererInputPin>(this, &hr, u"In");
    if (phr)
        *phr = hr;
}

CBaseRenderer::~CBaseRenderer()
{
    // The pin goes first, while the event handles it can reach through the renderer are still
    // open.
    m_pInputPin.reset();
    if (m_evRun)
        ::CloseHandle(m_evRun);
    if (m_evAbort)
        ::CloseHandle(m_evAbort);
}

CBasePin* CBaseRenderer::GetPin(int n) { return n == 0 ? m_pInputPin.get() : nullptr; }

HRESULT CBaseRenderer::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    *pin = nullptr;
    const std::u16string wanted(id);
    if (wanted == m_pInputPin->Name() || wanted == u"Input")
        return GetInterface(static_cast<IPin*>(m_pInputPin.get()), reinterpret_cast<void**>(pin));
    return VFW_E_NOT_FOUND;
}

// Changes the state and wakes the streaming thread under the interface lock, then gives that lock
// up before waiting for the renderer lock. A drawing in progress is thus never waited for with the
// interface lock held, and OnStopStreaming cannot overlap DoRenderSample.
HRESULT CBaseRenderer::Stop()
{
    {
        LockGuard lock(m_InterfaceLock);
        if (m_State.load() == State_Stopped)
            return S_OK;
        m_State = State_Stopped;
        // Ends any wait of the streaming thread before it is waited for.
        ::ResetEvent(m_evRun);
        ::SetEvent(m_evAbort);
        m_pInputPin->Inactive();
    }
    // A sample being drawn finishes first.
    LockGuard render(m_RendererLock);
    OnStopStreaming();
    m_firstSampleSeen = false;
    return S_OK;
}

// From stopped, this resets the counters, clears the abort event and starts streaming if the pin
// is connected; a failure there returns before m_State changes. From running, only the run event
// and the state change, so OnStartStreaming is not called again.
HRESULT CBaseRenderer::Pause()
{
    LockGuard lock(m_InterfaceLock);
    const FILTER_STATE old = m_State.load();
    if (old == State_Paused)
        return S_OK;
    if (old == State_Stopped) {
        m_rendered = 0;
        m_firstSampleSeen = false;
        ::ResetEvent(m_evAbort);
        if (m_pInputPin->IsConnected()) {
            const HRESULT hr = OnStartStreaming();
            if (FAILED(hr))
                return hr;
        }
    }
    ::ResetEvent(m_evRun);
    m_State = State_Paused;
    // A renderer with nothing connected completes at once.
    if (!m_pInputPin->IsConnected() && old == State_Stopped)
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start)
{
    LockGuard lock(m_InterfaceLock);
    if (m_State.load() == State_Stopped) {
        // Pause takes m_InterfaceLock a second time on this thread, so the lock has to be
        // recursive.
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // The start time and the state must be in place before the event is set: the woken thread
    // computes its due time from m_tStart, and Receive drops the sample if the state is not yet
    // running.
    m_tStart = start;
    m_State = State_Running;
    ::SetEvent(m_evRun);
    return S_OK;
}

HRESULT CBaseRenderer::SetMediaType(const CMediaType*) { return S_OK; }
HRESULT CBaseRenderer::CompleteConnect(IPin*) { return S_OK; }
HRESULT CBaseRenderer::BreakConnect() { return S_OK; }
HRESULT CBaseRenderer::OnStartStreaming() { return S_OK; }
HRESULT CBaseRenderer::OnStopStreaming() { return S_OK; }
void CBaseRenderer::OnReceiveFirstSample(IMediaSample*) { }
void CBaseRenderer::OnRenderStart(IMediaSample*) { }
void CBaseRenderer::OnRenderEnd(IMediaSample*) { }

// S_OK means draw now, S_FALSE means drop the sample. Without a clock or a time stamp, a sample is
// due as soon as the graph runs.
HRESULT CBaseRenderer::WaitForRenderTime(IMediaSample* sample)
{
    // Paused: hold the sample until the graph runs.
    HANDLE handles[2] = {m_evAbort, m_evRun};
    // With both events set, the lower index is reported, so an abort wins over a run.
    if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
        return S_FALSE;
    REFERENCE_TIME start = 0, stop = 0;
    IReferenceClock* clock = m_pClock;
    if (!clock || FAILED(sample->GetTime(&start, &stop)))
        return S_OK;
    for (;;) {
        // The clock is read again after each timeout, because the wait is measured in system time
        // while the due time belongs to the graph's clock. The loop ends only when that clock has
        // reached it.
        REFERENCE_TIME now = 0;
        if (FAILED(clock->GetTime(&now)))
            return S_OK;
        const REFERENCE_TIME due = m_tStart.load() + start;
        if (now >= due)
            return S_OK;
        // Rounds up. With 10,000 units to the millisecond, 25,000 units left give 34,999 / 10,000
        // = 3 ms; rounding down would turn the last part of a millisecond into a zero wait and a
        // busy loop. The cap below keeps a long wait from becoming INFINITE, and the loop then
        // waits for the rest.
        const REFERENCE_TIME waitMs = (due - now + MILLISECONDS - 1) / MILLISECONDS;
        const DWORD ms = waitMs > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<DWORD>(waitMs);
        if (::WaitForSingleObject(m_evAbort, ms) == WAIT_OBJECT_0)
            return S_FALSE;
    }
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample)
{
    // The call names the base class because the pin's own Receive leads back here and would
    // recurse without end.
    HRESULT hr = m_pInputPin->CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    // The exchange lets just one sample through for each start; leaving or entering the stopped
    // state clears the flag.
    if (m_State.load() == State_Paused && !m_firstSampleSeen.exchange(true))
        OnReceiveFirstSample(sample);
    hr = WaitForRenderTime(sample);
    if (hr != S_OK)
        return S_OK; // stopped or flushed while waiting: the sample is dropped
    LockGuard render(m_RendererLock);
    // A stop or flush can come between the end of the wait and the lock. Stop sets the state
    // before it asks for this lock, so a sample that gets the lock after it is dropped here.
    if (m_State.load() != State_Running || m_pInputPin->IsFlushing())
        return S_OK;
    OnRenderStart(sample);
    hr = DoRenderSample(sample);
    OnRenderEnd(sample);
    ++m_rendered;
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CBaseRenderer::EndOfStream()
{
    if (m_State.load() == State_Stopped)
        return S_OK;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

HRESULT CBaseRenderer::BeginFlush()
{
    ::SetEvent(m_evAbort);
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush()
{
    // In the stopped state the abort event has to stay set; Pause clears it on the next start.
    if (m_State.load() != State_Stopped)
        ::ResetEvent(m_evAbort);
    return S_OK;
}
