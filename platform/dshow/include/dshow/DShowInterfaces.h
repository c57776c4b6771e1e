// The media-graph interfaces: pins, filters, samples and allocators, the graph and its control,
// events and video window, the capture graph builder, stream configuration, property sets, the
// device enumerator with monikers, and the filter mapper. Slot order is declaration order.
#pragma once

#include "dshow/DShowTypes.h"

struct IPin;
struct IEnumPins;
struct IEnumMediaTypes;
struct IEnumFilters;
struct IMediaSample;
struct IMemAllocator;
struct IReferenceClock;
struct IGraphBuilder;
struct IFileSinkFilter;
struct IBindCtx; // binding contexts are not offered: pass null
struct IMoniker;
struct IEnumMoniker;

#define DSHOW_PROTECTED_DTOR(I) \
protected:                      \
    ~I() = default;

COM_INTERFACE_ID(IReferenceClock, "56A86897-0AD4-11CE-B03A-0020AF0BA770")
struct IReferenceClock : IUnknown {
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
    // Sets the event once the clock reaches base + offset.
    virtual HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event, DWORD_PTR* cookie) = 0;
    // Releases the semaphore at start and every period after it.
    virtual HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE semaphore,
                                   DWORD_PTR* cookie) = 0;
    virtual HRESULT Unadvise(DWORD_PTR cookie) = 0;
    DSHOW_PROTECTED_DTOR(IReferenceClock)
};

COM_INTERFACE_ID(IMediaFilter, "56A86899-0AD4-11CE-B03A-0020AF0BA770")
struct IMediaFilter : IPersist {
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
    DSHOW_PROTECTED_DTOR(IMediaFilter)
};

COM_INTERFACE_ID(IBaseFilter, "56A86895-0AD4-11CE-B03A-0020AF0BA770")
struct IBaseFilter : IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
    virtual HRESULT QueryVendorInfo(LPWSTR* vendorInfo) = 0;
    DSHOW_PROTECTED_DTOR(IBaseFilter)
};

COM_INTERFACE_ID(IPin, "56A86891-0AD4-11CE-B03A-0020AF0BA770")
struct IPin : IUnknown {
    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
    virtual HRESULT QueryId(LPWSTR* id) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
    virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
    DSHOW_PROTECTED_DTOR(IPin)
};

COM_INTERFACE_ID(IEnumPins, "56A86892-0AD4-11CE-B03A-0020AF0BA770")
struct IEnumPins : IUnknown {
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** copy) = 0;
    DSHOW_PROTECTED_DTOR(IEnumPins)
};

// Types come back in task memory (DeleteMediaType frees each).
COM_INTERFACE_ID(IEnumMediaTypes, "89C31040-846B-11CE-97D3-00AA0055595A")
struct IEnumMediaTypes : IUnknown {
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** copy) = 0;
    DSHOW_PROTECTED_DTOR(IEnumMediaTypes)
};

COM_INTERFACE_ID(IEnumFilters, "56A86893-0AD4-11CE-B03A-0020AF0BA770")
struct IEnumFilters : IUnknown {
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** copy) = 0;
    DSHOW_PROTECTED_DTOR(IEnumFilters)
};

COM_INTERFACE_ID(IMediaSample, "56A8689A-0AD4-11CE-B03A-0020AF0BA770")
struct IMediaSample : IUnknown {
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual long GetSize() = 0;
    // VFW_E_SAMPLE_TIME_NOT_SET when the sample carries no time.
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL sync) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL preroll) = 0;
    virtual long GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(long length) = 0;
    // S_FALSE and null when the type did not change; otherwise a copy in task memory.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** mt) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
    virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
    virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
    DSHOW_PROTECTED_DTOR(IMediaSample)
};

COM_INTERFACE_ID(IMemAllocator, "56A8689C-0AD4-11CE-B03A-0020AF0BA770")
struct IMemAllocator : IUnknown {
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Decommit() = 0;
    // Blocks until a buffer is free (unless AM_GBF_NOWAIT); VFW_E_NOT_COMMITTED once decommitted.
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
    DSHOW_PROTECTED_DTOR(IMemAllocator)
};

