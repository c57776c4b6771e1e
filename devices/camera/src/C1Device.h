// One camera controller: the text command transport over the driver's capture filter, the status
// block and its polling, the controller's events and worker threads, and (through the capture
// manager) stills and the live stream. Entry 0 of the device list is the simulated controller.
#pragma once

#include "CamServer.h"
#include "CaptureManager.h"
#include "WorkerThreads.h"

#include "framework/DeviceCommandLock.h"
#include "framework/DeviceImpl.h"
#include "framework/DeviceProperty.h"
#include "framework/ZelParMemEnum.h"
#include "framework/ZelParMemRange.h"

#include "com/Atl.h"
#include "com/ComApi.h"
#include "win/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CC1Device : public CComObjectRootEx<CComMultiThreadModel>,
                  public ISupportErrorInfoImpl<&IID_IC1Device>,
                  public IConnectionPointContainerImpl<CC1Device>,
                  public IDeviceImpl<CC1Device, IC1Device, CamBinding> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokCam.C1Device.1", "Corvo.TevokCam.Device", "C1Device Class", "Both",
                                  LIBID_TEVOKCAMLib)
    BEGIN_COM_MAP(CC1Device)
    COM_INTERFACE_ENTRY(IC1Device)
    COM_INTERFACE_ENTRY(IKsDevice)
    COM_INTERFACE_ENTRY(IDevice)
    COM_INTERFACE_ENTRY(IPort)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CC1Device)
    CONNECTION_POINT_ENTRY(DIID__IDeviceEvents)
    END_CONNECTION_POINT_MAP()

    static const CLSID& GetObjectCLSID() { return CLSID_C1Device; }

    CC1Device();
    virtual ~CC1Device();
    CC1Device(const CC1Device&) = delete;
    CC1Device& operator=(const CC1Device&) = delete;

    // On the thread that creates the device list: the owner-thread call the workers reach it by.
    HRESULT FinalConstruct();

    // ---- Set up by the device list -------------------------------------------------------------------
    // The entry number (0 the simulated controller) and the address "C2 DEMO" or "C1 #n".
    void SetDeviceIndex(LONG index);
    LONG DeviceNumber() const { return m_deviceNumber.load(); }
    bool IsSimulated() const { return m_deviceNumber.load() == 0; }
    // The driver's capture filter becomes the controller's and its capture manager's source.
    void BindFilter(IBaseFilter* filter);
    // First set-up of a newly bound controller.
    HRESULT Initialize();
    // Loads the identity tone table unless status field 20 says one is loaded.
    HRESULT PresetTone();

    // ---- Used by the other parts of the server -------------------------------------------------------
    CComPtr<IBaseFilter> Filter() const;
    LONG UsbNumberValue() const { return m_usbNumber.load(); }
    // Mode 0..3 reads the status block and fires OnStatusChanged when it changed; other modes
    // read nothing.
    HRESULT PollStatus(int mode);
    // Runs work on the thread that created the controller (at once when called there).
    HRESULT CallOnOwner(const std::function<HRESULT()>& work) const;
    bool IsOwnerThread() const;
    // Starts the driver-event thread unless one exists (the first successful Start of a real
    // controller).
    void StartDriverEventThread(IMediaEventEx* graphEvents);
    void Log(const std::string& label, const std::string& text, int level) const;
    // The pending reply time-out in seconds, consumed by the next SendStringData.
    void SetPendingReplyTimeout(int seconds) { m_pendingTimeoutSec.store(seconds); }
    int PendingReplyTimeout() const { return m_pendingTimeoutSec.load(); }
    int TriggerMode() const { return m_triggerMode.load(); }
    int InformationLine() const { return m_infoLine.load(); }
    // Switches the frame output off and waits for the transfer to end.
    HRESULT StopFrameTransfer();

    // IPort
    HRESULT get_Address(BSTR* pVal) override;
    HRESULT Connect() override;
    HRESULT Disconnect() override;
    HRESULT get_Connected(LONG* pVal) override;
    HRESULT put_Connected(LONG newVal) override;
    HRESULT get_LastResponse(BSTR* pVal) override;
    // IDevice
    HRESULT GetStringData(BSTR LockCookie, BSTR strCommand, BSTR* pVal) override;
    HRESULT GetStatusData(BSTR LockCookie, BSTR strCommand, EnumStatus* pVal) override;
    HRESULT GetLongData(BSTR LockCookie, BSTR strCommand, LONG* pVal) override;
    HRESULT SendStringData(BSTR LockCookie, BSTR strCommand, BSTR strArgument) override;
    HRESULT SendStatusData(BSTR LockCookie, BSTR strCommand, EnumStatus newVal) override;
    HRESULT SendLongData(BSTR LockCookie, BSTR strCommand, LONG newVal) override;
    HRESULT _GetSupportedFormat(LONG* plSupport) override;
    // IKsDevice
    HRESULT Start(EnumRender RenderMode) override;
    HRESULT Stop() override;
    HRESULT Snapshot(EnumRender RenderMode) override;
    HRESULT get_Path(BSTR* pVal) override;
    HRESULT put_Path(BSTR newVal) override;
    HRESULT ReadBuffer(LONG* pSize, BSTR* pVal) override;
    HRESULT get_Window(LONG* pVal) override;
    HRESULT put_Window(LONG newVal) override;
    // IC1Device
    HRESULT ReadBuffer2(LONG* pSize, BSTR* pVal) override;
    HRESULT _OnFireStreamStop(LONG lReason) override;
    HRESULT _OnFireNewImage(LONG FrameNumber) override;
    HRESULT _RedrawImage() override;
    HRESULT _OnCameraEvent(LONG ObjectNo) override;
    HRESULT _OnPollingTimer() override;
    HRESULT UpdateDeviceData() override;
    HRESULT get_IsAvailable(LONG* pVal) override;
    HRESULT TimelapseSnapshot(EnumRender RenderMode) override;
    HRESULT get_IsSaturation(LONG* pVal) override;
    HRESULT UpdateTransformParam() override;
    HRESULT UpdateBoxParam() override;
    HRESULT EnabledPolling(LONG bEnabled) override;
    HRESULT SetTimelapseMode(LONG bEnabled) override;
    HRESULT get_IsNewFrame(LONG* pVal) override;
    HRESULT get_FrameNumber(LONG* pVal) override;
    HRESULT get_UsbNumber(LONG* pVal) override;
    HRESULT get_IsEnabledFrame(LONG* pVal) override;
    HRESULT get_IsInvalidFrame(LONG* pVal) override;
    HRESULT _OutputGrabberLog() override;
    // The nineteen display-transform pairs; their typed handlers (below) are the capture part's.
    IC1DEVICE_PROPERTIES(DEVICE_PROPERTY_METHODS)

    // The error hook every interface method returns through.
    HRESULT ReportError(HRESULT code, const std::string& text) override;

    // The events of _IDeviceEvents beyond the framework's status event, to every sink in turn on
    // the calling thread.
    HRESULT Fire_OnNewImage(LONG frameNumber) { return FireDispatch(DISPID_TEVOKCAM_ONNEWIMAGE, frameNumber); }
    HRESULT Fire_OnStreamStop(LONG reason) { return FireDispatch(DISPID_TEVOKCAM_ONSTREAMSTOP, reason); }

    // ---- Typed handlers of the display-transform pairs (internal codes) ----------------------------
