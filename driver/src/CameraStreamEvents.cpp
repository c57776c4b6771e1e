// The stream's resources (frame pool, watchdogs, event names), the notification events and the
// relay thread that pulses them.
#include "CameraMiniDriver.h"
#include "FrameChecks.h"

#include <cstring>

namespace kscam {

namespace {

// Relay waits on internal events 0 to 5, so the stop request is part of its wait, while index 6 is
// signalled by the thread itself and awaited by StopRelay.
constexpr int kStopRequest = 5;
constexpr int kRelayEnded = 6;

// The registered-handle slot of an internal event: slots are STOP, CHANGE, LARGE, SMALL, FORMATERR.
ULONG SlotOf(ULONG kind)
{
    // The internal order and the registered order differ for change and stop, so these two are
    // mapped by hand. For the other kinds the index is already the slot.
    if (kind == kNotifyChange)
        return 1;
    if (kind == kNotifyStop)
        return 0;
    return kind;
}

// On failure MaximumLength is 0 as well, so the string reads as empty with no room. The new buffer
// is not cleared; Length 0 marks it as holding no text yet.
bool NewString(UNICODE_STRING& s, USHORT bytes)
{
    s.Buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(NonPagedPool, bytes, kPoolTag));
    s.Length = 0;
    s.MaximumLength = s.Buffer ? bytes : 0;
    return s.Buffer != nullptr;
}

} // namespace

// Can be called again after a partial failure: each block allocates just what is still missing. A
// failed watchdog or pool does not stop the later steps, so one call gets as much as it can, and
// the result tells whether this call had a failure.
bool CCameraStream::AllocateResources()
{
    bool ok = true;
    if (!m_frameWatchdog) {
        m_frameWatchdog = new (NonPagedPool, kPoolTag) KTimedCallback;
        ok = ok && m_frameWatchdog;
    }
    if (!m_outputWatchdog) {
        m_outputWatchdog = new (NonPagedPool, kPoolTag) KTimedCallback;
        ok = ok && m_outputWatchdog;
    }
    if (!m_pool) {
        m_pool = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, kFramePoolSize, kPoolTag));
        if (m_pool) {
            std::memset(m_pool, 0, kFramePoolSize);
            m_ring = m_pool;
            // The response buffer and the ring are parts of the one pool block, not allocations of
            // their own, so neither pointer may be freed separately.
            m_response = m_pool + kResponseBufferOffset;
        } else {
            ok = false;
        }
    }
    // The event names are built from this text, so a failure here returns at once. The buffer is
    // freed and the string emptied so that the next call tries again.
    if (!m_numberText.Buffer) {
        if (!NewString(m_numberText, kNumberTextBytes))
            return false;
        if (!NT_SUCCESS(MakeNumberText(m_deviceNumber, m_numberText))) {
            ExFreePoolWithTag(m_numberText.Buffer, kPoolTag);
            m_numberText = {};
            return false;
        }
    }
    for (ULONG kind = 0; kind < kNotificationKinds; ++kind) {
        UNICODE_STRING& name = m_eventNames[kind];
        if (name.Buffer)
            continue;
        if (!NewString(name, kEventNameBytes) || !NT_SUCCESS(MakeEventName(kind, m_numberText, name))) {
            if (name.Buffer)
                ExFreePoolWithTag(name.Buffer, kPoolTag);
            name = {};
            ok = false;
        }
    }
    return ok;
}

// The named events come from the relay thread, not from AllocateResources, so this stays false
// until Relay has created the last of them, even when the memory is there.
bool CCameraStream::ResourcesReady()
{
    for (PKEVENT event : m_namedEvents)
        if (!event)
            return false;
    return m_frameWatchdog && m_outputWatchdog && m_pool;
}

// Sets just the internal event and leaves the pulse to Relay. With a zero increment and no
// following wait it can be called from completion routines. Several raises of one kind before
// Relay clears the event merge into one pulse.
void CCameraStream::Raise(CameraNotification kind)
{
    // Kinds whose named event does not exist (yet) are dropped.
    if (m_namedEvents[kind])
        KeSetEvent(&m_internal[kind], 0, FALSE);
}

void CCameraStream::RelayThread(PVOID context)
{
    static_cast<CCameraStream*>(context)->Relay();
    KSystemThread::Terminate(STATUS_SUCCESS);
}

