// The I/O manager of the host as drivers see it: driver and device objects, IRPs with completion
// routines, and calling the next driver (the USB bus for a controller's physical device object).
#pragma once

#include "kernel/Kernel.h"

struct DRIVER_OBJECT;
struct DEVICE_OBJECT;
struct IRP;
using PDRIVER_OBJECT = DRIVER_OBJECT*;
using PDEVICE_OBJECT = DEVICE_OBJECT*;
using PIRP = IRP*;

using PDRIVER_UNLOAD = void (*)(PDRIVER_OBJECT driver);
using PDRIVER_ENTRY = NTSTATUS (*)(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
// Returns STATUS_MORE_PROCESSING_REQUIRED to keep the IRP (to free or resubmit it); the host
// never touches a driver-allocated IRP after its completion routine has run.
using PIO_COMPLETION_ROUTINE = NTSTATUS (*)(PDEVICE_OBJECT device, PIRP irp, PVOID context);

struct DRIVER_OBJECT {
    CSHORT Type;
    CSHORT Size;
    PDEVICE_OBJECT DeviceObject;
    PVOID DriverExtension; // the stream-class port's registration (host-owned)
    UNICODE_STRING DriverName;
    PDRIVER_UNLOAD DriverUnload;
    PVOID HostDriver; // host-owned
};

struct DEVICE_OBJECT {
    CSHORT Type;
    USHORT Size;
    PDRIVER_OBJECT DriverObject;
    PDEVICE_OBJECT NextDevice;
    PVOID DeviceExtension;
    ULONG Flags;
    CCHAR StackSize;
    PVOID HostDevice; // host-owned: the bus port of a physical device object, the port's device
};

constexpr ULONG IOCTL_INTERNAL_USB_SUBMIT_URB = 0x00220003;
constexpr ULONG IOCTL_INTERNAL_USB_RESET_PORT = 0x00220007;
constexpr ULONG IOCTL_INTERNAL_USB_GET_PORT_STATUS = 0x00220013;

constexpr UCHAR IRP_MJ_INTERNAL_DEVICE_CONTROL = 0x0F;

// The parts of an IRP the drivers of this system use. Allocate with IoAllocateIrp.
struct IRP {
    CSHORT Type;
    USHORT Size;
    IO_STATUS_BLOCK IoStatus;
    KPROCESSOR_MODE RequestorMode;
    BOOLEAN Cancel;
    BOOLEAN PendingReturned;
    // The request: an internal device control with its code and first argument (the URB).
    UCHAR MajorFunction;
    ULONG IoControlCode;
    PVOID Argument1;
    PVOID Argument2;
    PIO_COMPLETION_ROUTINE CompletionRoutine;
    PVOID CompletionContext;
    PVOID HostRequest; // host-owned: the request in flight, the client of a property request
};

extern "C" {
KERNELAPI_EXPORT PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN chargeQuota);
KERNELAPI_EXPORT void IoFreeIrp(PIRP irp);
// Makes an IRP ready for another submission.
KERNELAPI_EXPORT void IoReuseIrp(PIRP irp, NTSTATUS status);
// Sets the request of the next lower driver: an internal device control with one argument.
KERNELAPI_EXPORT void IoSetNextInternalDeviceControl(PIRP irp, ULONG ioControlCode, PVOID argument1);
KERNELAPI_EXPORT void IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context,
                                             BOOLEAN invokeOnSuccess, BOOLEAN invokeOnError, BOOLEAN invokeOnCancel);
// Hands the IRP to the driver of the device (the bus for a physical device object). Returns
// STATUS_PENDING when the IRP completes later; the completion routine runs in the bus's completion
// context, never inside this call.
KERNELAPI_EXPORT NTSTATUS IofCallDriver(PDEVICE_OBJECT device, PIRP irp);
inline NTSTATUS IoCallDriver(PDEVICE_OBJECT device, PIRP irp) { return IofCallDriver(device, irp); }
// Cancels an IRP in flight; TRUE when it was found pending (it then completes with STATUS_CANCELLED).
KERNELAPI_EXPORT BOOLEAN IoCancelIrp(PIRP irp);
}
