// The capture pin of a camera controller: its USB pipes and controller requests, video formats and
// states, the frame ring and frame delivery, the two property sets and the notification events.
#pragma once

#include "FormatTable.h"
#include "KsCamUsb/CameraProperties.h"

#include "kernel/KStreamKit.h"

#include <atomic>

namespace kscam {

class CCameraAdapter;

constexpr ULONG kPoolTag = MakePoolTag('W', 'd', 'm', ' ');
constexpr ULONG kFramePoolSize = 0x2A62000;
constexpr ULONG kResponseBufferOffset = 3 * kRingSlotSize;
// No ring slot: the frame timer is not copying one.
constexpr ULONG kNoSlot = 3;
constexpr ULONG kResponseBufferSize = 8192;
constexpr ULONG kChunkHighSpeed = 0x10000;
constexpr ULONG kChunkFullSpeed = 0x1000;
constexpr ULONG kNotificationKinds = 5;
constexpr ULONG kStatusIds = 9;
constexpr USHORT kSwitchPipeProduct = 0x7003;

// The context of one outstanding transfer.
struct TransferContext {
    PURB urb;
    class CCameraStream* stream;
    ULONG bytes; // bytes of the frame so far
    ULONG bufferSize; // the caller's buffer (single-frame read)
    PUCHAR base; // where the transfer reads into
    PHW_STREAM_REQUEST_BLOCK request;
    ULONG requested; // the length of the transfer in flight
    BOOLEAN on; // switch: the state asked for
    BOOLEAN noTransfer; // switch: no frame read ran when it was sent
    BOOLEAN mjpeg; // streaming: the open format is MJPG
    BOOLEAN overflow; // streaming: the frame outgrew its slot and is being skipped
};

// The driver-wide state of every stream (the frame timer's stop handshake).
void InitializeDriverWide();

class CCameraStream : public KStream {
public:
    CCameraStream();
    ~CCameraStream() override;

    // ---- Set-up and lifecycle --------------------------------------------------------------
    void Attach(CCameraAdapter* adapter, PDEVICE_OBJECT physicalDeviceObject);
    void SetDeviceNumber(ULONG number) { m_deviceNumber = number; }
    void Initialize();
    void Shutdown();
    void SetPowerState(DEVICE_POWER_STATE state) { m_powerState = state; }
    void SetPowered(bool powered) { m_powered = powered; }
    bool FrameOutputOn() const { return m_frameOutputOn; }
    bool FrameTransferInProgress();
    void AbortFramePipe();
    // The power path's switch (completes nothing; the power request is completed by the adapter).
    void RestoreFrameOutput(bool on);

    // ---- Formats ---------------------------------------------------------------------------
    NTSTATUS Intersect(PSTREAM_DATA_INTERSECT_INFO info, ULONG* reported);
    const FormatTable& Formats() const { return m_formats; }

    // ---- Device properties -----------------------------------------------------------------
    void GetTransferProperty(PHW_STREAM_REQUEST_BLOCK srb);
    void SetTransferProperty(PHW_STREAM_REQUEST_BLOCK srb);
    void GetStatusProperty(PHW_STREAM_REQUEST_BLOCK srb);

