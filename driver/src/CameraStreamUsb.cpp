// The USB side of the capture stream: configuration, controller requests, the frame-output switch,
// watchdogs and stall recovery, and the three kinds of frame-pipe read (streaming into the ring,
// the single-frame read and the drain).
#include "CameraMiniDriver.h"
#include "FrameChecks.h"

#include <algorithm>
#include <cstring>

namespace kscam {

namespace {

constexpr ULONG kSwitchLimitMs = 20000;
// The watchdog times are relative, in units of 100 ns: 10 seconds for a frame chunk, 20 for the
// switch and 1 for the first drain read at power-up. The limit above is in milliseconds.
constexpr LONGLONG kFrameWatchdog = -100000000LL;
constexpr LONGLONG kSwitchWatchdog = -200000000LL;
constexpr LONGLONG kPowerUpWatchdog = -10000000LL;
constexpr ULONG kSingleFrameLimit = kMaxFrameBytes;
const UCHAR kSwitchOnData[4] = {'x', '_', 'V', 'W'};
const UCHAR kSwitchOffData[1] = {0x03};

bool Stalled(PURB urb) { return urb && urb->UrbHeader.Status == USBD_STATUS_STALL_PID; }

// Both levels must agree: the IRP status covers the request as a whole, the URB status the USB
// transfer.
bool Succeeded(PIRP irp, PURB urb) { return NT_SUCCESS(irp->IoStatus.Status) && USBD_SUCCESS(urb->UrbHeader.Status); }

ULONG SwitchId(bool on) { return on ? SET_FRAME_TRANSFER_START : SET_FRAME_TRANSFER_STOP; }

} // namespace

// ---- Configuration ------------------------------------------------------------------------

void CCameraStream::ConfigureUsb()
{
    m_chunkSize = kChunkFullSpeed;
    if (!m_pdo || !NT_SUCCESS(m_lower.Initialize(m_pdo)))
        return;
    m_interface.Initialize(m_lower, 0, 1, 0);
    // The top bit of an endpoint address gives the direction: 0x83 and 0x84 are read from, 0x03
    // and 0x04 are written to.
    m_commandPipe.Initialize(m_interface, 0x03, 4096);
    m_responsePipe.Initialize(m_interface, 0x83, 4096);
    m_framePipe.Initialize(m_interface, 0x84, 4096);
    m_switchPipe.Initialize(m_interface, 0x04, 4096);
    m_lower.ActivateConfiguration(1, 1024);
    // A bulk endpoint has 512-byte packets at high speed and at most 64 at full speed, so the
    // packet size reveals the bus speed. It is asked after the configuration has been activated.
    if (m_framePipe.IsOpen() && m_framePipe.MaximumPacketSize() == 512)
        m_chunkSize = kChunkHighSpeed;
}

// The caller gets a usable descriptor in each case: if the URB cannot be built or the request
// fails, the default one is filled in, replacing any partial data.
void CCameraStream::ReadFormatDescriptor(UCHAR (&descriptor)[kFormatDescriptorSize])
{
    std::memset(descriptor, 0, sizeof descriptor);
    PURB urb = m_lower.IsInitialized()
        ? m_lower.BuildVendorRequest(descriptor, kFormatDescriptorSize, 0, 0, 0, TRUE, FALSE)
        : nullptr;
    if (!urb) {
        DefaultFormatDescriptor(descriptor);
        return;
    }
    const NTSTATUS status = m_lower.SubmitUrb(urb, 0);
    if (!NT_SUCCESS(status) || status == STATUS_TIMEOUT || !USBD_SUCCESS(urb->UrbHeader.Status))
        DefaultFormatDescriptor(descriptor);
    ExFreePool(urb);
}

// ---- Watchdogs and recovery ---------------------------------------------------------------

void CCameraStream::ArmFrameWatchdog(LONGLONG dueTime)
{
    if (m_frameWatchdog)
        m_frameWatchdog->Set(dueTime, OnFrameWatchdog, this);
}

void CCameraStream::CancelFrameWatchdog()
{
    if (m_frameWatchdog)
        m_frameWatchdog->Cancel();
}

// Runs as a DPC and must not wait, so it just submits an abort. The aborted transfer then reaches
// its own completion routine as a failure, and that routine gives back the pipe and the memory.
void CCameraStream::OnFrameWatchdog(PKDPC, PVOID context, PVOID, PVOID)
{
    auto* self = static_cast<CCameraStream*>(context);
    self->SubmitAbort(self->m_framePipe);
}

void CCameraStream::OnOutputWatchdog(PKDPC, PVOID context, PVOID, PVOID)
{
    auto* self = static_cast<CCameraStream*>(context);
    self->SubmitAbort(self->m_switchPipe);
}

// Once the submission is pending, the URB and the IRP belong to OnAbortComplete. In the other
// cases they are freed here. Running out of memory drops the abort silently.
void CCameraStream::SubmitAbort(KUsbPipe& pipe)
{
    if (!pipe.IsOpen())
        return;
    PURB urb = pipe.BuildAbort();
    PIRP irp = urb ? m_lower.AllocateIrp() : nullptr;
    if (!irp) {
        if (urb)
            ExFreePool(urb);
        return;
    }
    if (pipe.SubmitUrb(irp, urb, OnAbortComplete, urb) != STATUS_PENDING) {
        ExFreePool(urb);
        IoFreeIrp(irp);
    }
}

NTSTATUS CCameraStream::OnAbortComplete(PDEVICE_OBJECT, PIRP irp, PVOID context)
{
    ExFreePool(context);
    IoFreeIrp(irp);
    // This status stops the I/O manager from working further on the IRP, which has just been
    // freed. The other completion routines here return it for the same reason.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Used instead of a pipe reset where the caller may run at dispatch level and cannot wait for the
// result. During removal no new request is started.
void CCameraStream::ClearHaltAsync(KUsbPipe& pipe)
{
    if (m_removing || !pipe.IsOpen())
        return;
    PURB urb = pipe.BuildClearHalt();
    PIRP irp = urb ? m_lower.AllocateIrp() : nullptr;
    if (!irp) {
        if (urb)
            ExFreePool(urb);
        return;
    }
    if (m_lower.SubmitUrb(irp, urb, OnClearHaltComplete, urb) != STATUS_PENDING) {
        ExFreePool(urb);
        IoFreeIrp(irp);
    }
}

NTSTATUS CCameraStream::OnClearHaltComplete(PDEVICE_OBJECT device, PIRP irp, PVOID context)
{
    return OnAbortComplete(device, irp, context);
}

bool CCameraStream::FrameTransferInProgress()
{
    m_frameLock.Lock();
    const bool busy = m_framesInProgress != 0;
    m_frameLock.Unlock();
    return busy;
}

void CCameraStream::AbortFramePipe()
{
    if (m_framePipe.IsOpen())
        m_framePipe.Abort();
}

// ---- Frame-output switch ------------------------------------------------------------------

void CCameraStream::SwitchFrameOutput(PHW_STREAM_REQUEST_BLOCK srb, bool on)
{
    const ULONG id = SwitchId(on);
    USB_DEVICE_DESCRIPTOR device{};
    const NTSTATUS status =
        m_lower.IsInitialized() ? m_lower.GetDeviceDescriptor(&device) : STATUS_DEVICE_NOT_CONNECTED;
    if (!NT_SUCCESS(status)) {
        Fail(srb, id, CAM_STATUS_NOT_READY, status, status);
        return;
    }
    if (device.idProduct == kSwitchPipeProduct)
        SwitchOnPipe(srb, on);
    else
        SwitchByVendorRequest(srb, on, false);
}

// A failed or timed-out switch still records the requested state: the controller may have acted
// on it, and a further start is refused until a stop has been sent. This is intended.
NTSTATUS CCameraStream::SwitchByVendorRequest(PHW_STREAM_REQUEST_BLOCK srb, bool on, bool powerPath)
{
    const ULONG id = SwitchId(on);
    if (on && m_frameOutputOn) {
        Fail(srb, id, CAM_STATUS_ALREADY_ON, static_cast<NTSTATUS>(0xC000012Bu));
        return STATUS_UNSUCCESSFUL;
    }
    PURB urb = m_lower.BuildVendorRequest(nullptr, 0, 0, 1, on ? 1 : 0, FALSE, FALSE);
    if (!urb) {
        Fail(srb, id, CAM_STATUS_NOT_READY, STATUS_INSUFFICIENT_RESOURCES);
        return STATUS_UNSUCCESSFUL;
    }
    // Sampled before the switch is sent. A read that already runs goes on emptying the pipe
    // itself, so a drain is started just when there was none.
    const bool noTransfer = !FrameTransferInProgress();
    // Set before the transfer, because frame completions running meanwhile use it to decide
    // whether a broken MJPEG frame is worth reporting.
    m_requestedOutput = on;
    const NTSTATUS status = m_lower.SubmitUrb(urb, kSwitchLimitMs);
    const bool ok = status != STATUS_TIMEOUT && NT_SUCCESS(status) && USBD_SUCCESS(urb->UrbHeader.Status);
    ExFreePool(urb);
    if (ok) {
        if (!on && noTransfer)
            StartDrain(powerPath, 0);
        m_frameOutputOn = on;
        Record(id, CAM_STATUS_OK);
        if (srb)
            Finish(srb, STATUS_SUCCESS);
        return STATUS_SUCCESS;
    }
    m_frameOutputOn = on;
    // On the power path a failure other than a timeout is recorded without a log entry. That path
    // has no request, so nothing is left uncompleted.
    if (!powerPath || status == STATUS_TIMEOUT) {
        Fail(srb, id, CAM_STATUS_TRANSFER_FAILED, status == STATUS_TIMEOUT ? STATUS_TIMEOUT : STATUS_DEVICE_DATA_ERROR);
    } else {
        Record(id, CAM_STATUS_TRANSFER_FAILED);
    }
    return STATUS_UNSUCCESSFUL;
}

// Sends the caller's data asynchronously. After STATUS_PENDING the request belongs to
// OnSwitchComplete; on each earlier return it has already been completed by Fail.
NTSTATUS CCameraStream::SwitchOnPipe(PHW_STREAM_REQUEST_BLOCK srb, bool on)
{
    const ULONG id = SwitchId(on);
    if (on && m_frameOutputOn) {
        Fail(srb, id, CAM_STATUS_ALREADY_ON, static_cast<NTSTATUS>(0xC000012Bu));
        return STATUS_UNSUCCESSFUL;
    }
    // A second switch is refused while one is in flight, since m_requestedOutput and the output
    // watchdog exist once per stream.
    m_switchLock.Lock();
    const bool claimed = ++m_switchInProgress == 1;
    if (!claimed)
        --m_switchInProgress;
    m_switchLock.Unlock();
    if (!claimed) {
        Fail(srb, id, CAM_STATUS_BUSY, STATUS_PIPE_BUSY);
        return STATUS_UNSUCCESSFUL;
    }
    const auto release = [this] {
        m_switchLock.Lock();
        m_switchInProgress = 0;
        m_switchLock.Unlock();
    };
    PSTREAM_PROPERTY_DESCRIPTOR p = srb->CommandData.PropertyInfo;
    if (p->PropertyOutputSize == 0 || !p->PropertyInfo) {
        release();
        Fail(srb, id, CAM_STATUS_NO_DATA, STATUS_INVALID_PARAMETER);
        return STATUS_UNSUCCESSFUL;
    }
    const ULONG length = std::min<ULONG>(p->PropertyOutputSize, 4096);
    PURB urb = m_switchPipe.IsOpen() ? m_switchPipe.BuildBulkTransfer(length, p->PropertyInfo, FALSE) : nullptr;
    auto* context =
        static_cast<TransferContext*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(TransferContext), kPoolTag));
    // The IRP is allocated last and just when the other two exist, so a single test of irp covers
    // all three failures.
    PIRP irp = (urb && context) ? m_lower.AllocateIrp() : nullptr;
    if (!irp) {
        if (urb)
            ExFreePool(urb);
        if (context)
            ExFreePoolWithTag(context, kPoolTag);
        release();
        Fail(srb, id, CAM_STATUS_NOT_READY, STATUS_INSUFFICIENT_RESOURCES);
        return STATUS_UNSUCCESSFUL;
    }
    std::memset(context, 0, sizeof *context);
    context->urb = urb;
    context->stream = this;
    context->request = srb;
    context->on = on;
    context->noTransfer = !FrameTransferInProgress();
    context->requested = length;
    m_requestedOutput = on;
    // Armed before the submission, because the completion routine, which cancels it, can run
    // before SubmitUrb returns.
    if (m_outputWatchdog)
        m_outputWatchdog->Set(kSwitchWatchdog, OnOutputWatchdog, this);
    const NTSTATUS status = m_switchPipe.SubmitUrb(irp, urb, OnSwitchComplete, context);
    if (status != STATUS_PENDING) {
        // A submission that is not pending is finished by calling the completion routine by hand,
        // so there is one clean-up path. The status is forced to a failure first, since otherwise
        // a success code could be taken for a sent switch.
        irp->IoStatus.Status = NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
        OnSwitchComplete(nullptr, irp, context);
    }
    return STATUS_PENDING;
}

