// Decoding of the controller's 64-byte status block into status lines ("DEVICE VALUE: ...").
// Pure: the port fires the lines and writes the log entries in the order given.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using MicStatusBlock = std::array<std::uint8_t, 64>;

struct StatusEntry {
    bool isLine; // a status line to fire; otherwise a log entry
    std::string label; // log label
    std::string text; // the line, or the log text
};

// The first block: the error line when an error bit is set, then every value.
std::vector<StatusEntry> DecodeFirstStatus(const MicStatusBlock& block);
// A later block: the lines whose values changed since `last`.
std::vector<StatusEntry> DecodeNextStatus(const MicStatusBlock& last, const MicStatusBlock& block);