    // ---- KStream ---------------------------------------------------------------------------
    void ReceiveRead(PHW_STREAM_REQUEST_BLOCK srb) override;
    void ReceiveControl(PHW_STREAM_REQUEST_BLOCK srb) override;
    void GetState(PHW_STREAM_REQUEST_BLOCK srb) override;
    void SetState(PHW_STREAM_REQUEST_BLOCK srb) override;
    void GetStreamProperty(PHW_STREAM_REQUEST_BLOCK srb) override;
    void ProposeFormat(PHW_STREAM_REQUEST_BLOCK srb) override;
    void Open(PHW_STREAM_REQUEST_BLOCK srb) override;
    void Close(PHW_STREAM_REQUEST_BLOCK srb) override;
    void CancelRead(PHW_STREAM_REQUEST_BLOCK srb) override;

private:
    // USB
    void ConfigureUsb();
    void ReadFormatDescriptor(UCHAR (&descriptor)[kFormatDescriptorSize]);
    void SwitchFrameOutput(PHW_STREAM_REQUEST_BLOCK srb, bool on);
    NTSTATUS SwitchByVendorRequest(PHW_STREAM_REQUEST_BLOCK srb, bool on, bool powerPath);
    NTSTATUS SwitchOnPipe(PHW_STREAM_REQUEST_BLOCK srb, bool on);
    NTSTATUS RestoreOnPipe(bool on);
    static NTSTATUS OnSwitchComplete(PDEVICE_OBJECT, PIRP irp, PVOID context);
    static void OnFrameWatchdog(PKDPC, PVOID context, PVOID, PVOID);
    static void OnOutputWatchdog(PKDPC, PVOID context, PVOID, PVOID);
    static NTSTATUS OnAbortComplete(PDEVICE_OBJECT, PIRP irp, PVOID context);
    void SubmitAbort(KUsbPipe& pipe);
    void ClearHaltAsync(KUsbPipe& pipe);
    static NTSTATUS OnClearHaltComplete(PDEVICE_OBJECT, PIRP irp, PVOID context);
    void ArmFrameWatchdog(LONGLONG dueTime = -100000000LL);
    void CancelFrameWatchdog();

    // Frames
    bool AllocateResources();
    bool ResourcesReady();
    bool ClaimFramePipe();
    void ReleaseFramePipe();
    TransferContext* NewTransfer(PUCHAR base, ULONG length, PIRP* irp);
    void FreeTransfer(TransferContext* context, PIRP irp);
    bool SubmitFirstChunk(TransferContext* context, PIRP irp, PIO_COMPLETION_ROUTINE routine);
    void Resubmit(TransferContext* context, PIRP irp, PUCHAR at, ULONG length, PIO_COMPLETION_ROUTINE routine);
    void StartStreaming(bool mjpeg);
    static NTSTATUS OnStreamChunk(PDEVICE_OBJECT, PIRP irp, PVOID context);
    void OnFrameEnd(TransferContext* context, bool mjpeg);
    void ReadFrame(PHW_STREAM_REQUEST_BLOCK srb);
    static NTSTATUS OnFrameChunk(PDEVICE_OBJECT, PIRP irp, PVOID context);
    void StartDrain(bool atPowerUp, USHORT product);
    static NTSTATUS OnDrainChunk(PDEVICE_OBJECT, PIRP irp, PVOID context);
    static void OnFrameTimer(PVOID context);
    void DeliverFrame();
    void StartFrameTimer();
    void StopFrameTimer();
    PHW_STREAM_REQUEST_BLOCK TakeRead();
    void FlushReads();

    // Properties
    bool Gate(PHW_STREAM_REQUEST_BLOCK srb, ULONG id);
    void ReadResponse(PHW_STREAM_REQUEST_BLOCK srb);
    void WriteCommand(PHW_STREAM_REQUEST_BLOCK srb);
    void Record(ULONG id, ULONG status);
    void Fail(PHW_STREAM_REQUEST_BLOCK srb, ULONG id, ULONG camStatus, NTSTATUS dumpStatus,
              NTSTATUS completion = STATUS_UNSUCCESSFUL);
    void Finish(PHW_STREAM_REQUEST_BLOCK srb, NTSTATUS status);
    void LogPropertyError(const GUID& set, ULONG id, NTSTATUS status);
    void LogFrameEvent(NTSTATUS code, ULONG unique);

    // Notifications
    void Raise(CameraNotification kind);
    static void RelayThread(PVOID context);
    void Relay();
    void StopRelay();
    NTSTATUS RegisterUserEvents(PHW_STREAM_REQUEST_BLOCK srb);
    void ReleaseUserEvents();

    CCameraAdapter* m_cameraAdapter = nullptr;
    PDEVICE_OBJECT m_pdo = nullptr;
    ULONG m_deviceNumber = 0;

