// The kernel host: loads stream-class drivers, binds them to the controllers that appear on a
// simulated USB bus, creates one adapter per controller and publishes each bound device; and the
// client side through which user-mode code (the media-graph layer, tests) reaches a published
// device: properties, data intersection, the capture pin with its states and reads, and the
// device's notification events.
//
// A client call runs the driver on the calling thread, as a request from user mode does; a call
// whose request the driver leaves pending blocks until the driver completes it. The Begin* forms
// call the driver on a thread of their own, so that requests can be issued concurrently.
#pragma once

#include "kernel/StreamClass.h"
#include "kernel/UsbBus.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kernel {

// What an installation file says about a driver.
struct DriverBinding {
    std::string modulePath; // the driver's shared library (exports DriverEntry)
    std::string serviceName; // e.g. "KsCamUsb"; names the registry path given to DriverEntry
    struct HardwareId {
        USHORT vendorId;
        USHORT productId;
    };
    std::vector<HardwareId> hardwareIds; // the controllers the driver binds to
    // Texts of the published device's property bag ("FriendlyName", "ProductID", ...).
    std::map<std::string, std::string> properties;
};

// A device the host has published.
struct PublishedDevice {
    std::string symbolicLink; // stable for the device's life, never reused
    std::string serviceName;
    std::map<std::string, std::string> properties;
    std::vector<GUID> categories; // from the driver's topology (KSCATEGORY_VIDEO, KSCATEGORY_CAPTURE)
    ULONG instance = 0; // the host's count of devices bound, from 0
};

// A finished or pending request of a client.
class KERNELAPI_EXPORT KsRequest {
public:
    virtual ~KsRequest();
    // Waits (real milliseconds, whatever clock is installed) for the driver to complete the request.
    virtual bool Wait(DWORD timeoutMs) = 0;
    virtual bool IsDone() const = 0;
    virtual NTSTATUS Status() const = 0;
    virtual ULONG BytesReturned() const = 0;
    // The request's data buffer (a get's answer).
    virtual std::vector<BYTE> Data() const = 0;
};

// One read of the capture pin: a stream header, its extended header and the data buffer.
class KERNELAPI_EXPORT KsRead {
public:
    virtual ~KsRead();
    virtual bool Wait(DWORD timeoutMs) = 0;
    virtual bool IsDone() const = 0;
    virtual NTSTATUS Status() const = 0;
    virtual KSSTREAM_HEADER Header() const = 0; // Data points into this read's buffer
    virtual std::vector<BYTE> ExtendedHeader() const = 0;
    virtual KS_FRAME_INFO FrameInfo() const = 0; // zeroed where the extended header is shorter
    virtual std::vector<BYTE> Data() const = 0; // DataUsed bytes
};

class KsPin;

// A client's open handle on a published device (the capture filter). The handle and each pin
// created from it keep a removed device (its adapter) until they are closed.
class KERNELAPI_EXPORT KsDevice {
public:
    virtual ~KsDevice();
    virtual const PublishedDevice& Info() const = 0;

    // Device properties. `size` 0 with `data` nullptr asks for the size: the driver's convention
    // answers STATUS_BUFFER_OVERFLOW with the needed size in *returned. The port refuses a set or
    // id the driver did not declare, or the direction it did not declare, with STATUS_NOT_FOUND,
    // and data shorter than the item's minimum with STATUS_BUFFER_TOO_SMALL.
    virtual NTSTATUS GetProperty(const GUID& set, ULONG id, void* data, ULONG size, ULONG* returned) = 0;
    virtual NTSTATUS SetProperty(const GUID& set, ULONG id, const void* data, ULONG size, ULONG* returned) = 0;
    virtual std::shared_ptr<KsRequest> BeginGetProperty(const GUID& set, ULONG id, ULONG size) = 0;
    virtual std::shared_ptr<KsRequest> BeginSetProperty(const GUID& set, ULONG id, const void* data, ULONG size) = 0;

    // The pins the driver described.
    virtual ULONG PinCount() const = 0;
    virtual std::vector<std::vector<BYTE>> PinDataRanges(ULONG pin) const = 0;
    virtual GUID PinCategory(ULONG pin) const = 0;
    virtual KSPIN_DATAFLOW PinDataFlow(ULONG pin) const = 0;
    // SRB_GET_DATA_INTERSECTION for a pin.
    virtual NTSTATUS DataIntersection(ULONG pin, const KSDATARANGE* range, void* formatBuffer, ULONG bufferSize,
                                      ULONG* returned) = 0;
    // SRB_OPEN_STREAM; nullptr (status in *status) when the driver refuses the format or the pin
    // has all its instances.
    virtual std::unique_ptr<KsPin> CreatePin(ULONG pin, const KSDATAFORMAT* format, ULONG formatSize,
                                             NTSTATUS* status) = 0;

