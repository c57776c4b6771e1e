// Transform filters: copying (CTransformFilter) and in place (CTransInPlaceFilter).
#include "Internal.h"

using win::LockGuard;

// ---- Pins -------------------------------------------------------------------------------------
CTransformInputPin::CTransformInputPin(const char* objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin(objectName, filter, &filter->m_csFilter, phr, name), m_pTransformFilter(filter)
{ }

// The filter can veto the connection before the base pin looks at it.
HRESULT CTransformInputPin::CheckConnect(IPin* pin)
{
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
    return FAILED(hr) ? hr : CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    // The filter's result is ignored, so the pin disconnects in any case.
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin)
{
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin);
    return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* mt)
{
    HRESULT hr = m_pTransformFilter->CheckInputType(mt);
    if (hr != S_OK)
        return hr;
    // A new input type must still suit the connected output.
    CTransformOutputPin* out = m_pTransformFilter->m_pOutput.get();
    // This matters when the input is reconnected or changes type while the output stays connected:
    // the pair of types has to work together, not just the input type alone.
    if (out && out->IsConnected())
        hr = m_pTransformFilter->CheckTransform(mt, &out->CurrentMediaType());
    return hr;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt)
{
    HRESULT hr = CBasePin::SetMediaType(mt);
    return FAILED(hr) ? hr : m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

// Holds m_csReceive through the transform and the delivery downstream. Stop takes the same lock to
// wait for the sample in progress. A result other than S_OK from the base, such as S_FALSE during
// a flush, goes back upstream and the filter does not see the sample.
HRESULT CTransformInputPin::Receive(IMediaSample* sample)
{
    LockGuard lock(m_pTransformFilter->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_pTransformFilter->Receive(sample);
}

HRESULT CTransformInputPin::EndOfStream()
{
    // Under the same lock as Receive, so the end of the stream cannot overtake a sample that is
    // still being transformed.
    LockGuard lock(m_pTransformFilter->m_csReceive);
    const HRESULT hr = CheckStreaming();
    return hr == S_OK ? m_pTransformFilter->EndOfStream() : hr;
}

HRESULT CTransformInputPin::BeginFlush()
{
    // Takes the filter lock and not m_csReceive: a Receive may be blocked downstream with that
    // lock held, and this flush is what frees it. Waiting for it here would deadlock.
    LockGuard lock(m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The input refuses samples first and downstream is flushed after that, so nothing new slips
    // in behind the flush.
    const HRESULT hr = CBaseInputPin::BeginFlush();
    return FAILED(hr) ? hr : m_pTransformFilter->BeginFlush();
}

HRESULT CTransformInputPin::EndFlush()
{
    LockGuard lock(m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // Downstream leaves the flush before the input does, or the first samples accepted again could
    // be refused further down.
    const HRESULT hr = m_pTransformFilter->EndFlush();
    return FAILED(hr) ? hr : CBaseInputPin::EndFlush();
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return m_pTransformFilter->NewSegment(start, stop, rate);
}

CTransformOutputPin::CTransformOutputPin(const char* objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR name)
    : CBaseOutputPin(objectName, filter, &filter->m_csFilter, phr, name), m_pTransformFilter(filter)
{ }

HRESULT CTransformOutputPin::CheckConnect(IPin* pin)
{
    // The output's types are derived from the input's, so the input has to be connected first.
    if (!m_pTransformFilter->m_pInput->IsConnected())
        return E_UNEXPECTED;
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
    return FAILED(hr) ? hr : CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin)
{
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin);
    // A filter that passes its samples through has settled the allocator in its own
    // CompleteConnect. The base call would negotiate another one for buffers that are never used.
    if (FAILED(hr) || m_pTransformFilter->PassesSamplesThrough())
        return hr;
    return CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return m_pTransformFilter->DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mt)
{
    if (!m_pTransformFilter->m_pInput->IsConnected())
        return E_INVALIDARG;
    // An output type is judged only together with the current input type, never by itself.
    return m_pTransformFilter->CheckTransform(&m_pTransformFilter->m_pInput->CurrentMediaType(), mt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* mt)
{
    HRESULT hr = CBasePin::SetMediaType(mt);
    return FAILED(hr) ? hr : m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, mt);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* mt)
{
    if (!m_pTransformFilter->m_pInput->IsConnected())
        return E_UNEXPECTED;
    return m_pTransformFilter->GetMediaType(position, mt);
}

// ---- CTransformFilter -------------------------------------------------------------------------
CTransformFilter::CTransformFilter(const char* name, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(name, outer, &m_csFilter, clsid)
{
    HRESULT hr = S_OK;
    // Both pins are given m_csFilter as their lock, the one that Stop and Pause hold.
    m_pInput = std::make_unique<CTransformInputPin>("transform input", this, &hr, u"Input");
    m_pOutput = std::make_unique<CTransformOutputPin>("transform output", this, &hr, u"Output");
}

CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int n)
{
    if (n == 0)
        return m_pInput.get();
    if (n == 1)
        return m_pOutput.get();
    return nullptr;
}

HRESULT CTransformFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    *pin = nullptr;
    const std::u16string wanted(id);
    // The pins also answer to their conventional names.
    if (wanted == m_pInput->Name() || wanted == u"In")
        return GetInterface(static_cast<IPin*>(m_pInput.get()), reinterpret_cast<void**>(pin));
    if (wanted == m_pOutput->Name() || wanted == u"Out")
        return GetInterface(static_cast<IPin*>(m_pOutput.get()), reinterpret_cast<void**>(pin));
    return VFW_E_NOT_FOUND;
}

// Takes m_csFilter first and m_csReceive second, the same order as in Pause; code that needs both
// must keep to it. StopStreaming runs with both held, when no Transform can be in progress.
HRESULT CTransformFilter::Stop()
{
    LockGuard lock(m_csFilter);
    if (m_State.load() == State_Stopped)
        return S_OK;
    // Pause starts streaming only when both pins are connected, so there is no StopStreaming to
    // pair with here.
    if (!m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = false;
        return S_OK;
    }
    // Refuse further samples, then wait for the one in progress.
    m_pInput->Inactive();
    m_State = State_Stopped;
    LockGuard receive(m_csReceive);
    // The output is shut down only after the last sample has gone through it, since Receive
    // delivers under the lock just taken.
    m_pOutput->Inactive();
    const HRESULT hr = StopStreaming();
    // Lets the next start send an end of stream again if the input is unconnected by then.
    m_bEOSDelivered = false;
    return hr;
}

// Has three cases: without an input, downstream is told once that the stream has ended; without an
// output, nothing is started; with both, StartStreaming runs, but only when coming from stopped
// and not from running.
HRESULT CTransformFilter::Pause()
{
    LockGuard lock(m_csFilter);
    HRESULT hr = S_OK;
    if (m_State.load() == State_Paused)
        return S_OK;
    if (!m_pInput->IsConnected()) {
        // Nothing will arrive: tell downstream the stream is over.
        if (m_pOutput->IsConnected() && !m_bEOSDelivered.exchange(true))
            m_pOutput->DeliverEndOfStream();
    } else if (!m_pOutput->IsConnected()) {
    } else if (m_State.load() == State_Stopped) {
        LockGuard receive(m_csReceive);
        hr = StartStreaming();
    }
    // If StartStreaming failed, the base is not called and the filter keeps its old state.
    if (SUCCEEDED(hr))
        hr = CBaseFilter::Pause();
    return hr;
}

// A copying filter has to override this. CTransInPlaceFilter does not get here, because its
// Receive calls the version with one sample.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }
HRESULT CTransformFilter::StartStreaming() { return S_OK; }
HRESULT CTransformFilter::StopStreaming() { return S_OK; }
HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }
HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }

