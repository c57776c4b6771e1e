// The simulated USB bus. Device models attach to it (hot-plug) and detach from it (unplug); a
// driver reaches an attached model through the physical device object of its port, by URBs
// (kernel/Usb.h). The model side is small:
//
//   - it describes itself (device and configuration descriptors);
//   - it answers control transfers the bus does not answer itself (vendor and class requests);
//   - it receives bulk OUT data, and answers each transfer with Ack, Stall or Nak (no answer: the
//     request stays pending until the host cancels or aborts it, or the model releases it);
//   - it pushes bulk IN data into an endpoint queue, which completes the pending IN requests in
//     order. A silent model simply pushes nothing.
//
// USB transfer rules the bus keeps: an IN request of n bytes completes when n bytes have arrived
// or when the device ends its transfer with a short packet. A push with endOfTransfer ends the
// device's transfer there: by a short last packet, or, when its length is a multiple of the
// endpoint's wMaxPacketSize, by a zero-length packet (which completes the next request with 0
// bytes when the data filled the current one exactly). A request without USBD_SHORT_TRANSFER_OK
// that ends short fails with USBD_STATUS_ERROR_SHORT_TRANSFER.
//
// Models are called on the bus's worker thread of their port, one call at a time, never with a
// lock of the bus held: they may push, stall or release from inside a callback. Completion
// routines of drivers run on that worker thread too.
#pragma once

#include "kernel/Usb.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace kernel {

struct UsbSetupPacket {
    UCHAR bmRequestType; // bit 7: IN; bits 5-6: 0 standard, 1 class, 2 vendor; bits 0-4 recipient
    UCHAR bRequest;
    USHORT wValue;
    USHORT wIndex;
    USHORT wLength;
};

enum class UsbReply {
    Ack, // done (for IN control transfers, ControlResult::length bytes were written)
    Stall, // the endpoint answers STALL: USBD_STATUS_STALL_PID
    Nak, // no answer yet: the request stays pending
};

struct UsbControlResult {
    UsbReply reply = UsbReply::Ack;
    ULONG length = 0; // bytes of data written (IN) or taken (OUT)
};

class UsbPort;

// What a device model implements.
class KERNELAPI_EXPORT UsbDeviceModel {
public:
    virtual ~UsbDeviceModel();
    virtual USB_DEVICE_DESCRIPTOR DeviceDescriptor() = 0;
    // The whole configuration descriptor of configuration `index` (configuration, interface and
    // endpoint descriptors, wTotalLength bytes).
    virtual std::vector<UCHAR> ConfigurationDescriptor(UCHAR index) = 0;
    // Control transfers other than GET_DESCRIPTOR (device, configuration) and the endpoint
    // features, which the bus serves itself. `data` is the transfer's buffer: for IN, write up to
    // data.size() bytes; for OUT, read them.
    virtual UsbControlResult ControlTransfer(const UsbSetupPacket& setup, std::span<UCHAR> data) = 0;
    // Bulk or interrupt OUT data for an endpoint (address without the direction bit set).
    virtual UsbReply BulkOut(UCHAR endpoint, std::span<const UCHAR> data) = 0;

    // Host events, for models that react to them.
    virtual void OnAttached(UsbPort& port);
    virtual void OnDetached();
    virtual void OnConfigurationSelected(UCHAR configurationValue);
    // The host cleared a halt (CLEAR_FEATURE(ENDPOINT_HALT) or a pipe reset).
    virtual void OnHaltCleared(UCHAR endpoint);
    // The host aborted the pipe of an endpoint.
    virtual void OnPipeAborted(UCHAR endpoint);
    // An IN request was queued on the endpoint (lets a model produce data on demand).
    virtual void OnInRequested(UCHAR endpoint, ULONG length);
};

// One port of the bus with a model attached; what the model and tests act through.
class KERNELAPI_EXPORT UsbPort {
public:
    virtual ~UsbPort();
    // Queues data the device sends on an IN endpoint (address with bit 7 set).
    virtual void PushIn(UCHAR endpoint, std::span<const UCHAR> data, bool endOfTransfer = true) = 0;
    // Halts an endpoint: its pending and later requests fail with USBD_STATUS_STALL_PID until the
    // host clears the halt. Queued IN data stays.
    virtual void Stall(UCHAR endpoint) = 0;
    virtual bool IsHalted(UCHAR endpoint) const = 0;
    // Completes the oldest request left pending by a Nak (control transfers: endpoint 0) as if the
    // device had answered it now.
    virtual bool ReleaseNak(UCHAR endpoint, UsbReply reply = UsbReply::Ack) = 0;
    // Drops the IN data queued on an endpoint.
    virtual void ClearIn(UCHAR endpoint) = 0;
    virtual std::size_t QueuedInBytes(UCHAR endpoint) const = 0;
    // Requests waiting on the endpoint now (IN requests, or OUT requests held by a Nak).
    virtual std::size_t PendingRequests(UCHAR endpoint) const = 0;
    // Waits (real milliseconds) until at least `count` requests wait on the endpoint; false on
    // time-out or detach.
    virtual bool WaitForPendingRequests(UCHAR endpoint, std::size_t count, DWORD timeoutMs) const = 0;
    // Waits until the worker has finished every completion queued so far (real time bound).
    virtual bool WaitIdle(DWORD timeoutMs) const = 0;
    virtual bool IsAttached() const = 0;
    // The configuration the host selected (0: none).
    virtual UCHAR Configuration() const = 0;
    // The physical device object drivers send their URBs to.
    virtual PDEVICE_OBJECT PhysicalDeviceObject() = 0;
    virtual UsbDeviceModel& Model() = 0;
};

// Hot-plug listener of the bus (the kernel host is one).
class KERNELAPI_EXPORT UsbBusListener {
public:
    virtual ~UsbBusListener();
    virtual void OnDeviceArrived(UsbPort& port) = 0;
    // Called after the port has failed its transfers with USBD_STATUS_DEVICE_GONE.
    virtual void OnDeviceRemoved(UsbPort& port) = 0;
};

class KERNELAPI_EXPORT UsbBus {
public:
    UsbBus();
    ~UsbBus(); // detaches every model still attached
    UsbBus(const UsbBus&) = delete;
    UsbBus& operator=(const UsbBus&) = delete;

    // Plugs a model in; the listeners have been told (and a bound driver has initialised its
    // device) when this returns.
    UsbPort& Attach(std::shared_ptr<UsbDeviceModel> model);
    // Unplugs: pending transfers fail with USBD_STATUS_DEVICE_GONE (later ones too), then the
    // listeners are told. The port object stays valid until the bus goes (its IsAttached() answers false).
    void Detach(UsbPort& port);
    std::vector<UsbPort*> Ports() const; // attached ports, in attach order

    void AddListener(UsbBusListener* listener); // told about the ports already attached
    void RemoveListener(UsbBusListener* listener); // not told about removals

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kernel
