/*
 * Turns each write on the command pipe into a logged command and at most one reply. Receive first
 * collects tone data if a table is open; otherwise it splits word from argument, updates the
 * status model, and picks the reply: queued raw bytes, the reply mode, a set value, the contrast
 * source, the status model, then a default.
 */
#include "camera/CommandProtocol.h"

namespace camera {

namespace {

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool IsQuery(const std::string& word) { return word.size() > 2 && word[0] == 'r' && word[1] == '_'; }

} // namespace

std::optional<Bytes> CommandProtocol::Receive(const std::uint8_t* data, std::size_t size)
{
    if (m_toneOpen) {
        m_tone.insert(m_tone.end(), data, data + size);
        // The table closes by byte count, not by a closing word: the write that reaches 8224 bytes
        // is still stored whole, and the next one is read as a command.
        if (m_tone.size() >= kToneTableBytes)
            m_toneOpen = false;
        return std::nullopt; // raw data is not answered
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    m_commands.push_back(text);
    const std::size_t blank = text.find(' ');
    const std::string word = text.substr(0, blank);
    const std::string argument = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    if (blank != std::string::npos)
        m_arguments[word] = argument;
    // A refused or unanswered command changes nothing.
    if (m_mode == ReplyMode::Normal)
        m_status.Apply(word, argument);
    if (word == "k_TNRW" && m_mode == ReplyMode::Normal) {
        m_toneOpen = true;
        m_tone.clear();
    }

    // A queued reply goes out even in Silent mode, and the command has already been logged by
    // then.
    if (!m_raw.empty()) {
        Bytes reply = std::move(m_raw.front());
        m_raw.pop_front();
        return reply;
    }
    switch (m_mode) {
    case ReplyMode::Silent: return std::nullopt;
    case ReplyMode::Error: return ToBytes(word + " 201");
    case ReplyMode::Bad: return ToBytes("x_BAD 200");
    case ReplyMode::Normal: break;
    }
    const auto value = m_values.find(word);
    if (value != m_values.end())
        return ToBytes(word + " " + value->second);
    if (word == "r_FCV2" && m_contrast) {
        const std::optional<std::string> value = m_contrast();
        return ToBytes(value ? word + " " + *value : std::string("x_BAD 200"));
    }
    if (const std::optional<std::string> answer = m_status.Answer(word))
        return ToBytes(word + " " + *answer);
    // A query that nothing answered gets "0", any other word "200": "s_GAIN 12" returns "s_GAIN
    // 200".
    return ToBytes(word + (IsQuery(word) ? " 0" : " 200"));
}

std::optional<std::string> CommandProtocol::LastArgument(const std::string& word) const
{
    const auto it = m_arguments.find(word);
    if (it == m_arguments.end())
        return std::nullopt;
    return it->second;
}

} // namespace camera