// Fetches an output buffer and copies times and flags to it, but not the data, which is left to
// Transform. On success the caller owns a reference and must release it; on failure the result is
// null.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* sample, IMediaSample** outSample)
{
    *outSample = nullptr;
    IMediaSample* out = nullptr;
    // The answer is compared with S_OK because "no" is S_FALSE, which is also a success code and
    // would pass a SUCCEEDED test.
    const bool sync = sample->IsSyncPoint() == S_OK;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, sync ? 0 : AM_GBF_NOTASYNCPOINT);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME start = 0, stop = 0;
    // Times are set only if the input sample has them, so an untimed sample does not go out
    // stamped with the zeros above.
    if (SUCCEEDED(sample->GetTime(&start, &stop)))
        out->SetTime(&start, &stop);
    LONGLONG mstart = 0, mstop = 0;
    if (SUCCEEDED(sample->GetMediaTime(&mstart, &mstop)))
        out->SetMediaTime(&mstart, &mstop);
    out->SetSyncPoint(sync);
    out->SetPreroll(sample->IsPreroll() == S_OK);
    out->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
    *outSample = out;
    return S_OK;
}

// Makes an output sample, has it filled and delivers it, all on the upstream thread. The result of
// the delivery goes back upstream, so a refusal downstream reaches the source of the samples.
HRESULT CTransformFilter::Receive(IMediaSample* sample)
{
    IMediaSample* out = nullptr;
    HRESULT hr = InitializeOutputSample(sample, &out);
    if (FAILED(hr))
        return hr;
    hr = Transform(sample, out);
    // S_FALSE from Transform becomes S_OK for the caller: upstream would take S_FALSE as a refusal
    // and stop sending, though only this one sample was left out.
    if (hr == S_OK)
        hr = m_pOutput->Deliver(out);
    else if (hr == S_FALSE)
        hr = S_OK; // the filter dropped the sample
    // Gives up this method's reference whether the sample was delivered, dropped or failed;
    // downstream must add its own to keep it.
    out->Release();
    return hr;
}