#define C1DEVICE_DISPLAY_HANDLERS(X, T, id, access) \
    HRESULT Fetch##X(T* value);                     \
    HRESULT Store##X(T value);
    IC1DEVICE_PROPERTIES(C1DEVICE_DISPLAY_HANDLERS)
#undef C1DEVICE_DISPLAY_HANDLERS

    // ---- Display-transform parameter members ---------------------------------------------------------
    CZelParMemTypedEnum<EnumStatus> m_Saturation;
    CZelParMemTypedEnum<EnumStatus> m_Screening;
    CZelParMemTypedEnum<EnumStatus> m_Histogram;
    CZelParMemLong m_SaturationColor;
    CZelParMemLong m_ScreeningColor;
    CZelParMemLong m_SaturationThreshold;
    CZelParMemLong m_ScreeningLow;
    CZelParMemLong m_ScreeningHigh;
    CZelParMemLong m_HistogramLow;
    CZelParMemLong m_HistogramHigh;
    CZelParMemTypedEnum<EnumStatus> m_DrawBox;
    CZelParMemLong m_BoxLeft;
    CZelParMemLong m_BoxTop;
    CZelParMemLong m_BoxRight;
    CZelParMemLong m_BoxBottom;
    CZelParMemLong m_HistogramMin;
    CZelParMemLong m_HistogramMax;
    CZelParMemTypedEnum<EnumStatus> m_Pseudo;
    CZelParMemLong m_PseudoColor;

    // ---- Capture (the capture part's) ----------------------------------------------------------------
    CDSManager m_dsManager;
    C1CaptureState m_capture;
    // Set while the live stream of a real controller runs.
    std::atomic<bool> m_streaming{false};
    // Set once the stop-transfer thread is ready to watch the transfer end.
    std::atomic<bool> m_stopThreadReady{false};
    // Set only while OnStreamStop is being fired: OnNewImage is not delivered meanwhile.
    std::atomic<bool> m_suppressNewImage{false};

