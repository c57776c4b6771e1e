// The filter graph: membership, connection (direct and through registered filters), state
// changes downstream first, the event queue, graph configuration and the video window of its renderer.
#include "Graph.h"
#include "Internal.h"

#include "com/ComApi.h"
#include "dshow/Registration.h"
#include "win/Messages.h"
#include "win/Sync.h"

#include <deque>

using dshow::detail::WideOrEmpty;
using win::LockGuard;

namespace {

// COM guarantees that an object always returns the same pointer for IID_IUnknown, so two interface
// pointers belong to one object when these results are equal. The result is for comparing only and
// carries no count; null input gives null.
IUnknown* Identity(IUnknown* p)
{
    IUnknown* id = nullptr;
    if (p && SUCCEEDED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id))))
        id->Release(); // identity only; the caller holds the object
    return id;
}

// Each pin in the list holds the count that Next gave it, so callers must finish with ReleaseAll.
// A filter that cannot enumerate its pins gives an empty list.
std::vector<IPin*> PinsOf(IBaseFilter* filter)
{
    std::vector<IPin*> pins;
    IEnumPins* e = nullptr;
    if (FAILED(filter->EnumPins(&e)) || !e)
        return pins;
    IPin* pin = nullptr;
    ULONG n = 0;
    while (e->Next(1, &pin, &n) == S_OK && n == 1)
        pins.push_back(pin);
    e->Release();
    return pins;
}

void ReleaseAll(std::vector<IPin*>& pins)
{
    for (IPin* p : pins)
        p->Release();
    pins.clear();
}

PIN_DIRECTION DirectionOf(IPin* pin)
{
    // Input is the answer when the pin does not report a direction, so loops looking for outputs
    // skip such a pin.
    PIN_DIRECTION d = PINDIR_INPUT;
    pin->QueryDirection(&d);
    return d;
}

