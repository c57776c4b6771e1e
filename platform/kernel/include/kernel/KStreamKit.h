// The driver class kit: the classes a stream-class minidriver derives from or uses. The kit
// registers the driver with the port, routes each request by command to a virtual operation of
// the driver, adapter or stream, and offers the USB lower device, interface and pipes with their
// request builders and synchronous or asynchronous submission, timers with DPCs, system threads,
// error-log entries and registry keys.
//
// Operations are virtual with a default that completes the request with STATUS_NOT_IMPLEMENTED
// unless said otherwise; an override completes its request itself (now or later).
#pragma once

#include "kernel/Kernel.h"
#include "kernel/StreamClass.h"
#include "kernel/Usb.h"

#include <cstddef>
#include <new>

class KStreamAdapter;
class KStream;

// Pool-backed objects: `new (NonPagedPool, tag) T(...)`; `delete` gives the memory back.
class KERNELAPI_EXPORT KPoolObject {
public:
    static void* operator new(std::size_t size, POOL_TYPE pool, ULONG tag = MakePoolTag('K', 'i', 't', ' ')) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, POOL_TYPE, ULONG) noexcept;
    // Construction in memory the caller owns (the port's device extension).
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept { }
};

// ---- Driver -------------------------------------------------------------------------------
class KERNELAPI_EXPORT KStreamMiniDriver : public KPoolObject {
public:
    KStreamMiniDriver();
    virtual ~KStreamMiniDriver();

    // The kit's driver start, called from the module's DriverEntry with a driver object the
    // module made (`new (NonPagedPool, tag) CMyDriver`): keeps a copy of the registry path,
    // installs the kit's unload routine (which deletes the driver object) and runs the driver's
    // own entry step. A failure status deletes the driver object and is returned.
    static NTSTATUS Start(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath, KStreamMiniDriver* driver);
    static KStreamMiniDriver* Instance();

    // The driver's own entry step (registers through Register).
    virtual NTSTATUS DriverEntry(PUNICODE_STRING registryPath) = 0;

    // Fills `data` with the kit's dispatchers (HwReceivePacket, HwCancelPacket,
    // HwRequestTimeoutHandler) and registers with StreamClassRegisterAdapter. The other fields are
    // the driver's.
    NTSTATUS Register(HW_INITIALIZATION_DATA& data);

    // SRB_INITIALIZE_DEVICE: build the adapter in srb->HwDeviceExtension (the adapter registers
    // itself with the kit in its constructor) and complete the request.
    virtual void CreateAdapter(PHW_STREAM_REQUEST_BLOCK srb) = 0;
    // SRB_UNINITIALIZE_DEVICE. Default: destroys the adapter (its destructor runs in place) and
    // completes with success; success at once when there is no adapter.
    virtual void UninitializeDevice(PHW_STREAM_REQUEST_BLOCK srb);
    // SRB_PAGING_OUT_DRIVER.
    virtual void PagingOutDriver(PHW_STREAM_REQUEST_BLOCK srb);

    PDRIVER_OBJECT DriverObject() const { return m_driverObject; }
    const UNICODE_STRING& RegistryPath() const { return m_registryPath; }

    // The kit's dispatchers (registered by Register).
    static void ReceivePacket(PHW_STREAM_REQUEST_BLOCK srb);
    static void CancelPacket(PHW_STREAM_REQUEST_BLOCK srb);
    static void RequestTimeout(PHW_STREAM_REQUEST_BLOCK srb);
    static void Unload(PDRIVER_OBJECT driverObject);

private:
    PDRIVER_OBJECT m_driverObject = nullptr;
    UNICODE_STRING m_registryPath{};
};

// ---- Adapter ------------------------------------------------------------------------------
class KERNELAPI_EXPORT KStreamAdapter : public KPoolObject {
public:
    // `deviceExtension` is where the adapter lives (the kit finds it by that address); `header`
    // describes the device (stream count, device property sets, topology) and is copied.
    KStreamAdapter(PVOID deviceExtension, const HW_STREAM_HEADER& header);
    virtual ~KStreamAdapter();