void CCameraStream::Relay()
{
    // 16 is the lowest real-time priority, which puts the relay ahead of threads of ordinary
    // priority.
    KeSetPriorityThread(KeGetCurrentThread(), 16);

    // Phase 1: create the named events, retrying each second until the directory takes them.
    for (;;) {
        bool all = true;
        for (ULONG kind = 0; kind < kNotificationKinds; ++kind) {
            if (m_namedEvents[kind])
                continue;
            if (m_eventNames[kind].Buffer) {
                HANDLE handle = nullptr;
                if (PKEVENT event = IoCreateNotificationEvent(&m_eventNames[kind], &handle)) {
                    KeClearEvent(event); // created signalled
                    m_namedHandles[kind] = handle;
                    m_namedEvents[kind] = event;
                    continue;
                }
            }
            all = false;
        }
        if (all || m_shutDown)
            break;
        if (!LegacyRegistry()) {
            // The stop request ends the pause at once.
            LARGE_INTEGER second;
            // A negative due time is relative and counts 100 ns units: 10,000,000 of them make one
            // second.
            second.QuadPart = -10000000;
            KeWaitForSingleObject(&m_internal[kStopRequest], Executive, KernelMode, FALSE, &second);
        }
        if (m_shutDown)
            break;
    }

    // Phase 2: relay.
    {
        KIRQL irql;
        KeAcquireSpinLock(&m_userEventLock, &irql);
        // A signal left from before the relay started would look like a notification to the first
        // waiter.
        for (PKEVENT event : m_userEvents)
            if (event)
                KeClearEvent(event);
        KeReleaseSpinLock(&m_userEventLock, irql);
    }
    PVOID objects[6];
    for (int i = 0; i < 6; ++i)
        objects[i] = &m_internal[i];
    for (;;) {
        const NTSTATUS status =
            KeWaitForMultipleObjects(6, objects, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
        // The wait status carries the index of the signalled object: STATUS_WAIT_0 + 5 gives k =
        // 5, the stop request, and smaller values give the notification kind.
        const LONG k = status - STATUS_WAIT_0;
        if (k == kStopRequest)
            break;
        if (k < 0 || k >= static_cast<LONG>(kNotificationKinds))
            continue;
        // The user's event is signalled under the lock, so a request cannot release it meanwhile.
        KIRQL irql;
        KeAcquireSpinLock(&m_userEventLock, &irql);
        PKEVENT user = m_userEvents[SlotOf(static_cast<ULONG>(k))];
        // Registered mode without an event in the slot falls back to the named event, so a release
        // of the user events does not silence the notification.
        PKEVENT target = (m_eventMode == kEventModeRegistered && user) ? user : m_namedEvents[k].load();
        if (target) {
            // A pulse: whoever waits now is released, a later waiter is not.
            KeSetEvent(target, 0, FALSE);
            KeClearEvent(target);
        }
        KeReleaseSpinLock(&m_userEventLock, irql);
        KeClearEvent(&m_internal[k]);
    }

    KeClearEvent(&m_internal[kStopRequest]);
    // The event pointer is valid while its handle is open, so it is cleared before the handle is
    // closed and Raise then drops the kind.
    for (ULONG kind = 0; kind < kNotificationKinds; ++kind) {
        m_namedEvents[kind] = nullptr;
        if (m_namedHandles[kind])
            ZwClose(m_namedHandles[kind]);
        m_namedHandles[kind] = nullptr;
    }
    m_threadEnded = TRUE;
    KeSetEvent(&m_internal[kRelayEnded], 0, FALSE);
}

void CCameraStream::StopRelay()
{
    // The flag is set before the event, so that a relay woken from its one-second pause finds it
    // and leaves the creation loop.
    m_shutDown = TRUE;
    KeSetEvent(&m_internal[kStopRequest], 0, FALSE);
    if (!m_threadEnded) {
        LARGE_INTEGER limit;
        // 50,000,000 units of 100 ns are 5 seconds. The limit applies to each of the two waits, so
        // stopping can take about 10 seconds.
        limit.QuadPart = -50000000;
        KeWaitForSingleObject(&m_internal[kRelayEnded], Executive, KernelMode, FALSE, &limit);
        // The acknowledgement comes just before the thread leaves the driver's code; the module
        // may be unloaded right after the adapter goes, so wait for the thread's end as well.
        if (m_relay)
            m_relay->Wait(&limit);
    }
    KeClearEvent(&m_internal[kRelayEnded]);
}

// Takes all slots or none. The handles are copied first, so the values checked for zero are the
// ones used later, even if the caller changes the buffer.
NTSTATUS CCameraStream::RegisterUserEvents(PHW_STREAM_REQUEST_BLOCK srb)
{
    PSTREAM_PROPERTY_DESCRIPTOR p = srb->CommandData.PropertyInfo;
    if (!p->PropertyInfo || p->PropertyOutputSize < kNotificationKinds * sizeof(ULONGLONG) || !srb->Irp)
        return STATUS_UNSUCCESSFUL;
    ULONGLONG handles[kNotificationKinds];
    std::memcpy(handles, p->PropertyInfo, sizeof handles);
    for (ULONGLONG h : handles)
        if (h == 0)
            return STATUS_UNSUCCESSFUL;
    // The slots of an earlier registration are given back before they are overwritten.
    ReleaseUserEvents();
    for (ULONG slot = 0; slot < kNotificationKinds; ++slot) {
        PVOID object = nullptr;
        // The handle is looked up with the requestor's mode and must name an event object. The
        // reference taken here keeps the object alive after the caller closes its handle, until
        // ReleaseUserEvents drops it.
        const NTSTATUS status = ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(handles[slot]), SYNCHRONIZE_ACCESS,
                                                          ExEventObjectType, srb->Irp->RequestorMode, &object, nullptr);
        if (!NT_SUCCESS(status) || !object) {
            ReleaseUserEvents();
            return STATUS_UNSUCCESSFUL;
        }
        KIRQL irql;
        // The lock is taken per slot because the handle lookup needs passive level, and holding a
        // spin lock raises the level.
        KeAcquireSpinLock(&m_userEventLock, &irql);
        m_userEvents[slot] = static_cast<PKEVENT>(object);
        KeReleaseSpinLock(&m_userEventLock, irql);
    }
    return STATUS_SUCCESS;
}

void CCameraStream::ReleaseUserEvents()
{
    // The pointers are moved out under the lock, so Relay has finished any pulse and sees empty
    // slots before the references are dropped outside it.
    PKEVENT released[kNotificationKinds] = {};
    KIRQL irql;
    KeAcquireSpinLock(&m_userEventLock, &irql);
    for (ULONG slot = 0; slot < kNotificationKinds; ++slot) {
        released[slot] = m_userEvents[slot];
        m_userEvents[slot] = nullptr;
    }
    KeReleaseSpinLock(&m_userEventLock, irql);
    for (PKEVENT event : released)
        if (event)
            ObDereferenceObject(event);
}

} // namespace kscam
