// A capture device of the kernel host as the capture filter sees it: the driver's property sets,
// the video data ranges of its capture pin, the format the pin opens with, and a reader thread that
// keeps reads queued on the running pin and hands each completed frame to a sink.
#pragma once

#include "DevicesExport.h"
#include "com/ComBase.h"
#include "kernel/KernelHost.h"
#include "win/ThreadSafety.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dshow {

// The HRESULT a user-mode caller of the device sees for a driver status: the Win32 error the
// status stands for, as an HRESULT (success and informational statuses are S_OK).
DSHOW_DEVICES_EXPORT HRESULT HResultFromNtStatus(NTSTATUS status);

// One frame read from the pin. `data` is valid during the sink's call only.
struct KsFrame {
    const BYTE* data = nullptr;
    ULONG size = 0;
    bool timeValid = false;
    LONGLONG time = 0; // stream time of the pin's clock, 100-ns units
    LONGLONG duration = 0;
    bool discontinuity = false;
    LONGLONG pictureNumber = 0;
    LONGLONG dropCount = 0;
};

class DSHOW_DEVICES_EXPORT KsCaptureDevice {
public:
    using FrameSink = std::function<void(const KsFrame& frame)>;

    // Opens a device published by any kernel host of the process; nullptr (with *hr) when no
    // host has it or it has no video capture pin.
    static std::unique_ptr<KsCaptureDevice> Open(const std::string& symbolicLink, HRESULT* hr = nullptr);
    ~KsCaptureDevice();
    KsCaptureDevice(const KsCaptureDevice&) = delete;
    KsCaptureDevice& operator=(const KsCaptureDevice&) = delete;

    const kernel::PublishedDevice& Info() const;

    // Property requests of the device, with the driver's size-query convention: `data` nullptr
    // and `size` 0 answer the needed size in *returned and HRESULT_FROM_WIN32(ERROR_MORE_DATA).
    HRESULT GetProperty(const GUID& set, ULONG id, void* data, ULONG size, ULONG* returned);
    HRESULT SetProperty(const GUID& set, ULONG id, const void* data, ULONG size);
    // A notification event of the device's driver (kernel::KsDevice::OpenEvent); nullptr when none.
    HANDLE OpenEvent(const char* name) { return m_device->OpenEvent(name); }

    // Video data ranges of the capture pin in the driver's order.
    const std::vector<KS_DATARANGE_VIDEO>& Ranges() const { return m_ranges; }

    // The format the pin opens with: until one is set, the first range's.
    KS_DATAFORMAT_VIDEOINFOHEADER Format() const;
    // Accepts a format whose subtype, width and height are those of a range, with any frame time;
    // VFW_E_INVALIDMEDIATYPE otherwise, VFW_E_WRONG_STATE while streaming.
    HRESULT SetFormat(const GUID& subtype, const KS_VIDEOINFOHEADER& header);

    // Opens the pin with the format and runs it; frames go to `sink` on the reader thread.
    HRESULT Start(FrameSink sink);
    // Stops the reader (joined before return), stops and closes the pin. Harmless when stopped.
    void Stop();
    bool IsStreaming() const { return m_pin != nullptr; }

private:
    KsCaptureDevice(std::unique_ptr<kernel::KsDevice> device, ULONG pin, std::vector<KS_DATARANGE_VIDEO> ranges);
    void ReadLoop();

    std::unique_ptr<kernel::KsDevice> m_device;
    const ULONG m_pinIndex;
    const std::vector<KS_DATARANGE_VIDEO> m_ranges;
    std::optional<KS_DATAFORMAT_VIDEOINFOHEADER> m_format;
    std::unique_ptr<kernel::KsPin> m_pin;
    FrameSink m_sink;
    std::atomic<bool> m_stopping{false};
    std::thread m_reader;
};

} // namespace dshow
