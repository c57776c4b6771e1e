#include "camera/BulkInQueue.h"

#include <algorithm>

namespace camera {

void BulkInQueue::Push(Bytes message) { m_messages.push_back(std::move(message)); }

std::optional<Bytes> BulkInQueue::Take(std::size_t capacity)
{
    if (m_messages.empty())
        return std::nullopt;
    const Bytes& front = m_messages.front();
    // Whole packets only, unless the message's last (short) packet fits.
    const std::size_t rest = front.size() - m_offset;
    std::size_t n = std::min(rest, capacity);
    if (n < rest && m_packetSize > 0)
        n -= n % m_packetSize;
    Bytes transfer(front.begin() + static_cast<std::ptrdiff_t>(m_offset),
                   front.begin() + static_cast<std::ptrdiff_t>(m_offset + n));
    m_offset += n;
    const bool full = n == capacity && n > 0;
    // A full transfer that used up the message leaves its ending (zero-length) packet for the next
    // transfer when the message is a whole number of packets; otherwise the short packet ended it.
    const bool done = m_offset == front.size() && (!full || (m_packetSize > 0 && front.size() % m_packetSize != 0));
    if (done) {
        m_messages.pop_front();
        m_offset = 0;
    }
    return transfer;
}

} // namespace camera
