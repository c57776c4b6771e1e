// Kernel services of the host: pool, spin locks, dispatcher objects (events, timers, threads) and
// waits, DPCs, system threads, object references and handles, named notification events, the I/O
// error log and registry keys. Every due time and time-out runs on platform/win's clock, so a test
// with a manual or accelerated clock passes a 20-second watchdog in milliseconds.
//
// Semantics kept from the original platform: a relative time is negative, in 100-ns units; a
// notification event satisfies every thread waiting when it is set, so setting and at once
// clearing it releases exactly the current waiters (a pulse). IRQLs are recorded, not enforced.
#pragma once

#include "kernel/KernelTypes.h"

extern "C" {

// ---- Pool ---------------------------------------------------------------------------------
enum POOL_TYPE { NonPagedPool = 0, PagedPool = 1, NonPagedPoolNx = 512 };

// Memory is not zeroed. Tags are kept so that tests can see what a driver still holds.
KERNELAPI_EXPORT PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T size, ULONG tag);
KERNELAPI_EXPORT PVOID ExAllocatePool(POOL_TYPE type, SIZE_T size);
KERNELAPI_EXPORT void ExFreePoolWithTag(PVOID p, ULONG tag);
KERNELAPI_EXPORT void ExFreePool(PVOID p);

// ---- Spin locks ---------------------------------------------------------------------------
using KSPIN_LOCK = ULONG_PTR;
using PKSPIN_LOCK = KSPIN_LOCK*;
KERNELAPI_EXPORT void KeInitializeSpinLock(PKSPIN_LOCK lock);
KERNELAPI_EXPORT void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql);
KERNELAPI_EXPORT void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql);
KERNELAPI_EXPORT void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock);
KERNELAPI_EXPORT void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock);
KERNELAPI_EXPORT KIRQL KeGetCurrentIrql();

// ---- Dispatcher objects and waits ---------------------------------------------------------
struct KWAIT_BLOCK;

// Common head of every waitable object; owned by the layer, embedded in driver memory.
struct DISPATCHER_HEADER {
    UCHAR Type;
    UCHAR Reserved[3];
    LONG SignalState;
    KWAIT_BLOCK* WaitListHead;
};

enum EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 };

// An event that lives in driver memory (KeInitializeEvent) or that the layer made (named events,
// referenced user events: these carry a host object in HostObject).
struct KEVENT {
    DISPATCHER_HEADER Header;
    PVOID HostObject;
};
using PKEVENT = KEVENT*;
using PRKEVENT = KEVENT*;

KERNELAPI_EXPORT void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state);
// Returns the previous state.
KERNELAPI_EXPORT LONG KeSetEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN wait);
KERNELAPI_EXPORT void KeClearEvent(PRKEVENT event);
KERNELAPI_EXPORT LONG KeResetEvent(PRKEVENT event);
// Releases the threads waiting now and leaves the event non-signalled.
KERNELAPI_EXPORT LONG KePulseEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN wait);
KERNELAPI_EXPORT LONG KeReadStateEvent(PRKEVENT event);

enum KWAIT_REASON { Executive = 0, UserRequest = 6 };
enum WAIT_TYPE { WaitAll = 0, WaitAny = 1 };
constexpr ULONG THREAD_WAIT_OBJECTS = 3;
constexpr ULONG MAXIMUM_WAIT_OBJECTS_KERNEL = 64;

// Waits on any dispatcher object (KEVENT, KTIMER, a thread object). timeout: nullptr waits without
// limit, a negative value is relative (100 ns), 0 polls. STATUS_SUCCESS / STATUS_WAIT_0 + index,
// or STATUS_TIMEOUT.
KERNELAPI_EXPORT NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode,
                                                BOOLEAN alertable, PLARGE_INTEGER timeout);
KERNELAPI_EXPORT NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID objects[], WAIT_TYPE waitType,
                                                   KWAIT_REASON reason, KPROCESSOR_MODE mode, BOOLEAN alertable,
                                                   PLARGE_INTEGER timeout, KWAIT_BLOCK* waitBlockArray);
KERNELAPI_EXPORT NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable, PLARGE_INTEGER interval);

// System time in 100-ns units since 1601 (from the installed clock), and the tick of the clock.
KERNELAPI_EXPORT void KeQuerySystemTime(PLARGE_INTEGER time);
KERNELAPI_EXPORT ULONGLONG KeQueryInterruptTime();

