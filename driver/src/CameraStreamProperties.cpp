// The two private property sets: commands and replies, frames, the output switch, the device
// number and the notification set-up, with a status per id of the last failure.
#include "CameraMiniDriver.h"

#include <algorithm>
#include <cstring>

namespace kscam {

namespace {

constexpr ULONG kTransferLimitMs = 20000;
// What the dump's status field holds for a command or reply transfer that timed out.
constexpr NTSTATUS kDumpTimedOut = 4;

// Maps the two id ranges onto one status array: the get ids take 0 to 5, so SET_COMMAND lands on 6
// and the id after it on 7. Ids outside both ranges give -1, meaning that no status is kept for
// them.
int StatusIndex(ULONG id)
{
    if (id >= GET_FRAME_DATA && id <= GET_INITIALIZED)
        return static_cast<int>(id - GET_FRAME_DATA);
    if (id >= SET_COMMAND && id <= SET_FRAME_TRANSFER_STOP)
        return static_cast<int>(6 + id - SET_COMMAND);
    return -1;
}

// For frames and replies the real length is not known before the transfer, so the answer is the
// maximum a caller must be ready for.
ULONG SizeQueryAnswer(ULONG id)
{
    switch (id) {
    case GET_FRAME_DATA: return kMaxFrameBytes;
    case GET_COMMAND_RESPONSE: return kMaxResponseBytes;
    case GET_BULK_TRANS_STATUS:
    case GET_INITIALIZED: return 1;
    default: return 4;
    }
}

bool Stalled(PURB urb) { return urb->UrbHeader.Status == USBD_STATUS_STALL_PID; }

} // namespace

// Ids without a slot are ignored, so callers need not check. A success overwrites an earlier
// failure.
void CCameraStream::Record(ULONG id, ULONG status)
{
    const int index = StatusIndex(id);
    if (index >= 0)
        m_status[index] = status;
}

// The property handlers set the timeout counter to 0, which stops the class driver's timeout while
// they work. It is restored here before the request is handed back, and the request must not be
// touched afterwards.
void CCameraStream::Finish(PHW_STREAM_REQUEST_BLOCK srb, NTSTATUS status)
{
    srb->TimeoutCounter = srb->TimeoutOriginal;
    KStreamAdapter::CompleteRequest(srb, status);
}

// Carries three separate results: camStatus is kept for a later status query, dumpStatus goes into
// the error log, and completion is what the requester gets. The power-up paths pass no request, in
// which case the failure is just logged and recorded.
void CCameraStream::Fail(PHW_STREAM_REQUEST_BLOCK srb, ULONG id, ULONG camStatus, NTSTATUS dumpStatus,
                         NTSTATUS completion)
{
    LogPropertyError(PROPSETID_CAMERA_TRANSFER, id, dumpStatus);
    Record(id, camStatus);
    if (srb)
        Finish(srb, completion);
}

void CCameraStream::LogPropertyError(const GUID& set, ULONG id, NTSTATUS status)
{
    // The process and thread fields stay 0: the log is readable by others and keeps no addresses.
    UCHAR dump[kPropertyDumpSize] = {};
    // The fields are copied bytewise, so their offsets in the dump need no alignment.
    std::memcpy(dump + kDumpSetOffset, &set, sizeof set);
    std::memcpy(dump + kDumpIdOffset, &id, sizeof id);
    std::memcpy(dump + kDumpStatusOffset, &status, sizeof status);
    KStreamMiniDriver* driver = KStreamMiniDriver::Instance();
    KErrorLogEntry::Write(driver ? driver->DriverObject() : nullptr, MSG_PROPERTY_ERROR, 1, STATUS_UNSUCCESSFUL, dump,
                          sizeof dump);
}

void CCameraStream::LogFrameEvent(NTSTATUS code, ULONG unique)
{
    const ULONG number = m_deviceNumber;
    KStreamMiniDriver* driver = KStreamMiniDriver::Instance();
    KErrorLogEntry::Write(driver ? driver->DriverObject() : nullptr, code, unique, STATUS_UNSUCCESSFUL, &number,
                          sizeof number);
}

// When this returns false the request has already been completed, so the caller must simply
// return. Missing named events do not block a request: AllocateResources succeeds without them
// once the memory is there.
bool CCameraStream::Gate(PHW_STREAM_REQUEST_BLOCK srb, ULONG id)
{
    if (ResourcesReady() || AllocateResources())
        return true;
    Fail(srb, id, CAM_STATUS_NOT_READY, STATUS_INSUFFICIENT_RESOURCES);
    return false;
}

void CCameraStream::GetTransferProperty(PHW_STREAM_REQUEST_BLOCK srb)
{
    srb->TimeoutCounter = 0;
    PSTREAM_PROPERTY_DESCRIPTOR p = srb->CommandData.PropertyInfo;
    const ULONG id = p->Property->Id;
    auto* data = static_cast<PUCHAR>(p->PropertyInfo);
    // A missing buffer counts as size 0, so the size checks below also cover the null pointer.
    const ULONG size = data ? p->PropertyOutputSize : 0;
    // No buffer and no length is the question how much to provide: the size goes into the byte
    // count and the overflow status tells the caller to ask again with a buffer.
    if (p->PropertyOutputSize == 0 && !p->PropertyInfo) {
        srb->ActualBytesTransferred = SizeQueryAnswer(id);
        Finish(srb, STATUS_BUFFER_OVERFLOW);
        return;
    }
    switch (id) {
    case GET_FRAME_DATA:
        // ReadFrame completes the request itself, often later from a completion routine, so this
        // case must return and not reach the shared success at the end.
        if (Gate(srb, id))
            ReadFrame(srb);
        return;
    case GET_COMMAND_RESPONSE:
        if (Gate(srb, id))
            ReadResponse(srb);
        return;
    case GET_BULK_TRANS_STATUS:
        if (size == 0)
            return Fail(srb, id, CAM_STATUS_BUFFER_TOO_SMALL, STATUS_BUFFER_TOO_SMALL);
        // Reports 1 for whatever holds the frame pipe: streaming, a single-frame read or a drain.
        data[0] = FrameTransferInProgress() ? 1 : 0;
        srb->ActualBytesTransferred = 1;
        break;
    case GET_FRAME_SIZE:
        if (size < 4)
            return Fail(srb, id, CAM_STATUS_BUFFER_TOO_SMALL, STATUS_BUFFER_TOO_SMALL);
        if (!m_formatSet)
            return Fail(srb, id, CAM_STATUS_NO_FORMAT, STATUS_NO_MEMORY);
        std::memcpy(data, &m_frameSize, 4);
        srb->ActualBytesTransferred = 4;
        break;
    case GET_DEVICE_NUMBER:
        if (size < 4)
            return Fail(srb, id, CAM_STATUS_BUFFER_TOO_SMALL, STATUS_BUFFER_TOO_SMALL);
        std::memcpy(data, &m_deviceNumber, 4);
        srb->ActualBytesTransferred = 4;
        break;
    case GET_INITIALIZED:
        // The query doubles as another attempt at allocation. Its result is not needed, since the
        // state is tested again below and also depends on the relay's events.
        if (!ResourcesReady())
            AllocateResources();
        if (size == 0)
            return Fail(srb, id, CAM_STATUS_BUFFER_TOO_SMALL, STATUS_BUFFER_TOO_SMALL);
        data[0] = ResourcesReady() ? 1 : 0;
        srb->ActualBytesTransferred = 1;
        break;
    case GET_DRIVER_VERSION: {
        if (size < 4)
            return Finish(srb, STATUS_UNSUCCESSFUL);
        const UCHAR version[4] = {5, 0, 0, 2};
        std::memcpy(data, version, 4);
        srb->ActualBytesTransferred = 4;
        return Finish(srb, STATUS_SUCCESS);
    }
    default:
        LogPropertyError(PROPSETID_CAMERA_TRANSFER, id, STATUS_INVALID_PARAMETER);
        return Finish(srb, STATUS_NOT_IMPLEMENTED);
    }
    // Shared end of the short queries that left the switch with break; the cases that return have
    // completed the request themselves.
    Record(id, CAM_STATUS_OK);
    Finish(srb, STATUS_SUCCESS);
}

// Runs one bulk read synchronously, so the request is finished before this returns. A second
// reader is refused as busy instead of queued, because both would use the same m_response buffer.
void CCameraStream::ReadResponse(PHW_STREAM_REQUEST_BLOCK srb)
{
    const ULONG id = GET_COMMAND_RESPONSE;
    m_responseLock.Lock();
    // The counter goes from 0 to 1 for the one who gets the claim. A second caller raises it to 2,
    // sees that, and puts it back to 1.
    const bool claimed = ++m_responseReaders == 1;
    if (!claimed)
        --m_responseReaders;
    m_responseLock.Unlock();
    if (!claimed)
        return Fail(srb, id, CAM_STATUS_BUSY, STATUS_PIPE_BUSY);
    const auto release = [this] {
        m_responseLock.Lock();
        m_responseReaders = 0;
        m_responseLock.Unlock();
    };
    // Clears what the previous reply left, as a shorter reply would leave its tail in the buffer.
    std::memset(m_response, 0, kResponseBufferSize);
    PURB urb =
        m_responsePipe.IsOpen() ? m_responsePipe.BuildBulkTransfer(kMaxResponseBytes, m_response, TRUE) : nullptr;
    if (!urb) {
        release();
        return Fail(srb, id, CAM_STATUS_NOT_READY, STATUS_INSUFFICIENT_RESOURCES);
    }
    const NTSTATUS status = m_responsePipe.SubmitUrb(urb, kTransferLimitMs);
    PSTREAM_PROPERTY_DESCRIPTOR p = srb->CommandData.PropertyInfo;
    // After the transfer the USB stack has replaced the requested length in the URB with the
    // number of bytes received.
    const ULONG received = urb->UrbBulkOrInterruptTransfer.TransferBufferLength;
    // STATUS_TIMEOUT counts as success for NT_SUCCESS, so it has to be tested before the general
    // failure check.
    if (status == STATUS_TIMEOUT) {
        release();
        Fail(srb, id, CAM_STATUS_TRANSFER_FAILED, kDumpTimedOut);
    } else if (!NT_SUCCESS(status) || !USBD_SUCCESS(urb->UrbHeader.Status)) {
        // A stalled pipe refuses transfers until it is reset. This happens before the claim is
        // given up, so the next reader does not start on a halted pipe.
        if (Stalled(urb) && !m_removing)
            m_responsePipe.Reset();
        release();
        Fail(srb, id, CAM_STATUS_TRANSFER_FAILED, STATUS_DEVICE_DATA_ERROR);
    } else if (p->PropertyOutputSize < received) {
        release();
        Fail(srb, id, CAM_STATUS_BUFFER_TOO_SMALL, STATUS_BUFFER_TOO_SMALL);
    } else {
        // The copy must come before the release, since the next reader clears m_response. The
        // release in turn precedes the completion, so a caller that asks again at once is not
        // refused as busy.
        std::memcpy(p->PropertyInfo, m_response, received);
        srb->ActualBytesTransferred = received;
        release();
        Record(id, CAM_STATUS_OK);
        Finish(srb, STATUS_SUCCESS);
    }
    ExFreePool(urb);
}

// The counterpart of ReadResponse with a claim of its own, so a command and a reply read can run
// side by side. The data goes out directly from the request's buffer, which stays valid because
// the request is completed after the transfer.
void CCameraStream::WriteCommand(PHW_STREAM_REQUEST_BLOCK srb)
{
    const ULONG id = SET_COMMAND;
    m_commandLock.Lock();
    const bool claimed = ++m_commandWriters == 1;
    if (!claimed)
        --m_commandWriters;
    m_commandLock.Unlock();
    if (!claimed)
        return Fail(srb, id, CAM_STATUS_BUSY, STATUS_PIPE_BUSY);
    const auto release = [this] {
        m_commandLock.Lock();
        m_commandWriters = 0;
        m_commandLock.Unlock();
    };
    PSTREAM_PROPERTY_DESCRIPTOR p = srb->CommandData.PropertyInfo;
    if (p->PropertyOutputSize == 0 || !p->PropertyInfo) {
        release();
        return Fail(srb, id, CAM_STATUS_NO_DATA, STATUS_INVALID_PARAMETER);
    }
    // A longer command is cut to what one transfer of the pipe carries.
    const ULONG length = std::min<ULONG>(p->PropertyOutputSize, 4096);
    PURB urb = m_commandPipe.IsOpen() ? m_commandPipe.BuildBulkTransfer(length, p->PropertyInfo, FALSE) : nullptr;
    if (!urb) {
        release();
        return Fail(srb, id, CAM_STATUS_NOT_READY, STATUS_INSUFFICIENT_RESOURCES);
    }
    const NTSTATUS status = m_commandPipe.SubmitUrb(urb, kTransferLimitMs);
    if (status == STATUS_TIMEOUT) {
        release();
        Fail(srb, id, CAM_STATUS_TRANSFER_FAILED, kDumpTimedOut);
    } else if (!NT_SUCCESS(status) || !USBD_SUCCESS(urb->UrbHeader.Status)) {
        if (Stalled(urb) && !m_removing)
            m_commandPipe.Reset();
        release();
        Fail(srb, id, CAM_STATUS_TRANSFER_FAILED, STATUS_DEVICE_DATA_ERROR);
    } else {
        release();
        // A set request returns no data, so the count is 0 and not the length sent.
        srb->ActualBytesTransferred = 0;
        Record(id, CAM_STATUS_OK);
        Finish(srb, STATUS_SUCCESS);
    }
    ExFreePool(urb);
}

void CCameraStream::SetTransferProperty(PHW_STREAM_REQUEST_BLOCK srb)
{
    srb->TimeoutCounter = 0;
    PSTREAM_PROPERTY_DESCRIPTOR p = srb->CommandData.PropertyInfo;
    const ULONG id = p->Property->Id;
    switch (id) {
    case SET_COMMAND:
        if (Gate(srb, id))
            WriteCommand(srb);
        return;
    case SET_FRAME_TRANSFER_START:
    case SET_FRAME_TRANSFER_STOP:
        // The switch may finish asynchronously, so SwitchFrameOutput and its helpers take over
        // completion of the request.
        if (Gate(srb, id))
            SwitchFrameOutput(srb, id == SET_FRAME_TRANSFER_START);
        return;
    case SET_EVENT_HANDLES: return Finish(srb, RegisterUserEvents(srb));
    case SET_EVENT_HANDLES_RELEASE: ReleaseUserEvents(); return Finish(srb, STATUS_SUCCESS);
    case SET_EVENT_MODE: {
        // A missing or short buffer is judged as mode 0. The value is stored after the check, so a
        // refused request leaves the current mode in place.
        ULONG mode = 0;
        if (p->PropertyInfo && p->PropertyOutputSize >= sizeof mode)
            std::memcpy(&mode, p->PropertyInfo, sizeof mode);
        if (mode != kEventModeNamed && mode != kEventModeRegistered)
            return Finish(srb, STATUS_UNSUCCESSFUL);
        m_eventMode = mode;
        return Finish(srb, STATUS_SUCCESS);
    }
    default:
        LogPropertyError(PROPSETID_CAMERA_TRANSFER, id, STATUS_INVALID_PARAMETER);
        return Finish(srb, STATUS_NOT_IMPLEMENTED);
    }
}

// Returns the stored result of an earlier request and leaves it unchanged, so it can be read
// repeatedly. The size question is answered before the id is checked and gives 4 for unknown ids
// too.
void CCameraStream::GetStatusProperty(PHW_STREAM_REQUEST_BLOCK srb)
{
    srb->TimeoutCounter = 0;
    PSTREAM_PROPERTY_DESCRIPTOR p = srb->CommandData.PropertyInfo;
    if (p->PropertyOutputSize == 0 && !p->PropertyInfo) {
        srb->ActualBytesTransferred = 4;
        return Finish(srb, STATUS_BUFFER_OVERFLOW);
    }
    const int index = StatusIndex(p->Property->Id);
    if (index < 0)
        return Finish(srb, STATUS_NOT_IMPLEMENTED);
    if (!p->PropertyInfo || p->PropertyOutputSize < 4)
        return Finish(srb, STATUS_UNSUCCESSFUL);
    std::memcpy(p->PropertyInfo, &m_status[index], 4);
    srb->ActualBytesTransferred = 4;
    Finish(srb, STATUS_SUCCESS);
}

} // namespace kscam