private:
    // One command text through SET_COMMAND; the reply through GET_COMMAND_RESPONSE into `reply`
    // (4096 bytes, zeroed first), with its length taken from the count returned.
    HRESULT WriteCommand(const std::string& text) TEVOK_REQUIRES(m_commandLock);
    HRESULT ReadReply(std::string& reply) TEVOK_REQUIRES(m_commandLock);
    HRESULT SendCommandLocked(const std::string& command, const std::string& argument) TEVOK_REQUIRES(m_commandLock);
    HRESULT QueryLocked(const std::string& command, const std::string& inText, std::string& value)
        TEVOK_REQUIRES(m_commandLock);
    // Whether the cached status block may answer a read now; renews the time stamp when not.
    bool StatusCacheFresh() TEVOK_REQUIRES(m_commandLock);
    HRESULT ReadDeviceNumber(LONG* number);
    void StopPolling();

    // One command and its reply at a time: the main program calls from several threads.
    mutable CDeviceCommandLock m_commandLock;
    CComPtr<IBaseFilter> m_filter TEVOK_GUARDED_BY(m_commandLock);
    std::string m_address TEVOK_GUARDED_BY(m_commandLock);
    std::string m_lastResponse TEVOK_GUARDED_BY(m_commandLock);
    // Monotonic time of the last decided "r_INFS" read.
    bool m_statusStamped TEVOK_GUARDED_BY(m_commandLock) = false;
    std::uint64_t m_statusStampMs TEVOK_GUARDED_BY(m_commandLock) = 0;

    std::atomic<LONG> m_deviceNumber{0};
    std::atomic<LONG> m_usbNumber{-1};
    std::atomic<int> m_pendingTimeoutSec{0};
    std::atomic<int> m_triggerMode{0};
    std::atomic<int> m_infoLine{0};
    std::atomic<LONG> m_pollingEnabled{1};
    std::atomic<bool> m_pollInProgress{false};

    // Connection count and the polling thread.
    win::Mutex m_connectLock;
    LONG m_connections TEVOK_GUARDED_BY(m_connectLock) = 0;
    std::unique_ptr<CPollingEventManager> m_polling TEVOK_GUARDED_BY(m_connectLock);

    win::Mutex m_eventThreadLock;
    std::unique_ptr<CDSEventManager> m_eventThread TEVOK_GUARDED_BY(m_eventThreadLock);
    // The running graph's events, fetched by _OnCameraEvent.
    CComPtr<IMediaEventEx> m_graphEvents TEVOK_GUARDED_BY(m_eventThreadLock);

    // The last block fired as OnStatusChanged.
    win::Mutex m_firedLock;
    bool m_haveFired TEVOK_GUARDED_BY(m_firedLock) = false;
    std::string m_lastFired TEVOK_GUARDED_BY(m_firedLock);

    mutable win::Mutex m_messageLock;
    std::string m_statusText TEVOK_GUARDED_BY(m_messageLock) = kNotConnectedText;

    std::unique_ptr<com::OwnerThreadCall> m_ownerCall;
};
