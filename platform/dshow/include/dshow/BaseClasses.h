// Base classes for filters: counted objects with an owner, the filter and its pins, media samples
// and the memory allocator, and the transform (copying and in-place), renderer and source
// (streaming thread) filters. A filter module derives from these and adds its own checks and steps.
//
// Lifetimes: a pin's reference count is its filter's (pins live as long as the filter); a sample
// goes back to its allocator when its count drops to 0; an allocator lives while a pin or a sample
// out of it holds a reference.
#pragma once

#include "dshow/DShowInterfaces.h"
#include "dshow/MediaType.h"
#include "win/ThreadSafety.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A filter's and a pin's lock.
using CCritSec = win::RecursiveMutex;

// Hands out `unk` (AddRef'd) through ppv.
DSHOW_EXPORT HRESULT GetInterface(IUnknown* unk, void** ppv);

// The inner unknown of an object that may be aggregated: its own count and its own interface list.
struct INonDelegatingUnknown {
    virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

// A counted object created with count 0 (the creator's QueryInterface makes it 1); deleted when
// its count returns to 0. `outer` (when not null) receives the IUnknown calls of the object's
// interfaces (aggregation).
class DSHOW_EXPORT CUnknown : public INonDelegatingUnknown {
public:
    CUnknown(const char* objectName, IUnknown* outer);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    IUnknown* GetOwner() const { return m_owner; }
    // The object's own IUnknown (what an aggregating outer object keeps).
    IUnknown* GetInnerUnknown() { return &m_inner; }

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

protected:
    std::atomic<long> m_cRef{0};

private:
    struct Inner final : IUnknown {
        CUnknown* self;
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            return self->NonDelegatingQueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return self->NonDelegatingAddRef(); }
        ULONG Release() override { return self->NonDelegatingRelease(); }
    };
    Inner m_inner;
    IUnknown* m_owner;
};

// The IUnknown of an interface of a CUnknown-derived class, sent to the owner.
#define DECLARE_IUNKNOWN                                                                                       \
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
    ULONG AddRef() override { return GetOwner()->AddRef(); }                                                   \
    ULONG Release() override { return GetOwner()->Release(); }

class CBaseFilter;
class CBasePin;
class CBaseAllocator;

// ---- Media samples and allocators ---------------------------------------------------------------
class DSHOW_EXPORT CMediaSample : public IMediaSample {
public:
    CMediaSample(CBaseAllocator* allocator, BYTE* buffer, long length);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    // At 0 the sample goes back to its allocator with its properties cleared.
    ULONG Release() override;

    HRESULT GetPointer(BYTE** buffer) override;
    long GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT IsSyncPoint() override;
    HRESULT SetSyncPoint(BOOL sync) override;
    HRESULT IsPreroll() override;
    HRESULT SetPreroll(BOOL preroll) override;
    long GetActualDataLength() override;
    HRESULT SetActualDataLength(long length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** mt) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT IsDiscontinuity() override;
    HRESULT SetDiscontinuity(BOOL discontinuity) override;
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) override;

    // Points the sample at another buffer (the actual length becomes the new length).
    HRESULT SetPointer(BYTE* buffer, long length);
    // Clears times, flags and the attached type (when the sample is handed out again).
    void ResetProperties();
    DWORD Flags() const { return m_dwFlags; }

protected:
    friend class CBaseAllocator;
    CBaseAllocator* m_pAllocator;
    std::atomic<long> m_cRef{0};
    BYTE* m_pBuffer;
    long m_cbBuffer;
    long m_lActual;
    DWORD m_dwFlags = 0;
    REFERENCE_TIME m_Start = 0;
    REFERENCE_TIME m_End = 0;
    LONGLONG m_MediaStart = 0;
    LONGLONG m_MediaEnd = 0;
    bool m_mediaTimeValid = false;
    bool m_syncPoint = false;
    AM_MEDIA_TYPE* m_pMediaType = nullptr;
};

// A pool of samples. SetProperties fixes count, size, alignment and prefix while decommitted and
// no sample is out; Commit makes the buffers; GetBuffer blocks until one is free; Decommit wakes
// every waiter with VFW_E_NOT_COMMITTED and frees buffers as they come back.
class DSHOW_EXPORT CBaseAllocator : public CUnknown, public IMemAllocator {
public:
    CBaseAllocator(const char* name, IUnknown* outer, HRESULT* phr);
    ~CBaseAllocator() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

    // Samples handed out and not yet returned.
    long OutstandingCount();

protected:
    // Makes (or frees) the buffers of the current properties; called under m_lock.
    virtual HRESULT Alloc() TEVOK_REQUIRES(m_lock);
    virtual void Free() TEVOK_REQUIRES(m_lock);

