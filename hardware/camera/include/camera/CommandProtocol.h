// The controller's text command protocol: each write on the command pipe is one command ("s_GAIN
// 12", "r_INFS"); the controller answers with the command word, a blank and "200" (commands) or the
// value (queries, "r_" words and any word given a value). The tone table is written as raw data
// between "k_TNRW" and "u_TNRW". The status block, "Uname" and "r_UFRATE" are answered from the
// status model, which the acknowledged commands keep current.
#pragma once

#include "camera/StatusBlockModel.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace camera {

using Bytes = std::vector<std::uint8_t>;

enum class ReplyMode {
    Normal, // echo and "200", or the query's value
    Error, // echo and "201"
    Bad, // a reply that does not begin with the command word
    Silent, // no reply at all
};

class CommandProtocol {
public:
    static constexpr std::size_t kToneTableBytes = 8224;

    // One write of the command pipe. Returns the reply the controller queues, if any.
    std::optional<Bytes> Receive(const std::uint8_t* data, std::size_t size);

    void SetReplyMode(ReplyMode mode) { m_mode = mode; }
    ReplyMode Mode() const { return m_mode; }
    // The value a query answers with (without the word and separator), over the status model's
    // answer; otherwise "0".
    void SetValue(const std::string& word, const std::string& value) { m_values[word] = value; }
    // Where "r_FCV2" (the focus contrast) is answered from: the value text, or nullopt for a read
    // that fails (answered "x_BAD 200"). A value given with SetValue comes first; without either it is
    // an ordinary query.
    void SetContrastSource(std::function<std::optional<std::string>()> source) { m_contrast = std::move(source); }
    // The next command is answered with exactly these bytes, whatever it is.
    void QueueRawReply(Bytes reply) { m_raw.push_back(std::move(reply)); }

    // Every command text received, in order (raw tone-table data excluded).
    const std::vector<std::string>& Commands() const { return m_commands; }
    // The raw bytes written between "k_TNRW" and "u_TNRW".
    const Bytes& ToneTable() const { return m_tone; }
    // The argument last sent with a word ("12" of "s_GAIN 12"), if any.
    std::optional<std::string> LastArgument(const std::string& word) const;

    StatusBlockModel& Status() { return m_status; }
    const StatusBlockModel& Status() const { return m_status; }

private:
    ReplyMode m_mode = ReplyMode::Normal;
    std::map<std::string, std::string> m_values;
    std::map<std::string, std::string> m_arguments;
    std::deque<Bytes> m_raw;
    std::vector<std::string> m_commands;
    Bytes m_tone;
    bool m_toneOpen = false;
    StatusBlockModel m_status;
    std::function<std::optional<std::string>()> m_contrast;
};

} // namespace camera