    // USB
    KUsbLowerDevice m_lower;
    KUsbInterface m_interface;
    KUsbPipe m_commandPipe;
    KUsbPipe m_responsePipe;
    KUsbPipe m_framePipe;
    KUsbPipe m_switchPipe;
    ULONG m_chunkSize = kChunkFullSpeed;
    std::atomic<BOOLEAN> m_frameOutputOn{FALSE};
    std::atomic<BOOLEAN> m_requestedOutput{FALSE};
    std::atomic<BOOLEAN> m_removing{FALSE};
    std::atomic<BOOLEAN> m_shutDown{FALSE};
    std::atomic<BOOLEAN> m_powered{TRUE};
    std::atomic<DEVICE_POWER_STATE> m_powerState{PowerDeviceD0};
    KTimedCallback* m_frameWatchdog = nullptr;
    KTimedCallback* m_outputWatchdog = nullptr;
    KSpinLock m_frameLock;
    KSpinLock m_switchLock;
    KSpinLock m_commandLock;
    KSpinLock m_responseLock;
    KSpinLock m_readLock;
    KSpinLock m_controlLock;
    ULONG m_framesInProgress = 0;
    ULONG m_liveTransfers = 0; // frame-pipe transfers not yet freed
    KEVENT m_transfersDone{}; // signalled while there is none
    ULONG m_switchInProgress = 0;
    ULONG m_commandWriters = 0;
    ULONG m_responseReaders = 0;
    PIRP m_switchIrp = nullptr; // the switch in flight, for the watchdog's abort

    // Formats and states
    FormatTable m_formats;
    HW_STREAM_INFORMATION m_streamInfo{};
    std::atomic<KSSTATE> m_state{KSSTATE_STOP};
    PKS_VIDEOINFOHEADER m_format = nullptr;
    bool m_formatSet = false;
    ULONG m_frameSize = 0;
    std::atomic<BOOLEAN> m_frameTimerRunning{FALSE};
    KS_FRAME_INFO m_frameInfo{};
    bool m_discontinuity = false;
    std::atomic<LONGLONG> m_nextDue{0};
    std::atomic<LONGLONG> m_clockTime{0};
    PHW_STREAM_REQUEST_BLOCK m_controlHead = nullptr;
    PHW_STREAM_REQUEST_BLOCK m_controlTail = nullptr;
    bool m_controlBusy = false;

    // Frames
    PUCHAR m_pool = nullptr;
    PUCHAR m_ring = nullptr;
    PUCHAR m_response = nullptr;
    // Under m_frameLock. The slot being written is never the newest whole frame (read slot) nor
    // the one the frame timer is copying out (copy slot).
    ULONG m_writeSlot = 0;
    ULONG m_readSlot = 0;
    ULONG m_copySlot = kNoSlot;
    ULONGLONG m_framesCompleted = 0;
    BOOLEAN m_newFrame = FALSE;
    BOOLEAN m_sizeErrorReported = FALSE;
    BOOLEAN m_formatErrorReported = FALSE;
    BOOLEAN m_singleDone = FALSE;
    PHW_STREAM_REQUEST_BLOCK m_readHead = nullptr;
    PHW_STREAM_REQUEST_BLOCK m_readTail = nullptr;
    ULONG m_readCount = 0;

    // Properties
    ULONG m_status[kStatusIds] = {};
    std::atomic<ULONG> m_eventMode{kEventModeNamed};

    // Notifications
    UNICODE_STRING m_numberText{};
    UNICODE_STRING m_eventNames[kNotificationKinds]{};
    HANDLE m_namedHandles[kNotificationKinds] = {};
    // Read by request threads while the relay thread makes and clears them.
    std::atomic<PKEVENT> m_namedEvents[kNotificationKinds] = {};
    // Guarded by m_userEventLock: the relay thread signals them while a request replaces or releases them.
    PKEVENT m_userEvents[kNotificationKinds] = {};
    KSPIN_LOCK m_userEventLock{};
    KEVENT m_internal[7]{};
    KSystemThread* m_relay = nullptr;
    std::atomic<BOOLEAN> m_threadEnded{TRUE};
    bool m_shutdownDone = false;
};

} // namespace kscam
