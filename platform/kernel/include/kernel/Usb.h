// The USB driver interface of the host: descriptors, URBs and the USBD helpers. A driver sends
// URBs with IOCTL_INTERNAL_USB_SUBMIT_URB to its controller's physical device object, which the
// simulated bus (kernel/UsbBus.h) serves.
#pragma once

#include "kernel/Io.h"

using USBD_STATUS = LONG;
using USBD_PIPE_HANDLE = PVOID;
using USBD_CONFIGURATION_HANDLE = PVOID;
using USBD_INTERFACE_HANDLE = PVOID;

// Going through ULONG to a signed USBD_STATUS turns codes with the top bit set into negative
// numbers: 0xC0000004 becomes -1073741820. The sign test in USBD_SUCCESS depends on that. The
// macro is undefined after the list so that it does not leak into including files.
#define TEVOK_USBD(v) static_cast<USBD_STATUS>(static_cast<ULONG>(v))
constexpr USBD_STATUS USBD_STATUS_SUCCESS = 0;
// Positive as a signed value, so it needs no cast and USBD_SUCCESS accepts it. Code that must tell
// a finished request from a pending one has to compare with this value itself.
constexpr USBD_STATUS USBD_STATUS_PENDING = 0x40000000;
constexpr USBD_STATUS USBD_STATUS_STALL_PID = TEVOK_USBD(0xC0000004);
constexpr USBD_STATUS USBD_STATUS_DEV_NOT_RESPONDING = TEVOK_USBD(0xC0000005);
constexpr USBD_STATUS USBD_STATUS_BUFFER_OVERRUN = TEVOK_USBD(0xC000000C);
constexpr USBD_STATUS USBD_STATUS_ERROR_SHORT_TRANSFER = TEVOK_USBD(0xC0000012);
constexpr USBD_STATUS USBD_STATUS_ENDPOINT_HALTED = TEVOK_USBD(0xC0000030);
constexpr USBD_STATUS USBD_STATUS_INVALID_URB_FUNCTION = TEVOK_USBD(0x80000200);
constexpr USBD_STATUS USBD_STATUS_INVALID_PARAMETER = TEVOK_USBD(0x80000300);
constexpr USBD_STATUS USBD_STATUS_INVALID_PIPE_HANDLE = TEVOK_USBD(0x80000600);
constexpr USBD_STATUS USBD_STATUS_INSUFFICIENT_RESOURCES = TEVOK_USBD(0xC0001000);
constexpr USBD_STATUS USBD_STATUS_TIMEOUT = TEVOK_USBD(0xC0006000);
constexpr USBD_STATUS USBD_STATUS_DEVICE_GONE = TEVOK_USBD(0xC0007000);
constexpr USBD_STATUS USBD_STATUS_CANCELED = TEVOK_USBD(0xC0010000);
#undef TEVOK_USBD
// Tests the sign bit alone: 0 and 0x40000000 pass, while 0x80000200 and 0xC0000004 are negative
// and fail.
constexpr bool USBD_SUCCESS(USBD_STATUS s) { return s >= 0; }

// ---- Descriptors (wire layout) ------------------------------------------------------------
constexpr UCHAR USB_DEVICE_DESCRIPTOR_TYPE = 1;
// These type codes appear in the second byte of a descriptor, bDescriptorType. Code that walks a
// configuration reads that byte to choose the struct, and moves on by bLength.
constexpr UCHAR USB_CONFIGURATION_DESCRIPTOR_TYPE = 2;
constexpr UCHAR USB_STRING_DESCRIPTOR_TYPE = 3;
constexpr UCHAR USB_INTERFACE_DESCRIPTOR_TYPE = 4;
constexpr UCHAR USB_ENDPOINT_DESCRIPTOR_TYPE = 5;

