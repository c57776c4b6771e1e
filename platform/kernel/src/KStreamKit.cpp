// The driver class kit: request routing for the driver, its adapters and streams; the USB lower
// device, interfaces and pipes; timers, system threads, error-log entries and registry keys.
#include "kernel/KStreamKit.h"

#include "KernelInternal.h"

#include <cstring>
#include <unordered_map>

namespace kernel::detail {
bool OnPortWorker();
void QuiesceTimer(PKTIMER timer, PKDPC dpc);
} // namespace kernel::detail

namespace {

constexpr ULONG kKitTag = MakePoolTag('K', 'i', 't', ' ');

// The adapters by the device extension they live in.
struct AdapterTable {
    win::Mutex mutex;
    std::unordered_map<void*, KStreamAdapter*> adapters TEVOK_GUARDED_BY(mutex);
};

// The table is a function-local static, so it is built on first use and is ready for the first
// adapter whatever the order of static initialisation. Code that touches the map takes its mutex
// first.
AdapterTable& Adapters()
{
    static AdapterTable table;
    return table;
}

KStreamMiniDriver* g_driver = nullptr;
// The port configuration of the SRB_INITIALIZE_DEVICE being served on this thread: the adapter's
// constructor records the stream descriptor size there.
thread_local PPORT_CONFIGURATION_INFORMATION t_config = nullptr;

// Recovers the KStream from the pointer that HookUp stored in the stream extension. With no stream
// behind the object the request is still completed, since the port waits for each block it hands
// out.
void StreamReceiveData(PHW_STREAM_REQUEST_BLOCK srb)
{
    if (KStream* s = KStream::FromStreamObject(srb->StreamObject))
        s->ReceiveData(srb);
    else
        KStream::CompleteRequest(srb, STATUS_INVALID_PARAMETER);
}

void StreamReceiveControl(PHW_STREAM_REQUEST_BLOCK srb)
{
    if (KStream* s = KStream::FromStreamObject(srb->StreamObject))
        s->ReceiveControl(srb);
    else
        KStream::CompleteRequest(srb, STATUS_INVALID_PARAMETER);
}

// Nonpaged and zeroed: the URB may be touched at raised IRQL, and the UsbBuild macros fill in just
// the fields of their own request type. The caller owns the result and frees it with ExFreePool;
// null means the pool had no room.
PURB NewUrb()
{
    auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, sizeof(URB), kKitTag));
    if (urb)
        std::memset(urb, 0, sizeof(URB));
    return urb;
}