    struct Slot {
        std::unique_ptr<BYTE[]> memory;
        std::unique_ptr<CMediaSample> sample;
    };
    win::Mutex m_lock;
    std::condition_variable_any m_freed;
    ALLOCATOR_PROPERTIES m_props TEVOK_GUARDED_BY(m_lock){};
    bool m_committed TEVOK_GUARDED_BY(m_lock) = false;
    bool m_propsSet TEVOK_GUARDED_BY(m_lock) = false;
    std::vector<Slot> m_slots TEVOK_GUARDED_BY(m_lock);
    std::vector<CMediaSample*> m_free TEVOK_GUARDED_BY(m_lock);
    long m_outstanding TEVOK_GUARDED_BY(m_lock) = 0;
    // Slots whose samples were out at a decommit or a re-allocation; freed as they come back.
    std::vector<Slot> m_retired TEVOK_GUARDED_BY(m_lock);
};

// The allocator input pins offer: buffers in process memory.
class DSHOW_EXPORT CMemAllocator : public CBaseAllocator {
public:
    CMemAllocator(const char* name, IUnknown* outer, HRESULT* phr);
};

// ---- Filters and pins ---------------------------------------------------------------------------
class DSHOW_EXPORT CBaseFilter : public CUnknown, public IBaseFilter {
public:
    // `lock` guards the filter's state (and is shared with its pins).
    CBaseFilter(const char* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid);
    ~CBaseFilter() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    HRESULT GetClassID(CLSID* clsid) override;
    // IMediaFilter: Stop makes every connected pin inactive, Pause (from stopped) active, Run
    // pauses first when stopped and then runs every connected pin from `start`.
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT QueryVendorInfo(LPWSTR* vendorInfo) override;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // Sends an event to the graph's event queue (E_NOTIMPL outside a graph).
    HRESULT NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2);
    // The current stream time: clock time minus the run start (VFW_E_NO_CLOCK without a clock).
    HRESULT StreamTime(REFERENCE_TIME& streamTime);

    IFilterGraph* GetFilterGraph() const { return m_pGraph; }
    FILTER_STATE State() const { return m_State.load(); }
    BOOL IsStopped() const { return m_State.load() == State_Stopped; }
    BOOL IsActive() const { return m_State.load() != State_Stopped; }
    REFERENCE_TIME StartTime() const { return m_tStart.load(); }
    const std::u16string& Name() const { return m_name; }
    CCritSec* FilterLock() const { return m_pLock; }

protected:
    CCritSec* m_pLock;
    CLSID m_clsid;
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    std::atomic<REFERENCE_TIME> m_tStart{0};
    IReferenceClock* m_pClock = nullptr; // counted
    IFilterGraph* m_pGraph = nullptr; // not counted: the graph holds the filter
    IMediaEventSink* m_pSink = nullptr; // not counted
    std::u16string m_name;
};

class DSHOW_EXPORT CBasePin : public CUnknown, public IPin {
public:
    CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName,
             PIN_DIRECTION dir);
    ~CBasePin() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The filter's count.
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    // IPin. Connect (on either side) needs the filter stopped; a fully specified type is tried
    // alone, otherwise the receiver's types, then this pin's, each where it matches the partial type.
    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* dir) override;
    HRESULT QueryId(LPWSTR* id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override = 0;
    HRESULT EndFlush() override = 0;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // What a pin adds.
    virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
    // Makes `mt` the pin's current type.
    virtual HRESULT SetMediaType(const CMediaType* mt);
    // The pin's preferred types from position 0; VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int position, CMediaType* mt);
    // Before a connection: the direction differs (VFW_E_INVALID_DIRECTION otherwise).
    virtual HRESULT CheckConnect(IPin* pin);
    // After a failed or ended connection.
    virtual HRESULT BreakConnect();
    // After both sides agreed on the type.
    virtual HRESULT CompleteConnect(IPin* receivePin);
    // The filter goes from stopped to paused, from active to stopped, to running.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME start);

    BOOL IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    BOOL IsStopped() const { return m_pFilter->IsStopped(); }
    PIN_DIRECTION Direction() const { return m_dir; }
    const std::u16string& Name() const { return m_name; }
    CBaseFilter* Filter() const { return m_pFilter; }
    // Stream times set by NewSegment.
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    double CurrentRate() const { return m_dRate; }

protected:
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* mt);
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* partial);

    std::u16string m_name;
    CBaseFilter* m_pFilter;
    CCritSec* m_pLock;
    PIN_DIRECTION m_dir;
    IPin* m_Connected = nullptr; // counted
    CMediaType m_mt;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0x7FFFFFFFFFFFFFFFLL;
    double m_dRate = 1.0;
};