COM_INTERFACE_ID(IMemInputPin, "56A8689D-0AD4-11CE-B03A-0020AF0BA770")
struct IMemInputPin : IUnknown {
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;
    DSHOW_PROTECTED_DTOR(IMemInputPin)
};

COM_INTERFACE_ID(IFilterGraph, "56A8689F-0AD4-11CE-B03A-0020AF0BA770")
struct IFilterGraph : IUnknown {
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT Reconnect(IPin* pin) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
    virtual HRESULT SetDefaultSyncSource() = 0;
    DSHOW_PROTECTED_DTOR(IFilterGraph)
};

COM_INTERFACE_ID(IGraphBuilder, "56A868A9-0AD4-11CE-B03A-0020AF0BA770")
struct IGraphBuilder : IFilterGraph {
    // Direct connection first, then through registered filters (intelligent connect).
    virtual HRESULT Connect(IPin* out, IPin* in) = 0;
    virtual HRESULT Render(IPin* out) = 0;
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
    virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) = 0;
    virtual HRESULT SetLogFile(DWORD_PTR file) = 0;
    virtual HRESULT Abort() = 0;
    virtual HRESULT ShouldOperationContinue() = 0;
    DSHOW_PROTECTED_DTOR(IGraphBuilder)
};

// What filters report to their graph (EC_ codes with two parameters).
COM_INTERFACE_ID(IMediaEventSink, "56A868A2-0AD4-11CE-B03A-0020AF0BA770")
struct IMediaEventSink : IUnknown {
    virtual HRESULT Notify(long eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
    DSHOW_PROTECTED_DTOR(IMediaEventSink)
};

COM_INTERFACE_ID(IMediaControl, "56A868B1-0AD4-11CE-B03A-0020AF0BA770")
struct IMediaControl : IDispatch {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Returns once every filter has stopped and every streaming thread has ended.
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* state) = 0;
    virtual HRESULT RenderFile(BSTR file) = 0;
    virtual HRESULT AddSourceFilter(BSTR file, IDispatch** unknown) = 0;
    virtual HRESULT get_FilterCollection(IDispatch** unknown) = 0;
    virtual HRESULT get_RegFilterCollection(IDispatch** unknown) = 0;
    virtual HRESULT StopWhenReady() = 0;
    DSHOW_PROTECTED_DTOR(IMediaControl)
};

COM_INTERFACE_ID(IMediaEvent, "56A868B6-0AD4-11CE-B03A-0020AF0BA770")
struct IMediaEvent : IDispatch {
    // A manual-reset event (a win HANDLE) that is signalled while events are queued.
    virtual HRESULT GetEventHandle(OAEVENT* event) = 0;
    // E_ABORT when nothing arrives within the timeout.
    virtual HRESULT GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) = 0;
    virtual HRESULT WaitForCompletion(long msTimeout, long* eventCode) = 0;
    virtual HRESULT CancelDefaultHandling(long eventCode) = 0;
    virtual HRESULT RestoreDefaultHandling(long eventCode) = 0;
    virtual HRESULT FreeEventParams(long eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
    DSHOW_PROTECTED_DTOR(IMediaEvent)
};

COM_INTERFACE_ID(IMediaEventEx, "56A868C0-0AD4-11CE-B03A-0020AF0BA770")
struct IMediaEventEx : IMediaEvent {
    // Posts message `msg` (with `instanceData` as lParam) to the window for every queued event.
    virtual HRESULT SetNotifyWindow(OAHWND window, long msg, LONG_PTR instanceData) = 0;
    virtual HRESULT SetNotifyFlags(long noNotifyFlags) = 0;
    virtual HRESULT GetNotifyFlags(long* noNotifyFlags) = 0;
    DSHOW_PROTECTED_DTOR(IMediaEventEx)
};

