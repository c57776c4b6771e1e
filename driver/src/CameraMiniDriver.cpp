/*
 * Connects the camera's single stream to the stream class driver. The entry point notes the
 * registry layout and starts the driver object, whose own DriverEntry registers the sizes and
 * callbacks' settings. For each device an adapter is then built inside the device extension,
 * publishing the property tables below. Its handlers either complete a request themselves or pass
 * it to the stream, and a request must not be touched once it has been completed.
 */
#include "CameraMiniDriver.h"

#include <atomic>
#include <iterator>

namespace kscam {

namespace {

// Set by the exported DriverEntry before the driver starts, and read through LegacyRegistry
// afterwards.
std::atomic<bool> g_legacyRegistry{false};

// Items of the transfer set: ids 1 to 7 are read, the rest written. The sets that read a fixed
// structure declare its size, so that shorter data never reaches them.
constexpr KSPROPERTY_ITEM Item(ULONG id, BOOLEAN get, ULONG minData, BOOLEAN set)
{
    return KSPROPERTY_ITEM{id, get, sizeof(KSPROPERTY), minData, set, nullptr, 0, nullptr, nullptr, 0};
}

const KSPROPERTY_ITEM kTransferItems[] = {
    Item(GET_FRAME_DATA, TRUE, 0, TRUE),
    Item(GET_COMMAND_RESPONSE, TRUE, 0, TRUE),
    Item(GET_BULK_TRANS_STATUS, TRUE, 0, TRUE),
    Item(GET_FRAME_SIZE, TRUE, 0, TRUE),
    Item(GET_DEVICE_NUMBER, TRUE, 0, TRUE),
    Item(GET_INITIALIZED, TRUE, 0, TRUE),
    Item(GET_DRIVER_VERSION, TRUE, 0, TRUE),
    Item(SET_COMMAND, FALSE, 1, TRUE),
    Item(SET_FRAME_TRANSFER_START, FALSE, 1, TRUE),
    Item(SET_FRAME_TRANSFER_STOP, FALSE, 1, TRUE),
    Item(SET_EVENT_HANDLES, FALSE, 5 * sizeof(ULONGLONG), TRUE),
    Item(SET_EVENT_HANDLES_RELEASE, FALSE, 1, TRUE),
    Item(SET_EVENT_MODE, FALSE, sizeof(ULONG), TRUE),
};

// Here the SET ids are readable too: getting one asks for the status belonging to that command
// instead of issuing it. Writing to this set is refused in SetDeviceProperty.
const KSPROPERTY_ITEM kStatusItems[] = {
    Item(GET_FRAME_DATA, TRUE, 0, TRUE),
    Item(GET_COMMAND_RESPONSE, TRUE, 0, TRUE),
    Item(GET_BULK_TRANS_STATUS, TRUE, 0, TRUE),
    Item(GET_FRAME_SIZE, TRUE, 0, TRUE),
    Item(GET_DEVICE_NUMBER, TRUE, 0, TRUE),
    Item(GET_INITIALIZED, TRUE, 0, TRUE),
    Item(SET_COMMAND, TRUE, 0, TRUE),
    Item(SET_FRAME_TRANSFER_START, TRUE, 0, TRUE),
    Item(SET_FRAME_TRANSFER_STOP, TRUE, 0, TRUE),
};

const KSPROPERTY_SET kDeviceProperties[] = {
    {&PROPSETID_CAMERA_TRANSFER, std::size(kTransferItems), kTransferItems, 0, nullptr},
    {&PROPSETID_CAMERA_STATUS, std::size(kStatusItems), kStatusItems, 0, nullptr},
};

const GUID kCategories[] = {KSCATEGORY_VIDEO, KSCATEGORY_CAPTURE};
const KSTOPOLOGY kTopology = {2, kCategories, 0, nullptr, 0, nullptr, nullptr, 0};

// The header keeps plain pointers to the tables, which works because they are static and outlive
// every adapter. The casts only satisfy the structure's non-const fields; the tables are constant
// and must not be written through them.
HW_STREAM_HEADER MakeHeader()
{
    HW_STREAM_HEADER h{};
    h.NumberOfStreams = 1;
    h.SizeOfHwStreamInformation = sizeof(HW_STREAM_INFORMATION);
    h.NumDevPropArrayEntries = std::size(kDeviceProperties);
    h.DevicePropertiesArray = const_cast<PKSPROPERTY_SET>(kDeviceProperties);
    h.Topology = const_cast<PKSTOPOLOGY>(&kTopology);
    return h;
}

// A key that exists but cannot be opened for reading counts as absent.
bool KeyOpens(PCWSTR path)
{
    KRegistryKey key(path, KEY_READ);
    return NT_SUCCESS(key.LastError());
}

} // namespace

bool LegacyRegistry() { return g_legacyRegistry; }

// ---- Driver -------------------------------------------------------------------------------

NTSTATUS CCameraMiniDriver::DriverEntry(PUNICODE_STRING /*registryPath*/)
{
    InitializeDriverWide();
    HW_INITIALIZATION_DATA data{};
    data.HwInitializationDataSize = sizeof data;
    // CreateAdapter constructs the adapter directly in this memory, so the size has to follow the
    // class.
    data.DeviceExtensionSize = sizeof(CCameraAdapter);
    data.PerRequestExtensionSize = 16;
    data.PerStreamExtensionSize = 8;
    data.FilterInstanceExtensionSize = 0;
    data.BusMasterDMA = FALSE;
    data.Dma24BitAddresses = FALSE;
    data.BufferAlignment = 3;
    // With synchronization off, the class driver does not serialize its calls, so handlers can
    // overlap and shared state needs its own protection.
    data.TurnOffSynchronization = TRUE;
    data.DmaBufferSize = 0;
    const NTSTATUS status = Register(data);
    if (NT_SUCCESS(status))
        m_deviceCounter = 0;
    return status;
}

void CCameraMiniDriver::CreateAdapter(PHW_STREAM_REQUEST_BLOCK srb)
{
    // The adapter has no other storage than the device extension, so without it the device cannot
    // be set up.
    if (!srb->HwDeviceExtension) {
        KStreamAdapter::CompleteRequest(srb, STATUS_IO_DEVICE_ERROR);
        return;
    }
    // Placement new allocates nothing: the memory belongs to the class driver, so the adapter may
    // be destroyed but never deleted.
    auto* adapter = new (srb->HwDeviceExtension) CCameraAdapter(srb->HwDeviceExtension, srb->CommandData.ConfigInfo);
    // The stream receives its device number here, before Initialize runs.
    adapter->AssignDeviceNumber(*this);
    // A controller whose USB set-up failed is still published and fails later requests.
    adapter->Stream().Initialize();
    KStreamAdapter::CompleteRequest(srb, STATUS_SUCCESS);
}

void CCameraMiniDriver::UninitializeDevice(PHW_STREAM_REQUEST_BLOCK srb)
{
    auto* adapter = static_cast<CCameraAdapter*>(KStreamAdapter::FromExtension(srb->HwDeviceExtension));
    // Refuses while a stream is still open, because tearing down the adapter would take the stream
    // object inside it away from its user.
    if (adapter && adapter->OpenStreams() != 0) {
        KStreamAdapter::CompleteRequest(srb, STATUS_ADAPTER_HARDWARE_ERROR);
        return;
    }
    KStreamMiniDriver::UninitializeDevice(srb);
}

void CCameraMiniDriver::PagingOutDriver(PHW_STREAM_REQUEST_BLOCK srb)
{
    KStreamAdapter::CompleteRequest(srb, STATUS_NOT_IMPLEMENTED);
}

// ---- Adapter ------------------------------------------------------------------------------

CCameraAdapter::CCameraAdapter(PVOID deviceExtension, PPORT_CONFIGURATION_INFORMATION config)
    : KStreamAdapter(deviceExtension, MakeHeader())
{
    // A missing configuration leaves the stream with a null physical device object instead of
    // being dereferenced here.
    m_stream.Attach(this, config ? config->PhysicalDeviceObject : nullptr);
}

// The stream's destructor shuts it down first, so the relay thread has ended before the memory goes.
CCameraAdapter::~CCameraAdapter() = default;

void CCameraAdapter::AssignDeviceNumber(CCameraMiniDriver& driver)
{
    m_deviceNumber = driver.NextDeviceNumber();
    m_stream.SetDeviceNumber(m_deviceNumber);
}

KStream* CCameraAdapter::GetStream(ULONG index) { return index == 0 ? &m_stream : nullptr; }

// Picks the stream's handler by property set. On those two branches completing the request is left
// to the stream; only an unknown set is completed here, so a request is not completed twice.
void CCameraAdapter::GetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb)
{
    const GUID& set = srb->CommandData.PropertyInfo->Property->Set;
    if (set == PROPSETID_CAMERA_TRANSFER)
        m_stream.GetTransferProperty(srb);
    else if (set == PROPSETID_CAMERA_STATUS)
        m_stream.GetStatusProperty(srb);
    else
        CompleteRequest(srb, STATUS_NOT_IMPLEMENTED);
}