NTSTATUS CCameraStream::OnSwitchComplete(PDEVICE_OBJECT, PIRP irp, PVOID c)
{
    auto* context = static_cast<TransferContext*>(c);
    CCameraStream* self = context->stream;
    // Cancelled first, so that an expiring timer does not abort a later switch on the same pipe.
    if (self->m_outputWatchdog)
        self->m_outputWatchdog->Cancel();
    self->m_switchLock.Lock();
    // The claim ends before the request is completed, so a requester may send the next switch
    // right from its completion.
    self->m_switchInProgress = 0;
    self->m_switchLock.Unlock();
    const bool on = context->on;
    const ULONG id = SwitchId(on);
    PURB urb = context->urb;
    if (Succeeded(irp, urb)) {
        // The drain is started before the requester hears of the success, so a frame read it sends
        // in reply finds the pipe already claimed.
        if (!on && context->noTransfer)
            self->StartDrain(false, 0);
        self->m_frameOutputOn = on;
        self->Record(id, CAM_STATUS_OK);
        self->Finish(context->request, STATUS_SUCCESS);
    } else {
        // Intended: the requested state is kept although the switch failed.
        self->m_frameOutputOn = on;
        self->Fail(context->request, id, CAM_STATUS_TRANSFER_FAILED, STATUS_DEVICE_DATA_ERROR);
        if (Stalled(urb))
            self->ClearHaltAsync(self->m_switchPipe);
    }
    ExFreePool(urb);
    ExFreePoolWithTag(context, kPoolTag);
    IoFreeIrp(irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// The power-up form of SwitchOnPipe: no request exists, so it sends fixed data, waits for the
// result and reports through the recorded status.
NTSTATUS CCameraStream::RestoreOnPipe(bool on)
{
    const ULONG id = SwitchId(on);
    m_switchLock.Lock();
    const bool claimed = ++m_switchInProgress == 1;
    if (!claimed)
        --m_switchInProgress;
    m_switchLock.Unlock();
    if (!claimed) {
        Fail(nullptr, id, CAM_STATUS_BUSY, STATUS_PIPE_BUSY);
        return STATUS_UNSUCCESSFUL;
    }
    const UCHAR* data = on ? kSwitchOnData : kSwitchOffData;
    const ULONG length = on ? sizeof kSwitchOnData : sizeof kSwitchOffData;
    // The cast is acceptable because an outgoing transfer just reads the buffer.
    PURB urb =
        m_switchPipe.IsOpen() ? m_switchPipe.BuildBulkTransfer(length, const_cast<UCHAR*>(data), FALSE) : nullptr;
    if (!urb) {
        m_switchLock.Lock();
        m_switchInProgress = 0;
        m_switchLock.Unlock();
        Fail(nullptr, id, CAM_STATUS_NOT_READY, STATUS_INSUFFICIENT_RESOURCES);
        return STATUS_UNSUCCESSFUL;
    }
    const bool noTransfer = !FrameTransferInProgress();
    m_requestedOutput = on;
    const NTSTATUS status = m_switchPipe.SubmitUrb(urb, kSwitchLimitMs);
    m_switchLock.Lock();
    m_switchInProgress = 0;
    m_switchLock.Unlock();
    const bool ok = status != STATUS_TIMEOUT && NT_SUCCESS(status) && USBD_SUCCESS(urb->UrbHeader.Status);
    // Both results are taken from the URB before it is freed, as the stall is handled further
    // down.
    const bool stalled = Stalled(urb);
    ExFreePool(urb);
    m_frameOutputOn = on;
    if (ok) {
        if (!on && noTransfer)
            StartDrain(true, kSwitchPipeProduct);
        Record(id, CAM_STATUS_OK);
        return STATUS_SUCCESS;
    }
    Record(id, CAM_STATUS_TRANSFER_FAILED);
    if (stalled)
        ClearHaltAsync(m_switchPipe);
    return STATUS_UNSUCCESSFUL;
}

// Brings the output back to the given state without a request. The null request makes Fail log and
// record without completing anything.
void CCameraStream::RestoreFrameOutput(bool on)
{
    USB_DEVICE_DESCRIPTOR device{};
    const NTSTATUS status =
        m_lower.IsInitialized() ? m_lower.GetDeviceDescriptor(&device) : STATUS_DEVICE_NOT_CONNECTED;
    if (!NT_SUCCESS(status)) {
        Fail(nullptr, SwitchId(on), CAM_STATUS_NOT_READY, status);
        return;
    }
    if (device.idProduct == kSwitchPipeProduct)
        RestoreOnPipe(on);
    else
        SwitchByVendorRequest(nullptr, on, true);
}

// ---- Frame pipe ---------------------------------------------------------------------------

bool CCameraStream::ClaimFramePipe()
{
    m_frameLock.Lock();
    const bool claimed = ++m_framesInProgress == 1;
    if (!claimed)
        --m_framesInProgress;
    m_frameLock.Unlock();
    return claimed;
}

void CCameraStream::ReleaseFramePipe()
{
    m_frameLock.Lock();
    // The test keeps the unsigned count from wrapping below 0 on a surplus release.
    if (m_framesInProgress)
        --m_framesInProgress;
    m_frameLock.Unlock();
}

// Allocates the URB, the context and the IRP together or returns null with nothing left over. The
// caller must already hold the frame pipe and has to release it on null, as this method does not
// touch the claim.
TransferContext* CCameraStream::NewTransfer(PUCHAR base, ULONG length, PIRP* irp)
{
    *irp = nullptr;
    if (!m_framePipe.IsOpen())
        return nullptr;
    PURB urb = m_framePipe.BuildBulkTransfer(length, base, TRUE);
    auto* context =
        static_cast<TransferContext*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(TransferContext), kPoolTag));
    PIRP request = (urb && context) ? m_lower.AllocateIrp() : nullptr;
    if (!request) {
        if (urb)
            ExFreePool(urb);
        if (context)
            ExFreePoolWithTag(context, kPoolTag);
        return nullptr;
    }
    std::memset(context, 0, sizeof *context);
    context->urb = urb;
    context->stream = this;
    context->base = base;
    // Counted after the last allocation that can fail, so the error paths above have nothing to
    // undo. From here on the transfer must end in FreeTransfer, or shutdown would wait for it.
    m_frameLock.Lock();
    if (m_liveTransfers++ == 0)
        KeClearEvent(&m_transfersDone);
    m_frameLock.Unlock();
    context->requested = length;
    *irp = request;
    return context;
}