// The transfer type sits in the low two bits of an endpoint's bmAttributes, so mask the field with
// 3 before comparing.
constexpr UCHAR USB_ENDPOINT_TYPE_CONTROL = 0;
constexpr UCHAR USB_ENDPOINT_TYPE_ISOCHRONOUS = 1;
constexpr UCHAR USB_ENDPOINT_TYPE_BULK = 2;
constexpr UCHAR USB_ENDPOINT_TYPE_INTERRUPT = 3;
// Applies to bEndpointAddress: 0x81 & 0x80 is nonzero, so 0x81 is IN endpoint 1, while 0x01 is OUT
// endpoint 1.
constexpr UCHAR USB_ENDPOINT_DIRECTION_MASK = 0x80;
constexpr USHORT USB_FEATURE_ENDPOINT_STALL = 0; // ENDPOINT_HALT

#pragma pack(push, 1)
// Laid directly over the bytes a device returns, so the order and width of the fields must stay as
// they are. The three i... fields are string descriptor indexes, where 0 means that there is no
// string.
struct USB_DEVICE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT bcdUSB;
    UCHAR bDeviceClass;
    UCHAR bDeviceSubClass;
    UCHAR bDeviceProtocol;
    UCHAR bMaxPacketSize0;
    USHORT idVendor;
    USHORT idProduct;
    USHORT bcdDevice;
    UCHAR iManufacturer;
    UCHAR iProduct;
    UCHAR iSerialNumber;
    UCHAR bNumConfigurations;
};
struct USB_CONFIGURATION_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    // Counts this descriptor and all the interface and endpoint descriptors that follow it, not
    // just these 9 bytes. It bounds any walk through the configuration.
    USHORT wTotalLength;
    UCHAR bNumInterfaces;
    UCHAR bConfigurationValue;
    UCHAR iConfiguration;
    UCHAR bmAttributes;
    UCHAR MaxPower;
};
// Several of these may share one bInterfaceNumber and differ in bAlternateSetting, so a search for
// one particular setting has to match both fields.
struct USB_INTERFACE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bInterfaceNumber;
    UCHAR bAlternateSetting;
    UCHAR bNumEndpoints;
    UCHAR bInterfaceClass;
    UCHAR bInterfaceSubClass;
    UCHAR bInterfaceProtocol;
    UCHAR iInterface;
};
// Descriptors follow each other without padding, so one can start at an odd offset. After a 9-byte
// configuration, a 9-byte interface and a 7-byte endpoint, the next one starts at 25 and its
// wMaxPacketSize at 29. Read that field through this packed type, not through a plain USHORT
// pointer.
struct USB_ENDPOINT_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bEndpointAddress;
    UCHAR bmAttributes;
    USHORT wMaxPacketSize;
    UCHAR bInterval;
};
#pragma pack(pop)
// Guards the packing. With natural alignment the configuration descriptor would grow from 9 to 10
// bytes and the endpoint descriptor from 7 to 8, and every descriptor behind them would be read at
// the wrong offset.
static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18);
static_assert(sizeof(USB_CONFIGURATION_DESCRIPTOR) == 9);
static_assert(sizeof(USB_INTERFACE_DESCRIPTOR) == 9);
static_assert(sizeof(USB_ENDPOINT_DESCRIPTOR) == 7);
using PUSB_DEVICE_DESCRIPTOR = USB_DEVICE_DESCRIPTOR*;
using PUSB_CONFIGURATION_DESCRIPTOR = USB_CONFIGURATION_DESCRIPTOR*;
using PUSB_INTERFACE_DESCRIPTOR = USB_INTERFACE_DESCRIPTOR*;
using PUSB_ENDPOINT_DESCRIPTOR = USB_ENDPOINT_DESCRIPTOR*;