void CCameraAdapter::SetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb)
{
    const GUID& set = srb->CommandData.PropertyInfo->Property->Set;
    if (set == PROPSETID_CAMERA_TRANSFER)
        m_stream.SetTransferProperty(srb);
    else
        CompleteRequest(srb, STATUS_NOT_IMPLEMENTED);
}

// Carries frame output across a power-down. Leaving D0 records whether output was on; returning to
// D0 switches it back on only in that case. The request succeeds whatever the stream calls do.
void CCameraAdapter::ChangePowerState(PHW_STREAM_REQUEST_BLOCK srb)
{
    const DEVICE_POWER_STATE state = srb->CommandData.DeviceState;
    m_powerState = state;
    m_stream.SetPowerState(state);
    if (state == PowerDeviceD0) {
        // Output is set to off first and then on if it was on before, so the stream goes through a
        // full off-to-on change. It is marked powered only after that.
        m_stream.RestoreFrameOutput(false);
        if (m_outputWasOn)
            m_stream.RestoreFrameOutput(true);
        m_stream.SetPowered(true);
    } else {
        // The output state is read before the pipe is aborted, since the return to D0 depends on
        // it. The abort is needed only when a frame is actually in transfer.
        m_outputWasOn = m_stream.FrameOutputOn();
        if (m_outputWasOn && m_stream.FrameTransferInProgress())
            m_stream.AbortFramePipe();
        m_stream.SetPowered(false);
    }
    CompleteRequest(srb, STATUS_SUCCESS);
}