// Two locks split the work. m_lock guards membership, state and clock and is held while filters
// are called; m_eventLock guards the event queue and the notification settings. Notify takes only
// the second, so a streaming thread can post an event while another thread holds m_lock and waits
// in Stop for that thread to finish.
class FilterGraph final : public CUnknown,
                          public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaEventSink,
                          public IGraphConfig,
                          public IMediaFilter,
                          public IVideoWindow {
public:
    // The event is manual-reset and starts unsignalled. Notify sets it and GetEvent resets it when
    // the queue runs empty, so it stays signalled as long as events are waiting, however many
    // threads wait on it.
    FilterGraph() : CUnknown("filter graph", nullptr) { m_evEvent = ::CreateEvent(nullptr, TRUE, FALSE, nullptr); }

    ~FilterGraph() override
    {
        // Stopping comes first so that filters stop in downstream order before they are taken out
        // one by one. RemoveEntry erases its entry, so index 0 is the next filter each time. The
        // clock goes last, after each filter has been told to let go of it.
        Stop();
        LockGuard lock(m_lock);
        while (!m_filters.empty())
            RemoveEntry(0, true);
        if (m_clock)
            m_clock->Release();
        ::CloseHandle(m_evEvent);
    }

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IFilterGraph || riid == IID_IGraphBuilder)
            return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
        // IDispatch is a base of several of the interfaces here, so one path has to be chosen;
        // IMediaControl is used each time.
        if (riid == IID_IMediaControl || riid == IID_IDispatch)
            return GetInterface(static_cast<IMediaControl*>(this), ppv);
        if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx)
            return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
        if (riid == IID_IMediaEventSink)
            return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
        if (riid == IID_IGraphConfig)
            return GetInterface(static_cast<IGraphConfig*>(this), ppv);
        if (riid == IID_IMediaFilter || riid == IID_IPersist)
            return GetInterface(static_cast<IMediaFilter*>(this), ppv);
        if (riid == IID_IVideoWindow)
            return GetInterface(static_cast<IVideoWindow*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // ---- IFilterGraph ----
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override
    {
        if (!filter)
            return E_POINTER;
        LockGuard lock(m_lock);
        // The same object may join only once. A filter that is already present is refused, while a
        // mere clash of names is settled below by renaming.
        if (Find(filter) >= 0)
            return VFW_E_DUPLICATE_NAME;
        std::u16string wanted = WideOrEmpty(name);
        if (wanted.empty())
            wanted = u"Filter";
        HRESULT result = S_OK;
        // With "Renderer" taken the new filter becomes "Renderer 0001", and with that taken too,
        // "Renderer 0002". VFW_S_DUPLICATE_NAME is a success code, so the caller learns of the
        // renaming although the filter was added.
        std::u16string unique = wanted;
        // A taken name gets a number, as two filters of one kind in one graph need.
        for (int n = 1; FindByName(unique) >= 0; ++n) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, " %04d", n);
            unique = wanted + dshow::detail::Wide(suffix);
            result = VFW_S_DUPLICATE_NAME;
        }
        // The filter joins before it is listed, so a refusal leaves the graph unchanged. No count
        // on the graph is passed along, while the entry below holds one on the filter.
        const HRESULT hr = filter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), unique.c_str());
        if (FAILED(hr))
            return hr;
        filter->AddRef();
        m_filters.push_back({filter, unique, 0});
        // SetSyncSource reaches only the filters present at the time, so a filter added later
        // receives the clock here.
        if (m_clock)
            filter->SetSyncSource(m_clock);
        return result;
    }

    // Flags of 0 mean that the filter's pins are disconnected as part of the removal.
    HRESULT RemoveFilter(IBaseFilter* filter) override { return RemoveFilterEx(filter, 0); }

    HRESULT EnumFilters(IEnumFilters** filters) override
    {
        if (!filters)
            return E_POINTER;
        LockGuard lock(m_lock);
        // Copies the current membership, so filters added after this call do not appear in the
        // enumerator.
        std::vector<IBaseFilter*> list;
        for (const Entry& e : m_filters)
            list.push_back(e.filter);
        *filters = new dshow::detail::PointerEnum<IEnumFilters, IBaseFilter>(std::move(list));
        return S_OK;
    }

    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override
    {
        if (!name || !filter)
            return E_POINTER;
        *filter = nullptr;
        LockGuard lock(m_lock);
        const int i = FindByName(name);
        if (i < 0)
            return VFW_E_NOT_FOUND;
        *filter = m_filters[static_cast<size_t>(i)].filter;
        (*filter)->AddRef();
        return S_OK;
    }

    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override
    {
        if (!out || !in)
            return E_POINTER;
        LockGuard lock(m_lock);
        if (m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        // Membership is tested through the filter that owns each pin. Both this and the directions
        // are checked before Connect, so a wrong call fails without either pin being touched.
        if (!InGraph(out) || !InGraph(in))
            return VFW_E_NOT_IN_GRAPH;
        if (DirectionOf(out) != PINDIR_OUTPUT || DirectionOf(in) != PINDIR_INPUT)
            return VFW_E_INVALID_DIRECTION;
        return out->Connect(in, mt);
    }

    // Rebuilds a connection with its present type and, if the pins no longer agree on that, lets
    // them negotiate a new one. The given pin may be either end.
    HRESULT Reconnect(IPin* pin) override
    {
        if (!pin)
            return E_POINTER;
        LockGuard lock(m_lock);
        if (m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        IPin* peer = nullptr;
        if (FAILED(pin->ConnectedTo(&peer)))
            return VFW_E_NOT_CONNECTED;
        // The type has to be read before the pins are disconnected, since Disconnect clears it.
        CMediaType mt;
        pin->ConnectionMediaType(&mt);
        IPin* out = DirectionOf(pin) == PINDIR_OUTPUT ? pin : peer;
        IPin* in = out == pin ? peer : pin;
        // Each Disconnect undoes one end only, so both are needed. The count on the peer from
        // ConnectedTo is held until the new attempt is over.
        out->Disconnect();
        in->Disconnect();
        HRESULT hr = out->Connect(in, &mt);
        if (FAILED(hr))
            hr = out->Connect(in, nullptr);
        peer->Release();
        return hr;
    }

    HRESULT Disconnect(IPin* pin) override
    {
        if (!pin)
            return E_POINTER;
        LockGuard lock(m_lock);
        if (m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        // Only the given pin is disconnected; the caller must do the same for its peer.
        return pin->Disconnect();
    }

    HRESULT SetDefaultSyncSource() override
    {
        IReferenceClock* clock = dshow::detail::NewSystemClock();
        const HRESULT hr = SetSyncSource(clock);
        // SetSyncSource takes its own count on the clock, so the one from its creation is given up
        // here whether or not the graph accepted it.
        clock->Release();
        return hr;
    }

    // ---- IGraphBuilder ----
    HRESULT Connect(IPin* out, IPin* in) override
    {
        if (!out || !in)
            return E_POINTER;
        LockGuard lock(m_lock);
        HRESULT hr = ConnectDirect(out, in, nullptr);
        // These failures concern the graph's state or the pins themselves, so no filter placed in
        // between could cure them. Other failures, such as no common type, go on to the search.
        if (SUCCEEDED(hr) || hr == VFW_E_NOT_STOPPED || hr == VFW_E_NOT_IN_GRAPH || hr == VFW_E_ALREADY_CONNECTED ||
            hr == VFW_E_INVALID_DIRECTION)
            return hr;
        // The depth of 2 allows up to two filters in between: the first is placed at depth 2, a
        // second at depth 1, and depth 0 refuses. If the search fails too, the error of the direct
        // attempt is returned, as it tells more about the two pins.
        const HRESULT through = ConnectThroughRegistered(out, in, 2);
        return SUCCEEDED(through) ? through : hr;
    }

    HRESULT Render(IPin*) override { return E_NOTIMPL; }
    HRESULT RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT SetLogFile(DWORD_PTR) override { return S_OK; }
    HRESULT Abort() override { return S_OK; }
    HRESULT ShouldOperationContinue() override { return S_OK; }

    // ---- IDispatch (no type information) ----
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    // ---- IMediaControl and IMediaFilter ----
    HRESULT Run() override
    {
        LockGuard lock(m_lock);
        if (m_state == State_Running)
            return S_OK;
        // m_noClock tells a graph that was never given a clock from one whose caller chose none
        // through SetSyncSource(nullptr). Only the first kind gets the default clock.
        if (!m_clock && !m_noClock)
            SetDefaultSyncSource();
        REFERENCE_TIME now = 0;
        if (m_clock)
            m_clock->GetTime(&now);
        // The current clock time becomes the start, so stream time begins at about zero. With no
        // clock the start is 0.
        return Run(now);
    }

    HRESULT Run(REFERENCE_TIME start) override
    {
        LockGuard lock(m_lock);
        if (m_state == State_Running)
            return S_OK;
        // Filters are taken through Pause before Run, so all of them are active before the first
        // one starts. Pause locks m_lock again, which its recursive type allows.
        if (m_state == State_Stopped) {
            const HRESULT hr = Pause();
            if (FAILED(hr))
                return hr;
        }
        m_tStart = start;
        for (IBaseFilter* f : DownstreamFirst()) {
            const HRESULT hr = f->Run(start);
            if (FAILED(hr)) {
                // A graph must not be left running in part: when one filter fails, all are
                // stopped, and the caller gets the error of the failed filter rather than the
                // result of StopAll.
                StopAll();
                return hr;
            }
        }
        m_state = State_Running;
        return S_OK;
    }

    HRESULT Pause() override
    {
        LockGuard lock(m_lock);
        if (m_state == State_Paused)
            return S_OK;
        // Serves both directions, from stopped and from running. Renderers come first, so a filter
        // starts to deliver only after those below it are ready to take samples.
        for (IBaseFilter* f : DownstreamFirst()) {
            const HRESULT hr = f->Pause();
            if (FAILED(hr)) {
                StopAll();
                return hr;
            }
        }
        m_state = State_Paused;
        return S_OK;
    }

    HRESULT Stop() override
    {
        LockGuard lock(m_lock);
        if (m_state == State_Stopped)
            return S_OK;
        return StopAll();
    }

    // The timeout has no effect, because state changes are finished by the time Run, Pause or Stop
    // returns and there is nothing to wait for.
    HRESULT GetState(LONG msTimeout, OAFilterState* state) override
    {
        if (!state)
            return E_POINTER;
        FILTER_STATE s;
        const HRESULT hr = GetState(static_cast<DWORD>(msTimeout), &s);
        *state = s;
        return hr;
    }

    HRESULT GetState(DWORD, FILTER_STATE* state) override
    {
        if (!state)
            return E_POINTER;
        LockGuard lock(m_lock);
        *state = m_state;
        return S_OK;
    }

    HRESULT RenderFile(BSTR) override { return E_NOTIMPL; }
    HRESULT AddSourceFilter(BSTR, IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_FilterCollection(IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_RegFilterCollection(IDispatch**) override { return E_NOTIMPL; }
    // Stops at once, without waiting for the filters to become ready first.
    HRESULT StopWhenReady() override { return Stop(); }

    HRESULT GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = CLSID_FilterGraph;
        return S_OK;
    }

    HRESULT SetSyncSource(IReferenceClock* clock) override
    {
        LockGuard lock(m_lock);
        // The clock can change only while the graph is stopped, because running filters time their
        // samples against it.
        if (m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        // Counting the new clock before releasing the old one keeps the object alive when the same
        // clock is set again.
        if (clock)
            clock->AddRef();
        if (m_clock)
            m_clock->Release();
        m_clock = clock;
        // Remembers an explicit request for no clock, so that Run does not install the default
        // one.
        m_noClock = clock == nullptr;
        for (const Entry& e : m_filters)
            e.filter->SetSyncSource(clock);
        return S_OK;
    }

    HRESULT GetSyncSource(IReferenceClock** clock) override
    {
        if (!clock)
            return E_POINTER;
        LockGuard lock(m_lock);
        *clock = m_clock;
        if (m_clock)
            m_clock->AddRef();
        return S_OK;
    }

    // ---- Events ----
    HRESULT Notify(long eventCode, LONG_PTR param1, LONG_PTR param2) override
    {
        // The notification settings are copied under the lock and the message is posted after it
        // is released, so m_eventLock covers only the queue work. A null window, or m_noNotify,
        // leaves the event in the queue without a message.
        HWND window = nullptr;
        UINT msg = 0;
        LONG_PTR instance = 0;
        {
            LockGuard lock(m_eventLock);
            m_events.push_back({eventCode, param1, param2});
            ::SetEvent(m_evEvent);
            if (!m_noNotify) {
                window = m_notifyWindow;
                msg = m_notifyMessage;
                instance = m_notifyInstance;
            }
        }
        if (window)
            ::PostMessage(window, msg, 0, instance);
        return S_OK;
    }

    HRESULT GetEventHandle(OAEVENT* event) override
    {
        if (!event)
            return E_POINTER;
        *event = reinterpret_cast<OAEVENT>(m_evEvent);
        return S_OK;
    }

    HRESULT GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) override
    {
        if (!eventCode || !param1 || !param2)
            return E_POINTER;
        // Being woken does not reserve an event: another thread may take it first. The queue is
        // therefore checked again under the lock after each wait, and a waiter that comes too late
        // waits once more with the full timeout.
        for (;;) {
            {
                LockGuard lock(m_eventLock);
                if (!m_events.empty()) {
                    const Event e = m_events.front();
                    m_events.pop_front();
                    // The reset happens under the same lock as the push and SetEvent in Notify.
                    // Outside it, an event queued between the check and the reset would leave the
                    // handle unsignalled with an entry waiting.
                    if (m_events.empty())
                        ::ResetEvent(m_evEvent);
                    *eventCode = e.code;
                    *param1 = e.param1;
                    *param2 = e.param2;
                    return S_OK;
                }
            }
            // A negative timeout waits without limit, and 0 merely polls the queue. When the time
            // runs out the outputs are zeroed and E_ABORT is returned.
            const DWORD ms = msTimeout < 0 ? INFINITE : static_cast<DWORD>(msTimeout);
            if (::WaitForSingleObject(m_evEvent, ms) != WAIT_OBJECT_0) {
                *eventCode = 0;
                *param1 = *param2 = 0;
                return E_ABORT;
            }
        }
    }

    HRESULT WaitForCompletion(long msTimeout, long* eventCode) override
    {
        if (!eventCode)
            return E_POINTER;
        *eventCode = 0;
        for (;;) {
            long code = 0;
            LONG_PTR p1 = 0, p2 = 0;
            // Events other than the three final ones are taken from the queue and dropped, so they
            // are gone for later GetEvent calls. The timeout applies to each wait: with 1000 ms,
            // an unrelated event every 900 ms keeps the call going.
            const HRESULT hr = GetEvent(&code, &p1, &p2, msTimeout);
            if (FAILED(hr))
                return hr;
            if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
                *eventCode = code;
                return S_OK;
            }
        }
    }

    HRESULT CancelDefaultHandling(long) override { return S_OK; }
    HRESULT RestoreDefaultHandling(long) override { return S_OK; }
    HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }

    // The three values change together under the lock, so Notify never pairs a new window with an
    // old message number. A null window turns the messages off.
    HRESULT SetNotifyWindow(OAHWND window, long msg, LONG_PTR instanceData) override
    {
        LockGuard lock(m_eventLock);
        m_notifyWindow = reinterpret_cast<HWND>(window);
        m_notifyMessage = static_cast<UINT>(msg);
        m_notifyInstance = instanceData;
        return S_OK;
    }

    HRESULT SetNotifyFlags(long flags) override
    {
        if (flags != 0 && flags != 1)
            return E_INVALIDARG;
        LockGuard lock(m_eventLock);
        // A value of 1 suppresses just the window messages; events are still queued and the event
        // handle is still signalled.
        m_noNotify = flags == 1;
        return S_OK;
    }

    HRESULT GetNotifyFlags(long* flags) override
    {
        if (!flags)
            return E_POINTER;
        LockGuard lock(m_eventLock);
        *flags = m_noNotify ? 1 : 0;
        return S_OK;
    }

    // ---- IGraphConfig ----
    HRESULT Reconnect(IPin*, IPin*, const AM_MEDIA_TYPE*, IBaseFilter*, HANDLE, DWORD) override { return E_NOTIMPL; }
    HRESULT Reconfigure(IUnknown*, PVOID, DWORD, HANDLE) override { return E_NOTIMPL; }
    HRESULT AddFilterToCache(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT EnumCacheFilter(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT RemoveFilterFromCache(IBaseFilter*) override { return E_NOTIMPL; }

    HRESULT GetStartTime(REFERENCE_TIME* start) override
    {
        if (!start)
            return E_POINTER;
        LockGuard lock(m_lock);
        // The start time is meaningful only during a run, so in any other state the caller gets an
        // error instead of the value of an earlier run.
        if (m_state != State_Running)
            return VFW_E_WRONG_STATE;
        *start = m_tStart;
        return S_OK;
    }

    HRESULT PushThroughData(IPin*, IUnknown*, HANDLE) override { return E_NOTIMPL; }

    HRESULT SetFilterFlags(IBaseFilter* filter, DWORD flags) override
    {
        LockGuard lock(m_lock);
        const int i = Find(filter);
        if (i < 0)
            return VFW_E_NOT_FOUND;
        // The flags are stored with the entry for GetFilterFlags to return; nothing else in the
        // graph acts on them.
        m_filters[static_cast<size_t>(i)].flags = flags;
        return S_OK;
    }

    HRESULT GetFilterFlags(IBaseFilter* filter, DWORD* flags) override
    {
        if (!flags)
            return E_POINTER;
        LockGuard lock(m_lock);
        const int i = Find(filter);
        if (i < 0)
            return VFW_E_NOT_FOUND;
        *flags = m_filters[static_cast<size_t>(i)].flags;
        return S_OK;
    }

    HRESULT RemoveFilterEx(IBaseFilter* filter, DWORD flags) override
    {
        if (!filter)
            return E_POINTER;
        LockGuard lock(m_lock);
        const int i = Find(filter);
        if (i < 0)
            return VFW_E_NOT_FOUND;
        if (m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        // Connections are undone unless REMFILTERF_LEAVECONNECTED is set. Other bits in flags are
        // ignored.
        RemoveEntry(static_cast<size_t>(i), (flags & REMFILTERF_LEAVECONNECTED) == 0);
        return S_OK;
    }

    // ---- IVideoWindow: the first filter of the graph that has one ----
#define FORWARD_VW(Name, Params, Args)    \
    HRESULT Name Params override          \
    {                                     \
        IVideoWindow* vw = VideoWindow(); \
        if (!vw)                          \
            return E_NOINTERFACE;         \
        const HRESULT hr = vw->Name Args; \
        vw->Release();                    \
        return hr;                        \
    }
    // Each call looks the window up again, so it follows changes in the graph. VideoWindow has let
    // go of m_lock by the time the call is forwarded, and its count keeps the filter alive
    // meanwhile. Without a windowed filter the result is E_NOINTERFACE.
    FORWARD_VW(put_Caption, (BSTR v), (v))
    FORWARD_VW(get_Caption, (BSTR * v), (v))
    FORWARD_VW(put_WindowStyle, (long v), (v))
    FORWARD_VW(get_WindowStyle, (long* v), (v))
    FORWARD_VW(put_WindowStyleEx, (long v), (v))
    FORWARD_VW(get_WindowStyleEx, (long* v), (v))
    FORWARD_VW(put_AutoShow, (long v), (v))
    FORWARD_VW(get_AutoShow, (long* v), (v))
    FORWARD_VW(put_WindowState, (long v), (v))
    FORWARD_VW(get_WindowState, (long* v), (v))
    FORWARD_VW(put_BackgroundPalette, (long v), (v))
    FORWARD_VW(get_BackgroundPalette, (long* v), (v))
    FORWARD_VW(put_Visible, (long v), (v))
    FORWARD_VW(get_Visible, (long* v), (v))
    FORWARD_VW(put_Left, (long v), (v))
    FORWARD_VW(get_Left, (long* v), (v))
    FORWARD_VW(put_Width, (long v), (v))
    FORWARD_VW(get_Width, (long* v), (v))
    FORWARD_VW(put_Top, (long v), (v))
    FORWARD_VW(get_Top, (long* v), (v))
    FORWARD_VW(put_Height, (long v), (v))
    FORWARD_VW(get_Height, (long* v), (v))
    FORWARD_VW(put_Owner, (OAHWND v), (v))
    FORWARD_VW(get_Owner, (OAHWND * v), (v))
    FORWARD_VW(put_MessageDrain, (OAHWND v), (v))
    FORWARD_VW(get_MessageDrain, (OAHWND * v), (v))
    FORWARD_VW(get_BorderColor, (long* v), (v))
    FORWARD_VW(put_BorderColor, (long v), (v))
    FORWARD_VW(get_FullScreenMode, (long* v), (v))
    FORWARD_VW(put_FullScreenMode, (long v), (v))
    FORWARD_VW(SetWindowForeground, (long v), (v))
    FORWARD_VW(NotifyOwnerMessage, (OAHWND w, long m, LONG_PTR a, LONG_PTR b), (w, m, a, b))
    FORWARD_VW(SetWindowPosition, (long l, long t, long w, long h), (l, t, w, h))
    FORWARD_VW(GetWindowPosition, (long* l, long* t, long* w, long* h), (l, t, w, h))
    FORWARD_VW(GetMinIdealImageSize, (long* w, long* h), (w, h))
    FORWARD_VW(GetMaxIdealImageSize, (long* w, long* h), (w, h))
    FORWARD_VW(GetRestorePosition, (long* l, long* t, long* w, long* h), (l, t, w, h))
    FORWARD_VW(HideCursor, (long v), (v))
    FORWARD_VW(IsCursorHidden, (long* v), (v))
#undef FORWARD_VW

private:
    // One member of the graph. The name is the one made unique in AddFilter, which may differ from
    // the name the caller asked for.
    struct Entry {
        IBaseFilter* filter; // counted
        std::u16string name;
        DWORD flags;
    };
    struct Event {
        long code;
        LONG_PTR param1;
        LONG_PTR param2;
    };

    // Compares the pointers first, then the COM identities, so a filter is found even through
    // another of its interfaces. A null filter has no identity and matches no entry, which gives
    // -1.
    int Find(IBaseFilter* filter) TEVOK_REQUIRES(m_lock)
    {
        IUnknown* id = Identity(filter);
        for (size_t i = 0; i < m_filters.size(); ++i)
            if (m_filters[i].filter == filter || (id && Identity(m_filters[i].filter) == id))
                return static_cast<int>(i);
        return -1;
    }

    int FindByName(const std::u16string& name) TEVOK_REQUIRES(m_lock)
    {
        for (size_t i = 0; i < m_filters.size(); ++i)
            if (m_filters[i].name == name)
                return static_cast<int>(i);
        return -1;
    }

    bool InGraph(IPin* pin) TEVOK_REQUIRES(m_lock)
    {
        PIN_INFO info{};
        if (FAILED(pin->QueryPinInfo(&info)) || !info.pFilter)
            return false;
        const bool found = Find(info.pFilter) >= 0;
        // QueryPinInfo returns the filter with a count, and it is needed just for the lookup.
        info.pFilter->Release();
        return found;
    }

    // The order matters: stop, disconnect, unlist, take away clock and graph, release. Pins refuse
    // to disconnect unless their filter is stopped, and the release comes last because the entry's
    // count may be the final one.
    void RemoveEntry(size_t i, bool disconnect) TEVOK_REQUIRES(m_lock)
    {
        IBaseFilter* filter = m_filters[i].filter;
        filter->Stop();
        if (disconnect) {
            std::vector<IPin*> pins = PinsOf(filter);
            for (IPin* pin : pins) {
                IPin* peer = nullptr;
                if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
                    // The peer is disconnected as well, since a pin undoes only its own half;
                    // otherwise the neighbour would go on holding a pin of a filter that has left.
                    peer->Disconnect();
                    peer->Release();
                }
                pin->Disconnect();
            }
            ReleaseAll(pins);
        }
        m_filters.erase(m_filters.begin() + static_cast<std::ptrdiff_t>(i));
        filter->SetSyncSource(nullptr);
        filter->JoinFilterGraph(nullptr, nullptr);
        filter->Release();
    }

    // Renderers before the filters that feed them, so that a filter stops only after everything
    // downstream of it has stopped taking samples (and a streaming thread is never left waiting).
    std::vector<IBaseFilter*> DownstreamFirst() TEVOK_REQUIRES(m_lock)
    {
        // The pointers in the list carry no count of their own. They stay valid through the
        // entries in m_filters, so the list may be used only while m_lock is held.
        std::vector<IBaseFilter*> order;
        std::vector<int> mark(m_filters.size(), 0);
        for (size_t i = 0; i < m_filters.size(); ++i)
            Visit(i, mark, order);
        return order;
    }

    // Walks depth first and adds a filter only after all it feeds. For source, decoder and
    // renderer in a chain, starting at the source gives renderer, decoder, source. A mark is 0 for
    // unvisited, 1 while on the path and 2 when done.
    void Visit(size_t i, std::vector<int>& mark, std::vector<IBaseFilter*>& order) TEVOK_REQUIRES(m_lock)
    {
        if (mark[i] != 0)
            return; // done, or on the path (a cycle): skip
        mark[i] = 1;
        std::vector<IPin*> pins = PinsOf(m_filters[i].filter);
        for (IPin* pin : pins) {
            if (DirectionOf(pin) != PINDIR_OUTPUT)
                continue;
            IPin* peer = nullptr;
            if (FAILED(pin->ConnectedTo(&peer)) || !peer)
                continue;
            PIN_INFO info{};
            if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) {
                // A peer whose filter is not a member of this graph is not followed, so the graph
                // never changes the state of filters it does not hold.
                const int j = Find(info.pFilter);
                info.pFilter->Release();
                if (j >= 0)
                    Visit(static_cast<size_t>(j), mark, order);
            }
            peer->Release();
        }
        ReleaseAll(pins);
        mark[i] = 2;
        order.push_back(m_filters[i].filter);
    }

    // Goes on after a failure so that every filter is asked to stop. The first error is returned,
    // yet the state becomes State_Stopped either way, which allows filters to be removed and pins
    // to be disconnected afterwards.
    HRESULT StopAll() TEVOK_REQUIRES(m_lock)
    {
        HRESULT result = S_OK;
        for (IBaseFilter* f : DownstreamFirst()) {
            const HRESULT hr = f->Stop();
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        m_state = State_Stopped;
        return result;
    }

    IVideoWindow* VideoWindow()
    {
        LockGuard lock(m_lock);
        // Filters are asked in the order they were added. The count from QueryInterface is passed
        // on to the caller, who must release it.
        for (const Entry& e : m_filters) {
            IVideoWindow* vw = nullptr;
            if (SUCCEEDED(e.filter->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&vw))))
                return vw;
        }
        return nullptr;
    }

    // Tries each registered filter (above "do not use", highest merit first) whose input takes
    // one of the output's types between the two pins.
    HRESULT ConnectThroughRegistered(IPin* out, IPin* in, int depth) TEVOK_REQUIRES(m_lock)
    {
        if (depth <= 0)
            return VFW_E_CANNOT_CONNECT;
        // The output's types are gathered once, to rule out registered filters before the costly
        // step of creating them.
        std::vector<CMediaType> offered;
        IEnumMediaTypes* types = nullptr;
        if (SUCCEEDED(out->EnumMediaTypes(&types)) && types) {
            AM_MEDIA_TYPE* mt = nullptr;
            ULONG n = 0;
            while (types->Next(1, &mt, &n) == S_OK && n == 1) {
                offered.emplace_back(*mt);
                DeleteMediaType(mt);
            }
            types->Release();
        }
        for (const auto& reg : dshow::detail::RegisteredFilters(CLSID_LegacyAmFilterCategory)) {
            if (reg.merit <= MERIT_DO_NOT_USE)
                continue;
            // An output that lists no types gives nothing to compare, so then no filter is ruled
            // out and each candidate is tried.
            if (!offered.empty() && !TakesAny(reg, offered))
                continue;
            IBaseFilter* filter = nullptr;
            if (FAILED(CoCreateInstance(reg.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                        reinterpret_cast<void**>(&filter))))
                continue;
            // The filter joins the graph before it is linked, so it has its name and clock and can
            // be found by Find. On success the creation count is released and the graph's own
            // count keeps the filter.
            if (SUCCEEDED(AddFilter(filter, reg.name.c_str())) && LinkThrough(filter, out, in, depth)) {
                filter->Release();
                return S_OK;
            }
            // AddFilter itself may have failed, so the entry is looked up first. Removing it with
            // its connections restores the graph before the next candidate is tried.
            const int i = Find(filter);
            if (i >= 0)
                RemoveEntry(static_cast<size_t>(i), true);
            filter->Release();
        }
        return VFW_E_CANNOT_CONNECT;
    }

    // GUID_NULL in the registration matches anything. A filter registered for video with a null
    // subtype takes every video type offered, while one that names a subtype needs both parts to
    // match. Output pins are passed over.
    static bool TakesAny(const dshow::detail::MappedFilter& reg, const std::vector<CMediaType>& offered)
    {
        for (const auto& pin : reg.pins) {
            if (pin.output)
                continue;
            for (const auto& [major, minor] : pin.types)
                for (const CMediaType& mt : offered)
                    if ((major == GUID_NULL || major == mt.majortype) && (minor == GUID_NULL || minor == mt.subtype))
                        return true;
        }
        return false;
    }

    // Connects out to an input of the filter, then looks for an output that reaches in, either
    // directly or through further filters with the depth lowered by one. Returns true with the
    // whole chain connected.
    bool LinkThrough(IBaseFilter* filter, IPin* out, IPin* in, int depth) TEVOK_REQUIRES(m_lock)
    {
        std::vector<IPin*> pins = PinsOf(filter);
        bool linked = false;
        for (IPin* pin : pins) {
            if (DirectionOf(pin) != PINDIR_INPUT || FAILED(out->Connect(pin, nullptr)))
                continue;
            for (IPin* next : pins) {
                if (DirectionOf(next) != PINDIR_OUTPUT)
                    continue;
                if (SUCCEEDED(next->Connect(in, nullptr)) || SUCCEEDED(ConnectThroughRegistered(next, in, depth - 1))) {
                    linked = true;
                    break;
                }
            }
            if (linked)
                break;
            // The input took the connection but no output led on to the target. Both ends are
            // undone so that out is free for the next input pin or the next candidate filter.
            out->Disconnect();
            pin->Disconnect();
        }
        ReleaseAll(pins);
        return linked;
    }

    // Recursive because public methods call one another with the lock held: Connect calls
    // ConnectDirect, Run calls Pause, and the search for a filter calls AddFilter.
    win::RecursiveMutex m_lock;
    std::vector<Entry> m_filters TEVOK_GUARDED_BY(m_lock);
    FILTER_STATE m_state TEVOK_GUARDED_BY(m_lock) = State_Stopped;
    REFERENCE_TIME m_tStart TEVOK_GUARDED_BY(m_lock) = 0;
    IReferenceClock* m_clock TEVOK_GUARDED_BY(m_lock) = nullptr;
    bool m_noClock TEVOK_GUARDED_BY(m_lock) = false;

    // Held only for short queue work and never while a filter is called, so Notify is not delayed
    // by a state change in progress.
    win::Mutex m_eventLock;
    std::deque<Event> m_events TEVOK_GUARDED_BY(m_eventLock);
    // Set once in the constructor and closed in the destructor. GetEventHandle hands out this same
    // handle rather than a duplicate, so callers must not close it.
    HANDLE m_evEvent = nullptr;
    HWND m_notifyWindow TEVOK_GUARDED_BY(m_eventLock) = nullptr;
    UINT m_notifyMessage TEVOK_GUARDED_BY(m_eventLock) = 0;
    LONG_PTR m_notifyInstance TEVOK_GUARDED_BY(m_eventLock) = 0;
    bool m_noNotify TEVOK_GUARDED_BY(m_eventLock) = false;
};

} // namespace

namespace dshow {
HRESULT CreateFilterGraph(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    auto* graph = new FilterGraph();
    // Keeps the graph alive during the query. The release below leaves only the caller's count, or
    // destroys the graph if the interface is not supported.
    graph->NonDelegatingAddRef();
    const HRESULT hr = graph->NonDelegatingQueryInterface(riid, ppv);
    graph->NonDelegatingRelease();
    return hr;
}
} // namespace dshow