// ---- DPCs and timers ----------------------------------------------------------------------
struct KDPC;
using PKDPC = KDPC*;
using PKDEFERRED_ROUTINE = void (*)(PKDPC dpc, PVOID deferredContext, PVOID systemArgument1, PVOID systemArgument2);

struct KDPC {
    PKDEFERRED_ROUTINE DeferredRoutine;
    PVOID DeferredContext;
    PVOID SystemArgument1;
    PVOID SystemArgument2;
    volatile LONG Inserted;
    PVOID HostDevice; // the device whose context the routine runs in
};

KERNELAPI_EXPORT void KeInitializeDpc(PKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context);
// Queues the DPC to the layer's DPC thread; FALSE when it is already queued.
KERNELAPI_EXPORT BOOLEAN KeInsertQueueDpc(PKDPC dpc, PVOID argument1, PVOID argument2);
KERNELAPI_EXPORT BOOLEAN KeRemoveQueueDpc(PKDPC dpc);
// Returns when every DPC queued before the call has run.
KERNELAPI_EXPORT void KeFlushQueuedDpcs();

enum TIMER_TYPE { NotificationTimer = 0, SynchronizationTimer = 1 };

struct KTIMER {
    DISPATCHER_HEADER Header;
    ULONGLONG DueTimeMs; // on the installed clock
    LONG Period;
    PKDPC Dpc;
    volatile LONG Inserted;
};
using PKTIMER = KTIMER*;

KERNELAPI_EXPORT void KeInitializeTimer(PKTIMER timer);
KERNELAPI_EXPORT void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type);
// Arms (or re-arms) the timer; TRUE when it was already armed. At expiry the timer is signalled
// and its DPC, if any, is queued.
KERNELAPI_EXPORT BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc);
KERNELAPI_EXPORT BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG periodMs, PKDPC dpc);
// TRUE when the timer was armed (its DPC will not be queued by this expiry).
KERNELAPI_EXPORT BOOLEAN KeCancelTimer(PKTIMER timer);
KERNELAPI_EXPORT BOOLEAN KeReadStateTimer(PKTIMER timer);

// ---- Processes, threads and objects -------------------------------------------------------
struct KTHREAD;
using PKTHREAD = KTHREAD*;
using PETHREAD = KTHREAD*;
struct KPROCESS;
using PEPROCESS = KPROCESS*;
using PKPROCESS = KPROCESS*;

// Opaque tokens of the host. They are not addresses of anything a client could use, and a driver
// should not record them in the error log.
KERNELAPI_EXPORT PEPROCESS IoGetCurrentProcess();
KERNELAPI_EXPORT PEPROCESS PsGetCurrentProcess();
KERNELAPI_EXPORT PKTHREAD KeGetCurrentThread();
KERNELAPI_EXPORT PETHREAD PsGetCurrentThread();
KERNELAPI_EXPORT KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority);
KERNELAPI_EXPORT KPRIORITY KeQueryPriorityThread(PKTHREAD thread);

struct OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    PUNICODE_STRING ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};
using POBJECT_ATTRIBUTES = OBJECT_ATTRIBUTES*;
constexpr ULONG OBJ_CASE_INSENSITIVE = 0x40;
constexpr ULONG OBJ_KERNEL_HANDLE = 0x200;
inline void InitializeObjectAttributes(POBJECT_ATTRIBUTES a, PUNICODE_STRING name, ULONG attributes, HANDLE root,
                                       PVOID security)
{
    a->Length = sizeof(OBJECT_ATTRIBUTES);
    a->RootDirectory = root;
    a->ObjectName = name;
    a->Attributes = attributes;
    a->SecurityDescriptor = security;
    a->SecurityQualityOfService = nullptr;
}

struct CLIENT_ID {
    HANDLE UniqueProcess;
    HANDLE UniqueThread;
};
using PCLIENT_ID = CLIENT_ID*;

using PKSTART_ROUTINE = void (*)(PVOID context);
constexpr ACCESS_MASK THREAD_ALL_ACCESS = 0x1F03FF;
constexpr ACCESS_MASK KEY_READ = 0x20019;
constexpr ACCESS_MASK SYNCHRONIZE_ACCESS = 0x00100000;