void CCameraAdapter::DataIntersection(PHW_STREAM_REQUEST_BLOCK srb)
{
    PSTREAM_DATA_INTERSECT_INFO info = srb->CommandData.IntersectInfo;
    if (info->StreamNumber != 0) {
        CompleteRequest(srb, STATUS_NOT_IMPLEMENTED);
        return;
    }
    // Starting from 0 means a failure that reports no size passes on 0 bytes. The count goes into
    // the request before completion, after which the request is no longer ours.
    ULONG reported = 0;
    const NTSTATUS status = m_stream.Intersect(info, &reported);
    srb->ActualBytesTransferred = reported;
    CompleteRequest(srb, status);
}

void CCameraAdapter::SurpriseRemoval(PHW_STREAM_REQUEST_BLOCK srb)
{
    // The stream is shut down before the request completes, so the class driver does not carry on
    // with the removal while the stream is still working.
    m_stream.Shutdown();
    CompleteRequest(srb, STATUS_SUCCESS);
}

void CCameraAdapter::CancelRequest(PHW_STREAM_REQUEST_BLOCK srb)
{
    // A read may be held by the stream, so the stream has to take it back and deal with it;
    // completing it here as well could finish it twice. The remaining requests are completed as
    // cancelled, through the stream's routine or the adapter's according to the flag that tells
    // stream requests from device requests.
    if (srb->Command == SRB_READ_DATA && (srb->Flags & SRB_HW_FLAGS_STREAM_REQUEST)) {
        m_stream.CancelRead(srb);
        return;
    }
    if (srb->Flags & SRB_HW_FLAGS_STREAM_REQUEST)
        KStream::CompleteRequest(srb, STATUS_CANCELLED);
    else
        CompleteRequest(srb, STATUS_CANCELLED);
}

} // namespace kscam

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject,
                                                                       PUNICODE_STRING registryPath)
{
    // The class registry lives under Control; a system that only has it under Services is an
    // older one, on which the relay thread does not pause between its attempts.
    const bool control = kscam::KeyOpens(u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class");
    const bool services = kscam::KeyOpens(u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Class");
    // True only when Services opens and Control does not. If both open, or neither does, the
    // system is treated as a current one. The flag must be set before Start, because devices may
    // be created from then on.
    kscam::g_legacyRegistry = !control && services;
    // Non-paged memory keeps the driver object resident, so it can be reached at raised interrupt
    // levels, where a page fault would be fatal.
    auto* driver = new (NonPagedPool, kscam::kPoolTag) kscam::CCameraMiniDriver;
    if (!driver)
        return STATUS_INSUFFICIENT_RESOURCES;
    return KStreamMiniDriver::Start(driverObject, registryPath, driver);
}
