// One controller port: the line protocol over the controller's USB driver, the status thread and
// the hidden window that brings status blocks to the thread that created the port. Port 0 is the
// simulated controller.
#pragma once

#include "MicServer.h"
#include "StatusBlock.h"

#include "framework/DeviceCommandLock.h"
#include "framework/DeviceImpl.h"

#include "com/Atl.h"
#include "micusb/MicUsb.h"
#include "win/ThreadSafety.h"

#include <atomic>
#include <deque>
#include <string>

// Window messages of the port's hidden window.
constexpr UINT WM_TEVOK_PORT_STATUS = 1125;
constexpr UINT WM_TEVOK_PORT_CONNECTED = 1126;
constexpr UINT WM_TEVOK_PORT_DISCONNECTED = 1127;

// The size of a reply buffer of the line protocol.
constexpr int kReplyBufferSize = 120;

class COrlan2sDevice;
// The firmware update behind `UpdateFirmware` (installed by the module part that provides it).
using FirmwareUpdateHandler = HRESULT (*)(COrlan2sDevice& port, const std::string& fileName);
void SetFirmwareUpdateHandler(FirmwareUpdateHandler handler);

class COrlan2sDevice : public CComObjectRootEx<CComMultiThreadModel>,
                       public ISupportErrorInfoImpl<&IID_IOrlan2sDevice>,
                       public IConnectionPointContainerImpl<COrlan2sDevice>,
                       public IDeviceImpl<COrlan2sDevice, IOrlan2sDevice, MicBinding> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.Orlan2sDevice.1", "Corvo.TevokMic.Orlan2sDevice",
                                  "Orlan2sDevice Class", "Both", LIBID_TevokMicLib)
    BEGIN_COM_MAP(COrlan2sDevice)
    COM_INTERFACE_ENTRY(IOrlan2sDevice)
    COM_INTERFACE_ENTRY(ITevokDevice)
    COM_INTERFACE_ENTRY(ITevokPort)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(COrlan2sDevice)
    CONNECTION_POINT_ENTRY(DIID__ITevokDeviceEvents)
    END_CONNECTION_POINT_MAP()

    COrlan2sDevice();
    ~COrlan2sDevice();
    COrlan2sDevice(const COrlan2sDevice&) = delete;
    COrlan2sDevice& operator=(const COrlan2sDevice&) = delete;

    // The hidden window, on the constructing thread.
    HRESULT FinalConstruct();

    // Set up by the port list.
    void SetPortNumber(LONG number);
    // Binds the port to member `index` of the current interface class and opens its handles.
    void SetDeviceIndex(LONG index);
    void SetPortName(const std::string& name);
    std::string PortName() const;
    LONG PortNumber() const { return m_portNumber; }
    LONG DeviceNumber() const { return m_deviceNumber; }

    // ITevokPort
    HRESULT get_Address(BSTR* pVal) override;
    HRESULT Connect() override;
    HRESULT Disconnect() override;
    HRESULT get_Connected(LONG* pVal) override;
    HRESULT put_Connected(LONG newVal) override;
    HRESULT get_LastResponse(BSTR* pVal) override;
    // ITevokDevice
    HRESULT GetStringData(BSTR LockCookie, BSTR strCommand, BSTR* pVal) override;
    HRESULT GetStatusData(BSTR LockCookie, BSTR strCommand, EnumStatus* pVal) override;
    HRESULT GetLongData(BSTR LockCookie, BSTR strCommand, LONG* pVal) override;
    HRESULT SendStringData(BSTR LockCookie, BSTR strCommand, BSTR strArgument) override;
    HRESULT SendStatusData(BSTR LockCookie, BSTR strCommand, EnumStatus newVal) override;
    HRESULT SendLongData(BSTR LockCookie, BSTR strCommand, LONG newVal) override;
    // IOrlan2sDevice
    HRESULT get_Overlapped(LONG* pVal) override;
    HRESULT put_Overlapped(LONG newVal) override;
    HRESULT WaitForDevice(LONG lMaxTimeouts, LONG* pVal) override;
    HRESULT _ResetWait() override;
    HRESULT get_IsAvailable(LONG* pVal) override;
    HRESULT _ReadStatusValue(LONG offset, LONG* pVal) override;
    HRESULT GetEventData(LONG* pSize, BSTR* pData) override;
    HRESULT get_InitErrorStatus(LONG* pVal) override;
    HRESULT get_RunErrorStatus(LONG* pVal) override;
    HRESULT get_ErrorStatus(LONG* pVal) override;
    HRESULT UpdateFirmware(BSTR strFileName) override;

    HRESULT ReportError(HRESULT code, const std::string& text) override;

    // The exchange primitives, for the firmware update: run them under a CCommandExchange of
    // CommandLock(), as the line protocol does.
    CDeviceCommandLock& CommandLock() TEVOK_RETURN_CAPABILITY(m_commandLock) { return m_commandLock; }
    bool OpenPort() TEVOK_REQUIRES(m_commandLock);
    void ClosePort() TEVOK_REQUIRES(m_commandLock);
    void Reconnect() TEVOK_REQUIRES(m_commandLock);
    bool EnsurePortOpen() TEVOK_REQUIRES(m_commandLock);
    bool IsPortOpen() const TEVOK_REQUIRES(m_commandLock);
    // One reply line into `buffer` (retries and reconnects as the protocol says); its length.
    int DeviceReadLine(char* buffer, int size) TEVOK_REQUIRES(m_commandLock);
    // 1 when the controller took the line.
    int WriteLine(const std::string& line) TEVOK_REQUIRES(m_commandLock);
    // One read: 0 with the reply (possibly empty) in `buffer`, -1 when the read failed.
    int ReadReply(char* buffer, int size) TEVOK_REQUIRES(m_commandLock);
    HRESULT PollDevice() TEVOK_REQUIRES(m_commandLock);
    void Log(const std::string& label, const std::string& text, int level);
    // Fires one status line to the port's listeners.
    void FireStatus(const std::string& line);

