// A kernel host with the camera driver loaded on a simulated bus, and helpers to plug camera
// controller models in and to call the driver's property sets as its user-mode client does.
#pragma once

#include "KsCamUsb/CameraProperties.h"
#include "camera/CameraControllerModel.h"

#include "kernel/KernelHost.h"
#include "win/Clock.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kscam::test {

// Bound of every wait of these tests (platform clock milliseconds).
constexpr DWORD kWaitMs = 60000;

struct Camera {
    std::shared_ptr<camera::CameraControllerModel> model;
    kernel::UsbPort* port = nullptr;
    std::string link;
    std::unique_ptr<kernel::KsDevice> device;
};

class CameraDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel::ErrorLog::Clear();
        m_host = std::make_unique<kernel::KernelHost>(m_bus);
        kernel::DriverBinding binding;
        binding.modulePath = KSCAMUSB_MODULE;
        binding.serviceName = "KsCamUsb";
        binding.hardwareIds = {{camera::kVendorId, camera::kProductId},
                               {camera::kVendorId, camera::kSwitchPipeProductId}};
        binding.properties = {{"FriendlyName", "Corvo_USB-BOX_CAM"}, {"ProductID", "7322"}};
        ASSERT_EQ(m_host->LoadDriver(binding), STATUS_SUCCESS);
    }

    void TearDown() override
    {
        m_cameras.clear();
        m_host.reset();
    }

    Camera& Plug(camera::CameraControllerModel::Options options = {})
    {
        auto camera = std::make_unique<Camera>();
        camera->model = std::make_shared<camera::CameraControllerModel>(std::move(options));
        const std::vector<kernel::PublishedDevice> before = m_host->Devices();
        camera->port = &m_bus.Attach(camera->model);
        const std::vector<kernel::PublishedDevice> after = m_host->Devices();
        EXPECT_EQ(after.size(), before.size() + 1);
        if (!after.empty()) {
            camera->link = after.back().symbolicLink;
            camera->device = m_host->OpenDevice(camera->link);
        }
        EXPECT_TRUE(camera->device);
        // The relay thread creates the notification events on its own: wait until it has.
        const ULONGLONG until = GetTickCount64() + kWaitMs;
        while (camera->device && GetByte(*camera, GET_INITIALIZED) != 1 && GetTickCount64() < until)
            std::this_thread::yield();
        m_cameras.push_back(std::move(camera));
        return *m_cameras.back();
    }

    void Unplug(Camera& camera) { m_bus.Detach(*camera.port); }

    // ---- Property helpers ------------------------------------------------------------------
    static NTSTATUS Get(Camera& c, ULONG id, std::vector<BYTE>& data, ULONG* returned = nullptr)
    {
        ULONG got = 0;
        const NTSTATUS s = c.device->GetProperty(PROPSETID_CAMERA_TRANSFER, id, data.data(), data.size(), &got);
        if (returned)
            *returned = got;
        return s;
    }
    static NTSTATUS Set(Camera& c, ULONG id, const void* data, ULONG size)
    {
        ULONG returned = 0;
        return c.device->SetProperty(PROPSETID_CAMERA_TRANSFER, id, data, size, &returned);
    }
    static NTSTATUS Set(Camera& c, ULONG id, const std::string& text) { return Set(c, id, text.data(), text.size()); }
    static ULONG GetU32(Camera& c, ULONG id)
    {
        std::vector<BYTE> data(4);
        EXPECT_EQ(Get(c, id, data), STATUS_SUCCESS) << "id " << id;
        ULONG v = 0;
        std::memcpy(&v, data.data(), 4);
        return v;
    }
    static BYTE GetByte(Camera& c, ULONG id)
    {
        std::vector<BYTE> data(1, 0xFF);
        EXPECT_EQ(Get(c, id, data), STATUS_SUCCESS) << "id " << id;
        return data[0];
    }
    static ULONG Status(Camera& c, ULONG id)
    {
        ULONG v = 0xFFFFFFFF, returned = 0;
        EXPECT_EQ(c.device->GetProperty(PROPSETID_CAMERA_STATUS, id, &v, 4, &returned), STATUS_SUCCESS);
        return v;
    }
    static NTSTATUS Start(Camera& c, const std::string& data = "r_DU")
    {
        return Set(c, SET_FRAME_TRANSFER_START, data);
    }
    static NTSTATUS Stop(Camera& c)
    {
        const ULONG three = 3;
        return Set(c, SET_FRAME_TRANSFER_STOP, &three, 4);
    }
    static std::string Reply(Camera& c)
    {
        std::vector<BYTE> data(4096);
        ULONG returned = 0;
        if (Get(c, GET_COMMAND_RESPONSE, data, &returned) != STATUS_SUCCESS)
            return "<failed>";
        return std::string(data.begin(), data.begin() + returned);
    }
    // Waits (bounded) until the frame pipe is idle, as the camera server's stop logic does.
    static bool WaitIdle(Camera& c)
    {
        const ULONGLONG until = GetTickCount64() + kWaitMs;
        while (GetTickCount64() < until) {
            if (GetByte(c, GET_BULK_TRANS_STATUS) == 0)
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    // The pin with the format of data range `range`, through the intersection.
    static std::unique_ptr<kernel::KsPin> OpenPin(Camera& c, ULONG range = 0)
    {
        const std::vector<std::vector<BYTE>> ranges = c.device->PinDataRanges(0);
        EXPECT_LT(range, ranges.size());
        if (range >= ranges.size())
            return nullptr;
        std::vector<BYTE> format(sizeof(KS_DATAFORMAT_VIDEOINFOHEADER));
        ULONG returned = 0;
        EXPECT_EQ(c.device->DataIntersection(0, reinterpret_cast<const KSDATARANGE*>(ranges[range].data()),
                                             format.data(), format.size(), &returned),
                  STATUS_SUCCESS);
        NTSTATUS status = 0;
        auto pin = c.device->CreatePin(0, reinterpret_cast<const KSDATAFORMAT*>(format.data()), format.size(), &status);
        EXPECT_EQ(status, STATUS_SUCCESS);
        return pin;
    }

    static std::vector<kernel::ErrorLogEntry> EntriesWithCode(NTSTATUS code)
    {
        std::vector<kernel::ErrorLogEntry> found;
        for (const kernel::ErrorLogEntry& e : kernel::ErrorLog::Entries())
            if (e.errorCode == code)
                found.push_back(e);
        return found;
    }
    static NTSTATUS DumpStatus(const kernel::ErrorLogEntry& e)
    {
        NTSTATUS s = 0;
        if (e.dump.size() >= kPropertyDumpSize)
            std::memcpy(&s, e.dump.data() + kDumpStatusOffset, 4);
        return s;
    }

    kernel::UsbBus m_bus;
    std::unique_ptr<kernel::KernelHost> m_host;
    std::vector<std::unique_ptr<Camera>> m_cameras;
};

// Waits in real time (bounded) until a condition holds, for states of the model that no wait
// object announces.
template <class Condition> bool WaitUntil(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Runs `call` on a thread of its own (a driver request blocks its caller) and moves the manual
// clock on in steps of `stepMs` until it returns: the caller may compute its deadline only after
// the request has reached the controller, so one step is not always enough.
// `meanwhile` runs first, while the call waits.
template <class Call, class Meanwhile>
void RunAdvancing(win::ManualClock& clock, std::uint64_t stepMs, Call call, Meanwhile meanwhile)
{
    std::atomic<bool> done{false};
    std::thread caller([&] {
        call();
        done = true;
    });
    meanwhile();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < until) {
        clock.Advance(stepMs);
        std::this_thread::yield();
    }
    caller.join();
}

template <class Call> void RunAdvancing(win::ManualClock& clock, std::uint64_t stepMs, Call call)
{
    RunAdvancing(clock, stepMs, call, [] {});
}

// Waits on an event from a thread of its own, so that a pulse can reach it: Arm() returns once
// the thread is about to wait.
class EventWaiter {
public:
    explicit EventWaiter(HANDLE event) : m_event(event) { }
    ~EventWaiter()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Returns once the thread sleeps in its wait: a pulse releases only threads waiting then.
    void Arm()
    {
        m_thread = std::thread([this] {
            m_tid = static_cast<int>(syscall(SYS_gettid));
            m_result = WaitForSingleObject(m_event, kWaitMs);
        });
        WaitUntil([this] { return m_tid != 0 && Sleeping(m_tid); });
    }
    // Whether the event released the waiter (joins the thread).
    bool Signalled()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_result == WAIT_OBJECT_0;
    }

private:
    HANDLE m_event;
    std::thread m_thread;
    static bool Sleeping(int tid)
    {
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t end = line.rfind(')');
        return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
    }

    std::atomic<int> m_tid{0};
    DWORD m_result = WAIT_FAILED;
};

} // namespace kscam::test
