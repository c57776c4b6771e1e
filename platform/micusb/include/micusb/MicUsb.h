// The microscope controller's USB driver as the server sees it: controllers are found by their
// device-interface class and reached only through buffered I/O control requests on a device
// handle; the status block can also be read overlapped. The driver's connect, disconnect and
// status notifications are process-private events, never named objects.
//
// The driver is outside this system. Behind the interface, a controller is a `micusb::Device`
// attached to an interface class (a device model in tests and simulations).
#pragma once

#include "win/WinTypes.h"

#include <memory>
#include <span>
#include <string>

#if defined(PLATFORM_MICUSB_BUILD)
#define MICUSB_EXPORT __attribute__((visibility("default")))
#else
#define MICUSB_EXPORT
#endif

namespace micusb {

// Interface classes of the controller, tried in this order.
inline constexpr char kControllerInterface[] = "{6850537E-9503-42CE-96DD-47049E09BA40}";
inline constexpr char kControllerInterfaceOld[] = "{8E083C0E-CD3E-43F0-8C65-5D12D7F52262}";

// Request codes.
constexpr DWORD IOCTL_SEND_TO_DEVICE = 0x222400; // in: the line without terminator
constexpr DWORD IOCTL_RECEIVE_FROM_DEVICE = 0x222000; // out: one reply line
constexpr DWORD IOCTL_STATUS_FROM_DEVICE = 0x222004; // out: the 64-byte status block
constexpr DWORD IOCTL_RECEIVE_PNP_DATA = 0x222008; // out: four 16-bit words
constexpr DWORD IOCTL_DEVICE_NUMBER = 0x22200C; // out: signed 32-bit device number
constexpr DWORD IOCTL_DRIVER_VERSION = 0x222014; // out: 4 bytes a, b, c, d

constexpr std::size_t kStatusBlockSize = 64;
// The controller maker's USB vendor identifier, as PNP data reports it.
constexpr WORD kControllerVendorId = 0x0B7A;

// Results the driver reports through GetLastError.
constexpr DWORD ERROR_CRC = 23;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_PIPE_BUSY = 231;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_NO_SYSTEM_RESOURCES = 1450;

// The record of an overlapped request: Internal holds the result while InternalHigh holds the
// bytes transferred; hEvent (an event of platform/win) is set when the request completes.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
constexpr ULONG_PTR STATUS_PENDING = 0x103;

// ---- Client side --------------------------------------------------------------------------------

// Controllers of the class present now.
MICUSB_EXPORT int CountDeviceInterfaces(const std::string& interfaceClass);
// The device path of member `index`, false when there is none.
MICUSB_EXPORT bool GetDeviceInterfacePath(const std::string& interfaceClass, int index, std::string& path);
// Opens member `index` of the class (INVALID_HANDLE_VALUE and the last error on failure).
MICUSB_EXPORT HANDLE OpenDeviceInterface(const std::string& interfaceClass, int index, bool overlapped);
MICUSB_EXPORT HANDLE OpenDevicePath(const std::string& path, bool overlapped);
// Cancels the handle's pending requests and closes it.
MICUSB_EXPORT BOOL CloseDevice(HANDLE device);

// A buffered request. With `overlapped` (only for IOCTL_STATUS_FROM_DEVICE on a handle opened
// overlapped) a request that cannot complete at once answers FALSE with ERROR_IO_PENDING; the
// buffer must then stay valid until the request has completed.
MICUSB_EXPORT BOOL DeviceIoControl(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                                   DWORD* returned, OVERLAPPED* overlapped);
// The result of an overlapped request; with `wait` it blocks until the request completes.
MICUSB_EXPORT BOOL GetOverlappedResult(HANDLE device, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait);
// Completes the handle's pending request (all of them for a null record) with ERROR_OPERATION_ABORTED.
MICUSB_EXPORT BOOL CancelIoEx(HANDLE device, OVERLAPPED* overlapped);

enum class Notification { Connected, Disconnected, GetStatus };
// An auto-reset event set whenever the driver raises the notification for the device number
// (a negative number: the driver's unnumbered notifications). Private to the process; close it
// with CloseNotification.
MICUSB_EXPORT HANDLE OpenNotification(LONG deviceNumber, Notification kind);
MICUSB_EXPORT BOOL CloseNotification(HANDLE event);

// ---- Driver side --------------------------------------------------------------------------------

// An overlapped status read waiting for its block. Completes once; later calls answer false.
class MICUSB_EXPORT StatusRead {
public:
    virtual ~StatusRead() = default;
    virtual bool Complete(std::span<const BYTE> block) = 0;
    virtual bool Fail(DWORD error) = 0;
};

// A controller behind the driver.
class MICUSB_EXPORT Device {
public:
    virtual ~Device() = default;
    // A synchronous request: ERROR_SUCCESS with `returned` bytes written to `out`, or an error.
    virtual DWORD Request(DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD& returned) = 0;
    // Keeps the read until a block is ready (or completes it at once).
    virtual void QueueStatusRead(std::shared_ptr<StatusRead> read) = 0;
    // Forgets a read that was cancelled (it has been failed already).
    virtual void CancelStatusRead(const StatusRead* read) = 0;
    // A handle was opened on the device.
    virtual void Opened(bool /*overlapped*/) { }
};

// Makes the controller present under the interface class; answers its attachment id.
MICUSB_EXPORT DWORD AttachDevice(const std::string& interfaceClass, std::shared_ptr<Device> device);
// Unplugs it: open handles fail from then on with ERROR_DEVICE_NOT_CONNECTED, pending reads end.
MICUSB_EXPORT void DetachDevice(DWORD attachment);
// Raises a notification (sets every event opened for it).
MICUSB_EXPORT void SignalNotification(LONG deviceNumber, Notification kind);

} // namespace micusb
