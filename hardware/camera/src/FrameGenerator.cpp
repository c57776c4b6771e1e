/*
 * Builds synthetic camera frames whose content follows entirely from the settings and a sequence
 * number. Make writes a minimal JPEG shell for Mjpg and a byte pattern for the other formats, with
 * the sequence number over the first four pattern bytes. Verify reads that number back, makes the
 * frame again and compares, so the sender's copy is not needed.
 */
#include "camera/FrameGenerator.h"

#include <algorithm>

namespace camera {

namespace {

std::uint8_t PatternByte(std::uint32_t sequence, std::size_t at)
{
    return static_cast<std::uint8_t>((at * 7 + sequence * 13) & 0xFF);
}

// Lowest byte first: 0x01020304 is stored as 04 03 02 01. A frame shorter than four bytes takes
// only the low bytes that fit.
void PutSequence(Bytes& frame, std::uint32_t sequence, std::size_t at)
{
    for (int i = 0; i < 4 && at + i < frame.size(); ++i)
        frame[at + i] = static_cast<std::uint8_t>(sequence >> (8 * i));
}

} // namespace

std::uint32_t FrameGenerator::FrameBytes(const FrameSettings& s)
{
    const std::int64_t nominal = NominalFrameBytes(s.format, s.width, Lines(s));
    // Held at 0, so a negative delta larger than the frame gives an empty frame instead of a huge
    // unsigned size.
    return static_cast<std::uint32_t>(std::max<std::int64_t>(0, nominal + s.sizeDelta));
}

Bytes FrameGenerator::Make(const FrameSettings& s, std::uint32_t sequence)
{
    if (s.format == FrameFormat::Mjpg) {
        // SOI, pad to the frame marker, SOF0 with its length, precision, height and width, the
        // sequence number, EOI.
        Bytes frame{0xFF, 0xD8};
        if (s.mjpegFault == MjpegFault::NotJpeg)
            frame[0] = 0x00;
        if (s.mjpegFault == MjpegFault::OddSofOffset)
            frame.push_back(0x00);
        // For Mjpg the size delta changes the height in the header: 480 lines with a delta of -2
        // give 478, stored as 01 DE.
        const std::uint32_t lines =
            static_cast<std::uint32_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(Lines(s)) + s.sizeDelta));
        const std::uint8_t sof[] = {0xFF,
                                    0xC0,
                                    0x00,
                                    0x11,
                                    0x08,
                                    static_cast<std::uint8_t>(lines >> 8),
                                    static_cast<std::uint8_t>(lines),
                                    static_cast<std::uint8_t>(s.width >> 8),
                                    static_cast<std::uint8_t>(s.width),
                                    0x03};
        frame.insert(frame.end(), std::begin(sof), std::end(sof));
        for (int i = 0; i < 4; ++i)
            frame.push_back(static_cast<std::uint8_t>(sequence >> (8 * i)));
        frame.push_back(0xFF);
        frame.push_back(0xD9);
        return frame;
    }
    Bytes frame(FrameBytes(s));
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = PatternByte(sequence, i);
    // Has to follow the pattern loop, which would overwrite the number.
    PutSequence(frame, sequence, 0);
    return frame;
}

std::uint32_t FrameGenerator::SequenceOf(const std::uint8_t* frame)
{
    return frame[0] | (frame[1] << 8) | (frame[2] << 16) | (static_cast<std::uint32_t>(frame[3]) << 24);
}

bool FrameGenerator::Verify(const FrameSettings& s, const std::uint8_t* frame, std::size_t size)
{
    // The length is checked first because SequenceOf reads four bytes unconditionally.
    if (size < 4 || size != FrameBytes(s))
        return false;
    const Bytes expected = Make(s, SequenceOf(frame));
    return std::equal(expected.begin(), expected.end(), frame);
}

} // namespace camera