// ---- URBs ---------------------------------------------------------------------------------
constexpr USHORT URB_FUNCTION_SELECT_CONFIGURATION = 0x0000;
constexpr USHORT URB_FUNCTION_SELECT_INTERFACE = 0x0001;
constexpr USHORT URB_FUNCTION_ABORT_PIPE = 0x0002;
constexpr USHORT URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER = 0x0009;
constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE = 0x000B;
constexpr USHORT URB_FUNCTION_SET_FEATURE_TO_ENDPOINT = 0x000F;
constexpr USHORT URB_FUNCTION_CLEAR_FEATURE_TO_ENDPOINT = 0x0012;
// The vendor and class functions each come in device, interface and endpoint forms. The function
// code therefore carries both the request type and the recipient, which the URB has no other field
// for.
constexpr USHORT URB_FUNCTION_VENDOR_DEVICE = 0x0017;
constexpr USHORT URB_FUNCTION_VENDOR_INTERFACE = 0x0018;
constexpr USHORT URB_FUNCTION_VENDOR_ENDPOINT = 0x0019;
constexpr USHORT URB_FUNCTION_CLASS_DEVICE = 0x001A;
constexpr USHORT URB_FUNCTION_CLASS_INTERFACE = 0x001B;
constexpr USHORT URB_FUNCTION_CLASS_ENDPOINT = 0x001C;
constexpr USHORT URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL = 0x001E;
constexpr USHORT URB_FUNCTION_RESET_PIPE = URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL;
// This and the next code name separately the two halves that 0x001E combines: resetting the pipe
// and clearing the stall.
constexpr USHORT URB_FUNCTION_SYNC_RESET_PIPE = 0x0030;
constexpr USHORT URB_FUNCTION_SYNC_CLEAR_STALL = 0x0031;

// OUT is the absence of the IN bit, so test the direction with USBD_TRANSFER_DIRECTION_IN; masking
// with this zero always gives 0.
constexpr ULONG USBD_TRANSFER_DIRECTION_OUT = 0;
constexpr ULONG USBD_TRANSFER_DIRECTION_IN = 1;
// A separate bit that is combined with the direction: an IN transfer that may end short has the
// flags 1 | 2 = 3.
constexpr ULONG USBD_SHORT_TRANSFER_OK = 2;

// The values run 0 to 3 in the same order as the USB_ENDPOINT_TYPE constants, so keep the order
// when editing.
enum USBD_PIPE_TYPE { UsbdPipeTypeControl = 0, UsbdPipeTypeIsochronous, UsbdPipeTypeBulk, UsbdPipeTypeInterrupt };

struct USBD_PIPE_INFORMATION {
    USHORT MaximumPacketSize;
    UCHAR EndpointAddress;
    UCHAR Interval;
    USBD_PIPE_TYPE PipeType;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG MaximumTransferSize;
    ULONG PipeFlags;
};
using PUSBD_PIPE_INFORMATION = USBD_PIPE_INFORMATION*;

// A variable-length record: Pipes is declared with one element but stands for NumberOfPipes of
// them. With 64-bit pointers a pipe takes 24 bytes and starts at offset 24, so three pipes need 24
// + 3 * 24 = 96 bytes, not sizeof's 48.
struct USBD_INTERFACE_INFORMATION {
    // The byte size of this record including all its pipes. The next interface in a
    // SELECT_CONFIGURATION URB is found by stepping over it.
    USHORT Length;
    UCHAR InterfaceNumber;
    UCHAR AlternateSetting;
    UCHAR Class;
    UCHAR SubClass;
    UCHAR Protocol;
    UCHAR Reserved;
    USBD_INTERFACE_HANDLE InterfaceHandle;
    ULONG NumberOfPipes;
    USBD_PIPE_INFORMATION Pipes[1];
};
using PUSBD_INTERFACE_INFORMATION = USBD_INTERFACE_INFORMATION*;

// Pairs the descriptor the caller picked with the information record inside the URB. The record
// belongs to the URB's allocation, so Interface dangles once the URB is freed.
struct USBD_INTERFACE_LIST_ENTRY {
    PUSB_INTERFACE_DESCRIPTOR InterfaceDescriptor;
    PUSBD_INTERFACE_INFORMATION Interface;
};
using PUSBD_INTERFACE_LIST_ENTRY = USBD_INTERFACE_LIST_ENTRY*;