private:
    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnWindowMessage(UINT msg);
    void OnStatusBlockReady();
    static DWORD StatusThreadProc(LPVOID self);
    void ReadStatusOverlapped();
    void WaitStatusNotifications();
    void StartStatusThread() TEVOK_REQUIRES(m_commandLock);
    void StopStatusThread() TEVOK_REQUIRES(m_commandLock);
    bool OpenDriverHandles(LONG index) TEVOK_REQUIRES(m_commandLock);
    bool ReadStatusBlock(MicStatusBlock& block);
    void SimulatedCompletion(const std::string& line);
    HRESULT SendLine(const std::string& line) TEVOK_REQUIRES(m_commandLock);
    std::string TransferErrorText(DWORD error) const;

    CDeviceCommandLock m_commandLock;

    std::atomic<LONG> m_overlappedFlag{0};
    LONG m_outstanding TEVOK_GUARDED_BY(m_commandLock) = 0;
    HANDLE m_command TEVOK_GUARDED_BY(m_commandLock) = INVALID_HANDLE_VALUE;
    // Opened before the status thread starts and closed after it ended; the thread reads it.
    HANDLE m_overlappedHandle = INVALID_HANDLE_VALUE;
    std::atomic<LONG> m_portNumber{0};
    std::string m_lastResponse TEVOK_GUARDED_BY(m_commandLock);
    std::atomic<bool> m_open{false};
    std::atomic<LONG> m_deviceIndex{-1};
    std::atomic<LONG> m_connections{0};
    std::atomic<LONG> m_deviceNumber{-1};
    std::atomic<DWORD> m_driverVersion{0};
    bool m_statusErrorLogged = false; // the status thread's own

    mutable win::Mutex m_nameLock;
    std::string m_portName TEVOK_GUARDED_BY(m_nameLock);
    win::Mutex m_messageLock;
    std::string m_message TEVOK_GUARDED_BY(m_messageLock) = kNotConnectedText;

    // The last decoded block (owner thread) and the block readers' copy.
    mutable win::Mutex m_blockLock;
    MicStatusBlock m_lastBlock TEVOK_GUARDED_BY(m_blockLock){};
    // Blocks the status thread completed, each copied before the next read, in order.
    win::Mutex m_queueLock;
    std::deque<MicStatusBlock> m_statusQueue TEVOK_GUARDED_BY(m_queueLock);
    MicStatusBlock m_freshBlock TEVOK_GUARDED_BY(m_queueLock){};
    bool m_haveFreshBlock TEVOK_GUARDED_BY(m_queueLock) = false;

    // Status thread.
    HANDLE m_statusThread = nullptr;
    HANDLE m_statusEvent = nullptr; // auto-reset, private: completes the overlapped reads
    HANDLE m_stopEvent = nullptr;
    HANDLE m_notifications[3] = {}; // connected, disconnected, status (drivers before 2010)
    std::atomic<bool> m_stopStatus{false};
    // Issuing a read and cancelling it are one step each under this lock, so a stop never
    // misses a read just issued.
    win::Mutex m_statusIoLock;
    micusb::OVERLAPPED m_ov{};
    BYTE m_ovBuffer[micusb::kStatusBlockSize] = {};

    HWND m_hwnd = nullptr;
};
