// Helpers of the kernel host's tests: real-time bounded waits and a small USB device model.
#pragma once

#include "KernelInternal.h"
#include "kernel/UsbBus.h"
#include "win/ThreadSafety.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kernel::test {

// Polls a condition until it holds or `ms` real milliseconds pass.
inline bool Eventually(const std::function<bool()>& condition, int ms = 5000)
{
    // Steady real time, so a test that stops or moves the installed clock cannot stretch or
    // shorten the limit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition comes before the deadline check, so it is evaluated at least once even when ms
    // is 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A flag one thread raises and another waits for (real time).
class Flag {
public:
    // Raises are counted and not reset, so one that comes before WaitFor is not lost.
    void Raise()
    {
        {
            win::LockGuard lock(m_mutex);
            ++m_count;
        }
        // Notified after the lock is released, so a woken thread can take it at once. All waiters
        // are woken because they may be waiting for different counts.
        m_changed.notify_all();
    }
    // The count is a total since construction: WaitFor(2) returns at once if the flag was already
    // raised twice.
    bool WaitFor(int count = 1, int ms = 5000)
    {
        // An absolute deadline, so spurious wakeups and raises that do not reach the count do not
        // extend the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        kernel::detail::CvLock lock(m_mutex);
        while (m_count < count)
            if (m_changed.wait_until(lock, end) == std::cv_status::timeout)
                return m_count >= count;
        return true;
    }
    int Count()
    {
        win::LockGuard lock(m_mutex);
        return m_count;
    }

private:
    win::Mutex m_mutex;
    int m_count TEVOK_GUARDED_BY(m_mutex) = 0;
    // The _any variant, because the lock is a CvLock over win::Mutex and not a
    // std::unique_lock<std::mutex>.
    std::condition_variable_any m_changed;
};

// A device with one configuration (value 1), one interface and the endpoints given. Control
// requests are answered by `control` (default: stall); bulk OUT data is recorded and answered
// with the endpoint's reply (default Ack).
class TestModel : public UsbDeviceModel {
public:
    struct Endpoint {
        UCHAR address;
        USHORT maxPacket;
    };
    TestModel(USHORT vendor, USHORT product, std::vector<Endpoint> endpoints)
        : m_vendor(vendor), m_product(product), m_endpoints(std::move(endpoints))
    { }

    USB_DEVICE_DESCRIPTOR DeviceDescriptor() override
    {
        USB_DEVICE_DESCRIPTOR d{};
        d.bLength = sizeof(d);
        d.bDescriptorType = USB_DEVICE_DESCRIPTOR_TYPE;
        d.bcdUSB = 0x0200;
        d.bMaxPacketSize0 = 64;
        d.idVendor = m_vendor;
        d.idProduct = m_product;
        d.bNumConfigurations = 1;
        return d;
    }

    std::vector<UCHAR> ConfigurationDescriptor(UCHAR) override
    {
        // 9 bytes of configuration, 9 of interface and 7 for each endpoint: three endpoints give
        // 39, which also goes into the total length field.
        std::vector<UCHAR> out(sizeof(USB_CONFIGURATION_DESCRIPTOR) + sizeof(USB_INTERFACE_DESCRIPTOR) +
                               m_endpoints.size() * sizeof(USB_ENDPOINT_DESCRIPTOR));
        USB_CONFIGURATION_DESCRIPTOR c{9, USB_CONFIGURATION_DESCRIPTOR_TYPE, USHORT(out.size()), 1, 1, 0, 0x80, 50};
        USB_INTERFACE_DESCRIPTOR i{9, USB_INTERFACE_DESCRIPTOR_TYPE, 0, 0, UCHAR(m_endpoints.size()), 0xFF, 0, 0, 0};
        std::memcpy(out.data(), &c, sizeof(c));
        std::memcpy(out.data() + 9, &i, sizeof(i));
        // The endpoint descriptors start after the first two, 9 + 9 = 18, and follow at 25, 32 and
        // so on.
        std::size_t at = 18;
        for (const Endpoint& e : m_endpoints) {
            USB_ENDPOINT_DESCRIPTOR d{7, USB_ENDPOINT_DESCRIPTOR_TYPE, e.address, USB_ENDPOINT_TYPE_BULK, e.maxPacket,
                                      0};
            std::memcpy(out.data() + at, &d, sizeof(d));
            at += sizeof(d);
        }
        return out;
    }

    UsbControlResult ControlTransfer(const UsbSetupPacket& setup, std::span<UCHAR> data) override
    {
        win::LockGuard lock(m_mutex);
        // Recorded before it is answered, so stalled requests show up in Setups() too. The handler
        // runs with m_mutex held, so the accessors block until it returns.
        m_setups.push_back(setup);
        if (control)
            return control(setup, data);
        return {UsbReply::Stall, 0};
    }

    UsbReply BulkOut(UCHAR endpoint, std::span<const UCHAR> data) override
    {
        win::LockGuard lock(m_mutex);
        // The data is stored whatever the reply is. A transfer answered with Nak is thus already
        // in Out() while its request still waits.
        m_out[endpoint].emplace_back(data.begin(), data.end());
        auto it = outReply.find(endpoint);
        return it == outReply.end() ? UsbReply::Ack : it->second;
    }

    void OnHaltCleared(UCHAR endpoint) override
    {
        win::LockGuard lock(m_mutex);
        m_cleared.push_back(endpoint);
    }

    std::vector<std::vector<UCHAR>> Out(UCHAR endpoint)
    {
        win::LockGuard lock(m_mutex);
        // Returns a copy, so the caller can read it without the lock. An endpoint that received
        // nothing yields an empty list.
        return m_out[endpoint];
    }
    std::vector<UsbSetupPacket> Setups()
    {
        win::LockGuard lock(m_mutex);
        return m_setups;
    }
    std::vector<UCHAR> Cleared()
    {
        win::LockGuard lock(m_mutex);
        return m_cleared;
    }

    // Set before attaching (read on the bus's worker).
    std::function<UsbControlResult(const UsbSetupPacket&, std::span<UCHAR>)> control;
    std::map<UCHAR, UsbReply> outReply;

private:
    USHORT m_vendor;
    USHORT m_product;
    std::vector<Endpoint> m_endpoints;
    win::Mutex m_mutex;
    std::map<UCHAR, std::vector<std::vector<UCHAR>>> m_out TEVOK_GUARDED_BY(m_mutex);
    std::vector<UsbSetupPacket> m_setups TEVOK_GUARDED_BY(m_mutex);
    std::vector<UCHAR> m_cleared TEVOK_GUARDED_BY(m_mutex);
};

} // namespace kernel::test