    // The adapter that lives in a device extension (nullptr when none).
    static KStreamAdapter* FromExtension(PVOID deviceExtension);

    // The stream of an index (nullptr for an index the adapter does not have).
    virtual KStream* GetStream(ULONG index) = 0;
    virtual void OpenDeviceInstance(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void CloseDeviceInstance(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void GetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void SetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void ChangePowerState(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void OtherCommand(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void DataIntersection(PHW_STREAM_REQUEST_BLOCK srb);
    // Default: success.
    virtual void InitializationComplete(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void SurpriseRemoval(PHW_STREAM_REQUEST_BLOCK srb);
    // HwCancelPacket. Default: a stream read goes to the stream's CancelRead, anything else is
    // completed with STATUS_CANCELLED.
    virtual void CancelRequest(PHW_STREAM_REQUEST_BLOCK srb);
    // HwRequestTimeoutHandler. Default: nothing (the port of this host does not time out).
    virtual void RequestTimeout(PHW_STREAM_REQUEST_BLOCK srb);

    // SRB_GET_STREAM_INFO (kit): the header, then each stream's information.
    void GetStreamInfo(PHW_STREAM_REQUEST_BLOCK srb);
    // Bytes SRB_GET_STREAM_INFO needs (set into the port configuration by the kit).
    ULONG StreamDescriptorSize() const;

    // Stores the status and completes a device request (DeviceRequestComplete).
    static void CompleteRequest(PHW_STREAM_REQUEST_BLOCK srb, NTSTATUS status);

    PVOID DeviceExtension() const { return m_deviceExtension; }
    const HW_STREAM_HEADER& StreamHeader() const { return m_header; }

private:
    PVOID m_deviceExtension;
    HW_STREAM_HEADER m_header;
};

// ---- Stream -------------------------------------------------------------------------------
class KERNELAPI_EXPORT KStream : public KPoolObject {
public:
    KStream();
    virtual ~KStream();

    // Stream set-up: the adapter, the stream's index and its information (copied; the arrays it
    // points to must outlive the stream).
    void InitializeStream(KStreamAdapter* adapter, ULONG index, const HW_STREAM_INFORMATION& info);
    const HW_STREAM_INFORMATION& StreamInformation() const { return m_info; }

    // The stream of a stream object the kit hooked up at open.
    static KStream* FromStreamObject(PHW_STREAM_OBJECT streamObject);

    // Data requests (ReceiveDataPacket): SRB_READ_DATA to ReceiveRead, SRB_WRITE_DATA to
    // WriteData, others STATUS_NOT_IMPLEMENTED.
    virtual void ReceiveData(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void ReceiveRead(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void WriteData(PHW_STREAM_REQUEST_BLOCK srb);
    // Control requests (ReceiveControlPacket). Default: DispatchControl.
    virtual void ReceiveControl(PHW_STREAM_REQUEST_BLOCK srb);
    // Routes a control request by command to the operations below.
    void DispatchControl(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void GetState(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void SetState(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void GetStreamProperty(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void SetStreamProperty(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void OpenMasterClock(PHW_STREAM_REQUEST_BLOCK srb);
    // Default: forgets the clock handle, STATUS_NOT_IMPLEMENTED.
    virtual void CloseMasterClock(PHW_STREAM_REQUEST_BLOCK srb);
    // Default (SRB_INDICATE_MASTER_CLOCK): keeps the clock handle, success.
    virtual void IndicateMasterClock(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void SetStreamRate(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void ProposeFormat(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void OtherControl(PHW_STREAM_REQUEST_BLOCK srb);
    // SRB_OPEN_STREAM (after the kit's hook-up) and SRB_CLOSE_STREAM.
    virtual void Open(PHW_STREAM_REQUEST_BLOCK srb);
    virtual void Close(PHW_STREAM_REQUEST_BLOCK srb);
    // A cancelled read (from the adapter's CancelRequest). Default: STATUS_CANCELLED.
    virtual void CancelRead(PHW_STREAM_REQUEST_BLOCK srb);

    // Stores the status and completes a stream request (StreamRequestComplete).
    static void CompleteRequest(PHW_STREAM_REQUEST_BLOCK srb, NTSTATUS status);

    KStreamAdapter* Adapter() const { return m_adapter; }
    ULONG Index() const { return m_index; }
    // The stream object of the open instance (nullptr while closed).
    PHW_STREAM_OBJECT StreamObject() const { return m_streamObject; }
    HANDLE MasterClock() const { return m_masterClock; }

    // Kit hook-up at SRB_OPEN_STREAM and SRB_CLOSE_STREAM (called by the kit's dispatcher).
    void HookUp(PHW_STREAM_OBJECT streamObject);
    void Unhook();

protected:
    HANDLE m_masterClock = nullptr;

private:
    KStreamAdapter* m_adapter = nullptr;
    ULONG m_index = 0;
    HW_STREAM_INFORMATION m_info{};
    PHW_STREAM_OBJECT m_streamObject = nullptr;
};

// ---- USB ----------------------------------------------------------------------------------
class KUsbInterface;
class KUsbPipe;

class KERNELAPI_EXPORT KUsbLowerDevice : public KPoolObject {
public:
    KUsbLowerDevice();
    ~KUsbLowerDevice(); // ReleaseResources

    // Attaches to the controller's physical device object.
    NTSTATUS Initialize(PDEVICE_OBJECT physicalDeviceObject);
    bool IsInitialized() const { return m_pdo != nullptr; }
    PDEVICE_OBJECT PhysicalDeviceObject() const { return m_pdo; }

    // Reads the configuration descriptor (a buffer of up to maxConfigurationSize bytes), builds
    // SELECT_CONFIGURATION for the registered interfaces (USBD_ParseConfigurationDescriptorEx,
    // USBD_CreateConfigurationRequestEx), submits it and binds every registered pipe to its
    // endpoint. Pipes whose endpoint the configuration lacks stay unbound.
    NTSTATUS ActivateConfiguration(UCHAR configurationValue, ULONG maxConfigurationSize = 1024);
    // Frees the copy of the configuration descriptor and forgets the interfaces and pipes; sends
    // no USB request.
    void ReleaseResources();
    PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor() const { return m_configuration; }

    // The 18-byte device descriptor, synchronously, without time limit.
    NTSTATUS GetDeviceDescriptor(PUSB_DEVICE_DESCRIPTOR descriptor);

    // A vendor or class request (pool URB; ExFreePool frees it); nullptr without memory.
    PURB BuildVendorRequest(PVOID buffer, ULONG length, UCHAR reservedBits, UCHAR request, USHORT value, BOOLEAN in,
                            BOOLEAN shortOk, PURB link = nullptr, USHORT index = 0,
                            USHORT function = URB_FUNCTION_VENDOR_INTERFACE);

    // Synchronous submission with a limit in milliseconds (0: none). When the limit passes the
    // IRP is cancelled and STATUS_TIMEOUT returned. Otherwise the IRP's status; the URB carries
    // the USBD status and the bytes transferred.
    NTSTATUS SubmitUrb(PURB urb, ULONG timeoutMs = 0);
    // Asynchronous submission of an IRP the caller allocated (AllocateIrp) and may reuse from its
    // completion routine (which returns STATUS_MORE_PROCESSING_REQUIRED). Returns STATUS_PENDING
    // or a failure (the routine is then not called).
    NTSTATUS SubmitUrb(PIRP irp, PURB urb, PIO_COMPLETION_ROUTINE routine, PVOID context);
    PIRP AllocateIrp();

    // Kit bookkeeping (KUsbInterface and KUsbPipe register themselves; a pipe destroyed first
    // leaves the list, so the device's release never reaches it).
    void AddInterface(KUsbInterface* iface);
    void AddPipe(KUsbPipe* pipe);
    void RemovePipe(KUsbPipe* pipe);

private:
    PDEVICE_OBJECT m_pdo = nullptr;
    PUSB_CONFIGURATION_DESCRIPTOR m_configuration = nullptr;
    static constexpr int kMaxInterfaces = 4;
    static constexpr int kMaxPipes = 16;
    KUsbInterface* m_interfaces[kMaxInterfaces] = {};
    int m_interfaceCount = 0;
    KUsbPipe* m_pipes[kMaxPipes] = {};
    int m_pipeCount = 0;
};

class KERNELAPI_EXPORT KUsbInterface : public KPoolObject {
public:
    // Describes an interface of a configuration and registers it with the lower device.
    NTSTATUS Initialize(KUsbLowerDevice& device, UCHAR interfaceNumber = 0, UCHAR configurationValue = 1,
                        UCHAR alternateSetting = 0);
    UCHAR InterfaceNumber() const { return m_number; }
    UCHAR AlternateSetting() const { return m_alternate; }
    UCHAR ConfigurationValue() const { return m_configurationValue; }
    KUsbLowerDevice* Device() const { return m_device; }
    USBD_INTERFACE_HANDLE Handle() const { return m_handle; }
    void SetHandle(USBD_INTERFACE_HANDLE handle) { m_handle = handle; }

private:
    KUsbLowerDevice* m_device = nullptr;
    UCHAR m_number = 0;
    UCHAR m_alternate = 0;
    UCHAR m_configurationValue = 1;
    USBD_INTERFACE_HANDLE m_handle = nullptr;
};

class KERNELAPI_EXPORT KUsbPipe : public KPoolObject {
public:
    KUsbPipe() = default;
    ~KUsbPipe(); // leaves its device's list
    KUsbPipe(const KUsbPipe&) = delete;
    KUsbPipe& operator=(const KUsbPipe&) = delete;

    // Describes a pipe of an interface (endpoint address with the direction bit, largest transfer)
    // and registers it with the interface's device; bound by ActivateConfiguration.
    void Initialize(KUsbInterface& iface, UCHAR endpointAddress, ULONG maximumTransferSize = 4096);
    bool IsOpen() const { return m_handle != nullptr; }
    USBD_PIPE_HANDLE Handle() const { return m_handle; }
    UCHAR EndpointAddress() const { return m_endpoint; }
    USHORT MaximumPacketSize() const { return m_maxPacket; }
    ULONG MaximumTransferSize() const { return m_maxTransfer; }
    KUsbLowerDevice* Device() const { return m_interface ? m_interface->Device() : nullptr; }
    void Bind(const USBD_PIPE_INFORMATION& info);
    void Unbind();

    // A bulk or interrupt transfer (pool URB; ExFreePool frees it); in: USBD_TRANSFER_DIRECTION_IN
    // with USBD_SHORT_TRANSFER_OK when shortOk; out: no flags. nullptr without memory.
    PURB BuildBulkTransfer(ULONG length, PVOID buffer, BOOLEAN in, PURB link = nullptr, BOOLEAN shortOk = TRUE);
    // URB_FUNCTION_CLEAR_FEATURE_TO_ENDPOINT (ENDPOINT_HALT, the endpoint address as index).
    PURB BuildClearHalt();
    // URB_FUNCTION_ABORT_PIPE and URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL requests.
    PURB BuildAbort();
    PURB BuildReset();
    // Synchronous abort and reset.
    NTSTATUS Abort();
    NTSTATUS Reset();
    NTSTATUS SubmitUrb(PURB urb, ULONG timeoutMs = 0);
    NTSTATUS SubmitUrb(PIRP irp, PURB urb, PIO_COMPLETION_ROUTINE routine, PVOID context);

private:
    friend class KUsbLowerDevice;
    KUsbInterface* m_interface = nullptr;
    // The device whose list holds this pipe, until it releases its resources.
    KUsbLowerDevice* m_listedBy = nullptr;
    UCHAR m_endpoint = 0;
    ULONG m_maxTransfer = 4096;
    USHORT m_maxPacket = 0;
    USBD_PIPE_HANDLE m_handle = nullptr;
};

// ---- Timers, threads, locks ---------------------------------------------------------------
// A kernel timer with a DPC.
class KERNELAPI_EXPORT KTimedCallback : public KPoolObject {
public:
    KTimedCallback();
    ~KTimedCallback(); // cancels
    // Due time: negative relative (100 ns) or positive absolute system time.
    BOOLEAN Set(LONGLONG dueTime, PKDEFERRED_ROUTINE routine, PVOID context);
    BOOLEAN Cancel();
    PKTIMER Timer() { return &m_timer; }

private:
    KTIMER m_timer{};
    KDPC m_dpc{};
};

class KERNELAPI_EXPORT KSystemThread : public KPoolObject {
public:
    KSystemThread() = default;
    ~KSystemThread(); // drops the thread object reference (does not wait)
    // PsCreateSystemThread with the access, then a reference to the thread object and the handle
    // closed.
    NTSTATUS Start(PKSTART_ROUTINE routine, PVOID context, ACCESS_MASK access = THREAD_ALL_ACCESS);
    // Waits for the thread's end (timeout as KeWaitForSingleObject).
    NTSTATUS Wait(PLARGE_INTEGER timeout = nullptr);
    PKTHREAD Object() const { return m_thread; }
    KPRIORITY SetPriority(KPRIORITY priority);
    [[noreturn]] static void Terminate(NTSTATUS status);
    void Release(); // drops the reference now

private:
    PKTHREAD m_thread = nullptr;
};

class KERNELAPI_EXPORT KSpinLock {
public:
    KSpinLock() { KeInitializeSpinLock(&m_lock); }
    void Lock() { KeAcquireSpinLock(&m_lock, &m_oldIrql); }
    void Unlock() { KeReleaseSpinLock(&m_lock, m_oldIrql); }

private:
    KSPIN_LOCK m_lock;
    KIRQL m_oldIrql = 0;
};

// ---- Error log, registry ------------------------------------------------------------------
class KERNELAPI_EXPORT KErrorLogEntry {
public:
    // Allocates an entry of header plus dump (IoAllocateErrorLogEntry); invalid when it would pass
    // ERROR_LOG_MAXIMUM_SIZE or allocation fails.
    KErrorLogEntry(PVOID ioObject, USHORT dumpSize);
    ~KErrorLogEntry(); // frees an entry not written
    KErrorLogEntry(const KErrorLogEntry&) = delete;
    KErrorLogEntry& operator=(const KErrorLogEntry&) = delete;
    bool IsValid() const { return m_packet != nullptr; }
    PIO_ERROR_LOG_PACKET Packet() const { return m_packet; }
    PUCHAR Dump() const { return m_packet ? reinterpret_cast<PUCHAR>(m_packet->DumpData) : nullptr; }
    void Write(); // IoWriteErrorLogEntry; the entry then belongs to the log

    // One step: fills the header fields (DumpDataSize, StringOffset = header + dump, the codes)
    // and the dump, and writes it. False when the entry could not be made.
    static bool Write(PVOID ioObject, NTSTATUS errorCode, ULONG uniqueErrorValue, NTSTATUS finalStatus,
                      const void* dump, USHORT dumpSize);

private:
    PIO_ERROR_LOG_PACKET m_packet = nullptr;
};

class KERNELAPI_EXPORT KRegistryKey {
public:
    // ZwOpenKey of a full kernel path (OBJ_CASE_INSENSITIVE).
    KRegistryKey(PCWSTR path, ACCESS_MASK access = KEY_READ);
    ~KRegistryKey(); // ZwClose
    KRegistryKey(const KRegistryKey&) = delete;
    KRegistryKey& operator=(const KRegistryKey&) = delete;
    NTSTATUS LastError() const { return m_status; }

private:
    HANDLE m_handle = nullptr;
    NTSTATUS m_status = STATUS_UNSUCCESSFUL;
};