// Comes first in every URB struct, so UrbHeader can be read whichever union member is in use.
// Function then decides which member is valid.
struct _URB_HEADER {
    USHORT Length;
    USHORT Function;
    USBD_STATUS Status;
    PVOID UsbdDeviceHandle;
    ULONG UsbdFlags;
};

struct _URB_SELECT_CONFIGURATION {
    _URB_HEADER Hdr;
    PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor; // nullptr: unconfigure
    USBD_CONFIGURATION_HANDLE ConfigurationHandle;
    USBD_INTERFACE_INFORMATION Interface; // followed by the further interfaces
};

struct _URB_PIPE_REQUEST {
    _URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG Reserved;
};

// Declared ahead of its definition because the transfer structs hold URB pointers and are
// themselves members of the union.
union URB;
struct _URB_BULK_OR_INTERRUPT_TRANSFER {
    _URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG TransferFlags;
    // One field serves both directions, so a URB that is sent again needs its length set again;
    // otherwise the last transfer's count would be taken as the buffer size.
    ULONG TransferBufferLength; // in: the buffer's size; out: the bytes transferred
    PVOID TransferBuffer;
    PVOID TransferBufferMDL;
    URB* UrbLink;
};

// Has no TransferFlags and no pipe handle, so the buffer fields lie at other offsets than in the
// bulk struct. Use the union member that belongs to Function.
struct _URB_CONTROL_DESCRIPTOR_REQUEST {
    _URB_HEADER Hdr;
    ULONG TransferBufferLength;
    PVOID TransferBuffer;
    PVOID TransferBufferMDL;
    URB* UrbLink;
    USHORT Reserved1;
    UCHAR Index;
    UCHAR DescriptorType;
    USHORT LanguageId;
    USHORT Reserved2;
};

struct _URB_CONTROL_FEATURE_REQUEST {
    _URB_HEADER Hdr;
    URB* UrbLink;
    USHORT Reserved0;
    USHORT FeatureSelector;
    USHORT Index;
    USHORT Reserved1;
};

// Request, Value and Index correspond to bRequest, wValue and wIndex of the setup packet. The
// request type byte follows from function and direction: a vendor device IN request is 0x80 | 2 <<
// 5 = 0xC0, a class interface OUT request is 1 << 5 | 1 = 0x21.
struct _URB_CONTROL_VENDOR_OR_CLASS_REQUEST {
    _URB_HEADER Hdr;
    ULONG TransferFlags; // USBD_TRANSFER_DIRECTION_IN, USBD_SHORT_TRANSFER_OK
    ULONG TransferBufferLength;
    PVOID TransferBuffer;
    PVOID TransferBufferMDL;
    URB* UrbLink;
    UCHAR RequestTypeReservedBits;
    UCHAR Request;
    USHORT Value;
    USHORT Index;
    USHORT Reserved1;
};

// sizeof(URB) has room for a configuration with one interface and one pipe. A larger selection
// needs a bigger allocation, such as the one USBD_CreateConfigurationRequestEx makes.
union URB {
    _URB_HEADER UrbHeader;
    _URB_SELECT_CONFIGURATION UrbSelectConfiguration;
    _URB_PIPE_REQUEST UrbPipeRequest;
    _URB_BULK_OR_INTERRUPT_TRANSFER UrbBulkOrInterruptTransfer;
    _URB_CONTROL_DESCRIPTOR_REQUEST UrbControlDescriptorRequest;
    _URB_CONTROL_FEATURE_REQUEST UrbControlFeatureRequest;
    _URB_CONTROL_VENDOR_OR_CLASS_REQUEST UrbControlVendorClassRequest;
};
using PURB = URB*;

extern "C" {
// The first interface descriptor at or after startPosition that matches; -1 matches any value.
KERNELAPI_EXPORT PUSB_INTERFACE_DESCRIPTOR USBD_ParseConfigurationDescriptorEx(
    PUSB_CONFIGURATION_DESCRIPTOR configuration, PVOID startPosition, LONG interfaceNumber, LONG alternateSetting,
    LONG interfaceClass, LONG interfaceSubClass, LONG interfaceProtocol);
// A SELECT_CONFIGURATION URB (pool, free with ExFreePool) for the listed interfaces; each entry's
// Interface is pointed at its information inside the URB. nullptr on a bad list or no memory.
KERNELAPI_EXPORT PURB USBD_CreateConfigurationRequestEx(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                                        PUSBD_INTERFACE_LIST_ENTRY interfaceList);
}