// Completion routine for the blocking SubmitUrb; context is the event on that thread's stack.
// Returning STATUS_MORE_PROCESSING_REQUIRED stops the I/O manager from finishing the IRP, so the
// waiting thread still owns it and can read its status and free it.
NTSTATUS SyncDone(PDEVICE_OBJECT, PIRP, PVOID context)
{
    KeSetEvent(static_cast<PKEVENT>(context), 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

} // namespace

// ---- Pool objects -------------------------------------------------------------------------
void* KPoolObject::operator new(std::size_t size, POOL_TYPE pool, ULONG tag) noexcept
{
    return ExAllocatePoolWithTag(pool, size, tag);
}
void KPoolObject::operator delete(void* p) noexcept { ExFreePool(p); }
// Counterpart of the placement form of operator new: it is called when a constructor throws after
// that allocation. An ordinary delete goes through the one-argument form.
void KPoolObject::operator delete(void* p, POOL_TYPE, ULONG) noexcept { ExFreePool(p); }

// ---- Driver -------------------------------------------------------------------------------
KStreamMiniDriver::KStreamMiniDriver() = default;

KStreamMiniDriver::~KStreamMiniDriver()
{
    if (m_registryPath.Buffer)
        ExFreePool(m_registryPath.Buffer);
}

KStreamMiniDriver* KStreamMiniDriver::Instance() { return g_driver; }

// Takes ownership of driver: on each failure path after the null test the object is deleted here,
// and on success Unload deletes it. A null driver is reported as a failed allocation, so the
// result of a non-throwing new can be passed straight in.
NTSTATUS KStreamMiniDriver::Start(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath, KStreamMiniDriver* driver)
{
    if (!driver)
        return STATUS_INSUFFICIENT_RESOURCES;
    driver->m_driverObject = driverObject;
    if (registryPath && registryPath->Buffer) {
        // Length counts bytes without a terminator, so the copy gets one extra WCHAR. A path of 20
        // characters has Length 40, takes 42 bytes, and gets its zero at index 20. The destructor
        // frees the copy.
        const USHORT bytes = registryPath->Length;
        auto* copy = static_cast<PWSTR>(ExAllocatePoolWithTag(NonPagedPool, bytes + sizeof(WCHAR), kKitTag));
        if (!copy) {
            delete driver;
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        std::memcpy(copy, registryPath->Buffer, bytes);
        copy[bytes / sizeof(WCHAR)] = 0;
        driver->m_registryPath = {bytes, USHORT(bytes + sizeof(WCHAR)), copy};
    }
    driverObject->DriverUnload = &KStreamMiniDriver::Unload;
    // Published before DriverEntry runs, because registering the adapter from there can bring in
    // requests, and ReceivePacket turns them down while g_driver is null. The registry path has to
    // be in place by now too, since Register passes it on.
    g_driver = driver;
    const NTSTATUS status = driver->DriverEntry(&driver->m_registryPath);
    if (!NT_SUCCESS(status)) {
        // Undone in this order so that ReceivePacket and Instance no longer see the object by the
        // time it is deleted.
        g_driver = nullptr;
        driverObject->DriverUnload = nullptr;
        delete driver;
    }
    return status;
}

void KStreamMiniDriver::Unload(PDRIVER_OBJECT)
{
    KStreamMiniDriver* driver = g_driver;
    g_driver = nullptr;
    delete driver;
}

// The caller fills in the rest of data; the three entry points set here overwrite whatever it
// held, so that requests, cancels and timeouts pass through the static routers below. Needs
// m_driverObject and m_registryPath, which Start sets before it calls DriverEntry.
NTSTATUS KStreamMiniDriver::Register(HW_INITIALIZATION_DATA& data)
{
    data.HwReceivePacket = &KStreamMiniDriver::ReceivePacket;
    data.HwCancelPacket = &KStreamMiniDriver::CancelPacket;
    data.HwRequestTimeoutHandler = &KStreamMiniDriver::RequestTimeout;
    return StreamClassRegisterAdapter(m_driverObject, &m_registryPath, &data);
}

// Runs the destructor without freeing memory, because the adapter lives inside the device
// extension and that storage isn't the driver's to release. The destructor also takes the adapter
// out of the table, so later lookups for this extension find nothing. The request succeeds even
// when no adapter was there.
void KStreamMiniDriver::UninitializeDevice(PHW_STREAM_REQUEST_BLOCK srb)
{
    if (KStreamAdapter* adapter = KStreamAdapter::FromExtension(srb->HwDeviceExtension))
        adapter->~KStreamAdapter();
    KStreamAdapter::CompleteRequest(srb, STATUS_SUCCESS);
}

void KStreamMiniDriver::PagingOutDriver(PHW_STREAM_REQUEST_BLOCK srb)
{
    KStreamAdapter::CompleteRequest(srb, STATUS_NOT_IMPLEMENTED);
}

// Routes a device-level request in two steps. The first switch takes the commands that create the
// adapter, destroy it or don't need it; the second runs once the adapter has been found by its
// extension. Each branch either completes the block itself or hands it to a handler that takes on
// that duty.
void KStreamMiniDriver::ReceivePacket(PHW_STREAM_REQUEST_BLOCK srb)
{
    KStreamMiniDriver* driver = g_driver;
    if (!driver) {
        KStreamAdapter::CompleteRequest(srb, STATUS_NOT_IMPLEMENTED);
        return;
    }
    switch (srb->Command) {
    case SRB_INITIALIZE_DEVICE:
        // Set just around CreateAdapter, so the adapter has to be constructed on this thread
        // before that call returns if its descriptor size is to reach the port. Clearing it
        // afterwards keeps a later constructor from writing through a stale pointer.
        t_config = srb->CommandData.ConfigInfo;
        driver->CreateAdapter(srb);
        t_config = nullptr;
        return;
    case SRB_UNINITIALIZE_DEVICE: driver->UninitializeDevice(srb); return;
    case SRB_PAGING_OUT_DRIVER: driver->PagingOutDriver(srb); return;
    default: break;
    }
    KStreamAdapter* adapter = KStreamAdapter::FromExtension(srb->HwDeviceExtension);
    if (!adapter) {
        KStreamAdapter::CompleteRequest(srb, STATUS_IO_DEVICE_ERROR);
        return;
    }
    switch (srb->Command) {
    case SRB_GET_STREAM_INFO: adapter->GetStreamInfo(srb); break;
    case SRB_OPEN_STREAM: {
        // The stream number comes from the request, so GetStream decides whether it exists; a null
        // answer ends the open with STATUS_INVALID_PARAMETER before anything is hooked up.
        KStream* stream = srb->StreamObject ? adapter->GetStream(srb->StreamObject->StreamNumber) : nullptr;
        if (!stream) {
            KStreamAdapter::CompleteRequest(srb, STATUS_INVALID_PARAMETER);
            break;
        }
        // Hooked up before Open, so that the open handler already finds the stream object, and the
        // data and control routines are set before the port learns that the open succeeded.
        stream->HookUp(srb->StreamObject);
        stream->Open(srb);
        break;
    }
    case SRB_CLOSE_STREAM: {
        KStream* stream = KStream::FromStreamObject(srb->StreamObject);
        if (!stream) {
            KStreamAdapter::CompleteRequest(srb, STATUS_INVALID_PARAMETER);
            break;
        }
        // The reverse of opening: Close still sees m_streamObject and the master clock, which
        // Unhook then drops.
        stream->Close(srb);
        stream->Unhook();
        break;
    }
    case SRB_OPEN_DEVICE_INSTANCE: adapter->OpenDeviceInstance(srb); break;
    case SRB_CLOSE_DEVICE_INSTANCE: adapter->CloseDeviceInstance(srb); break;
    case SRB_GET_DEVICE_PROPERTY: adapter->GetDeviceProperty(srb); break;
    case SRB_SET_DEVICE_PROPERTY: adapter->SetDeviceProperty(srb); break;
    case SRB_CHANGE_POWER_STATE: adapter->ChangePowerState(srb); break;
    case SRB_GET_DATA_INTERSECTION: adapter->DataIntersection(srb); break;
    case SRB_INITIALIZATION_COMPLETE: adapter->InitializationComplete(srb); break;
    case SRB_SURPRISE_REMOVAL: adapter->SurpriseRemoval(srb); break;
    default: adapter->OtherCommand(srb); break;
    }
}

// With no adapter for the extension nothing is done here, not even a completion; otherwise
// CancelRequest decides how the block is finished.
void KStreamMiniDriver::CancelPacket(PHW_STREAM_REQUEST_BLOCK srb)
{
    if (KStreamAdapter* adapter = KStreamAdapter::FromExtension(srb->HwDeviceExtension))
        adapter->CancelRequest(srb);
}

void KStreamMiniDriver::RequestTimeout(PHW_STREAM_REQUEST_BLOCK srb)
{
    if (KStreamAdapter* adapter = KStreamAdapter::FromExtension(srb->HwDeviceExtension))
        adapter->RequestTimeout(srb);
}

// ---- Adapter ------------------------------------------------------------------------------
KStreamAdapter::KStreamAdapter(PVOID deviceExtension, const HW_STREAM_HEADER& header)
    : m_deviceExtension(deviceExtension), m_header(header)
{
    {
        AdapterTable& t = Adapters();
        win::LockGuard lock(t.mutex);
        t.adapters[deviceExtension] = this;
    }
    // The comparison makes sure the size goes into the configuration of this very device. An
    // adapter constructed outside SRB_INITIALIZE_DEVICE finds t_config null and skips the step.
    if (t_config && t_config->HwDeviceExtension == deviceExtension)
        t_config->StreamDescriptorSize = StreamDescriptorSize();
}

KStreamAdapter::~KStreamAdapter()
{
    AdapterTable& t = Adapters();
    win::LockGuard lock(t.mutex);
    auto it = t.adapters.find(m_deviceExtension);
    // The entry is erased only if it still points to this object; if another adapter has since
    // been registered on the same extension, its entry stays.
    if (it != t.adapters.end() && it->second == this)
        t.adapters.erase(it);
}

KStreamAdapter* KStreamAdapter::FromExtension(PVOID deviceExtension)
{
    AdapterTable& t = Adapters();
    win::LockGuard lock(t.mutex);
    auto it = t.adapters.find(deviceExtension);
    return it == t.adapters.end() ? nullptr : it->second;
}

// These handlers answer at once for an adapter that doesn't support the command. Code that takes
// the place of one has to complete the srb itself, now or later, because ReceivePacket does
// nothing more with it.
void KStreamAdapter::OpenDeviceInstance(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStreamAdapter::CloseDeviceInstance(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStreamAdapter::GetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStreamAdapter::SetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStreamAdapter::ChangePowerState(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_SUCCESS); }
void KStreamAdapter::OtherCommand(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStreamAdapter::DataIntersection(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStreamAdapter::InitializationComplete(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_SUCCESS); }
void KStreamAdapter::SurpriseRemoval(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_SUCCESS); }
void KStreamAdapter::RequestTimeout(PHW_STREAM_REQUEST_BLOCK) { }

// The flag tells whether the block belongs to a stream or to the device, which decides the
// notification used to complete it. A read goes to its stream, which may hold it in a queue of its
// own and must take it out before completing it; other stream requests are completed as cancelled
// right here.
void KStreamAdapter::CancelRequest(PHW_STREAM_REQUEST_BLOCK srb)
{
    if (srb->Flags & SRB_HW_FLAGS_STREAM_REQUEST) {
        KStream* stream = KStream::FromStreamObject(srb->StreamObject);
        if (stream && srb->Command == SRB_READ_DATA)
            stream->CancelRead(srb);
        else
            KStream::CompleteRequest(srb, STATUS_CANCELLED);
        return;
    }
    CompleteRequest(srb, STATUS_CANCELLED);
}

// Counts at least one information entry: with 0 streams the result is the header plus 1 entry,
// with 3 streams the header plus 3. The constructor reports this size to the port and
// GetStreamInfo returns it as the bytes transferred, so both must come from here.
ULONG KStreamAdapter::StreamDescriptorSize() const
{
    const ULONG streams = m_header.NumberOfStreams == 0 ? 1 : m_header.NumberOfStreams;
    return ULONG(sizeof(HW_STREAM_HEADER) + streams * sizeof(HW_STREAM_INFORMATION));
}

void KStreamAdapter::GetStreamInfo(PHW_STREAM_REQUEST_BLOCK srb)
{
    PHW_STREAM_DESCRIPTOR d = srb->CommandData.StreamBuffer;
    if (!d) {
        CompleteRequest(srb, STATUS_INVALID_PARAMETER);
        return;
    }
    // The header is copied whole, then its entry size is set from the real structure, so the value
    // the adapter's author put in that field doesn't matter.
    d->StreamHeader = m_header;
    d->StreamHeader.SizeOfHwStreamInformation = sizeof(HW_STREAM_INFORMATION);
    // StreamInfo is the first element of an array that runs on past the descriptor structure; the
    // buffer has room for it because the port was given StreamDescriptorSize beforehand.
    HW_STREAM_INFORMATION* info = &d->StreamInfo;
    for (ULONG i = 0; i < m_header.NumberOfStreams; ++i) {
        KStream* s = GetStream(i);
        // A missing stream gets a zeroed entry instead of being skipped, so that entry i keeps
        // describing stream number i.
        info[i] = s ? s->StreamInformation() : HW_STREAM_INFORMATION{};
    }
    srb->ActualBytesTransferred = StreamDescriptorSize();
    CompleteRequest(srb, STATUS_SUCCESS);
}

// For device-level requests; stream requests go through KStream::CompleteRequest. The status must
// be stored before the notification, because the block belongs to the port again from then on and
// may not be touched.
void KStreamAdapter::CompleteRequest(PHW_STREAM_REQUEST_BLOCK srb, NTSTATUS status)
{
    srb->Status = status;
    StreamClassDeviceNotification(DeviceRequestComplete, srb->HwDeviceExtension, srb);
}

// ---- Stream -------------------------------------------------------------------------------
KStream::KStream() = default;
KStream::~KStream() = default;

void KStream::InitializeStream(KStreamAdapter* adapter, ULONG index, const HW_STREAM_INFORMATION& info)
{
    m_adapter = adapter;
    m_index = index;
    m_info = info;
}

// The stream extension holds nothing but a pointer to the KStream, written by HookUp. The result
// is null for a missing object or extension.
KStream* KStream::FromStreamObject(PHW_STREAM_OBJECT streamObject)
{
    if (!streamObject || !streamObject->HwStreamExtension)
        return nullptr;
    return *static_cast<KStream**>(streamObject->HwStreamExtension);
}

// Ties this stream to the port's object. HwStreamExtension must be non-null and have room for one
// pointer. From here on the port calls the two static receivers, which find their way back through
// that pointer.
void KStream::HookUp(PHW_STREAM_OBJECT streamObject)
{
    m_streamObject = streamObject;
    m_masterClock = nullptr;
    *static_cast<KStream**>(streamObject->HwStreamExtension) = this;
    streamObject->ReceiveDataPacket = &StreamReceiveData;
    streamObject->ReceiveControlPacket = &StreamReceiveControl;
    streamObject->Dma = FALSE;
    streamObject->Pio = TRUE;
}

void KStream::Unhook()
{
    m_streamObject = nullptr;
    m_masterClock = nullptr;
}

// Reads and writes have handlers of their own; any other command on the data path is completed as
// not implemented, so no block is left open.
void KStream::ReceiveData(PHW_STREAM_REQUEST_BLOCK srb)
{
    switch (srb->Command) {
    case SRB_READ_DATA: ReceiveRead(srb); break;
    case SRB_WRITE_DATA: WriteData(srb); break;
    default: CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); break;
    }
}

void KStream::ReceiveControl(PHW_STREAM_REQUEST_BLOCK srb) { DispatchControl(srb); }

void KStream::DispatchControl(PHW_STREAM_REQUEST_BLOCK srb)
{
    switch (srb->Command) {
    case SRB_GET_STREAM_STATE: return GetState(srb);
    case SRB_SET_STREAM_STATE: return SetState(srb);
    case SRB_GET_STREAM_PROPERTY: return GetStreamProperty(srb);
    case SRB_SET_STREAM_PROPERTY: return SetStreamProperty(srb);
    case SRB_OPEN_MASTER_CLOCK: return OpenMasterClock(srb);
    case SRB_INDICATE_MASTER_CLOCK: return IndicateMasterClock(srb);
    case SRB_CLOSE_MASTER_CLOCK: return CloseMasterClock(srb);
    case SRB_SET_STREAM_RATE: return SetStreamRate(srb);
    case SRB_PROPOSE_DATA_FORMAT: return ProposeFormat(srb);
    default: return OtherControl(srb);
    }
}

// As with the adapter, these handlers finish the request on the spot for a stream that lacks the
// feature. A handler that keeps the block instead must complete it later with
// KStream::CompleteRequest.
void KStream::ReceiveRead(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStream::WriteData(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStream::GetState(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStream::SetState(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStream::GetStreamProperty(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStream::SetStreamProperty(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStream::OpenMasterClock(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStream::SetStreamRate(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStream::ProposeFormat(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
void KStream::OtherControl(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_NOT_IMPLEMENTED); }
// Open and Close complete through the adapter, not through the stream's own CompleteRequest,
// because SRB_OPEN_STREAM and SRB_CLOSE_STREAM arrive as device requests by way of ReceivePacket.
void KStream::Open(PHW_STREAM_REQUEST_BLOCK srb) { KStreamAdapter::CompleteRequest(srb, STATUS_SUCCESS); }
void KStream::Close(PHW_STREAM_REQUEST_BLOCK srb) { KStreamAdapter::CompleteRequest(srb, STATUS_SUCCESS); }
void KStream::CancelRead(PHW_STREAM_REQUEST_BLOCK srb) { CompleteRequest(srb, STATUS_CANCELLED); }

void KStream::CloseMasterClock(PHW_STREAM_REQUEST_BLOCK srb)
{
    m_masterClock = nullptr;
    CompleteRequest(srb, STATUS_NOT_IMPLEMENTED);
}

void KStream::IndicateMasterClock(PHW_STREAM_REQUEST_BLOCK srb)
{
    m_masterClock = srb->CommandData.MasterClockHandle;
    CompleteRequest(srb, STATUS_SUCCESS);
}

void KStream::CompleteRequest(PHW_STREAM_REQUEST_BLOCK srb, NTSTATUS status)
{
    srb->Status = status;
    StreamClassStreamNotification(StreamRequestComplete, srb->StreamObject, srb);
}

// ---- USB ----------------------------------------------------------------------------------
KUsbLowerDevice::KUsbLowerDevice() = default;
KUsbLowerDevice::~KUsbLowerDevice() { ReleaseResources(); }

// Just remembers the physical device object, to which both SubmitUrb forms send their requests.
// Until this has succeeded they return STATUS_INVALID_DEVICE_REQUEST.
NTSTATUS KUsbLowerDevice::Initialize(PDEVICE_OBJECT physicalDeviceObject)
{
    if (!physicalDeviceObject)
        return STATUS_INVALID_PARAMETER;
    m_pdo = physicalDeviceObject;
    return STATUS_SUCCESS;
}

// Keeps a plain pointer, so the interface has to outlive its use here. Once kMaxInterfaces are
// held, a further one is not recorded and ActivateConfiguration won't select it.
void KUsbLowerDevice::AddInterface(KUsbInterface* iface)
{
    if (m_interfaceCount < kMaxInterfaces)
        m_interfaces[m_interfaceCount++] = iface;
}

void KUsbLowerDevice::AddPipe(KUsbPipe* pipe)
{
    if (m_pipeCount < kMaxPipes) {
        m_pipes[m_pipeCount++] = pipe;
        // The back pointer is set only for a pipe that got a slot; the pipe's destructor uses it
        // to take itself off this list.
        pipe->m_listedBy = this;
    }
}

// Compacts the array in place and keeps the order: removing B from A, B, C leaves A, C and a count
// of 2. The back pointer is cleared so that the pipe's destructor won't come here again.
void KUsbLowerDevice::RemovePipe(KUsbPipe* pipe)
{
    int kept = 0;
    for (int i = 0; i < m_pipeCount; ++i)
        if (m_pipes[i] != pipe)
            m_pipes[kept++] = m_pipes[i];
    m_pipeCount = kept;
    pipe->m_listedBy = nullptr;
}

// Runs from the destructor too, and may be called repeatedly. Afterwards both lists are empty, so
// interfaces and pipes must be added again before another ActivateConfiguration.
void KUsbLowerDevice::ReleaseResources()
{
    if (m_configuration) {
        ExFreePool(m_configuration);
        m_configuration = nullptr;
    }
    for (int i = 0; i < m_pipeCount; ++i) {
        m_pipes[i]->Unbind();
        // Without this a pipe destroyed after the device would call RemovePipe on an object that
        // is gone.
        m_pipes[i]->m_listedBy = nullptr;
    }
    m_pipeCount = 0;
    m_interfaceCount = 0;
}

// Reads the configuration descriptor, picks out the registered interfaces that belong to
// configurationValue, selects the configuration, then gives the interfaces their handles and binds
// the pipes by endpoint address. Interfaces and pipes therefore have to be added first.
NTSTATUS KUsbLowerDevice::ActivateConfiguration(UCHAR configurationValue, ULONG maxConfigurationSize)
{
    if (!m_pdo)
        return STATUS_INVALID_DEVICE_REQUEST;
    if (maxConfigurationSize < sizeof(USB_CONFIGURATION_DESCRIPTOR))
        return STATUS_INVALID_PARAMETER;
    auto* buffer =
        static_cast<PUSB_CONFIGURATION_DESCRIPTOR>(ExAllocatePoolWithTag(NonPagedPool, maxConfigurationSize, kKitTag));
    if (!buffer)
        return STATUS_INSUFFICIENT_RESOURCES;
    URB get{};
    UsbBuildGetDescriptorRequest(&get, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0,
                                 buffer, nullptr, maxConfigurationSize, nullptr);
    NTSTATUS status = SubmitUrb(&get);
    // The bus writes the number of bytes it moved back into the URB, so this is what arrived, not
    // what was asked for. The fixed part of the descriptor must be complete before its fields are
    // read.
    const ULONG received = get.UrbControlDescriptorRequest.TransferBufferLength;
    if (NT_SUCCESS(status) && received < sizeof(USB_CONFIGURATION_DESCRIPTOR))
        status = STATUS_DEVICE_DATA_ERROR;
    if (NT_SUCCESS(status) && buffer->bConfigurationValue != configurationValue)
        status = STATUS_INVALID_PARAMETER;
    if (!NT_SUCCESS(status)) {
        ExFreePool(buffer);
        return status;
    }
    // Parsing trusts wTotalLength, so it is cut to the bytes at hand: a device that claims 200
    // with 128 received is parsed as 128. The cast loses nothing, as received is smaller than a
    // 16-bit value here.
    if (buffer->wTotalLength > received)
        buffer->wTotalLength = USHORT(received);

    // One slot more than there can be interfaces: the zeroed entry after the last used one has a
    // null InterfaceDescriptor, which ends the list for USBD_CreateConfigurationRequestEx.
    USBD_INTERFACE_LIST_ENTRY list[kMaxInterfaces + 1] = {};
    // Runs parallel to list, since skipped interfaces shift the positions: if only m_interfaces[0]
    // and m_interfaces[2] match, listed[1] is m_interfaces[2].
    KUsbInterface* listed[kMaxInterfaces] = {};
    int n = 0;
    for (int i = 0; i < m_interfaceCount; ++i) {
        KUsbInterface* iface = m_interfaces[i];
        if (iface->ConfigurationValue() != configurationValue)
            continue;
        // The three -1 arguments leave class, subclass and protocol open; interface number and
        // alternate setting alone pick the descriptor.
        list[n].InterfaceDescriptor = USBD_ParseConfigurationDescriptorEx(buffer, buffer, iface->InterfaceNumber(),
                                                                          iface->AlternateSetting(), -1, -1, -1);
        if (!list[n].InterfaceDescriptor) {
            ExFreePool(buffer);
            return STATUS_INVALID_PARAMETER;
        }
        listed[n++] = iface;
    }
    // With n at 0 nothing registered belongs to this configuration, which is reported as a bad
    // parameter; a null URB with n above 0 means the allocation failed.
    PURB select = n ? USBD_CreateConfigurationRequestEx(buffer, list) : nullptr;
    if (!select) {
        ExFreePool(buffer);
        return n ? STATUS_INSUFFICIENT_RESOURCES : STATUS_INVALID_PARAMETER;
    }
    status = SubmitUrb(select);
    if (NT_SUCCESS(status)) {
        for (int i = 0; i < n; ++i) {
            // Interface points into the select URB, where the bus has filled in the handles. That
            // is why select is freed only after this loop.
            PUSBD_INTERFACE_INFORMATION info = list[i].Interface;
            listed[i]->SetHandle(info->InterfaceHandle);
            for (ULONG p = 0; p < info->NumberOfPipes; ++p)
                for (int k = 0; k < m_pipeCount; ++k)
                    if (m_pipes[k]->EndpointAddress() == info->Pipes[p].EndpointAddress)
                        m_pipes[k]->Bind(info->Pipes[p]);
        }
        // The earlier descriptor is replaced only now that the new selection has succeeded; on
        // failure it stays and the new buffer is freed. On success m_configuration owns buffer
        // until ReleaseResources or the next activation.
        if (m_configuration)
            ExFreePool(m_configuration);
        m_configuration = buffer;
    } else {
        ExFreePool(buffer);
    }
    ExFreePool(select);
    return status;
}

NTSTATUS KUsbLowerDevice::GetDeviceDescriptor(PUSB_DEVICE_DESCRIPTOR descriptor)
{
    URB urb{};
    UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_DEVICE_DESCRIPTOR_TYPE, 0, 0,
                                 descriptor, nullptr, sizeof(USB_DEVICE_DESCRIPTOR), nullptr);
    NTSTATUS status = SubmitUrb(&urb);
    // A transfer can succeed with fewer bytes than requested; a partly filled descriptor is turned
    // into an error.
    if (NT_SUCCESS(status) && urb.UrbControlDescriptorRequest.TransferBufferLength < sizeof(USB_DEVICE_DESCRIPTOR))
        status = STATUS_DEVICE_DATA_ERROR;
    return status;
}

// Builds the URB without sending it. The caller submits it, keeps buffer alive until the transfer
// is over, and frees the URB with ExFreePool. Null means no memory.
PURB KUsbLowerDevice::BuildVendorRequest(PVOID buffer, ULONG length, UCHAR reservedBits, UCHAR request, USHORT value,
                                         BOOLEAN in, BOOLEAN shortOk, PURB link, USHORT index, USHORT function)
{
    PURB urb = NewUrb();
    if (!urb)
        return nullptr;
    const ULONG flags = (in ? USBD_TRANSFER_DIRECTION_IN : 0) | (shortOk ? USBD_SHORT_TRANSFER_OK : 0);
    UsbBuildVendorRequest(urb, function, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST), flags, reservedBits, request,
                          value, index, buffer, nullptr, length, link);
    return urb;
}

PIRP KUsbLowerDevice::AllocateIrp() { return IoAllocateIrp(1, FALSE); }

// Blocking form: sends the URB and returns once the bus is done with it, so the caller may free
// urb and its buffers straight afterwards. A timeoutMs of 0 waits without limit.
NTSTATUS KUsbLowerDevice::SubmitUrb(PURB urb, ULONG timeoutMs)
{
    if (!m_pdo || !urb)
        return STATUS_INVALID_DEVICE_REQUEST;
    // A completion routine may not wait for another completion of its own bus.
    if (kernel::detail::OnPortWorker())
        return STATUS_INVALID_DEVICE_REQUEST;
    PIRP irp = IoAllocateIrp(1, FALSE);
    if (!irp)
        return STATUS_INSUFFICIENT_RESOURCES;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoSetNextInternalDeviceControl(irp, IOCTL_INTERNAL_USB_SUBMIT_URB, urb);
    IoSetCompletionRoutine(irp, &SyncDone, &done, TRUE, TRUE, TRUE);
    // The limit counts from the submission: an absolute due time fixed before the bus sees the
    // request, however late this thread gets to its wait.
    LARGE_INTEGER due;
    KeQuerySystemTime(&due);
    // System time runs in units of 100 ns, so a limit of 500 ms adds 5,000,000. A positive due
    // time is read by the wait as absolute.
    due.QuadPart += LONGLONG(timeoutMs) * 10000;
    NTSTATUS status = IoCallDriver(m_pdo, irp);
    if (status == STATUS_PENDING) {
        if (KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, timeoutMs ? &due : nullptr) == STATUS_TIMEOUT) {
            IoCancelIrp(irp);
            // Cancelling only asks for an early end. The bus may still use the IRP, the URB and
            // the event on this stack until SyncDone has run, so this second wait has no limit;
            // leaving earlier would free memory still in use.
            KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
            IoFreeIrp(irp);
            return STATUS_TIMEOUT;
        }
        status = irp->IoStatus.Status;
    }
    IoFreeIrp(irp);
    return status;
}

// Non-blocking form. The caller owns irp and urb and keeps both alive until routine has run, which
// happens on success, error and cancel alike. If an argument or the device is missing, nothing is
// sent and routine isn't called.
NTSTATUS KUsbLowerDevice::SubmitUrb(PIRP irp, PURB urb, PIO_COMPLETION_ROUTINE routine, PVOID context)
{
    if (!m_pdo || !irp || !urb)
        return STATUS_INVALID_DEVICE_REQUEST;
    IoSetNextInternalDeviceControl(irp, IOCTL_INTERNAL_USB_SUBMIT_URB, urb);
    IoSetCompletionRoutine(irp, routine, context, TRUE, TRUE, TRUE);
    return IoCallDriver(m_pdo, irp);
}

// Records which interface and alternate setting to select and registers with the device; a handle
// arrives later through SetHandle, when ActivateConfiguration succeeds.
NTSTATUS KUsbInterface::Initialize(KUsbLowerDevice& device, UCHAR interfaceNumber, UCHAR configurationValue,
                                   UCHAR alternateSetting)
{
    m_device = &device;
    m_number = interfaceNumber;
    m_configurationValue = configurationValue;
    m_alternate = alternateSetting;
    device.AddInterface(this);
    return STATUS_SUCCESS;
}

KUsbPipe::~KUsbPipe()
{
    if (m_listedBy)
        m_listedBy->RemovePipe(this);
}

// Registers the pipe with the interface's device, so the interface must be initialised first. The
// pipe has no usable handle until ActivateConfiguration finds its endpoint address and calls Bind.
void KUsbPipe::Initialize(KUsbInterface& iface, UCHAR endpointAddress, ULONG maximumTransferSize)
{
    m_interface = &iface;
    m_endpoint = endpointAddress;
    m_maxTransfer = maximumTransferSize;
    if (iface.Device())
        iface.Device()->AddPipe(this);
}

void KUsbPipe::Bind(const USBD_PIPE_INFORMATION& info)
{
    m_handle = info.PipeHandle;
    m_maxPacket = info.MaximumPacketSize;
}

void KUsbPipe::Unbind()
{
    m_handle = nullptr;
    m_maxPacket = 0;
}

// Copies m_handle into the URB at build time, so it must be built after Bind and not reused across
// a new configuration. shortOk matters for IN transfers alone; an OUT transfer gets flags 0.
PURB KUsbPipe::BuildBulkTransfer(ULONG length, PVOID buffer, BOOLEAN in, PURB link, BOOLEAN shortOk)
{
    PURB urb = NewUrb();
    if (!urb)
        return nullptr;
    const ULONG flags = in ? (USBD_TRANSFER_DIRECTION_IN | (shortOk ? USBD_SHORT_TRANSFER_OK : 0)) : 0;
    UsbBuildInterruptOrBulkTransferRequest(urb, sizeof(_URB_BULK_OR_INTERRUPT_TRANSFER), m_handle, buffer, nullptr,
                                           length, flags, link);
    return urb;
}

// Addresses the endpoint by its number rather than by the pipe handle, unlike BuildAbort and
// BuildReset, which need a bound pipe.
PURB KUsbPipe::BuildClearHalt()
{
    PURB urb = NewUrb();
    if (urb)
        UsbBuildFeatureRequest(urb, URB_FUNCTION_CLEAR_FEATURE_TO_ENDPOINT, USB_FEATURE_ENDPOINT_STALL, m_endpoint,
                               nullptr);
    return urb;
}

PURB KUsbPipe::BuildAbort()
{
    PURB urb = NewUrb();
    if (urb)
        UsbBuildPipeRequest(urb, URB_FUNCTION_ABORT_PIPE, m_handle);
    return urb;
}

PURB KUsbPipe::BuildReset()
{
    PURB urb = NewUrb();
    if (urb)
        UsbBuildPipeRequest(urb, URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL, m_handle);
    return urb;
}

// Blocks until the bus has answered, which is why the URB can be freed right after the call. It
// goes through the blocking SubmitUrb and is therefore refused on a port worker thread.
NTSTATUS KUsbPipe::Abort()
{
    PURB urb = BuildAbort();
    if (!urb)
        return STATUS_INSUFFICIENT_RESOURCES;
    const NTSTATUS status = SubmitUrb(urb);
    ExFreePool(urb);
    return status;
}

NTSTATUS KUsbPipe::Reset()
{
    PURB urb = BuildReset();
    if (!urb)
        return STATUS_INSUFFICIENT_RESOURCES;
    const NTSTATUS status = SubmitUrb(urb);
    ExFreePool(urb);
    return status;
}

NTSTATUS KUsbPipe::SubmitUrb(PURB urb, ULONG timeoutMs)
{
    KUsbLowerDevice* device = Device();
    return device ? device->SubmitUrb(urb, timeoutMs) : STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS KUsbPipe::SubmitUrb(PIRP irp, PURB urb, PIO_COMPLETION_ROUTINE routine, PVOID context)
{
    KUsbLowerDevice* device = Device();
    return device ? device->SubmitUrb(irp, urb, routine, context) : STATUS_INVALID_DEVICE_REQUEST;
}

// ---- Timers, threads ----------------------------------------------------------------------
KTimedCallback::KTimedCallback()
{
    KeInitializeTimer(&m_timer);
    KeInitializeDpc(&m_dpc, nullptr, nullptr);
}

// The timer and the DPC are members, so neither may still be queued when this object's storage
// goes away.
KTimedCallback::~KTimedCallback() { kernel::detail::QuiesceTimer(&m_timer, &m_dpc); }

// dueTime is in 100 ns units, negative for relative and positive for absolute: -10,000,000 fires
// one second from now. The result is TRUE if the timer was already set, in which case the new due
// time replaces the old one.
BOOLEAN KTimedCallback::Set(LONGLONG dueTime, PKDEFERRED_ROUTINE routine, PVOID context)
{
    // A DPC that is still queued must not be reinitialised, as that would reset an entry the
    // kernel has linked into its queue. The earlier routine and context stay in force then.
    if (!m_dpc.Inserted)
        KeInitializeDpc(&m_dpc, routine, context);
    LARGE_INTEGER due;
    due.QuadPart = dueTime;
    return KeSetTimer(&m_timer, due, &m_dpc);
}

// Takes the timer out of the queue and returns TRUE if it was pending. A DPC that the timer has
// already queued can still run after this.
BOOLEAN KTimedCallback::Cancel() { return KeCancelTimer(&m_timer); }

KSystemThread::~KSystemThread() { Release(); }

NTSTATUS KSystemThread::Start(PKSTART_ROUTINE routine, PVOID context, ACCESS_MASK access)
{
    HANDLE handle = nullptr;
    NTSTATUS status = PsCreateSystemThread(&handle, access, nullptr, nullptr, nullptr, routine, context);
    if (!NT_SUCCESS(status))
        return status;
    PVOID object = nullptr;
    // Swaps the handle for a referenced thread object, which Wait and SetPriority use. The
    // reference keeps the object valid even after the thread has ended, and the handle can be
    // closed either way.
    status = ObReferenceObjectByHandle(handle, access, PsThreadType, KernelMode, &object, nullptr);
    if (NT_SUCCESS(status))
        m_thread = static_cast<PKTHREAD>(object);
    ZwClose(handle);
    return status;
}

// A thread object becomes signalled when the thread ends, so this waits for its exit. A null
// timeout waits without limit.
NTSTATUS KSystemThread::Wait(PLARGE_INTEGER timeout)
{
    if (!m_thread)
        return STATUS_INVALID_HANDLE;
    return KeWaitForSingleObject(m_thread, Executive, KernelMode, FALSE, timeout);
}

KPRIORITY KSystemThread::SetPriority(KPRIORITY priority)
{
    return m_thread ? KeSetPriorityThread(m_thread, priority) : 0;
}

// Ends the thread that calls it, whichever object is involved, so it belongs in the thread's own
// routine.
void KSystemThread::Terminate(NTSTATUS status) { PsTerminateSystemThread(status); }

// Drops the reference but doesn't stop the thread. Whoever needs it to be finished has to call
// Wait first, since afterwards m_thread is null and Wait returns STATUS_INVALID_HANDLE.
void KSystemThread::Release()
{
    if (m_thread) {
        ObDereferenceObject(m_thread);
        m_thread = nullptr;
    }
}

// ---- Error log, registry ------------------------------------------------------------------
KErrorLogEntry::KErrorLogEntry(PVOID ioObject, USHORT dumpSize)
{
    const ULONG size = IO_ERROR_LOG_PACKET_HEADER_SIZE + dumpSize;
    // Tested before the cast to UCHAR, which would turn a size of 300 into 44 and yield a packet
    // too small for its dump. An oversized dump gets no packet.
    if (size <= ERROR_LOG_MAXIMUM_SIZE)
        m_packet = static_cast<PIO_ERROR_LOG_PACKET>(IoAllocateErrorLogEntry(ioObject, UCHAR(size)));
}

// Frees a packet that was allocated but not written.
KErrorLogEntry::~KErrorLogEntry()
{
    if (m_packet)
        IoFreeErrorLogEntry(m_packet);
}

void KErrorLogEntry::Write()
{
    if (m_packet)
        IoWriteErrorLogEntry(m_packet);
    // IoWriteErrorLogEntry takes the packet over, so the pointer is dropped to keep the destructor
    // from freeing it and a second Write from sending it again.
    m_packet = nullptr;
}

bool KErrorLogEntry::Write(PVOID ioObject, NTSTATUS errorCode, ULONG uniqueErrorValue, NTSTATUS finalStatus,
                           const void* dump, USHORT dumpSize)
{
    KErrorLogEntry entry(ioObject, dumpSize);
    if (!entry.IsValid())
        return false;
    PIO_ERROR_LOG_PACKET p = entry.Packet();
    p->DumpDataSize = dumpSize;
    // The insertion strings would start right behind the dump data, so the offset is the header
    // size plus the dump size.
    p->StringOffset = USHORT(IO_ERROR_LOG_PACKET_HEADER_SIZE + dumpSize);
    p->ErrorCode = errorCode;
    p->UniqueErrorValue = uniqueErrorValue;
    p->FinalStatus = finalStatus;
    if (dump && dumpSize)
        std::memcpy(entry.Dump(), dump, dumpSize);
    entry.Write();
    return true;
}

// The result of the open is kept in m_status, as a constructor can't return it. The attributes
// refer to path without copying it, which is enough since they are needed just for this call.
// OBJ_KERNEL_HANDLE keeps the handle out of reach of user mode.
KRegistryKey::KRegistryKey(PCWSTR path, ACCESS_MASK access)
{
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, path);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    m_status = ZwOpenKey(&m_handle, access, &attributes);
}

KRegistryKey::~KRegistryKey()
{
    if (m_handle)
        ZwClose(m_handle);
}