// Nothing is queued in the filter: Receive has delivered its sample before it returns, so the end
// of the stream can be passed on directly.
HRESULT CTransformFilter::EndOfStream() { return m_pOutput->DeliverEndOfStream(); }
HRESULT CTransformFilter::BeginFlush() { return m_pOutput->DeliverBeginFlush(); }
HRESULT CTransformFilter::EndFlush() { return m_pOutput->DeliverEndFlush(); }

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    // A segment can be announced before the output is connected, which is not an error.
    return m_pOutput->IsConnected() ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}

// ---- CTransInPlaceFilter ----------------------------------------------------------------------
CTransInPlaceFilter::CTransInPlaceFilter(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* phr,
                                         bool modifiesData)
    : CTransformFilter(name, outer, clsid), m_bModifiesData(modifiesData)
{
    if (phr)
        *phr = S_OK;
}

// The same buffer goes in and out, so the input type alone decides and the output type is not
// read.
HRESULT CTransInPlaceFilter::CheckTransform(const CMediaType* mtIn, const CMediaType*) { return CheckInputType(mtIn); }

// The output offers exactly one type, the one on the input, as the data stays in the buffer it
// came in.
HRESULT CTransInPlaceFilter::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!m_pInput->IsConnected())
        return E_UNEXPECTED;
    *mt = m_pInput->CurrentMediaType();
    return S_OK;
}

// No buffers are requested, since the samples keep those of the upstream allocator.
HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) { return S_OK; }

HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION dir, IPin* receivePin)
{
    // The input side needs no work here; the allocator can be passed on only when the output
    // connects.
    if (dir != PINDIR_OUTPUT)
        return S_OK;
    // Downstream receives the upstream buffers: announce the upstream allocator to it.
    IMemAllocator* upstream = m_pInput->PeekAllocator();
    IMemInputPin* downstream = nullptr;
    // If there is no upstream allocator, or the other pin has no IMemInputPin, the connection
    // stands without an announcement.
    if (!upstream || FAILED(receivePin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&downstream))))
        return S_OK;
    // A filter that does not modify the data announces the buffers as read-only. One that does
    // passes on the input's own setting, so upstream's restriction also reaches the next filter.
    const HRESULT hr = downstream->NotifyAllocator(upstream, !m_bModifiesData ? TRUE : m_pInput->IsReadOnly());
    downstream->Release();
    return hr;
}

// Works on the incoming sample itself and delivers the same object, so there is no output sample
// to fetch or release. As in the copying filter, S_FALSE drops the sample and upstream sees S_OK.
HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample)
{
    HRESULT hr = Transform(sample);
    if (hr == S_FALSE)
        return S_OK; // dropped
    if (FAILED(hr))
        return hr;
    return m_pOutput->Deliver(sample);
}