COM_INTERFACE_ID(IVideoWindow, "56A868B4-0AD4-11CE-B03A-0020AF0BA770")
struct IVideoWindow : IDispatch {
    virtual HRESULT put_Caption(BSTR caption) = 0;
    virtual HRESULT get_Caption(BSTR* caption) = 0;
    virtual HRESULT put_WindowStyle(long style) = 0;
    virtual HRESULT get_WindowStyle(long* style) = 0;
    virtual HRESULT put_WindowStyleEx(long style) = 0;
    virtual HRESULT get_WindowStyleEx(long* style) = 0;
    virtual HRESULT put_AutoShow(long autoShow) = 0;
    virtual HRESULT get_AutoShow(long* autoShow) = 0;
    virtual HRESULT put_WindowState(long state) = 0;
    virtual HRESULT get_WindowState(long* state) = 0;
    virtual HRESULT put_BackgroundPalette(long palette) = 0;
    virtual HRESULT get_BackgroundPalette(long* palette) = 0;
    virtual HRESULT put_Visible(long visible) = 0;
    virtual HRESULT get_Visible(long* visible) = 0;
    virtual HRESULT put_Left(long left) = 0;
    virtual HRESULT get_Left(long* left) = 0;
    virtual HRESULT put_Width(long width) = 0;
    virtual HRESULT get_Width(long* width) = 0;
    virtual HRESULT put_Top(long top) = 0;
    virtual HRESULT get_Top(long* top) = 0;
    virtual HRESULT put_Height(long height) = 0;
    virtual HRESULT get_Height(long* height) = 0;
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT get_Owner(OAHWND* owner) = 0;
    virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT get_MessageDrain(OAHWND* drain) = 0;
    virtual HRESULT get_BorderColor(long* color) = 0;
    virtual HRESULT put_BorderColor(long color) = 0;
    virtual HRESULT get_FullScreenMode(long* mode) = 0;
    virtual HRESULT put_FullScreenMode(long mode) = 0;
    virtual HRESULT SetWindowForeground(long focus) = 0;
    virtual HRESULT NotifyOwnerMessage(OAHWND window, long msg, LONG_PTR wParam, LONG_PTR lParam) = 0;
    virtual HRESULT SetWindowPosition(long left, long top, long width, long height) = 0;
    virtual HRESULT GetWindowPosition(long* left, long* top, long* width, long* height) = 0;
    virtual HRESULT GetMinIdealImageSize(long* width, long* height) = 0;
    virtual HRESULT GetMaxIdealImageSize(long* width, long* height) = 0;
    virtual HRESULT GetRestorePosition(long* left, long* top, long* width, long* height) = 0;
    virtual HRESULT HideCursor(long hide) = 0;
    virtual HRESULT IsCursorHidden(long* hidden) = 0;
    DSHOW_PROTECTED_DTOR(IVideoWindow)
};

COM_INTERFACE_ID(IGraphConfig, "03A1EB8E-32BF-4245-8502-114D08A9CB88")
struct IGraphConfig : IUnknown {
    virtual HRESULT Reconnect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mtFirstConnection, IBaseFilter* usingFilter,
                              HANDLE abortEvent, DWORD flags) = 0;
    virtual HRESULT Reconfigure(IUnknown* callback, PVOID context, DWORD flags, HANDLE abortEvent) = 0;
    virtual HRESULT AddFilterToCache(IBaseFilter* filter) = 0;
    virtual HRESULT EnumCacheFilter(IEnumFilters** filters) = 0;
    virtual HRESULT RemoveFilterFromCache(IBaseFilter* filter) = 0;
    virtual HRESULT GetStartTime(REFERENCE_TIME* start) = 0;
    virtual HRESULT PushThroughData(IPin* out, IUnknown* connection, HANDLE abortEvent) = 0;
    virtual HRESULT SetFilterFlags(IBaseFilter* filter, DWORD flags) = 0;
    virtual HRESULT GetFilterFlags(IBaseFilter* filter, DWORD* flags) = 0;
    // Flags 0: disconnects the filter's pins and removes it; REMFILTERF_LEAVECONNECTED keeps them.
    virtual HRESULT RemoveFilterEx(IBaseFilter* filter, DWORD flags) = 0;
    DSHOW_PROTECTED_DTOR(IGraphConfig)
};

