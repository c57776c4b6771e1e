// The controller model's frame period: frames leave no sooner than one period of the installed
// clock apart, however often the host asks, so that a stream on a test clock waits as a camera's does.
#include "camera/CameraControllerModel.h"

#include "win/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The host side of the port: takes every frame at once and counts them.
class CountingPort final : public kernel::UsbPort {
public:
    explicit CountingPort(kernel::UsbDeviceModel& model) : m_model(model) { }
    void PushIn(UCHAR endpoint, std::span<const UCHAR>, bool) override
    {
        std::lock_guard lock(m_mutex);
        if (endpoint == camera::kFrameEndpoint)
            ++m_frames;
        m_changed.notify_all();
    }
    int Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    bool WaitForFrames(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_frames >= count; });
    }
    void Stall(UCHAR) override { }
    bool IsHalted(UCHAR) const override { return false; }
    bool ReleaseNak(UCHAR, kernel::UsbReply) override { return false; }
    void ClearIn(UCHAR) override { }
    std::size_t QueuedInBytes(UCHAR) const override { return 0; }
    std::size_t PendingRequests(UCHAR) const override { return 0; }
    bool WaitForPendingRequests(UCHAR, std::size_t, DWORD) const override { return true; }
    bool WaitIdle(DWORD) const override { return true; }
    bool IsAttached() const override { return true; }
    UCHAR Configuration() const override { return 1; }
    PDEVICE_OBJECT PhysicalDeviceObject() override { return nullptr; }
    kernel::UsbDeviceModel& Model() override { return m_model; }

private:
    kernel::UsbDeviceModel& m_model;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_frames = 0;
};

void SwitchOutput(camera::CameraControllerModel& model, bool on)
{
    const kernel::UsbSetupPacket setup{0x41, 1, static_cast<USHORT>(on ? 1 : 0), 0, 0};
    ASSERT_EQ(model.ControlTransfer(setup, {}).reply, kernel::UsbReply::Ack);
}

} // namespace

TEST(FramePacingTest, AFrameWaitsForItsPeriodOnTheClockWhileTheHostAsksOn)
{
    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(clock);
    camera::CameraControllerModel model;
    CountingPort port(model);
    model.OnAttached(port);
    model.SetFramePeriod(100);

    SwitchOutput(model, true);
    EXPECT_EQ(port.Frames(), 1) << "the first frame leaves at once";
    for (int ask = 0; ask < 5; ++ask)
        model.OnInRequested(camera::kFrameEndpoint, 512);
    clock->Advance(99);
    model.OnInRequested(camera::kFrameEndpoint, 512);
    EXPECT_EQ(port.Frames(), 1) << "a frame left before its period";
    clock->Advance(1);
    ASSERT_TRUE(port.WaitForFrames(2)) << "the held frame never left";
    // A request after the period finds its frame due at once.
    clock->Advance(100);
    model.OnInRequested(camera::kFrameEndpoint, 512);
    EXPECT_EQ(port.Frames(), 3);

    SwitchOutput(model, false);
    model.OnDetached();
}
