// The camera controller on the simulated USB bus: configuration 1 with interface 0 and four bulk
// endpoints (0x03 commands, 0x83 replies, 0x84 frames, 0x04 the frame-output switch of product
// 0x7003), the vendor requests 0 (the 64-byte format record) and 1 (frame output on or off), the
// text command protocol and the frame stream.
//
// While frame output is on, the controller sends the next frame whenever the host asks for frame
// data and none is queued, up to the frame budget; with a frame period, no sooner than one period of
// the installed clock after the previous frame, as a sensor reading out. Switching output off queues the one-byte end
// marker after the frame in flight. The fault switches (silence, stalls, reply modes, frame size
// and JPEG faults) hold until changed. Plug it in with kernel::UsbBus::Attach and unplug it with
// kernel::UsbBus::Detach(*model.Port()).
#pragma once

#include "camera/CommandProtocol.h"
#include "camera/FormatDescriptor.h"
#include "camera/FrameGenerator.h"

#include "hardware/FocusLink.h"
#include "kernel/UsbBus.h"
#include "win/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace camera {

constexpr UCHAR kCommandEndpoint = 0x03;
constexpr UCHAR kReplyEndpoint = 0x83;
constexpr UCHAR kFrameEndpoint = 0x84;
constexpr UCHAR kSwitchEndpoint = 0x04;
// The maker's vendor id is a setting of this system.
constexpr USHORT kVendorId = 0x2E4C;
constexpr USHORT kProductId = 0x7322;
constexpr USHORT kSwitchPipeProductId = 0x7003;
// Values of the one-byte end marker.
constexpr std::uint8_t kMarkerStopped = 0;
constexpr std::uint8_t kMarkerChanged = 2;

class CameraControllerModel final : public kernel::UsbDeviceModel {
public:
    struct Options {
        USHORT productId = kProductId;
        bool highSpeed = true; // 512-byte bulk packets, else 64
        FormatList formats;
        FrameSettings frames;
        // False: the request for the format record is stalled.
        bool answerFormatRequest = true;
    };
    CameraControllerModel();
    explicit CameraControllerModel(Options options);
    ~CameraControllerModel() override;

    // ---- Control API for tests -------------------------------------------------------------
    CommandProtocol Protocol() const; // a copy: commands received, tone table, arguments
    void SetReplyMode(ReplyMode mode);
    void SetValue(const std::string& word, const std::string& value);
    void QueueRawReply(Bytes reply);

    // The status block answered to "r_INFS" (layout and defaults: StatusBlockModel.h). The hook runs
    // before each answer, under the model's lock: it may change the fields it is given but must not
    // call the model.
    void SetStatusField(int field, int value);
    int StatusField(int field) const; // signed 16-bit, as the camera server reads it
    void SetStatusHook(std::function<void(StatusFields&)> hook);
    void SetController(const std::string& name, const std::string& version);
    void SetFrameRate(int rate);

    void SetFormatRecord(const FormatRecord& record); // a record as given, malformed or not
    void SetFrameSettings(const FrameSettings& settings);
    FrameSettings Frames() const;
    // Frames the controller may still send (unlimited by default).
    void SetFrameBudget(std::uint32_t frames);
    std::uint32_t FramesSent() const;
    // At most one frame per `periodMs` of the installed clock (0, the default: whenever asked). On a
    // test clock a stream then waits as a camera's does instead of keeping the host busy.
    void SetFramePeriod(std::uint32_t periodMs);
    // A controller going bad in the middle of a run: from the k-th frame from now (1: the next) on,
    // no frame is sent (kMissing) or each is cut to half its size (kShort). 0 sends whole frames again.
    enum class FrameFault { kMissing, kShort };
    void FailFramesFrom(std::uint32_t k, FrameFault fault);
    // A bright scene: frames sent while `when` answers true have every picture byte at its highest
    // value (the information line kept). An empty function ends it. `when` is called without the
    // model's locks held.
    void SetSaturatedWhile(std::function<bool()> when);

    // No answer at all: control requests, command and switch writes are left pending (NAK), no
    // reply and no frame is sent.
    void SetSilent(bool silent);
    // The endpoint answers STALL until the host clears it.
    void StallEndpoint(UCHAR endpoint);
    // Sends a one-byte end marker on the frame pipe now.
    void SendEndMarker(std::uint8_t value);