COM_INTERFACE_ID(IFileSinkFilter, "A2104830-7C70-11CF-8BCE-00AA00A3F1A6")
struct IFileSinkFilter : IUnknown {
    virtual HRESULT SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) = 0;
    DSHOW_PROTECTED_DTOR(IFileSinkFilter)
};

COM_INTERFACE_ID(IFileSinkFilter2, "00855B90-CE1B-11D0-BD4F-00A0C911CE86")
struct IFileSinkFilter2 : IFileSinkFilter {
    virtual HRESULT SetMode(DWORD flags) = 0;
    virtual HRESULT GetMode(DWORD* flags) = 0;
    DSHOW_PROTECTED_DTOR(IFileSinkFilter2)
};

COM_INTERFACE_ID(ICaptureGraphBuilder2, "93E5A4E0-2D50-11D2-ABFA-00A0C9C6E38D")
struct ICaptureGraphBuilder2 : IUnknown {
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
    virtual HRESULT SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux, IFileSinkFilter** sink) = 0;
    virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                                  void** ppv) = 0;
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* compressor,
                                 IBaseFilter* renderer) = 0;
    virtual HRESULT ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter, REFERENCE_TIME* start,
                                  REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie) = 0;
    virtual HRESULT AllocCapFile(LPCOLESTR file, ULONGLONG size) = 0;
    virtual HRESULT CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort, IUnknown* callback) = 0;
    // The num-th pin (from 0) of the filter (or the pin itself) in the direction, of the category
    // and major type when given, unconnected only when asked; E_FAIL when there is none.
    virtual HRESULT FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                            BOOL unconnected, int num, IPin** pin) = 0;
    DSHOW_PROTECTED_DTOR(ICaptureGraphBuilder2)
};

COM_INTERFACE_ID(IAMStreamConfig, "C6E13340-30AC-11D0-A18C-00A0C9118956")
struct IAMStreamConfig : IUnknown {
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* mt) = 0;
    // The type in task memory (DeleteMediaType frees it).
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** mt) = 0;
    virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
    // `caps` receives a VIDEO_STREAM_CONFIG_CAPS; the type is in task memory.
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) = 0;
    DSHOW_PROTECTED_DTOR(IAMStreamConfig)
};

COM_INTERFACE_ID(IAMVideoProcAmp, "C6E13360-30AC-11D0-A18C-00A0C9118956")
struct IAMVideoProcAmp : IUnknown {
    virtual HRESULT GetRange(long property, long* min, long* max, long* steppingDelta, long* defaultValue,
                             long* capsFlags) = 0;
    virtual HRESULT Set(long property, long value, long flags) = 0;
    virtual HRESULT Get(long property, long* value, long* flags) = 0;
    DSHOW_PROTECTED_DTOR(IAMVideoProcAmp)
};

COM_INTERFACE_ID(IKsPropertySet, "31EFAC30-515C-11D0-A9AA-00AA0061BE93")
struct IKsPropertySet : IUnknown {
    virtual HRESULT Set(REFGUID propSet, DWORD id, LPVOID instanceData, DWORD instanceLength, LPVOID propertyData,
                        DWORD dataLength) = 0;
    virtual HRESULT Get(REFGUID propSet, DWORD id, LPVOID instanceData, DWORD instanceLength, LPVOID propertyData,
                        DWORD dataLength, DWORD* bytesReturned) = 0;
    virtual HRESULT QuerySupported(REFGUID propSet, DWORD id, DWORD* typeSupport) = 0;
    DSHOW_PROTECTED_DTOR(IKsPropertySet)
};