class DSHOW_EXPORT CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
    ~CBaseOutputPin() override;

    // The receiver must be an input pin with IMemInputPin.
    HRESULT CheckConnect(IPin* pin) override;
    // Negotiates the allocator (DecideAllocator).
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    // Commit and decommit the allocator.
    HRESULT Active() override;
    HRESULT Inactive() override;
    // An output pin takes no stream notifications.
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // Sets the allocator's properties for this connection.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    // The receiver's allocator when it has one (else our own), sized by DecideBufferSize, then
    // announced to the receiver.
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    virtual HRESULT InitAllocator(IMemAllocator** allocator);

    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags);
    // Hands the sample to the receiver (VFW_E_NOT_CONNECTED without one).
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    IMemAllocator* Allocator() const { return m_pAllocator; }
    IMemInputPin* ReceiverInput() const { return m_pInputPin; }

protected:
    IMemAllocator* m_pAllocator = nullptr; // counted
    IMemInputPin* m_pInputPin = nullptr; // counted
};

class DSHOW_EXPORT CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
    ~CBaseInputPin() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    // Checks the state (VFW_E_WRONG_STATE when stopped, S_FALSE while flushing) and takes a type
    // change the sample carries (VFW_E_INVALIDMEDIATYPE when CheckMediaType refuses it).
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    HRESULT ReceiveCanBlock() override;

    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // State check for stream notifications: VFW_E_WRONG_STATE when stopped, S_FALSE while flushing.
    HRESULT CheckStreaming();
    BOOL IsFlushing() const { return m_bFlushing.load(); }
    BOOL IsReadOnly() const { return m_bReadOnly; }
    IMemAllocator* PeekAllocator() const { return m_pAllocator; }

protected:
    IMemAllocator* m_pAllocator = nullptr; // counted
    BOOL m_bReadOnly = FALSE;
    std::atomic<bool> m_bFlushing{false};
};

// ---- Transform filters --------------------------------------------------------------------------
class CTransformFilter;

class DSHOW_EXPORT CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(const char* objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR name);
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

protected:
    CTransformFilter* m_pTransformFilter;
};

class DSHOW_EXPORT CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(const char* objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR name);
    // Connects only once the input is connected (E_UNEXPECTED before).
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;

protected:
    CTransformFilter* m_pTransformFilter;
};

// One input ("Input"), one output ("Output"); Receive takes an output buffer, copies the
// sample's times and flags into it and calls Transform(in, out) on the streaming thread.
class DSHOW_EXPORT CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const char* name, IUnknown* outer, REFCLSID clsid);
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    // Stop waits for a Receive in progress; Pause from stopped calls StartStreaming.
    HRESULT Stop() override;
    HRESULT Pause() override;

    // What a transform adds.
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);
    virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
    virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* mt) = 0;

    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();
    virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pin);
    virtual HRESULT BreakConnect(PIN_DIRECTION dir);
    virtual HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* receivePin);
    virtual HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* mt);

    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // True for a filter whose output passes the input samples on (no allocator of its own).
    virtual bool PassesSamplesThrough() const { return false; }

    CTransformInputPin* InputPin() { return m_pInput.get(); }
    CTransformOutputPin* OutputPin() { return m_pOutput.get(); }

protected:
    // An output sample with the input's times, media times and sync, preroll and discontinuity flags.
    virtual HRESULT InitializeOutputSample(IMediaSample* sample, IMediaSample** outSample);

    friend class CTransformInputPin;
    friend class CTransformOutputPin;
    CCritSec m_csFilter;
    // Held for the length of one Receive; Stop takes it to wait for the sample in progress.
    CCritSec m_csReceive;
    std::unique_ptr<CTransformInputPin> m_pInput;
    std::unique_ptr<CTransformOutputPin> m_pOutput;
    std::atomic<bool> m_bEOSDelivered{false};
};

// A transform that works on the input sample itself and passes it on. The output offers the
// input's type and announces the upstream allocator downstream, so samples keep the upstream
// buffers. `modifiesData` false marks a filter that only reads them.
class DSHOW_EXPORT CTransInPlaceFilter : public CTransformFilter {
public:
    CTransInPlaceFilter(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* phr, bool modifiesData = true);

    virtual HRESULT Transform(IMediaSample* sample) = 0;
    HRESULT Receive(IMediaSample* sample) override;
    // Any output type the input accepts; no types of its own beyond the input's.
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* receivePin) override;

    bool PassesSamplesThrough() const override { return true; }
    bool ModifiesData() const { return m_bModifiesData; }