    // Opens a notification event the device's driver created, by its kernel name
    // ("\BaseNamedObjects\X") or as "Global\X" / "Local\X" / "X". Returns a platform/win event
    // handle (close with CloseHandle) with SYNCHRONIZE rights, or nullptr: ERROR_FILE_NOT_FOUND
    // when no such event exists for this device.
    virtual HANDLE OpenEvent(const char* name) = 0;
    // False once the device has been removed.
    virtual bool IsPresent() const = 0;
};

// The capture pin (a stream of the driver).
class KERNELAPI_EXPORT KsPin {
public:
    virtual ~KsPin(); // cancels its reads, stops the pin and closes the stream
    virtual NTSTATUS SetState(KSSTATE state) = 0;
    virtual NTSTATUS GetState(KSSTATE* state) = 0;
    virtual NTSTATUS GetProperty(const GUID& set, ULONG id, void* data, ULONG size, ULONG* returned) = 0;
    virtual NTSTATUS SetProperty(const GUID& set, ULONG id, const void* data, ULONG size, ULONG* returned) = 0;
    virtual NTSTATUS ProposeFormat(const KSDATAFORMAT* format, ULONG formatSize) = 0;
    // SRB_INDICATE_MASTER_CLOCK: `ownClock` gives the pin a clock whose stream is this pin (stream
    // time from its last RUN on the installed clock); false takes the clock away (a null handle).
    virtual NTSTATUS SetMasterClock(bool ownClock) = 0;
    // Queues an SRB_READ_DATA with a buffer of `bufferSize` bytes and an extended header of
    // `extendedHeaderSize` bytes (ExtendedHeaderSize set in it).
    virtual std::shared_ptr<KsRead> QueueRead(ULONG bufferSize, ULONG extendedHeaderSize = sizeof(KS_FRAME_INFO)) = 0;
    // Asks the driver to cancel a read (HwCancelPacket); false when it had already completed.
    virtual bool CancelRead(KsRead& read) = 0;
};

// The registry a driver sees under \Registry\Machine: keys that exist for ZwOpenKey.
class KERNELAPI_EXPORT KernelRegistry {
public:
    // Full kernel paths, e.g. "\Registry\Machine\System\CurrentControlSet\Control\Class".
    static void AddKey(const std::string& path);
    static void RemoveKey(const std::string& path);
    static bool HasKey(const std::string& path);
};

// An entry of the I/O error log as a driver wrote it.
struct ErrorLogEntry {
    NTSTATUS errorCode = 0;
    ULONG uniqueErrorValue = 0;
    NTSTATUS finalStatus = 0;
    UCHAR majorFunctionCode = 0;
    UCHAR retryCount = 0;
    USHORT numberOfStrings = 0;
    USHORT stringOffset = 0;
    USHORT eventCategory = 0;
    ULONG sequenceNumber = 0;
    ULONG ioControlCode = 0;
    LONGLONG deviceOffset = 0;
    std::vector<BYTE> dump;
    std::string writer; // the driver's service name
};

// The I/O error log of the process (all hosts). Keeps the most recent 4096 entries.
class KERNELAPI_EXPORT ErrorLog {
public:
    static std::vector<ErrorLogEntry> Entries();
    static void Clear();
    // Waits (real milliseconds) until at least `count` entries are in the log.
    static bool WaitForEntries(std::size_t count, DWORD timeoutMs);
};

// Pool accounting and fault injection, for tests of drivers.
class KERNELAPI_EXPORT PoolMonitor {
public:
    // Bytes and blocks outstanding under a tag.
    static std::size_t OutstandingBytes(ULONG tag);
    static std::size_t OutstandingBlocks(ULONG tag);
    // Every allocation asks the filter first; true makes it fail. nullptr removes the filter.
    static void SetFailureFilter(std::function<bool(SIZE_T size, ULONG tag)> filter);
};

class KERNELAPI_EXPORT KernelHost {
public:
    // The bus must outlive the host.
    explicit KernelHost(UsbBus& bus);
    // Removes every device (as an unplug with no client left would, once the driver has completed
    // the requests it holds) and unloads the drivers.
    ~KernelHost();
    KernelHost(const KernelHost&) = delete;
    KernelHost& operator=(const KernelHost&) = delete;

    // Loads the module, runs DriverEntry and binds the driver to the matching controllers already
    // on the bus and to every one that arrives later. A failure status of DriverEntry unloads it.
    NTSTATUS LoadDriver(const DriverBinding& binding);

    std::vector<PublishedDevice> Devices() const; // present devices, in the order they were bound
    // Called after a device is published and before a removed one goes.
    using DeviceListener = std::function<void(const PublishedDevice& device, bool arrived)>;
    int AddDeviceListener(DeviceListener listener);
    void RemoveDeviceListener(int cookie);

    std::unique_ptr<KsDevice> OpenDevice(const std::string& symbolicLink, NTSTATUS* status = nullptr);
    // SRB_CHANGE_POWER_STATE to the device's adapter.
    NTSTATUS SetDevicePower(const std::string& symbolicLink, DEVICE_POWER_STATE state);

    // Every host of the process (the media-graph layer enumerates their devices).
    static std::vector<KernelHost*> Hosts();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kernel
