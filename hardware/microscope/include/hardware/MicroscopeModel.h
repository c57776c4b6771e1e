// A model of the microscope controller as its USB driver presents it: the line protocol ('c',
// 'r', 'f' lines; 'a', 'o', 'q', 'n', 'x' replies), a stand state (stage, Z drive, nosepiece,
// cassette, dish, lamps, fibre illumination, temperatures) and the 64-byte status block.
// Tests make it fail on demand: silent, short answers, busy answers, refused writes, a dropped
// connection, reads that time out. It records every line it received.
#pragma once

#include "hardware/ControllerCommands.h"

#include "hardware/FocusLink.h"
#include "micusb/MicUsb.h"
#include "win/ThreadSafety.h"

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hw {

using StatusBlock = std::array<BYTE, micusb::kStatusBlockSize>;

// What the controller keeps (raw units: stage and Z pulses, voltage 0..255, tenths of a degree).
struct ControllerState {
    LONG x = 3145;
    LONG y = 3145;
    // The Z the controller reports and moves to, counted from its origin; the drive stands
    // physically at zOrigin + z. "cIS80" makes the current place the origin.
    LONG z = 0;
    LONG zOrigin = 0;
    int zSpeed = 8;
    int nosepiece = 1;
    int cassette = 1;
    int dish = 1;
    int observationMode = 1;
    int lampOn = 1;
    int lampVoltage = 120;
    int fiberOn = 0;
    int fiberShutterOpen = 0;
    int fiberPosition = 1;
    int fiberInternalOpen = 0;
    int temperatureOn = 0;
    int fanControl = 0;
    int chamberCoverClosed = 1;
    int filterCoverClosed = 1;
    int ergoMounted = 0;
    int ergoEnabled = 1; // "cIES0" enables, "cIES1" disables
    int dishMoves = 0; // "cDSU", "cDSD" and "cDSS" accepted
    int chamberTemperatureA = 370;
    int chamberTemperatureB = 370;
    int outsideTemperature = 250;
    int waterTemperature = 370;
    // Settings the commands store and read back by name ("IS7" -> "10").
    std::map<std::string, std::string> values;
};

// The block a controller in this state reports.
StatusBlock ComposeStatusBlock(const ControllerState& state);

class MicroscopeModel final : public micusb::Device, public std::enable_shared_from_this<MicroscopeModel> {
public:
    // The driver's read time-out: a read with no reply waiting fails after it (on the win clock).
    static constexpr DWORD kReadTimeoutMs = 100;

    MicroscopeModel();
    ~MicroscopeModel() override;

    // Present under the interface class until Unplug (or destruction).
    void Plug(const std::string& interfaceClass = micusb::kControllerInterface);
    void Unplug();

    // Driver facts.
    void SetDriverVersion(DWORD version);
    void SetDeviceNumber(LONG number);
    void SetVendorId(WORD vendor);
    static constexpr WORD kVendorId = micusb::kControllerVendorId;

    // Line protocol.
    void AddCommand(const std::string& op, CommandHandler handler);
    std::vector<std::string> ReceivedLines() const;
    // Commands that arrived while an earlier command's reply was still unread: two exchanges
    // interleaved on the line.
    int InterleavedCommands() const;
    // The controller takes a while to answer: each read first gives way `yields` times.
    void SetReplyLatency(int yields);
    void ClearReceived();
    // A reply line put ahead of whatever the next command answers.
    void QueueReply(const std::string& line);

    // Faults.
    void SetSilent(bool on); // takes lines, answers nothing
    // The next `lines` lines are answered, then the controller falls silent (as SetSilent(true)).
    void FallSilentAfter(int lines);
    void AnswerBusy(int count); // the next command gets `count` busy replies first
    void AnswerShortNext(); // the next reply is cut to two characters
    void RefuseWrites(int count); // the next `count` lines are refused
    void FailReads(int count); // the next `count` reads time out even with a reply waiting
    void DropConnection(); // every request fails until the device is opened again
    // Lines of operation `op` ("DSS", "SMV") are refused ("n<op>1", nothing changes) after the next
    // `passFirst` have been answered, until AllowCommand.
    void RefuseCommand(const std::string& op, int passFirst = 0);
    void AllowCommand(const std::string& op);
    void RefuseNoWait(bool on); // 'f' lines are refused with error 1
    void HoldCompletions(bool on); // completions of 'f' lines wait for ReleaseCompletion
    void ReleaseCompletion();
    // Opens of a plain (command) handle.
    int OpenCount() const;

    // The link the Z drive's physical position is published to after every command and SetState.
    void SetFocusLink(std::shared_ptr<FocusLink> link);

    // State and status.
    ControllerState State() const;
    void SetState(const ControllerState& state);
    // Queues a block for the status reads; an overlapped read waiting gets it at once. Old-style
    // drivers raise the status notification instead.
    void PushStatusBlock(const StatusBlock& block);
    // The block of the current state, pushed.
    void PublishStatus();
    std::size_t StatusReadsWaiting() const;

    // micusb::Device
    DWORD Request(DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD& returned) override;
    void QueueStatusRead(std::shared_ptr<micusb::StatusRead> read) override;
    void CancelStatusRead(const micusb::StatusRead* read) override;
    void Opened(bool overlapped) override;

    // Lines outside the command set (the firmware-write exchange): a hook that takes a line
    // answers true and gives its reply lines; untaken lines go on to the command set.
    using LineHook = std::function<bool(const std::string& line, std::vector<std::string>& replies)>;
    void SetLineHook(LineHook hook);

private:
    DWORD Send(std::string line);
    DWORD Receive(std::span<BYTE> out, DWORD& returned);
    void Answer(const ControllerCommand& command) TEVOK_REQUIRES(m_mutex);
    void PublishFocus() TEVOK_REQUIRES(m_mutex);

    mutable win::Mutex m_mutex;
    CommandTable m_commands TEVOK_GUARDED_BY(m_mutex);
    ControllerState m_state TEVOK_GUARDED_BY(m_mutex);
    std::vector<std::string> m_received TEVOK_GUARDED_BY(m_mutex);
    std::deque<std::string> m_replies TEVOK_GUARDED_BY(m_mutex);
    std::deque<std::string> m_heldCompletions TEVOK_GUARDED_BY(m_mutex);
    std::deque<StatusBlock> m_blocks TEVOK_GUARDED_BY(m_mutex);
    std::deque<std::shared_ptr<micusb::StatusRead>> m_reads TEVOK_GUARDED_BY(m_mutex);
    StatusBlock m_current TEVOK_GUARDED_BY(m_mutex){};
    DWORD m_driverVersion TEVOK_GUARDED_BY(m_mutex) = 3013;
    LONG m_deviceNumber TEVOK_GUARDED_BY(m_mutex) = 0;
    WORD m_vendor TEVOK_GUARDED_BY(m_mutex) = kVendorId;
    int m_interleaved TEVOK_GUARDED_BY(m_mutex) = 0;
    std::atomic<int> m_replyLatency{0};
    bool m_silent TEVOK_GUARDED_BY(m_mutex) = false;
    int m_linesBeforeSilence TEVOK_GUARDED_BY(m_mutex) = -1; // -1: no silence ahead
    bool m_dropped TEVOK_GUARDED_BY(m_mutex) = false;
    bool m_refuseNoWait TEVOK_GUARDED_BY(m_mutex) = false;
    bool m_holdCompletions TEVOK_GUARDED_BY(m_mutex) = false;
    bool m_shortNext TEVOK_GUARDED_BY(m_mutex) = false;
    int m_busy TEVOK_GUARDED_BY(m_mutex) = 0;
    int m_refuseWrites TEVOK_GUARDED_BY(m_mutex) = 0;
    int m_failReads TEVOK_GUARDED_BY(m_mutex) = 0;
    int m_opens TEVOK_GUARDED_BY(m_mutex) = 0;
    LineHook m_lineHook TEVOK_GUARDED_BY(m_mutex);
    std::map<std::string, int> m_refused TEVOK_GUARDED_BY(m_mutex); // op -> lines still let through
    std::shared_ptr<FocusLink> m_focus TEVOK_GUARDED_BY(m_mutex);
    DWORD m_attachment TEVOK_GUARDED_BY(m_mutex) = 0;
};

} // namespace hw