protected:
    HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }
    bool m_bModifiesData;
};

// ---- Renderers ----------------------------------------------------------------------------------
class CBaseRenderer;

class DSHOW_EXPORT CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* renderer, HRESULT* phr, LPCWSTR pinName);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

protected:
    CBaseRenderer* m_pRenderer;
};

// One input pin ("In"). A sample received while paused waits until the filter runs (or stops);
// while running, a sample with a time waits until the graph's clock reaches the run start plus
// its start time, then DoRenderSample draws it. Stop and flush end every wait at once. End of
// stream while running sends EC_COMPLETE.
class DSHOW_EXPORT CBaseRenderer : public CBaseFilter {
public:
    CBaseRenderer(REFCLSID clsid, const char* name, IUnknown* outer, HRESULT* phr);
    ~CBaseRenderer() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    // What a renderer adds.
    virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT SetMediaType(const CMediaType* mt);
    virtual HRESULT CompleteConnect(IPin* receivePin);
    virtual HRESULT BreakConnect();
    virtual HRESULT OnStartStreaming();
    virtual HRESULT OnStopStreaming();
    // The first sample that arrives while paused (for a still picture).
    virtual void OnReceiveFirstSample(IMediaSample* sample);
    // Called before DoRenderSample and after it.
    virtual void OnRenderStart(IMediaSample* sample);
    virtual void OnRenderEnd(IMediaSample* sample);

    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();

    CRendererInputPin* InputPin() { return m_pInputPin.get(); }
    // Samples drawn since the last stop.
    long RenderedCount() const { return m_rendered.load(); }

protected:
    // Waits for the run and the sample's time; S_OK to draw, S_FALSE when a stop or flush ended the wait.
    HRESULT WaitForRenderTime(IMediaSample* sample);

    friend class CRendererInputPin;
    CCritSec m_InterfaceLock;
    CCritSec m_RendererLock;
    std::unique_ptr<CRendererInputPin> m_pInputPin;
    HANDLE m_evRun = nullptr; // set while running
    HANDLE m_evAbort = nullptr; // set while stopped or flushing
    std::atomic<long> m_rendered{0};
    std::atomic<bool> m_firstSampleSeen{false};
};

// ---- Source filters -----------------------------------------------------------------------------
class CSourceStream;

// Output pins only; each CSourceStream streams on its own thread while the filter is active.
class DSHOW_EXPORT CSource : public CBaseFilter {
public:
    CSource(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* phr = nullptr);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    // Ends and joins the streaming threads without holding the state lock, so that FillBuffer may take it.
    HRESULT Stop() override;

    // Takes the pin (made with this filter) and returns it.
    CSourceStream* AddPin(std::unique_ptr<CSourceStream> pin);
    CCritSec* pStateLock() { return &m_cStateLock; }

protected:
    CCritSec m_cStateLock;
    std::vector<std::unique_ptr<CSourceStream>> m_streams;
};

// An output pin with a streaming thread: from Active to Inactive it asks FillBuffer for one sample
// after the other and delivers them. FillBuffer answering S_FALSE ends the stream (end of stream
// downstream), a failure also sends EC_ERRORABORT; a delivery refused downstream ends the loop.
// Inactive (the filter's Stop) ends the thread and joins it before it returns.
class DSHOW_EXPORT CSourceStream : public CBaseOutputPin {
public:
    CSourceStream(const char* objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName);
    ~CSourceStream() override;

    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    virtual HRESULT OnThreadCreate();
    virtual HRESULT OnThreadDestroy();
    virtual HRESULT OnThreadStartPlay();
    virtual HRESULT DoBufferProcessingLoop();

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Default: the type equals the one at position 0.
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    // For a pin with a single type.
    virtual HRESULT GetMediaType(CMediaType* mt);

    // True once Inactive has asked the thread to end.
    bool StopRequested() const { return m_stopRequested.load(); }
    bool ThreadExists() const { return m_thread.joinable(); }

protected:
    CSource* m_pFilter;
    std::thread m_thread;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_threadDone{false};
};

// ---- Class factories for filter modules ---------------------------------------------------------
// What a module lists for DllGetClassObject: the class id and a function that makes the object
// (with count 0; the factory asks it for the requested interface).
using LPFNNewCOMObject = CUnknown* (*)(IUnknown* outer, HRESULT* phr);

struct CFactoryTemplate {
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
};

namespace dshow {
// A class factory over a template (refuses aggregation unless `allowAggregation`).
DSHOW_EXPORT HRESULT CreateClassFactory(const CFactoryTemplate& tmpl, REFIID riid, void** ppv,
                                        bool allowAggregation = false);
} // namespace dshow