// The request builders drivers use (the USBD macros).
inline void UsbBuildInterruptOrBulkTransferRequest(PURB urb, USHORT length, USBD_PIPE_HANDLE pipe, PVOID buffer,
                                                   PVOID mdl, ULONG bufferLength, ULONG flags, PURB link)
{
    // Like the other builders, this one leaves Status, UsbdDeviceHandle and UsbdFlags as they
    // were, so a reused URB keeps the old values there.
    urb->UrbHeader.Function = URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER;
    urb->UrbHeader.Length = length;
    auto& t = urb->UrbBulkOrInterruptTransfer;
    t.PipeHandle = pipe;
    t.TransferBufferLength = bufferLength;
    t.TransferBuffer = buffer;
    t.TransferBufferMDL = mdl;
    // Without USBD_SHORT_TRANSFER_OK, a 512-byte read that the device ends after 100 bytes fails
    // with USBD_STATUS_ERROR_SHORT_TRANSFER.
    t.TransferFlags = flags;
    t.UrbLink = link;
}

inline void UsbBuildGetDescriptorRequest(PURB urb, USHORT length, UCHAR descriptorType, UCHAR index, USHORT languageId,
                                         PVOID buffer, PVOID mdl, ULONG bufferLength, PURB link)
{
    urb->UrbHeader.Function = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;
    urb->UrbHeader.Length = length;
    auto& d = urb->UrbControlDescriptorRequest;
    d.TransferBufferLength = bufferLength;
    d.TransferBuffer = buffer;
    d.TransferBufferMDL = mdl;
    // Type and index together form the request's wValue, with the type in the high byte: string
    // descriptor 2 is 0x0302.
    d.DescriptorType = descriptorType;
    d.Index = index;
    d.LanguageId = languageId;
    d.UrbLink = link;
}

inline void UsbBuildVendorRequest(PURB urb, USHORT function, USHORT length, ULONG transferFlags, UCHAR reservedBits,
                                  UCHAR request, USHORT value, USHORT index, PVOID buffer, PVOID mdl,
                                  ULONG bufferLength, PURB link)
{
    // The caller picks one of the vendor or class functions. They share this layout, so the same
    // builder serves them all.
    urb->UrbHeader.Function = function;
    urb->UrbHeader.Length = length;
    auto& v = urb->UrbControlVendorClassRequest;
    v.TransferBufferLength = bufferLength;
    v.TransferBufferMDL = mdl;
    v.TransferBuffer = buffer;
    v.RequestTypeReservedBits = reservedBits;
    v.Request = request;
    v.Value = value;
    v.Index = index;
    v.TransferFlags = transferFlags;
    v.UrbLink = link;
}

inline void UsbBuildFeatureRequest(PURB urb, USHORT function, USHORT featureSelector, USHORT index, PURB link)
{
    urb->UrbHeader.Function = function;
    // Feature and pipe requests have a fixed size and no data buffer, so their builders set the
    // length themselves instead of taking it from the caller.
    urb->UrbHeader.Length = sizeof(_URB_CONTROL_FEATURE_REQUEST);
    urb->UrbControlFeatureRequest.FeatureSelector = featureSelector;
    urb->UrbControlFeatureRequest.Index = index;
    urb->UrbControlFeatureRequest.UrbLink = link;
}

inline void UsbBuildPipeRequest(PURB urb, USHORT function, USBD_PIPE_HANDLE pipe)
{
    urb->UrbHeader.Function = function;
    urb->UrbHeader.Length = sizeof(_URB_PIPE_REQUEST);
    urb->UrbPipeRequest.PipeHandle = pipe;
}