// The end of a transfer's life: nothing of the stream may be used after it, since shutdown waits
// for the last one before the stream goes.
void CCameraStream::FreeTransfer(TransferContext* context, PIRP irp)
{
    ExFreePool(context->urb);
    ExFreePoolWithTag(context, kPoolTag);
    IoFreeIrp(irp);
    m_frameLock.Lock();
    const bool none = --m_liveTransfers == 0;
    m_frameLock.Unlock();
    if (none)
        KeSetEvent(&m_transfersDone, 0, FALSE);
}

// The first chunk of a read, under the frame watchdog. A submission that fails at once gives the
// pipe back and frees the transfer; false then.
bool CCameraStream::SubmitFirstChunk(TransferContext* context, PIRP irp, PIO_COMPLETION_ROUTINE routine)
{
    // Armed before the submission, since the completion may run first and cancel it. Armed
    // afterwards, the timer could stay active with no transfer left to guard.
    ArmFrameWatchdog(kFrameWatchdog);
    if (m_framePipe.SubmitUrb(irp, context->urb, routine, context) == STATUS_PENDING)
        return true;
    CancelFrameWatchdog();
    ReleaseFramePipe();
    FreeTransfer(context, irp);
    return false;
}

// One more chunk into `at`. A submission that fails at once ends the read as a failed transfer.
void CCameraStream::Resubmit(TransferContext* context, PIRP irp, PUCHAR at, ULONG length,
                             PIO_COMPLETION_ROUTINE routine)
{
    if (m_removing) {
        // A chunk that completed while shutdown aborted the pipe: the read ends here instead of
        // starting a transfer that no abort would reach.
        if (routine == OnFrameChunk && !m_singleDone) {
            // The flag makes sure that a single-frame request is completed once. After its frame
            // has been delivered the read goes on, and context->request then points to a request
            // that is no longer ours.
            m_singleDone = TRUE;
            Fail(context->request, GET_FRAME_DATA, CAM_STATUS_TRANSFER_FAILED, STATUS_DEVICE_DATA_ERROR);
        }
        ReleaseFramePipe();
        FreeTransfer(context, irp);
        return;
    }
    auto& transfer = context->urb->UrbBulkOrInterruptTransfer;
    transfer.TransferBuffer = at;
    // The finished transfer left the received count in this field, so the length must be set anew,
    // or the next read would ask for no more than the last one got.
    transfer.TransferBufferLength = length;
    context->urb->UrbHeader.Status = USBD_STATUS_SUCCESS;
    context->requested = length;
    // A completed IRP has to be reinitialised before it can be sent again.
    IoReuseIrp(irp, STATUS_SUCCESS);
    ArmFrameWatchdog(kFrameWatchdog);
    const NTSTATUS status = m_framePipe.SubmitUrb(irp, context->urb, routine, context);
    if (status != STATUS_PENDING) {
        CancelFrameWatchdog();
        ReleaseFramePipe();
        if (routine == OnFrameChunk && !m_singleDone) {
            m_singleDone = TRUE;
            Fail(context->request, GET_FRAME_DATA, CAM_STATUS_TRANSFER_FAILED, STATUS_DEVICE_DATA_ERROR);
        }
        // Raised before FreeTransfer, because the stream may go away as soon as the last transfer
        // has been freed.
        Raise(kNotifyStop);
        FreeTransfer(context, irp);
    }
}

