// Data a bulk IN endpoint holds for the host, cut into transfers as USB does: a transfer ends when
// the host's buffer is full or a short packet arrives; a message whose length is a multiple of the
// packet size is ended by a zero-length packet.
#pragma once

#include "camera/CommandProtocol.h"

#include <cstddef>
#include <deque>
#include <optional>

namespace camera {

class BulkInQueue {
public:
    explicit BulkInQueue(std::size_t packetSize = 512) : m_packetSize(packetSize) { }
    void SetPacketSize(std::size_t packetSize) { m_packetSize = packetSize; }

    // Queues one message (a reply, a frame, a one-byte end marker).
    void Push(Bytes message);
    // One transfer of at most `capacity` bytes; nullopt when the endpoint has nothing to send.
    std::optional<Bytes> Take(std::size_t capacity);
    bool Empty() const { return m_messages.empty(); }
    std::size_t Messages() const { return m_messages.size(); }
    void Clear()
    {
        m_messages.clear();
        m_offset = 0;
    }

private:
    std::size_t m_packetSize;
    std::deque<Bytes> m_messages;
    std::size_t m_offset = 0; // bytes of the front message already sent
};

} // namespace camera
