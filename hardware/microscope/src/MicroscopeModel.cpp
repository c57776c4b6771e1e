/*
 * Simulates the controller at the far end of the driver's requests. A written line goes from
 * Request through Send to Answer, which runs the command table on the state and queues reply
 * lines; each later receive takes one from the front. Status blocks travel separately:
 * PushStatusBlock hands a block to the oldest waiting read or stores it for the next
 * QueueStatusRead. One mutex guards state, queues and the test switches that make the same path
 * refuse, stall or go silent. Answer and PublishFocus expect it held, while driver calls and read
 * completions run after its release.
 */
#include "hardware/MicroscopeModel.h"

#include "win/Clock.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

namespace hw {
namespace {

// Most significant byte first. The unsigned copy makes the shifts well defined for negative
// positions: -2 is stored as FF FF FF FE.
void PutBig32(StatusBlock& b, std::size_t at, LONG v)
{
    const auto u = static_cast<std::uint32_t>(v);
    b[at] = static_cast<BYTE>(u >> 24);
    b[at + 1] = static_cast<BYTE>(u >> 16);
    b[at + 2] = static_cast<BYTE>(u >> 8);
    b[at + 3] = static_cast<BYTE>(u);
}

// Keeps the low 16 bits, high byte first: 300 becomes 01 2C and -1 becomes FF FF.
void PutBig16(StatusBlock& b, std::size_t at, int v)
{
    b[at] = static_cast<BYTE>((v >> 8) & 0xFF);
    b[at + 1] = static_cast<BYTE>(v & 0xFF);
}

} // namespace

// Starts from an all-zero block, so offsets not written here read as 0. The masks keep a value
// from spilling outside its field: a nosepiece of 5 is reported as 1.
StatusBlock ComposeStatusBlock(const ControllerState& s)
{
    StatusBlock b{};
    PutBig32(b, 2, s.x);
    PutBig32(b, 6, s.y);
    PutBig32(b, 10, s.z);
    b[14] = static_cast<BYTE>(s.nosepiece & 3);
    b[15] = static_cast<BYTE>(s.cassette & 3);
    b[16] = static_cast<BYTE>(s.lampOn & 1);
    // Only the low byte survives, so 256 would read as 0.
    b[17] = static_cast<BYTE>(s.lampVoltage);
    b[18] = static_cast<BYTE>(s.fiberOn & 1);
    b[19] = static_cast<BYTE>(s.fiberShutterOpen & 3);
    b[20] = static_cast<BYTE>(s.fiberPosition & 7);
    b[21] = static_cast<BYTE>(s.temperatureOn & 1);
    b[32] = static_cast<BYTE>(s.fanControl & 3);
    b[33] = static_cast<BYTE>(s.chamberCoverClosed & 1);
    b[34] = static_cast<BYTE>(s.filterCoverClosed & 1);
    b[40] = static_cast<BYTE>(s.ergoMounted & 1);
    b[43] = static_cast<BYTE>(s.dish & 7);
    b[44] = static_cast<BYTE>(s.observationMode & 3);
    PutBig16(b, 46, s.chamberTemperatureA);
    PutBig16(b, 48, s.chamberTemperatureB);
    PutBig16(b, 50, s.outsideTemperature);
    PutBig16(b, 52, s.waterTemperature);
    b[54] = static_cast<BYTE>(s.fiberInternalOpen & 1);
    return b;
}

MicroscopeModel::MicroscopeModel() : m_commands(DefaultCommandTable())
{
    win::LockGuard lock(m_mutex);
    // Gives a status request something to answer before any block has been pushed.
    m_current = ComposeStatusBlock(m_state);
}

MicroscopeModel::~MicroscopeModel() { Unplug(); }

// The model must already be owned by a shared_ptr, or shared_from_this throws. An earlier
// attachment is removed first, and the attach call itself runs without the mutex.
void MicroscopeModel::Plug(const std::string& interfaceClass)
{
    Unplug();
    const DWORD id = micusb::AttachDevice(interfaceClass, shared_from_this());
    win::LockGuard lock(m_mutex);
    m_attachment = id;
}

void MicroscopeModel::Unplug()
{
    DWORD id = 0;
    {
        win::LockGuard lock(m_mutex);
        // Taking the id and leaving 0 in one locked step means that two callers cannot detach the
        // same attachment, and a repeated call does nothing.
        std::swap(id, m_attachment);
    }
    if (id)
        micusb::DetachDevice(id);
}

void MicroscopeModel::SetDriverVersion(DWORD version)
{
    win::LockGuard lock(m_mutex);
    m_driverVersion = version;
}

void MicroscopeModel::SetDeviceNumber(LONG number)
{
    win::LockGuard lock(m_mutex);
    m_deviceNumber = number;
}

void MicroscopeModel::SetVendorId(WORD vendor)
{
    win::LockGuard lock(m_mutex);
    m_vendor = vendor;
}

// The handler later runs inside Answer, with the mutex held and the live state passed by
// reference.
void MicroscopeModel::AddCommand(const std::string& op, CommandHandler handler)
{
    win::LockGuard lock(m_mutex);
    m_commands.Add(op, std::move(handler));
}

std::vector<std::string> MicroscopeModel::ReceivedLines() const
{
    win::LockGuard lock(m_mutex);
    return m_received;
}

int MicroscopeModel::InterleavedCommands() const
{
    win::LockGuard lock(m_mutex);
    return m_interleaved;
}

// Counted in thread yields before each receive, not in milliseconds.
void MicroscopeModel::SetReplyLatency(int yields) { m_replyLatency = yields; }

void MicroscopeModel::ClearReceived()
{
    win::LockGuard lock(m_mutex);
    m_received.clear();
}

void MicroscopeModel::QueueReply(const std::string& line)
{
    win::LockGuard lock(m_mutex);
    m_replies.push_back(line);
}

void MicroscopeModel::SetSilent(bool on)
{
    win::LockGuard lock(m_mutex);
    m_silent = on;
}

// Counts the lines still answered: after 2, two more lines get replies and the third starts the
// silence. Negative input becomes 0, because -1 marks the countdown as idle.
void MicroscopeModel::FallSilentAfter(int lines)
{
    win::LockGuard lock(m_mutex);
    m_linesBeforeSilence = std::max(lines, 0);
}

// All the busy lines come before the reply to the next answered command; they are not spread over
// several commands.
void MicroscopeModel::AnswerBusy(int count)
{
    win::LockGuard lock(m_mutex);
    m_busy = count;
}

void MicroscopeModel::AnswerShortNext()
{
    win::LockGuard lock(m_mutex);
    m_shortNext = true;
}

void MicroscopeModel::RefuseWrites(int count)
{
    win::LockGuard lock(m_mutex);
    m_refuseWrites = count;
}

void MicroscopeModel::FailReads(int count)
{
    win::LockGuard lock(m_mutex);
    m_failReads = count;
}

void MicroscopeModel::DropConnection()
{
    win::LockGuard lock(m_mutex);
    m_dropped = true;
}

void MicroscopeModel::RefuseNoWait(bool on)
{
    win::LockGuard lock(m_mutex);
    m_refuseNoWait = on;
}

// Switching this off does not free completions already held; each of those still needs a
// ReleaseCompletion.
void MicroscopeModel::HoldCompletions(bool on)
{
    win::LockGuard lock(m_mutex);
    m_holdCompletions = on;
}

void MicroscopeModel::ReleaseCompletion()
{
    win::LockGuard lock(m_mutex);
    if (m_heldCompletions.empty())
        return;
    m_replies.push_back(m_heldCompletions.front());
    m_heldCompletions.pop_front();
}

int MicroscopeModel::OpenCount() const
{
    win::LockGuard lock(m_mutex);
    return m_opens;
}

ControllerState MicroscopeModel::State() const
{
    win::LockGuard lock(m_mutex);
    return m_state;
}

// Leaves the current status block as it was; PublishStatus is what turns the new state into a
// block.
void MicroscopeModel::SetState(const ControllerState& state)
{
    win::LockGuard lock(m_mutex);
    m_state = state;
    PublishFocus();
}

void MicroscopeModel::SetFocusLink(std::shared_ptr<FocusLink> link)
{
    win::LockGuard lock(m_mutex);
    m_focus = std::move(link);
    PublishFocus();
}

// Called with the mutex held. The link gets origin plus position: an origin of 1000 and z of 250
// give 1250.
void MicroscopeModel::PublishFocus()
{
    if (m_focus)
        m_focus->SetPhysicalZ(m_state.zOrigin + m_state.z);
}

// With passFirst 2, the command works twice and is refused from the third use on, until
// AllowCommand removes the entry.
void MicroscopeModel::RefuseCommand(const std::string& op, int passFirst)
{
    win::LockGuard lock(m_mutex);
    m_refused[op] = std::max(passFirst, 0);
}

void MicroscopeModel::AllowCommand(const std::string& op)
{
    win::LockGuard lock(m_mutex);
    m_refused.erase(op);
}

// Driver versions from 2010 on deliver the block itself, to a waiting read or into the queue.
// Older ones only signal, and the client then fetches the current block with a status request.
void MicroscopeModel::PushStatusBlock(const StatusBlock& block)
{
    std::shared_ptr<micusb::StatusRead> read;
    LONG number = 0;
    bool oldStyle = false;
    {
        win::LockGuard lock(m_mutex);
        m_current = block;
        number = m_deviceNumber;
        oldStyle = m_driverVersion < 2010;
        if (!oldStyle) {
            if (m_reads.empty()) {
                m_blocks.push_back(block);
            } else {
                read = std::move(m_reads.front());
                m_reads.pop_front();
            }
        }
    }
    // Completed after the lock is released, so code woken by it can call the model.
    if (read)
        read->Complete(block);
    if (oldStyle)
        micusb::SignalNotification(number, micusb::Notification::GetStatus);
}

void MicroscopeModel::PublishStatus() { PushStatusBlock(ComposeStatusBlock(State())); }

std::size_t MicroscopeModel::StatusReadsWaiting() const
{
    win::LockGuard lock(m_mutex);
    return m_reads.size();
}

// Send and Receive are dispatched before the lock because they take it themselves, and Receive may
// sleep for the whole time-out.
DWORD MicroscopeModel::Request(DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD& returned)
{
    returned = 0;
    switch (code) {
    case micusb::IOCTL_SEND_TO_DEVICE: return Send(std::string(reinterpret_cast<const char*>(in.data()), in.size()));
    case micusb::IOCTL_RECEIVE_FROM_DEVICE: return Receive(out, returned);
    default: break;
    }
    win::LockGuard lock(m_mutex);
    if (m_dropped)
        return micusb::ERROR_DEVICE_NOT_CONNECTED;
    // All or nothing: a buffer that is too small gets no bytes and a returned count of 0, whereas
    // Receive cuts its line to fit.
    auto put = [&](const void* data, std::size_t size) -> DWORD {
        if (out.size() < size)
            return ERROR_INSUFFICIENT_BUFFER;
        std::memcpy(out.data(), data, size);
        returned = static_cast<DWORD>(size);
        return ERROR_SUCCESS;
    };
    switch (code) {
    case micusb::IOCTL_STATUS_FROM_DEVICE: return put(m_current.data(), m_current.size());
    case micusb::IOCTL_RECEIVE_PNP_DATA: {
        const WORD words[4] = {0x0001, m_vendor, 0x7321, 0x0100};
        return put(words, sizeof words);
    }
    case micusb::IOCTL_DEVICE_NUMBER: return put(&m_deviceNumber, sizeof m_deviceNumber);
    case micusb::IOCTL_DRIVER_VERSION: {
        // One decimal digit per byte: 2010 is answered as 2, 0, 1, 0. Digits above the thousands
        // are lost.
        const BYTE v[4] = {static_cast<BYTE>(m_driverVersion / 1000 % 10),
                           static_cast<BYTE>(m_driverVersion / 100 % 10), static_cast<BYTE>(m_driverVersion / 10 % 10),
                           static_cast<BYTE>(m_driverVersion % 10)};
        return put(v, sizeof v);
    }
    default: return ERROR_INVALID_PARAMETER;
    }
}

void MicroscopeModel::SetLineHook(LineHook hook)
{
    win::LockGuard lock(m_mutex);
    m_lineHook = std::move(hook);
}

DWORD MicroscopeModel::Send(std::string line)
{
    win::LockGuard lock(m_mutex);
    if (m_dropped)
        return micusb::ERROR_DEVICE_NOT_CONNECTED;
    // A refused write is neither recorded in the received lines nor counted towards the silence
    // countdown.
    if (m_refuseWrites > 0) {
        --m_refuseWrites;
        return micusb::ERROR_CRC;
    }
    m_received.push_back(line);
    if (m_linesBeforeSilence == 0) {
        m_silent = true;
        m_linesBeforeSilence = -1;
    } else if (m_linesBeforeSilence > 0) {
        --m_linesBeforeSilence;
    }
    // The hook sees each line first unless the model is silent, and runs with the mutex held.
    // Returning true queues its replies unchanged and skips the command table; on false, whatever
    // it put in replies is dropped.
    if (std::vector<std::string> replies; !m_silent && m_lineHook && m_lineHook(line, replies)) {
        m_replies.insert(m_replies.end(), replies.begin(), replies.end());
        return ERROR_SUCCESS;
    }
    // The write still succeeds, so a client notices the silence only when its read times out.
    if (m_silent || line.empty())
        return ERROR_SUCCESS;
    ControllerCommand command;
    // "cXYA100,200" splits into kind c, op XYA and args "100,200". A one-character line gives an
    // empty op.
    command.kind = line[0];
    command.op = line.substr(1, 3);
    command.args = line.size() > 4 ? line.substr(4) : std::string();
    command.line = line;
    if (command.kind == 'c' || command.kind == 'f' || command.kind == 'r') {
        // Replies still unread here mean that the client sent a command before collecting the
        // earlier answers. Completions being held back do not count.
        if (!m_replies.empty())
            ++m_interleaved;
        Answer(command);
    }
    return ERROR_SUCCESS;
}

// Called with the mutex held. Queues any busy lines, then one reply, then for kind f a completion.
void MicroscopeModel::Answer(const ControllerCommand& command)
{
    for (; m_busy > 0; --m_busy)
        m_replies.push_back("x" + command.op);
    std::string reply;
    std::string completion;
    const auto refusal = m_refused.find(command.op);
    // The counter drops on each use, and the command is refused once it was already 0: starting
    // from 1, the first use passes and the second is refused.
    const bool refused = refusal != m_refused.end() && refusal->second-- <= 0;
    if (refused) {
        // Undoes the decrement, so the counter rests at 0 however often the command is refused.
        refusal->second = 0;
        reply = "n" + command.op + "1";
    } else if (command.kind == 'f' && m_refuseNoWait) {
        reply = "n" + command.op + "1";
    } else if (const CommandHandler* handler = m_commands.Find(command.op)) {
        const ControllerAnswer answer = (*handler)(m_state, command);
        if (answer.refused)
            reply = "n" + command.op + answer.data;
        else if (command.kind == 'r')
            reply = "a" + command.op + answer.data;
        else if (command.kind == 'c')
            reply = "o" + command.op;
        else {
            // Kind f is acknowledged with q at once and finished by a separate o line, while kind
            // c gets only the o.
            reply = "q" + command.op;
            completion = "o" + command.op;
        }
    } else {
        reply = "n" + command.op + "1";
    }
    // The handler may have changed z, so the focus link is updated before the reply can be read.
    PublishFocus();
    if (m_shortNext) {
        m_shortNext = false;
        // Cuts "oXYA" to "oX". Busy lines and the completion keep their full length.
        reply = reply.substr(0, 2);
    }
    m_replies.push_back(reply);
    if (!completion.empty())
        (m_holdCompletions ? m_heldCompletions : m_replies).push_back(completion);
}

DWORD MicroscopeModel::Receive(std::span<BYTE> out, DWORD& returned)
{
    // Yields before locking, so other threads can use the model meanwhile.
    for (int i = m_replyLatency; i > 0; --i)
        std::this_thread::yield();
    std::optional<std::string> line;
    {
        win::LockGuard lock(m_mutex);
        if (m_dropped)
            return micusb::ERROR_DEVICE_NOT_CONNECTED;
        // A failed read leaves the queue untouched: the caller waits out the time-out, and the
        // reply is still there for a later read.
        if (m_failReads > 0) {
            --m_failReads;
        } else if (!m_replies.empty()) {
            line = std::move(m_replies.front());
            m_replies.pop_front();
        }
    }
    if (!line) {
        // Nothing to read: the driver gives up after its time-out.
        Sleep(kReadTimeoutMs);
        return micusb::ERROR_SEM_TIMEOUT;
    }
    // The driver copies what fits and terminates when there is room.
    const std::size_t n = std::min(line->size(), out.size());
    // The line has already left the queue, so whatever does not fit is lost.
    std::memcpy(out.data(), line->data(), n);
    // The terminator is not counted: "oXYA" in an 8-byte buffer returns 4 with a zero after it,
    // and in a 4-byte buffer has no terminator.
    if (n < out.size())
        out[n] = 0;
    returned = static_cast<DWORD>(n);
    return ERROR_SUCCESS;
}

// Stored blocks are served oldest first, and a read waits only when none is stored.
void MicroscopeModel::QueueStatusRead(std::shared_ptr<micusb::StatusRead> read)
{
    StatusBlock block{};
    {
        win::LockGuard lock(m_mutex);
        if (m_blocks.empty()) {
            m_reads.push_back(std::move(read));
            return;
        }
        block = m_blocks.front();
        m_blocks.pop_front();
    }
    read->Complete(block);
}

// Removes the read without completing it. One that PushStatusBlock has already taken out is no
// longer found and still completes.
void MicroscopeModel::CancelStatusRead(const micusb::StatusRead* read)
{
    win::LockGuard lock(m_mutex);
    std::erase_if(m_reads, [read](const std::shared_ptr<micusb::StatusRead>& r) { return r.get() == read; });
}

void MicroscopeModel::Opened(bool overlapped)
{
    win::LockGuard lock(m_mutex);
    // Overlapped opens are not counted, but either kind of open ends a dropped connection.
    if (!overlapped)
        ++m_opens;
    m_dropped = false;
}

} // namespace hw