void CCameraStream::StartStreaming(bool mjpeg)
{
    if (!ClaimFramePipe())
        return; // a read of some kind already runs
    m_frameLock.Lock();
    m_framesCompleted = 1;
    m_readSlot = 0;
    // Picks a slot that is not being copied from: with slot 1 in use the stream starts in slot 2,
    // otherwise in slot 1.
    m_writeSlot = m_copySlot == 1 ? 2 : 1;
    const ULONG firstSlot = m_writeSlot;
    m_newFrame = FALSE;
    m_frameLock.Unlock();
    PIRP irp = nullptr;
    // The slot number is widened before the multiplication so that the offset is computed in
    // pointer size.
    TransferContext* context = NewTransfer(m_ring + static_cast<SIZE_T>(firstSlot) * kRingSlotSize, m_chunkSize, &irp);
    if (!context) {
        ReleaseFramePipe();
        return;
    }
    context->mjpeg = mjpeg;
    // Each start of streaming allows one new size report; the completions after it stay quiet once
    // one has been made.
    m_sizeErrorReported = FALSE;
    if (mjpeg)
        m_formatErrorReported = FALSE;
    SubmitFirstChunk(context, irp, OnStreamChunk);
}

// Handles one chunk and sends the next with the same URB, IRP and context, so streaming goes on
// until a transfer fails or a one-byte marker arrives. Each ending releases the pipe, then frees
// the transfer last.
NTSTATUS CCameraStream::OnStreamChunk(PDEVICE_OBJECT, PIRP irp, PVOID c)
{
    auto* context = static_cast<TransferContext*>(c);
    CCameraStream* self = context->stream;
    self->CancelFrameWatchdog();
    PURB urb = context->urb;
    if (!Succeeded(irp, urb)) {
        const bool stalled = Stalled(urb);
        self->ReleaseFramePipe();
        // For an uncompressed stream a failure outside full power raises no stop notification; an
        // MJPEG stream raises it in any power state.
        if (context->mjpeg || self->m_powerState == PowerDeviceD0)
            self->Raise(kNotifyStop);
        if (stalled)
            self->ClearHaltAsync(self->m_framePipe);
        self->FreeTransfer(context, irp);
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    const ULONG length = urb->UrbBulkOrInterruptTransfer.TransferBufferLength;
    const auto* at = static_cast<const UCHAR*>(urb->UrbBulkOrInterruptTransfer.TransferBuffer);
    // A single byte is a message from the controller instead of picture data: 2 announces a
    // change, other values a stop. Either one ends the streaming.
    if (length == 1) {
        self->Raise(at[0] == 2 ? kNotifyChange : kNotifyStop);
        self->ReleaseFramePipe();
        self->FreeTransfer(context, irp);
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    context->bytes += length;
    // A transfer shorter than asked for ends the frame: with 4096 bytes requested, 4096 received
    // means more to come and 100 means the end. An empty transfer counts as short, which closes a
    // frame whose last chunk was full.
    if (length < context->requested) {
        if (context->overflow)
            context->overflow = FALSE; // the end of a frame too large for a slot
        else
            self->OnFrameEnd(context, context->mjpeg);
        context->bytes = 0;
    } else if (context->bytes >= kRingSlotSize) {
        // The controller sent more than a slot holds without ending the frame: the frame is
        // reported as too large and skipped up to its end, the slot is not written past.
        if (!self->m_sizeErrorReported) {
            self->Raise(kNotifyLarge);
            self->LogFrameEvent(MSG_FRAME_SIZE_LARGE, 2);
            self->m_sizeErrorReported = TRUE;
        }
        // The rest of the frame is read into the same slot from its start and then dropped at the
        // short chunk. A frame that fills the slot exactly with full chunks is treated this way
        // too.
        context->overflow = TRUE;
        context->bytes = 0;
    }
    // The slot is looked up again because OnFrameEnd may just have moved m_writeSlot on.
    self->m_frameLock.Lock();
    PUCHAR slot = self->m_ring + static_cast<SIZE_T>(self->m_writeSlot) * kRingSlotSize;
    self->m_frameLock.Unlock();
    const ULONG room = kRingSlotSize - context->bytes;
    // Near the end of the slot the request is cut to the room left: with 100 bytes free it asks
    // for 100, not a whole chunk. This is why the end of a frame is judged against
    // context->requested.
    self->Resubmit(context, irp, slot + context->bytes, std::min(self->m_chunkSize, room), OnStreamChunk);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Publishes the frame just when its size matches exactly. In the other cases m_writeSlot stays
// put, so the next frame overwrites the bad one and readers keep the last good frame.
void CCameraStream::OnFrameEnd(TransferContext* context, bool mjpeg)
{
    const ULONG expected = m_frameSize;
    ULONG size = context->bytes;
    if (mjpeg) {
        m_frameLock.Lock();
        const UCHAR* frame = m_ring + static_cast<SIZE_T>(m_writeSlot) * kRingSlotSize;
        m_frameLock.Unlock();
        // The length of an MJPEG picture is taken from its data, not from the byte count. Size 0
        // means that no valid picture was found.
        size = MjpegFrameSize(frame, context->bytes);
        if (size == 0) {
            // Once the output has been asked to stop, a broken picture is expected and is not
            // reported.
            if (!m_formatErrorReported && m_requestedOutput) {
                Raise(kNotifyFormatError);
                LogFrameEvent(MSG_MJPEG_FORMAT_ERROR, 2);
                m_formatErrorReported = TRUE;
            }
            return;
        }
    }
    if (size == expected) {
        m_frameLock.Lock();
        m_readSlot = m_writeSlot;
        // The next slot differs from the one just filled and from the one being copied. After
        // writing slot 1 with slot 2 being copied, 2 is skipped and 0 is next; with slot 0 being
        // copied, 2 is taken.
        ULONG next = (m_writeSlot + 1) % 3;
        if (next == m_copySlot)
            next = (next + 1) % 3;
        m_writeSlot = next;
        ++m_framesCompleted;
        m_newFrame = TRUE;
        m_frameLock.Unlock();
    } else if (size > expected) {
        // Too large and too small share one flag, so the first report of either kind silences both
        // until streaming starts again.
        if (!m_sizeErrorReported) {
            Raise(kNotifyLarge);
            LogFrameEvent(MSG_FRAME_SIZE_LARGE, 2);
            m_sizeErrorReported = TRUE;
        }
    } else if (!m_sizeErrorReported) {
        // An uncompressed frame cut short outside full power is logged but raises no notification.
        if (mjpeg || m_powerState == PowerDeviceD0)
            Raise(kNotifySmall);
        LogFrameEvent(MSG_FRAME_SIZE_SMALL, 3);
        m_sizeErrorReported = TRUE;
    }
}

void CCameraStream::ReadFrame(PHW_STREAM_REQUEST_BLOCK srb)
{
    if (!ClaimFramePipe()) {
        Fail(srb, GET_FRAME_DATA, CAM_STATUS_BUSY, STATUS_PIPE_BUSY);
        return;
    }
    // The pool is also the streaming ring, so it may be cleared just after the pipe has been
    // claimed; earlier this would wipe a frame being received.
    std::memset(m_pool, 0, kSingleFrameLimit);
    PIRP irp = nullptr;
    TransferContext* context = NewTransfer(m_pool, m_chunkSize, &irp);
    if (!context) {
        ReleaseFramePipe();
        Fail(srb, GET_FRAME_DATA, CAM_STATUS_NOT_READY, STATUS_INSUFFICIENT_RESOURCES);
        return;
    }
    context->bufferSize = srb->CommandData.PropertyInfo->PropertyOutputSize;
    context->request = srb;
    // Must be reset before the submission, as the first completion can run at once and tests it.
    m_singleDone = FALSE;
    if (!SubmitFirstChunk(context, irp, OnFrameChunk)) {
        m_singleDone = TRUE;
        // SubmitFirstChunk has already released the pipe and freed the transfer, so just the
        // request is left to answer.
        Fail(srb, GET_FRAME_DATA, CAM_STATUS_TRANSFER_FAILED, STATUS_DEVICE_DATA_ERROR);
    }
}

// Collects chunks in the pool until a short one ends the frame, then answers the request. Reading
// continues after that, without a request, until a marker or a failure arrives, so the pipe stays
// claimed and further frame reads are refused as busy.
NTSTATUS CCameraStream::OnFrameChunk(PDEVICE_OBJECT, PIRP irp, PVOID c)
{
    auto* context = static_cast<TransferContext*>(c);
    CCameraStream* self = context->stream;
    self->CancelFrameWatchdog();
    PURB urb = context->urb;
    PHW_STREAM_REQUEST_BLOCK srb = context->request;
    const auto fail = [&] {
        // Completes the request on the first failure. In the phase after delivery it does nothing,
        // so the finished request is not touched.
        if (!self->m_singleDone) {
            self->m_singleDone = TRUE;
            self->Fail(srb, GET_FRAME_DATA, CAM_STATUS_TRANSFER_FAILED, STATUS_DEVICE_DATA_ERROR);
        }
    };
    if (!Succeeded(irp, urb)) {
        const bool stalled = Stalled(urb);
        self->ReleaseFramePipe();
        fail();
        self->Raise(kNotifyStop);
        if (stalled)
            self->ClearHaltAsync(self->m_framePipe);
        self->FreeTransfer(context, irp);
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    const ULONG length = urb->UrbBulkOrInterruptTransfer.TransferBufferLength;
    const auto* at = static_cast<const UCHAR*>(urb->UrbBulkOrInterruptTransfer.TransferBuffer);
    if (length == 1) {
        self->Raise(at[0] == 2 ? kNotifyChange : kNotifyStop);
        fail();
        self->ReleaseFramePipe();
        self->FreeTransfer(context, irp);
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    context->bytes += length;
    if (length < context->requested) {
        if (!self->m_singleDone) {
            self->m_singleDone = TRUE;
            // A frame larger than the caller's buffer is refused as a whole; no part of it is
            // copied.
            if (context->bufferSize < context->bytes) {
                self->Fail(srb, GET_FRAME_DATA, CAM_STATUS_FRAME_EXCEEDS_BUFFER, STATUS_INVALID_PARAMETER);
            } else {
                std::memcpy(srb->CommandData.PropertyInfo->PropertyInfo, self->m_pool, context->bytes);
                srb->ActualBytesTransferred = context->bytes;
                self->Record(GET_FRAME_DATA, CAM_STATUS_OK);
                self->Finish(srb, STATUS_SUCCESS);
            }
        }
        // What follows the delivered frame is written over the pool from its start and discarded.
        context->bytes = 0;
    }
    if (context->bytes > kSingleFrameLimit) {
        fail();
        context->bytes = 0;
    }
    self->Resubmit(context, irp, self->m_pool + context->bytes, self->m_chunkSize, OnFrameChunk);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Reads and discards what the controller still sends after a stop, so old data does not reach the
// next reader. All chunks go to the start of the ring, whose contents do not matter here.
void CCameraStream::StartDrain(bool atPowerUp, USHORT product)
{
    m_frameLock.Lock();
    ++m_framesInProgress; // the caller saw no read running when it sent the switch
    m_frameLock.Unlock();
    PIRP irp = nullptr;
    // The ring is missing when the pool was not allocated; the drain is then skipped and the claim
    // given back.
    TransferContext* context = (m_ring ? NewTransfer(m_ring, m_chunkSize, &irp) : nullptr);
    if (!context) {
        ReleaseFramePipe();
        return;
    }
    if (atPowerUp) {
        // The first chunk synchronously: the switch-pipe product under a 1-second watchdog, the
        // others with a 10-second limit.
        NTSTATUS status;
        if (product == kSwitchPipeProduct) {
            ArmFrameWatchdog(kPowerUpWatchdog);
            // No limit is passed here; the watchdog's abort ends the read after a second.
            status = m_framePipe.SubmitUrb(context->urb, 0);
            CancelFrameWatchdog();
        } else {
            status = m_framePipe.SubmitUrb(context->urb, 10000);
        }
        PURB urb = context->urb;
        const bool ok = status != STATUS_TIMEOUT && NT_SUCCESS(status) && USBD_SUCCESS(urb->UrbHeader.Status);
        if (!ok) {
            const bool stalled = Stalled(urb);
            ReleaseFramePipe();
            Raise(kNotifyStop);
            FreeTransfer(context, irp);
            if (stalled)
                ClearHaltAsync(m_framePipe);
            return;
        }
        if (urb->UrbBulkOrInterruptTransfer.TransferBufferLength == 1) {
            const UCHAR marker = m_ring[0];
            // At power-up a marker of 0 or 1 is accepted silently; another value raises the stop
            // notification.
            if (marker != 0 && marker != 1)
                Raise(kNotifyStop);
            ReleaseFramePipe();
            FreeTransfer(context, irp);
            return;
        }
        // More data than a marker arrived, so the remaining chunks are read asynchronously with
        // the IRP that the first read did not need.
        Resubmit(context, irp, m_ring, m_chunkSize, OnDrainChunk);
        return;
    }
    SubmitFirstChunk(context, irp, OnDrainChunk);
}

// Keeps no byte count and looks for no frame end: chunks of other lengths than one are dropped and
// the next is requested. The drain ends with a one-byte transfer or a failure, and both raise the
// stop notification.
NTSTATUS CCameraStream::OnDrainChunk(PDEVICE_OBJECT, PIRP irp, PVOID c)
{
    auto* context = static_cast<TransferContext*>(c);
    CCameraStream* self = context->stream;
    self->CancelFrameWatchdog();
    PURB urb = context->urb;
    if (!Succeeded(irp, urb)) {
        const bool stalled = Stalled(urb);
        self->ReleaseFramePipe();
        self->Raise(kNotifyStop);
        if (stalled)
            self->ClearHaltAsync(self->m_framePipe);
        self->FreeTransfer(context, irp);
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    if (urb->UrbBulkOrInterruptTransfer.TransferBufferLength == 1) {
        self->Raise(kNotifyStop);
        self->ReleaseFramePipe();
        self->FreeTransfer(context, irp);
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    self->Resubmit(context, irp, self->m_ring, self->m_chunkSize, OnDrainChunk);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

} // namespace kscam