    bool OutputOn() const { return m_outputOn.load(); }
    // Requests left unanswered while silent (control requests and OUT transfers).
    int HeldRequests() const { return m_held.load(); }
    // Every frame-output switch received, as (on, how): "vendor" or the switch pipe's data.
    struct Switch {
        bool on;
        Bytes data; // empty for the vendor request
    };
    std::vector<Switch> Switches() const;
    std::vector<UCHAR> HaltsCleared() const;
    std::vector<UCHAR> PipesAborted() const;
    kernel::UsbPort* Port() const { return m_port.load(); }

    // The focus contrast "r_FCV2" answers, in hexadecimal: the link's contrast at the microscope
    // model's physical Z; "0" without a link. The default head (21, controller type 5) is the cooled
    // camera of model 12, which keeps the trigger mode its "s_TRG*" commands set (status field 56).
    void SetFocusLink(std::shared_ptr<hw::FocusLink> link);
    // The k-th "r_FCV2" from now (1: the next) gets a bad reply; 0 fails none.
    void FailContrastRead(int k);
    int ContrastReads() const { return m_contrastReads.load(); }

    // ---- kernel::UsbDeviceModel -------------------------------------------------------------
    USB_DEVICE_DESCRIPTOR DeviceDescriptor() override;
    std::vector<UCHAR> ConfigurationDescriptor(UCHAR index) override;
    kernel::UsbControlResult ControlTransfer(const kernel::UsbSetupPacket& setup, std::span<UCHAR> data) override;
    kernel::UsbReply BulkOut(UCHAR endpoint, std::span<const UCHAR> data) override;
    void OnAttached(kernel::UsbPort& port) override;
    void OnDetached() override;
    void OnHaltCleared(UCHAR endpoint) override;
    void OnPipeAborted(UCHAR endpoint) override;
    void OnInRequested(UCHAR endpoint, ULONG length) override;

    // Whether switch-pipe data turns output on: "x_VW" (the driver's own form) or "r_DU" (the
    // camera server's); a single byte 3 or a 32-bit 3 turns it off. Anything else is ignored.
    static std::optional<bool> DecodeSwitch(std::span<const UCHAR> data);

private:
    void SetOutput(bool on, Bytes how);
    void FeedFrames();
    // Sends the frame held back by the frame period once its time has come.
    void PaceFrames();

    const Options m_options;
    mutable win::Mutex m_mutex;
    CommandProtocol m_protocol TEVOK_GUARDED_BY(m_mutex);
    FormatRecord m_record TEVOK_GUARDED_BY(m_mutex);
    FrameSettings m_frames TEVOK_GUARDED_BY(m_mutex);
    std::uint32_t m_budget TEVOK_GUARDED_BY(m_mutex) = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t m_sent TEVOK_GUARDED_BY(m_mutex) = 0;
    std::uint32_t m_failFrom TEVOK_GUARDED_BY(m_mutex) = 0; // the sequence number of the first bad frame, plus 1
    FrameFault m_frameFault TEVOK_GUARDED_BY(m_mutex) = FrameFault::kMissing;
    std::vector<Switch> m_switches TEVOK_GUARDED_BY(m_mutex);
    std::vector<UCHAR> m_halts TEVOK_GUARDED_BY(m_mutex);
    std::vector<UCHAR> m_aborts TEVOK_GUARDED_BY(m_mutex);
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_held{0};
    std::atomic<bool> m_outputOn{false};
    std::atomic<kernel::UsbPort*> m_port{nullptr};
    mutable win::Mutex m_focusMutex;
    std::shared_ptr<hw::FocusLink> m_focus TEVOK_GUARDED_BY(m_focusMutex);
    std::atomic<int> m_contrastReads{0};
    std::atomic<int> m_failContrastAt{0};
    std::uint32_t m_periodMs TEVOK_GUARDED_BY(m_mutex) = 0;
    std::uint64_t m_nextFrameMs TEVOK_GUARDED_BY(m_mutex) = 0;
    mutable win::Mutex m_saturatedMutex;
    std::function<bool()> m_saturatedWhile TEVOK_GUARDED_BY(m_saturatedMutex);
    HANDLE m_frameHeld = nullptr; // auto-reset: a frame waits for its time
    HANDLE m_stopPacing = nullptr;
    std::thread m_pacer;
};

} // namespace camera
