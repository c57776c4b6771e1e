// Set-up, formats, pin states and control serialisation of the capture stream.
#include "CameraMiniDriver.h"

#include <atomic>
#include <cstring>
#include <iterator>

namespace kscam {

namespace {

// The frame timer's stop handshake is shared by every controller of the driver.
std::atomic<bool> g_timerStop{false};
KEVENT g_timerStopEvent;

const KSPROPERTY_ITEM kConnectionItems[] = {
    {KSPROPERTY_CONNECTION_ALLOCATORFRAMING, TRUE, sizeof(KSPROPERTY), sizeof(KSALLOCATOR_FRAMING), FALSE, nullptr, 0,
     nullptr, nullptr, 0},
};
const KSPROPERTY_ITEM kDroppedFramesItems[] = {
    // The host hands a property request its KSPROPERTY alone; the 48 bytes are asked of the data.
    {KSPROPERTY_DROPPEDFRAMES_CURRENT, TRUE, sizeof(KSPROPERTY), sizeof(KSPROPERTY_DROPPEDFRAMES_CURRENT_S), FALSE,
     nullptr, 0, nullptr, nullptr, 0},
};
const KSPROPERTY_SET kStreamProperties[] = {
    {&KSPROPSETID_Connection, 1, kConnectionItems, 0, nullptr},
    {&PROPSETID_VIDCAP_DROPPEDFRAMES, 1, kDroppedFramesItems, 0, nullptr},
};

PHW_STREAM_REQUEST_BLOCK& NextOf(PHW_STREAM_REQUEST_BLOCK srb)
{
    return *static_cast<PHW_STREAM_REQUEST_BLOCK*>(srb->SRBExtension);
}

} // namespace

void InitializeDriverWide()
{
    g_timerStop = false;
    KeInitializeEvent(&g_timerStopEvent, NotificationEvent, FALSE);
}

CCameraStream::CCameraStream()
{
    for (KEVENT& e : m_internal)
        KeInitializeEvent(&e, NotificationEvent, FALSE);
    KeInitializeEvent(&m_transfersDone, NotificationEvent, TRUE);
    KeInitializeSpinLock(&m_userEventLock);
}

CCameraStream::~CCameraStream()
{
    if (!m_shutdownDone)
        Shutdown();
    if (m_frameWatchdog)
        m_frameWatchdog->Cancel();
    if (m_outputWatchdog)
        m_outputWatchdog->Cancel();
    KeFlushQueuedDpcs();
    delete m_frameWatchdog;
    delete m_outputWatchdog;
    if (m_format)
        ExFreePoolWithTag(m_format, kPoolTag);
    if (m_pool)
        ExFreePoolWithTag(m_pool, kPoolTag);
    if (m_numberText.Buffer)
        ExFreePoolWithTag(m_numberText.Buffer, kPoolTag);
    for (UNICODE_STRING& name : m_eventNames)
        if (name.Buffer)
            ExFreePoolWithTag(name.Buffer, kPoolTag);
    ReleaseUserEvents();
    m_lower.ReleaseResources();
    delete m_relay;
}

void CCameraStream::Attach(CCameraAdapter* adapter, PDEVICE_OBJECT physicalDeviceObject)
{
    m_cameraAdapter = adapter;
    m_pdo = physicalDeviceObject;
}

void CCameraStream::Initialize()
{
    ConfigureUsb();
    UCHAR descriptor[kFormatDescriptorSize];
    ReadFormatDescriptor(descriptor);
    m_formats.Build(descriptor);

    m_streamInfo.NumberOfPossibleInstances = 1;
    m_streamInfo.DataFlow = KSPIN_DATAFLOW_OUT;
    m_streamInfo.DataAccessible = TRUE;
    m_streamInfo.NumberOfFormatArrayEntries = m_formats.Count();
    m_streamInfo.StreamFormatsArray = m_formats.Formats();
    m_streamInfo.NumStreamPropArrayEntries = std::size(kStreamProperties);
    m_streamInfo.StreamPropertiesArray = const_cast<PKSPROPERTY_SET>(kStreamProperties);
    m_streamInfo.Category = &PINNAME_VIDEO_CAPTURE;
    m_streamInfo.Name = &PINNAME_VIDEO_CAPTURE;
    m_streamInfo.BridgeStream = FALSE;
    InitializeStream(m_cameraAdapter, 0, m_streamInfo);

    AllocateResources(); // what fails here is tried again by the requests that need it
    m_relay = new (NonPagedPool, kPoolTag) KSystemThread;
    if (m_relay) {
        m_threadEnded = FALSE;
        if (!NT_SUCCESS(m_relay->Start(RelayThread, this)))
            m_threadEnded = TRUE;
    }
}

void CCameraStream::Shutdown()
{
    if (m_shutdownDone)
        return;
    m_shutdownDone = true;
    m_removing = TRUE;
    m_state = KSSTATE_STOP;
    // The aborted read's completion still uses the stream and its pool: wait until its transfer is
    // freed. A chunk that completed just before the abort may have sent one more transfer (the
    // removing flag stops any after it), so the abort is repeated, for 5 s at most.
    for (int attempt = 0; attempt < 50 && m_framePipe.IsOpen(); ++attempt) {
        m_frameLock.Lock();
        const bool live = m_liveTransfers != 0;
        m_frameLock.Unlock();
        if (!live)
            break;
        m_framePipe.Abort();
        LARGE_INTEGER limit;
        limit.QuadPart = -1000000;
        KeWaitForSingleObject(&m_transfersDone, Executive, KernelMode, FALSE, &limit);
    }
    // The last completion signals just before it returns; one more request through the same
    // (serial) completion context returns only after it has left the driver's code.
    if (m_framePipe.IsOpen())
        m_framePipe.Abort();
    m_switchLock.Lock();
    const bool switching = m_switchInProgress != 0;
    m_switchLock.Unlock();
    if (switching && m_switchPipe.IsOpen())
        m_switchPipe.Abort();
    FlushReads();
    m_lower.ReleaseResources();
    StopRelay();
}

// ---- Formats ------------------------------------------------------------------------------

NTSTATUS CCameraStream::Intersect(PSTREAM_DATA_INTERSECT_INFO info, ULONG* reported)
{
    return m_formats.Intersect(*info->DataRange, info->DataFormatBuffer, info->SizeOfDataFormatBuffer, reported);
}

void CCameraStream::ProposeFormat(PHW_STREAM_REQUEST_BLOCK srb)
{
    const PKSDATAFORMAT format = srb->CommandData.OpenFormat;
    CompleteRequest(srb, format && m_formats.Proposes(*format) ? STATUS_SUCCESS : STATUS_NO_MATCH);
}

void CCameraStream::Open(PHW_STREAM_REQUEST_BLOCK srb)
{
    const PKSDATAFORMAT format = srb->CommandData.OpenFormat;
    const KS_VIDEOINFOHEADER* header = nullptr;
    // The header is checked against the ranges and against the request before anything is kept:
    // the frame size decides how much every delivery copies.
    if (!format || !m_formats.AcceptsOpen(format, format->FormatSize, &header)) {
        KStreamAdapter::CompleteRequest(srb, STATUS_INVALID_PARAMETER);
        return;
    }
    m_cameraAdapter->StreamOpened();
    const ULONG size = KS_SIZE_VIDEOHEADER(*header);
    auto* copy = static_cast<PKS_VIDEOINFOHEADER>(ExAllocatePoolWithTag(NonPagedPool, size, kPoolTag));
    if (!copy) {
        m_cameraAdapter->StreamClosed();
        KStreamAdapter::CompleteRequest(srb, STATUS_INSUFFICIENT_RESOURCES);
        return;
    }
    std::memcpy(copy, header, size);
    if (m_format)
        ExFreePoolWithTag(m_format, kPoolTag);
    m_format = copy;
    m_frameSize = copy->bmiHeader.biSizeImage;
    m_formatSet = true;
    // A new client starts without the previous one's events.
    ReleaseUserEvents();
    KStreamAdapter::CompleteRequest(srb, STATUS_SUCCESS);
}

void CCameraStream::Close(PHW_STREAM_REQUEST_BLOCK srb)
{
    if (StreamObject() && m_frameTimerRunning)
        StreamClassScheduleTimer(StreamObject(), m_cameraAdapter->DeviceExtension(), 0, nullptr, nullptr);
    m_frameTimerRunning = FALSE;
    if (m_format)
        ExFreePoolWithTag(m_format, kPoolTag);
    m_format = nullptr;
    m_formatSet = false;
    ReleaseUserEvents();
    m_cameraAdapter->StreamClosed();
    KStreamAdapter::CompleteRequest(srb, STATUS_SUCCESS);
}

// ---- States -------------------------------------------------------------------------------

void CCameraStream::ReceiveControl(PHW_STREAM_REQUEST_BLOCK srb)
{
    NextOf(srb) = nullptr;
    m_controlLock.Lock();
    if (m_controlBusy) {
        if (m_controlTail)
            NextOf(m_controlTail) = srb;
        else
            m_controlHead = srb;
        m_controlTail = srb;
        m_controlLock.Unlock();
        return;
    }
    m_controlBusy = true;
    m_controlLock.Unlock();
    for (;;) {
        srb->Status = STATUS_SUCCESS;
        DispatchControl(srb);
        m_controlLock.Lock();
        srb = m_controlHead;
        if (!srb) {
            m_controlBusy = false;
            m_controlLock.Unlock();
            return;
        }
        m_controlHead = NextOf(srb);
        if (!m_controlHead)
            m_controlTail = nullptr;
        m_controlLock.Unlock();
    }
}

void CCameraStream::GetState(PHW_STREAM_REQUEST_BLOCK srb)
{
    srb->CommandData.StreamState = m_state;
    srb->ActualBytesTransferred = sizeof(KSSTATE);
    CompleteRequest(srb, m_state == KSSTATE_PAUSE ? STATUS_NO_DATA_DETECTED : STATUS_SUCCESS);
}

void CCameraStream::StartFrameTimer()
{
    m_frameInfo.PictureNumber = 0;
    m_frameInfo.DropCount = 0;
    m_frameInfo.dwFrameFlags = 0;
    if (!m_format || !StreamObject())
        return;
    m_frameTimerRunning = TRUE;
    StreamClassScheduleTimer(StreamObject(), m_cameraAdapter->DeviceExtension(),
                             static_cast<ULONG>(m_format->AvgTimePerFrame / 20), OnFrameTimer, this);
}

void CCameraStream::StopFrameTimer()
{
    KeClearEvent(&g_timerStopEvent);
    g_timerStop = true;
    LARGE_INTEGER limit;
    limit.QuadPart = -400000;
    KeWaitForSingleObject(&g_timerStopEvent, Executive, KernelMode, FALSE, &limit);
    g_timerStop = false;
}

void CCameraStream::SetState(PHW_STREAM_REQUEST_BLOCK srb)
{
    const KSSTATE next = srb->CommandData.StreamState;
    const KSSTATE previous = m_state;
    m_state = next;
    switch (next) {
    case KSSTATE_STOP:
        if (!m_removing)
            FlushReads();
        break;
    case KSSTATE_ACQUIRE: break;
    case KSSTATE_PAUSE:
        if (previous == KSSTATE_STOP || previous == KSSTATE_ACQUIRE)
            StartFrameTimer();
        else if (previous == KSSTATE_RUN)
            StopFrameTimer();
        break;
    case KSSTATE_RUN:
        if (!m_frameTimerRunning)
            StartFrameTimer();
        m_discontinuity = false;
        if (m_frameOutputOn) {
            m_nextDue = 0;
            if (!ResourcesReady() && !AllocateResources())
                break;
            if (m_formatSet && m_format)
                StartStreaming(m_format->bmiHeader.biCompression == KsFourCC('M', 'J', 'P', 'G'));
        }
        break;
    }
    CompleteRequest(srb, STATUS_SUCCESS);
}

void CCameraStream::GetStreamProperty(PHW_STREAM_REQUEST_BLOCK srb)
{
    PSTREAM_PROPERTY_DESCRIPTOR p = srb->CommandData.PropertyInfo;
    const GUID& set = p->Property->Set;
    const ULONG id = p->Property->Id;
    if (set == KSPROPSETID_Connection && id == KSPROPERTY_CONNECTION_ALLOCATORFRAMING) {
        if (!m_format || !p->PropertyInfo || p->PropertyOutputSize < sizeof(KSALLOCATOR_FRAMING)) {
            CompleteRequest(srb, STATUS_INVALID_PARAMETER);
            return;
        }
        auto* framing = static_cast<KSALLOCATOR_FRAMING*>(p->PropertyInfo);
        framing->OptionsFlags = KSALLOCATOR_REQUIREMENTF_PREFERENCES_ONLY | KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY |
            KSALLOCATOR_REQUIREMENTF_INPLACE_MODIFIER;
        framing->PoolType = NonPagedPool;
        framing->Frames = 3;
        framing->FrameSize = m_format->bmiHeader.biSizeImage;
        framing->FileAlignment = 0;
        framing->Reserved = 0;
        srb->ActualBytesTransferred = sizeof(KSALLOCATOR_FRAMING);
        CompleteRequest(srb, STATUS_SUCCESS);
        return;
    }
    if (set == PROPSETID_VIDCAP_DROPPEDFRAMES && id == KSPROPERTY_DROPPEDFRAMES_CURRENT) {
        if (!p->PropertyInfo || p->PropertyOutputSize < sizeof(KSPROPERTY_DROPPEDFRAMES_CURRENT_S)) {
            CompleteRequest(srb, STATUS_INVALID_PARAMETER);
            return;
        }
        auto* dropped = static_cast<KSPROPERTY_DROPPEDFRAMES_CURRENT_S*>(p->PropertyInfo);
        // The frame timer counts under the frame lock.
        m_frameLock.Lock();
        dropped->PictureNumber = m_frameInfo.PictureNumber;
        dropped->DropCount = m_frameInfo.DropCount;
        m_frameLock.Unlock();
        dropped->AverageFrameSize = m_format ? m_format->bmiHeader.biSizeImage : 0;
        srb->ActualBytesTransferred = sizeof(KSPROPERTY_DROPPEDFRAMES_CURRENT_S);
        CompleteRequest(srb, STATUS_SUCCESS);
        return;
    }
    CompleteRequest(srb, STATUS_NOT_IMPLEMENTED);
}

// ---- Frame timer --------------------------------------------------------------------------

void CCameraStream::OnFrameTimer(PVOID context)
{
    auto* self = static_cast<CCameraStream*>(context);
    if (g_timerStop) {
        KeSetEvent(&g_timerStopEvent, 0, FALSE);
        self->m_frameTimerRunning = FALSE;
        return;
    }
    if (self->m_state != KSSTATE_STOP && self->m_powered && self->StreamObject() && self->m_format) {
        self->DeliverFrame();
        StreamClassScheduleTimer(self->StreamObject(), self->m_cameraAdapter->DeviceExtension(),
                                 static_cast<ULONG>(self->m_format->AvgTimePerFrame / 20), OnFrameTimer, self);
    } else {
        self->m_frameTimerRunning = FALSE;
    }
}

// Without a master clock the newest frame goes to a read on every timer run, twice per frame
// period, whether or not it is new: duplicates are intended, the graph takes what it gets.
void CCameraStream::DeliverFrame()
{
    const LONGLONG period = m_format->AvgTimePerFrame;
    LONGLONG now = 0;
    const HANDLE clock = m_masterClock;
    if (clock) {
        HW_TIME_CONTEXT time{};
        time.HwDeviceExtension = m_cameraAdapter->DeviceExtension();
        time.HwStreamObject = StreamObject();
        time.Function = TIME_GET_STREAM_TIME;
        StreamClassQueryMasterClockSync(clock, &time);
        now = static_cast<LONGLONG>(time.Time);
        m_clockTime = now;
        if (m_nextDue == 0)
            m_nextDue = now + period;
    }
    m_frameLock.Lock();
    const bool ready = m_state == KSSTATE_RUN && m_framesCompleted != 0 && m_newFrame;
    m_frameLock.Unlock();
    if (!ready || (clock && now < m_nextDue))
        return;

    // The slot stays out of the writer's way until it is copied (see OnFrameEnd).
    m_frameLock.Lock();
    ++m_frameInfo.PictureNumber;
    const KS_FRAME_INFO frameInfo = m_frameInfo;
    const ULONG slot = m_readSlot;
    m_copySlot = slot;
    m_frameLock.Unlock();
    if (PHW_STREAM_REQUEST_BLOCK read = TakeRead()) {
        PKSSTREAM_HEADER header = read->CommandData.DataBufferArray;
        // A buffer smaller than the frame or a header without room for the frame information
        // would be written past; such reads are refused.
        if (!header || header->Size < sizeof(KSSTREAM_HEADER) + sizeof(KS_FRAME_INFO) || !header->Data ||
            header->FrameExtent < m_frameSize) {
            if (header)
                header->DataUsed = 0;
            CompleteRequest(read, STATUS_BUFFER_TOO_SMALL);
        } else {
            std::memcpy(header->Data, m_ring + static_cast<SIZE_T>(slot) * kRingSlotSize, m_frameSize);
            header->DataUsed = m_frameSize;
            auto* info = reinterpret_cast<PKS_FRAME_INFO>(header + 1);
            const ULONG extendedSize = info->ExtendedHeaderSize;
            *info = frameInfo;
            info->ExtendedHeaderSize = extendedSize;
            header->OptionsFlags = m_discontinuity ? KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY : 0;
            m_discontinuity = false;
            header->PresentationTime.Numerator = 1;
            header->PresentationTime.Denominator = 1;
            header->Duration = period;
            if (clock && StreamClassGetMasterClockStream(clock) == StreamObject()) {
                header->OptionsFlags |= KSSTREAM_HEADER_OPTIONSF_TIMEVALID | KSSTREAM_HEADER_OPTIONSF_DURATIONVALID;
                header->PresentationTime.Time = now;
            } else {
                header->PresentationTime.Time = 0;
            }
            CompleteRequest(read, STATUS_SUCCESS);
        }
    } else {
        m_frameLock.Lock();
        ++m_frameInfo.DropCount;
        m_frameLock.Unlock();
        m_discontinuity = true;
    }
    m_frameLock.Lock();
    m_copySlot = kNoSlot;
    m_frameLock.Unlock();
    m_nextDue += period;
}

// ---- Read queue ---------------------------------------------------------------------------

void CCameraStream::ReceiveRead(PHW_STREAM_REQUEST_BLOCK srb)
{
    if (m_state == KSSTATE_STOP) {
        CompleteRequest(srb, STATUS_CANCELLED);
        return;
    }
    srb->TimeoutCounter = 0;
    NextOf(srb) = nullptr;
    m_readLock.Lock();
    if (m_readTail)
        NextOf(m_readTail) = srb;
    else
        m_readHead = srb;
    m_readTail = srb;
    ++m_readCount;
    m_readLock.Unlock();
}

PHW_STREAM_REQUEST_BLOCK CCameraStream::TakeRead()
{
    m_readLock.Lock();
    PHW_STREAM_REQUEST_BLOCK srb = m_readHead;
    if (srb) {
        m_readHead = NextOf(srb);
        if (!m_readHead)
            m_readTail = nullptr;
        --m_readCount;
    }
    m_readLock.Unlock();
    if (srb)
        srb->TimeoutCounter = srb->TimeoutOriginal;
    return srb;
}

void CCameraStream::CancelRead(PHW_STREAM_REQUEST_BLOCK srb)
{
    bool found = false;
    m_readLock.Lock();
    PHW_STREAM_REQUEST_BLOCK previous = nullptr;
    for (PHW_STREAM_REQUEST_BLOCK at = m_readHead; at; previous = at, at = NextOf(at)) {
        if (at != srb)
            continue;
        if (previous)
            NextOf(previous) = NextOf(at);
        else
            m_readHead = NextOf(at);
        if (m_readTail == at)
            m_readTail = previous;
        --m_readCount;
        found = true;
        break;
    }
    m_readLock.Unlock();
    if (!found)
        return; // the path that took it completes it
    if (srb->CommandData.DataBufferArray)
        srb->CommandData.DataBufferArray->DataUsed = 0;
    CompleteRequest(srb, STATUS_CANCELLED);
}

void CCameraStream::FlushReads()
{
    while (PHW_STREAM_REQUEST_BLOCK srb = TakeRead()) {
        if (srb->CommandData.DataBufferArray)
            srb->CommandData.DataBufferArray->DataUsed = 0;
        srb->ActualBytesTransferred = 0;
        CompleteRequest(srb, STATUS_CANCELLED);
    }
}

} // namespace kscam
