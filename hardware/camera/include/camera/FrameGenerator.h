// The frames the controller sends on its frame pipe. Each frame carries its sequence number in its
// first four bytes (little-endian) and a pattern derived from it, so that a reader can tell frames
// apart and check their order and content.
#pragma once

#include "camera/CommandProtocol.h"
#include "camera/FormatDescriptor.h"

#include <cstdint>

namespace camera {

enum class MjpegFault {
    None,
    NotJpeg, // no start-of-image marker
    OddSofOffset, // the frame marker starts at an odd offset, where a two-byte scan misses it
};

struct FrameSettings {
    FrameFormat format = FrameFormat::Rgb24;
    std::uint16_t width = 640;
    std::uint16_t height = 480;
    // The controller's information line: one more line than the picture's height.
    bool informationLine = false;
    // Added to the nominal size: negative sends short frames, positive oversized ones.
    std::int32_t sizeDelta = 0;
    MjpegFault mjpegFault = MjpegFault::None;
};

class FrameGenerator {
public:
    // The lines a frame carries (the height, plus the information line).
    static std::uint32_t Lines(const FrameSettings& s) { return s.height + (s.informationLine ? 1u : 0u); }
    // Bytes of an uncompressed frame as sent, the size fault included.
    static std::uint32_t FrameBytes(const FrameSettings& s);
    // Frame `sequence` as sent. MJPG frames are short JPEG-shaped records whose frame header names
    // the size (so the driver's size check sees width x lines x 3); the rest are pattern bytes.
    static Bytes Make(const FrameSettings& s, std::uint32_t sequence);
    // The sequence number a received frame carries.
    static std::uint32_t SequenceOf(const std::uint8_t* frame);
    // Whether a received uncompressed frame is exactly what Make produced for its sequence.
    static bool Verify(const FrameSettings& s, const std::uint8_t* frame, std::size_t size);
};

} // namespace camera
