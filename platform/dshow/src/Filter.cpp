// CBaseFilter, CBasePin, CBaseOutputPin and CBaseInputPin.
#include "Internal.h"

#include "com/ComApi.h"

using dshow::detail::CopyName;
using dshow::detail::TaskText;
using dshow::detail::WideOrEmpty;
using win::LockGuard;

// ---- CBaseFilter ------------------------------------------------------------------------------
CBaseFilter::CBaseFilter(const char* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid)
    : CUnknown(name, outer), m_pLock(lock), m_clsid(clsid)
{ }

// The clock is the only interface the filter holds a count on. The graph and sink pointers are
// stored uncounted by JoinFilterGraph, so they must not be released here.
CBaseFilter::~CBaseFilter()
{
    if (m_pClock)
        m_pClock->Release();
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves
    // all three requests.
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

// Calls Inactive on each connected pin unless the filter is already stopped. A failing pin does
// not end the loop: with results S_OK, E_FAIL and E_UNEXPECTED all three pins are called, E_FAIL
// is returned, and the state still becomes State_Stopped.
HRESULT CBaseFilter::Stop()
{
    LockGuard lock(*m_pLock);
    HRESULT result = S_OK;
    if (m_State.load() != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
    }
    m_State = State_Stopped;
    return result;
}

// Pins are activated only on the way up from State_Stopped; coming from State_Running just the
// state changes. In contrast to Stop, the first failing pin ends the call and the state is left as
// it was.
HRESULT CBaseFilter::Pause()
{
    LockGuard lock(*m_pLock);
    if (m_State.load() == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

// A stopped filter passes through Pause first, so connected pins see Active before Run. Pause
// takes m_pLock again on the same thread, which means the lock has to be recursive.
HRESULT CBaseFilter::Run(REFERENCE_TIME start)
{
    LockGuard lock(*m_pLock);
    // Stored before any pin runs, because StreamTime subtracts it from the clock. Calling Run on a
    // running filter replaces this base without calling the pins again.
    m_tStart = start;
    if (m_State.load() == State_Stopped) {
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (m_State.load() != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Run(start);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = m_State.load();
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    LockGuard lock(*m_pLock);
    // The new clock is counted before the old one is released. If both are the same object, the
    // opposite order could destroy it in between. A null clock is accepted and leaves the filter
    // without one.
    if (clock)
        clock->AddRef();
    if (m_pClock)
        m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    // Having no clock is not an error: the caller gets S_OK and a null pointer. A non-null clock
    // carries a count that the caller must release.
    LockGuard lock(*m_pLock);
    *clock = m_pClock;
    if (m_pClock)
        m_pClock->AddRef();
    return S_OK;
}

// The enumerator works on a list gathered here, so pins the filter gains later do not show up in
// it. Positions for which GetPin returns null are left out.
HRESULT CBaseFilter::EnumPins(IEnumPins** pins)
{
    if (!pins)
        return E_POINTER;
    std::vector<IPin*> list;
    for (int i = 0; i < GetPinCount(); ++i)
        if (CBasePin* pin = GetPin(i))
            list.push_back(pin);
    *pins = new dshow::detail::PointerEnum<IEnumPins, IPin>(std::move(list));
    return S_OK;
}

// The id is compared with the pin's name, the same text that CBasePin::QueryId hands out, so an id
// from QueryId leads back to its pin. When two pins share a name, the lower index wins.
HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    *pin = nullptr;
    const std::u16string wanted(id);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* p = GetPin(i);
        if (p && p->Name() == wanted)
            return GetInterface(static_cast<IPin*>(p), reinterpret_cast<void**>(pin));
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return E_POINTER;
    CopyName(info->achName, MAX_FILTER_NAME, m_name);
    // The graph pointer is returned with its own count, so the caller must release info->pGraph
    // when it is not null.
    info->pGraph = m_pGraph;
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    LockGuard lock(*m_pLock);
    // Stored without a count: the graph holds a count on each of its filters, and counting back
    // would form a cycle that keeps both alive. A null graph means the filter is leaving, which
    // also clears the sink and the name.
    m_pGraph = graph;
    m_pSink = nullptr;
    if (graph) {
        // The sink is a part of the graph, which outlives its membership; keep no count on it.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
            m_pSink = sink;
            sink->Release();
        }
        m_name = WideOrEmpty(name);
    } else {
        m_name.clear();
    }
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* sink = m_pSink;
    // A filter outside a graph, or in one without an event sink, has nowhere to send the event,
    // and the caller learns this from E_NOTIMPL.
    if (!sink)
        return E_NOTIMPL;
    // EC_COMPLETE names the filter that completed.
    if (eventCode == EC_COMPLETE && param2 == 0)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(eventCode, param1, param2);
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& streamTime)
{
    IReferenceClock* clock = m_pClock;
    if (!clock)
        return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    const HRESULT hr = clock->GetTime(&now);
    if (FAILED(hr))
        return hr;
    // Stream time is clock time minus the start given to Run, in 100 ns units. With the clock at
    // 50,000,000 and a start of 30,000,000 the result is 20,000,000, or two seconds. It is
    // negative while the start still lies in the future.
    streamTime = now - m_tStart.load();
    return S_OK;
}

// ---- CBasePin ---------------------------------------------------------------------------------
CBasePin::CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName,
                   PIN_DIRECTION dir)
    : CUnknown(objectName, nullptr), m_name(WideOrEmpty(pinName)), m_pFilter(filter), m_pLock(lock), m_dir(dir)
{
    (void)phr;
}

CBasePin::~CBasePin()
{
    if (m_Connected)
        m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IPin)
        return GetInterface(static_cast<IPin*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin keeps no count of its own; AddRef and Release go to the filter. Holding a pin therefore
// keeps the whole filter alive, and releasing a pin never deletes the pin by itself.
ULONG CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

ULONG CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt)
{
    if (!receivePin)
        return E_POINTER;
    LockGuard lock(*m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    const CMediaType partial = mt ? CMediaType(*mt) : CMediaType();
    // A complete type is tried exactly as given, with no search. A partial type only narrows the
    // candidates in AgreeMediaType, and a null type leaves them unrestricted.
    if (mt && !partial.IsPartiallySpecified())
        return AttemptConnection(receivePin, &partial);
    return AgreeMediaType(receivePin, mt ? &partial : nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* partial)
{
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    // The receiver's preferences first, then ours.
    for (int round = 0; round < 2; ++round) {
        IEnumMediaTypes* types = nullptr;
        const HRESULT hr = round == 0 ? receivePin->EnumMediaTypes(&types) : EnumMediaTypes(&types);
        if (FAILED(hr) || !types)
            continue;
        const HRESULT tried = TryMediaTypes(receivePin, partial, types);
        types->Release();
        if (SUCCEEDED(tried))
            return S_OK;
        // The two general errors never replace a more telling one. If the first round ends in
        // VFW_E_TYPE_NOT_ACCEPTED and the second in VFW_E_NO_ACCEPTABLE_TYPES, the caller sees
        // VFW_E_TYPE_NOT_ACCEPTED.
        if (tried != E_FAIL && tried != VFW_E_NO_ACCEPTABLE_TYPES)
            result = tried;
    }
    return result;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types)
{
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG fetched = 0;
    while (types->Next(1, &mt, &fetched) == S_OK && fetched == 1) {
        // The candidate is a copy, so the enumerator's structure can be freed at once and none of
        // the exits below has to care about it.
        const CMediaType candidate(*mt);
        DeleteMediaType(mt);
        if (partial && !candidate.MatchesPartial(partial))
            continue;
        const HRESULT hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr))
            return hr;
        // The error of the last attempted type is reported. Types skipped by the partial filter
        // leave no trace, so a list without any match gives VFW_E_NO_ACCEPTABLE_TYPES.
        result = hr;
    }
    return result;
}

// Runs the connecting side's handshake: check the peer, check the type, record both, ask the peer
// to accept, then complete. The peer's ReceiveConnection has succeeded before CompleteConnect
// runs, so an output pin negotiates its allocator with a peer that is already connected.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* mt)
{
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(mt);
    // Only S_OK accepts a type. S_FALSE passes SUCCEEDED yet is a refusal, so it is turned into a
    // real error code; otherwise the caller would take it for a connection.
    if (hr != S_OK) {
        // CheckConnect may already have acquired something, as CBaseOutputPin does with the peer's
        // IMemInputPin, so BreakConnect has to run even though no connection was recorded.
        BreakConnect();
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = receivePin;
    m_Connected->AddRef();
    hr = SetMediaType(mt);
    if (SUCCEEDED(hr)) {
        hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), mt);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(receivePin);
            if (SUCCEEDED(hr))
                return S_OK;
            // The peer has already accepted and recorded the connection, so it must be told to
            // drop it. If ReceiveConnection itself fails, the peer has no connection to undo.
            receivePin->Disconnect();
        }
    }
    // BreakConnect runs while m_Connected is still set, so an override can still reach the peer.
    // Only then are the count, the pointer and the type cleared, which leaves the pin ready for
    // the next candidate.
    BreakConnect();
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt = CMediaType();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// The accepting side of AttemptConnection. It goes through the same checks and the same rollback
// but does not call the connector's ReceiveConnection, since the connector drives the handshake
// and undoes its own half on failure.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt)
{
    if (!connector || !mt)
        return E_POINTER;
    LockGuard lock(*m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    const CMediaType type(*mt);
    hr = CheckMediaType(&type);
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = connector;
    m_Connected->AddRef();
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(connector);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    BreakConnect();
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt = CMediaType();
    return hr;
}

// Undoes this end only; the peer keeps its half until its own Disconnect is called. An unconnected
// pin returns S_FALSE, and when BreakConnect fails the connection stays recorded.
HRESULT CBasePin::Disconnect()
{
    LockGuard lock(*m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (!m_Connected)
        return S_FALSE;
    const HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt = CMediaType();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin)
{
    if (!pin)
        return E_POINTER;
    LockGuard lock(*m_pLock);
    *pin = m_Connected;
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    LockGuard lock(*m_pLock);
    // An unconnected pin still fills in the structure, with an empty type, so the caller never
    // reads leftover memory after VFW_E_NOT_CONNECTED.
    if (!m_Connected) {
        *mt = CMediaType();
        mt->bFixedSizeSamples = FALSE;
        mt->lSampleSize = 0;
        return VFW_E_NOT_CONNECTED;
    }
    // CopyMediaType duplicates the format block too, so the caller owns the result and must free
    // it.
    return CopyMediaType(mt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    info->pFilter = m_pFilter;
    // The filter pointer in the result is counted; each caller has to release info->pFilter, as
    // the graph does after its lookups.
    m_pFilter->AddRef();
    info->dir = m_dir;
    CopyName(info->achName, MAX_PIN_NAME, m_name);
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* dir)
{
    if (!dir)
        return E_POINTER;
    *dir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    *id = TaskText(m_name);
    return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    const CMediaType type(*mt);
    const HRESULT hr = CheckMediaType(&type);
    // Every answer but S_OK, failures included, becomes S_FALSE, so a refused type looks the same
    // to the caller whatever the reason.
    return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types)
        return E_POINTER;
    std::vector<CMediaType> list;
    // Positions are asked for from 0 upwards until GetMediaType returns something other than S_OK.
    // An override must therefore end its list at some position, or this loop never finishes. With
    // the base GetMediaType the list is empty.
    for (int i = 0;; ++i) {
        CMediaType mt;
        if (GetMediaType(i, &mt) != S_OK)
            break;
        list.push_back(mt);
    }
    *types = new dshow::detail::MediaTypeEnum(std::move(list));
    return S_OK;
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT CBasePin::EndOfStream() { return S_OK; }

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* mt)
{
    m_mt = *mt;
    return S_OK;
}

// VFW_S_NO_MORE_ITEMS is a success code, so callers have to compare with S_OK rather than use
// SUCCEEDED.
HRESULT CBasePin::GetMediaType(int position, CMediaType*) { return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::CheckConnect(IPin* pin)
{
    PIN_DIRECTION dir;
    const HRESULT hr = pin->QueryDirection(&dir);
    if (FAILED(hr))
        return hr;
    // Two inputs or two outputs cannot be joined; the peer must report the opposite direction.
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

// The defaults below do nothing and succeed, so a derived pin overrides just the steps in which it
// has resources to set up or give back.
HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
HRESULT CBasePin::Active() { return S_OK; }
HRESULT CBasePin::Inactive() { return S_OK; }
HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

// ---- CBaseOutputPin ---------------------------------------------------------------------------
CBaseOutputPin::CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                               LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT)
{ }

CBaseOutputPin::~CBaseOutputPin()
{
    if (m_pAllocator)
        m_pAllocator->Release();
    if (m_pInputPin)
        m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    IMemInputPin* input = nullptr;
    hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    if (FAILED(hr))
        return E_NOINTERFACE;
    // The count from QueryInterface passes to m_pInputPin. An interface left from an earlier check
    // is released first, so repeated checks do not pile up counts.
    if (m_pInputPin)
        m_pInputPin->Release();
    m_pInputPin = input;
    return S_OK;
}

// Relies on CheckConnect having filled m_pInputPin earlier in the same attempt; a null pin makes
// DecideAllocator fail with VFW_E_NOT_CONNECTED.
HRESULT CBaseOutputPin::CompleteConnect(IPin*) { return DecideAllocator(m_pInputPin, &m_pAllocator); }

// Both pointers are nulled after their release, so repeated calls do no harm. AttemptConnection
// counts on that, since it calls this for attempts that failed at any stage.
HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator) {
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

// A pin that passes upstream samples on (in-place, tee) has no allocator of its own to commit.
HRESULT CBaseOutputPin::Active() { return m_pAllocator ? m_pAllocator->Commit() : S_OK; }

// By the IMemAllocator contract, Decommit also makes a GetBuffer call that is waiting for a free
// sample return, so a streaming thread is not left blocked when the filter stops.
HRESULT CBaseOutputPin::Inactive() { return m_pAllocator ? m_pAllocator->Decommit() : S_OK; }

HRESULT CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

// Tries the receiver's allocator first and falls back to one of our own. An allocator is kept only
// if DecideBufferSize and the receiver's NotifyAllocator both succeed. After a failure *allocator
// is null and the error of the second try is returned.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator)
{
    if (!pin)
        return VFW_E_NOT_CONNECTED;
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    ALLOCATOR_PROPERTIES props{};
    // The result is ignored on purpose of the protocol: a receiver may answer E_NOTIMPL, as
    // CBaseInputPin does, and props then stays all zero. The alignment is raised from 0 to 1
    // because zero is not a usable alignment.
    pin->GetAllocatorRequirements(&props);
    if (props.cbAlign == 0)
        props.cbAlign = 1;

    HRESULT hr = pin->GetAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &props);
        if (SUCCEEDED(hr)) {
            hr = pin->NotifyAllocator(*allocator, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    // The receiver has none (or refused its own): offer ours.
    hr = InitAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &props);
        if (SUCCEEDED(hr)) {
            hr = pin->NotifyAllocator(*allocator, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator)
{
    HRESULT hr = S_OK;
    auto* a = new CMemAllocator("output allocator", nullptr, &hr);
    // This count keeps the object alive during the query. The query adds the caller's count and
    // the release below drops the first one, so the caller ends up as sole owner, or the object
    // goes away if the query failed.
    a->NonDelegatingAddRef();
    hr = a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
    a->NonDelegatingRelease();
    return hr;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          DWORD flags)
{
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetBuffer(sample, start, end, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    IMemInputPin* input = m_pInputPin;
    if (!input)
        return VFW_E_NOT_CONNECTED;
    // The receiver's answer is passed back unchanged. S_FALSE, which CheckStreaming gives during a
    // flush, is a success code, so a sending loop should continue only on S_OK.
    return input->Receive(sample);
}

// Stream control goes to the peer's IPin, whereas samples go through its IMemInputPin. Without a
// connection these calls return VFW_E_NOT_CONNECTED.
HRESULT CBaseOutputPin::DeliverEndOfStream() { return m_Connected ? m_Connected->EndOfStream() : VFW_E_NOT_CONNECTED; }

HRESULT CBaseOutputPin::DeliverBeginFlush() { return m_Connected ? m_Connected->BeginFlush() : VFW_E_NOT_CONNECTED; }

HRESULT CBaseOutputPin::DeliverEndFlush() { return m_Connected ? m_Connected->EndFlush() : VFW_E_NOT_CONNECTED; }

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return m_Connected ? m_Connected->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// ---- CBaseInputPin ----------------------------------------------------------------------------
CBaseInputPin::CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT)
{ }

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator)
        m_pAllocator->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMemInputPin)
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    LockGuard lock(*m_pLock);
    // The allocator is made on the first request and kept, so later calls return the same object,
    // each time with a count for the caller.
    if (!m_pAllocator) {
        HRESULT hr = S_OK;
        auto* a = new CMemAllocator("input allocator", nullptr, &hr);
        a->NonDelegatingAddRef();
        a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
        a->NonDelegatingRelease();
    }
    *allocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (!allocator)
        return E_POINTER;
    LockGuard lock(*m_pLock);
    // The new allocator is counted before the old one is released, because DecideAllocator usually
    // passes back the very object that GetAllocator handed out.
    allocator->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = allocator;
    m_bReadOnly = readOnly;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// Stopped is tested before flushing, so a stopped pin reports the error VFW_E_WRONG_STATE even in
// a flush. A flush alone gives S_FALSE, which refuses the sample without signalling a failure.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (m_bFlushing.load())
        return S_FALSE;
    return S_OK;
}

// Checks whether the sample may be taken and follows a type change; it does not process the data.
// A derived pin that calls it should go on with the sample only when the result is S_OK.
HRESULT CBaseInputPin::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    AM_MEDIA_TYPE* changed = nullptr;
    // GetMediaType returns S_OK only when the sample carries a type of its own; S_FALSE means the
    // type is unchanged. The returned structure belongs to the caller, hence the copy and the
    // free.
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        const CMediaType type(*changed);
        DeleteMediaType(changed);
        hr = CheckMediaType(&type);
        if (hr != S_OK) {
            // The stream cannot go on in a type this pin refuses: end it and tell the graph.
            m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
        SetMediaType(&type);
    }
    return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed)
{
    if (!samples || !processed)
        return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (count-- > 0) {
        // *processed is both the index of the next sample and the number accepted. If the second
        // of three samples gets S_FALSE, the loop stops with *processed at 1 and returns S_FALSE.
        // A count of zero returns S_OK.
        hr = Receive(samples[*processed]);
        if (hr != S_OK)
            break;
        ++*processed;
    }
    return hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock() { return S_OK; }

// From here until EndFlush, Receive turns samples away with S_FALSE. Only the flag changes; a
// derived pin that queues data has to discard it itself.
HRESULT CBaseInputPin::BeginFlush()
{
    m_bFlushing = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush()
{
    m_bFlushing = false;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect()
{
    // Dropping the allocator makes the next connection start afresh: GetAllocator then creates a
    // new one instead of offering the one used with the previous peer.
    if (m_pAllocator) {
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    // Clears a flush that was still open when the filter stopped; otherwise the next run would
    // refuse every sample until an EndFlush arrived.
    m_bFlushing = false;
    return S_OK;
}
