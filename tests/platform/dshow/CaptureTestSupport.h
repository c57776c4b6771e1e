// A camera controller model on a simulated USB bus, bound to the KsCamUsb driver by a kernel host:
// the capture device the capture filter's tests reach through the media-graph layer.
#pragma once

#include "KsCamUsb/CameraProperties.h"
#include "camera/CameraControllerModel.h"
#include "kernel/KernelHost.h"
#include "kernel/UsbBus.h"
#include "dshow/DShow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dshow::test {

class CameraOnBus {
public:
    explicit CameraOnBus(camera::CameraControllerModel::Options options = {})
        : m_model(std::make_shared<camera::CameraControllerModel>(std::move(options)))
    {
        m_host = std::make_unique<kernel::KernelHost>(m_bus);
        kernel::DriverBinding binding;
        binding.modulePath = KSCAMUSB_MODULE;
        binding.serviceName = "KsCamUsb";
        binding.hardwareIds = {{camera::kVendorId, camera::kProductId}};
        binding.properties = {{"FriendlyName", "Corvo_USB-BOX_CAM"}, {"ProductID", "7322"}};
        EXPECT_EQ(m_host->LoadDriver(binding), STATUS_SUCCESS);
        m_port = &m_bus.Attach(m_model);
    }
    // The host goes while the camera stays plugged in, as when the program ends.
    ~CameraOnBus() { m_host.reset(); }

    camera::CameraControllerModel& Model() { return *m_model; }
    kernel::KernelHost& Host() { return *m_host; }
    std::string Link() const
    {
        const auto devices = m_host->Devices();
        return devices.empty() ? std::string() : devices.front().symbolicLink;
    }

private:
    kernel::UsbBus m_bus;
    std::shared_ptr<camera::CameraControllerModel> m_model;
    std::unique_ptr<kernel::KernelHost> m_host;
    kernel::UsbPort* m_port = nullptr;
};

// What a sink received: frame sizes, times and first bytes, with a bounded wait for a count.
struct ReceivedFrame {
    std::uint32_t size = 0;
    std::uint32_t sequence = 0; // the model's frame number in the first four bytes
    bool timeValid = false;
    long long time = 0;
};

class FrameLog {
public:
    void Add(ReceivedFrame frame)
    {
        {
            std::lock_guard lock(m_mutex);
            m_frames.push_back(frame);
        }
        m_changed.notify_all();
    }
    bool WaitForCount(std::size_t count, int ms = 5000)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_frames.size() >= count; });
    }
    // Waits until `count` frames of different sequence numbers came (a repeated frame does not
    // count: the driver hands the newest frame to every read, new or not).
    bool WaitForDistinct(std::size_t count, int ms = 5000)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return DistinctLocked() >= count; });
    }
    std::vector<ReceivedFrame> Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    std::size_t DistinctLocked() const
    {
        std::size_t distinct = 0;
        for (std::size_t i = 0; i < m_frames.size(); ++i)
            distinct += i == 0 || m_frames[i].sequence != m_frames[i - 1].sequence;
        return distinct;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ReceivedFrame> m_frames;
};

COM_DEFINE_GUID(kRecordingRendererClsid, "5C3E2B1A-7D40-4F6E-9A21-3B8C6D0E1F42")

// Records every sample it is given.
class RecordingRenderer final : public CBaseRenderer {
public:
    explicit RecordingRenderer(HRESULT* phr)
        : CBaseRenderer(kRecordingRendererClsid, "recording renderer", nullptr, phr)
    { }
    HRESULT CheckMediaType(const CMediaType* mt) override { return *mt->Type() == MEDIATYPE_Video ? S_OK : E_FAIL; }
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        REFERENCE_TIME start = 0, stop = 0;
        const bool timed = sample->GetTime(&start, &stop) == S_OK;
        m_log.Add({static_cast<std::uint32_t>(sample->GetActualDataLength()), camera::FrameGenerator::SequenceOf(data),
                   timed, start});
        return S_OK;
    }
    FrameLog& Log() { return m_log; }

private:
    FrameLog m_log;
};

} // namespace dshow::test