// A capture filter over a kernel-host device: opens a notification event the device's driver
// created ("Global\\X" or "X"), through the device handle the filter holds, so that a driver's
// events reach only the clients of its device. The handle (close with CloseHandle) has
// SYNCHRONIZE rights; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the device has no such event.
COM_INTERFACE_ID(IKsDeviceEvents, "19243D3C-CF43-49C7-A253-29AE86CCD995")
struct IKsDeviceEvents : IUnknown {
    virtual HRESULT OpenDeviceEvent(const char* name, HANDLE* event) = 0;
    DSHOW_PROTECTED_DTOR(IKsDeviceEvents)
};

// Monikers of the device enumerator and the mapper: bind to the filter or to its property bag.
COM_INTERFACE_ID(IMoniker, "0000000F-0000-0000-C000-000000000046")
struct IMoniker : IUnknown {
    // IID_IBaseFilter (or any interface of the filter): creates the filter.
    virtual HRESULT BindToObject(IBindCtx* ctx, IMoniker* left, REFIID riid, void** ppv) = 0;
    // IID_IPropertyBag: "FriendlyName", "ProductID", "CLSID" as VT_BSTR.
    virtual HRESULT BindToStorage(IBindCtx* ctx, IMoniker* left, REFIID riid, void** ppv) = 0;
    // A text naming the device or filter, in task memory.
    virtual HRESULT GetDisplayName(IBindCtx* ctx, IMoniker* left, LPOLESTR* name) = 0;
    DSHOW_PROTECTED_DTOR(IMoniker)
};

COM_INTERFACE_ID(IEnumMoniker, "00000102-0000-0000-C000-000000000046")
struct IEnumMoniker : IUnknown {
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMoniker** copy) = 0;
    DSHOW_PROTECTED_DTOR(IEnumMoniker)
};

COM_INTERFACE_ID(ICreateDevEnum, "29840822-5B84-11D0-BD3B-00A0C911CE86")
struct ICreateDevEnum : IUnknown {
    // S_FALSE and a null enumerator when the category holds nothing.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD flags) = 0;
    DSHOW_PROTECTED_DTOR(ICreateDevEnum)
};

// ---- Filter registration records ----------------------------------------------------------------
struct REGPINTYPES {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};

struct REGFILTERPINS {
    LPCWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    LPCWSTR strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
};

struct REGPINMEDIUM {
    GUID clsMedium;
    DWORD dw1;
    DWORD dw2;
};

// Format version 1 only (pins as REGFILTERPINS).
struct REGFILTER2 {
    DWORD dwVersion;
    DWORD dwMerit;
    ULONG cPins;
    const REGFILTERPINS* rgPins;
};

constexpr DWORD MERIT_NONE_GIVEN = 0xFFFFFFFFu;

COM_INTERFACE_ID(IFilterMapper2, "B79BB0B0-33C1-11D1-ABE1-00A0C905F375")
struct IFilterMapper2 : IUnknown {
    virtual HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) = 0;
    virtual HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) = 0;
    // Null category: the legacy filter category. ppMoniker may be null.
    virtual HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                                   LPCOLESTR instance, const REGFILTER2* reg) = 0;
    // Filters of at least `merit` whose input (output) pins take one of the (major, minor) pairs
    // given in inputTypes (outputTypes, 2 GUIDs a pair; GUID_NULL matches anything), highest merit first.
    virtual HRESULT EnumMatchingFilters(IEnumMoniker** enumerator, DWORD flags, BOOL exactMatch, DWORD merit,
                                        BOOL inputNeeded, DWORD inputTypeCount, const GUID* inputTypes,
                                        const REGPINMEDIUM* inputMedium, const CLSID* inputCategory, BOOL render,
                                        BOOL outputNeeded, DWORD outputTypeCount, const GUID* outputTypes,
                                        const REGPINMEDIUM* outputMedium, const CLSID* outputCategory) = 0;
    DSHOW_PROTECTED_DTOR(IFilterMapper2)
};

#undef DSHOW_PROTECTED_DTOR