// Starts a system thread in the calling device's context; the handle is a kernel handle (close it
// with ZwClose). A thread object is signalled when the thread has ended.
KERNELAPI_EXPORT NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                               HANDLE processHandle, PCLIENT_ID clientId, PKSTART_ROUTINE start,
                                               PVOID context);
// Ends the calling system thread (does not return).
[[noreturn]] KERNELAPI_EXPORT NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus);

struct OBJECT_TYPE;
using POBJECT_TYPE = OBJECT_TYPE*;
KERNELAPI_EXPORT extern POBJECT_TYPE ExEventObjectType;
KERNELAPI_EXPORT extern POBJECT_TYPE PsThreadType;

struct OBJECT_HANDLE_INFORMATION {
    ULONG HandleAttributes;
    ACCESS_MASK GrantedAccess;
};
using POBJECT_HANDLE_INFORMATION = OBJECT_HANDLE_INFORMATION*;

// mode KernelMode: a kernel handle (thread, event, key). mode UserMode: a handle of the client
// (an event of platform/win made with CreateEvent); the object returned is a KEVENT that sets,
// clears and pulses that event. Type mismatch: STATUS_OBJECT_TYPE_MISMATCH.
KERNELAPI_EXPORT NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type,
                                                    KPROCESSOR_MODE mode, PVOID* object,
                                                    POBJECT_HANDLE_INFORMATION info);
KERNELAPI_EXPORT void ObReferenceObject(PVOID object);
KERNELAPI_EXPORT void ObDereferenceObject(PVOID object);
KERNELAPI_EXPORT NTSTATUS ZwClose(HANDLE handle);

// Named notification event in the host's object directory. The name must start with
// "\BaseNamedObjects\". Only a client that opened the device whose driver created the event can
// open it (kernel::KsDevice::OpenEvent), by the same name or as "Global\<name>". The event is
// created signalled; it goes when its last handle and reference are gone.
KERNELAPI_EXPORT PKEVENT IoCreateNotificationEvent(PUNICODE_STRING name, PHANDLE handle);
KERNELAPI_EXPORT PKEVENT IoCreateSynchronizationEvent(PUNICODE_STRING name, PHANDLE handle);

// ---- Registry keys ------------------------------------------------------------------------
// The host's kernel registry holds the keys a driver probes at load; see kernel::KernelRegistry.
KERNELAPI_EXPORT NTSTATUS ZwOpenKey(PHANDLE keyHandle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes);

// ---- I/O error log ------------------------------------------------------------------------
struct IO_ERROR_LOG_PACKET {
    UCHAR MajorFunctionCode;
    UCHAR RetryCount;
    USHORT DumpDataSize;
    USHORT NumberOfStrings;
    USHORT StringOffset;
    USHORT EventCategory;
    NTSTATUS ErrorCode;
    ULONG UniqueErrorValue;
    NTSTATUS FinalStatus;
    ULONG SequenceNumber;
    ULONG IoControlCode;
    LARGE_INTEGER DeviceOffset;
    ULONG DumpData[1];
};
using PIO_ERROR_LOG_PACKET = IO_ERROR_LOG_PACKET*;
constexpr ULONG ERROR_LOG_MAXIMUM_SIZE = 240;
// Bytes before DumpData (40 on x64, as drivers compute StringOffset with).
constexpr ULONG IO_ERROR_LOG_PACKET_HEADER_SIZE = 40;

// nullptr when entrySize passes ERROR_LOG_MAXIMUM_SIZE or when allocation fails. The entry is
// zeroed. ioObject is the driver or device object (kept only to name the writer).
KERNELAPI_EXPORT PVOID IoAllocateErrorLogEntry(PVOID ioObject, UCHAR entrySize);
// Hands the entry to the log (kernel::ErrorLog) and frees it.
KERNELAPI_EXPORT void IoWriteErrorLogEntry(PVOID entry);
KERNELAPI_EXPORT void IoFreeErrorLogEntry(PVOID entry);

// Debug output of drivers (the trace facility): goes to platform/win's debug output.
KERNELAPI_EXPORT ULONG DbgPrint(const char* format, ...);

} // extern "C"

constexpr ULONG MakePoolTag(char a, char b, char c, char d)
{
    return ULONG(UCHAR(a)) | (ULONG(UCHAR(b)) << 8) | (ULONG(UCHAR(c)) << 16) | (ULONG(UCHAR(d)) << 24);
}
